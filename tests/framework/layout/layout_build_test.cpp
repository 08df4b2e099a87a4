// Building newer-export layouts: node properties, kinds, backgrounds, z order, the sample of every kind and
// its picture, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/TileMap.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "framework/layout/QDActionTimeline.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJson2x.h"
#include "framework/layout/QDLayoutJsonValues.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "framework/widgets/QDSpriteImageView.h"
#include "skeleton/Json.h"
#include "tests/framework/layout/LayoutFixture.h"

using eng::Node;
using ltest::layoutText;

namespace {

// Builds layouts from short JSON texts and from the sample pack, then checks the nodes that come
// out. Most tests put child items inside layoutText() and pass the result to buildText(), which
// writes the file into the sandbox and loads it with QDLayerJson::create(). They then fetch nodes
// by name through the layout's getSub getters. The first two tests call the value and JSON helpers
// directly and need no fixture. Bad input is judged by what create() returns and by how many
// captured log lines hold a given fragment, so a message that is logged twice fails as well as a
// missing one.
class LayoutBuildTest : public ltest::LayoutTest {};

// One child named "n" of the given kind with extra keys.
std::string child(const std::string& ctype, const std::string& keys) {
    // The keys are pasted in unescaped behind a comma, so they must be whole JSON members with no
    // comma at either end. Empty keys leave the comma out too, since "Name":"n",} would not parse.
    // With the keys "Tag":7 and the kind SpriteObjectData the result is
    // {"ctype":"SpriteObjectData","Name":"n","Tag":7}.
    return R"({"ctype":")" + ctype + R"(","Name":"n")" + (keys.empty() ? "" : "," + keys) + "}";
}

bool near(float a, float b) {
    // The tolerance is a hundredth of the smallest step the reader keeps, so 100.12 and 100.13
    // still differ, while float rounding near 100 (under 0.00001) passes.
    return std::fabs(a - b) < 1e-4f;
}

}  // namespace

// Cutting off value * 100 directly would fail here: 0.29 * 100 is 28.999999999999996 in a double
// and would become 0.28, and 1.15 * 100 falls just below 115 in the same way. The negative rows
// tell truncation from rounding down: -0.015 must give -0.01, where a floor would give -0.02.
TEST(LayoutValues, HundredthsTruncateTowardZeroWithoutLosingExactHundredths) {
    const struct {
        double in;
        float out;
    } cases[] = {{100.129, 100.12f}, {12.349, 12.34f}, {-0.015, -0.01f}, {0.999, 0.99f}, {-45.678, -45.67f},
                 {0.29, 0.29f},      {-0.29, -0.29f},  {1.15, 1.15f},    {0, 0},         {683.5, 683.5f}};
    // The input is streamed into the message because the loop has no trace of its own to name the
    // failing row.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(qdlayout::hundredths(c.in), c.out) << c.in;
}

// In the Json_getBool() checks on keys that are present, the default passed is the opposite of the
// expected result, so a helper that merely returned its default would fail.
TEST(LayoutJsonHelpers, ItemsByIndexAndBooleansOnlyFromTheLiteralTrue) {
    skel::Json* j = skel::Json::create(R"({"a":[10,20,30],"t":true,"one":1,"s":"true","f":false})");
    ASSERT_NE(j, nullptr);
    const skel::Json* a = skel::Json::getItem(j, "a");
    // The result is used without a null check, so an index wrongly reported as missing would crash
    // the run here rather than fail one check.
    EXPECT_EQ(QDLayerJson::Json_getItemAt(a, 0)->valueInt(), 10);
    EXPECT_EQ(QDLayerJson::Json_getItemAt(a, 2)->valueInt(), 30);
    // The array has three items, so 3 is the first index past the end. It and a negative index
    // both give null.
    EXPECT_EQ(QDLayerJson::Json_getItemAt(a, 3), nullptr);
    EXPECT_EQ(QDLayerJson::Json_getItemAt(a, -1), nullptr);
    // The name is a C string; wrapping it in a string_view compares the characters, where a plain
    // == would compare two pointers.
    EXPECT_EQ(std::string_view(QDLayerJson::Json_getItemAt(j, 1)->name), "t") << "objects too";
    EXPECT_TRUE(QDLayerJson::Json_getBool(j, "T", false)) << "keys ignore case";
    // A key that is present but not the literal true gives false even with a default of true. The
    // number 1 and the string "true" count as false.
    EXPECT_FALSE(QDLayerJson::Json_getBool(j, "one", true));
    EXPECT_FALSE(QDLayerJson::Json_getBool(j, "s", true));
    EXPECT_FALSE(QDLayerJson::Json_getBool(j, "f", true));
    // Only an absent key falls back to the default.
    EXPECT_TRUE(QDLayerJson::Json_getBool(j, "absent", true));
    EXPECT_FALSE(QDLayerJson::isJson1x(j));
    // The test owns the parsed tree. The one ASSERT that can leave early stands before it and
    // fires only when there is no tree to dispose of.
    skel::Json::dispose(j);
}

// Each row becomes a layout file of its own with a single child "n", and the row's check runs on
// that node. To cover another property, add a row; the loop at the end needs no change.
TEST_F(LayoutBuildTest, GeneralPropertiesByKeyAndResult) {
    const struct {
        const char* what;
        const char* ctype;
        const char* keys;
        std::function<void(Node*)> check;
    } cases[] = {
        {"position in hundredths", "SpriteObjectData", R"("Position":{"X":100.129,"Y":0.29})",
         [](Node* n) { EXPECT_TRUE(near(n->getPositionX(), 100.12f) && near(n->getPositionY(), 0.29f)); }},
        {"scale in hundredths", "SpriteObjectData", R"("Scale":{"ScaleX":0.999,"ScaleY":2})",
         [](Node* n) { EXPECT_TRUE(near(n->getScaleX(), 0.99f) && near(n->getScaleY(), 2)); }},
        {"rotation without skews keeps", "SpriteObjectData", R"("Rotation":-45.678)",
         [](Node* n) {
             // A lone Rotation has to reach both skew axes, and it is cut to hundredths like the
             // other values: -45.678 becomes -45.67 on each.
             EXPECT_TRUE(near(n->getRotationSkewX(), -45.67f) && near(n->getRotationSkewY(), -45.67f));
         }},
        {"skews closer than 0.25 become one", "SpriteObjectData",
         R"("RotationSkewX":10.0,"RotationSkewY":10.2)",
         [](Node* n) { EXPECT_TRUE(near(n->getRotationSkewX(), 10) && near(n->getRotationSkewY(), 10)); }},
        {"skews 0.3 apart stay", "SpriteObjectData", R"("RotationSkewX":10.0,"RotationSkewY":10.3)",
         [](Node* n) { EXPECT_TRUE(near(n->getRotationSkewX(), 10) && near(n->getRotationSkewY(), 10.3f)); }},
        {"defaults", "SpriteObjectData", "",
         [](Node* n) {
             // With no keys beyond the kind and the name, these values come from the reader or the
             // node itself. Layouts that leave keys out depend on them.
             EXPECT_EQ(n->getTag(), -1);
             EXPECT_EQ(n->getAnchorPoint(), eng::Vec2(0, 0));
             EXPECT_TRUE(n->isVisible());
             EXPECT_EQ(n->getOpacity(), 255);
             EXPECT_FALSE(QDBase::convertToQDBase(n)->isClickAble());
         }},
        {"tag, alpha low byte, hidden, colour", "SpriteObjectData",
         R"("Tag":7,"Alpha":300,"VisibleForFrame":false,"CColor":{"R":258,"G":20,"B":30})",
         [](Node* n) {
             EXPECT_EQ(n->getTag(), 7);
             // Numbers above 255 wrap instead of clamping: 300 & 0xff is 44, and the red value 258
             // below becomes 2.
             EXPECT_EQ(n->getOpacity(), 300 & 0xff);
             EXPECT_FALSE(n->isVisible());
             EXPECT_EQ(n->getColor(), eng::Color3B(2, 20, 30));
         }},
        {"a layer with an anchor stops ignoring it", "LayerObjectData",
         R"("AnchorPoint":{"ScaleX":0.5,"ScaleY":0.5})",
         [](Node* n) { EXPECT_FALSE(n->isIgnoreAnchorPointForPosition()); }},
        {"framework user string and action tag", "SpriteObjectData", R"("UserData":"u1","ActionTag":42)",
         [](Node* n) {
             // convertToQDBase() gives the framework side of the node, which is where a framework
             // node keeps its user string and action tag.
             QDBase* b = QDBase::convertToQDBase(n);
             EXPECT_EQ(b->getUserString(), "u1");
             EXPECT_EQ(b->getAnimationActionTag(), 42);
             // The tag of a framework node stays out of the engine's user data. The label in the
             // next row has its tag there instead, stored as the pointer value itself, so that
             // pointer must not be followed.
             EXPECT_EQ(n->getUserData(), nullptr);
         }},
        {"engine node action tag as user data", "TextObjectData", R"("ActionTag":42)",
         [](Node* n) { EXPECT_EQ(reinterpret_cast<intptr_t>(n->getUserData()), 42); }},
        {"empty CallBackName makes it click-able", "SpriteObjectData",
         R"("Size":{"X":30,"Y":20},"CallBackName":"")",
         [](Node* n) {
             QDBase* b = QDBase::convertToQDBase(n);
             // The presence of the key decides, not its text: the value is empty here, and the
             // "defaults" row without the key expects a node that is not click-able.
             EXPECT_TRUE(b->isClickAble());
             EXPECT_TRUE(b->getTouchSwallowsTouches());
             EXPECT_FALSE(b->getClickEffect());
             EXPECT_TRUE(b->hasCustomizeTouchRect() && b->isCustomizeTouchRectInNode());
             // The touch rectangle is compared with the node's content size, so the whole node
             // reacts.
             EXPECT_EQ(b->getCustomizeTouchRect().size, n->getContentSize());
         }},
        {"a label's CColor colours its text, not the node", "TextObjectData",
         R"("CColor":{"R":10,"G":20,"B":30},"LabelText":"x")",
         [](Node* n) {
             // The node colour must stay white; the colour from the file goes into the text colour
             // alone, with alpha 255 although the file gives none.
             EXPECT_EQ(n->getColor(), eng::Color3B::WHITE);
             EXPECT_EQ(static_cast<eng::Label*>(n)->getTextColor(), eng::Color4B(10, 20, 30, 255));
         }},
    };
    int i = 0;
    for (const auto& c : cases) {
        // The checks sit in lambdas shared by the loop, so this trace is what ties a failure to
        // its row.
        SCOPED_TRACE(c.what);
        // The running number gives every row its own file name (p0.json, p1.json and so on), so no
        // row can meet the text of an earlier one.
        QDLayerJson* l = buildText("p" + std::to_string(i++) + ".json", layoutText(child(c.ctype, c.keys)));
        // A failed ASSERT leaves the whole test, so the rows after it do not run. Both guards are
        // needed because the checks use the node without testing it.
        ASSERT_NE(l, nullptr);
        ASSERT_NE(l->getSubNode("n"), nullptr);
        c.check(l->getSubNode("n"));
    }
}

// Missing keys and unknown names end differently: no key gives left and top, while a name that is
// neither the left/top nor the centre one gives right and bottom.
TEST_F(LayoutBuildTest, LabelAlignmentsByName) {
    const struct {
        const char* keys;
        eng::TextHAlignment h;
        eng::TextVAlignment v;
    } cases[] = {
        {"", eng::TextHAlignment::LEFT, eng::TextVAlignment::TOP},
        {R"("HorizontalAlignmentType":"HT_Center","VerticalAlignmentType":"VT_Center")",
         eng::TextHAlignment::CENTER, eng::TextVAlignment::CENTER},
        {R"("HorizontalAlignmentType":"HT_Left","VerticalAlignmentType":"VT_Top")", eng::TextHAlignment::LEFT,
         eng::TextVAlignment::TOP},
        {R"("HorizontalAlignmentType":"HT_Right","VerticalAlignmentType":"VT_Bottom")",
         eng::TextHAlignment::RIGHT, eng::TextVAlignment::BOTTOM},
        {R"("HorizontalAlignmentType":"other","VerticalAlignmentType":"other")", eng::TextHAlignment::RIGHT,
         eng::TextVAlignment::BOTTOM},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        QDLayerJson* l =
            buildText("a" + std::to_string(i++) + ".json", layoutText(child("TextObjectData", c.keys)));
        // Also guards getSubLabel() below, which would otherwise be called on null.
        ASSERT_NE(l, nullptr);
        eng::Label* label = l->getSubLabel("n");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getHorizontalAlignment(), c.h);
        EXPECT_EQ(label->getVerticalAlignment(), c.v);
    }
}

// The font path chooses the kind of font: a path gives a TTF label, an empty path a system font
// label.
TEST_F(LayoutBuildTest, LabelFontsAndOutline) {
    QDLayerJson* l = buildText(
        "fonts.json", layoutText(R"({"ctype":"TextObjectData","Name":"ttf","FontSize":30,"LabelText":"a",
                       "FontResource":{"Path":"fonts/Monotype Corsiva.TTF"},"OutlineEnabled":true},
                      {"ctype":"TextObjectData","Name":"sys","FontResource":{"Path":""},"OutlineEnabled":true,
                       "LabelText":"b","IsCustomSize":true,"Size":{"X":80,"Y":20}})"));
    ASSERT_NE(l, nullptr);
    eng::Label* ttf = l->getSubLabel("ttf");
    eng::Label* sys = l->getSubLabel("sys");
    EXPECT_EQ(ttf->getFontKind(), eng::Label::FontKind::TTF);
    EXPECT_FLOAT_EQ(ttf->getTTFConfig().fontSize, 30);
    EXPECT_EQ(sys->getFontKind(), eng::Label::FontKind::SYSTEM);
    // The second label has no FontSize, so 14 is the size used when the key is absent.
    EXPECT_FLOAT_EQ(sys->getSystemFontSize(), 14);
    // IsCustomSize is set for this label, and its Size becomes the text box.
    EXPECT_EQ(sys->getDimensions(), eng::Size(80, 20));
}

// Only children that are really built advance the z order. Of the five items, "a" gets 10, the
// unknown kind and the editor-only sprite get nothing, and "c" and "d" follow with 20 and 30.
// Numbering by position in the file would give "c" 40.
TEST_F(LayoutBuildTest, ChildrenTakeZOrdersInStepsOfTenAndADroppedChildTakesNone) {
    QDLayerJson* l = buildText("z.json", layoutText(R"({"ctype":"SpriteObjectData","Name":"a"},
        {"ctype":"NoSuchObjectData","Name":"gone","Children":[{"ctype":"SpriteObjectData","Name":"inner"}]},
        {"ctype":"SpriteObjectData","Name":"b","EditorOnly":true},
        {"ctype":"SpriteObjectData","Name":"c"},{"ctype":"LayerObjectData","Name":"d"})"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getSubNode("a")->getLocalZOrder(), 10);
    EXPECT_EQ(l->getSubNode("c")->getLocalZOrder(), 20);
    EXPECT_EQ(l->getSubNode("d")->getLocalZOrder(), 30);
    EXPECT_EQ(l->getSubNode("gone"), nullptr);
    EXPECT_EQ(l->getSubNode("inner"), nullptr) << "an unknown kind is skipped with its children";
    EXPECT_EQ(l->getSubNode("b"), nullptr);
    // Counts direct children only, which shows that the two dropped items left no empty nodes
    // behind.
    EXPECT_EQ(l->getChildrenCount(), 3);
    EXPECT_EQ(qdLines("unknown kind \"NoSuchObjectData\""), 1u);
}

// The four panels cover a plain colour, a gradient, a nine-slice image over a colour, and no
// background. ComboBoxIndex selects the colour type: 1 builds a single colour, 2 a gradient, and
// without the key no colour layer is made.
TEST_F(LayoutBuildTest, BackgroundsGoIntoTheProtectedNodeTagged32020) {
    QDLayerJson* l = buildText("bg.json", layoutText(R"(
        {"ctype":"PanelObjectData","Name":"single","Size":{"X":40,"Y":30},"ComboBoxIndex":1,"BackColorAlpha":128,
         "SingleColor":{"R":255,"G":0,"B":0}},
        {"ctype":"PanelObjectData","Name":"gradient","Size":{"X":40,"Y":30},"ComboBoxIndex":2,
         "FirstColor":{"R":255,"G":255,"B":0},"EndColor":{"R":0,"G":0,"B":255},"ColorVector":{"ScaleX":0,"ScaleY":1}},
        {"ctype":"PanelObjectData","Name":"image","Size":{"X":60,"Y":50},"Scale9Enable":true,
         "Scale9OriginX":12,"Scale9OriginY":12,"Scale9Width":24,"Scale9Height":24,
         "FileData":{"Type":"Normal","Path":"samples/layout/frame9.png"},"ComboBoxIndex":1},
        {"ctype":"PanelObjectData","Name":"none","Size":{"X":40,"Y":30}})"));
    ASSERT_NE(l, nullptr);
    QDLayer* single = l->getSubLayer("single");
    // This must be an ASSERT, as the lookup below goes through the protected node.
    ASSERT_TRUE(single->hasProtectedNode());
    EXPECT_EQ(single->getChildrenCount(), 0) << "backgrounds stay out of the child list";
    // The cast gives null both when no child has the tag and when the child is of another type, so
    // the next line checks both at once.
    auto* colour = dynamic_cast<eng::ColorLayer*>(single->getProtectedNode()->getChildByTag(32020));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->getOpacity(), 128);
    EXPECT_EQ(colour->getContentSize(), eng::Size(40, 30));
    // With the anchor in the middle, half the panel's size (40 / 2 and 30 / 2) is the position
    // that makes the layer cover the panel exactly.
    EXPECT_EQ(colour->getPosition(), eng::Vec2(20, 15));
    EXPECT_EQ(colour->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    auto* gradient = dynamic_cast<eng::GradientLayer*>(
        l->getSubLayer("gradient")->getProtectedNode()->getChildByTag(32020));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->getStartColor(), eng::Color3B(255, 255, 0));
    EXPECT_EQ(gradient->getContentSize(), eng::Size(40, 30));
    // This panel sets both a colour type and an image, so two backgrounds are expected. They are
    // taken by index because the tag cannot tell them apart: the colour layer above and the slice
    // below are both found under 32020.
    const auto& kids = l->getSubLayer("image")->getProtectedNode()->getChildren();
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_NE(dynamic_cast<eng::ColorLayer*>(kids[0]), nullptr) << "the colour first";
    auto* slice = dynamic_cast<eng::NineSlice*>(kids[1]);
    ASSERT_NE(slice, nullptr);
    // The slice takes the panel's size, not the size of its picture.
    EXPECT_EQ(slice->getContentSize(), eng::Size(60, 50));
    EXPECT_EQ(slice->getTag(), 32020);
    // A panel without a background does not even create the protected node, so code that reads it
    // has to ask hasProtectedNode() first.
    EXPECT_FALSE(l->getSubLayer("none")->hasProtectedNode());
}

TEST_F(LayoutBuildTest, SampleOfEveryKindBuildsEachNodeKind) {
    QDLayerJson* l = QDLayerJson::create("samples/json/layout_kinds.json");
    ASSERT_NE(l, nullptr);
    // create() returns the base type; the cast shows that it chose the reader for the newer export
    // from the file's content.
    EXPECT_NE(dynamic_cast<QDLayerJson2x*>(l), nullptr);
    EXPECT_EQ(l->getJsonFileName(), "samples/json/layout_kinds.json");
    EXPECT_EQ(l->getContentSize(), eng::Size(480, 320)) << "the root is read as a layer whatever its ctype";
    EXPECT_TRUE(l->hasProtectedNode());
    EXPECT_TRUE(l->getSubLayer("lyImage")->isClipAreaEnabled());
    // EditorOnly: gone with its children; LayoutOnly: a plain node that keeps its children.
    EXPECT_EQ(l->getSubNode("spEditor"), nullptr);
    EXPECT_EQ(l->getSubNode("spEditorChild"), nullptr);
    Node* layoutOnly = l->getSubNode("spLayoutOnly");
    ASSERT_NE(layoutOnly, nullptr);
    // The null result is what proves a plain engine node: framework nodes convert to a QDBase.
    EXPECT_EQ(QDBase::convertToQDBase(layoutOnly), nullptr);
    // The child is registered under its own name in the layout and still hangs below the
    // layout-only node.
    EXPECT_EQ(l->getSubSprite("spLayoutChild")->getParent(), layoutOnly);
    QDSpriteImageView* view = l->getSubImageView("img9");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isScale9Enabled());
    EXPECT_EQ(view->getContentSize(), eng::Size(120, 50));
    QDButton* button = l->getSubButton("btnThree");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getNormalFileName(), "samples/layout/btn_normal.png");
    EXPECT_EQ(button->getSelectedFileName(), "samples/layout/btn_pressed.png");
    EXPECT_EQ(button->getDisabledFileName(), "samples/layout/btn_disabled.png");
    EXPECT_FALSE(button->getClickEffect()) << "two different pictures: no pressed feedback of its own";
    EXPECT_EQ(l->getSubLabel("lblTtf")->getFontKind(), eng::Label::FontKind::TTF);
    EXPECT_EQ(l->getSubLabel("lblSystem")->getFontKind(), eng::Label::FontKind::SYSTEM);
    EXPECT_EQ(l->getSubLabel("lblBitmap")->getFontKind(), eng::Label::FontKind::BMFONT);
    QDSkeletonAnimation* skeleton = l->getSubSkeleton("skToy");
    // Guards the two calls below. A skeleton that fails to load leaves no node under its name, as
    // the bad input test shows.
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->getPlayingAnimationName(), "aniIdle");
    EXPECT_TRUE(skeleton->isAnimationLoop());
    eng::Particles* particles = l->getSubParticle("ptSpark");
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->getBlendFunc(), (eng::BlendFunc{770, 1}));
    ASSERT_NE(l->getSubTMXTiledMap("mapTiles"), nullptr);
    EXPECT_EQ(l->getSubTMXTiledMap("mapTiles")->getMapSize(), eng::Size(4, 2));
    // Every node made by the reader cascades colour and opacity.
    for (const char* name :
         {"lyColor", "img9", "btnThree", "lblTtf", "skToy", "ptSpark", "mapTiles", "nested"}) {
        EXPECT_TRUE(l->getSubNode(name)->isCascadeOpacityEnabled()) << name;
        EXPECT_TRUE(l->getSubNode(name)->isCascadeColorEnabled()) << name;
    }
    // Duplicate names: the first in the file; both counted.
    EXPECT_EQ(l->getSubNode("spDup")->getPosition(), eng::Vec2(40, 40));
    // A lookup by name cannot show the second entry, so the registry is walked by index. The key
    // is put into a std::string to compare text, and each match adds 1.
    int dups = 0;
    for (int i = 0; i < l->getSubNodeCount(); ++i) dups += std::string(l->getSubKeyByIndex(i)) == "spDup";
    EXPECT_EQ(dups, 2);
    EXPECT_EQ(l->getSubNode("spUnknown"), nullptr);
    EXPECT_EQ(l->getSubNode("spUnknownChild"), nullptr);
}

// The outer file places and scales the nested layer, but the names inside it stay in the nested
// layout's registry. Code that needs an inner node has to go through getSubLayerJson() first.
TEST_F(LayoutBuildTest, NestedLayoutHasItsOwnRegistryAndTheOuterPropertiesWin) {
    QDLayerJson* l = QDLayerJson::create("samples/json/layout_kinds.json");
    ASSERT_NE(l, nullptr);
    QDLayerJson* nested = l->getSubLayerJson("nested");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getJsonFileName(), "samples/json/sample_nested.json");
    EXPECT_NE(nested->getSubSprite("spPanel"), nullptr);
    // The same name that was just found in the nested layout must be unknown to the outer one.
    EXPECT_EQ(l->getSubNode("spPanel"), nullptr);
    EXPECT_FLOAT_EQ(nested->getScale(), 0.2f);
    EXPECT_EQ(nested->getContentSize(), eng::Size(300, 200)) << "its own root's size";
    EXPECT_NE(nested->getActionTimeline(), nullptr);
}

TEST_F(LayoutBuildTest, PictureOfTheSample) {
    QDLayerJson* l = QDLayerJson::create("samples/json/layout_kinds.json");
    ASSERT_NE(l, nullptr);
    eng::RenderTexture* rt = eng::RenderTexture::create(480, 320);
    ASSERT_NE(rt, nullptr);
    // Clearing to opaque black gives pixels that no node covers a known value. The visit has to
    // stand between this call and end(), so that the drawing lands in the texture.
    rt->beginWithClear(0, 0, 0, 1);
    static_cast<Node*>(l)->visit();
    rt->end();
    // newImage() hands its image to the caller, which is why the test releases it at the end.
    eng::Image* image = rt->newImage();
    ASSERT_NE(image, nullptr);
    const std::string out = std::string(CRADLE_PICTURE_DIR) + "/layout_kinds.png";
    // The picture is saved before any pixel is checked, so it is there to look at when one of the
    // checks fails.
    EXPECT_TRUE(image->saveToFile(out));
    // Row 0 is the top. The half-red colour layer over the dark root, the gradient's top (blue end upward),
    // the button's green.
    const eng::Color4B colourLayer = testgl::imagePixel(image, 80, 50);
    // The colours are checked with wide bounds and by comparing channels, not by exact values, so
    // small blending differences do not matter.
    EXPECT_GT(colourLayer.r, 120);
    EXPECT_LT(colourLayer.g, 60);
    const eng::Color4B gradientTop = testgl::imagePixel(image, 230, 14);
    EXPECT_GT(gradientTop.b, gradientTop.r);
    const eng::Color4B button = testgl::imagePixel(image, 415, 140);
    EXPECT_GT(button.g, 100);
    EXPECT_LT(button.r, 100);
    image->release();
}

// Three outcomes are kept apart: a file that cannot be read or parsed gives null, JSON without a
// layout gives an empty layer, and a layout with missing resources is built as far as it can be.
TEST_F(LayoutBuildTest, BadInputGivesItsResultAndOneLogLine) {
    writeAsset("notjson.json", "this is not json {");
    writeAsset("array.json", "[1, 2, 3]");
    EXPECT_EQ(QDLayerJson::create("missing.json"), nullptr);
    EXPECT_EQ(qdLines("\"missing.json\" cannot be read"), 1u);
    // qdLines() above sees only the framework's tag. This count covers the other tags too, so the
    // engine must not report the same missing file again.
    EXPECT_EQ(eng::LogCapture::count("missing.json"), 1u) << "one line in all";
    EXPECT_EQ(QDLayerJson::create("notjson.json"), nullptr);
    EXPECT_EQ(qdLines("\"notjson.json\" is no JSON"), 1u);
    // JSON that is no layout: an empty layout.
    QDLayerJson* empty = QDLayerJson::create("array.json");
    // The array parses, so create() must not return null here, and the calls below must work on a
    // layout with nothing in it.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getSubNodeCount(), 0);
    EXPECT_EQ(empty->getChildrenCount(), 0);
    EXPECT_EQ(empty->getActionTimeline(), nullptr);

    // The counts below should cover only the layout built next.
    eng::LogCapture::clear();
    QDLayerJson* l = buildText("bad.json", layoutText(R"(
        {"ctype":"SpriteObjectData","Name":"noImage","FileData":{"Path":"no/such.png"}},
        {"ctype":"YKSpineObjectData","Name":"noSkeleton","JsonFile":{"Path":"no/such.json"}},
        {"ctype":"ParticleObjectData","Name":"noParticle","FileData":{"Path":"no/such.plist"}},
        {"ctype":"GameMapObjectData","Name":"noMap","FileData":{"Path":"no/such.tmx"}},
        {"ctype":"TextObjectData","Name":"noFont","FontResource":{"Path":"no/such.ttf"},"LabelText":"x"},
        {"ctype":"TextBMFontObjectData","Name":"noFnt","LabelBMFontFile_CNB":{"Path":"no/such.fnt"},"LabelText":"1"},
        {"ctype":"ProjectNodeObjectData","Name":"noNested","FileData":{"Path":"no/such_layout.json"},
         "Position":{"X":5,"Y":6}},
        {"ctype":"ScrollViewObjectData","Name":"scroll"})"));
    ASSERT_NE(l, nullptr);
    QDSprite* noImage = l->getSubSprite("noImage");
    // A sprite survives its missing picture, so code that looks it up by name still gets a node.
    ASSERT_NE(noImage, nullptr) << "a missing image keeps its node, empty";
    EXPECT_EQ(qdLines("\"no/such.png\""), 1u);
    EXPECT_EQ(eng::LogCapture::count("no/such.png"), 1u) << "one line in all for the missing image";
    // Skeletons, particle systems and tile maps are left out altogether when their file is
    // missing, so a lookup gives null.
    EXPECT_EQ(l->getSubNode("noSkeleton"), nullptr);
    EXPECT_EQ(l->getSubNode("noParticle"), nullptr);
    EXPECT_EQ(qdLines("particle system \"no/such.plist\""), 1u);
    // These files are counted over all tags, so each loader reports its missing file once and no
    // other layer repeats it.
    for (const char* file : {"no/such.plist", "no/such.tmx", "no/such.ttf", "no/such.fnt"})
        EXPECT_EQ(eng::LogCapture::count(file), 1u) << file << ": one line in all";
    // A label is kept when its font is missing. The TTF label falls back to the system font.
    EXPECT_EQ(l->getSubLabel("noFont")->getFontKind(), eng::Label::FontKind::SYSTEM);
    EXPECT_NE(l->getSubLabel("noFnt"), nullptr);
    EXPECT_EQ(l->getSubNode("noMap"), nullptr);
    EXPECT_EQ(qdLines("tile map \"no/such.tmx\""), 1u);
    QDLayerJson* nested = l->getSubLayerJson("noNested");
    ASSERT_NE(nested, nullptr) << "a missing nested file leaves an empty layer";
    EXPECT_EQ(nested->getChildrenCount(), 0);
    // The position comes from the outer file, so it is applied even though the nested file could
    // not be read.
    EXPECT_EQ(nested->getPosition(), eng::Vec2(5, 6));
    EXPECT_EQ(qdLines("\"no/such_layout.json\" cannot be read"), 1u);
    QDScrollLayer* scroll = l->getSubScrollLayer("scroll");
    ASSERT_NE(scroll, nullptr) << "a scroll view without size or children is an empty scroll layer";
    EXPECT_EQ(scroll->getItemCount(), 0);
    EXPECT_EQ(scroll->getPageCount(), 0);
}

// loop_a.json names itself and loop_b.json, and loop_b.json names loop_a.json again. Without a
// check for files still being built, create() would never return.
TEST_F(LayoutBuildTest, ALayoutNestingItselfIsRefused) {
    const std::string self =
        layoutText(R"({"ctype":"ProjectNodeObjectData","Name":"me","FileData":{"Path":"loop_a.json"}},
        {"ctype":"ProjectNodeObjectData","Name":"other","FileData":{"Path":"loop_b.json"}})");
    // Has to be written before buildText() below, which loads loop_a.json and with it this file at
    // once.
    writeAsset(
        "loop_b.json",
        layoutText(R"({"ctype":"ProjectNodeObjectData","Name":"back","FileData":{"Path":"loop_a.json"}},
        {"ctype":"SpriteObjectData","Name":"leaf"})"));
    QDLayerJson* l = buildText("loop_a.json", self);
    ASSERT_NE(l, nullptr);
    // A refused nesting leaves an empty layer under its name, not null.
    EXPECT_EQ(l->getSubLayerJson("me")->getChildrenCount(), 0);
    QDLayerJson* b = l->getSubLayerJson("other");
    ASSERT_NE(b, nullptr);
    // The sprite stands after the refused item in loop_b.json, so the refusal must not stop the
    // rest of the file.
    EXPECT_NE(b->getSubNode("leaf"), nullptr);
    EXPECT_EQ(b->getSubLayerJson("back")->getChildrenCount(), 0);
    // One line for "me", directly inside loop_a.json, and one for "back", which reaches it through
    // loop_b.json.
    EXPECT_EQ(qdLines("nests itself"), 2u);
    // The same file twice side by side is no cycle.
    writeAsset("loop_b_leaf.json", layoutText(R"({"ctype":"SpriteObjectData","Name":"leaf"})"));
    QDLayerJson* twice = buildText(
        "twice.json",
        layoutText(R"({"ctype":"ProjectNodeObjectData","Name":"x","FileData":{"Path":"loop_b_leaf.json"}},
        {"ctype":"ProjectNodeObjectData","Name":"y","FileData":{"Path":"loop_b_leaf.json"}})"));
    ASSERT_NE(twice, nullptr);
    // The refusal may cover only files that are still being built. Remembering every file ever
    // seen would leave "y" empty.
    EXPECT_NE(twice->getSubLayerJson("x")->getSubNode("leaf"), nullptr);
    EXPECT_NE(twice->getSubLayerJson("y")->getSubNode("leaf"), nullptr);
}

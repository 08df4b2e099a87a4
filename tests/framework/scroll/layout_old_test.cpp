// Layouts of the older export: every widget class of the sample, sheets, key frame animations frame by
// frame, replays, and bad input.
#include <gtest/gtest.h>

#include <string>

#include "engine/actions/Actions.h"
#include "engine/base/Ref.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/render/Image.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "framework/layout/QDLayerJson1x.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "tests/framework/layout/LayoutFixture.h"
#include "tests/support/EngineTest.h"

using eng::Vec2;
using testsupport::pump;
using testsupport::pumpFrames;

namespace {

// Loads layouts in the older "widgetTree" format through QDLayerJson::create and checks the node
// tree, picture and animations that come out. Static checks look up named nodes on a layer that
// was never put on a scene. Animation checks place the layer on a running scene first, then pump
// time in fixed steps and compare positions with values worked out from the key frames. Small
// layouts written inline cover mismatched sheet lists and faulty widgets, where the rest of the
// layout must still load and the log shows what was left out.
class LayoutOldTest : public ltest::LayoutTest {
protected:
    QDLayerJson1x* sample() {
        // The create call returns the base type, and the cast succeeds only if the older reader
        // was chosen. A failure is recorded here without ending the test, so callers assert on the
        // null result before using it.
        auto* l = dynamic_cast<QDLayerJson1x*>(QDLayerJson::create("samples/old/old_kinds.json"));
        EXPECT_NE(l, nullptr) << "a \"widgetTree\" file is read by the older reader";
        return l;
    }
    // The sample on a running scene.
    QDLayerJson1x* running() {
        // Tests that pump frames start from here. The layer is added before the first frame of the
        // scene is run, so it is already in the tree when an animation is started on it.
        QDLayerJson1x* l = sample();
        if (!l) return nullptr;
        eng::Scene* scene = eng::Scene::create();
        scene->addChild(l);
        runSceneFrame(scene);
        return l;
    }
};

TEST_F(LayoutOldTest, SampleBuildsEveryWidgetClass) {
    QDLayerJson1x* l = sample();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getContentSize(), eng::Size(480, 320));
    EXPECT_FALSE(l->isSpriteSheetMode());
    // Children stand on their parent's anchor point: (10, 0) in a centred 200 x 100 panel.
    EXPECT_EQ(l->getSubNode("imgChild")->getPosition(), Vec2(110, 50));
    // The saved position must be the moved point too, not the raw offset from the layout.
    EXPECT_EQ(l->getSubBase("imgChild")->getSavedPosition(), Vec2(110, 50));
    EXPECT_EQ(l->getSubNode("imgChild")->getTag(), 5);
    EXPECT_TRUE(l->getSubLayer("pnlCentre")->isClipAreaEnabled());
    // The clip rectangle starts at (0, 0) with the panel's full size, although the panel itself is
    // centred in the layer.
    EXPECT_EQ(l->getSubLayer("pnlCentre")->getClipArea(), eng::Rect(0, 0, 200, 100));

    QDSprite* plain = l->getSubSprite("imgPlain");
    // Lookups by name return null for a missing node or one of another type, so each pointer is
    // asserted before it is used.
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getContentSize(), eng::Size(64, 64));
    EXPECT_TRUE(plain->isFlippedX());
    EXPECT_EQ(plain->getOpacity(), 128);
    EXPECT_EQ(plain->getColor(), eng::Color3B(255, 0, 0));
    EXPECT_TRUE(plain->isCascadeOpacityEnabled());

    QDButton* button = l->getSubButton("btnOld");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getNormalFileName(), "samples/images/ok.png");
    EXPECT_EQ(button->getSelectedFileName(), "samples/images/ok_pressed.png");
    EXPECT_FALSE(button->getClickEffect() && button->getMoveEffect())
        << "a pressed image: no pressed feedback";
    EXPECT_EQ(button->getContentSize(), eng::Size(120, 60));
    ASSERT_NE(button->getTitleControl(), nullptr);
    EXPECT_EQ(button->getTitleControl()->getString(), "Go");

    eng::Label* label = l->getSubLabel("lblOld");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "Older");
    EXPECT_EQ(label->getDimensions(), eng::Size(120, 30)) << "whole numbers";
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 22);
    // Both text widgets come back as eng::Label. The font kind is what separates this TTF label
    // from the bitmap font label further down.
    EXPECT_EQ(label->getFontKind(), eng::Label::FontKind::TTF);
    EXPECT_EQ(label->getHorizontalAlignment(), eng::TextHAlignment::LEFT);
    EXPECT_EQ(label->getVerticalAlignment(), eng::TextVAlignment::BOTTOM);
    EXPECT_EQ(label->getTextColor(), eng::Color4B(0, 255, 0, 255));

    QDSkeletonAnimation* skeleton = l->getSubSkeleton("spnOld");
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->getAnimationName(0), "aniIdle");
    EXPECT_EQ(skeleton->getPosition(), Vec2(60, 200));

    eng::Label* bmf = l->getSubLabel("bmfOld");
    ASSERT_NE(bmf, nullptr);
    EXPECT_EQ(bmf->getFontKind(), eng::Label::FontKind::BMFONT);
    EXPECT_EQ(bmf->getString(), "77");
    EXPECT_NE(l->getSubScrollLayer("scrOld"), nullptr);
}

TEST_F(LayoutOldTest, PictureOfTheSample) {
    QDLayerJson1x* l = sample();
    ASSERT_NE(l, nullptr);
    // The texture has the same size as the sample, so layout coordinates and pixels match one to
    // one.
    eng::RenderTexture* rt = eng::RenderTexture::create(480, 320);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 0, 0, 1);
    // The visit has to happen between begin and end for its drawing to land in the texture. The
    // clear to opaque black gives the clipped pixel below a known colour.
    static_cast<eng::Node*>(l)->visit();
    rt->end();
    eng::Image* image = rt->newImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->saveToFile(std::string(CRADLE_PICTURE_DIR) + "/old_kinds.png"));
    // Row 0 is the top. The centred panel's child (80 x 60 at (110, 50)) in its teal; the clipped scroll
    // view's third item (at 440 to 520, past the view's right edge at 440) is cut.
    const eng::Color4B child = testgl::imagePixel(image, 110, 320 - 50);
    // Any clearly lit green and blue is enough on the black background, so small shading
    // differences do not matter. Image rows count down from the top, hence row 320 - 50 = 270 for
    // a point 50 above the bottom.
    EXPECT_GT(child.g, 100);
    EXPECT_GT(child.b, 80);
    // Column 470 lies inside the third item but past the view's edge at 440. If clipping failed,
    // the item would show here in place of black.
    const eng::Color4B cut = testgl::imagePixel(image, 470, 320 - 170);
    EXPECT_LT(cut.g, 20);
    // newImage hands over a reference that the caller must release.
    image->release();
}

TEST_F(LayoutOldTest, SheetsLoadOnlyWhenBothListsMatch) {
    auto* withSheet = dynamic_cast<QDLayerJson1x*>(QDLayerJson::create("samples/old/sample_old.json"));
    ASSERT_NE(withSheet, nullptr);
    EXPECT_TRUE(withSheet->isSpriteSheetMode());
    EXPECT_EQ(withSheet->getSubSprite("imgIcon")->getContentSize(), eng::Size(48, 48)) << "a sheet frame";
    // Two sheets, one picture: no sheets, image names are files.
    QDLayerJson* l = buildText("uneven.json", R"({"textures":["a.plist","b.plist"],"texturesPng":["a.png"],
        "widgetTree":{"classname":"Panel","options":{"classname":"Panel","width":100,"height":100},
        "children":[{"classname":"ImageView","options":{"classname":"ImageView","name":"img","ignoreSize":true,
        "fileNameData":{"path":"samples/images/star.png"}}}]}})");
    // The cast shows that mismatched lists do not stop the load: the older reader still returns a
    // layer.
    auto* uneven = dynamic_cast<QDLayerJson1x*>(l);
    ASSERT_NE(uneven, nullptr);
    EXPECT_FALSE(uneven->isSpriteSheetMode());
    // The options give no size and set ignoreSize, so 64 x 64 can only come from the picture file
    // itself.
    EXPECT_EQ(uneven->getSubSprite("img")->getContentSize(), eng::Size(64, 64));
}

TEST_F(LayoutOldTest, KeyFramesStepFrameByFrameWithTheirEasing) {
    QDLayerJson1x* l = running();
    ASSERT_NE(l, nullptr);
    // The steps add up to the duration: 0 s + 1.0 s + 2.0 s = 3.0 s.
    EXPECT_FLOAT_EQ(l->getAnimationDuration("aniLoop"), 3.0f);
    EXPECT_FLOAT_EQ(l->getAnimationDuration("aniOnce"), 1.0f);
    EXPECT_TRUE(l->isAnimationLoop("aniLoop"));
    EXPECT_FALSE(l->isAnimationLoop("aniOnce"));
    eng::Node* n = l->getSubNode("imgChild");
    // The null return is normal for this format and does not mean that the animation failed to
    // start; isAnimationPlaying is the call that tells.
    EXPECT_EQ(l->playAnimation("aniLoop", false, false, nullptr, nullptr), nullptr) << "no timelines here";
    EXPECT_TRUE(l->isAnimationPlaying("aniLoop"));
    // The first frame starts the action; then step 1 lasts 0 s (frame 0) and step 2 1.0 s to (60, 0) +
    // (100, 50) with back out, which overshoots.
    pumpFrames(1);
    EXPECT_NEAR(n->getPositionX(), 110, 1e-3);
    pump(0.5, 0.25);
    // The target is 60 + 100 = 160, so being past 160.5 after half the step proves the overshoot.
    // A linear move would be at 135.
    EXPECT_GT(n->getPositionX(), 160.5f);
    pump(0.5, 0.25);
    // The overshoot must settle on the exact target by the end of the step.
    EXPECT_NEAR(n->getPositionX(), 160, 1e-3);
    EXPECT_NEAR(n->getRotation(), 90, 1e-3);
    // Step 3 lasts 2.0 s with code 28: no easing, halfway after 1 s.
    pump(1.0, 0.25);
    // Halfway from 160 back to 110 is 135. An eased curve could pass elsewhere at this moment, so
    // the tight tolerance also checks that the move is linear.
    EXPECT_NEAR(n->getPositionX(), 135, 1e-3);
    EXPECT_NEAR(n->getScaleX(), 1.5f, 1e-3);
    EXPECT_NEAR(n->getOpacity(), 192, 1);
    pump(1.0, 0.25);
    // All 3.0 s have now passed and the node is back at its starting x. A looping animation still
    // counts as playing and runs until it is stopped.
    EXPECT_NEAR(n->getPositionX(), 110, 1e-3);
    EXPECT_TRUE(l->isAnimationPlaying("aniLoop")) << "looping";
    l->stopAnimation("aniLoop");
    EXPECT_FALSE(l->isAnimationPlaying("aniLoop"));
}

TEST_F(LayoutOldTest, ReplayingRestartsTheAnimation) {
    QDLayerJson1x* l = running();
    ASSERT_NE(l, nullptr);
    eng::Node* n = l->getSubNode("imgChild");
    const int otherTag = 999;
    // An action that does not belong to the layout runs on the same node, to show which actions a
    // replay removes.
    n->runAction(eng::RepeatForever::create(eng::RotateBy::create(1, 1)))->setTag(otherTag);
    // The order matters: the pass with true wipes out the foreign action for good, so the pass
    // that expects it to survive has to come first.
    for (bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stop all first" : "stop its own first");
        l->playAnimation("aniLoop", false, false, nullptr, nullptr);
        // After 1.5 s the node is a quarter of the way through step 3, at 160 - 12.5 = 147.5. That
        // is far enough from 110 for the check below to tell a restart from a continuation.
        pump(1.5, 0.25);
        l->playAnimation("aniLoop", stopFirst, false, nullptr, nullptr);
        // One tiny frame starts the new action with almost no movement.
        pumpFrames(1, 0.001);
        EXPECT_NEAR(n->getPositionX(), 110, 0.5) << "from the start again";
        // Two means the foreign action plus one animation. A replay that failed to stop its
        // predecessor would leave three.
        EXPECT_EQ(n->getNumberOfRunningActions(), stopFirst ? 1 : 2);
        EXPECT_EQ(n->getActionByTag(otherTag) != nullptr, !stopFirst);
    }
    l->playAllAnimation(false, false, nullptr, nullptr);
    EXPECT_TRUE(l->isAnimationPlaying("aniOnce"));
    l->stopAllAnimation();
    EXPECT_FALSE(l->isAnimationPlaying("aniLoop"));
    EXPECT_FALSE(l->isAnimationPlaying("aniOnce"));
    // Unknown names do nothing.
    l->playAnimation("nope", true, false, nullptr, nullptr);
    // Unknown and null names both give a duration of 0, so callers need no check of their own
    // beforehand.
    EXPECT_FLOAT_EQ(l->getAnimationDuration("nope"), 0);
    EXPECT_FLOAT_EQ(l->getAnimationDuration(nullptr), 0);
    EXPECT_FALSE(l->isAnimationPlaying("nope"));
    EXPECT_FALSE(l->isAnimationLoop("nope"));
    EXPECT_EQ(l->getActionTimeline(), nullptr);
    // A name that does exist also returns null, because there is no timeline to hand back.
    EXPECT_EQ(l->playAnimationOnly("aniLoop", false, false, nullptr, nullptr), nullptr);
}

TEST_F(LayoutOldTest, AnAnimatedNodeDestroyedElsewhereIsNeverDriven) {
    QDLayerJson1x* l = running();
    ASSERT_NE(l, nullptr);
    // Gone from the tree and the registry, and freed.
    l->removeSubNode("imgChild", true);
    // Emptying the autorelease pool drops references still waiting there, so the node is really
    // freed before the replay. Without this it could linger and the test would prove nothing.
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    l->playAnimation("aniLoop", false, false, nullptr, nullptr);
    // Both ways of clearing earlier actions are tried, since each could reach for the freed node.
    l->playAnimation("aniLoop", true, false, nullptr, nullptr);
    EXPECT_FALSE(l->isAnimationPlaying("aniLoop"));
    l->stopAnimation("aniLoop");
    // Frames are run at the end so that any action still aimed at the node would be stepped.
    pumpFrames(2);
}

TEST_F(LayoutOldTest, BadWidgetsAreLeftOutWithOneLineEach) {
    // The log is emptied first, because the checks below count exact numbers of lines.
    eng::LogCapture::clear();
    QDLayerJson* l =
        buildText("bad_old.json", R"({"widgetTree":{"classname":"Panel","options":{"classname":"Panel",
        "width":100,"height":100},"children":[
        {"classname":"CheckBox","options":{"classname":"CheckBox","name":"odd"},
         "children":[{"classname":"ImageView","options":{"classname":"ImageView","name":"oddChild"}}]},
        {"classname":"YKSpineView","options":{"classname":"YKSpineView","name":"noFiles",
         "customProperty":"{\"JsonFile\":\"samples/skeleton/sample.json\"}"},
         "children":[{"classname":"ImageView","options":{"classname":"ImageView","name":"underSpine"}}]},
        {"classname":"YKSpineView","options":{"classname":"YKSpineView","name":"noProperty"}},
        {"classname":"Label","options":{"classname":"Button","name":"mixed","normalData":{"path":"x.png"},
         "text":"t","fontName":"f.ttf","flipX":true}},
        {"classname":"ImageView","options":{"classname":"ImageView","name":"missing",
         "fileNameData":{"path":"no/such.png"}}}]},
        "animation":{"actionlist":[{"name":"a","actionnodelist":[{"name":"ghost","actionframelist":[{"frameid":1}]}]},
        {"actionnodelist":[]},{"name":"empty","actionnodelist":[]}]}})");
    auto* old = dynamic_cast<QDLayerJson1x*>(l);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->getSubNode("odd"), nullptr);
    // Children of a rejected widget go with it, and the loss is reported once for the parent, not
    // again for the child.
    EXPECT_EQ(old->getSubNode("oddChild"), nullptr);
    EXPECT_EQ(qdLines("unknown class \"CheckBox\""), 1u);
    EXPECT_EQ(old->getSubNode("noFiles"), nullptr);
    EXPECT_EQ(old->getSubNode("underSpine"), nullptr);
    EXPECT_EQ(old->getSubNode("noProperty"), nullptr);
    // One line for each of the two skeleton widgets: "noFiles" names a skeleton but no atlas, and
    // "noProperty" has no custom property at all.
    EXPECT_EQ(qdLines("names no skeleton or atlas file"), 2u);
    // Button options on a label: only what a label takes.
    eng::Label* mixed = old->getSubLabel("mixed");
    // The outer class name decides what is built, so this widget becomes a label although its
    // options call it a Button. The button's "text" value is not taken as the label's string.
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->getString(), "");
    EXPECT_NE(old->getSubSprite("missing"), nullptr) << "a missing image keeps an empty node";
    // The missing file is mentioned once, even though its node stays in the tree.
    EXPECT_EQ(eng::LogCapture::count("no/such.png"), 1u);
    // Animations naming no node or with no nodes: "a" holds nothing to drive, the others are not stored.
    EXPECT_FALSE(old->isAnimationPlaying("a"));
    // The animation "a" has a frame, but its node "ghost" is not in the layout, so nothing
    // contributes to a duration.
    EXPECT_FLOAT_EQ(old->getAnimationDuration("a"), 0);
    EXPECT_FLOAT_EQ(old->getAnimationDuration("empty"), 0);
}

}  // namespace

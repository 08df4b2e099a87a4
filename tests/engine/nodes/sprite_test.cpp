// Sprites and sprite frames drawn into real pixels: placement, rectangles, flips, colour, blending, batching.
#include <GLES2/gl2.h>

#include "engine/actions/Animation.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "tests/engine/nodes/NodesFixture.h"

using namespace eng;
using ntest::near;
using ntest::Picture;
using ntest::px;
using ntest::str;

namespace {

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255),
    WHITE(255, 255, 255, 255), CLEAR(0, 0, 0, 0);

// Fixture for sprites checked through drawn pixels, and the base of the sheet tests. Most tests
// build a small tree, draw it with drawNode() and probe points on either side of an expected edge.
// On screen y goes up, while texture rectangles count y from the top of the picture.
class SpriteTest : public ntest::NodesTest {
protected:
    // 16 x 16: top-left red, top-right green, bottom-left blue, bottom-right white (quadrants of 8).
    std::string quadrants() {
        return asset("quadrants.png", testgl::quadrants());
    }
    Node* root() {
        Node* n = Node::create();
        return n;
    }
};

TEST_F(SpriteTest, DrawsAtItsPositionAroundTheAnchor) {
    Sprite* s = Sprite::create(asset("red.png", Picture(10, 6, RED)));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(10, 6));
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    s->setPosition(40, 50);
    drawNode(s);
    // Covers x 35..45, y 47..53.
    EXPECT_EQ(px(36, 48), RED);
    EXPECT_EQ(px(44, 52), RED);
    // One probe beyond each of the four sides, so a sprite that is too large or off by a few
    // pixels is caught.
    EXPECT_EQ(px(34, 50), BLACK);
    EXPECT_EQ(px(46, 50), BLACK);
    EXPECT_EQ(px(40, 46), BLACK);
    EXPECT_EQ(px(40, 54), BLACK);
}

TEST_F(SpriteTest, PictureIsUprightAndScaledAndRotated) {
    Sprite* s = Sprite::create(quadrants());
    ASSERT_NE(s, nullptr);
    s->setPosition(64, 64);
    s->setScale(2);
    drawNode(s);
    // 32 x 32 centred on (64, 64): top-left quadrant red.
    EXPECT_EQ(px(56, 72), RED);
    EXPECT_EQ(px(72, 72), GREEN);
    EXPECT_EQ(px(56, 56), BLUE);
    EXPECT_EQ(px(72, 56), WHITE);
    // A quarter turn clockwise brings the top-left corner to the top-right.
    s->setRotation(90);
    drawNode(s);
    EXPECT_EQ(px(72, 72), RED);
    EXPECT_EQ(px(72, 56), GREEN);
    EXPECT_EQ(px(56, 72), BLUE);
}

TEST_F(SpriteTest, TextureRectIsFromTheTopLeft) {
    // The rectangle's y runs down the picture, so Rect(0, 8, 8, 8) is the bottom-left quadrant,
    // blue, and not the top-left one.
    struct Case {
        Rect rect;
        Color4B seen;
    } cases[] = {
        {Rect(0, 0, 8, 8), RED},
        {Rect(8, 0, 8, 8), GREEN},
        {Rect(0, 8, 8, 8), BLUE},
        {Rect(8, 8, 8, 8), WHITE},
    };
    std::string file = quadrants();
    for (const Case& c : cases) {
        Sprite* s = Sprite::create(file, c.rect);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getContentSize(), Size(8, 8));
        s->setPosition(20, 20);
        drawNode(s);
        // The 8 x 8 sprite covers 16 to 24. Probing near two opposite corners shows whether part
        // of a neighbouring quadrant slipped in, and 25 lies just outside.
        EXPECT_EQ(px(17, 17), c.seen) << c.rect.origin.x << "," << c.rect.origin.y;
        EXPECT_EQ(px(23, 23), c.seen);
        EXPECT_EQ(px(25, 20), BLACK);
    }
}

TEST_F(SpriteTest, FlipsMirrorThePictureNotTheChildren) {
    struct Case {
        bool fx, fy;
        Color4B topLeft;
    } cases[] = {{false, false, RED}, {true, false, GREEN}, {false, true, BLUE}, {true, true, WHITE}};
    std::string file = quadrants();
    for (const Case& c : cases) {
        Sprite* s = Sprite::create(file);
        s->setPosition(64, 64);
        s->setFlippedX(c.fx);
        s->setFlippedY(c.fy);
        Sprite* child = Sprite::create(file, Rect(0, 0, 8, 8));
        // The child covers 0 to 8 in its parent's box, which is 56 to 64 on screen, with its
        // centre at (60, 60).
        child->setPosition(4, 4);  // over the bottom-left quadrant of the box
        s->addChild(child);
        drawNode(s);
        EXPECT_EQ(px(60, 68), c.topLeft) << c.fx << c.fy;
        EXPECT_EQ(px(60, 60), RED) << "the child stays in place";
        // Flipping must not alter the stored rectangle, which still covers the whole picture.
        EXPECT_EQ(s->getTextureRect(), Rect(0, 0, 16, 16));
    }
}

TEST_F(SpriteTest, QuadOrderAndLayout) {
    Sprite* s = Sprite::create(quadrants(), Rect(8, 0, 8, 4));
    const V3F_C4B_T2F_Quad& q = s->getQuad();
    // Vertices count y up from the bottom of the box, so the top corners have y = 4, while v grows
    // downwards and is 0 there.
    EXPECT_EQ(q.tl.vertices, Vec3(0, 4, 0));
    EXPECT_EQ(q.bl.vertices, Vec3(0, 0, 0));
    EXPECT_EQ(q.tr.vertices, Vec3(8, 4, 0));
    EXPECT_EQ(q.br.vertices, Vec3(8, 0, 0));
    // The rectangle (8, 0, 8, 4) in a 16 x 16 texture gives u from 8 / 16 = 0.5 to 16 / 16 = 1 and
    // v from 0 to 4 / 16 = 0.25.
    EXPECT_FLOAT_EQ(q.tl.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(q.tl.texCoords.v, 0.f);
    EXPECT_FLOAT_EQ(q.br.texCoords.u, 1.f);
    EXPECT_FLOAT_EQ(q.br.texCoords.v, 0.25f);
    // 12 bytes of position, 4 of colour and 8 of texture coordinates. Padding or a new field would
    // change the stride of the vertex data.
    EXPECT_EQ(sizeof(q.tl), 24u);
}

TEST_F(SpriteTest, EmptySpriteDrawsNothing) {
    Sprite* s = Sprite::create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(), nullptr);
    EXPECT_EQ(s->getContentSize(), Size(0, 0));
    // Resetting the counters first makes the draw call count cover this one drawing only.
    Renderer::getInstance()->resetStats();
    drawNode(s);
    EXPECT_EQ(Renderer::getInstance()->getDrawCalls(), 0u);
    // Taking a texture later gives it the whole picture.
    s->setTexture(TextureCache::getInstance()->addImage(quadrants()));
    EXPECT_EQ(s->getTextureRect(), Rect(0, 0, 16, 16));
    EXPECT_EQ(s->getContentSize(), Size(16, 16));
}

TEST_F(SpriteTest, SetTextureKeepsTheRectangle) {
    std::string file = quadrants();
    Sprite* s = Sprite::create(file, Rect(8, 8, 8, 8));
    // The new texture is 32 x 32, so a rectangle reset to the whole picture would be noticed.
    Texture2D* other = TextureCache::getInstance()->addImage(asset("green.png", Picture(32, 32, GREEN)));
    s->setTexture(other);
    EXPECT_EQ(s->getTextureRect(), Rect(8, 8, 8, 8));
    EXPECT_EQ(s->getContentSize(), Size(8, 8));
}

TEST_F(SpriteTest, ColorAndOpacityTintThePicture) {
    Sprite* s = Sprite::create(asset("white.png", Picture(8, 8, WHITE)));
    s->setPosition(10, 10);
    s->setColor(Color3B(255, 0, 0));
    drawNode(s);
    // The colour multiplies the picture, so white tinted red gives pure red.
    EXPECT_EQ(px(10, 10), RED);
    s->setColor(Color3B::WHITE);
    s->setOpacity(128);
    drawNode(s);
    // White at opacity 128 over black gives 128 in each colour. The screen stays opaque: 128 from
    // the sprite plus 255 x 127 / 255 = 127 from the background makes 255.
    EXPECT_TRUE(near(px(10, 10), Color4B(128, 128, 128, 255))) << str(px(10, 10));
}

TEST_F(SpriteTest, CascadeOpacityReachesTwoLevelsDown) {
    std::string file = asset("white.png", Picture(8, 8, WHITE));
    // The outer and inner nodes both have opacity 128 and draw nothing themselves, so the leaf,
    // left at its own 255, shows just what is passed down to it.
    struct Case {
        bool outerCascades, innerCascades;
        int expected;  // grey level of the leaf over black
    } cases[] = {
        {true, true, 64},    // 128 * 128 / 255
        {true, false, 255},  // the inner node does not pass it on: the leaf keeps its own
        {false, true, 128},  // only the inner node's own opacity reaches the leaf
    };
    for (const Case& c : cases) {
        Node* outer = Node::create();
        Node* inner = Node::create();
        Sprite* leaf = Sprite::create(file);
        leaf->setPosition(20, 20);
        outer->addChild(inner);
        inner->addChild(leaf);
        outer->setCascadeOpacityEnabled(c.outerCascades);
        inner->setCascadeOpacityEnabled(c.innerCascades);
        outer->setOpacity(128);
        inner->setOpacity(128);
        drawNode(outer);
        EXPECT_NEAR(px(20, 20).r, c.expected, 2) << c.outerCascades << c.innerCascades;
    }
}

TEST_F(SpriteTest, BlendFunctions) {
    // A half-transparent red over a green square, drawn under each blend.
    Picture half(8, 8, Color4B(255, 0, 0, 128));
    std::string halfFile = asset("half.png", half);
    std::string greenFile = asset("green.png", Picture(8, 8, GREEN));
    // Decoding premultiplies the red to (128, 0, 0, 128), and the square below is (0, 255, 0,
    // 255). The default blend keeps 127 / 255 of the green, giving 127. The additive one scales
    // the red by its alpha again, 128 x 128 / 255 = 64, and leaves the green whole. With a source
    // factor of zero, the last two use only the alpha, to scale what is already there.
    struct Case {
        BlendFunc blend;
        Color4B expected;
    } cases[] = {
        {BlendFunc::ALPHA_PREMULTIPLIED, Color4B(128, 127, 0, 255)},   // the default for premultiplied
        {BlendFunc::ADDITIVE, Color4B(64, 255, 0, 255)},               // src alpha x premultiplied red
        {BlendFunc::DISABLE, Color4B(128, 0, 0, 128)},                 // overwrites, alpha too
        {{GL_ZERO, GL_ONE_MINUS_SRC_ALPHA}, Color4B(0, 127, 0, 127)},  // eraser
        {{GL_ZERO, GL_SRC_ALPHA}, Color4B(0, 128, 0, 128)},            // fill mask
    };
    for (const Case& c : cases) {
        Node* root = Node::create();
        Sprite* g = Sprite::create(greenFile);
        Sprite* h = Sprite::create(halfFile);
        EXPECT_EQ(h->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
        g->setPosition(30, 30);
        h->setPosition(30, 30);
        h->setBlendFunc(c.blend);
        // Green goes in first so that it is drawn first: the blends need it as their background.
        root->addChild(g);
        root->addChild(h);
        drawNode(root);
        EXPECT_TRUE(near(px(30, 30), c.expected, 3))
            << c.blend.src << "," << c.blend.dst << " got " << str(px(30, 30));
    }
}

TEST_F(SpriteTest, PremultiplySwitchChoosesTheBlend) {
    std::string file = asset("half.png", Picture(8, 8, Color4B(255, 0, 0, 128)));
    Image::setPremultiplyOnDecode(false);
    Sprite* straight = Sprite::create(file);
    // The switch affects decoding only and is global, so it is put back right after the load,
    // before an assertion can leave the test.
    Image::setPremultiplyOnDecode(true);
    ASSERT_NE(straight, nullptr);
    EXPECT_FALSE(straight->getTexture()->hasPremultipliedAlpha());
    EXPECT_EQ(straight->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(straight->isOpacityModifyRGB());
    straight->setPosition(20, 20);
    drawNode(straight);
    // Straight alpha blended straight: the same half red as the premultiplied path (alpha blends as 0.75).
    EXPECT_TRUE(near(px(20, 20), Color4B(128, 0, 0, 191), 2)) << str(px(20, 20));

    // A texture already cached keeps its first load's premultiplication.
    Sprite* again = Sprite::create(file);
    // The switch is on again by now, yet the cached texture is returned as it was first decoded.
    EXPECT_FALSE(again->getTexture()->hasPremultipliedAlpha());
    // Only an emptied cache makes the file decode again under the current switch, and the sprite's
    // blend then follows the new texture.
    TextureCache::getInstance()->removeAllTextures();
    Sprite* pre = Sprite::create(file);
    EXPECT_TRUE(pre->getTexture()->hasPremultipliedAlpha());
    EXPECT_EQ(pre->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(pre->isOpacityModifyRGB());
}

TEST_F(SpriteTest, ReplacedTexturePixelsShowInTheNextDraw) {
    Texture2D* tex = TextureCache::getInstance()->addImage(asset("red.png", Picture(8, 8, RED)));
    Sprite* s = Sprite::createWithTexture(tex);
    s->setPosition(20, 20);
    drawNode(s);
    EXPECT_EQ(px(20, 20), RED);
    Picture blue(4, 4, BLUE);
    // Texture rows start at the top. The sprite covers 16 to 24, so the updated block appears at x
    // 16 to 20 and y 20 to 24: (18, 22) turns blue and (22, 18) stays red. The sprite itself is
    // not told of the change.
    ASSERT_TRUE(tex->updateWithData(blue.rgba.data(), 0, 0, 4, 4));  // the top-left 4 x 4
    drawNode(s);
    EXPECT_EQ(px(18, 22), BLUE);
    EXPECT_EQ(px(22, 18), RED);
}

// Initialising a sprite again while it is in a tree keeps its parent, tag, order, name, position,
// scale, rotation and children, but puts flip, anchor, colour, opacity, blend and size back to
// those of a new sprite.
TEST_F(SpriteTest, ReinitKeepsPlaceAndResetsTheLook) {
    std::string file = quadrants();
    Node* parent = Node::create();
    Sprite* s = Sprite::create(file);
    // Order, tag and the settings below differ from a new sprite's, so a value that was kept can
    // be told from one that was reset.
    parent->addChild(s, 3, 77);
    s->setName("kept");
    s->setPosition(5, 6);
    s->setScale(2);
    s->setRotation(30);
    s->setFlippedX(true);
    s->setAnchorPoint(Vec2(0, 0));
    s->setColor(Color3B::RED);
    s->setOpacity(10);
    s->setBlendFunc(BlendFunc::ADDITIVE);
    s->addChild(Node::create());
    ASSERT_TRUE(s->initWithFile(asset("other.png", Picture(4, 4, GREEN))));
    EXPECT_EQ(s->getParent(), parent);
    EXPECT_EQ(s->getTag(), 77);
    EXPECT_EQ(s->getLocalZOrder(), 3);
    EXPECT_EQ(s->getName(), "kept");
    EXPECT_EQ(s->getPosition(), Vec2(5, 6));
    EXPECT_EQ(s->getScale(), 2.f);
    EXPECT_EQ(s->getRotation(), 30.f);
    EXPECT_EQ(s->getChildrenCount(), 1u);
    EXPECT_FALSE(s->isFlippedX());
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(s->getColor(), Color3B::WHITE);
    EXPECT_EQ(s->getOpacity(), 255);
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
}

TEST_F(SpriteTest, BadPicturesGiveNullAndTheCacheKeepsWorking) {
    std::string good = asset("good.png", Picture(4, 4, RED));
    std::string png = Picture(16, 16, RED).png();
    // Half of a valid PNG: its header is good, so decoding starts and fails later, unlike the text
    // file, which fails at once.
    writeAsset("truncated.png", png.substr(0, png.size() / 2));
    writeAsset("text.png", "this is not an image");
    // The length is given because the data holds a zero byte, where a plain C string would end
    // after four of the ten bytes.
    writeAsset("truncated.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10));
    struct Case {
        const char* file;
    } cases[] = {{"truncated.png"}, {"text.png"}, {"truncated.jpg"}, {"missing.png"}};
    for (const Case& c : cases) {
        LogCapture::clear();
        EXPECT_EQ(Sprite::create(c.file), nullptr) << c.file;
        EXPECT_TRUE(LogCapture::contains(c.file, "engine")) << c.file;
        EXPECT_EQ(LogCapture::count("", "engine"), 1u) << c.file;  // one failure, one line
        // A failed load must not leave an entry under its name.
        EXPECT_EQ(TextureCache::getInstance()->getTextureForKey(c.file), nullptr);
    }
    // A good picture has to load and draw after the four failures.
    Sprite* s = Sprite::create(good);
    ASSERT_NE(s, nullptr);
    s->setPosition(10, 10);
    drawNode(s);
    EXPECT_EQ(px(10, 10), RED);
}

// ---- frames and sheets ----

// A 32 x 16 sheet: "a" is an unrotated 8 x 8 red square at (0, 0); "b" a 16 x 8 picture stored rotated at
// (16, 0) in 8 x 16 texels: left half of the picture green, right half blue.
class SheetTest : public SpriteTest {
protected:
    // The base SetUp runs first; then the sheet is painted and stored in its own folder, where
    // plist() also writes its files.
    void SetUp() override {
        SpriteTest::SetUp();
        // fill() takes two corners, the second one exclusive: (16, 8) to (24, 16) is an 8 x 8
        // block. Texels that are not painted stay transparent.
        Picture p(32, 16, CLEAR);
        p.fill(0, 0, 8, 8, RED);
        // Rotated a quarter clockwise: the picture's left half (green) ends on the top rows.
        p.fill(16, 0, 24, 8, GREEN);
        p.fill(16, 8, 24, 16, BLUE);
        asset("sheets/sheet.png", p);
    }
    // Writes a sheet description in format 3, or in the format 2 layout for other numbers, and
    // returns its asset name. The texture is named without a folder and is found beside the plist.
    // The file name depends only on the format, so a second call with the same format replaces the
    // first file.
    std::string plist(int format, const std::string& texture = "sheet.png") {
        std::string frames;
        if (format == 3) {
            // Format 3 names its keys textureRect, spriteSize, spriteOffset, spriteSourceSize and
            // textureRotated, and may list aliases. Frame b gives its size as 16 x 8, upright,
            // although it takes up 8 x 16 texels.
            frames =
                "<key>a.png</key><dict><key>textureRect</key><string>{{0,0},{8,8}}</string>"
                "<key>spriteSize</key><string>{8,8}</string><key>spriteOffset</key><string>{0,0}</string>"
                "<key>spriteSourceSize</key><string>{8,8}</string><key>textureRotated</key><false/>"
                "<key>aliases</key><array><string>alias_a</string></array></dict>"
                "<key>b.png</key><dict><key>textureRect</key><string>{{16,0},{16,8}}</string>"
                "<key>spriteSize</key><string>{16,8}</string><key>spriteOffset</key><string>{0,0}</string>"
                "<key>spriteSourceSize</key><string>{16,8}</string><key>textureRotated</key><true/></dict>";
        } else {
            // The same two frames under the format 2 keys. There is no alias here, so a test that
            // looks one up needs format 3.
            frames =
                "<key>a.png</key><dict><key>frame</key><string>{{0,0},{8,8}}</string>"
                "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                "<key>sourceSize</key><string>{8,8}</string></dict>"
                "<key>b.png</key><dict><key>frame</key><string>{{16,0},{16,8}}</string>"
                "<key>offset</key><string>{0,0}</string><key>rotated</key><true/>"
                "<key>sourceSize</key><string>{16,8}</string></dict>";
        }
        std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" +
            frames + "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
            "</integer><key>textureFileName</key><string>" + texture + "</string></dict></dict></plist>";
        std::string name = "sheets/sheet" + std::to_string(format) + ".plist";
        writeAsset(name, text);
        return name;
    }
};

TEST_F(SheetTest, FormatsTwoAndThreeGiveTheSameFrames) {
    for (int format : {2, 3}) {
        FrameCache* fc = FrameCache::getInstance();
        // Emptying the cache makes the second round read its own plist rather than find the frames
        // of the first.
        fc->removeAll();
        ASSERT_TRUE(fc->addSpriteFramesWithFile(plist(format))) << format;
        SpriteFrame* b = fc->getSpriteFrameByName("b.png");
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isRotated());
        // The rectangle keeps the upright size, 16 x 8; the rotated flag alone says that the
        // texels lie on their side.
        EXPECT_EQ(b->getRect(), Rect(16, 0, 16, 8));
        EXPECT_EQ(b->getOriginalSize(), Size(16, 8));

        Sprite* s = Sprite::createWithSpriteFrameName("b.png");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getContentSize(), Size(16, 8));
        s->setPosition(64, 64);
        drawNode(s);
        // Upright again: green on the left, blue on the right.
        EXPECT_EQ(px(58, 64), GREEN) << format;
        EXPECT_EQ(px(70, 64), BLUE) << format;
        // The upright box covers y 60 to 68. A frame drawn without turning it back would be 16
        // high and would reach this point.
        EXPECT_EQ(px(64, 69), BLACK);
    }
    // Aliases come from the format 3 file, which the loop loaded last.
    EXPECT_NE(FrameCache::getInstance()->getSpriteFrameByName("alias_a"), nullptr);
}

TEST_F(SheetTest, TrimOffsetPlacesThePictureInsideItsBox) {
    Texture2D* tex = TextureCache::getInstance()->addImage("sheets/sheet.png");
    // An 8 x 8 red picture trimmed out of a 16 x 16 original, its centre 4 right and 4 up of the box centre.
    SpriteFrame* f = SpriteFrame::createWithTexture(tex, Rect(0, 0, 8, 8), false, Vec2(4, 4), Size(16, 16));
    Sprite* s = Sprite::createWithSpriteFrame(f);
    EXPECT_EQ(s->getContentSize(), Size(16, 16));
    // Margin plus trim offset: (16 - 8) / 2 + 4 = 8 on both axes, so with the box at (20, 20) the
    // picture covers 28 to 36.
    EXPECT_EQ(s->getOffsetPosition(), Vec2(8, 8));
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(20, 20);
    drawNode(s);
    EXPECT_EQ(px(32, 32), RED);
    // Inside the 16 x 16 box but in the part that was trimmed away, so nothing is drawn.
    EXPECT_EQ(px(24, 24), BLACK);
    s->setFlippedX(true);
    // The flip mirrors the trim offset as well: (16 - 8) / 2 - 4 = 0 across, while the height
    // stays at 8.
    EXPECT_EQ(s->getOffsetPosition(), Vec2(0, 8));
}

TEST_F(SheetTest, MissingPiecesFailCleanly) {
    FrameCache* fc = FrameCache::getInstance();
    struct Case {
        std::string plist;
        const char* logged;
    } cases[] = {
        {plist(2, "nothere.png"), "nothere.png"},
        {"sheets/absent.plist", "absent.plist"},
        {"sheets/sheet.png", "sheet.png"},  // not a plist
    };
    for (const Case& c : cases) {
        LogCapture::clear();
        EXPECT_FALSE(fc->addSpriteFramesWithFile(c.plist)) << c.plist;
        EXPECT_TRUE(LogCapture::contains(c.logged, "engine")) << c.plist;
        EXPECT_EQ(LogCapture::count("", "engine"), 1u) << c.plist;  // one failure, one line
        // A sheet whose texture is missing must not leave its frames behind, even though its plist
        // was readable.
        EXPECT_EQ(fc->frameCount(), 0u);
    }
    LogCapture::clear();
    // Looking up an unknown name returns null and logs it, and creating a sprite from that name
    // also gives null.
    EXPECT_EQ(fc->getSpriteFrameByName("a.png"), nullptr);
    EXPECT_TRUE(LogCapture::contains("a.png", "engine"));
    EXPECT_EQ(Sprite::createWithSpriteFrameName("a.png"), nullptr);
    // The picture was refused as a plist just above, but it still has to load as a texture.
    EXPECT_NE(TextureCache::getInstance()->addImage("sheets/sheet.png"), nullptr);
}

TEST_F(SheetTest, UnusedFramesArePurgedAndUsedOnesKept) {
    FrameCache* fc = FrameCache::getInstance();
    std::string sheet = plist(2);
    Sprite* s = nullptr;
    {
        // Objects autoreleased in this block are let go at its end. Without the inner pool they
        // would keep their references until later, and the unused frame would still look used.
        AutoreleasePool pool;
        ASSERT_TRUE(fc->addSpriteFramesWithFile(sheet));
        s = Sprite::createWithSpriteFrameName("a.png");
        // The extra reference carries the sprite past the end of the pool, and with it the use of
        // frame a.
        s->retain();
    }
    fc->removeUnusedSpriteFrames();
    EXPECT_NE(fc->findSpriteFrame("a.png"), nullptr);
    EXPECT_EQ(fc->findSpriteFrame("b.png"), nullptr);
    // With one of its frames gone, the sheet must no longer count as loaded; otherwise a later
    // request could be skipped and b would stay missing.
    EXPECT_FALSE(fc->isSpriteFramesWithFileLoaded(sheet));
    // With the sprite gone, nothing in the test uses frame a, so the purge below can empty the
    // cache.
    s->release();
    // The director's purge reaches the frame cache too.
    Director::getInstance()->purgeCachedData();
    EXPECT_EQ(fc->frameCount(), 0u);
    // Loading the sheet again brings every frame back.
    ASSERT_TRUE(fc->addSpriteFramesWithFile(sheet));
    EXPECT_EQ(fc->frameCount(), 2u);
}

TEST_F(SheetTest, AnimateShowsFramesAndRestoresTheFirst) {
    FrameCache* fc = FrameCache::getInstance();
    ASSERT_TRUE(fc->addSpriteFramesWithFile(plist(2)));
    Sprite* s = Sprite::createWithSpriteFrameName("a.png");
    SpriteFrame* a = fc->getSpriteFrameByName("a.png");
    SpriteFrame* b = fc->getSpriteFrameByName("b.png");
    // Three frames of equal length split the action into thirds: b up to 1/3, a up to 2/3, then b
    // again. At 0.5 the middle frame is due.
    Animation* anim = Animation::createWithFrames({b, a, b}, 0.1f);
    anim->setRestoreOriginalFrame(true);
    Animate* act = Animate::create(anim);
    act->startWithTarget(s);
    // The first frame has to show at fraction 0, without waiting for one delay, and the sprite
    // takes its size: 8 x 8 becomes 16 x 8.
    act->update(0.f);
    EXPECT_TRUE(s->isFrameDisplayed(b));
    EXPECT_EQ(s->getContentSize(), Size(16, 8));
    act->update(0.5f);
    EXPECT_TRUE(s->isFrameDisplayed(a));
    // Stopping halfway must leave the sprite on a, the frame it had before the action, with the
    // matching size.
    act->stop();
    EXPECT_TRUE(s->isFrameDisplayed(a));
    EXPECT_EQ(s->getContentSize(), Size(8, 8));
}

TEST_F(SpriteTest, SpritesOfOneTextureBatchAndAlternatingTexturesBreakIt) {
    std::string r = asset("r.png", Picture(4, 4, RED)), g = asset("g.png", Picture(4, 4, GREEN));
    struct Case {
        // Ten sprites of one texture go out in a single draw call. When the textures alternate, no
        // two neighbours share one, so all ten need a call of their own.
        bool alternate;
        unsigned calls;
    } cases[] = {{false, 1}, {true, 10}};
    for (const Case& c : cases) {
        Node* root = Node::create();
        for (int i = 0; i < 10; ++i) {
            // This reads as (alternate and i odd) ? g : r, so without alternation all the sprites
            // are red, and with it the odd ones are green.
            Sprite* s = Sprite::create(c.alternate && i % 2 ? g : r);
            s->setPosition(float(5 + i * 10), 10);
            root->addChild(s);
        }
        Renderer::getInstance()->resetStats();
        drawNode(root);
        EXPECT_EQ(Renderer::getInstance()->getDrawCalls(), c.calls) << c.alternate;
        EXPECT_EQ(px(5, 10), RED);
        // x = 15 is the second sprite, the first one that alternation changes.
        EXPECT_EQ(px(15, 10), c.alternate ? GREEN : RED);
    }
}

}  // namespace

namespace {

TEST_F(SpriteTest, ProgramStateDrawsAndSplitsBatches) {
    std::string file = asset("red2.png", Picture(4, 4, RED));
    Node* root = Node::create();
    Sprite* plain = Sprite::create(file);
    Sprite* gray = Sprite::create(file);
    plain->setPosition(10, 10);
    gray->setPosition(20, 10);
    // A new sprite uses the shared state kept under the program's name, not a copy of its own.
    EXPECT_EQ(plain->getGLProgramState(), ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_NOMVP));
    gray->setGLProgramState(ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_GRAY));
    root->addChild(plain);
    root->addChild(gray);
    Renderer::getInstance()->resetStats();
    drawNode(root);
    EXPECT_EQ(px(10, 10), RED);
    EXPECT_TRUE(near(px(20, 10), Color4B(76, 76, 76, 255), 2)) << str(px(20, 10));
    // Both sprites use the same texture, so it is the difference in program that splits them into
    // two calls.
    EXPECT_EQ(Renderer::getInstance()->getDrawCalls(), 2u);
    // A program of its own with a uniform: equal uniforms batch, different ones do not.
    gray->setGLProgram(ProgramCache::getInstance()->get(programs::POS_TEX_COLOR_NOMVP));
    // The sprite now has the same program as its neighbour but a separate state object. Batching
    // therefore has to compare what the states hold and not just their addresses, or the single
    // draw call below would become two.
    EXPECT_NE(gray->getGLProgramState(), plain->getGLProgramState());
    Renderer::getInstance()->resetStats();
    drawNode(root);
    EXPECT_EQ(px(20, 10), RED);
    EXPECT_EQ(Renderer::getInstance()->getDrawCalls(), 1u) << "an own state with equal uniforms still batches";
}

}  // namespace

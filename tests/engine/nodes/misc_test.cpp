// Sprite batches, tile maps, parallax, draw nodes, the 3D minimum, menus and screen captures.
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/DrawNode.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/NodeCapture.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Parallax.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Sprite3D.h"
#include "engine/nodes/SpriteBatch.h"
#include "engine/nodes/TileMap.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "tests/engine/nodes/NodesFixture.h"
#include "tests/support/EngineTest.h"
#include "tests/support/base/Encode.h"

using namespace eng;
using ntest::near;
using ntest::Picture;
using ntest::px;
using ntest::str;
using testsupport::base64Encode;
using testsupport::deflated;

namespace {

// Each test builds a small node tree, draws it into the 128 x 128 frame and compares single pixels
// with flat colours. Nodes are drawn either directly with drawNode or by running a scene on the
// director and pumping a frame, which the menu and capture tests need. Pixels read with px count y
// upwards from the bottom of the frame, while at counts rows of a captured image from the top.
// Images, maps and models are written as assets first and then loaded by path. Failure cases are
// judged by a null result plus the captured log, so the log is cleared before whatever is to be
// counted.
const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255),
    WHITE(255, 255, 255, 255);

// Pixel of a read-back image, y from its first row.
constexpr auto at = testgl::imagePixel;

using MiscTest = ntest::NodesTest;

// ---- sprite batch ----

TEST_F(MiscTest, SpriteBatchDrawsItsSpritesInOneCallAndRefusesOthers) {
    std::string r = asset("r.png", Picture(4, 4, RED)), g = asset("g.png", Picture(4, 4, GREEN));
    // Created with 8 but given twelve sprites below, so that number must not act as an upper
    // limit.
    SpriteBatch* batch = SpriteBatch::create(r, 8);
    ASSERT_NE(batch, nullptr);
    for (int i = 0; i < 12; ++i) {
        Sprite* s = Sprite::create(r);
        s->setPosition(float(5 + i * 10), 10);
        batch->addChild(s, 12 - i);  // z reversed: order must still hold all twelve
    }
    LogCapture::clear();
    // A sprite with another texture cannot share the batch's single draw call, and a plain node
    // has no quad to give. Both are refused with one log line each, so the count stays at twelve
    // and the log holds two lines.
    batch->addChild(Sprite::create(g));
    batch->addChild(Node::create());
    EXPECT_EQ(batch->getChildrenCount(), 12u);
    EXPECT_EQ(LogCapture::count("SpriteBatch", "engine"), 2u);
    // The counters add up across draws, so they are reset right before the one draw being
    // measured.
    Renderer::getInstance()->resetStats();
    drawNode(batch);
    EXPECT_EQ(Renderer::getInstance()->getDrawCalls(), 1u);
    EXPECT_EQ(Renderer::getInstance()->getDrawnQuads(), 12u);
    EXPECT_EQ(px(5, 10), RED);
    // The last sprite added, i = 11, sits at x = 5 + 11 * 10 = 115.
    EXPECT_EQ(px(115, 10), RED);
    // A sprite leaving the batch draws on its own again.
    Sprite* first = static_cast<Sprite*>(batch->getChildren()[0]);
    // Removing the sprite drops the batch's reference, so this retain keeps it alive until root
    // holds it. The release after addChild balances it.
    first->retain();
    first->removeFromParent();
    Node* root = Node::create();
    root->addChild(first);
    first->release();
    drawNode(root);
    // The x is read from the sprite because which one is children[0] depends on how the batch has
    // ordered them by z.
    EXPECT_EQ(px(int(first->getPositionX()), 10), RED);
    EXPECT_EQ(SpriteBatch::create("missing.png"), nullptr);
}

// ---- tile map ----

class TileMapTest : public MiscTest {
protected:
    void SetUp() override {
        MiscTest::SetUp();
        // Tileset of two 8 x 8 tiles side by side: gid 1 red, gid 2 green.
        Picture p(16, 8, RED);
        p.fill(8, 0, 16, 8, GREEN);
        asset("maps/tiles.png", p);
    }
    // Writes the map to one fixed path and returns that path, so a map has to be loaded before the
    // next call replaces the file. The image name is relative to the map's own folder, which is
    // why SetUp puts the tileset under maps/.
    std::string tmx(const std::string& data, const std::string& extra = "",
                    const std::string& image = "tiles.png") {
        writeAsset("maps/m.tmx", tmxText(data, extra, image));
        return "maps/m.tmx";
    }
    // Builds the text of a 3 x 2 map of 8-pixel tiles without writing it, so tests can alter it
    // first. The extra text lands among the layer's attributes, and data must be a whole data
    // element.
    static std::string tmxText(const std::string& data, const std::string& extra = "",
                               const std::string& image = "tiles.png") {
        std::string t =
            "<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" width=\"3\" height=\"2\" "
            "tilewidth=\"8\" tileheight=\"8\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" "
            "tileheight=\"8\">"
            "<image source=\"" +
            image +
            "\" width=\"16\" height=\"8\"/></tileset>"
            "<layer name=\"ground\" width=\"3\" height=\"2\" " +
            extra + ">" + data + "</layer></map>";
        return t;
    }
    // Packs each gid as four bytes, lowest byte first, the layout that base64 layer data holds
    // before compression. Gid 2 becomes 02 00 00 00, and the six gids of a 3 x 2 layer take 24
    // bytes.
    static std::string gidBytes(const std::vector<unsigned>& g) {
        std::string s;
        for (unsigned v : g)
            for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
        return s;
    }
};

TEST_F(TileMapTest, EveryLayerEncodingDrawsTheSameTiles) {
    // Row 0 (top): red, green, none; row 1: green, red, red.
    std::vector<unsigned> gids = {1, 2, 0, 2, 1, 1};
    std::string raw = gidBytes(gids);
    // All five cases spell out the same six gids, so one set of pixel checks serves them all. The
    // flag passed to deflated picks the wrapper: false for zlib, true for gzip.
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"csv", "<data encoding=\"csv\">1,2,0,\n2,1,1</data>"},
        {"base64", "<data encoding=\"base64\">" + base64Encode(raw) + "</data>"},
        {"zlib", "<data encoding=\"base64\" compression=\"zlib\">" + base64Encode(deflated(raw, false)) + "</data>"},
        {"gzip", "<data encoding=\"base64\" compression=\"gzip\">" + base64Encode(deflated(raw, true)) + "</data>"},
        {"xml",
         "<data><tile gid=\"1\"/><tile gid=\"2\"/><tile gid=\"0\"/><tile gid=\"2\"/><tile gid=\"1\"/>"
         "<tile gid=\"1\"/></data>"},
    };
    for (const Case& c : cases) {
        // Emptying the cache makes each case load the tileset afresh instead of leaning on the
        // texture left by the case before.
        TextureCache::getInstance()->removeAllTextures();
        TileMap* map = TileMap::create(tmx(c.data));
        ASSERT_NE(map, nullptr) << c.what;
        // 3 columns and 2 rows of 8-pixel tiles give 24 x 16.
        EXPECT_EQ(map->getContentSize(), Size(24, 16));
        EXPECT_EQ(map->getAnchorPoint(), Vec2(0, 0));
        TileLayer* layer = map->getLayer("ground");
        ASSERT_NE(layer, nullptr);
        // Tile coordinates count rows from the top, so (1, 0) is the second tile of the top row.
        EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0)), 2u) << c.what;
        // With the map at (10, 10), the bottom row covers y 10 to 18 and the top row y 18 to 26.
        // The centre of the top-left tile is therefore (14, 22), and each column adds 8 to x.
        map->setPosition(10, 10);
        drawNode(map);
        EXPECT_EQ(px(14, 22), RED) << c.what;  // top-left tile
        EXPECT_EQ(px(22, 22), GREEN) << c.what;
        EXPECT_EQ(px(30, 22), BLACK) << c.what;  // no tile
        EXPECT_EQ(px(14, 14), GREEN) << c.what;
        EXPECT_EQ(px(30, 14), RED) << c.what;
    }
}

TEST_F(TileMapTest, UnreadableMapsGiveNull) {
    writeAsset("maps/junk.tmx", "<<< not xml");
    writeAsset(
        "maps/iso.tmx",
        "<map orientation=\"isometric\" width=\"1\" height=\"1\" tilewidth=\"8\" tileheight=\"8\"></map>");
    struct Case {
        std::string file;
    } cases[] = {{"maps/none.tmx"},
                 {"maps/junk.tmx"},
                 {"maps/iso.tmx"},
                 {tmx("<data encoding=\"csv\">1,1,1,1,1,1</data>", "", "absent.png")},
                 {tmx("<data encoding=\"base64\" compression=\"zlib\">AAAA</data>")}};
    for (const Case& c : cases) {
        // Cleared for each case so that the count below belongs to this load alone.
        LogCapture::clear();
        EXPECT_EQ(TileMap::create(c.file), nullptr) << c.file;
        EXPECT_EQ(LogCapture::count("", "engine"), 1u) << c.file;  // one failure, one line
    }
}

// Numbers out of range fail the map with one line, before anything is divided, allocated or converted.
TEST_F(TileMapTest, BadNumbersFailCleanlyWithOneLine) {
    const std::string csv = "<data encoding=\"csv\">1,1,1,1,1,1</data>";
    // Inserts attributes at the front of the tileset tag; 9 is the length of "<tileset " with its
    // space. The local at hides the file's pixel reader inside this lambda.
    auto withTileset = [&](const std::string& attrs) {
        std::string t = tmxText(csv);
        size_t at = t.find("<tileset ") + 9;
        return t.insert(at, attrs + " ");
    };
    struct Case {
        const char* name;
        std::string text;
        const char* logged;
    };
    // The spacing of -8 cancels the tile width of 8, giving a step of zero between tiles, which
    // would be a divisor when tiles are counted across the image. Only the first three entries
    // carry their own text; the rest get theirs from the texts array below.
    const Case cases[] = {
        {"zero tile width plus spacing", withTileset("spacing=\"-8\""), "out of range"},
        {"huge spacing", withTileset("spacing=\"2147483647\""), "out of range"},
        {"huge margin", withTileset("margin=\"2147483647\""), "out of range"},
        {"firstgid beyond int", "", "firstgid is out of range"},
        {"negative layer", "", "has a size out of range"},
        {"huge layer", "", "has a size out of range"},
        {"opacity above 1", "", "opacity outside 0 to 1"},
        {"opacity not a number", "", "opacity outside 0 to 1"},
        {"zlib bomb", "", "inflates beyond the layer's size"},
        {"map size beyond int", "", "size or tile size is missing or out of range"},
    };
    const std::string base = tmxText(csv);
    // Swaps the first occurrence in a fresh copy of the base map, so changes never pile up between
    // cases. The searched text must occur in the base: if tmxText is reworded and it no longer
    // does, replace throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = base;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Eight mebibytes of zeros compress to very little, yet the 3 x 2 layer needs only 24 bytes.
    // The reader has to stop on the layer's size, not on what the stream yields.
    const std::string bomb = "<data encoding=\"base64\" compression=\"zlib\">" +
                             base64Encode(deflated(std::string(8 << 20, '\0'), false)) + "</data>";
    // Runs parallel to cases: entry i here is the map for cases[i], so a new case needs an entry
    // at the same position in both. 3000000000 is above the int limit of 2147483647, and 65536 *
    // 65536 is 2^32, which wraps to 0 in 32 bits.
    const std::string texts[] = {
        cases[0].text,
        cases[1].text,
        cases[2].text,
        replaced("firstgid=\"1\"", "firstgid=\"3000000000\""),
        replaced("<layer name=\"ground\" width=\"3\"", "<layer name=\"ground\" width=\"-5\""),
        replaced("<layer name=\"ground\" width=\"3\" height=\"2\"", "<layer name=\"ground\" width=\"65536\" height=\"65536\""),
        replaced("<layer name=\"ground\"", "<layer opacity=\"2.5\" name=\"ground\""),
        replaced("<layer name=\"ground\"", "<layer opacity=\"nan\" name=\"ground\""),
        replaced(csv, bomb),
        replaced("width=\"3\" height=\"2\" tilewidth", "width=\"99999999999\" height=\"2\" tilewidth"),
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(cases[i].name);
        writeAsset("maps/bad.tmx", texts[i]);
        LogCapture::clear();
        EXPECT_EQ(TileMap::create("maps/bad.tmx"), nullptr);
        EXPECT_EQ(LogCapture::count("", "engine"), 1u);
        // The wording is checked as well, so a map rejected for some other reason does not pass as
        // this case.
        EXPECT_TRUE(LogCapture::contains(cases[i].logged, "engine"));
    }
}

// ---- parallax ----

TEST_F(MiscTest, ParallaxMovesChildrenByTheirRatio) {
    Node* world = Node::create();
    world->setPosition(100, 0);
    Parallax* p = Parallax::create();
    p->setPosition(-40, 10);
    world->addChild(p);
    Node* far = Node::create();
    Node* near = Node::create();
    // The last two arguments are the ratio and the offset. A child ends up at offset + P * (ratio
    // - 1), where P is the parallax node's place in the world, here (100 - 40, 0 + 10).
    p->addChild(far, 0, Vec2(0.5f, 1.f), Vec2(5, 5));
    p->addChild(near, 1, Vec2(2.f, 0.f), Vec2(0, 0));
    drawNode(world);
    // P = (60, 10).
    EXPECT_EQ(far->getPosition(), Vec2(5 + 60 * -0.5f, 5));
    // Ratio (2, 0) gives 60 * (2 - 1) = 60 across and 10 * (0 - 1) = -10 up.
    EXPECT_EQ(near->getPosition(), Vec2(60, -10));
    // This offset cancels P, so each child falls back to its plain offset.
    Parallax::setVisitOffset(Vec2(-60, -10));
    drawNode(world);
    EXPECT_EQ(far->getPosition(), Vec2(5, 5));
    // The offset is static and shared by every Parallax, so it must go back to zero or it would
    // shift whatever is drawn later.
    Parallax::setVisitOffset(Vec2::ZERO);
    drawNode(world);
    EXPECT_EQ(near->getPosition(), Vec2(60, -10));
    // Drawing once more after the removal checks that the node no longer tries to place the child
    // it has lost.
    p->removeChild(far);
    drawNode(world);
    EXPECT_EQ(p->getChildrenCount(), 1u);
}

// ---- draw node ----

TEST_F(MiscTest, DrawNodeShapesLandWhereDrawn) {
    DrawNode* d = DrawNode::create();
    d->drawSolidRect(Vec2(10, 10), Vec2(30, 20), Color4F(1, 0, 0, 1));
    d->drawDot(Vec2(80, 80), 6, Color4F(0, 1, 0, 1));
    d->drawSegment(Vec2(40, 100), Vec2(120, 100), 2, Color4F(0, 0, 1, 1));
    // At y = 15 the triangle still spans x 52.5 to 67.5, so the pixel at (60, 15) is well inside.
    d->drawPolygon({Vec2(50, 10), Vec2(70, 10), Vec2(60, 30)}, Color4F(1, 1, 1, 1), 0, Color4F());
    drawNode(d);
    EXPECT_EQ(px(20, 15), RED);
    EXPECT_EQ(px(80, 80), GREEN);
    EXPECT_EQ(px(80, 100), BLUE);
    EXPECT_EQ(px(60, 15), WHITE);
    // This point lies in the gap between the dot, which ends at y = 86, and the segment, which
    // starts at y = 98.
    EXPECT_EQ(px(80, 90), BLACK);
    d->clear();
    EXPECT_EQ(d->getVertexCount(), 0u);
    drawNode(d);
    EXPECT_EQ(px(20, 15), BLACK);
}

// ---- 3D minimum ----

TEST_F(MiscTest, Sprite3DReadsObjBoxesAndRaysHitThem) {
    // Faces use 1-based vertex numbers and may have four corners. The lid's corners also name a
    // texture coordinate and a normal that the file never defines, and it must load all the same.
    // The object and the group give the two meshes expected below.
    writeAsset(
        "m/cube.obj",
        "# cube\no box\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
        "f 1 2 3 4\nf 5 6 7 8\ng lid\nf 5/1/1 6/1/1 7/1/1\n");
    // The face names vertices 2 and 3 although only one vertex is defined.
    writeAsset("m/bad.obj", "v 0 0 0\nf 1 2 3\n");
    Sprite3D* s = Sprite3D::create("m/cube.obj");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<Node*>(s), nullptr);
    EXPECT_EQ(s->getMeshes().size(), 2u);
    EXPECT_EQ(s->getAABB().min, Vec3(-1, -1, -1));
    EXPECT_EQ(s->getAABB().max, Vec3(1, 1, 1));
    EXPECT_TRUE(s->getMeshes()[0]->isVisible());
    OBB box(s->getAABB());
    float dist = 0;
    EXPECT_TRUE(Ray(Vec3(0, 0, 10), Vec3(0, 0, -1)).intersects(box, &dist));
    // The ray starts at z = 10 and enters through the face at z = 1, so the distance is 9.
    EXPECT_NEAR(dist, 9, 1e-4);
    EXPECT_FALSE(Ray(Vec3(3, 0, 10), Vec3(0, 0, -1)).intersects(box));
    EXPECT_FALSE(Ray(Vec3(0, 0, 10), Vec3(0, 0, 1)).intersects(box)) << "pointing away";
    box.transform(Mat4::createRotationZ(0.785398f));  // a quarter-turn half: the corner now reaches x 1.41
    // At x = 1.3 this ray would miss the unturned box, which ends at x = 1. It hits only because
    // the transform has turned the box.
    EXPECT_TRUE(Ray(Vec3(1.3f, 0, 10), Vec3(0, 0, -1)).intersects(box));
    for (const char* bad : {"m/bad.obj", "m/none.obj", "m/cube.c3b"}) {
        LogCapture::clear();
        EXPECT_EQ(Sprite3D::create(bad), nullptr) << bad;
        EXPECT_TRUE(LogCapture::contains("Sprite3D", "engine")) << bad;
    }
    EXPECT_EQ(Animation3D::create("m/cube.c3b"), nullptr);
    EXPECT_EQ(Animate3D::create(nullptr), nullptr);
}

// ---- menu ----

TEST_F(MiscTest, MenuItemCallsBackOnReleaseAndLooksSelectedWhilePressed) {
    Scene* scene = Scene::create();
    int calls = 0;
    // The callback captures calls by reference, so the counter has to outlive every touch sent to
    // the item.
    MenuItemText* item = MenuItemText::create("Go", [&](Ref*) { ++calls; });
    Menu* menu = Menu::create(item);
    scene->addChild(menu);
    Director::getInstance()->runWithScene(scene);
    testsupport::pumpFrames(1);
    // The item's position is in the menu's space, while touches are given in world coordinates.
    Vec2 centre = menu->convertToWorldSpace(item->getPosition());
    testsupport::input::touchBegin(1, centre);
    EXPECT_TRUE(item->isSelected());
    EXPECT_FLOAT_EQ(item->getScale(), 1.2f);
    EXPECT_EQ(calls, 0);
    testsupport::input::touchEnd(1, centre);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(item->getScale(), 1.f);
    // Released elsewhere: no call.
    testsupport::input::touchBegin(2, centre);
    // Sliding off the item drops its selection while the finger is still down, and the release
    // that follows must not call back.
    testsupport::input::touchMove(2, Vec2(2, 2));
    EXPECT_FALSE(item->isSelected());
    testsupport::input::touchEnd(2, Vec2(2, 2));
    EXPECT_EQ(calls, 1);
    // A miss is not claimed.
    testsupport::input::tap(Vec2(2, 2));
    EXPECT_EQ(calls, 1);
}

// ---- captures ----

TEST_F(MiscTest, CapturesOfTheFrameTheSceneAndANode) {
    Scene* scene = Scene::create();
    ColorLayer* left = ColorLayer::create(RED, 64, 128);
    ColorLayer* right = ColorLayer::create(BLUE, 64, 128);
    right->setPosition(64, 0);
    scene->addChild(left);
    scene->addChild(right);
    Director::getInstance()->runWithScene(scene);
    testsupport::pumpFrames(1);

    Image* frame = captureFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getWidth(), ntest::W);
    EXPECT_EQ(at(frame, 10, 10), RED);
    EXPECT_EQ(at(frame, 120, 10), BLUE);

    // Design and frame are the same size here, so both modes must give the same picture.
    // CaptureSizesFollowTheFrameOrTheDesign covers the case where they differ.
    for (CaptureSize size : {CaptureSize::FRAME, CaptureSize::DESIGN}) {
        Image* shot = captureScreen(size);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->getWidth(), ntest::W);
        EXPECT_EQ(at(shot, 10, 10), RED);
        EXPECT_EQ(at(shot, 120, 120), BLUE);
        Image* one = captureNode(right, size);
        ASSERT_NE(one, nullptr);
        // Alpha is 0 where the node does not reach: the left layer is left out and the background
        // stays transparent.
        EXPECT_EQ(at(one, 10, 10).a, 0) << "only the node is drawn";
        EXPECT_EQ(at(one, 120, 120), BLUE) << "at its place";
    }
    std::string path = assetPath("shots/last.png");
    ASSERT_TRUE(saveFrameToFile(path));
    // Loading the saved file again checks the whole round trip through the disk, not just that
    // saving reported success.
    Image* back = Image::create();
    ASSERT_TRUE(back->initWithImageFile(path));
    EXPECT_EQ(at(back, 120, 5), BLUE);
    EXPECT_EQ(captureNode(nullptr), nullptr);
}

}  // namespace

namespace {

TEST_F(MiscTest, CaptureSizesFollowTheFrameOrTheDesign) {
    // A 64 x 64 design shown on the 128 x 128 frame: two pixels a point.
    Director* d = Director::getInstance();
    d->getOpenGLView()->setDesignResolutionSize(64, 64, ResolutionPolicy::NO_BORDER);
    d->setProjection(Director::Projection::_2D);
    Scene* scene = Scene::create();
    ColorLayer* corner = ColorLayer::create(GREEN, 16, 16);  // bottom-left quarter of the design's width
    scene->addChild(corner);
    d->runWithScene(scene);
    testsupport::pumpFrames(1);
    // The 16-point corner covers 32 pixels at two pixels a point, so 30 is just inside its edge
    // and 34 just outside.
    EXPECT_EQ(px(30, 30), GREEN);
    EXPECT_EQ(px(34, 34), BLACK);
    struct Case {
        CaptureSize size;
        int side;
    } cases[] = {{CaptureSize::FRAME, 128}, {CaptureSize::DESIGN, 64}};
    for (const Case& c : cases) {
        Image* img = captureScreen(c.size);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->getWidth(), c.side);
        EXPECT_EQ(img->getHeight(), c.side);
        // The corner spans a quarter of the side in either mode: 32 of 128 pixels, or 16 of 64.
        // Testing two pixels to each side of that edge gives 30 and 34 for the frame, 14 and 18
        // for the design.
        int inside = c.side / 4 - 2, outside = c.side / 4 + 2;
        // Image rows start at the top while the corner sits at the bottom, so y is flipped: for
        // side 128, row 128 - 1 - 30 = 97.
        EXPECT_EQ(at(img, inside, c.side - 1 - inside), GREEN) << c.side;
        EXPECT_EQ(at(img, outside, c.side - 1 - outside).g, 0) << c.side;
    }
}

}  // namespace

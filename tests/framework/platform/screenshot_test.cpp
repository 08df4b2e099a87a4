// Screenshots: the capture on the headless context (sizes, flags, clipping), the last screenshot, saving to
// files and to the Java side's folders (actions 40, 5, 17, 34).
#include <GLES2/gl2.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Parallax.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDLayer.h"
#include "tests/framework/platform/QDTestSupport.h"
#include "tests/support/gl/GLTestSupport.h"
#include "tests/support/gl/Pixels.h"

using eng::Color4B;
using eng::Vec2;

namespace {

// Records what a capture's visit sees.
class Probe : public eng::Node {
public:
    // The probe is handed to the autorelease pool, so a scene that it is added to keeps it alive
    // from then on.
    static Probe* create() {
        auto* p = new Probe();
        p->init();
        p->autorelease();
        return p;
    }
    void visit(eng::Renderer* r, const eng::Mat4& t, uint32_t f) override {
        // The values are taken during the visit because the capture sets them only while it
        // renders; read after captureScreen() they would already be reset.
        capturing = QDUtils::s_isCaptureScreen;
        frameSize = QDUtils::s_isCaptureScreenFrameSize;
        offset = QDUtils::s_isCaptureScreenOffset;
        parallax = eng::Parallax::getVisitOffset();
        eng::Node::visit(r, t, f);
    }
    bool capturing = false, frameSize = false;
    // The parallax starts at (1, 1), a value no test expects, so finding (0, 0) later proves that
    // the visit took place.
    Vec2 offset, parallax{1, 1};
};

// Compares each channel with a small tolerance, since blending and alpha division round
// differently by a step or two.
bool near(const Color4B& a, const Color4B& b, int tol = 2) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file read back with libpng or libjpeg; null when it cannot be read.
eng::Image* readBack(const std::string& path) {
    std::string bytes = bytesOf(path);
    auto* img = new eng::Image();
    // A file that could not be opened gives no bytes and is turned away here, before the decoder
    // is called. On success the caller owns the image and has to release it.
    if (bytes.empty() ||
        !img->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), false)) {
        img->release();
        return nullptr;
    }
    return img;
}

// The design is half the 128 x 128 frame: one point is two pixels.
class Screenshot : public qdtest::QDUtilsTest {
protected:
    void SetUp() override {
        QDUtilsTest::SetUp();
        // A failed assertion in the base SetUp() only leaves that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        eng::GLContext* ctx = testgl::sharedContext();
        if (!ctx) GTEST_SKIP() << "no EGL display";
        eng::View* v = eng::View::createWithContext(ctx, false);
        // 64 design points on 128 pixels give a scale of 2, on which the expected sizes in the
        // tests below rest.
        v->setDesignResolutionSize(64, 64, eng::ResolutionPolicy::NO_BORDER);
        eng::Director::getInstance()->setOpenGLView(v);
        eng::Director::getInstance()->setProjection(eng::Director::Projection::_2D);
        eng::LogCapture::clear();
    }
    void TearDown() override {
        // The last screenshot is held by QDUtils and not by the test, so it would otherwise be
        // carried over into the next one.
        QDUtils::releaseLastScreenShot();
        QDUtilsTest::TearDown();
    }

    // A running scene: transparent left half, then a red half-transparent quarter, and a probe.
    eng::Scene* scene() {
        eng::Scene* s = eng::Scene::create();
        // The layer covers x from 32 to 64. Drawn onto a transparent target it is weighted by its
        // own alpha, 128 of 255: red 64 becomes 32 and alpha 128 becomes 64.
        eng::ColorLayer* red = eng::ColorLayer::create(Color4B(64, 0, 0, 128), 32, 64);
        red->setPosition(Vec2(32, 0));
        s->addChild(red);
        probe = Probe::create();
        s->addChild(probe);
        runScene(s);
        return s;
    }

    eng::Image* image() { return QDUtils::getLastScreenShotImage(); }

    // The scene owns the probe; this pointer is null until scene() has been called.
    Probe* probe = nullptr;
};

}  // namespace

TEST_F(Screenshot, CaptureOfTheRunningSceneIsTheVisibleSizeAndPutsEverythingBack) {
    eng::Scene* s = scene();
    // Position, scale and anchor all differ from their defaults, so a capture that reset them
    // without restoring the old values would be noticed.
    s->setPosition(Vec2(3, 4));
    s->setScale(1.5f);
    s->setAnchorPoint(Vec2(0.25f, 0.75f));
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "device pixels" : "design points");
        eng::Texture2D* t = QDUtils::captureScreen(s, device);
        ASSERT_NE(t, nullptr);
        // The capture is registered in the texture cache under a fixed key, so each new one takes
        // the place of the last.
        EXPECT_EQ(t, eng::TextureCache::getInstance()->getTextureForKey("_K_QD_SC"));
        ASSERT_NE(image(), nullptr);
        EXPECT_EQ(image()->getWidth(), device ? 128 : 64);
        EXPECT_EQ(image()->getHeight(), device ? 128 : 64);
        EXPECT_TRUE(probe->capturing);
        EXPECT_EQ(probe->frameSize, device);
        EXPECT_EQ(probe->offset, Vec2(0, 0));
        EXPECT_EQ(probe->parallax, Vec2(0, 0));
        EXPECT_FALSE(QDUtils::s_isCaptureScreen);
        EXPECT_EQ(eng::Parallax::getVisitOffset(), Vec2(0, 0));
        EXPECT_EQ(s->getPosition(), Vec2(3, 4));
        EXPECT_FLOAT_EQ(s->getScaleX(), 1.5f);
        EXPECT_FLOAT_EQ(s->getScaleY(), 1.5f);
        EXPECT_EQ(s->getAnchorPoint(), Vec2(0.25f, 0.75f));
    }
    // A part of the screen: the node is moved by minus the rectangle's origin while it renders.
    s->setScale(1);
    s->setPosition(Vec2(0, 0));
    // The offset seen by the nodes is minus the origin of the rectangle, and the parallax offset
    // is its opposite, so that the two cancel out and parallax layers do not drift in a partial
    // capture.
    ASSERT_NE(QDUtils::captureScreen(s, eng::Rect(10, 20, 30, 40), false), nullptr);
    EXPECT_EQ(image()->getWidth(), 30);
    EXPECT_EQ(probe->offset, Vec2(-10, -20));
    EXPECT_EQ(probe->parallax, Vec2(10, 20));
    // Upright: the red half is on the right, premultiplied (alpha blended onto transparent: 0.5 x 0.5).
    EXPECT_TRUE(near(testgl::imagePixel(image(), 29, 0), Color4B(32, 0, 0, 64)))
        << testgl::str(testgl::imagePixel(image(), 29, 0));
    // Column 0 of the image is x = 10 in the scene, left of the red layer that begins at 32.
    // Column 29 is x = 39 and lies inside it.
    EXPECT_EQ(testgl::imagePixel(image(), 0, 0).a, 0);
}

// A clipped layer shows the same part of itself in every capture as on screen: its area (8, 8, 16, 16) of a
// green cover (or the same area given in its parent's space), wherever the capture puts it, at any scale.
TEST_F(Screenshot, ClippedLayersClipInEveryCaptureAsOnScreen) {
    eng::Scene* s = eng::Scene::create();
    eng::Node* holder = eng::Node::create();  // moved, so a node captured on its own leaves it behind
    holder->setPosition(Vec2(5, 3));
    s->addChild(holder);
    eng::Node* box = eng::Node::create();
    box->setPosition(Vec2(7, 1));
    holder->addChild(box);
    QDLayer* clip = QDLayer::create();
    clip->setContentSize(eng::Size(64, 64));
    clip->setPosition(Vec2(4, 6));
    // The area's corner in the world is the sum up the chain: 5 + 7 + 4 + 8 = 24 across and 3 + 1
    // + 6 + 8 = 18 up.
    clip->setClipArea(eng::Rect(8, 8, 16, 16));
    clip->addChild(eng::ColorLayer::create(Color4B(0, 255, 0, 255), 64, 64));
    box->addChild(clip);
    runScene(s);

    // On screen (one point is two pixels): the area is world (24, 18) to (40, 34).
    {
        std::vector<unsigned char> px(4);
        // glReadPixels() counts from the bottom left in pixels, so the corner (24, 18) is read at
        // (48, 36). The pixel just left of it must still be empty.
        glReadPixels(24 * 2, 18 * 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_EQ(px[1], 255);
        glReadPixels(24 * 2 - 1, 18 * 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_EQ(px[1], 0);
    }
    struct Case {
        const char* name;
        bool wholeScene;  // else the box on its own
        eng::Rect rect;
        bool device;
        bool parentSpace;
        int width;
        eng::Rect green;  // in the image's pixels, from the bottom
    };
    // The expected areas follow from the corner (24, 18). A part from (20, 10) shows it at (4, 8),
    // or (8, 16) in device pixels. The box on its own loses its position and its holder's, leaving
    // 4 + 8 = 12 and 6 + 8 = 14; a part from (10, 12) then has it at (2, 2), which is (4, 4) in
    // device pixels.
    const Case cases[] = {
        {"scene, design points", true, eng::Rect(), false, false, 64, eng::Rect(24, 18, 16, 16)},
        {"scene, device pixels", true, eng::Rect(), true, false, 128, eng::Rect(48, 36, 32, 32)},
        {"part, design points", true, eng::Rect(20, 10, 30, 30), false, false, 30, eng::Rect(4, 8, 16, 16)},
        {"part, device pixels", true, eng::Rect(20, 10, 30, 30), true, false, 60, eng::Rect(8, 16, 32, 32)},
        {"part, parent space", true, eng::Rect(20, 10, 30, 30), true, true, 60, eng::Rect(8, 16, 32, 32)},
        {"box alone, design points", false, eng::Rect(), false, false, 64, eng::Rect(12, 14, 16, 16)},
        {"box alone, device pixels", false, eng::Rect(), true, false, 128, eng::Rect(24, 28, 32, 32)},
        {"box alone, a part", false, eng::Rect(10, 12, 20, 20), true, false, 40, eng::Rect(4, 4, 32, 32)},
        {"box alone, parent space", false, eng::Rect(10, 12, 20, 20), true, true, 40,
         eng::Rect(4, 4, 32, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls describe the same area: the layer's position (4, 6) plus (8, 8) is (12, 14)
        // in its parent. It is set in every round because the one layer serves all cases.
        if (c.parentSpace)
            clip->setClipArea(eng::Rect(12, 14, 16, 16), true);  // the layer is at (4, 6) in the box
        else
            clip->setClipArea(eng::Rect(8, 8, 16, 16));
        ASSERT_NE(QDUtils::captureScreen(c.wholeScene ? static_cast<eng::Node*>(s) : box, c.rect, c.device),
                  nullptr);
        ASSERT_EQ(image()->getWidth(), c.width);
        int h = image()->getHeight();
        // The rows of the image count from the top and the table's from the bottom, so y is turned
        // round: row 0 from below is h - 1 in the image.
        auto px = [&](float x, float y) { return testgl::imagePixel(image(), int(x), h - 1 - int(y)); };
        const eng::Rect& g = c.green;
        const Color4B green(0, 255, 0, 255);
        // Two opposite corners inside the area must be green. The far edges are exclusive, hence
        // the - 1.
        for (Vec2 in : {Vec2(g.getMinX(), g.getMinY()), Vec2(g.getMaxX() - 1, g.getMaxY() - 1)})
            EXPECT_TRUE(near(px(in.x, in.y), green))
                << in.x << "," << in.y << " " << testgl::str(px(in.x, in.y));
        // One pixel just beyond each of the four sides must be transparent, so an area that is a
        // single pixel too large or shifted fails.
        for (Vec2 out : {Vec2(g.getMinX() - 1, g.getMinY()), Vec2(g.getMinX(), g.getMinY() - 1),
                         Vec2(g.getMaxX(), g.getMaxY() - 1), Vec2(g.getMaxX() - 1, g.getMaxY())})
            EXPECT_EQ(px(out.x, out.y).a, 0) << out.x << "," << out.y;
    }
}

TEST_F(Screenshot, SavesReadBackWithAlphaAsPngAndWithoutAsJpgDividingOnce) {
    eng::Scene* s = scene();
    ASSERT_NE(QDUtils::captureScreen(s, false), nullptr);
    std::string png = sandbox.data() + "shot.png", jpg = sandbox.data() + "shot.jpg";
    // Saving twice shows that the division by alpha works on a copy. Done on the held image, the
    // second round would divide 127 by the alpha again and come out at full red.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QDUtils::saveLastScreenShot(png.c_str(), false, true));
        eng::Image* p = readBack(png);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->hasAlpha());
        // Dividing by alpha gives back the straight colour: 32 x 255 / 64 = 127.5, stored as 127.
        EXPECT_TRUE(near(testgl::imagePixel(p, 40, 10), Color4B(127, 0, 0, 64)))
            << testgl::str(testgl::imagePixel(p, 40, 10));
        p->release();
    }
    EXPECT_TRUE(near(testgl::imagePixel(image(), 40, 10), Color4B(32, 0, 0, 64)))
        << "the held image is not divided";
    ASSERT_TRUE(QDUtils::saveLastScreenShot(png.c_str(), false, false));
    eng::Image* raw = readBack(png);
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(near(testgl::imagePixel(raw, 40, 10), Color4B(32, 0, 0, 64))) << "kept as captured";
    raw->release();

    ASSERT_TRUE(QDUtils::saveLastScreenShot(jpg.c_str(), true, true));
    eng::Image* j = readBack(jpg);
    ASSERT_NE(j, nullptr);
    // FF D8 is the marker that every JPEG file starts with, so the format comes from the request
    // and not just from the file's name.
    EXPECT_EQ(bytesOf(jpg).substr(0, 2), std::string("\xFF\xD8"));
    // The colour is divided before the alpha is dropped; otherwise the red would be saved as a
    // dark 32. The wide tolerance allows for the lossy compression.
    EXPECT_TRUE(near(testgl::imagePixel(j, 40, 10), Color4B(127, 0, 0, 255), 12))
        << testgl::str(testgl::imagePixel(j, 40, 10));
    j->release();

    EXPECT_FALSE(QDUtils::saveLastScreenShot((sandbox.data() + "no/such/folder/x.png").c_str(), false, true));
    EXPECT_TRUE(eng::LogCapture::contains("saveLastScreenShot: cannot write", "QDUtils"));
}

TEST_F(Screenshot, AFileScreenshotSavesAsPngWithoutAlphaOrAsACopy) {
    testgl::Picture pic(8, 8, Color4B(0, 0, 255, 100));
    ASSERT_TRUE(sandbox.writeAsset("photo.png", pic.png()));
    ASSERT_NE(QDUtils::captureScreenFromFile("photo.png"), nullptr);
    // A screenshot taken from a file holds a texture and the path but no image, so saving has to
    // go back to the file.
    EXPECT_EQ(image(), nullptr);
    EXPECT_NE(QDUtils::getLastScreenShotTexture(), nullptr);
    std::string out = sandbox.data() + "photo_rgb.png";
    // Dropping the alpha means that the picture must be decoded and written anew.
    ASSERT_TRUE(QDUtils::saveLastScreenShot(out.c_str(), true, false));
    eng::Image* img = readBack(out);
    ASSERT_NE(img, nullptr);
    EXPECT_FALSE(img->hasAlpha());
    img->release();
    std::string copy = sandbox.data() + "photo_copy.png";
    ASSERT_TRUE(QDUtils::saveLastScreenShot(copy.c_str(), false, false));
    // With nothing to change, the file is copied byte for byte and not encoded again.
    EXPECT_EQ(bytesOf(copy), pic.png());
    EXPECT_FALSE(QDUtils::saveLastScreenShot((sandbox.data() + "none/x.png").c_str(), false, false));

    QDUtils::releaseLastScreenShot();
    EXPECT_EQ(QDUtils::getLastScreenShotTexture(), nullptr);
    // Releasing the screenshot also removes its texture from the cache, where it was filed under
    // the full path of the picture.
    EXPECT_EQ(eng::TextureCache::getInstance()->getTextureForKey(sandbox.assets() + "photo.png"), nullptr);
    EXPECT_EQ(QDUtils::captureScreenFromFile("missing.png"), nullptr);
}

TEST_F(Screenshot, FromARenderTextureAndWithoutOne) {
    eng::RenderTexture* rt = eng::RenderTexture::create(8, 4);
    rt->clear(0, 1, 0, 1);
    // The render texture is passed in ready made, so no node is rendered here; the image takes its
    // size of 8 x 4.
    ASSERT_NE(QDUtils::captureScreenFromRender(rt), nullptr);
    ASSERT_NE(image(), nullptr);
    EXPECT_EQ(image()->getWidth(), 8);
    EXPECT_TRUE(near(testgl::imagePixel(image(), 0, 0), Color4B(0, 255, 0, 255)));

    // No render texture of that size: nothing held, the node and the flags as they were.
    eng::Scene* s = scene();
    s->setPosition(Vec2(5, 6));
    Vec2 anchor = s->getAnchorPoint();
    eng::LogCapture::clear();
    EXPECT_EQ(QDUtils::captureScreen(s, eng::Rect(0, 0, 100000, 100000), false), nullptr);
    // The failure is reported exactly once, and the checks that follow make sure that the early
    // way out restores the same state as a successful capture.
    EXPECT_EQ(eng::LogCapture::count("captureScreen", "QDUtils"), 1u);
    EXPECT_EQ(s->getPosition(), Vec2(5, 6));
    EXPECT_EQ(s->getAnchorPoint(), anchor);
    EXPECT_FALSE(QDUtils::s_isCaptureScreen);
    EXPECT_EQ(eng::Parallax::getVisitOffset(), Vec2(0, 0));
    EXPECT_NE(image(), nullptr) << "the previous screenshot stays";
}

TEST_F(Screenshot, SavingWithoutAScreenshotWritesNothing) {
    EXPECT_FALSE(QDUtils::saveLastScreenShot((sandbox.data() + "x.png").c_str(), false, false));
    EXPECT_EQ(QDUtils::saveLastScreenShot(true, false), "");
    EXPECT_EQ(QDUtils::saveLastScreenShotToSystemAlbum("a/b", false, false), "");
    // Actions 17 and 34 tell the system about a saved picture, so neither may be sent when nothing
    // was written. Other requests are allowed here.
    for (const auto& r : requests()) EXPECT_TRUE(r.action != 17 && r.action != 34) << r.action;
    EXPECT_EQ(QDUtils::getLastScreenShotTexture(), nullptr);
}

TEST_F(Screenshot, TemporaryFolderAndAlbumPathsComeFromJava) {
    ASSERT_NE(QDUtils::captureScreen(scene(), false), nullptr);
    // Requests made by the scene and the capture are dropped, so that the last one below belongs
    // to the save.
    clearRequests();
    std::string temp = QDUtils::saveLastScreenShot(true, false);
    // The first argument picks the format: true saves a .jpg, false a .png. The folder comes from
    // the answer to action 40.
    EXPECT_EQ(temp, sandbox.data() + "tmp/screenshot.jpg");
    EXPECT_EQ(lastRequest().action, 40);
    struct stat st;
    EXPECT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(QDUtils::saveLastScreenShot(false, true), sandbox.data() + "tmp/screenshot.png");

    clearRequests();
    std::string album = QDUtils::saveLastScreenShotToSystemAlbum("a/b", false, true);
    std::string folder = sandbox.data() + "album/a/b/";
    // The file is named after the album folder with its slash taken out, "a/b" giving "ab". Then
    // come 14 characters, as many as a date and time written like 20260601100101, and 4 for the
    // extension.
    ASSERT_EQ(album.substr(0, folder.size() + 2), folder + "ab");
    EXPECT_EQ(album.size(), folder.size() + 2 + 14 + 4) << album;
    EXPECT_EQ(album.substr(album.size() - 4), ".png");
    EXPECT_EQ(::stat(album.c_str(), &st), 0);
    auto all = requests();
    ASSERT_EQ(all.size(), 3u);
    // The order matters: action 5 asks for the folder, 17 passes the finished file's path, and 34
    // follows with an empty text.
    EXPECT_EQ(all[0].action, 5);
    EXPECT_EQ(all[0].text, "a/b");
    EXPECT_EQ(all[1].action, 17);
    EXPECT_EQ(all[1].text, album);
    EXPECT_EQ(all[2].action, 34);
    EXPECT_EQ(all[2].text, "");

    // An empty answer is no folder: nothing written, no news for the system.
    cradle::jvm::setSetting("5", "");
    clearRequests();
    EXPECT_EQ(QDUtils::saveLastScreenShotToSystemAlbum("c", true, false), "");
    // The one request is the question for the folder; without an answer the save stops there.
    ASSERT_EQ(requests().size(), 1u);
    // Joining an empty folder with the name could end up at "/c" or at "c" in the working
    // directory, so both places are checked.
    EXPECT_EQ(::stat("/c", &st) == 0 || ::stat("c", &st) == 0, false);
    // A folder that cannot be written: nothing for the system either.
    cradle::jvm::setSetting("5", sandbox.data() + "no/such");
    clearRequests();
    EXPECT_EQ(QDUtils::saveLastScreenShotToSystemAlbum("", true, false), "");
    // Again only the folder was asked for: actions 17 and 34 depend on the file having been
    // written.
    ASSERT_EQ(requests().size(), 1u);
}

// Fixture for the drawing node tests.
#include "tests/engine/nodes/NodesFixture.h"

#include <cstdio>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"

namespace ntest {

// Supplies what the drawing node tests share: colour comparison and printing, small RGBA pictures
// that can be encoded as PNG, and the set-up around each test. A picture is filled in memory,
// encoded through a temporary file and written into the sandbox as an asset, from where nodes load
// it by name. SetUp puts a fresh view under the director and empties the caches; TearDown lets go
// of these in turn before the GL base.
bool near(const eng::Color4B& a, const eng::Color4B& b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

std::string str(const eng::Color4B& c) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "(%d, %d, %d, %d)", c.r, c.g, c.b, c.a);
    return buf;
}

Picture::Picture(int w_, int h_, const eng::Color4B& c) : w(w_), h(h_), rgba(size_t(w_) * h_ * 4) {
    fill(0, 0, w, h, c);
}

void Picture::set(int x, int y, const eng::Color4B& c) {
    // Rows lie one after another, four bytes a pixel: in a picture 40 wide, (1, 2) starts at byte
    // (2 * 40 + 1) * 4 = 324. Nothing checks the range, so x and y must lie inside the picture.
    unsigned char* p = &rgba[(size_t(y) * w + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

void Picture::fill(int x0, int y0, int x1, int y1, const eng::Color4B& c) {
    // The end coordinates are exclusive: 0, 0, 8, 8 sets 64 pixels, and an end at or below its
    // start sets none.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) set(x, y, c);
}

std::string Picture::png() const {
    eng::Image* img = eng::Image::create();
    img->initWithRawData(rgba.data(), rgba.size(), w, h, 8, false);
    std::string tmp = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/ntest_pic_" +
                      std::to_string(reinterpret_cast<uintptr_t>(this)) + ".png";
    // Stays empty when the image can't be saved or the file can't be reopened.
    std::string out;
    if (img->saveToFile(tmp)) {
        FILE* f = std::fopen(tmp.c_str(), "rb");
        if (f) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
            std::fclose(f);
        }
        std::remove(tmp.c_str());
    }
    return out;
}

void NodesTest::SetUp() {
    GLTest::SetUp();
    // A fatal assertion in the base only leaves the base's own function, so without this check the
    // set-up would go on without its GL context.
    if (HasFatalFailure()) return;
    eng::Clock::setVirtual(true);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::View* v = eng::View::createWithContext(testgl::sharedContext(), false);
    v->setDesignResolutionSize(float(W), float(H), eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(v);
    d->reset();
    _files.reset(new testsupport::FileSandbox());
    eng::TextureCache::getInstance()->removeAllTextures();
    eng::FrameCache::getInstance()->removeAll();
    // Cleared last, so that lines logged during set-up don't count in a test.
    eng::LogCapture::clear();
}

void NodesTest::TearDown() {
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::PoolManager::getInstance()->getMainPool()->clear();
    eng::FrameCache::getInstance()->removeAll();
    eng::TextureCache::getInstance()->removeAllTextures();
    _files.reset();
    GLTest::TearDown();
}

void NodesTest::drawNode(eng::Node* node) {
    auto* r = eng::Renderer::getInstance();
    r->clear();
    // Visiting only queues the draw commands, with the node treated as a root under the identity;
    // render() then issues them.
    node->visit(r, eng::Mat4::IDENTITY, 0);
    r->render();
}

std::string NodesTest::asset(const std::string& name, const Picture& p) {
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(_files->writeAsset(name, p.png())) << name;
    return name;
}

}  // namespace ntest

// Fixture for the widget and shader tests.
#include "tests/framework/widgets/WidgetsFixture.h"

#include <cstdio>
#include <cstdlib>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "framework/node/QDBase.h"
#include "framework/platform/QDUtils.h"
#include "tests/support/EngineTest.h"

namespace wtest {

const eng::Color4B kPlaceholderColor(255, 0, 255, 255);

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

void Picture::fill(int x0, int y0, int x1, int y1, const eng::Color4B& c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            unsigned char* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
}

std::string Picture::png() const {
    eng::Image* img = eng::Image::create();
    img->initWithRawData(rgba.data(), rgba.size(), w, h, 8, false);
    const char* tmpdir = std::getenv("TMPDIR");
    std::string tmp = std::string(tmpdir ? tmpdir : "/tmp") + "/wtest_pic_" +
                      std::to_string(reinterpret_cast<uintptr_t>(this)) + ".png";
    std::string out;
    if (img->saveToFile(tmp)) {
        if (FILE* f = std::fopen(tmp.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
            std::fclose(f);
        }
        std::remove(tmp.c_str());
    }
    return out;
}

void WidgetsTest::SetUp() {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    eng::Clock::setVirtual(true);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::View* v = eng::View::createWithContext(testgl::sharedContext(), false);
    v->setDesignResolutionSize(float(W), float(H), eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(v);
    d->reset();
    files.reset(new testsupport::FileSandbox());
    eng::TextureCache::getInstance()->removeAllTextures();
    eng::TextureCache::getInstance()->clearTestHooks();
    eng::FrameCache::getInstance()->removeAll();
    asset("base/none.png", 4, 4, kPlaceholderColor);
    QDBase::globalMovingTouchId = -1;
    eng::LogCapture::clear();
}

void WidgetsTest::TearDown() {
    QDUtils::s_isCaptureScreen = false;
    QDUtils::s_isCaptureScreenFrameSize = false;
    QDUtils::s_isCaptureScreenOffset = eng::Vec2();
    eng::Image::setPremultiplyOnDecode(true);
    // Answers still due keep their sprites alive; deliver them before the sandbox goes.
    testgl::pumpUntil([] { return eng::TextureCache::getInstance()->pendingAsyncCount() == 0; }, 5.0);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::PoolManager::getInstance()->getMainPool()->clear();
    eng::TextureCache::getInstance()->clearTestHooks();
    eng::FrameCache::getInstance()->removeAll();
    eng::TextureCache::getInstance()->removeAllTextures();
    files.reset();
    GLTest::TearDown();
}

void WidgetsTest::setDesign(float w, float h, int policy) {
    eng::Director* d = eng::Director::getInstance();
    d->getOpenGLView()->setDesignResolutionSize(w, h, eng::ResolutionPolicy(policy));
    // The projection follows the new design size.
    d->setProjection(eng::Director::Projection::_2D);
}

void WidgetsTest::drawNode(eng::Node* node) {
    auto* r = eng::Renderer::getInstance();
    r->clear();
    node->visit(r, eng::Mat4::IDENTITY, 0);
    r->render();
}

void WidgetsTest::runSceneFrame(eng::Scene* scene) {
    eng::Director::getInstance()->runWithScene(scene);
    testsupport::pumpFrames(1);
}

void WidgetsTest::drawFrame() { testsupport::pumpFrames(1); }

std::string WidgetsTest::asset(const std::string& name, int w, int h, const eng::Color4B& c) {
    return asset(name, Picture(w, h, c));
}

std::string WidgetsTest::asset(const std::string& name, const Picture& p) {
    EXPECT_TRUE(files->writeAsset(name, p.png())) << name;
    return name;
}

bool WidgetsTest::pumpLoads(const std::function<bool()>& done) { return testgl::pumpUntil(done, 5.0); }

}  // namespace wtest

// Drawing through the director on the shared headless context.
#include "tests/support/SceneGLTest.h"

#include "engine/base/Mat4.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"

namespace testsupport {

// Joins the raw GL fixture to the director, so that nodes can be drawn into the shared context and
// their pixels read back. SetUp builds from the bottom up: GL state, clock and director, view,
// file sandbox, then empty caches. TearDown runs the other way, letting go of scene and pooled
// objects before caches, and caches before the sandbox and GL state.
void SceneGLTest::SetUp() {
    GLTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be checked here before the context is used.
    if (HasFatalFailure()) return;
    eng::Clock::setVirtual(true);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::View* v = eng::View::createWithContext(testgl::sharedContext(), false);
    v->setDesignResolutionSize(float(testgl::kWidth), float(testgl::kHeight), eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(v);
    d->reset();
    files.reset(new FileSandbox());
    eng::TextureCache::getInstance()->removeAllTextures();
    eng::FrameCache::getInstance()->removeAll();
    eng::LogCapture::clear();
}

void SceneGLTest::TearDown() {
    eng::Director::getInstance()->reset();
    eng::PoolManager::getInstance()->getMainPool()->clear();
    releaseCaches();
    eng::FrameCache::getInstance()->removeAll();
    eng::TextureCache::getInstance()->removeAllTextures();
    files.reset();
    // Comes last because it checks for GL errors, including those raised by the clean-up above,
    // and drains the test's own pool.
    GLTest::TearDown();
}

void SceneGLTest::drawNode(eng::Node* node) {
    auto* r = eng::Renderer::getInstance();
    r->clear();
    node->visit(r, eng::Mat4::IDENTITY, 0);
    r->render();
}

bool SceneGLTest::writePng(const std::string& name, const testgl::Picture& p) {
    std::string bytes = p.png();
    // Empty bytes mean the encoding failed; no asset is written then.
    return !bytes.empty() && files->writeAsset(name, bytes);
}

std::string SceneGLTest::asset(const std::string& name, const testgl::Picture& p) {
    EXPECT_TRUE(writePng(name, p)) << name;
    return name;
}

void EngineGLTest::SetUp() {
    EngineTest::SetUp();
    eng::GLContext* ctx = testgl::sharedContext();
    // The skip returns from SetUp with the headless view still installed; the inherited TearDown
    // works with either view.
    if (!ctx) GTEST_SKIP() << "no EGL display";
    eng::View* v = eng::View::createWithContext(ctx, false);
    v->setDesignResolutionSize(designSize.width, designSize.height, eng::ResolutionPolicy::NO_BORDER);
    eng::Director::getInstance()->setOpenGLView(v);
}

}  // namespace testsupport

// The shared headless context and the per-test GL reset.
#include "tests/support/gl/GLTestSupport.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <thread>

#include "engine/render/GLStateCache.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "host/gl/EglContext.h"

namespace testgl {

// Sets up the one GL context the test program shares and brings its state back to a known baseline
// before each test. The fixture's SetUp obtains the context, resets GL itself, then the engine's
// view of it, and finally clears old errors, so that the check in TearDown concerns the test
// alone. Asynchronous texture loads are completed by polling the texture cache from the calling
// thread.
eng::GLContext* sharedContext() {
    // Kept until exit on purpose: engine singletons may still hold GL objects at static destruction.
    static host::EglContext* ctx = [] {
        auto c = host::EglContext::create(kWidth, kHeight);
        // A failure is remembered too: the static keeps the null, and later calls do not try
        // again.
        if (!c || !c->makeCurrent()) return static_cast<host::EglContext*>(nullptr);
        return c.release();
    }();
    return ctx;
}

eng::Color4B readPixel(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return eng::Color4B(p[0], p[1], p[2], p[3]);
}

bool pumpUntil(const std::function<bool()>& done, double seconds) {
    auto* cache = eng::TextureCache::getInstance();
    // Real time, not the engine's virtual clock, because the loader works in the background.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        cache->waitForLoaderIdle(0.05);
        cache->processAsyncResults();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A last look after the deadline; with zero seconds it is the only one.
    return done();
}

void GLTest::SetUp() {
    eng::GLContext* ctx = sharedContext();
    ASSERT_NE(ctx, nullptr) << "no headless EGL context";
    ASSERT_TRUE(ctx->makeCurrent());
    _pool.reset(new eng::AutoreleasePool());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glBlendEquation(GL_FUNC_ADD);
    // The calls above go to GL directly, behind the state cache, so its remembered values must be
    // discarded or later state changes could be wrongly skipped.
    eng::gl::invalidateState();
    auto* ms = eng::MatrixStack::getInstance();
    ms->reset();
    ms->load(eng::MatrixStackType::PROJECTION,
             eng::Mat4::createOrthographicOffCenter(0, float(kWidth), 0, float(kHeight), -1024, 1024));
    auto* r = eng::Renderer::getInstance();
    r->clearQueues();
    r->resetStats();
    r->setClearColor(eng::Color4F(0, 0, 0, 1));
    r->clear();
    // Each glGetError call returns and clears one flag, so it is repeated until none is left.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GLTest::TearDown() {
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "a GL error was left behind";
    eng::Renderer::getInstance()->clearQueues();
    _pool.reset();
}

}  // namespace testgl

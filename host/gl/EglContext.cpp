// The headless EGL pbuffer context.
#include "host/gl/EglContext.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include "engine/platform/Log.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Gives the engine a GL ES 2 context that draws into an off-screen pbuffer, so no window is
// needed. create() goes from display to config, surface and context, each step needing the one
// before, and logs and returns null at the first failure. The caller must then call makeCurrent()
// before any GL call. The destructor undoes whatever part was built.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace host {

namespace {
// Tries Mesa's surfaceless platform first, then the default display. Both must also initialise,
// since a display handle alone does not mean a driver works.
EGLDisplay openDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) {
            if (eglInitialize(d, nullptr, nullptr)) return d;
        }
    }
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    return EGL_NO_DISPLAY;
}
}  // namespace

std::unique_ptr<EglContext> EglContext::create(int width, int height, const eng::GLContextAttrs& attrs) {
    if (width <= 0 || height <= 0) {
        ENG_LOG("EglContext: invalid size %dx%d", width, height);
        return nullptr;
    }
    // Owned from the start, so each early return below runs the destructor, which skips handles
    // still at their EGL_NO_ values.
    std::unique_ptr<EglContext> ctx(new EglContext());
    ctx->_display = openDisplay();
    if (ctx->_display == EGL_NO_DISPLAY) {
        ENG_LOG("EglContext: no EGL display (0x%x)", eglGetError());
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        ENG_LOG("EglContext: GL ES API unavailable");
        return nullptr;
    }
    // The sizes are minimums: asking for 8 stencil bits can give a config with more, not fewer.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                    EGL_RED_SIZE, attrs.redBits, EGL_GREEN_SIZE, attrs.greenBits,
                                    EGL_BLUE_SIZE, attrs.blueBits, EGL_ALPHA_SIZE, attrs.alphaBits,
                                    EGL_DEPTH_SIZE, attrs.depthBits, EGL_STENCIL_SIZE, attrs.stencilBits, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as well.
    if (!eglChooseConfig(ctx->_display, configAttribs, &config, 1, &count) || count < 1) {
        ENG_LOG("EglContext: no pbuffer config with RGBA %d%d%d%d, depth %d, stencil %d", attrs.redBits,
                attrs.greenBits, attrs.blueBits, attrs.alphaBits, attrs.depthBits, attrs.stencilBits);
        return nullptr;
    }
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    ctx->_surface = eglCreatePbufferSurface(ctx->_display, config, surfaceAttribs);
    if (ctx->_surface == EGL_NO_SURFACE) {
        ENG_LOG("EglContext: pbuffer %dx%d failed (0x%x)", width, height, eglGetError());
        return nullptr;
    }
    // Without this attribute EGL would create an ES 1 context.
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    ctx->_context = eglCreateContext(ctx->_display, config, EGL_NO_CONTEXT, contextAttribs);
    if (ctx->_context == EGL_NO_CONTEXT) {
        ENG_LOG("EglContext: GL ES 2 context failed (0x%x)", eglGetError());
        return nullptr;
    }
    ctx->_width = width;
    ctx->_height = height;
    return ctx;
}

EglContext::~EglContext() {
    if (_display == EGL_NO_DISPLAY) return;
    // Unbinds first, because EGL puts off destroying a context or surface while it is current.
    eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (_context != EGL_NO_CONTEXT) eglDestroyContext(_display, _context);
    if (_surface != EGL_NO_SURFACE) eglDestroySurface(_display, _surface);
    eglReleaseThread();
}

bool EglContext::makeCurrent() {
    // The one pbuffer serves for both drawing and reading, so pixels are read back from what was
    // drawn.
    if (!eglMakeCurrent(_display, _surface, _surface, _context)) {
        ENG_LOG("EglContext: make current failed (0x%x)", eglGetError());
        return false;
    }
    // Reached only once EGL has accepted the switch.
    noteCurrent();
    return true;
}

// Works on the calling thread's current context: glFinish blocks until its queued drawing is done,
// while eglSwapBuffers has no effect on a pbuffer.
void EglContext::swapBuffers() {
    // A pbuffer has nothing to show; finishing keeps frame timing honest.
    glFinish();
    eglSwapBuffers(_display, _surface);
}

}  // namespace host

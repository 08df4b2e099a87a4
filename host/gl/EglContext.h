// A headless GL ES 2 context: an EGL pbuffer on Mesa's surfaceless platform.
#pragma once

#include <EGL/egl.h>

#include <memory>

#include "engine/director/View.h"
#include "engine/render/GLContext.h"

namespace host {

class EglContext : public eng::GLContext {
public:
    // At least the given bits (default RGBA 8888, depth 24, stencil 8: the app's context attributes);
    // null (with a log line) when EGL cannot give them. Not made current.
    static std::unique_ptr<EglContext> create(int width, int height, const eng::GLContextAttrs& attrs = {});
    ~EglContext() override;

    bool makeCurrent() override;
    void swapBuffers() override;
    int width() const override { return _width; }
    int height() const override { return _height; }
    bool isHeadless() const override { return true; }

    EGLDisplay display() const { return _display; }

private:
    EglContext() = default;
    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLSurface _surface = EGL_NO_SURFACE;
    EGLContext _context = EGL_NO_CONTEXT;
    int _width = 0, _height = 0;
};

}  // namespace host

// The abstract GL context the director drives: current, present, size, headless or windowed.
#pragma once

namespace eng {

// One context per process in practice; the frame loop only needs these calls, not EGL or SDL.
class GLContext {
public:
    virtual ~GLContext();

    // Makes the context current on the calling thread; the first successful call records that thread as the
    // GL thread (see gl::isGLThread).
    virtual bool makeCurrent() = 0;
    // Shows the frame (a no-op apart from a flush for a pbuffer).
    virtual void swapBuffers() = 0;
    void present() { swapBuffers(); }
    // Drawable size in pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool isHeadless() const = 0;

    // The context most recently made current through makeCurrent (null before any).
    static GLContext* current();

protected:
    // Implementations call this after their platform make-current succeeded.
    void noteCurrent();
};

}  // namespace eng

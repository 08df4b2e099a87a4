// The SDL2 desktop window and its input translation.
#include "host/gl/SdlWindowContext.h"

#include <SDL.h>

#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/ScreenCapture.h"

namespace host {

// Opens an SDL2 window with a double-buffered GL ES 2 context and turns SDL events into engine
// input. create() brings up video and the GL library once per process, then builds each window and
// context on top of them; bad sizes and failed start-up steps log a line and return null.
// pollEvents() drains the SDL queue through the InputTranslator member, which remembers between
// calls whether the left button is down and whether a quit came. width() and height() give
// drawable pixels, the unit that both the frame read-back and the scaled mouse positions use.
std::unique_ptr<SdlWindowContext> SdlWindowContext::create(const std::string& title, int width, int height,
                                                           const eng::GLContextAttrs& attrs) {
    if (width <= 0 || height <= 0) {
        ENG_LOG("SdlWindowContext: invalid size %dx%d", width, height);
        return nullptr;
    }
    // Video and the GL library stay up once started: closing the last window would unload the GL driver
    // (SDL does on destroy), losing its allocations to the leak checker and costing a reload next time.
    static bool s_videoUp = false;
    // s_videoUp turns true only once both video and the GL library are up, so a start that failed
    // can be tried again by a later call.
    if (!s_videoUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ENG_LOG("SdlWindowContext: no video: %s", SDL_GetError());
        return nullptr;
    }
    // SDL reads these attributes when it creates the window and the context, so they are set on
    // every call: a second window may ask for other bit sizes.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, attrs.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, attrs.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, attrs.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attrs.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attrs.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attrs.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!s_videoUp) {
        // After the attributes: on X11 the ES profile decides between GLX and EGL at load time.
        if (SDL_GL_LoadLibrary(nullptr) != 0) {
            ENG_LOG("SdlWindowContext: no GL library: %s", SDL_GetError());
            // Undoes the SDL_InitSubSystem above. s_videoUp is still false, so the next call will
            // start video again from the beginning.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
        s_videoUp = true;
    }

    // From here the unique_ptr owns the half-built object, and the destructor tests each handle
    // for null, so an early return frees just what was made.
    std::unique_ptr<SdlWindowContext> ctx(new SdlWindowContext());
    ctx->_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                    height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!ctx->_window) {
        ENG_LOG("SdlWindowContext: window failed: %s", SDL_GetError());
        return nullptr;
    }
    ctx->_context = SDL_GL_CreateContext(ctx->_window);
    if (!ctx->_context) {
        ENG_LOG("SdlWindowContext: GL ES 2 context failed: %s", SDL_GetError());
        return nullptr;  // the destructor closes the window
    }
    // The swap interval belongs to the current context, which SDL_GL_CreateContext has just made
    // current.
    SDL_GL_SetSwapInterval(1);
    return ctx;
}

SdlWindowContext::~SdlWindowContext() {
    if (_kept) _kept->release();
    // The context goes before the window it draws to.
    if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    if (_window) SDL_DestroyWindow(_window);
}

bool SdlWindowContext::makeCurrent() {
    if (SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(_context)) != 0) {
        ENG_LOG("SdlWindowContext: make current failed: %s", SDL_GetError());
        return false;
    }
    // Reached only after SDL has really switched, so the base class is not told of a switch that
    // failed.
    noteCurrent();
    return true;
}

void SdlWindowContext::swapBuffers() {
    if (_keepFrames) {
        if (eng::Image* frame = eng::readFramebufferToImage(0, 0, width(), height())) {
            // The new frame is retained before the old one is let go. When the read-back gives
            // null, the previously kept frame stays.
            frame->retain();
            if (_kept) _kept->release();
            _kept = frame;
        }
    }
    SDL_GL_SwapWindow(_window);
}

// Asked from SDL on each call, so a change of the drawable shows up at once. The value can differ
// from the width given to create().
int SdlWindowContext::width() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    return w;
}

int SdlWindowContext::height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(_window, &w, &h);
    return h;
}

bool InputTranslator::translate(const SDL_Event& e, float sx, float sy, InputEvent& out) {
    // A false return leaves a default event here, whose kind is QUIT, so callers must test the
    // return value before they look at the event.
    out = InputEvent();
    switch (e.type) {
        case SDL_QUIT:
            _quit = true;
            out.kind = InputEvent::Kind::QUIT;
            return true;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT || _mouseDown) return false;
            _mouseDown = true;
            out.kind = InputEvent::Kind::TOUCH_BEGAN;
            out.x = float(e.button.x) * sx;
            out.y = float(e.button.y) * sy;
            return true;
        case SDL_MOUSEMOTION:
            if (!_mouseDown) return false;
            out.kind = InputEvent::Kind::TOUCH_MOVED;
            out.x = float(e.motion.x) * sx;
            out.y = float(e.motion.y) * sy;
            return true;
        case SDL_MOUSEBUTTONUP:
            // A release counts only after a press that was reported, so each TOUCH_ENDED has its
            // TOUCH_BEGAN.
            if (e.button.button != SDL_BUTTON_LEFT || !_mouseDown) return false;
            _mouseDown = false;
            out.kind = InputEvent::Kind::TOUCH_ENDED;
            out.x = float(e.button.x) * sx;
            out.y = float(e.button.y) * sy;
            return true;
        case SDL_KEYUP: {
            SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE)
                out.keyCode = KEY_BACK;
            else if (k == SDLK_m)
                out.keyCode = KEY_MENU;
            else
                return false;
            out.kind = InputEvent::Kind::KEY_RELEASED;
            return true;
        }
        default:
            return false;
    }
}

bool SdlWindowContext::pollEvents(const std::function<void(const InputEvent&)>& onInput) {
    // Window coordinates to drawable pixels (they differ on high-density displays).
    int ww = 1, wh = 1;
    SDL_GetWindowSize(_window, &ww, &wh);
    // A window 960 wide with a 1920-pixel drawable gives sx = 2, so a click at x = 100 arrives as
    // 200. A window size of 0 falls back to a scale of 1 instead of dividing by zero.
    float sx = ww > 0 ? float(width()) / float(ww) : 1.f;
    float sy = wh > 0 ? float(height()) / float(wh) : 1.f;

    SDL_Event e;
    InputEvent ev;
    while (SDL_PollEvent(&e)) {
        // translate() stands first in the condition so that the button and quit state stay right
        // even when no callback is given.
        if (_input.translate(e, sx, sy, ev) && onInput) onInput(ev);
    }
    // The quit flag is never cleared, so after one SDL_QUIT every later call returns false too.
    return !_input.quitRequested();
}

}  // namespace host

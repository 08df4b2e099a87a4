// The SDL2 desktop window and its input translation.
#include "host/gl/SdlWindowContext.h"

#include <SDL.h>

#include "engine/platform/Log.h"

namespace host {

std::unique_ptr<SdlWindowContext> SdlWindowContext::create(const std::string& title, int width, int height) {
    if (width <= 0 || height <= 0) {
        ENG_LOG("SdlWindowContext: invalid size %dx%d", width, height);
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ENG_LOG("SdlWindowContext: no video: %s", SDL_GetError());
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    std::unique_ptr<SdlWindowContext> ctx(new SdlWindowContext());
    ctx->_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!ctx->_window) {
        ENG_LOG("SdlWindowContext: window failed: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    ctx->_context = SDL_GL_CreateContext(ctx->_window);
    if (!ctx->_context) {
        ENG_LOG("SdlWindowContext: GL ES 2 context failed: %s", SDL_GetError());
        return nullptr;  // the destructor closes the window
    }
    SDL_GL_SetSwapInterval(1);
    return ctx;
}

SdlWindowContext::~SdlWindowContext() {
    if (_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    if (_window) {
        SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool SdlWindowContext::makeCurrent() {
    if (SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(_context)) != 0) {
        ENG_LOG("SdlWindowContext: make current failed: %s", SDL_GetError());
        return false;
    }
    noteCurrent();
    return true;
}

void SdlWindowContext::swapBuffers() { SDL_GL_SwapWindow(_window); }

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

bool SdlWindowContext::pollEvents(const std::function<void(const InputEvent&)>& onInput) {
    // Window coordinates to drawable pixels (they differ on high-density displays).
    int ww = 1, wh = 1;
    SDL_GetWindowSize(_window, &ww, &wh);
    float sx = ww > 0 ? float(width()) / float(ww) : 1.f;
    float sy = wh > 0 ? float(height()) / float(wh) : 1.f;

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        InputEvent ev;
        switch (e.type) {
            case SDL_QUIT:
                _quit = true;
                ev.kind = InputEvent::Kind::QUIT;
                if (onInput) onInput(ev);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT || _mouseDown) break;
                _mouseDown = true;
                ev.kind = InputEvent::Kind::TOUCH_BEGAN;
                ev.x = float(e.button.x) * sx;
                ev.y = float(e.button.y) * sy;
                if (onInput) onInput(ev);
                break;
            case SDL_MOUSEMOTION:
                if (!_mouseDown) break;
                ev.kind = InputEvent::Kind::TOUCH_MOVED;
                ev.x = float(e.motion.x) * sx;
                ev.y = float(e.motion.y) * sy;
                if (onInput) onInput(ev);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT || !_mouseDown) break;
                _mouseDown = false;
                ev.kind = InputEvent::Kind::TOUCH_ENDED;
                ev.x = float(e.button.x) * sx;
                ev.y = float(e.button.y) * sy;
                if (onInput) onInput(ev);
                break;
            case SDL_KEYUP: {
                SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE)
                    ev.keyCode = KEY_BACK;
                else if (k == SDLK_m)
                    ev.keyCode = KEY_MENU;
                else
                    break;
                ev.kind = InputEvent::Kind::KEY_RELEASED;
                if (onInput) onInput(ev);
                break;
            }
            default: break;
        }
    }
    return !_quit;
}

}  // namespace host

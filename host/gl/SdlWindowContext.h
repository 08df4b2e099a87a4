// A desktop window with a GL ES 2 context (SDL2), and its mouse/keyboard input as engine touches and keys.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/director/View.h"
#include "engine/render/GLContext.h"

struct SDL_Window;
union SDL_Event;

namespace eng {
class Image;
}

namespace host {

struct InputEvent {
    enum class Kind { TOUCH_BEGAN, TOUCH_MOVED, TOUCH_ENDED, KEY_RELEASED, QUIT };
    Kind kind = Kind::QUIT;
    int touchId = 0;     // the mouse is finger 0
    float x = 0, y = 0;  // drawable pixels, origin top-left
    int keyCode = 0;     // KEY_BACK or KEY_MENU
};

constexpr int KEY_BACK = 6;   // Escape and Backspace
constexpr int KEY_MENU = 18;  // M

// SDL events to engine input: the left button is finger 0 (moves only while it is down, a second press
// while down is ignored), Escape/Backspace release is the back key, M release the menu key, the rest
// nothing. Window coordinates are scaled by (sx, sy) into drawable pixels.
class InputTranslator {
public:
    // True when the event gave an input event in out.
    bool translate(const SDL_Event& e, float sx, float sy, InputEvent& out);
    bool mouseDown() const { return _mouseDown; }
    bool quitRequested() const { return _quit; }

private:
    bool _mouseDown = false;
    bool _quit = false;
};

class SdlWindowContext : public eng::GLContext {
public:
    // RGBA 8888, depth 24, stencil 8, GL ES 2 profile; null (with a log line) without a display.
    // The context has at least the given bits (the app's context attributes by default).
    static std::unique_ptr<SdlWindowContext> create(const std::string& title, int width, int height,
                                                    const eng::GLContextAttrs& attrs = {});
    ~SdlWindowContext() override;

    bool makeCurrent() override;
    void swapBuffers() override;
    int width() const override;
    int height() const override;
    bool isHeadless() const override { return false; }

    // Drains pending window events, handing touches and keys to the callback. False once the window was
    // asked to close (a QUIT event is also handed over).
    bool pollEvents(const std::function<void(const InputEvent&)>& onInput);

    // The back buffer is undefined after a swap, so a frame to save is read just before it. While on,
    // every swap keeps the frame it shows (a full read-back per frame: for shots, not for play).
    void setKeepFrames(bool on) { _keepFrames = on; }
    // The last kept frame (RGBA, top row first), owned by the context; null before any.
    eng::Image* keptFrame() const { return _kept; }

    SDL_Window* sdlWindow() const { return _window; }

private:
    SdlWindowContext() = default;
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    InputTranslator _input;
    bool _keepFrames = false;
    eng::Image* _kept = nullptr;
};

}  // namespace host

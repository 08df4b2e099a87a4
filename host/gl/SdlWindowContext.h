// A desktop window with a GL ES 2 context (SDL2), and its mouse/keyboard input as engine touches and keys.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/render/GLContext.h"

struct SDL_Window;

namespace host {

struct InputEvent {
    enum class Kind { TOUCH_BEGAN, TOUCH_MOVED, TOUCH_ENDED, KEY_RELEASED, QUIT };
    Kind kind = Kind::QUIT;
    int touchId = 0;    // the mouse is finger 0
    float x = 0, y = 0; // window pixels, origin top-left
    int keyCode = 0;    // KEY_BACK or KEY_MENU
};

constexpr int KEY_BACK = 6;   // Escape and Backspace
constexpr int KEY_MENU = 18;  // M

class SdlWindowContext : public eng::GLContext {
public:
    // RGBA 8888, depth 24, stencil 8, GL ES 2 profile; null (with a log line) without a display.
    static std::unique_ptr<SdlWindowContext> create(const std::string& title, int width, int height);
    ~SdlWindowContext() override;

    bool makeCurrent() override;
    void swapBuffers() override;
    int width() const override;
    int height() const override;
    bool isHeadless() const override { return false; }

    // Drains pending window events, handing touches and keys to the callback. False once the window was
    // asked to close (a QUIT event is also handed over).
    bool pollEvents(const std::function<void(const InputEvent&)>& onInput);

private:
    SdlWindowContext() = default;
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _mouseDown = false;
    bool _quit = false;
};

}  // namespace host

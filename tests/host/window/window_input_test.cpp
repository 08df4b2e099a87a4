// Window input: SDL events to engine input (the mouse as finger 0, Escape/Backspace as back, M as menu),
// and the same events through a real window into the view's listeners.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "host/Runner.h"
#include "host/gl/SdlWindowContext.h"
#include "tests/host/window/XServer.h"

namespace {

using host::InputEvent;
using Kind = InputEvent::Kind;

// Builds SDL events by hand and checks what they turn into, first by feeding them straight to the
// translator, then by sending them through SDL's queue into a real window. In the window tests an
// event goes through push, then pollEvents with host::deliverInput, then frame(), and the
// listeners registered in SetUp record what arrives in touches and keys. That order is needed
// because the poll only hands input over, and the listeners run inside the next main loop. The
// window tests need a display and are skipped without one.
SDL_Event button(Uint32 type, Uint8 which, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}
// Left is the default because it is the one button the translator takes for the finger; the table
// test passes right and middle to show they give nothing.
SDL_Event down(int x, int y, Uint8 which = SDL_BUTTON_LEFT) {
    return button(SDL_MOUSEBUTTONDOWN, which, x, y);
}
SDL_Event up(int x, int y, Uint8 which = SDL_BUTTON_LEFT) {
    return button(SDL_MOUSEBUTTONUP, which, x, y);
}
SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
SDL_Event key(Uint32 type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    return e;
}
SDL_Event keyUp(SDL_Keycode sym) {
    return key(SDL_KEYUP, sym);
}
SDL_Event quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// Leaves touchId at its default, since the table test compares the translated id with a literal 0
// and not with this event.
InputEvent touch(Kind kind, float x, float y) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    return e;
}
InputEvent keyReleased(int code) {
    InputEvent e;
    e.kind = Kind::KEY_RELEASED;
    e.keyCode = code;
    return e;
}
// A default InputEvent stands for quit, so the quit case relies on QUIT being the default kind.
InputEvent quitEvent() {
    return InputEvent();
}

// The events of a row go through one translator in order, because a move or release counts only
// after a left press. In the double press row six events give three: the second press, the right
// release and the last release produce nothing.
TEST(InputTranslator, SdlEventsBecomeFingerZeroAndTheTwoKeys) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        // Factors from window to drawable coordinates, one for each axis: with 2 and 1.5 a release
        // at (11, 21) comes out as (22, 31.5).
        float sx, sy;
        // Holds just the events for which translate returns true; an empty list means that the
        // whole row must be dropped.
        std::vector<InputEvent> expected;
    } cases[] = {
        {"press drag release",
         {down(10, 20), motion(15, 25), motion(30, 40), up(31, 41)},
         1,
         1,
         {touch(Kind::TOUCH_BEGAN, 10, 20), touch(Kind::TOUCH_MOVED, 15, 25),
          touch(Kind::TOUCH_MOVED, 30, 40), touch(Kind::TOUCH_ENDED, 31, 41)}},
        {"window to drawable scale",
         {down(10, 20), up(11, 21)},
         2,
         1.5f,
         {touch(Kind::TOUCH_BEGAN, 20, 30), touch(Kind::TOUCH_ENDED, 22, 31.5f)}},
        {"hover without a press is nothing", {motion(5, 5), up(5, 5)}, 1, 1, {}},
        {"other buttons are not the finger",
         {down(1, 1, SDL_BUTTON_RIGHT), down(2, 2, SDL_BUTTON_MIDDLE), up(3, 3, SDL_BUTTON_RIGHT)},
         1,
         1,
         {}},
        {"a second press while down and a right release keep the one touch",
         {down(1, 2), down(3, 4), up(5, 6, SDL_BUTTON_RIGHT), motion(7, 8), up(9, 10), up(11, 12)},
         1,
         1,
         {touch(Kind::TOUCH_BEGAN, 1, 2), touch(Kind::TOUCH_MOVED, 7, 8), touch(Kind::TOUCH_ENDED, 9, 10)}},
        {"escape and backspace are back, m is menu, on release",
         {key(SDL_KEYDOWN, SDLK_ESCAPE), keyUp(SDLK_ESCAPE), keyUp(SDLK_BACKSPACE), key(SDL_KEYDOWN, SDLK_m),
          keyUp(SDLK_m)},
         1,
         1,
         {keyReleased(host::KEY_BACK), keyReleased(host::KEY_BACK), keyReleased(host::KEY_MENU)}},
        {"other keys are nothing", {keyUp(SDLK_a), keyUp(SDLK_RETURN), keyUp(SDLK_SPACE)}, 1, 1, {}},
        {"quit", {quit()}, 1, 1, {quitEvent()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new translator for each row, so a press left open by one row could not turn a hover in
        // the next into a drag.
        host::InputTranslator t;
        std::vector<InputEvent> got;
        for (const SDL_Event& e : c.events) {
            InputEvent out;
            if (t.translate(e, c.sx, c.sy, out)) got.push_back(out);
        }
        // Stops the test on a size mismatch, since the loop below indexes expected by the size of
        // got and could run past its end.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].kind, c.expected[i].kind);
            EXPECT_EQ(got[i].touchId, 0);
            EXPECT_FLOAT_EQ(got[i].x, c.expected[i].x);
            EXPECT_FLOAT_EQ(got[i].y, c.expected[i].y);
            EXPECT_EQ(got[i].keyCode, c.expected[i].keyCode);
        }
    }
}

// The quit flag starts false, is not set by an Escape release, and is not cleared by a press that
// comes after the quit.
TEST(InputTranslator, QuitIsRemembered) {
    host::InputTranslator t;
    InputEvent out;
    EXPECT_FALSE(t.quitRequested());
    t.translate(keyUp(SDLK_ESCAPE), 1, 1, out);
    EXPECT_FALSE(t.quitRequested());
    t.translate(quit(), 1, 1, out);
    EXPECT_TRUE(t.quitRequested());
    t.translate(down(1, 1), 1, 1, out);
    EXPECT_TRUE(t.quitRequested());
}

// A real window at the design size (window pixels are design points, y flipped) as the director's view.
class WindowInputTest : public ::testing::Test {
protected:
    static constexpr int kW = 1363, kH = 768;

    void SetUp() override {
        if (!xtest::displayUnavailableReason().empty()) GTEST_SKIP() << xtest::displayUnavailableReason();
        // With the virtual clock, time moves only when frame() advances it, so the result does not
        // depend on how fast the machine runs.
        eng::Clock::setVirtual(true);
        std::unique_ptr<host::SdlWindowContext> ctx = host::SdlWindowContext::create("window input", kW, kH);
        ASSERT_TRUE(ctx) << "no SDL window on DISPLAY=" << std::getenv("DISPLAY");
        // Taken before release() below passes the context to the view; from then on this pointer
        // only borrows it.
        _window = ctx.get();
        eng::Director* d = eng::Director::getInstance();
        // The director is shared by all tests in the process, so it is reset before the new view
        // and scene go in.
        d->reset();
        eng::View* view = eng::View::createWithContext(ctx.release(), true);
        view->setDesignResolutionSize(kW, kH, eng::ResolutionPolicy::NO_BORDER);
        d->setOpenGLView(view);
        d->runWithScene(eng::Scene::create());
        frame();

        eng::TouchListener* t = eng::TouchListener::create();
        t->onTouchBegan = [this](eng::Touch* touch, eng::Event*) {
            touches.push_back({'b', touch});
            return true;
        };
        t->onTouchMoved = [this](eng::Touch* touch, eng::Event*) { touches.push_back({'m', touch}); };
        t->onTouchEnded = [this](eng::Touch* touch, eng::Event*) { touches.push_back({'e', touch}); };
        d->getEventDispatcher()->addListenerWithFixedPriority(t, -1);
        eng::KeyListener* k = eng::KeyListener::create();
        k->onKeyPressed = [this](eng::KeyCode c, eng::Event*) { keys.push_back({int(c), true}); };
        k->onKeyReleased = [this](eng::KeyCode c, eng::Event*) { keys.push_back({int(c), false}); };
        d->getEventDispatcher()->addListenerWithFixedPriority(k, -1);

        // Whatever the server sent on mapping goes first, so only the pushed events follow.
        _window->pollEvents([](const InputEvent&) {});
    }

    // GoogleTest runs this even when SetUp skipped or failed, so nothing here may use _window,
    // which can still be null.
    void TearDown() override {
        eng::Director* d = eng::Director::getInstance();
        d->reset();
        // Releasing the window view closes the window.
        d->setOpenGLView(eng::View::createHeadless(kW, kH));
        d->reset();
    }

    // Advances the clock before the loop, so the frame sees a step of one sixtieth of a second.
    void frame() {
        eng::Clock::advance(1.0 / 60);
        eng::Director::getInstance()->mainLoop();
    }

    // Takes the event by value and stamps it with this window's id, as SDL does for real input. A
    // quit event belongs to no window and goes in as it is.
    void push(SDL_Event e) {
        if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
            e.button.windowID = SDL_GetWindowID(_window->sdlWindow());
        else if (e.type == SDL_MOUSEMOTION)
            e.motion.windowID = SDL_GetWindowID(_window->sdlWindow());
        else if (e.type == SDL_KEYUP || e.type == SDL_KEYDOWN)
            e.key.windowID = SDL_GetWindowID(_window->sdlWindow());
        // SDL_PushEvent returns 1 when queued, 0 when filtered out and a negative number on error.
        // A failed assertion here leaves only this helper, not the calling test.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    // Copies the id and location during the callback; a kept Touch pointer would show its later
    // state, not the one at this phase.
    struct Seen {
        char phase;
        int id;
        eng::Vec2 point;
        Seen(char p, eng::Touch* t) : phase(p), id(t->getID()), point(t->getLocation()) {}
    };
    std::vector<Seen> touches;
    // Key code and direction, true for a press and false for a release.
    std::vector<std::pair<int, bool>> keys;
    // Not owned: the view holds the context, so this is invalid once TearDown has replaced the
    // view.
    host::SdlWindowContext* _window = nullptr;
};

TEST_F(WindowInputTest, TheWindowHasTheHeadlessAttributes) {
    // The glGet calls below answer for the current context, so this has to come first.
    ASSERT_TRUE(_window->makeCurrent());
    struct {
        GLenum name;
        const char* label;
        GLint expected;
    } bits[] = {{GL_RED_BITS, "red", 8},     {GL_GREEN_BITS, "green", 8},  {GL_BLUE_BITS, "blue", 8},
                {GL_ALPHA_BITS, "alpha", 8}, {GL_DEPTH_BITS, "depth", 24}, {GL_STENCIL_BITS, "stencil", 8}};
    for (const auto& b : bits) {
        // Starts at -1, so a query that writes nothing fails the comparison.
        GLint v = -1;
        glGetIntegerv(b.name, &v);
        EXPECT_EQ(v, b.expected) << b.label;
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(std::string(version).rfind("OpenGL ES ", 0), 0u) << version;
    EXPECT_EQ(_window->width(), kW);
    EXPECT_EQ(_window->height(), kH);
    EXPECT_FALSE(_window->isHeadless());
}

TEST_F(WindowInputTest, MouseReachesTheViewAsFingerZeroAtTheStartOfTheNextFrame) {
    push(down(100, 50));
    push(motion(150, 80));
    push(up(160, 90));
    EXPECT_TRUE(_window->pollEvents(host::deliverInput));
    EXPECT_TRUE(touches.empty()) << "input runs in the frame, not inside the poll";
    frame();
    ASSERT_EQ(touches.size(), 3u);
    const char phases[] = {'b', 'm', 'e'};
    // Only y changes on the way: the window counts it from the top and the design from the bottom,
    // so with a height of 768 a press at y 50 arrives at 718, and the next two at 688 and 678.
    const eng::Vec2 points[] = {eng::Vec2(100, kH - 50), eng::Vec2(150, kH - 80), eng::Vec2(160, kH - 90)};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(touches[i].phase, phases[i]);
        EXPECT_EQ(touches[i].id, 0);
        EXPECT_FLOAT_EQ(touches[i].point.x, points[i].x);
        EXPECT_FLOAT_EQ(touches[i].point.y, points[i].y);
    }
    // After the release the view must have forgotten the finger, or it would still count as held
    // down.
    EXPECT_TRUE(eng::Director::getInstance()->getOpenGLView()->getAllTouches().empty());
}

// The translator gives one release event for each back or menu key, and the listeners still see a
// press followed by a release. Four key releases are pushed, the letter a gives nothing, and the
// other three make six records.
TEST_F(WindowInputTest, EscapeAndMReachKeyListenersAsPressAndRelease) {
    push(keyUp(SDLK_ESCAPE));
    push(keyUp(SDLK_a));
    push(keyUp(SDLK_m));
    push(keyUp(SDLK_BACKSPACE));
    EXPECT_TRUE(_window->pollEvents(host::deliverInput));
    frame();
    // Back arrives as code 6, for Escape and Backspace alike, and menu as 18.
    std::vector<std::pair<int, bool>> expected = {{6, true},   {6, false}, {18, true},
                                                  {18, false}, {6, true},  {6, false}};
    EXPECT_EQ(keys, expected);
}

TEST_F(WindowInputTest, ACloseRequestEndsPolling) {
    push(quit());
    std::vector<Kind> kinds;
    // The callback still receives the quit event, while the return value false tells the caller to
    // stop polling.
    EXPECT_FALSE(_window->pollEvents([&](const InputEvent& e) { kinds.push_back(e.kind); }));
    EXPECT_EQ(kinds, std::vector<Kind>{Kind::QUIT});
    // Nothing new was pushed, yet the poll returns false again because the quit is remembered.
    EXPECT_FALSE(_window->pollEvents(host::deliverInput));
}

}  // namespace

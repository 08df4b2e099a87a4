// Test support over the engine core: the virtual-time frame pump, touch and key injection, the director
// fixture.
#include "tests/support/EngineTest.h"

#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"

namespace testsupport {

using eng::Director;

// Drives the engine one frame at a time with no window or real clock. Each pump helper ends in
// pumpFrames, which moves virtual time and then runs the director's main loop; the injected
// touches and keys go straight to whatever view the director holds at that moment. The fixture
// makes that work: SetUp switches the clock to virtual and installs a headless view before a test
// pumps or injects, and TearDown drops what is left so that the next test starts from a reset
// director.
void pumpFrames(int frames, double dt) {
    for (int i = 0; i < frames; ++i) {
        eng::Clock::advance(dt);
        Director::getInstance()->mainLoop();
    }
}

void pump(double seconds, double dt) {
    // A zero step would divide by zero below, and a negative one would never reach the requested
    // time.
    if (dt <= 0) return;
    // Rounds up: 0.05 s in steps of 0.02 gives int(3.499999) = 3 frames. For 1 s in steps of 0.25
    // the 1e-6 turns 5 into 4.999999, so an exact multiple takes 4 frames and not 5.
    int frames = int(seconds / dt + 1 - 1e-6);
    // The 1e-6 can also swallow a genuine small remainder; one more frame covers it.
    if (frames * dt + 1e-9 < seconds) ++frames;
    pumpFrames(frames, dt);
}

bool pumpUntil(const std::function<bool()>& done, double limitSeconds, double dt) {
    double elapsed = 0;
    while (!done()) {
        // done() is asked first, so a condition met by the last permitted frame still counts.
        if (elapsed >= limitSeconds) return false;
        pumpFrames(1, dt);
        elapsed += dt;
    }
    return true;
}

namespace input {
namespace {
eng::View* view() {
    return Director::getInstance()->getOpenGLView();
}

using Phase = eng::View::TouchPhase;

void send(Phase phase, int id, float px, float py) {
    eng::View* v = view();
    if (!v) {
        ADD_FAILURE() << "no view to inject touches into";
        return;
    }
    v->handleTouch(phase, id, px, py);
}

void sendPoint(Phase phase, int id, const eng::Vec2& point) {
    eng::View* v = view();
    if (!v) {
        ADD_FAILURE() << "no view to inject touches into";
        return;
    }
    eng::Vec2 px = v->pointsToPixels(point);
    send(phase, id, px.x, px.y);
}
}  // namespace

void touchBegin(int id, const eng::Vec2& point) {
    sendPoint(Phase::BEGAN, id, point);
}
void touchMove(int id, const eng::Vec2& point) {
    sendPoint(Phase::MOVED, id, point);
}
void touchEnd(int id, const eng::Vec2& point) {
    sendPoint(Phase::ENDED, id, point);
}
void touchCancel(int id, const eng::Vec2& point) {
    sendPoint(Phase::CANCELLED, id, point);
}
void touchBeginPixels(int id, float px, float py) {
    send(Phase::BEGAN, id, px, py);
}
void touchMovePixels(int id, float px, float py) {
    send(Phase::MOVED, id, px, py);
}
void touchEndPixels(int id, float px, float py) {
    send(Phase::ENDED, id, px, py);
}
void touchCancelPixels(int id, float px, float py) {
    send(Phase::CANCELLED, id, px, py);
}

void tap(const eng::Vec2& point, int id) {
    touchBegin(id, point);
    touchEnd(id, point);
}

void keyPress(eng::KeyCode code) {
    // Without a view the key is dropped silently, whereas a touch records a test failure.
    if (eng::View* v = view()) v->handleKey(code, true);
}
void keyRelease(eng::KeyCode code) {
    if (eng::View* v = view()) v->handleKey(code, false);
}
void key(eng::KeyCode code) {
    keyPress(code);
    keyRelease(code);
}
}  // namespace input

void EngineTest::SetUp() {
    eng::Clock::setVirtual(true);
    Director* d = Director::getInstance();
    d->reset();
    // Touches still held on the previous view are cancelled before that view is replaced.
    if (eng::View* old = d->getOpenGLView()) old->cancelAllTouches();
    eng::View* v = eng::View::createHeadless(int(frameSize.width), int(frameSize.height));
    v->setDesignResolutionSize(designSize.width, designSize.height, eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(v);
    d->reset();
    eng::LogCapture::clear();
}

void EngineTest::TearDown() {
    Director* d = Director::getInstance();
    if (eng::View* v = d->getOpenGLView()) v->cancelAllTouches();
    d->reset();
    // Drained after the reset, so objects the reset leaves to the main pool go now and not during
    // the next test.
    eng::PoolManager::getInstance()->getMainPool()->clear();
}

void EngineTest::runScene(eng::Scene* scene) {
    Director::getInstance()->runWithScene(scene);
    pumpFrames(1);
}

}  // namespace testsupport

// Test support over the engine core: the virtual-time frame pump, touch and key injection, the director
// fixture.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/Types.h"
#include "engine/events/Event.h"

namespace eng {
class Scene;
}

namespace testsupport {

// One frame of virtual time.
constexpr double kFrameSeconds = 1.0 / 60;

// Each frame advances the virtual clock by dt, then runs Director::mainLoop.
void pumpFrames(int frames, double dt = kFrameSeconds);
// Frames of dt until at least `seconds` of virtual time have gone (a tolerance absorbs float sums).
void pump(double seconds, double dt = kFrameSeconds);
// Frames until done() holds (checked before each frame) or limitSeconds pass; true when it held.
bool pumpUntil(const std::function<bool()>& done, double limitSeconds, double dt = kFrameSeconds);

// Input through the real view and dispatcher, dispatched at once (between frames). Design points are turned
// into window pixels through the view's policy first, so the mapping is exercised too.
namespace input {
void touchBegin(int id, const eng::Vec2& point);
void touchMove(int id, const eng::Vec2& point);
void touchEnd(int id, const eng::Vec2& point);
void touchCancel(int id, const eng::Vec2& point);
// Window pixels, top-left origin.
void touchBeginPixels(int id, float px, float py);
void touchMovePixels(int id, float px, float py);
void touchEndPixels(int id, float px, float py);
void touchCancelPixels(int id, float px, float py);
// Begin and end at one point.
void tap(const eng::Vec2& point, int id = 0);
void keyPress(eng::KeyCode code);
void keyRelease(eng::KeyCode code);
// Press and release.
void key(eng::KeyCode code);
}  // namespace input

// Every test starts and ends with the director reset: virtual clock, a headless view of the frame size with
// the design size under the no-border policy, no scene, no jobs, actions or listeners, log capture empty.
class EngineTest : public ::testing::Test {
protected:
    // Frame and design sizes; a derived fixture may change them before SetUp.
    eng::Size frameSize{1363, 768};
    eng::Size designSize{1363, 768};

    void SetUp() override;
    void TearDown() override;

    // runWithScene and one frame, so the scene is running when it returns.
    void runScene(eng::Scene* scene);
};

}  // namespace testsupport

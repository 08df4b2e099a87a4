// The frame delta as the clock's exact advance, and timers across a stop and a restart of the loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "tests/support/EngineTest.h"

using namespace eng;
using testsupport::pumpFrames;

namespace {

// A wall-clock epoch of today's magnitude: seconds held in a double lose a quarter microsecond there.
constexpr int64_t kEpochMillis = 1700000000000;

class FrameClockTest : public testsupport::EngineTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Clock::setVirtualEpochMillis(kEpochMillis);
    }
};

TEST_P(FrameClockTest, DeltaIsThePumpStepOnEveryFrame) {
    const double step = GetParam();
    runScene(Scene::create());
    for (int frame = 0; frame < 240; ++frame) {
        pumpFrames(1, step);
        ASSERT_FLOAT_EQ(Director::getInstance()->getDeltaTime(), float(step)) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FrameClockTest, ::testing::Values(1.0 / 60, 1.0 / 30, 1.0 / 144, 0.1));

class LoopRestartTest : public testsupport::EngineTest {};

TEST_F(LoopRestartTest, TimersQueuedBeforeAStopFireWithThoseQueuedAtTheRestartInOrder) {
    Scene* s = Scene::create();
    runScene(s);
    Director* d = Director::getInstance();
    std::vector<std::string> fired;
    s->scheduleOnce([&fired](float) { fired.push_back("before"); }, 0.1f, "before");
    d->stopAnimation();
    pumpFrames(30);  // half a second away: nothing ticks
    EXPECT_TRUE(fired.empty());
    d->startAnimation();
    s->scheduleOnce([&fired](float) { fired.push_back("at restart"); }, 0.1f, "restart");
    // The restart frame has dt 0; six frames of 1/60 s make the 0.1 s.
    pumpFrames(6);
    EXPECT_TRUE(fired.empty());
    pumpFrames(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"before", "at restart"}));
}

}  // namespace

// Scene changes asked for while a fade runs, when they name the scene the fade brings in.
#include <gtest/gtest.h>

#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "tests/engine/core/recorder.h"
#include "tests/support/EngineTest.h"

using namespace eng;
using coretest::Log;
using coretest::RecScene;
using testsupport::pump;
using testsupport::pumpFrames;

namespace {

class FadeReplacementTest : public testsupport::EngineTest {
protected:
    Log log;  // outlives the scenes the fixture tears down
};

TEST_F(FadeReplacementTest, AskingForTheIncomingSceneDuringItsFadeLeavesItRunning) {
    runScene(Scene::create());
    RecScene* in = RecScene::create("in", &log);
    in->retain();
    int ticks = 0;
    Director* d = Director::getInstance();
    d->replaceScene(FadeTransition::create(0.2f, in));
    pumpFrames(1);
    in->schedule([&ticks](float) { ++ticks; }, 0.f, "tick");
    pumpFrames(2);
    d->replaceScene(in);  // a second request for the same destination, as a double tap gives
    log.clear();
    LogCapture::clear();
    pump(0.5);

    EXPECT_EQ(d->getRunningScene(), in);
    EXPECT_EQ(log, Log{"in:didFinish"}) << "the scene is neither exited nor cleaned up";
    EXPECT_TRUE(in->isRunning());
    EXPECT_TRUE(in->isScheduled("tick")) << "its timers survive";
    int before = ticks;
    pumpFrames(2);
    EXPECT_EQ(ticks, before + 2);
    EXPECT_TRUE(LogCapture::contains("already running", "engine"));
    in->release();
}

}  // namespace

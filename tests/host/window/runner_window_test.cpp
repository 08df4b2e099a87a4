// The runner in a window: which runs use the virtual clock, and a frame-limited window run.
#include <gtest/gtest.h>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "host/Runner.h"
#include "host/gl/SdlWindowContext.h"
#include "tests/host/window/XServer.h"
#include "tests/support/base/TempDir.h"

namespace {

// Runs host::Runner with a real window inside the test process and checks its clock and its frame
// limit. Director and Clock are shared by the whole process, so SetUp clears the view for the
// runner to make its own, and TearDown puts back a headless view and the virtual clock for
// whatever test comes next. The tests fill in RunnerOptions, call start, and only then look at the
// view or run the loop.
class RunnerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xtest::displayUnavailableReason().empty()) GTEST_SKIP() << xtest::displayUnavailableReason();
        eng::Director::getInstance()->reset();
        eng::Director::getInstance()->setOpenGLView(nullptr);
    }
    // gtest runs this after a skip in SetUp as well, so it must not depend on a runner having
    // started.
    void TearDown() override {
        eng::Director* d = eng::Director::getInstance();
        d->reset();
        d->setOpenGLView(eng::View::createHeadless(320, 180));
        d->reset();
        eng::Clock::setVirtual(true);
    }
    testsupport::TempDir dir;
};

// A window run is frame-deterministic when it is limited or asked to be; otherwise it follows the wall clock.
TEST_F(RunnerWindowTest, FramesOrFixedStepPutAWindowRunOnTheVirtualClock) {
    struct Case {
        const char* name;
        long frames;
        bool fixedStep;
        bool virtualClock;
    } cases[] = {
        {"frame limit", 3, false, true},
        {"fixed step", -1, true, true},
        {"neither", -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row the same start as SetUp does, whatever the row before left in Director.
        eng::Director::getInstance()->reset();
        eng::Director::getInstance()->setOpenGLView(nullptr);
        host::RunnerOptions o;
        o.width = 320;
        o.height = 180;
        o.frames = c.frames;
        o.fixedStep = c.fixedStep;
        o.quiet = true;
        o.data = dir.file("data");
        host::Runner runner(o);
        ASSERT_TRUE(runner.start());
        eng::View* view = eng::Director::getInstance()->getOpenGLView();
        ASSERT_TRUE(view);
        // The type of the context proves that a window was opened and the run did not turn
        // headless.
        EXPECT_TRUE(dynamic_cast<host::SdlWindowContext*>(view->getContext())) << "no window";
        EXPECT_EQ(eng::Clock::isVirtual(), c.virtualClock);
    }
}

TEST_F(RunnerWindowTest, ALimitedWindowRunStopsAtItsFrameAndSavesItsShot) {
    host::RunnerOptions o;
    o.width = 320;
    o.height = 180;
    o.frames = 4;
    o.quiet = true;
    o.testPattern = true;
    o.data = dir.file("data");
    o.shots = dir.file("shots");
    host::Runner runner(o);
    ASSERT_TRUE(runner.start());
    // Read after start, so only time that passes in the loop is counted.
    const int64_t before = eng::Clock::nowNanos();
    EXPECT_EQ(runner.loop(), 0);
    EXPECT_EQ(runner.framesRun(), 4);
    // Four frames of exactly the animation interval.
    double interval = eng::Director::getInstance()->getAnimationInterval();
    // With an interval of 1/60 s the clock must move by about 66.7 ms. The tolerance of a
    // microsecond covers rounding to nanoseconds, which a wall clock would hardly meet.
    EXPECT_NEAR(double(eng::Clock::nowNanos() - before) * 1e-9, 4 * interval, 1e-6);
    EXPECT_TRUE(dir.exists("shots/last.png"));
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    ASSERT_TRUE(scene);
    EXPECT_TRUE(scene->getChildByName("test-pattern"));
}

}  // namespace

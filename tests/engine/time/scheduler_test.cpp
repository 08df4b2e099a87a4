// The scheduler: timing of timers, re-scheduling, changes during a tick, update order, pausing, posting.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/platform/Log.h"
#include "engine/scheduler/Scheduler.h"

using namespace eng;

namespace {

// Six of these make the 0.1 s used in the one-shot delay case.
constexpr float kFrame = 1.f / 60;

// A scheduler of its own per test, ticked by hand.
class SchedulerTest : public ::testing::Test {
protected:
    // Each test gets a new scheduler, so the tick count starts over and the first update() is tick
    // 1. The expected tick numbers below depend on that.
    void SetUp() override { sched = new Scheduler(); }
    // The scheduler is reference counted, so the reference from new is given back with release(),
    // not delete.
    void TearDown() override { sched->release(); }
    // Runs n ticks of dt; returns nothing, tick numbers are the scheduler's.
    void ticks(int n, float dt) {
        for (int i = 0; i < n; ++i) sched->update(dt);
    }
    // Called inside a callable it gives the number of the tick now running, since the count has
    // gone up by the time jobs run. The cast lets results be compared with vectors of int.
    int tick() const { return static_cast<int>(sched->getTickCount()); }

    Scheduler* sched = nullptr;
    int targetA = 0, targetB = 0, targetC = 0;  // addresses used as raw targets
};

// One timer setup and the ticks in which it must run. repeat counts the runs after the first, so a
// timer runs repeat + 1 times unless it is REPEAT_FOREVER. An empty expectTicks means it must not
// run at all.
struct TimerCase {
    const char* name;
    float interval;
    unsigned repeat;
    float delay;
    float dt;
    int ticks;
    std::vector<int> expectTicks;  // ticks in which the timer ran
    float expectFirstDt;           // time handed to its first run
};

class TimerTiming : public SchedulerTest, public ::testing::WithParamInterface<TimerCase> {};

// Records both the tick and the time handed over for each run. Comparing the whole list catches a
// run that is late, missing or one too many.
TEST_P(TimerTiming, RunsInTheExpectedTicks) {
    const TimerCase& c = GetParam();
    std::vector<int> ran;
    std::vector<float> given;
    sched->schedule(
        [&](float dt) {
            ran.push_back(tick());
            given.push_back(dt);
        },
        &targetA, c.interval, c.repeat, c.delay, false, "t");
    ticks(c.ticks, c.dt);
    EXPECT_EQ(ran, c.expectTicks);
    // The ZeroDtTick case has no runs, and reading given[0] from an empty vector would be
    // undefined.
    if (!given.empty()) {
        EXPECT_NEAR(given[0], c.expectFirstDt, 1e-5);
    }
}

// The first run receives all the time since scheduling: with delay 3 and ticks of 1 s it runs in
// tick 3 with 3, then every second in 4 and 5. In OneRunPerTick a tick of 0.5 s spans five
// intervals of 0.1 s, yet there is one run and it gets 0.5.
INSTANTIATE_TEST_SUITE_P(
    Scheduler, TimerTiming,
    ::testing::Values(
        // One-shot with delay 0 runs in the next tick, once.
        TimerCase{"OneShotNoDelay", 0, 0, 0, kFrame, 5, {1}, kFrame},
        // One-shot with a delay: the first tick where 0.1 s is reached (six frames), once.
        TimerCase{"OneShotDelay", 0, 0, 0.1f, kFrame, 20, {6}, 0.1f},
        // "Every 7 s, no initial delay" first runs at 7 s.
        TimerCase{"IntervalNoDelay", 7, REPEAT_FOREVER, 0, 1, 15, {7, 14}, 7},
        // Delay first, then the interval; repeat 2 is three runs.
        TimerCase{"DelayThenInterval", 1, 2, 3, 1, 10, {3, 4, 5}, 3},
        // Interval 0 runs every tick.
        TimerCase{"EveryTick", 0, REPEAT_FOREVER, 0, kFrame, 3, {1, 2, 3}, kFrame},
        // Catch-up: one run per tick with the real elapsed time, never a burst.
        TimerCase{"OneRunPerTick", 0.1f, REPEAT_FOREVER, 0, 0.5f, 3, {1, 2, 3}, 0.5f},
        // repeat 3 is four runs.
        TimerCase{"RepeatCount", 0, 3, 0, kFrame, 10, {1, 2, 3, 4}, kFrame},
        // A tick of dt 0 (after a restart) does not make a 0.1 s timer due.
        TimerCase{"ZeroDtTick", 0.1f, 0, 0, 0, 3, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, ReschedulingKeepsTheClockAndOnlySetsTheInterval) {
    std::vector<int> ran;
    auto fn = [&](float) { ran.push_back(tick()); };
    sched->schedule(fn, &targetA, 4, REPEAT_FOREVER, 0, false, "k");
    ticks(3, 1);
    // Delay and repeat are ignored: still forever, no delay; 3 s already count towards the new interval.
    sched->schedule(fn, &targetA, 5, 0, 100, false, "k");
    ticks(9, 1);
    // The 3 s already counted plus 2 more reach 5. A clock that started over would give 8 first,
    // an honoured delay of 100 would give no run in these 12 ticks, and an honoured repeat of 0
    // would end the list at 5.
    EXPECT_EQ(ran, (std::vector<int>{5, 10}));
}

// The second call finds the job with the same target and key and only sets its interval, so the
// two requests merge into one run.
TEST_F(SchedulerTest, TwoSchedulesInOneFrameGiveOneDelivery) {
    int runs = 0;
    auto fn = [&](float) { ++runs; };
    sched->schedule(fn, &targetA, 0, 0, 0, false, "answer");
    sched->schedule(fn, &targetA, 0, 0, 0, false, "answer");
    ticks(3, kFrame);
    EXPECT_EQ(runs, 1);
}

// A job is identified by target and key together, so the second call must not be taken as a
// re-schedule of the first.
TEST_F(SchedulerTest, SameKeyOnAnotherTargetIsAnotherJob) {
    int a = 0, b = 0;
    sched->schedule([&](float) { ++a; }, &targetA, 0, 0, 0, false, "k");
    sched->schedule([&](float) { ++b; }, &targetB, 0, 0, 0, false, "k");
    ticks(1, kFrame);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

// Both jobs are made in tick 1 and must wait for tick 2, including the timer, although timers are
// still being run when it is added. The one-shot timer then runs once, while the update goes on
// and shows up again in tick 3.
TEST_F(SchedulerTest, JobsMadeDuringATickFirstRunInTheNext) {
    std::vector<std::string> log;
    sched->schedule(
        [&](float) {
            log.push_back("a" + std::to_string(tick()));
            sched->schedule([&](float) { log.push_back("timer" + std::to_string(tick())); }, &targetB, 0, 0,
                            0, false, "made");
            sched->scheduleUpdate(&targetC, -100, false,
                                  [&](float) { log.push_back("update" + std::to_string(tick())); });
        },
        &targetA, 0, 0, 0, false, "maker");
    ticks(3, kFrame);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "update2", "timer2", "update3"}));
}

// Posted functions run at the start of tick 1, before the timers. Even so, a job they add waits
// for tick 2, the same rule as for jobs added by other jobs.
TEST_F(SchedulerTest, JobScheduledFromAPostedFunctionRunsInTheNextTick) {
    std::vector<int> ran;
    sched->post(
        [&] { sched->schedule([&](float) { ran.push_back(tick()); }, &targetA, 0, 0, 0, false, "p"); });
    ticks(3, kFrame);
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

// Covers a timer that removes itself and a timer removed by an update. Both repeat forever, so any
// further run can only come from a failed unschedule.
TEST_F(SchedulerTest, UnscheduledJobNeverRunsAgainNotEvenLaterInTheSameTick) {
    int self = 0, later = 0, update = 0;
    sched->scheduleUpdate(&targetC, 0, false, [&](float) {
        ++update;
        if (tick() == 2) sched->unschedule("later", &targetB);  // updates run before timers
    });
    sched->schedule(
        [&](float) {
            ++self;
            sched->unschedule("self", &targetA);
        },
        &targetA, 0, REPEAT_FOREVER, 0, false, "self");
    sched->schedule([&](float) { ++later; }, &targetB, 0, REPEAT_FOREVER, 0, false, "later");
    ticks(1, kFrame);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(later, 1);
    // Tick 2 begins with the update, which removes the later timer before the timers get their
    // turn. Its count therefore stays at 1, while the update goes on to 1 + 3 = 4 runs.
    ticks(3, kFrame);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(later, 1);  // unscheduled by the update of tick 2, before its own turn
    EXPECT_EQ(update, 4);
    EXPECT_FALSE(sched->isScheduled("self", &targetA));
    EXPECT_FALSE(sched->isScheduled("later", &targetB));
}

// Both timers are due in tick 1 and run in scheduling order. The second must be checked again at
// its turn, because being due when the tick began is no longer enough.
TEST_F(SchedulerTest, EarlierTimerUnschedulesALaterOneInTheSameTick) {
    int later = 0;
    sched->schedule([&](float) { sched->unschedule("later", &targetB); }, &targetA, 0, 0, 0, false, "first");
    sched->schedule([&](float) { ++later; }, &targetB, 0, 0, 0, false, "later");
    ticks(2, kFrame);
    EXPECT_EQ(later, 0);
}

// Priority -1 runs before priority 1, so the removal happens in tick 1 before the second update
// has had its turn.
TEST_F(SchedulerTest, UpdateUnschedulingALaterUpdateStopsIt) {
    int second = 0;
    sched->scheduleUpdate(&targetA, -1, false, [&](float) { sched->unscheduleUpdate(&targetB); });
    sched->scheduleUpdate(&targetB, 1, false, [&](float) { ++second; });
    ticks(2, kFrame);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(sched->isUpdateScheduled(&targetB));
}

TEST_F(SchedulerTest, UnscheduleAndScheduleAgainInsideItsCallableIsANewJob) {
    std::vector<int> ran;
    // A named std::function, not auto, because the callable has to pass itself to schedule(). It
    // is captured by reference and so must outlive the last tick.
    std::function<void(float)> fn = [&](float) {
        ran.push_back(tick());
        sched->unschedule("cam", &targetA);
        // The size is read after the push, so the third run no longer schedules and the job ends
        // there.
        if (ran.size() < 3) sched->schedule(fn, &targetA, 2, REPEAT_FOREVER, 0, false, "cam");
    };
    sched->schedule(fn, &targetA, 0, REPEAT_FOREVER, 0, false, "cam");
    ticks(8, 1);
    // Fresh clock each time: runs at 1, then 2 s later (3), then 2 s later (5).
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 5}));
}

// Unlike the test above, the job is not unscheduled first, so this is a change to the running job.
// The REPEAT_FOREVER passed each time is ignored, and twelve ticks are enough to show that no
// fourth run follows in tick 10.
TEST_F(SchedulerTest, ReschedulingItselfInsideItsCallableKeepsTheJob) {
    std::vector<int> ran;
    std::function<void(float)> fn = [&](float) {
        ran.push_back(tick());
        sched->schedule(fn, &targetA, 3, REPEAT_FOREVER, 0, false, "k");
    };
    sched->schedule(fn, &targetA, 1, 2, 0, false, "k");
    ticks(12, 1);
    // Interval becomes 3 after the first run; repeat 2 (three runs) still holds.
    EXPECT_EQ(ran, (std::vector<int>{1, 4, 7}));
}

// Lower priorities run first, negative ones before zero. Equal priorities keep the order of
// registration, so m3a comes before m3b although others were registered between them. Only the
// addresses of t are used, as five distinct targets.
TEST_F(SchedulerTest, UpdatesRunByPriorityThenRegistrationOrder) {
    std::vector<std::string> order;
    int t[5];
    sched->scheduleUpdate(&t[0], 5, false, [&](float) { order.push_back("p5"); });
    sched->scheduleUpdate(&t[1], -3, false, [&](float) { order.push_back("m3a"); });
    sched->scheduleUpdate(&t[2], 0, false, [&](float) { order.push_back("z-a"); });
    sched->scheduleUpdate(&t[3], 0, false, [&](float) { order.push_back("z-b"); });
    sched->scheduleUpdate(&t[4], -3, false, [&](float) { order.push_back("m3b"); });
    ticks(1, kFrame);
    EXPECT_EQ(order, (std::vector<std::string>{"m3a", "m3b", "z-a", "z-b", "p5"}));
}

// A target has one update. If the second call changed the priority to -10, the first target would
// run before b; if it replaced the callable, the log would show a2.
TEST_F(SchedulerTest, SecondScheduleUpdateChangesNothing) {
    std::vector<std::string> order;
    sched->scheduleUpdate(&targetA, 10, false, [&](float) { order.push_back("a"); });
    sched->scheduleUpdate(&targetB, 0, false, [&](float) { order.push_back("b"); });
    sched->scheduleUpdate(&targetA, -10, false, [&](float) { order.push_back("a2"); });
    ticks(1, kFrame);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
}

// Within a tick the order is posted functions, updates, then timers, however late each was added.
// Even an update of priority 100 precedes the timers. t1 belongs to targetB and t2 to targetA, so
// the timers follow scheduling order, not target order.
TEST_F(SchedulerTest, TimersRunAfterUpdatesInSchedulingOrder) {
    std::vector<std::string> order;
    sched->schedule([&](float) { order.push_back("t1"); }, &targetB, 0, 0, 0, false, "x");
    sched->schedule([&](float) { order.push_back("t2"); }, &targetA, 0, 0, 0, false, "x");
    sched->scheduleUpdate(&targetC, 100, false, [&](float) { order.push_back("u"); });
    sched->post([&] { order.push_back("posted"); });
    ticks(1, kFrame);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "u", "t1", "t2"}));
}

// Pausing a target stops its timers and its update alike. If the five paused seconds counted, the
// timer would run in tick 7 right after resuming; with only 0.5 + 0.4 + 0.1 counted it is due in
// tick 8.
TEST_F(SchedulerTest, PausedJobsAccumulateNothing) {
    std::vector<int> ran;
    int updates = 0;
    sched->schedule([&](float) { ran.push_back(tick()); }, &targetA, 1, REPEAT_FOREVER, 0, false, "k");
    sched->scheduleUpdate(&targetA, 0, false, [&](float) { ++updates; });
    sched->update(0.5f);  // tick 1: half way
    sched->pauseTarget(&targetA);
    EXPECT_TRUE(sched->isTargetPaused(&targetA));
    ticks(5, 1);  // ticks 2-6: nothing
    sched->resumeTarget(&targetA);
    EXPECT_FALSE(sched->isTargetPaused(&targetA));
    sched->update(0.4f);  // tick 7: 0.9 s
    sched->update(0.1f);  // tick 8: 1.0 s
    EXPECT_EQ(ran, (std::vector<int>{8}));
    // Ticks 1, 7 and 8.
    EXPECT_EQ(updates, 3);
}

// The paused flag holds back a one-shot without using it up: three ticks pass, and after the
// resume it still has its single run.
TEST_F(SchedulerTest, JobScheduledPausedWaitsForResume) {
    int runs = 0;
    sched->schedule([&](float) { ++runs; }, &targetA, 0, 0, 0, true, "k");
    ticks(3, kFrame);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(sched->isTargetPaused(&targetA));
    sched->resumeTarget(&targetA);
    ticks(1, kFrame);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(sched->isTargetPaused(&targetB));  // no jobs: not paused
}

// The timer removes every job of its own target while it is itself running. The update has already
// run in tick 1, since updates come first, but timer two is due later in that tick and must be
// skipped. The other target keeps its three runs.
TEST_F(SchedulerTest, UnscheduleAllForTargetFromItsOwnTimer) {
    int a1 = 0, a2 = 0, b = 0, upd = 0;
    sched->scheduleUpdate(&targetA, 0, false, [&](float) { ++upd; });
    sched->schedule(
        [&](float) {
            ++a1;
            sched->unscheduleAllForTarget(&targetA);
        },
        &targetA, 0, REPEAT_FOREVER, 0, false, "one");
    sched->schedule([&](float) { ++a2; }, &targetA, 0, REPEAT_FOREVER, 0, false, "two");
    sched->schedule([&](float) { ++b; }, &targetB, 0, REPEAT_FOREVER, 0, false, "other");
    ticks(3, kFrame);
    EXPECT_EQ(a1, 1);
    EXPECT_EQ(a2, 0);
    EXPECT_EQ(upd, 1);
    EXPECT_EQ(b, 3);
    EXPECT_FALSE(sched->isUpdateScheduled(&targetA));
}

// The update empties the scheduler while it is being ticked, itself included. The timer is due in
// the same tick but comes after the updates, so it never gets a turn.
TEST_F(SchedulerTest, UnscheduleAllFromACallableStopsEverything) {
    int later = 0, upd = 0;
    sched->scheduleUpdate(&targetA, 0, false, [&](float) {
        ++upd;
        sched->unscheduleAll();
    });
    sched->schedule([&](float) { ++later; }, &targetB, 0, REPEAT_FOREVER, 0, false, "k");
    ticks(3, kFrame);
    EXPECT_EQ(upd, 1);
    EXPECT_EQ(later, 0);
}

// Target for the member-function timers. It counts the runs of each method apart, and keeps the
// last time passed in.
struct Owner : Ref {
    void tick(float dt) {
        ++runs;
        last = dt;
    }
    void other(float) { ++others; }
    int runs = 0, others = 0;
    float last = 0;
};

// The two methods on one object are two jobs, told apart by the member alone, as these calls pass
// no key string.
TEST_F(SchedulerTest, MemberTimersAreKeyedByTheMember) {
    Owner* o = new Owner();
    sched->schedule(ENG_SCHEDULE_SELECTOR(Owner::tick), o, 2, REPEAT_FOREVER, 0, false);
    sched->schedule(ENG_SCHEDULE_SELECTOR(Owner::other), o, 0, 1, 0, false);
    EXPECT_TRUE(sched->isScheduled(ENG_SCHEDULE_SELECTOR(Owner::tick), o));
    ticks(1, 1);
    // This overload takes only interval and paused flag. The timer becomes due at 3 s in total, so
    // it runs in tick 3 and receives 3; tick 4 then adds just one second towards the next run.
    sched->schedule(ENG_SCHEDULE_SELECTOR(Owner::tick), o, 3, false);  // keeps the 1 s already counted
    ticks(3, 1);
    EXPECT_EQ(o->runs, 1);
    EXPECT_FLOAT_EQ(o->last, 3);
    // Interval 0 with repeat 1 gives two runs, in ticks 1 and 2. After that the job is gone
    // without an unschedule, which the next check confirms.
    EXPECT_EQ(o->others, 2);
    EXPECT_FALSE(sched->isScheduled(ENG_SCHEDULE_SELECTOR(Owner::other), o));
    sched->unschedule(ENG_SCHEDULE_SELECTOR(Owner::tick), o);
    ticks(5, 1);
    EXPECT_EQ(o->runs, 1);
    o->release();
}

// The scale is applied before jobs get their time: 0.25 s at scale 2 arrives as 0.5.
TEST_F(SchedulerTest, TimeScaleScalesTheTimeEveryoneSees) {
    float seen = 0;
    sched->scheduleUpdate(&targetA, 0, false, [&](float dt) { seen = dt; });
    sched->setTimeScale(2);
    sched->update(0.25f);
    EXPECT_FLOAT_EQ(seen, 0.5f);
}

TEST_F(SchedulerTest, PostedFunctionsRunAtTheNextTickInOrderFromAnyThread) {
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // t and i are copied because the posted function runs long after the loop has moved
            // on. seen can be shared without a lock, as it is only changed when the functions run
            // in update() on the test's thread.
            for (int i = 0; i < kEach; ++i) sched->post([&seen, t, i] { seen[t].push_back(i); });
        });
    for (auto& th : threads) th.join();
    std::vector<int> expect(kEach);
    for (int i = 0; i < kEach; ++i) expect[i] = i;
    // post() only queues: even after all threads have ended, nothing has run yet.
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(seen[t].empty());
    sched->update(kFrame);
    // Order is only promised within one thread, so each thread's numbers are compared on their
    // own.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], expect);
}

// The inner function is posted while tick 1 is working through the posted ones and must not join
// that round. Otherwise a function that posts itself again could keep a tick from ending.
TEST_F(SchedulerTest, FunctionPostedByAPostedFunctionWaitsForTheNextTick) {
    std::vector<int> ran;
    sched->post([&] {
        ran.push_back(tick());
        sched->post([&] { ran.push_back(tick()); });
    });
    ticks(3, kFrame);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(SchedulerTest, PostingWhileTickingFromAnotherThreadLosesNothing) {
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    // A plain int is enough, since posted functions add to it on the ticking thread and not on the
    // worker that posts them.
    int ran = 0;
    std::thread worker([&] {
        while (!stop) {
            sched->post([&ran] { ++ran; });
            ++posted;
        }
    });
    for (int i = 0; i < 200; ++i) sched->update(kFrame);
    stop = true;
    // The join has to come before the last update. After it no more posts can arrive, so that
    // update runs whatever is still queued and the two counts can be compared exactly.
    worker.join();
    sched->update(kFrame);
    EXPECT_EQ(ran, posted.load());
}

TEST_F(SchedulerTest, BadArgumentsAreRefusedWithALogLine) {
    // Drops earlier lines, so that the count below covers just these calls, one refusal for each.
    LogCapture::clear();
    sched->schedule(SchedulerFunc(), &targetA, 0, 0, 0, false, "k");
    sched->schedule([](float) {}, nullptr, 0, 0, 0, false, "k");
    sched->schedule([](float) {}, &targetA, 0, 0, 0, false, "");
    sched->scheduleUpdate(nullptr, 0, false, [](float) {});
    EXPECT_EQ(LogCapture::count("refused", "engine"), 4u);
    EXPECT_FALSE(sched->isScheduled("k", &targetA));
    ticks(1, kFrame);  // nothing to run, nothing crashes
}

}  // namespace

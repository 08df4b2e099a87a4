// The timeline action on the action manager: playing by name and range, loops, pauses, speed, frame events,
// copies, the finish test and binding to descendants.
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/timeline/TimelineFixture.h"

using namespace eng;
using tltest::eventFrame;
using tltest::kFrame;
using tltest::posFrame;
using tltest::Seen;
using tltest::TimelineTest;

namespace {

// Tag 7 moves 0 -> 200 on x over frames 0..20, then 0 -> 100 on y up to frame 40.
TimelineAction* walker(int duration = 60) {
    TimelineAction* a = TimelineAction::create();
    a->setDurationFrames(duration);
    // Moves 10 per frame on x up to frame 20, then 5 per frame on y, so frame 10 is (100, 0) and
    // frame 30 is (200, 50). The last key frame is at 40 while the default duration is 60, so the
    // last 20 frames hold (200, 100).
    a->addTimeline(tltest::timeline(7, {posFrame(0, 0, 0), posFrame(20, 200, 0), posFrame(40, 200, 100)}));
    // The two ranges share frame 20: a range's end frame is itself shown, as the first test
    // checks.
    a->addRange({"walk", 10, 20});
    a->addRange({"climb", 20, 40});
    return a;
}

// Runs one walker action on the root, where it finds the child with tag 7. Each test starts the
// action itself, because what happens between runAction and the first step is part of what is
// tested.
class PlayTest : public TimelineTest {
protected:
    void SetUp() override {
        // The base goes first because child() hangs the new node on root.
        TimelineTest::SetUp();
        node = child(7);
        action = walker();
        action->retain();  // kept for checks after it leaves the node
    }
    void TearDown() override {
        // Balances the retain in SetUp, which is what lets tests read the action, or run it again,
        // after the root has dropped it.
        action->release();
        TimelineTest::TearDown();
    }
    Node* node = nullptr;
    TimelineAction* action = nullptr;
};

// The first step after play() shows the start frame without advancing. From frame 10, nine more
// steps therefore give frame 19 (x = 190), and the tenth reaches the end frame 20, stops the
// action and takes it off the node.
TEST_F(PlayTest, PlayByNameRunsTheRangeAndStopsAtItsEnd) {
    root->runAction(action);
    // Has to come before the first step: an action that has not been played counts as done and
    // would be removed in that step.
    action->play("walk", false);
    EXPECT_TRUE(action->isPlaying());
    step(kFrame);  // the start frame
    EXPECT_EQ(action->getCurrentFrame(), 10);
    EXPECT_EQ(node->getPosition(), Vec2(100, 0));
    step(kFrame, 9);
    EXPECT_EQ(action->getCurrentFrame(), 19);
    EXPECT_FLOAT_EQ(node->getPositionX(), 190);
    EXPECT_EQ(root->getNumberOfRunningActions(), 1);
    step(kFrame);
    EXPECT_EQ(action->getCurrentFrame(), 20);
    EXPECT_EQ(node->getPosition(), Vec2(200, 0));
    EXPECT_FALSE(action->isPlaying());
    EXPECT_TRUE(action->isDone());
    EXPECT_EQ(root->getNumberOfRunningActions(), 0);  // removed in its finishing step
}

TEST_F(PlayTest, UnknownNameStartsNothing) {
    // A point that is not on the walker's path, so any key frame applied by mistake would show up
    // in the check below.
    node->setPosition(5, 5);
    root->runAction(action);
    // Asks for a loop on purpose: a looping action is not done, so its removal below also proves
    // that no range was started.
    action->play("fly", true);
    EXPECT_FALSE(action->isPlaying());
    EXPECT_TRUE(LogCapture::contains("fly", "engine"));
    step(kFrame, 3);
    EXPECT_EQ(node->getPosition(), Vec2(5, 5));
    EXPECT_EQ(root->getNumberOfRunningActions(), 0);  // a fresh action finishes at once
}

TEST_F(PlayTest, AllAnimationsNamePlaysEveryFrame) {
    root->runAction(action);
    action->play(TimelineAction::kAllAnimations, false);
    // The range runs to the duration, 60, and not to the last key frame at 40.
    EXPECT_EQ(action->getStartFrame(), 0);
    EXPECT_EQ(action->getEndFrame(), 60);
}

TEST_F(PlayTest, PlayByRangeAndToTheDuration) {
    root->runAction(action);
    action->gotoFrameAndPlay(20, 40, false);
    step(kFrame);
    EXPECT_EQ(node->getPosition(), Vec2(200, 0));
    // Ten steps after the start frame reach frame 30, halfway between the keys at 20 and 40, so y
    // is half of 100.
    step(kFrame, 10);
    EXPECT_EQ(node->getPosition(), Vec2(200, 50));
    step(kFrame, 10);
    EXPECT_EQ(node->getPosition(), Vec2(200, 100));
    EXPECT_FALSE(action->isPlaying());

    root->runAction(action);  // a finished action runs again
    // Without an end argument the range runs to the duration. The node still stands at (200, 100)
    // from the first run, so (200, 50) after one step shows that frame 30 was applied.
    action->gotoFrameAndPlay(30, false);
    EXPECT_EQ(action->getEndFrame(), 60);
    step(kFrame);
    EXPECT_EQ(node->getPosition(), Vec2(200, 50));
}

TEST_F(PlayTest, BadRangesAreClampedWithALogLine) {
    root->runAction(action);
    // A negative start is raised to 0. The call right after it replaces this range before any step
    // has run.
    action->gotoFrameAndPlay(-5, 10, false);
    EXPECT_EQ(action->getStartFrame(), 0);
    // An end before the start is raised to the start, which leaves the single frame 30.
    action->gotoFrameAndPlay(30, 10, false);
    EXPECT_EQ(action->getStartFrame(), 30);
    EXPECT_EQ(action->getEndFrame(), 30);
    // One line for each of the two bad calls.
    EXPECT_EQ(LogCapture::count("TimelineAction", "engine"), 2u);
    step(kFrame);  // a one-frame range: shown, then done
    EXPECT_EQ(node->getPosition(), Vec2(200, 50));
    EXPECT_EQ(root->getNumberOfRunningActions(), 0);
}

TEST_F(PlayTest, GotoFrameAndPauseShowsTheFrameWithoutEvents) {
    // A second timeline for the same tag. It is added before runAction because the start is when
    // timelines get their nodes.
    action->addTimeline(tltest::timeline(7, {eventFrame(30, "thirty")}));
    root->runAction(action);
    listen(action);
    action->gotoFrameAndPause(30);
    EXPECT_EQ(node->getPosition(), Vec2(200, 50));  // at once, before any step
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 30);
    step(kFrame, 5);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(node->getPosition(), Vec2(200, 50));
}

// Resuming differs from playing: the paused frame is not shown a second time. Eleven steps reach
// frame 10, since the first only shows frame 0, but after resume() ten steps are enough to get
// from 10 to 20.
TEST_F(PlayTest, PauseHoldsAndResumeGoesOn) {
    root->runAction(action);
    action->gotoFrameAndPlay(0, 40, false);
    step(kFrame, 11);
    EXPECT_EQ(action->getCurrentFrame(), 10);
    action->pause();
    step(kFrame, 10);
    EXPECT_EQ(action->getCurrentFrame(), 10);
    EXPECT_EQ(node->getPosition(), Vec2(100, 0));
    EXPECT_EQ(root->getNumberOfRunningActions(), 1);  // paused mid-range is not done
    action->resume();
    step(kFrame, 10);
    EXPECT_EQ(action->getCurrentFrame(), 20);
    EXPECT_EQ(node->getPosition(), Vec2(200, 0));
}

TEST_F(PlayTest, ResumePastTheEndPlaysOnToTheDuration) {
    root->runAction(action);
    action->gotoFrameAndPlay(0, 10, false);
    // Frame 30 lies beyond the range's end of 10. Resuming with that end would leave nothing to
    // play, so resume() moves the end to the duration.
    action->gotoFrameAndPause(30);
    action->resume();
    EXPECT_EQ(action->getEndFrame(), 60);
    step(kFrame, 10);  // the paused frame is shown already: every step advances
    EXPECT_EQ(action->getCurrentFrame(), 40);
    // Frame 40 is the last key frame, ten frames on from 30.
    EXPECT_EQ(node->getPosition(), Vec2(200, 100));
}

TEST_F(PlayTest, SpeedScalesTheFrameClock) {
    struct Case {
        float speed;
        int steps;
        int frame;
    };
    // Frames reached are steps times speed: 20 x 0.5 = 10, 5 x 2 = 10, 7 x 1 = 7 and 9 x 0 = 0.
    for (const Case& c : {Case{0.5f, 20, 10}, Case{2.f, 5, 10}, Case{1.f, 7, 7}, Case{0.f, 9, 0}}) {
        SCOPED_TRACE(c.speed);
        action->setTimeSpeed(c.speed);
        root->runAction(action);
        action->gotoFrameAndPlay(0, 40, false);
        // Kept apart from the counted steps because this one shows frame 0 whatever the speed.
        step(kFrame);
        step(kFrame, c.steps);
        EXPECT_EQ(action->getCurrentFrame(), c.frame);
        // Holds because no case goes past frame 20, up to where x grows by 10 per frame.
        EXPECT_FLOAT_EQ(node->getPositionX(), 10.f * c.frame);
        // Takes the action off the root so that the next case can run the same object again.
        root->stopAllActions();
    }
    // A negative speed becomes 0 and is logged; the timeline does not run backwards.
    action->setTimeSpeed(-1);
    EXPECT_EQ(action->getTimeSpeed(), 0);
    EXPECT_TRUE(LogCapture::contains("speed", "engine"));
}

// ---- frame events ----

class EventTest : public TimelineTest {
protected:
    void SetUp() override {
        TimelineTest::SetUp();
        node = child(1);
        action = TimelineAction::create();
        action->setDurationFrames(60);
        // One unit of x per frame, so the x recorded with an event tells which frame the node was
        // showing when the listener ran.
        action->addTimeline(tltest::timeline(1, {posFrame(0, 0, 0), posFrame(60, 60, 0)}));
    }
    // Puts the given events on a new timeline of their own, also tagged 1. The pairs may come in
    // any order because addFrame sorts by index and keeps equal indexes in arrival order.
    void events(std::initializer_list<std::pair<int, const char*>> list) {
        Timeline* t = Timeline::create();
        t->setActionTag(1);
        for (const auto& e : list) t->addFrame(eventFrame(e.first, e.second));
        action->addTimeline(t);
    }
    Node* node = nullptr;
    TimelineAction* action = nullptr;
};

// A long step is played frame by frame, not as one jump. Each event is heard with the current
// frame and the node's x at the event's own index, e.g. e2 and e2b both at frame 2 with x = 2. The
// 60 frames are cut off at the end frame 40, so e50 stays silent.
TEST_F(EventTest, LongStepEntersEveryFrameInOrderWithTheNodesThere) {
    events({{0, "e0"}, {3, "e3"}, {1, "e1"}, {2, "e2"}, {2, "e2b"}, {50, "e50"}});
    root->runAction(action);
    listen(action, node);
    action->gotoFrameAndPlay(0, 40, false);
    step(kFrame);
    step(1.0f);  // 60 frames in one step, past the end
    EXPECT_EQ(seen,
              (std::vector<Seen>{{"e0", 0, 0}, {"e1", 1, 1}, {"e2", 2, 2}, {"e2b", 2, 2}, {"e3", 3, 3}}));
    EXPECT_EQ(node->getPositionX(), 40);  // stopped at the end frame
    EXPECT_EQ(action->getCurrentFrame(), 40);
    EXPECT_FALSE(action->isPlaying());
}

// Order goes by frame first, then by the order in which the timelines were added: at frame 4 the
// listener hears a4 before b4.
TEST_F(EventTest, EventsFromSeveralTimelinesInterleaveByFrame) {
    events({{4, "a4"}, {1, "a1"}});
    events({{2, "b2"}, {4, "b4"}});
    root->runAction(action);
    listen(action);
    action->gotoFrameAndPlay(0, 10, false);
    step(kFrame);
    step(5 * kFrame);
    EXPECT_EQ(names(), (std::vector<std::string>{"a1", "b2", "a4", "b4"}));
}

// A pass from 0 to 10 takes ten steps, not eleven: the step that reaches frame 10 enters it and
// wraps to frame 0 at once, so "end" and "start" are heard in the same step. Steps 10 and 20 both
// do this, which leaves the action at frame 0.
TEST_F(EventTest, LoopWrapsToTheStartAndNeverFinishes) {
    events({{0, "start"}, {5, "mid"}, {10, "end"}});
    root->runAction(action);
    listen(action, node);
    action->gotoFrameAndPlay(0, 10, true);
    step(kFrame);
    step(kFrame, 20);
    EXPECT_EQ(names(), (std::vector<std::string>{"start", "mid", "end", "start", "mid", "end", "start"}));
    EXPECT_EQ(action->getCurrentFrame(), 0);
    step(kFrame, 3);
    EXPECT_EQ(action->getCurrentFrame(), 3);
    EXPECT_EQ(node->getPositionX(), 3);
    EXPECT_TRUE(action->isPlaying());
    EXPECT_FALSE(action->isDone());
    EXPECT_EQ(root->getNumberOfRunningActions(), 1);
}

TEST_F(EventTest, LongStepOverSeveralLoopPassesLosesNoEvent) {
    events({{5, "m"}, {8, "n"}});
    root->runAction(action);
    listen(action);
    action->gotoFrameAndPlay(0, 10, true);
    step(kFrame);
    // With a pass of 10 frames, 36 frames are three full passes and 6 more. The last pass gets as
    // far as m at 5 but not n at 8, hence seven events and current frame 6.
    step(36 * kFrame);  // passes through frames 5, 8, 15, 18, 25, 28, 35
    EXPECT_EQ(names(), (std::vector<std::string>{"m", "n", "m", "n", "m", "n", "m"}));
    EXPECT_EQ(action->getCurrentFrame(), 6);
}

TEST_F(EventTest, SpeedTwoSkipsFramesButNoEvents) {
    Timeline* t = Timeline::create();
    t->setActionTag(1);
    // Events at 1, 3, ... 39, twenty in all. At speed 2 the steps land on 2, 4, ... 40, so each
    // event sits on a frame that is passed over and not landed on.
    for (int i = 1; i < 40; i += 2) t->addFrame(eventFrame(i, "odd"));
    action->addTimeline(t);
    action->setTimeSpeed(2);
    root->runAction(action);
    listen(action);
    action->gotoFrameAndPlay(0, 60, false);
    step(kFrame);
    step(kFrame, 20);
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(action->getCurrentFrame(), 40);
}

// Each case acts from inside the listener at frame 2 of a step that would go on to frame 5.
// Replaying, stopping and pausing abandon the rest of the step, so "three" is not heard. Clearing
// the listener silences it too. Removing the node leaves the action on the root running, so
// "three" still comes.
TEST_F(EventTest, CallbacksMayReplayStopOrRemoveDuringAStep) {
    events({{1, "one"}, {2, "two"}, {3, "three"}});
    // Lies clear of the events at 1 to 3, so playing it fires nothing more.
    action->addRange({"late", 30, 40});
    struct Case {
        const char* name;
        std::function<void()> onTwo;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"replay", [&] { action->play("late", false); }, {"one", "two"}},
        {"stop", [&] { root->stopAction(action); }, {"one", "two"}},
        {"pause", [&] { action->pause(); }, {"one", "two"}},
        {"remove the node", [&] { node->removeFromParent(); }, {"one", "two", "three"}},
        {"clear the listener", [&] { action->clearFrameEventCallback(); }, {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case that removes the node leaves it without a parent. It must be under the root
        // again before runAction, which looks for tagged nodes among the descendants.
        if (!node->getParent()) root->addChild(node);
        std::vector<std::string> got;
        action->setFrameEventCallback([&](Frame* f) {
            // The cast relies on only event frames reaching the listener; the position key frames
            // on the other timeline do not call it.
            const std::string& name = static_cast<EventFrame*>(f)->getEvent();
            got.push_back(name);
            // Runs after the name is recorded, so "two" appears in each expected list even when
            // the action taken ends the playing.
            if (name == "two") c.onTwo();
        });
        root->runAction(action);
        action->gotoFrameAndPlay(0, 10, false);
        step(kFrame);
        step(5 * kFrame);
        EXPECT_EQ(got, c.expected);
        root->stopAllActions();
    }
    // After the replay the new range starts at the next step.
    root->runAction(action);
    // Replays at the first event, "one" at frame 1, in the middle of a two-frame step. The frame
    // left over is dropped: the next step shows 30, where carrying it over would give 31.
    action->setFrameEventCallback([&](Frame*) { action->play("late", false); });
    action->gotoFrameAndPlay(0, 10, false);
    step(kFrame);
    step(2 * kFrame);
    step(kFrame);
    EXPECT_EQ(action->getCurrentFrame(), 30);
    EXPECT_EQ(node->getPositionX(), 30);
}

// ---- the finish test ----

TEST_F(TimelineTest, IsDoneRules) {
    // The actions here are not run on a node, so isDone() is judged from the playing state alone.
    struct Case {
        const char* name;
        std::function<void(TimelineAction*)> setup;
        bool done;
    };
    const Case cases[] = {
        {"never played", [](TimelineAction*) {}, true},
        {"playing", [](TimelineAction* a) { a->gotoFrameAndPlay(0, 10, false); }, false},
        {"looping", [](TimelineAction* a) { a->gotoFrameAndPlay(0, 10, true); }, false},
        {"looping and paused",
         [](TimelineAction* a) {
             // Pausing a loop does not finish it, so it stays on its node and can be resumed.
             a->gotoFrameAndPlay(0, 10, true);
             a->pause();
         },
         false},
        {"paused before the end",
         [](TimelineAction* a) {
             // Paused before frame 10 is reached, so there is still something left to play.
             a->gotoFrameAndPlay(0, 10, false);
             a->pause();
         },
         false},
        {"paused at or past the end",
         [](TimelineAction* a) {
             // The end stays at 10 from this call, and pausing at 12 puts the current frame beyond
             // it. A paused action with nothing left to play is done.
             a->gotoFrameAndPlay(0, 10, false);
             a->gotoFrameAndPause(12);
         },
         true},
        {"unknown name", [](TimelineAction* a) { a->play("nothing", false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineAction* a = TimelineAction::create();
        a->setDurationFrames(20);
        c.setup(a);
        EXPECT_EQ(a->isDone(), c.done);
    }
}

// ---- copies ----

TEST_F(TimelineTest, CloneCopiesTimelinesFramesAndRangesButNotTargetOrListener) {
    Node* n3 = child(3);
    TimelineAction* a = TimelineAction::create();
    a->setDurationFrames(50);
    a->setTimeSpeed(0.5f);
    // Tags are added as 3, 1, 3 so that the copy's ascending order can be told from the order of
    // adding.
    a->addTimeline(tltest::timeline(3, {posFrame(0, 0, 0), posFrame(10, 10, 0)}));
    a->addTimeline(tltest::timeline(1, {eventFrame(1, "hit")}));
    a->addTimeline(tltest::timeline(3, {eventFrame(2, "three")}));
    a->addRange({"a", 0, 10});
    a->addRange({"b", 5, 50});
    int heard = 0;
    a->setFrameEventCallback([&](Frame*) { ++heard; });
    // The original has a target, a listener and a range in play when it is copied, so each of
    // these would show in the copy if it were carried over. No step runs before the clone, so
    // heard is still 0.
    root->runAction(a);
    a->gotoFrameAndPlay(0, false);

    TimelineAction* c = a->clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getDurationFrames(), 50);
    EXPECT_EQ(c->getTimeSpeed(), 0.5f);
    EXPECT_EQ(c->getTarget(), nullptr);
    EXPECT_FALSE(c->isPlaying());
    ASSERT_EQ(c->getTimelines().size(), 3u);
    // Ascending tags, each tag's timelines in their order.
    EXPECT_EQ(c->getTimelines()[0]->getActionTag(), 1);
    EXPECT_EQ(c->getTimelines()[1]->getActionTag(), 3);
    EXPECT_EQ(c->getTimelines()[2]->getActionTag(), 3);
    EXPECT_EQ(c->getTimelines(3).size(), 2u);
    for (Timeline* t : c->getTimelines()) {
        // A copied timeline must name the copy as its owner, and it has no node until the copy is
        // started.
        EXPECT_EQ(t->getActionTimeline(), c);
        EXPECT_EQ(t->getNode(), nullptr);
        // Compares every frame of the copy with every frame of the original: none may be shared,
        // since a frame belongs to one timeline.
        for (Timeline* orig : a->getTimelines())
            for (Frame* f : t->getFrames())
                for (Frame* of : orig->getFrames()) EXPECT_NE(f, of);
    }
    ASSERT_EQ(c->getRanges().size(), 2u);
    ASSERT_NE(c->getRange("b"), nullptr);
    EXPECT_EQ(c->getRange("b")->startIndex, 5);
    EXPECT_EQ(c->getRange("b")->endIndex, 50);

    // The copy runs on its own: bound at its start, deaf to the original's listener.
    root->stopAllActions();
    // n3 carries tag 3 itself, but the start searches below the target and not the target itself.
    n3->runAction(c);  // no descendants: nothing bound
    EXPECT_EQ(c->getTimelines(3)[0]->getNode(), nullptr);
    n3->stopAllActions();
    root->runAction(c);
    EXPECT_EQ(c->getTimelines(3)[0]->getNode(), n3);
    c->gotoFrameAndPlay(0, false);
    step(kFrame);
    // Half a second is 30 frames, or 15 at the copied speed of 0.5. That passes both events and
    // the key frame at 10, so a shared listener would have raised heard, and x holds at 10.
    step(0.5f);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(n3->getPositionX(), 10);
    EXPECT_EQ(a->getTimelines(3)[0]->getNode(), n3);  // the original keeps its own binding
}

TEST_F(TimelineTest, TimelinesAndRangesBookkeeping) {
    TimelineAction* a = TimelineAction::create();
    TimelineAction* b = TimelineAction::create();
    Timeline* t = tltest::timeline(4, {});
    a->addTimeline(t);
    a->addTimeline(t);  // once only
    // A timeline has one owner at a time. It must be removed from a, as below, before b accepts
    // it.
    b->addTimeline(t);  // refused: it belongs to a
    EXPECT_EQ(a->getTimelines().size(), 1u);
    EXPECT_TRUE(b->getTimelines().empty());
    EXPECT_TRUE(LogCapture::contains("another action", "engine"));
    a->removeTimeline(t);
    EXPECT_TRUE(a->getTimelines().empty());
    EXPECT_TRUE(a->getTimelines(4).empty());
    // Removing a tag's last timeline also drops the tag's entry, so no empty list stays behind in
    // the map.
    EXPECT_TRUE(a->getTimelinesByTag().empty());
    b->addTimeline(t);
    EXPECT_EQ(b->getTimelines(4).size(), 1u);

    a->addRange({"x", 1, 2});
    a->addRange({"x", 3, 4});  // replaces
    EXPECT_EQ(a->getRanges().size(), 1u);
    EXPECT_EQ(a->getRange("x")->startIndex, 3);
    EXPECT_TRUE(a->hasRange("x"));
    a->removeRange("x");
    EXPECT_FALSE(a->hasRange("x"));
    EXPECT_EQ(a->getRange("x"), nullptr);
}

// ---- binding ----

TEST_F(TimelineTest, StartBindsDescendantsByUserDataLastInPreOrderWins) {
    //  root(2) -> A(1) -> B(2) -> C(1)
    //          -> D(0) -> E(2)
    tltest::setActionTag(root, 2);
    Node* a = child(1);
    Node* b = child(2, a);
    Node* c = child(1, b);
    // Tag 0 is stored as a null pointer, the same as no user data, so a timeline with tag 0 finds
    // no node.
    Node* d = child(0);
    Node* e = child(2, d);
    (void)c;
    TimelineAction* act = TimelineAction::create();
    act->setDurationFrames(10);
    Timeline* t1 = tltest::timeline(1, {posFrame(0, 1, 1)});
    Timeline* t2a = tltest::timeline(2, {posFrame(0, 2, 2)});
    // Has no frames but must be bound all the same: every timeline of a tag gets the node.
    Timeline* t2b = tltest::timeline(2, {});
    Timeline* t0 = tltest::timeline(0, {posFrame(0, 9, 9)});
    Timeline* t5 = tltest::timeline(5, {posFrame(0, 5, 5)});
    for (Timeline* t : {t1, t2a, t2b, t0, t5}) act->addTimeline(t);
    root->runAction(act);
    EXPECT_EQ(act->getTarget(), root);
    // Pre-order visits A, B, C, D, E. Tag 1 is met at A and then C, tag 2 at B and then E, and the
    // later node replaces the earlier one.
    EXPECT_EQ(t1->getNode(), c);
    EXPECT_EQ(t2a->getNode(), e);
    EXPECT_EQ(t2b->getNode(), e);
    EXPECT_EQ(t0->getNode(), nullptr);
    EXPECT_EQ(t5->getNode(), nullptr);
    // The timelines for tags 0 and 5 play along without a node and move nothing.
    act->gotoFrameAndPlay(0, false);
    step(kFrame);
    EXPECT_EQ(c->getPosition(), Vec2(1, 1));
    EXPECT_EQ(e->getPosition(), Vec2(2, 2));
    EXPECT_EQ(b->getPosition(), Vec2::ZERO);
    EXPECT_EQ(root->getPosition(), Vec2::ZERO);
    EXPECT_EQ(d->getPosition(), Vec2::ZERO);
}

TEST_F(TimelineTest, HoldingDoesNotFightCodeThatMovesTheNode) {
    Node* n = child(1);
    TimelineAction* a = TimelineAction::create();
    a->setDurationFrames(60);
    a->addTimeline(tltest::timeline(1, {posFrame(0, 0, 0), posFrame(10, 100, 0)}));
    root->runAction(a);
    a->gotoFrameAndPlay(0, true);
    // One step shows frame 0 and five more reach frame 5, halfway through the tween.
    step(kFrame, 6);
    n->setPosition(-1, -1);  // during the tween the timeline wins again next step
    step(kFrame);
    // Frame 6 of 10 on the way to 100.
    EXPECT_FLOAT_EQ(n->getPositionX(), 60);
    // Reaches frame 16, past the last key frame at 10, where the timeline has nothing new to
    // write.
    step(kFrame, 10);
    n->setPosition(-1, -1);  // held after the last key frame: left alone
    step(kFrame, 10);
    EXPECT_EQ(n->getPosition(), Vec2(-1, -1));
    // From frame 26, 45 steps make 71, which wraps at 60 to frame 11. The key frame at 10 was
    // entered on the way, and that puts x back to 100.
    step(kFrame, 45);  // a new loop pass shows the key frames again
    EXPECT_EQ(a->getCurrentFrame(), 11);
    EXPECT_EQ(n->getPosition(), Vec2(100, 0));
}

// ---- subclassing: the inner-action hook and the overridable copy, finish test and binding ----

class RecordingInnerFrame : public InnerActionFrame {
public:
    struct Call {
        int index, current;
        Frame* next;
    };
    // The vector belongs to the caller and must outlive any frame that may still be entered.
    static RecordingInnerFrame* create(std::vector<Call>* calls) {
        auto* f = new RecordingInnerFrame();
        f->autorelease();
        f->calls = calls;
        return f;
    }
    void onEnter(Frame* next, int current) override {
        InnerActionFrame::onEnter(next, current);
        // Keeps the frame's own index beside the current frame passed in, so a test can see
        // whether the two agree within a long step.
        calls->push_back({getFrameIndex(), current, next});
    }
    // Needed for a cloned timeline to go on recording: the copy has this type and writes to the
    // same vector. The common and the inner-action properties are copied by separate calls, and
    // both are required.
    Frame* clone() const override {
        RecordingInnerFrame* f = create(calls);
        f->cloneProperties(this);
        f->cloneInnerProperties(this);
        return f;
    }
    std::vector<Call>* calls = nullptr;
};

// Plays a clone, so the calls come from copied frames. One step covers 20 frames, yet each hook is
// given its own index, 5 and then 12, as the current frame. The next frame is the copy's own
// neighbour, and null for the last one.
TEST_F(TimelineTest, InnerActionHookSeesEachFrameAtItsOwnIndex) {
    Node* n = child(1);
    n->setPosition(3, 3);
    std::vector<RecordingInnerFrame::Call> calls;
    RecordingInnerFrame* f5 = RecordingInnerFrame::create(&calls);
    f5->setFrameIndex(5);
    f5->setInnerActionType(InnerActionFrame::SingleFrame);
    f5->setSingleFrameIndex(4);
    f5->setAnimationName("inner");
    f5->setEnterWithName(true);
    RecordingInnerFrame* f12 = RecordingInnerFrame::create(&calls);
    f12->setFrameIndex(12);
    TimelineAction* a = TimelineAction::create();
    a->setDurationFrames(20);
    a->addTimeline(tltest::timeline(1, {f5, f12}));

    TimelineAction* c = a->clone();
    root->runAction(c);
    c->gotoFrameAndPlay(0, false);
    step(kFrame);
    step(20 * kFrame);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].index, 5);
    EXPECT_EQ(calls[0].current, 5);
    EXPECT_EQ(calls[0].next, c->getTimelines()[0]->getFrames()[1]);
    EXPECT_EQ(calls[1].current, 12);
    EXPECT_EQ(calls[1].next, nullptr);
    EXPECT_EQ(n->getPosition(), Vec2(3, 3));  // the base kind changes nothing itself

    auto* copy = dynamic_cast<RecordingInnerFrame*>(c->getTimelines()[0]->getFrames()[0]);
    ASSERT_NE(copy, nullptr);  // the subclass's own clone was used
    EXPECT_EQ(copy->getInnerActionType(), InnerActionFrame::SingleFrame);
    EXPECT_EQ(copy->getSingleFrameIndex(), 4);
    EXPECT_EQ(copy->getAnimationName(), "inner");
    EXPECT_TRUE(copy->isEnterWithName());
}

class TargetTimeline : public TimelineAction {
public:
    static TargetTimeline* create() {
        auto* a = new TargetTimeline();
        a->autorelease();
        return a;
    }
    TimelineAction* clone() const override {
        TargetTimeline* c = create();
        // Fills the new object with the base class's data. forceDone is not part of that, so a
        // copy starts with it false.
        copyInto(c);
        return c;
    }
    bool isDone() const override { return forceDone || TimelineAction::isDone(); }
    // Every timeline drives the node the action runs on.
    void startWithTarget(Node* target) override {
        // Calls Action directly and skips TimelineAction's version, which would bind by tag to the
        // descendants. The target still has to be set here.
        Action::startWithTarget(target);
        for (Timeline* t : getTimelines()) t->setNode(target);
    }
    bool forceDone = false;
};

TEST_F(TimelineTest, SubclassReplacesCopyFinishTestAndBinding) {
    Node* n = child(9);
    // Has the same tag as its parent. The standard binding, started on n, would pick this node, so
    // its x staying 0 shows that the override was used.
    Node* inner = child(9, n);
    TargetTimeline* a = TargetTimeline::create();
    a->setDurationFrames(10);
    a->addTimeline(tltest::timeline(9, {posFrame(0, 0, 0), posFrame(10, 50, 0)}));
    auto* c = dynamic_cast<TargetTimeline*>(a->clone());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getTimelines().size(), 1u);
    n->runAction(c);
    c->gotoFrameAndPlay(0, true);
    step(kFrame);
    step(kFrame, 5);
    // Frame 5 of 10 on the way to 50.
    EXPECT_EQ(n->getPositionX(), 25);
    EXPECT_EQ(inner->getPositionX(), 0);
    c->forceDone = true;  // looping, yet the override finishes it
    step(kFrame);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

}  // namespace

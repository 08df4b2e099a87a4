// Action kinds, the action manager's rules and the action step's place in the tick.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/Log.h"
#include "tests/engine/time/ActionFixture.h"

using namespace eng;
using timetest::ActionTest;
using timetest::ProbeNode;

namespace {

// ---- kinds: value at t = 0, 0.5 and 1, for the action and for its clone ----

struct KindCase {
    // Becomes part of the generated test name through the lambda at the end of the instantiation,
    // so it must be unique among the cases and use only characters that a test name allows.
    const char* name;
    // A factory instead of a ready action: it is called inside the test body, so each test gets a
    // newly made object and nothing is created while the cases are being registered.
    std::function<FiniteTimeAction*()> make;
    // Runs on both nodes before either action is handed over, so the original and the clone begin
    // from the same state.
    std::function<void(Node*)> prepare;
    std::function<std::vector<float>(Node*)> read;
    // Expected readings after the first, third and fifth step of 0.25 s. They are compared with
    // exact equality, so a new case needs values that float arithmetic reaches without rounding.
    std::vector<float> atStart, atMid, atEnd;
};

std::vector<float> pos(Node* n) {
    return {n->getPositionX(), n->getPositionY()};
}
std::vector<float> scale(Node* n) {
    return {n->getScaleX(), n->getScaleY()};
}
// Reads both skews instead of one rotation angle, so a case with a single angle also proves that
// the two axes turn together: RotateTo 90 expects {90, 90}.
std::vector<float> rot(Node* n) {
    return {n->getRotationSkewX(), n->getRotationSkewY()};
}
// Widened to float so that opacity fits the common vector type. The halfway value of a full fade
// is expected as 128, the rounded half of 255.
std::vector<float> opacity(Node* n) {
    return {static_cast<float>(n->getOpacity())};
}
std::vector<float> visible(Node* n) {
    return {n->isVisible() ? 1.f : 0.f};
}

// ActionTest carries no parameter of its own, so the parameter interface is mixed in here and only
// this suite is parameterised.
class Kinds : public ActionTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(Kinds, StartMidEndForActionAndClone) {
    const KindCase& c = GetParam();
    Node* a = child();
    Node* b = child();
    c.prepare(a);
    c.prepare(b);
    FiniteTimeAction* act = c.make();
    // An assertion that ends the test, because the next lines pass the pointer on and call clone()
    // through it.
    ASSERT_NE(act, nullptr);
    a->runAction(act);
    // The clone is taken after the original has been handed to node a, so the equal readings below
    // also show that the copy starts from its own beginning and on its own target.
    b->runAction(act->clone());
    step(0.25f);  // first step: t = 0
    EXPECT_EQ(c.read(a), c.atStart);
    EXPECT_EQ(c.read(b), c.atStart);
    // The first step counted as zero time, so elapsed time is (steps - 1) * 0.25 s: three steps
    // give 0.5 s and five give 1 s.
    step(0.25f, 2);  // t = 0.5
    EXPECT_EQ(c.read(a), c.atMid);
    EXPECT_EQ(c.read(b), c.atMid);
    step(0.25f, 2);  // t = 1: finished and dropped
    EXPECT_EQ(c.read(a), c.atEnd);
    EXPECT_EQ(c.read(b), c.atEnd);
    // Reaching the end value is not enough: the manager must also have dropped the action within
    // that same step, for the clone as well as for the original.
    EXPECT_EQ(a->getNumberOfRunningActions(), 0);
    EXPECT_EQ(b->getNumberOfRunningActions(), 0);
}

// Returns a setter that keeps x and y by value, since it is called long after this call has
// returned.
auto at = [](float x, float y) { return [x, y](Node* n) { n->setPosition(Vec2(x, y)); }; };
// Leaves the node as created. Cases that use it rely on the defaults seen in their start values:
// position 0, scale 1, no rotation, opacity 255, visible.
auto none = [](Node*) {};

INSTANTIATE_TEST_SUITE_P(
    Actions, Kinds,
    ::testing::Values(
        KindCase{"MoveTo",
                 [] { return MoveTo::create(1, Vec2(100, 50)); },
                 at(10, 10),
                 pos,
                 {10, 10},
                 {55, 30},
                 {100, 50}},
        KindCase{"MoveBy",
                 [] { return MoveBy::create(1, Vec2(10, -20)); },
                 at(5, 5),
                 pos,
                 {5, 5},
                 {10, -5},
                 {15, -15}},
        KindCase{"ScaleToUniform", [] { return ScaleTo::create(1, 3); }, none, scale, {1, 1}, {2, 2}, {3, 3}},
        KindCase{"ScaleToXY", [] { return ScaleTo::create(1, 2, 5); }, none, scale, {1, 1}, {1.5, 3}, {2, 5}},
        KindCase{"ScaleBy",
                 [] { return ScaleBy::create(1, 2, 0.5f); },
                 [](Node* n) { n->setScale(3); },
                 scale,
                 {3, 3},
                 {4.5, 2.25},
                 {6, 1.5}},
        // No reduction: -1080 is three full turns, on both skews.
        KindCase{"RotateToThreeTurns",
                 [] { return RotateTo::create(1, -1080); },
                 none,
                 rot,
                 {0, 0},
                 {-540, -540},
                 {-1080, -1080}},
        KindCase{"RotateToFromCurrent",
                 [] { return RotateTo::create(1, 90); },
                 [](Node* n) { n->setRotation(350); },
                 rot,
                 {350, 350},
                 {220, 220},
                 {90, 90}},
        KindCase{"RotateToSkews",
                 [] { return RotateTo::create(1, 40, -40); },
                 none,
                 rot,
                 {0, 0},
                 {20, -20},
                 {40, -40}},
        KindCase{"RotateBy",
                 [] { return RotateBy::create(1, 90); },
                 [](Node* n) { n->setRotation(30); },
                 rot,
                 {30, 30},
                 {75, 75},
                 {120, 120}},
        KindCase{"FadeIn",
                 [] { return FadeIn::create(1); },
                 [](Node* n) { n->setOpacity(0); },
                 opacity,
                 {0},
                 {128},
                 {255}},
        KindCase{"FadeOut", [] { return FadeOut::create(1); }, none, opacity, {255}, {128}, {0}},
        KindCase{"FadeTo",
                 [] { return FadeTo::create(1, 100); },
                 [](Node* n) { n->setOpacity(200); },
                 opacity,
                 {200},
                 {150},
                 {100}},
        // Two blinks: hidden then shown in each half-period; the visibility at start comes back at the end.
        KindCase{"Blink", [] { return Blink::create(1, 2); }, none, visible, {0}, {0}, {1}},
        KindCase{"BezierBy",
                 [] {
                     // The points are offsets from the start. Halfway the cubic weights are 0.375,
                     // 0.375 and 0.125, so x = 0.375 * 100 + 0.125 * 100 = 50 and y = 0.375 * 100
                     // + 0.375 * 100 = 75; adding the start (10, 0) gives (60, 75).
                     return BezierBy::create(1, BezierConfig{Vec2(0, 100), Vec2(100, 100), Vec2(100, 0)});
                 },
                 at(10, 0),
                 pos,
                 {10, 0},
                 {60, 75},
                 {110, 0}},
        KindCase{"BezierTo",
                 [] {
                     // The same points taken as absolute positions. From a start of (0, 0) they
                     // describe the same curve as the relative case, hence (50, 75) halfway
                     // without an offset.
                     return BezierTo::create(1, BezierConfig{Vec2(0, 100), Vec2(100, 100), Vec2(100, 0)});
                 },
                 at(0, 0),
                 pos,
                 {0, 0},
                 {50, 75},
                 {100, 0}},
        KindCase{"DelayTime", [] { return DelayTime::create(1); }, at(3, 4), pos, {3, 4}, {3, 4}, {3, 4}},
        // Instant kinds act in their first step.
        KindCase{"Place", [] { return Place::create(Vec2(7, 8)); }, none, pos, {7, 8}, {7, 8}, {7, 8}},
        KindCase{"Hide", [] { return Hide::create(); }, none, visible, {0}, {0}, {0}},
        KindCase{"Show",
                 [] { return Show::create(); },
                 [](Node* n) { n->setVisible(false); },
                 visible,
                 {1},
                 {1},
                 {1}},
        KindCase{
            "ToggleVisibility", [] { return ToggleVisibility::create(); }, none, visible, {0}, {0}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- timing ----

TEST_F(ActionTest, OneSecondAtSixtyFramesFinishesOnTheSixtyFirstStep) {
    Node* n = child();
    n->runAction(MoveBy::create(1, Vec2(60, 0)));
    // Sixty steps cover only 59 frames of time because the first one counts as zero. At 60 units a
    // second that puts the node at 59, with the action still running.
    step(1.f / 60, 60);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1);
    EXPECT_NEAR(n->getPositionX(), 59, 1e-3);
    step(1.f / 60);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
    EXPECT_FLOAT_EQ(n->getPositionX(), 60);
}

TEST_F(ActionTest, ZeroLengthMoveThenCallRunInOneStep) {
    Node* n = child();
    int calls = 0;
    n->runAction(
        Sequence::create(MoveTo::create(0, Vec2(40, 30)), CallFunc::create([&] { ++calls; }), nullptr));
    // The move has no length, so the zero time of the first step already completes it and the
    // sequence goes straight on to the call. A single step therefore has to show the position, the
    // call and the removal together.
    step(1.f / 60);
    EXPECT_EQ(n->getPosition(), Vec2(40, 30));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

TEST_F(ActionTest, ActionRunFromACallBodyIsFirstSteppedInTheNextStep) {
    Node* early = child();
    Node* late = child();
    early->runAction(DelayTime::create(10));  // gives "early" the first place in target order
    // When this body runs, the manager has already passed "early" and is in the middle of "late".
    // The two additions cover both situations: a target already visited and the target being
    // stepped now.
    late->runAction(CallFunc::create([&] {
        early->runAction(Place::create(Vec2(1, 1)));
        late->runAction(Place::create(Vec2(2, 2)));
    }));
    step(1.f / 60);
    // Both nodes are still at the origin, so an action added during a step waits for the next one
    // even if its target is the one in progress. Without that rule, a call that adds an action
    // each time could keep one step going without end.
    EXPECT_EQ(early->getPosition(), Vec2(0, 0));
    EXPECT_EQ(late->getPosition(), Vec2(0, 0));
    step(1.f / 60);
    EXPECT_EQ(early->getPosition(), Vec2(1, 1));
    EXPECT_EQ(late->getPosition(), Vec2(2, 2));
}

TEST_F(ActionTest, ReplanningZeroLegFromItsOwnCallHappensOncePerStep) {
    // A drift of zero length that plans again from its call: once a step, never recursing.
    Node* n = child();
    int plans = 0;
    // Held in a std::function because the lambda has to name itself to schedule its own next run.
    // It captures by reference, so it may only run while this test's locals are alive, which holds
    // for the steps below.
    std::function<void()> plan = [&] {
        ++plans;
        n->runAction(Sequence::create(MoveBy::create(0, Vec2(0, 0)), CallFunc::create(plan), nullptr));
    };
    plan();
    step(1.f / 60, 5);
    // One plan comes from the direct call and one from each of the five steps: 1 + 5 = 6. A higher
    // count would mean that a new sequence was stepped within the step that created it.
    EXPECT_EQ(plans, 6);
}

TEST_F(ActionTest, TargetsStepInTheOrderTheyFirstGotAnAction) {
    Node* a = child();
    Node* b = child();
    std::string order;
    // b gets its action first although a was added to the tree first, so a result that starts with
    // "b" shows that the order comes from the actions and not from the children.
    b->runAction(CallFunc::create([&] { order += "b"; }));
    a->runAction(CallFunc::create([&] { order += "a"; }));
    // A step of zero length is enough here, since instant actions need no elapsed time.
    step(0);
    // b was dropped when its only action finished, so it now comes after a.
    a->runAction(Sequence::create(DelayTime::create(0), CallFunc::create([&] { order += "a"; }), nullptr));
    // The next call for a is added after this one and still runs before it: a already has a place
    // in the order, and a target's actions run together.
    b->runAction(CallFunc::create([&] { order += "b"; }));
    a->runAction(CallFunc::create([&] { order += "A"; }));
    step(0);
    // "ba" comes from the first step. The second gives "a" from the sequence, "A" from a's other
    // action and then "b", so the whole is "baaAb".
    EXPECT_EQ(order, "baaAb");
}

TEST_F(ActionTest, CallBodyStoppingALaterActionPreventsItsStep) {
    Node* a = child();
    Node* b = child();
    int bSteps = 0;
    // a received its action first and is stepped first, so b's action is removed while it is still
    // waiting for its turn in this very step.
    a->runAction(CallFunc::create([&] { b->stopAllActions(); }));
    b->runAction(CallFunc::create([&] { ++bSteps; }));
    step(0);
    EXPECT_EQ(bSteps, 0);
}

TEST_F(ActionTest, StoppedSequenceNeverRunsItsTrailingCall) {
    Node* n = child();
    int shown = 0;
    Action* s =
        n->runAction(Sequence::create(FadeIn::create(0.3f), CallFunc::create([&] { ++shown; }), nullptr));
    // The first step counts as zero, so this leaves the 0.3 s fade only 0.1 s in. The ten steps
    // after the stop would be more than enough to reach the call if anything were still running.
    step(0.1f, 2);
    n->stopAction(s);
    step(0.1f, 10);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

TEST_F(ActionTest, TagsTakeTheFirstMatch) {
    Node* n = child();
    Action* first = MoveBy::create(1, Vec2(1, 0));
    Action* second = RotateBy::create(1, 10);
    Action* third = ScaleBy::create(1, 2);
    // Two actions share the tag on purpose, while the third keeps the default, so that both the
    // choice among equals and the untouched rest can be checked.
    first->setTag(7);
    second->setTag(7);
    EXPECT_EQ(third->getTag(), Action::INVALID_TAG);
    n->runAction(first);
    n->runAction(second);
    n->runAction(third);
    // With two matches the one added first is returned. Stopping by tag follows the same rule and
    // removes just that one, which makes the second action the next match.
    EXPECT_EQ(n->getActionByTag(7), first);
    EXPECT_EQ(n->getActionByTag(8), nullptr);
    n->stopActionByTag(7);
    EXPECT_EQ(n->getActionByTag(7), second);
    EXPECT_EQ(n->getNumberOfRunningActions(), 2);
    // An extra reference, because the action is read again after it has been stopped and the
    // manager's own reference is then gone. It is given back at the end of the test.
    second->retain();
    // The tag is set after the action was added and is still found, so the lookup reads the tag at
    // the time of the search. Two actions carry 7 again, and the next call has to stop both.
    n->runAction(MoveBy::create(1, Vec2(1, 0)))->setTag(7);
    n->stopAllActionsByTag(7);
    EXPECT_EQ(n->getActionByTag(7), nullptr);
    // Only the untagged ScaleBy is left.
    EXPECT_EQ(n->getNumberOfRunningActions(), 1);
    EXPECT_EQ(second->getTarget(), nullptr);  // stopped
    second->release();
}

TEST_F(ActionTest, FinishedOrStoppedActionCanRunAgainFromTheStart) {
    Node* n = child();
    auto* move = MoveBy::create(0.5f, Vec2(10, 0));
    // The manager lets go of an action when it ends or is stopped, so the test needs its own
    // reference to run the same object again.
    move->retain();
    n->runAction(move);
    step(0.25f, 3);
    EXPECT_FLOAT_EQ(n->getPositionX(), 10);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
    n->runAction(move);  // again: from the position now
    step(0.25f, 3);
    EXPECT_FLOAT_EQ(n->getPositionX(), 20);
    n->runAction(move);
    // Two steps are 0.25 s of the 0.5 s move, so the node is at 25 when the action is stopped.
    step(0.25f, 2);
    n->stopAction(move);
    n->runAction(move);
    step(0.25f, 3);
    // The last run starts from 25 and covers its full length: 25 + 10 = 35. Continuing the stopped
    // run instead would have ended at 30.
    EXPECT_FLOAT_EQ(n->getPositionX(), 35);
    move->release();
}

TEST_F(ActionTest, RunningTheSameActionTwiceIsRefused) {
    Node* n = child();
    Action* a = n->runAction(DelayTime::create(1));
    // Clears earlier log lines so that the check below can only match a message from the second
    // runAction.
    LogCapture::clear();
    n->runAction(a);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1);
    EXPECT_TRUE(LogCapture::contains("already running", "engine"));
}

TEST_F(ActionTest, NullArgumentsAreRefusedWithALogLine) {
    LogCapture::clear();
    // Goes to the manager directly, because runAction on a node supplies the target itself and
    // could not pass a null one.
    am->addAction(nullptr, root, false);
    am->addAction(DelayTime::create(1), nullptr, false);
    // One line for the null action and one for the null target. Neither call may leave an entry
    // behind, which the next check confirms for the root.
    EXPECT_EQ(LogCapture::count("refused", "engine"), 2u);
    EXPECT_EQ(am->getNumberOfRunningActionsInTarget(root), 0);
}

TEST_F(ActionTest, BlinkRestoresTheVisibilityAtStartOnStopAndAtTheEnd) {
    Node* shown = child();
    Node* hidden = child();
    hidden->setVisible(false);
    // Both nodes get the same blink but start from opposite visibility, so a blink that simply
    // ended on "visible" would fail for the second node.
    Action* b1 = shown->runAction(Blink::create(1, 4));
    hidden->runAction(Blink::create(1, 4));
    // At time zero the blink is in its first half-period, which shows the inverse of the starting
    // state: the visible node disappears and the hidden one appears.
    step(0.05f);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(hidden->isVisible());
    shown->stopAction(b1);
    EXPECT_TRUE(shown->isVisible());
    // The first step counted as zero, so these ten steps bring the second blink to its full second
    // and it ends by itself. The first one was restored by the stop instead.
    step(0.1f, 10);
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(hidden->getNumberOfRunningActions(), 0);
}

TEST_F(ActionTest, BlinkInsideAStoppedSequenceIsRestoredToo) {
    Node* n = child();
    n->runAction(Sequence::create(Blink::create(1, 4), CallFunc::create([] {}), nullptr));
    // 0.05 s into four blinks a second is 0.2 of a period, still in the hidden half. The stop must
    // therefore reach the blink through the sequence that holds it.
    step(0.05f, 2);
    EXPECT_FALSE(n->isVisible());
    n->stopAllActions();
    EXPECT_TRUE(n->isVisible());
}

TEST_F(ActionTest, ActionsOnANodeOffStageWaitUntilItEnters) {
    Node* n = Node::create();
    // The node has no parent and is not running, so its entry is made in the paused state. The
    // action is kept instead of being refused.
    n->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
    EXPECT_TRUE(am->isTargetPaused(n));
    step(0.25f, 4);
    EXPECT_FLOAT_EQ(n->getPositionX(), 0);
    // Joining a running parent resumes the entry, so no explicit resume is needed.
    root->addChild(n);
    EXPECT_FALSE(am->isTargetPaused(n));
    // The four paused steps counted for nothing. These three give 0, 0.25 and 0.5 s, the whole
    // move.
    step(0.25f, 3);
    EXPECT_FLOAT_EQ(n->getPositionX(), 10);
}

TEST_F(ActionTest, ReparentingWithoutCleanupKeepsTheSequenceRunning) {
    Node* n = child();
    Node* other = child();
    int done = 0;
    n->runAction(
        Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create([&] { ++done; }), nullptr));
    step(0.25f);
    // Keeps the node alive between its two parents, since removal gives up the old parent's
    // reference. It is released once the new parent holds the node.
    n->retain();
    // Without cleanup the actions stay registered and are only paused; removal with cleanup would
    // stop the sequence.
    n->removeFromParentAndCleanup(false);
    step(0.25f, 4);  // paused off stage
    other->addChild(n);
    n->release();
    // The zero step was spent before the removal, so two steps reach 0.5 s and the call. A
    // sequence that had started over would be at x = 5 with the call still to come.
    step(0.25f, 2);
    EXPECT_FLOAT_EQ(n->getPositionX(), 10);
    EXPECT_EQ(done, 1);
}

TEST_F(ActionTest, CallBodyRemovingItsOwnNode) {
    // Lives outside the node, because it is read after the node's destructor has written to it.
    bool destroyed = false;
    Node* n = ProbeNode::create(&destroyed);
    root->addChild(n);
    int after = 0;
    n->runAction(Sequence::create(CallFuncN::create([](Node* self) { self->removeFromParent(); }),
                                  CallFunc::create([&] { ++after; }), nullptr));
    // A second action on the same node, placed after the sequence. When the call removes the node,
    // the manager has to drop this waiting action too, while it is still busy with the target.
    n->runAction(MoveBy::create(1, Vec2(5, 5)));
    pool->clear();  // only the tree and the manager hold it now
    // The node loses its parent and its actions inside its own call. It has to stay valid until
    // that call has returned, and yet be gone when the step ends.
    step(0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(after, 0);  // removal with cleanup stopped the rest of the sequence
    // Further steps show that no entry for the destroyed node was left to be visited.
    step(0.1f, 3);
}

TEST_F(ActionTest, RemoveSelfInsideASequence) {
    bool destroyed = false;
    Node* n = ProbeNode::create(&destroyed);
    root->addChild(n);
    int after = 0;
    n->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                  CallFunc::create([&] { ++after; }), nullptr));
    pool->clear();
    // Elapsed time is 0.05 s after these two steps, short of the 0.1 s delay, so node and child
    // entry must still be there. The next step reaches 0.1 s and removes both.
    step(0.05f, 2);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(root->getChildrenCount(), 1u);
    step(0.05f);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(root->getChildrenCount(), 0u);
    // The removal stops the sequence from within, so the member behind RemoveSelf is not started
    // even though it needs no time of its own.
    EXPECT_EQ(after, 0);
}

TEST_F(ActionTest, CallBodyRemovingAnotherNodeWithActions) {
    bool destroyed = false;
    Node* victim = ProbeNode::create(&destroyed);
    root->addChild(victim);
    Node* killer = child();
    // The victim gets its action before the killer does, so its entry is behind the manager's
    // current position when it is removed. Removing a target that is still to come is the case of
    // the earlier stopping test.
    victim->runAction(RepeatForever::create(RotateBy::create(1, 10)));
    killer->runAction(CallFunc::create([&] { victim->removeFromParent(); }));
    victim->runAction(CallFunc::create([] {}));
    pool->clear();
    step(0.1f);
    EXPECT_TRUE(destroyed);
    step(0.1f, 2);
}

TEST_F(ActionTest, ManagerRetainsActionsAndTargetsUntilDone) {
    bool destroyed = false;
    Node* n = ProbeNode::create(&destroyed);
    n->retain();
    n->runAction(DelayTime::create(0.2f));
    // The node is not on stage, so its entry starts paused and would hold the node without ever
    // finishing. Resuming by hand lets the delay run.
    am->resumeTarget(n);
    n->release();  // only the manager holds it now
    pool->clear();
    EXPECT_FALSE(destroyed);
    // Elapsed time is 0.1 s of 0.2 s. The next step ends the delay; the manager then drops the
    // entry and with it the last reference to the node.
    step(0.1f, 2);
    EXPECT_FALSE(destroyed);
    step(0.1f);
    EXPECT_TRUE(destroyed);
}

TEST_F(ActionTest, PauseAndResumeTarget) {
    Node* n = child();
    n->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
    step(0.25f);
    am->pauseTarget(n);
    step(0.25f, 4);
    EXPECT_FLOAT_EQ(n->getPositionX(), 0);
    // Returns only the targets that this call itself has paused, so a caller can later resume
    // exactly those and leave alone what someone else had paused.
    std::vector<Node*> paused = am->pauseAllRunningActions();
    EXPECT_TRUE(paused.empty());  // n is already paused
    am->resumeTarget(n);
    // The pause came after the zero step, so this step adds a full 0.25 s: half of the move, x =
    // 5.
    step(0.25f);
    EXPECT_FLOAT_EQ(n->getPositionX(), 5);
}

// ---- progress and frame animations through the small target interfaces ----

class Bar : public Node, public ProgressTarget {
public:
    static Bar* create() {
        auto* b = new Bar();
        b->init();
        b->autorelease();
        return b;
    }
    void setPercentage(float p) override { percentage = p; }
    float getPercentage() const override { return percentage; }
    // Starts at 30 and not at 0, so that the halfway check shows ProgressTo beginning from the
    // current value: 30 + (80 - 30) / 2 = 55.
    float percentage = 30;
};

TEST_F(ActionTest, ProgressActionsDriveThePercentage) {
    Bar* bar = Bar::create();
    root->addChild(bar);
    bar->runAction(ProgressTo::create(1, 80));
    step(0.5f, 2);
    EXPECT_FLOAT_EQ(bar->percentage, 55);
    step(0.5f);
    EXPECT_FLOAT_EQ(bar->percentage, 80);
    // Gives its own start value and ignores the current 80, so halfway from 100 to 0 is 50.
    bar->runAction(ProgressFromTo::create(1, 100, 0));
    step(0.5f, 2);
    EXPECT_FLOAT_EQ(bar->percentage, 50);
    // A target without a percentage is left alone.
    Node* plain = child();
    // A plain Node does not implement the progress interface. The action still runs out its time
    // and is removed as usual.
    plain->runAction(ProgressTo::create(0.5f, 10));
    step(0.5f, 2);
    EXPECT_EQ(plain->getNumberOfRunningActions(), 0);
}

// Stands in for a picture frame: it is counted like the engine's own objects and carries an id, so
// the display history can be compared as plain numbers.
struct Frame : Ref {
    explicit Frame(int id) : id(id) {}
    int id;
};

class Picture : public Node, public FrameDisplayTarget {
public:
    static Picture* create() {
        auto* p = new Picture();
        p->init();
        p->autorelease();
        return p;
    }
    ~Picture() override { safeRelease(shown); }
    void setDisplayFrameRef(Ref* f) override {
        // The picture holds a reference to the frame it shows, matched by the release in the
        // destructor.
        safeAssign(shown, f);
        // Records each call, including repeats, so the tests see how often a frame was set and not
        // only which one is showing. The cast requires a non-null Frame.
        history.push_back(static_cast<Frame*>(f)->id);
    }
    Ref* getDisplayFrameRef() const override { return shown; }
    Ref* shown = nullptr;
    std::vector<int> history;
};

class AnimateTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        for (int i = 0; i < 4; ++i) {
            // The vector holds plain pointers while the pool owns the frames, so a test on this
            // fixture must not clear the pool as long as it uses them.
            frames.push_back(new Frame(i));
            frames.back()->autorelease();
        }
        pic = Picture::create();
        root->addChild(pic);
        // Frame 0 plays the original picture and is not part of the animation. Clearing the
        // history afterwards leaves only what the animation itself sets.
        pic->setDisplayFrameRef(frames[0]);
        pic->history.clear();
    }
    // Three frames of 0.1 s each, so one loop lasts 0.3 s.
    Animation* anim(unsigned loops, bool restore) {
        Animation* a = Animation::createWithFrames({frames[1], frames[2], frames[3]}, 0.1f, loops);
        a->setRestoreOriginalFrame(restore);
        return a;
    }
    std::vector<Frame*> frames;
    Picture* pic = nullptr;
};

TEST_F(AnimateTest, ShowsEachFrameForItsDelayAndRestoresTheOriginal) {
    Animate* a = Animate::create(anim(1, true));
    EXPECT_NEAR(a->getDuration(), 0.3, 1e-6);
    pic->runAction(a);
    step(0.05f);  // t = 0: first frame
    // The first frame is set at time zero. Several steps fall within one frame's delay, yet each
    // frame appears in the history once, so it is set only when it changes.
    EXPECT_EQ(pic->history, (std::vector<int>{1}));
    step(0.05f, 2);  // 0.1 s
    EXPECT_EQ(pic->history, (std::vector<int>{1, 2}));
    step(0.05f, 4);  // 0.3 s: finished, original back
    // Frame 3 is set at 0.2 s. At 0.3 s the animation ends and sets the original, which adds the
    // final 0.
    EXPECT_EQ(pic->history, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(pic->getNumberOfRunningActions(), 0);
}

TEST_F(AnimateTest, LoopsAndKeepsTheLastFrameWithoutRestore) {
    pic->runAction(Animate::create(anim(2, false)));
    // Seven steps are 0.6 s, two full loops. The end adds nothing to the history because the last
    // frame is kept.
    step(0.1f, 7);
    EXPECT_EQ(pic->history, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(pic->shown, frames[3]);
}

TEST_F(AnimateTest, ReversePlaysTheFramesBackwards) {
    Animate* a = Animate::create(anim(1, false));
    pic->runAction(a->reverse());
    step(0.1f, 4);
    EXPECT_EQ(pic->history, (std::vector<int>{3, 2, 1}));
}

TEST_F(AnimateTest, StoppedEarlyRestoresTheOriginal) {
    Action* a = pic->runAction(Animate::create(anim(1, true)));
    // At 0.1 s frame 2 is on display, so finding frame 0 after the stop means that the restore
    // does not depend on reaching the end.
    step(0.1f, 2);
    pic->stopAction(a);
    EXPECT_EQ(pic->shown, frames[0]);
}

TEST_F(AnimateTest, NullAnimationIsRefused) {
    LogCapture::clear();
    EXPECT_EQ(Animate::create(nullptr), nullptr);
    EXPECT_TRUE(LogCapture::contains("Animate", "engine"));
}

// ---- the action step inside the scheduler's tick ----

class TickTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        // These tests drive the same action manager through a scheduler tick instead of stepping
        // it by hand, so actions take their place among the other callbacks.
        sched = new Scheduler();
        sched->setActionManager(am);
    }
    void TearDown() override {
        // Gives back the reference from new, before the base fixture takes down what it set up
        // first.
        sched->release();
        ActionTest::TearDown();
    }
    Scheduler* sched = nullptr;
    // Only its address matters: it identifies the owner of the scheduled callbacks.
    int key = 0;
};

TEST_F(TickTest, PostedThenActionsThenUpdatesThenTimers) {
    Node* n = child();
    std::vector<std::string> order;
    // The four kinds are registered in almost the reverse of the expected order, so the result can
    // only come from the phases of the tick.
    sched->schedule([&](float) { order.push_back("timer"); }, &key, 0, 0, 0, false, "t");
    sched->scheduleUpdate(&key, 0, false, [&](float) { order.push_back("update"); });
    n->runAction(CallFunc::create([&] { order.push_back("action"); }));
    sched->post([&] { order.push_back("posted"); });
    sched->update(1.f / 60);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "action", "update", "timer"}));
}

TEST_F(TickTest, UpdateAfterActionsWinsOverAMove) {
    Node* n = child();
    n->runAction(MoveBy::create(1, Vec2(100, 0)));
    // Within a tick the update writes after the action has moved the node, so the update's value
    // is what remains after both ticks.
    sched->scheduleUpdate(&key, 0, false, [&](float) { n->setPosition(Vec2(-1, -1)); });
    sched->update(0.5f);
    sched->update(0.5f);
    EXPECT_EQ(n->getPosition(), Vec2(-1, -1));
}

TEST_F(TickTest, FirstStepIsThisTickFromInputAndTheNextFromAnUpdateOrTimer) {
    Node* fromInput = child();
    Node* fromUpdate = child();
    Node* fromTimer = child();
    fromInput->runAction(Place::create(Vec2(1, 0)));  // between ticks, as input handling does
    sched->scheduleUpdate(&key, 0, false, [&](float) {
        // Starts the action once. In the second tick the action phase has already moved the node
        // to x = 2 when this runs, so the condition no longer holds.
        if (!fromUpdate->getNumberOfRunningActions() && fromUpdate->getPositionX() == 0)
            fromUpdate->runAction(Place::create(Vec2(2, 0)));
    });
    sched->schedule([&](float) { fromTimer->runAction(Place::create(Vec2(3, 0))); }, &key, 0, 0, 0, false,
                    "t");
    sched->update(1.f / 60);
    // Only the action added between ticks has acted. The other two were added after this tick's
    // action phase and wait for the next one.
    EXPECT_FLOAT_EQ(fromInput->getPositionX(), 1);
    EXPECT_FLOAT_EQ(fromUpdate->getPositionX(), 0);
    EXPECT_FLOAT_EQ(fromTimer->getPositionX(), 0);
    sched->update(1.f / 60);
    EXPECT_FLOAT_EQ(fromUpdate->getPositionX(), 2);
    EXPECT_FLOAT_EQ(fromTimer->getPositionX(), 3);
}

}  // namespace

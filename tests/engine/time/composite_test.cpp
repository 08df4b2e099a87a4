// Sequence, Spawn, Repeat and RepeatForever: member starts, carried time, endless tails, long repeats.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/platform/Log.h"
#include "tests/engine/time/ActionFixture.h"

using namespace eng;
using timetest::ActionTest;

namespace {

// A delay whose length is drawn again each time it starts (here from a fixed list).
class ListDelay : public DelayTime {
public:
    static ListDelay* create(std::vector<float> lengths) {
        auto* d = new ListDelay();
        // Reads the first length before the list is moved away on the next line. The object
        // therefore reports a plausible duration even before it has been started.
        d->ActionInterval::initWithDuration(lengths.empty() ? 0 : lengths[0]);
        d->_lengths = std::move(lengths);
        d->autorelease();
        return d;
    }
    void startWithTarget(Node* target) override {
        // The base start comes first and the new length is set after it, so nothing in the base
        // start can overwrite the drawn value.
        DelayTime::startWithTarget(target);
        // Walks the list and wraps around: {0.3, 0.1} gives 0.3, 0.1, 0.3 and so on. The index
        // survives restarts, which makes each start differ, and the list must not be empty once
        // the delay is started.
        setDuration(_lengths[_next++ % _lengths.size()]);
    }
    // Copies are plain delays of the current length.
    DelayTime* clone() const override { return DelayTime::create(static_cast<float>(_duration)); }

private:
    std::vector<float> _lengths;
    size_t _next = 0;
};

class CompositeTest : public ActionTest {
protected:
    // A call that records the index of the run() step it ran in.
    CallFunc* mark(std::vector<int>* at) {
        // Captures the fixture and not the current index, so the index is read when the call runs
        // and not when the sequence is built.
        return CallFunc::create([this, at] { at->push_back(_step); });
    }
    void run(float dt, int steps) {
        for (int i = 0; i < steps; ++i) {
            // Set before stepping, so that marks made during this step see the right index. Each
            // run() counts from 0 again, and at index i of a first run the elapsed time is i * dt.
            _step = i;
            step(dt);
        }
    }
    int _step = 0;
};

TEST_F(CompositeTest, SequenceCarriesLeftoverTimeIntoTheNextMember) {
    Node* n = child();
    n->runAction(
        Sequence::create(MoveBy::create(0.5f, Vec2(100, 0)), MoveBy::create(0.5f, Vec2(0, 100)), nullptr));
    // The second move is 0.1 s into its 0.5 s, so y = 100 * 0.1 / 0.5 = 20. Starting it only at
    // the step boundary would leave y at 0.
    step(0.3f, 3);  // 0.6 s: 0.1 s into the second move
    EXPECT_NEAR(n->getPositionX(), 100, 1e-4);
    EXPECT_NEAR(n->getPositionY(), 20, 1e-4);
    step(0.3f);
    EXPECT_NEAR(n->getPositionY(), 80, 1e-4);
    step(0.3f);
    EXPECT_EQ(n->getPosition(), Vec2(100, 100));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

TEST_F(CompositeTest, InstantAndZeroLengthMembersInARowRunInOneStep) {
    Node* n = child();
    std::vector<int> at;
    // A negative delay counts as 0.
    n->runAction(Sequence::create(mark(&at), MoveTo::create(0, Vec2(5, 5)), DelayTime::create(-0.5f),
                                  mark(&at), DelayTime::create(0.2f), mark(&at), nullptr));
    // The first two marks fall in step 0, as nothing before them takes time. The 0.2 s delay ends
    // in step 2, which is where the third mark lands.
    run(0.1f, 5);
    EXPECT_EQ(at, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(n->getPosition(), Vec2(5, 5));
}

TEST_F(CompositeTest, NoDriftOverManyMembers) {
    Node* n = child();
    std::vector<FiniteTimeAction*> members;
    std::vector<int> at;
    for (int i = 0; i < 10; ++i) {
        members.push_back(DelayTime::create(0.25f));
        members.push_back(mark(&at));
    }
    n->runAction(Sequence::create(members));
    // If each delay began at the step that ended the one before, it would take three steps and the
    // marks would fall at 3, 6, 9. The uneven 3, 5, 8 shows that the leftover is kept.
    run(0.1f, 30);
    // Marks at 0.25 k s: reached on steps ceil(2.5 k).
    EXPECT_EQ(at, (std::vector<int>{3, 5, 8, 10, 13, 15, 18, 20, 23, 25}));
}

TEST_F(CompositeTest, NestedSequenceCarriesItsLeftoverOutwards) {
    Node* n = child();
    std::vector<int> at;
    n->runAction(Sequence::create(
        Sequence::create(DelayTime::create(0.25f), DelayTime::create(0.25f), nullptr), mark(&at), nullptr));
    // The inner sequence ends at 0.5 s, between the steps at 0.3 and 0.6 s, so the outer mark
    // falls in step 2.
    run(0.3f, 4);
    EXPECT_EQ(at, (std::vector<int>{2}));
}

TEST_F(CompositeTest, EndlessLastMemberRunsAfterTheOthersForEver) {
    Node* n = child();
    n->runAction(Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)),
                                  RepeatForever::create(RotateBy::create(1, 360)), nullptr));
    // The first step counts as zero, two steps finish the move, and the remaining forty give 10 s
    // of rotation: 10 * 360 = 3600 degrees, not reduced to a single turn.
    step(0.25f, 1 + 2 + 40);  // 10.5 s
    EXPECT_EQ(n->getNumberOfRunningActions(), 1);
    EXPECT_FLOAT_EQ(n->getPositionX(), 10);
    EXPECT_NEAR(n->getRotation(), 3600, 1e-2);
}

TEST_F(CompositeTest, EndlessMemberElsewhereIsRefused) {
    LogCapture::clear();
    // What follows an endless member could not be reached, so creation fails with a log line and
    // no sequence is returned.
    Sequence* s =
        Sequence::create(RepeatForever::create(RotateBy::create(1, 360)), DelayTime::create(1), nullptr);
    EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(LogCapture::contains("endless", "engine"));
    // A null member is refused as well. It has to be passed in a vector, since nullptr ends the
    // argument list in the other form.
    EXPECT_EQ(Sequence::create(std::vector<FiniteTimeAction*>{DelayTime::create(1), nullptr}), nullptr);
}

TEST_F(CompositeTest, RandomDelayIsRedrawnOnEveryPassOfARepeat) {
    Node* n = child();
    std::vector<int> at;
    n->runAction(
        Repeat::create(Sequence::create(ListDelay::create({0.2f, 0.5f, 0.1f}), mark(&at), nullptr), 3));
    // Each pass takes the next length: 0.2, then 0.2 + 0.5 = 0.7, then 0.8 s. Keeping the first
    // length for all passes would put the marks at 2, 4 and 6.
    run(0.1f, 12);
    // Marks at 0.2, 0.7 and 0.8 s.
    EXPECT_EQ(at, (std::vector<int>{2, 7, 8}));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

TEST_F(CompositeTest, RandomDelayInsideARepeatForeverToo) {
    Node* n = child();
    std::vector<int> at;
    n->runAction(
        RepeatForever::create(Sequence::create(ListDelay::create({0.3f, 0.1f}), mark(&at), nullptr)));
    // The two lengths alternate, so the marks fall at 0.3, 0.4, 0.7 and 0.8 s. The next would be
    // at 1.1 s, after the last step at 0.9 s.
    run(0.1f, 10);
    EXPECT_EQ(at, (std::vector<int>{3, 4, 7, 8}));
}

TEST_F(CompositeTest, RepeatRunsExactlyNPasses) {
    Node* n = child();
    std::vector<int> at;
    n->runAction(Repeat::create(Sequence::create(DelayTime::create(0.1f), mark(&at), nullptr), 3));
    run(0.05f, 10);
    EXPECT_EQ(at, (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

TEST_F(CompositeTest, RepeatRestartsItsBodyFromWhereItIs) {
    Node* n = child();
    n->runAction(Repeat::create(MoveBy::create(1, Vec2(10, 0)), 3));
    // Seven steps are 3 s, one second for each pass. Each pass moves on from the place where the
    // previous one ended, so three passes of 10 add up to 30.
    step(0.5f, 1 + 6);
    EXPECT_FLOAT_EQ(n->getPositionX(), 30);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

TEST_F(CompositeTest, RepeatOfALongStepRunsEveryPassItCovers) {
    Node* n = child();
    int calls = 0;
    n->runAction(Repeat::create(
        Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++calls; }), nullptr), 100));
    // Uses up the first step, which counts as zero time, so that the long step after it counts in
    // full: 10 / 0.5 = 20 passes.
    step(0);
    step(10);  // twenty passes in one step, carried time
    EXPECT_EQ(calls, 20);
    // Elapsed time is 10.25 s, halfway through a pass. The following step completes it and gives
    // call 21.
    step(0.25f);
    EXPECT_EQ(calls, 20);
    step(0.25f);
    EXPECT_EQ(calls, 21);
}

TEST_F(CompositeTest, RepeatUntilRemovedCountDoesNotOverflow) {
    // Fits in 32 unsigned bits but is beyond the signed 32-bit range, so the count and the total
    // duration both need wider types.
    const uint64_t kUntilRemoved = 4294967294u;
    Node* n = child();
    int calls = 0;
    Repeat* r =
        Repeat::create(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++calls; }), nullptr),
                       kUntilRemoved);
    ASSERT_NE(r, nullptr);
    // The product is 2147483647 seconds, which a double holds exactly and a float does not.
    EXPECT_DOUBLE_EQ(r->getDuration(), 0.5 * 4294967294.0);
    EXPECT_EQ(r->getTimes(), kUntilRemoved);
    n->runAction(r);
    step(0);
    // 1000 * 0.25 = 250 s, which is 500 passes of 0.5 s.
    for (int i = 0; i < 1000; ++i) step(0.25f);
    EXPECT_EQ(calls, 500);
    EXPECT_EQ(r->getPassesDone(), 500u);
    step(100000);  // a very long step: still running, counting on
    // 100000 / 0.5 adds 200000 passes to the 500 already done.
    EXPECT_EQ(r->getPassesDone(), 200500u);
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(n->getNumberOfRunningActions(), 1);
}

TEST_F(CompositeTest, ZeroLengthBodyRestartsAtMostOncePerStep) {
    Node* n = child();
    int forever = 0, repeated = 0;
    // A body without length would never use up the step's time, so the endless repeat is limited
    // to one pass per step. The finite one ends by its own count and needs no such limit.
    n->runAction(RepeatForever::create(CallFunc::create([&] { ++forever; })));
    n->runAction(Repeat::create(CallFunc::create([&] { ++repeated; }), 3));
    step(1.f / 60);
    EXPECT_EQ(forever, 1);
    EXPECT_EQ(repeated, 3);  // a finite repeat runs all its passes at once
    step(1.f / 60, 4);
    // One pass in the first step and one in each of the four that follow. The finite repeat has
    // gone, so a single action is left.
    EXPECT_EQ(forever, 5);
    EXPECT_EQ(repeated, 3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1);
}

// A finite repeat of a zero-length body runs all its passes in the step it is reached, so what follows is on
// time; driven by its own step, inside a sequence, and under an ease (update instead of step).
TEST_F(CompositeTest, FiniteRepeatOfAZeroLengthBodyRunsEveryPassInOneStep) {
    struct Case {
        const char* what;
        FiniteTimeAction* (*wrap)(FiniteTimeAction*);
    } cases[] = {
        {"alone", [](FiniteTimeAction* a) { return a; }},
        {"eased",
         [](FiniteTimeAction* a) -> FiniteTimeAction* {
             // The ease takes an interval action, while the wrapper receives the general type. The
             // cast holds because this test only passes a Repeat.
             return EaseIn::create(static_cast<ActionInterval*>(a), 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* n = child();
        int calls = 0;
        std::vector<int> after;
        n->runAction(Sequence::create(c.wrap(Repeat::create(CallFunc::create([&] { ++calls; }), 3)),
                                      mark(&after), MoveBy::create(0.5f, Vec2(10, 0)), nullptr));
        run(0.25f, 1);
        // All three calls and the mark behind them fall in the very first step, with and without
        // the ease.
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(after, (std::vector<int>{0}));
        // The move already began in the first step, so two steps of 0.25 s complete it. One pass
        // per step would have delayed it, and x would be short of 10.
        run(0.25f, 2);  // the move took the leftover of the first step: 0.5 s in
        EXPECT_FLOAT_EQ(n->getPositionX(), 10);
        EXPECT_EQ(calls, 3);
    }
}

TEST_F(CompositeTest, SequencePassesStartMembersAgain) {
    Node* n = child();
    int calls = 0;
    n->runAction(Repeat::create(
        Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create([&] { ++calls; }), nullptr), 2));
    // Five steps are 1 s, two passes of 0.5 s. Both the distance and the number of calls double,
    // so every member is started again in the second pass.
    step(0.25f, 1 + 4);
    EXPECT_FLOAT_EQ(n->getPositionX(), 20);
    EXPECT_EQ(calls, 2);
}

TEST_F(CompositeTest, SpawnLastsAsLongAsItsLongestMember) {
    Node* n = child();
    std::vector<int> at;
    n->runAction(
        Sequence::create(Spawn::create(MoveBy::create(0.5f, Vec2(10, 0)), RotateBy::create(1, 90), nullptr),
                         mark(&at), nullptr));
    // The move is complete while the rotation is halfway, 45 of 90 degrees. The mark is still
    // waiting, since the spawn ends with its longest member.
    run(0.25f, 3);  // 0.5 s
    EXPECT_FLOAT_EQ(n->getPositionX(), 10);
    EXPECT_FLOAT_EQ(n->getRotation(), 45);
    run(0.25f, 3);
    EXPECT_EQ(at, (std::vector<int>{1}));  // second run's step 1 = 1.0 s
    EXPECT_FLOAT_EQ(n->getRotation(), 90);
}

TEST_F(CompositeTest, StopFromAMemberCallBodyRunsNoFurtherMembers) {
    Node* n = child();
    int after = 0;
    // Declared before the sequence because the call body refers to it. The body reads it when the
    // call runs, by which time runAction has filled it in.
    Action* s = nullptr;
    s = n->runAction(Sequence::create(CallFunc::create([&] { n->stopAction(s); }),
                                      CallFunc::create([&] { ++after; }), nullptr));
    step(0, 3);
    // The sequence is stopped while it is still inside its own first member, and the second must
    // not start although it needs no time at all.
    EXPECT_EQ(after, 0);
}

TEST_F(CompositeTest, StoppingARepeatStopsItsCurrentPass) {
    Node* n = child();
    int calls = 0;
    Action* r = n->runAction(Repeat::create(
        Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++calls; }), nullptr), 5));
    step(0.25f, 4);  // 0.75 s: one pass done
    n->stopAction(r);
    // The ten steps add 2.5 s, enough for the four remaining passes. The single call shows that
    // the pass in progress was stopped along with the repeat.
    step(0.25f, 10);
    EXPECT_EQ(calls, 1);
}

TEST_F(CompositeTest, FinishedSequenceRunsAgainFromItsFirstMember) {
    Node* n = child();
    int calls = 0;
    Sequence* s =
        Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create([&] { ++calls; }), nullptr);
    // Keeps the sequence alive after its first run, when the manager has let go of it.
    s->retain();
    n->runAction(s);
    step(0.25f, 3);
    n->runAction(s);
    step(0.25f, 3);
    // The second run starts its move from x = 10, so the distances add up to 20.
    EXPECT_FLOAT_EQ(n->getPositionX(), 20);
    EXPECT_EQ(calls, 2);
    s->release();
}

TEST_F(CompositeTest, EaseOverASequenceMapsProgressByMemberDurations) {
    Node* n = child();
    // The ease drives the sequence by a fraction instead of by time. Both moves last 1 s, so the
    // border between them lies at an eased fraction of 0.5.
    n->runAction(EaseIn::create(
        Sequence::create(MoveBy::create(1, Vec2(100, 0)), MoveBy::create(1, Vec2(0, 100)), nullptr), 2));
    step(0.5f, 3);  // 1 s of 2: eased 0.25, i.e. half of the first move
    EXPECT_NEAR(n->getPositionX(), 50, 1e-3);
    EXPECT_FLOAT_EQ(n->getPositionY(), 0);
    step(0.5f);  // 1.5 s: eased 0.5625 -> 0.125 into the second move
    EXPECT_NEAR(n->getPositionX(), 100, 1e-3);
    EXPECT_NEAR(n->getPositionY(), 12.5, 1e-3);
    step(0.5f);
    EXPECT_EQ(n->getPosition(), Vec2(100, 100));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

TEST_F(CompositeTest, EaseOverARepeatWalksEveryPass) {
    Node* n = child();
    // A rate of 1 leaves progress linear, which isolates the walk through the passes: at 2.5 s of
    // 4, two passes are complete and the third is halfway, x = 25.
    n->runAction(EaseIn::create(Repeat::create(MoveBy::create(1, Vec2(10, 0)), 4), 1));
    step(0.5f, 6);  // 2.5 s of 4
    EXPECT_NEAR(n->getPositionX(), 25, 1e-3);
    step(0.5f, 3);
    EXPECT_NEAR(n->getPositionX(), 40, 1e-3);
}

TEST_F(CompositeTest, EaseOverASpawn) {
    Node* n = child();
    n->runAction(
        EaseOut::create(Spawn::create(MoveBy::create(1, Vec2(100, 0)), FadeOut::create(0.5f), nullptr), 1));
    // Halfway through the spawn, again at a linear rate, the 0.5 s fade has reached its end while
    // the 1 s move is at 50.
    step(0.25f, 3);
    EXPECT_NEAR(n->getPositionX(), 50, 1e-3);
    EXPECT_EQ(n->getOpacity(), 0);
    step(0.25f, 2);
    EXPECT_FLOAT_EQ(n->getPositionX(), 100);
}

TEST_F(CompositeTest, ClonesAreIndependentDeepCopies) {
    Node* a = child();
    Node* b = child();
    int calls = 0;
    Sequence* s = Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create([&] { ++calls; }),
                                   RotateBy::create(0.5f, 90), nullptr);
    // Copied from a repeat around the same sequence that node a runs next. If the copy shared its
    // members, both nodes would be driving the same action objects at once.
    Action* copy = Repeat::create(s, 2)->clone();
    a->runAction(Repeat::create(s, 2));
    b->runAction(copy);
    step(0.25f, 1 + 8);
    EXPECT_FLOAT_EQ(a->getPositionX(), 20);
    EXPECT_FLOAT_EQ(b->getPositionX(), 20);
    EXPECT_FLOAT_EQ(b->getRotation(), 180);
    // Two nodes with two passes each. The cloned call still refers to the same counter, so all
    // four calls are counted together.
    EXPECT_EQ(calls, 4);
}

TEST_F(CompositeTest, ReverseOfASequencePlaysMembersBackwards) {
    Node* n = child();
    Sequence* s =
        Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), MoveBy::create(0.5f, Vec2(0, 10)), nullptr);
    // The end point of the forward sequence, so that playing it backwards leads to the origin.
    n->setPosition(Vec2(10, 10));
    n->runAction(s->reverse());
    // After 0.5 s only y has changed: the last member is undone first, from (10, 10) to (10, 0).
    step(0.25f, 3);
    EXPECT_NEAR(n->getPositionX(), 10, 1e-4);
    EXPECT_NEAR(n->getPositionY(), 0, 1e-4);
    step(0.25f, 2);
    EXPECT_EQ(n->getPosition(), Vec2(0, 0));
}

TEST_F(CompositeTest, EmptySequenceAndSpawnFinishAtOnce) {
    Node* n = child();
    n->runAction(Sequence::create(std::vector<FiniteTimeAction*>{}));
    n->runAction(Spawn::create(std::vector<FiniteTimeAction*>{}));
    // With no members there is nothing to wait for, so even a step of zero length ends both.
    step(0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
}

TEST_F(CompositeTest, RepeatOfZeroPassesNeverRunsItsBody) {
    Node* n = child();
    int calls = 0;
    // Zero is a valid count: the repeat is created and finishes without a pass. A null body is
    // different and gives no action at all.
    n->runAction(Repeat::create(CallFunc::create([&] { ++calls; }), 0));
    step(0.1f, 3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
}

}  // namespace

// The touch model through the real view and dispatcher, frame by frame on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/platform/Clock.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/platform/Log.h"
#include "engine/nodes/Scene.h"
#include "tests/framework/node/TestNode.h"
#include "tests/support/EngineTest.h"

using eng::Vec2;
using namespace testsupport;

namespace {

// Sends simulated fingers through the view and the dispatcher to nodes on a running scene, then
// checks which callbacks came, in what order, and where the node ended up. Callbacks set by record
// write into one shared log, which the table tests clear before each case. The finger id in
// QDBase::globalMovingTouchId is static and so shared by the nodes of a test and by successive
// tests; it is put back to -1 around each test. Time moves only when a test pumps frames, which
// makes click windows, locks and delayed ends exact.
class TouchModelTest : public EngineTest {
protected:
    eng::Scene* scene = nullptr;
    std::vector<std::string> log;

    void SetUp() override {
        EngineTest::SetUp();
        // A finger id left from an earlier test would make nodes that accept one finger at a time
        // refuse the next touch.
        QDBase::globalMovingTouchId = -1;
        scene = eng::Scene::create();
        runScene(scene);
    }

    // A 100 x 100 node at pos, anchor (0, 0), on the running scene.
    TestNode* addNode(const Vec2& pos, const std::string& name = "n", int z = 0) {
        TestNode* n = TestNode::create();
        n->setName(name);
        n->setPosition(pos);
        scene->addChild(n, z);
        return n;
    }

    // Every callback appends "<name>:<callback>".
    void record(TestNode* n, bool click = true, bool move = false) {
        // The name is copied into the callbacks here, so a node must be named before record is
        // called.
        std::string name = n->getName();
        if (click) n->setOnClick([this, name](eng::Node*, QDTouchEvent*) { log.push_back(name + ":click"); });
        if (move) {
            n->setOnMoving([this, name](eng::Node*, QDTouchEvent*) { log.push_back(name + ":moving"); });
            n->setOnMoveEnded([this, name](eng::Node*, QDTouchEvent*) { log.push_back(name + ":moveEnded"); });
        }
        n->setOnTouchEnded([this, name](eng::Node*, QDTouchEvent*) { log.push_back(name + ":ended"); });
        n->setOnTouchCancelled([this, name](eng::Node*, QDTouchEvent*) { log.push_back(name + ":cancelled"); });
    }

    // The id is reset after the base teardown, so that nothing done during the teardown can leave
    // a finger id for the next test.
    void TearDown() override {
        EngineTest::TearDown();
        QDBase::globalMovingTouchId = -1;
    }
};

using Log = std::vector<std::string>;

// ---------------------------------------------------------------- click, double click, drag

struct ClickCase {
    // Offset of the last finger position from the point where the touch began.
    Vec2 move;
    bool clickAble, moveAble;
    Log expected;
};

// Each axis is measured on its own against 15, and 15 itself is already too far. (14.9, 14.9)
// still clicks although the straight distance is about 21, while 15 on one axis alone does not. A
// node that can both click and move reports either the click or moveEnded, never both; one that
// can only move reports both move callbacks even for a finger that stayed in place.
TEST_F(TouchModelTest, ClickBoundaryAndEndCallbacks) {
    const ClickCase cases[] = {
        {{14.9f, 14.9f}, true, false, {"n:click", "n:ended"}},
        {{15.0f, 0}, true, false, {"n:ended"}},
        {{0, -15.0f}, true, false, {"n:ended"}},
        {{14.9f, 14.9f}, true, true, {"n:moving", "n:click", "n:ended"}},
        {{15.0f, 0}, true, true, {"n:moving", "n:moveEnded", "n:ended"}},
        {{0, 0}, false, true, {"n:moving", "n:moveEnded", "n:ended"}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move.x << "," << c.move.y << " click " << c.clickAble << " move "
                                        << c.moveAble);
        TestNode* n = addNode({100, 100});
        record(n, c.clickAble, c.moveAble);
        log.clear();
        input::touchBegin(1, {150, 150});
        pumpFrames(1);
        input::touchMove(1, Vec2(150, 150) + c.move);
        pumpFrames(1);
        input::touchEnd(1, Vec2(150, 150) + c.move);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(QDBase::globalMovingTouchId, -1);
        // Each case uses the same place, so the old node has to go before the next one is added.
        n->removeFromParent();
        pumpFrames(1);
    }
}

// The window is 250 ms with the limit included: a gap of 250 ms gives a double click and 251 ms a
// second click. Without a double click callback the second tap counts as a click however soon it
// comes.
TEST_F(TouchModelTest, DoubleClickWindow) {
    struct Case {
        double gap;
        bool withDouble;
        Log expected;
    } cases[] = {
        {0.250, true, {"click", "double"}},
        {0.251, true, {"click", "click"}},
        {0.100, false, {"click", "click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        TestNode* n = addNode({100, 100});
        n->setOnClick([this](eng::Node*, QDTouchEvent*) { log.push_back("click"); });
        if (c.withDouble) n->setOnDoubleClick([this](eng::Node*, QDTouchEvent*) { log.push_back("double"); });
        log.clear();
        input::tap({150, 150}, 1);
        // A single frame as long as the gap moves the clock by exactly that amount.
        pumpFrames(1, c.gap);
        input::tap({150, 150}, 1);
        EXPECT_EQ(log, c.expected);
        n->removeFromParent();
        pumpFrames(1);
    }
}

// The double-click window is measured on the monotonic clock: a wall clock set back (or jumping ahead) between
// two taps changes nothing.
TEST_F(TouchModelTest, DoubleClickWindowIgnoresWallClockJumps) {
    // Both rows would come out the other way on the wall clock. Set back by 60 s, a gap of 1 s
    // reads as -59 s, which is below 250 ms; set ahead by 60 s, a gap of 0.1 s reads as 60.1 s.
    struct Case {
        int64_t wallShiftMillis;
        double gap;
        Log expected;
    } cases[] = {
        {-60 * 1000, 1.0, {"click", "click"}},
        {60 * 1000, 0.1, {"click", "double"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wallShiftMillis);
        TestNode* n = addNode({100, 100});
        n->setOnClick([this](eng::Node*, QDTouchEvent*) { log.push_back("click"); });
        n->setOnDoubleClick([this](eng::Node*, QDTouchEvent*) { log.push_back("double"); });
        log.clear();
        input::tap({150, 150}, 1);
        eng::Clock::shiftWall(c.wallShiftMillis);
        pumpFrames(1, c.gap);
        input::tap({150, 150}, 1);
        // The shift is undone so that it does not add up over the cases or reach later tests.
        eng::Clock::shiftWall(-c.wallShiftMillis);
        EXPECT_EQ(log, c.expected);
        n->removeFromParent();
        pumpFrames(1);
    }
}

TEST_F(TouchModelTest, DoubleClickReArmsAtEveryTap) {
    // Each tap moves lastClickTime, so a third tap 250 ms later is a double click again.
    TestNode* n = addNode({100, 100});
    n->setOnClick([this](eng::Node*, QDTouchEvent*) { log.push_back("click"); });
    n->setOnDoubleClick([this](eng::Node*, QDTouchEvent*) { log.push_back("double"); });
    // The taps come at 0, 200 and 400 ms. The third is 400 ms after the first, so it is a double
    // click only because it is measured from the second.
    for (int i = 0; i < 3; ++i) {
        input::tap({150, 150}, 1);
        pumpFrames(1, 0.2);
    }
    EXPECT_EQ(log, (Log{"click", "double", "double"}));
}

// The finger travels (30, -20) in two steps, which takes the node from (100, 100) to (130, 80) in
// both modes. The limit applies to the node's position: x is held between 0 and 100 and y, with a
// height of 0, at 0, giving (100, 0).
TEST_F(TouchModelTest, DragRelativeAndAbsoluteWithMoveAbleRect) {
    struct Case {
        bool relative;
        // A default rectangle means that the movement has no limit.
        eng::Rect limit;
        Vec2 expected;
    } cases[] = {
        {true, eng::Rect(), {130, 80}},
        {false, eng::Rect(), {130, 80}},
        {false, eng::Rect(0, 0, 100, 0), {100, 0}},
        {true, eng::Rect(0, 0, 100, 0), {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "relative " << c.relative);
        TestNode* n = addNode({100, 100});
        n->setOnMoving([](eng::Node*, QDTouchEvent*) {});
        n->setRelativeMove(c.relative);
        n->setMoveAbleRect(c.limit);
        input::touchBegin(1, {150, 150});
        input::touchMove(1, {170, 140});
        input::touchMove(1, {180, 130});
        input::touchEnd(1, {180, 130});
        EXPECT_FLOAT_EQ(n->getPositionX(), c.expected.x);
        EXPECT_FLOAT_EQ(n->getPositionY(), c.expected.y);
        n->removeFromParent();
    }
}

// With vertical movement off the node goes to x 100 + 40 = 140 and keeps y 100, yet the record
// still reports the finger's full path. The offsets count from the start of the touch, deltaX from
// the previous point (190 - 160 = 30), and the maximum offset is kept without sign.
TEST_F(TouchModelTest, DragAxesAndEventRecord) {
    TestNode* n = addNode({100, 100});
    n->setVerticalMove(false);
    QDTouchEvent seen;
    // The record is copied because it is read after the callback has returned.
    n->setOnMoving([&](eng::Node*, QDTouchEvent* e) { seen = *e; });
    input::touchBegin(1, {150, 150});
    input::touchMove(1, {160, 130});
    input::touchMove(1, {190, 125});
    EXPECT_FLOAT_EQ(n->getPositionX(), 140);
    EXPECT_FLOAT_EQ(n->getPositionY(), 100);
    EXPECT_FLOAT_EQ(seen.x, 140);  // the proposal
    EXPECT_FLOAT_EQ(seen.worldOffsetX, 40);
    EXPECT_FLOAT_EQ(seen.worldOffsetY, -25);
    EXPECT_FLOAT_EQ(seen.maxWorldOffsetY, 25);
    EXPECT_FLOAT_EQ(seen.deltaX, 30);
    EXPECT_EQ(seen.target, n);
    input::touchEnd(1, {190, 125});
}

// A refused step is dropped and not made up for later. The move to 170 is refused but still
// becomes the reference point, so the move to 175 adds 5 and gives 105, not 125. The moving
// callback stays silent for a refused step.
TEST_F(TouchModelTest, WillMoveToVetoLosesTheStep) {
    TestNode* n = addNode({100, 100});
    bool allow = false;
    int moving = 0;
    n->setOnWillMoveTo([&](eng::Node*, QDTouchEvent*) { return allow; });
    n->setOnMoving([&](eng::Node*, QDTouchEvent*) { ++moving; });
    input::touchBegin(1, {150, 150});
    input::touchMove(1, {170, 150});
    EXPECT_EQ(n->getPosition(), Vec2(100, 100));
    EXPECT_EQ(moving, 0);
    allow = true;
    input::touchMove(1, {175, 150});
    EXPECT_FLOAT_EQ(n->getPositionX(), 105);  // measured from the newest point
    EXPECT_EQ(moving, 1);
    input::touchEnd(1, {175, 150});
}

// ---------------------------------------------------------------- which node gets the touch

TEST_F(TouchModelTest, TouchOneNodeOnce) {
    for (bool once : {true, false}) {
        SCOPED_TRACE(once);
        TestNode* a = addNode({0, 0}, "a");
        TestNode* b = addNode({300, 0}, "b");
        record(a);
        record(b);
        b->setTouchOneNodeOnce(once);
        log.clear();
        input::touchBegin(1, {50, 50});
        // Finger 1 is still down on a. With the option on, b refuses finger 2 although it lies
        // inside b and a different node has the first finger.
        input::touchBegin(2, {350, 50});
        EXPECT_EQ(b->isTouching(), !once);
        EXPECT_EQ(QDBase::globalMovingTouchId, once ? 1 : 2);
        // Finger 2 goes up first, which is why b comes before a in the second expected log.
        input::touchEnd(2, {350, 50});
        input::touchEnd(1, {50, 50});
        EXPECT_EQ(log, once ? Log({"a:click", "a:ended"}) : Log({"b:click", "b:ended", "a:click", "a:ended"}));
        a->removeFromParent();
        b->removeFromParent();
        QDBase::globalMovingTouchId = -1;
    }
}

// A node takes the touch away from the one below only if it both accepts and swallows it. When the
// top node answers false the touch passes on, and when it does not swallow both nodes get their
// click, the top one first.
TEST_F(TouchModelTest, SwallowingAndRefusedBegin) {
    struct Case {
        bool topAnswers;
        bool topSwallows;
        Log expected;
    } cases[] = {
        {true, true, {"top:click", "top:ended"}},
        {false, true, {"bottom:click", "bottom:ended"}},
        {true, false, {"top:click", "top:ended", "bottom:click", "bottom:ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.topAnswers << c.topSwallows);
        TestNode* bottom = addNode({100, 100}, "bottom", 0);
        TestNode* top = addNode({100, 100}, "top", 1);
        record(bottom);
        record(top);
        // Otherwise the bottom node could refuse the finger because the top node already holds it,
        // which would hide the effect of swallowing.
        bottom->setTouchOneNodeOnce(false);
        top->setTouchSwallowsTouches(c.topSwallows);
        bool answer = c.topAnswers;
        top->setOnTouchAble([answer](eng::Node*, QDTouchEvent*) { return answer; });
        log.clear();
        input::tap({150, 150}, 1);
        EXPECT_EQ(log, c.expected);
        top->removeFromParent();
        bottom->removeFromParent();
        QDBase::globalMovingTouchId = -1;
    }
}

TEST_F(TouchModelTest, RefusedWhenDisabledHiddenOrOutside) {
    TestNode* parent = addNode({0, 0}, "parent");
    TestNode* n = TestNode::create();
    n->setName("n");
    n->setPosition({100, 100});
    parent->addChild(n);
    record(n);
    struct Case {
        const char* what;
        // Each case undoes its own change, because the node and its parent are shared by the whole
        // table.
        std::function<void()> set, unset;
        Vec2 at;
    } cases[] = {
        {"disabled", [&] { n->setEnabled(false, false); }, [&] { n->setEnabled(true, false); }, {150, 150}},
        {"hidden parent", [&] { parent->setVisible(false); }, [&] { parent->setVisible(true); }, {150, 150}},
        {"outside", [] {}, [] {}, {250, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        log.clear();
        input::tap(c.at, 1);
        EXPECT_TRUE(log.empty());
        c.unset();
    }
    // A custom rectangle in world space replaces the content rectangle.
    n->setCustomizeTouchRect(eng::Rect(0, 0, 300, 300), false);
    log.clear();
    // The same point was refused as outside above; now it lies within 0 to 300 on both axes.
    input::tap({250, 150}, 1);
    EXPECT_EQ(log, (Log{"n:click", "n:ended"}));
}

TEST_F(TouchModelTest, TouchLockRefusesTheTreeForItsTimeAndLeavesEnabledFlagsAlone) {
    TestNode* parent = addNode({0, 0}, "parent");
    TestNode* n = TestNode::create();
    n->setName("n");
    n->setPosition({100, 100});
    parent->addChild(n);
    record(n);

    // The lock sits on the parent and covers the child through the tree, so the child itself does
    // not report being locked. It works apart from the enabled flags, which is why enabling the
    // child again does not lift it.
    parent->lockTouches(1.0f);
    parent->lockTouches(0.2f);  // a shorter lock keeps the running one
    // Disabled and enabled again while locked: the flag is what the last call set.
    n->setEnabled(false, false);
    n->setEnabled(true, false);
    // After 0.5 s the shorter lock would have run out, so a refused tap shows that the one of 1 s
    // is still in force.
    pump(0.5);
    log.clear();
    input::tap({150, 150}, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(QDBase::isTouchLockedInTree(n));
    EXPECT_FALSE(n->isTouchLocked());
    EXPECT_TRUE(n->isEnabled());
    EXPECT_TRUE(parent->isEnabled());

    // 0.5 + 0.55 = 1.05 s, just past the first lock.
    pump(0.55);
    EXPECT_FALSE(QDBase::isTouchLockedInTree(n));
    log.clear();
    input::tap({150, 150}, 1);
    EXPECT_EQ(log, (Log{"n:click", "n:ended"}));

    // A touch begun before the lock ends without its click while the lock runs.
    log.clear();
    // The lock does not cut off a touch in progress: the node still gets its end, so it is not
    // left in the touching state, but the click is withheld.
    input::touchBegin(1, {150, 150});
    parent->lockTouches(1.0f);
    input::touchEnd(1, {150, 150});
    EXPECT_EQ(log, (Log{"n:ended"}));

    // A node disabled while locked stays disabled after the lock.
    n->setEnabled(false, false);
    // Running out lifts the lock only. A flag cleared meanwhile stays cleared, as no earlier value
    // is put back.
    pump(1.1);
    log.clear();
    input::tap({150, 150}, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(n->isEnabled());
}

// ---------------------------------------------------------------- two fingers

class GestureTest : public TouchModelTest {
protected:
    // Covers x 400 to 800 and y 100 to 500 in world space, which is where the fingers of these
    // tests have to land.
    TestNode* n = nullptr;
    void SetUp() override {
        // Must come first, since the base creates the scene that the node is added to.
        TouchModelTest::SetUp();
        n = TestNode::create(eng::Size(400, 400));
        n->setPosition({400, 100});
        scene->addChild(n);
    }
};

TEST_F(GestureTest, PinchScalesFromTheSecondMoveAndStopsAtTheLimit) {
    n->setZoomAble(true, false);
    EXPECT_TRUE(n->isClickAble());
    // Scaling depends on the finger travel as a share of the window width, so the steps are given
    // as tenths of it to get round factors.
    const float w = eng::Director::getInstance()->getWinSize().width;
    input::touchBegin(1, {500, 300});
    input::touchBegin(2, {500 + 0.1f * w, 300});
    // The gesture is active as soon as the second finger is down, before either has moved.
    EXPECT_TRUE(n->isGestureActive());
    std::vector<float> scales;
    // Five moves give four factors, because the first move only records the distance to compare
    // with. The last step would reach 1.2 to the fourth, about 2.07, and is held at the default
    // maximum of 2.
    for (int i = 2; i <= 6; ++i) {
        input::touchMove(2, {500 + 0.1f * w * i, 300});
        scales.push_back(n->getScaleX());
    }
    // 1 + 2 x 0.1 = 1.2 per move; 1.2^4 would pass 2.0.
    EXPECT_FLOAT_EQ(scales[0], 1.0f);
    EXPECT_NEAR(scales[1], 1.2f, 1e-4);
    EXPECT_NEAR(scales[2], 1.44f, 1e-4);
    EXPECT_NEAR(scales[3], 1.728f, 1e-4);
    EXPECT_FLOAT_EQ(scales[4], 2.0f);
    input::touchEnd(2, {500 + 0.6f * w, 300});
    input::touchEnd(1, {500, 300});
}

// The limits apply to the size of the scale and not to its signed value. Comparing -1 directly
// with the minimum would turn the mirrored node round.
TEST_F(GestureTest, NegativeScaleKeepsItsSign) {
    n->setZoomAble(true, false);
    n->setScale(-1.0f, 1.5f);  // mirrored: the node now covers x 0..400
    input::touchBegin(1, {300, 300});
    input::touchBegin(2, {200, 300});
    // Records a distance of 200; the next move makes it 1000, hence the growth of 800 in the
    // factor below.
    input::touchMove(2, {100, 300});
    input::touchMove(2, {1300, 300});  // factor 1 + 2 x 800 / 1363, held at 2 on both axes
    EXPECT_FLOAT_EQ(n->getScaleX(), -2.0f);
    EXPECT_FLOAT_EQ(n->getScaleY(), 2.0f);
    input::touchEnd(2, {1300, 300});
    input::touchEnd(1, {300, 300});
}

TEST_F(GestureTest, TurnStartsAtTheThirdMove) {
    n->setRotateAble(true, false);
    input::touchBegin(1, {500, 300});
    input::touchBegin(2, {600, 300});
    // A move to the same point still counts as a move, and the gesture needs one for the distance
    // before it looks at angles.
    input::touchMove(2, {600, 300});  // distance only
    input::touchMove(2, {600, 400});  // angle 45 recorded
    EXPECT_FLOAT_EQ(n->getRotation(), 0);
    input::touchMove(2, {500, 400});  // angle 90: turned 45 counter-clockwise, so rotation -45 -> 315
    EXPECT_NEAR(n->getRotation(), 315, 1e-3);
    input::touchEnd(2, {500, 400});
    input::touchEnd(1, {500, 300});
}

// The recorded angle of 0 must not be mistaken for no angle yet, or the next move would only
// record again and the node would not turn. From 0 to 270 counter-clockwise is a rotation of -270,
// which is brought into range as 90.
TEST_F(GestureTest, AngleOfZeroIsARealAngleAndVerticalDownIs270) {
    n->setRotateAble(true, false);
    input::touchBegin(1, {500, 300});
    input::touchBegin(2, {600, 300});
    input::touchMove(2, {600, 300});
    input::touchMove(2, {600, 300});  // angle 0 recorded
    input::touchMove(2, {500, 200});  // straight down: 270
    EXPECT_NEAR(n->getRotation(), 90, 1e-3);
    input::touchEnd(2, {500, 200});
    input::touchEnd(1, {500, 300});
}

TEST_F(GestureTest, CoincidentFingersGiveNoNaN) {
    n->setRotateAble(true, false);
    n->setZoomAble(true, false);
    input::touchBegin(1, {500, 300});
    input::touchBegin(2, {500, 300});
    // Three moves are needed to reach both calculations, since scaling starts at the second and
    // turning at the third. With both fingers on one point the distance is 0 and there is no
    // direction, so a division by the distance would give no number.
    for (int i = 0; i < 3; ++i) input::touchMove(2, {500, 300});
    EXPECT_FALSE(std::isnan(n->getRotation()));
    EXPECT_FALSE(std::isnan(n->getScaleX()));
    input::touchEnd(2, {500, 300});
    input::touchEnd(1, {500, 300});
}

TEST_F(GestureTest, OnlyTheGestureFingersEndIt) {
    n->setZoomAble(true, false);
    int clicks = 0;
    n->setOnClick([&](eng::Node*, QDTouchEvent*) { ++clicks; });
    input::touchBegin(1, {500, 300});
    input::touchBegin(2, {600, 300});
    // This finger is not part of the gesture, so lifting it must leave the gesture running.
    input::touchBegin(3, {1200, 700});  // a third finger outside the node
    input::touchEnd(3, {1200, 700});
    EXPECT_TRUE(n->isGestureActive());
    input::touchEnd(2, {600, 300});
    EXPECT_FALSE(n->isGestureActive());
    // When the second finger goes up the gesture ends, but the first one still holds the touch.
    EXPECT_TRUE(n->isTouching());
    input::touchEnd(1, {500, 300});
    EXPECT_EQ(clicks, 0);  // a second finger took part
}

// Moving the anchor alone would shift the node on screen, so its position has to change with it.
// The midpoint (600, 300) is (200, 200) inside the node, which makes the anchor 0.5 on both axes,
// while the node's corner stays at the same world point.
TEST_F(GestureTest, PivotAtFingersKeepsTheNodeInPlaceAndSkipsZeroSize) {
    n->setZoomAble(true, true);
    Vec2 worldBefore = n->convertToWorldSpace(Vec2(0, 0));
    input::touchBegin(1, {500, 200});
    input::touchBegin(2, {700, 400});
    EXPECT_FLOAT_EQ(n->getAnchorPoint().x, 0.5f);  // midpoint (200, 200) of a 400 x 400 node
    EXPECT_FLOAT_EQ(n->getAnchorPoint().y, 0.5f);
    Vec2 worldAfter = n->convertToWorldSpace(Vec2(0, 0));
    EXPECT_NEAR(worldAfter.x, worldBefore.x, 1e-3);
    EXPECT_NEAR(worldAfter.y, worldBefore.y, 1e-3);
    input::touchEnd(2, {700, 400});
    input::touchEnd(1, {500, 200});

    // A node without size (hit through a custom rectangle) keeps its anchor.
    TestNode* z = TestNode::create(eng::Size(0, 0));
    z->setPosition({100, 600});
    z->setCustomizeTouchRect(eng::Rect(0, 600, 200, 100), false);
    z->setZoomAble(true, true);
    scene->addChild(z, 5);
    input::touchBegin(4, {50, 650});
    input::touchBegin(5, {150, 650});
    EXPECT_EQ(z->getAnchorPoint(), Vec2(0, 0));
    EXPECT_FALSE(std::isnan(z->getPositionX()));
    input::touchEnd(5, {150, 650});
    input::touchEnd(4, {50, 650});
}

// ---------------------------------------------------------------- ending from code, cancels

TEST_F(TouchModelTest, EndThisTouchEndsOneTickLater) {
    TestNode* n = addNode({100, 100});
    record(n);
    input::touchBegin(1, {150, 150});
    n->endThisTouch(eng::Director::getInstance()->getOpenGLView()->getAllTouches()[0]);
    // Had this move counted, it would be 40 away from the start and past the click limit; the
    // click in the log below shows that it did not.
    input::touchMove(1, {190, 190});  // ignored: the node is cancelled until the tick
    EXPECT_TRUE(log.empty());
    pumpFrames(1);
    EXPECT_EQ(log, (Log{"n:click", "n:ended"}));
    EXPECT_EQ(QDBase::globalMovingTouchId, -1);
    // The finger is still physically down after the end from code, so its own end arrives later
    // and must not be reported a second time.
    input::touchEnd(1, {150, 150});  // the real end changes nothing
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(TouchModelTest, FullScreenEventEndsTheNodesOwnFinger) {
    TestNode* other = addNode({600, 100}, "other");
    // Both nodes must accept a finger while another one is down, or the second touch would be
    // refused.
    other->setTouchOneNodeOnce(false);
    other->setOnClick([](eng::Node*, QDTouchEvent*) {});
    TestNode* n = addNode({100, 100});
    n->setTouchOneNodeOnce(false);
    record(n);
    Vec2 seenAt;
    // Replaces the end callback set by record, so only the position is captured here.
    n->setOnTouchEnded([&](eng::Node*, QDTouchEvent* e) { seenAt = Vec2(e->x, e->y); });
    input::touchBegin(1, {650, 150});  // first finger, on the other node
    input::touchBegin(2, {150, 150});
    input::touchMove(2, {155, 160});
    eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(QDBASE_FULL_SCREEN_STARTED_EVENT);
    // The event only schedules the end, which arrives with the next frame.
    EXPECT_TRUE(n->isTouching());
    pumpFrames(1);
    EXPECT_FALSE(n->isTouching());
    EXPECT_EQ(seenAt, Vec2(155, 160));  // the node's own finger, not the first one down
    input::touchEnd(2, {155, 160});
    input::touchEnd(1, {650, 150});
}

TEST_F(TouchModelTest, OldFingerCannotDriveANewTouch) {
    TestNode* n = addNode({100, 100});
    n->setOnMoving([](eng::Node*, QDTouchEvent*) {});
    n->setTouchOneNodeOnce(false);
    input::touchBegin(1, {150, 150});
    // The node lets go of finger 1 although it is still down, so that finger goes on sending moves
    // and an end.
    n->cancelThisTouch(nullptr);
    input::touchBegin(2, {120, 120});
    EXPECT_EQ(n->getTouchId(), 2);
    // Finger 1 no longer matches the node's touch id, so neither its move nor its end has an
    // effect.
    input::touchMove(1, {190, 190});
    input::touchEnd(1, {190, 190});
    EXPECT_EQ(n->getPosition(), Vec2(100, 100));
    EXPECT_TRUE(n->isTouching());
    // The drag is measured from where finger 2 came down: 130 - 120 = 10, so x becomes 110.
    input::touchMove(2, {130, 120});
    EXPECT_FLOAT_EQ(n->getPositionX(), 110);
    input::touchEnd(2, {130, 120});
    EXPECT_FALSE(n->isTouching());
}

// Neither finger has moved, so a normal end would have been a click for c. A cancel reports itself
// first and then the usual end callbacks without the click, which lets code that waits for
// moveEnded or ended finish its work.
TEST_F(TouchModelTest, SystemCancelGivesNoClick) {
    TestNode* c = addNode({100, 100}, "c");
    record(c, true, false);
    TestNode* m = addNode({400, 100}, "m");
    m->setTouchOneNodeOnce(false);
    record(m, false, true);
    input::touchBegin(1, {150, 150});
    input::touchBegin(2, {450, 150});
    eng::Director::getInstance()->getOpenGLView()->cancelAllTouches();
    EXPECT_EQ(log, (Log{"c:cancelled", "c:ended", "m:cancelled", "m:moveEnded", "m:ended"}));
    EXPECT_EQ(QDBase::globalMovingTouchId, -1);
}

TEST_F(TouchModelTest, CancelInsideTouchAbleLeavesTheTouchSwallowed) {
    TestNode* bottom = addNode({100, 100}, "bottom", 0);
    TestNode* top = addNode({100, 100}, "top", 1);
    record(bottom);
    record(top);
    top->setOnTouchAble([top](eng::Node*, QDTouchEvent*) {
        // The cancel comes while the node is still deciding whether to accept the touch. Returning
        // true still claims it for the listener, so the node below gets nothing either.
        top->cancelThisTouch(nullptr);
        return true;
    });
    input::tap({150, 150}, 1);
    EXPECT_TRUE(log.empty());  // claimed by the top listener, nothing delivered
    EXPECT_FALSE(top->isTouching());
}

TEST_F(TouchModelTest, EndThisTouchInsideTouchAbleEndsNothing) {
    TestNode* n = addNode({100, 100});
    record(n);
    n->setOnTouchAble([n](eng::Node*, QDTouchEvent* e) {
        // At this point the touch has not begun for the node, so there is nothing to end: no
        // callback, no pressed look, and no end left over for the frames pumped below.
        n->endThisTouch(e->touch);
        return true;
    });
    input::touchBegin(1, {150, 150});
    EXPECT_FALSE(n->isTouching());
    EXPECT_EQ(n->getColor(), eng::Color3B::WHITE);  // no pressed look
    pumpFrames(2);
    input::touchEnd(1, {150, 150});
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchModelTest, NodeRemovedInsideItsCallbacks) {
    // Under the sanitizers a use after free fails here.
    struct Case {
        const char* what;
        bool move;
    } cases[] = {{"click", false}, {"moving", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestNode* n = addNode({100, 100});
        if (c.move)
            n->setOnMoving([](eng::Node* node, QDTouchEvent*) { node->removeFromParent(); });
        else
            n->setOnClick([](eng::Node* node, QDTouchEvent*) { node->removeFromParent(); });
        n->setOnTouchEnded([](eng::Node* node, QDTouchEvent*) { node->removeFromParent(); });
        input::touchBegin(1, {150, 150});
        input::touchMove(1, {c.move ? 190.f : 150.f, 150});
        input::touchEnd(1, {190, 150});
        pumpFrames(1);
        // The finger id must be free again whichever callback took the node off the stage.
        EXPECT_EQ(QDBase::globalMovingTouchId, -1);
    }
}

// The scene holds the node's only reference (the pool was drained by a frame), and one callback frees it
// in the middle of the node's own dispatch. Under the sanitizers a use after free, a stale "EndTouchId" job
// or a listener left behind by the destructor fails here: each case ends with a frame, a full-screen event
// and a tap on the node's old place.
TEST_F(TouchModelTest, NodeFreedInsideItsOwnDispatch) {
    // The point in the touch at which the node loses its last reference.
    enum Where { Click, Moving, Ended, SystemCancel, FullScreen, PendingEnd };
    const struct Case {
        const char* what;
        Where where;
    } cases[] = {{"click", Click},
                 {"moving", Moving},
                 {"ended", Ended},
                 {"system cancel", SystemCancel},
                 {"full-screen event", FullScreen},
                 {"pending end", PendingEnd}};
    eng::EventDispatcher* dispatcher = eng::Director::getInstance()->getEventDispatcher();
    const QDTouchCallback freeIt = [](eng::Node* node, QDTouchEvent*) { node->removeFromParent(); };
    const QDTouchCallback nothing = [](eng::Node*, QDTouchEvent*) {};
    // Listeners are registered by the node itself or by hand, and the destructor has to remove
    // them in both cases.
    for (bool autoRegister : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (autoRegister ? "" : ", listeners added by hand"));
            TestNode* n = addNode({100, 100});
            // Has to be set before the callbacks, because a node on the running scene registers as
            // soon as it gets one.
            n->setAutoRegisterTouchEventListener(autoRegister);
            // A pending end without movement arrives as a click, so the click callback frees the
            // node in that case too.
            n->setOnClick(c.where == Click || c.where == PendingEnd ? freeIt : nothing);
            if (c.where == Moving) n->setOnMoving(freeIt);
            if (c.where == Ended) n->setOnTouchEnded(freeIt);
            if (c.where == SystemCancel) n->setOnTouchCancelled(freeIt);
            if (!autoRegister) n->addTouchEventListener(true, false);
            // Gives null once the node is gone, which allows asking about it without touching
            // freed memory.
            QDWeakNode watch(n);
            // After the node's own listener, so the end is already scheduled when the node goes.
            eng::CustomListener* remover = nullptr;
            if (c.where == FullScreen)
                remover = dispatcher->addCustomListener(QDBASE_FULL_SCREEN_STARTED_EVENT,
                                                        [&watch](eng::EventCustom*) {
                                                            if (watch.get()) watch.get()->removeFromParent();
                                                        });
            // This frame drains the pool. With the pool's reference still there, removeFromParent
            // would not free the node inside the callback and the case would prove nothing.
            pumpFrames(1);
            ASSERT_EQ(n->getReferenceCount(), 1u);

            input::touchBegin(1, {150, 150});
            switch (c.where) {
                case Moving:
                    input::touchMove(1, {190, 150});
                    break;
                case Click:
                case Ended:
                    input::touchEnd(1, {150, 150});
                    break;
                case SystemCancel:
                    input::touchCancel(1, {150, 150});
                    break;
                case FullScreen:
                    dispatcher->dispatchCustomEvent(QDBASE_FULL_SCREEN_STARTED_EVENT);
                    break;
                case PendingEnd:
                    n->endThisTouch(eng::Director::getInstance()->getOpenGLView()->getAllTouches()[0]);
                    // The scheduled end runs in this frame, and its click callback frees the node
                    // while the job is still at work.
                    pumpFrames(1);
                    break;
            }
            // The node must be gone already, before another frame could have freed it.
            EXPECT_EQ(watch.get(), nullptr);
            pumpFrames(2);
            input::touchEnd(1, {150, 150});
            dispatcher->dispatchCustomEvent(QDBASE_FULL_SCREEN_STARTED_EVENT);
            input::tap({150, 150}, 2);
            pumpFrames(1);
            EXPECT_EQ(QDBase::globalMovingTouchId, -1);
            // The listener holds a reference to watch, which goes out of scope here, so it may not
            // outlive this pass.
            if (remover) dispatcher->removeListener(remover);
        }
    }
}

// A system cancel while an end from code is pending still reports the cancel; the pending end then comes one
// tick later as a cancelled touch's end (no click).
TEST_F(TouchModelTest, SystemCancelWhileAnEndIsPending) {
    const struct Case {
        const char* what;
        bool click, move, fullScreen;
        Log atCancel, nextTick;
    } cases[] = {
        {"click, endThisTouch", true, false, false, {"n:cancelled"}, {"n:ended"}},
        {"move, endThisTouch", false, true, false, {"n:cancelled"}, {"n:moveEnded", "n:ended"}},
        {"click, full-screen event", true, false, true, {"n:cancelled"}, {"n:ended"}},
        {"click and move, full-screen event", true, true, true, {"n:cancelled"}, {"n:moveEnded", "n:ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestNode* n = addNode({100, 100});
        record(n, c.click, c.move);
        input::touchBegin(1, {150, 150});
        // An end can be scheduled by a direct call or by the full-screen event; the cancel has to
        // behave the same after either.
        if (c.fullScreen)
            eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(
                QDBASE_FULL_SCREEN_STARTED_EVENT);
        else
            n->endThisTouch(eng::Director::getInstance()->getOpenGLView()->getAllTouches()[0]);
        log.clear();
        eng::LogCapture::clear();
        input::touchCancel(1, {150, 150});
        EXPECT_EQ(log, c.atCancel);
        EXPECT_TRUE(eng::LogCapture::contains("touchCancelled: touch cancelled"));
        log.clear();
        // The waiting end is delivered as usual, with moveEnded only for nodes that listen for
        // movement. The click is missing although the finger never moved, because the touch was
        // cancelled in between.
        pumpFrames(1);
        EXPECT_EQ(log, c.nextTick);
        EXPECT_FALSE(n->isTouching());
        EXPECT_EQ(QDBase::globalMovingTouchId, -1);
        log.clear();
        // One more frame shows that the cancel did not schedule a second end.
        pumpFrames(1);
        EXPECT_TRUE(log.empty());
        n->removeFromParent();
    }
}

TEST_F(TouchModelTest, DestroyedNodeDropsItsPendingEnd) {
    TestNode* n = addNode({100, 100});
    bool ended = false;
    n->setOnClick([&](eng::Node*, QDTouchEvent*) { ended = true; });
    input::touchBegin(1, {150, 150});
    n->endThisTouch(eng::Director::getInstance()->getOpenGLView()->getAllTouches()[0]);
    n->removeFromParent();  // freed at once: the scene held the last reference
    // An end that was still waiting would arrive within the first frame and set the flag through
    // the click callback, since the finger has not moved.
    pumpFrames(2);
    EXPECT_FALSE(ended);
    input::touchEnd(1, {150, 150});
    EXPECT_EQ(QDBase::globalMovingTouchId, -1);
}

// ---------------------------------------------------------------- registration and pressed look

TEST_F(TouchModelTest, TouchPriorityIgnoredAfterSceneGraphRegistration) {
    TestNode* running = addNode({100, 100});
    running->setOnClick([](eng::Node*, QDTouchEvent*) {});
    running->setTouchPriority(5);
    EXPECT_EQ(running->getTouchPriority(), 0);
    EXPECT_EQ(running->getOneByOneListener()->getFixedPriority(), 0);

    TestNode* fresh = TestNode::create();
    fresh->setTouchPriority(5);
    fresh->setOnClick([](eng::Node*, QDTouchEvent*) {});
    scene->addChild(fresh);
    EXPECT_EQ(fresh->getOneByOneListener()->getFixedPriority(), 5);
}

TEST_F(TouchModelTest, ListenersFollowTheStage) {
    TestNode* n = addNode({100, 100});
    // Without a callback there is nothing to listen for, so being on stage alone registers
    // nothing.
    EXPECT_EQ(n->getOneByOneListener(), nullptr);
    n->setOnClick([](eng::Node*, QDTouchEvent*) {});  // running: registers at once
    ASSERT_NE(n->getOneByOneListener(), nullptr);
    EXPECT_NE(n->getTouchEndListener(), nullptr);
    EXPECT_EQ(n->getAllAtOnceListener(), nullptr);
    input::touchBegin(1, {150, 150});
    // Keeps the node alive off stage, so that leaving the scene is tested and not destruction.
    n->retain();
    n->removeFromParent();
    // Leaving the stage drops the listeners in the middle of a touch, so the finger id has to be
    // given up here as well; the finger's end can no longer reach the node.
    EXPECT_EQ(n->getOneByOneListener(), nullptr);
    EXPECT_EQ(QDBase::globalMovingTouchId, -1);
    scene->addChild(n);
    // The scene holds the node again by now, so giving up the extra reference does not free it.
    n->release();
    EXPECT_NE(n->getOneByOneListener(), nullptr);
    input::touchEnd(1, {150, 150});
}

TEST_F(TouchModelTest, PressedLookAndRelease) {
    TestNode* n = addNode({100, 100});
    n->setOnClick([](eng::Node*, QDTouchEvent*) {});
    // Neither this opacity nor the red below comes back: letting go sets white and 255 and does
    // not restore what the node had before the press.
    n->setOpacity(128);
    n->setColor(eng::Color3B::RED);
    n->setSelectedSpriteSuffix("_s");
    input::touchBegin(1, {150, 150});
    EXPECT_EQ(n->getColor(), eng::Color3B::GRAY);
    EXPECT_EQ(n->getOpacity(), 200);
    input::touchMove(1, {180, 150});  // a click-only node lets go outside the click area
    EXPECT_EQ(n->getColor(), eng::Color3B::WHITE);
    EXPECT_EQ(n->getOpacity(), 255);  // not 128
    input::touchEnd(1, {180, 150});
    // The press adds the suffix once, but it is removed twice, first when the finger leaves the
    // click area and again at the end, so removing it must be harmless when it is already gone.
    EXPECT_EQ(n->suffixCalls, (std::vector<std::string>{"+_s:", "-_s", "-_s"}));
}

}  // namespace

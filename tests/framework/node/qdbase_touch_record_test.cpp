// The touch model's record fields over a drag, the hit-test variants, the cancel log lines, a drag around a
// gesture and endThisTouch without a touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "tests/framework/node/TestNode.h"
#include "tests/support/EngineTest.h"

using eng::Vec2;
using namespace testsupport;

namespace {

class TouchRecordTest : public EngineTest {
protected:
    eng::Scene* scene = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        QDBase::globalMovingTouchId = -1;
        scene = eng::Scene::create();
        runScene(scene);
    }
    void TearDown() override {
        EngineTest::TearDown();
        QDBase::globalMovingTouchId = -1;
    }

    // A node of size at pos, anchor (0, 0), on the running scene.
    TestNode* addNode(const Vec2& pos, const eng::Size& size = eng::Size(100, 100)) {
        TestNode* n = TestNode::create(size);
        n->setPosition(pos);
        scene->addChild(n);
        return n;
    }
};

TEST_F(TouchRecordTest, DirectionChangesMoveTheTurnPoint) {
    TestNode* n = addNode({100, 100}, eng::Size(400, 400));
    std::vector<QDTouchEvent> seen;
    n->setOnMoving([&](eng::Node*, QDTouchEvent* e) { seen.push_back(*e); });
    input::touchBegin(1, {150, 150});
    pumpFrames(30);  // half a second on the virtual clock
    input::touchMove(1, {180, 150});  // first move: sets "right", never a turn
    input::touchMove(1, {210, 150});
    input::touchMove(1, {195, 150});  // a step of 15 keeps the direction
    input::touchMove(1, {170, 150});  // a step of -25 turns left: the turn is the previous point
    input::touchMove(1, {160, 150});
    input::touchEnd(1, {160, 150});
    ASSERT_EQ(seen.size(), 5u);
    // Each record is made before its own step updates the turn point.
    const float directionX[] = {30, 60, 45, 20, -35};
    const float deltaX[] = {30, 30, -15, -25, -10};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(seen[i].directionOffsetX, directionX[i]);
        EXPECT_FLOAT_EQ(seen[i].deltaX, deltaX[i]);
        EXPECT_FLOAT_EQ(seen[i].directionOffsetY, 0);
    }
    EXPECT_FLOAT_EQ(seen[4].worldOffsetX, 10);
    EXPECT_FLOAT_EQ(seen[4].maxWorldOffsetX, 60);
    EXPECT_FLOAT_EQ(seen[4].offsetX, 10);
    EXPECT_NEAR(double(seen[0].elapsed), 500, 20);
}

TEST_F(TouchRecordTest, HitTestVariants) {
    struct Case {
        const char* what;
        std::function<void(TestNode*)> set;
        Vec2 at;
        bool taken;
        int priority = 0;
    } cases[] = {
        // The node sits at (100, 100) scaled by 2: node space (0, 0, 20, 20) is world (100, 100, 40, 40).
        {"content rect", [](TestNode*) {}, {230, 150}, true},
        {"node-space rect inside", [](TestNode* n) { n->setCustomizeTouchRect(eng::Rect(0, 0, 20, 20), true); },
         {130, 130}, true},
        {"node-space rect outside", [](TestNode* n) { n->setCustomizeTouchRect(eng::Rect(0, 0, 20, 20), true); },
         {150, 150}, false},
        {"world rect", [](TestNode* n) { n->setCustomizeTouchRect(eng::Rect(0, 0, 20, 20), false); },
         {10, 10}, true},
        {"cancelled rect", [](TestNode* n) {
             n->setCustomizeTouchRect(eng::Rect(0, 0, 20, 20), false);
             n->cancelCustomizeTouchRect();
         },
         {10, 10}, false},
        // Hidden nodes, listening in the scene graph (as the game's hidden buttons do) and with a fixed priority.
        {"hidden", [](TestNode* n) { n->setVisible(false); }, {150, 150}, false},
        {"hidden but invisible-touch-able",
         [](TestNode* n) {
             n->setVisible(false);
             n->setInvisibleTouchAble(true);
         },
         {150, 150}, true},
        {"invisible-touch-able before it was hidden",
         [](TestNode* n) {
             n->setInvisibleTouchAble(true);
             n->setVisible(false);
         },
         {150, 150}, true},
        {"hidden, fixed priority", [](TestNode* n) { n->setVisible(false); }, {150, 150}, false, -5},
        {"hidden but invisible-touch-able, fixed priority",
         [](TestNode* n) {
             n->setVisible(false);
             n->setInvisibleTouchAble(true);
         },
         {150, 150}, true, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestNode* n = addNode({100, 100});
        n->setScale(2);
        n->setTouchPriority(c.priority);
        int clicks = 0;
        n->setOnClick([&](eng::Node*, QDTouchEvent*) { ++clicks; });
        c.set(n);
        input::tap(c.at, 1);
        EXPECT_EQ(clicks, c.taken ? 1 : 0);
        n->removeFromParent();
        QDBase::globalMovingTouchId = -1;
    }
}

TEST_F(TouchRecordTest, SystemCancelsLogTheirLines) {
    TestNode* n = addNode({100, 100}, eng::Size(400, 400));
    n->setZoomAble(true, false);
    input::touchBegin(1, {150, 150});
    input::touchBegin(2, {250, 150});
    eng::LogCapture::clear();
    eng::Director::getInstance()->getOpenGLView()->cancelAllTouches();
    EXPECT_FALSE(n->isTouching());
    EXPECT_FALSE(n->isGestureActive());
    std::vector<std::string> ours;
    for (const eng::LogLine& l : eng::LogCapture::lines())
        if (l.tag == "QDUtils") {
            EXPECT_EQ(l.priority, eng::LOG_DEBUG);
            ours.push_back(l.text);
        }
    // One line per listener kind; the order between the two listeners is the dispatcher's.
    EXPECT_EQ(std::count(ours.begin(), ours.end(), "touchCancelled: touch cancelled"), 1);
    EXPECT_EQ(std::count(ours.begin(), ours.end(), "touchesCancelled: touches cancelled"), 1);
}

TEST_F(TouchRecordTest, DragResumesAfterTheGestureWithoutAJump) {
    TestNode* n = addNode({100, 100}, eng::Size(400, 400));
    n->setZoomAble(true, false);
    n->setOnMoving([](eng::Node*, QDTouchEvent*) {});
    input::touchBegin(1, {150, 150});
    input::touchBegin(2, {350, 150});
    input::touchMove(1, {200, 150});  // the first finger does not drag during the gesture
    EXPECT_EQ(n->getPosition(), Vec2(100, 100));
    input::touchEnd(2, {350, 150});
    input::touchMove(1, {210, 150});  // measured from the point the gesture last saw
    EXPECT_FLOAT_EQ(n->getPositionX(), 110);
    EXPECT_FLOAT_EQ(n->getPositionY(), 100);
    input::touchEnd(1, {210, 150});
}

TEST_F(TouchRecordTest, EndThisTouchWithoutATouchEndsAtTheLastPoint) {
    TestNode* n = addNode({100, 100});
    std::vector<std::string> log;
    Vec2 endedAt;
    n->setOnClick([&](eng::Node*, QDTouchEvent*) { log.push_back("click"); });
    n->setOnTouchEnded([&](eng::Node*, QDTouchEvent* e) {
        log.push_back("ended");
        endedAt = Vec2(e->x, e->y);
    });
    input::touchBegin(1, {150, 150});
    input::touchMove(1, {155, 152});
    n->endThisTouch(nullptr);
    pumpFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"click", "ended"}));
    EXPECT_EQ(endedAt, Vec2(155, 152));
    EXPECT_FALSE(n->isTouching());
    EXPECT_EQ(QDBase::globalMovingTouchId, -1);
    input::touchEnd(1, {155, 152});
    EXPECT_EQ(log.size(), 2u);
    // The node takes the next finger.
    input::tap({150, 150}, 2);
    EXPECT_EQ(log.size(), 4u);
}

}  // namespace

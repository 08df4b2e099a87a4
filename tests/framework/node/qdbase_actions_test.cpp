// QDBase's ready-made actions on the virtual clock: fade targets and show flags down the tree, move out,
// repeats, delayed removal, the timed restore with its enabling steps, and following scale and rotation.
#include <gtest/gtest.h>

#include "engine/nodes/Scene.h"
#include "tests/framework/node/TestNode.h"
#include "tests/support/EngineTest.h"

using eng::Vec2;
using namespace testsupport;

namespace {

class QDBaseActionsTest : public EngineTest {
protected:
    eng::Scene* scene = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        scene = eng::Scene::create();
        runScene(scene);
    }
};

TEST_F(QDBaseActionsTest, FadeToTargetsAndShowFlagsDownTheTree) {
    struct Case {
        const char* what;
        int opacity;
        int depth;
        uint8_t nodeStart, nodeEnd;    // the node's opacity right after the call, and at the end
        uint8_t childStart, childEnd;  // the same for its plain engine child
        bool childShown;
    } cases[] = {
        {"current", -1, 1, 0, 120, 0, 60, true},
        {"saved", -2, 1, 0, 200, 0, 255, true},
        {"low byte of a negative", -56, 1, 0, 200, 0, 200, true},
        {"plain value", 90, 1, 120, 90, 60, 90, true},
        {"depth 0 shows the node only", 90, 0, 120, 90, 60, 90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A framework node whose opacity does not cascade, so the child is faded on its own.
        TestNode* n = TestNode::create();
        eng::Node* child = eng::Node::create();
        n->addChild(child);
        scene->addChild(n);
        n->setOpacity(200);
        n->saveCurrentOpacity();
        n->setOpacity(120);
        child->setOpacity(60);
        n->setVisible(false);
        child->setVisible(false);

        n->runActionFadeTo(0.2f, c.opacity, 0.1f, true, c.depth, false);
        EXPECT_EQ(n->getOpacity(), c.nodeStart);
        EXPECT_EQ(child->getOpacity(), c.childStart);
        pump(0.05);
        EXPECT_FALSE(n->isVisible());  // still in the leading wait
        pump(0.3);
        EXPECT_TRUE(n->isVisible());
        EXPECT_EQ(child->isVisible(), c.childShown);
        EXPECT_EQ(n->getOpacity(), c.nodeEnd);
        EXPECT_EQ(child->getOpacity(), c.childEnd);
        n->removeFromParent();
    }
}

TEST_F(QDBaseActionsTest, MoveOutHidesAndJumpsBack) {
    TestNode* n = TestNode::create();
    n->setPosition({100, 300});
    scene->addChild(n);
    n->runActionMoveOut(0.4f, Vec2(0, -200), 0.1f);
    pump(0.3);  // half way through the move (an action's first tick takes no time: one frame of slack)
    EXPECT_TRUE(n->isVisible());
    EXPECT_NEAR(n->getPositionY(), 200, 10);
    pump(0.25);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(n->getPosition(), Vec2(100, 300));
}

TEST_F(QDBaseActionsTest, RepeatsAndDelayedRemoval) {
    TestNode* n = TestNode::create();
    scene->addChild(n);
    int counted = 0, forever = 0;
    n->runActionRepeat(0.1f, 3, [&] { ++counted; });
    n->runActionRepeatForever(0.1f, [&] { ++forever; });
    pump(0.25);
    EXPECT_EQ(counted, 2);
    pump(1.0);
    EXPECT_EQ(counted, 3);
    EXPECT_GE(forever, 12);

    TestNode* gone = TestNode::create();
    scene->addChild(gone);
    gone->retain();
    gone->runActionDelayRemoveSelf(0.2f);
    pump(0.15);
    EXPECT_EQ(gone->getParent(), scene);
    pump(0.1);
    EXPECT_EQ(gone->getParent(), nullptr);
    EXPECT_EQ(gone->getNumberOfRunningActions(), 0);  // removed with clean-up
    gone->release();
}

TEST_F(QDBaseActionsTest, TimedRestoreDisablesDuringTheMoveAndCallsBack) {
    TestNode* n = TestNode::create();
    TestNode* child = TestNode::create();
    n->addChild(child);
    scene->addChild(n);
    n->setPosition({10, 10});
    n->saveCurrentPosition();
    n->setPosition({110, 10});
    int calls = 0;
    n->restoreSavedPosition(0.3f, false, true, true, 0.1f, [&] {
        ++calls;
        EXPECT_TRUE(n->isEnabled());  // enabled again before the call
    });
    pumpFrames(1);
    EXPECT_FALSE(n->isEnabled());
    EXPECT_FALSE(child->isEnabled());  // recursive
    pump(0.2);
    EXPECT_FALSE(n->isEnabled());
    EXPECT_EQ(calls, 0);
    pump(0.25);
    EXPECT_EQ(n->getPosition(), Vec2(10, 10));
    EXPECT_TRUE(n->isEnabled());
    EXPECT_TRUE(child->isEnabled());
    EXPECT_EQ(calls, 1);
}

TEST_F(QDBaseActionsTest, FollowingScaleAndRotationThroughParents) {
    eng::Node* targetParent = eng::Node::create();
    targetParent->setScale(2);
    targetParent->setRotation(30);
    TestNode* target = TestNode::create();
    target->setScale(1.5f, 3);
    target->setRotationSkewX(10);
    target->setRotationSkewY(20);
    targetParent->addChild(target);
    eng::Node* followerParent = eng::Node::create();
    followerParent->setScale(0.5f);
    followerParent->setRotation(5);
    TestNode* follower = TestNode::create();
    followerParent->addChild(follower);
    scene->addChild(targetParent);
    scene->addChild(followerParent);

    follower->followNode(target, Vec2(), true, true);
    pumpFrames(1);
    // World scale (3, 6) over the follower's parent's (0.5, 0.5); world skews (40, 50) minus (5, 5).
    EXPECT_FLOAT_EQ(follower->getScaleX(), 6);
    EXPECT_FLOAT_EQ(follower->getScaleY(), 12);
    EXPECT_FLOAT_EQ(follower->getRotationSkewX(), 35);
    EXPECT_FLOAT_EQ(follower->getRotationSkewY(), 45);
    follower->followNode(nullptr);
}

}  // namespace

// Nodes, actions, the scheduler and the dispatcher refuse calls from threads other than the frame thread.
#include <gtest/gtest.h>

#include <thread>

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FrameThread.h"
#include "engine/platform/Log.h"
#include "engine/scheduler/Scheduler.h"
#include "tests/support/EngineTest.h"

using namespace eng;

namespace {

// Checks the frame-thread guard from both sides. A worker thread makes four engine calls, which
// must leave no trace beyond one log line each; then the test thread repeats addChild with the
// same two nodes and must succeed.
class FrameThreadTest : public testsupport::EngineTest {};

TEST_F(FrameThreadTest, CallsFromAWorkerAreRefusedWithALogLine) {
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    runScene(scene);
    Node* parent = Node::create();
    scene->addChild(parent);
    Node* child = Node::create();
    // The test holds its own references to the child, the action and the listener, because a
    // refused call leaves them without an owner. The releases at the end balance these.
    child->retain();
    Action* move = MoveBy::create(1, Vec2(10, 0));
    move->retain();
    TouchListener* listener = TouchListener::create();
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    listener->retain();
    int runs = 0;
    LogCapture::clear();

    std::thread worker([&] {
        EXPECT_FALSE(isFrameThread());
        parent->addChild(child);
        d->getScheduler()->schedule([&runs](float) { ++runs; }, parent, 0, false, "job");
        d->getActionManager()->addAction(move, parent, false);
        d->getEventDispatcher()->addListenerWithSceneGraphPriority(listener, parent);
    });
    // Joining first means the checks read finished work, and the worker's by-reference captures
    // cannot outlive the locals they point to.
    worker.join();

    EXPECT_TRUE(isFrameThread());
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_FALSE(d->getScheduler()->isScheduled("job", parent));
    EXPECT_EQ(d->getActionManager()->getNumberOfRunningActionsInTarget(parent), 0);
    EXPECT_FALSE(listener->isRegistered());
    // One line for each of addChild, schedule, addAction and addListenerWithSceneGraphPriority.
    EXPECT_EQ(LogCapture::count("refused off the frame thread", "engine"), 4u);

    // The same calls on the frame thread work.
    parent->addChild(child);
    EXPECT_EQ(child->getParent(), parent);
    child->release();
    move->release();
    listener->release();
}

}  // namespace

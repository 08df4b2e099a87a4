// A running scene and touch listeners that log every callback.
#include "tests/support/TouchLogTest.h"

#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"

namespace testsupport {

using namespace eng;

// Records the order in which touch callbacks arrive, so that a test can compare the log with the
// sequence it expects. EngineTest::SetUp has to run first, since the dispatcher and the running
// scene belong to the director it resets.
void TouchLogTest::SetUp() {
    EngineTest::SetUp();
    dispatcher = Director::getInstance()->getEventDispatcher();
    scene = Scene::create();
    runScene(scene);
}

TouchListener* TouchLogTest::loggingListener(const std::string& name, bool swallow, std::function<bool()> began) {
    auto* l = TouchListener::create();
    l->setSwallowTouches(swallow);
    // Captures the fixture by pointer, so the listener must not be called once the test is over;
    // name and began are copied.
    l->onTouchBegan = [this, name, began](Touch*, Event*) {
        // Logged before began() answers, so a refused touch still leaves its entry.
        log.push_back(name + ":began");
        return began();
    };
    l->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + ":moved"); };
    l->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
    l->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
    return l;
}

Node* TouchLogTest::addNode(Node* parent, int z) {
    Node* n = Node::create();
    parent->addChild(n, z);
    return n;
}

}  // namespace testsupport

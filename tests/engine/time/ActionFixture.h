// Shared fixture for the action tests: a running root node and the director's action manager stepped by hand.
#pragma once

#include <gtest/gtest.h>

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/scheduler/Scheduler.h"

namespace timetest {

// A node that reports its destruction.
class ProbeNode : public eng::Node {
public:
    static ProbeNode* create(bool* destroyed) {
        auto* n = new ProbeNode();
        n->_destroyed = destroyed;
        n->init();
        n->autorelease();
        return n;
    }
    ~ProbeNode() override {
        if (_destroyed) *_destroyed = true;
    }

private:
    bool* _destroyed = nullptr;
};

class ActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = new eng::AutoreleasePool();
        am = eng::Director::getInstance()->getActionManager();
        root = eng::Node::create();
        root->retain();
        root->onEnter();
    }
    void TearDown() override {
        am->removeAllActions();
        root->onExit();
        root->cleanup();
        root->removeAllChildren();
        root->release();
        delete pool;
        am->update(0);  // compacts what the test left
    }
    // A running child of the root (owned by the root).
    eng::Node* child() {
        eng::Node* n = eng::Node::create();
        root->addChild(n);
        return n;
    }
    void step(float dt, int times = 1) {
        for (int i = 0; i < times; ++i) am->update(dt);
    }

    eng::AutoreleasePool* pool = nullptr;
    eng::ActionManager* am = nullptr;
    eng::Node* root = nullptr;
};

}  // namespace timetest

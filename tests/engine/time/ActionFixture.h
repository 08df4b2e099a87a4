// Shared fixture for the action tests: a running root node and the director's action manager stepped by hand.
#pragma once

#include <gtest/gtest.h>

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/scheduler/Scheduler.h"
#include "tests/support/ActionRootTest.h"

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

class ActionTest : public testsupport::ActionRootTest {
protected:
    // A running child of the root (owned by the root).
    eng::Node* child() {
        eng::Node* n = eng::Node::create();
        root->addChild(n);
        return n;
    }
};

}  // namespace timetest

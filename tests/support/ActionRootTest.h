// Test support for action tests: a running root node under the director's action manager, stepped by hand.
#pragma once

#include <gtest/gtest.h>

#include "engine/actions/ActionManager.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"

namespace testsupport {

// Every test has a pool of its own and a running root; the root, its children and their actions go after.
class ActionRootTest : public ::testing::Test {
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
    void step(float dt, int times = 1) {
        for (int i = 0; i < times; ++i) am->update(dt);
    }

    eng::AutoreleasePool* pool = nullptr;
    eng::ActionManager* am = nullptr;
    eng::Node* root = nullptr;
};

}  // namespace testsupport

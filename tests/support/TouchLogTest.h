// Test support for dispatch tests: a running scene and touch listeners that log every callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/EngineTest.h"

namespace eng {
class EventDispatcher;
class Node;
class TouchListener;
}  // namespace eng

namespace testsupport {

// EngineTest with an empty scene running and the director's dispatcher at hand.
class TouchLogTest : public EngineTest {
protected:
    void SetUp() override;

    // A one-by-one listener that logs "name:began" (then answers began()), "name:moved", "name:ended" and
    // "name:cancelled".
    eng::TouchListener* loggingListener(const std::string& name, bool swallow, std::function<bool()> began);
    // A new child of parent at local z.
    eng::Node* addNode(eng::Node* parent, int z = 0);

    eng::EventDispatcher* dispatcher = nullptr;
    eng::Scene* scene = nullptr;
    std::vector<std::string> log;
};

}  // namespace testsupport

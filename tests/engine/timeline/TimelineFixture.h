// Shared pieces of the timeline tests: a running root under the director's action manager, stepped by hand,
// and small builders of frames and timelines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/actions/ActionManager.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Log.h"
#include "engine/timeline/Frame.h"
#include "engine/timeline/Timeline.h"
#include "engine/timeline/TimelineAction.h"
#include "tests/support/ActionRootTest.h"

namespace tltest {

constexpr float kFrame = 1.0f / 60;

inline eng::PositionFrame* posFrame(int index, float x, float y, bool tween = true, int type = 0) {
    eng::PositionFrame* f = eng::PositionFrame::create();
    f->setFrameIndex(index);
    f->setPosition(eng::Vec2(x, y));
    f->setTween(tween);
    f->setTweenType(type);
    return f;
}

inline eng::EventFrame* eventFrame(int index, const std::string& name) {
    eng::EventFrame* f = eng::EventFrame::create();
    f->setFrameIndex(index);
    f->setEvent(name);
    return f;
}

inline eng::Timeline* timeline(int tag, std::initializer_list<eng::Frame*> frames) {
    eng::Timeline* t = eng::Timeline::create();
    t->setActionTag(tag);
    for (eng::Frame* f : frames) t->addFrame(f);
    return t;
}

inline void setActionTag(eng::Node* n, int tag) {
    n->setUserData(reinterpret_cast<void*>(static_cast<intptr_t>(tag)));
}

// One event as the listener saw it: name, the action's current frame and the bound node's x at that moment.
struct Seen {
    std::string name;
    int frame;
    float x;
    bool operator==(const Seen& o) const { return name == o.name && frame == o.frame && x == o.x; }
};

inline std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.name << " @" << s.frame << " x=" << s.x << "}";
}

class TimelineTest : public testsupport::ActionRootTest {
protected:
    void SetUp() override {
        eng::LogCapture::clear();
        ActionRootTest::SetUp();
    }
    // A running child of parent (the root by default), carrying the action tag as user data.
    eng::Node* child(int tag, eng::Node* parent = nullptr) {
        eng::Node* n = eng::Node::create();
        setActionTag(n, tag);
        (parent ? parent : root)->addChild(n);
        return n;
    }
    // Records every event into seen, with the current frame and the x of node (when given).
    void listen(eng::TimelineAction* a, eng::Node* node = nullptr) {
        a->setFrameEventCallback([this, a, node](eng::Frame* f) {
            auto* e = dynamic_cast<eng::EventFrame*>(f);
            seen.push_back(
                {e ? e->getEvent() : "?", a->getCurrentFrame(), node ? node->getPositionX() : 0.f});
        });
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Seen& s : seen) out.push_back(s.name);
        return out;
    }

    std::vector<Seen> seen;
};

}  // namespace tltest

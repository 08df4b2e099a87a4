// Small node and action helpers the picnic scene's source files share.
#pragma once

#include <functional>

#include "activities/base/PBase.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Touch.h"
#include "framework/node/QDBase.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/skeleton/QDSkeletonAnimation.h"

namespace p004 {

inline eng::FiniteTimeAction* call(const std::function<void()>& fn) {
    return eng::CallFunc::create(fn);
}
inline eng::FiniteTimeAction* wait(float s) {
    return eng::DelayTime::create(s);
}

inline eng::Vec2 worldOf(eng::Node* n) {
    if (!n) return eng::Vec2();
    return n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition()) : n->getPosition();
}

// A world point in the space of node's parent.
inline eng::Vec2 inParentOf(eng::Node* n, const eng::Vec2& world) {
    return n && n->getParent() ? n->getParent()->convertToNodeSpace(world) : world;
}

// A world point moved by an offset measured in space's units: the layout's offsets are design points, which a
// frame of another shape scales with the layout.
inline eng::Vec2 shiftedIn(eng::Node* space, const eng::Vec2& world, const eng::Vec2& offset) {
    return space ? space->convertToWorldSpace(space->convertToNodeSpace(world) + offset) : world + offset;
}

// The world point at offset from a skeleton's bone, the offset taken in the space the skeleton stands in.
inline eng::Vec2 nearBone(QDSkeletonAnimation* s, const char* bone, const eng::Vec2& offset) {
    return shiftedIn(s->getParent(), s->getBoneWorldPosition(bone), offset);
}

// No further callback comes for the event's touch.
inline void cancelTouch(eng::Node* n, QDTouchEvent* e) {
    QDBase* b = QDBase::convertToQDBase(n);
    if (b && e && e->touch) b->cancelThisTouch(e->touch);
}

inline float durationOf(QDSkeletonAnimation* s, const char* name) {
    return PBase::animationDuration(s, name);
}

inline eng::Action* tagged(eng::Action* a, int tag) {
    a->setTag(tag);
    return a;
}

}  // namespace p004

// Small node helpers the prepare scene's source files share.
#pragma once

#include "engine/events/Touch.h"
#include "engine/nodes/Node.h"
#include "framework/node/QDBase.h"
#include "framework/node/QDTouchEvent.h"

namespace p003 {

inline eng::Vec2 worldOf(eng::Node* n) {
    if (!n) return eng::Vec2();
    return n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition()) : n->getPosition();
}

// Whether the node's position lies inside the area's rectangle (0, 0, width, height).
inline bool insideOf(eng::Node* n, eng::Node* area) {
    if (!n || !area) return false;
    const eng::Vec2 p = area->convertToNodeSpace(worldOf(n));
    const eng::Size s = area->getContentSize();
    return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

// The centre of a node's content, in world space.
inline eng::Vec2 worldCentre(eng::Node* n) {
    if (!n) return eng::Vec2();
    const eng::Size s = n->getContentSize();
    return n->convertToWorldSpace(eng::Vec2(s.width / 2, s.height / 2));
}

// The touch point in the node's parent's space.
inline eng::Vec2 touchInParent(eng::Node* n, QDTouchEvent* e) {
    if (!n || !e || !e->touch || !n->getParent()) return n ? n->getPosition() : eng::Vec2();
    return n->getParent()->convertToNodeSpace(e->touch->getLocation());
}

inline void cancelTouch(eng::Node* n, QDTouchEvent* e) {
    QDBase* b = QDBase::convertToQDBase(n);
    if (b && e && e->touch) b->cancelThisTouch(e->touch);
}

inline void enable(eng::Node* n, bool on, bool children = true) {
    if (QDBase* b = QDBase::convertToQDBase(n)) b->setEnabled(on, children);
}

inline QDBase* base(eng::Node* n) {
    return QDBase::convertToQDBase(n);
}

}  // namespace p003

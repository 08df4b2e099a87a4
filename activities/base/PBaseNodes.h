// Small node helpers every scene's tools share: world positions and ending a touch early.
#pragma once

#include "engine/events/Touch.h"
#include "framework/node/QDBase.h"
#include "framework/node/QDTouchEvent.h"

namespace pbase {

inline eng::Vec2 worldOf(eng::Node* n) {
    QDBase* b = QDBase::convertToQDBase(n);
    return b ? b->getPositionWorld() : eng::Vec2();
}

// No further callback comes for the event's touch.
inline void cancelTouch(eng::Node* n, QDTouchEvent* e) {
    QDBase* b = QDBase::convertToQDBase(n);
    if (b && e && e->touch) b->cancelThisTouch(e->touch);
}

}  // namespace pbase

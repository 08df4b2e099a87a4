// Small node helpers the wash scene's source files share.
#pragma once

#include "engine/events/Touch.h"
#include "framework/node/QDBase.h"
#include "framework/node/QDTouchEvent.h"
#include "shell/helpers/XJUtils.h"

namespace p001 {

inline eng::Vec2 worldOf(eng::Node* n) {
    QDBase* b = QDBase::convertToQDBase(n);
    return b ? b->getPositionWorld() : eng::Vec2();
}

// No further callback comes for the event's touch.
inline void cancelTouch(eng::Node* n, QDTouchEvent* e) {
    QDBase* b = QDBase::convertToQDBase(n);
    if (b && e && e->touch) b->cancelThisTouch(e->touch);
}

// A tool's step-complete star, when it has one.
inline void setStarVisible(eng::Node* tool, bool visible) {
    if (eng::Node* star = tool ? tool->getChildByTag(XJUtils::kStarTag) : nullptr) star->setVisible(visible);
}
inline void hideStar(eng::Node* tool) {
    setStarVisible(tool, false);
}
inline void showStar(eng::Node* tool) {
    setStarVisible(tool, true);
}

}  // namespace p001

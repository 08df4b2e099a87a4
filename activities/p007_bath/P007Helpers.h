// Small node helpers the bath scene's source files share.
#pragma once

#include "engine/actions/Action.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Particles.h"
#include "framework/node/QDBase.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"

namespace p007 {

inline eng::Vec2 worldOf(eng::Node* n) {
    QDBase* b = QDBase::convertToQDBase(n);
    if (b) return b->getPositionWorld();
    return n && n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition()) : eng::Vec2();
}

inline eng::Action* tagged(eng::Action* a, int tag) {
    a->setTag(tag);
    return a;
}

// No further callback comes for the event's touch.
inline void cancelTouch(eng::Node* n, QDTouchEvent* e) {
    QDBase* b = QDBase::convertToQDBase(n);
    if (b && e && e->touch) b->cancelThisTouch(e->touch);
}

inline void restartParticle(eng::Particles* p) {
    if (!p) return;
    p->setVisible(true);
    p->resetSystem();
}

// The pick-up and drop sound, never over itself.
inline void clickSound() {
    if (!Common::sound.isPlaying("Common:button02")) Common::sound.play("Common:button02");
}

// The drag copy a tool holds while it is dragged.
inline QDSprite* dragCopy(QDSprite* tool) {
    return tool ? dynamic_cast<QDSprite*>(tool->getUserRef()) : nullptr;
}

}  // namespace p007

// PBase: dragging a copy of a layout sprite and flying it back, with the sprite's shadow.
#include <memory>

#include "activities/base/PBase.h"
#include "activities/base/PBaseSeams.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Touch.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/widgets/QDSprite.h"

namespace {
// Lets a layout sprite be dragged by way of a clone: touchAbleWithDragItem hides the sprite and
// stores the clone in its user ref, touchMoveWithDragItem shifts that clone, and
// touchEndedWithDragItem flies it home and shows the sprite again. The user ref is the shared
// state: while it holds a clone a second drag is refused, and without one the move and end calls
// return null. The sprite's shadow is hidden and shown along with it.
QDSprite* dragCopyOf(QDSprite* item) {
    return item ? dynamic_cast<QDSprite*>(item->getUserRef()) : nullptr;
}
}  // namespace

QDSprite* PBase::touchAbleWithDragItem(QDSprite* item, QDTouchEvent* event, float scale,
                                       const eng::Vec2& offset) {
    if (!item || dragCopyOf(item)) return nullptr;
    QDBase* cloned = item->cloneToNode(this, 10, false, true);
    QDSprite* copy = cloned ? dynamic_cast<QDSprite*>(cloned) : nullptr;
    if (!copy) return nullptr;
    // The resting place is saved before the pick-up move starts, so the flight back has it as its
    // goal.
    copy->saveCurrentProperties();
    item->setVisible(false);
    item->setUserRef(copy);
    eng::Vec2 target = copy->getPosition();
    if (event && event->touch) target = convertToNodeSpace(event->touch->getLocation());
    copy->runAction(eng::Spawn::create(eng::MoveTo::create(0.15f, target + offset),
                                       eng::ScaleTo::create(0.15f, scale), nullptr));
    setSceneJsonNodeShadowIsVisible(item, false);
    return copy;
}

QDSprite* PBase::touchMoveWithDragItem(QDSprite* item, QDTouchEvent* event) {
    QDSprite* copy = dragCopyOf(item);
    if (!copy) return nullptr;
    if (event) copy->setPosition(copy->getPosition() + eng::Vec2(event->deltaX, event->deltaY));
    return copy;
}

QDSprite* PBase::touchEndedWithDragItem(QDSprite* item) {
    QDSprite* copy = dragCopyOf(item);
    if (!copy) return nullptr;
    copy->retain();  // the item's record is cleared before the copy goes
    // The item may leave its list during the flight back (a category switch): held until the flight ends.
    item->retain();
    // The deleter gives back the retain when the last copy of the callback is destroyed, whether
    // or not the callback ran.
    std::shared_ptr<QDSprite> held(item, [](QDSprite* s) { s->release(); });
    pbase_seam::restoreNodeToSavedProperty(
        copy,
        [this, held](eng::Node* node) {
            QDSprite* item = held.get();
            item->setPosition(item->getSavedPosition());
            item->setScale(item->getSavedScaleX(), item->getSavedScaleY());
            item->setUserRef(nullptr);
            item->setVisible(true);
            node->removeFromParentAndCleanup(true);
            setSceneJsonNodeShadowIsVisible(item, true);
        },
        0.5f);
    // Balances the retain above, yet leaves the copy valid for the caller even if the callback has
    // already removed it.
    copy->autorelease();
    return copy;
}

// The shadow is found through the layout key: a node with the key "cup" has its shadow looked up
// as "cup_shadow".
void PBase::setSceneJsonNodeShadowIsVisible(eng::Node* node, bool visible) {
    if (!node || !sceneJson) return;
    const char* key = sceneJson->getSubKeyByNode(node);
    if (!key) return;
    std::string name = std::string(key) + "_shadow";
    setVisibleWithNode(sceneJson->getSubSprite(name.c_str()), visible);
}

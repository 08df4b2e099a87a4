// PBase: what the activity scenes build alike: layout nodes by name, animation lengths, the whole-scene
// touch watcher and a dialog made of a layout node.
#include "activities/base/PBase.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "skeleton/Animation.h"

// Gives the scenes lookups into the layout, a touch watcher the size of the scene, and a dialog
// built around a layout node. The lookups return null while sceneJson is not set, and
// animationDuration gives 0 for a missing skeleton or animation. The watcher and the dialog become
// children of the scene.
QDSprite* PBase::layoutSprite(const char* name) const {
    return sceneJson ? sceneJson->getSubSprite(name) : nullptr;
}

QDSkeletonAnimation* PBase::layoutSkeleton(const char* name) const {
    return sceneJson ? sceneJson->getSubSkeleton(name) : nullptr;
}

eng::Node* PBase::layoutNode(const char* name) const {
    return sceneJson ? sceneJson->getSubNode(name) : nullptr;
}

float PBase::animationDuration(QDSkeletonAnimation* skeleton, const char* name) {
    if (!skeleton || !name) return 0;
    skel::Animation* a = skeleton->getAnimation(name);
    return a ? a->duration : 0;
}

QDLayer* PBase::addSceneTouchWatcher(const QDTouchBoolCallback& touchAble,
                                     const QDTouchCallback& touchEnded) {
    QDLayer* watcher = QDLayer::create();
    if (!watcher) return nullptr;
    watcher->setContentSize(getContentSize());
    addChild(watcher);
    // Ahead of every layout node, and the touch goes on to them.
    watcher->setTouchPriority(-10);
    watcher->setTouchSwallowsTouches(false);
    watcher->setMoveAble(true);
    watcher->setOnTouchAble(touchAble);
    // The watcher stays where it is, and only the start and the end of a touch reach the caller's
    // callbacks.
    watcher->setOnWillMoveTo([](eng::Node*, QDTouchEvent*) { return false; });
    watcher->setOnTouchEnded(touchEnded);
    return watcher;
}

YKModalDialog* PBase::dialogFromLayoutNode(eng::Node* content, int z) {
    QDBase* base = QDBase::convertToQDBase(content);
    if (!content || !base) {
        QD_LOG("PBase: no layout node for the dialog of scene %i", int(getGameNumber()));
        return nullptr;
    }
    content->setVisible(true);
    // The parent may hold the only reference, so the node is kept alive between leaving it and
    // being handed to the dialog.
    content->retain();
    content->removeFromParentAndCleanup(false);
    YKModalDialog* dialog = YKModalDialog::create(base, false);
    content->release();
    // The dialog is added but not shown; calling show is left to the caller.
    if (dialog) addChild(dialog, z);
    return dialog;
}

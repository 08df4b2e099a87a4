// Stand-ins for the scene change and the scene helpers until the shell provides them.
#include "activities/base/PBaseSeams.h"

#include "engine/nodes/Node.h"
#include "framework/node/QDBase.h"
#include "framework/platform/QDLog.h"

namespace pbase_seam {

void gotoScene(int game, void* data, bool showAds) {
    (void)data;
    QD_LOG("PBase: no scene change yet: scene %d (ads %d) not requested", game, showAds ? 1 : 0);
}

void restoreNodeToSavedProperty(eng::Node* node, const std::function<void(eng::Node*)>& done,
                                float duration) {
    QD_LOG("PBase: no fly-back yet (%.2f s): put back at once", duration);
    if (QDBase* b = QDBase::convertToQDBase(node)) {
        node->setPosition(b->getSavedPosition());
        node->setScale(b->getSavedScaleX(), b->getSavedScaleY());
        node->setRotation(b->getSavedRotation());
    }
    if (done) done(node);
}

void playScaleBigAndSmallAni(QDSprite*) {
    QD_LOG("PBase: no scale pulse yet");
}

void playScalingUpAndDownQEffect(QDSprite*) {
    QD_LOG("PBase: no scaling Q effect yet");
}

void hideFingerTips() {
    QD_LOG("PBase: no finger tips yet");
}

void registerScene(int game, eng::Node* (*)(void*), void (*)()) {
    QD_LOG("PBase: no scene registry yet: scene %d not registered", game);
}

}  // namespace pbase_seam

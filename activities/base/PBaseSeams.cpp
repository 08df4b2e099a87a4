// The shell services the scenes call.
#include "activities/base/PBaseSeams.h"

#include "framework/widgets/QDSprite.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/Loading.h"

namespace pbase_seam {

// Forwards the scenes' requests to Loading and XJUtils and fills in the arguments that the scenes
// do not choose, so a change to those helpers can be absorbed here. gotoScene reduces the returned
// pointer to a yes or no.
bool gotoScene(int game, void* data, bool showAds) {
    return Loading::gotoScene(GameNumber(game), data, showAds) != nullptr;
}

void restoreNodeToSavedProperty(eng::Node* node, const std::function<void(eng::Node*)>& done,
                                float duration) {
    XJUtils::restoreNodeToSavedProperty(node, done, duration);
}

void playScaleBigAndSmallAni(QDSprite* sprite) {
    XJUtils::playScaleBigAndSmallAni(sprite, nullptr);
}

void playScalingUpAndDownQEffect(QDSprite* sprite) {
    XJUtils::playScalingUpAndDownQEffect(sprite, 1, nullptr);
}

// Turns off the drag tip and the touch tip together, so a caller need not know which of them is
// showing.
void hideFingerTips() {
    XJUtils::setFingerDragTip(false, eng::Vec2(0, 0), eng::Vec2(0, 0), unsigned(-2), 3);
    XJUtils::setFingerTouchTip(false, eng::Vec2(0, 0), -15, unsigned(-2), 3);
}

void playParticleAtCentre(const char* file, eng::Node* parent, int z) {
    XJUtils::playParticle(file, parent, eng::Vec2(-1000, -1000), z);
}

void reorderNodeToOtherParent(eng::Node* node, eng::Node* parent, int z) {
    XJUtils::reorderNodeToOtherParent(node, parent, true, z);
}

}  // namespace pbase_seam

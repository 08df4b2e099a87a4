// The shell services the scenes call, in one place: the scene change, the scene helpers, the registry.
#pragma once

#include <functional>

#include "engine/base/Types.h"

namespace eng {
class Node;
}
class QDSprite;

namespace pbase_seam {

// False when the change is refused (a scene number without a registry entry).
bool gotoScene(int game, void* data, bool showAds);
void restoreNodeToSavedProperty(eng::Node* node, const std::function<void(eng::Node*)>& done, float duration);
void playScaleBigAndSmallAni(QDSprite* sprite);
void playScalingUpAndDownQEffect(QDSprite* sprite);
void hideFingerTips();
// A particle at the parent's centre.
void playParticleAtCentre(const char* file, eng::Node* parent, int z);
void reorderNodeToOtherParent(eng::Node* node, eng::Node* parent, int z);

}  // namespace pbase_seam

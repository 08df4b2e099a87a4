// Calls into shell services that are not built yet: each logs one line and does nothing else.
#pragma once

#include <functional>

#include "engine/base/Types.h"

namespace eng {
class Node;
}
class QDSprite;

namespace pbase_seam {

// The scene change; logs the request.
void gotoScene(int game, void* data, bool showAds);
// Flies a node back to its saved properties; here the node is put there at once and done runs.
void restoreNodeToSavedProperty(eng::Node* node, const std::function<void(eng::Node*)>& done, float duration);
void playScaleBigAndSmallAni(QDSprite* sprite);
void playScalingUpAndDownQEffect(QDSprite* sprite);
void hideFingerTips();
// Registration with the scene registry.
void registerScene(int game, eng::Node* (*create)(void*), void (*preload)());

}  // namespace pbase_seam

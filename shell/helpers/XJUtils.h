// Effects the activity scenes share: self-removing particles, re-parenting, screen-bound dragging, pulses,
// the finger and arrow tips, restoring saved properties, the step star and sprites bound to bones.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {
class Node;
class Particles;
}  // namespace eng
class QDSprite;
class QDSkeletonAnimation;

enum _ArrowDirection : int { ArrowLeft = 0, ArrowRight = 1, ArrowUp = 2, ArrowDown = 3 };

class XJUtils {
public:
    static constexpr int kFingerDragTag = 1001;
    static constexpr int kFingerTouchTag = 1002;
    static constexpr int kStarTag = 1003;
    static constexpr int kArrowTagBase = 1100;
    static constexpr int kTipZ = 10;
    static constexpr const char* kFingerFile = "button/otherUI/finger.png";
    static constexpr const char* kArrowFile = "button/otherUI/arrow.png";
    static constexpr const char* kStarFile = "button/otherUI/finish.png";
    static constexpr const char* kStarParticle = "particles/iconfinish.plist";

    static eng::Particles* playParticle(const char* file, eng::Node* parent, const eng::Vec2& position,
                                        int z);
    static void reorderNodeToOtherParent(eng::Node* node, eng::Node* newParent, bool keepWorldPosition,
                                         int z);
    static void setNodeJustMoveAbleInScreen(eng::Node* node, eng::Node* reference);
    static void playScalingUpAndDownQEffect(QDSprite* sprite, int times, QDSprite* shadow);
    static void playScaleBigAndSmallAni(QDSprite* sprite, QDSprite* second);
    static void showScaleTip(QDSprite* sprite, QDSprite* unused, unsigned unusedToo);
    static QDSprite* setFingerDragTip(bool show, const eng::Vec2& from, const eng::Vec2& to, unsigned times,
                                      float pause);
    static QDSprite* setFingerTouchTip(bool show, const eng::Vec2& position, float rotation, unsigned times,
                                       float pause);
    static QDSprite* setArrowTip(bool show, _ArrowDirection direction, const eng::Vec2& position,
                                 unsigned times);
    static eng::Vec2 getSamePositionFromNode(eng::Node* a, eng::Node* b);
    static void restoreNodeToSavedProperty(eng::Node* node, const std::function<void(eng::Node*)>& done,
                                           float duration);
    static QDSprite* addStepComplteStar(eng::Node* target, const std::function<void(eng::Node*)>& done,
                                        const eng::Vec2& position);
    static std::vector<QDSprite*> bindSpriteToSkeleton(QDSkeletonAnimation* skeleton,
                                                       std::vector<std::string>& imageFiles,
                                                       std::vector<std::string>& boneNames, int count,
                                                       const eng::Vec2& offset);

    // The node tips go on: the last child of the running scene (the incoming one during a fade) that is a
    // scene base, else that scene; null without a scene.
    static eng::Node* getTipHost();
    static int getLastArrowTag() { return s_lastArrowTag; }

private:
    static int s_lastArrowTag;
};

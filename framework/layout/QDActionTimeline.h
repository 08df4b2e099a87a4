// QDActionTimeline: a layout's timeline animation read from the newer export, bound to the layout's nodes by
// action tag; QDInnerActionFrame: the key frame that plays a nested layout's own timeline.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Types.h"
#include "engine/timeline/Frame.h"
#include "engine/timeline/TimelineAction.h"

namespace eng {
class Node;
class Timeline;
}  // namespace eng
namespace skel {
class Json;
}  // namespace skel

// Marks every timeline action a layout runs on a node.
constexpr int QD_LAYOUT_TIMELINE_ACTION_TAG = 32019;

class QDActionTimeline : public eng::TimelineAction {
public:
    static QDActionTimeline* create();
    // From the object holding "Animation" and "AnimationList"; null when there is no animation or its
    // "Duration" is below 1.
    static QDActionTimeline* createActionTimeline(const skel::Json* content);

    // ---- readers of the export's timeline objects and key frames ----
    static eng::Timeline* readTimeline(const skel::Json* timelineJson);
    static eng::Frame* readVisibleFrame(const skel::Json* frameJson);
    static eng::Frame* readPositionFrame(const skel::Json* frameJson);
    static eng::Frame* readScaleFrame(const skel::Json* frameJson);
    static eng::Frame* readRotationSkewFrame(const skel::Json* frameJson);
    static eng::Frame* readColorFrame(const skel::Json* frameJson);
    static eng::Frame* readTextureFrame(const skel::Json* frameJson);
    static eng::Frame* readEventFrame(const skel::Json* frameJson);
    static eng::Frame* readAlphaFrame(const skel::Json* frameJson);
    static eng::Frame* readAnchorPointFrame(const skel::Json* frameJson);
    static eng::Frame* readZOrderFrame(const skel::Json* frameJson);
    static eng::Frame* readInnerActionFrame(const skel::Json* frameJson);
    static void readFrameEasingData(eng::Frame* frame, const skel::Json* frameJson);

    // Every timeline drives this node when the action starts (instead of binding by action tag). Not
    // retained: the action runs on it.
    void setAnimationTarget(eng::Node* node) { animationTarget = node; }
    eng::Node* getAnimationTarget() const { return animationTarget; }
    // Binds to node's descendants and shows frame 0, paused.
    void gotoFrame(eng::Node* node);
    // Binds the timelines to node's descendants by action tag (as when the action starts on node).
    void bindToNode(eng::Node* node);
    // Stops every action of each descendant of node that has a timeline here.
    void stopAllNodeAction(eng::Node* node);
    // Seconds of the named range ((end - start) frames; 0 when unknown), of the whole duration for "" or
    // null.
    float getAnimationDuration(const char* name) const;
    // Drops the timelines wholly outside the named range; with trim the others lose their frames outside it.
    void removeOtherAnimationTimeline(const char* name, bool trim);

    // ---- position key frame edits ----
    void setPositionFrameRelative(eng::Node* node);
    void setPositionFrameOffset(const eng::Vec2& offset);
    void setPositionFrameOffset(const char* name, const eng::Vec2& offset);
    void setFirstKeyframePosition();
    void setLastKeyframePosition(const eng::Vec2& position);
    void setKeyframePosition(int index, const eng::Vec2& position);

    // Pre-order over node's descendants; a nested layout node is visited, its inside is not.
    static void foreachNodeDescendant(eng::Node* node, const std::function<void(eng::Node*)>& fn);
    // A node's animation action tag: its QDBase's for a framework node, else its user data as an integer.
    static int nodeActionTag(eng::Node* node);

    QDActionTimeline* clone() const override;
    bool isDone() const override;
    void startWithTarget(eng::Node* target) override;

protected:
    QDActionTimeline() = default;

    eng::Node* animationTarget = nullptr;
};

class QDInnerActionFrame : public eng::InnerActionFrame {
public:
    static QDInnerActionFrame* create();
    ~QDInnerActionFrame() override;

    // On a nested layout, when reached at its own index: plays a clone of the nested layout's timeline there.
    void onEnter(eng::Frame* nextFrame, int currentFrameIndex) override;
    eng::Frame* clone() const override;

protected:
    QDInnerActionFrame() = default;
    // The clone this frame started last (retained), stopped when the frame is entered again.
    QDActionTimeline* running = nullptr;
};

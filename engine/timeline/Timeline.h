// One animated track of a timeline action: the key frames of one property for the nodes of one action tag.
#pragma once

#include <vector>

#include "engine/base/Ref.h"

namespace eng {

class Frame;
class Node;
class TimelineAction;

// Holds (retains) its frames in frame-index order and the node it drives. State is applied only when it
// changes: when a key frame is reached and while a tween runs; holding periods leave the node alone, so code
// that moves a node after its last key frame is not overridden every frame.
class Timeline : public Ref {
public:
    static Timeline* create();
    ~Timeline() override;

    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }

    // Inserted after the frames whose index is not greater (the order is taken when added). A frame already
    // on a timeline is refused with a log line.
    void addFrame(Frame* frame);
    // At a list position (clamped); the caller keeps the index order.
    void insertFrame(Frame* frame, int position);
    void removeFrame(Frame* frame);
    const std::vector<Frame*>& getFrames() const { return _frames; }

    // Retained; binds every frame (and frames added later) to the node. Null unbinds.
    void setNode(Node* node);
    Node* getNode() const { return _node; }
    // Set by the action that holds the timeline (not retained).
    void setActionTimeline(TimelineAction* owner) { _owner = owner; }
    TimelineAction* getActionTimeline() const { return _owner; }

    // An autoreleased copy with cloned frames: same tag, no node, no owner.
    virtual Timeline* clone() const;

    // Shows the state at frame (forced, no frame entered, no events).
    void gotoFrame(int frame);
    // Enters the key frames with index in (last stepped frame, frame] in order, then shows frame. After a
    // jump backwards every frame up to frame is entered again.
    void stepToFrame(int frame);

    // Used by the action. The key frame in effect at frame (the last with index <= frame), or null before
    // the first.
    Frame* frameAt(int frame) const;
    // The frame after f in list order, or null.
    Frame* nextFrameOf(const Frame* f) const;
    // Applies the state at frame: always when forced or when the frame in effect changed, else only while
    // it tweens toward its next frame.
    void applyAt(int frame, bool force);
    // Forgets what was shown, so the next apply is forced (a new play, a loop pass).
    void resetApplied();
    void setLastSteppedFrame(int frame) { _lastStepped = frame; }
    int getLastSteppedFrame() const { return _lastStepped; }

protected:
    Timeline() = default;

    int _actionTag = 0;
    std::vector<Frame*> _frames;  // retained
    Node* _node = nullptr;        // retained
    TimelineAction* _owner = nullptr;
    const Frame* _applied = nullptr;  // identity only, never dereferenced
    int _lastStepped = -1;
};

}  // namespace eng

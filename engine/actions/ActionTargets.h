// Small interfaces that node kinds implement so actions can drive them without knowing their classes.
#pragma once

namespace eng {

class Ref;

// A progress bar's percentage (0..100), driven by ProgressTo / ProgressFromTo.
class ProgressTarget {
public:
    virtual ~ProgressTarget() = default;
    virtual void setPercentage(float percentage) = 0;
    virtual float getPercentage() const = 0;
};

// A node showing one picture out of a set (a sprite's frame), driven by Animate. Frames are passed as Refs;
// the node knows their real type.
class FrameDisplayTarget {
public:
    virtual ~FrameDisplayTarget() = default;
    virtual void setDisplayFrameRef(Ref* frame) = 0;
    // The frame shown now (not retained by the caller); Animate keeps it to restore at the end.
    virtual Ref* getDisplayFrameRef() const = 0;
};

}  // namespace eng

// The timeline action of the editor's newer layout export: per-node timelines of key frames played over a
// frame axis at 60 frames a second, with named ranges, loops, pauses and frame events.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/actions/Action.h"

namespace eng {

class Frame;
class Node;
class Timeline;

struct FrameRange {
    std::string name;
    int startIndex = 0;
    int endIndex = 0;
};

// Runs on a node through the action manager. Time is seconds on the frame axis (frame f at f / 60); a step
// adds dt x speed. Key frames are entered in frame order, none skipped over a long step. Not looping, the
// action stops at its end frame, not playing, and is then done; looping it is never done.
class TimelineAction : public ActionInterval {
public:
    // Plays every frame (when no range carries the name).
    static constexpr const char* kAllAnimations = "-- ALL --";
    static constexpr double kFrameInterval = 1.0 / 60;

    using FrameEventCallback = std::function<void(Frame*)>;

    static TimelineAction* create();
    ~TimelineAction() override;

    // Length in frames (negative counts as 0).
    void setDurationFrames(int frames);
    int getDurationFrames() const { return _durationFrames; }
    // Frames advance at 60 x speed a second; negative counts as 0.
    void setTimeSpeed(float speed);
    float getTimeSpeed() const { return _timeSpeed; }
    double getFrameInterval() const { return kFrameInterval; }
    double getTime() const { return _time; }

    // ---- timelines ----
    // Retained, grouped by action tag and kept in a list; a timeline of another action is refused.
    void addTimeline(Timeline* timeline);
    void removeTimeline(Timeline* timeline);
    const std::vector<Timeline*>& getTimelines() const { return _timelineList; }
    // The timelines of one tag, in the order added (empty when none).
    const std::vector<Timeline*>& getTimelines(int actionTag) const;
    // Ascending action tags.
    const std::map<int, std::vector<Timeline*>>& getTimelinesByTag() const { return _timelineMap; }
    // Binds every timeline of the tag to node.
    void bindTimelines(int actionTag, Node* node);

    // ---- named ranges ----
    // A range with a known name replaces the old one.
    void addRange(const FrameRange& range);
    void removeRange(const std::string& name);
    bool hasRange(const std::string& name) const;
    // Null when unknown.
    const FrameRange* getRange(const std::string& name) const;
    const std::vector<FrameRange>& getRanges() const { return _ranges; }

    // ---- playing ----
    // The named range; an unknown name starts nothing (not playing, a log line).
    void play(const std::string& name, bool loop);
    // To the duration, or to end. The start frame is entered at the next step.
    void gotoFrameAndPlay(int startIndex, bool loop);
    void gotoFrameAndPlay(int startIndex, int endIndex, bool loop);
    // Shows every timeline's state at frame at once, without entering frames (no events); not playing.
    void gotoFrameAndPause(int frame);
    void pause();
    // Goes on from the current frame (to the duration when the current frame is past the end).
    void resume();
    bool isPlaying() const { return _playing; }
    bool isLoop() const { return _loop; }
    void setLoop(bool loop) { _loop = loop; }
    int getCurrentFrame() const { return _currentFrame; }
    int getStartFrame() const { return _startFrame; }
    int getEndFrame() const { return _endFrame; }

    void setFrameEventCallback(const FrameEventCallback& fn) { _frameEventCallback = fn; }
    void clearFrameEventCallback() { _frameEventCallback = nullptr; }
    // Called by event frames: hands the frame to the callback, if any.
    void emitFrameEvent(Frame* frame);

    // ---- the action ----
    // Duration, speed, timelines with their frames, ranges; no target, no listener, not playing.
    TimelineAction* clone() const override;
    // A copy of the timeline data into another (empty) action, for subclasses' clones.
    void copyInto(TimelineAction* other) const;
    TimelineAction* reverse() const override;  // a copy: a timeline has no backward play
    // Not looping, not playing and time at or past the end frame.
    bool isDone() const override;
    // Records the target and binds each timeline to the descendant whose integer user data equals its tag
    // (pre-order, the last visited wins; tag 0 and the target itself are never bound).
    void startWithTarget(Node* target) override;
    // Leaves the play state as it is; a step in progress enters no further frames.
    void stop() override;
    void step(float dt) override;
    void update(float t) override;

protected:
    TimelineAction();

    // Enters the key frames of every timeline with index in (from, to], grouped by index in frame order;
    // before a group the nodes show that frame. False when a callback restarted, paused or stopped the play.
    bool enterFrames(int from, int to);
    void applyAll(int frame, bool force);
    void resetAllApplied();
    void restart(int startIndex, int endIndex, bool loop);

    int _durationFrames = 0;
    float _timeSpeed = 1;
    double _time = 0;
    bool _playing = false;
    bool _loop = false;
    bool _startPending = false;  // the start frame waits for the next step
    int _startFrame = 0, _endFrame = 0, _currentFrame = 0;
    unsigned _playGeneration = 0;  // changes on every play-state change, so a step notices callbacks

    std::vector<Timeline*> _timelineList;  // retained
    std::map<int, std::vector<Timeline*>> _timelineMap;
    std::vector<FrameRange> _ranges;
    FrameEventCallback _frameEventCallback;
};

}  // namespace eng

// Plays animations on tracks: queueing with delays, mixing between entries, and start/end/complete/event news.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace skel {

class Animation;
class Skeleton;
class SkeletonData;
struct Event;
class AnimationState;

// Mix durations between pairs of animations, else the default.
class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData* data) : skeletonData(data) {}
    // False with a log line when either animation is missing.
    bool setMix(const std::string& fromName, const std::string& toName, float duration);
    void setMix(const Animation* from, const Animation* to, float duration);
    float getMix(const Animation* from, const Animation* to) const;

    const SkeletonData* const skeletonData;
    float defaultMix = 0;

private:
    std::map<std::pair<const Animation*, const Animation*>, float> mixes_;
};

enum class EventType { Start, End, Complete, Event };

// event is set for EventType::Event only; loopCount for Complete.
using AnimationStateListener =
    std::function<void(AnimationState& state, int trackIndex, EventType type, const Event* event, int loopCount)>;

struct TrackEntry {
    const Animation* animation = nullptr;
    bool loop = false;
    float time = 0;       // from the entry's start; never wrapped
    float lastTime = -1;  // time at the previous update; -1 before the first
    float delay = 0;      // a queued entry starts when the entry before it reaches this time
    float endTime = 0;    // the animation's duration unless changed
    float timeScale = 1;  // 0 pauses, negative runs back
    float mixTime = 0, mixDuration = 0;
    AnimationStateListener listener;  // called before the state's listener
    void* userData = nullptr;
    int trackIndex = 0;

    TrackEntry* next = nullptr;      // queued after this one
    TrackEntry* previous = nullptr;  // fading out under this one

private:
    friend class AnimationState;
    bool begun_ = false;
    bool completed_ = false;
    bool disposed_ = false;
};

class AnimationState {
public:
    explicit AnimationState(const AnimationStateData* data);
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // Advances every track by delta x timeScale x the entry's time scale and sends the news of the step:
    // crossed events, completions, then take-overs (end of the old entry, start of the new one).
    void update(float delta);
    // Poses the skeleton from every track in order, fading entries mixed over their predecessors.
    void apply(Skeleton& skeleton) const;

    // Replaces the track's entry (end, then start fire here) and drops its queue. Null with a log line when the
    // animation is missing; the track is then unchanged.
    TrackEntry* setAnimation(int trackIndex, const std::string& animationName, bool loop);
    TrackEntry* setAnimation(int trackIndex, const Animation* animation, bool loop);
    // Queues after the track's last entry; delay counts from that entry's start, and delay <= 0 means its
    // duration minus the mix plus delay. On an empty track the entry starts at once.
    TrackEntry* addAnimation(int trackIndex, const std::string& animationName, bool loop, float delay);
    TrackEntry* addAnimation(int trackIndex, const Animation* animation, bool loop, float delay);

    TrackEntry* getCurrent(int trackIndex) const;
    int getTrackCount() const { return int(tracks_.size()); }
    // End fires for the current entry; queued ones go silently.
    void clearTrack(int trackIndex);
    void clearTracks();

    const AnimationStateData* getData() const { return data_; }

    float timeScale = 1;
    AnimationStateListener listener;
    void* userData = nullptr;

private:
    struct Scope;
    TrackEntry* newEntry(int trackIndex, const Animation* animation, bool loop);
    void expandTo(int trackIndex);
    void dispose(TrackEntry* entry);
    void disposeQueue(TrackEntry* first);
    void flushTrash();
    void fire(int trackIndex, TrackEntry* entry, EventType type, const Event* event, int loopCount);
    // Sends one entry's events and completions for its step; false when a listener changed the track.
    bool sendNews(int trackIndex, TrackEntry* entry);
    void takeOver(int trackIndex, TrackEntry* current, TrackEntry* next, float excess);

    const AnimationStateData* data_;
    std::vector<TrackEntry*> tracks_;
    std::vector<TrackEntry*> trash_;
    int depth_ = 0;
};

}  // namespace skel

// Track bookkeeping and the order of the news each update sends.
#include "skeleton/AnimationState.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/platform/Log.h"
#include "skeleton/Animation.h"
#include "skeleton/SkeletonData.h"

namespace skel {

namespace {
// A huge step over a short loop would otherwise send millions of news; only the last loops' are sent.
constexpr long kMaxLoopsPerUpdate = 1000;

// The negated test sends zero, negatives and NaN to 0. Large values stop at INT_MAX, so 2.7 gives
// 2 and 5e30 gives 2147483647.
long loopNumber(double loops) {
    loops = std::floor(loops);
    if (!(loops > 0)) return 0;
    return loops < double(INT_MAX) ? long(loops) : long(INT_MAX);
}
}  // namespace

// Nothing is stored unless both names resolve. When both are missing, the log names the first one.
bool AnimationStateData::setMix(const std::string& fromName, const std::string& toName, float duration) {
    const Animation* from = skeletonData ? skeletonData->findAnimation(fromName) : nullptr;
    const Animation* to = skeletonData ? skeletonData->findAnimation(toName) : nullptr;
    if (!from || !to) {
        ENG_LOG("AnimationStateData: animation not found: %s", (!from ? fromName : toName).c_str());
        return false;
    }
    setMix(from, to, duration);
    return true;
}

// The key is ordered: a mix from walk to run says nothing about run to walk. Setting the same pair
// again overwrites its duration.
void AnimationStateData::setMix(const Animation* from, const Animation* to, float duration) {
    mixes_[std::make_pair(from, to)] = duration;
}

// A pair stored with 0 returns 0 and not the default, so a single pair can be made to cut hard.
float AnimationStateData::getMix(const Animation* from, const Animation* to) const {
    auto it = mixes_.find(std::make_pair(from, to));
    return it == mixes_.end() ? defaultMix : it->second;
}

// Entries dropped while listeners run are freed only when the outermost call returns.
struct AnimationState::Scope {
    // Calls nest when a listener calls back into the state. A setAnimation made from a listener
    // during update takes the depth from 1 to 2 and back to 1, which frees nothing; the end of
    // update reaches 0 and flushes. Pointers held by the outer calls therefore stay readable.
    explicit Scope(AnimationState& s) : state(s) { ++state.depth_; }
    ~Scope() {
        if (--state.depth_ == 0) state.flushTrash();
    }
    AnimationState& state;
};

AnimationState::AnimationState(const AnimationStateData* data) : data_(data) {}

// No End news is sent from here. One look at previous per track is enough, because an entry gives
// up its own previous before it becomes another's.
AnimationState::~AnimationState() {
    for (TrackEntry*& e : tracks_) {
        if (!e) continue;
        disposeQueue(e->next);
        if (e->previous) dispose(e->previous);
        dispose(e);
        e = nullptr;
    }
    depth_ = 0;
    flushTrash();
}

// Marks the entry and leaves the memory valid until flushTrash. The flag keeps an entry from being
// listed, and so deleted, twice when nested calls drop it again.
void AnimationState::dispose(TrackEntry* entry) {
    if (!entry || entry->disposed_) return;
    entry->disposed_ = true;
    trash_.push_back(entry);
}

void AnimationState::disposeQueue(TrackEntry* first) {
    while (first) {
        TrackEntry* next = first->next;
        dispose(first);
        first = next;
    }
}

// The list is swapped out first: deleting an entry also destroys its listener and whatever that
// captured, and the vector being walked must not change meanwhile.
void AnimationState::flushTrash() {
    std::vector<TrackEntry*> trash;
    trash.swap(trash_);
    for (TrackEntry* e : trash) delete e;
}

// Callers reject negative indexes first, since the cast would turn one into a huge size. New slots
// are null, meaning an empty track. Growing may move the storage, so index tracks_ again instead
// of keeping a reference to a slot.
void AnimationState::expandTo(int trackIndex) {
    if (size_t(trackIndex) >= tracks_.size()) tracks_.resize(size_t(trackIndex) + 1, nullptr);
}

// The animation must not be null, as its duration becomes endTime. The entry belongs to nobody
// until the caller puts it on a track or in a queue.
TrackEntry* AnimationState::newEntry(int trackIndex, const Animation* animation, bool loop) {
    auto* e = new TrackEntry();
    e->animation = animation;
    e->loop = loop;
    e->endTime = animation->duration;
    e->trackIndex = trackIndex;
    return e;
}

TrackEntry* AnimationState::getCurrent(int trackIndex) const {
    if (trackIndex < 0 || size_t(trackIndex) >= tracks_.size()) return nullptr;
    return tracks_[size_t(trackIndex)];
}

// Callers hold a Scope, so the entry is still readable for the second half even if its own
// listener has just dropped it.
void AnimationState::fire(int trackIndex, TrackEntry* entry, EventType type, const Event* event, int loopCount) {
    // Copies: a listener may replace itself while it runs.
    if (entry->listener) {
        AnimationStateListener l = entry->listener;
        l(*this, trackIndex, type, event, loopCount);
    }
    if (listener) {
        AnimationStateListener l = listener;
        l(*this, trackIndex, type, event, loopCount);
    }
}

TrackEntry* AnimationState::setAnimation(int trackIndex, const std::string& animationName, bool loop) {
    const Animation* animation =
        data_ && data_->skeletonData ? data_->skeletonData->findAnimation(animationName) : nullptr;
    if (!animation) {
        ENG_LOG("AnimationState: animation not found: %s", animationName.c_str());
        return nullptr;
    }
    return setAnimation(trackIndex, animation, loop);
}

// Drops the old queue and any older fade, sends End for the old entry, then decides between fading
// it out and discarding it, and sends Start last. Listeners may change the track at either news,
// hence the repeated checks of the slot.
TrackEntry* AnimationState::setAnimation(int trackIndex, const Animation* animation, bool loop) {
    if (!animation || trackIndex < 0) {
        ENG_LOG("AnimationState: no animation or bad track %d", trackIndex);
        return nullptr;
    }
    Scope scope(*this);
    expandTo(trackIndex);
    size_t i = size_t(trackIndex);
    TrackEntry* current = tracks_[i];
    TrackEntry* entry = newEntry(trackIndex, animation, loop);
    // The new entry takes the slot before End is sent, so a listener asking for the current entry
    // already gets the new one.
    tracks_[i] = entry;
    if (current) {
        disposeQueue(current->next);
        current->next = nullptr;
        if (current->previous) {
            dispose(current->previous);
            current->previous = nullptr;
        }
        fire(trackIndex, current, EventType::End, nullptr, 0);
        float mix = data_ ? data_->getMix(current->animation, animation) : 0;
        // If the End listener replaced the new entry, that entry is already in the trash. Hanging
        // the old one on it would leak the old one, since flushTrash deletes just what is listed.
        if (mix > 0 && tracks_[i] == entry) {
            entry->previous = current;
            entry->mixDuration = mix;
        } else {
            dispose(current);
        }
    }
    if (tracks_[i] == entry) fire(trackIndex, entry, EventType::Start, nullptr, 0);
    // Evaluated before the Scope ends, so the flag can still be read. A Start listener that clears
    // the track makes this return null instead of a pointer about to be freed.
    return entry->disposed_ ? nullptr : entry;
}

TrackEntry* AnimationState::addAnimation(int trackIndex, const std::string& animationName, bool loop, float delay) {
    const Animation* animation =
        data_ && data_->skeletonData ? data_->skeletonData->findAnimation(animationName) : nullptr;
    if (!animation) {
        ENG_LOG("AnimationState: animation not found: %s", animationName.c_str());
        return nullptr;
    }
    return addAnimation(trackIndex, animation, loop, delay);
}

TrackEntry* AnimationState::addAnimation(int trackIndex, const Animation* animation, bool loop, float delay) {
    if (!animation || trackIndex < 0) {
        ENG_LOG("AnimationState: no animation or bad track %d", trackIndex);
        return nullptr;
    }
    expandTo(trackIndex);
    TrackEntry* last = tracks_[size_t(trackIndex)];
    // With nothing to wait for, the delay is ignored and Start is sent from within this call.
    if (!last) return setAnimation(trackIndex, animation, loop);
    while (last->next) last = last->next;
    TrackEntry* entry = newEntry(trackIndex, animation, loop);
    // With an endTime of 2 and a mix of 0.5, a delay of 0 becomes 1.5 and -0.25 becomes 1.25, so
    // the fade ends around the old entry's end. For a looping entry this falls in its first loop,
    // as time is not wrapped.
    if (delay <= 0) delay += last->endTime - (data_ ? data_->getMix(last->animation, animation) : 0);
    entry->delay = delay;
    last->next = entry;
    return entry;
}

// The slot is emptied before End is sent. An animation the listener starts there survives, because
// the rest works on the old entry alone.
void AnimationState::clearTrack(int trackIndex) {
    if (trackIndex < 0 || size_t(trackIndex) >= tracks_.size()) return;
    TrackEntry* current = tracks_[size_t(trackIndex)];
    if (!current) return;
    Scope scope(*this);
    tracks_[size_t(trackIndex)] = nullptr;
    fire(trackIndex, current, EventType::End, nullptr, 0);
    disposeQueue(current->next);
    current->next = nullptr;
    if (current->previous) dispose(current->previous);
    current->previous = nullptr;
    dispose(current);
}

void AnimationState::clearTracks() {
    Scope scope(*this);
    for (size_t i = 0; i < tracks_.size(); ++i) clearTrack(int(i));
    tracks_.clear();
}

// The time past the delay is carried into the next entry so none is lost. With a delay of 1.5 and
// a time of 1.75, the next entry starts at 0.25; a mix of 0.5 is then already half done. lastTime
// of -1 lets a key at 0 be sent.
void AnimationState::takeOver(int trackIndex, TrackEntry* current, TrackEntry* next, float excess) {
    size_t i = size_t(trackIndex);
    tracks_[i] = next;
    current->next = nullptr;
    if (current->previous) {
        dispose(current->previous);
        current->previous = nullptr;
    }
    next->time = excess;
    next->lastTime = -1;
    next->begun_ = true;
    fire(trackIndex, current, EventType::End, nullptr, 0);
    float mix = data_ ? data_->getMix(current->animation, next->animation) : 0;
    // An excess as long as the mix means the fade is already over, so the old entry is dropped at
    // once.
    if (mix > 0 && excess < mix && tracks_[i] == next) {
        next->previous = current;
        next->mixDuration = mix;
        next->mixTime = excess;
    } else {
        dispose(current);
    }
    if (tracks_[i] == next) fire(trackIndex, next, EventType::Start, nullptr, 0);
}

bool AnimationState::sendNews(int trackIndex, TrackEntry* entry) {
    size_t i = size_t(trackIndex);
    // An entry taken over within the step ends where its successor starts.
    const float from = entry->lastTime;
    // With a time of 1.75 and a successor due at 1.5, news stops at 1.5, so an entry cut short of
    // its endTime sends no Complete. The max covers a successor queued with a delay already
    // passed: the stretch is then empty and does not run backwards.
    const float to = entry->next && entry->time >= entry->next->delay ? std::max(from, entry->next->delay) : entry->time;
    const double duration = entry->animation->duration;
    std::vector<const Event*> events;
    std::vector<int> completes;
    if (entry->loop && duration > 0) {
        // Loop numbers are counted in double and held to int, the type the news carry: an absurdly short loop
        // (a hostile file's duration of 1e-30) would otherwise number its loops beyond any integer.
        long firstLoop = from < 0 ? 0 : loopNumber(from / duration);
        long lastLoop = loopNumber(to / duration);
        long startLoop = std::max(firstLoop, lastLoop - kMaxLoopsPerUpdate);
        // With a duration of 1, a step from 0.5 to 2.25 gives loops 0 to 2: the stretches (0.5,
        // 1], (-1, 1] and (-1, 0.25], and completions 1 and 2.
        for (long k = startLoop; k <= lastLoop; ++k) {
            // Each crossed loop's own stretch: (from, end of loop] first, whole loops, then (start, to].
            float segFrom = -1;
            if (k == firstLoop && from >= 0) segFrom = float(std::max(0.0, double(from) - double(k) * duration));
            // Landing exactly on a loop's end counts as the new loop at 0, which sends its key at
            // 0. The next step then starts from 0 and does not send that key again.
            float segTo = k == lastLoop ? float(double(to) - double(k) * duration) : float(duration);
            entry->animation->collectEvents(segFrom, segTo, events);
            if (k > firstLoop) completes.push_back(int(k));
        }
    } else {
        entry->animation->collectEvents(from, to, events);
        // The flag keeps Complete from repeating while the entry stays past its end. A looping
        // entry of zero duration comes here too and completes once.
        if (!entry->completed_ && to >= entry->endTime) {
            entry->completed_ = true;
            completes.push_back(1);
        }
    }
    // The news was gathered before any listener ran, and the step's events go out ahead of its
    // completions. Once a listener has changed the track, the rest of this entry's news is
    // dropped.
    for (const Event* e : events) {
        fire(trackIndex, entry, EventType::Event, e, 0);
        if (tracks_[i] != entry) return false;
    }
    for (int loops : completes) {
        fire(trackIndex, entry, EventType::Complete, nullptr, loops);
        if (tracks_[i] != entry) return false;
    }
    return true;
}

void AnimationState::update(float delta) {
    Scope scope(*this);
    delta *= timeScale;
    // The size is read again on each pass, so a higher track that a listener adds is advanced in
    // this same update.
    for (size_t i = 0; i < tracks_.size(); ++i) {
        TrackEntry* entry = tracks_[i];
        if (!entry) continue;
        float step = delta * entry->timeScale;
        if (step == 0) continue;  // paused

        // The fading entry advances by its own time scale and sends no news. The fade runs on the
        // size of the new entry's step, so it progresses even when that entry runs backwards, and
        // stands still when it is paused.
        if (TrackEntry* previous = entry->previous) {
            previous->lastTime = previous->time;
            previous->time += delta * previous->timeScale;
            entry->mixTime += std::fabs(step);
            if (entry->mixTime >= entry->mixDuration) {
                dispose(previous);
                entry->previous = nullptr;
            }
        }

        if (step < 0) {
            // Running back is silent: no events, completions, take-overs or clearing.
            entry->lastTime = entry->time;
            entry->time += step;
            entry->begun_ = true;
            continue;
        }

        if (entry->time < entry->endTime) entry->completed_ = false;  // sought back before the end
        // Waiting one update leaves the entry in place for an apply at its final time before End
        // is sent.
        if (!entry->loop && !entry->next && entry->completed_) {
            // Completed in an earlier update with nothing queued: the track empties, the pose stays.
            clearTrack(int(i));
            continue;
        }

        // A fresh entry's first step includes a key at 0, unless its time was set before it began.
        entry->lastTime = entry->begun_ || entry->time > 0 ? entry->time : -1;
        entry->time += step;
        entry->begun_ = true;
        // One big step may pass through several queued entries. With two successors, each with a
        // delay of 1, a step to 2.5 starts the first at 1.5 and the second at 0.5. The excess is
        // passed on without the successor's own time scale.
        while (true) {
            if (!sendNews(int(i), entry)) break;
            TrackEntry* next = entry->next;
            if (!next || entry->time < next->delay) break;
            float excess = entry->time - next->delay;
            takeOver(int(i), entry, next, excess);
            if (tracks_[i] != next) break;
            entry = next;
        }
    }
}

// Uses the times left by the last update and changes none of them. The fading entry is posed
// first, then the current one is mixed over it: 0.25 into a mix of 0.5 gives an alpha of 0.5.
void AnimationState::apply(Skeleton& skeleton) const {
    for (const TrackEntry* entry : tracks_) {
        if (!entry) continue;
        if (const TrackEntry* previous = entry->previous) {
            previous->animation->apply(skeleton, previous->lastTime, previous->time, previous->loop);
            float alpha = entry->mixDuration > 0 ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1.0f;
            entry->animation->mix(skeleton, entry->lastTime, entry->time, entry->loop, alpha);
        } else {
            entry->animation->apply(skeleton, entry->lastTime, entry->time, entry->loop);
        }
    }
}

}  // namespace skel

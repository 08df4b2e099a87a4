// The timeline action: the play clock over the frame axis, ranges, loops and the ordered entering of key
// frames.
#include "engine/timeline/TimelineAction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/nodes/Node.h"
#include "engine/platform/Log.h"
#include "engine/timeline/Frame.h"
#include "engine/timeline/Timeline.h"

namespace eng {

namespace {

// Float frame steps sum to a hair under whole frames; within this much of a frame it counts as reached.
constexpr double kFrameSlack = 1e-4;
// A huge step over a short loop enters at most this many whole passes (the rest would only repeat them).
constexpr long kMaxWholePasses = 1000;

// Holds references for the length of a scope (callbacks may drop the last outside one).
class Holder {
public:
    void add(Ref* r) {
        r->retain();
        _refs.push_back(r);
    }
    ~Holder() {
        for (Ref* r : _refs) r->release();
    }

private:
    std::vector<Ref*> _refs;
};

int frameOfTime(double time) {
    // Time at 2.99995 frames plus the slack gives 3.00005, so frame 3 counts as reached; 2.5 still
    // gives 2.
    return static_cast<int>(std::floor(time / TimelineAction::kFrameInterval + kFrameSlack));
}

}  // namespace

TimelineAction* TimelineAction::create() {
    auto* a = new TimelineAction();
    a->autorelease();
    return a;
}

TimelineAction::TimelineAction() {
    initWithDuration(0);
}

TimelineAction::~TimelineAction() {
    for (Timeline* t : _timelineList) {
        // A timeline retained elsewhere must not keep a pointer to the destroyed action.
        t->setActionTimeline(nullptr);
        t->release();
    }
}

void TimelineAction::setDurationFrames(int frames) {
    if (frames < 0) {
        ENG_LOG("TimelineAction::setDurationFrames: negative duration %d", frames);
        frames = 0;
    }
    _durationFrames = frames;
    // Wall-clock seconds: 120 frames at speed 2 last 1 second. Speed 0 gives 0 rather than a
    // division by zero.
    _duration = _timeSpeed > 0 ? frames * kFrameInterval / _timeSpeed : 0;
}

void TimelineAction::setTimeSpeed(float speed) {
    // Written as a negation so that NaN is caught along with negative values.
    if (!(speed >= 0)) {
        ENG_LOG("TimelineAction::setTimeSpeed: invalid speed %f", static_cast<double>(speed));
        speed = 0;
    }
    _timeSpeed = speed;
    setDurationFrames(_durationFrames);
}

// ---- timelines ----

void TimelineAction::addTimeline(Timeline* timeline) {
    if (!timeline) {
        ENG_LOG("TimelineAction::addTimeline: null timeline");
        return;
    }
    if (timeline->getActionTimeline() == this) return;
    if (timeline->getActionTimeline()) {
        ENG_LOG("TimelineAction::addTimeline: the timeline belongs to another action");
        return;
    }
    timeline->retain();
    timeline->setActionTimeline(this);
    _timelineList.push_back(timeline);
    // The group is chosen by the tag held now; a later setActionTag does not move the timeline to
    // another group.
    _timelineMap[timeline->getActionTag()].push_back(timeline);
}

void TimelineAction::removeTimeline(Timeline* timeline) {
    auto it = std::find(_timelineList.begin(), _timelineList.end(), timeline);
    if (it == _timelineList.end()) return;
    _timelineList.erase(it);
    // Every group: the tag may have changed since it was added.
    for (auto g = _timelineMap.begin(); g != _timelineMap.end();) {
        auto& v = g->second;
        v.erase(std::remove(v.begin(), v.end(), timeline), v.end());
        g = v.empty() ? _timelineMap.erase(g) : std::next(g);
    }
    // The owner is cleared first because the release may destroy the timeline. A running
    // enterFrames also checks the owner to skip timelines removed by a callback.
    timeline->setActionTimeline(nullptr);
    timeline->release();
}

const std::vector<Timeline*>& TimelineAction::getTimelines(int actionTag) const {
    // One shared empty list lets the function return a reference for unknown tags too.
    static const std::vector<Timeline*> kNone;
    auto it = _timelineMap.find(actionTag);
    return it == _timelineMap.end() ? kNone : it->second;
}

void TimelineAction::bindTimelines(int actionTag, Node* node) {
    auto it = _timelineMap.find(actionTag);
    if (it == _timelineMap.end()) return;
    for (Timeline* t : it->second) t->setNode(node);
}

// ---- ranges ----

void TimelineAction::addRange(const FrameRange& range) {
    for (FrameRange& r : _ranges) {
        if (r.name == range.name) {
            r = range;
            return;
        }
    }
    _ranges.push_back(range);
}

void TimelineAction::removeRange(const std::string& name) {
    _ranges.erase(
        std::remove_if(_ranges.begin(), _ranges.end(), [&](const FrameRange& r) { return r.name == name; }),
        _ranges.end());
}

bool TimelineAction::hasRange(const std::string& name) const {
    return getRange(name) != nullptr;
}

const FrameRange* TimelineAction::getRange(const std::string& name) const {
    // The pointer goes into _ranges, so adding or removing ranges may invalidate it.
    for (const FrameRange& r : _ranges)
        if (r.name == name) return &r;
    return nullptr;
}

// ---- playing ----

void TimelineAction::play(const std::string& name, bool loop) {
    // Ranges are looked up first, so one named like kAllAnimations takes precedence over the full
    // length.
    if (const FrameRange* r = getRange(name)) {
        FrameRange range = *r;  // restart may not outlive a reference into the list, keep a copy
        restart(range.startIndex, range.endIndex, loop);
        return;
    }
    if (name == kAllAnimations) {
        restart(0, _durationFrames, loop);
        return;
    }
    ENG_LOG("TimelineAction::play: no animation \"%s\"", name.c_str());
    _playing = false;
    _startPending = false;
    // If this call comes from a frame callback, the changed generation makes the running
    // enterFrames give up.
    ++_playGeneration;
}

void TimelineAction::gotoFrameAndPlay(int startIndex, bool loop) {
    // A start past the duration becomes a range of that single frame instead of an end before the
    // start.
    restart(startIndex, std::max(startIndex, _durationFrames), loop);
}

void TimelineAction::gotoFrameAndPlay(int startIndex, int endIndex, bool loop) {
    restart(startIndex, endIndex, loop);
}

void TimelineAction::restart(int startIndex, int endIndex, bool loop) {
    if (startIndex < 0) {
        ENG_LOG("TimelineAction: start frame %d below 0", startIndex);
        startIndex = 0;
    }
    if (endIndex < startIndex) {
        ENG_LOG("TimelineAction: end frame %d before start frame %d", endIndex, startIndex);
        endIndex = startIndex;
    }
    // Nothing is shown or entered here. The clock is set to the start, and step enters the start
    // frame because _startPending is set; clearing what was applied makes that step show the state
    // again even if the same key frames are in effect.
    _startFrame = _currentFrame = startIndex;
    _endFrame = endIndex;
    _time = startIndex * kFrameInterval;
    _loop = loop;
    _playing = true;
    _startPending = true;
    ++_playGeneration;
    resetAllApplied();
}

void TimelineAction::gotoFrameAndPause(int frame) {
    if (frame < 0) {
        ENG_LOG("TimelineAction::gotoFrameAndPause: frame %d below 0", frame);
        frame = 0;
    }
    _startFrame = _currentFrame = frame;
    _time = frame * kFrameInterval;
    _playing = false;
    _startPending = false;
    ++_playGeneration;
    applyAll(frame, true);
    // A later direct stepToFrame on a timeline then enters only key frames after this one.
    for (Timeline* t : _timelineList) t->setLastSteppedFrame(frame);
}

void TimelineAction::pause() {
    _playing = false;
    // _time and _startPending are kept, so a start frame not yet entered is still entered after
    // resume.
    ++_playGeneration;
}

void TimelineAction::resume() {
    if (_currentFrame > _endFrame) _endFrame = std::max(_durationFrames, _currentFrame);
    _playing = true;
    ++_playGeneration;
}

void TimelineAction::emitFrameEvent(Frame* frame) {
    if (!_frameEventCallback) return;
    FrameEventCallback fn = _frameEventCallback;  // the callback may replace or clear itself
    fn(frame);
}

// ---- stepping ----

void TimelineAction::resetAllApplied() {
    for (Timeline* t : _timelineList) t->resetApplied();
}

void TimelineAction::applyAll(int frame, bool force) {
    Holder hold;
    // The copy and the held references keep the loop valid if applying a frame changes the
    // timeline list.
    std::vector<Timeline*> list = _timelineList;
    for (Timeline* t : list) hold.add(t);
    for (Timeline* t : list) t->applyAt(frame, force);
}

// Entries are collected before any callback runs, so frames added by a callback are not entered in
// this call, while removed ones are skipped.
bool TimelineAction::enterFrames(int from, int to) {
    const unsigned gen = _playGeneration;
    struct Entry {
        int index;
        Frame* frame;
        Timeline* timeline;
    };
    Holder hold;
    // A callback may drop the last other reference to the action; the holder keeps it alive until
    // this function returns.
    hold.add(this);
    std::vector<Timeline*> list = _timelineList;
    std::vector<Entry> entries;
    for (Timeline* t : list) {
        hold.add(t);
        for (Frame* f : t->getFrames()) {
            int i = f->getFrameIndex();
            if (i > from && i <= to) {
                hold.add(f);
                entries.push_back({i, f, t});
            }
        }
    }
    // With timelines A (0, 10) and B (5, 10) the order is A0, B5, A10, B10. Stability keeps equal
    // indexes in timeline order, then in each timeline's own frame order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.index < b.index; });

    for (size_t k = 0; k < entries.size();) {
        const int index = entries[k].index;
        size_t end = k;
        while (end < entries.size() && entries[end].index == index) ++end;
        _currentFrame = index;
        // The nodes show this frame before its frames are entered, so a listener sees them there.
        for (Timeline* t : list) {
            bool entered = false;
            // Timelines with a key frame at this index are applied by force; the others only if
            // their frame in effect changed or they are tweening.
            for (size_t e = k; e < end && !entered; ++e) entered = entries[e].timeline == t;
            if (t->getActionTimeline() == this) t->applyAt(index, entered);
        }
        for (size_t e = k; e < end; ++e) {
            Frame* f = entries[e].frame;
            Timeline* t = entries[e].timeline;
            if (f->getTimeline() != t || t->getActionTimeline() != this) continue;  // removed meanwhile
            f->onEnter(t->nextFrameOf(f), index);
            // The callback changed the play state, perhaps with a new current frame, so nothing
            // below may overwrite it.
            if (_playGeneration != gen) return false;
        }
        k = end;
    }
    _currentFrame = to;
    for (Timeline* t : list) {
        if (t->getActionTimeline() != this) continue;
        // Covers the stretch after the last key frame entered, such as a tween under way at a
        // frame without key frames.
        t->applyAt(to, false);
        t->setLastSteppedFrame(to);
    }
    return true;
}

void TimelineAction::stop() {
    ++_playGeneration;
    ActionInterval::stop();
}

void TimelineAction::step(float dt) {
    if (!_playing) return;
    // The first step after a restart ignores dt and only enters the start frame; time begins to
    // run with the next step.
    if (_startPending) {
        _startPending = false;
        const int s = _startFrame;
        if (!_loop && s >= _endFrame) {
            _playing = false;  // a range of one frame: shown, then done
            _time = _endFrame * kFrameInterval;
        }
        // The lower bound is exclusive, so s - 1 selects exactly the key frames at s.
        enterFrames(s - 1, s);
        return;
    }
    const double advance = static_cast<double>(dt) * _timeSpeed;
    // Also stops NaN, which would otherwise stay in _time for good.
    if (!(advance > 0)) return;
    _time += advance;
    const int target = frameOfTime(_time);
    // The time is kept even so: at speed 1, two steps of 1/120 second add up to one frame.
    if (target <= _currentFrame) return;  // still inside the frame shown
    if (target < _endFrame) {
        enterFrames(_currentFrame, target);
        return;
    }
    const int from = _currentFrame;
    if (!_loop) {
        // Time and _playing are settled before the callbacks run, so a callback that starts a new
        // play is not undone afterwards.
        _time = _endFrame * kFrameInterval;
        _playing = false;
        enterFrames(from, _endFrame);
        return;
    }
    const int len = _endFrame - _startFrame;
    if (len <= 0) {
        // A looping single frame stays on it.
        _time = _startFrame * kFrameInterval;
        return;
    }
    // Example: range 10 to 20, frame 18 shown, time now at frame 43. Elapsed is 33, so passes is 3
    // and rem is 3. The step enters 19 to 20, then 10 to 20 twice, then 10 to 13. The end frame
    // and the next pass's start frame share one moment: an elapsed of exactly 10 enters both in
    // one step.
    const double elapsed = _time / kFrameInterval - _startFrame;  // frames since the start of the pass
    const long passes = static_cast<long>(std::floor(elapsed / len + kFrameSlack / len));
    // The slack can count a pass as complete a hair early: an elapsed of 9.99995 over 10 frames
    // gives 1 pass and a slightly negative rest, which is raised to 0.
    const double rem = std::max(0.0, elapsed - static_cast<double>(passes) * len);
    _time = (_startFrame + rem) * kFrameInterval;
    if (!enterFrames(from, _endFrame)) return;
    const long whole = std::min(passes - 1, kMaxWholePasses);
    for (long p = 0; p < whole; ++p) {
        // Each pass must show its state afresh, even where one key frame stays in effect
        // throughout and would otherwise count as already applied.
        resetAllApplied();
        if (!enterFrames(_startFrame - 1, _endFrame)) return;
    }
    resetAllApplied();
    enterFrames(_startFrame - 1, _startFrame + frameOfTime(rem * kFrameInterval));
}

void TimelineAction::update(float t) {
    // Driven by step; an enclosing ease only gets the state at its progress shown.
    const float p = std::clamp(t, 0.0f, 1.0f);
    // Rounds to the nearest frame: range 10 to 20 at 0.26 shows frame 13. No key frame is entered
    // and the clock does not move.
    applyAll(_startFrame + static_cast<int>(std::lround(p * (_endFrame - _startFrame))), false);
}

bool TimelineAction::isDone() const {
    // The slack is scaled from frames to seconds to match _time. A pause before the end frame is
    // therefore not done and can be resumed.
    return !_loop && !_playing && _time + kFrameSlack * kFrameInterval >= _endFrame * kFrameInterval;
}

void TimelineAction::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    // Pre-order walk; a later node with the same tag takes the timelines over.
    std::vector<Node*> stack(target->getChildren().rbegin(), target->getChildren().rend());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        const int tag = static_cast<int>(reinterpret_cast<intptr_t>(n->getUserData()));
        // A node without user data reads as tag 0 and is passed over.
        if (tag != 0) bindTimelines(tag, n);
        const auto& kids = n->getChildren();
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
}

// ---- copies ----

TimelineAction* TimelineAction::clone() const {
    TimelineAction* a = TimelineAction::create();
    copyInto(a);
    return a;
}

void TimelineAction::copyInto(TimelineAction* other) const {
    if (!other) return;
    other->setTimeSpeed(_timeSpeed);
    other->setDurationFrames(_durationFrames);
    // Walking the map puts the copy's timeline list in ascending tag order, which can differ from
    // the source list and so change the order in which frames at one index are entered.
    for (const auto& group : _timelineMap)
        for (const Timeline* t : group.second) other->addTimeline(t->clone());
    for (const FrameRange& r : _ranges) other->addRange(r);
}

TimelineAction* TimelineAction::reverse() const {
    return clone();
}

}  // namespace eng

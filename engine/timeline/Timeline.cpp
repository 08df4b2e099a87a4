// A timeline: ordered key frames of one property, bound to one node.
#include "engine/timeline/Timeline.h"

#include <algorithm>
#include <limits>

#include "engine/nodes/Node.h"
#include "engine/platform/Log.h"
#include "engine/timeline/Frame.h"

namespace eng {

Timeline* Timeline::create() {
    auto* t = new Timeline();
    t->autorelease();
    return t;
}

Timeline::~Timeline() {
    // Others may still hold a frame after this, so its unretained pointers are cleared before the
    // release.
    for (Frame* f : _frames) {
        f->setTimeline(nullptr);
        f->setNode(nullptr);
        f->setNextFrame(nullptr);
        f->release();
    }
    safeRelease(_node);
}

void Timeline::addFrame(Frame* frame) {
    if (!frame) {
        ENG_LOG("Timeline::addFrame: null frame");
        return;
    }
    // Equal indexes keep the order of adding: with frames at 0, 10, 10 and 20, a new one at 10
    // goes to position 3, just before 20.
    auto pos = std::upper_bound(_frames.begin(), _frames.end(), frame->getFrameIndex(),
                                [](int index, const Frame* f) { return index < f->getFrameIndex(); });
    insertFrame(frame, static_cast<int>(pos - _frames.begin()));
}

void Timeline::insertFrame(Frame* frame, int position) {
    if (!frame) {
        ENG_LOG("Timeline::insertFrame: null frame");
        return;
    }
    if (frame->getTimeline()) {
        ENG_LOG("Timeline::insertFrame: the frame is already on a timeline");
        return;
    }
    position = std::clamp(position, 0, static_cast<int>(_frames.size()));
    frame->retain();
    _frames.insert(_frames.begin() + position, frame);
    frame->setTimeline(this);
    frame->setNode(_node);
    // The new frame may now be the one in effect, so the next applyAt must not take the old one as
    // already shown.
    _applied = nullptr;
}

void Timeline::removeFrame(Frame* frame) {
    auto it = std::find(_frames.begin(), _frames.end(), frame);
    if (it == _frames.end()) return;
    _frames.erase(it);
    for (Frame* f : _frames)
        if (f->getNextFrame() == frame) f->setNextFrame(nullptr);
    frame->setTimeline(nullptr);
    frame->setNode(nullptr);
    frame->setNextFrame(nullptr);
    // _applied is compared by address only, and a later frame could be allocated where this one
    // was.
    _applied = nullptr;
    frame->release();
}

void Timeline::setNode(Node* node) {
    safeAssign(_node, node);
    for (Frame* f : _frames) f->setNode(node);
    _applied = nullptr;
}

Timeline* Timeline::clone() const {
    Timeline* t = Timeline::create();
    t->_actionTag = _actionTag;
    for (const Frame* f : _frames) {
        if (Frame* c = f->clone()) t->insertFrame(c, static_cast<int>(t->_frames.size()));
    }
    return t;
}

Frame* Timeline::frameAt(int frame) const {
    Frame* found = nullptr;
    for (Frame* f : _frames) {
        // Stopping at the first greater index relies on the list being in index order.
        if (f->getFrameIndex() <= frame)
            found = f;
        else
            break;
    }
    return found;
}

Frame* Timeline::nextFrameOf(const Frame* f) const {
    auto it = std::find(_frames.begin(), _frames.end(), f);
    if (it == _frames.end() || it + 1 == _frames.end()) return nullptr;
    return *(it + 1);
}

void Timeline::applyAt(int frame, bool force) {
    Frame* a = frameAt(frame);
    if (!a) {
        // Before the first key frame the node keeps its own state.
        _applied = nullptr;
        return;
    }
    Frame* b = nextFrameOf(a);
    int ia = a->getFrameIndex();
    // A next frame at the same or a lower index, possible through insertFrame, does not tween;
    // this also keeps the divisor below above zero.
    bool tweening = a->isTween() && b && b->getFrameIndex() > ia;
    if (!force && a == _applied && !tweening) return;
    a->setNextFrame(b);
    // Key frames at 10 and 20 with frame 15 give 5 / 10 = 0.5.
    float percent =
        tweening ? static_cast<float>(frame - ia) / static_cast<float>(b->getFrameIndex() - ia) : 0;
    _applied = a;
    a->apply(percent);
}

void Timeline::resetApplied() {
    _applied = nullptr;
}

void Timeline::gotoFrame(int frame) {
    applyAt(frame, true);
    _lastStepped = frame;
}

void Timeline::stepToFrame(int frame) {
    // Stepping from 30 back to 5 drops the lower bound to the smallest int, so the key frames up
    // to 5 are entered again; a repeated step to 5 enters none.
    int from = frame < _lastStepped ? std::numeric_limits<int>::min() : _lastStepped;
    _lastStepped = frame;
    // An onEnter callback may release this timeline or edit _frames, so the timeline and a
    // separate list of the entered frames are held until the end.
    retain();
    std::vector<Frame*> entered;
    for (Frame* f : _frames) {
        int i = f->getFrameIndex();
        if (i > from && i <= frame) {
            f->retain();
            entered.push_back(f);
        }
    }
    for (Frame* f : entered) {
        if (f->getTimeline() == this) f->onEnter(nextFrameOf(f), frame);
    }
    // Unlike TimelineAction::enterFrames, the state is shown after the frames are entered, and
    // forced if there were any.
    applyAt(frame, !entered.empty());
    for (Frame* f : entered) f->release();
    release();
}

}  // namespace eng

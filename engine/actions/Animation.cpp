// Frame animation data and the Animate action.
#include "engine/actions/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/ActionTargets.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Log.h"

namespace eng {

// Stores a frame animation as a list of pictures with relative lengths, and plays it on a target
// that can display frames. Initialising the action turns the lengths into start times within one
// loop, from 0 to 1; each update maps overall progress to a loop and a position in it, then shows
// the frame that has begun there. Frames retain their pictures, the animation its frames, and the
// action its animation. The start times are computed once, so later changes to lengths do not move
// them.
AnimationFrame* AnimationFrame::create(Ref* frame, float delayUnits) {
    AnimationFrame* f = new AnimationFrame();
    f->setFrame(frame);
    f->_delayUnits = delayUnits;
    f->autorelease();
    return f;
}

AnimationFrame::~AnimationFrame() {
    safeRelease(_frame);
}

void AnimationFrame::setFrame(Ref* frame) {
    safeAssign(_frame, frame);
}

AnimationFrame* AnimationFrame::clone() const {
    // The copy has its own length but shares the picture object.
    return AnimationFrame::create(_frame, _delayUnits);
}

Animation* Animation::create() {
    Animation* a = new Animation();
    a->autorelease();
    return a;
}

Animation* Animation::createWithFrames(const std::vector<Ref*>& frames, float delayPerUnit, unsigned loops) {
    Animation* a = create();
    for (Ref* f : frames) a->addFrame(f, 1);
    a->_delayPerUnit = delayPerUnit;
    a->_loops = loops;
    return a;
}

Animation* Animation::create(const std::vector<AnimationFrame*>& frames, float delayPerUnit, unsigned loops) {
    Animation* a = create();
    for (AnimationFrame* f : frames) a->addAnimationFrame(f);
    a->_delayPerUnit = delayPerUnit;
    a->_loops = loops;
    return a;
}

Animation::~Animation() {
    for (AnimationFrame* f : _frames) f->release();
}

void Animation::addFrame(Ref* frame, float delayUnits) {
    addAnimationFrame(AnimationFrame::create(frame, delayUnits));
}

void Animation::addAnimationFrame(AnimationFrame* frame) {
    // A null frame is dropped silently, so the animation may end up with fewer frames than the
    // list passed in.
    if (!frame) return;
    frame->retain();
    _frames.push_back(frame);
}

float Animation::getTotalDelayUnits() const {
    float total = 0;
    for (const AnimationFrame* f : _frames) total += f->getDelayUnits();
    return total;
}

Animation* Animation::clone() const {
    Animation* a = create();
    for (const AnimationFrame* f : _frames) a->addAnimationFrame(f->clone());
    a->_delayPerUnit = _delayPerUnit;
    a->_loops = _loops;
    a->_restoreOriginalFrame = _restoreOriginalFrame;
    return a;
}

Animate* Animate::create(Animation* animation) {
    Animate* a = new Animate();
    if (!a->initWithAnimation(animation)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

Animate::~Animate() {
    safeRelease(_origFrame);
    safeRelease(_animation);
}

bool Animate::initWithAnimation(Animation* animation) {
    if (!animation) {
        ENG_LOG("Animate: refused (null animation)");
        return false;
    }
    // Two frames of 1 unit at 0.1 s per unit with 3 loops give 0.6 s.
    ActionInterval::initWithDuration(static_cast<double>(animation->getDuration()) * animation->getLoops());
    safeAssign(_animation, animation);
    _splitTimes.clear();
    float total = animation->getTotalDelayUnits();
    float acc = 0;
    for (const AnimationFrame* f : animation->getFrames()) {
        // A start is the sum of the lengths before it over the total: lengths 1, 2, 1 give 0,
        // 0.25, 0.75. With a total of 0 every start is 0, which avoids the division and makes
        // update settle on the last frame.
        _splitTimes.push_back(total > 0 ? acc / total : 0);
        acc += f->getDelayUnits();
    }
    return true;
}

Animate* Animate::clone() const {
    return Animate::create(_animation->clone());
}

Animate* Animate::reverse() const {
    Animation* r = Animation::create();
    const auto& frames = _animation->getFrames();
    // Lengths travel with their frames: 1, 3 becomes 3, 1, so the starts 0, 0.25 become 0, 0.75
    // when create works them out afresh.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) r->addAnimationFrame((*it)->clone());
    r->setDelayPerUnit(_animation->getDelayPerUnit());
    r->setLoops(_animation->getLoops());
    r->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return Animate::create(r);
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Forgetting the index makes the first update show its frame even if an earlier run ended on
    // the same one.
    _currentFrame = -1;
    _executedLoops = 0;
    safeRelease(_origFrame);
    // The picture has to be captured here, before the first update replaces it.
    if (_animation->getRestoreOriginalFrame()) {
        if (auto* d = dynamic_cast<FrameDisplayTarget*>(target))
            safeAssign(_origFrame, d->getDisplayFrameRef());
    }
}

void Animate::stop() {
    // The restore needs _target, so it is done before the base class ends the run.
    if (_animation->getRestoreOriginalFrame() && _target && _origFrame) {
        if (auto* d = dynamic_cast<FrameDisplayTarget*>(_target)) d->setDisplayFrameRef(_origFrame);
    }
    safeRelease(_origFrame);
    ActionInterval::stop();
}

void Animate::update(float t) {
    auto* display = dynamic_cast<FrameDisplayTarget*>(_target);
    const auto& frames = _animation->getFrames();
    if (!display || frames.empty()) return;
    // A count of 0 would map every t below 1 to position 0, so at least one loop is played.
    unsigned loops = std::max(1u, _animation->getLoops());
    if (t < 0) t = 0;
    if (t < 1) {
        // With 3 loops, t 0.5 becomes 1.5: the second loop, half way through. A t of 1 skips this
        // block, because fmod would wrap it to 0 and show the first frame instead of the last.
        float scaled = t * loops;
        unsigned loop = static_cast<unsigned>(scaled);
        if (loop > _executedLoops) {
            _currentFrame = -1;  // a new loop shows its frames from the first again
            _executedLoops = loop;
        }
        t = std::fmod(scaled, 1.f);
    }
    // The last frame whose start has been reached (float steps land a hair short of a frame's start, so
    // a small slack); frames skipped by a long step are passed over.
    int show = -1;
    // The scan may stop at the first start not yet reached because starts do not decrease as long
    // as lengths are not negative. Of frames sharing a start, the last one wins.
    for (size_t i = 0; i < _splitTimes.size(); ++i) {
        if (_splitTimes[i] <= t + 1e-5f)
            show = static_cast<int>(i);
        else
            break;
    }
    if (show >= 0 && show != _currentFrame) {
        _currentFrame = show;
        display->setDisplayFrameRef(frames[static_cast<size_t>(show)]->getFrame());
    }
}

}  // namespace eng

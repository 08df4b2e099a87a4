// Timed actions on a node's properties.
#include "engine/actions/ActionInterval.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/ActionTargets.h"
#include "engine/nodes/Node.h"

namespace eng {

namespace {
// Animates node properties over time by turning a progress value t into a position, scale,
// rotation, opacity, visibility or percentage. Parameters are stored when an action is created;
// startWithTarget() then reads the node's current state where the action depends on it, and
// update(t) writes a value computed from that starting state. Start must therefore come before
// update, and starting again takes a fresh reading. The "By" actions keep a relative change and
// the "To" actions an end value, whose reverse is just a copy because the starting state is
// unknown until they run. This helper builds most of them.
template <typename T, typename... Args>
T* make(Args&&... args) {
    T* a = new T();
    if (!a->initWithDuration(std::forward<Args>(args)...)) {
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

// Does not clamp: t = 1.1 between 10 and 20 gives 21, which lets overshooting eases pass the end
// value.
inline float lerpf(float a, float b, float t) {
    return a + (b - a) * t;
}
}  // namespace

// ---- MoveBy / MoveTo ----

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    return make<MoveBy>(duration, delta);
}

bool MoveBy::initWithDuration(float duration, const Vec2& delta) {
    ActionInterval::initWithDuration(duration);
    _delta = delta;
    return true;
}

MoveBy* MoveBy::clone() const {
    // _duration is a double while create() takes a float, hence the cast here and in the other
    // copies.
    return MoveBy::create(static_cast<float>(_duration), _delta);
}
MoveBy* MoveBy::reverse() const {
    return MoveBy::create(static_cast<float>(_duration), -_delta);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Taken at start and not at creation, so a move continues from wherever earlier actions left
    // the node. Repeating a move of (10, 0) from x = 5 ends the first pass at 15 and the second at
    // 25.
    _start = target->getPosition();
}

void MoveBy::update(float t) {
    // Computed from _start every time, so rounding does not build up over many steps. A position
    // set elsewhere during the move is overwritten by the next update.
    if (_target) _target->setPosition(_start + _delta * t);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return make<MoveTo>(duration, position);
}

bool MoveTo::initWithDuration(float duration, const Vec2& position) {
    ActionInterval::initWithDuration(duration);
    _end = position;
    return true;
}

MoveTo* MoveTo::clone() const {
    return MoveTo::create(static_cast<float>(_duration), _end);
}
MoveTo* MoveTo::reverse() const {
    return clone();
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // Needs the _start that the base call has just stored. From x = 30 to x = 100 the delta is 70,
    // and MoveBy::update() does the rest.
    _delta = _end - _start;
}

// ---- ScaleTo / ScaleBy ----

ScaleTo* ScaleTo::create(float duration, float s) {
    return make<ScaleTo>(duration, s, s);
}
ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    return make<ScaleTo>(duration, sx, sy);
}

bool ScaleTo::initWithDuration(float duration, float sx, float sy) {
    ActionInterval::initWithDuration(duration);
    _endX = sx;
    _endY = sy;
    return true;
}

ScaleTo* ScaleTo::clone() const {
    return ScaleTo::create(static_cast<float>(_duration), _endX, _endY);
}
ScaleTo* ScaleTo::reverse() const {
    return clone();
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    // Kept as a difference so that ScaleBy can reuse update() and only compute its delta in
    // another way.
    _deltaX = _endX - _startX;
    _deltaY = _endY - _startY;
}

void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(_startX + _deltaX * t);
    _target->setScaleY(_startY + _deltaY * t);
}

ScaleBy* ScaleBy::create(float duration, float s) {
    return ScaleBy::create(duration, s, s);
}
ScaleBy* ScaleBy::create(float duration, float sx, float sy) {
    return make<ScaleBy>(duration, sx, sy);
}
ScaleBy* ScaleBy::clone() const {
    return ScaleBy::create(static_cast<float>(_duration), _endX, _endY);
}
// Undoes the scaling with reciprocal factors: 2 becomes 0.5. A factor of 0 has no reciprocal and
// stays 0, which avoids the division.
ScaleBy* ScaleBy::reverse() const {
    return ScaleBy::create(static_cast<float>(_duration), _endX != 0 ? 1 / _endX : 0,
                           _endY != 0 ? 1 / _endY : 0);
}

void ScaleBy::startWithTarget(Node* target) {
    // Calls the ActionInterval start and not ScaleTo's, because here _endX and _endY are factors
    // and not final scales.
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    // A node at scale 2 with factor 3 gets the delta 2 * 3 - 2 = 4 and ends at 6.
    _deltaX = _startX * _endX - _startX;
    _deltaY = _startY * _endY - _startY;
}

// ---- RotateTo / RotateBy ----

RotateTo* RotateTo::create(float duration, float angle) {
    // One angle drives both skew components together; the other overload sets them apart.
    return make<RotateTo>(duration, angle, angle);
}
RotateTo* RotateTo::create(float duration, float ax, float ay) {
    return make<RotateTo>(duration, ax, ay);
}

bool RotateTo::initWithDuration(float duration, float ax, float ay) {
    ActionInterval::initWithDuration(duration);
    _endX = ax;
    _endY = ay;
    return true;
}

RotateTo* RotateTo::clone() const {
    return RotateTo::create(static_cast<float>(_duration), _endX, _endY);
}
RotateTo* RotateTo::reverse() const {
    return clone();
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getRotationSkewX();
    _startY = target->getRotationSkewY();
}

void RotateTo::update(float t) {
    if (!_target) return;
    // Angles are interpolated as plain numbers, with no search for the shorter way round: a start
    // of 350 and an end of 10 turns back through 340 degrees.
    _target->setRotationSkewX(lerpf(_startX, _endX, t));
    _target->setRotationSkewY(lerpf(_startY, _endY, t));
}

RotateBy* RotateBy::create(float duration, float delta) {
    return make<RotateBy>(duration, delta, delta);
}
RotateBy* RotateBy::create(float duration, float dx, float dy) {
    return make<RotateBy>(duration, dx, dy);
}

bool RotateBy::initWithDuration(float duration, float dx, float dy) {
    ActionInterval::initWithDuration(duration);
    _deltaX = dx;
    _deltaY = dy;
    return true;
}

RotateBy* RotateBy::clone() const {
    return RotateBy::create(static_cast<float>(_duration), _deltaX, _deltaY);
}
RotateBy* RotateBy::reverse() const {
    return RotateBy::create(static_cast<float>(_duration), -_deltaX, -_deltaY);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The start angles are read afresh on each start, so repeated passes add up. Negated deltas in
    // reverse() lead back by the same amount.
    _startX = target->getRotationSkewX();
    _startY = target->getRotationSkewY();
}

void RotateBy::update(float t) {
    if (!_target) return;
    _target->setRotationSkewX(_startX + _deltaX * t);
    _target->setRotationSkewY(_startY + _deltaY * t);
}

// ---- fades ----

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return make<FadeTo>(duration, opacity);
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity) {
    ActionInterval::initWithDuration(duration);
    _to = opacity;
    return true;
}

FadeTo* FadeTo::clone() const {
    return FadeTo::create(static_cast<float>(_duration), _to);
}
FadeTo* FadeTo::reverse() const {
    return clone();
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The fade begins at the current opacity, also for FadeIn and FadeOut, so a half-faded node
    // does not jump when one of them starts.
    _from = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!_target) return;
    // Clamped because an ease can push t outside 0..1, and a value below 0 or above 255 would not
    // fit the uint8_t cast. Rounding to nearest makes halfway from 0 to 255, 127.5, come out as
    // 128.
    float v = lerpf(_from, _to, std::min(1.f, std::max(0.f, t)));
    _target->setOpacity(static_cast<uint8_t>(std::lround(v)));
}

FadeIn* FadeIn::create(float duration) {
    FadeIn* a = new FadeIn();
    a->FadeTo::initWithDuration(duration, 255);
    a->autorelease();
    return a;
}
FadeIn* FadeIn::clone() const {
    return FadeIn::create(static_cast<float>(_duration));
}
// Returns the common base, since FadeOut is not a FadeIn. The result fades to 0 and does not
// restore the opacity the node had before the fade in.
FadeTo* FadeIn::reverse() const {
    return FadeOut::create(static_cast<float>(_duration));
}

FadeOut* FadeOut::create(float duration) {
    FadeOut* a = new FadeOut();
    a->FadeTo::initWithDuration(duration, 0);
    a->autorelease();
    return a;
}
FadeOut* FadeOut::clone() const {
    return FadeOut::create(static_cast<float>(_duration));
}
FadeTo* FadeOut::reverse() const {
    return FadeIn::create(static_cast<float>(_duration));
}

// ---- Blink ----

Blink* Blink::create(float duration, int blinks) {
    return make<Blink>(duration, blinks);
}

bool Blink::initWithDuration(float duration, int blinks) {
    ActionInterval::initWithDuration(duration);
    // A negative count becomes 0. With no blinks update() leaves the node alone, and the action
    // only lets its duration pass.
    _times = std::max(0, blinks);
    return true;
}

Blink* Blink::clone() const {
    return Blink::create(static_cast<float>(_duration), _times);
}
Blink* Blink::reverse() const {
    return clone();
}

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _originalVisible = target->isVisible();
}

void Blink::update(float t) {
    // The count check also protects the division by _times below.
    if (!_target || _times <= 0) return;
    // The end needs its own case: at t = 1 with two blinks, fmod(1, 0.5) is 0, which would count
    // as the start of another blink and leave the visibility flipped.
    if (t >= 1) {
        _target->setVisible(_originalVisible);
        return;
    }
    // Each blink is one hidden half and one shown half, starting from the visibility at start.
    float slice = 1.f / _times;
    // Position within the current blink. With two blinks slice is 0.5: t = 0.1 gives 0.1, in the
    // flipped half; t = 0.3 is past 0.25 and shows the original state; t = 0.6 gives 0.1 again and
    // flips once more.
    float m = std::fmod(std::max(0.f, t), slice);
    _target->setVisible(m > slice / 2 ? _originalVisible : !_originalVisible);
}

void Blink::stop() {
    // Puts the visibility back when the blink is cut short in its flipped half. Done before the
    // base stop, while _target can still be used.
    if (_target) _target->setVisible(_originalVisible);
    ActionInterval::stop();
}

// ---- DelayTime ----

DelayTime* DelayTime::create(float duration) {
    DelayTime* a = new DelayTime();
    // Negative delays are raised to 0.
    a->ActionInterval::initWithDuration(std::max(0.f, duration));
    a->autorelease();
    return a;
}

DelayTime* DelayTime::clone() const {
    return DelayTime::create(static_cast<float>(_duration));
}
DelayTime* DelayTime::reverse() const {
    return clone();
}
// Nothing to write to the node; only the duration counts.
void DelayTime::update(float) {}

// ---- Bezier ----

namespace {
// Cubic Bezier for one axis, with a and d as end values and b and c as controls. At t = 0.5 the
// weights are 0.125, 0.375, 0.375 and 0.125, so 0, 20, 80, 100 gives 7.5 + 30 + 12.5 = 50.
inline float bezierAt(float a, float b, float c, float d, float t) {
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}
}  // namespace

BezierBy* BezierBy::create(float duration, const BezierConfig& c) {
    return make<BezierBy>(duration, c);
}

bool BezierBy::initWithDuration(float duration, const BezierConfig& c) {
    ActionInterval::initWithDuration(duration);
    _config = c;
    return true;
}

BezierBy* BezierBy::clone() const {
    return BezierBy::create(static_cast<float>(_duration), _config);
}

BezierBy* BezierBy::reverse() const {
    // The same curve walked from its end back to the start, relative to the end.
    BezierConfig r;
    // The control points swap places and are measured from the old end. With controls (20, 50) and
    // (80, 50) and end (100, 0), the reverse has controls (-20, 50) and (-80, 50) and end (-100,
    // 0).
    r.controlPoint_1 = _config.controlPoint_2 - _config.endPosition;
    r.controlPoint_2 = _config.controlPoint_1 - _config.endPosition;
    r.endPosition = -_config.endPosition;
    return BezierBy::create(static_cast<float>(_duration), r);
}

void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void BezierBy::update(float t) {
    if (!_target) return;
    // The curve starts at 0 because the configuration is relative to _start, which is added when
    // the position is set.
    float x = bezierAt(0, _config.controlPoint_1.x, _config.controlPoint_2.x, _config.endPosition.x, t);
    float y = bezierAt(0, _config.controlPoint_1.y, _config.controlPoint_2.y, _config.endPosition.y, t);
    _target->setPosition(_start + Vec2(x, y));
}

BezierTo* BezierTo::create(float duration, const BezierConfig& c) {
    return make<BezierTo>(duration, c);
}

bool BezierTo::initWithDuration(float duration, const BezierConfig& c) {
    ActionInterval::initWithDuration(duration);
    // The absolute points stay here untouched, while _config is filled in at each start. That lets
    // a restart from another position still reach the same end.
    _toConfig = c;
    return true;
}

BezierTo* BezierTo::clone() const {
    return BezierTo::create(static_cast<float>(_duration), _toConfig);
}
BezierTo* BezierTo::reverse() const {
    return clone();
}

void BezierTo::startWithTarget(Node* target) {
    // Must run first: it stores the _start that the subtractions below rely on.
    BezierBy::startWithTarget(target);
    _config.controlPoint_1 = _toConfig.controlPoint_1 - _start;
    _config.controlPoint_2 = _toConfig.controlPoint_2 - _start;
    // An absolute end of (100, 0) reached from (30, 0) becomes (70, 0), the form
    // BezierBy::update() expects.
    _config.endPosition = _toConfig.endPosition - _start;
}

// ---- progress ----

ProgressFromTo* ProgressFromTo::create(float duration, float from, float to) {
    return make<ProgressFromTo>(duration, from, to);
}

bool ProgressFromTo::initWithDuration(float duration, float from, float to) {
    ActionInterval::initWithDuration(duration);
    _from = from;
    _to = to;
    return true;
}

ProgressFromTo* ProgressFromTo::clone() const {
    return ProgressFromTo::create(static_cast<float>(_duration), _from, _to);
}
ProgressFromTo* ProgressFromTo::reverse() const {
    // Both ends are known here, so swapping them gives a true reverse, unlike the copy that
    // ProgressTo returns.
    return ProgressFromTo::create(static_cast<float>(_duration), _to, _from);
}

void ProgressFromTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
}

void ProgressFromTo::update(float t) {
    // A target that is null or not a ProgressTarget gives a null cast, and the update then does
    // nothing.
    if (auto* p = dynamic_cast<ProgressTarget*>(_target)) p->setPercentage(lerpf(_from, _to, t));
}

ProgressTo* ProgressTo::create(float duration, float percentage) {
    ProgressTo* a = new ProgressTo();
    // The 0 is replaced at start by the percentage read from the target.
    a->initWithDuration(duration, 0, percentage);
    a->autorelease();
    return a;
}

ProgressTo* ProgressTo::clone() const {
    return ProgressTo::create(static_cast<float>(_duration), _to);
}
ProgressTo* ProgressTo::reverse() const {
    return clone();
}

void ProgressTo::startWithTarget(Node* target) {
    ProgressFromTo::startWithTarget(target);
    // From 40 to 100, t = 0.5 then sets 70. Each start reads the percentage anew, so a repeated
    // pass begins at the value reached by the last one.
    if (auto* p = dynamic_cast<ProgressTarget*>(target)) _from = p->getPercentage();
}

}  // namespace eng

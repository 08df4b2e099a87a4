// Key frames: the common tween logic and each kind's property setter.
#include "engine/timeline/Frame.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/Tween.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/timeline/Timeline.h"
#include "engine/timeline/TimelineAction.h"

namespace eng {

namespace {

// The new frame is autoreleased, so whoever wants to keep it must retain it.
template <typename T>
T* make() {
    T* f = new T();
    f->autorelease();
    return f;
}

// t is not clamped. An eased value outside 0 to 1 carries the result past a or b, which is how
// position, scale and rotation overshoot.
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Eases may overshoot (back, elastic); colour channels stay in range.
uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    // Rounds before clamping: from 0 to 255, t = 0.5 gives 127.5 and so 128, while t = 1.1 gives
    // 280.5 and ends at 255. Without the clamp, converting a value outside the byte range would be
    // undefined.
    float v = std::round(lerp(a, b, t));
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

// ---- Frame ----

Frame::~Frame() = default;

// Remembers the following key for apply(), which uses it as the tween's end. A null next frame
// makes this key hold its own value.
void Frame::onEnter(Frame* nextFrame, int) {
    _nextFrame = nextFrame;
}

// Without tweening or a next key, the kind's setter gets null and 0 and sets this key's plain
// value. Otherwise the position between the keys is clamped to 0 to 1 before easing, and the eased
// result may still leave that range.
void Frame::apply(float percent) {
    Frame* next = _tween ? _nextFrame : nullptr;
    if (!next) {
        onApply(nullptr, 0);
        return;
    }
    onApply(next, tweenPercent(std::clamp(percent, 0.0f, 1.0f)));
}

void Frame::onApply(Frame*, float) {}

// Copies the timing and easing settings only. The node, timeline and next frame are left as they
// are, so a clone does not act on the original's node until it is given one. Each kind's clone()
// copies its own value after this call, and a field added to a kind must be added there too.
void Frame::cloneProperties(const Frame* from) {
    if (!from) return;
    _frameIndex = from->_frameIndex;
    _tween = from->_tween;
    _tweenType = from->_tweenType;
    _easingParams = from->_easingParams;
}

float Frame::tweenPercent(float t) const {
    // The custom curve needs all four control points; with fewer it falls back to linear.
    const float* params = _easingParams.size() >= 8 ? _easingParams.data() : nullptr;
    return tweenTo(t, _tweenType, params);
}

// ---- discrete kinds ----

VisibleFrame* VisibleFrame::create() {
    return make<VisibleFrame>();
}

Frame* VisibleFrame::clone() const {
    VisibleFrame* f = create();
    f->cloneProperties(this);
    f->_visible = _visible;
    return f;
}

// The discrete kinds ignore the next key and the percentage, so their value stays until another
// key is applied.
void VisibleFrame::onApply(Frame*, float) {
    if (_node) _node->setVisible(_visible);
}

AnchorPointFrame* AnchorPointFrame::create() {
    return make<AnchorPointFrame>();
}

Frame* AnchorPointFrame::clone() const {
    AnchorPointFrame* f = create();
    f->cloneProperties(this);
    f->_anchor = _anchor;
    return f;
}

void AnchorPointFrame::onApply(Frame*, float) {
    if (_node) _node->setAnchorPoint(_anchor);
}

ZOrderFrame* ZOrderFrame::create() {
    return make<ZOrderFrame>();
}

Frame* ZOrderFrame::clone() const {
    ZOrderFrame* f = create();
    f->cloneProperties(this);
    f->_zOrder = _zOrder;
    return f;
}

void ZOrderFrame::onApply(Frame*, float) {
    // The setter is called only for a real change, not on each apply of the same key.
    if (_node && _node->getLocalZOrder() != _zOrder) _node->setLocalZOrder(_zOrder);
}

// ---- continuous kinds ----

PositionFrame* PositionFrame::create() {
    return make<PositionFrame>();
}

Frame* PositionFrame::clone() const {
    PositionFrame* f = create();
    f->cloneProperties(this);
    f->_position = _position;
    return f;
}

void PositionFrame::onApply(Frame* next, float t) {
    if (!_node) return;
    // The cast gives null both for no next key and for a key of another kind, and either way this
    // key's value is held. The other continuous kinds rely on the same test. Between x = 10 and x
    // = 30, t = 0.25 gives 15.
    auto* n = dynamic_cast<PositionFrame*>(next);
    if (!n) {
        _node->setPosition(_position);
        return;
    }
    _node->setPosition(lerp(_position.x, n->_position.x, t), lerp(_position.y, n->_position.y, t));
}

ScaleFrame* ScaleFrame::create() {
    return make<ScaleFrame>();
}

Frame* ScaleFrame::clone() const {
    ScaleFrame* f = create();
    f->cloneProperties(this);
    f->_scaleX = _scaleX;
    f->_scaleY = _scaleY;
    return f;
}

void ScaleFrame::onApply(Frame* next, float t) {
    if (!_node) return;
    auto* n = dynamic_cast<ScaleFrame*>(next);
    float sx = n ? lerp(_scaleX, n->_scaleX, t) : _scaleX;
    float sy = n ? lerp(_scaleY, n->_scaleY, t) : _scaleY;
    _node->setScaleX(sx);
    _node->setScaleY(sy);
}

RotationSkewFrame* RotationSkewFrame::create() {
    return make<RotationSkewFrame>();
}

Frame* RotationSkewFrame::clone() const {
    RotationSkewFrame* f = create();
    f->cloneProperties(this);
    f->_skewX = _skewX;
    f->_skewY = _skewY;
    return f;
}

// The angles are interpolated as plain numbers, not along the shorter arc: from 350 to 10 the
// halfway value is 180, so the node turns back through almost a full circle. A key of 370 gives
// the short way.
void RotationSkewFrame::onApply(Frame* next, float t) {
    if (!_node) return;
    auto* n = dynamic_cast<RotationSkewFrame*>(next);
    _node->setRotationSkewX(n ? lerp(_skewX, n->_skewX, t) : _skewX);
    _node->setRotationSkewY(n ? lerp(_skewY, n->_skewY, t) : _skewY);
}

ColorFrame* ColorFrame::create() {
    return make<ColorFrame>();
}

Frame* ColorFrame::clone() const {
    ColorFrame* f = create();
    f->cloneProperties(this);
    f->_color = _color;
    return f;
}

void ColorFrame::onApply(Frame* next, float t) {
    if (!_node) return;
    auto* n = dynamic_cast<ColorFrame*>(next);
    if (!n) {
        _node->setColor(_color);
        return;
    }
    // Each channel is blended and clamped separately, so an overshooting ease can push one channel
    // to its limit while the others still move.
    _node->setColor(Color3B(lerpByte(_color.r, n->_color.r, t), lerpByte(_color.g, n->_color.g, t),
                            lerpByte(_color.b, n->_color.b, t)));
}

AlphaFrame* AlphaFrame::create() {
    return make<AlphaFrame>();
}

Frame* AlphaFrame::clone() const {
    AlphaFrame* f = create();
    f->cloneProperties(this);
    f->_alpha = _alpha;
    return f;
}

void AlphaFrame::onApply(Frame* next, float t) {
    if (!_node) return;
    auto* n = dynamic_cast<AlphaFrame*>(next);
    _node->setOpacity(n ? lerpByte(_alpha, n->_alpha, t) : _alpha);
}

// ---- event ----

EventFrame* EventFrame::create() {
    return make<EventFrame>();
}

// The event goes out when the key is entered, not on each apply. The base call comes first so that
// the next frame is already set when listeners run. Without a timeline, or an action owning it,
// nothing is emitted.
void EventFrame::onEnter(Frame* nextFrame, int currentIndex) {
    Frame::onEnter(nextFrame, currentIndex);
    TimelineAction* owner = _timeline ? _timeline->getActionTimeline() : nullptr;
    if (owner) owner->emitFrameEvent(this);
}

Frame* EventFrame::clone() const {
    EventFrame* f = create();
    f->cloneProperties(this);
    f->_event = _event;
    return f;
}

// ---- texture ----

TextureFrame* TextureFrame::create() {
    return make<TextureFrame>();
}

void TextureFrame::setTextureName(const std::string& name) {
    _textureName = name;
    // A new name gets a fresh try, even after the earlier one failed.
    _failed = false;
}

// The failure mark is not copied, so the clone looks the name up for itself.
Frame* TextureFrame::clone() const {
    TextureFrame* f = create();
    f->cloneProperties(this);
    f->_textureName = _textureName;
    return f;
}

// The name is tried first as a sprite frame and then as an image, so a sprite frame wins when both
// exist. A node that is not a sprite is left alone.
void TextureFrame::onApply(Frame*, float) {
    auto* sprite = dynamic_cast<Sprite*>(_node);
    if (!sprite || _textureName.empty() || _failed) return;
    if (SpriteFrame* sf = FrameCache::getInstance()->findSpriteFrame(_textureName)) {
        // Applying the same key again does not set the frame a second time.
        if (!sprite->isFrameDisplayed(sf)) sprite->setSpriteFrame(sf);
        return;
    }
    // An image not yet in the cache is loaded right here on the calling thread, so the first apply
    // can take noticeably longer than later ones.
    Texture2D* tex = TextureCache::getInstance()->addImage(_textureName);
    if (!tex) {
        // Stops later applies from repeating the lookup, the load and the log line until
        // setTextureName() clears the mark.
        _failed = true;
        ENG_LOG("TextureFrame: no frame or image \"%s\"", _textureName.c_str());
        return;
    }
    // The whole picture, with no trim left over from an earlier sheet frame.
    SpriteFrame* whole = SpriteFrame::createWithTexture(tex, Rect(Vec2::ZERO, tex->getContentSize()));
    if (whole && !sprite->isFrameDisplayed(whole)) sprite->setSpriteFrame(whole);
}

// ---- inner action ----

InnerActionFrame* InnerActionFrame::create() {
    return make<InnerActionFrame>();
}

void InnerActionFrame::onEnter(Frame* nextFrame, int currentIndex) {
    Frame::onEnter(nextFrame, currentIndex);
}

void InnerActionFrame::cloneInnerProperties(const InnerActionFrame* from) {
    if (!from) return;
    _innerActionType = from->_innerActionType;
    _startFrameIndex = from->_startFrameIndex;
    _endFrameIndex = from->_endFrameIndex;
    _singleFrameIndex = from->_singleFrameIndex;
    _animationName = from->_animationName;
    _enterWithName = from->_enterWithName;
}

// Both copies are needed: the first brings the timing and easing, the second the inner action's
// type, frame range and names.
Frame* InnerActionFrame::clone() const {
    InnerActionFrame* f = create();
    f->cloneProperties(this);
    f->cloneInnerProperties(this);
    return f;
}

}  // namespace eng

// Ease wrappers over the curves of the tween module.
#include "engine/actions/ActionEase.h"

#include "engine/actions/Tween.h"
#include "engine/platform/Log.h"

namespace eng {

// Bends the progress of an inner action: each progress value the wrapper receives goes through
// ease() and then to the inner action's update(). The inner action is started and stopped by its
// wrapper, and its progress comes from here. A successful initWithAction() must come before any
// start, because the forwarding methods use _inner directly. The macros write create, ease, clone
// and reverse for the named curves, all building through one factory that gives null for a null
// action. The hold on the inner action ends in this destructor.
ActionEase::~ActionEase() {
    safeRelease(_inner);
}

bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) {
        ENG_LOG("ActionEase: refused (null action)");
        return false;
    }
    // This length is provisional: startWithTarget() takes it again once the inner action has
    // started.
    ActionInterval::initWithDuration(action->getDuration());
    safeAssign(_inner, action);
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
    // Read after the inner start, which may draw a new length.
    _duration = _inner->getDuration();
}

void ActionEase::stop() {
    // Forwarded so that an inner action with work to do on stopping can do it, as Blink does when
    // it restores the node's visibility. Skipped while the inner action has no target.
    if (_inner->getTarget()) _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    // The exact ends bypass the curve, so rounding inside it cannot keep the inner action from its
    // true start or end. In between, the result may leave 0..1, as back and elastic curves do, and
    // the inner action must cope: MoveBy travels past its end and comes back, while FadeTo clamps.
    _inner->update(t == 0 ? 0.f : t == 1 ? 1.f : ease(t));
}

bool ActionEase::isEndless() const {
    return _inner->isEndless();
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate) {
    // The base check runs first, so a null action is refused before the rate is stored.
    if (!ActionEase::initWithAction(action)) return false;
    _rate = rate;
    return true;
}

namespace {
// Shared by the create functions of the eases here. An object whose init fails is deleted
// directly, since it has not been autoreleased yet; a successful one is returned autoreleased, so
// a caller that keeps it must retain it.
template <typename T, typename... Args>
T* makeEase(ActionInterval* action, Args... args) {
    T* e = new T();
    if (!e->initWithAction(action, args...)) {
        delete e;
        return nullptr;
    }
    e->autorelease();
    return e;
}
}  // namespace

// Defines the four methods of one rate ease. CURVE is the function in tween, and REVERSE is the
// class that wraps the reversed inner action with the same rate. Clone and reverse build a new
// inner action, so the copy shares no running state with this one. Keep // comments out of the
// body: the joined lines after one would become part of it.
#define ENG_DEFINE_RATE_EASE(NAME, CURVE, REVERSE)           \
    NAME* NAME::create(ActionInterval* action, float rate) { \
        return makeEase<NAME>(action, rate);                 \
    }                                                        \
    float NAME::ease(float t) const {                        \
        return tween::CURVE(t, _rate);                       \
    }                                                        \
    NAME* NAME::clone() const {                              \
        return NAME::create(_inner->clone(), _rate);         \
    }                                                        \
    EaseRateAction* NAME::reverse() const {                  \
        return REVERSE::create(_inner->reverse(), _rate);    \
    }

// t^rate played backwards is the out curve of the same rate, and the in-out curve is its own mirror.
ENG_DEFINE_RATE_EASE(EaseIn, easeIn, EaseOut)
ENG_DEFINE_RATE_EASE(EaseOut, easeOut, EaseIn)
ENG_DEFINE_RATE_EASE(EaseInOut, easeInOut, EaseInOut)
#undef ENG_DEFINE_RATE_EASE

#define ENG_DEFINE_EASE(NAME, CURVE, REVERSE)      \
    NAME* NAME::create(ActionInterval* action) {   \
        return makeEase<NAME>(action);             \
    }                                              \
    float NAME::ease(float t) const {              \
        return tween::CURVE(t);                    \
    }                                              \
    NAME* NAME::clone() const {                    \
        return NAME::create(_inner->clone());      \
    }                                              \
    ActionEase* NAME::reverse() const {            \
        return REVERSE::create(_inner->reverse()); \
    }

ENG_DEFINE_EASE(EaseSineIn, sineIn, EaseSineOut)
ENG_DEFINE_EASE(EaseSineOut, sineOut, EaseSineIn)
ENG_DEFINE_EASE(EaseSineInOut, sineInOut, EaseSineInOut)
ENG_DEFINE_EASE(EaseQuadIn, quadIn, EaseQuadOut)
ENG_DEFINE_EASE(EaseQuadOut, quadOut, EaseQuadIn)
ENG_DEFINE_EASE(EaseQuadInOut, quadInOut, EaseQuadInOut)
ENG_DEFINE_EASE(EaseCubicIn, cubicIn, EaseCubicOut)
ENG_DEFINE_EASE(EaseCubicOut, cubicOut, EaseCubicIn)
ENG_DEFINE_EASE(EaseCubicInOut, cubicInOut, EaseCubicInOut)
ENG_DEFINE_EASE(EaseQuartIn, quartIn, EaseQuartOut)
ENG_DEFINE_EASE(EaseQuartOut, quartOut, EaseQuartIn)
ENG_DEFINE_EASE(EaseQuartInOut, quartInOut, EaseQuartInOut)
ENG_DEFINE_EASE(EaseQuintIn, quintIn, EaseQuintOut)
ENG_DEFINE_EASE(EaseQuintOut, quintOut, EaseQuintIn)
ENG_DEFINE_EASE(EaseQuintInOut, quintInOut, EaseQuintInOut)
ENG_DEFINE_EASE(EaseExpoIn, expoIn, EaseExpoOut)
ENG_DEFINE_EASE(EaseExpoOut, expoOut, EaseExpoIn)
ENG_DEFINE_EASE(EaseExpoInOut, expoInOut, EaseExpoInOut)
ENG_DEFINE_EASE(EaseCircleIn, circleIn, EaseCircleOut)
ENG_DEFINE_EASE(EaseCircleOut, circleOut, EaseCircleIn)
ENG_DEFINE_EASE(EaseCircleInOut, circleInOut, EaseCircleInOut)
ENG_DEFINE_EASE(EaseBackIn, backIn, EaseBackOut)
ENG_DEFINE_EASE(EaseBackOut, backOut, EaseBackIn)
ENG_DEFINE_EASE(EaseBackInOut, backInOut, EaseBackInOut)
ENG_DEFINE_EASE(EaseBounceIn, bounceIn, EaseBounceOut)
ENG_DEFINE_EASE(EaseBounceOut, bounceOut, EaseBounceIn)
ENG_DEFINE_EASE(EaseBounceInOut, bounceInOut, EaseBounceInOut)
#undef ENG_DEFINE_EASE

bool EaseElastic::initWithAction(ActionInterval* action, float period) {
    if (!ActionEase::initWithAction(action)) return false;
    // A period of zero or less is replaced by 0.3, whichever elastic class is being built.
    _period = period > 0 ? period : 0.3f;
    return true;
}

// Same pattern as the rate eases, with _period as the curve's extra argument; clone and reverse
// carry the current period over.
#define ENG_DEFINE_ELASTIC(NAME, CURVE, REVERSE)               \
    NAME* NAME::create(ActionInterval* action, float period) { \
        return makeEase<NAME>(action, period);                 \
    }                                                          \
    float NAME::ease(float t) const {                          \
        return tween::CURVE(t, _period);                       \
    }                                                          \
    NAME* NAME::clone() const {                                \
        return NAME::create(_inner->clone(), _period);         \
    }                                                          \
    EaseElastic* NAME::reverse() const {                       \
        return REVERSE::create(_inner->reverse(), _period);    \
    }

// In and out name each other as reverse, and in-out names itself. The order of these lines is free
// because the classes are already declared in the header.
ENG_DEFINE_ELASTIC(EaseElasticIn, elasticIn, EaseElasticOut)
ENG_DEFINE_ELASTIC(EaseElasticOut, elasticOut, EaseElasticIn)
ENG_DEFINE_ELASTIC(EaseElasticInOut, elasticInOut, EaseElasticInOut)
#undef ENG_DEFINE_ELASTIC

EaseBezier* EaseBezier::create(ActionInterval* action) {
    // Leaves the control values at the member defaults until setBezierParameters() is called.
    return makeEase<EaseBezier>(action);
}

EaseBezier* EaseBezier::create(ActionInterval* action, float y0, float y1, float y2, float y3) {
    EaseBezier* e = create(action);
    // The one-argument create gives null for a null action, so the values are set only on a real
    // object.
    if (e) e->setBezierParameters(y0, y1, y2, y3);
    return e;
}

// Takes effect at the next ease() call. y0 and y3 shape the curve only between the ends, as
// ActionEase::update() passes exactly 0 and 1 through untouched.
void EaseBezier::setBezierParameters(float y0, float y1, float y2, float y3) {
    _y0 = y0;
    _y1 = y1;
    _y2 = y2;
    _y3 = y3;
}

float EaseBezier::ease(float t) const {
    return tween::bezier(t, _y0, _y1, _y2, _y3);
}

EaseBezier* EaseBezier::clone() const {
    return EaseBezier::create(_inner->clone(), _y0, _y1, _y2, _y3);
}

EaseBezier* EaseBezier::reverse() const {
    // Played backwards: the curve mirrored in both axes.
    return EaseBezier::create(_inner->reverse(), 1 - _y3, 1 - _y2, 1 - _y1, 1 - _y0);
}

}  // namespace eng

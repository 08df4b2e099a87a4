// Eases: wrappers that map an inner action's progress t through a curve f with f(0) = 0, f(1) = 1.
#pragma once

#include "engine/actions/Action.h"

namespace eng {

// Declares actions that wrap another timed action and change the pace at which it advances. The
// base class holds the inner action and forwards start, stop and progress to it, while a concrete
// class supplies ease() plus its own clone() and reverse(). Two middle classes add one stored
// parameter, a rate or a period, that ease() reads on each call. Objects are meant to come from
// the static create functions, which run initWithAction() before handing them out.
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    // Returns false for a null action, leaving the object without an inner action and unfit to
    // start.
    bool initWithAction(ActionInterval* action);
    // Still owned by the ease; null until initWithAction() has succeeded.
    ActionInterval* getInnerAction() const { return _inner; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    bool isEndless() const override;
    // Made pure again with a narrower return type, so that each concrete ease must build its own
    // class and callers get an ActionEase without a cast.
    ActionEase* clone() const override = 0;
    ActionEase* reverse() const override = 0;

    // The curve.
    virtual float ease(float t) const = 0;

protected:
    ActionInterval* _inner = nullptr;
};

// Ease with a rate: in t^rate, out t^(1/rate), in-out mirrored halves.
class EaseRateAction : public ActionEase {
public:
    bool initWithAction(ActionInterval* action, float rate);
    float getRate() const { return _rate; }
    // May be called while the action runs: the next update uses the new rate. Clones made earlier
    // keep their old one.
    void setRate(float rate) { _rate = rate; }

protected:
    float _rate = 1;
};

// Reverse returns the shared base because the reverse of an in ease is an out ease, a sibling
// class and not a subclass.
#define ENG_DECLARE_RATE_EASE(NAME)                              \
    class NAME : public EaseRateAction {                         \
    public:                                                      \
        static NAME* create(ActionInterval* action, float rate); \
        float ease(float t) const override;                      \
        NAME* clone() const override;                            \
        EaseRateAction* reverse() const override;                \
    };

ENG_DECLARE_RATE_EASE(EaseIn)
ENG_DECLARE_RATE_EASE(EaseOut)
ENG_DECLARE_RATE_EASE(EaseInOut)
#undef ENG_DECLARE_RATE_EASE

#define ENG_DECLARE_EASE(NAME)                       \
    class NAME : public ActionEase {                 \
    public:                                          \
        static NAME* create(ActionInterval* action); \
        float ease(float t) const override;          \
        NAME* clone() const override;                \
        ActionEase* reverse() const override;        \
    };

ENG_DECLARE_EASE(EaseSineIn)
ENG_DECLARE_EASE(EaseSineOut)
ENG_DECLARE_EASE(EaseSineInOut)
ENG_DECLARE_EASE(EaseQuadIn)
ENG_DECLARE_EASE(EaseQuadOut)
ENG_DECLARE_EASE(EaseQuadInOut)
ENG_DECLARE_EASE(EaseCubicIn)
ENG_DECLARE_EASE(EaseCubicOut)
ENG_DECLARE_EASE(EaseCubicInOut)
ENG_DECLARE_EASE(EaseQuartIn)
ENG_DECLARE_EASE(EaseQuartOut)
ENG_DECLARE_EASE(EaseQuartInOut)
ENG_DECLARE_EASE(EaseQuintIn)
ENG_DECLARE_EASE(EaseQuintOut)
ENG_DECLARE_EASE(EaseQuintInOut)
ENG_DECLARE_EASE(EaseExpoIn)
ENG_DECLARE_EASE(EaseExpoOut)
ENG_DECLARE_EASE(EaseExpoInOut)
ENG_DECLARE_EASE(EaseCircleIn)
ENG_DECLARE_EASE(EaseCircleOut)
ENG_DECLARE_EASE(EaseCircleInOut)
ENG_DECLARE_EASE(EaseBackIn)
ENG_DECLARE_EASE(EaseBackOut)
ENG_DECLARE_EASE(EaseBackInOut)
ENG_DECLARE_EASE(EaseBounceIn)
ENG_DECLARE_EASE(EaseBounceOut)
ENG_DECLARE_EASE(EaseBounceInOut)
#undef ENG_DECLARE_EASE

// Elastic with a period (0.3 for in and out, 0.45 for in-out by default).
class EaseElastic : public ActionEase {
public:
    bool initWithAction(ActionInterval* action, float period);
    float getPeriod() const { return _period; }
    void setPeriod(float period) { _period = period; }

protected:
    // Used until initWithAction() stores the period given to create().
    float _period = 0.3f;
};

// PERIOD becomes the default argument of create(), which lets each class have its own default
// while sharing one _period member.
#define ENG_DECLARE_ELASTIC(NAME, PERIOD)                                   \
    class NAME : public EaseElastic {                                       \
    public:                                                                 \
        static NAME* create(ActionInterval* action, float period = PERIOD); \
        float ease(float t) const override;                                 \
        NAME* clone() const override;                                       \
        EaseElastic* reverse() const override;                              \
    };

// So create(action) gives an in-out ease the period 0.45, and clone() passes the stored period
// explicitly instead of falling back to this default.
ENG_DECLARE_ELASTIC(EaseElasticIn, 0.3f)
ENG_DECLARE_ELASTIC(EaseElasticOut, 0.3f)
ENG_DECLARE_ELASTIC(EaseElasticInOut, 0.45f)
#undef ENG_DECLARE_ELASTIC

// y of the cubic over control values y0..y3 at t (y0 = 0, y3 = 1 keep the ends fixed).
class EaseBezier : public ActionEase {
public:
    // Equal to the longer overload with 0, 0, 1, 1.
    static EaseBezier* create(ActionInterval* action);
    static EaseBezier* create(ActionInterval* action, float y0, float y1, float y2, float y3);
    void setBezierParameters(float y0, float y1, float y2, float y3);
    float ease(float t) const override;
    EaseBezier* clone() const override;
    EaseBezier* reverse() const override;

protected:
    // With these defaults the cubic is 3t² - 2t³, a slow start and a slow end: t = 0.25 gives
    // 0.1875 - 0.03125 = 0.15625.
    float _y0 = 0, _y1 = 0, _y2 = 1, _y3 = 1;
};

}  // namespace eng

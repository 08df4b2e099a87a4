// Easing curves, the two tween numberings and the ease actions that wrap them.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/time/ActionFixture.h"

using namespace eng;
using timetest::ActionTest;

namespace {

// One row of the table of curves. The std::function type lets plain tween functions and lambdas
// with a fixed extra argument stand side by side, and the name labels a failure in the trace.
struct Curve {
    const char* name;
    std::function<float(float)> f;
};

// Curves that take more than the time are wrapped in lambdas, because a
// std::function<float(float)> passes on just one argument. For the elastic curves the one-argument
// call also means that their default period is the one tested.
std::vector<Curve> allCurves() {
    using namespace tween;
    return {
        {"linear", linear},
        {"easeIn2", [](float t) { return easeIn(t, 2); }},
        {"easeOut3", [](float t) { return easeOut(t, 3); }},
        {"easeInOut2", [](float t) { return easeInOut(t, 2); }},
        {"sineIn", sineIn},
        {"sineOut", sineOut},
        {"sineInOut", sineInOut},
        {"quadIn", quadIn},
        {"quadOut", quadOut},
        {"quadInOut", quadInOut},
        {"cubicIn", cubicIn},
        {"cubicOut", cubicOut},
        {"cubicInOut", cubicInOut},
        {"quartIn", quartIn},
        {"quartOut", quartOut},
        {"quartInOut", quartInOut},
        {"quintIn", quintIn},
        {"quintOut", quintOut},
        {"quintInOut", quintInOut},
        {"expoIn", expoIn},
        {"expoOut", expoOut},
        {"expoInOut", expoInOut},
        {"circleIn", circleIn},
        {"circleOut", circleOut},
        {"circleInOut", circleInOut},
        {"elasticIn", [](float t) { return elasticIn(t); }},
        {"elasticOut", [](float t) { return elasticOut(t); }},
        {"elasticInOut", [](float t) { return elasticInOut(t); }},
        {"backIn", backIn},
        {"backOut", backOut},
        {"backInOut", backInOut},
        {"bounceIn", bounceIn},
        {"bounceOut", bounceOut},
        {"bounceInOut", bounceInOut},
    };
}

// The ends are compared with EXPECT_EQ, not with a tolerance, since an eased action has to land
// exactly on its target. Formulas do not give this by themselves: 1 - 2^(-10t), the usual form of
// expoOut, yields about 0.99902 at t = 1, so the end needs its own handling.
TEST(Tween, EveryCurveIsExactlyZeroAtZeroAndOneAtOne) {
    for (const Curve& c : allCurves()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.f(0), 0.f);
        EXPECT_EQ(c.f(1), 1.f);
    }
    // The range runs from the custom curve at -1 to 31, one past the last curve of the newer
    // numbering. The older numbering has already fallen back to linear from 28 on, and its ends
    // must hold there as well.
    for (int type = -1; type <= 31; ++type) {
        SCOPED_TRACE(type);
        // Pairs of X and Y. The Y values are 0, 0.9, 0.1 and 1, so type -1 bends strongly in
        // between but still has to start at 0 and end at 1.
        const float params[8] = {0, 0, 0.3f, 0.9f, 0.6f, 0.1f, 1, 1};
        EXPECT_EQ(tween::tweenNewer(type, 0, params), 0.f);
        EXPECT_EQ(tween::tweenNewer(type, 1, params), 1.f);
        EXPECT_EQ(tween::tweenOlder(type, 0), 0.f);
        EXPECT_EQ(tween::tweenOlder(type, 1), 1.f);
    }
}

// A curve, one time between 0 and 1, and the value expected there.
struct MidCase {
    const char* name;
    std::function<float(float)> f;
    float t;
    float expect;
};

TEST(Tween, KnownValuesInBetween) {
    using namespace tween;
    // easeOut takes a root while quadOut mirrors a square: easeOut(0.25, 2) is 0.25^(1/2) = 0.5,
    // where quadOut would give 1 - 0.75^2 = 0.4375. The back and elastic rows leave the range 0 to
    // 1 on purpose. bounceIn is bounceOut mirrored, so at 0.5 it is 1 - 0.765625 = 0.234375. The
    // Bezier quarter is 3 * 0.25^2 * 0.75 + 0.25^3 = 0.15625.
    const std::vector<MidCase> cases = {
        {"easeIn2", [](float t) { return easeIn(t, 2); }, 0.5f, 0.25f},
        {"easeOut2", [](float t) { return easeOut(t, 2); }, 0.25f, 0.5f},
        {"easeInOut2", [](float t) { return easeInOut(t, 2); }, 0.25f, 0.125f},
        {"easeInOut2Late", [](float t) { return easeInOut(t, 2); }, 0.75f, 0.875f},
        {"sineIn", sineIn, 0.5f, 0.29289322f},
        {"sineOut", sineOut, 0.5f, 0.70710678f},
        {"sineInOut", sineInOut, 0.25f, 0.14644661f},
        {"quadIn", quadIn, 0.5f, 0.25f},
        {"quadOut", quadOut, 0.5f, 0.75f},
        {"quadInOut", quadInOut, 0.25f, 0.125f},
        {"cubicIn", cubicIn, 0.5f, 0.125f},
        {"cubicOut", cubicOut, 0.5f, 0.875f},
        {"quartIn", quartIn, 0.5f, 0.0625f},
        {"quartInOut", quartInOut, 0.75f, 0.96875f},
        {"quintIn", quintIn, 0.5f, 0.03125f},
        {"quintOut", quintOut, 0.5f, 0.96875f},
        {"expoIn", expoIn, 0.5f, 0.03125f},
        {"expoOut", expoOut, 0.5f, 0.96875f},
        {"expoInOut", expoInOut, 0.25f, 0.015625f},
        {"circleIn", circleIn, 0.5f, 0.13397460f},
        {"circleOut", circleOut, 0.5f, 0.86602540f},
        {"elasticIn", [](float t) { return elasticIn(t); }, 0.5f, -0.015625f},
        {"elasticOut", [](float t) { return elasticOut(t); }, 0.5f, 1.015625f},
        {"backIn", backIn, 0.5f, -0.0876975f},
        {"backOut", backOut, 0.5f, 1.0876975f},
        {"bounceOut", bounceOut, 0.5f, 0.765625f},
        {"bounceIn", bounceIn, 0.5f, 0.234375f},
        {"bounceOutLastArc", bounceOut, 0.95f, 0.98453125f},
        {"bezierEaseInOut", [](float t) { return bezier(t, 0, 0, 1, 1); }, 0.5f, 0.5f},
        {"bezierQuarter", [](float t) { return bezier(t, 0, 0, 1, 1); }, 0.25f, 0.15625f},
    };
    for (const MidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is needed because several expected values are rounded decimals, such as
        // 0.29289322 for 1 - cos(pi/4).
        EXPECT_NEAR(c.f(c.t), c.expect, 1e-5);
    }
}

TEST(Tween, ElasticPeriodChangesTheCurve) {
    // Fails if the period argument is accepted but ignored.
    EXPECT_NE(tween::elasticOut(0.4f, 0.3f), tween::elasticOut(0.4f, 0.45f));
    // The in-out curve has a default of its own, 0.45, not the 0.3 that EaseElasticIn and
    // EaseElasticOut use.
    EXPECT_EQ(tween::elasticInOut(0.4f), tween::elasticInOut(0.4f, 0.45f));
}

// A type number and the curve it must select.
struct NumberCase {
    int type;
    std::function<float(float)> expect;
};

// From 1 on the numbers go in groups of three, in, out and in-out, so 4 is quadIn and 6 is
// quadInOut. Numbers outside the table, here 31 and -7, give linear instead of failing.
TEST(Tween, NewerNumbering) {
    using namespace tween;
    const std::vector<NumberCase> cases = {
        {0, linear},
        {1, sineIn},
        {3, sineInOut},
        {4, quadIn},
        {6, quadInOut},
        {7, cubicIn},
        {9, cubicInOut},
        {10, quartIn},
        {12, quartInOut},
        {13, quintIn},
        {15, quintInOut},
        {16, expoIn},
        {18, expoInOut},
        {19, circleIn},
        {21, circleInOut},
        {22, [](float t) { return elasticIn(t); }},
        {23, [](float t) { return elasticOut(t); }},
        {24, [](float t) { return elasticInOut(t); }},
        {25, backIn},
        {26, backOut},
        {27, backInOut},
        {28, bounceIn},
        {29, bounceOut},
        {30, bounceInOut},
        {31, linear},
        {-7, linear},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.type);
        // Three times are needed because 0.5 alone cannot tell many in-out curves apart: they all
        // pass through 0.5 there. 0.2 and 0.9 test both halves. The null parameters are allowed
        // since no row uses type -1.
        for (float t : {0.2f, 0.5f, 0.9f})
            EXPECT_FLOAT_EQ(tween::tweenNewer(c.type, t, nullptr), c.expect(t));
    }
}

// The X values of 0.5 have no effect: the result is the cubic through the Y values 0, 0, 1, 1,
// which is 0.15625 at 0.25.
TEST(Tween, NewerCustomBezierUsesTheYParameters) {
    const float params[8] = {0, 0, 0.5f, 0, 0.5f, 1, 1, 1};  // X0 Y0 X1 Y1 X2 Y2 X3 Y3
    EXPECT_FLOAT_EQ(tween::tweenNewer(-1, 0.25f, params), tween::bezier(0.25f, 0, 0, 1, 1));
    EXPECT_FLOAT_EQ(tween::tweenNewer(-1, 0.25f, nullptr), 0.25f);  // no parameters: linear
    // tweenTo takes the time first and the type second, the reverse of tweenNewer, and must agree
    // with the newer numbering.
    EXPECT_FLOAT_EQ(tweenTo(0.25f, -1, params), tween::bezier(0.25f, 0, 0, 1, 1));
}

// Agrees with the newer numbering up to 22 and then parts from it: 23 is backOut here but
// elasticOut there, and 25 is bounceIn here but backIn there. A number is therefore meaningless
// without knowing its numbering. Type -1 is plain linear, as tweenOlder takes no curve parameters.
TEST(Tween, OlderNumbering) {
    using namespace tween;
    const std::vector<NumberCase> cases = {
        {0, linear},       {2, sineOut},
        {5, quadOut},      {8, cubicOut},
        {11, quartOut},    {14, quintOut},
        {17, expoOut},     {20, circleOut},
        {21, circleInOut}, {22, [](float t) { return elasticIn(t); }},
        {23, backOut},     {24, backInOut},
        {25, bounceIn},    {26, bounceOut},
        {27, bounceInOut}, {28, linear},
        {-1, linear},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.type);
        for (float t : {0.2f, 0.5f, 0.9f}) EXPECT_FLOAT_EQ(tween::tweenOlder(c.type, t), c.expect(t));
    }
}

// ---- ease actions: each maps its inner action's progress through its curve ----

struct EaseCase {
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    // Builds the ease around the given inner action; curve is the function its progress must then
    // follow.
    std::function<ActionInterval*(ActionInterval*)> wrap;
    std::function<float(float)> curve;
};

class Eases : public ActionTest, public ::testing::WithParamInterface<EaseCase> {};

// Runs the ease on one node and its clone on another, so a clone that lost its inner action, rate
// or period would show up as a different position.
TEST_P(Eases, InnerMoveFollowsTheCurveWithExactEnds) {
    const EaseCase& c = GetParam();
    Node* a = child();
    Node* b = child();
    ActionInterval* e = c.wrap(MoveBy::create(1, Vec2(100, 0)));
    ASSERT_NE(e, nullptr);
    a->runAction(e);
    b->runAction(e->clone());
    // The first step only starts the action and its time does not count, so the next step stands
    // at 0.3 of the move, not 0.6.
    step(0.3f);
    EXPECT_EQ(a->getPositionX(), 0.f);
    step(0.3f);
    EXPECT_NEAR(a->getPositionX(), 100 * c.curve(0.3f), 1e-3);
    EXPECT_NEAR(b->getPositionX(), 100 * c.curve(0.3f), 1e-3);
    // Time goes 0.6, 0.9, 1.2 and passes the duration of 1 s. Progress has to be held at 1, which
    // gives exactly 100 even for curves that overshoot on the way.
    step(0.3f, 3);
    EXPECT_EQ(a->getPositionX(), 100.f);
    EXPECT_EQ(b->getPositionX(), 100.f);
    EXPECT_EQ(a->getNumberOfRunningActions(), 0);
}

// The node starts at 100 and the reversed move takes it back by 100. Three steps of 0.5 s are one
// to start and two to fill the second. Only the end point is checked, not the curve used on the
// way.
TEST_P(Eases, ReverseEndsWhereItStarted) {
    const EaseCase& c = GetParam();
    Node* n = child();
    n->setPositionX(100);
    ActionInterval* e = c.wrap(MoveBy::create(1, Vec2(100, 0)));
    n->runAction(e->reverse());
    step(0.5f, 3);
    EXPECT_NEAR(n->getPositionX(), 0, 1e-4);
}

// The stringized class name serves as the test name, so a class can appear only once through these
// macros; further variants need a written-out EaseCase with another name.
#define EASE(T, CURVE)                                                    \
    EaseCase {                                                            \
#T, [](ActionInterval * a) { return T::create(a); }, tween::CURVE \
    }
// Calls the curve through a lambda because the elastic functions also accept a period, which a
// direct std::function<float(float)> could not leave at its default.
#define ELASTIC(T, CURVE)                                                                            \
    EaseCase {                                                                                       \
#T, [](ActionInterval * a) { return T::create(a); }, [](float t) { return tween::CURVE(t); } \
    }

// EaseRateOne expects linear because t^1 is t. EaseBezier has a control value of 1.4, above the
// end value: at 0.3 the curve gives 0.0441 + 0.2646 + 0.027 = 0.3357, so the node must stand near
// 33.57.
INSTANTIATE_TEST_SUITE_P(
    Actions, Eases,
    ::testing::Values(
        EaseCase{"EaseIn", [](ActionInterval* a) { return EaseIn::create(a, 3); },
                 [](float t) { return tween::easeIn(t, 3); }},
        EaseCase{"EaseOut", [](ActionInterval* a) { return EaseOut::create(a, 3); },
                 [](float t) { return tween::easeOut(t, 3); }},
        EaseCase{"EaseInOut", [](ActionInterval* a) { return EaseInOut::create(a, 2); },
                 [](float t) { return tween::easeInOut(t, 2); }},
        EaseCase{"EaseRateOne", [](ActionInterval* a) { return EaseIn::create(a, 1); }, tween::linear},
        EASE(EaseSineIn, sineIn), EASE(EaseSineOut, sineOut), EASE(EaseSineInOut, sineInOut),
        EASE(EaseQuadIn, quadIn), EASE(EaseQuadOut, quadOut), EASE(EaseQuadInOut, quadInOut),
        EASE(EaseCubicIn, cubicIn), EASE(EaseCubicOut, cubicOut), EASE(EaseCubicInOut, cubicInOut),
        EASE(EaseQuartIn, quartIn), EASE(EaseQuartOut, quartOut), EASE(EaseQuartInOut, quartInOut),
        EASE(EaseQuintIn, quintIn), EASE(EaseQuintOut, quintOut), EASE(EaseQuintInOut, quintInOut),
        EASE(EaseExpoIn, expoIn), EASE(EaseExpoOut, expoOut), EASE(EaseExpoInOut, expoInOut),
        EASE(EaseCircleIn, circleIn), EASE(EaseCircleOut, circleOut), EASE(EaseCircleInOut, circleInOut),
        ELASTIC(EaseElasticIn, elasticIn), ELASTIC(EaseElasticOut, elasticOut),
        ELASTIC(EaseElasticInOut, elasticInOut),
        EaseCase{"EaseElasticOutPeriod", [](ActionInterval* a) { return EaseElasticOut::create(a, 0.6f); },
                 [](float t) { return tween::elasticOut(t, 0.6f); }},
        EASE(EaseBackIn, backIn), EASE(EaseBackOut, backOut), EASE(EaseBackInOut, backInOut),
        EASE(EaseBounceIn, bounceIn), EASE(EaseBounceOut, bounceOut), EASE(EaseBounceInOut, bounceInOut),
        EaseCase{"EaseBezier", [](ActionInterval* a) { return EaseBezier::create(a, 0, 0.1f, 1.4f, 1); },
                 [](float t) { return tween::bezier(t, 0, 0.1f, 1.4f, 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

#undef EASE
#undef ELASTIC

TEST(EaseAction, ElasticDefaultPeriods) {
    // This is a plain TEST without the ActionTest fixture, so it opens a pool of its own for the
    // actions it creates.
    AutoreleasePool pool;
    EXPECT_FLOAT_EQ(EaseElasticIn::create(DelayTime::create(1))->getPeriod(), 0.3f);
    EXPECT_FLOAT_EQ(EaseElasticOut::create(DelayTime::create(1))->getPeriod(), 0.3f);
    EXPECT_FLOAT_EQ(EaseElasticInOut::create(DelayTime::create(1))->getPeriod(), 0.45f);
    // Without an inner action there is nothing to ease, and create() reports that with null
    // instead of an empty wrapper.
    EXPECT_EQ(EaseSineIn::create(nullptr), nullptr);
}

}  // namespace

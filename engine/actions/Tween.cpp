// Easing curves and the two tween numberings.
#include "engine/actions/Tween.h"

#include <cmath>

namespace eng {
namespace tween {

namespace {
// Maps progress between 0 and 1 onto easing curves, and picks a curve by number under two
// numbering schemes. Apart from linear and bezier, the public curves run their formula through
// ends, which pins both end points. The polynomial ones build on powIn, powOut and powInOut, the
// bouncing ones on bounceTime. Both numbered lookups try commonBlock first and then their own
// table, where one number can mean different curves. Nothing here keeps state, so a result depends
// only on the arguments.
constexpr float kPi = 3.14159265358979323846f;
// With this factor backIn dips to about -0.1 near x 0.42 before it climbs to 1.
constexpr float kBack = 1.70158f;

// The ends are exact whatever rounding the curve does in between.
template <typename F>
inline float ends(float t, F f) {
    // Without these two tests expoIn would start at 2^-10, about 0.001, and expoOut would stop the
    // same distance short of 1. Other values of t go to the curve unclamped.
    if (t == 0) return 0;
    if (t == 1) return 1;
    return f(t);
}

// Four parabolas that meet at 1, the floor of the bounce. 7.5625 is 2.75 squared, so the first
// reaches 1 at t = 1/2.75; the second starts 0.5/2.75 left of its centre, giving 0.25 + 0.75 = 1.
// The later arcs are narrower and dip only to 0.9375 and 0.984375.
float bounceTime(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}
}  // namespace

float linear(float t) {
    return t;
}

float easeIn(float t, float rate) {
    return ends(t, [rate](float x) { return std::pow(x, rate); });
}
float easeOut(float t, float rate) {
    // The inverse of easeIn at the same rate: with rate 2, easeIn takes 0.5 to 0.25 and this takes
    // 0.25 back to 0.5. The rate must not be 0.
    return ends(t, [rate](float x) { return std::pow(x, 1 / rate); });
}
float easeInOut(float t, float rate) {
    // Each half covers half the range and they meet at 0.5. With rate 2, t 0.25 gives 0.5 * 0.25 =
    // 0.125 and t 0.75 gives 1 - 0.125 = 0.875.
    return ends(t, [rate](float x) {
        x *= 2;
        if (x < 1) return 0.5f * std::pow(x, rate);
        return 1.f - 0.5f * std::pow(2 - x, rate);
    });
}

float sineIn(float t) {
    // A quarter of a cosine wave: slow at first, with t 0.5 giving about 0.293.
    return ends(t, [](float x) { return 1 - std::cos(x * kPi / 2); });
}
float sineOut(float t) {
    return ends(t, [](float x) { return std::sin(x * kPi / 2); });
}
float sineInOut(float t) {
    return ends(t, [](float x) { return 0.5f * (1 - std::cos(kPi * x)); });
}

namespace {
// Plain repeated multiplication, so n must be a whole number; n of 0 or less gives 1.
inline float powIn(float t, int n) {
    float r = 1;
    for (int i = 0; i < n; ++i) r *= t;
    return r;
}
inline float powOut(float t, int n) {
    // powIn turned about the centre of the unit square: t 0.25 with n 2 gives 1 - 0.75 * 0.75 =
    // 0.4375.
    return 1 - powIn(1 - t, n);
}
inline float powInOut(float t, int n) {
    // Doubling t lets each half run a full powIn, scaled to half height; at t 0.5 the second
    // branch gives exactly 0.5.
    t *= 2;
    if (t < 1) return 0.5f * powIn(t, n);
    return 1 - 0.5f * powIn(2 - t, n);
}
}  // namespace

float quadIn(float t) {
    return ends(t, [](float x) { return powIn(x, 2); });
}
float quadOut(float t) {
    return ends(t, [](float x) { return powOut(x, 2); });
}
float quadInOut(float t) {
    return ends(t, [](float x) { return powInOut(x, 2); });
}
float cubicIn(float t) {
    return ends(t, [](float x) { return powIn(x, 3); });
}
float cubicOut(float t) {
    return ends(t, [](float x) { return powOut(x, 3); });
}
float cubicInOut(float t) {
    return ends(t, [](float x) { return powInOut(x, 3); });
}
float quartIn(float t) {
    return ends(t, [](float x) { return powIn(x, 4); });
}
float quartOut(float t) {
    return ends(t, [](float x) { return powOut(x, 4); });
}
float quartInOut(float t) {
    return ends(t, [](float x) { return powInOut(x, 4); });
}
float quintIn(float t) {
    return ends(t, [](float x) { return powIn(x, 5); });
}
float quintOut(float t) {
    return ends(t, [](float x) { return powOut(x, 5); });
}
float quintInOut(float t) {
    return ends(t, [](float x) { return powInOut(x, 5); });
}

float expoIn(float t) {
    return ends(t, [](float x) { return std::pow(2.f, 10 * (x - 1)); });
}
float expoOut(float t) {
    return ends(t, [](float x) { return 1 - std::pow(2.f, -10 * x); });
}
float expoInOut(float t) {
    // The halves join at 0.5: at x = 1 the second branch gives 0.5 * (2 - 1).
    return ends(t, [](float x) {
        x *= 2;
        if (x < 1) return 0.5f * std::pow(2.f, 10 * (x - 1));
        return 0.5f * (2 - std::pow(2.f, -10 * (x - 1)));
    });
}

float circleIn(float t) {
    // An arc of the unit circle: t 0.6 gives 1 - 0.8 = 0.2. The fmax keeps the square root away
    // from a negative number, and so from NaN, if x goes slightly beyond 1.
    return ends(t, [](float x) { return 1 - std::sqrt(std::fmax(0.f, 1 - x * x)); });
}
float circleOut(float t) {
    return ends(t, [](float x) {
        x -= 1;
        return std::sqrt(std::fmax(0.f, 1 - x * x));
    });
}
float circleInOut(float t) {
    return ends(t, [](float x) {
        x *= 2;
        if (x < 1) return 0.5f * (1 - std::sqrt(std::fmax(0.f, 1 - x * x)));
        x -= 2;
        return 0.5f * (std::sqrt(std::fmax(0.f, 1 - x * x)) + 1);
    });
}

// A sine wave whose swing grows towards the end. The shift of a quarter period puts the sine at -1
// when x reaches 0, so the curve arrives at 1. The period is a divisor and must not be 0.
float elasticIn(float t, float period) {
    return ends(t, [period](float x) {
        float s = period / 4;
        x -= 1;
        return -std::pow(2.f, 10 * x) * std::sin((x - s) * 2 * kPi / period);
    });
}
float elasticOut(float t, float period) {
    return ends(t, [period](float x) {
        float s = period / 4;
        return std::pow(2.f, -10 * x) * std::sin((x - s) * 2 * kPi / period) + 1;
    });
}
float elasticInOut(float t, float period) {
    return ends(t, [period](float x) {
        float s = period / 4;
        // Moves the middle of the run to x = 0, where both branches give 0.5, so the growing and
        // the fading swing join without a jump.
        x = 2 * x - 1;
        if (x < 0) return -0.5f * std::pow(2.f, 10 * x) * std::sin((x - s) * 2 * kPi / period);
        return std::pow(2.f, -10 * x) * std::sin((x - s) * 2 * kPi / period) * 0.5f + 1;
    });
}

float backIn(float t) {
    return ends(t, [](float x) { return x * x * ((kBack + 1) * x - kBack); });
}
float backOut(float t) {
    // backIn turned about the centre, so it overshoots instead of dipping: t 0.5 gives about
    // 1.088.
    return ends(t, [](float x) {
        x -= 1;
        return x * x * ((kBack + 1) * x + kBack) + 1;
    });
}
float backInOut(float t) {
    return ends(t, [](float x) {
        // The larger factor makes up for each half being scaled to half height: t 0.25 still gives
        // about -0.1.
        const float s = kBack * 1.525f;
        x *= 2;
        if (x < 1) return (x * x * ((s + 1) * x - s)) / 2;
        x -= 2;
        return (x * x * ((s + 1) * x + s)) / 2 + 1;
    });
}

float bounceIn(float t) {
    // bounceOut flipped in both time and value: bounceTime(0.5) is 0.765625, so t 0.5 gives
    // 0.234375.
    return ends(t, [](float x) { return 1 - bounceTime(1 - x); });
}
float bounceOut(float t) {
    return ends(t, [](float x) { return bounceTime(x); });
}
float bounceInOut(float t) {
    return ends(t, [](float x) {
        if (x < 0.5f) return (1 - bounceTime(1 - 2 * x)) * 0.5f;
        return bounceTime(2 * x - 1) * 0.5f + 0.5f;
    });
}

float bezier(float t, float y0, float y1, float y2, float y3) {
    // The four weights add up to 1, so equal control values return that value for any t. With 0,
    // 0, 1, 1, t 0.25 gives 0.140625 + 0.015625 = 0.15625.
    float u = 1 - t;
    return u * u * u * y0 + 3 * t * u * u * y1 + 3 * t * t * u * y2 + t * t * t * y3;
}

namespace {
// Shared by both numberings: 1-3 sine, 4-6 quad, 7-9 cubic, 10-12 quart, 13-15 quint, 16-18 expo,
// 19-21 circle; 0 when the type is outside that block.
float commonBlock(int type, float t, bool* handled) {
    *handled = true;
    switch (type) {
        case 1:
            return sineIn(t);
        case 2:
            return sineOut(t);
        case 3:
            return sineInOut(t);
        case 4:
            return quadIn(t);
        case 5:
            return quadOut(t);
        case 6:
            return quadInOut(t);
        case 7:
            return cubicIn(t);
        case 8:
            return cubicOut(t);
        case 9:
            return cubicInOut(t);
        case 10:
            return quartIn(t);
        case 11:
            return quartOut(t);
        case 12:
            return quartInOut(t);
        case 13:
            return quintIn(t);
        case 14:
            return quintOut(t);
        case 15:
            return quintInOut(t);
        case 16:
            return expoIn(t);
        case 17:
            return expoOut(t);
        case 18:
            return expoInOut(t);
        case 19:
            return circleIn(t);
        case 20:
            return circleOut(t);
        case 21:
            return circleInOut(t);
        default:
            *handled = false;
            // An unmatched type returns t unchanged, which is also a valid curve value, so callers
            // must look at the flag to tell a miss.
            return t;
    }
}
}  // namespace

float tweenNewer(int type, float t, const float* p) {
    bool handled;
    float v = commonBlock(type, t, &handled);
    if (handled) return v;
    switch (type) {
        // p must hold at least eight floats, of which the odd indices are read. Through ends the
        // result is 0 at t 0 and 1 at t 1 whatever Y0 and Y3 are; a null p gives linear progress.
        case -1:
            // Params X0, Y0, X1, Y1, X2, Y2, X3, Y3: the curve over the Y values.
            return p ? ends(t, [p](float x) { return bezier(x, p[1], p[3], p[5], p[7]); }) : t;
        case 22:
            return elasticIn(t);
        case 23:
            return elasticOut(t);
        case 24:
            return elasticInOut(t);
        case 25:
            return backIn(t);
        case 26:
            return backOut(t);
        case 27:
            return backInOut(t);
        case 28:
            return bounceIn(t);
        case 29:
            return bounceOut(t);
        case 30:
            return bounceInOut(t);
        default:
            return t;
    }
}

float tweenOlder(int type, float t) {
    bool handled;
    float v = commonBlock(type, t, &handled);
    if (handled) return v;
    // From 23 on the numbers part ways with tweenNewer: 23 is backOut here and elasticOut there,
    // and bounceIn is 25 here but 28 there. A type must therefore go to the lookup it was numbered
    // for. Unknown types, including 0 and -1, play linearly.
    switch (type) {
        case 22:
            return elasticIn(t);
        case 23:
            return backOut(t);
        case 24:
            return backInOut(t);
        case 25:
            return bounceIn(t);
        case 26:
            return bounceOut(t);
        case 27:
            return bounceInOut(t);
        default:
            return t;
    }
}

}  // namespace tween
}  // namespace eng

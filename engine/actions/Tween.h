// Easing curves as plain functions, and the two tween numberings of the layout exports.
#pragma once

namespace eng {
namespace tween {

// Every curve maps [0, 1] with f(0) = 0 and f(1) = 1 exactly.
float linear(float t);
float easeIn(float t, float rate);
float easeOut(float t, float rate);
float easeInOut(float t, float rate);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
float quadIn(float t);
float quadOut(float t);
float quadInOut(float t);
float cubicIn(float t);
float cubicOut(float t);
float cubicInOut(float t);
float quartIn(float t);
float quartOut(float t);
float quartInOut(float t);
float quintIn(float t);
float quintOut(float t);
float quintInOut(float t);
float expoIn(float t);
float expoOut(float t);
float expoInOut(float t);
float circleIn(float t);
float circleOut(float t);
float circleInOut(float t);
float elasticIn(float t, float period = 0.3f);
float elasticOut(float t, float period = 0.3f);
float elasticInOut(float t, float period = 0.45f);
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);
// y of the cubic bezier over control values y0..y3 at parameter t.
float bezier(float t, float y0, float y1, float y2, float y3);

// Newer export (timeline frames): -1 custom bezier (params X0, Y0 .. X3, Y3, the curve on the Y values;
// linear without params), 0 linear, 1-3 sine in/out/in-out, 4-6 quad, 7-9 cubic, 10-12 quart,
// 13-15 quint, 16-18 expo, 19-21 circle, 22-24 elastic, 25-27 back, 28-30 bounce; other values linear.
float tweenNewer(int type, float t, const float* easingParams = nullptr);
// Older export: 0 none (linear), 1-3 sine, 4-6 quad, 7-9 cubic, 10-12 quart, 13-15 quint, 16-18 expo,
// 19-21 circle, 22 elastic in, 23 back out, 24 back in-out, 25-27 bounce; other values linear.
float tweenOlder(int type, float t);

}  // namespace tween

// The newer export's numbering, the one the timeline frames use.
inline float tweenTo(float t, int tweenType, const float* easingParams) {
    return tween::tweenNewer(tweenType, t, easingParams);
}

}  // namespace eng

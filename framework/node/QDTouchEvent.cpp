// QDTouchEvent: the click state of the target and the drag-out tests on the world offsets.
#include "framework/node/QDTouchEvent.h"

#include <cmath>

#include "framework/node/QDBase.h"

// Passes the click state through to the target, reading false and ignoring writes when there is
// none, and decides from the world offsets whether a drag has left in a given direction. Each
// one-axis test needs three things at once: travel beyond c, a largest cross-axis travel below b,
// and a travel ratio above a / b. So b is both the sideways cap and the divisor of the ratio. The
// combined tests reuse the same limits.
bool QDTouchEvent::isClick() const { return target && target->isClick(); }

void QDTouchEvent::setIsClick(bool click) {
    if (target) target->setIsClick(click);
}

namespace {
// |num| / |den| > a / b, in floating point: a zero divisor gives infinity, which passes.
bool ratioAbove(float num, float den, float a, float b) {
    // With no travel on either axis this is 0 / 0, a NaN, and the comparison below is then false.
    double r = std::fabs(double(num)) / std::fabs(double(den));
    double limit = double(a) / double(b);
    return r > limit;
}
}  // namespace

bool QDTouchEvent::isDragOutLeft(float a, float b, float c) const {
    // With a = 2, b = 20, c = 30, offsets of -40 and 10 pass: -40 < -30, 10 < 20 and 4 > 0.1. The
    // cap uses the largest sideways travel, so straying and coming back still fails.
    return worldOffsetX < -c && maxWorldOffsetY < b && ratioAbove(worldOffsetX, worldOffsetY, a, b);
}

bool QDTouchEvent::isDragOutRight(float a, float b, float c) const {
    return worldOffsetX > c && maxWorldOffsetY < b && ratioAbove(worldOffsetX, worldOffsetY, a, b);
}

bool QDTouchEvent::isDragOutLeftRight(float a, float b, float c) const {
    return std::fabs(worldOffsetX) > c && maxWorldOffsetY < b && ratioAbove(worldOffsetX, worldOffsetY, a, b);
}

bool QDTouchEvent::isDragOutUp(float a, float b, float c) const {
    return worldOffsetY > c && maxWorldOffsetX < b && ratioAbove(worldOffsetY, worldOffsetX, a, b);
}

bool QDTouchEvent::isDragOutDown(float a, float b, float c) const {
    return worldOffsetY < -c && maxWorldOffsetX < b && ratioAbove(worldOffsetY, worldOffsetX, a, b);
}

bool QDTouchEvent::isDragOutUpDown(float a, float b, float c) const {
    return std::fabs(worldOffsetY) > c && maxWorldOffsetX < b && ratioAbove(worldOffsetY, worldOffsetX, a, b);
}

bool QDTouchEvent::isDragOut(float a, float b, float c) const {
    return isDragOutLeftRight(a, b, c) || isDragOutUpDown(a, b, c);
}

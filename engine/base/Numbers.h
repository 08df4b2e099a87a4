// Narrowing of numbers read from files.
#pragma once

#include <cfloat>
#include <cmath>

namespace eng {

// The nearest float (ties to even), as the hardware rounds: values just above FLT_MAX, such as
// "3.4028235e38" (how Java prints the largest float), give FLT_MAX; only from the midpoint between FLT_MAX
// and 2^128 on do they give infinity. NaN stays NaN. Written out because the cast of a value beyond the
// float range is not defined by the language.
inline float roundToFloat(double v) {
    constexpr double kOverflow = 0x1.ffffffp127;  // FLT_MAX + half its last place
    if (std::isnan(v)) return float(v);
    if (v > double(FLT_MAX)) return v < kOverflow ? FLT_MAX : HUGE_VALF;
    if (v < -double(FLT_MAX)) return v > -kOverflow ? -FLT_MAX : -HUGE_VALF;
    return float(v);
}

}  // namespace eng

// The one clock: frame deltas, scheduler, actions, audio and the game's millisecond clock read it.
#pragma once

#include <cstdint>

namespace eng {

class Clock {
public:
    // Real mode reads the system (wall time at start + monotonic elapsed, so it never goes back).
    // Virtual mode starts at a settable epoch and moves only by advance().
    static void setVirtual(bool on);
    static bool isVirtual();
    static void setVirtualEpochMillis(int64_t epochMillis);
    // Moves virtual time forward (the frame pump calls it before each frame). Ignored in real mode.
    static void advance(double seconds);

    static int64_t nowMillis();
    static int64_t nowMicros();
    static int64_t nowNanos();
    // Seconds since an arbitrary origin, for deltas.
    static double nowSeconds();
};

}  // namespace eng

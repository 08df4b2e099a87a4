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

    // Never goes back: deltas, throttles, double clicks.
    static int64_t nowMillis();
    // The wall clock (the system's calendar time; virtual time in virtual mode), which goes on while a
    // device sleeps and may be set back: times of day and absences.
    static int64_t wallMillis();
    // Test hook: moves the wall clock alone by millis (a sleep the monotonic clock does not see, or a
    // clock set back), in either mode.
    static void shiftWall(int64_t millis);
    static int64_t nowMicros();
    static int64_t nowNanos();
    // Seconds since an arbitrary origin, for deltas.
    static double nowSeconds();
};

}  // namespace eng

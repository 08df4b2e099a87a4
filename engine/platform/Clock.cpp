// The clock in real and virtual time; safe from any thread.
#include "engine/platform/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace eng {

namespace {
using namespace std::chrono;
// Gives the time either from the system or from a virtual counter that moves when told to. The now
// methods all go through nowNanos, while wallMillis reads the wall clock and adds a separate
// shift. The shared state is atomic.
std::atomic<bool> s_virtual{false};
std::atomic<int64_t> s_virtualNanos{0};  // virtual time, nanoseconds since the Unix epoch
std::atomic<int64_t> s_wallShiftMillis{0};

struct RealBase {
    int64_t wallNanos;
    steady_clock::time_point mono;
    RealBase()
        : wallNanos(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count()),
          mono(steady_clock::now()) {}
};
// Built once, on first use. Later times add steady-clock progress to this base, so system clock
// changes do not move nowNanos.
const RealBase& realBase() {
    static RealBase b;
    return b;
}
}  // namespace

void Clock::setVirtual(bool on) {
    // Virtual time starts from the current real time, overwriting an epoch set before switching
    // on.
    if (on && !s_virtual) s_virtualNanos = Clock::nowNanos();
    s_virtual = on;
}

bool Clock::isVirtual() { return s_virtual; }

void Clock::setVirtualEpochMillis(int64_t epochMillis) { s_virtualNanos = epochMillis * 1000000; }

void Clock::advance(double seconds) {
    if (!s_virtual || seconds <= 0) return;
    s_virtualNanos += int64_t(seconds * 1e9 + 0.5);
}

int64_t Clock::nowNanos() {
    if (s_virtual) return s_virtualNanos;
    const RealBase& b = realBase();
    return b.wallNanos + duration_cast<nanoseconds>(steady_clock::now() - b.mono).count();
}

int64_t Clock::wallMillis() {
    int64_t base = s_virtual ? s_virtualNanos / 1000000
                             : duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return base + s_wallShiftMillis;
}

// Shifts add up and affect wallMillis alone.
void Clock::shiftWall(int64_t millis) { s_wallShiftMillis += millis; }

int64_t Clock::nowMicros() { return nowNanos() / 1000; }
int64_t Clock::nowMillis() { return nowNanos() / 1000000; }
double Clock::nowSeconds() { return double(nowNanos()) / 1e9; }

}  // namespace eng

// Voice times on the engine clock, shared by the silent and the mixing backends.
#include "engine/audio/ClockVoices.h"

#include <cmath>

#include "engine/platform/Clock.h"

namespace eng {

bool ClockVoices::start(int id, double durationSeconds, bool loop) {
    Voice v;
    v.durationNanos = int64_t(std::llround(durationSeconds * 1e9));
    // Rounded to whole nanoseconds, so a length under half a nanosecond is refused too;
    // positionNanos divides by it for loops and must never meet 0.
    if (v.durationNanos <= 0) return false;
    v.loop = loop;
    v.resumedAt = Clock::nowNanos();
    _voices[id] = v;
    return true;
}

void ClockVoices::pause(int id) {
    auto it = _voices.find(id);
    if (it == _voices.end() || it->second.paused) return;
    // Taken before the flag is set, because played returns the old total for a paused voice.
    it->second.playedBefore = played(it->second);
    it->second.paused = true;
}

void ClockVoices::resume(int id) {
    auto it = _voices.find(id);
    if (it == _voices.end() || !it->second.paused) return;
    it->second.paused = false;
    it->second.resumedAt = Clock::nowNanos();
}

bool ClockVoices::paused(int id) const {
    auto it = _voices.find(id);
    return it != _voices.end() && it->second.paused;
}

int64_t ClockVoices::positionNanos(int id) const {
    auto it = _voices.find(id);
    if (it == _voices.end()) return -1;
    const Voice& v = it->second;
    int64_t p = played(v);
    // A loop of 1 s that has run 2.5 s is at 0.5 s; a single play stays at its full length.
    if (v.loop)
        p %= v.durationNanos;
    else if (p > v.durationNanos)
        p = v.durationNanos;
    return p;
}

double ClockVoices::position(int id) const {
    int64_t p = positionNanos(id);
    return p < 0 ? -1.0 : double(p) / 1e9;
}

bool ClockVoices::hasEnded(int id) const {
    auto it = _voices.find(id);
    if (it == _voices.end()) return true;
    return !it->second.loop && played(it->second) >= it->second.durationNanos;
}

// Running voices add the time since the last resume to the earlier total: 2 s before a pause and 1
// s after it give 3 s, however long the pause was.
int64_t ClockVoices::played(const Voice& v) {
    if (v.paused) return v.playedBefore;
    int64_t since = Clock::nowNanos() - v.resumedAt;
    return v.playedBefore + (since > 0 ? since : 0);
}

}  // namespace eng

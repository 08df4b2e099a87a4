// Voice times on the engine clock: what every backend reports to the game as states, positions and ends.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace eng {

// Each voice's position is measured on eng::Clock, paused time left out. Not locked: the audio engine
// calls its backend with its own lock held.
class ClockVoices {
public:
    // False for a length of no time.
    bool start(int id, double durationSeconds, bool loop);
    void stop(int id) { _voices.erase(id); }
    void pause(int id);
    void resume(int id);

    bool known(int id) const { return _voices.count(id) != 0; }
    bool paused(int id) const;
    // Seconds of the file played so far; inside [0, duration) for loops, at most duration otherwise; -1
    // when unknown.
    double position(int id) const;
    // The same in nanoseconds, -1 when unknown.
    int64_t positionNanos(int id) const;
    // True once a non-looping voice has played its whole length (and for unknown ids).
    bool hasEnded(int id) const;

private:
    struct Voice {
        int64_t durationNanos = 0;
        int64_t playedBefore = 0;  // played up to the last pause
        int64_t resumedAt = 0;     // clock at the start or the last resume
        bool loop = false;
        bool paused = false;
    };
    static int64_t played(const Voice& v);

    std::unordered_map<int, Voice> _voices;
};

}  // namespace eng

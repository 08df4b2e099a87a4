// The silent backend: each voice's position is measured on the engine clock, paused time left out.
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "engine/audio/AudioBackend.h"
#include "engine/platform/Clock.h"

namespace eng {

namespace {

class NullAudioBackend : public AudioBackend {
public:
    bool start(int id, const std::string&, double durationSeconds, bool loop, float) override {
        Voice v;
        v.durationNanos = int64_t(std::llround(durationSeconds * 1e9));
        if (v.durationNanos <= 0) return false;
        v.loop = loop;
        v.resumedAt = Clock::nowNanos();
        _voices[id] = v;
        return true;
    }

    void stop(int id) override { _voices.erase(id); }

    void pause(int id) override {
        auto it = _voices.find(id);
        if (it == _voices.end() || it->second.paused) return;
        it->second.playedBefore = played(it->second);
        it->second.paused = true;
    }

    void resume(int id) override {
        auto it = _voices.find(id);
        if (it == _voices.end() || !it->second.paused) return;
        it->second.paused = false;
        it->second.resumedAt = Clock::nowNanos();
    }

    void setVolume(int, float) override {}

    double position(int id) override {
        auto it = _voices.find(id);
        if (it == _voices.end()) return -1;
        const Voice& v = it->second;
        int64_t p = played(v);
        if (v.loop)
            p %= v.durationNanos;
        else if (p > v.durationNanos)
            p = v.durationNanos;
        return double(p) / 1e9;
    }

    bool hasEnded(int id) override {
        auto it = _voices.find(id);
        if (it == _voices.end()) return true;
        return !it->second.loop && played(it->second) >= it->second.durationNanos;
    }

private:
    struct Voice {
        int64_t durationNanos = 0;
        int64_t playedBefore = 0;  // played up to the last pause
        int64_t resumedAt = 0;     // clock at the start or the last resume
        bool loop = false;
        bool paused = false;
    };

    static int64_t played(const Voice& v) {
        if (v.paused) return v.playedBefore;
        int64_t since = Clock::nowNanos() - v.resumedAt;
        return v.playedBefore + (since > 0 ? since : 0);
    }

    std::unordered_map<int, Voice> _voices;
};

}  // namespace

std::unique_ptr<AudioBackend> createNullAudioBackend() {
    return std::make_unique<NullAudioBackend>();
}

}  // namespace eng

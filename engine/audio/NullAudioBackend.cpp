// The silent backend: each voice's position is measured on the engine clock, paused time left out.
#include "engine/audio/AudioBackend.h"
#include "engine/audio/ClockVoices.h"

namespace eng {

namespace {

class NullAudioBackend : public AudioBackend {
public:
    bool start(int id, const std::string&, double durationSeconds, bool loop, float) override {
        return _clock.start(id, durationSeconds, loop);
    }
    void stop(int id) override { _clock.stop(id); }
    void pause(int id) override { _clock.pause(id); }
    void resume(int id) override { _clock.resume(id); }
    void setVolume(int, float) override {}
    double position(int id) override { return _clock.position(id); }
    bool hasEnded(int id) override { return _clock.hasEnded(id); }

private:
    ClockVoices _clock;
};

}  // namespace

std::unique_ptr<AudioBackend> createNullAudioBackend() {
    return std::make_unique<NullAudioBackend>();
}

}  // namespace eng

// Sound out through SDL's audio device: the mixing backend with SDL's audio thread pulling it.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/MixerAudioBackend.h"

namespace host {

class SdlAudioBackend : public eng::MixerAudioBackend {
public:
    // The default device of SDL's driver (SDL_AUDIODRIVER picks one), 44100 Hz 16-bit stereo; null with
    // one log line when no device opens.
    static std::unique_ptr<SdlAudioBackend> open(eng::MixerOptions options = eng::MixerOptions());
    // Closes the device (its thread stops calling the mixer) before the decoder is joined.
    ~SdlAudioBackend() override;
    // Closes the device now: the mixer's figures stay as they are. The ids still play by the clock.
    void close();

    const std::string& driver() const { return _driver; }
    int blockFrames() const { return _blockFrames; }

private:
    explicit SdlAudioBackend(eng::MixerOptions options) : eng::MixerAudioBackend(std::move(options)) {}
    static void pull(void* self, unsigned char* stream, int bytes);

    unsigned _device = 0;
    std::string _driver;
    int _blockFrames = 0;
};

}  // namespace host

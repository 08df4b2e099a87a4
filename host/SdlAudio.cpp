// Sound out through SDL's audio device; the callback only renders the mixer.
#include "host/SdlAudio.h"

#include <SDL.h>

#include "engine/audio/PcmDecoder.h"
#include "engine/platform/Log.h"

namespace host {

// Plays the mixer's sound on SDL's default output device. open() hands SDL the backend as
// userdata, so SDL's audio thread reaches the mixer through pull(). The returned backend is
// already playing; close(), which the destructor also runs, ends that.
std::unique_ptr<SdlAudioBackend> SdlAudioBackend::open(eng::MixerOptions options) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ENG_LOG("cradle: no audio device (%s); sound stays silent", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlAudioBackend> b(new SdlAudioBackend(std::move(options)));
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = eng::kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioBackend::pull;
    want.userdata = b.get();
    // SDL converts when the device wants another format.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        ENG_LOG("cradle: no audio device (%s); sound stays silent", SDL_GetError());
        // _device is still 0 here, so the destructor's close() does nothing and the subsystem is
        // released by the next line.
        b.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    b->_device = dev;
    const char* driver = SDL_GetCurrentAudioDriver();
    b->_driver = driver ? driver : "";
    b->_blockFrames = have.samples;
    // SDL opens devices paused, so pull() first runs after this, once the fields above are set.
    SDL_PauseAudioDevice(dev, 0);
    return b;
}

SdlAudioBackend::~SdlAudioBackend() {
    close();
}

void SdlAudioBackend::close() {
    if (!_device) return;
    SDL_CloseAudioDevice(_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Zero makes a second close() a no-op, so the subsystem is released once.
    _device = 0;
}

void SdlAudioBackend::pull(void* self, unsigned char* stream, int bytes) {
    // A stereo frame of 16-bit samples is 4 bytes: 4096 bytes ask for 1024 frames.
    static_cast<SdlAudioBackend*>(self)->mixer().render(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

}  // namespace host

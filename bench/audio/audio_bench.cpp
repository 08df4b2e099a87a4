// The sounding backend: the mixer's cost per second of output, decoding MP3, and what the audio calls
// cost the frame thread with SDL's device against the null backend.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/MixerAudioBackend.h"
#include "engine/audio/PcmDecoder.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "host/SdlAudio.h"
#include "tests/engine/audio/SoundFiles.h"
#ifdef CRADLE_BENCH_LAME
#include "tests/engine/audio/ToneMp3.h"
#endif

using namespace eng;

namespace {

// An MP3 of a tone (or of silence without the encoder), seconds long.
std::string mp3Of(double seconds) {
#ifdef CRADLE_BENCH_LAME
    return soundfiles::toneMp3(44100, 2, int(seconds * 44100), 440, 0.5);
#else
    return soundfiles::silentMp3(int(seconds * 44100 / soundfiles::kMp3FrameSamples));
#endif
}

// The bench's asset folder, made once.
const std::string& assets() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/cradle-bench-XXXXXX";
        std::string d = mkdtemp(tmpl);
        auto put = [&](const char* name, const std::string& bytes) {
            FILE* f = std::fopen((d + "/" + name).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        };
        put("tap.wav", soundfiles::toneWav(44100, 1, 22050, 880, 0.1));
        put("music.wav", soundfiles::toneWav(44100, 2, 44100 * 30, 220, 0.1));
        put("long.mp3", mp3Of(180));
        FileUtils::getInstance()->setAssetRoot(d + "/");
        LogCapture::setEchoToStderr(false);
        return d;
    }();
    return dir;
}

void waitDecoded(MixerAudioBackend* b) {
    while (b->pendingDecodes() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One iteration renders one second of output in 1024-frame blocks; the time is that of the renders
// only, with a pause after each block for the decoder to keep the stream ahead, as a device gives it.
void BM_MixEightEffectsAndStreamedMusic(benchmark::State& state) {
    assets();
    Clock::setVirtual(true);
    auto owned = std::make_unique<MixerAudioBackend>();
    MixerAudioBackend* b = owned.get();
    AudioEngine::setBackend(std::move(owned));
    for (int i = 0; i < 8; ++i) AudioEngine::play("tap.wav", true, 0.5f);
    AudioEngine::play("music.wav", true, 0.8f, true);  // 30 s: streamed
    waitDecoded(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the stream opened and filled
    int16_t block[1024 * 2];
    for (auto _ : state) {
        double seconds = 0;
        for (int done = 0; done < kMixRate; done += 1024) {
            auto t0 = std::chrono::steady_clock::now();
            b->mixer().render(block, 1024);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            benchmark::DoNotOptimize(block[0]);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(seconds);
    }
    MixerStats s = b->mixer().stats();
    state.counters["underruns"] = double(s.underruns);
    AudioEngine::end();
}
BENCHMARK(BM_MixEightEffectsAndStreamedMusic)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DecodeOneSecondOfMp3(benchmark::State& state) {
    static const std::string mp3 = mp3Of(1.0);
    for (auto _ : state) {
        auto pcm = decodeAll(reinterpret_cast<const unsigned char*>(mp3.data()), mp3.size());
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK(BM_DecodeOneSecondOfMp3)->Unit(benchmark::kMicrosecond);

// The benchmark's argument picks the backend, 0: null; 1: SDL's device on the dummy driver
// (SDL_AUDIODRIVER wins when set). False when SDL's device does not open.
bool install(benchmark::State& state, host::SdlAudioBackend** sdl) {
    assets();
    Clock::setVirtual(true);
    AudioEngine::end();
    *sdl = nullptr;
    if (state.range(0) == 0) return true;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto device = host::SdlAudioBackend::open();
    *sdl = device.get();
    AudioEngine::setBackend(std::move(device));
    if (!*sdl) state.SkipWithError("no SDL audio device");
    return *sdl != nullptr;
}

// 32 plays and their stops of a cached short file; the mixer lets the voices go between iterations.
void BM_PlayAndStop(benchmark::State& state) {
    host::SdlAudioBackend* sdl = nullptr;
    if (!install(state, &sdl)) return;
    AudioEngine::preload("tap.wav");
    if (sdl) waitDecoded(sdl);
    int ids[32];
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int& id : ids) id = AudioEngine::play("tap.wav", false, 0.5f);
        for (int id : ids) AudioEngine::stop(id);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        while (sdl && sdl->voicesHeld() > 0) {
            AudioEngine::update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 32);
    AudioEngine::end();
}
// Fixed iterations: with SDL each one waits a device block for the voices to be let go.
BENCHMARK(BM_PlayAndStop)->Arg(0)->Arg(1)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SetVolume(benchmark::State& state) {
    host::SdlAudioBackend* sdl = nullptr;
    if (!install(state, &sdl)) return;
    int id = AudioEngine::play("tap.wav", true, 0.5f);
    float v = 0;
    for (auto _ : state) {
        AudioEngine::setVolume(id, v);
        v = v > 0.9f ? 0 : v + 0.01f;
    }
    AudioEngine::end();
}
BENCHMARK(BM_SetVolume)->Arg(0)->Arg(1);

// A first play of a 3-minute MP3 nobody preloaded: the length scan runs on the frame thread.
void BM_FirstPlayOfAThreeMinuteFile(benchmark::State& state) {
    host::SdlAudioBackend* sdl = nullptr;
    if (!install(state, &sdl)) return;
    for (auto _ : state) {
        int id = AudioEngine::play("long.mp3", true, 1, true);
        state.PauseTiming();
        AudioEngine::stop(id);
        AudioEngine::uncacheAll();
        state.ResumeTiming();
    }
    AudioEngine::end();
}
BENCHMARK(BM_FirstPlayOfAThreeMinuteFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

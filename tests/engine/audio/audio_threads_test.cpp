// The frame thread never waits on the device or the decoder: calls return while either is held, and the
// sound catches up with the clock once it is let go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>
#include <thread>

#include "AudioPull.h"
#include "SoundFiles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/PcmDecoder.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"

namespace {

using eng::AudioEngine;
using namespace audiotest;
using namespace soundfiles;

// Held until let go; wait() is what the held thread runs.
struct Gate {
    std::atomic<bool> closed{true};
    std::atomic<int> waiting{0};
    void wait() {
        ++waiting;
        while (closed.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        --waiting;
    }
    static void run(void* self) { static_cast<Gate*>(self)->wait(); }
    void waitUntilHeld() const {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waiting.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

class AudioThreads : public MixerTest {};

TEST_F(AudioThreads, FrameCallsReturnWhileTheDeviceIsHeldInsideABlock) {
    ASSERT_TRUE(sandbox.writeAsset("tap.wav", toneWav(44100, 1, 4410, 441, 0.5)));
    ASSERT_TRUE(sandbox.writeAsset("music.wav", toneWav(44100, 2, 44100 * 20, 220, 0.3)));
    Gate gate;
    backend->mixer().setRenderHook(&Gate::run, &gate);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        int16_t block[1024 * 2];
        while (!stop.load()) backend->mixer().render(block, 1024);
    });
    gate.waitUntilHeld();
    int music = AudioEngine::play("music.wav", true, 1, true);
    EXPECT_GT(music, 0);
    int last = -1;
    for (int frame = 0; frame < 1000; ++frame) {
        int id = AudioEngine::play("tap.wav", false, 0.5f);
        ASSERT_GT(id, 0) << frame;
        AudioEngine::setVolume(id, 0.25f);
        AudioEngine::setVolume(music, float(frame % 10) / 10);
        if (last > 0) AudioEngine::stop(last);
        last = id;
        eng::Clock::advance(1.0 / 60);
        AudioEngine::update();
    }
    EXPECT_EQ(AudioEngine::getState(music), AudioEngine::PLAYING);
    // Let go: the queued commands drain and the stopped voices come back to be freed.
    backend->mixer().setRenderHook(nullptr, nullptr);
    gate.closed = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (backend->mixer().stats().blocks < 20 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    device.join();
    EXPECT_GE(backend->mixer().stats().blocks, 20u);
}

TEST_F(AudioThreads, PastTheMixersVoicesIdsStillPlayByTheClockInSilence) {
    ASSERT_TRUE(sandbox.writeAsset("tap.wav", toneWav(44100, 1, 44100, 441, 0.1)));
    std::vector<int> ids;
    for (int i = 0; i < eng::AudioMixer::kMaxVoices + 6; ++i) ids.push_back(AudioEngine::play("tap.wav"));
    for (int id : ids) EXPECT_GT(id, 0);
    EXPECT_EQ(eng::LogCapture::count("plays silent", "engine"), 1u);
    waitDecoded();
    Frames f = pull(22050);
    for (int id : ids) {
        EXPECT_EQ(AudioEngine::getState(id), AudioEngine::PLAYING);
        EXPECT_NEAR(AudioEngine::getCurrentTime(id), 0.5, 1e-6);
    }
    EXPECT_GT(peak(f, 0, 0, 22050), 0);
    pull(22050 + 1024);
    EXPECT_TRUE(AudioEngine::getIds().empty());
}

// Each frame of f from `start` on tells its position: silent until it joins, then exact.
void expectJoinsAtTheClock(const Frames& f, int64_t start, int64_t* joined) {
    *joined = -1;
    for (size_t j = 0; j < f.size() / 2; ++j) {
        if (*joined < 0 && f[2 * j] == 0) continue;
        if (*joined < 0) *joined = int64_t(j);
        ASSERT_EQ(f[2 * j], (start + int64_t(j)) % kRampPeriod) << "frame " << start + int64_t(j);
    }
}

TEST_F(AudioThreads, WithTheDecoderHeldAPlayReturnsAndTheSoundJoinsAtTheClock) {
    struct Case {
        const char* name;
        double streamAbove;  // the file is 3 s long
    } cases[] = {{"short file, cached", 10}, {"long file, streamed", 1}};
    ASSERT_TRUE(sandbox.writeAsset("count.wav", rampWav(44100 * 3)));
    Gate gates[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate& gate = gates[&c - cases];
        eng::MixerOptions options;
        options.streamAboveSeconds = c.streamAbove;
        options.decoderHook = [&gate] { gate.wait(); };
        install(options);
        gate.waitUntilHeld();
        int id = AudioEngine::play("count.wav");
        ASSERT_GT(id, 0);
        EXPECT_EQ(AudioEngine::getState(id), AudioEngine::PLAYING);
        Frames held = pull(22050);
        EXPECT_EQ(peak(held, 0, 0, 22050), 0);
        EXPECT_GT(backend->mixer().stats().underruns, 0u);
        EXPECT_NEAR(AudioEngine::getCurrentTime(id), 0.5, 1e-6);
        gate.closed = false;
        // Let the decoder run while the device goes on, then check every sample heard.
        int64_t at = 22050, joined = -1;
        for (int round = 0; round < 200 && joined < 0; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Frames f = pull(1024);
            expectJoinsAtTheClock(f, at, &joined);
            if (joined >= 0) joined += at;
            at += 1024;
        }
        ASSERT_GE(joined, 0) << "never heard";
        Frames f = pull(8192);
        int64_t dummy = 0;
        expectJoinsAtTheClock(f, at, &dummy);
        EXPECT_EQ(dummy, 0) << "a gap after joining";
        EXPECT_NEAR(AudioEngine::getCurrentTime(id), double(at + 8192) / eng::kMixRate, 1e-6);
    }
    install(eng::MixerOptions());  // the held decoders are joined while their gates live
}

}  // namespace

// The frame thread never waits on the device or the decoder: calls return while either is held, and the
// sound catches up with the clock once it is let go.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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
        // Then at a device's pace (a block's length of real time between blocks): no gap.
        for (int block = 0; block < 8; ++block) {
            std::this_thread::sleep_for(std::chrono::microseconds(1024 * 1000000 / eng::kMixRate));
            Frames f = pull(1024);
            int64_t first = -1;
            expectJoinsAtTheClock(f, at, &first);
            EXPECT_EQ(first, 0) << "a gap after joining";
            at += 1024;
        }
        EXPECT_NEAR(AudioEngine::getCurrentTime(id), double(at) / eng::kMixRate, 1e-6);
    }
    install(eng::MixerOptions());  // the held decoders are joined while their gates live
}

TEST_F(AudioThreads, AVoiceOffTheClockByMoreThan50msIsMovedToIt) {
    struct Case {
        const char* name;
        double streamAbove;  // the file is 3 s long
        int64_t lead;        // a moved stream joins this far ahead
    } cases[] = {{"cached", 10, 0}, {"streamed", 1, eng::AudioMixer::kStreamLeadFrames}};
    ASSERT_TRUE(sandbox.writeAsset("count.wav", rampWav(44100 * 3)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::MixerOptions options;
        options.streamAboveSeconds = c.streamAbove;
        install(options);
        int id = AudioEngine::play("count.wav");
        ASSERT_GT(id, 0);
        waitDecoded();
        // A stream fills ahead of its voice on the decoder's time.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pull(4096);
        // 40 ms off: left alone, however long the device comes after the reading (the mixer reckons on
        // the engine's clock, which has not moved).
        eng::Clock::advance(0.04);
        AudioEngine::update();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        Frames near = render(1024);
        for (size_t j = 0; j < 1024; ++j) ASSERT_EQ(near[2 * j], int(4096 + j)) << j;
        EXPECT_EQ(backend->mixer().stats().resyncs, 0u);
        // The device stalled for 0.3 s: the voice moves to the clock.
        eng::Clock::advance(0.3);
        AudioEngine::update();
        int64_t clock = int64_t(std::llround(AudioEngine::getCurrentTime(id) * eng::kMixRate));
        Frames f;
        for (int round = 0; round < 200; ++round) {
            Frames b = render(1024);
            f.insert(f.end(), b.begin(), b.end());
            if (peak(b, 0, 0, 1024) > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(backend->mixer().stats().resyncs, 1u);
        size_t first = 0;
        while (2 * first < f.size() && f[2 * first] == 0) ++first;
        ASSERT_LT(2 * first, f.size()) << "never heard again";
        int64_t heard = f[2 * first];
        // Each frame heard is where the clock puts it, whenever the device's blocks came; a moved stream
        // is silent for its lead while the decoder seeks.
        EXPECT_NEAR(double(heard), double(clock + int64_t(first)), 1.0);
        EXPECT_GE(int64_t(first), c.lead);
        for (size_t j = first; j < f.size() / 2; ++j)
            ASSERT_EQ(f[2 * j], (heard + int64_t(j - first)) % kRampPeriod) << j;
    }
}

}  // namespace

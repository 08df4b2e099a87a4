// The SDL output: the game sees what the null backend shows, frame by frame, and SDL's disk driver
// receives the mixer's sound at its level and length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "host/SdlAudio.h"
#include "tests/engine/audio/SoundFiles.h"
#include "tests/support/base/TempDir.h"

namespace {

using eng::AudioEngine;
using namespace soundfiles;

// SDL reads its driver from the environment when its audio starts.
struct DriverEnv {
    // Copies the old value, since the pointer from getenv may not survive setenv, and notes
    // separately whether there was one, so that unset and empty are restored differently.
    explicit DriverEnv(const char* driver) {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        _had = old != nullptr;
        if (old) _old = old;
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~DriverEnv() {
        if (_had)
            setenv("SDL_AUDIODRIVER", _old.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }
    bool _had = false;
    std::string _old;
};

// Starts each test with the engine ended, a virtual clock and four generated sounds in a sandbox.
// The tones last 1 s (one.wav), 0.2 s (tap.wav, 4410 frames at 22050 Hz) and 3 s (music.wav).
class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Game time moves only when a test advances it, so real delays don't change the positions
        // read.
        eng::Clock::setVirtual(true);
        eng::LogCapture::setEchoToStderr(false);
        eng::LogCapture::clear();
        AudioEngine::end();
        ASSERT_TRUE(sandbox.writeAsset("one.wav", toneWav(44100, 1, 44100, 441, 0.5)));
        ASSERT_TRUE(sandbox.writeAsset("tap.wav", toneWav(22050, 1, 4410, 441, 0.5)));
        ASSERT_TRUE(sandbox.writeAsset("music.wav", toneWav(44100, 2, 44100 * 3, 220, 0.3)));
        ASSERT_TRUE(sandbox.writeAsset("sfx/click.mp3", silentMp3(38)));
    }
    void TearDown() override {
        // Ends the engine before the sandbox is destroyed along with the fixture.
        AudioEngine::end();
        eng::LogCapture::setEchoToStderr(true);
    }
    testsupport::FileSandbox sandbox;
};

// What the game can read, frame by frame: ids (counted from the run's first), states, times, volumes.
std::vector<std::string> playTable() {
    // Both runs start from the same clock reading.
    eng::Clock::setVirtualEpochMillis(1700000000000);
    std::vector<std::string> frames;
    int first = 0;
    std::vector<int> ids;  // in the order the table made them; -1 kept
    auto play = [&](const char* file, bool loop, float volume, bool exempt = false) {
        int id = AudioEngine::play(file, loop, volume, exempt);
        // Ids are reported relative to the first valid one, so two runs match even if the engine
        // numbers them from different starts.
        if (!first && id > 0) first = id;
        ids.push_back(id);
    };
    // An index whose play has not happened yet gives -1 instead of reading past the list.
    auto id = [&](size_t i) { return i < ids.size() ? ids[i] : -1; };
    // Must stay sorted by frame: the loop below looks only at the next entry, so one placed too
    // late would block all after it.
    const std::vector<std::pair<int, std::function<void()>>> steps = {
        {0, [&] { play("one.wav", false, 1); }},            // 0
        {0, [&] { play("music.wav", true, 0.8f, true); }},  // 1: the music, exempt
        {0, [&] { play("tap.wav", false, 0.5f); }},         // 2: ends at 0.2 s
        {2, [&] { play("sfx/click.mp3", true, 1); }},       // 3
        {18, [&] { AudioEngine::pause(id(0)); }},           // 0.3 s
        {30, [&] { AudioEngine::resume(id(0)); }},
        {36, [&] { AudioEngine::setMasterVolume(0.5f); }},  // the music keeps 0.8
        {40, [&] { play("missing.wav", false, 1); }},       // 4: -1
        {42, [&] { play("one.wav", true, 0.7f); }},         // 5
        {48, [&] { AudioEngine::setVolume(id(5), 0.3f); }},
        {50,
         [&] {
             // Naming the vector type selects the list form of the call; other steps pass a single
             // id.
             AudioEngine::stopAllExcept(std::vector<int>{id(1), id(0), id(5)});
         }},
        {54, [&] { AudioEngine::setMasterVolumeNoApply(1); }},
        {60, [&] { play("tap.wav", false, 1); }},  // 6
        {62, [&] { AudioEngine::stop(id(6)); }},
        {70, [&] { AudioEngine::uncache("one.wav"); }},  // stops 0 and 5
        {72, [&] { play("one.wav", false, 1); }},        // 7
        {80, [&] { AudioEngine::pauseAllExcept(id(1)); }},
        {90, [&] { AudioEngine::resumeAll(); }},
        {100, [&] { AudioEngine::stopAllExcept(id(1)); }},
        {110, [&] { AudioEngine::uncacheAll(); }},
    };
    size_t next = 0;
    for (int frame = 0; frame <= 160; ++frame) {
        // Each frame advances, updates, applies its steps and then reads, so a step shows in its
        // own frame's line. A sound started at frame 0 and paused at frame 18 has played 18/60 =
        // 0.3 s.
        eng::Clock::advance(1.0 / 60);
        AudioEngine::update();
        while (next < steps.size() && steps[next].first == frame) steps[next++].second();
        std::ostringstream line;
        line << frame << ":";
        // Lists the ids the engine still reports; the next loop asks about every play made,
        // including finished and failed ones.
        for (int i : AudioEngine::getIds()) line << " " << i - first;
        for (int i : ids) {
            line << " | " << (i > 0 ? i - first : -1) << " s" << AudioEngine::getState(i) << " t"
                 << AudioEngine::getCurrentTime(i) << " v" << AudioEngine::getAppliedVolume(i) << " d"
                 << AudioEngine::getDuration(i) << " l" << AudioEngine::isLoop(i);
        }
        frames.push_back(line.str());
        // The device runs in real time beside the frames.
        if (frame % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return frames;
}

TEST_F(SdlAudioTest, TheGameSeesTheNullBackendsStatesUnderSdl) {
    std::vector<std::string> silent = playTable();
    // Ends the silent run so the second table starts on a fresh engine with the SDL backend.
    AudioEngine::end();
    DriverEnv env("dummy");
    std::unique_ptr<host::SdlAudioBackend> sdl = host::SdlAudioBackend::open();
    ASSERT_TRUE(sdl) << "SDL's dummy audio driver did not open";
    // The engine takes ownership below; this plain pointer is good only until the engine lets the
    // backend go.
    host::SdlAudioBackend* out = sdl.get();
    EXPECT_EQ(out->driver(), "dummy");
    AudioEngine::setBackend(std::move(sdl));
    std::vector<std::string> aloud = playTable();
    // Without this the match could pass with a device that never asked for sound.
    EXPECT_GT(out->mixer().stats().blocks, 0u) << "the device never pulled";
    ASSERT_EQ(silent.size(), aloud.size());
    // Stops at the first differing frame, as later ones would mostly repeat the difference.
    for (size_t i = 0; i < silent.size(); ++i) ASSERT_EQ(silent[i], aloud[i]);
    // Spot checks that the table says what it should.
    EXPECT_NE(silent[19].find("| 0 s2 t0.3 "), std::string::npos) << silent[19];
    EXPECT_NE(silent[40].find("| -1 s-1 t-1 v-1 d-1 l0"), std::string::npos) << silent[40];
    // At frame 37 the music stands at 37/60 = 0.616667 s. The master volume became 0.5 at frame
    // 36, but this play is exempt and keeps 0.8.
    EXPECT_NE(silent[37].find("| 1 s1 t0.616667 v0.8 "), std::string::npos) << silent[37];
}

TEST_F(SdlAudioTest, SdlsDiskDriverReceivesTheToneAtItsLevelAndTheMixersLength) {
    testsupport::TempDir dir;
    std::string raw = dir.file("out.raw");
    // Set before the backend opens, so the disk driver writes into the test's folder.
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    DriverEnv env("disk");
    std::unique_ptr<host::SdlAudioBackend> sdl = host::SdlAudioBackend::open();
    ASSERT_TRUE(sdl) << "SDL's disk audio driver did not open";
    host::SdlAudioBackend* out = sdl.get();
    EXPECT_EQ(out->driver(), "disk");
    AudioEngine::setBackend(std::move(sdl));
    // 441 Hz over 44100 frames is 441 whole cycles, so the looped tone joins without a jump.
    ASSERT_TRUE(sandbox.writeAsset("loud.wav", toneWav(44100, 1, 44100, 441, 0.8)));
    ASSERT_TRUE(AudioEngine::preload("loud.wav"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // decoded before it starts
    int id = AudioEngine::play("loud.wav", true, 0.5f);
    ASSERT_GT(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Closing first stops the device, so the counts and the file no longer change while they are
    // compared.
    out->close();
    eng::MixerStats stats = out->mixer().stats();
    const size_t block = size_t(out->blockFrames());
    // Destroys the backend that out points to; the stats and block size were copied before this.
    AudioEngine::end();
    unsetenv("SDL_DISKAUDIOFILE");

    std::string bytes = dir.read("out.raw");
    ASSERT_GT(stats.frames, 4096u);
    // A frame is two 16-bit samples, 4 bytes.
    ASSERT_EQ(bytes.size() % 4, 0u);
    const int16_t* s = reinterpret_cast<const int16_t*>(bytes.data());
    size_t frames = bytes.size() / 4;
    // The mixer's frames, after whole blocks of silence SDL plays itself while the new device is still
    // paused.
    ASSERT_GE(frames, stats.frames);
    // Can't wrap below zero, because the assertion above stops a shorter file.
    size_t sdlOwn = frames - size_t(stats.frames);
    EXPECT_EQ(sdlOwn % block, 0u) << sdlOwn;
    for (size_t i = 0; i < sdlOwn * 2; ++i) ASSERT_EQ(s[i], 0) << i;
    // Once it sounds (the first block may come before the play), its level is 0.8 x 0.5.
    size_t from = 0;
    while (from < frames && s[2 * from] == 0) ++from;
    // Guarantees that more than 3072 frames remain once the first 1024 are skipped.
    ASSERT_LT(from + 4096, frames) << "nothing heard";
    double sum = 0;
    // Measures the left channel only, from 1024 frames after the first non-zero sample.
    for (size_t i = from + 1024; i < frames; ++i) sum += double(s[2 * i]) * s[2 * i];
    double level = std::sqrt(sum / double(frames - from - 1024));
    // A sine's RMS is its peak over the square root of 2, so a peak of 0.4 x 32767 gives about
    // 9268. The level must lie within 0.1 dB of that, roughly 1 percent.
    EXPECT_NEAR(20 * std::log10(level / (0.4 * 32767 / std::sqrt(2.0))), 0, 0.1);
    EXPECT_EQ(stats.underruns, 0u);
}

}  // namespace

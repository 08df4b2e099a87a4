// The mixer pulled block by block with no device: levels, sums, clamping, the master factor, pause,
// loops, ramped changes, mono and other rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AudioPull.h"
#include "SoundFiles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/platform/FileUtils.h"

namespace {

using eng::AudioEngine;
using namespace audiotest;
using namespace soundfiles;

// The positive 16-bit peak. A clamped negative sample can still reach -32768, one step further.
constexpr double kFull = 32767.0;
constexpr int kRamp = eng::AudioMixer::kRampFrames;

// The level of a sine of amplitude a (0..1).
double sineRms(double a) {
    // A sine's RMS is its peak over the square root of two, so a = 0.5 gives about 11585.
    return a * kFull / std::sqrt(2.0);
}

// A stereo file with the tone on one channel only.
std::string oneSided(int channel, uint32_t frames, double hz, double a) {
    // Samples are interleaved left, right, and the channel not asked for stays zero. Two such
    // files played together can then be measured apart, one on each output channel.
    std::vector<int16_t> s(size_t(frames) * 2, 0);
    for (uint32_t i = 0; i < frames; ++i)
        s[2 * i + channel] = int16_t(std::lrint(a * kFull * std::sin(2 * M_PI * hz * i / 44100)));
    return pcmWav(44100, 2, s);
}

// One row of the table. The check gets the fixture so that it can pull blocks and wait for the
// decoder.
struct Case {
    const char* name;
    std::function<void(MixerTest&)> check;
};

class MixerTable : public MixerTest {};

TEST_F(MixerTable, Cases) {
    ASSERT_TRUE(sandbox.writeAsset("tone.wav", toneWav(44100, 1, 44100, 441, 0.5)));
    ASSERT_TRUE(sandbox.writeAsset("loud.wav", toneWav(44100, 1, 44100, 441, 1.0)));
    // A ramp's sample value is its own frame index, wrapped at kRampPeriod, so any sample heard at
    // full gain tells its exact position in the file.
    ASSERT_TRUE(sandbox.writeAsset("ramp.wav", rampWav(44100)));
    ASSERT_TRUE(sandbox.writeAsset("seam.wav", rampWav(1000)));
    ASSERT_TRUE(sandbox.writeAsset("left.wav", oneSided(0, 44100, 441, 0.5)));
    ASSERT_TRUE(sandbox.writeAsset("right.wav", oneSided(1, 44100, 441, 0.5)));
    ASSERT_TRUE(sandbox.writeAsset("slow.wav", toneWav(22050, 1, 22050, 441, 0.5)));

    // The last flag keeps a sound out of the master factor. A failed play is recorded against the
    // file's name, but the case goes on.
    auto play = [](const char* file, float volume = 1, bool loop = false, bool exempt = false) {
        int id = AudioEngine::play(file, loop, volume, exempt);
        EXPECT_GT(id, 0) << file;
        return id;
    };
    const Case cases[] = {
        {"a tone at volume 1 and 0.5, on both channels",
         [&](MixerTest& t) {
             play("tone.wav");
             play("tone.wav", 0.5f);
             t.waitDecoded();
             // Sound summed: 1.5 times the tone.
             Frames f = t.pull(22050);
             // Both voices start on the same frame, so the tones are in phase and their amplitudes
             // add: 0.5 + 0.25 = 0.75, an RMS of about 17377.
             EXPECT_NEAR(rms(f, 0, 0, 22050), sineRms(0.75), 30);
             EXPECT_NEAR(rms(f, 1, 0, 22050), sineRms(0.75), 30);
             for (size_t i = 0; i < f.size(); i += 2) ASSERT_EQ(f[i], f[i + 1]) << "mono on both channels";
         }},
        {"one tone at 0.5 halves it",
         [&](MixerTest& t) {
             play("tone.wav", 0.5f);
             t.waitDecoded();
             Frames f = t.pull(22050);
             EXPECT_NEAR(rms(f, 0, 0, 22050), sineRms(0.25), 20);
             EXPECT_NEAR(frequency(f, 0, 0, 22050), 441, 441 * 0.01);
         }},
        {"two tones summed exactly",
         [&](MixerTest& t) {
             play("ramp.wav");
             play("ramp.wav");
             t.waitDecoded();
             Frames f = t.pull(4000);
             // At volume 1 nothing is rounded, so the sum must be exact. The largest value, 2 *
             // 3999 = 7998, is far below the clamp.
             for (size_t i = 0; i < 4000; ++i) ASSERT_EQ(f[2 * i], int(2 * i)) << i;
         }},
        {"eight effects and the music at full scale clamp, never wrap",
         [&](MixerTest& t) {
             for (int i = 0; i < 8; ++i) play("loud.wav");
             play("loud.wav", 1, true, true);
             t.waitDecoded();
             Frames f = t.pull(8192);
             // Nine full-scale tones pass the limit once the sine exceeds 1/9. The peak is an
             // absolute value, so 32768 means the negative side reached -32768.
             EXPECT_EQ(peak(f, 0, 0, 8192), 32768);
             int top = 0, bottom = 0;
             for (size_t i = 0; i < 8192; ++i) {
                 double in = std::sin(2 * M_PI * 441 * double(i) / 44100);
                 // At 0.2 the sum is 1.8 times full scale, about 58981. Wrapped to 16 bits that
                 // would read about -6555, so the sign alone tells a wrap from a clamp.
                 if (in > 0.2) ASSERT_GT(f[2 * i], 0) << "wrapped at " << i;
                 if (in < -0.2) ASSERT_LT(f[2 * i], 0) << "wrapped at " << i;
                 top += f[2 * i] == 32767;
                 bottom += f[2 * i] == -32768;
             }
             EXPECT_GT(top, 1000);
             EXPECT_GT(bottom, 1000);
         }},
        {"master 0.5 halves an effect, not the music",
         [&](MixerTest& t) {
             play("left.wav");
             play("right.wav", 1, true, true);
             t.waitDecoded();
             AudioEngine::setMasterVolume(0.5f);
             Frames f = t.pull(22050);
             // The effect is alone on the left and the exempt music alone on the right. Measuring
             // from frame 2048 keeps the ramp to the new gain out of the levels.
             EXPECT_NEAR(rms(f, 0, 2048, 22050), sineRms(0.25), 20);
             EXPECT_NEAR(rms(f, 1, 2048, 22050), sineRms(0.5), 20);
         }},
        {"pause and resume go on at the same sample",
         [&](MixerTest& t) {
             int id = play("ramp.wav");
             t.waitDecoded();
             t.pull(3000);
             AudioEngine::pause(id);
             Frames faded = t.pull(2048);
             // The voice goes on consuming its source during the fade, so the position held is
             // kRamp frames past the 3000 already pulled.
             const int held = 3000 + kRamp;  // the fade out plays on to here
             for (size_t i = kRamp; i < 2048; ++i) ASSERT_EQ(faded[2 * i], 0) << "heard while paused";
             t.pull(44100 / 2);  // half a second paused
             AudioEngine::resume(id);
             Frames f = t.pull(2048);
             // The first kRamp frames are the fade in, whose scaled samples cannot be compared.
             // After it, frame j must be source frame held + j, which shows that neither the half
             // second paused nor the fade lost or repeated a sample.
             for (int j = kRamp; j < 2048; ++j) ASSERT_EQ(f[2 * size_t(j)], (held + j) % kRampPeriod) << j;
         }},
        {"a loop's seam at the exact sample count",
         [&](MixerTest& t) {
             play("seam.wav", 1, true);
             t.waitDecoded();
             // The 1000-frame loop is no multiple of the 512-frame block, so its seams at 1000,
             // 2000 and 3000 fall inside blocks. Frame 999 reads 999 and frame 1000 reads 0.
             Frames f = t.pull(3500, 512);
             for (size_t i = 0; i < 3500; ++i) ASSERT_EQ(f[2 * i], int(i % 1000)) << i;
         }},
        {"a stop is heard within one block, ramped",
         [&](MixerTest& t) {
             int id = play("loud.wav");
             t.waitDecoded();
             t.pull(1024);
             AudioEngine::stop(id);
             Frames f = t.pull(1024);
             for (int j = 0; j < 1024; ++j) {
                 // The gain falls in a straight line from 1 and reaches zero at frame kRamp - 1,
                 // after which exact silence is required. The 2 allows for rounding.
                 double bound = j + 1 < kRamp ? kFull * (1 - double(j + 1) / kRamp) + 2 : 0;
                 ASSERT_LE(std::abs(f[2 * size_t(j)]), bound) << j;
             }
             // The tone's period is 100 frames, so frame 1024 is 10.24 periods in, close to a
             // crest. A fade must therefore start loud, while a hard cut would pass the bound
             // above and fail here.
             EXPECT_GT(peak(f, 0, 0, 64), 1000) << "cut, not faded";
         }},
        {"a volume change is heard within one block, ramped",
         [&](MixerTest& t) {
             int id = play("loud.wav");
             t.waitDecoded();
             t.pull(1024);
             AudioEngine::setVolume(id, 0.25f);
             Frames f = t.pull(1024);
             // The frames pulled before the change, needed to keep the expected sine in phase with
             // the voice.
             int64_t base = 1024;
             for (int j = 0; j < 1024; ++j) {
                 double in = kFull * std::sin(2 * M_PI * 441 * double(base + j) / 44100);
                 // The slope is fixed at 1 / kRamp a frame, not the duration: going from 1 to 0.25
                 // takes three quarters of kRamp, and then the gain holds.
                 double gain = std::max(0.25, 1 - double(j + 1) / kRamp);
                 ASSERT_NEAR(f[2 * size_t(j)], in * gain, 2.0) << j;
             }
         }},
        {"a 22050 Hz file plays at its pitch and length",
         [&](MixerTest& t) {
             play("slow.wav");
             t.waitDecoded();
             // One and a half seconds of output. The file's 22050 frames at half the mix rate fill
             // 44100 of them, and the rest must be silent.
             Frames f = t.pull(66150);
             EXPECT_NEAR(frequency(f, 0, 0, 44000), 441, 441 * 0.01);
             EXPECT_NEAR(rms(f, 0, 0, 44000), sineRms(0.5), 60);
             // Two frames past 44100 are left for the tail of the rate conversion.
             EXPECT_EQ(peak(f, 0, 44102, 66150), 0) << "plays past its second";
             EXPECT_GT(peak(f, 0, 43000, 44090), 1000) << "ends early";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mixer for each case, so no voice carries over and the counters below belong to
        // this case alone.
        install(eng::MixerOptions());
        c.check(*this);
        // Each case waits for the decoder before its first pull, so the mixer should never run
        // short of samples.
        EXPECT_EQ(backend->mixer().stats().underruns, 0u);
        EXPECT_EQ(backend->mixer().stats().resyncs, 0u);
    }
}

TEST_F(MixerTest, PreloadDecodesAheadAndTheCacheStaysBounded) {
    ASSERT_TRUE(sandbox.writeAsset("a.wav", toneWav(44100, 1, 44100, 441, 0.5)));
    ASSERT_TRUE(sandbox.writeAsset("b.wav", toneWav(44100, 1, 44100, 441, 0.5)));
    ASSERT_TRUE(sandbox.writeAsset("c.wav", toneWav(44100, 1, 44100 * 2, 441, 0.5)));
    auto full = [](const char* f) { return eng::FileUtils::getInstance()->fullPathForFilename(f); };
    // Four bytes a frame, as the cache holds stereo 16-bit samples even for these mono files.
    const size_t second = 44100 * 4;  // bytes of a decoded second
    eng::MixerOptions options;
    // Exactly enough for a.wav and b.wav together, or for the two-second c.wav alone.
    options.cacheBytes = 2 * second;
    install(options);
    ASSERT_TRUE(AudioEngine::preload("a.wav"));
    waitDecoded();
    EXPECT_TRUE(backend->isDecoded(full("a.wav")));
    // Heard from its first block: nothing was left to decode.
    AudioEngine::play("a.wav");
    Frames f = pull(1024);
    EXPECT_GT(peak(f, 0, 0, 1024), 10000);
    EXPECT_EQ(backend->mixer().stats().underruns, 0u);
    // c.wav does not fit beside a.wav, which sounds: b.wav, unused, makes way, and c.wav streams.
    ASSERT_TRUE(AudioEngine::preload("b.wav"));
    waitDecoded();
    EXPECT_EQ(backend->cachedBytes(), 2 * second);
    int c = AudioEngine::play("c.wav");
    // Dropping b.wav frees only one of the two seconds needed, and a.wav is held by its voice. So
    // b.wav is gone although c.wav still gets no place in the cache.
    EXPECT_FALSE(backend->isCached(full("c.wav")));
    EXPECT_FALSE(backend->isCached(full("b.wav")));
    EXPECT_TRUE(backend->isCached(full("a.wav")));
    EXPECT_EQ(backend->cachedBytes(), second);
    // The stream is filled on the decoder's own thread, which needs real time to get ahead of the
    // voice.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f = pull(4096);
    // One tone alone peaks near 16384. The two are 0.24 of a period apart and sum to about 23900,
    // so passing 20000 needs both.
    EXPECT_GT(peak(f, 0, 2048, 4096), 20000) << "the streamed file is heard beside the cached one";
    AudioEngine::stop(c);
    // Once a.wav has stopped, it makes way too.
    AudioEngine::stopAll();
    // A stop takes effect only as blocks are rendered. Until the fade has run, the voice still
    // holds a.wav and the cache could not evict it.
    pull(1024);
    ASSERT_TRUE(AudioEngine::preload("c.wav"));
    // Checked without waiting for the decoder: a file has its place in the cache from the moment
    // preload accepts it.
    EXPECT_TRUE(backend->isCached(full("c.wav")));
    EXPECT_FALSE(backend->isCached(full("a.wav")));
    // The loading scene's purge frees them.
    AudioEngine::uncache("c.wav");
    EXPECT_EQ(backend->cachedBytes(), 0u);
    ASSERT_TRUE(AudioEngine::preload("a.wav"));
    AudioEngine::uncacheAll();
    EXPECT_EQ(backend->cachedBytes(), 0u);
}

}  // namespace

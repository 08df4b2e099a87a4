// Decoding: silent placeholders to the length reader's count, tones at their pitch and level, tags,
// an enciphered pack, broken files that play what they can.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AudioPull.h"
#include "SoundFiles.h"
#include "ToneMp3.h"
#include "engine/audio/AudioDuration.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/PcmDecoder.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"

namespace {

using eng::AudioEngine;
using namespace audiotest;
using namespace soundfiles;

// Checks decoded audio by measurement: peak for silence, dominant frequency for pitch and RMS for
// level, since an MP3 round trip does not return the exact input samples. The PcmDecoder tests
// work on bytes in memory and compare the decoder's frame count with the length reader's. The
// DecodeOutput tests write an asset, play it by name, wait for decoding and then pull mixed
// frames. The pointer made here borrows the string's buffer, so the string must stay alive and
// unchanged while it is used.
const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(PcmDecoder, FilesDecodeToTheLengthReadersCountAtTheirPitchAndLevel) {
    struct Case {
        const char* name;
        std::string file;
        double hz;         // 0: silence expected
        double amplitude;  // of the tone
    } cases[] = {
        {"placeholder MP3", silentMp3(38), 0, 0},
        {"tone MP3, mono 44100", toneMp3(44100, 1, 44100, 440, 0.5), 440, 0.5},
        {"tone MP3, stereo 44100", toneMp3(44100, 2, 30000, 1000, 0.25), 1000, 0.25},
        {"tone MP3, mono 22050", toneMp3(22050, 1, 22050, 440, 0.5), 440, 0.5},
        {"tone MP3 behind an ID3v2 tag", id3v2Tag(3000) + toneMp3(44100, 1, 44100, 440, 0.5), 440, 0.5},
        {"tone WAV, stereo 48000", toneWav(48000, 2, 48000, 440, 0.5), 440, 0.5},
        {"tone WAV, mono 22050", toneWav(22050, 1, 11025, 440, 0.5), 440, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // toneMp3 returns an empty string when encoding fails; stopping here keeps that from
        // looking like a decoder fault.
        ASSERT_FALSE(c.file.empty()) << "fixture not made";
        std::string why;
        double seconds = eng::audioDuration(bytesOf(c.file), c.file.size(), &why);
        ASSERT_GT(seconds, 0) << why;
        int64_t fileFrames = 0;
        Frames f = eng::decodeAll(bytesOf(c.file), c.file.size(), &why, &fileFrames);
        // The reader and the decoder count the same samples at the file's rate.
        eng::PcmDecoder d;
        ASSERT_TRUE(d.open(bytesOf(c.file), c.file.size(), &why)) << why;
        // The product is rounded because seconds is a quotient: 38 frames give 43776 / 44100 s,
        // and multiplying back may land just beside 43776.
        EXPECT_EQ(fileFrames, std::llround(seconds * double(d.fileRate())));
        // Decoded samples are interleaved stereo even for a mono file, so two values make one
        // frame.
        size_t frames = f.size() / 2;
        // This count is at the mix rate, not the file's, so rounding may cost up to one frame.
        EXPECT_NEAR(double(frames), seconds * eng::kMixRate, 1.0);
        if (c.hz == 0) {
            EXPECT_EQ(peak(f, 0, 0, frames), 0);
            // Silence has no pitch, and its amplitude of 0 would be a divisor in the level check
            // below.
            continue;
        }
        // Away from the encoder's edges.
        size_t from = frames / 10, to = frames - frames / 10;
        // Both channels are measured, so a mono file has to reach the right channel as well as the
        // left.
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(frequency(f, ch, from, to), c.hz, c.hz * 0.01);
            // A sine's RMS is its peak over the square root of 2: amplitude 0.5 expects about
            // 11585. The ratio may stray by 1 dB, roughly 11 percent.
            EXPECT_NEAR(dB(rms(f, ch, from, to) / (c.amplitude * 32767 / std::sqrt(2.0))), 0, 1.0);
        }
    }
}

// An Ogg Vorbis file has a readable length, but the decoder refuses it and must say why.
TEST(PcmDecoder, OggVorbisAndNonsenseDoNotOpen) {
    std::string ogg = oggVorbisFile(44100, {44100});
    std::string why;
    eng::PcmDecoder d;
    EXPECT_FALSE(d.open(bytesOf(ogg), ogg.size(), &why));
    EXPECT_FALSE(why.empty());
}

// Reverses the bytes of every data read: a pack stored enciphered.
class ReversingFileUtils : public eng::FileUtilsLinux {
public:
    eng::Data getDataFromFile(const std::string& filename) override {
        eng::Data d = FileUtilsLinux::getDataFromFile(filename);
        std::reverse(d.getBytes(), d.getBytes() + d.getSize());
        return d;
    }
};

// Adds nothing to MixerTest; the new name only puts these tests in a suite of their own.
class DecodeOutput : public MixerTest {};

TEST_F(DecodeOutput, AnEncipheredFilePlaysThroughTheDelegate) {
    std::string mp3 = toneMp3(44100, 1, 44100, 440, 0.5);
    // The asset is stored back to front, so the delegate's reversal restores the MP3 byte for
    // byte.
    ASSERT_TRUE(sandbox.writeAsset("sealed.mp3", std::string(mp3.rbegin(), mp3.rend())));
    ReversingFileUtils delegate;
    delegate.init();
    eng::FileUtils::setDelegate(&delegate);
    int id = AudioEngine::play("sealed.mp3");
    ASSERT_GT(id, 0);
    // Decoding is waited for while the delegate is still installed, so a read made after play
    // returns also goes through it. The delegate is a local object and must be uninstalled before
    // it goes out of scope.
    waitDecoded();
    eng::FileUtils::setDelegate(nullptr);
    Frames f = pull(30000);
    EXPECT_NEAR(frequency(f, 0, 4410, 30000), 440, 4.4);
    EXPECT_NEAR(dB(rms(f, 0, 4410, 30000) / (0.5 * 32767 / std::sqrt(2.0))), 0, 1.0);
}

TEST_F(DecodeOutput, BrokenFilesPlayWhatTheyCanThenSilenceWithOneLine) {
    std::string tone = toneMp3(44100, 1, 44100, 440, 0.5);
    std::string corrupt = tone;
    // Overwrites the second half with a fixed pattern, so each run sees the same damage. 31 is
    // odd, so 256 consecutive positions yield 256 different byte values.
    for (size_t i = corrupt.size() / 2; i < corrupt.size(); ++i) corrupt[i] = char(0x55 ^ (i * 31));
    // The last granule gives a length of 44100 / 44100 = 1 s although the audio bodies are only
    // filler.
    std::string ogg = oggVorbisFile(44100, {22050, 44100});
    struct Case {
        const char* name;
        std::string file;
        bool heard;  // something of it is heard
    } cases[] = {
        {"MP3 cut in half", tone.substr(0, tone.size() / 2 + 37), true},
        {"MP3 with garbage in its second half", corrupt, true},
        {"Ogg Vorbis: silent, its true length", ogg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(eng::MixerOptions());
        // The cases share one asset name, and a cached length outlives a change of the file, so
        // each case relies on starting with nothing cached.
        ASSERT_TRUE(sandbox.writeAsset("broken.mp3", c.file));
        eng::LogCapture::clear();
        int id = AudioEngine::play("broken.mp3");
        ASSERT_GT(id, 0);
        // Taken while the id is alive; once the sound has ended the engine answers -1.
        double length = AudioEngine::getDuration(id);
        waitDecoded();
        EXPECT_EQ(eng::LogCapture::count("broken.mp3", "engine"), 1u);
        int64_t frames = eng::mixFramesFor(length);
        // Stops 441 frames short of the end, so the state check below still falls inside the
        // sound's length.
        Frames f = pull(frames - 441);
        // Only the first 10000 frames are examined, ahead of the damage in the middle of the file.
        if (c.heard) EXPECT_GT(peak(f, 0, 0, 10000), 1000);
        // The sound ran out early, yet the id plays on until the clock passes its length, as with the
        // null backend.
        EXPECT_EQ(AudioEngine::getState(id), AudioEngine::PLAYING);
        // Crosses the end: 441 frames remain of the sound and the other 3969 lie past it.
        f = pull(4410);
        EXPECT_EQ(peak(f, 0, 441, 4410), 0);
        EXPECT_EQ(AudioEngine::getState(id), -1);
        // Running out of decoded data early is an end, not a voice starved of samples, so it must
        // not count as an underrun.
        EXPECT_EQ(backend->mixer().stats().underruns, 0u);
    }
}

}  // namespace

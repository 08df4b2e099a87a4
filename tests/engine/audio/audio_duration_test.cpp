// Lengths read from MPEG, WAV and Ogg Vorbis bytes, and the failures of broken files.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <string>
#include <vector>

#include "SoundFiles.h"
#include "engine/audio/AudioDuration.h"

namespace {

using namespace soundfiles;

// Builds sound files in memory and checks the length in seconds that each format's reader finds,
// or -1 with a reason for input it cannot use. The first test decodes the synthetic MP3 frames
// with libmpg123 itself, so the exact lengths expected later rest on an independent count.
// Separate groups then cover MPEG, WAV and Ogg Vorbis, and the last one goes through format
// detection. The strings passed in must outlive the call, as only a pointer to their bytes is
// handed on.
const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The three short wrappers each force one reader, bypassing detection, so a failure points at that
// reader. The reason is optional, and tests of good files leave it null.
double mpeg(const std::string& s, std::string* why = nullptr) {
    return eng::mpegDuration(bytesOf(s), s.size(), why);
}
double wav(const std::string& s, std::string* why = nullptr) {
    return eng::wavDuration(bytesOf(s), s.size(), why);
}
double ogg(const std::string& s, std::string* why = nullptr) {
    return eng::oggVorbisDuration(bytesOf(s), s.size(), why);
}

// The cast comes first so the division is not an integer one: 38 frames give 43776 / 44100, about
// 0.9927 s, where integers would give 0.
double framesSeconds(int frames) {
    return double(frames) * kMp3FrameSamples / kMp3Rate;
}

// The test frames themselves: libmpg123 decodes them to exactly frames x 1152 samples of silence.
TEST(SilentMp3, DecodesToSilenceOfTheExpectedLength) {
    std::string file = silentMp3(10);
    ASSERT_EQ(file.size(), size_t(10 * kMp3FrameBytes));
    mpg123_init();
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    ASSERT_NE(mh, nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Feed mode takes its input from memory through mpg123_decode, so no file is opened.
    ASSERT_EQ(mpg123_open_feed(mh), MPG123_OK);
    std::vector<unsigned char> pcm(1 << 16);
    size_t total = 0;
    size_t done = 0;
    // The first call hands over the whole input; the calls in the loop pass none and only drain
    // what the decoder holds.
    int rc = mpg123_decode(mh, bytesOf(file), file.size(), pcm.data(), pcm.size(), &done);
    bool silent = true;
    long rate = 0;
    int channels = 0, encoding = 0;
    // MPG123_NEED_MORE is the normal end here, as no more input will come. Only MPG123_ERR is a
    // failure, which is checked after the loop.
    while (rc != MPG123_ERR && rc != MPG123_NEED_MORE) {
        // The format is announced by a return code of its own. If that never came, rate would stay
        // 0 and the checks below would fail.
        if (rc == MPG123_NEW_FORMAT) mpg123_getformat(mh, &rate, &channels, &encoding);
        for (size_t i = 0; i < done; ++i) silent = silent && pcm[i] == 0;
        total += done;
        rc = mpg123_decode(mh, nullptr, 0, pcm.data(), pcm.size(), &done);
    }
    // The call that ended the loop may have delivered samples too, and the loop body never saw
    // them.
    for (size_t i = 0; i < done; ++i) silent = silent && pcm[i] == 0;
    total += done;
    mpg123_delete(mh);
    EXPECT_NE(rc, MPG123_ERR);
    EXPECT_EQ(rate, kMp3Rate);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(encoding, MPG123_ENC_SIGNED_16);
    EXPECT_TRUE(silent);
    // 10 frames x 1152 samples x 2 bytes = 23040 bytes, well within the 65536-byte buffer.
    EXPECT_EQ(total, size_t(10 * kMp3FrameSamples * 2));  // 16-bit mono
}

TEST(MpegDuration, ExactFromEveryFrame) {
    // Starts at 2 because a lone frame is rejected, as BrokenBytesFail shows. 38 and 39 frames lie
    // on either side of one second.
    for (int frames : {2, 3, 38, 39, 100, 500}) {
        SCOPED_TRACE(frames);
        EXPECT_DOUBLE_EQ(mpeg(silentMp3(frames)), framesSeconds(frames));
    }
}

TEST(MpegDuration, SkipsAnId3v2Tag) {
    EXPECT_DOUBLE_EQ(mpeg(id3v2Tag(300) + silentMp3(40)), framesSeconds(40));
}

TEST(MpegDuration, BrokenBytesFail) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "this is not an MPEG audio file at all, only words"},
        {"zeros", std::string(4096, '\0')},
        {"tag only", id3v2Tag(200)},
        {"half a header", silentMp3(1).substr(0, 2)},
        // libmpg123 needs the next frame's header to trust the first, so it decodes nothing here.
        {"a lone frame", silentMp3(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        // -1 is the exact failure value, distinct from any real length, and it must come with a
        // reason.
        EXPECT_EQ(mpeg(c.bytes, &why), -1);
        EXPECT_FALSE(why.empty());
    }
}

// Length is data bytes over byte rate. Stereo 8-bit at 22050 Hz: 11025 x 2 bytes / 44100 bytes a
// second = 0.5 s. With the oversized size field, the 4000 bytes really present count: 4000 / 16000
// = 0.25 s.
TEST(WavDuration, DataBytesOverByteRate) {
    struct Case {
        const char* name;
        WavSpec spec;
        double seconds;
    } cases[] = {
        {"mono 16-bit 1 s", {44100, 1, 16, 44100}, 1.0},
        {"stereo 8-bit 22050 Hz 0.5 s", {22050, 2, 8, 11025}, 0.5},
        {"stereo 16-bit 48000 Hz 2.25 s", {48000, 2, 16, 108000}, 2.25},
        {"chunk of odd size before the format", {8000, 1, 16, 4000, 0, 0, true}, 0.5},
        // A header written before the length was known claims more than there is.
        {"data size past the end", {8000, 1, 16, 2000, 0, 0xFFFFFFFFu}, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(wav(wavFile(c.spec)), c.seconds);
    }
}

TEST(WavDuration, BrokenHeadersFail) {
    WavSpec ok;
    ok.frames = 100;
    WavSpec noRate = ok;
    // Zero in byteRate means computed, so it is the zero sample rate that makes the byte rate
    // written to the file zero as well.
    noRate.byteRate = 0;
    noRate.rate = 0;
    WavSpec noSamples = ok;
    noSamples.frames = 0;
    WavSpec dataFirst = ok;
    dataFirst.dataBeforeFormat = true;
    WavSpec noData = ok;
    noData.noData = true;
    // Cutting this file at 24 bytes leaves the 12-byte RIFF header, the 8-byte chunk header and
    // only 4 bytes of the format itself.
    std::string good = wavFile(ok);
    std::string notWave = good;
    // Offset 8 holds the form type, after "RIFF" and the 4-byte size. The replacement is just as
    // long, so the chunks behind it do not move.
    notWave.replace(8, 4, "AVI ");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"RIFF only", "RIFF"},
        {"not WAVE", notWave},
        {"rate 0", wavFile(noRate)},
        {"no samples", wavFile(noSamples)},
        {"data before format", wavFile(dataFirst)},
        {"no data chunk", wavFile(noData)},
        {"cut inside the format chunk", good.substr(0, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(wav(c.bytes, &why), -1);
        EXPECT_FALSE(why.empty());
    }
}

// The last usable granule position over the rate is the length: 36000 / 48000 = 0.75 s. A granule
// of all ones marks a page on which no packet ends, so the reader has to fall back to the page
// before: 11025 / 22050 = 0.5 s.
TEST(OggVorbisDuration, LastGranuleOverRate) {
    struct Case {
        const char* name;
        std::string bytes;
        double seconds;
    } cases[] = {
        {"one audio page", oggVorbisFile(44100, {88200}), 2.0},
        {"several pages", oggVorbisFile(48000, {4800, 24000, 36000}), 0.75},
        {"page without a granule last", oggVorbisFile(22050, {11025, ~uint64_t(0)}), 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ogg(c.bytes), c.seconds);
    }
}

TEST(OggVorbisDuration, OnlyWholeCheckedPagesOfTheStreamCount) {
    // Whole, the file lasts 66150 / 44100 = 1.5 s; without its last page, 44100 / 44100 = 1 s.
    std::string file = oggVorbisFile(44100, {44100, 66150});
    // A truncated last page: the page before it gives the length.
    EXPECT_DOUBLE_EQ(ogg(file.substr(0, file.size() - 10)), 1.0);
    // A page of another stream after it is not this stream's end.
    EXPECT_DOUBLE_EQ(ogg(file + oggPage(0x04, 999999, 0x9999, 0, "other")), 1.5);
    // Bytes that look like a page header but fail the checksum.
    std::string fake = oggPage(0x04, 441000, 0x1234, 9, "late");
    // The body changes after the checksum was computed. The serial matches the stream, so the
    // checksum alone keeps this page from making the length 10 s.
    fake[fake.size() - 1] ^= 1;
    EXPECT_DOUBLE_EQ(ogg(file + fake), 1.5);
}

TEST(OggVorbisDuration, BrokenStreamsFail) {
    std::string good = oggVorbisFile(44100, {44100});
    std::string badCrc = good;
    // The page header takes 28 bytes, so byte 40 is the packet's byte 12, the low byte of the
    // sample rate. The rate would read 44132 rather than 44100, which is plausible enough that
    // only the checksum gives it away.
    badCrc[40] ^= 0x20;  // inside the identification packet
    // Both pages carry correct checksums, so the rejection has to come from the packet's contents.
    std::string notVorbis = oggPage(0x02, 0, 1, 0, std::string("OpusHead") + std::string(11, '\1')) +
                            oggPage(0x04, 48000, 1, 1, "audio");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"magic only", "OggS"},
        {"first page checksum wrong", badCrc},
        {"not Vorbis", notVorbis},
        {"rate 0", oggVorbisFile(0, {44100})},
        {"headers only", oggVorbisFile(44100, {})},
        {"cut inside the first page", good.substr(0, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(ogg(c.bytes, &why), -1);
        EXPECT_FALSE(why.empty());
    }
}

// No file name is passed, so the bytes alone decide the format. Empty input is Unknown and has
// length -1.
TEST(AudioDuration, PicksTheReaderByContent) {
    struct Case {
        const char* name;
        std::string bytes;
        eng::AudioFormat format;
        double seconds;
    } cases[] = {
        {"mp3", silentMp3(20), eng::AudioFormat::Mpeg, framesSeconds(20)},
        {"wav", wavFile({8000, 1, 8, 8000}), eng::AudioFormat::Wav, 1.0},
        {"ogg", oggVorbisFile(8000, {4000}), eng::AudioFormat::OggVorbis, 0.5},
        {"empty", "", eng::AudioFormat::Unknown, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eng::detectAudioFormat(bytesOf(c.bytes), c.bytes.size()), c.format);
        EXPECT_DOUBLE_EQ(eng::audioDuration(bytesOf(c.bytes), c.bytes.size()), c.seconds);
    }
}

}  // namespace

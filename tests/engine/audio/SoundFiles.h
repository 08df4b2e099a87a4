// Builders of small synthetic sound files of exact lengths for the audio tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundfiles {

// MPEG-1 Layer III at 44100 Hz, mono, 32 kbit/s: 104-byte frames of 1152 samples each whose side
// information is all zeros, so a decoder plays silence.
constexpr int kMp3Rate = 44100;
constexpr int kMp3FrameSamples = 1152;
constexpr int kMp3FrameBytes = 104;
std::string silentMp3(int frames);
// An ID3v2.3 tag of the given payload size (zeros), to put in front of a file.
std::string id3v2Tag(uint32_t payloadBytes);

// A RIFF WAVE file of PCM samples (all zero).
struct WavSpec {
    uint32_t rate = 44100;
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t frames = 44100;
    // Overrides (0: computed): the byte rate in the format chunk, the size in the data header.
    uint32_t byteRate = 0;
    uint32_t dataSizeField = 0;
    bool extraChunkFirst = false;  // an odd-sized "LIST" chunk (padded) before "fmt "
    bool dataBeforeFormat = false;
    bool noData = false;
};
std::string wavFile(const WavSpec& spec);
// 16-bit PCM WAV files with content: a sine of `amplitude` (0..1 of full scale) on every channel, and a
// mono counter whose sample i is i % kRampPeriod (so a sample tells its own position).
std::string toneWav(uint32_t rate, uint16_t channels, uint32_t frames, double hz, double amplitude);
constexpr int kRampPeriod = 30000;
std::string rampWav(uint32_t frames, uint32_t rate = 44100);
// A WAV of the given 16-bit interleaved samples.
std::string pcmWav(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples);

// One Ogg page with a correct checksum.
std::string oggPage(uint8_t headerType, uint64_t granule, uint32_t serial, uint32_t sequence,
                    const std::string& body);
// The 30-byte Vorbis identification packet.
std::string vorbisIdHeader(uint32_t rate, uint8_t channels = 2);
// An Ogg Vorbis file: the identification page, a comment/setup page, then one audio page per
// granule position given (the last flagged end of stream). Audio bodies are filler bytes.
std::string oggVorbisFile(uint32_t rate, const std::vector<uint64_t>& granules, uint32_t serial = 0x1234);

}  // namespace soundfiles

// Writer of silent MPEG-1 Layer III streams.
#include "tools/assetgen/Mp3.h"

#include <cmath>

namespace assetgen {

long mp3FramesFor(double seconds) {
    long n = std::lround(seconds * kMp3Rate / kMp3FrameSamples);
    // A lone frame is refused by decoders that confirm a frame by the header after it.
    return n < 2 ? 2 : n;
}

double mp3SecondsOf(long frames) { return static_cast<double>(frames) * kMp3FrameSamples / kMp3Rate; }

std::string silentMp3(long frames, bool stereo) {
    // Header: sync 11 bits, MPEG-1, Layer III, no CRC; bitrate index 1 (32 kbit/s), rate index 0
    // (44100 Hz), no padding; channel mode 3 (mono) or 0 (stereo); not copyrighted, original, no emphasis.
    std::string frame(kMp3FrameBytes, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(0x10);
    frame[3] = static_cast<char>(stereo ? 0x04 : 0xC4);
    // Side information (17 bytes mono, 32 stereo) stays zero: main_data_begin 0, part2_3_length 0,
    // global gain 0 for every granule; the rest of the frame is unused main data.
    std::string out;
    out.reserve(static_cast<size_t>(frames) * kMp3FrameBytes);
    for (long i = 0; i < frames; ++i) out += frame;
    return out;
}

}  // namespace assetgen

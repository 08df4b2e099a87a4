// Silent MP3 files of an exact length: MPEG-1 Layer III frames at 44100 Hz that decode to zeros.
#pragma once

#include <string>

namespace assetgen {

constexpr int kMp3Rate = 44100;
constexpr int kMp3FrameSamples = 1152;
constexpr int kMp3FrameBytes = 104;  // 32 kbit/s at 44100 Hz without padding

// Frame count for a length in seconds: round(length x 44100 / 1152), at least 2.
long mp3FramesFor(double seconds);
// The length those frames play: frames x 1152 / 44100.
double mp3SecondsOf(long frames);
// frames x 104 bytes: a 4-byte header, zero side information (no main data, so every granule
// decodes to silence) and zero filler.
std::string silentMp3(long frames, bool stereo);

}  // namespace assetgen

// MP3 tone fixtures encoded with libmp3lame (a test dependency), with the encoder's gapless tag.
#pragma once

#include <string>

namespace soundfiles {

// A sine of `amplitude` (0..1 of full scale) for `frames` frames, CBR 128 kbit/s; "" when encoding fails.
std::string toneMp3(int rate, int channels, int frames, double hz, double amplitude);

}  // namespace soundfiles

// MP3 tone fixtures through libmp3lame.
#include "ToneMp3.h"

#include <lame/lame.h>

#include <cmath>
#include <vector>

namespace soundfiles {

std::string toneMp3(int rate, int channels, int frames, double hz, double amplitude) {
    lame_global_flags* g = lame_init();
    if (!g) return "";
    lame_set_in_samplerate(g, rate);
    lame_set_out_samplerate(g, rate);
    lame_set_num_channels(g, channels);
    lame_set_mode(g, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(g, 128);
    lame_set_quality(g, 2);
    lame_set_bWriteVbrTag(g, 1);  // the tag that carries the encoder delay and padding
    if (lame_init_params(g) < 0) {
        lame_close(g);
        return "";
    }
    std::vector<short> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[size_t(i)] = right[size_t(i)] =
            short(std::lrint(amplitude * 32767.0 * std::sin(2 * M_PI * hz * i / rate)));
    std::vector<unsigned char> out(size_t(frames) * 5 / 4 + 7200 + 16384);
    int n = lame_encode_buffer(g, left.data(), channels == 1 ? nullptr : right.data(), frames, out.data(),
                               int(out.size()));
    if (n < 0) {
        lame_close(g);
        return "";
    }
    int m = lame_encode_flush(g, out.data() + n, int(out.size()) - n);
    if (m < 0) {
        lame_close(g);
        return "";
    }
    std::string file(reinterpret_cast<const char*>(out.data()), size_t(n + m));
    // The first frame was kept for the tag: write it now that the lengths are known.
    unsigned char tag[4096];
    size_t t = lame_get_lametag_frame(g, tag, sizeof tag);
    if (t > 0 && t <= file.size()) file.replace(0, t, reinterpret_cast<const char*>(tag), t);
    lame_close(g);
    return file;
}

}  // namespace soundfiles

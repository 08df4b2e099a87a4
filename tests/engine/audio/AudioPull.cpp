// Test support for the sounding backend: the engine over a mixing backend pulled by hand.
#include "AudioPull.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/PcmDecoder.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"

namespace audiotest {

// The range is counted in frames, with sample i of a channel at index 2 * i + channel. It is cut
// at the end of the data and the mean uses the frames really read; an empty range gives 0 instead
// of dividing by zero.
double rms(const Frames& f, int channel, size_t from, size_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < to && 2 * i + 1 < f.size(); ++i, ++n)
        sum += double(f[2 * i + channel]) * f[2 * i + channel];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// Widening to int before abs lets -32768 become 32768, which an int16_t can't hold.
int peak(const Frames& f, int channel, size_t from, size_t to) {
    int p = 0;
    for (size_t i = from; i < to && 2 * i + 1 < f.size(); ++i)
        p = std::max(p, std::abs(int(f[2 * i + channel])));
    return p;
}

// Crossings are divided by the length of the requested range, so it must be non-empty and lie
// within the data. 220 crossings in half a second give 440.
double frequency(const Frames& f, int channel, size_t from, size_t to) {
    int crossings = 0;
    for (size_t i = from + 1; i < to && 2 * i + 1 < f.size(); ++i)
        if (f[2 * (i - 1) + channel] < 0 && f[2 * i + channel] >= 0) ++crossings;
    return crossings / (double(to - from) / eng::kMixRate);
}

double dB(double ratio) {
    return 20 * std::log10(ratio);
}

void MixerTest::SetUp() {
    eng::Clock::setVirtual(true);
    eng::Clock::setVirtualEpochMillis(1700000000000);
    eng::LogCapture::setEchoToStderr(false);
    eng::LogCapture::clear();
    install(eng::MixerOptions());
}

void MixerTest::TearDown() {
    eng::AudioEngine::end();
    backend = nullptr;
    eng::LogCapture::setEchoToStderr(true);
}

// The engine takes ownership, so the raw pointer is saved before the move. It is good until the
// next install or TearDown.
void MixerTest::install(eng::MixerOptions options) {
    eng::AudioEngine::end();
    auto b = std::make_unique<eng::MixerAudioBackend>(std::move(options));
    backend = b.get();
    eng::AudioEngine::setBackend(std::move(b));
}

void MixerTest::waitDecoded() {
    // The wait uses the real clock, because the engine's clock is virtual here and stands still
    // unless advanced.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (backend->pendingDecodes() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(backend->pendingDecodes(), 0) << "decoder did not finish";
}

Frames MixerTest::pull(int64_t frames, int block) {
    return pullBlocks(frames, block, true);
}

Frames MixerTest::render(int64_t frames, int block) {
    return pullBlocks(frames, block, false);
}

Frames MixerTest::pullBlocks(int64_t frames, int block, bool frameStarts) {
    Frames out(size_t(frames) * 2);
    for (int64_t done = 0; done < frames;) {
        // The last block may be short: 2500 frames in blocks of 1024 are pulled as 1024, 1024 and
        // 452. The block size must be positive or the loop makes no progress.
        int n = int(std::min<int64_t>(block, frames - done));
        backend->mixer().render(out.data() + done * 2, n);
        done += n;
        if (!frameStarts) continue;
        // Time moves by the sound just pulled before update() runs, so the engine sees the clock
        // at the end of the block.
        eng::Clock::advance(double(n) / eng::kMixRate);
        eng::AudioEngine::update();
    }
    return out;
}

}  // namespace audiotest

// Test support for the sounding backend: the engine over a mixing backend pulled block by block, and
// measures of the pulled sound.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/audio/MixerAudioBackend.h"
#include "tests/support/base/TempDir.h"

namespace audiotest {

// Interleaved stereo frames.
using Frames = std::vector<int16_t>;

double rms(const Frames& f, int channel, size_t from, size_t to);
int peak(const Frames& f, int channel, size_t from, size_t to);
// Rising zero crossings per second.
double frequency(const Frames& f, int channel, size_t from, size_t to);
double dB(double ratio);

class MixerTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    // A fresh backend of these options in the engine.
    void install(eng::MixerOptions options);
    // Waits, at most 10 s, until every short file queued is decoded.
    void waitDecoded();
    // Pulls `frames` frames in device blocks; the clock moves with the sound, and each block is followed
    // by a frame start, as in a running game.
    Frames pull(int64_t frames, int block = 1024);
    // The same without frame starts: the mixer alone.
    Frames render(int64_t frames, int block = 1024);
    Frames pullBlocks(int64_t frames, int block, bool frameStarts);

    testsupport::FileSandbox sandbox;
    eng::MixerAudioBackend* backend = nullptr;
};

}  // namespace audiotest

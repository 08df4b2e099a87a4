// Sound file bytes (MPEG audio, RIFF WAV) decoded to the mixer's format: 44100 Hz, 16-bit stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioDuration.h"

typedef struct mpg123_handle_struct mpg123_handle;

namespace eng {

constexpr int kMixRate = 44100;

// Frames at the mixing rate for a length in seconds, the way the clock counts it.
int64_t mixFramesFor(double seconds);

// Reads frames in order, converting the file's rate by linear interpolation and playing mono on both
// channels. Not thread-safe; the bytes must outlive the decoder.
class PcmDecoder {
public:
    PcmDecoder() = default;
    ~PcmDecoder();
    PcmDecoder(const PcmDecoder&) = delete;
    PcmDecoder& operator=(const PcmDecoder&) = delete;

    // False with *why when the bytes cannot be decoded here (Ogg Vorbis, no MPEG frame, a bad WAV).
    bool open(const unsigned char* bytes, size_t size, std::string* why);
    // Up to `frames` frames (interleaved left, right) into out; fewer only at the end or on a broken
    // stream (then failed() says so).
    int64_t read(int16_t* out, int64_t frames);
    // Continues from that frame (at the mixing rate); false when the stream cannot seek there.
    bool seek(int64_t frame);

    AudioFormat format() const { return _format; }
    long fileRate() const { return _rate; }
    // Frames read from the file at its own rate so far.
    int64_t fileFramesRead() const { return _fileFrames; }
    // Set when decoding stopped on broken data before the end; says what broke.
    bool failed() const { return !_error.empty(); }
    const std::string& error() const { return _error; }

private:
    // Frames at the file's rate into out (stereo); 0 at the end.
    int64_t readFile(int16_t* out, int64_t frames);
    bool seekFile(int64_t fileFrame);

    AudioFormat _format = AudioFormat::Unknown;
    long _rate = 0;
    int _channels = 0;
    int64_t _fileFrames = 0;
    std::string _error;
    // MPEG
    struct Mpeg;
    Mpeg* _mpeg = nullptr;
    // WAV
    const unsigned char* _wavData = nullptr;
    int64_t _wavFrames = 0;
    int _wavBits = 0, _wavBlock = 0;
    bool _wavFloat = false;
    // Rate conversion: the next output frame and a window of file frames from _windowStart.
    int64_t _outFrame = 0;
    std::vector<int16_t> _window;
    int64_t _windowStart = 0;
    bool _fileEnded = false;
    std::vector<int16_t> _scratch;
};

// A whole file decoded (tests and tools); *why set on failure, *fileFrames to the frames read at the file's
// rate.
std::vector<int16_t> decodeAll(const unsigned char* bytes, size_t size, std::string* why = nullptr,
                               int64_t* fileFrames = nullptr);

}  // namespace eng

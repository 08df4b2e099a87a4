// Decoding MPEG audio (libmpg123) and PCM WAV into the mixer's 44100 Hz 16-bit stereo frames.
#include "engine/audio/PcmDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/ByteOrder.h"
#include "engine/audio/MpegStream.h"

namespace eng {

namespace {

// Turns the bytes of a sound file into 44100 Hz 16-bit stereo frames. PcmDecoder::open chooses the
// MPEG or WAV path and sets the rate, channels and sample layout that reading and seeking depend
// on, so it must succeed first. readFile delivers stereo frames at the file's own rate; read
// passes them on or, for other rates, interpolates between them in a sliding window. seek moves
// the file position, the window and the output position together. decodeAll runs the whole path
// once.
int16_t clamp16(double v) {
    // Both ends are tested before lrint, so out-of-range values never reach the narrowing cast: a
    // float sample of 1.0 scales to 32768 and comes out as 32767.
    if (v >= 32767) return 32767;
    if (v <= -32768) return -32768;
    return int16_t(std::lrint(v));
}

// One WAV sample as 16 bits.
int16_t wavSample(const unsigned char* p, int bits, bool isFloat) {
    if (isFloat) {
        if (bits == 32) {
            float f;
            // memcpy, because the sample may lie at an address not aligned for a float.
            std::memcpy(&f, p, 4);
            return clamp16(double(f) * 32768.0);
        }
        double d;
        std::memcpy(&d, p, 8);
        return clamp16(d * 32768.0);
    }
    switch (bits) {
        case 8:
            // 8-bit WAV is unsigned around 128: 0 gives -32768, 128 gives 0 and 255 gives 32512.
            return int16_t((int(p[0]) - 128) << 8);
        case 16:
            return int16_t(le16(p));
        case 24:
            // Only the top two of the three little-endian bytes are kept; the low bits are
            // dropped, not rounded.
            return int16_t(le16(p + 1));
        default:
            return int16_t(le16(p + 2));
    }
}

}  // namespace

// Rounds to the nearest frame, so 0.5 s gives 22050; zero and negative lengths give 0.
int64_t mixFramesFor(double seconds) {
    return seconds > 0 ? int64_t(std::llround(seconds * kMixRate)) : 0;
}

// The handle reads through `bytes`, so both sit in one heap object whose address stays put.
// `buffer` holds samples in the file's channel count before they are spread to stereo.
struct PcmDecoder::Mpeg {
    MpegBytes bytes;
    mpg123_handle* handle = nullptr;
    std::vector<unsigned char> buffer;
};

PcmDecoder::~PcmDecoder() {
    if (_mpeg) {
        // The handle goes first, since it reads from the MpegBytes inside *_mpeg.
        closeMpeg(_mpeg->handle);
        delete _mpeg;
    }
}

bool PcmDecoder::open(const unsigned char* b, size_t size, std::string* why) {
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    _format = detectAudioFormat(b, size);
    if (_format == AudioFormat::Unknown) return fail("empty file");
    if (_format == AudioFormat::OggVorbis) return fail("Ogg Vorbis has no decoder here");
    if (_format == AudioFormat::Mpeg) {
        _mpeg = new Mpeg;
        _mpeg->bytes = MpegBytes{b, size, 0};
        const char* problem = nullptr;
        _mpeg->handle = openMpeg(&_mpeg->bytes, &problem);
        if (!_mpeg->handle) return fail(problem);
        int encoding = 0;
        if (mpg123_getformat(_mpeg->handle, &_rate, &_channels, &encoding) != MPG123_OK || _rate <= 0 ||
            _channels < 1)
            return fail("no MPEG audio frame");
        return true;
    }
    // WAV: the format chunk, then the data chunk's bytes (as many as the file holds).
    size_t pos = 12;
    bool haveFormat = false;
    // Each chunk is an 8-byte header and its body. The loop condition also keeps `left` from
    // wrapping below zero.
    while (size >= pos + 8) {
        const unsigned char* c = b + pos;
        uint32_t chunkSize = le32(c + 4);
        size_t left = size - pos - 8;
        if (std::memcmp(c, "fmt ", 4) == 0) {
            if (chunkSize < 16 || left < 16) return fail("short WAV format chunk");
            unsigned tag = le16(c + 8);
            _channels = le16(c + 10);
            _rate = long(le32(c + 12));
            _wavBlock = le16(c + 20);
            _wavBits = le16(c + 22);
            if (tag == 0xFFFE && chunkSize >= 40 && left >= 40) tag = le16(c + 32);  // extensible: sub-format
            _wavFloat = tag == 3;
            if (tag != 1 && tag != 3) return fail("WAV data not PCM");
            bool bitsOk = _wavFloat ? (_wavBits == 32 || _wavBits == 64)
                                    : (_wavBits == 8 || _wavBits == 16 || _wavBits == 24 || _wavBits == 32);
            // A block must hold a sample for each channel (16-bit stereo needs 4 bytes). That
            // keeps readFile inside the block and the division for _wavFrames away from zero.
            if (!bitsOk || _channels < 1 || _rate <= 0 || _wavBlock < _channels * _wavBits / 8)
                return fail("unsupported WAV sample format");
            haveFormat = true;
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (!haveFormat) return fail("WAV data before its format");
            size_t bytes = chunkSize > left ? left : chunkSize;
            _wavData = c + 8;
            // An incomplete last block is dropped: 10 bytes in blocks of 4 make 2 frames.
            _wavFrames = int64_t(bytes / size_t(_wavBlock));
            return true;
        }
        // Chunk bodies are padded to an even length, so a size of 5 advances by 6.
        size_t step = size_t(chunkSize) + (chunkSize & 1);
        if (step > left) break;
        pos += 8 + step;
    }
    return fail("WAV file without data");
}

int64_t PcmDecoder::readFile(int16_t* out, int64_t frames) {
    if (_format == AudioFormat::Wav) {
        int64_t n = std::min(frames, _wavFrames - _fileFrames);
        if (n <= 0) return 0;
        int bytesPer = _wavBits / 8;
        for (int64_t i = 0; i < n; ++i) {
            const unsigned char* f = _wavData + size_t(_fileFrames + i) * size_t(_wavBlock);
            int16_t l = wavSample(f, _wavBits, _wavFloat);
            // Mono is copied to both sides; channels after the second are ignored.
            int16_t r = _channels > 1 ? wavSample(f + bytesPer, _wavBits, _wavFloat) : l;
            out[2 * i] = l;
            out[2 * i + 1] = r;
        }
        _fileFrames += n;
        return n;
    }
    if (!_mpeg || !_mpeg->handle || failed()) return 0;
    int64_t got = 0;
    size_t frameBytes = size_t(_channels) * 2;
    _mpeg->buffer.resize(size_t(frames) * frameBytes);
    while (got < frames) {
        size_t done = 0;
        int rc = mpg123_read(_mpeg->handle, _mpeg->buffer.data() + size_t(got) * frameBytes,
                             size_t(frames - got) * frameBytes, &done);
        got += int64_t(done / frameBytes);
        if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
            // MPG123_NEW_FORMAT may come without samples, so reading goes on; MPG123_OK without
            // samples ends the loop, which could otherwise spin.
            if (done == 0 && rc == MPG123_OK) break;
            continue;
        }
        // MPG123_DONE is the normal end. On other codes the frames already decoded are still
        // returned, and later calls return 0 because failed() is then true.
        if (rc != MPG123_DONE) _error = mpg123_plain_strerror(rc);
        break;
    }
    const int16_t* in = reinterpret_cast<const int16_t*>(_mpeg->buffer.data());
    for (int64_t i = 0; i < got; ++i) {
        int16_t l = in[i * _channels];
        int16_t r = _channels > 1 ? in[i * _channels + 1] : l;
        out[2 * i] = l;
        out[2 * i + 1] = r;
    }
    _fileFrames += got;
    return got;
}

bool PcmDecoder::seekFile(int64_t fileFrame) {
    if (_format == AudioFormat::Wav) {
        _fileFrames = std::min(std::max<int64_t>(fileFrame, 0), _wavFrames);
        return true;
    }
    if (!_mpeg || !_mpeg->handle) return false;
    off_t at = mpg123_seek(_mpeg->handle, off_t(fileFrame), SEEK_SET);
    if (at < 0) return false;
    _fileFrames = int64_t(at);
    return true;
}

int64_t PcmDecoder::read(int16_t* out, int64_t frames) {
    if (_rate == kMixRate) {
        int64_t n = readFile(out, frames);
        _outFrame += n;
        return n;
    }
    int64_t produced = 0;
    const int64_t refill = 4096;
    while (produced < frames) {
        // The position is computed afresh from _outFrame, so rounding does not build up. For a
        // 22050 Hz file, output frame 3 gives num 66150: i is 1 and rem 22050, halfway between
        // file frames 1 and 2.
        int64_t num = _outFrame * _rate;
        int64_t i = num / kMixRate;
        int64_t rem = num % kMixRate;
        int64_t end = _windowStart + int64_t(_window.size() / 2);
        if (i + 1 >= end && !_fileEnded) {
            // Keep from frame i on, then read more of the file.
            int64_t keepFrom = std::min(std::max(i, _windowStart), end);
            // In files above 44100 Hz, i can step past the window's end. keepFrom is then `end`,
            // the window empties, and the loop refills until frame i is inside.
            _window.erase(_window.begin(), _window.begin() + (keepFrom - _windowStart) * 2);
            _windowStart = keepFrom;
            _scratch.resize(size_t(refill) * 2);
            int64_t n = readFile(_scratch.data(), refill);
            if (n <= 0) _fileEnded = true;
            _window.insert(_window.end(), _scratch.begin(), _scratch.begin() + n * 2);
            continue;
        }
        if (i >= end) break;
        const int16_t* a = &_window[size_t(i - _windowStart) * 2];
        // The file's last frame has no successor, so it is held instead of blended.
        const int16_t* b = i + 1 < end ? a + 2 : a;
        // Going from 100 to 200 with rem 22050 gives 150. The product needs 64 bits: a difference
        // of 65535 times 44099 overflows 32.
        for (int c = 0; c < 2; ++c)
            out[2 * produced + c] = int16_t(a[c] + (int64_t(b[c]) - a[c]) * rem / kMixRate);
        ++_outFrame;
        ++produced;
    }
    return produced;
}

bool PcmDecoder::seek(int64_t frame) {
    if (frame < 0) frame = 0;
    int64_t fileFrame = _rate == kMixRate ? frame : frame * _rate / kMixRate;
    if (!seekFile(fileFrame)) return false;
    _outFrame = frame;
    _window.clear();
    // The window is indexed relative to _windowStart, so old frames must go and the start must
    // match the file frame read next.
    _windowStart = fileFrame;
    _fileEnded = false;
    return true;
}

std::vector<int16_t> decodeAll(const unsigned char* bytes, size_t size, std::string* why,
                               int64_t* fileFrames) {
    std::vector<int16_t> out;
    PcmDecoder d;
    if (!d.open(bytes, size, why)) return out;
    const int64_t chunk = 8192;
    for (;;) {
        size_t at = out.size();
        out.resize(at + size_t(chunk) * 2);
        int64_t n = d.read(out.data() + at, chunk);
        out.resize(at + size_t(n) * 2);
        // A short read marks the end. A length that is an exact multiple of 8192 costs one more
        // read, which returns 0.
        if (n < chunk) break;
    }
    if (d.failed() && why) *why = d.error();
    if (fileFrames) *fileFrames = d.fileFramesRead();
    return out;
}

}  // namespace eng

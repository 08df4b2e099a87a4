// Header readers for the three sound formats; pure functions over a byte buffer, safe from any thread.
#include "engine/audio/AudioDuration.h"
#include "engine/audio/ByteOrder.h"
#include "engine/audio/MpegStream.h"

#include <mpg123.h>
#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace eng {

namespace {

// Finds how long a sound plays by reading its bytes in memory. audioDuration picks a reader from
// the leading bytes: the WAV reader walks chunks and divides data bytes by the byte rate, the Ogg
// reader divides the last granule position by the sample rate, and the MPEG reader has libmpg123
// scan the frames through callbacks over the same buffer. Failures go through one helper that
// fills the optional reason and returns -1, so callers can test the sign alone. The buffer stays
// the caller's and must outlive the call, or the handle in the case of openMpeg.
double fail(std::string* why, const char* text) {
    if (why) *why = text;
    return -1;
}

// ---- Ogg ----

const uint32_t* oggCrcTable() {
    // Built on first use and read-only afterwards; call_once makes threads that arrive together
    // wait until the table is complete.
    static uint32_t table[256];
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            table[i] = r;
        }
    });
    return table;
}

// Takes the running value, so a checksum can be fed in pieces: the result of one call is the crc
// argument of the next. The top byte selects the table entry because this CRC runs most
// significant bit first.
uint32_t oggCrcUpdate(uint32_t crc, const unsigned char* p, size_t n) {
    const uint32_t* t = oggCrcTable();
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ t[((crc >> 24) ^ p[i]) & 0xff];
    return crc;
}

// Filled by readOggPage only when it returns true. bodyOffset counts from the start of the buffer,
// not of the page.
struct OggPage {
    size_t bodyOffset = 0;
    size_t bodySize = 0;
    size_t totalSize = 0;
    uint64_t granule = 0;
    uint32_t serial = 0;
};

// A whole page with a correct checksum at offset, or false. The checksum keeps a stray "OggS"
// inside compressed data from passing for a page.
bool readOggPage(const unsigned char* b, size_t size, size_t offset, OggPage* page) {
    // Tested by subtraction, after offset > size is ruled out, so it cannot wrap. 27 bytes is the
    // fixed part of a page header, which must be present before p[26] is read.
    if (offset > size || size - offset < 27) return false;
    const unsigned char* p = b + offset;
    if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) return false;
    size_t segments = p[26];
    if (size - offset < 27 + segments) return false;
    size_t body = 0;
    // Each segment table byte is a length of 0 to 255. With 3 segments of 255, 255 and 10, the
    // body is 520 bytes and the page 27 + 3 + 520 = 550.
    for (size_t i = 0; i < segments; ++i) body += p[27 + i];
    size_t total = 27 + segments + body;
    if (size - offset < total) return false;
    // The checksum is computed with its own field taken as zero.
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    uint32_t crc = oggCrcUpdate(0, p, 22);
    crc = oggCrcUpdate(crc, zeros, 4);
    crc = oggCrcUpdate(crc, p + 26, total - 26);
    if (crc != le32(p + 22)) return false;
    page->bodyOffset = offset + 27 + segments;
    page->bodySize = body;
    page->totalSize = total;
    page->granule = le64(p + 6);
    page->serial = le32(p + 14);
    return true;
}

}  // namespace

// ---- MPEG through libmpg123, reading from memory ----

namespace {

// Copies at most what is left; at the end of the buffer it returns 0, which libmpg123 takes as end
// of file.
ssize_t memRead(void* handle, void* out, size_t n) {
    MpegBytes* r = static_cast<MpegBytes*>(handle);
    size_t left = r->size - r->pos;
    if (n > left) n = left;
    std::memcpy(out, r->bytes + r->pos, n);
    r->pos += n;
    return ssize_t(n);
}

// Moves only within 0..size, and a refused seek leaves the position as it was. With 1000 bytes,
// SEEK_END and -128 lead to 872; the end itself, 1000, is allowed.
off_t memSeek(void* handle, off_t offset, int whence) {
    MpegBytes* r = static_cast<MpegBytes*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(r->pos) : off_t(r->size);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    off_t to = base + offset;
    if (to < 0 || to > off_t(r->size)) return -1;
    r->pos = size_t(to);
    return to;
}

void initMpg123Once() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

// Returns an opened handle that the caller must release with closeMpeg, or null with *problem set.
// On success *problem is left untouched, which mpegDuration relies on. The handle keeps the source
// pointer, so source must live until the handle is closed.
mpg123_handle* openMpeg(MpegBytes* source, const char** problem) {
    initMpg123Once();
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) {
        *problem = "libmpg123 handle not made";
        return nullptr;
    }
    // Gapless mode leaves the encoder's delay and padding out of the sample count where the file
    // records them. The flag is added before opening so that it holds for the whole stream.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Every rate the library knows, each at its own rate: the length is counted in the file's samples.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // The null cleanup callback fits a source that the handle does not own. The reader must be
    // installed before mpg123_open_handle, which starts using it.
    if (mpg123_replace_reader_handle(mh, memRead, memSeek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, source) != MPG123_OK) {
        mpg123_delete(mh);
        *problem = "not readable as MPEG audio";
        return nullptr;
    }
    return mh;
}

void closeMpeg(mpg123_handle* mh) {
    if (!mh) return;
    mpg123_close(mh);
    mpg123_delete(mh);
}

AudioFormat detectAudioFormat(const unsigned char* b, size_t size) {
    if (!b || size == 0) return AudioFormat::Unknown;
    // The form type at byte 8 is checked too, since RIFF also wraps other kinds of content. Bytes
    // that match neither test count as MPEG, and it is left to mpegDuration to reject them.
    if (size >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0)
        return AudioFormat::Wav;
    if (size >= 4 && std::memcmp(b, "OggS", 4) == 0) return AudioFormat::OggVorbis;
    return AudioFormat::Mpeg;
}

double wavDuration(const unsigned char* b, size_t size, std::string* why) {
    if (!b || size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return fail(why, "not a RIFF WAVE file");
    uint32_t byteRate = 0;
    bool haveFormat = false;
    size_t pos = 12;
    // pos never passes size, because a step is taken only when it fits in left; the subtraction
    // therefore cannot wrap. Fewer than 8 remaining bytes cannot hold a chunk header.
    while (size - pos >= 8) {
        const unsigned char* c = b + pos;
        uint32_t chunkSize = le32(c + 4);
        size_t left = size - pos - 8;
        if (std::memcmp(c, "fmt ", 4) == 0) {
            if (chunkSize < 16 || left < 16) return fail(why, "short WAV format chunk");
            // Offsets count from the chunk header: 8 bytes of id and size, then the format tag at
            // 8, channels at 10, sample rate at 12 and bytes per second at 16.
            uint16_t channels = le16(c + 10);
            uint32_t rate = le32(c + 12);
            byteRate = le32(c + 16);
            if (channels == 0 || rate == 0 || byteRate == 0) return fail(why, "WAV format of no rate");
            haveFormat = true;
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (!haveFormat) return fail(why, "WAV data before its format");
            // A truncated file (or a streamed header of size 0xFFFFFFFF) plays the bytes it has.
            size_t bytes = chunkSize > left ? left : chunkSize;
            if (bytes == 0) return fail(why, "WAV data of no samples");
            // For example, 352800 data bytes at 176400 bytes per second give 2 seconds. The first
            // data chunk decides the length.
            return double(bytes) / double(byteRate);
        }
        // A chunk of 5 bytes has a step of 6, so pos moves on by 14 with its header.
        size_t step = size_t(chunkSize) + (chunkSize & 1);  // chunks are padded to even sizes
        if (step > left) break;
        pos += 8 + step;
    }
    return fail(why, haveFormat ? "WAV file without data" : "WAV file without format");
}

double oggVorbisDuration(const unsigned char* b, size_t size, std::string* why) {
    OggPage first;
    if (!b || !readOggPage(b, size, 0, &first)) return fail(why, "no valid Ogg page at the start");
    // The identification header: type 1, "vorbis", version, channels, sample rate.
    const unsigned char* id = b + first.bodyOffset;
    if (first.bodySize < 30 || id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0)
        return fail(why, "Ogg stream without a Vorbis identification header");
    // After the 7 bytes of type and name come the version at 7, the channel count at 11 and the
    // sample rate at 12.
    if (le32(id + 7) != 0 || id[11] == 0) return fail(why, "unsupported Vorbis header");
    uint32_t rate = le32(id + 12);
    if (rate == 0) return fail(why, "Vorbis header of rate 0");

    // The last complete page of this stream that carries a granule position (-1 means none).
    const uint64_t noGranule = ~uint64_t(0);
    // Walks backwards, so the first page that qualifies is the last in the file. The first
    // candidate is size - 27, the latest place where a page header fits, and the walk ends at the
    // byte right after the first page.
    for (size_t pos = size - 26; pos > first.totalSize;) {
        --pos;
        if (b[pos] != 'O') continue;
        OggPage page;
        // A page with another serial belongs to a different logical stream, whose granules say
        // nothing about this one.
        if (!readOggPage(b, size, pos, &page) || page.serial != first.serial) continue;
        if (page.granule == noGranule || page.granule == 0) continue;
        // A granule position is the sample count reached at the end of the page: 441000 at rate
        // 44100 is 10 seconds.
        return double(page.granule) / double(rate);
    }
    return fail(why, "Ogg stream without audio pages");
}

double mpegDuration(const unsigned char* b, size_t size, std::string* why) {
    if (!b || size == 0) return fail(why, "empty file");
    MpegBytes source{b, size, 0};
    const char* problem = nullptr;
    mpg123_handle* mh = openMpeg(&source, &problem);
    if (!mh) return fail(why, problem);
    double result = -1;
    long rate = 0;
    int channels = 0, encoding = 0;
    // The scan must come before mpg123_length, which could otherwise return an estimate.
    if (mpg123_scan(mh) != MPG123_OK) {
        problem = "MPEG scan failed";
    } else if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0) {
        problem = "no MPEG audio frame";
    } else {
        off_t samples = mpg123_length(mh);
        if (samples <= 0)
            problem = "MPEG audio of no samples";
        else
            result = double(samples) / double(rate);
    }
    // Reached by failures and success alike, so the handle is released once on either path.
    // problem points to a string literal and stays valid afterwards.
    closeMpeg(mh);
    if (problem) return fail(why, problem);
    return result;
}

double audioDuration(const unsigned char* b, size_t size, std::string* why) {
    switch (detectAudioFormat(b, size)) {
        case AudioFormat::Wav:
            return wavDuration(b, size, why);
        case AudioFormat::OggVorbis:
            return oggVorbisDuration(b, size, why);
        case AudioFormat::Mpeg:
            return mpegDuration(b, size, why);
        // Only a null or empty buffer is Unknown, hence the message below.
        case AudioFormat::Unknown:
            break;
    }
    return fail(why, "empty file");
}

}  // namespace eng

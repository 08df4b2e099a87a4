// Synthetic MP3, WAV and Ogg Vorbis files for the audio tests.
#include "SoundFiles.h"

#include <cmath>

namespace soundfiles {

namespace {

// Low byte first, as both RIFF and Ogg need: 0x1234 is written as 34 12. Bits above the lower 16
// are dropped.
void put16(std::string& s, uint32_t v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}
void put64(std::string& s, uint64_t v) {
    put32(s, uint32_t(v));
    put32(s, uint32_t(v >> 32));
}

// Ogg's checksum takes the highest bit first, starts at zero and has no final inversion, so zlib's
// crc32 would give another result. The bytes are read as unsigned, otherwise values from 0x80 up
// would be sign-extended.
uint32_t crc32Ogg(const std::string& bytes) {
    uint32_t crc = 0;
    for (unsigned char c : bytes) {
        crc ^= uint32_t(c) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

}  // namespace

std::string silentMp3(int frames) {
    // Sync, MPEG-1, Layer III, no CRC | 32 kbit/s, 44100 Hz, no padding | mono.
    static const unsigned char header[4] = {0xFF, 0xFB, 0x10, 0xC0};
    // Everything after the header stays zero, so the frame carries no sound data. The frame size
    // must agree with the header, 144 * 32000 / 44100 = 104 whole bytes, or a reader would miss
    // the next sync.
    std::string frame(kMp3FrameBytes, '\0');
    for (int i = 0; i < 4; ++i) frame[i] = char(header[i]);
    std::string out;
    out.reserve(size_t(frames) * kMp3FrameBytes);
    for (int i = 0; i < frames; ++i) out += frame;
    return out;
}

// A payload of 300 bytes is 2 * 128 + 44, so its size is written as 00 00 02 2C. Four such bytes
// hold 28 bits, which limits the payload to less than 256 MiB.
std::string id3v2Tag(uint32_t payloadBytes) {
    std::string s = "ID3";
    s += char(3);
    s += char(0);
    s += char(0);
    // Sizes are "synchsafe": 7 bits a byte.
    for (int shift = 21; shift >= 0; shift -= 7) s += char((payloadBytes >> shift) & 0x7f);
    s += std::string(payloadBytes, '\0');
    return s;
}

std::string wavFile(const WavSpec& w) {
    std::string fmt = "fmt ";
    put32(fmt, 16);
    put16(fmt, 1);  // PCM
    put16(fmt, w.channels);
    put32(fmt, w.rate);
    uint32_t blockAlign = uint32_t(w.channels) * w.bits / 8;
    put32(fmt, w.byteRate ? w.byteRate : w.rate * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, w.bits);

    uint32_t dataBytes = w.frames * blockAlign;
    std::string data = "data";
    // The override changes just the size written in the header; the bytes that follow still come
    // from the frame count, so a test can make the two disagree.
    put32(data, w.dataSizeField ? w.dataSizeField : dataBytes);
    data += std::string(dataBytes, '\0');

    std::string body = "WAVE";
    if (w.extraChunkFirst) {
        body += "LIST";
        // The size leaves out the pad byte, which is there because RIFF chunks start at even
        // offsets.
        put32(body, 5);
        body += std::string("INFOx") + '\0';  // 5 bytes and the pad byte
    }
    if (w.noData)
        body += fmt;
    else if (w.dataBeforeFormat)
        body += data + fmt;
    else
        body += fmt + data;

    std::string out = "RIFF";
    // The RIFF size counts from "WAVE" on, without the eight bytes of the tag and the size itself.
    put32(out, uint32_t(body.size()));
    return out + body;
}

std::string pcmWav(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    WavSpec spec;
    spec.rate = rate;
    spec.channels = channels;
    spec.frames = uint32_t(samples.size() / channels);
    std::string out = wavFile(spec);
    // The data chunk ends the file: overwrite its zeros.
    size_t at = out.size() - samples.size() * 2;
    for (size_t i = 0; i < samples.size(); ++i) {
        uint16_t v = uint16_t(samples[i]);
        out[at + 2 * i] = char(v & 0xff);
        out[at + 2 * i + 1] = char(v >> 8);
    }
    return out;
}

std::string toneWav(uint32_t rate, uint16_t channels, uint32_t frames, double hz, double amplitude) {
    std::vector<int16_t> samples;
    samples.reserve(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        // The amplitude is a share of full scale and must stay within -1 to 1 for the result to
        // fit 16 bits.
        double v = amplitude * 32767.0 * std::sin(2 * M_PI * hz * double(i) / rate);
        for (uint16_t c = 0; c < channels; ++c) samples.push_back(int16_t(std::lrint(v)));
    }
    return pcmWav(rate, channels, samples);
}

std::string rampWav(uint32_t frames, uint32_t rate) {
    std::vector<int16_t> samples(frames);
    // Each sample holds its own frame index modulo the period, so a test can tell from a value
    // where in the file it was read.
    for (uint32_t i = 0; i < frames; ++i) samples[i] = int16_t(i % kRampPeriod);
    return pcmWav(rate, 1, samples);
}

std::string oggPage(uint8_t headerType, uint64_t granule, uint32_t serial, uint32_t sequence,
                    const std::string& body) {
    std::string lacing;
    size_t left = body.size();
    // A length below 255 ends the packet: 300 bytes give 255, 45, while 510 give 255, 255, 0 and
    // an empty body gives a single 0. The count of lengths is stored in one byte, so a body can
    // have at most 65024 bytes.
    do {
        size_t n = left >= 255 ? 255 : left;
        lacing += char(n);
        left -= n;
        if (n < 255) break;
    } while (true);
    std::string page = "OggS";
    page += char(0);
    page += char(headerType);
    put64(page, granule);
    put32(page, serial);
    put32(page, sequence);
    put32(page, 0);  // checksum, filled below
    page += char(lacing.size());
    page += lacing + body;
    // The checksum covers the whole page with its own field still zero, then goes in at offset 22,
    // after 4 + 1 + 1 + 8 + 4 + 4 bytes.
    uint32_t crc = crc32Ogg(page);
    for (int i = 0; i < 4; ++i) page[22 + i] = char((crc >> (8 * i)) & 0xff);
    return page;
}

std::string vorbisIdHeader(uint32_t rate, uint8_t channels) {
    std::string p;
    p += char(1);
    p += "vorbis";
    put32(p, 0);  // version
    p += char(channels);
    put32(p, rate);
    put32(p, 0);
    put32(p, 128000);
    put32(p, 0);
    p += char(0xB8);  // block sizes 256 / 2048
    p += char(1);     // framing
    return p;
}

std::string oggVorbisFile(uint32_t rate, const std::vector<uint64_t>& granules, uint32_t serial) {
    std::string out = oggPage(0x02, 0, serial, 0, vorbisIdHeader(rate));
    // The body behind the packet type and name is filler, as are the later pages, so the file
    // suits reading headers and positions, not decoding.
    out += oggPage(0x00, 0, serial, 1, std::string("\x03vorbis", 7) + std::string(40, 'c'));
    uint32_t seq = 2;
    for (size_t i = 0; i < granules.size(); ++i) {
        // The last granule's page carries the end-of-stream flag; with no granules, no page does.
        uint8_t type = i + 1 == granules.size() ? 0x04 : 0x00;
        out += oggPage(type, granules[i], serial, seq++, std::string(300, char(0x55 + i)));
    }
    return out;
}

}  // namespace soundfiles

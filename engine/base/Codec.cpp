// Small byte codecs: UTF-8 encoding, base64 decoding, zlib/gzip inflation.
#include "engine/base/Codec.h"

#include <zlib.h>

namespace eng {

// Encodes code points as UTF-8, decodes base64 text and inflates zlib or gzip data, in independent
// functions that share no state. appendUtf8 and inflateAll add to what `out` already holds, while
// base64Decode returns a new vector.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::vector<unsigned char> base64Decode(const std::string& in) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> out;
    unsigned buf = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        size_t v = chars.find(c);
        if (v == std::string::npos) continue;
        buf = (buf << 6) | unsigned(v);
        bits += 6;
        // At most 6 bits wait between characters, so one character completes at most one byte.
        // "TQ==" gives the single byte 0x4D, and its 4 left-over bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back((unsigned char)((buf >> bits) & 0xFF));
        }
    }
    return out;
}

InflateResult inflateAll(const std::vector<unsigned char>& in, std::vector<unsigned char>& out, size_t maxOut) {
    z_stream s{};
    // 15 is the largest window; adding 32 makes zlib detect a zlib or gzip header by itself.
    if (inflateInit2(&s, 15 + 32) != Z_OK) return InflateResult::BROKEN;
    s.next_in = const_cast<unsigned char*>(in.data());
    s.avail_in = uInt(in.size());
    const size_t start = out.size();
    unsigned char chunk[16384];
    int rc;
    do {
        s.next_out = chunk;
        s.avail_out = sizeof chunk;
        rc = inflate(&s, Z_NO_FLUSH);
        // Z_BUF_ERROR lands here too, so empty input is BROKEN.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&s);
            return InflateResult::BROKEN;
        }
        size_t got = sizeof chunk - s.avail_out;
        // The limit counts only bytes added by this call. With maxOut 20000, a full second chunk
        // is cut to 3616 bytes.
        if (out.size() - start + got > maxOut) {
            out.insert(out.end(), chunk, chunk + (maxOut - (out.size() - start)));
            inflateEnd(&s);
            return InflateResult::TOO_LARGE;
        }
        out.insert(out.end(), chunk, chunk + got);
        // A full chunk may leave output pending after the last input byte was taken.
    } while (rc != Z_STREAM_END && (s.avail_in > 0 || s.avail_out == 0));
    inflateEnd(&s);
    // Input that ran out before the end marker is BROKEN, though what was inflated stays in `out`.
    return rc == Z_STREAM_END ? InflateResult::OK : InflateResult::BROKEN;
}

}  // namespace eng

// Small byte codecs shared by the readers: UTF-8 encoding of code points, base64 and zlib/gzip inflation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// Appends cp as one to four UTF-8 bytes; the caller keeps cp within 0..0x10FFFF.
void appendUtf8(std::string& out, uint32_t cp);

// Standard base64; characters outside the alphabet (line breaks, spaces) are skipped, '=' ends the data.
std::vector<unsigned char> base64Decode(const std::string& in);

enum class InflateResult { OK, BROKEN, TOO_LARGE };

// Inflates a whole zlib or gzip stream (told apart by its header) onto out, at most maxOut bytes: BROKEN when
// the stream is broken or ends early, TOO_LARGE (out then holds maxOut bytes) as soon as it would grow beyond.
InflateResult inflateAll(const std::vector<unsigned char>& in, std::vector<unsigned char>& out, size_t maxOut);

}  // namespace eng

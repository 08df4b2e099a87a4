// Little-endian fields of sound file headers.
#pragma once

#include <cstdint>

namespace eng {

inline uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t le32(const unsigned char* p) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit int at
    // 24 bits.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t le64(const unsigned char* p) {
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

}  // namespace eng

// The asset cipher shared by the deciphering file delegate and the encipher tool; no engine dependency.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace yk_cipher {

// An enciphered file ends with these three bytes; they are cut when it is read.
constexpr uint8_t kTrailer[3] = {0xAF, 0x59, 0x4B};
constexpr size_t kTrailerSize = 3;
constexpr size_t kTableSize = 256;

// Table fill: a running sum from kStart, each entry the sum modulo kTableModulus.
constexpr uint32_t kStart = 0x2C5;
constexpr uint32_t kTableModulus = 251;
// Index j = i % (kIndexBase + i % kStepCount); the divisor is at most 255, so j < 256.
constexpr size_t kIndexBase = 199;
constexpr size_t kStepCount = 57;
// Each byte is XORed with (i + table[j]) % kOutputModulus.
constexpr uint32_t kOutputModulus = 241;

static_assert(kTableModulus < 256 && kOutputModulus < 256, "table and output values must fit a byte");
static_assert(kIndexBase + kStepCount - 1 < kTableSize, "the table index must stay below 256");

// Fills the table from the key, walking the key again from its start until all 256 entries are written.
// An empty key leaves the table all zero and returns false (the walk would never advance).
inline bool buildTable(const char* key, size_t keyLength, uint8_t table[kTableSize]) {
    for (size_t i = 0; i < kTableSize; ++i) table[i] = 0;
    if (key == nullptr || keyLength == 0) return false;
    uint32_t sum = kStart;
    size_t k = 0;
    for (size_t pos = 0; pos < kTableSize; ++pos) {
        sum += static_cast<uint8_t>(key[k]);
        table[pos] = static_cast<uint8_t>(sum % kTableModulus);
        if (++k == keyLength) k = 0;
    }
    return true;
}

inline bool hasTrailer(const uint8_t* bytes, size_t size) {
    return bytes != nullptr && size >= kTrailerSize && bytes[size - 3] == kTrailer[0] &&
           bytes[size - 2] == kTrailer[1] && bytes[size - 1] == kTrailer[2];
}

// XORs the first n bytes in place; the same step enciphers and deciphers. State lives in locals only,
// so any number of threads may run it over their own buffers with one shared table.
inline void applyKeystream(uint8_t* bytes, size_t n, const uint8_t table[kTableSize]) {
    for (size_t i = 0; i < n; ++i) {
        const size_t j = i % (kIndexBase + i % kStepCount);
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ ((i + table[j]) % kOutputModulus));
    }
}

// Enciphers a whole file's bytes: the keystream over all of them, then the trailer.
inline void encipher(std::vector<uint8_t>& bytes, const uint8_t table[kTableSize]) {
    applyKeystream(bytes.data(), bytes.size(), table);
    bytes.insert(bytes.end(), kTrailer, kTrailer + kTrailerSize);
}

// For a file meant to stay plain: one that ends with the trailer by chance would lose it when read,
// so it is enciphered instead (and then reads back unchanged). True when it was enciphered.
inline bool protectPlain(std::vector<uint8_t>& bytes, const uint8_t table[kTableSize]) {
    if (!hasTrailer(bytes.data(), bytes.size())) return false;
    encipher(bytes, table);
    return true;
}

}  // namespace yk_cipher

// The asset cipher: key table, in-place decipher of data, and the encipher functions the tool uses.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/base/Data.h"
#include "kit/decipher/YKAssetKey.h"
#include "kit/decipher/YKCipher.h"
#include "kit/decipher/YKDecryptFileUtils.h"

namespace {

const char kKey[] = "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6";

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

eng::Data toData(const std::vector<uint8_t>& v) {
    return eng::Data(v.data(), static_cast<ssize_t>(v.size()));
}

std::vector<uint8_t> toVector(const eng::Data& d) {
    return std::vector<uint8_t>(d.getBytes(), d.getBytes() + d.getSize());
}

// The deciphering part alone: enabled here through the table only, so no file utilities are involved.
YKDecryptFileUtils* keyed() {
    YKDecryptFileUtils* d = YKDecryptFileUtils::getInstance();
    EXPECT_TRUE(d->setDecryptEnabled(true, kKey));
    d->setDecryptEnabled(false, nullptr);  // the table stays; only the default file utilities return
    return d;
}

}  // namespace

TEST(CipherTable, ThirtyTwoCharacterKeyIsWalkedExactlyEightTimes) {
    uint8_t table[yk_cipher::kTableSize];
    ASSERT_TRUE(yk_cipher::buildTable(kKey, 32, table));
    // Recompute the running sum by hand: position p takes key character p % 32.
    uint32_t sum = yk_cipher::kStart;
    for (size_t p = 0; p < yk_cipher::kTableSize; ++p) {
        sum += static_cast<uint8_t>(kKey[p % 32]);
        ASSERT_EQ(table[p], sum % yk_cipher::kTableModulus) << "position " << p;
    }
}

TEST(CipherTable, ShortKeyWrapsAndEmptyKeyIsRefused) {
    uint8_t a[yk_cipher::kTableSize], b[yk_cipher::kTableSize];
    ASSERT_TRUE(yk_cipher::buildTable("x", 1, a));
    ASSERT_TRUE(yk_cipher::buildTable("xxxx", 4, b));
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));  // same characters, same walk

    std::memset(a, 0x55, sizeof a);
    EXPECT_FALSE(yk_cipher::buildTable("", 0, a));
    EXPECT_FALSE(yk_cipher::buildTable(nullptr, 5, a));
    for (uint8_t v : a) EXPECT_EQ(v, 0);
}

TEST(CipherTable, DifferentKeysGiveDifferentStreams) {
    uint8_t t1[yk_cipher::kTableSize], t2[yk_cipher::kTableSize];
    yk_cipher::buildTable(kKey, 32, t1);
    yk_cipher::buildTable("Z1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6", 32, t2);
    std::vector<uint8_t> a(4096, 0), b(4096, 0);
    yk_cipher::applyKeystream(a.data(), a.size(), t1);
    yk_cipher::applyKeystream(b.data(), b.size(), t2);
    EXPECT_NE(a, b);
}

// Sizes around the trailer length and past the index ranges of the table.
TEST(Decipher, RoundTripThroughTheToolFunction) {
    YKDecryptFileUtils* d = keyed();
    uint8_t table[yk_cipher::kTableSize];
    yk_cipher::buildTable(kKey, 32, table);
    for (size_t n : {0u, 1u, 2u, 3u, 4u, 199u, 255u, 256u, 257u, 70000u}) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> plain = randomBytes(n, static_cast<unsigned>(n));
        std::vector<uint8_t> enciphered = plain;
        yk_cipher::encipher(enciphered, table);
        ASSERT_EQ(enciphered.size(), n + 3);
        EXPECT_TRUE(yk_cipher::hasTrailer(enciphered.data(), enciphered.size()));
        if (n >= 16) {
            EXPECT_NE(std::vector<uint8_t>(enciphered.begin(), enciphered.end() - 3), plain);
        }

        eng::Data data = toData(enciphered);
        const unsigned char* buffer = data.getBytes();
        d->decryptData(data);
        EXPECT_EQ(toVector(data), plain);
        if (n > 0) {
            EXPECT_EQ(data.getBytes(), buffer);  // deciphered in place
        }
    }
}

TEST(Decipher, DataWithoutTheFullTrailerPassesUnchanged) {
    YKDecryptFileUtils* d = keyed();
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {0xAF},
        {0x59, 0x4B},
        {'a', 'b', 0xAF, 0x59},        // the trailer's first two bytes only
        {'a', 'b', 0x59, 0x4B},        // its last two
        {'a', 'b', 0xAF, 0x59, 0x4C},  // one byte off
        {0xAF, 0x59, 0x4B, 'x'},       // the trailer, but not at the end
    };
    for (const auto& c : cases) {
        eng::Data data = toData(c);
        d->decryptData(data);
        EXPECT_EQ(toVector(data), c);
    }
}

TEST(Decipher, TrailerAloneBecomesEmptyData) {
    YKDecryptFileUtils* d = keyed();
    eng::Data data = toData({0xAF, 0x59, 0x4B});
    d->decryptData(data);
    EXPECT_EQ(data.getSize(), 0);
    EXPECT_TRUE(data.isNull());
}

TEST(Decipher, WrongKeyGivesOtherBytesOfTheSameSize) {
    YKDecryptFileUtils* d = keyed();
    uint8_t other[yk_cipher::kTableSize];
    yk_cipher::buildTable("WrongKey0000000000000000000000000", 32, other);
    const std::vector<uint8_t> plain = randomBytes(1000, 7);
    std::vector<uint8_t> enciphered = plain;
    yk_cipher::encipher(enciphered, other);
    eng::Data data = toData(enciphered);
    d->decryptData(data);
    EXPECT_EQ(data.getSize(), 1000);
    EXPECT_NE(toVector(data), plain);
}

TEST(ProtectPlain, OnlyAFileEndingWithTheTrailerIsEnciphered) {
    YKDecryptFileUtils* d = keyed();
    uint8_t table[yk_cipher::kTableSize];
    yk_cipher::buildTable(kKey, 32, table);

    std::vector<uint8_t> ordinary = {'p', 'n', 'g', 0xAF, 0x59};
    const std::vector<uint8_t> ordinaryCopy = ordinary;
    EXPECT_FALSE(yk_cipher::protectPlain(ordinary, table));
    EXPECT_EQ(ordinary, ordinaryCopy);

    // A plain file that ends with the trailer by chance: left plain, a read would cut it.
    const std::vector<uint8_t> unlucky = {'d', 'a', 't', 'a', 0xAF, 0x59, 0x4B};
    eng::Data cut = toData(unlucky);
    d->decryptData(cut);
    EXPECT_EQ(cut.getSize(), 4);

    std::vector<uint8_t> protectedBytes = unlucky;
    EXPECT_TRUE(yk_cipher::protectPlain(protectedBytes, table));
    eng::Data whole = toData(protectedBytes);
    d->decryptData(whole);
    EXPECT_EQ(toVector(whole), unlucky);
}

TEST(AssetKey, BuildKeyIsThirtyTwoLettersAndDigits) {
    const std::string key = yk_asset::kAssetKey;
    ASSERT_EQ(key.size(), 32u);
    for (char c : key)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << "non-alphanumeric character";
}

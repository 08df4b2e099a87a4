// Fuzzes deciphering arbitrary data: never reads or writes out of bounds, and only ever cuts the trailer.
#include <cstdint>
#include <cstdlib>

#include "engine/base/Data.h"
#include "kit/decipher/YKDecryptFileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static YKDecryptFileUtils* decrypt = [] {
        YKDecryptFileUtils* d = YKDecryptFileUtils::getInstance();
        d->setDecryptEnabled(true, "FuzzKey0123456789abcdefghijklmno");
        return d;
    }();
    eng::Data data(bytes, static_cast<ssize_t>(size));
    decrypt->decryptData(data);
    const bool trailer = yk_cipher::hasTrailer(bytes, size);
    if (static_cast<size_t>(data.getSize()) != (trailer ? size - 3 : size)) std::abort();
    // Deciphering is its own inverse over the body: enciphering it again gives the input back.
    if (trailer) {
        std::vector<uint8_t> again(data.getBytes(), data.getBytes() + data.getSize());
        uint8_t table[yk_cipher::kTableSize];
        yk_cipher::buildTable("FuzzKey0123456789abcdefghijklmno", 32, table);
        yk_cipher::encipher(again, table);
        for (size_t i = 0; i < size; ++i)
            if (again[i] != bytes[i]) std::abort();
    }
    return 0;
}

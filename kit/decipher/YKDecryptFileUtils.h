// The deciphering part of the file utilities: the key table and the in-place decipher of whole-file data.
#pragma once

#include <cstdint>

#include "kit/decipher/YKCipher.h"

namespace eng {
class Data;
class FileUtils;
}  // namespace eng

class YKDecryptFileUtils {
public:
    // The one instance, made and initialised on first use and never destroyed; its deciphering part.
    static YKDecryptFileUtils* getInstance();

    virtual ~YKDecryptFileUtils() = default;

    // The file-utilities object that carries this part.
    virtual eng::FileUtils* getFileUtilsInstance() = 0;

    // Enabled: rebuilds the table from the key and installs the object as the engine's file utilities
    // (it stays installed when it already is). Disabled: the engine's default file utilities come back.
    // An empty or null key is refused with a log line and leaves deciphering off; false then.
    bool setDecryptEnabled(bool enabled, const char* key);

    // Deciphers in place when the data ends with the trailer, and cuts the trailer; else no change.
    // Reads only the table, so any thread may call it once the key is set.
    void decryptData(eng::Data& data) const;

    bool isDecryptEnabled() const { return _enabled; }

protected:
    YKDecryptFileUtils() = default;

    uint8_t _table[yk_cipher::kTableSize] = {};
    bool _enabled = false;
};

// The key table, installing and removing the delegate, and deciphering data in place.
#include "kit/decipher/YKDecryptFileUtils.h"

#include <cstring>

#include "engine/base/Data.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "kit/decipher/YKDecryptFileUtilsImpl.h"

YKDecryptFileUtils* YKDecryptFileUtils::getInstance() {
    // Never destroyed: worker threads may still read through it while the process ends.
    static YKDecryptFileUtilsImpl* s_impl = [] {
        auto* impl = new YKDecryptFileUtilsImpl();
        impl->init();
        return impl;
    }();
    return s_impl;
}

bool YKDecryptFileUtils::setDecryptEnabled(bool enabled, const char* key) {
    if (enabled) {
        const size_t length = key ? std::strlen(key) : 0;
        if (!yk_cipher::buildTable(key, length, _table)) {
            // The key itself never reaches a log line.
            eng::logPrint(eng::LOG_DEBUG, "QDUtils", "%s: %s", "setDecryptEnabled",
                          "empty asset key refused, deciphering stays off");
            if (_enabled) eng::FileUtils::setDelegate(nullptr);
            _enabled = false;
            return false;
        }
        if (!_enabled) eng::FileUtils::setDelegate(getFileUtilsInstance());
        _enabled = true;
        return true;
    }
    if (_enabled) eng::FileUtils::setDelegate(nullptr);
    _enabled = false;
    return true;
}

void YKDecryptFileUtils::decryptData(eng::Data& data) const {
    if (data.getSize() < static_cast<ssize_t>(yk_cipher::kTrailerSize)) return;
    const size_t n = static_cast<size_t>(data.getSize());
    uint8_t* bytes = data.getBytes();
    if (!yk_cipher::hasTrailer(bytes, n)) return;
    yk_cipher::applyKeystream(bytes, n - yk_cipher::kTrailerSize, _table);
    data.setSize(static_cast<ssize_t>(n - yk_cipher::kTrailerSize));
}

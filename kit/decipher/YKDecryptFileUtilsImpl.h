// The engine's file utilities with a decipher step on every whole-file data read.
#pragma once

#include <string>

#include "engine/platform/FileUtils.h"
#include "kit/decipher/YKDecryptFileUtils.h"

class YKDecryptFileUtilsImpl : public eng::FileUtilsLinux, public YKDecryptFileUtils {
public:
    YKDecryptFileUtilsImpl() = default;

    bool init() override;
    // The base read, then decryptData. Text reads stay the base's: never deciphered.
    eng::Data getDataFromFile(const std::string& filename) override;
    eng::FileUtils* getFileUtilsInstance() override { return this; }
};

// Whole-file data reads through the base file utilities, deciphered on the way out.
#include "kit/decipher/YKDecryptFileUtilsImpl.h"

bool YKDecryptFileUtilsImpl::init() {
    return eng::FileUtilsLinux::init();
}

eng::Data YKDecryptFileUtilsImpl::getDataFromFile(const std::string& filename) {
    eng::Data data = eng::FileUtilsLinux::getDataFromFile(filename);
    decryptData(data);
    return data;
}

// Feeds arbitrary bytes to the particle reader as a plist: null or a system, never a crash or a sanitizer trip.
#include <cstddef>
#include <cstdint>

#include "engine/nodes/Particles.h"
#include "engine/platform/FileUtils.h"
#include "tests/fuzz/support/FuzzAssets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzzsupport::setUp();
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    eng::ValueMap dict = fu->getValueMapFromData(reinterpret_cast<const char*>(bytes), int(size));
    // No GL here: the texture step fails, after every number has been read and checked.
    if (!dict.empty()) eng::Particles::createWithDictionary(dict, "");
    fuzzsupport::endInput();
    return 0;
}

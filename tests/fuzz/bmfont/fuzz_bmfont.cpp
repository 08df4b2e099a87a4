// Feeds arbitrary bytes to the bitmap-font reader as a .fnt text file: null or a font, never a crash.
#include <cstddef>
#include <cstdint>

#include "engine/nodes/FontCache.h"
#include "tests/fuzz/support/FuzzAssets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzzsupport::setUp();
    eng::FontCache* fonts = eng::FontCache::getInstance();
    // No GL here: the pages never load, after every line has been read and checked.
    fonts->bmfont(fuzzsupport::writeAsset("f.fnt", bytes, size));
    fonts->purge();
    fuzzsupport::endInput();
    return 0;
}

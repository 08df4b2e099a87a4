// Feeds arbitrary bytes to the tile map reader as a TMX file: null or a map, never a crash or a sanitizer trip.
#include <cstddef>
#include <cstdint>

#include "engine/nodes/TileMap.h"
#include "tests/fuzz/support/FuzzAssets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzzsupport::setUp();
    // No GL here, so tilesets never load: maps without one still read and build every layer.
    if (eng::TileMap* map = eng::TileMap::create(fuzzsupport::writeAsset("m.tmx", bytes, size)))
        map->getLayer("ground");
    fuzzsupport::endInput();
    return 0;
}

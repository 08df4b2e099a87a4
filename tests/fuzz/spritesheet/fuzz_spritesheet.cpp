// Feeds arbitrary bytes to the sprite-sheet reader as a plist; the frames it makes are looked up and dropped.
#include <cstddef>
#include <cstdint>

#include "engine/nodes/SpriteFrame.h"
#include "engine/render/Texture2D.h"
#include "tests/fuzz/support/FuzzAssets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzzsupport::setUp();
    eng::FrameCache* cache = eng::FrameCache::getInstance();
    // A texture object without GL pixels: the reader only measures frames against it.
    eng::Texture2D* texture = eng::Texture2D::create();
    const std::string sheet = fuzzsupport::writeAsset("sheet.plist", bytes, size);
    if (cache->addSpriteFramesWithFile(sheet, texture)) cache->findSpriteFrame("a.png");
    cache->removeAll();
    fuzzsupport::endInput();
    return 0;
}

// Feeds arbitrary bytes to the physics-shape loader as a shape file, then builds and steps every body it
// kept on real Box2D: whatever the file says, the assertions Box2D keeps must never fire.
#include <cstddef>
#include <cstdint>

#include <box2d/box2d.h>

#include "activities/physics/PhysicsLoader.h"
#include "engine/base/Value.h"
#include "engine/platform/FileUtils.h"
#include "tests/fuzz/support/FuzzAssets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    fuzzsupport::setUp();
    PhysicsLoader* loader = PhysicsLoader::getInstance();
    loader->reset();
    loader->addShapesWithFile(fuzzsupport::writeAsset("shapes.plist", bytes, size));

    // The names to build: every body the file names (the loader keeps only some).
    eng::ValueMap dict =
        eng::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(bytes), int(size));
    auto bodies = dict.find("bodies");
    if (bodies != dict.end() && bodies->second.getType() == eng::Value::Type::MAP) {
        b2World world(b2Vec2(0, -10));
        b2BodyDef ground;
        b2EdgeShape floor;
        floor.SetTwoSided(b2Vec2(-100, 0), b2Vec2(100, 0));
        world.CreateBody(&ground)->CreateFixture(&floor, 0);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(0, 5);
        for (const auto& kv : bodies->second.asValueMap()) {
            loader->getAnchorPointForShape(kv.first);
            loader->addFixturesToBody(world.CreateBody(&def), kv.first, 1, 0xFFFF, 0);
            loader->addFixturesToBodyWithFilter(world.CreateBody(&def), kv.first);
        }
        for (int i = 0; i < 10; ++i) world.Step(1.0f / 60, 8, 1);
    }
    loader->reset();
    fuzzsupport::endInput();
    return 0;
}

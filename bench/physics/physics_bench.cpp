// The physics-shape loader reading the dolls' file of the pack, and one fixed step of a world holding all
// five doll bodies awake on the floor (the room holds one doll at most; this is the ceiling).
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <string>

#include "activities/physics/Box2DAdapter.h"
#include "activities/physics/PhysicsLoader.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"

namespace {

const char* const kDolls[] = {"doll01", "doll02", "doll03", "doll04", "doll05"};

void setUpAssets() {
    static const bool done = [] {
        eng::LogCapture::setEchoToStderr(false);
        eng::FileUtils::getInstance()->setAssetRoot(std::string(CRADLE_ASSET_DIR) + "/");
        return true;
    }();
    (void)done;
}

void BM_LoadDollShapes(benchmark::State& state) {
    setUpAssets();
    PhysicsLoader* loader = PhysicsLoader::getInstance();
    for (auto _ : state) {
        loader->reset();
        benchmark::DoNotOptimize(loader->addShapesWithFile("game/p006_toy/dolls.plist"));
    }
    loader->reset();
}
BENCHMARK(BM_LoadDollShapes);

void BM_StepFiveDollsAwake(benchmark::State& state) {
    setUpAssets();
    PhysicsLoader* loader = PhysicsLoader::getInstance();
    loader->reset();
    loader->addShapesWithFile("game/p006_toy/dolls.plist");
    const float ptm = loader->getPtmRatio();
    b2World world(b2Vec2(0, -10));
    world.SetAllowSleeping(false);
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    b2EdgeShape edge;
    edge.SetTwoSided(physics::toMetres(eng::Vec2(0, 100), ptm), physics::toMetres(eng::Vec2(1363, 100), ptm));
    ground->CreateFixture(&edge, 0);
    for (int i = 0; i < 5; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = physics::toMetres(eng::Vec2(200 + 230 * i, 400 + 40 * i), ptm);
        def.linearDamping = 0.5f;
        def.angularDamping = 0.5f;
        loader->addFixturesToBody(world.CreateBody(&def), kDolls[i], 1, 0xFFFF, 0);
    }
    // Sleeping is off, so every timed step solves all five, in their contacts with the floor once they land.
    for (int i = 0; i < 30; ++i) world.Step(1.0f / 60, 8, 1);
    for (auto _ : state) world.Step(1.0f / 60, 8, 1);
    loader->reset();
}
BENCHMARK(BM_StepFiveDollsAwake);

}  // namespace

BENCHMARK_MAIN();

// The pack's doll shapes on real Box2D: dropped onto a floor edge, each comes to rest on it as it stands.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <string>

#include "activities/physics/Box2DAdapter.h"
#include "activities/physics/PhysicsLoader.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "tests/support/base/TempDir.h"

namespace {

// Bottom of each doll's shape below its anchor, in points (assets/p006_toy/dolls.assets).
struct Doll {
    const char* name;
    float bottom;
};
const Doll kDolls[] = {{"doll01", 80}, {"doll02", 75}, {"doll03", 85}, {"doll04", 65}, {"doll05", 70}};

constexpr float kStep = 1.0f / 60;
constexpr float kFloorY = 100;  // points

// Reads the pack's own shape file, not generated text, so a change to the shapes or to the
// expected bottoms shows up here.
class PhysicsRestTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::FileUtils::getInstance()->setAssetRoot(std::string(CRADLE_ASSET_DIR) + "/");
        loader->reset();
        eng::LogCapture::clear();
        // A fatal failure in SetUp keeps the test body from running without shapes.
        ASSERT_TRUE(loader->addShapesWithFile("game/p006_toy/dolls.plist"));
    }
    void TearDown() override { loader->reset(); }
    testsupport::FileSandbox sandbox;  // puts the asset root back
    PhysicsLoader* loader = PhysicsLoader::getInstance();
};

TEST_F(PhysicsRestTest, EachDollFallsOntoTheFloorEdgeAndRestsWithinAPoint) {
    const float ptm = loader->getPtmRatio();
    ASSERT_EQ(ptm, 32);
    for (const Doll& d : kDolls) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(loader->getAnchorPointForShape(d.name), eng::Vec2(0.5f, 0.5f));

        // A new world for each doll, destroyed with its bodies at the end of the pass, so no doll
        // can land on another.
        b2World world(b2Vec2(0, -10));
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        b2EdgeShape floor;
        floor.SetTwoSided(physics::toMetres(eng::Vec2(0, kFloorY), ptm),
                          physics::toMetres(eng::Vec2(1363, kFloorY), ptm));
        // A default body definition is static, so the floor stays put. Box2D copies the shape,
        // which may therefore be a local.
        ground->CreateFixture(&floor, 0);

        // The first doll's bottom starts at 500 - 80 = 420 points, 320 above the floor. That is a
        // fall of 10 metres, roughly 1.5 seconds, which leaves most of the five simulated seconds
        // for settling.
        const eng::Vec2 start(600, 500);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = physics::toMetres(start, ptm);
        def.linearDamping = 0.5f;
        def.angularDamping = 0.5f;
        b2Body* doll = world.CreateBody(&def);
        int node = 0;  // stands in for the node the body carries
        // Only the address matters: it is compared again after the simulation.
        physics::setBodyNode(doll, reinterpret_cast<eng::Node*>(&node));
        loader->addFixturesToBody(doll, d.name, 1, 0xFFFF, 0);
        ASSERT_NE(doll->GetFixtureList(), nullptr);
        EXPECT_GT(doll->GetMass(), 0);

        for (int i = 0; i < 5 * 60; ++i) world.Step(kStep, 8, 1);

        EXPECT_EQ(physics::bodyNode(doll), reinterpret_cast<eng::Node*>(&node));
        const eng::Vec2 at = physics::toPoints(doll->GetPosition(), ptm);
        // The body's position is the anchor, so the first doll should rest at 100 + 80 = 180
        // points.
        EXPECT_NEAR(at.y, kFloorY + d.bottom, 1.0f) << "standing on the floor";
        EXPECT_NEAR(at.x, start.x, 1.0f) << "dropped straight";
        EXPECT_NEAR(physics::nodeRotation(doll->GetAngle()), 0, 0.5f);
        // Box2D gives metres a second; times the ratio this is points a second.
        EXPECT_LT(doll->GetLinearVelocity().Length() * ptm, 1.0f) << "at rest";
    }
    EXPECT_EQ(eng::LogCapture::lines().size(), 0u);
}

TEST(PhysicsAdapter, NodeTurnsAgainstTheBodyInDegrees) {
    // One radian is 57.29578 degrees, and the sign flips between body and node.
    EXPECT_FLOAT_EQ(physics::nodeRotation(1), -57.29578f);
    EXPECT_FLOAT_EQ(physics::nodeRotation(-float(M_PI) / 2), 90.0f);
    EXPECT_EQ(physics::toPoints(b2Vec2(2, 1), 32), eng::Vec2(64, 32));
    EXPECT_EQ(physics::toMetres(eng::Vec2(64, 32), 32), b2Vec2(2, 1));
}

}  // namespace

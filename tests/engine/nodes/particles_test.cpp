// Particle systems from plists: emission over the duration, auto-removal, inline images, bad plists.

#include <map>

#include "engine/director/Director.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "tests/engine/nodes/NodesFixture.h"
#include "tests/support/EngineTest.h"
#include "tests/support/base/Encode.h"

using namespace eng;
using ntest::Picture;
using testsupport::base64Encode;
using testsupport::deflated;
using ntest::px;

namespace {

// Fixture that feeds Particles::create from plists built in code. A test takes the map from
// keys(), changes or drops an entry, lets plist() write it out as an asset, and hands the returned
// name to create, so it shows just the setting it is about.
class ParticlesTest : public ntest::NodesTest {
protected:
    // A white 8 x 8 square particle that does not move, ten at most, living 0.2 s, emitted for 0.5 s.
    std::map<std::string, std::string> keys() {
        // Values are whole XML elements, type tag included, so a test can change the type along
        // with the number. The picture name has no folder: it is found as fx/dot.png, beside the
        // plist in fx/.
        return {{"maxParticles", "<integer>10</integer>"},
                {"duration", "<real>0.5</real>"},
                {"particleLifespan", "<real>0.2</real>"},
                {"emitterType", "<integer>0</integer>"},
                {"startColorRed", "<real>1</real>"},
                {"startColorGreen", "<real>1</real>"},
                {"startColorBlue", "<real>1</real>"},
                {"startColorAlpha", "<real>1</real>"},
                {"finishColorRed", "<real>1</real>"},
                {"finishColorGreen", "<real>1</real>"},
                {"finishColorBlue", "<real>1</real>"},
                {"finishColorAlpha", "<real>1</real>"},
                {"startParticleSize", "<real>8</real>"},
                {"finishParticleSize", "<real>8</real>"},
                {"textureFileName", "<string>dot.png</string>"}};
    }
    // Joins the entries without escaping them and returns the asset name, so the call can sit
    // inside create(). A second call with the same name replaces the earlier file.
    std::string plist(const std::map<std::string, std::string>& k, const std::string& name = "fx/p.plist") {
        std::string body;
        for (const auto& kv : k) body += "<key>" + kv.first + "</key>" + kv.second;
        writeAsset(name, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>");
        return name;
    }
    void SetUp() override {
        NodesTest::SetUp();
        // The fixed seed makes random draws start from the same point in each test, so particle
        // counts do not vary between runs.
        seedRandom(7);
        asset("fx/dot.png", Picture(8, 8, Color4B(255, 255, 255, 255)));
    }
    // Starts an empty scene and pumps one frame, so that it is on stage before the test adds nodes
    // to it.
    Scene* running() {
        Scene* s = Scene::create();
        Director::getInstance()->runWithScene(s);
        testsupport::pumpFrames(1);
        return s;
    }
};

TEST_F(ParticlesTest, EmitsForItsDurationThenRemovesItself) {
    Particles* p = Particles::create(plist(keys()));
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->getDuration(), 0.5f);
    EXPECT_EQ(p->getTotalParticles(), 10);
    EXPECT_EQ(p->getContentSize(), Size(0, 0));
    p->setAutoRemoveOnFinish(true);
    p->setPosition(64, 64);
    Scene* scene = running();
    scene->addChild(p);
    // Auto-removal drops the scene's reference, and the checks after it still read the system. The
    // release() at the end pairs with this.
    p->retain();
    testsupport::pump(0.1);
    EXPECT_TRUE(p->isActive());
    EXPECT_GT(p->getParticleCount(), 0);
    EXPECT_EQ(px(64, 64), Color4B(255, 255, 255, 255)) << "drawn through the frame";
    // Now at about 0.55 s, past the 0.5 s duration. A particle born just before 0.5 s lives until
    // about 0.7 s, so the node has to stay attached for now.
    testsupport::pump(0.45);
    EXPECT_FALSE(p->isActive()) << "the duration is over";
    EXPECT_EQ(p->getParent(), scene) << "live particles still finish";
    // At about 0.85 s the last particle is dead, and only then does the system leave its parent.
    testsupport::pump(0.3);
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(p->getParticleCount(), 0);
    // One more frame is drawn without the system, so the pixel returns to the black background.
    testsupport::pumpFrames(1);
    EXPECT_EQ(px(64, 64), Color4B(0, 0, 0, 255));
    p->release();
}

TEST_F(ParticlesTest, StopResetAndEndlessSystems) {
    auto k = keys();
    k["duration"] = "<real>-1</real>";
    Particles* p = Particles::create(plist(k));
    ASSERT_NE(p, nullptr);
    Scene* scene = running();
    scene->addChild(p);
    // Four times the default duration and ten lifespans: emission has to keep replacing dead
    // particles without passing the limit of ten.
    testsupport::pump(2.0);
    EXPECT_TRUE(p->isActive()) << "endless";
    int live = p->getParticleCount();
    EXPECT_GT(live, 0);
    EXPECT_LE(live, 10);
    p->stopSystem();
    EXPECT_FALSE(p->isActive());
    EXPECT_GT(p->getParticleCount(), 0);
    // Stopping ends emission but leaves live particles to finish; 0.3 s outlasts their 0.2 s
    // lifespan.
    testsupport::pump(0.3);
    EXPECT_EQ(p->getParticleCount(), 0);
    EXPECT_EQ(p->getParent(), scene) << "no auto-removal unless asked";
    p->resetSystem();
    EXPECT_TRUE(p->isActive());
    testsupport::pump(0.1);
    EXPECT_GT(p->getParticleCount(), 0);
    // Resetting a running system drops its live particles at once, without waiting for a frame.
    p->resetSystem();
    EXPECT_EQ(p->getParticleCount(), 0);
}

TEST_F(ParticlesTest, NothingRunsOffStage) {
    Particles* p = Particles::create(plist(keys()));
    // The scene runs but the system is not added to it, so the pumped time must not reach the
    // system.
    running();
    testsupport::pump(0.2);
    EXPECT_EQ(p->getParticleCount(), 0);
}

TEST_F(ParticlesTest, InlineImageAndBlendFromThePlist) {
    auto k = keys();
    k.erase("textureFileName");
    // Built from the inside out: PNG bytes, deflated, then base64 as plist text. With the file
    // name erased, this is the only picture the system can use.
    k["textureImageData"] =
        "<string>" + testsupport::base64Encode(testsupport::deflated(Picture(4, 4, Color4B(255, 0, 0, 255)).png())) + "</string>";
    // These are GL blend factors, source alpha and one, which together must read back as
    // BlendFunc::ADDITIVE.
    k["blendFuncSource"] = "<integer>770</integer>";
    k["blendFuncDestination"] = "<integer>1</integer>";
    Particles* p = Particles::create(plist(k));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->getTexture(), nullptr);
    // Four pixels wide means the inline picture; dot.png would give eight.
    EXPECT_EQ(p->getTexture()->getPixelsWide(), 4);
    EXPECT_EQ(p->getBlendFunc(), BlendFunc::ADDITIVE);
}

TEST_F(ParticlesTest, BadPlistsGiveNullAndALogLine) {
    writeAsset("fx/text.plist", "not a plist at all");
    struct Case {
        const char* what;
        std::string file;
        const char* logged;
    } cases[] = {
        {"missing file", "fx/none.plist", "none.plist"},
        {"not a dictionary", "fx/text.plist", "text.plist"},
    };
    for (const Case& c : cases) {
        // Clearing per case keeps one case's log lines out of the next one's count.
        LogCapture::clear();
        EXPECT_EQ(Particles::create(c.file), nullptr) << c.what;
        EXPECT_TRUE(LogCapture::contains(c.logged, "engine")) << c.what;
        EXPECT_EQ(LogCapture::count("", "engine"), 1u) << c.what;  // one failure, one line
    }
    // Leaves out one required key at a time, with a file name of its own for each key.
    for (const char* key : {"maxParticles", "duration", "particleLifespan", "textureFileName"}) {
        auto k = keys();
        k.erase(key);
        LogCapture::clear();
        EXPECT_EQ(Particles::create(plist(k, std::string("fx/no_") + key + ".plist")), nullptr) << key;
        EXPECT_TRUE(LogCapture::contains("Particles", "engine")) << key;
        EXPECT_EQ(LogCapture::count("", "engine"), 1u) << key;
    }
    auto k = keys();
    // The plist is well formed here; the missing picture alone must make create return null.
    k["textureFileName"] = "<string>absent.png</string>";
    EXPECT_EQ(Particles::create(plist(k, "fx/absent.plist")), nullptr);
    // The cache still loads the good picture.
    EXPECT_NE(TextureCache::getInstance()->addImage("fx/dot.png"), nullptr);
    EXPECT_NE(Particles::create(plist(keys())), nullptr);
}

// Numbers beyond a sane size fail before anything is reserved or converted, with one line.
TEST_F(ParticlesTest, BadNumbersAndPackedImagesFailCleanlyWithOneLine) {
    // 32 << 20 is 33,554,432 zero bytes. They pack into a short stream, so the size shows only
    // while inflating, and the limit has to act there.
    const std::string bomb = base64Encode(deflated(std::string(32 << 20, '\0'), true));
    struct Case {
        const char* what;
        const char* key;
        std::string value;
        const char* logged;
    };
    // 2e9 still fits a 32-bit int (up to 2,147,483,647), so it must fail on the range itself,
    // while 1e39 fits neither int nor float. Zero sits just below the lower bound of 1. NaN
    // compares false with everything, so a check that only asks "too small or too large" would let
    // it pass.
    const Case cases[] = {
        {"two billion particles", "maxParticles", "<real>2e9</real>", "maxParticles 2e+09 is outside"},
        {"beyond int", "maxParticles", "<real>1e39</real>", "maxParticles 1e+39 is outside"},
        {"no particle", "maxParticles", "<integer>0</integer>", "is outside 1 to"},
        {"not a number", "maxParticles", "<real>nan</real>", "is outside 1 to"},
        {"inline image bomb", "textureImageData", "<string>" + bomb + "</string>", "inflates beyond"},
        {"broken inline stream", "textureImageData", "<string>H4sIAAAAAAAAA2NgZGBgAAAA</string>", "broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto k = keys();
        k[c.key] = c.value;
        // The named file does not exist, so create cannot succeed by using it in place of the bad
        // inline data, and the single log line must be about that data.
        if (std::string(c.key) == "textureImageData") k["textureFileName"] = "<string>absent.png</string>";
        LogCapture::clear();
        EXPECT_EQ(Particles::create(plist(k, "fx/bad.plist")), nullptr);
        EXPECT_EQ(LogCapture::count("", "engine"), 1u);
        EXPECT_TRUE(LogCapture::contains(c.logged, "engine"));
    }
}

}  // namespace

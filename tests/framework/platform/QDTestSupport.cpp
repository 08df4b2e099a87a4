// Test support for QDUtils: the JVM started once per program, and a fixture with a clean bridge and sandbox.
#include "tests/framework/platform/QDTestSupport.h"

#include <sys/stat.h>

#include <cstring>

#include "engine/audio/AudioEngine.h"
#include "engine/platform/Settings.h"
#include "framework/platform/QDUtils.h"

namespace qdtest {

namespace {

// The JVM is made once for the whole program: a VM cannot be created twice in one process.
class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(cradle::jvm::start()) << "JVM with " << cradle::jvm::defaultClassPath(); }
};

[[maybe_unused]] ::testing::Environment* const g_jvm = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}

}  // namespace

std::string silentWav(double seconds) {
    const uint32_t rate = 8000;
    uint32_t frames = uint32_t(seconds * rate);
    uint32_t dataBytes = frames * 2;
    std::string s = "RIFF";
    put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 1);
    put32(s, rate);
    put32(s, rate * 2);
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, dataBytes);
    s.append(dataBytes, '\0');
    return s;
}

void QDUtilsTest::SetUp() {
    EngineTest::SetUp();
    ::mkdir(sandbox.data().c_str(), 0755);
    eng::Settings::getInstance()->resetAll();
    eng::AudioEngine::end();
    QDUtils::resetForTests();
    cradle::jvm::resetSettings();
    cradle::jvm::setSetting("data", sandbox.data());
    cradle::jvm::clearRequests();
}

void QDUtilsTest::TearDown() {
    eng::AudioEngine::end();
    QDUtils::resetForTests();
    eng::Settings::getInstance()->resetAll();
    EngineTest::TearDown();
}

cradle::jvm::Request QDUtilsTest::lastRequest() const {
    auto all = requests();
    if (all.empty()) {
        ADD_FAILURE() << "no request reached the Java side";
        return {};
    }
    return all.back();
}

}  // namespace qdtest

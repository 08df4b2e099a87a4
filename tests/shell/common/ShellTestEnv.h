// Shared set-up of the shell tests: the placeholder pack as asset root and a private writable folder.
#pragma once

#include <string>

#include "engine/audio/AudioEngine.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "framework/platform/QDUtils.h"
#include "tests/support/EngineTest.h"
#include "tests/support/base/TempDir.h"

namespace shelltest {

// The director fixture plus: assets from the generated pack, settings in a fresh folder, the sound
// manager and the audio engine back to launch.
class ShellTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        testsupport::EngineTest::SetUp();
        eng::FileUtils* fu = eng::FileUtils::getInstance();
        _oldRoot = fu->getAssetRoot();
        fu->setAssetRoot(CRADLE_ASSET_DIR);
        _oldWritable = fu->setWritablePath(_dir.path());
        eng::Settings::getInstance()->reload();
        eng::Settings::getInstance()->resetAll();
        eng::AudioEngine::stopAll();
        QDUtils::resetForTests();
    }
    void TearDown() override {
        eng::AudioEngine::stopAll();
        QDUtils::resetForTests();
        eng::Settings::getInstance()->resetAll();
        eng::FileUtils* fu = eng::FileUtils::getInstance();
        fu->setAssetRoot(_oldRoot);
        fu->setWritablePath(_oldWritable);
        testsupport::EngineTest::TearDown();
    }

    testsupport::TempDir _dir;
    std::string _oldRoot, _oldWritable;
};

}  // namespace shelltest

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

// The placeholder pack as asset root, settings in a given writable folder, the sound manager and the
// audio engine back to launch; leave() puts the folders back.
class ShellFolders {
public:
    void enter(const std::string& writable) {
        eng::FileUtils* fu = eng::FileUtils::getInstance();
        _oldRoot = fu->getAssetRoot();
        fu->setAssetRoot(CRADLE_ASSET_DIR);
        _oldWritable = fu->setWritablePath(writable);
        eng::Settings::getInstance()->reload();
        eng::Settings::getInstance()->resetAll();
        eng::AudioEngine::stopAll();
        QDUtils::resetForTests();
        _entered = true;
    }
    void leave() {
        if (!_entered) return;
        _entered = false;
        eng::AudioEngine::stopAll();
        QDUtils::resetForTests();
        eng::Settings::getInstance()->resetAll();
        eng::FileUtils* fu = eng::FileUtils::getInstance();
        fu->setAssetRoot(_oldRoot);
        fu->setWritablePath(_oldWritable);
    }

private:
    std::string _oldRoot, _oldWritable;
    bool _entered = false;
};

// The director fixture plus the shell's folders.
class ShellTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        testsupport::EngineTest::SetUp();
        _folders.enter(_dir.path());
    }
    void TearDown() override {
        _folders.leave();
        testsupport::EngineTest::TearDown();
    }

    testsupport::TempDir _dir;
    ShellFolders _folders;
};

}  // namespace shelltest

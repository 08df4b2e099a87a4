// Shared set-up of the shell tests that draw: the director on the shared GL context, the placeholder pack
// as asset root, a private writable folder, sounds and QDUtils back to launch.
#pragma once

#include <string>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Types.h"
#include "engine/director/Director.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "framework/platform/QDUtils.h"
#include "shell/common/Common.h"
#include "tests/support/SceneGLTest.h"
#include "tests/support/base/TempDir.h"
#include "tests/support/gl/Pixels.h"

namespace shelltest {

class ShellGLTest : public testsupport::EngineGLTest {
protected:
    void SetUp() override {
        testsupport::EngineGLTest::SetUp();
        if (IsSkipped()) return;
        eng::FileUtils* fu = eng::FileUtils::getInstance();
        _oldRoot = fu->getAssetRoot();
        fu->setAssetRoot(CRADLE_ASSET_DIR);
        _oldWritable = fu->setWritablePath(_dir.path());
        eng::Settings::getInstance()->reload();
        eng::Settings::getInstance()->resetAll();
        eng::AudioEngine::stopAll();
        QDUtils::resetForTests();
        Common::sound.stopAll();
        Common::sound.clearRecords();
    }
    void TearDown() override {
        if (!_oldRoot.empty()) {
            Common::sound.stopAll();
            Common::sound.clearRecords();
            eng::AudioEngine::stopAll();
            QDUtils::resetForTests();
            eng::Settings::getInstance()->resetAll();
            eng::FileUtils* fu = eng::FileUtils::getInstance();
            fu->setAssetRoot(_oldRoot);
            fu->setWritablePath(_oldWritable);
        }
        testsupport::EngineGLTest::TearDown();
    }

    // The node drawn alone into a picture of the design size; the caller releases it. Rows top-down.
    static eng::Image* snapshot(eng::Node* node, int w = 1363, int h = 768) {
        eng::RenderTexture* rt = eng::RenderTexture::create(w, h);
        if (!rt) return nullptr;
        rt->beginWithClear(0, 0, 0, 0);
        node->visit();
        rt->end();
        eng::Director::getInstance()->getRenderer()->render();
        return rt->newImage(true);
    }
    // Pixel at (x, y) with y up, of a snapshot h tall.
    static eng::Color4B at(const eng::Image* img, int x, int y, int h = 768) {
        return testgl::imagePixel(img, x, h - 1 - y);
    }
    static int countLog(const char* fragment) {
        int n = 0;
        for (const eng::LogLine& l : eng::LogCapture::lines())
            if (l.text.find(fragment) != std::string::npos) ++n;
        return n;
    }

    testsupport::TempDir _dir;
    std::string _oldRoot, _oldWritable;
};

}  // namespace shelltest

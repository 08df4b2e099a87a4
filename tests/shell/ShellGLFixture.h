// Shared set-up of the shell tests that draw: the director on the shared GL context, the shell's folders,
// the sound controller emptied, and an empty running scene.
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
#include "engine/nodes/Scene.h"
#include "shell/common/Common.h"
#include "tests/shell/common/ShellTestEnv.h"
#include "tests/support/SceneGLTest.h"
#include "tests/support/base/TempDir.h"
#include "tests/support/gl/Pixels.h"

namespace shelltest {

class ShellGLTest : public testsupport::EngineGLTest {
protected:
    void SetUp() override {
        testsupport::EngineGLTest::SetUp();
        if (IsSkipped()) return;
        _folders.enter(_dir.path());
        Common::sound.stopAll();
        Common::sound.clearRecords();
        scene = eng::Scene::create();
        runScene(scene);
    }
    void TearDown() override {
        Common::sound.stopAll();
        Common::sound.clearRecords();
        _folders.leave();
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
    ShellFolders _folders;
    // Running from SetUp on.
    eng::Scene* scene = nullptr;
};

}  // namespace shelltest

// Fixture for the kit's tests.
#include "tests/kit/widgets/KitFixture.h"

#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "engine/render/TextureCache.h"
#include "framework/node/QDBase.h"
#include "framework/platform/QDUtils.h"
#include "kit/widgets/YKToolbar.h"
#include "tests/support/gl/GLTestSupport.h"

namespace kittest {

// The base set-up runs first, and a fatal failure or a missing GL context returns before any kit
// state is touched. GTEST_SKIP returns from this function alone, so a derived SetUp has to check
// IsSkipped() itself.
void KitTest::SetUp() {
    QDUtilsTest::SetUp();
    if (HasFatalFailure()) return;
    if (!testgl::sharedContext()) GTEST_SKIP() << "no EGL display";
    // The store reads and writes the sandbox's folder, so a reload is a second launch.
    eng::Settings::getInstance()->reload();
    eng::Settings::getInstance()->resetAll();
    eng::FileUtils::getInstance()->addSearchPath(std::string(CRADLE_ASSET_DIR) + "/", true);
    // This id and the toolbar's key times are static, so they outlive a test; a drag left held by
    // one must not reach the next.
    QDBase::globalMovingTouchId = -1;
    YKToolbar::resetKeyTimes();
    YKToolbar::setBackKeyEnabled(true);
    eng::LogCapture::clear();
}

void KitTest::TearDown() {
    QDUtils::releaseLastScreenShot();
    QDUtilsTest::TearDown();
    // The pool is emptied before the caches, so objects waiting there drop their frames and
    // textures first.
    eng::PoolManager::getInstance()->getMainPool()->clear();
    eng::FrameCache::getInstance()->removeAll();
    eng::TextureCache::getInstance()->removeAllTextures();
    YKToolbar::resetKeyTimes();
    YKToolbar::setBackKeyEnabled(true);
}

void dragTool(const eng::Vec2& from, const eng::Vec2& to, int steps, double dt, bool release) {
    input::touchBegin(0, from);
    pump(0.2);
    // Counting from 1 puts the last move exactly on to: 10 steps give 0.1, 0.2 up to 1.0 of the
    // way.
    for (int i = 1; i <= steps; ++i) {
        input::touchMove(0, from + (to - from) * (float(i) / steps));
        pump(dt);
    }
    if (!release) return;
    input::touchEnd(0, to);
    pumpFrames(1);
}

eng::Scene* KitTest::startScene() {
    scene = eng::Scene::create();
    runScene(scene);
    return scene;
}

void KitTest::waitMs(int ms) {
    // Dividing by 1000.0 keeps the fraction: 900 becomes 0.9 s, not 0.
    pumpFrames(1, ms / 1000.0);
}

std::vector<std::string> KitTest::requestTexts(int action) const {
    std::vector<std::string> out;
    for (const auto& r : requests())
        if (r.action == action) out.push_back(r.text);
    return out;
}

}  // namespace kittest

// Fixture for the widget and shader tests.
#include "tests/framework/widgets/WidgetsFixture.h"

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/TextureCache.h"
#include "framework/node/QDBase.h"
#include "framework/platform/QDUtils.h"
#include "tests/support/EngineTest.h"

namespace wtest {

const eng::Color4B kPlaceholderColor(255, 0, 255, 255);

// The base fixture has to run first, because the placeholder is written into the sandbox it
// prepares. A fatal failure in the base only returns from that function, hence the explicit check
// before going on.
void WidgetsTest::SetUp() {
    SceneGLTest::SetUp();
    if (HasFatalFailure()) return;
    eng::TextureCache::getInstance()->clearTestHooks();
    asset("base/none.png", 4, 4, kPlaceholderColor);
    QDBase::globalMovingTouchId = -1;
    // Cleared last, so that a test counting log lines sees only what it caused itself and nothing
    // logged during the setup.
    eng::LogCapture::clear();
}

// The capture flags and the premultiply switch are static state that outlives the test, so they
// are put back here, or the next test would start with them changed. The base teardown comes last,
// after the wait for pending texture loads.
void WidgetsTest::TearDown() {
    QDUtils::s_isCaptureScreen = false;
    QDUtils::s_isCaptureScreenFrameSize = false;
    QDUtils::s_isCaptureScreenOffset = eng::Vec2();
    eng::Image::setPremultiplyOnDecode(true);
    // Answers still due keep their sprites alive; deliver them before the sandbox goes.
    testgl::pumpUntil([] { return eng::TextureCache::getInstance()->pendingAsyncCount() == 0; }, 5.0);
    SceneGLTest::TearDown();
}

void WidgetsTest::releaseCaches() {
    eng::TextureCache::getInstance()->clearTestHooks();
}

// The policy arrives as a plain int and is cast unchecked, so callers must pass the value of a
// ResolutionPolicy member.
void WidgetsTest::setDesign(float w, float h, int policy) {
    eng::Director* d = eng::Director::getInstance();
    d->getOpenGLView()->setDesignResolutionSize(w, h, eng::ResolutionPolicy(policy));
    // The projection follows the new design size.
    d->setProjection(eng::Director::Projection::_2D);
}

void WidgetsTest::runSceneFrame(eng::Scene* scene) {
    eng::Director::getInstance()->runWithScene(scene);
    testsupport::pumpFrames(1);
}

void WidgetsTest::drawFrame() { testsupport::pumpFrames(1); }

std::string WidgetsTest::asset(const std::string& name, int w, int h, const eng::Color4B& c) {
    return asset(name, Picture(w, h, c));
}

bool WidgetsTest::pumpLoads(const std::function<bool()>& done) { return testgl::pumpUntil(done, 5.0); }

}  // namespace wtest

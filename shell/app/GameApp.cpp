// The game's application delegate: launch, background and foreground, and the app-init hook that makes it.
#include "shell/app/GameApp.h"

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "framework/platform/QDUtils.h"
#include "kit/decipher/YKAssetKey.h"
#include "kit/decipher/YKDecryptFileUtils.h"
#include "shell/app/AppMacros.h"
#include "shell/app/Splash.h"
#include "shell/common/Common.h"
#include "shell/config/ConfigLanguageSetting.h"
#include "shell/scene/PLoader.h"

namespace {

// Owns the delegate: appInit sets it, and the destructor clears it. Null before the first request
// and again after destroyForTests.
GameApp* s_gameApp = nullptr;

// Launch progress, one debug line a step, so a run's log shows the start-up order.
#define LAUNCH_LOG(...) ::eng::logPrint(::eng::LOG_DEBUG, "QDUtils", __VA_ARGS__)

// Registers the hook while statics are initialised, so the engine can ask for the delegate without
// any explicit call. The comma expression exists to give the void call a value to store.
const bool s_hookInstalled = (GameApp::installAppInitHook(), true);

}  // namespace

// Decryption is switched on here, ahead of the launch code that adds search paths and loads the
// splash and sounds.
GameApp::GameApp() {
    YKDecryptFileUtils::getInstance()->setDecryptEnabled(true, yk_asset::kAssetKey);
}

// The test keeps a second instance's destruction from clearing the pointer to the registered one.
GameApp::~GameApp() {
    if (s_gameApp == this) s_gameApp = nullptr;
}

eng::Application* GameApp::appInit() {
    eng::logPrint(eng::LOG_DEBUG, "main", "appInit: %s", s_gameApp ? "GameApp already made" : "new GameApp");
    // The platform asks for the context attributes again after a context loss: keep the one delegate.
    if (!s_gameApp) s_gameApp = new GameApp();
    // The base is private, so the conversion has to go through a member.
    return s_gameApp->asApplication();
}

void GameApp::installAppInitHook() {
    (void)s_hookInstalled;
    eng::setAppInitHook(&GameApp::appInit);
}

GameApp* GameApp::getInstance() { return s_gameApp; }

// The destructor resets the pointer; with no delegate the delete does nothing.
void GameApp::destroyForTests() { delete s_gameApp; }

void GameApp::initGLContextAttrs() { eng::View::setGLContextAttrs(eng::GLContextAttrs{8, 8, 8, 8, 24, 8}); }

bool GameApp::applicationDidFinishLaunching() {
    eng::Director* director = eng::Director::getInstance();
    if (!director->getOpenGLView()) director->setOpenGLView(eng::View::create("Morvane Game"));
    eng::View* view = director->getOpenGLView();
    LAUNCH_LOG("launch: view");

    director->setProjection(eng::Director::Projection::_2D);
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, eng::ResolutionPolicy::NO_BORDER);
    const eng::Size visible = director->getVisibleSize();
    const eng::Size design = view->getDesignResolutionSize();
    // Needs the design resolution set above, and must precede the splash, since layouts read these
    // factors. A visible area of 1024 x 768 gives 1024 / 1363 = 0.751 and 768 / 768 = 1.
    TO_SCALE_WIDTH = visible.width / design.width;
    TO_SCALE_HEIGHT = visible.height / design.height;
    LAUNCH_LOG("launch: design 1363 x 768, scale %f x %f", TO_SCALE_WIDTH, TO_SCALE_HEIGHT);

    ConfigLanguageSetting* language = ConfigLanguageSetting::instance();
    language->setCurLanguage(eng::LanguageType::CHINESE);
    // The language is read back, so the localized folder is searched only if the setting took
    // effect.
    if (language->getCurLanguage() == int(eng::LanguageType::CHINESE))
        eng::FileUtils::getInstance()->addSearchPath("zh-cn/", true);
    LAUNCH_LOG("launch: language %s", language->getCurLanguageName().c_str());

    QDUtils::setAdsDisabled(false);
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);

    // The title scene is the registry's entry 9; without it the splash stays.
    if (const PLoader* title = PLoader::getLoader(P009Welcome))
        Splash::setTitleSceneFactory(title->getCreateSceneSelector());
    // The title factory is handed to Splash before this scene is created.
    director->runWithScene(Splash::createScene());
    LAUNCH_LOG("launch: splash");

    QDUtils::start();
    LAUNCH_LOG("launch: bridge started");
    QDUtils::randomize();
    _sessionTimer.sessionStart();
    LAUNCH_LOG("launch: session timer");
    Common::loadCommonEffect();
    LAUNCH_LOG("launch: common sounds");
    if (DEBUG_NO_ADS) QDUtils::setAdsDisabled(true);

    eng::logPrint(eng::LOG_DEBUG, "QDUtils", "%s: %s", __FUNCTION__, "-- APP TARGET Google --");
    return true;
}

void GameApp::applicationDidEnterBackground() {
    eng::Director::getInstance()->stopAnimation();
    QDUtils::pauseSound3x();
    _backgroundTime = QDUtils::millisecond();
}

void GameApp::applicationWillEnterForeground() {
    eng::Director::getInstance()->startAnimation();
    QDUtils::resumeSound();

    // Left at 100000, a return at 129999 gives 29999 and resumes the session; 130000 gives 30000
    // and starts a new one; 95000 gives -5000 and also starts a new one.
    const int64_t elapsed = QDUtils::millisecond() - _backgroundTime;
    // An absence measured backwards (the clock was set back) cannot be trusted to be short.
    const bool newSession = elapsed >= kNewSessionMillis || elapsed < 0;
    if (!newSession)
        eng::logPrint(eng::LOG_DEBUG, "QDUtils", "%s: %s %d", __FUNCTION__, "session resume less than:",
                      int(kNewSessionMillis));

    // This store leaves early: it is told of a plain resume however long the absence, with no ad
    // and no session timer restart.
    if (QDUtils::getPlatformStoreName() == "YunOS") {
        QDUtils::onAppResume(false);
        return;
    }
    if (newSession) {
        QDUtils::showChartboostOnAppResume(true, false, 1);
        _sessionTimer.sessionResume();
    }
    // Runs after short absences too, with the flag telling the two cases apart.
    QDUtils::onAppResume(newSession);
}

// Start-up of the game: the app-init hook, launch order, scale factors, sessions, the session timer, the splash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "framework/platform/QDUtils.h"
#include "host/jvm/JvmHost.h"
#include "kit/decipher/YKDecryptFileUtils.h"
#include "shell/app/AppMacros.h"
#include "shell/app/GameApp.h"
#include "shell/app/GameAppTimer.h"
#include "shell/app/Splash.h"
#include "shell/common/Common.h"
#include "shell/config/CommonTemplate.h"
#include "shell/config/ConfigLanguageSetting.h"
#include "shell/scene/Loading.h"
#include "shell/scene/PLoader.h"
#include "tests/shell/common/ShellTestEnv.h"

namespace {

using eng::Director;

// The JVM with the host Java class, started once for the program.
class JvmEnvironment : public ::testing::Environment {
public:
    // A fatal failure here keeps the tests from running, so none of them meets a JVM that did not
    // start.
    void SetUp() override { ASSERT_TRUE(cradle::jvm::start()); }
};
::testing::Environment* const kJvm = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

// Fire-and-forget requests the Java side received with this action (and text, when given).
size_t sent(int action, const char* text = nullptr) {
    size_t n = 0;
    for (const cradle::jvm::Request& r : cradle::jvm::requests())
        if (r.call == "void" && r.action == action && (!text || r.text == text)) ++n;
    return n;
}
// Text of the latest request with this action, or an empty string when there is none. Unlike
// sent(), it accepts any kind of call and not only "void" ones.
std::string lastText(int action) {
    std::string out;
    for (const cradle::jvm::Request& r : cradle::jvm::requests())
        if (r.action == action) out = r.text;
    return out;
}

// Index of the first captured line (from `from` on) holding the fragment under the tag; -1 when none.
int findLine(const std::vector<eng::LogLine>& lines, const std::string& fragment, const char* tag, int from = 0) {
    // Passing the previous hit plus one as from lets a caller prove the order of lines and not
    // just their presence.
    for (int i = from; i < int(lines.size()); ++i)
        if (lines[size_t(i)].tag == tag && lines[size_t(i)].text.find(fragment) != std::string::npos) return i;
    return -1;
}

// A stand-in for the title scene's node, counting how often it is built.
int s_titleBuilt = 0;
// The name set here is what titleRunning() looks for, and the counter shows whether a scene was
// built again or an earlier one reused.
eng::Node* buildTitle(void*) {
    ++s_titleBuilt;
    eng::Node* n = eng::Node::create();
    n->setName("title");
    return n;
}
eng::Node* buildNothing(void*) { return nullptr; }

// The registry's title entry: launch hands it to the splash.
eng::Node* buildRegisteredTitle(void* data) { return buildTitle(data); }
// Constructed before any test runs, which puts the builder under P009Welcome. It is a separate
// function from buildTitle, so a test can tell by its address whether the splash's factory came
// from the registry or was set by hand.
const PLoader kTitle(P009Welcome, &buildRegisteredTitle, nullptr);

// False as well when no scene is running. Only direct children of the scene are searched.
bool titleRunning() {
    eng::Scene* s = Director::getInstance()->getRunningScene();
    return s && s->getChildByName("title");
}

// Looks only at the scene's first child. The result is null when no scene runs, the scene is empty
// or that child is of another type, so callers can test for the splash in any state.
Splash* runningSplash() {
    eng::Scene* s = Director::getInstance()->getRunningScene();
    if (!s || s->getChildren().empty()) return nullptr;
    return dynamic_cast<Splash*>(s->getChildren().front());
}

// Gives each test a start-up from a known state: Java settings reset, data in the temporary
// folder, no title factory and no language configuration. Nothing is launched here; a test calls
// launch() itself, after placing the files, settings or frame size it needs.
class StartUp : public shelltest::ShellTest {
protected:
    void SetUp() override {
        shelltest::ShellTest::SetUp();
        cradle::jvm::resetSettings();
        // Has to follow resetSettings(), which would otherwise wipe the folder again. The store
        // name below depends on the same order.
        cradle::jvm::setSetting("data", _dir.path());
        cradle::jvm::clearRequests();
        Splash::setTitleSceneFactory(nullptr);
        s_titleBuilt = 0;
        if (!store().empty()) cradle::jvm::setSetting("store", store());
        ConfigLanguageSetting::release();
        Common::sound.clearRecords();
    }
    void TearDown() override {
        // The application, the title factory, the sounds, the language configuration and the
        // search paths belong to the process, not to the fixture. Whatever a launch left in them
        // would leak into the next test, such as the Chinese folder at the front of the search
        // paths.
        GameApp::destroyForTests();
        Splash::setTitleSceneFactory(nullptr);
        Common::sound.stopAll();
        Common::sound.clearRecords();
        ConfigLanguageSetting::release();
        eng::FileUtils::getInstance()->setSearchPaths({});
        shelltest::ShellTest::TearDown();
    }
    // The store name the Java side answers for this test ("" keeps its default).
    virtual std::string store() const { return ""; }
    // The platform's two calls: the context attributes (through the hook), then launching finished.
    eng::Application* launch() {
        // Uses EXPECT and an explicit return because the fatal gtest macros work only in functions
        // returning void. A caller can therefore get null after a failed hook.
        eng::Application* app = eng::runAppInitHook();
        EXPECT_NE(app, nullptr);
        if (!app) return nullptr;
        app->initGLContextAttrs();
        EXPECT_TRUE(app->applicationDidFinishLaunching());
        return app;
    }
};

TEST_F(StartUp, HookIsRegisteredAndKeepsOneDelegateAcrossContextRequests) {
    ASSERT_EQ(eng::getAppInitHook(), &GameApp::appInit);
    eng::LogCapture::clear();
    eng::Application* first = eng::runAppInitHook();
    eng::Application* second = eng::runAppInitHook();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(eng::Application::getInstance(), first);
    EXPECT_EQ(GameApp::getInstance()->asApplication(), first);
    EXPECT_EQ(eng::LogCapture::count("", "main"), 2u);  // one line per request

    // The constructor installed the deciphering delegate as the file utilities.
    EXPECT_TRUE(YKDecryptFileUtils::getInstance()->isDecryptEnabled());
    EXPECT_EQ(eng::FileUtils::getInstance(), YKDecryptFileUtils::getInstance()->getFileUtilsInstance());

    first->initGLContextAttrs();
    eng::GLContextAttrs a = eng::View::getGLContextAttrs();
    // Only the sum of the four colour channels is checked, not how the bits are shared among them.
    EXPECT_EQ(a.redBits + a.greenBits + a.blueBits + a.alphaBits, 32);
    EXPECT_EQ(a.depthBits, 24);
    EXPECT_EQ(a.stencilBits, 8);
}

TEST_F(StartUp, LaunchRunsItsStepsInOrder) {
    // Saved as French first, so that finding Chinese afterwards proves that launch overwrites the
    // stored language.
    eng::Settings::getInstance()->setIntegerForKey("LanguageType", int(eng::LanguageType::FRENCH));
    eng::LogCapture::clear();
    launch();
    const std::vector<eng::LogLine> lines = eng::LogCapture::lines();
    const char* const steps[] = {"launch: view", "launch: design", "launch: language", "launch: splash",
                                 "launch: bridge started", "launch: session timer", "launch: common sounds",
                                 "applicationDidFinishLaunching: -- APP TARGET Google --"};
    int at = 0;
    for (const char* step : steps) {
        int found = findLine(lines, step, "QDUtils", at);
        EXPECT_GE(found, at) << step;
        if (found >= 0) at = found + 1;
    }

    // What the steps left behind.
    EXPECT_EQ(eng::Settings::getInstance()->getIntegerForKey("LanguageType", -1), int(eng::LanguageType::CHINESE));
    EXPECT_EQ(ConfigLanguageSetting::instance()->getCurLanguageName(), "Chinese");
    std::vector<std::string> paths = eng::FileUtils::getInstance()->getSearchPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_NE(paths.front().find("zh-cn/"), std::string::npos);
    EXPECT_FALSE(QDUtils::isAdsDisabled());
    EXPECT_TRUE(QDUtils::isStarted());
    EXPECT_FALSE(Director::getInstance()->isDisplayStats());
    EXPECT_DOUBLE_EQ(Director::getInstance()->getAnimationInterval(), 1.0 / 60);
    // No frame has been pumped since the launch, so the session timer must still be waiting.
    EXPECT_TRUE(Director::getInstance()->getScheduler()->isScheduled(
        ENG_SCHEDULE_SELECTOR(GameAppTimer::onSessionStartTimer), GameApp::getInstance()->getSessionTimer()));
    // Launch leaves one sound record per row of the Common sound table.
    EXPECT_EQ(Common::sound.records().size(), ConfigDataTemplate<SoundTemplate>::Lis("Common").size());
    // The first-run keys were updated by the bridge's start.
    EXPECT_FALSE(eng::Settings::getInstance()->getBoolForKey("isFirstRunAfterInstall2", true));

    testsupport::pumpFrames(1);
    EXPECT_NE(runningSplash(), nullptr);
}

TEST_F(StartUp, FilesInTheChineseFolderTakeThePlaceOfTheOthers) {
    // The same name exists in both folders, so the path found tells which one is searched first.
    // The asset root has to be set before the launch.
    _dir.write("assets/zh-cn/only.txt", "zh");
    eng::FileUtils::getInstance()->setAssetRoot(_dir.file("assets/"));
    _dir.write("assets/only.txt", "plain");
    launch();
    EXPECT_NE(eng::FileUtils::getInstance()->fullPathForFilename("only.txt").find("/zh-cn/only.txt"),
              std::string::npos);
}

struct ScaleCase {
    int w, h;
    float scaleW, scaleH;
};
class LaunchScale : public StartUp, public ::testing::WithParamInterface<ScaleCase> {
protected:
    // The frame size is set ahead of the inherited set-up, so that the set-up already sees this
    // row's size.
    void SetUp() override {
        frameSize = eng::Size(float(GetParam().w), float(GetParam().h));
        StartUp::SetUp();
    }
};

TEST_P(LaunchScale, VisibleOverDesignSize) {
    // These are globals that keep the values of an earlier row, so they start from 1 here.
    TO_SCALE_WIDTH = TO_SCALE_HEIGHT = 1.0f;
    launch();
    EXPECT_NEAR(TO_SCALE_WIDTH, GetParam().scaleW, 1e-3);
    EXPECT_NEAR(TO_SCALE_HEIGHT, GetParam().scaleH, 1e-3);
}

// A screen narrower than 1363 by 768 keeps the full design height, a wider one the full design
// width. At 1024 by 768 the visible width is 1024, giving 1024 / 1363, about 0.751. At 1536 by 768
// the visible height is 1363 / 2 = 681.5, giving about 0.887, and 2160 by 1080 has the same ratio
// and so the same result.
INSTANTIATE_TEST_SUITE_P(Screens, LaunchScale,
                         ::testing::Values(ScaleCase{1363, 768, 1.0f, 1.0f},           // the design's ratio
                                           ScaleCase{2726, 1536, 1.0f, 1.0f},          // same ratio, larger
                                           ScaleCase{1024, 768, 1024.f / 1363, 1.0f},  // narrower: width cut
                                           ScaleCase{1536, 768, 1.0f, 681.5f / 768},   // 2:1
                                           ScaleCase{2160, 1080, 1.0f, 1363.f / 2 / 768}));

// Starts its tests with the application launched and the launch's own session finished. The
// requests of that session are counted before they are cleared, so the tests see only what their
// own steps send.
class Sessions : public StartUp {
protected:
    void SetUp() override {
        StartUp::SetUp();
        app = launch();
        testsupport::pump(2.5);  // the launch's session handler has run
        launchRequests = sent(21) + sent(22);
        cradle::jvm::clearRequests();
    }
    bool resumeTimerScheduled() {
        return Director::getInstance()->getScheduler()->isScheduled(
            ENG_SCHEDULE_SELECTOR(GameAppTimer::onSessionResumeTimer), GameApp::getInstance()->getSessionTimer());
    }
    // Moves the clock without pumping frames, so scheduled callbacks do not run during the
    // absence. On return the timers are as the foreground call left them.
    void awayFor(double seconds) {
        app->enterBackground();
        EXPECT_FALSE(Director::getInstance()->isAnimating());
        eng::Clock::advance(seconds);
        app->enterForeground();
        EXPECT_TRUE(Director::getInstance()->isAnimating());
    }
    eng::Application* app = nullptr;
    size_t launchRequests = 0;  // more-games and rating requests of the launch's session
};

TEST_F(StartUp, LaunchSessionAsksForMoreGamesAndTheRatingPrompt) {
    launch();
    // The two waits bracket the 2 s delay: nothing at 1.9 s, one request by 2.1 s.
    testsupport::pump(1.9);
    EXPECT_EQ(sent(21), 0u);
    testsupport::pump(0.2);
    EXPECT_EQ(sent(21), 1u);
    const std::string appId = ConfigDataTemplate<CommonTemplate>::TemOrEmpty("Google:THIS_APP_ID").value;
    const std::string url = ConfigDataTemplate<CommonTemplate>::TemOrEmpty("Google:THIS_APP_STORE_URL").value;
    // Guards the comparison below, which an id missing from the table could otherwise pass with an
    // equally empty request.
    ASSERT_FALSE(appId.empty());
    EXPECT_EQ(lastText(21), ",1," + appId);
    EXPECT_EQ(lastText(22),
              ",If you like this game please rate it to keep free updates coming. Thanks!," + url + ",0");
}

TEST_F(Sessions, BackgroundTimeStartsAtZeroAndIsNotedOnEachTrip) {
    EXPECT_EQ(GameApp::getInstance()->getBackgroundTime(), 0);
    // Exact equality with the noted time holds only because the clock stands still between these
    // two calls.
    int64_t before = QDUtils::millisecond();
    app->enterBackground();
    EXPECT_EQ(GameApp::getInstance()->getBackgroundTime(), before);
    app->enterForeground();
}

TEST_F(Sessions, ShortAbsenceIsNotANewSession) {
    eng::LogCapture::clear();
    // 29,999 ms, one below the limit of 30,000. The later 2.5 s wait outlasts the 2 s session
    // delay, so a timer started by mistake would have sent its request by then.
    awayFor(29.999);
    EXPECT_TRUE(eng::LogCapture::contains("applicationWillEnterForeground: session resume less than: 30000", "QDUtils"));
    EXPECT_FALSE(resumeTimerScheduled());
    EXPECT_EQ(sent(31), 0u);  // no interstitial
    testsupport::pump(2.5);
    EXPECT_EQ(sent(21), 0u);
}

TEST_F(Sessions, AbsenceOfThirtySecondsStartsANewSessionAndItsTimer) {
    eng::LogCapture::clear();
    // Exactly 30,000 ms is no longer less than the limit and counts as a new session. The
    // interstitial is requested at once, while the more-games and rating requests wait for the
    // timer.
    awayFor(30.0);
    EXPECT_FALSE(eng::LogCapture::contains("session resume less than:"));
    EXPECT_EQ(sent(31, "2"), 1u);  // the app-resume interstitial
    EXPECT_TRUE(resumeTimerScheduled());
    testsupport::pump(1.9);
    EXPECT_TRUE(resumeTimerScheduled());
    EXPECT_EQ(sent(21), 0u);
    testsupport::pump(0.2);
    EXPECT_FALSE(resumeTimerScheduled());  // ran once, 2 s after coming back
    EXPECT_EQ(sent(21), 1u);
    EXPECT_EQ(sent(22), 1u);
}

// The absence is measured on the wall clock: a device asleep for an hour (the monotonic clock stood still) and
// a clock set back during a short absence both start a new session.
TEST_F(Sessions, AbsenceIsMeasuredOnTheWallClock) {
    struct Case {
        const char* name;
        double monotonicSeconds;  // what the frame clock saw
        int64_t wallShiftMillis;  // what the wall clock moved beyond it
        bool newSession;
    };
    // Wall time away is the sum of both columns. The first case gives 3601 s, above the limit. The
    // second gives 5 - 60 = -55 s, and a negative absence counts as a new session although it is
    // below 30 s. The third gives 5 s and stays in the old session.
    const Case cases[] = {
        {"asleep for an hour", 1.0, 3600 * 1000, true},
        {"clock set back", 5.0, -60 * 1000, true},
        {"short and plain", 5.0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cradle::jvm::clearRequests();
        eng::LogCapture::clear();
        app->enterBackground();
        eng::Clock::advance(c.monotonicSeconds);
        eng::Clock::shiftWall(c.wallShiftMillis);
        app->enterForeground();
        // Undone only after the foreground call has measured the absence, so that the next case
        // starts without this shift.
        eng::Clock::shiftWall(-c.wallShiftMillis);
        EXPECT_EQ(sent(31, "2"), c.newSession ? 1u : 0u);
        EXPECT_EQ(resumeTimerScheduled(), c.newSession);
        EXPECT_EQ(eng::LogCapture::contains("session resume less than:"), !c.newSession);
        // Lets a timer started by this case run out. Otherwise the last case, which expects none,
        // would find the one left by the case before it.
        testsupport::pump(2.5);
    }
}

class YunOSSessions : public Sessions {
protected:
    // Read by the inherited set-up before the launch, so the application sees this store from its
    // start.
    std::string store() const override { return "YunOS"; }
};

TEST_F(YunOSSessions, ComingBackNeverShowsAnInterstitialNorRestartsTheTimer) {
    // Twice the 30 s that start a new session for the default store, so only the store can explain
    // the missing interstitial and timer.
    awayFor(60.0);
    EXPECT_EQ(sent(31), 0u);
    EXPECT_FALSE(resumeTimerScheduled());
}

class HuaweiSessions : public Sessions {
protected:
    std::string store() const override { return "Huawei_InTouch"; }
};

TEST_F(HuaweiSessions, SessionHandlerAsksForNothingButAdsAreOn) {
    // Covers both request kinds that the session handler sends for the default store, counted over
    // the first 2.5 s after launch.
    EXPECT_EQ(launchRequests, 0u);
    EXPECT_FALSE(QDUtils::isAdsDisabled());
    awayFor(30.0);
    EXPECT_EQ(sent(31, "2"), 1u);  // a new session still asks for the interstitial
    testsupport::pump(2.5);
    EXPECT_EQ(sent(21), 0u);
}

TEST_F(Sessions, PausedSoundsComeBackWithTheForeground) {
    int id = Common::sound.play("Common:drink");  // a looping row
    // Only a positive id stands for a sound that really started; the pause and resume checks below
    // need one.
    ASSERT_GT(id, 0);
    app->enterBackground();
    EXPECT_TRUE(QDUtils::isEffectPaused(id));
    app->enterForeground();
    EXPECT_TRUE(QDUtils::isEffectPlaying(id));
}

TEST_F(StartUp, SessionTimerHandlerRunsOnce2sLater) {
    // Created with new, so the test owns the reference and gives it up with release() below.
    GameAppTimer* timer = new GameAppTimer();
    eng::Scheduler* s = Director::getInstance()->getScheduler();
    const auto sel = ENG_SCHEDULE_SELECTOR(GameAppTimer::onSessionStartTimer);
    timer->sessionStart();
    EXPECT_TRUE(s->isScheduled(sel, timer));
    testsupport::pump(1.95);
    EXPECT_TRUE(s->isScheduled(sel, timer));
    testsupport::pump(0.1);
    EXPECT_FALSE(s->isScheduled(sel, timer));
    // Going away unschedules anything left.
    timer->sessionResume();
    timer->release();
    // Longer than the 2 s delay, so a callback left scheduled by sessionResume() would run here on
    // a timer already released.
    testsupport::pump(2.5);
}

class SplashScene : public StartUp {};

TEST_F(SplashScene, WithoutATitleSceneItStaysAndSaysSoOnce) {
    eng::LogCapture::clear();
    runScene(Splash::createScene());
    // Well past the 3000 ms minimum. The message must appear once although the splash goes on
    // running for many frames.
    testsupport::pump(5.0);
    EXPECT_NE(runningSplash(), nullptr);
    EXPECT_EQ(eng::LogCapture::count("no title scene registered", "QDUtils"), 1u);
    EXPECT_EQ(sent(14), 0u);
}

TEST_F(SplashScene, AFactoryThatBuildsNothingLeavesTheSplash) {
    Splash::setTitleSceneFactory(&buildNothing);
    runScene(Splash::createScene());
    testsupport::pump(4.0);
    EXPECT_NE(runningSplash(), nullptr);
    // A null result from the factory is not wrapped in a scene, so the splash has nothing to show
    // and stays.
    EXPECT_EQ(runningSplash()->getNextScene(), nullptr);
}

TEST_F(SplashScene, TitleSceneIsBuiltAtOnceButShownAfter3000ms) {
    Splash::setTitleSceneFactory(&buildTitle);
    runScene(Splash::createScene());
    Splash* splash = runningSplash();
    ASSERT_NE(splash, nullptr);
    testsupport::pumpFrames(1);
    EXPECT_EQ(s_titleBuilt, 1);
    ASSERT_NE(splash->getNextScene(), nullptr);
    EXPECT_FALSE(titleRunning());
    EXPECT_EQ(sent(14), 0u);  // only once the title scene shows

    // Measured from the splash's own start time, not from this test's first frame. The 50 ms
    // allowed above the minimum leaves room for about three frames at 60 per second.
    const int64_t start = splash->getStartTime();
    ASSERT_TRUE(testsupport::pumpUntil(titleRunning, 5.0));
    const int64_t shownAt = QDUtils::millisecond();
    EXPECT_GE(shownAt - start, Splash::kMinimumMillis);
    EXPECT_LE(shownAt - start, Splash::kMinimumMillis + 50);
    // Still one, so the scene shown is the one built on the first frame and held since.
    EXPECT_EQ(s_titleBuilt, 1);
    EXPECT_EQ(sent(14, ""), 1u);
    // The splash let go of the scene: the director holds it alone.
    EXPECT_EQ(Director::getInstance()->getRunningScene()->getReferenceCount(), 1u);
}

TEST_F(SplashScene, LateBuildShowsTheTitleOnTheSameFrame) {
    Splash::setTitleSceneFactory(&buildTitle);
    eng::Scene* scene = Splash::createScene();
    eng::Clock::advance(3.5);  // more than 3000 ms between the splash's start and the title's building
    runScene(scene);           // entered; building comes on the next tick
    EXPECT_EQ(s_titleBuilt, 0);
    testsupport::pumpFrames(1);
    EXPECT_EQ(s_titleBuilt, 1);
    EXPECT_TRUE(titleRunning());
}

TEST_F(SplashScene, SplashTornDownBeforeShowingReleasesTheTitle) {
    Splash::setTitleSceneFactory(&buildTitle);
    runScene(Splash::createScene());
    testsupport::pumpFrames(1);
    ASSERT_EQ(s_titleBuilt, 1);
    // Replaced by something else first: the held scene must go with the splash (LeakSanitizer checks).
    Director::getInstance()->replaceScene(eng::Scene::create());
    // Runs past the moment when the title would have been shown, so a splash callback that
    // survived the replacement would bring it up.
    testsupport::pump(4.0);
    EXPECT_FALSE(titleRunning());
}

TEST_F(SplashScene, LaunchTakesTheTitleFromTheRegistrysEntry9) {
    // Sets a number that no longer matches the title, so the 9 expected below can only come from
    // this launch.
    Loading::noteShownScene(-1);
    launch();
    EXPECT_EQ(Splash::getTitleSceneFactory(), &buildRegisteredTitle);
    ASSERT_TRUE(testsupport::pumpUntil(titleRunning, 5.0));
    EXPECT_EQ(s_titleBuilt, 1);
    EXPECT_EQ(Loading::getShownSceneNumber(), 9) << "the number the play script reads";
}

TEST_F(SplashScene, ASceneChangeSendsNothingToTheJavaSide) {
    launch();
    ASSERT_TRUE(testsupport::pumpUntil(titleRunning, 5.0));
    // Cleared after the first title has appeared, because the splash sends a request of its own
    // when it shows that scene.
    cradle::jvm::clearRequests();
    ASSERT_NE(Loading::gotoScene(P009Welcome, nullptr, false), nullptr);
    // Both conditions are needed: the old title is still running when the change begins, so
    // titleRunning() alone could be true too early.
    ASSERT_TRUE(testsupport::pumpUntil([] { return !Loading::s_isLoading && titleRunning(); }, 5.0));
    EXPECT_EQ(s_titleBuilt, 2);
    // The streamed message is evaluated only when the check fails, and then the list has a first
    // element to read.
    EXPECT_TRUE(cradle::jvm::requests().empty()) << cradle::jvm::requests().front().action;
}

}  // namespace

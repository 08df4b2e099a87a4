// Scene changes through the loading scene on the real director, fades, touch path and preloader: the
// timeline per preload form, what the loading step leaves, refused and repeated requests, the faults.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKToolbar.h"
#include "shell/common/Common.h"
#include "shell/config/ConfigDataTemplate.h"
#include "shell/config/SoundTemplate.h"
#include "shell/scene/Loading.h"
#include "shell/scene/PLoader.h"
#include "tests/framework/layout/LayoutFixture.h"
#include "tests/shell/scene/StandInScenes.h"
#include "tests/support/EngineTest.h"

using scenetest::runningStandIn;
using scenetest::StandInLayer;

namespace {

// ---- stand-in registrations: one scene number per preload form ----
int s_builds = 0;             // factory calls
int64_t s_buildTime = 0;      // when the last factory ran
size_t s_recordsAtBuild = 0;  // Common::sound's records when the last factory ran
int64_t s_preloadTime = 0;    // when the last preload function ran
bool s_failZero = false, s_failNine = false;

// Notes the clock and the number of sound records before the node is made, so a test can tell
// afterwards in which order the change built the scene and preloaded its sounds.
eng::Node* buildStandIn(GameNumber n) {
    ++s_builds;
    s_buildTime = QDUtils::millisecond();
    s_recordsAtBuild = Common::sound.records().size();
    return StandInLayer::create(n);
}
// Each number gets a function of its own, so a registration can be recognised by the address of
// its factory, as TheFirstRegistrationOfANumberWins does with build<1>.
template <int N>
eng::Node* build(void*) {
    return buildStandIn(GameNumber(N));
}
// The comma expression counts a failing call too, so s_builds is the number of factory calls and
// not of nodes made. NullFactory relies on this to follow the fallbacks.
eng::Node* buildZero(void*) {
    return s_failZero ? (++s_builds, nullptr) : buildStandIn(P000Main);
}
eng::Node* buildNine(void*) {
    return s_failNine ? (++s_builds, nullptr) : buildStandIn(P009Welcome);
}
eng::Node* buildNull(void*) {
    ++s_builds;
    return nullptr;
}
eng::Node* buildOther(void*) {
    return nullptr;
}

// Asks the preloader for nothing but leaves the time of the loading step behind, which change()
// reads as Timeline::step.
void noRequest() {
    s_preloadTime = QDUtils::millisecond();
}
void realPreload() {
    s_preloadTime = QDUtils::millisecond();
    QDLayerJsonPreload::getInstance()->asyncPreload("samples/json/sample_new.json", nullptr, nullptr);
    QDSkeletonDataCache::getInstance()->addSkeletonDataAsync(
        "samples/skeleton/sample.json", "samples/skeleton/sample.atlas", nullptr, nullptr);
}
// Posts its own start now and its completion 2 s later.
int s_ownToken = 0;
// The start goes out inside the step itself. The completion is scheduled once, with a delay of 2
// s, under the address of s_ownToken as its target, so it does not depend on the loading layer and
// still fires when that layer is gone.
void ownNotifications() {
    s_preloadTime = QDUtils::millisecond();
    eng::Director* d = eng::Director::getInstance();
    d->getEventDispatcher()->dispatchCustomEvent(QD_ASYNC_PRELOAD_START_NOTIFICATION);
    d->getScheduler()->schedule(
        [](float) {
            eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(
                QD_ASYNC_PRELOAD_COMPLETE_NOTIFICATION);
        },
        &s_ownToken, 0, 0, 2.0f, false, "ownCompletion");
}

// 0 no preload function; 1 and 5..8 a preload making no request; 2 the real preloader; 3 its own
// notifications, completing after 2 s (the real preloader has no task then, so the scene is built at the
// step); 4 a factory giving null; 9 the title stand-in.
const PLoader kScene0(P000Main, &buildZero, nullptr);
// Constructing the object is what registers the number; the tests then reach it through
// PLoader::getLoader or Loading::gotoScene. Objects of one file are constructed from top to
// bottom, so this one is registered before kScene1Again.
const PLoader kScene1(P001Wash, &build<1>, &noRequest);
const PLoader kScene2(P002Dress, &build<2>, &realPreload);
const PLoader kScene3(P003Prepare, &build<3>, &ownNotifications);
const PLoader kScene4(P004Picnic, &buildNull, &noRequest);
const PLoader kScene5(P005Health, &build<5>, &noRequest);
const PLoader kScene6(P006Toy, &build<6>, &noRequest);
const PLoader kScene7(P007Bath, &build<7>, &noRequest);
const PLoader kScene8(P008Bedroom, &build<8>, &noRequest);
const PLoader kScene9(P009Welcome, &buildNine, nullptr);
// A second registration of a number is not stored.
const PLoader kScene1Again(P001Wash, &buildOther, nullptr);

// The back-key switch of the toolbars, recorded on its way to them.
std::vector<bool> s_backKey;
// Passes the value on as well as recording it, so a test can check the order of the switches in
// s_backKey and the real effect on a toolbar.
void recordBackKey(bool on) {
    s_backKey.push_back(on);
    YKToolbar::setBackKeyEnabled(on);
}

class SceneChangeTest : public ltest::LayoutTest {
protected:
    // The loading state, the counters and the recorders are statics that outlive a test, so they
    // are put back here. A fatal failure in the base SetUp only leaves that function, hence the
    // check before going on. The direct call to YKToolbar bypasses the recorder, and s_backKey
    // starts empty.
    void SetUp() override {
        LayoutTest::SetUp();
        if (HasFatalFailure()) return;
        setDesign(1363, 768, int(eng::ResolutionPolicy::NO_BORDER));
        Loading::s_isLoading = false;
        Loading::s_loadingType = 2;
        Loading::noteShownScene(-1);
        Loading::setBackKeySwitch(&recordBackKey);
        YKToolbar::setBackKeyEnabled(true);
        s_backKey.clear();
        s_builds = 0;
        s_buildTime = s_preloadTime = 0;
        s_failZero = s_failNine = false;
        Common::sound.clearRecords();
        QDUtils::clearAllEffect();
        baseline = StandInLayer::s_live;
        eng::Scene* start = eng::Scene::create();
        eng::Node* marker = eng::Node::create();
        // The name lets the curtain test see whether the content of the start scene has been taken
        // out.
        marker->setName("startScene");
        start->addChild(marker);
        runSceneFrame(start);
    }
    // The preloader is given time to finish first, while the engine of the fixture still stands,
    // because its workers would otherwise run on into the teardown. The switch is taken back
    // before the base class ends, so later calls are not recorded.
    void TearDown() override {
        EXPECT_TRUE(settle()) << "the preloader still has work";
        Loading::setBackKeySwitch(nullptr);
        Common::sound.stopAll();
        Common::sound.clearRecords();
        LayoutTest::TearDown();
    }

    // Frames of virtual time, each with a short real pause so the preloader's workers move on; false when
    // done() did not hold within the limits.
    bool pumpFor(const std::function<bool()>& done, double virtualLimit = 10) {
        const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        double t = 0;
        // The condition is tested before a frame is run, so one that already holds costs no time.
        // A condition that is always false turns the call into a plain wait: with a limit of 0.2
        // it returns false after the first frame that brings t above 0.2 s.
        while (!done()) {
            if (t > virtualLimit || std::chrono::steady_clock::now() > realLimit) return false;
            testsupport::pumpFrames(1);
            // The GL fixture's own pool stands in for the frame's: drained each frame as the game's is.
            eng::PoolManager::getInstance()->getCurrentPool()->clear();
            t += testsupport::kFrameSeconds;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }
    // The limit of 30 s is virtual time; the 20 s of real time in pumpFor still apply and may end
    // the wait earlier.
    bool settle() {
        return pumpFor([] { return QDLayerJsonPreload::getInstance()->getTaskCount() == 0; }, 30);
    }
    static eng::Scene* running() { return eng::Director::getInstance()->getRunningScene(); }
    // Unlike runningStandIn this looks through a transition at the incoming scene, so it finds the
    // layer while the fade-in still runs. Tests that need the fade to be over also wait for a
    // begin time other than 0. During the second fade the incoming scene is the next one, and the
    // answer is null.
    static Loading* runningLoading() {
        eng::Scene* s = running();
        if (auto* t = dynamic_cast<eng::TransitionScene*>(s)) s = t->getInScene();
        if (!s) return nullptr;
        for (eng::Node* child : s->getChildren())
            if (auto* l = dynamic_cast<Loading*>(child)) return l;
        return nullptr;
    }
    static eng::FadeTransition* fade() { return dynamic_cast<eng::FadeTransition*>(running()); }

    // What one change went through, in virtual milliseconds.
    struct Timeline {
        // Zero means not seen yet. The polling in change() depends on it, as it fills a field only
        // while that field is still 0.
        int64_t request = 0, begin = 0, step = 0, build = 0, show = 0, done = 0;
        float fadeIn = 0, fadeOut = 0;
        StandInLayer* scene = nullptr;
    };
    // Runs one change to its end and samples it once per frame. The layer is retained because its
    // scene is replaced before the last reading. The returned scene pointer is not retained: it is
    // good while that scene runs, and null when the change did not finish.
    Timeline change(GameNumber n) {
        Timeline t;
        t.request = QDUtils::millisecond();
        Loading* layer = Loading::gotoScene(n, nullptr, false);
        EXPECT_NE(layer, nullptr);
        if (!layer) return t;
        layer->retain();
        EXPECT_TRUE(pumpFor([&] {
            // The director starts a replacement at its next frame.
            if (!t.begin && !t.fadeIn && fade()) t.fadeIn = fade()->getDuration();
            // The show is noted two lines below, so this can match in the next poll at the
            // earliest. By then the director has taken up the replacement, and the fade found is
            // the second one and not the first.
            if (t.show && !t.fadeOut && fade()) t.fadeOut = fade()->getDuration();
            if (!t.begin && layer->getBeginTime()) t.begin = layer->getBeginTime();
            if (!t.show && !Loading::s_isLoading) t.show = QDUtils::millisecond();
            return t.show != 0 && runningStandIn() != nullptr;
        }));
        t.done = QDUtils::millisecond();
        // A scene registered without a preload function writes no time, so for it this value says
        // nothing about the step.
        t.step = s_preloadTime;
        t.build = s_buildTime;
        t.scene = runningStandIn();
        layer->release();
        return t;
    }
    int baseline = 0;
};

// Tolerance of one frame, since the tests see an event only at a frame boundary: an expected 800
// ms passes from 783 to 817. Where two such roundings can add up, twice the value is allowed.
constexpr int64_t kFrameMs = 17;

// ---- the change per preload form ----
struct FormCase {
    const char* name;
    GameNumber n;
    int64_t buildAfterStep;  // -1: whenever the preloader is done
};
class ChangePerForm : public SceneChangeTest, public ::testing::WithParamInterface<FormCase> {};

// For noRequest, counted in ms from the request: the begin time comes at 800, step and build at
// 900. The build is 100 after the begin time and so under 500, which puts the show at 1300 and the
// end of the second fade at 2100.
TEST_P(ChangePerForm, FadesStepsBuildsAndShows) {
    const FormCase& c = GetParam();
    Timeline t = change(c.n);
    ASSERT_NE(t.scene, nullptr);
    EXPECT_EQ(t.scene->number(), c.n);
    EXPECT_FLOAT_EQ(t.fadeIn, 0.8f);
    EXPECT_FLOAT_EQ(t.fadeOut, 0.8f);
    // The begin time is the end of the fade-in, the step 0.1 s later.
    EXPECT_NEAR(double(t.begin - t.request), 800, kFrameMs);
    // P000Main is registered without a preload function, so no step time was recorded for it.
    if (c.n != P000Main) {
        EXPECT_NEAR(double(t.step - t.begin), 100, kFrameMs);
    }
    // The build: at the step, 2 s after it, or when the preloader finished.
    if (c.buildAfterStep >= 0) {
        // The step is worked out from the begin time and not read from t.step, so the check also
        // covers the scene that has no preload function.
        const int64_t step = t.begin + 100;
        EXPECT_NEAR(double(t.build - step), double(c.buildAfterStep), kFrameMs);
    } else {
        // How long the real preloader takes depends on its worker threads, so just the order is
        // checked here.
        EXPECT_GE(t.build, t.step);
    }
    // The show: 500 ms after the begin time, or right after a later build.
    if (t.build - t.begin < 500)
        EXPECT_NEAR(double(t.show - t.begin), 500, 2 * kFrameMs);
    else
        EXPECT_LE(t.show - t.build, 2 * kFrameMs);
    // The second fade ends with the new scene running, the back key on again.
    EXPECT_NEAR(double(t.done - t.show), 800, 2 * kFrameMs);
    EXPECT_EQ(s_builds, 1);
    // Comparing the whole list also catches a switch made twice: the key goes off once at the
    // request and on once at the show.
    EXPECT_EQ(s_backKey, (std::vector<bool>{false, true}));
    EXPECT_EQ(Loading::getShownSceneNumber(), int(c.n));
}

INSTANTIATE_TEST_SUITE_P(Forms, ChangePerForm,
                         ::testing::Values(FormCase{"none", P000Main, 0}, FormCase{"noRequest", P001Wash, 0},
                                           FormCase{"realPreloader", P002Dress, -1},
                                           FormCase{"ownTwoSeconds", P003Prepare, 0}),
                         [](const ::testing::TestParamInfo<FormCase>& i) {
                             // The names become part of the test names, so they have to be unique
                             // and without spaces or punctuation.
                             return std::string(i.param.name);
                         });

// ---- during a change ----
TEST_F(SceneChangeTest, UntilTheShowTouchesStopAtTheLoadingLayer) {
    int below = 0;
    auto* listener = eng::TouchListener::create();
    // Counts the touches that get past the layers of the scene. It holds a reference to a local
    // variable, so the listener has to be removed before the test returns; the dispatcher lives
    // on, and TearDown still runs frames.
    listener->onTouchBegan = [&below](eng::Touch*, eng::Event*) {
        ++below;
        return true;
    };
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);

    ASSERT_NE(Loading::gotoScene(P001Wash, nullptr, false), nullptr);
    EXPECT_TRUE(Loading::s_isLoading);
    EXPECT_EQ(s_backKey, (std::vector<bool>{false}));
    ASSERT_TRUE(pumpFor([] { return runningLoading() && runningLoading()->getBeginTime() != 0; }));
    // 0.2 s after the begin time lies between the step at 0.1 s, where the scene is built, and the
    // show at 0.5 s.
    pumpFor([] { return false; }, 0.2);
    // The loading scene is running, the next scene built and waiting: every tap ends at its layer.
    ASSERT_FALSE(fade());
    // Two points near opposite corners and one in the middle of the 1363 by 768 design, so a layer
    // that covers just part of the screen would let a tap through.
    for (const eng::Vec2& p : {eng::Vec2(10, 10), eng::Vec2(681, 384), eng::Vec2(1350, 760)})
        testsupport::input::tap(p);
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(Loading::s_isLoading);

    ASSERT_TRUE(pumpFor([] { return runningStandIn() != nullptr; }));
    EXPECT_FALSE(Loading::s_isLoading);
    EXPECT_EQ(s_backKey, (std::vector<bool>{false, true}));
    testsupport::input::tap(eng::Vec2(10, 10));
    EXPECT_EQ(below, 1) << "after the show touches go on as before";
    eng::Director::getInstance()->getEventDispatcher()->removeListener(listener);
}

TEST_F(SceneChangeTest, TheBackKeyOfAToolbarWaitsForTheShow) {
    int backs = 0;
    ASSERT_NE(Loading::gotoScene(P001Wash, nullptr, false), nullptr);
    ASSERT_TRUE(pumpFor([] { return runningLoading() && runningLoading()->getBeginTime() != 0; }));
    EXPECT_FALSE(YKToolbar::s_backKeyEnabled);
    // Both toolbars of this test count into the same variable. The final value of 1 therefore
    // shows that this one stayed silent during the change and that a single toolbar answered after
    // it.
    YKToolbar* onLoading = YKToolbar::createBackKey([&backs] { ++backs; });
    ASSERT_NE(onLoading, nullptr);
    runningLoading()->addChild(onLoading);
    testsupport::pumpFrames(1);
    testsupport::input::key(eng::KeyCode::KEY_BACK);
    EXPECT_EQ(backs, 0) << "the back key is off during the change";

    ASSERT_TRUE(pumpFor([] { return runningStandIn() != nullptr; }));
    EXPECT_TRUE(YKToolbar::s_backKeyEnabled);
    YKToolbar* onScene = YKToolbar::createBackKey([&backs] { ++backs; });
    runningStandIn()->addChild(onScene);
    pumpFor([] { return false; }, 1);  // past the keys' 800 ms debounce
    testsupport::input::key(eng::KeyCode::KEY_BACK);
    EXPECT_EQ(backs, 1) << "and works again after the show";
}

// ---- what the step leaves ----
std::set<std::string> expectedKeys(int n) {
    std::set<std::string> keys;
    for (SoundTemplate* row : ConfigDataTemplate<SoundTemplate>::Lis("Common")) keys.insert(row->key);
    char scope[8];
    // Pads the number to three digits: 7 gives P007, which with its end mark takes 5 of the 8
    // bytes.
    std::snprintf(scope, sizeof scope, "P%03i", n);
    for (SoundTemplate* row : ConfigDataTemplate<SoundTemplate>::Lis(scope)) keys.insert(row->key);
    // Indexed by scene number without a range check, so a new scene number in the tests needs an
    // entry here, even an empty one. Scene 7, for example, takes P005:5003 and P004:4003 from
    // other scopes.
    static const std::vector<std::vector<const char*>> extras = {{},
                                                                 {},
                                                                 {"P006:6001"},
                                                                 {"P006:6001"},
                                                                 {"P000:0004", "P005:5011"},
                                                                 {},
                                                                 {"P007:7003", "P005:5001"},
                                                                 {"P005:5003", "P004:4003"},
                                                                 {},
                                                                 {"P000:0004", "P008:8003", "P000:0007"}};
    for (const char* k : extras[size_t(n)]) keys.insert(k);
    return keys;
}

class StepLeaves : public SceneChangeTest, public ::testing::WithParamInterface<int> {};

// Plants left-overs of each kind, runs the change to just after its step and looks at what
// remains. The assertions while planting matter: without them a thing that was never there would
// pass as cleaned up.
TEST_P(StepLeaves, OnlyTheCommonTheScopeAndTheExtraRows) {
    const GameNumber n = GameNumber(GetParam());
    // Left-overs of the scene before: records, effects, a playing effect, music, a screenshot, unused
    // skeleton data and an unused texture.
    Common::sound.preloadOne("P007:7003");
    // The planted rows are not foreign to each scene under test: P007:7003 is one of the extras of
    // scene 6, so there it has to be present after the step.
    Common::sound.preloadOne("P008:8001");
    ASSERT_FALSE(ConfigDataTemplate<SoundTemplate>::Lis("P008").empty());
    const int music = QDUtils::playBackgroundMusic("sound/bg_music.mp3");
    const std::string effectFile = ConfigDataTemplate<SoundTemplate>::Lis("P008").front()->files;
    // The files of a row are joined by colons, and the first is enough here: a.mp3:b.mp3 gives
    // a.mp3. Without a colon find returns npos, and substr then takes the whole text.
    QDUtils::addEffect(effectFile.substr(0, effectFile.find(':')).c_str());
    const int effect = QDUtils::playEffectByIndex(int(QDUtils::s_effectVector.size()) - 1, true);
    ASSERT_NE(QDUtils::captureScreen(running(), false), nullptr);
    ASSERT_NE(QDSkeletonDataCache::getInstance()->addSkeletonData("samples/skeleton/toy.json",
                                                                  "samples/skeleton/toy.atlas"),
              nullptr);
    // The result is not retained, so the cache alone keeps the texture and it counts as unused at
    // the step.
    ASSERT_NE(eng::TextureCache::getInstance()->addImage("samples/images/star.png"), nullptr);

    Loading* layer = Loading::gotoScene(n, nullptr, false);
    ASSERT_NE(layer, nullptr);
    layer->retain();
    // Up to the frame after the step.
    ASSERT_TRUE(pumpFor([&] {
        // The wait ends about 117 ms after the begin time, well before the earliest show at 500
        // ms, so the state checked is that of the loading scene and not of the next one.
        return layer->getBeginTime() && QDUtils::millisecond() >= layer->getBeginTime() + 100 + kFrameMs;
    }));
    EXPECT_FALSE(QDUtils::isEffectPlaying(effect));
    EXPECT_TRUE(QDUtils::s_bgMusicIsPlaying) << "the music plays on";
    (void)music;
    EXPECT_EQ(QDUtils::getLastScreenShotTexture(), nullptr);
    EXPECT_EQ(QDSkeletonDataCache::getInstance()->getSkeletonData("samples/skeleton/toy.json"), nullptr);
    EXPECT_EQ(eng::TextureCache::getInstance()->getTextureForKey("samples/images/star.png"), nullptr);

    std::set<std::string> keys;
    for (const auto& r : Common::sound.records()) keys.insert(r.first);
    // Sets are compared whole, so a missing row fails as well as one too many.
    EXPECT_EQ(keys, expectedKeys(int(n)));
    // The registered effects are the files of those rows alone.
    std::set<std::string> files;
    // Collects the files of the loaded rows. Rows may share a file: a:b and b:c together give a, b
    // and c.
    for (const std::string& key : keys) {
        std::vector<std::string> parts;
        YKAudioControllerT<SoundTemplate>::split(ConfigDataTemplate<SoundTemplate>::Tem(key)->files, ":",
                                                 parts);
        files.insert(parts.begin(), parts.end());
    }
    // Turning the list into a set hides an effect registered twice;
    // AHundredChangesLeaveWhatTenLeave compares the length of the list itself.
    std::set<std::string> registered(QDUtils::s_effectVector.begin(), QDUtils::s_effectVector.end());
    EXPECT_EQ(registered, files);
    layer->release();
    // Lets the preloader finish and the show take place, so the change is not cut off in the
    // middle by the end of the test.
    settle();
    pumpFor([] { return !Loading::s_isLoading; });
    QDUtils::stopBackgroundMusic();
}

INSTANTIATE_TEST_SUITE_P(Scenes0To9, StepLeaves, ::testing::Range(0, 10));

TEST_F(SceneChangeTest, WithNothingPendingTheSceneIsBuiltBeforeItsSounds) {
    // Puts a record in beforehand. Without it a count of 0 at the build could simply mean that
    // there had been nothing to clear.
    Common::sound.preloadOne("P001:1001");
    change(P001Wash);
    EXPECT_EQ(s_recordsAtBuild, 0u) << "the records were cleared and the sounds not yet preloaded";
    EXPECT_FALSE(Common::sound.records().empty());
}

// ---- refused and repeated requests ----
TEST_F(SceneChangeTest, AnUnregisteredNumberChangesNothing) {
    eng::Scene* before = running();
    eng::LogCapture::clear();
    EXPECT_EQ(Loading::gotoScene(GameNumber(12), nullptr, false), nullptr);
    EXPECT_EQ(PLoader::getLoader(GameNumber(12)), nullptr);
    EXPECT_FALSE(Loading::s_isLoading);
    EXPECT_TRUE(s_backKey.empty()) << "the back key stays as it was";
    // Sixty frames are about one second, longer than the 0.8 s fade-in of a change that had been
    // started after all.
    testsupport::pumpFrames(60);
    EXPECT_EQ(running(), before);
    EXPECT_EQ(s_builds, 0);
}

TEST_F(SceneChangeTest, TheFirstRegistrationOfANumberWins) {
    const PLoader* one = PLoader::getLoader(P001Wash);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getGameNumber(), P001Wash);
    EXPECT_EQ(one->getCreateSceneSelector(), &build<1>);
    EXPECT_EQ(one->getAsyncLoadSceneSelector(), &noRequest);
    // Adds one more late registration at run time, after kScene1Again at start-up. The address of
    // the factory shows which registration answers, and it has to stay build<1>.
    PLoader late(P001Wash, &buildOther, nullptr);
    EXPECT_EQ(PLoader::getLoader(P001Wash)->getCreateSceneSelector(), &build<1>);
}

// No frame runs between the two requests, so the director has not yet started the first
// replacement when the second arrives. The first loading layer never reaches its step, which is
// why there is one build and not two.
TEST_F(SceneChangeTest, OfTwoRequestsInOneFrameTheLaterWins) {
    eng::EventDispatcher* d = eng::Director::getInstance()->getEventDispatcher();
    ASSERT_NE(Loading::gotoScene(P001Wash, nullptr, false), nullptr);
    ASSERT_NE(Loading::gotoScene(P005Health, nullptr, false), nullptr);
    ASSERT_TRUE(pumpFor([] { return runningStandIn() != nullptr; }));
    EXPECT_EQ(runningStandIn()->number(), P005Health);
    EXPECT_EQ(s_builds, 1);
    // About two seconds more, in which a step left over from the dropped change would show itself
    // by another build or another scene.
    testsupport::pumpFrames(120);
    EXPECT_EQ(runningStandIn()->number(), P005Health);
    EXPECT_EQ(StandInLayer::s_live, baseline + 1);
    EXPECT_FALSE(Loading::s_isLoading);
    // Nothing of the dropped change is left: a single change leaves as many listeners.
    const size_t listeners = d->getListenerCount();
    change(P005Health);
    EXPECT_EQ(d->getListenerCount(), listeners);
    EXPECT_EQ(StandInLayer::s_live, baseline + 1);
}

TEST_F(SceneChangeTest, ARequestDuringAChangeStartsANewChange) {
    ASSERT_NE(Loading::gotoScene(P003Prepare, nullptr, false), nullptr);
    ASSERT_TRUE(pumpFor([] { return runningLoading() && runningLoading()->getBeginTime() != 0; }));
    // 0.3 s after the begin time the older change has built its node at 0.1 s but not shown it, as
    // that takes until 0.5 s.
    pumpFor([] { return false; }, 0.3);
    EXPECT_NE(Loading::gotoScene(P001Wash, nullptr, false), nullptr);
    ASSERT_TRUE(pumpFor([] { return runningStandIn() != nullptr; }));
    EXPECT_EQ(runningStandIn()->number(), P001Wash);
    // The older change's node (built at its step) went with its layer; its 2 s completion comes to nobody.
    pumpFor([] { return false; }, 2.5);
    // One build for each change. The older completion is due about 1.8 s after the second request,
    // when the newer scene, built at about 0.9 s, is already fading in; it must not cause a third
    // build.
    EXPECT_EQ(s_builds, 2);
    EXPECT_EQ(StandInLayer::s_live, baseline + 1);
    EXPECT_EQ(runningStandIn()->number(), P001Wash);
}

struct Counts {
    size_t listeners, skeletons, textures, records, effects;
    int live;
    bool operator==(const Counts& o) const {
        return listeners == o.listeners && skeletons == o.skeletons && textures == o.textures &&
               records == o.records && effects == o.effects && live == o.live;
    }
};
// Lets a failed comparison print the numbers. It has to stay in the namespace of Counts, since
// gtest finds it through the type of its argument.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "listeners " << c.listeners << ", skeletons " << c.skeletons << ", textures " << c.textures
              << ", records " << c.records << ", effects " << c.effects << ", live " << c.live;
}

// The first ten changes fill the caches and the next ninety make up the hundred. Both runs have an
// even length and so end with P002Dress: the last i is 9 and then 89. With an odd length the
// counts would belong to different scenes and could not be compared.
TEST_F(SceneChangeTest, AHundredChangesLeaveWhatTenLeave) {
    auto changes = [this](int times) {
        for (int i = 0; i < times; ++i) change(i % 2 ? P002Dress : P001Wash);
        return Counts{eng::Director::getInstance()->getEventDispatcher()->getListenerCount(),
                      QDSkeletonDataCache::getInstance()->getEntryCount(),
                      eng::TextureCache::getInstance()->textureCount(),
                      Common::sound.records().size(),
                      QDUtils::s_effectVector.size(),
                      StandInLayer::s_live};
    };
    const Counts ten = changes(10);
    const Counts hundred = changes(90);
    EXPECT_EQ(ten, hundred);
}

// ---- faults ----
TEST_F(SceneChangeTest, TheSceneIsBuiltOnceAndLaterNotificationsAreIgnored) {
    Loading* layer = Loading::gotoScene(P001Wash, nullptr, false);
    ASSERT_NE(layer, nullptr);
    layer->retain();
    // Stops in the frame of the build, about 100 ms after the begin time, which leaves most of the
    // 500 ms wait for the notifications sent below.
    ASSERT_TRUE(pumpFor([] { return s_builds == 1; }));
    EXPECT_FALSE(layer->hasPreloadListeners());
    // Someone else's preload during the 500 ms wait.
    eng::EventDispatcher* d = eng::Director::getInstance()->getEventDispatcher();
    d->dispatchCustomEvent(QD_ASYNC_PRELOAD_START_NOTIFICATION);
    d->dispatchCustomEvent(QD_ASYNC_PRELOAD_COMPLETE_NOTIFICATION);
    ASSERT_TRUE(pumpFor([] { return runningStandIn() != nullptr; }));
    EXPECT_EQ(s_builds, 1);
    EXPECT_EQ(StandInLayer::s_live, baseline + 1);
    layer->release();
}

TEST_F(SceneChangeTest, AnothersPendingTaskDoesNotHangAChangeWithoutRequests) {
    Loading* layer = Loading::gotoScene(P001Wash, nullptr, false);
    ASSERT_NE(layer, nullptr);
    layer->retain();
    ASSERT_TRUE(pumpFor([&] { return layer->getBeginTime() != 0; }));
    // The step by hand, right after another's request (one layout, nothing nested) started.
    layer->stopAllActions();
    QDLayerJsonPreload::getInstance()->asyncPreload("samples/json/sample_nested.json", nullptr, nullptr);
    ASSERT_GT(QDLayerJsonPreload::getInstance()->getTaskCount(), 0);
    // The scheduled step was stopped above and is called here directly, with no frame in between,
    // so that it meets the pending task. Left to the schedule, the task might be finished before
    // the step came.
    layer->loadingStep();
    EXPECT_EQ(s_builds, 0) << "a task is still pending";
    EXPECT_TRUE(pumpFor([] { return runningStandIn() != nullptr; })) << "the change hangs";
    EXPECT_EQ(s_builds, 1);
    EXPECT_EQ(s_backKey, (std::vector<bool>{false, true}));
    layer->release();
}

TEST_F(SceneChangeTest, ALoadingLayerLeavingBeforeItsShowFreesItsBuiltNode) {
    ASSERT_NE(Loading::gotoScene(P001Wash, nullptr, false), nullptr);
    // Built at the step, waiting out the 500 ms.
    ASSERT_TRUE(pumpFor([] { return s_builds == 1; }));
    ASSERT_TRUE(Loading::s_isLoading);
    ASSERT_NE(runningLoading()->getNextSceneNode(), nullptr);
    EXPECT_EQ(StandInLayer::s_live, baseline + 1);
    // At this point the built node belongs to no scene and is known just to the waiting layer.
    // Replacing the scene takes that layer away, and the count has to fall back to the baseline.
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    pumpFor([] { return false; }, 1);
    EXPECT_EQ(StandInLayer::s_live, baseline) << "scene 1's node went with its loading layer";
}

TEST_F(SceneChangeTest, AChangeDuringTheWaitEndsInTheNewerScene) {
    ASSERT_NE(Loading::gotoScene(P001Wash, nullptr, false), nullptr);
    ASSERT_TRUE(pumpFor([] { return s_builds == 1; }));
    ASSERT_NE(Loading::gotoScene(P005Health, nullptr, false), nullptr);
    // The number is part of the condition, so a brief appearance of scene 1 would not end the
    // wait. The further second after it gives a late show of the older change time to appear.
    ASSERT_TRUE(pumpFor([] { return runningStandIn() && runningStandIn()->number() == P005Health; }));
    pumpFor([] { return false; }, 1);
    EXPECT_EQ(runningStandIn()->number(), P005Health);
    EXPECT_EQ(StandInLayer::s_live, baseline + 1);
}

struct NullCase {
    const char* name;
    GameNumber request;
    bool failZero, failNine;
    int shown;   // -1: none, the loading scene stays
    int builds;  // factory calls in all
};
class NullFactory : public SceneChangeTest, public ::testing::WithParamInterface<NullCase> {};

// Follows the chain of fallbacks from the requested scene to scene 0 and then to scene 9. The log
// line is looked for with the number requested and must come once, however many factories failed.
TEST_P(NullFactory, LogsAndFallsBackOnce) {
    const NullCase& c = GetParam();
    s_failZero = c.failZero;
    s_failNine = c.failNine;
    eng::LogCapture::clear();
    ASSERT_NE(Loading::gotoScene(c.request, nullptr, false), nullptr);
    // Running into the limit is a proper result here, as in one case no scene is expected. The 3 s
    // that follow would bring a further attempt to light in s_builds.
    const bool shown = pumpFor([] { return runningStandIn() != nullptr; }, 8);
    pumpFor([] { return false; }, 3);
    EXPECT_EQ(s_builds, c.builds);
    char line[64];
    std::snprintf(line, sizeof line, "scene %d could not be built", int(c.request));
    EXPECT_EQ(eng::LogCapture::count(line), 1u);
    EXPECT_FALSE(Loading::s_isLoading);
    if (c.shown < 0) {
        EXPECT_FALSE(shown);
        // With no scene to show, the loading scene keeps running, but the change counts as over:
        // the flag is down and the last switch of the back key was on.
        EXPECT_NE(runningLoading(), nullptr);
        EXPECT_EQ(s_backKey.back(), true) << "the back key works again";
    } else {
        ASSERT_TRUE(shown);
        EXPECT_EQ(int(runningStandIn()->number()), c.shown);
    }
}

// The build counts follow from the chain. ToZero calls 4 and 0, which is 2; ZeroFailsToNine calls
// 4, 0 and 9, which is 3; ZeroItselfToNine starts at 0 and goes to 9, which is 2; AllFailStays
// ends after 4, 0 and 9, again 3.
INSTANTIATE_TEST_SUITE_P(Cases, NullFactory,
                         ::testing::Values(NullCase{"ToZero", P004Picnic, false, false, 0, 2},
                                           NullCase{"ZeroFailsToNine", P004Picnic, true, false, 9, 3},
                                           NullCase{"ZeroItselfToNine", P000Main, true, false, 9, 2},
                                           NullCase{"AllFailStays", P004Picnic, true, true, -1, 3}),
                         [](const ::testing::TestParamInfo<NullCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- the forms not used by the game ----
TEST_F(SceneChangeTest, TypeOneFadesStraightToTheScene) {
    Loading::s_loadingType = 1;
    // Null does not mean refused with this type: there is no loading layer to return, yet the
    // change goes ahead, as the fade one frame later shows.
    EXPECT_EQ(Loading::gotoScene(P001Wash, nullptr, false), nullptr);
    EXPECT_FALSE(Loading::s_isLoading);
    testsupport::pumpFrames(1);
    ASSERT_NE(fade(), nullptr);
    EXPECT_FLOAT_EQ(fade()->getDuration(), 0.8f);
    ASSERT_TRUE(pumpFor([] { return runningStandIn() != nullptr; }, 2));
    EXPECT_EQ(runningLoading(), nullptr);
    Loading::s_loadingType = 2;
}

TEST_F(SceneChangeTest, TypeThreeDrawsACurtainOverTheRunningScene) {
    Loading::s_loadingType = 3;
    Loading* curtain = Loading::gotoScene(P001Wash, nullptr, false);
    ASSERT_NE(curtain, nullptr);
    // The curtain hangs in the running scene itself, so its tag finds it there at once, without
    // waiting for a frame.
    EXPECT_EQ(running()->getChildByTag(Loading::kCurtainTag), curtain);
    EXPECT_EQ(Loading::gotoPhase(P001Wash, nullptr, Loading::PhaseCurtainIn), nullptr)
        << "refused while loading";
    ASSERT_TRUE(pumpFor([] { return runningStandIn() != nullptr; }, 3));
    EXPECT_EQ(running()->getChildByName("startScene"), nullptr) << "the old content went";
    // The new content is in place before the curtain has gone, so the end of loading is a second
    // wait. The two frames after it leave time for the curtain to be taken out.
    ASSERT_TRUE(pumpFor([] { return !Loading::s_isLoading; }, 3));
    testsupport::pumpFrames(2);
    EXPECT_EQ(running()->getChildByTag(Loading::kCurtainTag), nullptr);
    Loading::s_loadingType = 2;
}

// ---- the loading scene and the next one, drawn ----
eng::Scene* runningScene() {
    return eng::Director::getInstance()->getRunningScene();
}
// Draws the running scene into a texture of the design size set in SetUp. It is cleared to opaque
// black first, so a pixel that nothing covers reads as black. The caller has to release the
// returned image; null means that the texture could not be made.
eng::Image* drawRunning() {
    eng::RenderTexture* rt = eng::RenderTexture::create(1363, 768);
    if (!rt) return nullptr;
    rt->beginWithClear(0, 0, 0, 1);
    runningScene()->visit();
    rt->end();
    return rt->newImage();
}
TEST_F(SceneChangeTest, PicturesOfTheLoadingSceneAndTheNextOne) {
    ASSERT_NE(Loading::gotoScene(P001Wash, nullptr, false), nullptr);
    ASSERT_TRUE(pumpFor([] { return runningLoading() && runningLoading()->getBeginTime() != 0; }));
    ASSERT_NE(runningLoading()->getLoadingLayout(), nullptr);
    // 0.25 s after the begin time the fade-in is over and the show, due at 0.5 s, has not begun,
    // so the picture holds the loading scene alone.
    pumpFor([] { return false; }, 0.25);
    ASSERT_FALSE(fade());
    eng::Image* loading = drawRunning();
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->saveToFile(std::string(CRADLE_PICTURE_DIR) + "/loading_scene.png"));
    // The layout's pink backdrop fills the screen; its turning icon stays in the middle (row 0 is the top).
    const eng::Color4B corner = testgl::imagePixel(loading, 20, 20);
    EXPECT_GT(corner.r, 200);
    EXPECT_GT(corner.b, 180);
    const eng::Color4B icon = testgl::imagePixel(loading, 681, 384);
    EXPECT_GT(icon.r, 200);
    EXPECT_LT(icon.g, 170) << "the icon's deeper pink";
    loading->release();

    ASSERT_TRUE(pumpFor([] { return runningStandIn() != nullptr; }));
    eng::Image* next = drawRunning();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->saveToFile(std::string(CRADLE_PICTURE_DIR) + "/next_scene.png"));
    // The same point that showed the backdrop before. Nearly black now means that nothing of the
    // loading scene is drawn any more.
    const eng::Color4B blank = testgl::imagePixel(next, 20, 20);
    EXPECT_LT(blank.r, 30) << "the stand-in has no backdrop";
    next->release();
}

}  // namespace

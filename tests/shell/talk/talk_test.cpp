// The mother's talk dialog over a pack layout: timing of mouth and end, the voice, skip, swallowed touches,
// the font by language, the blurred backdrop, the Java request, and the ends that must come without
// a backdrop, a mouth animation or a talk row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/audio/AudioEngine.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Image.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDSprite.h"
#include "host/jvm/JvmHost.h"
#include "shell/config/ConfigLanguageSetting.h"
#include "shell/config/Template.h"
#include "shell/talk/TalkDialogLayer.h"
#include "tests/shell/ShellGLFixture.h"
#include "tests/support/EngineTest.h"

using eng::Vec2;
using testsupport::pump;
using testsupport::pumpFrames;

namespace {

// Drives the talk dialog on a real scene by advancing time in chosen steps and checking what the
// dialog shows, plays and reports at each point. The environment starts the Java host once for the
// program, because the dialog sends it requests that the tests read back. The fixture then gives
// the tests a centred scene layout and a counter that the dialog's done callback raises. Most
// expected times follow one sum, 1.5 s plus 1.2 s for each mouth movement, and the callback comes
// a short fade after that.
class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(cradle::jvm::start()); }
};
::testing::Environment* const kJvm = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

// The counter is the tests' view of how a talk ended: 1 after a normal end or a skip, 0 when the
// dialog was taken away. Tests that open several dialogs reset it between them.
class Talk : public shelltest::ShellGLTest {
protected:
    void SetUp() override {
        shelltest::ShellGLTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be checked
        // here before the scene is used.
        if (IsSkipped()) return;
        cradle::jvm::resetSettings();
        // Requests are recorded across tests, so clearing them lets a test count exactly those its
        // own dialog sent.
        cradle::jvm::clearRequests();
        ConfigLanguageSetting::instance()->setCurLanguage(eng::LanguageType::ENGLISH);
        json = QDLayerJson::create("samples/json/sample_new.json");
        ASSERT_NE(json, nullptr);
        const eng::Size win = eng::Director::getInstance()->getWinSize();
        // The anchor point affects the position only when it is not ignored. With it at the
        // middle, the window centre set below becomes the layout's centre.
        json->setIgnoreAnchorPointForPosition(false);
        json->setAnchorPoint(Vec2(0.5f, 0.5f));
        json->setPosition(Vec2(win.width / 2, win.height / 2));
        scene->addChild(json);
        pumpFrames(1);
    }

    // The callback captures the fixture, so every dialog opened here raises the same counter.
    TalkDialogLayer* talk(GameNumber n) {
        return TalkDialogLayer::showAboveSceneJson(json, n, [this] { ++doneCount; });
    }
    // The id the sound controller last gave the key; -1 when it has none.
    static int effectOf(const std::string& key) {
        auto it = Common::sound.records().find(key);
        return it == Common::sound.records().end() ? -1 : it->second->effectId;
    }
    static bool sounding(const std::string& key) {
        // A key that has never been played has no id, and the audio engine is asked only about
        // real ones. An id alone does not prove sound, since it can outlast the playback, hence
        // the state check.
        int id = effectOf(key);
        return id != -1 && eng::AudioEngine::getState(id) == int(eng::AudioEngine::PLAYING);
    }
    // The centre of a node on screen.
    static Vec2 centreOf(eng::Node* n) {
        // The middle is taken in the node's own coordinates and then converted, so the parents'
        // position and scale are included and the result can be tapped directly.
        eng::Size s = n->getContentSize();
        return n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
    }

    QDLayerJson* json = nullptr;
    int doneCount = 0;
};

TEST_F(Talk, TheMouthMovesKTimesAndTheTalkEndsAfterIt) {
    // A one-second line for the table below; the game's rows give 3.0 and 2.0 s.
    Template::Tem("P001:1");
    // The key is what GameNumber(11) looks up. The row borrows the voice of P001, so only the
    // line's length differs from the game's data.
    ConfigDataTemplate<Template>::insert(new Template{"P011:1", "P001:1008", "One second.", 1.0f});
    struct Case {
        GameNumber n;
        int k;
        float end;
    };
    // The ends are 1.5 + 1.2 * k: 3 movements give 5.1 s, 2 give 3.9 s and 1 gives 2.7 s. The
    // mouth runs in whole movements, so a 1 s line still takes a full 1.2 s.
    const Case cases[] = {{P001Wash, 3, 5.1f}, {P003Prepare, 2, 3.9f}, {GameNumber(11), 1, 2.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.n));
        doneCount = 0;
        TalkDialogLayer* d = talk(c.n);
        ASSERT_NE(d, nullptr);
        // The dialog removes itself from the scene when it is done. This reference keeps it and
        // its mother skeleton valid for the checks after that, and is given back at the end of the
        // loop body.
        d->retain();
        EXPECT_EQ(d->getSpeakTimes(), c.k);
        EXPECT_NEAR(d->getTalkTime(), c.end, 1e-4);
        QDSkeletonAnimation* mother = d->getMother();
        ASSERT_NE(mother, nullptr);
        int mouths = 0;
        // A looping animation reports a completion for each loop, so counting them on track 0
        // gives the number of mouth movements played.
        mother->setCompleteListener([&](int track, int) {
            if (track == 0) ++mouths;
        });
        pump(0.25);
        EXPECT_EQ(mother->getPlayingAnimationName(0), "");
        pump(0.1);
        EXPECT_EQ(mother->getPlayingAnimationName(0), TalkDialogLayer::kSpeakAnimation);
        // A single movement is played without looping; two or more loop until the count is
        // reached.
        EXPECT_EQ(mother->isAnimationLoop(0), c.k >= 2);
        // 0.35 s have passed, so this stops 0.05 s before the end: for 5.1 s it pumps 4.7 s and
        // lands on 5.05 s. The next 0.1 s crosses the end.
        pump(c.end - 0.35 - 0.05);
        EXPECT_FALSE(d->isFinished());
        pump(0.1);
        EXPECT_TRUE(d->isFinished());
        EXPECT_EQ(mouths, c.k);
        EXPECT_EQ(doneCount, 0) << "done comes after the fade";
        pump(0.2);
        EXPECT_EQ(doneCount, 1);
        EXPECT_EQ(d->getParent(), nullptr) << "removed itself";
        // The listener holds a reference to the local counter, so it must go before this pass of
        // the loop ends.
        mother->setCompleteListener(nullptr);
        d->release();
        pump(1);
        EXPECT_EQ(doneCount, 1);
    }
}

TEST_F(Talk, TheVoiceStartsAThirdOfASecondAfterShowAndTheAdIsHidden) {
    TalkDialogLayer* d = talk(P001Wash);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getVoiceKey(), "P001:1008");
    EXPECT_EQ(d->getLabel()->getString(), "Little princess is awake. Let's clean her up.");
    int hides = 0;
    for (const cradle::jvm::Request& r : cradle::jvm::requests())
        if (r.call == "void" && r.action == 13 && r.text.empty()) ++hides;
    EXPECT_EQ(hides, 1);
    pump(0.25);
    EXPECT_FALSE(sounding("P001:1008"));
    pump(0.1);
    EXPECT_TRUE(sounding("P001:1008"));
}

TEST_F(Talk, SkipStopsTheVoiceAtOnceAndEndsOnce) {
    TalkDialogLayer* d = talk(P001Wash);
    ASSERT_NE(d, nullptr);
    pump(1);
    ASSERT_TRUE(sounding("P001:1008"));
    QDSprite* skip = d->getSkipButton();
    testsupport::input::tap(centreOf(skip));
    EXPECT_TRUE(d->isFinished());
    EXPECT_FALSE(sounding("P001:1008")) << "the voice stops at once";
    EXPECT_NE(effectOf("Common:button"), -1);
    EXPECT_FALSE(skip->isEnabled());
    pumpFrames(2);
    // The second tap falls within the fade, when the dialog may still be on screen, and must not
    // start another end.
    testsupport::input::tap(centreOf(skip));
    pump(0.25);
    EXPECT_EQ(doneCount, 1);
    // 6 s reaches past the 5.1 s at which the talk would have ended by itself.
    pump(6);
    EXPECT_EQ(doneCount, 1) << "the timer does not end it again";
}

TEST_F(Talk, LeavingTheStageStopsTheVoice) {
    TalkDialogLayer* d = talk(P005Health);
    ASSERT_NE(d, nullptr);
    pump(0.5);
    ASSERT_TRUE(sounding("P005:5008"));
    // The test holds no reference of its own, so the dialog must not be used after this call.
    d->removeFromParent();
    EXPECT_FALSE(sounding("P005:5008"));
    pump(6);
    EXPECT_EQ(doneCount, 0) << "a dialog taken away ends without its callback";
}

TEST_F(Talk, TouchesOnTheSceneAreSwallowedWhileTheDialogIsUp) {
    QDSprite* star = QDSprite::create("samples/images/star.png");
    ASSERT_NE(star, nullptr);
    star->setPosition(Vec2(600, 300));
    star->setClickAble(true);
    int clicks = 0;
    star->setOnClick([&](eng::Node*, QDTouchEvent*) { ++clicks; });
    scene->addChild(star, 5);
    pumpFrames(1);
    // This tap proves that the star reacts without a dialog; otherwise the unchanged count below
    // would show nothing.
    testsupport::input::tap(Vec2(600, 300));
    ASSERT_EQ(clicks, 1);

    ASSERT_NE(talk(P002Dress), nullptr);
    pumpFrames(1);
    testsupport::input::tap(Vec2(600, 300));
    pump(1);
    testsupport::input::tap(Vec2(600, 300));
    EXPECT_EQ(clicks, 0 + 1);
    pump(6);
    ASSERT_EQ(doneCount, 1);
    testsupport::input::tap(Vec2(600, 300));
    EXPECT_EQ(clicks, 2) << "the scene is touchable again";
}

TEST_F(Talk, TheFontFollowsTheLanguage) {
    struct Case {
        eng::LanguageType language;
        const char* ttf;
    };
    const Case cases[] = {{eng::LanguageType::ENGLISH, "fonts/Monotype Corsiva.TTF"},
                          {eng::LanguageType::CHINESE, ""},
                          {eng::LanguageType::FRENCH, "fonts/Monotype Corsiva.TTF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.language));
        ConfigLanguageSetting::instance()->setCurLanguage(c.language);
        TalkDialogLayer* d = talk(P001Wash);
        ASSERT_NE(d, nullptr);
        eng::Label* label = d->getLabel();
        EXPECT_EQ(label->getTTFConfig().fontFilePath, c.ttf);
        EXPECT_EQ(label->getSystemFontName(), "Consolas");
        EXPECT_FALSE(label->isLineBreakWithoutSpace());
        d->finishTalk();
        // Lets the fade finish, so that the next language starts without the previous dialog.
        pump(0.3);
    }
}

TEST_F(Talk, TheBackdropIsABlurredCopyOfTheLayout) {
    // Taken before the dialog opens, since the dialog draws over the layout. The caller owns the
    // image and releases it at the end.
    eng::Image* sharp = snapshot(json);
    ASSERT_NE(sharp, nullptr);
    TalkDialogLayer* d = talk(P001Wash);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(json->getPosition(), Vec2(1363 / 2.0f, 768 / 2.0f)) << "put back";
    ASSERT_NE(d->getBackdrop(), nullptr);
    auto* rt = dynamic_cast<eng::RenderTexture*>(d->getBackdrop()->getParent());
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getLocalZOrder(), 10);
    eng::Image* blurred = rt->newImage(true);
    ASSERT_NE(blurred, nullptr);
    // Same picture on the whole, softer at its edges.
    double sum = 0, changed = 0;
    long n = 0;
    for (int y = 0; y < 768; y += 3)
        for (int x = 0; x < 1363; x += 3, ++n) {
            eng::Color4B a = at(sharp, x, y), b = at(blurred, x, y);
            // The difference adds up four channels, so it runs from 0 to 1020. A mean below 12
            // therefore allows about 3 per channel.
            int diff = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a);
            sum += diff;
            if (diff > 8) ++changed;
        }
    EXPECT_LT(sum / n, 12.0) << "the same scene";
    EXPECT_GT(changed, 50) << "edges are softened";
    // The grid has 455 by 256 points, 116480 in all, so fewer than 29120 may differ noticeably.
    // The counter is a double, which keeps this from being an integer division.
    EXPECT_LT(changed / n, 0.25);
    sharp->release();
    blurred->release();
}

// ---------------------------------------------------------------- the talk always ends

TEST_F(Talk, ItEndsWithoutABackdropATalkRowOrAMouthAnimation) {
    // The counter is not reset before the next dialog, so the 1 expected there also shows that
    // this refused call did not run its callback.
    EXPECT_EQ(TalkDialogLayer::showAboveSceneJson(nullptr, P001Wash, [this] { ++doneCount; }), nullptr);
    EXPECT_GE(countLog("no scene layout"), 1);

    // No layout to blur: the end is timed on the dialog itself.
    TalkDialogLayer* bare = TalkDialogLayer::create();
    scene->addChild(bare, 50);
    bare->show(nullptr, P003Prepare, [this] { ++doneCount; });
    EXPECT_EQ(bare->getBackdrop(), nullptr);
    pump(3.9 + 0.3);
    EXPECT_EQ(doneCount, 1);

    // A number without a row: an empty line, no voice.
    doneCount = 0;
    TalkDialogLayer* none = talk(GameNumber(12));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getLabel()->getString(), "");
    EXPECT_EQ(none->getVoiceKey(), "");
    // With no line and no mouth movement only the fixed 1.5 s remain; the extra 0.3 s covers the
    // fade.
    pump(1.5 + 0.3);
    EXPECT_EQ(doneCount, 1);

    // finishTalk runs once.
    doneCount = 0;
    TalkDialogLayer* twice = talk(P001Wash);
    twice->finishTalk();
    twice->finishTalk();
    pump(0.5);
    EXPECT_EQ(doneCount, 1);
}

TEST_F(Talk, AMotherWithoutTheMouthAnimationEndsAfterTheLine) {
    // A mother skeleton that lacks the animation, found ahead of the pack.
    testsupport::TempDir over;
    const std::string dir = "game/skeleton/princess/";
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    const std::string sample = fu->getStringFromFile("samples/skeleton/sample.json");
    const std::string atlas = fu->getStringFromFile("samples/skeleton/sample.atlas");
    ASSERT_FALSE(sample.empty());
    ASSERT_TRUE(over.write(dir + "princess.json", sample));
    ASSERT_TRUE(over.write(dir + "princess.atlas", atlas));
    // The picture keeps its own name while the other two files are renamed, because an atlas
    // refers to its page image by file name.
    ASSERT_TRUE(over.write(dir + "sample.png", fu->getStringFromFile("samples/skeleton/sample.png")));
    // A princess skeleton cached by an earlier test would be reused, and the replacement files
    // would never be read.
    QDSkeletonDataCache::getInstance()->removeUnusedSkeletonData();
    std::vector<std::string> paths = fu->getSearchPaths();
    // Passing true puts the folder in front of the other search paths, so its files win over those
    // of the same name.
    fu->addSearchPath(over.path(), true);
    eng::LogCapture::clear();
    TalkDialogLayer* d = talk(P001Wash);
    // Restored right after the dialog has loaded its skeleton and before the assertions, as a
    // failed one leaves the test and would pass the changed paths on to later tests.
    fu->setSearchPaths(paths);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->getMother(), nullptr);
    EXPECT_EQ(d->getSpeakTimes(), 0);
    // Without mouth movements the line's own 3.0 s take the place of 1.2 * k.
    EXPECT_NEAR(d->getTalkTime(), 3.0 + 1.5, 1e-4);
    EXPECT_EQ(countLog("has no aniMumspeak"), 1);
    pump(4.5 + 0.3);
    EXPECT_EQ(doneCount, 1);
    // The dialog is gone by now, so the replacement skeleton can be dropped and later tests load
    // the real one.
    QDSkeletonDataCache::getInstance()->removeUnusedSkeletonData();
}

}  // namespace

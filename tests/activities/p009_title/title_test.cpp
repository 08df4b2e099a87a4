// The title scene: night light, toolbar by store, the rise of Play and the whole Play path.
#include <gtest/gtest.h>

#include "activities/p009_title/P009.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKToolbar.h"
#include "shell/scene/PLoader.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

// Each test builds the scene with show(), moves time on with kittest::pumpFrames, presses buttons
// with tap(), then reads node state, settings, requests or the captured log. Tests that depend on
// a store or device set it before show(), so the scene is built under that value.
class TitleTest : public kittest::KitTest {
protected:
    // A function that returns a value cannot use ASSERT_NE, so a failed creation is recorded here
    // and null is returned; callers must assert on the result before using it.
    P009* show() {
        startScene();
        auto* s = static_cast<P009*>(P009::createSceneNode(nullptr));
        EXPECT_NE(s, nullptr);
        if (s) scene->addChild(s);
        return s;
    }
    static QDSprite* play(P009* s) { return s->getSceneJson()->getSubSprite("play"); }
    // Calls the click handler directly instead of sending a touch, so the enabled check has to be
    // made here. A disabled node, or one without a handler, is silently skipped.
    static void tap(eng::Node* n) {
        auto* b = QDBase::convertToQDBase(n);
        if (b && b->isEnabled() && b->getOnClick()) b->getOnClick()(n, nullptr);
    }
};

TEST_F(TitleTest, RegistersAsSceneNine) {
    const PLoader* entry = PLoader::getLoader(P009Welcome);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCreateSceneSelector(), &P009::createSceneNode);
    EXPECT_EQ(entry->getAsyncLoadSceneSelector(), &P009::asyncLoadSceneResource);
}

TEST_F(TitleTest, NightLightCyclesEveryHalfSecond) {
    P009* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getNightLightFrame(), 5);
    std::vector<int> frames;
    kittest::pumpFrames(1, 0.05);  // the actions' first step
    // Each sample comes 5 x 0.1 = 0.5 s after the last. Six samples span 3 s, two full cycles, so
    // the wrap from 7 back to 5 is seen twice.
    for (int i = 0; i < 6; ++i) {
        kittest::pumpFrames(5, 0.1);
        frames.push_back(s->getNightLightFrame());
    }
    EXPECT_EQ(frames, (std::vector<int>{6, 7, 5, 6, 7, 5}));
    QDSprite* light = s->getSceneJson()->getSubSprite("nightLight");
    EXPECT_STREQ(light->getSpriteFileName(), "game/p009_welcome/05.png");
}

TEST_F(TitleTest, ToolbarByStoreName) {
    struct Case {
        const char* store;
        bool parents, info;
    };
    const Case cases[] = {
        {"GOOGLE_PLAY", true, true}, {"Huawei_InTouch", true, false}, {"China_Telecom", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        // The reset comes before setSetting so that it cannot undo this case's store.
        QDUtils::resetForTests();
        ASSERT_TRUE(cradle::jvm::setSetting("store", c.store));
        P009* s = show();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getToolbar()->getButtonByTag(P009::TAG_PARENTS) != nullptr, c.parents);
        EXPECT_EQ(s->getToolbar()->getButtonByTag(P009::TAG_INFO) != nullptr, c.info);
        // The music button starts as the placeholder and shows its playing picture at that picture's size.
        QDButton* music = s->getToolbar()->getButtonByTag(YKToolbar::TAG_MUSIC);
        ASSERT_NE(music, nullptr);
        EXPECT_STREQ(music->getSpriteFileName(), "button/uiButton015.png");
        EXPECT_EQ(music->getContentSize(), eng::Size(80, 80));
        scene->removeAllChildren();
    }
}

// The more-games button: placed by the platform (-1, -1) except on "iPhoneX", where the scene places it.
TEST_F(TitleTest, MoreGamesButtonByDeviceType) {
    for (const char* device : {"AndroidTablet", "iPhoneX"}) {
        SCOPED_TRACE(device);
        QDUtils::resetForTests();
        ASSERT_TRUE(cradle::jvm::setSetting("device", device));
        // Requests from the previous device must go first, or the count of exactly one below would
        // not hold.
        clearRequests();
        P009* s = show();
        ASSERT_NE(s, nullptr);
        kittest::pumpFrames(2, 0.05);
        std::vector<std::string> texts = requestTexts(19);
        ASSERT_EQ(texts.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test. The
        // trailing comma keeps a text such as "-1,-10," from matching.
        const bool placedByPlatform = texts[0].rfind("-1,-1,", 0) == 0;
        EXPECT_EQ(placedByPlatform, std::string(device) != "iPhoneX") << texts[0];
        scene->removeAllChildren();
    }
}

TEST_F(TitleTest, PlayOnlyAfterItHasRisenAndOnce) {
    P009* s = show();
    ASSERT_NE(s, nullptr);
    QDSprite* p = play(s);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->isEnabled());
    EXPECT_FLOAT_EQ(p->getPositionY(), p->getSavedPosition().y - 500);
    // 1 s after the entry, then 2.5 s, then a 1 s rise.
    kittest::pumpFrames(40, 0.1);
    // At 4.0 s the rise, which runs from 3.5 s to 4.5 s, is only half done; at 5.0 s it is over.
    EXPECT_FALSE(p->isEnabled());
    kittest::pumpFrames(10, 0.1);
    EXPECT_TRUE(p->isEnabled());
    EXPECT_NEAR(p->getPositionY(), p->getSavedPosition().y, 1);

    // GOOGLE_PLAY: no interstitial, so the first-play mark is never written.
    tap(p);
    EXPECT_FALSE(p->isEnabled());
    EXPECT_FALSE(s->isEnabled());
    // The default is true, so only a stored false could fail this.
    EXPECT_TRUE(eng::Settings::getInstance()->getBoolForKey("isFirstPlay", true));
    // Drops what the first tap logged, leaving only the second tap to be judged.
    eng::LogCapture::clear();
    tap(p);  // disabled: nothing
    EXPECT_FALSE(eng::LogCapture::contains("PBase"));
}

TEST_F(TitleTest, PlayAsksForTheInterstitialOffGooglePlay) {
    QDUtils::resetForTests();
    ASSERT_TRUE(cradle::jvm::setSetting("store", "Amazon"));
    P009* s = show();
    ASSERT_NE(s, nullptr);
    // 5 s takes play past its rise; before that it is disabled and tap() would do nothing.
    kittest::pumpFrames(50, 0.1);
    tap(play(s));
    // With a default of true, false can only come from a stored value.
    EXPECT_FALSE(eng::Settings::getInstance()->getBoolForKey("isFirstPlay", true));
}

TEST_F(TitleTest, PlayPathEndsInTheChangeToTheHouse) {
    P009* s = show();
    ASSERT_NE(s, nullptr);
    kittest::pumpFrames(50, 0.1);
    QDSprite* mask = s->getSceneJson()->getSubSprite("nightMask");
    QDSprite* day = s->getSceneJson()->getSubSprite("dayBg");
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(day->getOpacity(), 0);
    eng::LogCapture::clear();
    tap(play(s));
    // 1 s sink, 2 s day fade, the sleep animation (2 s), the quilt (1 s), 1 s: about 7 s.
    kittest::pumpFrames(35, 0.1);
    // 3.5 s after the tap the sink and the day fade (1 + 2 s) are over, but the sleep animation is
    // still running, so no scene change may have been requested yet.
    EXPECT_FALSE(mask->isVisible());
    EXPECT_EQ(day->getOpacity(), 255);
    EXPECT_EQ(eng::LogCapture::count("Loading: scene 0 is not registered"), 0u);
    kittest::pumpFrames(40, 0.1);
    // The loader's complaint serves as the sign that the change was requested, and the count shows
    // it happened once. By now 7.5 s have passed since the tap.
    EXPECT_EQ(eng::LogCapture::count("Loading: scene 0 is not registered"), 1u);
    QDSprite* quilt = s->getSceneJson()->getSubSprite("quilt");
    EXPECT_NEAR(quilt->getPositionY(), quilt->getSavedPosition().y - 70, 1);
}

}  // namespace

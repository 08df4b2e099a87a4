// The home scene: the part of the day and the windows by progress, the icons, the glints, the interstitials.
#include <gtest/gtest.h>

#include <set>

#include "activities/p000_home/P000.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/DataManager.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

class HomeTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        DataManager::sharedInstance()->resetForTests();
        P000::s_playedGames = -1;
    }
    P000* show() {
        startScene();
        auto* s = static_cast<P000*>(P000::createSceneNode(nullptr));
        EXPECT_NE(s, nullptr);
        if (s) scene->addChild(s);
        return s;
    }
    void leave() {
        scene->removeAllChildren();
        waitMs(16);
    }
    static void finish(int n) { DataManager::sharedInstance()->setGameFinished(GameNumber(n)); }
    static QDSprite* icon(P000* s, int n) {
        char name[16];
        snprintf(name, sizeof name, "icon_%02i", n);
        return s->getSceneJson()->getSubSprite(name);
    }
    static void tap(eng::Node* n) { QDBase::convertToQDBase(n)->getOnClick()(n, nullptr); }
};

TEST_F(HomeTest, FreshLaunchIsMorningWithWindowOneOpen) {
    P000* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getCurrentPart(), eDayTypeMorning);
    EXPECT_TRUE(s->getSceneJson()->getSubLayer("morning_layer")->isVisible());
    EXPECT_FALSE(s->getSceneJson()->getSubLayer("night_layer")->isVisible());
    EXPECT_EQ(s->getClosedWindows().size(), 7u);  // 2 to 8 glazed
    EXPECT_EQ(s->getPopupMenu() != nullptr, true);
    EXPECT_EQ(s->getAdBackdrop(), nullptr);
}

TEST_F(HomeTest, WindowsOpenOnceAsTheDayGoesOn) {
    finish(1);
    finish(2);
    P000* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getCurrentPart(), eDayTypeNoon);
    // Window 3 is opening: not a glint target; 2 (never shown as current here) and 4 to 8 are.
    EXPECT_EQ(s->getClosedWindows().size(), 6u);
    EXPECT_TRUE(DataManager::sharedInstance()->getMiniGameIsOpenedWindow(P003Prepare));
    leave();
    P000* again = show();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getClosedWindows().size(), 6u);  // 3 stays open, no panes
    leave();
    for (int n = 3; n <= 8; ++n) finish(n);
    P000* next = show();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getCurrentPart(), eDayTypeMorning);
}

TEST_F(HomeTest, IconsStartPlayableActivitiesAndPointAtThemOtherwise) {
    P000* s = show();
    ASSERT_NE(s, nullptr);
    eng::LogCapture::clear();
    // Not yet playable: the hint comes at icon 1, once within 1500 ms.
    tap(icon(s, 5));
    waitMs(1100);
    tap(icon(s, 6));
    int hints = 0;
    for (eng::Node* c : s->getChildren())
        if (auto* sp = dynamic_cast<QDSprite*>(c))
            hints += std::string(sp->getSpriteFileName()) == "game/p000_main/tap_here.png";
    EXPECT_EQ(hints, 1);
    // The same icon again within 1000 ms does nothing.
    tap(icon(s, 1));
    tap(icon(s, 1));
    // No wash activity in this program: the change is refused and the house stays usable.
    EXPECT_EQ(eng::LogCapture::count("Loading: scene 1 is not registered"), 1u);
    EXPECT_TRUE(s->isEnabled());
}

TEST_F(HomeTest, AtMostThreeGlintsNeverTwoOnAWindow) {
    P000* s = show();
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 5; ++i) s->playWindowLight(0);
    EXPECT_EQ(s->getGlintCount(), 3);
    std::set<QDLayer*> busy;
    for (QDLayer* l : s->getClosedWindows())
        if (!l->isEnabled()) busy.insert(l);
    EXPECT_EQ(busy.size(), 3u);
    kittest::pumpFrames(15, 0.1);
    EXPECT_EQ(s->getGlintCount(), 0);
}

TEST_F(HomeTest, GlintTravelsByTheGlintsHeight) {
    P000* s = show();
    ASSERT_NE(s, nullptr);
    s->playWindowLight(0);
    QDSprite* glint = nullptr;
    QDLayer* window = nullptr;
    for (QDLayer* l : s->getClosedWindows())
        for (eng::Node* c : l->getChildren())
            if (auto* sp = dynamic_cast<QDSprite*>(c))
                if (std::string(sp->getSpriteFileName()).find("glisten") != std::string::npos)
                    glint = sp, window = l;
    ASSERT_NE(glint, nullptr);
    glint->retain();
    const float width = window->getContentSize().width;
    kittest::pumpFrames(1, 0.01);
    kittest::pumpFrames(10, 0.1);
    // Its width would give width + glint width + 30; the sweep has always used the height.
    EXPECT_NEAR(glint->getPositionX(), width - (width + glint->getContentSize().height + 30), 0.5);
    glint->release();
}

TEST_F(HomeTest, InterstitialOnTheFourthEntryThenEveryThird) {
    std::vector<int> counts;
    for (int entry = 1; entry <= 10; ++entry) {
        show();
        counts.push_back(P000::s_playedGames);
        leave();
    }
    // 0 after an entry that asked for one.
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
}

}  // namespace

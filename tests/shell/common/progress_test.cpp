// Progress in the settings store and the scene-name table.
#include <gtest/gtest.h>

#include <string>

#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Settings.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/config/MessageTemplate.h"
#include "tests/shell/common/ShellTestEnv.h"

namespace {

// DataManager is a single object that outlives each case. The base set-up empties the settings
// store, and resetForTests() clears what the manager keeps in memory; a fresh launch needs both.
class Progress : public shelltest::ShellTest {
protected:
    void SetUp() override {
        shelltest::ShellTest::SetUp();
        dm = DataManager::sharedInstance();
        dm->resetForTests();
    }
    // A second launch: the store read again from disk, the in-memory state of a fresh start.
    void relaunch() {
        // Reading the store again drops whatever was not flushed, so only values that reached the
        // disk can pass the checks after a relaunch.
        eng::Settings::getInstance()->reload();
        dm->resetForTests();
    }
    // Goes up one by one because an activity is recorded only once its predecessor is finished;
    // jumping straight to upTo would record nothing from 2 on.
    void finishInOrder(int upTo) {
        for (int n = 1; n <= upTo; ++n) dm->setGameFinished(GameNumber(n));
    }
    DataManager* dm = nullptr;
};

TEST_F(Progress, FreshLaunchIsMorningWithActivityOneNext) {
    EXPECT_EQ(dm->getCurrentMiniGame(), 1);
    EXPECT_EQ(dm->getMainDayType(), eDayTypeMorning);
    for (int n = 0; n <= 9; ++n) EXPECT_FALSE(dm->isGameFinished(n)) << n;
    // State 3 is expected for an activity whose turn has come, 2 for one whose predecessor is not
    // finished yet.
    EXPECT_EQ(dm->getMiniGameState(P001Wash), 3);
    EXPECT_EQ(dm->getMiniGameState(P002Dress), 2);
}

TEST_F(Progress, ActivityAheadOfItsPredecessorIsNotRecordedButStillFlushes) {
    int flushes = eng::Settings::getInstance()->getFlushCount();
    dm->setGameFinished(P003Prepare);
    EXPECT_FALSE(dm->isGameFinished(3));
    EXPECT_EQ(dm->getCurrentMiniGame(), 1);
    // The store is flushed once even though the call recorded nothing, so a flush is no sign that
    // progress was made.
    EXPECT_EQ(eng::Settings::getInstance()->getFlushCount(), flushes + 1);
}

// Activities 0 and 1 have no predecessor to wait for. Finishing 0 leaves 1 as the next one, and
// finishing 1 moves on to 2 and opens it.
TEST_F(Progress, NumbersBelowTwoAlwaysRecord) {
    dm->setGameFinished(P000Main);
    EXPECT_TRUE(dm->isGameFinished(0));
    EXPECT_EQ(dm->getCurrentMiniGame(), 1);
    dm->setGameFinished(P001Wash);
    EXPECT_TRUE(dm->isGameFinished(1));
    EXPECT_EQ(dm->getCurrentMiniGame(), 2);
    EXPECT_EQ(dm->getMiniGameState(P002Dress), 3);
}

TEST_F(Progress, DayTypeFollowsTheNextActivityAndWrapsAfterEight) {
    struct Case {
        int finishedUpTo;
        int next;
        _eDayType day;
    };
    // The next activity is the finished one plus 1, and 8 leads back to 1. The time of day belongs
    // to that next activity: after 4 comes 5, which is dusk, and after 8 comes 1, which is morning
    // again.
    const Case cases[] = {
        {1, 2, eDayTypeMorning}, {2, 3, eDayTypeNoon}, {4, 5, eDayTypeDusk},
        {6, 7, eDayTypeNight},   {7, 8, eDayTypeNight}, {8, 1, eDayTypeMorning},
    };
    for (const Case& k : cases) {
        // The finished flags live in the settings and the current activity in the manager, so both
        // are reset or the previous row would leak into this one.
        eng::Settings::getInstance()->resetAll();
        dm->resetForTests();
        finishInOrder(k.finishedUpTo);
        EXPECT_EQ(dm->getCurrentMiniGame(), k.next) << k.finishedUpTo;
        EXPECT_EQ(dm->getMainDayType(), k.day) << k.finishedUpTo;
    }
}

TEST_F(Progress, FinishedFlagsAndWindowsSurviveARelaunchTheCurrentGameDoesNot) {
    finishInOrder(3);
    dm->setMiniGameWindowOpend(P002Dress);
    // Read directly from the store to fix the key names, a prefix plus the activity's number:
    // changing them would lose the progress already saved on a device.
    EXPECT_TRUE(eng::Settings::getInstance()->getBoolForKey("minigame_3"));
    EXPECT_TRUE(eng::Settings::getInstance()->getBoolForKey("mini_window_2"));

    relaunch();
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(dm->isGameFinished(n)) << n;
    EXPECT_FALSE(dm->isGameFinished(4));
    EXPECT_TRUE(dm->getMiniGameIsOpenedWindow(P002Dress));
    EXPECT_FALSE(dm->getMiniGameIsOpenedWindow(P003Prepare));
    // The current activity is kept in memory only, so it is 1 again although 1 to 3 are finished.
    EXPECT_EQ(dm->getCurrentMiniGame(), 1);
    // The state comes from the stored flags instead: 3 is finished, so 4 is open even though the
    // current activity is 1.
    EXPECT_EQ(dm->getMiniGameState(P004Picnic), 3);
}

TEST_F(Progress, WindowsOfTheFirstActivitiesCountAsOpened) {
    // Activities 0 and 1 count as opened with an empty store; from 2 on the window must have been
    // recorded.
    EXPECT_TRUE(dm->getMiniGameIsOpenedWindow(P000Main));
    EXPECT_TRUE(dm->getMiniGameIsOpenedWindow(P001Wash));
    EXPECT_FALSE(dm->getMiniGameIsOpenedWindow(P002Dress));
    int flushes = eng::Settings::getInstance()->getFlushCount();
    dm->setMiniGameWindowOpend(P002Dress);
    EXPECT_EQ(eng::Settings::getInstance()->getFlushCount(), flushes + 1);
    EXPECT_TRUE(dm->getMiniGameIsOpenedWindow(P002Dress));
}

TEST(GameNames, TableAndFallbacks) {
    const char* const names[] = {"P000Main",  "P001Wash", "P002Dress", "P003Prepare", "P004Picnic",
                                 "P005Health", "P006Toy",  "P007Bath",  "P008Bedroom", "P009Welcome"};
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(Common::getGameName(GameNumber(n)), names[n]);
        EXPECT_EQ(Common::getGameNumber(names[n]), GameNumber(n));
    }
    EXPECT_EQ(Common::s_gameNamesMap.size(), 10u);
    struct Case {
        int n;
        const char* name;
    };
    // The number is padded to at least three digits and never cut: 12 gives "P012", 1234 gives
    // "P1234".
    const Case outside[] = {{12, "P012"}, {10, "P010"}, {123, "P123"}, {1234, "P1234"}};
    for (const Case& k : outside) EXPECT_EQ(Common::getGameName(GameNumber(k.n)), k.name);
    // Names outside the table: the number after the first character.
    EXPECT_EQ(Common::getGameNumber("P012"), GameNumber(12));
    // The first character is skipped whatever it is, so "X7" gives 7; text without a number after
    // it, or no text at all, gives 0.
    EXPECT_EQ(Common::getGameNumber("X7"), GameNumber(7));
    EXPECT_EQ(Common::getGameNumber("Pabc"), GameNumber(0));
    EXPECT_EQ(Common::getGameNumber(""), GameNumber(0));
}

// Adds nothing to the shell fixture; it only gives the case a suite name of its own.
class AuditLabel : public shelltest::ShellTest {};

TEST_F(AuditLabel, ThreeRedLinesAboveTheVisibleBottom) {
    eng::Node* parent = eng::Node::create();
    Common::showChinaAuditLabel(parent, eng::Vec2(5, -4));
    // Has to be an assertion that ends the case, because the loop below indexes three children.
    ASSERT_EQ(parent->getChildrenCount(), 3u);
    struct Want {
        const char* key;
        float dy, size;
    };
    // Heights above the visible bottom, before the caller's offset is added. With the offset (5,
    // -4) the title stands 100 - 4 = 96 above it.
    const Want want[] = {{"chinaAudit:title", 100, 26}, {"chinaAudit:message001", 60, 22},
                         {"chinaAudit:message002", 30, 22}};
    eng::Director* d = eng::Director::getInstance();
    for (size_t i = 0; i < 3; ++i) {
        auto* label = dynamic_cast<eng::Label*>(parent->getChildren()[i]);
        ASSERT_NE(label, nullptr) << i;
        EXPECT_EQ(label->getString(), ConfigDataTemplate<MessageTemplate>::TemOrEmpty(want[i].key).text);
        // A missing row would give an empty text on both sides of the comparison above, which
        // would then pass; this check rules that out.
        EXPECT_FALSE(label->getString().empty());
        EXPECT_FLOAT_EQ(label->getPositionX(), d->getWinSize().width / 2 + 5);
        EXPECT_FLOAT_EQ(label->getPositionY(), d->getVisibleOrigin().y + want[i].dy - 4);
        EXPECT_FLOAT_EQ(label->getSystemFontSize(), want[i].size);
        EXPECT_EQ(label->getLocalZOrder(), 1000);
        const eng::Color4B c = label->getTextColor();
        // The casts make a failure print numbers and not characters.
        EXPECT_EQ(int(c.r), 125);
        EXPECT_EQ(int(c.g), 0);
        EXPECT_EQ(int(c.b), 0);
        EXPECT_EQ(int(c.a), 255);
    }
    Common::showChinaAuditLabel(nullptr, eng::Vec2(0, 0));  // no parent: nothing, no crash
}

}  // namespace

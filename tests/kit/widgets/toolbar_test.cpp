// Toolbar and popup menu: back and menu keys through the real dispatcher, the music button, the fly-out
// geometry and the auto-close touch, frame by frame on the virtual clock.
#include <gtest/gtest.h>

#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Settings.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDLayer.h"
#include "kit/widgets/YKPopupMenu.h"
#include "kit/widgets/YKToolbar.h"
#include "tests/kit/widgets/KitFixture.h"

using eng::KeyCode;
using eng::Vec2;

namespace kittest {
namespace {

class ToolbarTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startScene();
    }
    // A toolbar in the scene at z whose every click is logged as "<name> <tag>".
    YKToolbar* toolbar(const std::string& name, int z = 0) {
        YKToolbar* t = YKToolbar::create([this, name](eng::Node* n, QDTouchEvent*) {
            log.push_back(name + " " + std::to_string(n ? n->getTag() : -1));
        });
        scene->addChild(t, z);
        return t;
    }
    static void backKey() { input::key(KeyCode::KEY_BACK); }
};

// Each row: the gap to the second back key, and whether it acts.
TEST_F(ToolbarTest, BackKeysWithinTheSharedDebounceAreRefused) {
    struct Row {
        int gapMs;
        bool acts;
    } rows[] = {{500, false}, {800, false}, {801, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gapMs);
        log.clear();
        waitMs(1000);
        YKToolbar* t = toolbar("t");
        t->addButton("button/home.png", 100, 100, 3103);
        backKey();
        waitMs(row.gapMs);
        backKey();
        EXPECT_EQ(log, (row.acts ? std::vector<std::string>{"t 3103", "t 3103"} : std::vector<std::string>{"t 3103"}));
        t->removeFromParent();
    }
    // Across two toolbars: the front one took the key, the one behind is refused within the debounce even
    // though it would press its own button.
    log.clear();
    waitMs(1000);
    YKToolbar* back = toolbar("back", 0);
    back->addButton("button/home.png", 100, 100, 3103);
    YKToolbar* front = toolbar("front", 10);
    front->addButton("button/home.png", 100, 100, 3103);
    backKey();
    EXPECT_EQ(log, std::vector<std::string>{"front 3103"});
    front->setVisible(false);
    waitMs(500);
    backKey();
    EXPECT_EQ(log, std::vector<std::string>{"front 3103"});
    waitMs(301);
    backKey();
    EXPECT_EQ(log, (std::vector<std::string>{"front 3103", "back 3103"}));
}

TEST_F(ToolbarTest, TheFirstKeyIsAcceptedAtAnyClockAndTheSwitchStopsOnlyTheBackKey) {
    // The virtual clock starts near 0: the first key acts though "0 ms" passed since the initial time.
    YKToolbar* t = toolbar("t");
    t->addButton("button/home.png", 100, 100, 3103);
    YKToolbar::setBackKeyEnabled(false);
    backKey();
    EXPECT_TRUE(log.empty());
    input::key(KeyCode::KEY_MENU);
    EXPECT_EQ(requestTexts(16), std::vector<std::string>{""});
    YKToolbar::setBackKeyEnabled(true);
    backKey();
    EXPECT_EQ(log, std::vector<std::string>{"t 3103"});
}

TEST_F(ToolbarTest, MenuKeyHasItsOwnDebounceAndSendsActionSixteen) {
    toolbar("t");
    waitMs(5);
    input::key(KeyCode::KEY_MENU);
    waitMs(800);
    input::key(KeyCode::KEY_MENU);
    waitMs(1);
    input::key(KeyCode::KEY_MENU);
    // A back key between does not touch the menu key's time.
    EXPECT_EQ(requestTexts(16), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(ToolbarTest, InvisibleAncestorSilencesAToolbarAndTheOneBehindActs) {
    YKToolbar* back = toolbar("back", 0);
    back->addButton("button/home.png", 100, 100, 3103);
    QDLayer* holder = QDLayer::create();
    scene->addChild(holder, 10);
    YKToolbar* front = YKToolbar::create([this](eng::Node*, QDTouchEvent*) { log.push_back("front"); });
    front->addButton("button/home.png", 100, 100, 3103);
    holder->addChild(front);
    holder->setVisible(false);
    backKey();
    EXPECT_EQ(log, std::vector<std::string>{"back 3103"});
}

TEST_F(ToolbarTest, BackKeyPrefersThreeOneOhThreeThenThreeOneOhFiveThenThreeOneOhFour) {
    struct Row {
        std::vector<int> tags;
        int pressed;
    } rows[] = {{{3104, 3105, 3103}, 3103}, {{3104, 3105}, 3105}, {{3104}, 3104}};
    for (const Row& row : rows) {
        log.clear();
        waitMs(1000);
        YKToolbar* t = toolbar("t");
        for (int tag : row.tags) t->addButton("button/home.png", 100, 100, tag);
        backKey();
        EXPECT_EQ(log, std::vector<std::string>{"t " + std::to_string(row.pressed)});
        t->removeFromParent();
    }
    // Only direct children count.
    log.clear();
    waitMs(1000);
    YKToolbar* t = toolbar("t");
    QDLayer* inner = QDLayer::create();
    t->addChild(inner);
    QDButton* deep = QDButton::create("button/home.png");
    deep->setTag(3103);
    inner->addChild(deep);
    EXPECT_EQ(t->getButtonByTag(3103), nullptr);
    backKey();
    EXPECT_TRUE(log.empty());
}

TEST_F(ToolbarTest, PlainToolbarSkipsItsHiddenButtonButRunsItsCallback) {
    YKToolbar* t = toolbar("t");
    t->addButton("button/home.png", 100, 100, 3103)->setVisible(false);
    t->setOnBackKey([this] { log.push_back("callback"); });
    backKey();
    EXPECT_EQ(log, std::vector<std::string>{"callback"});
    // A disabled button is not pressed either.
    log.clear();
    waitMs(801);
    t->getButtonByTag(3103)->setVisible(true);
    t->getButtonByTag(3103)->setEnabled(false, true);
    backKey();
    EXPECT_EQ(log, std::vector<std::string>{"callback"});
}

TEST_F(ToolbarTest, PopupPressesItsHiddenHomeButtonAndStaysClosed) {
    YKPopupMenu* m = YKPopupMenu::create([this](eng::Node* n, QDTouchEvent*) { log.push_back(std::to_string(n->getTag())); });
    m->setMainButton("button/menu.png", 100, 100);
    m->addVerticalButton("button/home.png", 3103);
    scene->addChild(m);
    pumpFrames(1);
    ASSERT_FALSE(m->getButtonByTag(3103)->isVisible());
    backKey();
    EXPECT_EQ(log, std::vector<std::string>{"3103"});
    EXPECT_FALSE(m->isOpened());
}

TEST_F(ToolbarTest, EveryBackKeyHandlerAcceptsANullEvent) {
    YKToolbar* t = toolbar("t");
    QDButton* b = t->addButton("button/home.png", 100, 100, 3103);
    t->onKeyReleased(KeyCode::KEY_BACK, nullptr);
    t->onMenuButtonClick(b, nullptr);
    t->onMenuButtonClick(nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"t 3103", "t 3103", "t -1"}));
}

TEST_F(ToolbarTest, MusicButtonMutesBothAndUnmutesBothWhateverTheEffectsWere) {
    YKToolbar* t = toolbar("t");
    QDButton* music = t->addButton("button/music_def_on.png", 300, 300, 3102);
    pumpFrames(1);
    input::tap({300, 300});
    EXPECT_TRUE(QDUtils::getIsBGMusicMute());
    EXPECT_TRUE(QDUtils::getIsEffectMute());
    EXPECT_EQ(std::string(music->getSpriteFileName()), "button/music_def_off.png");
    EXPECT_EQ(log, std::vector<std::string>{"t 3102"});
    // Both saved.
    eng::Settings::getInstance()->reload();
    EXPECT_EQ(eng::Settings::getInstance()->getIntegerForKey("isBGMusicMute", 0), 1);
    EXPECT_TRUE(QDUtils::getIsEffectMute());
    // Effects unmuted by hand meanwhile: the next tap still unmutes both (effects follow the music).
    QDUtils::setIsEffectMute(false);
    pump(1);
    input::tap({300, 300});
    EXPECT_FALSE(QDUtils::getIsBGMusicMute());
    EXPECT_FALSE(QDUtils::getIsEffectMute());
    EXPECT_EQ(std::string(music->getSpriteFileName()), "button/music_def_on.png");
}

// ---------------------------------------------------------------- popup menu

class PopupTest : public ToolbarTest {
protected:
    YKPopupMenu* menu(const Vec2& mainAt) {
        YKPopupMenu* m = YKPopupMenu::create([this](eng::Node* n, QDTouchEvent* e) {
            log.push_back(std::to_string(n ? n->getTag() : -1) + (e ? " touch" : " code"));
        });
        m->setMainButton("button/menu.png", mainAt.x, mainAt.y);
        m->addHorizontalButton("button/home.png", 11);
        m->addHorizontalButton("button/rate.png", 12);
        m->addVerticalButton("button/camera.png", 21);
        m->addFixedVerticalButton("button/moregame.png", 22);
        m->addFixedVerticalButton("button/rate.png", 23);
        scene->addChild(m);
        pumpFrames(1);
        return m;
    }
};

TEST_F(PopupTest, EachQuarterOpensTowardsTheMiddle) {
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    const float step = 10 + 100;  // space + main size
    struct Row {
        Vec2 main;
        float dx, dy;
    } rows[] = {{{100, 100}, step, step},
                {{win.width - 100, 100}, -step, step},
                {{100, win.height - 100}, step, -step},
                {{win.width - 100, win.height - 100}, -step, -step}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.main.x << "," << row.main.y);
        YKPopupMenu* m = menu(row.main);
        m->openMenu(false);
        QDButton* h2 = m->getButtonByTag(12);
        QDButton* v1 = m->getButtonByTag(21);
        QDButton* v3 = m->getButtonByTag(23);
        EXPECT_TRUE(h2->isVisible());
        ASSERT_NE(h2->getActionByTag(YKPopupMenu::TAG_MOVE_ACTION), nullptr);
        EXPECT_FLOAT_EQ(static_cast<eng::FiniteTimeAction*>(h2->getActionByTag(YKPopupMenu::TAG_MOVE_ACTION))->getDuration(), 0.2f);
        EXPECT_EQ(std::string(static_cast<QDButton*>(m->getButtonByTag(3101))->getSpriteFileName()),
                  "button/menu_opened.png");
        pump(0.25);
        EXPECT_EQ(h2->getPosition(), row.main + Vec2(2 * row.dx, 0));
        EXPECT_EQ(v1->getPosition(), row.main + Vec2(0, row.dy));
        EXPECT_EQ(v3->getPosition(), row.main + Vec2(0, 3 * row.dy));
        // Animated close: the fixed ones stay out at one and two steps, the others fly back and hide.
        m->closeMenu(false, false);
        EXPECT_EQ(std::string(static_cast<QDButton*>(m->getButtonByTag(3101))->getSpriteFileName()), "button/menu.png");
        pump(0.25);
        EXPECT_FALSE(h2->isVisible());
        EXPECT_EQ(h2->getPosition(), row.main);
        EXPECT_FALSE(v1->isVisible());
        EXPECT_TRUE(m->getButtonByTag(22)->isVisible());
        EXPECT_EQ(m->getButtonByTag(22)->getPosition(), row.main + Vec2(0, row.dy));
        EXPECT_EQ(v3->getPosition(), row.main + Vec2(0, 2 * row.dy));
        m->removeFromParent();
    }
}

TEST_F(PopupTest, ImmediateCloseStacksTheButtonsBelowTheMain) {
    YKPopupMenu* m = menu({100, 100});
    m->getButtonByTag(3101)->setLocalZOrder(50);
    m->openMenu(false);
    pump(0.3);
    m->closeMenu(false, true);
    EXPECT_EQ(m->getButtonByTag(11)->getLocalZOrder(), 49);
    EXPECT_EQ(m->getButtonByTag(12)->getLocalZOrder(), 48);
    EXPECT_EQ(m->getButtonByTag(21)->getLocalZOrder(), 49);
    EXPECT_EQ(m->getButtonByTag(23)->getLocalZOrder(), 47);
    EXPECT_EQ(m->getButtonByTag(23)->getPosition(), Vec2(100, 100 + 2 * 110));
    EXPECT_FALSE(m->getButtonByTag(21)->isVisible());
}

TEST_F(PopupTest, MainButtonTogglesAndTheClickReachesTheCallback) {
    YKPopupMenu* m = menu({100, 100});
    input::tap({100, 100});
    EXPECT_TRUE(m->isOpened());
    pump(1);
    input::tap({100, 100});
    EXPECT_FALSE(m->isOpened());
    EXPECT_EQ(log, (std::vector<std::string>{"3101 touch", "3101 touch"}));
}

TEST_F(PopupTest, AutoCloseClosesAnOpenMenuOnAnyTouchAndTheTouchGoesOn) {
    QDLayer* below = QDLayer::create();
    below->setContentSize(eng::Director::getInstance()->getWinSize());
    below->setClickAble(true);
    below->setOnClick([this](eng::Node*, QDTouchEvent*) { log.push_back("below"); });
    scene->addChild(below, -1);
    YKPopupMenu* m = menu({100, 100});
    m->setAutoCloseMenu(true);
    // Closed: nothing happens, no callback.
    input::tap({700, 400});
    EXPECT_EQ(log, std::vector<std::string>{"below"});
    EXPECT_FALSE(m->isOpened());
    m->openMenu(false);
    pump(1);
    log.clear();
    input::tap({700, 400});
    EXPECT_FALSE(m->isOpened());
    EXPECT_EQ(log, (std::vector<std::string>{"3101 code", "below"}));
}

TEST_F(PopupTest, RemoveItemOpenWaitsForTheCloseAndClosedGoesAtOnce) {
    YKPopupMenu* m = menu({100, 100});
    m->removeItem(11);
    EXPECT_EQ(m->getButtonByTag(11), nullptr);
    EXPECT_EQ(m->getHorizontalButtonCount(), 1);
    m->openMenu(false);
    pump(1);
    log.clear();
    m->removeItem(22);
    EXPECT_FALSE(m->isOpened());
    EXPECT_EQ(log, std::vector<std::string>{"3101 code"});
    EXPECT_EQ(m->getVerticalButtonCount(), 2);
    pump(0.45);
    EXPECT_NE(m->getButtonByTag(22), nullptr);
    pump(0.1);
    EXPECT_EQ(m->getButtonByTag(22), nullptr);
    // The remaining fixed button now stands at one step.
    m->closeMenu(false, true);
    EXPECT_EQ(m->getButtonByTag(23)->getPosition(), Vec2(100, 210));
}

}  // namespace
}  // namespace kittest

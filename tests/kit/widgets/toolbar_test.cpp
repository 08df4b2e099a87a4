// Toolbar and popup menu: back and menu keys through the real dispatcher, the music button, the fly-out
// geometry and the auto-close touch, frame by frame on the virtual clock.
#include <gtest/gtest.h>

#include <functional>

#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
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

// Checks how toolbars and popup menus answer keys and taps. The tests build widgets in a running
// scene, let the callbacks append to the shared log, then send input or call handlers directly and
// compare the log, the widget state and the requests sent. PopupTest extends this fixture with a
// ready-made menu, so its tests can rely on one known set of tags and positions. A scene is
// started only once the base set-up has neither skipped nor failed.
class ToolbarTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startScene();
    }
    // A toolbar in the scene at z whose every click is logged as "<name> <tag>".
    YKToolbar* toolbar(const std::string& name, int z = 0) {
        // The callback outlives this call, so it holds its own copy of the name; a reference to
        // the parameter would dangle by the first click.
        YKToolbar* t = YKToolbar::create([this, name](eng::Node* n, QDTouchEvent*) {
            log.push_back(name + " " + std::to_string(n ? n->getTag() : -1));
        });
        scene->addChild(t, z);
        return t;
    }
};

// Keys through the real dispatcher. Each row builds its toolbars in a fresh scene, then plays its steps (an
// optional action, a wait, a key) and compares the clicks and callbacks logged and the menu-key requests.
TEST_F(ToolbarTest, BackAndMenuKeys) {
    // The play order differs from the field order: before runs first, then the wait, then the key.
    // A toolbar hidden in before is thus already hidden while the wait runs.
    struct Step {
        int waitMs;
        KeyCode key;
        std::function<void()> before = nullptr;
    };
    struct Row {
        const char* name;
        std::function<void()> setup;
        std::vector<Step> steps;
        std::vector<std::string> log;
        size_t menuRequests;
        std::function<void()> check = nullptr;
    };
    const KeyCode BACK = KeyCode::KEY_BACK, MENU = KeyCode::KEY_MENU;
    // Filled in by a row's setup and used later by its steps or check. The lambdas capture these
    // by reference because both are still null when the table is built.
    YKToolbar* front = nullptr;
    YKPopupMenu* popup = nullptr;
    auto one = [&] { toolbar("t")->addButton("button/home.png", 100, 100, 3103); };
    // The returned closure runs after this call has ended, so it keeps the tags by value. Buttons
    // are added in list order, and {3104, 3105, 3103} puts 3103 last to show that the choice
    // follows the tag and not the order of adding.
    auto withTags = [&](std::vector<int> tags) {
        return [this, tags] {
            YKToolbar* t = toolbar("t");
            for (int tag : tags) t->addButton("button/home.png", 100, 100, tag);
        };
    };
    // A key acts again only when more than 800 ms have passed since the last press that acted: 800
    // is refused, 801 acts. A refused press does not restart the wait, and the two keys keep
    // separate times. In the menu-key row the presses fall at 0, 800 and 801 ms; the first and
    // third count, giving 2 requests, and the back key at 801 acts as well.
    const Row rows[] = {
        {"500 ms apart: only the first acts", one, {{0, BACK}, {500, BACK}}, {"t 3103"}, 0},
        {"800 ms: refused", one, {{0, BACK}, {800, BACK}}, {"t 3103"}, 0},
        {"801 ms: acts", one, {{0, BACK}, {801, BACK}}, {"t 3103", "t 3103"}, 0},
        {"across two toolbars: the one behind is refused within the debounce",
         [&] {
             // The front toolbar takes the press at 0 ms and is then hidden. At 500 ms only this
             // one could answer, but it is refused because the debounce time is shared between
             // toolbars; at 801 ms it acts.
             toolbar("back", 0)->addButton("button/home.png", 100, 100, 3103);
             front = toolbar("front", 10);
             front->addButton("button/home.png", 100, 100, 3103);
         },
         {{0, BACK}, {500, BACK, [&] { front->setVisible(false); }}, {301, BACK}},
         {"front 3103", "back 3103"},
         0},
        {"the wall clock set back blocks neither key",
         one,
         {{0, BACK}, {0, MENU}, {801, BACK, [] { eng::Clock::shiftWall(-3600 * 1000); }}, {0, MENU}},
         {"t 3103", "t 3103"},
         2},
        {"back key off: the back key does nothing, the menu key works",
         [&] {
             one();
             YKToolbar::setBackKeyEnabled(false);
         },
         {{0, BACK}, {0, MENU}},
         {},
         1},
        {"the menu key's own 800 ms", one, {{0, MENU}, {800, MENU}, {1, MENU}, {0, BACK}}, {"t 3103"}, 2},
        {"an invisible ancestor silences a toolbar, the one behind acts",
         [&] {
             // The toolbar in front is not hidden itself, only its holder is, so this row passes
             // only if visibility is judged along the whole chain of parents.
             toolbar("back", 0)->addButton("button/home.png", 100, 100, 3103);
             QDLayer* holder = QDLayer::create();
             scene->addChild(holder, 10);
             YKToolbar* hidden =
                 YKToolbar::create([this](eng::Node*, QDTouchEvent*) { log.push_back("hidden"); });
             hidden->addButton("button/home.png", 100, 100, 3103);
             holder->addChild(hidden);
             holder->setVisible(false);
         },
         {{0, BACK}},
         {"back 3103"},
         0},
        {"3103 before 3105 and 3104", withTags({3104, 3105, 3103}), {{0, BACK}}, {"t 3103"}, 0},
        {"3105 before 3104", withTags({3104, 3105}), {{0, BACK}}, {"t 3105"}, 0},
        {"3104 alone", withTags({3104}), {{0, BACK}}, {"t 3104"}, 0},
        {"only direct children count",
         [&] {
             YKToolbar* t = toolbar("t");
             QDLayer* inner = QDLayer::create();
             t->addChild(inner);
             QDButton* deep = QDButton::create("button/home.png");
             deep->setTag(3103);
             inner->addChild(deep);
         },
         {{0, BACK}},
         {},
         0},
        {"a plain toolbar's invisible 3103 is not pressed, its callback runs",
         [&] {
             // The toolbar's click callback would log "t 3103" and the back-key callback logs
             // "callback", so the log tells which of the two paths ran.
             YKToolbar* t = toolbar("t");
             t->addButton("button/home.png", 100, 100, 3103)->setVisible(false);
             t->setOnBackKey([this] { log.push_back("callback"); });
         },
         {{0, BACK}},
         {"callback"},
         0},
        {"a disabled 3103 is not pressed",
         [&] {
             YKToolbar* t = toolbar("t");
             t->addButton("button/home.png", 100, 100, 3103)->setEnabled(false, true);
             t->setOnBackKey([this] { log.push_back("callback"); });
         },
         {{0, BACK}},
         {"callback"},
         0},
        {"the popup's hidden 3103 is pressed and the menu stays closed",
         [&] {
             // Unlike a plain toolbar, the popup lets the back key press a button that is hidden
             // because the menu is closed. The row's check then makes sure that the press neither
             // showed the button nor opened the menu.
             popup = YKPopupMenu::create([this](eng::Node* n, QDTouchEvent*) {
                 log.push_back("popup " + std::to_string(n->getTag()));
             });
             popup->setMainButton("button/menu.png", 100, 100);
             popup->addVerticalButton("button/home.png", 3103);
             scene->addChild(popup);
         },
         {{0, BACK}},
         {"popup 3103"},
         0,
         [&] {
             EXPECT_FALSE(popup->getButtonByTag(3103)->isVisible());
             EXPECT_FALSE(popup->isOpened());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scene->removeAllChildren();
        // The key times outlive the toolbars. Without this reset, the second row's opening press
        // would come only some 500 ms after the first row's accepted one and be refused. The
        // back-key switch is restored for the same reason, since one row turns it off.
        YKToolbar::resetKeyTimes();
        YKToolbar::setBackKeyEnabled(true);
        log.clear();
        clearRequests();
        row.setup();
        pumpFrames(1);
        for (const Step& s : row.steps) {
            if (s.before) s.before();
            if (s.waitMs) waitMs(s.waitMs);
            input::key(s.key);
        }
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(requestTexts(16), std::vector<std::string>(row.menuRequests, ""));
        // Counts requests of every kind, so a row also fails when a key sends something besides
        // the expected menu requests.
        EXPECT_EQ(requests().size(), row.menuRequests);
        if (row.check) row.check();
    }
}

// Calls the handlers directly, since input sent through the dispatcher would not give control over
// the event. The last entry, "t -1", is what the fixture's callback logs for a null node.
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
    // Here the music is muted and the effects are not. Flipping each flag on its own would leave
    // the effects muted, so two false values show that both take the music's new state.
    input::tap({300, 300});
    EXPECT_FALSE(QDUtils::getIsBGMusicMute());
    EXPECT_FALSE(QDUtils::getIsEffectMute());
    EXPECT_EQ(std::string(music->getSpriteFileName()), "button/music_def_on.png");
}

// ---------------------------------------------------------------- popup menu

class PopupTest : public ToolbarTest {
protected:
    // A menu whose main button answers to tag 3101. Buttons 11 and 12 stand one and two steps out
    // in the row; 21, 22 and 23 stand one, two and three steps out in the column, and only 22 and
    // 23 are fixed.
    YKPopupMenu* menu(const Vec2& mainAt) {
        YKPopupMenu* m = YKPopupMenu::create([this](eng::Node* n, QDTouchEvent* e) {
            // The suffix tells a click that came with a touch event from one made by code with a
            // null event.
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
    // Distance between neighbouring buttons, 110. With the main button at (100, 100), the open
    // menu puts 12 at (320, 100), 21 at (100, 210) and 23 at (100, 430); the other corners only
    // change the signs.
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
        // Fatal on purpose, because the next check dereferences this action.
        ASSERT_NE(h2->getActionByTag(YKPopupMenu::TAG_MOVE_ACTION), nullptr);
        EXPECT_FLOAT_EQ(static_cast<eng::FiniteTimeAction*>(h2->getActionByTag(YKPopupMenu::TAG_MOVE_ACTION))
                            ->getDuration(),
                        0.2f);
        EXPECT_EQ(std::string(static_cast<QDButton*>(m->getButtonByTag(3101))->getSpriteFileName()),
                  "button/menu_opened.png");
        // Slightly longer than the 0.2 s move, so the positions compared below are the final ones.
        pump(0.25);
        EXPECT_EQ(h2->getPosition(), row.main + Vec2(2 * row.dx, 0));
        EXPECT_EQ(v1->getPosition(), row.main + Vec2(0, row.dy));
        EXPECT_EQ(v3->getPosition(), row.main + Vec2(0, 3 * row.dy));
        // Animated close: the fixed ones stay out at one and two steps, the others fly back and hide.
        m->closeMenu(false, false);
        EXPECT_EQ(std::string(static_cast<QDButton*>(m->getButtonByTag(3101))->getSpriteFileName()),
                  "button/menu.png");
        pump(0.25);
        EXPECT_FALSE(h2->isVisible());
        EXPECT_EQ(h2->getPosition(), row.main);
        EXPECT_FALSE(v1->isVisible());
        EXPECT_TRUE(m->getButtonByTag(22)->isVisible());
        // Button 21 no longer takes a place once closed, so the fixed ones move up: 22 from two
        // steps to one, 23 from three steps to two.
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
    // Z order falls by one per place in the line, counted from the main button's 50. Button 23 is
    // third in its column and gets 47 although 21 is hidden, while its position counts only the
    // fixed buttons and comes to two steps. No frame is pumped after the close, so everything has
    // to be in place when closeMenu returns.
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
    // Covers the window below the menu, so a tap that gets past the menu is logged.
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
    // The tap lands away from the menu's buttons. The log order shows that the menu closes first,
    // through a click on its main button made by code, and that the layer below still gets the
    // same touch.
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
    // The count drops from 3 to 2 at once, but the button itself stays findable while the menu
    // closes: it is still there after 0.45 s and gone by 0.55 s.
    EXPECT_EQ(m->getVerticalButtonCount(), 2);
    pump(0.45);
    EXPECT_NE(m->getButtonByTag(22), nullptr);
    pump(0.1);
    EXPECT_EQ(m->getButtonByTag(22), nullptr);
    // The remaining fixed button now stands at one step.
    m->closeMenu(false, true);
    // One step of 110 above the main button. With 22 still in the column, 23 would rest at two
    // steps, (100, 320).
    EXPECT_EQ(m->getButtonByTag(23)->getPosition(), Vec2(100, 210));
}

}  // namespace
}  // namespace kittest

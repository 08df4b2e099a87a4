// Modal dialog: show and close timing, the back key and the outside click, through the real dispatcher on
// the virtual clock.
#include <gtest/gtest.h>

#include "engine/director/Director.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Scene.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "kit/widgets/YKToolbar.h"
#include "tests/kit/widgets/KitFixture.h"

using eng::KeyCode;
using eng::Vec2;

namespace kittest {
namespace {

// Half of the 1363 x 768 design size: 1363 / 2 = 681.5 and 768 / 2 = 384.
const Vec2 kMiddle(681.5f, 384);

class DialogTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // A skip or failure in the base SetUp ends just that call, so without this check the scene
        // would start with no context.
        if (IsSkipped() || HasFatalFailure()) return;
        startScene();
    }
    // A 700 x 460 panel at the window's middle with the saved scale given.
    QDSprite* panel(float scale = 1) {
        QDSprite* p = QDSprite::create("survey/panel.png");
        p->setPosition(kMiddle);
        p->setScale(scale);
        return p;
    }
    // Both callbacks write to the fixture's log, so a test can check their order and number. Tests
    // that care about a later step clear the log first, to drop the "shown" entry.
    YKModalDialog* dialog(QDSprite* content, bool removeOnClose = false) {
        YKModalDialog* d = YKModalDialog::create(content, removeOnClose);
        d->setOnDialogShown([this](YKModalDialog*) { log.push_back("shown"); });
        // The entry records whether the dialog was still visible when the callback ran, which
        // tells a callback at the start of the closing from one after the hide.
        d->setOnDialogClose(
            [this](YKModalDialog* dlg) { log.push_back(dlg->isVisible() ? "close, visible" : "close"); });
        scene->addChild(d, 100);
        return d;
    }
    // A button in the content, its click logged under name.
    QDButton* button(eng::Node* parent, int tag, const std::string& name) {
        QDButton* b = QDButton::create("survey/key.png");
        b->setTag(tag);
        b->setPosition(100, 100);
        // A real touch passes an event and a click made by code passes null, so the suffix tells
        // which path reached the button.
        b->setOnClick(
            [this, name](eng::Node*, QDTouchEvent* e) { log.push_back(name + (e ? " touch" : " code")); });
        parent->addChild(b);
        return b;
    }
    static float scaleOf(YKModalDialog* d) { return d->getContentNode()->getScaleX(); }
};

TEST_F(DialogTest, PopShowScalesAtItsKeyTimesAndReportsShownAtTheEnd) {
    YKModalDialog* d = dialog(panel(2));
    d->show(1);
    EXPECT_TRUE(d->isShowing());
    EXPECT_FALSE(d->isShown());
    // Nothing has been pumped yet, so show itself must set the starting scale.
    EXPECT_FLOAT_EQ(scaleOf(d), 1.0f);  // 0.5 x saved
    struct Row {
        double at;
        // With a saved scale of 2 these are 1.2, 0.8 and 1.0 times the saved value: an overshoot,
        // a dip back, then the rest position.
        float scale;
    } rows[] = {{0.2, 2.4f}, {0.3, 1.6f}, {0.4, 2.0f}};
    // The first frame starts the actions.
    pumpFrames(1);
    double now = 0;
    for (const Row& row : rows) {
        // The table holds times since the show, while pump takes a step, so the steps are 0.2, 0.1
        // and 0.1 s.
        pump(row.at - now);
        now = row.at;
        EXPECT_NEAR(scaleOf(d), row.scale, 0.05) << "at " << row.at;
    }
    EXPECT_TRUE(d->isShown());
    EXPECT_EQ(log, std::vector<std::string>{"shown"});
    // The mask covers the window at the mask opacity.
    pump(0.2);
    EXPECT_EQ(d->getMaskLayer()->getOpacity(), 150);
    EXPECT_EQ(d->getMaskLayer()->getContentSize(), eng::Director::getInstance()->getWinSize());
}

TEST_F(DialogTest, EaseBackShowEndsAtTheSavedScaleAfterHalfASecond) {
    YKModalDialog* d = dialog(panel(1));
    d->show(YKModalDialogAnimationTypeEaseBack);
    pump(0.25);
    EXPECT_FALSE(d->isShown());
    // The total is 0.25 + 0.27 = 0.52 s, just past the half second, so the end is pinned from both
    // sides.
    pump(0.27);
    EXPECT_TRUE(d->isShown());
    EXPECT_FLOAT_EQ(scaleOf(d), 1.0f);
    EXPECT_EQ(log, std::vector<std::string>{"shown"});
}

TEST_F(DialogTest, ShowOfAnotherTypeShowsTheContentAtOnce) {
    YKModalDialog* d = dialog(panel(1.5f));
    // Type 7 has no animation here: the content stands at its saved 1.5 with no half-size start,
    // and the shown callback runs inside show, before any frame.
    d->show(7);
    EXPECT_TRUE(d->getContentNode()->isVisible());
    EXPECT_FLOAT_EQ(scaleOf(d), 1.5f);
    EXPECT_TRUE(d->isShown());
    EXPECT_EQ(log, std::vector<std::string>{"shown"});
    d->close(-1);
    // Just past the 0.6 s at which a closing dialog hides.
    pump(0.61);
    EXPECT_FALSE(d->isShowing());
}

TEST_F(DialogTest, CloseCallsBackAtOnceHidesAtSixTenthsAndIsRemovedAtSevenTenths) {
    YKModalDialog* d = dialog(panel(1), true);
    d->show(2);
    pump(1);
    log.clear();
    d->close(-1);
    EXPECT_EQ(log, std::vector<std::string>{"close, visible"});
    d->close(-1);  // a second close is ignored
    EXPECT_EQ(log.size(), 1u);
    // 0.58 s is just short of the hide at 0.6 s. The next step brings the total to 0.62 s, hidden
    // but still a child of the scene, and the last one to 0.72 s, past the removal.
    pump(0.58);
    EXPECT_TRUE(d->isShowing());
    pump(0.04);
    EXPECT_FALSE(d->isShowing());
    EXPECT_EQ(d->getParent(), scene);
    pump(0.1);
    // The children are counted instead of asking d, because the removal may have freed the dialog.
    EXPECT_EQ(scene->getChildren().size(), 0u);
}

TEST_F(DialogTest, CloseTwoAfterShowOneScalesToAnAbsoluteHalf) {
    YKModalDialog* d = dialog(panel(2));
    d->show(1);
    pump(0.6);
    d->close(2);
    pump(0.55);
    // A close relative to the saved scale would end at 2 x 0.5 = 1.0; 0.5 shows that the target
    // ignores the saved value.
    EXPECT_NEAR(scaleOf(d), 0.5f, 0.01);
    EXPECT_FALSE(d->getContentNode()->isVisible());
    // Hidden: shown again, and a show while visible is ignored.
    pump(0.1);
    // A fatal check, since a show on a dialog that is still visible is ignored and the rest would
    // then test nothing.
    ASSERT_FALSE(d->isShowing());
    log.clear();
    d->show(2);
    d->show(1);
    // The second call left the type at 2, so it was dropped whole and did not restart the
    // animation.
    EXPECT_EQ(d->getShowType(), 2);
    pump(0.6);
    EXPECT_EQ(log, std::vector<std::string>{"shown"});
}

TEST_F(DialogTest, ContentDisabledAtCreationStillCloses) {
    QDSprite* p = panel();
    p->setEnabled(false, true);
    YKModalDialog* d = dialog(p);
    d->show(2);
    pump(1);
    // Showing the dialog must not enable content that its owner disabled, and closing must work
    // without it being enabled.
    EXPECT_FALSE(p->isEnabled());
    d->close(-1);
    EXPECT_EQ(log.back(), "close, visible");
    pump(0.7);
    EXPECT_FALSE(d->isShowing());
}

// Each row builds new content, shows it and calls invokeOrClose once. A 3103 button decides the
// outcome whenever it exists: disabled or hidden, it still blocks both the 3104 button and the
// close. A 3104 is clicked when there is no 3103, and the dialog closes by itself when there is
// neither.
TEST_F(DialogTest, InvokeOrCloseTable) {
    struct Row {
        const char* name;
        // 0 none; 1 enabled visible; 2 disabled; 3 hidden
        int b3103, b3104;
        bool deep;
        std::vector<std::string> log;
        bool stays;
    } rows[] = {
        {"enabled 3103 clicked", 1, 0, false, {"3103 code"}, true},
        {"disabled 3103 with a 3104", 2, 1, false, {}, true},
        {"hidden 3103", 3, 0, false, {}, true},
        {"3104 alone", 0, 1, false, {"3104 code"}, true},
        {"neither closes", 0, 0, false, {"close, visible"}, false},
        {"3103 deep in the content", 1, 0, true, {"3103 code"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        QDSprite* p = panel();
        eng::Node* holder = p;
        // The buttons go one level further down, so a search of the content's direct children
        // would miss them.
        if (row.deep) {
            holder = QDSprite::create("survey/key.png");
            p->addChild(holder);
        }
        if (row.b3103) {
            QDButton* b = button(holder, 3103, "3103");
            if (row.b3103 == 2) b->setEnabled(false, true);
            if (row.b3103 == 3) b->setVisible(false);
        }
        if (row.b3104) button(holder, 3104, "3104");
        YKModalDialog* d = dialog(p);
        d->show(1);
        pump(1);
        // Drops the "shown" entry that the pump above logged, leaving just what invokeOrClose
        // causes.
        log.clear();
        d->invokeOrClose();
        EXPECT_EQ(log, row.log);
        // 0.8 s is past the hide at 0.6 s, so a dialog still showing was not closing at all.
        pump(0.8);
        EXPECT_EQ(d->isShowing(), row.stays);
        d->removeFromParent();
    }
}

TEST_F(DialogTest, TouchInsideReachesTheContentOutsideIsSwallowedAndClosesWhenAsked) {
    // A clickable layer over the whole window, under the dialog in z order, logs any touch the
    // dialog lets through.
    QDLayer* below = QDLayer::create();
    below->setContentSize(eng::Director::getInstance()->getWinSize());
    below->setClickAble(true);
    below->setOnClick([this](eng::Node*, QDTouchEvent*) { log.push_back("below"); });
    scene->addChild(below, 0);
    QDSprite* p = panel();
    p->setOnClick([this](eng::Node*, QDTouchEvent*) { log.push_back("content"); });
    YKModalDialog* d = dialog(p);
    d->show(2);
    pump(1);
    log.clear();
    input::tap(kMiddle);
    EXPECT_EQ(log, std::vector<std::string>{"content"});
    pump(0.5);
    input::tap({20, 20});
    // The unchanged log shows both that the outside touch did not reach the layer below and that
    // it did not start a close.
    EXPECT_EQ(log, std::vector<std::string>{"content"});
    EXPECT_TRUE(d->isShowing());
    d->setClickOutsideClose(true);
    pump(0.5);
    input::tap({20, 20});
    // There is no "below" entry here either: the touch that closes the dialog is swallowed as
    // well.
    EXPECT_EQ(log, (std::vector<std::string>{"content", "close, visible"}));
    // Hidden: touches reach the scene again.
    pump(1);
    input::tap({20, 20});
    EXPECT_EQ(log.back(), "below");
}

TEST_F(DialogTest, BackKeyClosesTheDialogNeverTheSceneUntilItHides) {
    // The scene's own toolbar has a 3103 button that answers the back key, so a key the dialog
    // fails to take shows up as "scene 3103".
    YKToolbar* sceneBar = YKToolbar::create(
        [this](eng::Node* n, QDTouchEvent*) { log.push_back("scene " + std::to_string(n->getTag())); });
    sceneBar->addButton("button/home.png", 60, 60, 3103);
    scene->addChild(sceneBar, 10);
    YKModalDialog* d = dialog(panel());
    d->show(2);
    pump(1);
    log.clear();
    input::key(KeyCode::KEY_BACK);
    EXPECT_EQ(log, std::vector<std::string>{"close, visible"});
    pump(1);
    ASSERT_FALSE(d->isShowing());
    input::key(KeyCode::KEY_BACK);
    EXPECT_EQ(log, (std::vector<std::string>{"close, visible", "scene 3103"}));
    // With a 3103 in the content the back key clicks it and the dialog stays.
    button(d->getContentNode(), 3103, "ok");
    // The dialog was created without removal on close, so the same object can be shown again with
    // its changed content.
    d->show(2);
    pump(1);
    log.clear();
    input::key(KeyCode::KEY_BACK);
    EXPECT_EQ(log, std::vector<std::string>{"ok code"});
    EXPECT_TRUE(d->isShowing());
}

}  // namespace
}  // namespace kittest

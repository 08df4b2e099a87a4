// The health check-up: registration and set-up, the opening, the check list and its pop-up, the baby's
// loop, the hints and the touch watcher, the input lock, the seven tools and the syringe, through real
// touches; the syringe's design points on a 2:1 screen.
#include <gtest/gtest.h>

#include <cmath>

#include "activities/p005_health/P005.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/config/MessageTemplate.h"
#include "engine/director/Director.h"
#include "engine/scheduler/Scheduler.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/PLoader.h"
#include "tests/activities/ActivityTest.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

class HealthTest : public activitytest::ActivityTest<P005> {
protected:
    P005* show() { return showScene(); }
    // The scene at the end of the mother's talk: the hands start to rise.
    P005* talked() {
        P005* s = show();
        if (!s) return nullptr;
        EXPECT_TRUE(testsupport::pumpUntil(
            [s] { return s->getHandLayer() && s->getHandLayer()->getNumberOfRunningActions() > 0; }, 30));
        return s;
    }
    // The scene in play: the first list closed, the curtain open, the baby idling.
    P005* ready() {
        P005* s = talked();
        if (!s) return nullptr;
        EXPECT_TRUE(testsupport::pumpUntil([s] { return s->getCheckListDialog()->isShown(); }, 5));
        s->getCheckListDialog()->close(-1);
        kittest::pump(1.2);
        return s;
    }
    static eng::Vec2 world(eng::Node* n) { return QDBase::convertToQDBase(n)->getPositionWorld(); }
    static eng::Node* node(P005* s, const char* name) { return s->getSceneJson()->getSubNode(name); }
    static void drag(const eng::Vec2& from, const eng::Vec2& to, int steps = 10, double dt = 0.05,
                     bool release = true) {
        kittest::dragTool(from, to, steps, dt, release);
    }
    // Small moves back and forth at a point, one a frame of ms milliseconds.
    static void rub(const eng::Vec2& at, int moves, int ms) {
        for (int i = 0; i < moves; ++i) {
            kittest::input::touchMove(0, at + eng::Vec2(i % 2 ? 2.0f : -2.0f, 0));
            waitMs(ms);
        }
    }
    static int ticked(P005* s) {
        int n = 0;
        for (int k = 0; k < P005::ENTRY_COUNT; ++k) n += s->isTicked(k);
        return n;
    }
    // Whether a hint is pulsing some tool.
    static bool hinting(P005* s) {
        for (int t = 0; t < P005::ToolCount; ++t)
            if (s->getTool(P005::Tool(t)) && s->getTool(P005::Tool(t))->getNumberOfRunningActions() > 0)
                return true;
        eng::Node* arrow = node(s, "injection_touch_arrow");
        return arrow && arrow->getNumberOfRunningActions() > 0;
    }
};

TEST_F(HealthTest, RegistersAsSceneFiveAndWaitsWithTheHandsBelow) {
    const PLoader* entry = PLoader::getLoader(P005Health);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCreateSceneSelector(), &P005::createSceneNode);
    EXPECT_EQ(entry->getAsyncLoadSceneSelector(), &P005::asyncLoadSceneResource);
    P005* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getGameNumber(), P005Health);
    QDBase* hands = QDBase::convertToQDBase(s->getHandLayer());
    ASSERT_NE(hands, nullptr);
    EXPECT_EQ(s->getHandLayer()->getParent(), s);
    EXPECT_NEAR(s->getHandLayer()->getPositionY(), hands->getSavedPosition().y - 768, 1);
    ASSERT_EQ(s->getPustules().size() >= 3 && s->getPustules().size() <= 6, true);
    for (int k = 0; k < P005::ENTRY_COUNT; ++k) {
        ASSERT_NE(s->getTick(k), nullptr);
        EXPECT_EQ(s->getTick(k)->getTag(), 0);
        EXPECT_EQ(s->getTick(k)->getOpacity(), 0);
    }
    ASSERT_NE(s->getCheckListDialog(), nullptr);
    EXPECT_FALSE(s->getCheckListDialog()->isVisible());
    EXPECT_FALSE(s->getCameraButton()->isVisible());
    EXPECT_EQ(s->getMaskLayer()->getOpacity(), 0);
    // The scene's watcher set-up keeps one watcher; the node's own listener set-up is still there beside it.
    QDLayer* watcher = s->getTouchWatcher();
    ASSERT_NE(watcher, nullptr);
    s->addTouchEventListener();
    EXPECT_EQ(s->getTouchWatcher(), watcher);
    s->addTouchEventListener(true, false);
    EXPECT_NE(s->getOneByOneListener(), nullptr);
    // The panels wait right of the screen.
    for (const char* panel : {"thermometer_skeleton", "heart_skeleton", "blood_skeleton"})
        EXPECT_GT(node(s, panel)->getPositionX(), 1363 + 200) << panel;
}

TEST_F(HealthTest, EntryLabelsCarryTheirReadings) {
    P005* s = show();
    ASSERT_NE(s, nullptr);
    struct Row {
        const char* label;
        const char* value;
        const char* unit;
    };
    const Row rows[] = {{"value_label_01", "97.5", "p005:f"},
                        {"value_label_02", "60.2", "p005:cm"},
                        {"value_label_03", "15.3", "p005:cm"},
                        {"value_label_04", "5.4", "p005:kg"}};
    for (const Row& r : rows) {
        eng::Label* l = s->getSceneJson()->getSubLabel(r.label);
        ASSERT_NE(l, nullptr) << r.label;
        EXPECT_EQ(l->getString(), std::string(r.value) + MessageTemplate::Tem(r.unit)->text) << r.label;
    }
}

// After the talk: the hands rise in 1 s, the baby is laid down, the list pops up at 2 s and closes itself
// 5 s later; no hint and no line before that close, then the hint 2 s after it and every 10 s, the line at 15
// s.
TEST_F(HealthTest, OpeningTimeline) {
    P005* s = talked();
    ASSERT_NE(s, nullptr);
    QDBase* hands = QDBase::convertToQDBase(s->getHandLayer());
    const eng::Vec2 saved = hands->getSavedPosition();
    kittest::pump(1.02);
    EXPECT_LT(s->getHandLayer()->getPosition().distance(saved), 1) << "risen in 1 s";
    EXPECT_EQ(s->getBaby()->getParent(), s) << "in the hands' parent";
    kittest::pump(0.6);
    EXPECT_EQ(s->getBaby()->getParent(), node(s, "steelyardview")->getParent()) << "laid on the table";
    EXPECT_FALSE(s->getCheckListDialog()->isVisible());
    kittest::pump(0.45);
    EXPECT_TRUE(s->getCheckListDialog()->isVisible()) << "at 2 s";
    EXPECT_FALSE(s->getMaskLayer()->isVisible());
    EXPECT_TRUE(s->isFirstCheckList());
    kittest::pump(4.9);
    EXPECT_TRUE(s->getCheckListDialog()->isShown());
    EXPECT_FALSE(hinting(s));
    kittest::pump(0.2);
    EXPECT_TRUE(s->getCheckListDialog()->isClosing()) << "closes itself 5 s after it showed";
    EXPECT_FALSE(s->isFirstCheckList());
    EXPECT_EQ(int(s->getCurtain()->getUserTag()), P005::CURTAIN_OPEN) << "the curtain opens";
    kittest::pump(1.7);
    EXPECT_FALSE(hinting(s));
    kittest::pump(0.5);
    EXPECT_TRUE(hinting(s)) << "first hint 2 s after the close";
    EXPECT_NE(s->getBaby()->getActionByTag(P005::TAG_BABY_LOOP), nullptr) << "after the curtain's opening";
    kittest::pump(9);
    EXPECT_FALSE(Common::sound.isPlaying("P005:5009"));
    kittest::pump(3.8);
    EXPECT_TRUE(Common::sound.isPlaying("P005:5009")) << "the mother's line 15 s after the close";
}

// The check list's entries as a table: what ticking them does to the pop-up and the end.
TEST_F(HealthTest, CheckListPopUps) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    kittest::pump(1);
    YKModalDialog* d = s->getCheckListDialog();
    ASSERT_FALSE(d->isVisible());
    struct Step {
        std::vector<int> entries;  // ticked now
        int shown;                 // the entry showCheckList is called with
        bool pops;
    };
    const Step steps[] = {
        {{1, 2}, 1, true},  // together, one pop-up
        {{}, 1, false},     // redone: nothing
        {{0}, 0, true},    {{3}, 3, true}, {{4}, 4, true}, {{5}, 5, true}, {{6}, 6, true}, {{7}, 7, true},
    };
    for (const Step& st : steps) {
        for (int e : st.entries) s->tick(e);
        s->showCheckList(st.shown, 0);
        kittest::pump(0.2);
        EXPECT_EQ(d->isVisible(), st.pops) << "entry " << st.shown;
        if (!st.pops) continue;
        kittest::pump(0.5);
        for (int e : st.entries) {
            EXPECT_EQ(s->getTick(e)->getOpacity(), 255) << "entry " << e << " animates in";
        }
        EXPECT_TRUE(Common::sound.isPlaying("Common:finishone"));
        EXPECT_EQ(s->getNextButton(), nullptr);
        kittest::pump(5.2);
        EXPECT_FALSE(d->isVisible()) << "closed 5 s later";
    }
    s->tick(8);
    s->showCheckList(8, 0.5);
    ASSERT_NE(s->getNextButton(), nullptr);
    EXPECT_TRUE(Common::sound.isPlaying("P005:5010"));
    kittest::pump(0.6);  // the button has come
    Common::sound.stopAll();
    const size_t children = s->getUILayer()->getChildrenCount();
    EXPECT_TRUE(s->checkIsAllFinish());
    s->showCheckList(-1, 0);
    kittest::pumpFrames(2);
    EXPECT_EQ(s->getUILayer()->getChildrenCount(), children) << "one next button";
    EXPECT_FALSE(Common::sound.isPlaying("P005:5010")) << "one praise";
}

// A pop-up asked for right after a tap on the close (a tool's entry done then): the show waits out the
// hide, then the list closes by itself.
TEST_F(HealthTest, PopUpRightAfterTheCloseShowsTheListAgain) {
    P005* s = talked();
    ASSERT_NE(s, nullptr);
    YKModalDialog* d = s->getCheckListDialog();
    ASSERT_TRUE(testsupport::pumpUntil([d] { return d->isShown(); }, 5));
    kittest::input::tap(world(node(s, "check_close")));
    kittest::pumpFrames(2);
    ASSERT_TRUE(d->isClosing());
    s->showCheckList(-1, 0);
    kittest::pump(1.5);
    EXPECT_TRUE(d->isShown()) << "shown again after the hide";
    EXPECT_TRUE(d->getContent()->isEnabled());
    kittest::pump(5.5);
    EXPECT_FALSE(d->isVisible()) << "and closed by itself";
}

TEST_F(HealthTest, BabyLoopIsOneAndTheHappyCallIsTagged) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    QDSkeletonAnimation* baby = s->getBaby();
    // Counted by stopping them one by one.
    auto loops = [baby] {
        int n = 0;
        for (; baby->getActionByTag(P005::TAG_BABY_LOOP) && n < 10; ++n)
            baby->stopActionByTag(P005::TAG_BABY_LOOP);
        return n;
    };
    s->babyAnimation();
    s->babyAnimation();
    EXPECT_EQ(loops(), 1);
    // The happy animation's later call is stopped with the loop (as the syringe does).
    baby->playAnimation("aniIdlebaby", true, 0);
    s->successTobabyAni();
    EXPECT_EQ(baby->getPlayingAnimationName(0), "aniBabyhappy01");
    // Left alone, the call starts the loop again: one loop.
    kittest::pump(2);
    EXPECT_EQ(loops(), 1);
    baby->playAnimation("aniIdlebaby", true, 0);
    s->successTobabyAni();
    baby->stopActionByTag(P005::TAG_BABY_LOOP);
    kittest::pump(3);
    EXPECT_EQ(baby->getActionByTag(P005::TAG_BABY_LOOP), nullptr) << "no loop comes back after the stop";
}

TEST_F(HealthTest, CurtainToggles) {
    P005* s = show();
    ASSERT_NE(s, nullptr);
    s->setCurtainIsOpen(false);
    EXPECT_EQ(s->getCurtain()->getPlayingAnimationName(0), "aniOpen") << "false opens";
    EXPECT_EQ(int(s->getCurtain()->getUserTag()), P005::CURTAIN_OPEN);
    s->setCurtainIsOpen(true);
    EXPECT_EQ(s->getCurtain()->getPlayingAnimationName(0), "aniDown");
    EXPECT_EQ(int(s->getCurtain()->getUserTag()), P005::CURTAIN_DOWN);
}

// The watcher stops both clocks on its twelve nodes only; its release starts them again.
TEST_F(HealthTest, WatcherStopsTheClocksOnItsNodesOnly) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    eng::Scheduler* sched = eng::Director::getInstance()->getScheduler();
    auto clocks = [s, sched] {
        return int(sched->isScheduled(P005::kShowTipKey, s)) +
               int(sched->isScheduled(P005::kMotherSayKey, s));
    };
    ASSERT_EQ(clocks(), 2);
    // A blank part of the wall: nothing changes.
    kittest::input::touchBegin(0, eng::Vec2(1200, 600));
    kittest::pumpFrames(1);
    EXPECT_EQ(clocks(), 2);
    kittest::input::touchEnd(0, eng::Vec2(1200, 600));
    kittest::pumpFrames(1);
    // The list button: both stop, the release starts them again.
    const eng::Vec2 button = world(s->getCheckListButton());
    kittest::input::touchBegin(0, button);
    kittest::pumpFrames(1);
    EXPECT_EQ(clocks(), 0);
    kittest::input::touchEnd(0, button);
    kittest::pumpFrames(1);
    EXPECT_EQ(clocks(), 2);
}

TEST_F(HealthTest, ToolTable) {
    struct Row {
        P005::Tool tool;
        P005::CopyKind copy;
        float radius;
        int first, last;
        float delay;
        int beats;
    };
    const Row rows[] = {
        {P005::Thermometer, P005::DragCopy, 100, 0, 0, 0, 1},
        {P005::Tape, P005::DragCopy, 150, 1, 2, 0.5f, 0},
        {P005::Scale, P005::OwnSprite, 0, 3, 3, 1.0f, 0},
        {P005::Stethoscope, P005::CloneCopy, 100, 5, 5, 0, 3},
        {P005::Cuff, P005::CloneCopy, 100, 4, 4, 0, 1},
        {P005::Handkerchief, P005::DragCopy, 150, 6, 6, 1.5f, 0},
        {P005::Cotton, P005::DragCopy, 20, 7, 7, 0.5f, 0},
    };
    for (const Row& r : rows) {
        const P005::ToolSpec& t = P005::spec(r.tool);
        EXPECT_EQ(t.tool, r.tool);
        EXPECT_EQ(t.copy, r.copy) << t.node;
        EXPECT_EQ(t.radius, r.radius) << t.node;
        EXPECT_EQ(t.firstEntry, r.first) << t.node;
        EXPECT_EQ(t.lastEntry, r.last) << t.node;
        EXPECT_EQ(t.listDelay, r.delay) << t.node;
        EXPECT_EQ(t.beats, r.beats) << t.node;
    }
    EXPECT_FALSE(P005::spec(P005::Cuff).refusesSecondCopy) << "the cuff tests for no copy";
    EXPECT_FLOAT_EQ(P005::panelLock(1, 1.15f), 4.65f);
    EXPECT_FLOAT_EQ(P005::panelLock(3, 0.8f), 5.9f);
}

// Each panel tool to its target: the copy rests there, the panel slides in and out, the input is locked for
// n x d + 3.5 s, and the entry is ticked when the panel has left.
TEST_F(HealthTest, PanelToolsTickWhenThePanelHasLeft) {
    struct Case {
        P005::Tool tool;
        const char* target;
        const char* panel;
        float duration;
        int beats;
        int entry;
    };
    const Case cases[] = {{P005::Thermometer, "measuring_temperature", "thermometer_skeleton", 1.15f, 1, 0},
                          {P005::Stethoscope, "stethoscope_open", "heart_skeleton", 0.8f, 3, 5},
                          {P005::Cuff, "blood_armband", "blood_skeleton", 2.0f, 1, 4}};
    for (const Case& c : cases) {
        P005* s = ready();
        ASSERT_NE(s, nullptr);
        QDSprite* tool = s->getTool(c.tool);
        const eng::Vec2 target = world(node(s, c.target));
        drag(world(tool), target + eng::Vec2(0, -20), 10, 0.05, false);
        kittest::input::touchEnd(0, target);  // the touch was cancelled: no release reaches the tool
        kittest::pumpFrames(1);
        EXPECT_FALSE(tool->isVisible()) << c.panel;
        kittest::pump(0.7);  // the copy settles, the panel starts in
        eng::Node* panel = node(s, c.panel);
        kittest::pump(1.0);
        EXPECT_LT(panel->getPosition().distance(QDBase::convertToQDBase(panel)->getSavedPosition()), 2)
            << c.panel;
        EXPECT_TRUE(s->getMaskLayer()->isVisible()) << "locked";
        const float lock = P005::panelLock(c.beats, c.duration);
        kittest::pump(c.beats * c.duration + 0.5 + 1.0);
        EXPECT_TRUE(s->isTicked(c.entry)) << c.panel;
        EXPECT_TRUE(s->getMaskLayer()->isVisible()) << "one more second";
        kittest::pump(lock - (c.beats * c.duration + 0.5 + 1.0 + 1.0) + 0.2);
        EXPECT_FALSE(s->getMaskLayer()->isVisible()) << c.panel << " unlocked after " << lock;
        kittest::pump(0.6);
        EXPECT_TRUE(tool->isVisible()) << "back on the table";
        scene->removeAllChildren();
        kittest::pumpFrames(2);
    }
}

TEST_F(HealthTest, ThermometerSoundsAtItsReading) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    const float d = 1.15f;
    s->showHealthSkeletonAnimation("thermometer_skeleton", "animation");
    kittest::pump(1.05);
    EXPECT_TRUE(Common::sound.isPlaying("P005:5014"));
    kittest::pump(d * 51 / 115 - 0.1);
    EXPECT_TRUE(Common::sound.isPlaying("P005:5014"));
    kittest::pump(0.15);
    EXPECT_FALSE(Common::sound.isPlaying("P005:5014")) << "stopped at 51/115";
    EXPECT_FALSE(Common::sound.isPlaying("P005:5003"));
    kittest::pump(d * 30 / 115);
    EXPECT_TRUE(Common::sound.isPlaying("P005:5003")) << "the beep at 81/115";
}

TEST_F(HealthTest, StethoscopeBeatsThreeTimes) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    s->showHealthSkeletonAnimation("heart_skeleton", "aniHeart");
    kittest::pump(1.02);
    int beats = 0;
    bool was = false;
    for (int i = 0; i < 200; ++i) {
        const bool now = Common::sound.isPlaying("P005:5004");
        if (now && !was) ++beats;
        if (now) Common::sound.stop("P005:5004");
        was = false;
        kittest::pumpFrames(1);
    }
    EXPECT_EQ(beats, 3);
}

// However high the finger goes, the stethoscope and the cuff stay below their limits.
TEST_F(HealthTest, YLimitsAtAnyFingerHeight) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    const float armband = world(node(s, "blood_armband")).y + 30;
    for (P005::Tool t : {P005::Stethoscope, P005::Cuff}) {
        const float limit = t == P005::Stethoscope ? P005::STETHOSCOPE_TOP : armband;
        EXPECT_NEAR(s->getTopLimit(t), limit, 0.5f);
        QDSprite* tool = s->getTool(t);
        const eng::Vec2 from = world(tool);
        for (float y : {300.0f, 500.0f, 760.0f}) {
            // Up the right side, away from the baby.
            drag(from, eng::Vec2(1300, y), 8, 0.05, false);
            QDSprite* copy = dynamic_cast<QDSprite*>(tool->getUserRef());
            ASSERT_NE(copy, nullptr);
            EXPECT_LE(copy->getPositionY(), limit + 0.01f) << "finger at " << y;
            kittest::input::touchEnd(0, eng::Vec2(1300, y));
            kittest::pump(0.8);
        }
    }
}

// A tool let go early flies back in 0.5 s, its arrow goes, nothing is ticked.
TEST_F(HealthTest, ShortReleaseFliesBack) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    for (P005::Tool t : {P005::Thermometer, P005::Stethoscope, P005::Cuff, P005::Scale}) {
        QDSprite* tool = s->getTool(t);
        drag(world(tool), world(tool) + eng::Vec2(0, 120), 5);
        EXPECT_FALSE(tool->isVisible());
        kittest::pump(0.6);
        EXPECT_TRUE(tool->isVisible()) << P005::spec(t).node;
        EXPECT_EQ(tool->getUserRef(), nullptr);
    }
    EXPECT_EQ(ticked(s), 0);
}

// The tape: head size, then height; a release half way slides the end back; entries 1 and 2 only after the
// height; another tool's touch ends the measurement, resetting the head-size stage only.
TEST_F(HealthTest, TapeStagesAndTheirReset) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    QDSprite* tape = s->getTool(P005::Tape);
    eng::Node* width = node(s, "tape_width_layer");
    eng::Node* height = node(s, "tape_height_layer");
    QDSprite* from = s->getSceneJson()->getSubSprite("hori_tape_slide_from");
    QDSprite* to = s->getSceneJson()->getSubSprite("hori_tape_slide_to");
    const eng::Vec2 hori = world(node(s, "hori_tape"));
    drag(world(tape), hori, 10, 0.05, false);
    kittest::input::touchEnd(0, hori);
    kittest::pump(0.8);
    ASSERT_TRUE(width->isVisible());
    // Half way and let go.
    drag(hori, hori + eng::Vec2(-120, 0), 6);
    EXPECT_LT(from->getPositionX(), from->getSavedPosition().x - 50);
    kittest::pump(0.6);
    EXPECT_NEAR(from->getPositionX(), from->getSavedPosition().x, 1) << "slid back";
    EXPECT_EQ(ticked(s), 0);
    // All the way: rolled back after 1 s, then the height stage.
    drag(hori, hori + eng::Vec2(-400, 0), 10, 0.05, false);
    EXPECT_NEAR(from->getPositionX(), to->getSavedPosition().x, 1);
    kittest::input::touchEnd(0, hori + eng::Vec2(-400, 0));
    kittest::pump(2);
    EXPECT_FALSE(width->isVisible());
    EXPECT_TRUE(height->isVisible());
    EXPECT_EQ(ticked(s), 0) << "the head size alone ticks nothing";
    // Another tool ends it: the head-size ends reset, the height end left where it is.
    QDSprite* vfrom = s->getSceneJson()->getSubSprite("ver_tape_slide_from");
    vfrom->setPositionY(vfrom->getSavedPosition().y - 100);
    from->setPositionX(from->getSavedPosition().x - 30);
    QDSprite* cotton = s->getTool(P005::Cotton);
    kittest::input::touchBegin(0, world(cotton));
    kittest::pumpFrames(1);
    EXPECT_FALSE(height->isVisible());
    EXPECT_FALSE(width->isVisible());
    EXPECT_NEAR(from->getPositionX(), from->getSavedPosition().x, 0.01f);
    EXPECT_NEAR(vfrom->getPositionY(), vfrom->getSavedPosition().y - 100, 0.01f) << "the height end is kept";
    kittest::input::touchEnd(0, world(cotton));
    kittest::pump(0.8);
    EXPECT_TRUE(tape->isVisible()) << "the tape is back on the table";
    vfrom->setPositionY(vfrom->getSavedPosition().y);
    // Placed again, both stages through: entries 1 and 2 together.
    drag(world(tape), hori, 10, 0.05, false);
    kittest::input::touchEnd(0, hori);
    kittest::pump(0.8);
    drag(hori, hori + eng::Vec2(-400, 0), 10);
    kittest::pump(2);
    const eng::Vec2 ver = world(node(s, "ver_tape"));
    drag(ver, ver + eng::Vec2(0, -600), 12);
    EXPECT_TRUE(s->getMaskLayer()->isVisible()) << "2 s of lock";
    kittest::pump(2.5);
    EXPECT_TRUE(s->isTicked(1));
    EXPECT_TRUE(s->isTicked(2));
    EXPECT_EQ(ticked(s), 2);
    kittest::pump(1);
    EXPECT_TRUE(tape->isVisible());
}

TEST_F(HealthTest, ScaleWeighsWithAFiveSecondLock) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    QDSprite* yard = s->getTool(P005::Scale);
    const eng::Vec2 view = world(node(s, "steelyardview")) + eng::Vec2(140, 30);
    drag(world(yard), view, 10, 0.05, false);
    kittest::pumpFrames(1);
    EXPECT_TRUE(s->getMaskLayer()->isVisible());
    kittest::pump(1);
    EXPECT_TRUE(node(s, "steelyardview")->isVisible());
    kittest::pump(2.2);
    EXPECT_TRUE(s->isTicked(3));
    EXPECT_TRUE(s->getMaskLayer()->isVisible());
    kittest::pump(2);
    EXPECT_FALSE(s->getMaskLayer()->isVisible()) << "5 s";
    EXPECT_TRUE(yard->isVisible());
}

// The nose is clean after 64 accepted rubs; with 5 ms frames only every third move counts (11 ms).
TEST_F(HealthTest, HandkerchiefRubs) {
    struct Case {
        int ms;
        int moves;
        bool clean;
    };
    const Case cases[] = {{12, 63, false}, {12, 64, true}, {5, 3 * 63, false}, {5, 3 * 63 + 1, true}};
    for (const Case& c : cases) {
        P005* s = ready();
        ASSERT_NE(s, nullptr);
        const eng::Vec2 nose = s->getBaby()->getBoneWorldPosition("nose");
        QDSprite* cloth = s->getTool(P005::Handkerchief);
        drag(world(cloth), nose + eng::Vec2(40, 0), 6, 0.05, false);
        kittest::pump(0.1);
        s->getSnot()->setOpacity(255);
        rub(nose, c.moves, c.ms);
        EXPECT_EQ(s->isTicked(6), c.clean) << c.ms << " ms, " << c.moves << " moves";
        EXPECT_EQ(s->getSnot()->getOpacity() == 0, c.clean);
        kittest::input::touchEnd(0, nose);
        kittest::pump(0.1);
        scene->removeAllChildren();
        kittest::pumpFrames(2);
    }
}

// A spot goes after 23 accepted rubs (8 ms); entry 7 on the release after the last one.
TEST_F(HealthTest, CottonRubs) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    QDSprite* cotton = s->getTool(P005::Cotton);
    const size_t spots = s->getPustules().size();
    eng::Vec2 finger = world(cotton);
    kittest::input::touchBegin(0, finger);
    kittest::pump(0.3);
    QDSprite* copy = dynamic_cast<QDSprite*>(cotton->getUserRef());
    ASSERT_NE(copy, nullptr);
    for (size_t n = spots; n > 0; --n) {
        QDSprite* spot = s->getPustules().front();
        // The finger where the copy's rubbing point lies over the spot.
        const eng::Size size = copy->getContentSize();
        const eng::Vec2 rubPoint =
            copy->convertToWorldSpace(eng::Vec2(0.85f * size.width, 0.85f * size.height));
        finger = finger + (world(spot) - rubPoint);
        kittest::input::touchMove(0, finger);
        waitMs(20);
        const int before = spot->getOpacity();
        rub(finger, 2 * 21, 5);  // 5 ms frames: every second move counts
        EXPECT_GT(spot->getOpacity(), 0) << "21 rubs and the first";
        EXPECT_LE(spot->getOpacity(), before);
        rub(finger, 2, 5);
        EXPECT_EQ(spot->getOpacity(), 0);
        EXPECT_EQ(s->getPustules().size(), n - 1);
        EXPECT_FALSE(s->isTicked(7));
    }
    kittest::input::touchEnd(0, world(copy));
    kittest::pumpFrames(2);
    EXPECT_TRUE(s->isTicked(7)) << "on the release";
}

// The syringe as a state table: each drag's step and what it leaves.
TEST_F(HealthTest, SyringeSteps) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    QDLayer* table = s->getInjectionTouchLayer();
    eng::Node* show = s->getInjectionShowLayer();
    QDSprite* begin = s->getSceneJson()->getSubSprite("injection_show_begin");
    QDSprite* end = s->getSceneJson()->getSubSprite("injection_show_end");
    QDSprite* water = s->getSceneJson()->getSubSprite("bottlewater");
    auto othersOn = [s] {
        int on = 0;
        for (int t = 0; t < P005::ToolCount; ++t) on += s->getTool(P005::Tool(t))->isEnabled();
        return on;
    };
    // Step 0, let go away from the vial: back to the table, the vial hidden again.
    drag(world(table), world(table) + eng::Vec2(0, 100), 5);
    EXPECT_EQ(s->getInjectionState(), 0);
    kittest::pump(0.6);
    EXPECT_FALSE(node(s, "extract_layer")->isVisible());
    EXPECT_EQ(othersOn(), P005::ToolCount);
    // Step 0 to the vial.
    drag(world(table), eng::Vec2(P005::VIAL_X, 300), 10, 0.05, false);
    kittest::input::touchEnd(0, eng::Vec2(P005::VIAL_X, 300));
    EXPECT_EQ(othersOn(), 0) << "off while in the vial";
    kittest::pump(1.6);
    ASSERT_EQ(s->getInjectionState(), 1);
    EXPECT_NEAR(world(show).x, P005::VIAL_X, 0.5f);
    EXPECT_NEAR(world(show).y, P005::VIAL_IN_Y, 0.5f);
    // Step 1: up and sideways move nothing; each downward point moves the plunger by a tenth.
    const float x0 = begin->getPositionX();
    const eng::Vec2 at = world(table);
    kittest::input::touchBegin(0, at);
    kittest::pumpFrames(1);
    kittest::input::touchMove(0, at + eng::Vec2(0, 30));
    kittest::pumpFrames(1);
    kittest::input::touchMove(0, at + eng::Vec2(30, 30));
    kittest::pumpFrames(1);
    EXPECT_FLOAT_EQ(begin->getPositionX(), x0);
    kittest::input::touchMove(0, at + eng::Vec2(30, 10));
    kittest::pumpFrames(1);
    EXPECT_NEAR(begin->getPositionX(), x0 + 2, 0.01f);
    EXPECT_LT(water->getScaleY(), 1);
    for (int i = 1; i <= 30; ++i) {
        kittest::input::touchMove(0, at + eng::Vec2(30, 10 - 10.0f * i));
        kittest::pumpFrames(1);
    }
    EXPECT_FLOAT_EQ(begin->getPositionX(), end->getPositionX());
    EXPECT_FLOAT_EQ(water->getScaleY(), 0.2f);
    kittest::input::touchEnd(0, at);
    kittest::pump(0.7);
    ASSERT_EQ(s->getInjectionState(), 2);
    EXPECT_EQ(othersOn(), P005::ToolCount) << "on again with the syringe on the table";
    // Step 2 to the baby's arm.
    const eng::Vec2 arm = s->getBaby()->getBoneWorldPosition("point28");
    drag(world(table), arm + eng::Vec2(0, -40), 10, 0.05, false);
    kittest::input::touchEnd(0, arm);
    EXPECT_EQ(othersOn(), 0) << "off while in the baby";
    kittest::pump(2);
    ASSERT_EQ(s->getInjectionState(), 3);
    EXPECT_EQ(s->getBaby()->getPlayingAnimationName(0), "aniBabycry");
    // Step 3: leftward only, pushing by 0.2 of the y step; an up-left drag never draws past the end.
    const eng::Vec2 in = world(table);
    kittest::input::touchBegin(0, in);
    kittest::pumpFrames(1);
    for (int i = 1; i <= 10; ++i) {
        kittest::input::touchMove(0, in + eng::Vec2(-5.0f * i, 20.0f * i));
        kittest::pumpFrames(1);
    }
    EXPECT_FLOAT_EQ(begin->getPositionX(), end->getPositionX()) << "clamped at the end";
    kittest::input::touchMove(0, in + eng::Vec2(-50, 180));
    kittest::pumpFrames(1);
    EXPECT_FLOAT_EQ(begin->getPositionX(), end->getPositionX()) << "a leftward move with no y: nothing";
    for (int i = 1; i <= 20; ++i) {
        kittest::input::touchMove(0, in + eng::Vec2(-50 - 2.0f * i, 200 - 10.0f * i));
        kittest::pumpFrames(1);
    }
    EXPECT_FLOAT_EQ(begin->getPositionX(), begin->getSavedPosition().x);
    kittest::input::touchEnd(0, in);
    kittest::pump(1.2);
    EXPECT_EQ(s->getInjectionState(), 4);
    EXPECT_TRUE(s->isTicked(8));
    EXPECT_EQ(othersOn(), P005::ToolCount);
    EXPECT_FALSE(table->isEnabled()) << "the syringe stays off after the injection";
    EXPECT_EQ(s->getBaby()->getActionByTag(P005::TAG_BABY_LOOP) != nullptr, true);
}

// A layout whose plunger and its end coincide gives the pull a zero span: the vial keeps its level.
TEST_F(HealthTest, CoincidingPlungerNodesLeaveTheVialLevel) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    QDLayer* table = s->getInjectionTouchLayer();
    QDSprite* begin = s->getSceneJson()->getSubSprite("injection_show_begin");
    QDSprite* end = s->getSceneJson()->getSubSprite("injection_show_end");
    QDSprite* water = s->getSceneJson()->getSubSprite("bottlewater");
    end->setPosition(begin->getPosition() + eng::Vec2(0, 5));
    end->setSavedPosition(end->getPosition());
    end->setPositionX(begin->getPositionX() + 10);  // the pull can still end
    drag(world(table), eng::Vec2(P005::VIAL_X, 300), 10, 0.05, false);
    kittest::input::touchEnd(0, eng::Vec2(P005::VIAL_X, 300));
    kittest::pump(1.6);
    ASSERT_EQ(s->getInjectionState(), 1);
    const eng::Vec2 at = world(table);
    kittest::input::touchBegin(0, at);
    kittest::pumpFrames(1);
    kittest::input::touchMove(0, at + eng::Vec2(0, -20));
    kittest::pumpFrames(1);
    EXPECT_TRUE(std::isfinite(water->getScaleY()));
    EXPECT_FLOAT_EQ(water->getScaleY(), 1);
    kittest::input::touchEnd(0, at);
    kittest::pumpFrames(1);
}

// On a 2:1 screen the layout is scaled and centred: the syringe still goes into the vial, and the
// stethoscope's limit is the layout's.
class HealthWideTest : public HealthTest {
protected:
    void SetUp() override {
        frameSize = eng::Size(1536, 768);
        HealthTest::SetUp();
        TO_SCALE_HEIGHT = 681.5f / 768;
    }
    void TearDown() override {
        TO_SCALE_HEIGHT = 1;
        HealthTest::TearDown();
    }
};

TEST_F(HealthWideTest, SyringeMeetsTheVialOnATwoToOneFrame) {
    P005* s = ready();
    ASSERT_NE(s, nullptr);
    QDLayer* table = s->getInjectionTouchLayer();
    const eng::Vec2 vialIn = s->layoutToScene(eng::Vec2(P005::VIAL_X, P005::VIAL_IN_Y));
    ASSERT_GT(vialIn.distance(eng::Vec2(P005::VIAL_X, P005::VIAL_IN_Y)), 10)
        << "the layout is moved and scaled";
    eng::Node* vial = node(s, "extract_layer");
    const eng::Vec2 vialTop = vial->convertToWorldSpace(eng::Vec2(vial->getContentSize().width / 2, 120));
    drag(world(table), vialTop, 10, 0.05, false);
    kittest::input::touchEnd(0, vialTop);
    kittest::pump(1.6);
    ASSERT_EQ(s->getInjectionState(), 1);
    EXPECT_LT(world(s->getInjectionShowLayer()).distance(vialIn), 0.5f) << "in the vial of the layout";
    EXPECT_LT(world(s->getInjectionShowLayer()).distance(vialTop), 30);
    EXPECT_NEAR(s->getTopLimit(P005::Stethoscope), s->layoutToScene(eng::Vec2(0, P005::STETHOSCOPE_TOP)).y,
                0.01f);
    EXPECT_LT(s->getTopLimit(P005::Stethoscope), P005::STETHOSCOPE_TOP - 5);
}

}  // namespace

// The wash scene: registration and set-up, the opening, the hint timeline and the touch watcher, the
// drawers' handle strip, the diaper cycle, praise, the path to the next button and the panels' dialog.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "activities/p001_wash/P001.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/PLoader.h"
#include "tests/activities/ActivityTest.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

class WashTest : public activitytest::ActivityTest<P001> {
protected:
    P001* show() { return showScene(); }
    // The scene after the mother's talk: the baby fades in when it ends.
    P001* play() {
        P001* s = show();
        if (!s) return nullptr;
        EXPECT_TRUE(testsupport::pumpUntil([s] { return s->getBaby()->isVisible(); }, 30));
        return s;
    }
    static QDSprite* node(P001* s, const char* name) { return s->getSceneJson()->getSubSprite(name); }
    static bool drawerOpen(P001* s, const char* name) {
        QDSprite* d = node(s, name);
        return d->getPosition().distance(d->getSavedPosition() - eng::Vec2(0, P001::DRAWER_TRAVEL)) < 1;
    }
    static void closeDrawer(P001* s, const char* name) {
        QDSprite* d = node(s, name);
        d->stopAllActions();
        d->setPosition(d->getSavedPosition());
        d->setEnabled(true, true);
    }
    // A point of the scene no tool covers.
    static eng::Vec2 blank() { return eng::Vec2(681, 740); }
    static void drag(const eng::Vec2& from, const eng::Vec2& to, int steps = 10, double dt = 0.05,
                     bool release = true) {
        kittest::dragTool(from, to, steps, dt, release);
    }
    static eng::Vec2 world(eng::Node* n) { return QDBase::convertToQDBase(n)->getPositionWorld(); }
    static void openDrawer(P001* s, const char* name) {
        QDSprite* d = node(s, name);
        s->cabinetClicked(d, d->getSavedPosition() - eng::Vec2(0, P001::DRAWER_TRAVEL));
        kittest::pump(0.5);
    }
    static void setAll(P001* s, int count) {
        for (int t = 0; t < count; ++t) s->setTaskDone(P001::Task(t));
    }
};

TEST_F(WashTest, RegistersAsSceneOneAndSetsUpHidden) {
    const PLoader* entry = PLoader::getLoader(P001Wash);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCreateSceneSelector(), &P001::createSceneNode);
    EXPECT_EQ(entry->getAsyncLoadSceneSelector(), &P001::asyncLoadSceneResource);
    P001* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->getBaby()->isVisible());
    ASSERT_NE(s->getProductionDialog(), nullptr);
    EXPECT_FALSE(s->getProductionDialog()->isVisible());
    // The panels left the layout for the dialog.
    EXPECT_EQ(s->getProductionDialog()->getParent(), s);
}

TEST_F(WashTest, AfterTheTalkTheBabyCriesInADirtyDiaper) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isDiaperClean());
    EXPECT_NE(s->getBaby()->getActionByTag(P001::TAG_CRY_LOOP), nullptr);
    EXPECT_TRUE(Common::sound.isPlaying("Common:feces"));
    for (int i = 0; i < 3; ++i) ASSERT_NE(s->getBabyHair(i), nullptr);
    EXPECT_NE(s->getTouchWatcher(), nullptr);
    EXPECT_NE(s->getCameraButton(), nullptr);
}

// The diaper hint opens the closed lower drawer: each hint shows as the drawer going down.
TEST_F(WashTest, HintsOneSecondAfterTheTalkThenEverySevenThenFiveAfterARelease) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    kittest::pump(0.9);
    EXPECT_FALSE(drawerOpen(s, "down_cabinet"));
    kittest::pump(0.5);
    EXPECT_TRUE(drawerOpen(s, "down_cabinet")) << "first hint 1 s after the talk";
    closeDrawer(s, "down_cabinet");
    kittest::pump(5.4);  // 6.8 s after the talk
    EXPECT_FALSE(drawerOpen(s, "down_cabinet"));
    kittest::pump(0.6);
    EXPECT_TRUE(drawerOpen(s, "down_cabinet")) << "the next hint 7 s after the talk";
    closeDrawer(s, "down_cabinet");
    // A real touch anywhere stops the hints; its release restarts them 5 s later, then every 7 s.
    kittest::pump(2);
    kittest::input::touchBegin(0, blank());
    kittest::pumpFrames(1);
    kittest::pump(6);  // held past the old clock's run
    EXPECT_FALSE(drawerOpen(s, "down_cabinet"));
    kittest::input::touchEnd(0, blank());
    kittest::pumpFrames(1);
    kittest::pump(4.8);
    EXPECT_FALSE(drawerOpen(s, "down_cabinet"));
    kittest::pump(0.6);
    EXPECT_TRUE(drawerOpen(s, "down_cabinet")) << "5 s after the release";
    closeDrawer(s, "down_cabinet");
    kittest::pump(6.3);
    EXPECT_FALSE(drawerOpen(s, "down_cabinet"));
    kittest::pump(0.6);
    EXPECT_TRUE(drawerOpen(s, "down_cabinet")) << "then every 7 s";
}

TEST_F(WashTest, NoHintWhileAPanelIsOpen) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    s->getProductionDialog()->show(2);
    kittest::pump(8);
    EXPECT_FALSE(drawerOpen(s, "down_cabinet"));
    // A tap on its close button closes it, and the hints come again 5 s later.
    QDSprite* close = s->getSceneJson()->getSubSprite("close");
    ASSERT_NE(close, nullptr);
    kittest::input::tap(close->getPositionWorld());
    kittest::pumpFrames(1);
    kittest::pump(1);
    EXPECT_FALSE(s->getProductionDialog()->isShown());
    EXPECT_TRUE(s->getCanCloseDialog());
    kittest::pump(4.6);
    EXPECT_TRUE(drawerOpen(s, "down_cabinet"));
}

// What each hint points at, by the state of the tasks: the diaper first, then the stain, then the hair.
TEST_F(WashTest, HintPriority) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    eng::Node* host = XJUtils::getTipHost();
    ASSERT_NE(host, nullptr);
    kittest::pump(1.5);  // past the opening's own first hint
    s->cancelTip();
    kittest::pump(1);
    // Dirty diaper, task 1 open: the diaper drag tip.
    s->showTip(0);
    kittest::pump(0.5);
    EXPECT_NE(host->getChildByTag(XJUtils::kFingerDragTag), nullptr);
    s->cancelTip();
    kittest::pump(1);  // the tip fades out and goes
    EXPECT_EQ(host->getChildByTag(XJUtils::kFingerDragTag), nullptr);
    // Diaper changed, hair open, upper drawer closed: the finger on the drawer.
    s->setTaskDone(P001::TaskDiaper);
    s->showTip(0);
    kittest::pumpFrames(2);
    EXPECT_NE(host->getChildByTag(XJUtils::kFingerTouchTag), nullptr);
    EXPECT_EQ(host->getChildByTag(XJUtils::kFingerDragTag), nullptr);
    s->cancelTip();
    kittest::pump(1);  // the tip fades out and goes
    // Everything of 0, 2, 4 done and the hair done: nothing.
    for (P001::Task t : {P001::TaskTeeth, P001::TaskPuff, P001::TaskMilk, P001::TaskHair}) s->setTaskDone(t);
    s->showTip(0);
    kittest::pump(0.5);
    EXPECT_EQ(host->getChildByTag(XJUtils::kFingerTouchTag), nullptr);
    EXPECT_EQ(host->getChildByTag(XJUtils::kFingerDragTag), nullptr);
}

TEST_F(WashTest, DrawersAnswerOnTheirHandleStripOnly) {
    P001* s = show();
    ASSERT_NE(s, nullptr);
    kittest::pumpFrames(2);
    QDSprite* up = node(s, "up_cabinet");
    const eng::Rect box = up->getBoundingBox();
    // High on the drawer: nothing.
    kittest::input::tap(eng::Vec2(box.getMidX(), box.getMaxY() - 20));
    kittest::pump(0.5);
    EXPECT_FALSE(drawerOpen(s, "up_cabinet"));
    // On the handle: it opens, and again it closes.
    kittest::input::tap(eng::Vec2(box.getMidX(), box.getMinY() + 20));
    kittest::pump(0.5);
    EXPECT_TRUE(drawerOpen(s, "up_cabinet"));
    const eng::Rect open = up->getBoundingBox();
    kittest::input::tap(eng::Vec2(open.getMidX(), open.getMinY() + 20));
    kittest::pump(0.5);
    EXPECT_FALSE(drawerOpen(s, "up_cabinet"));
    EXPECT_TRUE(up->getPosition().distance(up->getSavedPosition()) < 1);
}

TEST_F(WashTest, CleanDiaperSoilsFiftySecondsAfterEachChange) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    s->setDiaperIsClean(true);
    EXPECT_TRUE(s->isDiaperClean());
    kittest::pump(30);
    s->setDiaperIsClean(true);  // a second change restarts the 50 s
    kittest::pump(49.5);
    EXPECT_TRUE(s->isDiaperClean());
    EXPECT_EQ(s->getBaby()->getActionByTag(P001::TAG_CRY_LOOP), nullptr);
    EXPECT_NE(s->getBaby()->getActionByTag(P001::TAG_MOOD_LOOP), nullptr) << "the happy loop";
    kittest::pump(0.6);
    EXPECT_FALSE(s->isDiaperClean());
    EXPECT_NE(s->getBaby()->getActionByTag(P001::TAG_CRY_LOOP), nullptr) << "she cries again";
}

TEST_F(WashTest, PraiseOnTheFirstThirdFifthSuccessNotOverTheIdleLine) {
    P001* s = show();
    ASSERT_NE(s, nullptr);
    struct Step {
        bool idlePlaying;
        int count;
        bool praised;
    };
    const Step steps[] = {{false, 1, true}, {false, 2, false}, {true, 2, false},
                          {false, 3, true}, {false, 4, false}, {false, 5, true}};
    int counter = 0;
    for (const Step& st : steps) {
        Common::sound.stopAll();
        if (st.idlePlaying) Common::sound.play(P001::kIdleVoice);
        kittest::pumpFrames(1);
        s->praise(counter);
        kittest::pumpFrames(1);
        EXPECT_EQ(counter, st.count);
        EXPECT_EQ(Common::sound.isPlaying("Common:praise"), st.praised) << "count " << st.count;
    }
}

TEST_F(WashTest, SixTasksGiveOneNextButton) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    setAll(s, 5);
    s->checkIsFinishedAll();
    EXPECT_EQ(s->getNextButton(), nullptr);
    s->setTaskDone(P001::TaskTowel);
    s->checkIsFinishedAll();
    ASSERT_NE(s->getNextButton(), nullptr);
    const size_t children = s->getUILayer()->getChildrenCount();
    s->checkIsFinishedAll();
    s->setDiaperIsClean(true);  // calls it too
    EXPECT_EQ(s->getUILayer()->getChildrenCount(), children);
    EXPECT_FALSE(s->setTaskDone(P001::TaskTowel));
}

TEST_F(WashTest, DiaperOnlyFromTheOpenDrawerOpensThePanelOnADirtyBaby) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    kittest::pump(1.5);  // the opening's hint opened the lower drawer: close it again
    closeDrawer(s, "down_cabinet");
    QDSprite* diaper = node(s, "diaper");
    const eng::Vec2 target = s->getBaby()->getBoneWorldPosition("dress04");
    drag(world(diaper), target);
    kittest::pump(1);
    EXPECT_FALSE(s->getProductionDialog()->isVisible()) << "closed drawer";
    openDrawer(s, "down_cabinet");
    drag(world(diaper), target, 10, 0.05, false);
    EXPECT_TRUE(s->getProductionDialog()->isVisible());
    EXPECT_TRUE(s->getSceneJson()->getSubNode("diaper_layer")->isVisible());
    EXPECT_FALSE(s->getSceneJson()->getSubNode("brush_teeth_layer")->isVisible());
    EXPECT_FALSE(diaper->isVisible()) << "hidden until the panel closes";
    kittest::input::touchEnd(0, target);
    kittest::pump(1);
}

TEST_F(WashTest, DiaperTabsBySwipeDirection) {
    struct Case {
        int area, direction, tab;
    };
    const Case cases[] = {{0, 1, 0},  {0, 0, -1}, {1, 1, 2},  {1, 0, -1},  {2, 0, 1},
                          {2, 1, -1}, {3, 0, 3},  {3, 1, -1}, {0, -1, -1}, {4, 1, -1}};
    for (const Case& c : cases) EXPECT_EQ(P001::tabForSwipe(c.area, c.direction), c.tab) << c.area;
}

TEST_F(WashTest, FourSwipesPutTheCleanDiaperOn) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    kittest::pump(1.5);
    QDSprite* diaper = node(s, "diaper");
    drag(world(diaper), s->getBaby()->getBoneWorldPosition("dress04"));
    kittest::pump(1);
    ASSERT_TRUE(s->getProductionDialog()->isVisible());
    QDLayerJson* json = s->getSceneJson();
    const char* areas[] = {"top_diaper_layer_1", "bottom_diaper_layer_1", "top_diaper_layer_2",
                           "bottom_diaper_layer_2"};
    const float swipe[] = {1, 1, -1, -1};
    // The wrong way first: nothing fastens.
    eng::Vec2 c0 = json->getSubLayer(areas[0])->getContentRectInWorld().origin + eng::Vec2(60, 45);
    drag(c0, c0 - eng::Vec2(100, 0));
    kittest::pump(0.2);
    for (int k = 1; k <= 4; ++k) {
        char name[32];
        snprintf(name, sizeof name, "diaper_close_%i", k);
        EXPECT_FALSE(json->getSubSprite(name)->isVisible());
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(s->isTaskDone(P001::TaskDiaper));
        eng::Vec2 c = json->getSubLayer(areas[i])->getContentRectInWorld().origin + eng::Vec2(60, 45);
        drag(c, c + eng::Vec2(100 * swipe[i], 0));
        kittest::pump(0.2);
    }
    kittest::pump(1.5);
    EXPECT_TRUE(s->isDiaperClean());
    EXPECT_TRUE(s->isTaskDone(P001::TaskDiaper));
    EXPECT_FALSE(s->getProductionDialog()->isShown());
    EXPECT_TRUE(diaper->isVisible());
    EXPECT_EQ(s->getDiaperPraiseCount(), 1);
}

TEST_F(WashTest, TenRubsOfThePuffInOneDragReleaseLosesThem) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    QDSprite* puff = node(s, "puff");
    const eng::Rect bodyRect = s->getSceneJson()->getSubLayer("baby_rect")->getContentRectInWorld();
    const eng::Vec2 body(bodyRect.getMidX(), bodyRect.getMidY());
    // Nine rubs, then a release: nothing kept.
    kittest::input::touchBegin(0, world(puff));
    kittest::pumpFrames(1);
    for (int i = 0; i < 9; ++i) {
        kittest::input::touchMove(0, body + eng::Vec2(i % 2 ? 10 : -10, 0));
        kittest::pump(0.25);
    }
    kittest::input::touchEnd(0, body);
    kittest::pump(1);
    EXPECT_FALSE(s->isTaskDone(P001::TaskPuff));
    kittest::input::touchBegin(0, world(puff));
    kittest::pumpFrames(1);
    for (int i = 0; i < 10; ++i) {
        kittest::input::touchMove(0, body + eng::Vec2(i % 2 ? 10 : -10, 0));
        kittest::pump(0.25);
    }
    EXPECT_TRUE(s->isTaskDone(P001::TaskPuff));
    kittest::input::touchEnd(0, body);
    kittest::pump(1);
    EXPECT_TRUE(puff->isVisible());
}

TEST_F(WashTest, CombStrokesFadeTheHairOnlyFromTheOpenDrawer) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    kittest::pump(1);
    QDSprite* comb = node(s, "comb");
    const eng::Vec2 hair = s->getBaby()->getBoneWorldPosition("dress02");
    drag(world(comb), hair);
    kittest::pump(1);
    EXPECT_EQ(s->getBabyHair(0)->getOpacity(), 255) << "closed drawer";
    openDrawer(s, "up_cabinet");
    kittest::input::touchBegin(0, world(comb));
    kittest::pump(0.2);
    int strokes = 0;
    while (!s->isTaskDone(P001::TaskHair) && strokes < 12) {
        kittest::input::touchMove(0, hair + eng::Vec2(strokes % 2 ? 15 : -15, 0));
        kittest::pump(0.55);
        ++strokes;
    }
    EXPECT_TRUE(s->isTaskDone(P001::TaskHair));
    EXPECT_EQ(strokes, 7) << "six fades, then the stroke that sees 0";
    kittest::input::touchEnd(0, hair);
    kittest::pump(1.5);
    EXPECT_FALSE(drawerOpen(s, "up_cabinet")) << "the comb's success closes its drawer";
}

class MilkTest : public WashTest {
protected:
    QDSkeletonAnimation* sk(P001* s, const char* name) { return s->getSceneJson()->getSubSkeleton(name); }
    // The panel opened by a tap on the empty bottle, with the cup arrived.
    bool openPanel(P001* s) {
        kittest::input::tap(world(node(s, "bottle")));
        kittest::pumpFrames(1);
        kittest::pump(6);
        return s->getProductionDialog()->isShown() &&
               s->getSceneJson()->getSubNode("production_milk_layer")->isVisible();
    }
    void pourCup(P001* s) {
        drag(world(sk(s, "cup_skeleton")), world(sk(s, "botton_skeleton")), 10, 0.05, false);
        kittest::input::touchEnd(0, world(sk(s, "botton_skeleton")));
        kittest::pumpFrames(1);
    }
    eng::Vec2 jarMouth(P001* s) { return world(sk(s, "p_jar_skeleton")) + eng::Vec2(0, 100); }
};

TEST_F(MilkTest, CupScoopAndFeedingThenTheTowelAsTheLastTaskShowsTheNextButton) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(openPanel(s));
    QDSkeletonAnimation* scoop = sk(s, "scoop_skeleton");
    // Before the pour the scoop is not movable: touching it changes nothing.
    drag(world(scoop), jarMouth(s));
    kittest::pump(0.5);
    EXPECT_TRUE(s->getCanCloseDialog());
    EXPECT_FALSE(s->isBottleFull());
    // The cup dropped far from the bottle goes back.
    drag(world(sk(s, "cup_skeleton")), world(sk(s, "cup_skeleton")) + eng::Vec2(0, 200));
    kittest::pump(1);
    pourCup(s);
    EXPECT_FALSE(s->getCanCloseDialog()) << "held through the pour";
    kittest::pump(3.5);
    EXPECT_TRUE(s->getCanCloseDialog());
    EXPECT_TRUE(scoop->isMoveAble());
    drag(world(scoop), jarMouth(s), 10, 0.05, false);
    kittest::input::touchEnd(0, jarMouth(s));
    kittest::pumpFrames(1);
    kittest::pump(8);
    EXPECT_TRUE(s->isBottleFull());
    EXPECT_FALSE(s->getProductionDialog()->isShown());
    kittest::pump(1);
    // The full bottle to the mouth: she drinks, and the stain stays.
    for (int t : {P001::TaskTeeth, P001::TaskDiaper, P001::TaskPuff, P001::TaskHair})
        s->setTaskDone(P001::Task(t));
    const eng::Vec2 mouth = s->getBaby()->getBoneWorldPosition("mouth");
    drag(world(node(s, "bottle")), mouth - eng::Vec2(0, 65), 10, 0.05, false);
    kittest::input::touchEnd(0, mouth);
    kittest::pumpFrames(1);
    EXPECT_FALSE(s->isBabyAutoAnimation()) << "no mood routine while she drinks";
    kittest::pump(3.5);
    EXPECT_TRUE(s->isTaskDone(P001::TaskMilk));
    EXPECT_FALSE(s->isBottleFull());
    ASSERT_TRUE(s->getMilkStain()->isVisible());
    EXPECT_EQ(s->getNextButton(), nullptr) << "the feeding does not finish the activity";
    // Five wipes, then the move that sees the stain faint: the towel is the last task.
    const eng::Vec2 stain = world(s->getMilkStain());
    kittest::input::touchBegin(0, world(node(s, "towel")));
    kittest::pump(0.2);
    for (int i = 0; i < 7 && s->getMilkStain()->isVisible(); ++i) {
        kittest::input::touchMove(0, stain + eng::Vec2(i % 2 ? 10 : -10, 0));
        kittest::pump(0.55);
    }
    kittest::input::touchEnd(0, stain);
    kittest::pumpFrames(1);
    EXPECT_TRUE(s->isTaskDone(P001::TaskTowel));
    EXPECT_NE(s->getNextButton(), nullptr) << "the towel's success shows the next button at once";
}

TEST_F(MilkTest, BackKeyMidPourThenReopeningResetsCupAndScoop) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(openPanel(s));
    QDSkeletonAnimation* cup = sk(s, "cup_skeleton");
    const eng::Vec2 cupHome = cup->getSavedPosition();
    // The cup held to the bottle: the pour runs and the close button is refused.
    drag(world(cup), world(sk(s, "botton_skeleton")), 10, 0.05, false);
    kittest::input::touchEnd(0, world(sk(s, "botton_skeleton")));
    kittest::pumpFrames(1);
    kittest::pump(0.3);
    EXPECT_FALSE(s->getCanCloseDialog());
    kittest::input::key(eng::KeyCode::KEY_BACK);
    kittest::pump(1);
    EXPECT_FALSE(s->getProductionDialog()->isShown());
    EXPECT_TRUE(s->getCanCloseDialog()) << "the back key leaves the close buttons working";
    EXPECT_EQ(s->getSceneJson()->getSubSkeleton("scoop_skeleton")->getPosition(),
              s->getSceneJson()->getSubSkeleton("scoop_skeleton")->getSavedPosition());
    // Reopened: the cup comes in again and its close button works.
    kittest::pump(1);
    ASSERT_TRUE(openPanel(s));
    EXPECT_EQ(cup->getPosition(), cupHome);
    QDSprite* close = node(s, "close");
    kittest::input::tap(world(close));
    kittest::pumpFrames(1);
    kittest::pump(1);
    EXPECT_FALSE(s->getProductionDialog()->isShown());
    EXPECT_FALSE(s->isBottleFull());
}

// Each stroke of the brush, the comb and the towel fades its target by a step, at most one stroke in 500 ms
// across the three tools (one shared throttle).
TEST_F(WashTest, StrokesFadeByTheirStepUnderOneSharedThrottle) {
    struct Case {
        const char* tool;
        int step;
    } cases[] = {{"brush_teeth", 20}, {"comb", 50}, {"towel", 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        P001* s = play();
        ASSERT_NE(s, nullptr);
        kittest::pump(1);
        eng::Node* target = nullptr;
        eng::Vec2 rub;
        const std::string tool = c.tool;
        if (tool == "brush_teeth") {
            s->showBrushTeethLayer();
            kittest::pump(1);
            target = s->getSceneJson()->getSubNode("tartar");
            ASSERT_NE(target, nullptr);
            // The panel's brush moves with the finger; it scrubs 220 points left of and 58 above itself.
            rub = world(target) + eng::Vec2(220, -58);
        } else if (tool == "comb") {
            openDrawer(s, "up_cabinet");
            target = s->getBabyHair(0);
            rub = s->getBaby()->getBoneWorldPosition("dress02");
        } else {
            target = s->getMilkStain();
            ASSERT_NE(target, nullptr);
            target->setVisible(true);
            target->setOpacity(255);
            rub = world(target);
        }
        const eng::Vec2 from = world(node(s, c.tool));
        kittest::input::touchBegin(0, from);
        kittest::pump(0.2);
        // Another tool's stroke a moment ago: this first move does not count.
        EXPECT_TRUE(QDUtils::canClick("comb_hair", 500));
        kittest::input::touchMove(0, rub + eng::Vec2(-10, 0));
        kittest::pump(0.35);
        EXPECT_EQ(target->getOpacity(), 255);
        // Moves 0.3 s apart: every second one counts.
        for (int i = 0; i < 4; ++i) {
            kittest::input::touchMove(0, rub + eng::Vec2(i % 2 ? -10 : 10, 0));
            kittest::pump(0.3);
        }
        kittest::pump(0.4);
        EXPECT_EQ(int(target->getOpacity()), 255 - 2 * c.step);
        kittest::input::touchEnd(0, rub);
        kittest::pump(1);
        scene->removeAllChildren();
        kittest::pump(0.1);
    }
}

// The scoop's touch is refused while it is not lying in its place, and a refused touch changes nothing:
// no endless arrow, the close buttons still work, its shadow stays.
TEST_F(MilkTest, RefusedScoopTouchLeavesNoArrowAndKeepsTheCloseButtons) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(openPanel(s));
    pourCup(s);
    kittest::pump(3.5);
    QDSkeletonAnimation* scoop = sk(s, "scoop_skeleton");
    ASSERT_TRUE(scoop->isMoveAble());
    QDSprite* shadow = node(s, "scoop_skeleton_shadow");
    ASSERT_NE(shadow, nullptr);
    eng::Node* host = XJUtils::getTipHost();
    ASSERT_NE(host, nullptr);
    const size_t tipsBefore = host->getChildren().size();
    shadow->setVisible(false);  // as while it is away from its place
    const eng::Vec2 at = world(scoop);
    kittest::input::touchBegin(0, at);
    kittest::pumpFrames(2);
    kittest::input::touchMove(0, at + eng::Vec2(0, 100));
    kittest::pumpFrames(2);
    kittest::input::touchEnd(0, at + eng::Vec2(0, 100));
    kittest::pump(0.6);
    EXPECT_TRUE(s->getCanCloseDialog());
    EXPECT_FALSE(shadow->isVisible()) << "nothing of the taking ran";
    EXPECT_LE(host->getChildren().size(), tipsBefore) << "no arrow to the jar";
    EXPECT_LT(scoop->getPosition().distance(scoop->getSavedPosition()), 1) << "not dragged";
}

// The milk and towel hint voices at most once in 20 s, whatever the hint clock does.
TEST_F(WashTest, HintVoicesAtMostOnceInTwentySeconds) {
    P001* s = play();
    ASSERT_NE(s, nullptr);
    for (const char* key : {"P001:1009", "P001:1010"}) {
        SCOPED_TRACE(key);
        const bool milk = std::string(key) == "P001:1009";
        Common::sound.stopAll();
        milk ? s->showMilkTip() : s->showTowelTip();
        EXPECT_TRUE(Common::sound.isPlaying(key));
        Common::sound.stopAll();
        kittest::pump(19.5);
        Common::sound.stopAll();
        milk ? s->showMilkTip() : s->showTowelTip();
        EXPECT_FALSE(Common::sound.isPlaying(key)) << "within 20 s";
        kittest::pump(1);
        Common::sound.stopAll();
        milk ? s->showMilkTip() : s->showTowelTip();
        EXPECT_TRUE(Common::sound.isPlaying(key)) << "past 20 s";
    }
}

// A layout without the towel and a baby without her crying animation: log lines, and the scene opens, plays
// and can be left by the back key.
TEST_F(WashTest, MissingNodeAndAnimationLogAndTheSceneStillOpensAndLeaves) {
    char folder[] = "/tmp/cradle-wash-assets-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = std::string(folder) + "/";
    auto edit = [&](const std::string& file, const std::string& from, const std::string& to) {
        std::ifstream in(std::string(CRADLE_ASSET_DIR) + "/" + file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0, edits = 0;
        while ((at = text.find(from, at)) != std::string::npos) {
            text.replace(at, from.size(), to);
            at += to.size();
            ++edits;
        }
        ASSERT_GT(edits, 0u) << file;
        const std::string out = root + file;
        std::filesystem::create_directories(std::filesystem::path(out).parent_path());
        std::ofstream(out) << text;
    };
    edit("game/json/p001_wash.json", "\"Name\": \"towel\"", "\"Name\": \"towel_renamed\"");
    edit("game/skeleton/baby_wash/baby_wash.json", "\"aniBabycry\"", "\"aniBabyweep\"");
    ASSERT_FALSE(HasFatalFailure());
    QDSkeletonDataCache::getInstance()->removeAllSkeletonData();
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::vector<std::string> paths = files->getSearchPaths();
    files->addSearchPath(root, true);
    eng::LogCapture::clear();

    P001* s = play();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(eng::LogCapture::contains("the layout lacks \"towel\""));
    kittest::pump(10);
    EXPECT_TRUE(eng::LogCapture::contains("animation not found: aniBabycry"));
    // The rest still plays: the comb strokes the hair from the open drawer.
    openDrawer(s, "up_cabinet");
    drag(world(node(s, "comb")), s->getBaby()->getBoneWorldPosition("dress02"), 10, 0.55);
    EXPECT_LT(s->getBabyHair(0)->getOpacity(), 255);
    kittest::input::key(eng::KeyCode::KEY_BACK);
    kittest::pump(0.5);
    EXPECT_FALSE(s->isEnabled()) << "on its way to the house";

    scene->removeAllChildren();
    kittest::pump(0.1);
    files->setSearchPaths(paths);
    QDSkeletonDataCache::getInstance()->removeAllSkeletonData();
    std::filesystem::remove_all(folder);
}

}  // namespace

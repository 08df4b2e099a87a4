// The bedroom: registration and set-up, the bed made by real drags and taps, the reminders, the needs met,
// the sleep bar, the light, the milk, the books and the toys; a layout without its nodes; the places on a 2:1
// frame.
#include <gtest/gtest.h>

#include <cmath>

#include "activities/p000_home/P000.h"
#include "activities/p008_bedroom/P008.h"
#include "activities/windbell/WindbellLayer.h"
#include "engine/director/Director.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/ProgressBar.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKToolbar.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/Loading.h"
#include "shell/scene/PLoader.h"
#include "tests/activities/ActivityTest.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

eng::Vec2 world(eng::Node* n) {
    return QDBase::convertToQDBase(n)->getPositionWorld();
}

class BedroomTest : public activitytest::ActivityTest<P008> {
protected:
    P008* show() { return showScene(); }
    // After the talk, with the mattress risen on the hand and ready to be taken.
    P008* play() {
        P008* s = show();
        if (!s) return nullptr;
        EXPECT_TRUE(testsupport::pumpUntil([s] { return s->getBringStep() == 0; }, 30));
        kittest::pump(1.8);
        return s;
    }
    // The brought piece's place on the screen.
    static eng::Vec2 piecePoint(P008* s) { return world(s->getBroughtPiece()); }
    static eng::Vec2 bedPoint(P008* s) { return world(s->getBedPart(0)); }
    // A real drag: down at from, steps moves to to, up at to.
    static void drag(const eng::Vec2& from, const eng::Vec2& to, int steps = 10, bool release = true) {
        kittest::input::touchBegin(0, from);
        kittest::pumpFrames(1);
        for (int i = 1; i <= steps; ++i) {
            kittest::input::touchMove(0, from + (to - from) * (float(i) / steps));
            kittest::pumpFrames(1);
        }
        if (!release) return;
        kittest::input::touchEnd(0, to);
        kittest::pumpFrames(1);
    }
    static void tap(const eng::Vec2& at) {
        kittest::input::tap(at);
        kittest::pumpFrames(1);
    }
    // Each piece dragged onto the bed once the hand holds it; the baby laid down and the room's objects in.
    P008* inBed() {
        P008* s = play();
        if (!s) return nullptr;
        for (int step = 0; step < 3; ++step) {
            EXPECT_TRUE(testsupport::pumpUntil(
                [s, step] {
                    return s->getBringStep() == step && s->getHand()->getNumberOfRunningActions() == 0 &&
                           s->getBroughtPiece()->isEnabled();
                },
                10))
                << "piece " << step << " at step " << s->getBringStep();
            kittest::pumpFrames(2);
            drag(piecePoint(s), bedPoint(s));
            kittest::pump(1);
        }
        EXPECT_TRUE(testsupport::pumpUntil([s] { return s->isBabyInBed(); }, 10));
        kittest::pump(4);
        return s;
    }
    static QDSprite* node(P008* s, const char* name) { return s->getSceneJson()->getSubSprite(name); }
    static eng::Node* tipHost() { return XJUtils::getTipHost(); }
    static bool fingerTouch() { return tipHost()->getChildByTag(XJUtils::kFingerTouchTag) != nullptr; }
    static bool fingerDrag() { return tipHost()->getChildByTag(XJUtils::kFingerDragTag) != nullptr; }
    static void clearTips(P008* s) {
        s->cancelTip();
        kittest::pump(1);
    }
    // The quilt pulled up by a swipe.
    static void swipeQuiltUp(P008* s) {
        const eng::Vec2 at = world(s->getBedPart(2));
        drag(at, at + eng::Vec2(0, 120), 8);
        kittest::pump(0.5);
    }
    // The bottle taken, its copy put where its point meets the mouth (offset to the right), one move step.
    static void holdBottleAt(P008* s, float offset) {
        QDSprite* bottle = node(s, "bottle");
        kittest::input::touchBegin(0, world(bottle));
        kittest::pump(0.2);
        auto* copy = dynamic_cast<QDSprite*>(bottle->getUserRef());
        ASSERT_NE(copy, nullptr);
        const eng::Vec2 target = s->getBaby()->getBoneWorldPosition("mouth") + eng::Vec2(offset, -150);
        copy->stopAllActions();
        copy->setPosition(copy->getParent()->convertToNodeSpace(target));
        kittest::input::touchMove(0, world(bottle) + eng::Vec2(0, 0.5f));
        kittest::pumpFrames(1);
    }
    // The moving toy taken, its copy put at the world point, one move step, let go.
    static void carryToyTo(P008* s, const eng::Vec2& target) {
        QDSprite* toy = node(s, "toy02");
        kittest::input::touchBegin(0, world(toy));
        kittest::pump(0.2);
        auto* copy = dynamic_cast<QDSprite*>(toy->getUserRef());
        ASSERT_NE(copy, nullptr);
        copy->stopAllActions();
        copy->setPosition(copy->getParent()->convertToNodeSpace(target));
        kittest::input::touchMove(0, world(toy) + eng::Vec2(0.5f, 0));
        kittest::pumpFrames(1);
        kittest::input::touchEnd(0, target);
        kittest::pumpFrames(1);
        kittest::pump(0.5);
    }
    static void feed(P008* s) {
        holdBottleAt(s, 0);
        kittest::input::touchEnd(0, world(node(s, "bottle")));
        kittest::pumpFrames(1);
    }
};

TEST_F(BedroomTest, RegistersAsSceneEightAndSetsUpHidden) {
    const PLoader* entry = PLoader::getLoader(P008Bedroom);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCreateSceneSelector(), &P008::createSceneNode);
    EXPECT_EQ(entry->getAsyncLoadSceneSelector(), &P008::asyncLoadSceneResource);
    P008* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getBringStep(), -1);
    EXPECT_EQ(s->getPartIndex(), -1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(s->getBedPart(i)->isVisible()) << i;
    EXPECT_FALSE(s->getBaby()->isVisible());
    EXPECT_FALSE(s->getDarkness()->isVisible());
    EXPECT_EQ(s->getDarkness()->getLocalZOrder(), 1000);
    EXPECT_EQ(s->getHand()->getPosition(), s->getHand()->getSavedPosition() + eng::Vec2(0, P008::HAND_AWAY));
    EXPECT_FALSE(node(s, "bg02")->isVisible());
    EXPECT_EQ(s->getItems().size(), 7u) << "two toys, the bottle, the recorder, three books";
    for (QDSprite* item : s->getItems()) EXPECT_FLOAT_EQ(item->getPositionX(), -100);
    ASSERT_NE(s->getWindbell(), nullptr);
    EXPECT_FALSE(s->getWindbell()->isVisible()) << "made, never shown";
    EXPECT_EQ(std::string(P008::replaceObjKey[3]), "toy");
}

TEST_F(BedroomTest, PiecesComeInOrderTwoSecondsAfterEachPlacementThenTheBaby) {
    P008* s = play();
    ASSERT_NE(s, nullptr);
    QDSprite* mattress = s->getBroughtPiece();
    char brought[96];
    snprintf(brought, sizeof brought, "game/p008_bedroom/mattress%02i.png", s->getBroughtVariant());
    EXPECT_EQ(std::string(mattress->getSpriteFileName()), brought);
    // Taken: the mattress shows its bed picture; the first move leaves the hand behind and the piece hidden.
    kittest::input::touchBegin(0, piecePoint(s));
    kittest::pumpFrames(1);
    char onBed[96];
    snprintf(onBed, sizeof onBed, "game/p008_bedroom/bed/mattress%02i.png", s->getBroughtVariant());
    EXPECT_EQ(std::string(mattress->getSpriteFileName()), onBed);
    const eng::Vec2 from = piecePoint(s);
    for (int i = 1; i <= 5; ++i) {
        kittest::input::touchMove(0, from + eng::Vec2(-40.0f * i, 0));
        kittest::pumpFrames(1);
    }
    EXPECT_FALSE(mattress->isVisible());
    // Let go far from the bed: it still flies there.
    kittest::input::touchEnd(0, from + eng::Vec2(-200, 0));
    kittest::pumpFrames(1);
    kittest::pump(0.6);
    EXPECT_TRUE(s->getBedPart(0)->isVisible());
    EXPECT_TRUE(Common::sound.isPlaying("P008:8014")) << "the first placement";
    EXPECT_EQ(std::string(s->getBedPart(0)->getSpriteFileName()), onBed);
    // The next piece 2 s after the placement, risen 1.7 s later.
    kittest::pump(1.7);
    EXPECT_EQ(s->getBringStep(), 0);
    kittest::pump(0.3);
    EXPECT_EQ(s->getBringStep(), 1);
    char pillow[96];
    snprintf(pillow, sizeof pillow, "game/p008_bedroom/bed/pillow%02i.png", s->getBroughtVariant());
    EXPECT_EQ(std::string(s->getBroughtPiece()->getSpriteFileName()), pillow)
        << "the pillow comes as it lies";
    kittest::pump(1.8);
    // A tap puts it on the bed too.
    tap(piecePoint(s));
    kittest::pump(0.6);
    EXPECT_TRUE(s->getBedPart(1)->isVisible());
    kittest::pump(1.5);
    EXPECT_EQ(s->getBringStep(), 2);
    kittest::pump(1.8);
    drag(piecePoint(s), bedPoint(s));
    kittest::pump(0.6);
    EXPECT_TRUE(s->getBedPart(2)->isVisible());
    EXPECT_NEAR(s->getBedPart(2)->getPositionY(), s->getBedPart(2)->getSavedPosition().y - P008::QUILT_FOLD,
                0.01)
        << "folded down until the quilt need is met";
    EXPECT_EQ(s->getQuiltVariantIndex(), s->getBroughtVariant() - 1);
    // Then the baby, on the hand, and into the bed.
    kittest::pump(2);
    EXPECT_TRUE(s->getBaby()->isVisible());
    EXPECT_EQ(s->getBaby()->getParent(), s->getHand());
    EXPECT_TRUE(testsupport::pumpUntil([s] { return s->isBabyInBed(); }, 5));
    EXPECT_EQ(s->getBaby()->getParent(), s->getSceneJson()->getSubNode("bed_layer"));
    EXPECT_EQ(s->getBaby()->getPosition(), s->getBaby()->getSavedPosition());
}

TEST_F(BedroomTest, LaterChangesOnlySparkleAndNoDragDuringTheChange) {
    P008* s = play();
    ASSERT_NE(s, nullptr);
    drag(piecePoint(s), bedPoint(s));
    kittest::pump(1.05);
    eng::Node* bed = s->getSceneJson()->getSubNode("bed_layer");
    auto sparkles = [bed] {
        int n = 0;
        for (eng::Node* c : bed->getChildren())
            if (c->getTag() == P008::TAG_SPARKLE) ++n;
        return n;
    };
    EXPECT_EQ(sparkles(), 1);
    EXPECT_FALSE(s->isDragAllowed()) << "the change's 0.7 s";
    kittest::pump(0.2);
    EXPECT_TRUE(s->isDragAllowed());
    // The pillow: taken while the mattress changes, the move makes no copy.
    kittest::pump(3.5);
    ASSERT_EQ(s->getBringStep(), 1);
    tap(piecePoint(s));
    EXPECT_FALSE(s->isDragAllowed());
    Common::sound.stopAll();
    kittest::pump(0.6);
    EXPECT_FALSE(Common::sound.isPlaying("P008:8014")) << "shown before: no second placement sound";
    EXPECT_EQ(sparkles(), 1) << "the one sparkle restarted";
}

TEST_F(BedroomTest, ATapOnABedPieceAlwaysChangesIt) {
    struct Case {
        int current, drawn, shown;
    };
    for (const Case& c : {Case{1, 1, 2}, Case{3, 3, 1}, Case{2, 1, 1}, Case{2, 2, 3}, Case{1, 3, 3}})
        EXPECT_EQ(P008::nextDesign(c.current, c.drawn), c.shown) << c.current << "," << c.drawn;
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    QDSprite* mattress = s->getBedPart(0);
    for (int i = 0; i < 6; ++i) {
        const std::string before = mattress->getSpriteFileName();
        // Beside the quilt, which lies over the mattress's middle.
        tap(world(mattress) + eng::Vec2(-270, 0));
        kittest::pump(0.8);
        EXPECT_NE(std::string(mattress->getSpriteFileName()), before) << "tap " << i;
        EXPECT_EQ(s->getPartIndex(), 0);
    }
}

TEST_F(BedroomTest, BedPiecesTakeNoTapWhileTheLayoutIsDisabled) {
    P008* s = play();
    ASSERT_NE(s, nullptr);
    drag(piecePoint(s), bedPoint(s));
    kittest::pump(1);
    const std::string before = s->getBedPart(0)->getSpriteFileName();
    const int index = s->getPartIndex();
    tap(world(s->getBedPart(0)));
    kittest::pump(0.8);
    EXPECT_EQ(std::string(s->getBedPart(0)->getSpriteFileName()), before);
    EXPECT_EQ(s->getPartIndex(), index);
}

// Met needs -> the need shown, its tip, its picture, its voice line.
TEST_F(BedroomTest, ReminderShowsTheLowestUnmetNeed) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    struct Case {
        int met;  // needs 0 .. met-1 are met
        int need;
        bool drag, touch, pulse;
        const char* voice;
    };
    const Case cases[] = {{0, P008::NeedQuilt, true, false, false, "P008:8009"},
                          {1, P008::NeedBell, false, true, false, nullptr},
                          {2, P008::NeedMilk, false, false, true, nullptr},
                          {3, P008::NeedStory, false, false, false, "P008:8012"},
                          {4, P008::NeedLullaby, false, true, false, "P008:8010"}};
    s->setWishedBook(1);
    for (const Case& c : cases) {
        clearTips(s);
        for (int n = 0; n < P008::NeedCount; ++n) s->setNeedMet(n, n < c.met);
        // The quilt folded, so the quilt need is not met at once.
        s->getBedPart(2)->setPositionY(s->getBedPart(2)->getSavedPosition().y - P008::QUILT_FOLD);
        // The toggle on: a reminder with a voice speaks.
        s->setVoiceToggle(true);
        Common::sound.stopAll();
        eng::TextureCache::getInstance()->removeAllTextures();
        s->showTip(0);
        kittest::pumpFrames(2);
        EXPECT_EQ(s->getCurrentNeed(), c.need);
        EXPECT_EQ(fingerDrag(), c.drag) << c.need;
        EXPECT_EQ(fingerTouch(), c.touch) << c.need;
        EXPECT_EQ(node(s, "bottle")->getNumberOfRunningActions() > 0, c.pulse) << c.need;
        const char* picture = c.need == P008::NeedQuilt   ? P008::babyQuiltIdeaStr[s->getQuiltVariantIndex()]
                              : c.need == P008::NeedStory ? P008::babyBookIdeaStr[1]
                                                          : P008::babyAllIdeaStr[c.need];
        EXPECT_NE(eng::TextureCache::getInstance()->getTextureForKey(picture), nullptr) << picture;
        EXPECT_TRUE(s->getSceneJson()->getSubNode("idea_layer")->isVisible());
        for (const char* key : {"P008:8009", "P008:8012", "P008:8010"})
            EXPECT_EQ(Common::sound.isPlaying(key), c.voice && std::string(key) == c.voice) << c.need << key;
        EXPECT_EQ(s->getSleepProgress(), 0);
        EXPECT_TRUE(Common::sound.isPlaying("P008:8013"));
    }
}

TEST_F(BedroomTest, VoiceEverySecondReminderNeverDuringAStory) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    for (int n = 0; n < P008::NeedStory; ++n) s->setNeedMet(n, true);
    struct Step {
        bool storyPlaying, spoken;
    };
    // The toggle alternates whether or not the line may play.
    while (!s->getVoiceToggle()) s->showTip(0);
    for (const Step& st :
         {Step{false, true}, Step{false, false}, Step{true, false}, Step{false, false}, Step{false, true}}) {
        Common::sound.stopAll();
        if (st.storyPlaying) Common::sound.play("P008:8005");
        kittest::pumpFrames(1);
        s->showTip(0);
        kittest::pumpFrames(1);
        EXPECT_EQ(Common::sound.isPlaying("P008:8012"), st.spoken);
    }
}

TEST_F(BedroomTest, AQuiltAlreadyUpIsMetAtTheReminder) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    QDSprite* quilt = s->getBedPart(2);
    quilt->setPosition(quilt->getSavedPosition());
    s->showTip(0);
    EXPECT_TRUE(s->isNeedMet(P008::NeedQuilt));
    EXPECT_EQ(s->getSleepProgress(), 20);
}

// Need x shown or not: quilt and bell only while shown (the bell once its ring ended), milk only while
// shown, the lullaby at any time.
TEST_F(BedroomTest, NeedsCountOnlyWhileShownButTheLullaby) {
    struct Case {
        int need;
        bool shown, counts;
    };
    const Case cases[] = {{P008::NeedQuilt, true, true},   {P008::NeedQuilt, false, false},
                          {P008::NeedBell, true, true},    {P008::NeedBell, false, false},
                          {P008::NeedMilk, true, true},    {P008::NeedMilk, false, false},
                          {P008::NeedLullaby, true, true}, {P008::NeedLullaby, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "need " << c.need << " shown " << c.shown);
        P008* s = inBed();
        ASSERT_NE(s, nullptr);
        s->unschedule(P008::kShowTipKey);
        s->setCurrentNeed(c.shown ? c.need : (c.need + 1) % P008::NeedCount);
        switch (c.need) {
            case P008::NeedQuilt:
                swipeQuiltUp(s);
                EXPECT_NEAR(s->getBedPart(2)->getPositionY(), s->getBedPart(2)->getSavedPosition().y, 0.01);
                break;
            case P008::NeedBell:
                tap(world(s->getBell()));
                break;
            case P008::NeedMilk:
                feed(s);
                kittest::pump(4);
                break;
            default:
                tap(world(node(s, "recorder")));
                EXPECT_TRUE(Common::sound.isPlaying("P008:8003"));
                break;
        }
        EXPECT_EQ(s->isNeedMet(c.need), c.counts);
        EXPECT_EQ(s->getSleepProgress(), c.counts ? 20 : 0);
        EXPECT_FLOAT_EQ(s->getSleepBar()->getPercentage(), c.counts ? 20 : 0);
        scene->removeAllChildren();
        kittest::pumpFrames(1);
    }
}

TEST_F(BedroomTest, TheBellCountsOnlyOnceItsRingEnded) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    s->setNeedMet(P008::NeedQuilt, true);
    s->setCurrentNeed(P008::NeedQuilt);
    EXPECT_EQ(Common::sound.records().count("P006:6010"), 0u) << "the ring's sound loads at its first ring";
    // A bell that never rang counts as ended: this first tap rings.
    tap(world(s->getBell()));  // a ring while the quilt is shown
    EXPECT_EQ(s->getBell()->getAnimationName(0), "aniBedbell");
    EXPECT_EQ(Common::sound.records().count("P006:6010"), 1u);
    // The baby's smile is held for her happy animation, not looped, at full volume.
    ASSERT_EQ(Common::sound.records().count("Common:smile"), 1u);
    EXPECT_FALSE(Common::sound.records().at("Common:smile")->loop);
    EXPECT_FLOAT_EQ(Common::sound.records().at("Common:smile")->volume, 1);
    EXPECT_EQ(s->getBaby()->getAnimationName(0), "aniBabyhappy01");
    kittest::pump(0.3);
    s->setCurrentNeed(P008::NeedBell);
    tap(world(s->getBell()));  // mid-ring: nothing
    EXPECT_FALSE(s->isNeedMet(P008::NeedBell));
    kittest::pump(1.2);
    tap(world(s->getBell()));
    EXPECT_TRUE(s->isNeedMet(P008::NeedBell));
}

TEST_F(BedroomTest, DrowsyAtEightyAtHundredTheRemindersEndAndTheFingerPointsAtTheLight) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    s->setSleepProgress(60);
    s->setCurrentNeed(P008::NeedStory);
    s->monitorSleepProgress();
    EXPECT_EQ(s->getSleepProgress(), 80);
    EXPECT_EQ(s->getIdleAnimation(), "aniBabysleep02");
    EXPECT_EQ(s->getBaby()->getAnimationName(0), "aniBabysleep02");
    EXPECT_TRUE(s->areTipsEnabled());
    EXPECT_EQ(s->getChildByTag(P008::TAG_LIGHT_FINGER), nullptr);
    s->setCurrentNeed(P008::NeedLullaby);
    s->monitorSleepProgress();
    EXPECT_EQ(s->getSleepProgress(), 100);
    EXPECT_FALSE(s->areTipsEnabled());
    EXPECT_NE(s->getChildByTag(P008::TAG_LIGHT_FINGER), nullptr);
    EXPECT_FALSE(s->isScheduled(P008::kShowTipKey));
}

// A fault mended: feeding counted whenever milk was the need shown, so a second feeding while the milk stayed
// shown (a book taken at once cancels the reminders) counted again, and the bar went past 100 with the
// lullaby unmet; the light's and the next button's tests of a full bar never held.
TEST_F(BedroomTest, ASecondFeedingCountsNothingAndTheBarStopsAtAHundred) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    s->unschedule(P008::kShowTipKey);
    for (int n = 0; n < P008::NeedMilk; ++n) s->setNeedMet(n, true);
    s->setSleepProgress(40);
    s->setCurrentNeed(P008::NeedMilk);
    feed(s);
    kittest::pump(4);
    EXPECT_EQ(s->getSleepProgress(), 60);
    s->unschedule(P008::kShowTipKey);
    s->setCurrentNeed(P008::NeedMilk);  // still shown
    feed(s);
    kittest::pump(4);
    EXPECT_EQ(s->getSleepProgress(), 60) << "the milk was met already";
    // The bar full with the lullaby left: the lullaby keeps it full, and the light still ends the day.
    s->setSleepProgress(100);
    tap(world(node(s, "recorder")));
    EXPECT_TRUE(s->isNeedMet(P008::NeedLullaby));
    EXPECT_EQ(s->getSleepProgress(), 100);
    tap(world(node(s, "light")));
    kittest::pump(1);
    EXPECT_NE(s->getNextButton(), nullptr);
}

// The light, by the bar (60, 80, 100) and turned off or off and on again.
TEST_F(BedroomTest, TheLightByTheBar) {
    struct Case {
        int progress;
        bool onAgain;
        bool crying;
        const char* rest;
        bool layoutEnabled, nextButton, sleepLines;
    };
    const Case cases[] = {{60, false, true, "aniIdlebaby", false, false, false},
                          {60, true, false, "aniIdlebaby", true, false, false},
                          {80, false, true, "aniIdlebaby", false, false, false},
                          {80, true, false, "aniBabysleep02", true, false, false},
                          {100, false, false, "aniBabysleep01", false, true, true},
                          {100, true, false, "aniBabysleep01", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.progress << (c.onAgain ? " off and on" : " off"));
        P008* s = inBed();
        ASSERT_NE(s, nullptr);
        s->setSleepProgress(c.progress);
        QDSprite* light = node(s, "light");
        tap(world(light));
        kittest::pump(0.5);
        EXPECT_TRUE(s->getDarkness()->isVisible());
        EXPECT_FALSE(node(s, "bg01")->isVisible());
        EXPECT_TRUE(node(s, "bg02")->isVisible());
        if (c.onAgain) {
            kittest::pump(3.5);
            tap(world(light));
            kittest::pump(0.5);
            EXPECT_FALSE(s->getDarkness()->isVisible());
            EXPECT_TRUE(node(s, "bg01")->isVisible());
            if (c.progress == 100) {
                tap(world(light));  // off again: the lines' loop is not doubled
                kittest::pump(0.5);
            }
        }
        kittest::pump(2);
        EXPECT_EQ(s->getBaby()->getActionByTag(P008::TAG_CRY_LOOP) != nullptr, c.crying);
        if (!c.crying) {
            EXPECT_EQ(s->getIdleAnimation(), c.rest);
        }
        EXPECT_EQ(s->getSceneJson()->isEnabled(), c.layoutEnabled && c.progress < 100);
        EXPECT_TRUE(light->isEnabled()) << "the light stays usable";
        EXPECT_EQ(s->getNextButton() != nullptr && s->getNextButton()->isVisible(), c.nextButton);
        EXPECT_EQ(s->getActionByTag(P008::TAG_SLEEP_LINES) != nullptr, c.sleepLines);
        // One loop: five lines at once and five every 3 s (off at 0; on at 4, off again at 4.5; seen at 7).
        int lines = 0;
        for (eng::Node* n : node(s, "line01")->getParent()->getChildren())
            if (n->getLocalZOrder() == 100) ++lines;
        EXPECT_EQ(lines, c.sleepLines ? (c.onAgain ? 15 : 5) : 0) << "one loop of sleep lines";
        scene->removeAllChildren();
        kittest::pumpFrames(1);
    }
}

// A fault mended: the sleep lines' scale was worked in integers and came out 0 for 19 draws of 20.
TEST_F(BedroomTest, SleepLinesScaleInFloatingPoint) {
    struct Case {
        int draw;
        float scale;
    };
    for (const Case& c : {Case{0, 0.62f}, Case{4, 0.7f}, Case{9, 0.8f}, Case{19, 1.0f}})
        EXPECT_NEAR(P008::sleepLineScale(c.draw), c.scale, 1e-5) << c.draw;
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    s->setSleepProgress(100);
    tap(world(node(s, "light")));
    kittest::pumpFrames(2);
    eng::Node* parent = node(s, "line01")->getParent();
    int clones = 0;
    for (eng::Node* c : parent->getChildren()) {
        if (c->getLocalZOrder() != 100) continue;
        ++clones;
        EXPECT_GE(c->getScaleX(), 0.62f - 1e-4);
        EXPECT_LE(c->getScaleX(), 1.0f + 1e-4);
    }
    EXPECT_EQ(clones, 5);
}

TEST_F(BedroomTest, MilkOnlyNearTheMouthAndNeverAsleepTheLayoutLockedMeanwhile) {
    struct Case {
        float distance;
        bool asleep, feeds;
    };
    for (const Case& c : {Case{49, false, true}, Case{50, false, false}, Case{0, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.distance << (c.asleep ? " asleep" : ""));
        P008* s = inBed();
        ASSERT_NE(s, nullptr);
        s->unschedule(P008::kShowTipKey);
        for (int n = 0; n < P008::NeedMilk; ++n) s->setNeedMet(n, true);
        s->setCurrentNeed(P008::NeedMilk);
        if (c.asleep) s->getBaby()->playAnimation("aniBabysleep01", true, 0);
        QDSprite* bottle = node(s, "bottle");
        holdBottleAt(s, c.distance);
        EXPECT_EQ(!s->getSceneJson()->isEnabled(), c.feeds) << "the layout locked while she drinks";
        kittest::input::touchEnd(0, world(bottle));
        kittest::pumpFrames(1);
        kittest::pump(2.8);
        EXPECT_EQ(s->isNeedMet(P008::NeedMilk), c.feeds);
        EXPECT_TRUE(s->getSceneJson()->isEnabled());
        if (c.feeds) {
            EXPECT_EQ(std::string(bottle->getSpriteFileName()), "game/p001_wash/bottle/bottle.png");
        }
        kittest::pump(1);
        if (c.feeds) {
            EXPECT_EQ(std::string(bottle->getSpriteFileName()), "game/p008_bedroom/bg/bottle.png");
        }
        scene->removeAllChildren();
        kittest::pumpFrames(1);
    }
}

// A fault mended: the moving toy and the bottle took the touch when no copy was made, then worked on none.
TEST_F(BedroomTest, TheMovingToyAndTheBottleTakeATouchOnlyWithACopy) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    for (const char* name : {"toy02", "bottle", "book01"}) {
        SCOPED_TRACE(name);
        QDSprite* item = node(s, name);
        // A copy left over: no new one is made.
        QDSprite* stale = QDSprite::create("game/p008_bedroom/toy02.png", true);
        item->setUserRef(stale);
        kittest::input::touchBegin(0, world(item));
        kittest::pumpFrames(1);
        EXPECT_FALSE(item->isTouching());
        kittest::input::touchEnd(0, world(item));
        kittest::pumpFrames(1);
        item->setUserRef(nullptr);
    }
}

// Book (wished or not) x skipped before its 2 s check, after it, or never -> the story need met.
TEST_F(BedroomTest, BooksMeetTheStoryOnlyWishedAndPastTwoSeconds) {
    struct Case {
        bool wished;
        float skipAfter;  // seconds of story before the skip; < 0 never
        bool met;
    };
    const Case cases[] = {{true, 1.5f, false},  {true, 2.5f, true},   {true, -1, true},
                          {false, 1.5f, false}, {false, 2.5f, false}, {false, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.wished ? "wished" : "other") << " skip " << c.skipAfter);
        P008* s = inBed();
        ASSERT_NE(s, nullptr);
        for (int n = 0; n < P008::NeedStory; ++n) s->setNeedMet(n, true);
        s->setCurrentNeed(P008::NeedStory);
        s->setWishedBook(c.wished ? 0 : 1);
        QDSprite* book = node(s, "book01");
        drag(world(book), world(book) + eng::Vec2(200, 0));
        EXPECT_TRUE(s->isStoryBusy());
        // Refused while out: another book.
        kittest::input::touchBegin(1, world(node(s, "book02")));
        kittest::pumpFrames(1);
        EXPECT_FALSE(node(s, "book02")->isTouching());
        kittest::input::touchEnd(1, world(node(s, "book02")));
        kittest::pump(2.3 + 0.5 + 0.3);  // flown in and opened: the story plays
        EXPECT_TRUE(Common::sound.isPlaying("P008:8007"));
        if (c.skipAfter >= 0) {
            kittest::pump(c.skipAfter);
            tap(eng::Vec2(681, 60));
            kittest::pumpFrames(1);
            EXPECT_FALSE(Common::sound.isPlaying("P008:8007"));
        } else {
            kittest::pump(P008::storyDuration(1));
        }
        kittest::pump(3.5);
        EXPECT_EQ(s->isNeedMet(P008::NeedStory), c.met);
        EXPECT_FALSE(s->isStoryBusy());
        EXPECT_TRUE(book->isVisible());
        EXPECT_EQ(s->getSkipLayer(), nullptr);
        scene->removeAllChildren();
        kittest::pumpFrames(1);
    }
}

TEST_F(BedroomTest, BooksRefusedBeforeTheBabyIsInBed) {
    P008* s = play();
    ASSERT_NE(s, nullptr);
    QDSprite* book = node(s, "book01");
    book->setPosition(book->getSavedPosition());
    s->getSceneJson()->setEnabled(true, true);
    kittest::input::touchBegin(0, world(book));
    kittest::pumpFrames(1);
    EXPECT_FALSE(book->isTouching());
    kittest::input::touchEnd(0, world(book));
    kittest::pumpFrames(1);
    EXPECT_FALSE(s->isStoryBusy());
    EXPECT_EQ(P008::storyDuration(1), 33.0f);
    EXPECT_EQ(P008::storyDuration(2), 29.5f);
    EXPECT_EQ(P008::storyDuration(3), 36.5f);
}

TEST_F(BedroomTest, ThePendulumSwingsThreeTimesATouchMidSwingJustClicks) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    QDSprite* toy = node(s, "toy01");
    QDSprite* shadow = node(s, "toy01_shadow");
    const eng::Vec2 at = world(toy) + eng::Vec2(0, -60);
    tap(at);
    EXPECT_NE(toy->getActionByTag(P008::TAG_SWING), nullptr);
    EXPECT_NE(shadow->getActionByTag(P008::TAG_SWING), nullptr);
    kittest::pump(3);
    Common::sound.stopAll();
    tap(at);
    EXPECT_TRUE(Common::sound.isPlaying("Common:click"));
    kittest::pump(2.9);
    EXPECT_NE(toy->getActionByTag(P008::TAG_SWING), nullptr) << "the first swing runs on: 3 x 2 s";
    kittest::pump(0.3);
    EXPECT_EQ(toy->getActionByTag(P008::TAG_SWING), nullptr);
    EXPECT_NEAR(toy->getRotation(), toy->getSavedRotation(), 0.01);
    EXPECT_EQ(shadow->getPosition(), shadow->getSavedPosition());
}

// The moving toy changes sides within 180 points of "bed_head" or 250 of "table"; let go elsewhere it goes
// back; the baby is pleased below 75.
TEST_F(BedroomTest, TheMovingToyChangesSidesNearTheBedHeadOrTheTable) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    QDSprite* toy = node(s, "toy02");
    const eng::Vec2 head = world(node(s, "bed_head"));
    const eng::Vec2 table = world(node(s, "table"));
    const eng::Vec2 place = world(node(s, "toy02_pos"));
    struct Step {
        eng::Vec2 to;
        bool side;
    };
    const Step steps[] = {{head + eng::Vec2(0, 180.5f), false},
                          {head + eng::Vec2(0, 179), true},
                          {table + eng::Vec2(250.5f, 0), true},
                          {table + eng::Vec2(249, 0), false},
                          {eng::Vec2(681, 700), false}};
    for (const Step& st : steps) {
        s->getBaby()->playAnimation("aniIdlebaby", true, 0);
        carryToyTo(s, st.to);
        EXPECT_EQ(s->getToySide(), st.side) << st.to.x << "," << st.to.y;
        EXPECT_TRUE(toy->isVisible());
        EXPECT_LT(world(toy).distance(
                      st.side ? place : toy->getParent()->convertToWorldSpace(toy->getSavedPosition())),
                  0.5f);
        EXPECT_EQ(s->getBaby()->getAnimationName(0), "aniBabyhappy01") << "pleased below 75";
        kittest::pump(2);
    }
    s->setSleepProgress(80);
    s->getBaby()->playAnimation("aniIdlebaby", true, 0);
    carryToyTo(s, eng::Vec2(681, 700));
    EXPECT_EQ(s->getBaby()->getAnimationName(0), "aniIdlebaby") << "drowsy: no reaction";
}

// A layout without its nodes: one log line, and the scene opens, is played through its talk and can be left.
TEST_F(BedroomTest, ALayoutWithoutItsNodesStillOpensAndCanBeLeft) {
    ASSERT_TRUE(sandbox.writeAsset(
        "broken/game/json/p008_bedroom.json",
        R"({"Content":{"Content":{"ObjectData":{"ctype":"PanelObjectData","Name":"root","Size":{"X":1363,"Y":768}}}}})"));
    eng::FileUtils::getInstance()->addSearchPath(sandbox.assets() + "broken/", true);
    eng::LogCapture::clear();
    P008* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(eng::LogCapture::count("the layout lacks"), 1u) << "one line names them all";
    EXPECT_TRUE(eng::LogCapture::contains("\"baby_skeleton\""));
    EXPECT_TRUE(eng::LogCapture::contains("\"hand\""));
    kittest::pump(30);
    s->showBaby();
    s->showTip(0);
    kittest::pump(12);
    YKToolbar* back = nullptr;
    for (eng::Node* c : s->getChildren())
        if (auto* t = dynamic_cast<YKToolbar*>(c)) back = t;
    ASSERT_NE(back, nullptr);
    // The house linked in, so the way home has somewhere to go.
    ASSERT_NE(&P000::createSceneNode, nullptr);
    ASSERT_NE(PLoader::getLoader(P000Main), nullptr);
    back->onKeyReleased(eng::KeyCode::KEY_BACK, nullptr);
    EXPECT_TRUE(Loading::s_isLoading) << "on the way to the house";
    kittest::pump(3);
}

// Places from the layout, on a 2:1 frame where the layout is scaled and centred: the tips, the bottle's point
// at the mouth and the toy's reach to the table go through world space.
class BedroomWideTest : public activitytest::WideFrameTest<BedroomTest> {
protected:
    static eng::Vec2 tipAt(int tag) { return tipHost()->getChildByTag(tag)->getPosition(); }
    static eng::Vec2 inParentWorld(eng::Node* n, const eng::Vec2& p) {
        return n->getParent()->convertToWorldSpace(p);
    }
};

TEST_F(BedroomWideTest, TipsStandAtTheirNodesThroughWorldSpace) {
    ASSERT_LT(TO_SCALE_HEIGHT, 0.95f);
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    QDSprite* quilt = s->getBedPart(2);
    struct Case {
        int need;
        eng::Node* node;
        eng::Vec2 offset;
        int tag;
    };
    const Case cases[] = {
        {P008::NeedQuilt, quilt, eng::Vec2(100, -50), XJUtils::kFingerDragTag},
        {P008::NeedBell, s->getBell(), eng::Vec2(50, -400), XJUtils::kFingerTouchTag},
        {P008::NeedLullaby, node(s, "recorder"), eng::Vec2(0, -100), XJUtils::kFingerTouchTag}};
    for (const Case& c : cases) {
        clearTips(s);
        for (int n = 0; n < P008::NeedCount; ++n) s->setNeedMet(n, n < c.need);
        quilt->setPositionY(quilt->getSavedPosition().y - P008::QUILT_FOLD);
        s->showTip(0);
        kittest::pumpFrames(1);
        ASSERT_NE(tipHost()->getChildByTag(c.tag), nullptr) << c.need;
        const eng::Vec2 expected =
            tipHost()->convertToNodeSpace(inParentWorld(c.node, c.node->getPosition() + c.offset));
        EXPECT_LT(tipAt(c.tag).distance(expected), 0.5f) << c.need;
    }
}

TEST_F(BedroomWideTest, TheBottleGoesToTheMouthAndTheToyReachesTheTableThroughWorldSpace) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    s->unschedule(P008::kShowTipKey);
    s->setCurrentNeed(P008::NeedMilk);
    QDSprite* bottle = node(s, "bottle");
    kittest::input::touchBegin(0, world(bottle));
    kittest::pump(0.2);
    auto* copy = dynamic_cast<QDSprite*>(bottle->getUserRef());
    ASSERT_NE(copy, nullptr);
    const eng::Vec2 mouth = s->getBaby()->getBoneWorldPosition("mouth");
    copy->stopAllActions();
    copy->setPosition(copy->getParent()->convertToNodeSpace(mouth - eng::Vec2(0, 150)));
    kittest::input::touchMove(0, world(bottle) + eng::Vec2(0, 0.5f));
    kittest::pump(0.35);
    const eng::Vec2 held = s->getSceneJson()->convertToWorldSpace(eng::Vec2(890.5f, 295.5f));
    EXPECT_LT(world(copy).distance(held), 0.5f);
    kittest::input::touchEnd(0, mouth);
    kittest::pump(4);
    // The toy carried over to the bed head, then brought back 249 points (world) from the table.
    carryToyTo(s, world(node(s, "bed_head")));
    ASSERT_TRUE(s->getToySide());
    carryToyTo(s, world(node(s, "table")) + eng::Vec2(249, 0));
    EXPECT_FALSE(s->getToySide());
}

TEST_F(BedroomWideTest, TheBookFliesToTheOpenBookThroughWorldSpace) {
    P008* s = inBed();
    ASSERT_NE(s, nullptr);
    QDSprite* book = node(s, "book02");
    drag(world(book), world(book) + eng::Vec2(150, 0));
    auto* flyer = dynamic_cast<QDSprite*>(book->getUserRef());
    ASSERT_NE(flyer, nullptr);
    kittest::pump(2.35);
    EXPECT_LT(world(flyer).distance(world(node(s, "book_normal"))), 0.5f);
}

}  // namespace

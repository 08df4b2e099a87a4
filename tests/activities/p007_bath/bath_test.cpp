// The bath scene: registration and set-up, the water model and the taps held through the real input path,
// the thermometer, the hand and the lay-in, the hints; the foam, the rinse, the dressing, the toys.
#include <gtest/gtest.h>

#include <cmath>

#include "activities/p007_bath/P007.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/ProgressBar.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/PLoader.h"
#include "skeleton/Skeleton.h"
#include "tests/activities/ActivityTest.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

namespace input = kittest::input;
using kittest::pump;
using kittest::pumpFrames;

class BathTest : public activitytest::ActivityTest<P007> {
protected:
    P007* show() { return showScene(); }
    // The scene after the mother's talk.
    P007* play() {
        P007* s = show();
        if (!s) return nullptr;
        EXPECT_TRUE(testsupport::pumpUntil([s] { return s->isTalkDone(); }, 30));
        return s;
    }
    static QDSprite* node(P007* s, const char* name) { return s->getSceneJson()->getSubSprite(name); }
    static eng::Vec2 world(eng::Node* n) { return QDBase::convertToQDBase(n)->getPositionWorld(); }
    // Down, held for seconds, up.
    static void hold(const eng::Vec2& at, double seconds) {
        input::touchBegin(0, at);
        pump(seconds);
        input::touchEnd(0, at);
        pumpFrames(1);
    }
    // A real drag through the points, each leg in steps moves of dt seconds; up at the last point.
    static void drag(const std::vector<eng::Vec2>& points, int steps = 8, double dt = 0.06) {
        input::touchBegin(0, points.front());
        pump(0.2);  // the copy's lift to the finger
        for (size_t k = 1; k < points.size(); ++k)
            for (int i = 1; i <= steps; ++i) {
                input::touchMove(0, points[k - 1] + (points[k] - points[k - 1]) * (float(i) / steps));
                pump(dt);
            }
        input::touchEnd(0, points.back());
        pumpFrames(1);
    }
    // The finger that puts a drag copy (lifted by (-30, 30)) at p.
    static eng::Vec2 under(const eng::Vec2& p) { return p + eng::Vec2(30, -30); }
    static void setWater(P007* s, float cold, float hot) {
        BathWater& w = s->editWater();
        w.coldAmount = cold;
        w.hotAmount = hot;
        w.temperature = (BathWater::COLD * cold + BathWater::HOT * hot) / (cold + hot);
        if (w.isFull()) s->tubFull();
    }
    static void placeThermometer(P007* s) {
        drag({world(s->getThermometer()), under(world(node(s, "bath_thermometer")))});
        pump(1.2);
    }
    // A full tub at 37.5 degrees, the thermometer in, the baby laid in by a drag to the right.
    P007* bathed() {
        P007* s = play();
        if (!s) return nullptr;
        setWater(s, 0.5f, 0.5f);
        placeThermometer(s);
        pump(1);  // the hand slides in
        const eng::Vec2 b = world(s->getBaby()) + eng::Vec2(0, 100);
        drag({b, b + eng::Vec2(100, 0)});
        pump(0.6);
        EXPECT_EQ(s->getBaby()->getParent(), s->getBathLayer());
        return s;
    }
    static eng::Node* tip(int tag) { return XJUtils::getTipHost()->getChildByTag(tag); }
    static std::vector<eng::Vec2> stainPoints(P007* s) {
        std::vector<eng::Vec2> out;
        for (QDSprite* st : s->getStains()) out.push_back(world(st));
        return out;
    }
};

TEST_F(BathTest, RegistersAsSceneSevenAndSetsUp) {
    const PLoader* entry = PLoader::getLoader(P007Bath);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCreateSceneSelector(), &P007::createSceneNode);
    P007* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->getWater().fillTime, 8);
    EXPECT_EQ(s->getWater().temperature, 0);
    EXPECT_TRUE(s->isBabyOnHand());
    QDSprite* hand = node(s, "hand");
    EXPECT_FLOAT_EQ(hand->getPositionX(), hand->getSavedPosition().x - 480);
    EXPECT_EQ(s->getStains().size(), 3u);
    ASSERT_EQ(s->getBeads().size(), 3u);
    for (QDSprite* b : s->getBeads()) EXPECT_EQ(b->getOpacity(), 0);
    EXPECT_FALSE(s->getDressLayer()->isVisible());
    ASSERT_NE(s->getMagnifyProgress(), nullptr);
    EXPECT_FALSE(s->getMagnifyProgress()->getParent()->isVisible());
    EXPECT_EQ(node(s, "small_progress")->getParent(), nullptr) << "the bars replace their sprites";
    EXPECT_EQ(s->getSmallProgress()->getPercentage(), 0);
}

// ---- the water ----

TEST(BathWaterModel, TemperatureByTheTapsRun) {
    struct Case {
        float cold, hot, temperature;
    } cases[] = {{8, 0, 25}, {0, 8, 50}, {4, 4, 37.5f}, {2, 6, 43.75f}};
    for (const Case& c : cases) {
        BathWater w;
        w.fillTime = 8;
        for (int i = 0; i < int(c.cold / 0.05f + 0.5f); ++i) w.run(1, 0.05f);
        for (int i = 0; i < int(c.hot / 0.05f + 0.5f); ++i) w.run(2, 0.05f);
        EXPECT_NEAR(w.sum(), 1, 1e-3) << c.cold << "/" << c.hot;
        EXPECT_NEAR(w.temperature, c.temperature, 1e-3) << c.cold << "/" << c.hot;
    }
    BathWater w;
    w.fillTime = 8;
    w.run(0, 1);
    EXPECT_EQ(w.temperature, 0) << "no tap, no water";
}

// Without "aniBath1" the fill time is 0: the taps fill nothing, and no amount becomes infinite.
TEST_F(BathTest, NoFillAnimationLogsAndFillsNothing) {
    P007* s = show();
    ASSERT_NE(s, nullptr);
    eng::LogCapture::clear();
    EXPECT_EQ(P007::fillTimeOf(s->getBaby()), 0);
    EXPECT_EQ(eng::LogCapture::count("aniBath1"), 1u);
    EXPECT_EQ(P007::fillTimeOf(nullptr), 0);
    BathWater w;
    for (int tap : {1, 2}) w.run(tap, 0.05f);
    EXPECT_TRUE(std::isfinite(w.sum()));
    EXPECT_FALSE(w.isFull());
    EXPECT_EQ(w.temperature, 0);
}

// Real holds of the taps: cold alone fills in the fill time at 25, hot alone at 50, half each 37.5.
TEST_F(BathTest, HeldTapsFillTheTub) {
    struct Case {
        double cold, hot;
        float temperature;
    } cases[] = {{8.05, 0, 25}, {0, 8.05, 50}, {4.05, 4, 37.5f}};
    for (const Case& c : cases) {
        P007* s = play();
        ASSERT_NE(s, nullptr);
        pump(2.5);  // the model runs from 2 s after the talk
        if (c.cold > 0) hold(world(node(s, "cold_stopcock")), c.cold);
        if (c.hot > 0) hold(world(node(s, "hot_stopcock")), c.hot);
        EXPECT_NEAR(s->getWater().sum(), 1, 0.02) << c.cold << "/" << c.hot;
        EXPECT_NEAR(s->getWater().temperature, c.temperature, 0.3f) << c.cold << "/" << c.hot;
        EXPECT_TRUE(s->isTubFull());
        EXPECT_EQ(s->getRunningTap(), 0);
        s->removeFromParent();
    }
}

// A release pauses the water; the next tap fills the rest of the fill time.
TEST_F(BathTest, AReleasePausesAndTheRestOfTheFillTimeCounts) {
    P007* s = play();
    ASSERT_NE(s, nullptr);
    pump(2.5);
    hold(world(node(s, "cold_stopcock")), 3);
    const float after = s->getWater().sum();
    EXPECT_NEAR(after, 3.0f / 8, 0.02);
    pump(2);
    EXPECT_EQ(s->getWater().sum(), after);
    input::touchBegin(0, world(node(s, "hot_stopcock")));
    pump(4.8);
    EXPECT_FALSE(s->isTubFull());
    pump(0.4);
    EXPECT_TRUE(s->isTubFull());
    input::touchEnd(0, world(node(s, "hot_stopcock")));
    pumpFrames(1);
}

// A tap opened just before the model's first tick, whose time counts from the talk: the model counts the
// tub full before a fill time has passed since the tap, and the still water comes with the model, also
// when the tap is let go at once.
TEST_F(BathTest, TheFullTubFollowsTheModel) {
    P007* s = play();
    ASSERT_NE(s, nullptr);
    pump(1.9);
    input::touchBegin(0, world(node(s, "cold_stopcock")));
    pump(5.8);
    EXPECT_FALSE(s->getWater().isFull());
    EXPECT_FALSE(s->isTubFull());
    pump(0.5);
    ASSERT_TRUE(s->getWater().isFull());
    EXPECT_TRUE(s->isTubFull()) << "the model counts the tub full";
    input::touchEnd(0, world(node(s, "cold_stopcock")));
    pumpFrames(1);
    pump(3);
    EXPECT_TRUE(s->isTubFull());
}

// The hand comes only with a full tub in range (36.9 and 42.1 are out) and the thermometer in; otherwise the
// finger shows the tap.
TEST_F(BathTest, TheHandOnlyWhenFullInRangeAndPlaced) {
    struct Case {
        float cold, hot;
        float temperature;  // 0: the mix's
        bool place;
        bool hand;
        const char* finger;  // the tap the hint points at, or null
    } cases[] = {
        {0.5f, 0.5f, 0, true, true, nullptr},           // 37.5: the baby comes, no hint
        {0.36f, 0.64f, 0, true, true, nullptr},         // 41
        {0.2f, 0.5f, 0, true, false, "cold_stopcock"},  // not full, cold below half
        {0.5f, 0.3f, 0, true, false, "hot_stopcock"},   // not full, cold at half
        {0.6f, 0.4f, 0, true, false, "hot_stopcock"},   // full at 35
        {0.5f, 0.5f, 36.9f, true, false, "hot_stopcock"},
        {0.5f, 0.5f, 42.1f, true, false, "cold_stopcock"},
        {0.2f, 0.8f, 0, true, false, "cold_stopcock"},  // full at 45
        {0.5f, 0.5f, 0, false, false, nullptr},         // no thermometer in the water
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.cold << "/" << c.hot << " at " << c.temperature << " placed " << c.place);
        P007* s = play();
        ASSERT_NE(s, nullptr);
        setWater(s, c.cold, c.hot);
        if (c.temperature > 0) s->editWater().temperature = c.temperature;
        if (c.place) placeThermometer(s);
        s->setHandIsVisible(true, true);
        pump(1.1);
        QDSprite* hand = node(s, "hand");
        EXPECT_EQ(hand->getPosition().distance(hand->getSavedPosition()) < 1, c.hand);
        if (c.place) {
            s->showTip(0);
            pumpFrames(2);
            eng::Node* finger = tip(XJUtils::kFingerTouchTag);
            if (c.finger) {
                ASSERT_NE(finger, nullptr);
                EXPECT_LT(finger->getPosition().distance(world(node(s, c.finger)) + eng::Vec2(10, -10)), 25);
            } else {
                EXPECT_EQ(finger, nullptr);
            }
        }
        s->cancelTip();
        pump(0.5);
        s->removeFromParent();
    }
}

TEST_F(BathTest, ALayInNeedsMoreThanSixtyPointsToTheRight) {
    for (float dx : {60.0f, 61.0f}) {
        P007* s = play();
        ASSERT_NE(s, nullptr);
        setWater(s, 0.5f, 0.5f);
        placeThermometer(s);
        pump(1);
        ASSERT_TRUE(s->isBabyOnHand());
        const eng::Vec2 b = world(s->getBaby()) + eng::Vec2(0, 100);
        drag({b, b + eng::Vec2(dx, 0)}, 6);
        pump(0.6);
        EXPECT_EQ(s->isBabyOnHand(), dx <= 60) << dx;
        if (dx > 60) {
            EXPECT_EQ(s->getBaby()->getParent(), s->getBathLayer());
            EXPECT_TRUE(node(s, "cold_stopcock")->isEnabled()) << "the taps work again";
        } else {
            EXPECT_LT(s->getBaby()->getPosition().distance(
                          s->getSceneJson()->getSubNode("hand_baby")->getPosition()),
                      1);
        }
        s->removeFromParent();
    }
}

TEST_F(BathTest, TheThermometerVoiceAtMostOncePerSixSeconds) {
    P007* s = play();
    ASSERT_NE(s, nullptr);
    pump(8);  // 6.5 s after the opening's own hint
    Common::sound.stop("P007:7009");
    struct Step {
        double wait;
        bool voice;
    } steps[] = {{0, true}, {3, false}, {2.5, false}, {0.7, true}};
    for (const Step& st : steps) {
        pump(st.wait);
        Common::sound.stop("P007:7009");
        pumpFrames(1);
        s->showTip(0);
        pumpFrames(2);
        EXPECT_EQ(Common::sound.isPlaying("P007:7009"), st.voice) << st.wait;
        EXPECT_NE(tip(XJUtils::kFingerDragTag), nullptr);
    }
}

TEST_F(BathTest, TheBarsShowTheTemperatureOverSixty) {
    P007* s = play();
    ASSERT_NE(s, nullptr);
    placeThermometer(s);
    ASSERT_TRUE(s->isThermometerPlaced());
    EXPECT_TRUE(s->getMagnifyProgress()->getParent()->isVisible());
    pump(2);
    hold(world(node(s, "hot_stopcock")), 3);
    const float t = s->getWater().temperature;
    EXPECT_FLOAT_EQ(t, 50);
    for (eng::ProgressBar* bar : {s->getSmallProgress(), s->getMagnifyProgress()})
        EXPECT_NEAR(bar->getPercentage(), t * 100 / 60, 1e-3);
}

// The hints by stage: the thermometer, a tap while filling, the gel, the soap, the shower, none on the hand.
TEST_F(BathTest, HintStages) {
    P007* s = play();
    ASSERT_NE(s, nullptr);
    pump(2);
    s->cancelTip();
    pump(0.5);
    s->showTip(0);
    pumpFrames(2);
    EXPECT_NE(tip(XJUtils::kFingerDragTag), nullptr) << "the thermometer first";
    placeThermometer(s);
    s->cancelTip();
    pump(0.5);
    for (float cold : {0.2f, 0.6f}) {
        s->editWater().coldAmount = cold;
        s->showTip(0);
        pumpFrames(2);
        eng::Node* finger = tip(XJUtils::kFingerTouchTag);
        ASSERT_NE(finger, nullptr);
        const char* tap = cold < 0.5f ? "cold_stopcock" : "hot_stopcock";
        EXPECT_LT(finger->getPosition().distance(world(node(s, tap)) + eng::Vec2(10, -10)), 25) << cold;
        s->cancelTip();
        pump(0.5);
    }
    setWater(s, 0.5f, 0.5f);
    s->showTip(0);
    pumpFrames(2);
    EXPECT_EQ(tip(XJUtils::kFingerTouchTag), nullptr) << "full and right, the baby on the hand: none";
    EXPECT_EQ(tip(XJUtils::kFingerDragTag), nullptr);
    // In the tub: the gel, then the soap, then the shower head.
    pump(1.5);
    const eng::Vec2 b = world(s->getBaby()) + eng::Vec2(0, 100);
    drag({b, b + eng::Vec2(100, 0)});
    pump(0.6);
    ASSERT_EQ(s->getBaby()->getParent(), s->getBathLayer());
    QDSprite* gel = node(s, "showergel");
    QDSprite* head = node(s, "showerhead");
    s->cancelTip();
    pump(1);
    s->showTip(0);
    pumpFrames(2);
    EXPECT_GT(gel->getNumberOfRunningActions(), 0);
    EXPECT_EQ(s->getSoap()->getNumberOfRunningActions(), 0);
    pump(1.5);
    gel->setUserTag(0);
    s->cancelTip();
    pump(1);
    s->showTip(0);
    pumpFrames(2);
    EXPECT_GT(s->getSoap()->getNumberOfRunningActions(), 0);
    pump(1.5);
    s->getSoap()->setUserTag(1);
    s->cancelTip();
    pump(1);
    s->showTip(0);
    pumpFrames(2);
    EXPECT_NE(head->getActionByTag(P007::TAG_PULSE), nullptr) << "stains left, the shower off";
}

// ---- the washing ----

TEST_F(BathTest, FoamOncePerFiftyMsOnlyInsideTheBoxHighestFirst) {
    P007* s = bathed();
    ASSERT_NE(s, nullptr);
    const eng::Vec2 b = world(s->getBaby());
    const size_t before = s->getFoams().size();
    pump(0.1);
    EXPECT_TRUE(s->rubSoap(b + eng::Vec2(0, 120)));
    EXPECT_FALSE(s->rubSoap(b + eng::Vec2(0, 100))) << "inside 50 ms";
    waitMs(51);
    EXPECT_FALSE(s->rubSoap(b + eng::Vec2(0, 300))) << "above the box";
    waitMs(51);
    EXPECT_FALSE(s->rubSoap(b + eng::Vec2(100, 120))) << "beside the box";
    waitMs(51);
    EXPECT_TRUE(s->rubSoap(b + eng::Vec2(60, 180)));
    waitMs(51);
    EXPECT_TRUE(s->rubSoap(b + eng::Vec2(-60, 60)));
    // The box follows the pose: the body turned a quarter leaves the point at its old corner out.
    skel::Skeleton* sk = s->getBaby()->getSkeleton();
    skel::Bone* body = sk->findBone("body");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(s->isSoapEnable(b + eng::Vec2(60, 180)));
    body->rotation = 90;
    sk->updateWorldTransform();
    EXPECT_FALSE(s->isSoapEnable(b + eng::Vec2(60, 180)));
    EXPECT_TRUE(s->isSoapEnable(b + eng::Vec2(-120, 0)));
    body->rotation = 0;
    sk->updateWorldTransform();
    ASSERT_EQ(s->getFoams().size(), before + 3);
    for (size_t i = 1; i < s->getFoams().size(); ++i)
        EXPECT_GE(s->getFoams()[i - 1]->getPositionY(), s->getFoams()[i]->getPositionY());
    // At most 200 in the layer.
    for (int i = 0; i < 210; ++i) {
        waitMs(51);
        s->rubSoap(b + eng::Vec2(float(i % 40) - 20, 100));
    }
    EXPECT_EQ(s->getFoamLayer()->getChildrenCount(), size_t(P007::MAX_FOAMS));
}

// A real rub with the soap covers every stain it passes within 40 points, then the soap is done.
TEST_F(BathTest, TheSoapCoversTheStainsItPasses) {
    P007* s = bathed();
    ASSERT_NE(s, nullptr);
    std::vector<eng::Vec2> path{world(s->getSoap())};
    for (const eng::Vec2& p : stainPoints(s)) path.push_back(under(p));
    drag(path);
    for (QDSprite* st : s->getStains()) EXPECT_FALSE(st->isEnabled());
    EXPECT_EQ(s->getSoap()->getUserTag(), 1);
    EXPECT_GT(s->getFoams().size(), 3u);
}

// One rinse tick takes the three highest foams; each takes a stain within 40 points and shows a bead; the
// stain and the foam leave their lists with their references.
TEST_F(BathTest, ARinseTickTakesThreeFoamsWithTheirStainsAndBeads) {
    P007* s = bathed();
    ASSERT_NE(s, nullptr);
    const std::vector<eng::Vec2> stains = stainPoints(s);
    for (const eng::Vec2& p : stains) {
        waitMs(51);
        ASSERT_TRUE(s->rubSoap(p));
    }
    waitMs(51);
    ASSERT_TRUE(s->rubSoap(world(s->getBaby()) + eng::Vec2(0, 60)));  // the lowest, far from every stain
    ASSERT_EQ(s->getFoams().size(), 4u);
    std::vector<eng::Ref*> held;
    for (QDSprite* st : s->getStains()) held.push_back(st);
    eng::Node* lowest = s->getFoams().back();
    for (eng::Ref* r : held) r->retain();
    eng::Node* taken = s->getFoams().front();
    taken->retain();
    std::vector<unsigned> counts;
    for (eng::Ref* r : held) counts.push_back(r->getReferenceCount());
    s->rinseBubbles(0);
    EXPECT_EQ(s->getFoams().size(), 1u);
    EXPECT_EQ(s->getFoams().front(), lowest);
    EXPECT_TRUE(s->getStains().empty());
    int shown = 0;
    for (QDSprite* bead : s->getBeads()) shown += bead->isEnabled() ? 0 : 1;
    EXPECT_EQ(shown, 3);
    pump(0.5);  // the fades are over
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i]->getReferenceCount(), counts[i] - 1);
    EXPECT_EQ(taken->getReferenceCount(), 1u) << "the list let the rinsed foam go";
    for (eng::Ref* r : held) r->release();
    taken->release();
}

// The shower off while something is left: no finish, the head pulses; nothing left: the dressing scene.
TEST_F(BathTest, ShowerOffFinishesOnlyWhenAllIsRinsed) {
    P007* s = bathed();
    ASSERT_NE(s, nullptr);
    QDSprite* head = node(s, "showerhead");
    node(s, "showergel")->setUserTag(0);
    s->getSoap()->setUserTag(1);
    waitMs(51);
    ASSERT_TRUE(s->rubSoap(world(s->getBaby()) + eng::Vec2(0, 60)));
    input::tap(world(head));
    pumpFrames(1);
    EXPECT_TRUE(s->isShowering());
    pump(0.6);
    EXPECT_TRUE(s->getFoams().empty());
    pump(0.6);
    input::tap(world(head));
    pumpFrames(1);
    EXPECT_FALSE(s->isShowering());
    pump(3);
    EXPECT_FALSE(s->getDressLayer()->isVisible()) << "stains left";
    s->showTip(0);
    pumpFrames(2);
    EXPECT_NE(head->getActionByTag(P007::TAG_PULSE), nullptr);
    EXPECT_NE(dynamic_cast<eng::Particles*>(head->getUserRef()), nullptr);
}

// The whole washing by real touches to the next button: gel, soap, shower on and off; the fades at 1.5 and
// 2 s; the washcloth before the bedgown; three sprays 1000 ms apart; one reward and one next button.
TEST_F(BathTest, FromTheGelToTheNextButton) {
    P007* s = bathed();
    ASSERT_NE(s, nullptr);
    QDSprite* gel = node(s, "showergel");
    drag({world(gel), eng::Vec2(600, 200)});
    EXPECT_EQ(gel->getUserTag(), 0);
    pump(2);
    EXPECT_TRUE(s->getSceneJson()->getSubSkeleton("bubble_skeleton")->isVisible());
    EXPECT_GT(s->getSceneJson()->getSubNode("bubbles_layer")->getChildrenCount(), 0u);
    std::vector<eng::Vec2> path{world(s->getSoap())};
    for (const eng::Vec2& p : stainPoints(s)) path.push_back(under(p));
    drag(path);
    ASSERT_EQ(s->getSoap()->getUserTag(), 1);
    QDSprite* head = node(s, "showerhead");
    input::tap(world(head));
    pumpFrames(1);
    EXPECT_TRUE(testsupport::pumpUntil([s] { return s->getFoams().empty(); }, 10));
    EXPECT_TRUE(s->getStains().empty());
    pump(1);
    input::tap(world(head));
    pumpFrames(1);
    eng::Node* bath = s->getBathLayer();
    pump(1.45);
    EXPECT_EQ(bath->getOpacity(), 255);
    EXPECT_FALSE(s->getDressLayer()->isVisible());
    pump(0.3);
    EXPECT_LT(bath->getOpacity(), 255);
    pump(0.35);  // 2.1 s
    EXPECT_FALSE(bath->isVisible());
    EXPECT_TRUE(s->getDressLayer()->isVisible());
    pump(0.6);
    EXPECT_EQ(s->getBaby()->getParent(), s->getDressLayer());
    // The bedgown before the washcloth: back to its place.
    QDSprite* gown = node(s, "bedgown");
    eng::Node* target = s->getSceneJson()->getSubNode("scent_layer");
    const eng::Vec2 centre = target->convertToWorldSpace(
        eng::Vec2(target->getContentSize().width / 2, target->getContentSize().height / 2));
    drag({world(gown), under(centre)});
    pump(0.6);
    EXPECT_EQ(gown->getUserTag(), 1);
    // The washcloth over every bead.
    std::vector<eng::Vec2> wipe{world(node(s, "washcloth"))};
    for (QDSprite* bead : s->getBeads()) wipe.push_back(under(world(bead)));
    QDSprite* bead = s->getBeads().front();
    bead->retain();
    const unsigned held = bead->getReferenceCount();
    drag(wipe);
    EXPECT_TRUE(s->getBeads().empty());
    EXPECT_EQ(node(s, "washcloth")->getUserTag(), 0);
    pump(0.6);
    EXPECT_EQ(bead->getReferenceCount(), held - 1) << "the list let the dried bead go";
    bead->release();
    // Three sprays need 1000 ms between them.
    QDSprite* scent = node(s, "scent");
    input::touchBegin(0, world(scent));
    pump(0.2);
    const eng::Vec2 from = world(scent);
    for (int i = 1; i <= 10; ++i) {
        input::touchMove(0, from + (under(centre) - from) * (i / 10.0f));
        pump(0.05);
    }
    pump(0.1);
    for (int i = 0; i < 40; ++i) {  // 2.4 s of small moves inside the target
        input::touchMove(0, under(centre) + eng::Vec2(float(i % 2), 0));
        pump(0.06);
        if (i == 5) {
            EXPECT_EQ(s->getSprayCount(), 1) << "one spray inside 1000 ms";
        }
    }
    input::touchEnd(0, under(centre));
    pumpFrames(1);
    EXPECT_EQ(s->getSprayCount(), 3);
    EXPECT_EQ(scent->getUserTag(), 0);
    EXPECT_FALSE(s->isFinished());
    pump(0.6);
    drag({world(gown), under(centre)});
    pump(0.5);
    EXPECT_EQ(gown->getUserTag(), 0);
    EXPECT_TRUE(s->isFinished());
    ASSERT_NE(s->getNextButton(), nullptr);
    EXPECT_TRUE(s->getNextButton()->isVisible());
    QDButton* next = s->getNextButton();
    s->checkIsAllFinish();
    EXPECT_EQ(s->getNextButton(), next);
}

// ---- the toys ----

// A second toy in the water sends the first back to its shelf, where it stops floating.
TEST_F(BathTest, AToySentBackStopsFloating) {
    P007* s = play();
    ASSERT_NE(s, nullptr);
    QDSprite* one = node(s, "toy_01");
    QDSprite* two = node(s, "toy_02");
    const eng::Vec2 tub(450, 220);
    drag({world(one), tub});
    pump(0.5);
    EXPECT_EQ(node(s, "bath_toy")->getUserRef(), one);
    EXPECT_NE(one->getActionByTag(P007::TAG_FLOAT), nullptr);
    drag({world(two), tub});
    pump(0.5);
    EXPECT_EQ(node(s, "bath_toy")->getUserRef(), two);
    pump(2);
    EXPECT_LT(one->getPosition().distance(one->getSavedPosition()), 0.5f);
    EXPECT_EQ(one->getNumberOfRunningActions(), 0);
    EXPECT_TRUE(one->isEnabled());
    drag({world(one), tub});
    pump(0.5);
    EXPECT_EQ(one->getNumberOfRunningActions(), 1) << "one float, not two";
    EXPECT_EQ(two->getNumberOfRunningActions(), 0);
}

}  // namespace

// The picnic scene: the readers of the prepare scene's arrangements and their defaults, the bag unpacked onto
// the mat, the arrival, the baby's places, her needs and care, the mother's food, the mosquito and the next
// button, through real touches on the event path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>

#include "activities/p004_picnic/P004.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Random.h"
#include "engine/platform/Settings.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/PLoader.h"
#include "skeleton/Animation.h"
#include "tests/activities/ActivityTest.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

class PicnicTest : public activitytest::ActivityTest<P004> {
protected:
    void SetUp() override {
        ActivityTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::copy(P004::kMotherFoodStart, P004::kMotherFoodStart + 3, P004::MotherFoodNum);
    }
    static eng::Settings* store() { return eng::Settings::getInstance(); }
    P004* show() { return showScene(); }
    // The scene after the talk with the bag open above the mat.
    P004* play() {
        P004* s = show();
        if (!s) return nullptr;
        EXPECT_TRUE(testsupport::pumpUntil(
            [s] { return QDBase::convertToQDBase(s->getBagInside())->isEnabled(); }, 40));
        return s;
    }
    static eng::Vec2 world(eng::Node* n) {
        return n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition()) : n->getPosition();
    }
    static eng::Vec2 centre(eng::Node* n) {
        const eng::Size sz = n->getContentSize();
        return n->convertToWorldSpace(eng::Vec2(sz.width / 2, sz.height / 2));
    }
    static eng::Node* node(P004* s, const char* name) { return s->getSceneJson()->getSubNode(name); }
    // A real drag: down at from, steps moves to to, each step dt seconds; up at to unless held.
    static void drag(const eng::Vec2& from, const eng::Vec2& to, int steps = 10, double dt = 0.05,
                     bool release = true) {
        kittest::input::touchBegin(0, from);
        kittest::pump(0.2);
        for (int i = 1; i <= steps; ++i) {
            kittest::input::touchMove(0, from + (to - from) * (float(i) / steps));
            kittest::pump(dt);
        }
        if (!release) return;
        kittest::input::touchEnd(0, to);
        kittest::pumpFrames(1);
    }
    // The bag's goods of kind 1 or more, the last added (the top one) first.
    static std::vector<QDSprite*> bagGoods(P004* s) {
        std::vector<QDSprite*> out;
        for (eng::Node* c : s->getBagInside()->getChildren())
            if (auto* g = dynamic_cast<QDSprite*>(c))
                if (g->getUserTag() >= 10) out.insert(out.begin(), g);
        return out;
    }
    static void unpack(P004* s, QDSprite* good) {
        drag(world(good), centre(node(s, "goodtouchlayer")));
        kittest::pump(0.5);
    }
    static void unpackAll(P004* s) {
        for (QDSprite* g : bagGoods(s)) unpack(s, g);
    }
    // Unpacked, arrived, the baby free to be moved.
    P004* arrive() {
        P004* s = play();
        if (!s) return nullptr;
        unpackAll(s);
        EXPECT_TRUE(testsupport::pumpUntil([s] { return s->getBabyTouchLayer()->isEnabled(); }, 10));
        return s;
    }
    static void babyTo(P004* s, eng::Node* place) {
        drag(centre(node(s, "babyrectlayer")), world(place), 10, 0.05);
        kittest::pump(1.2);
    }
    // In the chair, the stroller aside, the mat goods free.
    P004* seated() {
        P004* s = arrive();
        if (!s) return nullptr;
        babyTo(s, node(s, "bg_babychair"));
        EXPECT_EQ(s->getPlace(), P004::PlaceChair);
        kittest::pump(1);
        return s;
    }
};

// ---- readers ----

TEST_F(PicnicTest, KindOfAGoodByItsName) {
    const std::pair<const char*, int> cases[] = {{"good11_1", 11}, {"good8_4", 8}, {"good1_1", 1},
                                                 {"pos_1", 0},     {"x", 0},       {"", 0},
                                                 {"good", 0},      {"goodx_1", 0}};
    for (const auto& c : cases) EXPECT_EQ(P004::goodKindOfName(c.first), c.second) << c.first;
}

TEST_F(PicnicTest, VariantOfAPackedPicture) {
    const std::pair<const char*, int> cases[] = {{"game/p003_prepare/good/good5_5.png", 5},
                                                 {"game/p003_prepare/good/good8_4.png", 4},
                                                 {"game/p003_prepare/good/good11_green.png", 0},
                                                 {"base/none.png", 0},
                                                 {"a_b", 0},
                                                 {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(P004::variantOfPicture(c.first), c.second) << c.first;
    EXPECT_EQ(P004::variantOfPicture(nullptr), 0);
    EXPECT_EQ(P004::getPrePareGoodGategories(nullptr), 0);
    EXPECT_EQ(P004::getPrePareGoodGategories(QDLayer::create()), 0) << "no sprite";
}

// ---- the prepare scene's data ----

TEST_F(PicnicTest, DefaultsWrittenAndFlushedOnlyWhenMissing) {
    P004* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(store()->getStringForKey(P004::kCarKey, ""), P004::kDefaultCarData);
    EXPECT_EQ(store()->getStringForKey(P004::kGoodKey, ""), P004::kDefaultGoodData);
    EXPECT_EQ(store()->getStringForKey(P004::kGoodPosKey, ""), P004::kDefaultGoodPosData);
    // Durable: a second launch reads them back.
    store()->reload();
    EXPECT_EQ(store()->getStringForKey(P004::kGoodPosKey, ""), P004::kDefaultGoodPosData);
    const int flushes = store()->getFlushCount();
    EXPECT_FALSE(s->writeDefaultsWhenMissing());
    EXPECT_EQ(store()->getFlushCount(), flushes);
}

// With nothing saved: the fourteen goods and the four places in the default order, at the x of the entry at
// the same place of the position list (the thirteenth names good8_1 there and good8_4 in the good list).
TEST_F(PicnicTest, TheDefaultBagInOrderPairedByPosition) {
    P004* s = show();
    ASSERT_NE(s, nullptr);
    struct Want {
        const char* name;
        int x, tag;
    };
    const Want want[] = {{"pos_1", 3, 1},        {"pos_2", 76, 1},       {"pos_3", 150, 1},
                         {"pos_4", 221, 1},      {"good6_1", 198, 61},   {"good1_1", 104, 11},
                         {"good4_1", 159, 41},   {"good2_1", 18, 21},    {"good3_1", 87, 31},
                         {"good5_1", 25, 51},    {"good11_1", 168, 111}, {"good12_1", 218, 121},
                         {"good8_4", 14, 81},    {"good8_2", 96, 82},    {"good8_5", 201, 83},
                         {"good10_1", 171, 101}, {"good9_1", 61, 91},    {"good7_1", 9, 71}};
    const auto& children = s->getBagInside()->getChildren();
    ASSERT_EQ(children.size(), std::size(want));
    for (size_t i = 0; i < children.size(); ++i) {
        auto* g = dynamic_cast<QDSprite*>(children.at(i));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getName(), want[i].name);
        EXPECT_FLOAT_EQ(g->getPositionX(), float(want[i].x)) << want[i].name;
        EXPECT_FLOAT_EQ(g->getPositionY(), -20);
        EXPECT_EQ(int(g->getUserTag()), want[i].tag) << want[i].name;
    }
    EXPECT_EQ(s->getFruitCount(), 3);
    EXPECT_EQ(P004::MotherFoodNum[0], 3);
    EXPECT_FLOAT_EQ(children.at(17)->getScale(), 0.5f) << "the bottle";
}

TEST_F(PicnicTest, AReplayedPrepareWins) {
    store()->setStringForKey(P004::kCarKey, "carbody:game/p003_prepare/car/pram02.png#");
    store()->setStringForKey(P004::kGoodKey,
                             "good8_1:game/p003_prepare/good/good8_3.png#good3_1:"
                             "game/p003_prepare/good/good3_2.png#");
    store()->setStringForKey(P004::kGoodPosKey, "good8_1:40#good3_1:120#");
    P004* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(store()->getStringForKey(P004::kCarKey, ""), "carbody:game/p003_prepare/car/pram02.png#");
    EXPECT_STREQ(s->sprite("carbody")->getSpriteFileName(), "game/p003_prepare/car/pram02.png");
    EXPECT_STREQ(s->sprite("cartop")->getSpriteFileName(), "game/p003_prepare/car/gobo01.png")
        << "the layout's";
    ASSERT_EQ(s->getBagInside()->getChildrenCount(), 2u);
    EXPECT_EQ(s->getFruitCount(), 1);
    EXPECT_EQ(P004::MotherFoodNum[0], 1);
}

// A refused entry keeps its place in its list: it unpacks nothing and the others keep their x. More fruits
// than the mat has places are left out (a fourth would be tagged 84, a tenth 90: kind 9).
TEST_F(PicnicTest, BadSavedValues) {
    std::string goods = "good3_1:/etc/passwd#good4_1:game/p003_prepare/good/good4_1.png#";
    std::string positions = "good3_1:10#good4_1:50#";
    for (int i = 1; i <= 10; ++i) {
        goods += "good8_" + std::to_string(i % 6 + 1) + ":game/p003_prepare/good/good8_1.png#";
        positions += "good8_" + std::to_string(i % 6 + 1) + ":" + std::to_string(60 + i) + "#";
    }
    goods += "good1_1:game/p003_prepare/good/good1_2.png#good6_1:game/p003_prepare/good/good6_1.png#";
    positions += "good1_1:1000000#good6_1:99#";
    store()->setStringForKey(P004::kGoodKey, goods);
    store()->setStringForKey(P004::kGoodPosKey, positions);
    P004* s = show();
    ASSERT_NE(s, nullptr);
    std::vector<std::pair<std::string, int>> got;
    for (eng::Node* c : s->getBagInside()->getChildren())
        got.emplace_back(c->getName(), int(QDBase::convertToQDBase(c)->getUserTag()));
    const std::vector<std::pair<std::string, int>> want = {
        {"good4_1", 41}, {"good8_2", 81}, {"good8_3", 82}, {"good8_4", 83}, {"good6_1", 61}};
    EXPECT_EQ(got, want);
    EXPECT_FLOAT_EQ(s->getBagInside()->getChildren().at(0)->getPositionX(), 50);
    EXPECT_FLOAT_EQ(s->getBagInside()->getChildren().at(4)->getPositionX(), 99);
    EXPECT_EQ(s->getFruitCount(), 3);
}

// ---- unpacking ----

// Each kind onto its mat good, by the variant of the bag picture.
TEST_F(PicnicTest, UnpackingByKind) {
    struct Case {
        const char* name;
        const char* picture;
        const char* mat;
        const char* matPicture;  // null: not a sprite check
        const char* sound;
    };
    const Case cases[] = {
        {"good1_1", "game/p003_prepare/good/good1_3.png", "good1_1", "game/p004_picnic/goods/good1_3_big.png",
         "P004:4014"},
        {"good2_1", "game/p003_prepare/good/good2_2.png", "good2_1", "game/p004_picnic/goods/good2_2.png",
         "Common:putlid"},
        {"good3_1", "game/p003_prepare/good/good3_4.png", "good3_1", "game/p004_picnic/goods/good3_4.png",
         "P004:4014"},
        {"good5_1", "game/p003_prepare/good/good5_5.png", "good5_1", "game/p004_picnic/goods/good5_5.png",
         "P004:4014"},
        {"good6_1", "game/p003_prepare/good/good6_2.png", "good6_1", "game/p004_picnic/goods/good6_2.png",
         "P004:4014"},
        {"good8_2", "game/p003_prepare/good/good8_2.png", "good8_1", "game/p003_prepare/good/good8_2.png",
         "Common:putlid"},
        {"good8_4", "game/p003_prepare/good/good8_4.png", "good8_1",
         "game/p004_picnic/fruit/watermelon02.png", "Common:putlid"},
        {"good9_1", "game/p003_prepare/good/good9_1.png", "good9_1", "game/p004_picnic/goods/plate.png",
         "Common:putlid"},
        {"good11_1", "game/p003_prepare/good/good11_red.png", "bowl_color",
         "game/p004_picnic/goods/smallrice_red.png", "Common:putlid"},
        {"good11_1", "game/p003_prepare/good/good1_1.png", "bowl_color",
         "game/p004_picnic/goods/bowl_empty.png", "Common:putlid"},
        {"good12_1", "game/p003_prepare/greendrink_small.png", "drink_color",
         "game/p004_picnic/goods/greendrink.png", "Common:putlid"},
        {"good12_1", "game/p003_prepare/good/good1_1.png", "drink_color",
         "game/p004_picnic/goods/drink_empty.png", "Common:putlid"},
        {"good7_1", "game/p003_prepare/good/good7_1.png", "good7_1", nullptr, "Common:putlid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.picture);
        store()->setStringForKey(P004::kGoodKey, std::string(c.name) + ":" + c.picture +
                                                     "#good6_1:" + "game/p003_prepare/good/good6_1.png#");
        store()->setStringForKey(P004::kGoodPosKey, std::string(c.name) + ":100#good6_1:10#");
        P004* s = play();
        ASSERT_NE(s, nullptr);
        QDSprite* good = dynamic_cast<QDSprite*>(s->getBagInside()->getChildren().at(0));
        ASSERT_NE(good, nullptr);
        Common::sound.stopAll();
        unpack(s, good);
        EXPECT_TRUE(node(s, c.mat)->isVisible());
        if (c.matPicture) {
            EXPECT_STREQ(s->sprite(c.mat)->getSpriteFileName(), c.matPicture);
        }
        EXPECT_TRUE(Common::sound.isPlaying(c.sound));
        EXPECT_EQ(s->getBagInside()->getChildrenCount(), 1u);
        EXPECT_EQ(s->getArrivals(), 0);
        const std::string name = c.name;
        if (name == "good1_1") {
            EXPECT_EQ(s->getDiaperPictures(),
                      (std::vector<std::string>{"game/p004_picnic/goods/good1_3.png",
                                                "game/p004_picnic/goods/good1_3_dirt.png"}));
            EXPECT_EQ(s->getDiaperSlotPicture(), "game/p004_picnic/goods/good1_3.png");
        } else if (name == "good2_1") {
            EXPECT_STREQ(s->sprite("good2_1lid")->getSpriteFileName(),
                         "game/p004_picnic/goods/good2_2lid.png");
            EXPECT_TRUE(node(s, "good2_1_towel")->isVisible());
        } else if (name == "good8_4") {
            // The half watermelon with the second sprite one z below it.
            QDSprite* mat = s->sprite("good8_1");
            bool back = false;
            for (eng::Node* c2 : mat->getParent()->getChildren())
                if (auto* sp = dynamic_cast<QDSprite*>(c2))
                    back |=
                        std::string(sp->getSpriteFileName()) == "game/p004_picnic/fruit/watermelon01.png" &&
                        sp->getLocalZOrder() == mat->getLocalZOrder() - 1 &&
                        sp->getPosition() == mat->getPosition();
            EXPECT_TRUE(back);
        } else if (name == "good11_1") {
            const bool red = std::string(c.picture).find("red") != std::string::npos;
            EXPECT_EQ(node(s, "good11_3")->isVisible(), red) << "the red scoop";
            EXPECT_FALSE(node(s, "good11_2")->isVisible());
            if (red) {
                EXPECT_EQ(int(QDBase::convertToQDBase(node(s, "good11_3"))->getUserTag()), 112);
            }
        } else if (name == "good12_1") {
            const bool green = std::string(c.picture).find("green") != std::string::npos;
            EXPECT_EQ(int(s->sprite("drink_color")->getUserTag()), green ? 3 : -1) << "untouched without";
            EXPECT_TRUE(node(s, "good12_2")->isVisible()) << "the lid shows either way";
        } else if (name == "good7_1") {
            auto* bottle = s->skeleton("good7_1");
            EXPECT_EQ(bottle->getPlayingAnimationName(0), "aniMilk");
            EXPECT_FLOAT_EQ(bottle->getTimeScale(), 0) << "paused at its start";
        }
        s->removeFromParent();
        store()->resetAll();
    }
}

// A copy let go off the mat flies back; the layout refuses touches for a second; the place sprites start
// nothing (they have no mat good) and the last real good brings the arrival.
TEST_F(PicnicTest, ReleaseOffTheMatPlacesAndTheArrivalAtTheLastGood) {
    P004* s = play();
    ASSERT_NE(s, nullptr);
    std::vector<QDSprite*> goods = bagGoods(s);
    QDSprite* top = goods[0];
    const eng::Vec2 at = top->getPosition();
    drag(world(top), world(top) + eng::Vec2(0, -60), 5, 0.05);
    EXPECT_TRUE(QDBase::isTouchLockedInTree(top));
    kittest::pump(0.6);
    EXPECT_EQ(top->getPosition(), at);
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(top->getUserRef(), nullptr);
    kittest::pump(0.5);
    EXPECT_FALSE(QDBase::isTouchLockedInTree(top));
    EXPECT_FALSE(QDBase::convertToQDBase(s->getSceneJson()->getSubNode("goodlayer"))->isEnabled())
        << "the lock's end enables nothing";
    // A place sprite refuses its touch (the goods lie over them all).
    auto* place = dynamic_cast<QDSprite*>(s->getBagInside()->getChildByName("pos_4"));
    ASSERT_NE(place, nullptr);
    QDTouchEvent event;
    EXPECT_FALSE(place->getOnTouchAble()(place, &event));
    EXPECT_EQ(place->getUserRef(), nullptr) << "no copy";
    for (size_t i = 0; i + 1 < goods.size(); ++i) unpack(s, goods[i]);
    EXPECT_EQ(s->getArrivals(), 0);
    unpack(s, goods.back());
    EXPECT_EQ(s->getArrivals(), 1);
    EXPECT_EQ(s->getBagInside()->getChildrenCount(), 4u) << "the places stay";
}

// The scene base seeds the random source from the seed source: one seed, one balloon; over the seeds all
// three looks come.
TEST_F(PicnicTest, TheBalloonBySeed) {
    startScene();
    std::set<std::string> looks;
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        std::string first;
        for (int run = 0; run < 2; ++run) {
            eng::setVirtualSeedSource(seed);
            auto* s = static_cast<P004*>(P004::createSceneNode(nullptr));
            ASSERT_NE(s, nullptr);
            scene->addChild(s);
            auto* balloon = dynamic_cast<QDSkeletonAnimation*>(s->getBalloon());
            ASSERT_NE(balloon, nullptr);
            EXPECT_TRUE(balloon->isClickAble());
            EXPECT_EQ(balloon->getPlayingAnimationName(0), "aniBalloon");
            EXPECT_NE(balloon->getParent(), nullptr);
            const std::string look = balloon->getSkeletonDataFile();
            if (run == 0) first = look;
            EXPECT_EQ(look, first) << "seed " << seed;
            looks.insert(look);
            s->removeFromParent();
        }
    }
    EXPECT_EQ(looks.size(), 3u);
}

// ---- the arrival ----

TEST_F(PicnicTest, TheBagFliesInHalfASecondAfterTheTalkForOneSecond) {
    P004* s = show();
    ASSERT_NE(s, nullptr);
    kittest::pumpFrames(1);
    eng::Node* bag = s->getBagInside()->getParent();
    const eng::Vec2 off = bag->getPosition();
    s->showOpenSceneAnimation();
    kittest::pump(0.45);
    EXPECT_EQ(bag->getPosition(), off);
    EXPECT_FALSE(QDBase::convertToQDBase(s->getBagInside())->isEnabled());
    kittest::pump(1.1);
    EXPECT_LT(bag->getPosition().distance(eng::Vec2(P004::BAG_IN_X, P004::BAG_IN_Y)), 0.5f);
    EXPECT_TRUE(QDBase::convertToQDBase(s->getBagInside())->isEnabled());
}

TEST_F(PicnicTest, ArrivalTimeline) {
    P004* s = play();
    ASSERT_NE(s, nullptr);
    std::vector<QDSprite*> goods = bagGoods(s);
    for (size_t i = 0; i + 1 < goods.size(); ++i) unpack(s, goods[i]);
    // The last one, up to its unpacking.
    kittest::input::touchBegin(0, world(goods.back()));
    kittest::pump(0.2);
    kittest::input::touchMove(0, centre(node(s, "goodtouchlayer")));
    kittest::pumpFrames(1);
    kittest::input::touchMove(0, centre(node(s, "goodtouchlayer")) + eng::Vec2(0, -1));
    ASSERT_TRUE(testsupport::pumpUntil([s] { return s->getArrivals() == 1; }, 2, 1.0 / 60));
    eng::Node* bag = s->getBagInside()->getParent();
    auto* motherLayer = s->getMother()->getParent();
    kittest::pump(0.45);
    EXPECT_EQ(motherLayer->getOpacity(), 0);
    kittest::pump(0.3);
    EXPECT_GT(motherLayer->getOpacity(), 0) << "from 0.5 s";
    EXPECT_EQ(node(s, "bgplaylayer")->getOpacity(), 0) << "from 1.5 s";
    EXPECT_FALSE(s->isWheelsTurning()) << "the mother walks in first";
    kittest::pump(0.85);  // 1.6 s
    EXPECT_NEAR(bag->getScale(), 0.2f, 0.01f);
    EXPECT_NEAR(s->getMother()->getPositionX(), P004::MOTHER_X, 0.5f);
    EXPECT_TRUE(s->isWheelsTurning());
    const float turned = node(s, "carwheel01")->getRotation();
    kittest::pumpFrames(3);
    EXPECT_FLOAT_EQ(node(s, "carwheel01")->getRotation(), turned + 24);
    EXPECT_FALSE(s->getBabyTouchLayer()->isEnabled());
    kittest::pump(1.5);  // the roll lasts the hold of "P004:4018"
    EXPECT_FALSE(s->isWheelsTurning());
    EXPECT_EQ(s->getCarLayer()->getPosition(), eng::Vec2(P004::CAR_X, P004::CAR_Y));
    EXPECT_TRUE(s->getBabyTouchLayer()->isEnabled());
    kittest::input::touchEnd(0, eng::Vec2());
    EXPECT_FALSE(s->isBabyRandomIdle());
    kittest::pump(10);
    EXPECT_TRUE(s->isBabyRandomIdle());
    EXPECT_TRUE(Common::sound.isPlaying("P004:4001")) << "the mosquito's first flight";
    EXPECT_EQ(s->getArrivals(), 1);
}

// ---- the baby's places ----

TEST_F(PicnicTest, StrollerToChairOnceThenChairAndSwingBothWays) {
    P004* s = arrive();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(QDBase::convertToQDBase(node(s, "goodlayer"))->isEnabled());
    babyTo(s, node(s, "bg_babychair"));
    EXPECT_EQ(s->getPlace(), P004::PlaceChair);
    EXPECT_EQ(s->getBaby()->getParent(), node(s, "babylayer"));
    kittest::pump(0.5);
    EXPECT_EQ(s->getCarLayer()->getParent(), node(s, "bglayer"));
    EXPECT_NEAR(s->getCarLayer()->getScale(), 0.4f, 0.01f);
    EXPECT_TRUE(QDBase::convertToQDBase(node(s, "goodlayer"))->isEnabled());
    EXPECT_EQ(s->getNeedsTimerStarts(), 1);
    babyTo(s, node(s, "bg_swing_chair"));
    EXPECT_EQ(s->getPlace(), P004::PlaceSwing);
    EXPECT_EQ(s->getBaby()->getParent(), node(s, "bgplaylayer"));
    babyTo(s, node(s, "bg_babychair"));
    EXPECT_EQ(s->getPlace(), P004::PlaceChair);
    EXPECT_EQ(s->getNeedsTimerStarts(), 1) << "one needs timer";
}

TEST_F(PicnicTest, NoLiftWhileTheSwingMovesNoTouchOffHerAndAReleaseReturnsHer) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    // Off her care area: refused.
    const eng::Vec2 away = centre(node(s, "babyrectlayer")) + eng::Vec2(300, 0);
    kittest::input::touchBegin(0, away);
    kittest::pumpFrames(1);
    EXPECT_EQ(s->getBaby()->getParent(), node(s, "babylayer"));
    kittest::input::touchEnd(0, away);
    // Let go elsewhere: back into the chair.
    const eng::Vec2 saved = s->getBaby()->getSavedPosition();
    drag(centre(node(s, "babyrectlayer")), centre(node(s, "babyrectlayer")) + eng::Vec2(250, 60), 5);
    kittest::pump(0.5);
    EXPECT_EQ(s->getBaby()->getParent(), node(s, "babylayer"));
    EXPECT_LT(s->getBaby()->getPosition().distance(saved), 0.5f);
    // On the swing, riding: she stays.
    babyTo(s, node(s, "bg_swing_chair"));
    ASSERT_EQ(s->getPlace(), P004::PlaceSwing);
    s->startRide();
    kittest::pump(1);
    drag(centre(node(s, "babyrectlayer")), world(node(s, "bg_babychair")), 5);
    kittest::pump(1.2);
    EXPECT_EQ(s->getPlace(), P004::PlaceSwing);
    EXPECT_EQ(s->getBaby()->getParent(), node(s, "bgplaylayer"));
    kittest::pump(3);
    babyTo(s, node(s, "bg_babychair"));
    EXPECT_EQ(s->getPlace(), P004::PlaceChair);
}

// ---- care ----

// 20 s after she first sits in the chair: the diaper; 20 s after the change: sweat; after the last drop is
// wiped, happy + 20 s: the diaper again. A need due while she drinks or sucks waits for the next tick.
TEST_F(PicnicTest, NeedsEveryTwentySeconds) {
    P004* s = arrive();
    ASSERT_NE(s, nullptr);
    drag(centre(node(s, "babyrectlayer")), world(node(s, "bg_babychair")));
    ASSERT_FALSE(s->isNeedsTimerOn());
    ASSERT_TRUE(testsupport::pumpUntil([s] { return s->isNeedsTimerOn(); }, 2));
    // The pacifier from 17.7 s: she still sucks at 20 s, so the need waits for the next tick.
    kittest::pump(17.7);
    drag(world(node(s, "good4_1")), centre(node(s, "babyrectlayer")), 10, 0.05, false);
    kittest::input::touchEnd(0, eng::Vec2());
    kittest::pump(1.2);  // 19.6 s
    EXPECT_EQ(s->getBaby()->getPlayingAnimationName(0), "aniBabymouth");
    kittest::pump(0.6);
    EXPECT_EQ(s->getCondition(), 0) << "waits while she sucks";
    kittest::pump(19.6);  // 39.8 s
    EXPECT_EQ(s->getCondition(), 0);
    kittest::pump(0.4);
    EXPECT_EQ(s->getCondition(), 1) << "the diaper first";
    EXPECT_EQ(s->getDiaperSlotPicture(), "game/p004_picnic/goods/good1_1_dirt.png");
    EXPECT_NE(s->getBaby()->getChildByTag(P004::TAG_STINK), nullptr);
    EXPECT_FALSE(s->isNeedsTimerOn());
    EXPECT_EQ(s->getLastBabyAnimation(), "aniBabycry");
    // The change.
    drag(world(node(s, "good1_1")), centre(node(s, "babyrectlayer")), 10, 0.05, false);
    kittest::input::touchEnd(0, eng::Vec2());
    ASSERT_TRUE(testsupport::pumpUntil([s] { return s->isNeedsTimerOn(); }, 3));
    EXPECT_EQ(s->getCondition(), 0);
    EXPECT_EQ(s->getDiaperSlotPicture(), "game/p004_picnic/goods/good1_1.png");
    EXPECT_EQ(s->getBaby()->getChildByTag(P004::TAG_STINK), nullptr);
    EXPECT_TRUE(node(s, "good1_1")->isVisible());
    EXPECT_EQ(s->getPraiseCount(), 1);
    kittest::pump(19.9);
    EXPECT_EQ(s->getCondition(), 0);
    kittest::pump(0.2);
    EXPECT_EQ(s->getCondition(), 2) << "then sweat";
    ASSERT_EQ(s->getSweatDrops().size(), 5u);
    std::set<eng::Node*> distinct(s->getSweatDrops().begin(), s->getSweatDrops().end());
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(s->getNeedsStage(), 0);
    // Every drop wiped with the handkerchief: the timer again, for happy + 20 s; then the diaper.
    kittest::pumpFrames(1);
    for (int i = 0; i < 5; ++i) {
        QDSprite* copy = QDSprite::create("game/p004_picnic/towel_open.png");
        s->addChild(copy, 10);
        kittest::pump(0.6);
        copy->setPosition(s->convertToNodeSpace(world(s->getSweatDrops().front())) -
                          eng::Vec2(0, 0.4f * copy->getBoundingBox().size.height));
        s->touchWipe(nullptr, copy, false);
        copy->removeFromParent();
    }
    EXPECT_EQ(s->getCondition(), 0);
    EXPECT_TRUE(s->isNeedsTimerOn());
    kittest::pump(21.4);  // happy lasts 1.5 s
    EXPECT_EQ(s->getCondition(), 0);
    kittest::pump(0.2);
    EXPECT_EQ(s->getCondition(), 1);
}

// Wet wipes: the stain goes at once (255 - 200), a drop needs two (175, 95); the handkerchief the other way.
// Wipes closer than 500 ms count once. A drop at 175 wiped with the handkerchief is gone (0), never 231.
TEST_F(PicnicTest, TheWipeTable) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    struct Case {
        bool wetWipe;
        bool stain;
        std::vector<int> opacities;  // after each wipe, 600 ms apart; -1: gone
    };
    const Case cases[] = {
        {true, true, {-1}}, {false, true, {175, -1}}, {true, false, {175, -1}}, {false, false, {-1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wetWipe ? "wet wipes" : "handkerchief") + (c.stain ? " stain" : " sweat"));
        QDSprite* mark = nullptr;
        if (c.stain) {
            mark = s->getMilkStain();
            mark->setVisible(true);
            mark->setOpacity(255);
        } else {
            s->updateBabyBody(0);
            if (s->getCondition() != 2) s->updateBabyBody(0);
            ASSERT_EQ(s->getCondition(), 2);
            kittest::pumpFrames(1);  // the drops go to their bones
            mark = s->getSweatDrops().front();
        }
        QDSprite* copy = QDSprite::create("game/p004_picnic/towel_open.png");
        s->addChild(copy, 10);
        const eng::Vec2 at = s->convertToNodeSpace(world(mark));
        copy->setPosition(at - eng::Vec2(0, 0.4f * copy->getBoundingBox().size.height));
        for (int expect : c.opacities) {
            kittest::pump(0.6);
            const size_t drops = s->getSweatDrops().size();
            s->touchWipe(nullptr, copy, c.wetWipe);
            s->touchWipe(nullptr, copy, c.wetWipe);  // within 500 ms: nothing more
            if (expect >= 0) {
                EXPECT_EQ(mark->getOpacity(), expect);
            } else if (c.stain) {
                EXPECT_FALSE(mark->isVisible());
                EXPECT_EQ(mark->getOpacity(), 0);
            } else {
                EXPECT_EQ(s->getSweatDrops().size(), drops - 1);
            }
        }
        copy->removeFromParent();
        // The rest of the drops go, for the next case.
        while (s->getCondition() == 2) {
            QDSprite* drop = s->getSweatDrops().front();
            copy = QDSprite::create("game/p004_picnic/towel_open.png");
            s->addChild(copy, 10);
            copy->setPosition(s->convertToNodeSpace(world(drop)) -
                              eng::Vec2(0, 0.4f * copy->getBoundingBox().size.height));
            kittest::pump(0.6);
            s->touchWipe(nullptr, copy, false);
            copy->removeFromParent();
        }
    }
    // A drop wiped once with the wet wipes (175), then with the handkerchief (175 - 200): gone.
    s->updateBabyBody(0);
    if (s->getCondition() != 2) s->updateBabyBody(0);
    ASSERT_EQ(s->getCondition(), 2);
    kittest::pumpFrames(1);
    QDSprite* drop = s->getSweatDrops().front();
    drop->retain();
    QDSprite* copy = QDSprite::create("game/p004_picnic/towel_open.png");
    s->addChild(copy, 10);
    copy->setPosition(s->convertToNodeSpace(world(drop)) -
                      eng::Vec2(0, 0.4f * copy->getBoundingBox().size.height));
    kittest::pump(0.6);
    s->touchWipe(nullptr, copy, true);
    EXPECT_EQ(drop->getOpacity(), 175);
    kittest::pump(0.6);
    s->touchWipe(nullptr, copy, false);
    EXPECT_EQ(drop->getParent(), nullptr) << "gone, opacity " << int(drop->getOpacity());
    EXPECT_EQ(s->getSweatDrops().size(), 4u);
    drop->release();
}

TEST_F(PicnicTest, AWipedStainStopsItsFadeIn) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    QDSprite* stain = s->getMilkStain();
    stain->setOpacity(0);
    stain->setVisible(true);
    stain->runAction(eng::FadeIn::create(0.5f));
    kittest::pump(0.45);
    ASSERT_GT(stain->getOpacity(), 200);
    QDSprite* copy = QDSprite::create("game/p004_picnic/towel_open.png");
    s->addChild(copy, 10);
    copy->setPosition(s->convertToNodeSpace(world(stain)) -
                      eng::Vec2(0, 0.4f * copy->getBoundingBox().size.height));
    kittest::pump(0.6);  // past the throttle of an earlier test's key
    stain->setOpacity(255);
    stain->runAction(eng::FadeIn::create(0.5f));
    kittest::pumpFrames(1);
    s->touchWipe(nullptr, copy, true);
    kittest::pump(0.6);
    EXPECT_EQ(stain->getOpacity(), 0);
    EXPECT_FALSE(stain->isVisible());
}

TEST_F(PicnicTest, PraiseEveryThirdCall) {
    P004* s = show();
    ASSERT_NE(s, nullptr);
    const std::pair<int, bool> steps[] = {{1, false}, {2, false}, {0, true},
                                          {1, false}, {2, false}, {0, true}};
    for (const auto& st : steps) {
        Common::sound.stopAll();
        kittest::pumpFrames(1);
        s->playMumIdelSound();
        kittest::pumpFrames(1);
        EXPECT_EQ(s->getPraiseCount(), st.first);
        EXPECT_EQ(Common::sound.isPlaying("Common:praise"), st.second);
    }
}

TEST_F(PicnicTest, SprayOffsetsByVariant) {
    const std::pair<const char*, eng::Vec2> cases[] = {
        {"game/p004_picnic/goods/good5_1.png", eng::Vec2(0, 0)},
        {"game/p004_picnic/goods/good5_2.png", eng::Vec2(0, 25)},
        {"game/p004_picnic/goods/good5_3.png", eng::Vec2(10, -10)},
        {"game/p004_picnic/goods/good5_4.png", eng::Vec2(0, -20)},
        {"game/p004_picnic/goods/good5_5.png", eng::Vec2(10, -25)},
        {"game/p004_picnic/goods/good5_7.png", eng::Vec2(0, 0)}};
    for (const auto& c : cases) EXPECT_EQ(P004::sprayOffset(c.first), c.second) << c.first;
}

// The milk and the rice paste only with her in the chair; the pacifier on the swing too, not during a ride.
TEST_F(PicnicTest, GatingByPlaceAndRide) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    babyTo(s, node(s, "bg_swing_chair"));
    ASSERT_EQ(s->getPlace(), P004::PlaceSwing);
    const eng::Vec2 rect = centre(node(s, "babyrectlayer"));
    // The bottle follows the finger at (-40, 40) and is measured 92 higher.
    drag(world(node(s, "good7_1")) + eng::Vec2(0, 40), rect + eng::Vec2(40, -132), 10, 0.05, false);
    kittest::pump(0.2);
    EXPECT_EQ(s->getActionInProgress(), P004::ActionNone) << "no milk on the swing";
    kittest::input::touchEnd(0, eng::Vec2());
    kittest::pump(1.2);
    s->startRide();
    kittest::pump(0.2);
    drag(world(node(s, "good4_1")), rect, 10, 0.05, false);
    EXPECT_EQ(s->getActionInProgress(), P004::ActionNone) << "no pacifier during a ride";
    kittest::input::touchEnd(0, eng::Vec2());
    kittest::pump(4.2);
    ASSERT_FALSE(s->isSwinging());
    drag(world(node(s, "good4_1")), centre(node(s, "babyrectlayer")), 10, 0.05, false);
    EXPECT_EQ(s->getActionInProgress(), P004::ActionPacifier) << "on the swing after the ride";
    kittest::pump(3);
    kittest::input::touchEnd(0, eng::Vec2());
    EXPECT_EQ(s->getActionInProgress(), P004::ActionNone);
    EXPECT_TRUE(s->getBabyTouchLayer()->isEnabled());
}

// A release starts the 1 s lock, which ends without enabling anything: mid-ride the swing stays disabled
// until its ride ends.
TEST_F(PicnicTest, AReleaseMidRideLeavesTheSwingDisabled) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    QDSkeletonAnimation* swing = s->skeleton("swingChairSk");
    s->startRide();
    kittest::pump(0.5);
    drag(world(node(s, "good6_1")) + eng::Vec2(0, 100), world(node(s, "good6_1")) + eng::Vec2(0, 120), 2);
    drag(world(node(s, "good3_1")), world(node(s, "good3_1")) + eng::Vec2(0, 100), 3);
    kittest::pump(1.5);
    EXPECT_FALSE(swing->isEnabled()) << "2.3 s into the ride";
    EXPECT_TRUE(s->isSwinging());
    kittest::pump(2);
    EXPECT_TRUE(swing->isEnabled());
    EXPECT_FALSE(s->isSwinging());
}

// Scooped and given in one drag: the touch is kept through the scooping.
TEST_F(PicnicTest, RicePasteInTwoStepsInOneDrag) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    QDSkeletonAnimation* scoop = s->skeleton("good11_2");
    ASSERT_TRUE(scoop->isVisible()) << "the green scoop of the default bag";
    const eng::Vec2 bowl = centre(node(s, "bowltouchlayer"));
    drag(world(scoop), bowl + eng::Vec2(40, -40), 10, 0.05, false);
    EXPECT_EQ(s->getRiceStep(), 2) << "scooping";
    EXPECT_EQ(s->getActionInProgress(), P004::ActionRice);
    kittest::pump(1.2);
    EXPECT_EQ(s->getRiceStep(), 1) << "full";
    const eng::Vec2 baby = centre(node(s, "babyrectlayer"));
    for (int i = 1; i <= 10; ++i) {
        kittest::input::touchMove(0, bowl + (baby - bowl) * (i / 10.f) + eng::Vec2(40, -40));
        kittest::pump(0.05);
    }
    EXPECT_EQ(s->getRiceStep(), 0);
    kittest::pump(2.5);
    EXPECT_TRUE(s->isBabyFed());
    EXPECT_EQ(s->getActionInProgress(), P004::ActionNone);
    EXPECT_TRUE(scoop->isVisible());
    kittest::input::touchEnd(0, eng::Vec2());
}

// Eating: one piece at a time; the last refills them; biscuit and cake counts carry over to the next visit
// though five show again. Over the baby the mother's food plays "P004:4017" once a drag. After eating or
// drinking the baby can be moved again. The drink alone never counts as eaten.
TEST_F(PicnicTest, TheMothersFood) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    eng::Node* mouth = node(s, "mothereatlayer");
    const eng::Vec2 eat = centre(mouth);
    auto feed = [&](const char* name, const eng::Vec2& to) {
        eng::Node* piece = node(s, name);
        const eng::Vec2 from = world(piece);
        // The copy lifts to the finger at (-30, 30).
        drag(from, to + eng::Vec2(30, -30), 10, 0.05, false);
        kittest::pump(1.5);
        kittest::input::touchEnd(0, eng::Vec2());
        kittest::pumpFrames(1);
    };
    // The drink: measured at (w, h + 10) from its copy; the mother drinks; nothing eaten.
    QDSprite* drink = s->sprite("good12_1");
    const eng::Size ds = drink->getContentSize();
    feed("good12_1", eat - eng::Vec2(ds.width, ds.height + 10));
    EXPECT_EQ(s->getMotherEating(), 4);
    kittest::pump(2.5);
    EXPECT_EQ(s->getMotherEating(), 0);
    EXPECT_FALSE(s->isMotherAte());
    EXPECT_TRUE(s->getBabyTouchLayer()->isEnabled()) << "given back after the drink";
    // Biscuits: 5 -> 4, the piece hidden and disabled.
    feed("biscuits_1", eat);
    EXPECT_TRUE(s->isMotherAte());
    EXPECT_EQ(P004::MotherFoodNum[1], 4);
    EXPECT_FALSE(node(s, "biscuits_1")->isVisible());
    EXPECT_FALSE(QDBase::convertToQDBase(node(s, "biscuits_1"))->isEnabled());
    EXPECT_TRUE(s->getBabyTouchLayer()->isEnabled()) << "given back after eating";
    for (const char* b : {"biscuits_2", "biscuits_3", "biscuits_4"}) feed(b, eat);
    EXPECT_EQ(P004::MotherFoodNum[1], 1);
    feed("biscuits_5", eat);
    EXPECT_EQ(P004::MotherFoodNum[1], 5) << "refilled";
    EXPECT_TRUE(node(s, "biscuits_1")->isVisible());
    // Cake: two eaten, kept for the next visit.
    feed("cake_1", eat);
    feed("cake_2", eat);
    EXPECT_EQ(P004::MotherFoodNum[2], 3);
    // Over the baby: once a drag.
    Common::sound.stopAll();
    const eng::Vec2 overBaby = centre(node(s, "babyrectlayer")) - eng::Vec2(0, 92);
    drag(world(node(s, "cake_3")), overBaby + eng::Vec2(30, -30), 10, 0.05, false);
    // The copy lags the finger by the moves of its lift: one more move puts it over her.
    auto* copy = dynamic_cast<eng::Node*>(QDBase::convertToQDBase(node(s, "cake_3"))->getUserRef());
    ASSERT_NE(copy, nullptr);
    kittest::input::touchMove(0, overBaby + eng::Vec2(30, -30) + (overBaby - world(copy)));
    kittest::pumpFrames(1);
    EXPECT_FALSE(s->isNotEat()) << "\"P004:4017\" played";
    kittest::input::touchEnd(0, eng::Vec2());
    kittest::pump(1.2);
    EXPECT_TRUE(s->isNotEat());
    s->removeFromParent();
    // The next visit: five cakes show, three count.
    store()->resetAll();
    P004* again = seated();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(node(again, "cake_5")->isVisible());
    EXPECT_EQ(P004::MotherFoodNum[2], 3);
    EXPECT_EQ(P004::MotherFoodNum[0], 3) << "the fruit count is the bag's";
}

TEST_F(PicnicTest, TheMosquitoEveryThirtyFiveSecondsSwattedOnlyWhenOpaque) {
    P004* s = arrive();
    ASSERT_NE(s, nullptr);
    QDSkeletonAnimation* mosquito = s->skeleton("mosquitoSk");
    const eng::Vec2 home = mosquito->getPosition();
    kittest::pump(10.2);
    EXPECT_NE(mosquito->getPosition(), home) << "flying 10 s after the arrival";
    EXPECT_EQ(mosquito->getOpacity(), 255);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return mosquito->getPosition() == home; }, 12));
    // A swat while it sits opaque: it drops and comes back transparent.
    auto* rect = QDBase::convertToQDBase(node(s, "mosquitoTouchRect"));
    QDTouchEvent event;
    EXPECT_TRUE(rect->getOnTouchAble()(node(s, "mosquitoTouchRect"), &event));
    EXPECT_TRUE(Common::sound.isPlaying("P004:4002"));
    EXPECT_FALSE(Common::sound.isPlaying("P004:4001"));
    kittest::pump(0.6);
    EXPECT_EQ(mosquito->getOpacity(), 0);
    EXPECT_EQ(mosquito->getPosition(), home);
    // Transparent: a swat starts nothing.
    EXPECT_TRUE(rect->getOnTouchAble()(node(s, "mosquitoTouchRect"), &event));
    EXPECT_EQ(mosquito->getNumberOfRunningActions(), 0u);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return mosquito->getOpacity() == 255; }, 35));
    EXPECT_NE(mosquito->getNumberOfRunningActions(), 0u) << "the next flight";
}

// The next button within 2 s of the second flag, never from the drink alone; the poll then ends.
TEST_F(PicnicTest, NextButtonWithinTwoSecondsOfBothFlags) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    eng::Node* milk = node(s, "good7_1");
    const eng::Vec2 rect = centre(node(s, "babyrectlayer"));
    drag(world(milk) + eng::Vec2(0, 40), rect + eng::Vec2(40, -132), 10, 0.05, false);
    EXPECT_EQ(s->getActionInProgress(), P004::ActionMilk);
    kittest::input::touchEnd(0, eng::Vec2());
    kittest::pump(4.5);
    EXPECT_TRUE(s->isBabyFed());
    EXPECT_TRUE(s->getMilkStain()->isVisible()) << "the milk leaves a stain";
    kittest::pump(4);
    EXPECT_TRUE(s->getNextButton() == nullptr || !s->getNextButton()->isVisible());
    const eng::Vec2 eat = centre(node(s, "mothereatlayer"));
    drag(world(node(s, "cake_1")), eat + eng::Vec2(30, -30), 10, 0.05, false);
    kittest::input::touchEnd(0, eng::Vec2());
    ASSERT_TRUE(testsupport::pumpUntil([s] { return s->isMotherAte(); }, 2));
    EXPECT_TRUE(s->isSuccessPolling());
    kittest::pump(2.6);
    ASSERT_NE(s->getNextButton(), nullptr);
    EXPECT_TRUE(s->getNextButton()->isVisible());
    EXPECT_FALSE(s->isSuccessPolling());
}

// ---- bad bags ----

// No diaper packed: the first need keeps the slot's picture. A good with no mat good is taken out of the bag
// on the mat all the same, so the picnic opens.
TEST_F(PicnicTest, NoDiaperAndAGoodWithoutAMatGood) {
    store()->setStringForKey(P004::kGoodKey,
                             "good13_1:game/p003_prepare/good/good1_1.png#good6_1:"
                             "game/p003_prepare/good/good6_1.png#");
    store()->setStringForKey(P004::kGoodPosKey, "good13_1:40#good6_1:120#");
    P004* s = play();
    ASSERT_NE(s, nullptr);
    unpackAll(s);
    EXPECT_EQ(s->getArrivals(), 1);
    ASSERT_TRUE(testsupport::pumpUntil([s] { return s->getBabyTouchLayer()->isEnabled(); }, 10));
    babyTo(s, node(s, "bg_babychair"));
    kittest::pump(21.5);
    EXPECT_EQ(s->getCondition(), 1);
    EXPECT_EQ(s->getDiaperSlotPicture(), "");
    EXPECT_TRUE(s->getDiaperPictures().empty());
}

// ---- a 2:1 frame ----

// On a 2:1 frame the layout is scaled and centred: the offsets of the drop tests, of the flights to a mouth
// and of the handkerchief's tip are design points and shrink with the layout.
class PicnicWideTest : public activitytest::WideFrameTest<PicnicTest> {
protected:
    // The bottle is taken by its body, above its origin.
    static constexpr eng::Vec2 kBottleGrip{0, 40};
    static eng::Vec2 design(const eng::Vec2& offset) { return offset * TO_SCALE_HEIGHT; }
    static eng::Node* heldOf(P004* s, const char* name) {
        return dynamic_cast<eng::Node*>(QDBase::convertToQDBase(node(s, name))->getUserRef());
    }
    // Picks up a mat good at grip from its place and, through one real move, puts what is dragged at the
    // world point at.
    static eng::Node* holdAt(P004* s, const char* name, const eng::Vec2& at, const eng::Vec2& grip = {}) {
        eng::Node* good = node(s, name);
        const bool clone = dynamic_cast<QDSkeletonAnimation*>(good) != nullptr;
        const eng::Vec2 from = world(good) + grip;
        kittest::input::touchBegin(0, from);
        kittest::pump(0.2);
        eng::Node* held = heldOf(s, name);
        if (!held) return nullptr;
        if (clone) return moveCloneTo(held, at);
        // A copy moves by the finger's moves.
        const eng::Vec2 step(0, 1);
        held->stopAllActions();
        held->setPosition(inParent(held, at - step));
        kittest::input::touchMove(0, from + step);
        return held;
    }
    // A clone follows the finger at (-40, 40) in its parent's space.
    static eng::Node* moveCloneTo(eng::Node* clone, const eng::Vec2& at) {
        kittest::input::touchMove(
            0, clone->getParent()->convertToWorldSpace(inParent(clone, at) - eng::Vec2(-40, 40)));
        return clone;
    }
    static eng::Vec2 inParent(eng::Node* n, const eng::Vec2& w) {
        return n->getParent()->convertToNodeSpace(w);
    }
    static void release(double settle) {
        kittest::input::touchEnd(0, eng::Vec2());
        kittest::pump(settle);
    }
};

// Just inside and just outside the top and bottom of the area, measured through the offset.
TEST_F(PicnicWideTest, DropTestsMeasureTheirOffsetsInDesignPoints) {
    ASSERT_LT(TO_SCALE_HEIGHT, 0.95f);
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    const eng::Size cup = node(s, "good12_1")->getContentSize();
    enum Target { Milk, NotEat, Drink };
    struct Case {
        Target target;
        const char* good;
        const char* layer;
        eng::Vec2 offset;
        bool top;
        bool inside;
        eng::Vec2 grip;
    };
    std::vector<Case> cases;
    for (bool top : {true, false})
        for (bool inside : {true, false}) {
            cases.push_back({Milk, "good7_1", "babyrectlayer", eng::Vec2(0, 92), top, inside, kBottleGrip});
            cases.push_back({NotEat, "cake_3", "babyrectlayer", eng::Vec2(0, 92), top, inside, {}});
            cases.push_back({Drink,
                             "good12_1",
                             "mothereatlayer",
                             eng::Vec2(cup.width, cup.height + 10),
                             top,
                             inside,
                             {}});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.good) + (c.top ? " top" : " bottom") +
                     (c.inside ? " inside" : " outside"));
        eng::Node* area = node(s, c.layer);
        const eng::Size size = area->getContentSize();
        const eng::Vec2 edge = area->convertToWorldSpace(eng::Vec2(size.width / 2, c.top ? size.height : 0));
        const float in = c.top ? -1.0f : 1.0f;
        const eng::Vec2 measured = edge + eng::Vec2(0, c.inside ? in : -in);
        eng::Node* held = holdAt(s, c.good, measured - design(c.offset), c.grip);
        ASSERT_NE(held, nullptr);
        ASSERT_LT(world(held).distance(measured - design(c.offset)), 0.01f) << "where the move put it";
        switch (c.target) {
            case Milk:
                EXPECT_EQ(s->getActionInProgress(), c.inside ? P004::ActionMilk : P004::ActionNone);
                break;
            case NotEat:
                EXPECT_EQ(s->isNotEat(), !c.inside);
                break;
            case Drink:
                EXPECT_EQ(s->getMotherEating(), c.inside ? 4 : 0);
                break;
        }
        // Whatever started ends before the next case.
        release(s->getActionInProgress() != P004::ActionNone || s->getMotherEating() != 0 ? 4.5 : 1.2);
        ASSERT_EQ(s->getActionInProgress(), P004::ActionNone);
        ASSERT_EQ(s->getMotherEating(), 0);
    }
}

// The flights end at the mouth bone plus their offsets in the space the skeleton stands in. The skeleton is
// held still so the binding at the flight's end does not move what flew.
TEST_F(PicnicWideTest, FlightsToAMouthEndAtDesignOffsets) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    QDSkeletonAnimation* baby = s->getBaby();
    QDSkeletonAnimation* mother = s->getMother();
    const eng::Size cup = node(s, "good12_1")->getContentSize();
    const eng::Vec2 overBaby = centre(node(s, "babyrectlayer"));
    struct Case {
        const char* good;
        QDSkeletonAnimation* skeleton;
        eng::Vec2 at;
        eng::Vec2 offset;
        double flight;
        eng::Vec2 grip;
    };
    const Case cases[] = {
        {"good7_1", baby, overBaby - design(eng::Vec2(0, 92)), eng::Vec2(39, 23), 0.5, kBottleGrip},
        {"good11_2", baby, overBaby, eng::Vec2(22, 15), 0.3, {}},
        {"good4_1", baby, overBaby, eng::Vec2(0, -10), 0.5, {}},
        {"good12_1",
         mother,
         centre(node(s, "mothereatlayer")) - design(eng::Vec2(cup.width, cup.height + 10)),
         eng::Vec2(-cup.width / 2, -cup.height / 2 - 20),
         0.5,
         {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.good);
        if (std::string(c.good) == "good11_2") {
            // A full scoop first.
            eng::Node* scoop = holdAt(s, c.good, centre(node(s, "bowltouchlayer")));
            ASSERT_NE(scoop, nullptr);
            ASSERT_TRUE(testsupport::pumpUntil([s] { return s->getRiceStep() == 1; }, 3));
            c.skeleton->pause();
            moveCloneTo(scoop, c.at);
        } else {
            c.skeleton->pause();
            ASSERT_NE(holdAt(s, c.good, c.at, c.grip), nullptr);
        }
        eng::Node* held = heldOf(s, c.good);
        ASSERT_NE(held, nullptr);
        ASSERT_NE(held->getNumberOfRunningActions(), 0u) << "flying";
        const eng::Vec2 target = c.skeleton->getBoneWorldPosition("mouth") + design(c.offset);
        kittest::pump(c.flight + 0.1);
        EXPECT_LT(world(held).distance(target), 0.5f) << world(held).x << ", " << world(held).y;
        c.skeleton->resume();
        release(4.5);
        ASSERT_EQ(s->getActionInProgress(), P004::ActionNone);
        ASSERT_EQ(s->getMotherEating(), 0);
    }
}

// The handkerchief's finger tip stands at (10, -50) design points from a drop.
TEST_F(PicnicWideTest, TheHandkerchiefTipStandsByADrop) {
    P004* s = seated();
    ASSERT_NE(s, nullptr);
    s->updateBabyBody(0);
    if (s->getCondition() != 2) s->updateBabyBody(0);
    ASSERT_EQ(s->getCondition(), 2);
    kittest::pumpFrames(1);  // the drops go to their bones
    s->getBaby()->pause();   // and stay there
    kittest::input::touchBegin(0, world(node(s, "good3_1")));
    kittest::pumpFrames(1);
    eng::Node* host = XJUtils::getTipHost();
    eng::Node* finger = host->getChildByTag(XJUtils::kFingerTouchTag);
    ASSERT_NE(finger, nullptr);
    float nearest = 1e9f;
    for (QDSprite* drop : s->getSweatDrops())
        nearest = std::min(nearest, finger->getPosition().distance(
                                        host->convertToNodeSpace(world(drop) + design(eng::Vec2(10, -50)))));
    EXPECT_LT(nearest, 0.5f);
    release(1);
}

}  // namespace

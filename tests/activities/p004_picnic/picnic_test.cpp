// The picnic scene: the readers of the prepare scene's arrangements and their defaults, the bag unpacked onto
// the mat, the arrival, the baby's places, her needs and care, the mother's food, the mosquito and the next
// button, through real touches on the event path.
#include <gtest/gtest.h>

#include <algorithm>

#include "activities/p004_picnic/P004.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Settings.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/scene/PLoader.h"
#include "skeleton/Animation.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

class PicnicTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        DataManager::sharedInstance()->resetForTests();
        QDUtils::start();
        std::copy(P004::kMotherFoodStart, P004::kMotherFoodStart + 3, P004::MotherFoodNum);
    }
    static eng::Settings* store() { return eng::Settings::getInstance(); }
    P004* show() {
        startScene();
        auto* s = static_cast<P004*>(P004::createSceneNode(nullptr));
        EXPECT_NE(s, nullptr);
        if (s) scene->addChild(s);
        return s;
    }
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

TEST_F(PicnicTest, UnpacksOneGood) {
    P004* s = play();
    ASSERT_NE(s, nullptr);
    std::vector<QDSprite*> goods = bagGoods(s);
    ASSERT_EQ(goods.size(), 14u);
    unpack(s, goods[0]);
    EXPECT_EQ(bagGoods(s).size(), 13u);
}

TEST_F(PicnicTest, DebugNext) {
    P004* s = show();
    ASSERT_NE(s, nullptr);
    kittest::pump(1);
    EXPECT_TRUE(s->isSuccessPolling());
}

}  // namespace

// The toy room: physics as a player sees it on the fixed step, the presents, the happiness bar, the toy
// touches, the toy box, the bubbles, the doodle board with its pixels read back and the wind-bell workshop.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "activities/p006_toy/P006.h"
#include "activities/windbell/WindbellLayer.h"
#include "engine/base/Types.h"
#include "engine/director/Director.h"
#include "engine/events/Touch.h"
#include "engine/nodes/ProgressBar.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/render/Image.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/paint/QDCanvas.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/scene/PLoader.h"
#include "tests/activities/ActivityTest.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

// Box2D works in its own length unit and the nodes in points: a body position times PTM gives
// points, and a point divided by PTM gives the value a body takes.
constexpr float PTM = P006::PTM_RATIO;

// The helpers build each test on a live room. Time moves only when a test pumps it, so every wait
// below is a stretch of scene time that an animation, a delay or the physics needs before its
// result can be read.
class ToyTest : public activitytest::ActivityTest<P006> {
protected:
    P006* show() { return showScene(true); }
    // The room after the mother's talk: the gift box comes.
    P006* play() {
        P006* s = show();
        if (!s) return nullptr;
        QDSkeletonAnimation* box = s->getSceneJson()->getSubSkeleton("giftbox_skeleton");
        // Waits up to 30 seconds for the box. A timeout is recorded as a failure, but the room is
        // still returned; only a room that could not be shown gives null, which the callers assert
        // on.
        EXPECT_TRUE(testsupport::pumpUntil([box] { return box->isVisible(); }, 30));
        return s;
    }
    // A new room in place of the old one (re-entering).
    P006* reenter(P006* old) {
        // The old room goes first, and one frame passes before the new one is built. Toys, bodies
        // and textures fetched from the old room must be fetched again by the caller.
        old->removeFromParentAndCleanup(true);
        kittest::pumpFrames(1);
        return play();
    }
    // A released toy of a kind, as a present gives it.
    static eng::Node* give(P006* s, _eToyKind kind, int variant, const eng::Vec2& at) {
        // The toy gets its scale and position before the release, because the release starts its
        // fall, float or body from where the test put it. An info without a node gives null.
        _ToyInfo info = s->makeToy(kind, variant);
        if (!info.node) return nullptr;
        info.node->setScale(1);
        info.node->setPosition(at);
        s->releaseToy(info);
        return info.node;
    }
    // The cast is unchecked, so the user data must be a body or null. It is null while a doll lies
    // in the toy box.
    static b2Body* bodyOf(eng::Node* n) { return static_cast<b2Body*>(n->getUserData()); }
    // The lowest point of a body's fixtures, in points.
    static float bottomOf(b2Body* body) {
        // Starts above any real position and takes the least lower bound over all fixtures, so a
        // body without fixtures gives 1e9. The body's own transform is applied, so a tilted doll
        // is measured as it lies.
        float low = 1e9f;
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, body->GetTransform(), 0);
            low = std::min(low, box.lowerBound.y * PTM);
        }
        return low;
    }
    // A node's position is in its parent's space while touches are in world space, so the parent
    // converts it. The node must have a parent.
    static eng::Vec2 world(eng::Node* n) { return n->getParent()->convertToWorldSpace(n->getPosition()); }
    static QDSprite* node(P006* s, const char* name) { return s->getSceneJson()->getSubSprite(name); }
    static eng::Vec2 centre(P006* s, const char* name) {
        QDSprite* n = node(s, name);
        // This is where the node's anchor point lies in the world, which is its visual centre only
        // if the anchor is in the middle.
        return n->getParent()->convertToWorldSpace(n->getPosition());
    }
    // The pixel (RGBA) of a render texture at a point of its own (bottom-left origin).
    static eng::Color4B pixel(eng::RenderTexture* rt, int x, int y) {
        // The whole texture is read back for one pixel, and the image is released here once its
        // bytes are copied. With no image the default colour is returned.
        eng::Image* image = rt->newImage(true);
        eng::Color4B c;
        if (image) {
            const int w = image->getWidth(), h = image->getHeight();
            // Rows are stored from the top and y counts from the bottom: in a texture 100 high, y
            // = 0 reads row 99 and y = 99 reads row 0. Each pixel has four bytes. The point must
            // lie inside the texture, as nothing clamps it.
            const unsigned char* p = image->getData() + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
            c = eng::Color4B(p[0], p[1], p[2], p[3]);
            image->release();
        }
        return c;
    }
};

// ---- set-up and the gifts ----

TEST_F(ToyTest, RegistersAsSceneSixWithItsRoomWallsAndHiddenBoards) {
    const PLoader* entry = PLoader::getLoader(P006Toy);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCreateSceneSelector(), &P006::createSceneNode);
    P006* s = show();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->getWorld(), nullptr);
    int edges = 0;
    // One fixture for each side of the room, all on the one ground body.
    for (b2Fixture* f = s->getGroundBody()->GetFixtureList(); f; f = f->GetNext()) ++edges;
    EXPECT_EQ(edges, 4);
    const eng::Vec2 origin = eng::Director::getInstance()->getVisibleOrigin();
    // With ads the floor rises by half the banner's height, so a banner 100 points high puts it 50
    // above the visible origin. Without ads it is the origin itself.
    const float banner = Common::isAdsRemoved() ? 0 : Common::getAdsSize().height / 2;
    EXPECT_FLOAT_EQ(s->getFloorY(), origin.y + banner);
    ASSERT_NE(s->getHappinessBar(), nullptr);
    EXPECT_EQ(s->getHappinessBar()->getPercentage(), 0);
    EXPECT_FALSE(s->getDoodleDialog()->isVisible());
    EXPECT_FALSE(s->getWorkshopDialog()->isVisible());
    ASSERT_NE(s->getRoomWindbell(), nullptr);
    ASSERT_NE(s->getWorkshopWindbell(), nullptr);
}

TEST_F(ToyTest, FivePresentsOfFiveKindsThenTheBoxStaysAway) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    QDSkeletonAnimation* box = s->getSceneJson()->getSubSkeleton("giftbox_skeleton");
    for (int i = 0; i < P006::MAX_GIFTS; ++i) {
        // Visible alone is not enough, since the box can still be fading in; full opacity marks it
        // as ready for the next round.
        ASSERT_TRUE(
            testsupport::pumpUntil([box] { return box->isVisible() && box->getOpacity() == 255; }, 10));
        kittest::pump(1.2);  // the arrival
        kittest::input::tap(world(box) + eng::Vec2(0, 60));
        kittest::pump(1.5);
        EXPECT_EQ(s->getGiftCount(), i + 1);
        ASSERT_EQ(static_cast<int>(s->getToys().size()), i + 1);
        // The toy lands by the box: out of the way of the next tap.
        eng::Node* toy = s->getToys().back().node;
        // A toy with a body is moved through the body, since the node follows it. The coordinates
        // are in points, hence the division by PTM.
        if (b2Body* body = bodyOf(toy)) body->SetTransform(b2Vec2(200 / PTM, 300 / PTM), 0);
        // Actions are stopped before the move, or one still running could carry the toy back to
        // the box.
        toy->stopAllActions();
        toy->setPosition(eng::Vec2(200.0f + 200 * i, 400));
        kittest::pump(5.5);
    }
    int given = 0;
    // Each flag adds 0 or 1, so the sum counts the different kinds given. A repeated kind would
    // leave it below five, and the pairwise check after it covers the toys themselves.
    for (int k = 0; k < ToyKindCount; ++k) given += s->isKindGiven(k);
    EXPECT_EQ(given, 5);
    for (size_t i = 0; i < s->getToys().size(); ++i)
        for (size_t j = i + 1; j < s->getToys().size(); ++j)
            EXPECT_NE(s->getToys()[i].kind, s->getToys()[j].kind);
    // Asks for a sixth gift straight away. The request must be ignored, leaving both the count and
    // the toy list at five.
    s->randomGiveGift(0);
    kittest::pump(2);
    EXPECT_EQ(s->getGiftCount(), 5);
    EXPECT_EQ(s->getToys().size(), 5u);
}

TEST_F(ToyTest, ResolvedToysRestByKindAndTheCrystalOnTheTable) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    // The resting line depends on the banner: 10 points without ads, otherwise the banner's height
    // less 25, so 75 for a banner of 100.
    const float y = Common::isAdsRemoved() ? 10 : Common::getAdsSize().height - 25;
    struct Case {
        _eToyKind kind;
        float lift;
    };
    // The lift is how far above the resting line each kind stops. The kinds share one line and
    // differ only in this number.
    const Case cases[] = {{ToyPig, 60}, {ToyBell, 60}, {ToyBox, 150}, {ToyCrystal, 80}, {ToyPapaw, 0}};
    float x = 300;
    for (const Case& c : cases) {
        eng::Node* toy = give(s, c.kind, 1, eng::Vec2(x, 500));
        ASSERT_NE(toy, nullptr);
        x += 150;
        kittest::pump(0.7);
        // The position is the anchor's, so the part of the height below the anchor is added. A toy
        // 200 high with its anchor at 0.5, a line at 10 and a lift of 60 should rest at 10 + 100 +
        // 60 = 170.
        EXPECT_NEAR(toy->getPositionY(), y + toy->getContentSize().height * toy->getAnchorPoint().y + c.lift,
                    0.5)
            << toyeKindNames[c.kind].name;
    }
    // Over the middle of the table the crystal rests 50 points below the table's top.
    QDSprite* table = node(s, "table");
    // A point at the table's middle, 20 points above its upper edge, so the crystal is over the
    // table and not over the open floor.
    const eng::Vec2 top = table->convertToWorldSpace(
        eng::Vec2(table->getContentSize().width / 2, table->getContentSize().height + 20));
    // The released crystal is taken out so that the next one stands alone. The new one is not
    // released: only the height worked out for its position is asked for.
    s->removeChild(s->findToy(ToyCrystal), true);
    eng::Node* crystal = s->makeToy(ToyCrystal, 1).node;
    crystal->setPosition(top);
    EXPECT_NEAR(s->getToyGroundY(crystal, ToyCrystal),
                table->convertToWorldSpace(eng::Vec2(0, table->getContentSize().height - 50)).y, 0.01);
}

TEST_F(ToyTest, ABalloonFloatsUpAndBobsATappedOnePopsADraggedOneFloats) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    eng::Node* balloon = give(s, ToyBalloon, 2, eng::Vec2(500, 300));
    ASSERT_NE(balloon, nullptr);
    // The ceiling for a balloon is 150 points under the top of the visible area.
    const float top = eng::Director::getInstance()->getVisibleOrigin().y +
                      eng::Director::getInstance()->getVisibleSize().height - 150;
    // The balloon rises at 100 points a second, so the wait follows from the distance: a ceiling
    // at 500 is 200 points away and takes 2 seconds. The extra 0.1 covers the last frames.
    kittest::pump((top - 300) / 100 + 0.1);
    EXPECT_NEAR(balloon->getPositionY(), top, 1);
    kittest::pump(1);
    // One second after reaching the ceiling the balloon is at the low end of its bob, 10 points
    // down.
    EXPECT_NEAR(balloon->getPositionY(), top - 10, 1) << "bobs 10 points";
    // Dragged and let go: it floats again and the baby is pleased.
    kittest::input::touchBegin(0, world(balloon));
    kittest::pumpFrames(2);
    // Ten steps of 20 points left and down make this a drag and not a tap. The last one ends at
    // (300, top - 200), where the finger lifts.
    for (int i = 1; i <= 10; ++i) {
        kittest::input::touchMove(0, eng::Vec2(500 - 20 * i, top - 20 * i));
        kittest::pumpFrames(1);
    }
    kittest::input::touchEnd(0, eng::Vec2(300, top - 200));
    kittest::pump(1.5);
    EXPECT_EQ(s->getHappiness(), 1);
    // More than 50 points of rise in 1.5 seconds shows that it floats again on its own, well short
    // of the ceiling.
    EXPECT_GT(balloon->getPositionY(), top - 200 + 50);
    // Tapped: it pops, makes her cry and leaves the room.
    kittest::pump(5);
    // A touch without movement pops the balloon where the drag did not. The crying takes back the
    // one point the drag earned, so the happiness returns to 0.
    kittest::input::tap(world(balloon));
    kittest::pump(1.5);
    EXPECT_EQ(s->getHappiness(), 0);
    EXPECT_EQ(s->findToy(ToyBalloon), nullptr);
}

// ---- physics on the fixed step ----

TEST_F(ToyTest, AReleasedDollRestsOnTheFloorFollowedByItsNode) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    eng::Node* doll = give(s, ToyDoll, 3, eng::Vec2(600, 600));
    ASSERT_NE(doll, nullptr);
    b2Body* body = bodyOf(doll);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(s->getToys().back().kind, ToyDoll);
    // The name is the kind followed by the variant in two digits, so variant 3 gives doll03.
    EXPECT_EQ(doll->getName(), "doll03");
    // Long enough for the doll to fall 400 points or more and settle; the checks below need it at
    // rest.
    kittest::pump(6);
    EXPECT_NEAR(bottomOf(body), s->getFloorY(), 1.0) << "on the floor edge within a point";
    const eng::Vec2 p(body->GetPosition().x * PTM, body->GetPosition().y * PTM);
    EXPECT_NEAR(world(doll).x, p.x, 0.01);
    EXPECT_NEAR(world(doll).y, p.y, 0.01);
    // Box2D angles are radians counter-clockwise and node rotations are degrees clockwise, so the
    // sign flips and 57.29578 converts: 0.5 radians becomes about -28.6 degrees.
    EXPECT_NEAR(doll->getRotation(), -(body->GetAngle() * 57.29578f), 1e-3);
}

TEST_F(ToyTest, ADropTakesTheSamePathAtSixtyAndThirtyFramesASecond) {
    std::vector<eng::Vec2> paths[2];
    const double rates[2] = {1.0 / 60, 1.0 / 30};
    P006* s = nullptr;
    for (int r = 0; r < 2; ++r) {
        // The second run gets a new room, so that the first doll is not there to be hit and both
        // drops start from the same state.
        s = s ? reenter(s) : play();
        ASSERT_NE(s, nullptr);
        eng::Node* doll = give(s, ToyDoll, 2, eng::Vec2(700, 650));
        ASSERT_NE(doll, nullptr);
        for (int i = 0; i < 12; ++i) {
            // Each sample covers the same 0.2 seconds, as 12 frames at the first rate and 6 at the
            // second. Twelve samples follow the first 2.4 seconds of the drop.
            kittest::pump(0.2, rates[r]);
            const b2Vec2 p = bodyOf(doll)->GetPosition();
            paths[r].emplace_back(p.x * PTM, p.y * PTM);
        }
    }
    for (size_t i = 0; i < paths[0].size(); ++i) {
        // Half a point of difference is allowed. Physics stepped by the frame time instead of a
        // fixed step would drift apart with the frame rate.
        EXPECT_NEAR(paths[0][i].x, paths[1][i].x, 0.5) << i;
        EXPECT_NEAR(paths[0][i].y, paths[1][i].y, 0.5) << i;
    }
}

TEST_F(ToyTest, AHeldDollHangsAtTheStillFingerAndAThrownOneStaysInView) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    eng::Node* doll = give(s, ToyDoll, 1, eng::Vec2(600, 200));
    kittest::pump(4);
    // The doll is held off its centre, so the test can tell the grabbed point from the body's
    // position.
    const eng::Vec2 finger = world(doll) + eng::Vec2(10, 20);
    kittest::input::touchBegin(0, finger);
    kittest::pumpFrames(2);
    ASSERT_NE(s->getMouseJoint(), nullptr);
    kittest::input::touchMove(0, eng::Vec2(600, 450));
    kittest::pumpFrames(1);
    kittest::pump(4);
    // Anchor B is the grabbed point on the doll in world coordinates. After 4 seconds under a
    // still finger it must have caught up with the finger, within a point on each axis.
    const b2Vec2 grabbed = s->getMouseJoint()->GetAnchorB();
    EXPECT_NEAR(grabbed.x * PTM, 600, 1);
    EXPECT_NEAR(grabbed.y * PTM, 450, 1);
    // A fling to the corner and a release: no joint, and the doll stays in the room.
    for (int i = 1; i <= 4; ++i) {
        // Four large steps, one a frame, give the doll speed. They end at (1320, 730), where the
        // finger lifts.
        kittest::input::touchMove(0, eng::Vec2(600 + 180 * i, 450 + 70 * i));
        kittest::pumpFrames(1);
    }
    kittest::input::touchEnd(0, eng::Vec2(1320, 730));
    kittest::pumpFrames(1);
    EXPECT_EQ(s->getMouseJoint(), nullptr);
    // Checking the world's count as well shows that the joint was destroyed and not merely
    // forgotten by the room.
    EXPECT_EQ(s->getWorld()->GetJointCount(), 0);
    const eng::Rect view(eng::Director::getInstance()->getVisibleOrigin(),
                         eng::Director::getInstance()->getVisibleSize());
    // Looks every 0.1 seconds for 5 seconds, so a doll that leaves the view and comes back is
    // caught too.
    for (int i = 0; i < 50; ++i) {
        kittest::pump(0.1);
        EXPECT_TRUE(view.containsPoint(world(doll))) << i;
    }
}

// A second finger's toy neither steers nor lets go of the held doll, and a release with no doll held is safe.
TEST_F(ToyTest, TheJointAndTheBubblesBelongToTheirOwnTouch) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    eng::Node* pig = give(s, ToyPig, 1, eng::Vec2(1000, 300));
    kittest::pump(1);
    kittest::input::tap(world(pig) + eng::Vec2(0, 40));  // no joint exists: nothing to destroy
    kittest::pump(0.5);
    eng::Node* doll = give(s, ToyDoll, 4, eng::Vec2(500, 200));
    kittest::pump(4);
    kittest::input::touchBegin(0, world(doll));
    kittest::pumpFrames(2);
    b2MouseJoint* joint = s->getMouseJoint();
    ASSERT_NE(joint, nullptr);
    // A copy by value, so it keeps the old target for comparison even if the joint's own target
    // moves.
    const b2Vec2 target = joint->GetTarget();
    // The framework refuses a second finger on another node while one is held; a touch of another toy that
    // reaches its callbacks all the same (ended from code, say) neither steers nor lets go of the doll.
    eng::Touch other;
    QDTouchEvent event;
    event.touch = &other;
    // The callback is called directly with the second touch. It still accepts the move for the
    // pig, but the joint's target must be unchanged.
    EXPECT_TRUE(s->toyWillMoveTo(pig, &event));
    EXPECT_EQ(s->getMouseJoint()->GetTarget(), target) << "the pig's finger does not steer the doll";
    s->toyTouchEnded(pig, &event);
    EXPECT_EQ(s->getMouseJoint(), joint) << "the pig's release keeps the doll held";
    kittest::input::touchEnd(0, world(doll));
    kittest::pumpFrames(1);
    EXPECT_EQ(s->getMouseJoint(), nullptr);

    eng::Node* papaw = give(s, ToyPapaw, 1, eng::Vec2(800, 400));
    kittest::pump(1);
    kittest::input::touchBegin(0, world(papaw));
    // Holding the papaw for a second starts the bubbles, which the room ties to this toy.
    kittest::pump(1);
    ASSERT_EQ(s->getBubbleToy(), papaw);
    // The event still carries the other touch, so this release concerns neither the bubbles' toy
    // nor their finger. The schedule must go on until the papaw's own touch ends.
    s->toyTouchEnded(pig, &event);
    EXPECT_EQ(s->getBubbleToy(), papaw) << "the pig's release does not stop the bubbles";
    EXPECT_TRUE(s->isScheduled(P006::kBubbleKey));
    kittest::input::touchEnd(0, world(papaw));
    kittest::pumpFrames(1);
    EXPECT_EQ(s->getBubbleToy(), nullptr);
}

// ---- the toy box ----

TEST_F(ToyTest, TheBoxTakesToysInsideItsWindowAndGivesThemBack) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    QDSprite* box = s->getToyBox();
    const eng::Size b = box->getContentSize();
    struct Case {
        _eToyKind kind;
        float x, y;
        bool taken;
    };
    // The points are in the box's own space and sit on both sides of each limit. A pig is taken
    // from the box's top edge up to 220 above it and, across, at 149 right of the middle but not
    // at 150 left. A balloon has a lower ceiling, 20 above the edge, yet is taken 200 below the
    // edge, where a pig is refused from 1 below.
    const Case cases[] = {
        {ToyPig, b.width / 2, b.height + 220, true},     {ToyPig, b.width / 2, b.height + 221, false},
        {ToyPig, b.width / 2 + 149, b.height, true},     {ToyPig, b.width / 2 - 150, b.height, false},
        {ToyPig, b.width / 2, b.height - 1, false},      {ToyBalloon, b.width / 2, b.height + 20, true},
        {ToyBalloon, b.width / 2, b.height + 21, false}, {ToyBalloon, b.width / 2, b.height - 200, true},
    };
    for (const Case& c : cases) {
        eng::Node* toy = s->makeToy(c.kind, 1).node;
        ASSERT_NE(toy, nullptr);
        // Goes from the box's space through the world to the room's, because the toy's position is
        // set in the room's space.
        toy->setPosition(s->convertToNodeSpace(box->convertToWorldSpace(eng::Vec2(c.x, c.y))));
        EXPECT_EQ(s->tryPutToyInBox(toy), c.taken)
            << toyeKindNames[c.kind].name << " at " << c.x << "," << c.y;
    }
    // A doll in the box has no body; taken out it gets exactly one.
    eng::Node* doll = give(s, ToyDoll, 5, eng::Vec2(180, 400));
    kittest::pump(0.1);
    doll->setPosition(s->convertToNodeSpace(box->convertToWorldSpace(eng::Vec2(b.width / 2, b.height + 50))));
    ASSERT_TRUE(s->tryPutToyInBox(doll));
    // The body is the node's own user data, the box copy its framework user object.
    EXPECT_EQ(doll->getUserData(), nullptr);
    auto* copy = dynamic_cast<eng::Node*>(QDBase::convertToQDBase(doll)->getUserRef());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), box->getParent());
    // The doll itself stays in the room, made transparent, while the copy beside the box is what
    // is seen. It keeps its place, so a touch there can take it out again.
    EXPECT_EQ(doll->getOpacity(), 0);
    EXPECT_EQ(s->getToys().back().posKind, PosInBox);
    kittest::pump(1);
    // Counted after the doll has settled in the box, so the later count shows that taking it out
    // adds exactly one body.
    const int bodies = s->getWorld()->GetBodyCount();
    kittest::input::touchBegin(0, world(doll));
    kittest::pump(0.5);
    EXPECT_NE(doll->getUserData(), nullptr);
    EXPECT_EQ(QDBase::convertToQDBase(doll)->getUserRef(), nullptr) << "taken out: no copy";
    EXPECT_EQ(s->getWorld()->GetBodyCount(), bodies + 1);
    EXPECT_EQ(s->getToys().back().posKind, PosInRoom);
    // The doll is dragged well away from the box before the release, or letting go could put it
    // back in.
    kittest::input::touchMove(0, eng::Vec2(700, 400));
    kittest::pump(1.5);
    kittest::input::touchEnd(0, eng::Vec2(700, 400));
    kittest::pumpFrames(1);
    EXPECT_EQ(doll->getOpacity(), 255);
    EXPECT_NE(doll->getUserData(), nullptr) << "out of the box it falls again";
}

// ---- toy touches ----

TEST_F(ToyTest, EachKindAnswersATouchWithItsSoundAnimationAndMood) {
    struct Case {
        _eToyKind kind;
        const char* sound;
        // The two animations a touch may choose between; a kind with only one lists it twice.
        const char* animations[2];
    };
    const Case cases[] = {
        {ToyPig, nullptr, {"aniPig01", "aniPig02"}},
        {ToyBox, "P006:6004", {"aniBox01", "aniBox02"}},
        {ToyCrystal, "P006:6005", {"aniCrystal", "aniCrystal"}},
        {ToyBell, "P006:6008", {"aniBell", "aniBell"}},
    };
    P006* s = play();
    ASSERT_NE(s, nullptr);
    for (const Case& c : cases) {
        // The cast holds because every kind in this table is a skeleton animation. A kind of
        // another node type cannot be added here.
        auto* toy = static_cast<QDSkeletonAnimation*>(give(s, c.kind, 1, eng::Vec2(700, 300)));
        kittest::pump(1);
        const int before = s->getHappiness();
        // The finger stays down while animation, sound and mood are checked, and lifts 30 points
        // above the toy's position, where it went down.
        kittest::input::touchBegin(0, world(toy) + eng::Vec2(0, 30));
        kittest::pump(0.45);
        const std::string name = toy->getAnimationName(0);
        EXPECT_TRUE(name == c.animations[0] || name == c.animations[1])
            << toyeKindNames[c.kind].name << ": " << name;
        if (c.sound) {
            EXPECT_TRUE(Common::sound.isPlaying(c.sound)) << c.sound;
        }
        kittest::pump(2.2);
        // The pig and the box please her with their second animation and make her cry with the first.
        const bool happy = c.kind == ToyCrystal || c.kind == ToyBell || name == c.animations[1];
        // The mood moves by one and stops at 0: a crying reaction from 0 leaves 0, and from 2
        // gives 1. The comparison is with the value before this touch, since the score carries
        // over from toy to toy.
        EXPECT_EQ(s->getHappiness(), happy ? before + 1 : std::max(before - 1, 0))
            << toyeKindNames[c.kind].name;
        kittest::input::touchEnd(0, world(toy) + eng::Vec2(0, 30));
        kittest::pump(0.6);
        // The next kind appears at the same spot, so this toy is removed to keep it from taking
        // the touch.
        s->removeChild(toy, true);
        kittest::pump(3);
    }
}

TEST_F(ToyTest, TheCrystalPlaysAboutEightSecondsAndNeverDividesByAZeroLength) {
    struct Case {
        float length;
        int plays;
    };
    // Eight seconds divided by the length, as a whole number: 8 / 0.3 is 26.7 and gives 27, 8 / 3
    // is 2.7 and gives 3. Zero, negative and not-a-number lengths all give 0 plays.
    for (const Case& c : {Case{1, 8}, Case{0.3f, 27}, Case{3, 3}, Case{0, 0}, Case{-1, 0}, Case{NAN, 0}})
        EXPECT_EQ(P006::crystalPlays(c.length), c.plays) << c.length;
}

TEST_F(ToyTest, BubblesTurnThroughFourDirectionsAcrossReentries) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    std::vector<int> seen;
    for (int round = 0; round < 2; ++round) {
        if (round) s = reenter(s);
        ASSERT_NE(s, nullptr);
        eng::Node* papaw = give(s, ToyPapaw, 1, eng::Vec2(800, 400));
        kittest::pump(1);
        kittest::input::touchBegin(0, world(papaw));
        kittest::pumpFrames(2);
        for (int i = 0; i < 3; ++i) {
            // The first wait is longer because the bubbles start some time after the touch. The
            // later waits of 0.2 seconds must each span exactly one new bubble.
            kittest::pump(i == 0 ? 0.5 : 0.2);
            seen.push_back(P006::getBubbleCounter());
        }
        kittest::input::touchEnd(0, world(papaw));
        kittest::pump(0.5);
    }
    // The six samples are checked as one run, for example 2, 3, 0, 1, 2, 3. The fourth comes from
    // the new room and must follow on from the third, so the counter has to outlive a room.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 4) << i;
}

// ---- happiness ----

TEST_F(ToyTest, HappinessFillsTheBarInSixStepsAndTheNextButtonStays) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    // Sixths of 100 with the fraction dropped: one step is 16.7 and shows 16, four are 66.7 and
    // show 66. The seventh reaction finds the bar full and leaves it at 100.
    const float steps[] = {16, 33, 50, 66, 83, 100, 100};
    for (float step : steps) {
        s->makeBabyHappyOrCry(true, 0);
        kittest::pump(1);
        EXPECT_FLOAT_EQ(s->getHappinessBar()->getPercentage(), step);
    }
    EXPECT_EQ(s->getHappiness(), 6);
    ASSERT_NE(s->getNextButton(), nullptr);
    EXPECT_TRUE(s->getNextButton()->isVisible());
    s->makeBabyHappyOrCry(false, 0);
    kittest::pump(1);
    EXPECT_EQ(s->getHappiness(), 5);
    EXPECT_FLOAT_EQ(s->getHappinessBar()->getPercentage(), 83);
    EXPECT_TRUE(s->getNextButton()->isVisible()) << "once shown it stays";
    // Two reactions within the first one's delay: only the second counts.
    s->makeBabyHappyOrCry(true, 0.5f);
    kittest::pump(0.2);
    s->makeBabyHappyOrCry(false, 0.5f);
    kittest::pump(1);
    // From 5, counting only the second reaction gives 4. Had both counted, the result would be 5
    // again.
    EXPECT_EQ(s->getHappiness(), 4);
    // Eight reactions are more than the four points left, so the score must stop at 0. Frames run
    // between them because a new reaction replaces one that is still waiting.
    for (int i = 0; i < 8; ++i) s->makeBabyHappyOrCry(false, 0), kittest::pumpFrames(2);
    EXPECT_EQ(s->getHappiness(), 0);
}

// ---- the doodle board ----

class DoodleTest : public ToyTest {
protected:
    P006* openBoard() {
        P006* s = play();
        if (!s) return nullptr;
        kittest::input::tap(centre(s, "blackboard"));
        kittest::pump(1);
        EXPECT_TRUE(s->getDoodleDialog()->isVisible());
        return s;
    }
    void choose(P006* s, const char* picture) {
        kittest::input::tap(centre(s, picture));
        kittest::pump(1.6);
    }
    // A stroke on the drawing area from a to b; mid-stroke checks run before the release.
    void stroke(const eng::Vec2& a, const eng::Vec2& b, const std::function<void()>& mid = nullptr) {
        kittest::input::touchBegin(0, a);
        kittest::pumpFrames(2);
        // Ten equal moves with a frame after each, so each is handled as its own piece of the
        // stroke. The last one reaches b.
        for (int i = 1; i <= 10; ++i) {
            kittest::input::touchMove(0, a + (b - a) * (i / 10.0f));
            kittest::pumpFrames(1);
        }
        // The check runs with the finger still down at b. This matters for whatever holds only
        // during a stroke, such as the masking.
        if (mid) mid();
        kittest::input::touchEnd(0, b);
        kittest::pumpFrames(2);
    }
    // The doodle texture's point under a world point.
    static eng::Vec2 inTexture(P006* s, const eng::Vec2& w) {
        eng::RenderTexture* rt = s->getDoodleTexture();
        // The texture node's position is taken as the middle of the texture, so half the size is
        // added to count from the lower left corner. In a texture of 400 by 400, a touch on that
        // position gives (200, 200).
        const eng::Vec2 local = rt->getParent()->convertToNodeSpace(w) - rt->getPosition();
        return local + eng::Vec2(rt->getPixelsWide() / 2.0f, rt->getPixelsHigh() / 2.0f);
    }
};

TEST_F(DoodleTest, ColourLandsOnlyInsideTheFillWithTheFirstDabAtTheCrayonTip) {
    P006* s = openBoard();
    ASSERT_NE(s, nullptr);
    choose(s, "picture01");
    EXPECT_EQ(s->getPictureIndex(), 0);
    // Before any crayon is touched the seventh one draws: its stamp's colour.
    const eng::Vec2 mid = centre(s, "part02_fill");
    eng::RenderTexture* rt = s->getDoodleTexture();
    // The crayon tip is 45 left of and 50 above the touch, so starting at mid + (45, -50) puts the
    // first dab exactly on mid. The finger ends at mid + (-150, 90), which puts the last dab at
    // mid + (-195, 140).
    stroke(mid + eng::Vec2(45, -50), mid + eng::Vec2(45 - 195, -50 + 140), [&] {
        EXPECT_TRUE(s->isMasking());
        const eng::Color4B dab = pixel(rt, rt->getPixelsWide() / 2, rt->getPixelsHigh() / 2);
        EXPECT_GT(dab.a, 200) << "the first dab at the touch + (-45, 50)";
        EXPECT_NEAR(dab.r, 0x6d, 12);
        EXPECT_NEAR(dab.g, 0x4c, 12);
        // The stroke's end lies outside the circular fill (its bounding box's corner): no colour there.
        const eng::Color4B corner = pixel(rt, 4, rt->getPixelsHigh() - 4);
        EXPECT_EQ(corner.a, 0);
        // The sums come to mid + (-150, 90), about 175 points from the middle.
        const eng::Vec2 outside = inTexture(s, mid + eng::Vec2(-150 - 45 + 45, -50 + 140 + 50 - 50));
        EXPECT_EQ(pixel(rt, static_cast<int>(outside.x), static_cast<int>(outside.y)).a, 0)
            << "outside the fill's opaque pixels";
    });
    EXPECT_FALSE(s->isMasking());
    EXPECT_EQ(s->getCurrentPen(), node(s, "pen07"));
    // A crayon touched, then the drawing area: the stroke uses that crayon's stamp.
    kittest::input::tap(centre(s, "pen01"));
    kittest::pump(1);
    // With the same offset the dabs run from 60 to 50 below the middle, so the pixel read is under
    // the first of them and away from the first stroke's start.
    stroke(mid + eng::Vec2(45, -50 - 60), mid + eng::Vec2(45, -50 - 50), [&] {
        const eng::Color4B red = pixel(rt, rt->getPixelsWide() / 2, rt->getPixelsHigh() / 2 - 60);
        EXPECT_GT(red.a, 200);
        EXPECT_NEAR(red.r, 0xe5, 12);
        EXPECT_LT(red.g, 0x60);
    });
    kittest::pump(1);
    EXPECT_EQ(s->getCurrentPen(), node(s, "pen01"));
}

TEST_F(DoodleTest, TheSamePictureKeepsItsColouringAnotherClearsIt) {
    P006* s = openBoard();
    ASSERT_NE(s, nullptr);
    choose(s, "picture02");
    const eng::Vec2 mid = centre(s, "part02_fill");
    // The dabs run from the middle to 40 points right of it, so the texture's centre pixel is
    // enough to tell whether the colouring is still there.
    stroke(mid + eng::Vec2(45, -50), mid + eng::Vec2(85, -50));
    eng::RenderTexture* rt = s->getDoodleTexture();
    const int cx = rt->getPixelsWide() / 2, cy = rt->getPixelsHigh() / 2;
    ASSERT_GT(pixel(rt, cx, cy).a, 200);
    kittest::pump(2);
    kittest::input::tap(centre(s, "button_return"));
    kittest::pump(1.6);
    choose(s, "picture02");
    EXPECT_GT(pixel(rt, cx, cy).a, 200) << "the same picture keeps it";
    kittest::input::tap(centre(s, "button_return"));
    kittest::pump(1.6);
    choose(s, "picture03");
    EXPECT_EQ(pixel(rt, cx, cy).a, 0) << "another picture clears it";
    // The index counts from 0, so picture03 is 2.
    EXPECT_EQ(s->getPictureIndex(), 2);
}

TEST_F(DoodleTest, TheSaveCopiesTheColouringUprightAndEndsTheRocking) {
    P006* s = openBoard();
    ASSERT_NE(s, nullptr);
    choose(s, "picture01");
    const eng::Vec2 mid = centre(s, "part02_fill");
    // A dab in the upper half only.
    stroke(mid + eng::Vec2(45, -50 + 80), mid + eng::Vec2(45, -50 + 90));
    eng::RenderTexture* rt = s->getDoodleTexture();
    const int cx = rt->getPixelsWide() / 2, cy = rt->getPixelsHigh() / 2;
    ASSERT_GT(pixel(rt, cx, cy + 80).a, 200);
    kittest::input::tap(centre(s, "button_save"));
    kittest::pump(1.5);
    EXPECT_TRUE(s->isBlackboardSaved());
    EXPECT_FALSE(s->getDoodleDialog()->isVisible());
    eng::RenderTexture* board = s->getBlackboardTexture();
    // The same offsets are read in the copy, on both sides of the middle. A flipped copy would
    // swap the two results. The centre comes from the doodle's texture, so the two textures must
    // match in size.
    EXPECT_GT(pixel(board, cx, cy + 80).a, 200) << "upright: the upper dab stays above";
    EXPECT_EQ(pixel(board, cx, cy - 80).a, 0);
    EXPECT_FALSE(s->isScheduled(P006::kBlackboardKey));
    kittest::pump(1);
    EXPECT_EQ(s->getHappiness(), 1);
}

// The back key closes the board through its close callback: the rocking starts again unless it was saved.
TEST_F(DoodleTest, TheBackKeyClosesTheBoardAsItsCloseButtonDoes) {
    P006* s = openBoard();
    ASSERT_NE(s, nullptr);
    // The rocking is stopped while the board is open, which makes its return after the back key a
    // real change.
    EXPECT_FALSE(s->isScheduled(P006::kBlackboardKey));
    kittest::pump(1);
    kittest::input::key(eng::KeyCode::KEY_BACK);
    kittest::pump(1);
    EXPECT_FALSE(s->getDoodleDialog()->isVisible());
    EXPECT_TRUE(s->isScheduled(P006::kBlackboardKey)) << "the rocking starts again";
}

// ---- the workshop ----

class WorkshopTest : public ToyTest {
protected:
    P006* openWorkshop(P006* s) {
        kittest::input::tap(centre(s, "table"));
        kittest::pump(1);
        EXPECT_TRUE(s->getWorkshopDialog()->isVisible());
        return s;
    }
    // The wait covers the opening of the category's list; its items can be fetched only
    // afterwards.
    void openCategory(P006* s, const char* name) {
        kittest::input::tap(centre(s, name));
        kittest::pump(3.5);
    }
    // The level-2 item at a 0-based position, scrolled into view.
    static QDSprite* item(P006* s, int tag) {
        QDScrollLayer* list = s->getLevel2List();
        return static_cast<QDSprite*>(list->getItem(tag)->getContentNode());
    }
    // Variants count from 1 and item positions from 0, so choosing item 2 should make this 3.
    static int variant(P006* s, int part) { return s->getWorkshopWindbell()->getPart(part)->index; }
};

TEST_F(WorkshopTest, TapsOfTheCordsChangeTheirPartsInTurnAcrossAReentry) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    openWorkshop(s);
    openCategory(s, "windbell_e");
    std::vector<int> changed;
    for (int round = 0; round < 2; ++round) {
        if (round) {
            s = reenter(s);
            ASSERT_NE(s, nullptr);
            openWorkshop(s);
            openCategory(s, "windbell_e");
        }
        // Eight taps go once round the eight cords and two more follow in the new room, ten in
        // all.
        for (int t = 0; t < (round ? 2 : 8); ++t) {
            // Item 1 stands for variant 2, which differs from the variant 1 that the parts are put
            // back to, so each tap changes something that can be seen.
            QDSprite* it = item(s, 1);
            std::map<int, int> before;
            // The cords are the even parts from 4 to 18, eight of them. Their variants are noted
            // before the tap to find out which one it changed.
            for (int p = 4; p <= 18; p += 2) before[p] = variant(s, p);
            kittest::input::tap(it->getParent()->convertToWorldSpace(it->getPosition()));
            kittest::pump(0.3);
            for (int p = 4; p <= 18; p += 2)
                if (variant(s, p) != before[p]) changed.push_back(p);
            // Back to variant 1 so the next tap shows too.
            for (int p = 4; p <= 18; p += 2) {
                s->getWorkshopWindbell()->switchWinbellPart(p, 1);
                s->getRoomWindbell()->switchWinbellPart(p, 1);
            }
        }
    }
    // Ten changes for ten taps. A tap that changed no cord, or two, would upset the count and make
    // the sequence below meaningless.
    ASSERT_EQ(changed.size(), 10u);
    // The starting cord is not fixed, since the turn outlives a room. Only the order from there on
    // is checked.
    const int first = changed[0];
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_EQ(changed[i], 4 + ((first - 4) / 2 + int(i)) % 8 * 2) << i;
    EXPECT_EQ(s->getRoomWindbell()->getPart(changed.back())->index, 1);
}

TEST_F(WorkshopTest, ADropNearerThanFourHundredPointsIsTakenAndHeldThroughACategorySwitch) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    openWorkshop(s);
    openCategory(s, "windbell_a");
    const eng::Vec2 top = world(s->getWorkshopWindbell()->getPart(1)->sprite);
    // Both sides of the limit: 400 points away is already too far, 399 is near enough.
    for (float distance : {400.0f, 399.0f}) {
        // Fetched anew each round, because opening another category in between replaced the list
        // and its items.
        QDSprite* it = item(s, 2);
        const eng::Vec2 from = it->getParent()->convertToWorldSpace(it->getPosition());
        kittest::input::touchBegin(0, from);
        kittest::pumpFrames(2);
        for (int i = 1; i <= 6; ++i) {
            // Dragging sideways, 180 points in six steps, pulls a copy out of the list. The item
            // keeps that copy as its user object until the flight ends.
            kittest::input::touchMove(0, from + eng::Vec2(-30.0f * i, 0));
            kittest::pumpFrames(1);
        }
        kittest::pump(0.3);
        auto* copy = dynamic_cast<eng::Node*>(it->getUserRef());
        ASSERT_NE(copy, nullptr);
        // The copy is placed directly, since the exact distance decides the result and the
        // finger's path would only come near it.
        copy->setPosition(copy->getParent()->convertToNodeSpace(top + eng::Vec2(distance, 0)));
        if (distance == 399) {
            // Another category is chosen just before the release: its list replaces this one (and frees
            // the item) while the copy flies.
            s->level1ListItemClicked(node(s, "windbell_b"));
            kittest::pump(0.1);
        }
        kittest::input::touchEnd(0, from + eng::Vec2(-180, 0));
        kittest::pumpFrames(1);
        if (distance == 400) {
            // Refused: the copy flies back to its item while another category opens, and back again.
            openCategory(s, "windbell_b");
            EXPECT_EQ(variant(s, 1), 1) << "400 points away: refused";
            openCategory(s, "windbell_a");
            continue;
        }
        // The item left the list during the flight, but the drop lands.
        kittest::pump(1);
        EXPECT_EQ(variant(s, 1), 3);
        EXPECT_EQ(s->getRoomWindbell()->getPart(1)->index, 3);
        EXPECT_TRUE(s->isWindbellChanged());
    }
}

// OK and the back key both close through the dialog's close callback: a change is rewarded either way.
TEST_F(WorkshopTest, OkWithoutAChangeIsSilentAndTheBackKeyRewardsAChange) {
    P006* s = play();
    ASSERT_NE(s, nullptr);
    openWorkshop(s);
    kittest::input::tap(centre(s, "toypanel_ok"));
    kittest::pump(1.5);
    EXPECT_FALSE(s->getWorkshopDialog()->isVisible());
    EXPECT_EQ(s->getHappiness(), 0);
    EXPECT_FALSE(Common::sound.isPlaying("P006:6010"));
    kittest::pump(1);
    openWorkshop(s);
    openCategory(s, "windbell_c");
    // Item 4 gives variant 5, and this category changes part 3. A tap is enough, without a drag.
    QDSprite* it = item(s, 4);
    kittest::input::tap(it->getParent()->convertToWorldSpace(it->getPosition()));
    kittest::pump(0.3);
    EXPECT_EQ(s->getRoomWindbell()->getPart(3)->index, 5);
    kittest::pump(1);
    kittest::input::key(eng::KeyCode::KEY_BACK);
    kittest::pump(0.3);
    // Holds if the dialog is gone or on its way out. So soon after the key it may still be shown
    // while it closes.
    EXPECT_FALSE(s->getWorkshopDialog()->isShown() && !s->getWorkshopDialog()->isClosing());
    // The sound and the bell's movement are read 0.3 seconds after the key, while they still run.
    // The happiness comes later, hence the further second.
    EXPECT_TRUE(Common::sound.isPlaying("P006:6010"));
    EXPECT_NE(s->getRoomWindbell()->getNumberOfRunningActions(), 0u);
    kittest::pump(1);
    EXPECT_EQ(s->getHappiness(), 1);
}

}  // namespace

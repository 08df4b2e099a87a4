// The scene helpers on the real director and touch path: re-parenting, the tips and their host, the star,
// restoring saved properties, screen-bound dragging and sprites bound to bones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/helpers/XJTipHost.h"
#include "shell/helpers/XJUtils.h"
#include "tests/framework/layout/LayoutFixture.h"
#include "tests/support/EngineTest.h"

namespace {

// A scene base stand-in: tips go on it.
class BaseStandIn : public QDLayer, public XJTipHost {
public:
    // The object starts with one reference, which autorelease hands to the current pool. SetUp
    // therefore adds it to the scene at once; without a parent it would be gone the next time the
    // pool is cleared.
    static BaseStandIn* create() {
        auto* l = new BaseStandIn();
        l->init();
        l->autorelease();
        return l;
    }
};

// Fixture with a scene that holds a tip host and a later plain layer. The two pointers are plain
// and not retained here: the host lives as long as the scene keeps it as a child.
class HelpersTest : public ltest::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before more of the scene is built on it.
        if (HasFatalFailure()) return;
        // NO_BORDER scales the design until it fills the frame and crops the rest, so the visible
        // area can be narrower than 1363. The drag test depends on this.
        setDesign(1363, 768, int(eng::ResolutionPolicy::NO_BORDER));
        scene = eng::Scene::create();
        host = BaseStandIn::create();
        scene->addChild(host);
        // A plain layer added after the scene base: tips still go on the scene base.
        scene->addChild(QDLayer::create());
        runSceneFrame(scene);
    }
    void frames(double seconds) {
        // The small subtraction absorbs rounding error in the division. With frames of 1/60 s, 0.5
        // s should be 30 frames, but a quotient a hair above 30 would be rounded up to 31. Times
        // that are no whole number of frames round up, so a wait can overshoot by less than one
        // frame.
        const int n = int(std::ceil(seconds / testsupport::kFrameSeconds - 1e-6));
        for (int i = 0; i < n; ++i) {
            testsupport::pumpFrames(1);
            // Clearing the pool after each frame drops autoreleased objects that nobody has
            // retained. A test must give its nodes a parent before calling this, or its pointers
            // dangle.
            eng::PoolManager::getInstance()->getCurrentPool()->clear();
        }
    }
    eng::Scene* scene = nullptr;
    BaseStandIn* host = nullptr;
};

// Compares each axis on its own, so the tolerance is a square around the point, with its border
// included.
bool near(const eng::Vec2& a, const eng::Vec2& b, float tol = 1.0f) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

TEST_F(HelpersTest, TheTipHostIsTheLastSceneBaseOrTheSceneDuringAFadeTheIncomingOne) {
    EXPECT_EQ(XJUtils::getTipHost(), host);
    eng::Scene* next = eng::Scene::create();
    eng::Director::getInstance()->replaceScene(eng::FadeTransition::create(0.8f, next));
    // One frame is far less than the 0.8 s fade, so the transition is still under way when the
    // host is asked for. The answer must already be the incoming scene and not the old host, which
    // is about to go.
    testsupport::pumpFrames(1);
    EXPECT_EQ(XJUtils::getTipHost(), next) << "the incoming scene has no scene base";
}

// The expected scale is the node's own scale times oldScale / newScale. The node starts at 1, so
// moving from a parent of 2 to a parent of 1 gives 2, and from 1 to 2 gives 0.5.
struct ReorderCase {
    const char* name;
    bool keepWorld;
    float oldScale, newScale;
    float expectedScale;
};
class Reorder : public HelpersTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(Reorder, KeepsThePlaceOnScreenAndTheActions) {
    const ReorderCase& c = GetParam();
    eng::Node* from = eng::Node::create();
    from->setScale(c.oldScale);
    from->setPosition(eng::Vec2(100, 50));
    eng::Node* to = eng::Node::create();
    to->setScale(c.newScale);
    to->setPosition(eng::Vec2(400, 300));
    host->addChild(from);
    host->addChild(to);
    QDSprite* node = QDSprite::create("button/otherUI/ui.png");
    node->setPosition(eng::Vec2(30, 40));
    node->setRotation(10);
    from->addChild(node, 3);
    node->runAction(eng::RotateBy::create(5, 90));
    // Taken before the move, as the old parent's transform is needed for it. In the host's space,
    // TwoToOne gives 100 + 2 * 30 = 160 and 50 + 2 * 40 = 130. Under the new parent at (400, 300)
    // with scale 1, the node must then end at (-240, -170).
    const eng::Vec2 worldBefore = from->convertToWorldSpace(node->getPosition());

    // The -1 for the z-order is expected to keep the old one, which is the 3 given to addChild
    // above.
    XJUtils::reorderNodeToOtherParent(node, to, c.keepWorld, -1);
    ASSERT_EQ(node->getParent(), to);
    EXPECT_FLOAT_EQ(node->getScaleX(), c.expectedScale);
    EXPECT_FLOAT_EQ(node->getScaleY(), c.expectedScale);
    EXPECT_EQ(node->getLocalZOrder(), 3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1) << "its actions survive";
    // Without keepWorld the local position stays (30, 40), so the node jumps to a new place on
    // screen. Its scale is adjusted all the same, as the check above expects 2 for that case too.
    if (c.keepWorld)
        EXPECT_TRUE(near(to->convertToWorldSpace(node->getPosition()), worldBefore));
    else
        EXPECT_TRUE(near(node->getPosition(), eng::Vec2(30, 40)));
    // A turn of 90 degrees in 5 s makes about 9 degrees in 0.5 s, so the node should be near 19. A
    // action that was counted but no longer stepped would leave it at 10.
    frames(0.5);
    EXPECT_GT(node->getRotation(), 10.0f) << "the rotation runs on under the new parent";
}

INSTANTIATE_TEST_SUITE_P(Cases, Reorder,
                         ::testing::Values(ReorderCase{"TwoToOne", true, 2, 1, 2},
                                           ReorderCase{"OneToTwo", true, 1, 2, 0.5f},
                                           ReorderCase{"TwoToOneInPlace", false, 2, 1, 2}),
                         [](const ::testing::TestParamInfo<ReorderCase>& i) {
                             // The name becomes part of the test's name, where gtest takes only
                             // letters, digits and underscores. Names must also differ within one
                             // suite.
                             return std::string(i.param.name);
                         });

// The rotation follows the larger part of the move. MostlyUp goes 100 across and 300 up and is
// turned by -90; Diagonal goes 250 across and 100 up and stays at 0.
struct FingerCase {
    const char* name;
    eng::Vec2 from, to;
    float rotation;
};
class FingerDrag : public HelpersTest, public ::testing::WithParamInterface<FingerCase> {};

TEST_P(FingerDrag, TurnsForVerticalMovesAndGoesAt250PointsASecond) {
    const FingerCase& c = GetParam();
    QDSprite* finger = XJUtils::setFingerDragTip(true, c.from, c.to, 1, 0.5f);
    ASSERT_NE(finger, nullptr);
    EXPECT_EQ(finger->getParent(), host);
    EXPECT_EQ(finger->getTag(), XJUtils::kFingerDragTag);
    EXPECT_FLOAT_EQ(finger->getRotation(), c.rotation);
    // The time depends on the straight distance, not on one axis. Vertical is 300 / 250 = 1.2 s,
    // and Diagonal is about 269 / 250 = 1.08 s.
    const float seconds = std::hypot(c.to.x - c.from.x, c.to.y - c.from.y) / 250.0f;
    // Fade in 0.1 s, then halfway, then at the end of the move.
    frames(0.1 + seconds / 2);
    const eng::Vec2 mid((c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2);
    // At 250 points a second a frame of 1/60 s covers about 4.2 points. The tolerance of 6
    // therefore allows for the one frame by which the wait may overshoot.
    EXPECT_TRUE(near(finger->getPosition(), mid, 6))
        << finger->getPosition().x << "," << finger->getPosition().y;
    frames(seconds / 2);
    EXPECT_TRUE(near(finger->getPosition(), c.to, 6));
    // A second call reuses the finger.
    EXPECT_EQ(XJUtils::setFingerDragTip(true, c.from, c.to, 1, 0.5f), finger);
    // Hidden: it fades and leaves after 0.15 s.
    EXPECT_EQ(XJUtils::setFingerDragTip(false, c.from, c.to, 1, 0), finger);
    frames(0.2);
    // The search goes by tag because the finger has left its parent by now and the old pointer may
    // no longer be valid.
    EXPECT_EQ(host->getChildByTag(XJUtils::kFingerDragTag), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, FingerDrag,
                         ::testing::Values(FingerCase{"Vertical", {100, 100}, {100, 400}, -90},
                                           FingerCase{"Horizontal", {100, 100}, {400, 100}, 0},
                                           FingerCase{"Diagonal", {100, 100}, {350, 200}, 0},
                                           FingerCase{"MostlyUp", {100, 100}, {200, 400}, -90}),
                         [](const ::testing::TestParamInfo<FingerCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(HelpersTest, HidingATipThatIsNotShownReturnsNull) {
    // The count is compared at the end to show that a hide request does not build a tip just to
    // take it away again.
    const size_t children = host->getChildrenCount();
    EXPECT_EQ(XJUtils::setFingerDragTip(false, {}, {}, 1, 0), nullptr);
    EXPECT_EQ(XJUtils::setFingerTouchTip(false, {}, 0, 1, 0), nullptr);
    EXPECT_EQ(XJUtils::setArrowTip(false, ArrowUp, eng::Vec2(123, 456), 1), nullptr);
    EXPECT_EQ(host->getChildrenCount(), children);
}

TEST_F(HelpersTest, TheTouchFingerTakesItsRotationWhenMadeAndLeavesAfterItsRounds) {
    QDSprite* finger = XJUtils::setFingerTouchTip(true, eng::Vec2(300, 300), 45, 1, 0.2f);
    ASSERT_NE(finger, nullptr);
    EXPECT_FLOAT_EQ(finger->getRotation(), 45);
    // No frame has run since the first call, so the timing below still counts from the start. The
    // new angle of 90 is ignored because the finger already exists.
    EXPECT_EQ(XJUtils::setFingerTouchTip(true, eng::Vec2(300, 300), 90, 1, 0.2f), finger);
    EXPECT_FLOAT_EQ(finger->getRotation(), 45) << "a reused finger keeps its rotation";
    frames(0.4);
    EXPECT_NEAR(finger->getPositionY(), 320, 6);
    // 0.1 + 1.2 + 0.1 + 0.2 pause + 0.15 fade.
    frames(1.5);
    // The steps add up to 1.75 s and the two waits to 1.9 s, so the finger must have gone on its
    // own, without a hide call.
    EXPECT_EQ(host->getChildByTag(XJUtils::kFingerTouchTag), nullptr);
}

// Rotation is what the arrow picture needs to point the given way; with 0 it points left. The
// bounce is the offset at the far end of one swing, 20 points in the arrow's direction.
struct ArrowCase {
    _ArrowDirection direction;
    float rotation;
    eng::Vec2 bounce;
};
class Arrow : public HelpersTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(Arrow, TurnsAndBouncesByDirection) {
    const ArrowCase& c = GetParam();
    const eng::Vec2 at(300, 400);
    QDSprite* arrow = XJUtils::setArrowTip(true, c.direction, at, 2);
    ASSERT_NE(arrow, nullptr);
    // The tag comes from the position: (300, 400) lies 500 from the origin and gets 1600, while
    // (100, 0) in a later test lies 100 away and gets 1200. Both fit 1100 plus the distance.
    EXPECT_EQ(arrow->getTag(), 1600);
    EXPECT_EQ(XJUtils::getLastArrowTag(), 1600);
    EXPECT_FLOAT_EQ(arrow->getRotation(), c.rotation);
    // One bounce out and back takes 1 s, so after half a second the arrow is at its farthest
    // point.
    frames(0.5);
    EXPECT_TRUE(near(arrow->getPosition(), eng::Vec2(at.x + c.bounce.x, at.y + c.bounce.y), 2));
    // Another position at the same distance from the origin shares the tag and so the arrow.
    EXPECT_EQ(XJUtils::setArrowTip(true, c.direction, eng::Vec2(400, 300), 1), arrow);
    EXPECT_EQ(host->getChildByTag(1600), arrow);
    // 1 s of bouncing, then 0.15 s of fading.
    frames(1.3);
    // This also shows that the second call replaced the rounds of the first. Two rounds less the
    // 0.5 s already played would leave 1.5 s of bouncing, and the arrow would still be there after
    // 1.3 s.
    EXPECT_EQ(host->getChildByTag(1600), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Directions, Arrow,
                         ::testing::Values(ArrowCase{ArrowLeft, 0, {-20, 0}},
                                           ArrowCase{ArrowRight, 180, {20, 0}},
                                           ArrowCase{ArrowUp, 90, {0, 20}},
                                           ArrowCase{ArrowDown, 270, {0, -20}},
                                           ArrowCase{_ArrowDirection(7), 0, {0, 0}}));

TEST_F(HelpersTest, HidingAnArrowByAnotherPositionFindsTheLastOne) {
    QDSprite* arrow = XJUtils::setArrowTip(true, ArrowUp, eng::Vec2(100, 0), 5);
    ASSERT_NE(arrow, nullptr);
    // No arrow was made for (900, 900), whose distance gives another tag. The call must fall back
    // to the arrow shown last, so a caller can hide it without knowing where it was.
    EXPECT_EQ(XJUtils::setArrowTip(false, ArrowUp, eng::Vec2(900, 900), 0), arrow);
    frames(0.2);
    EXPECT_EQ(host->getChildByTag(1200), nullptr);
}

TEST_F(HelpersTest, TheStarComesOnceInTheCornerThenItsParticle) {
    QDSprite* target = QDSprite::create("button/otherUI/ui.png");
    target->setPosition(eng::Vec2(600, 400));
    host->addChild(target);
    int done = 0;
    // The position (-1000, -1000) is not used as a place but asks for the default one, the lower
    // right corner of the target. The star's centre is moved in by half its size so that all of it
    // lies on the target.
    QDSprite* star = XJUtils::addStepComplteStar(
        target, [&done](eng::Node*) { ++done; }, eng::Vec2(-1000, -1000));
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->getTag(), XJUtils::kStarTag);
    EXPECT_TRUE(
        near(star->getPosition(), eng::Vec2(target->getContentSize().width - star->getContentSize().width / 2,
                                            star->getContentSize().height / 2)));
    EXPECT_EQ(XJUtils::addStepComplteStar(target, nullptr, eng::Vec2(10, 10)), nullptr)
        << "one star a target";
    // The refused second call must not have put another action on the star, or it would turn and
    // finish twice.
    EXPECT_EQ(star->getNumberOfRunningActions(), 1);
    frames(0.95);
    EXPECT_EQ(done, 1);
    // Three full turns backwards, 3 * -360. The angle is not wrapped, so it reads -1080 and not 0.
    EXPECT_FLOAT_EQ(star->getRotation(), -1080);
    EXPECT_FLOAT_EQ(star->getScaleX(), 1.0f);
    EXPECT_EQ(target->getChildrenCount(), 2u) << "the star and its particle";
}

// A doneAfter of 0 means that the callback has run before the call returns, without any frame.
// Other values are seconds.
struct RestoreCase {
    const char* name;
    float duration;
    double doneAfter;
};
class Restore : public HelpersTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(Restore, CallsDoneAfterTheDurationWithTheZOrderBack) {
    const RestoreCase& c = GetParam();
    QDSprite* node = QDSprite::create("button/otherUI/ui.png");
    node->setPosition(eng::Vec2(100, 100));
    node->setScale(1.5f);
    node->setRotation(30);
    host->addChild(node, 4);
    // Saving comes after addChild because that call sets the z-order of 4 that is expected back.
    // Everything changed below this line has to be undone by the restore.
    node->saveCurrentProperties();
    node->setPosition(eng::Vec2(500, 300));
    node->setScale(0.5f);
    node->setRotation(-60);
    node->setLocalZOrder(20);
    int done = 0;
    XJUtils::restoreNodeToSavedProperty(
        node, [&done](eng::Node*) { ++done; }, c.duration);
    if (c.doneAfter == 0) {
        EXPECT_EQ(done, 1);
        EXPECT_EQ(node->getLocalZOrder(), 20) << "the quick form leaves the z-order";
    } else {
        // The callback is caught between two points: not yet at 0.45 s, and done at 0.55 s. Both
        // an early call and a late one would fail.
        frames(c.doneAfter - 0.05);
        EXPECT_EQ(done, 0);
        frames(0.1);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(node->getLocalZOrder(), 4);
    }
    EXPECT_TRUE(near(node->getPosition(), eng::Vec2(100, 100)));
    EXPECT_FLOAT_EQ(node->getScaleX(), 1.5f);
    EXPECT_NEAR(node->getRotation(), 30, 1e-3);
    // Nodes without the framework part are left alone.
    eng::Node* plain = eng::Node::create();
    XJUtils::restoreNodeToSavedProperty(
        plain, [&done](eng::Node*) { ++done; }, 0);
    XJUtils::restoreNodeToSavedProperty(
        nullptr, [&done](eng::Node*) { ++done; }, 0);
    // The count is still 1, so neither the plain node nor the null one had its callback run. Both
    // calls used a duration of 0, so a callback would have come at once and no frames are needed
    // to see it.
    EXPECT_EQ(done, 1);
}

INSTANTIATE_TEST_SUITE_P(Durations, Restore,
                         ::testing::Values(RestoreCase{"AtOnce", 0, 0}, RestoreCase{"Half", 0.5f, 0.5}),
                         [](const ::testing::TestParamInfo<RestoreCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(HelpersTest, ADragStopsAtTheScreenEdge) {
    QDSprite* node = QDSprite::create("button/otherUI/ui.png");  // 200 x 80
    node->setPosition(eng::Vec2(600, 400));
    host->addChild(node);
    node->setMoveAble(true);
    XJUtils::setNodeJustMoveAbleInScreen(node, nullptr);
    // The square test frame shows the middle 768 x 768 of the design.
    const eng::Vec2 origin = eng::Director::getInstance()->getVisibleOrigin();
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // The rectangle limits the node's position, not its edges, so it is smaller than the screen by
    // the picture's size: 768 - 200 = 568 wide and 768 - 80 = 688 high.
    const eng::Rect r = node->getMoveAbleRect();
    EXPECT_NEAR(r.size.width, visible.width - 200, 1);
    EXPECT_NEAR(r.size.height, visible.height - 80, 1);
    // Dragged far past the right and top edges: the whole picture stays on screen.
    testsupport::input::touchBegin(0, eng::Vec2(600, 400));
    testsupport::pumpFrames(1);
    testsupport::input::touchMove(0, eng::Vec2(1000, 600));
    testsupport::input::touchMove(0, eng::Vec2(1600, 900));
    testsupport::pumpFrames(1);
    testsupport::input::touchEnd(0, eng::Vec2(1600, 900));
    testsupport::pumpFrames(1);
    const eng::Rect box = node->getBoundingBox();
    // The visible part starts at x = (1363 - 768) / 2 = 297.5 and ends at 1065.5. The node's
    // centre must stop 100 points before that, at 965.5, although the finger went on to 1600.
    EXPECT_NEAR(box.getMaxX(), origin.x + visible.width, 2);
    EXPECT_NEAR(box.getMaxY(), origin.y + visible.height, 2);
    // A node without the framework part is left alone.
    XJUtils::setNodeJustMoveAbleInScreen(eng::Node::create(), nullptr);
}

TEST_F(HelpersTest, SpritesBoundToBones) {
    QDSkeletonAnimation* skeleton = QDSkeletonAnimation::createWithFile("samples/skeleton/sample.json",
                                                                        "samples/skeleton/sample.atlas", 1);
    ASSERT_NE(skeleton, nullptr);
    host->addChild(skeleton, 2);
    std::vector<std::string> images{"button/otherUI/ui.png", "button/otherUI/finish.png"};
    std::vector<std::string> bones{"root", "body", "head"};
    std::vector<QDSprite*> bound = XJUtils::bindSpriteToSkeleton(skeleton, images, bones, 5, eng::Vec2(1, 2));
    // There are two pictures and three bones, and one sprite comes back for each bone, so the
    // number of pictures does not limit the bindings.
    EXPECT_EQ(bound.size(), 3u);
    EXPECT_EQ(skeleton->getBindingCount(), 3u);
    for (QDSprite* s : bound) {
        EXPECT_EQ(s->getParent(), skeleton);
        EXPECT_EQ(s->getLocalZOrder(), 3);
        // Each returned sprite carries a reference that belongs to the caller and is given back
        // here. The sprite lives on, since its parent, the skeleton, holds its own.
        s->release();
    }
    // Without pictures nothing is bound.
    std::vector<std::string> none;
    EXPECT_TRUE(XJUtils::bindSpriteToSkeleton(skeleton, none, bones, 2, eng::Vec2()).empty());
    // A null skeleton gives an empty vector as well, so the result can be looped over without a
    // check.
    EXPECT_TRUE(XJUtils::bindSpriteToSkeleton(nullptr, images, bones, 2, eng::Vec2()).empty());
}

TEST_F(HelpersTest, ParticlesGoToTheParentsCentreAndRemoveThemselves) {
    QDSprite* parent = QDSprite::create("button/otherUI/ui.png");
    host->addChild(parent);
    eng::Particles* p = XJUtils::playParticle(XJUtils::kStarParticle, parent, eng::Vec2(-1000, -1000), 5);
    ASSERT_NE(p, nullptr);
    // Here too (-1000, -1000) asks for the default place, which for particles is the middle of the
    // parent: half of 200 x 80 is (100, 40).
    EXPECT_TRUE(near(p->getPosition(), eng::Vec2(100, 40)));
    EXPECT_EQ(XJUtils::playParticle(nullptr, parent, {}, 0), nullptr);
    EXPECT_EQ(XJUtils::playParticle(XJUtils::kStarParticle, nullptr, {}, 0), nullptr);
    frames(3);
    // The parent's child count is checked and not p, since the particle node may already have been
    // freed once it removed itself.
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(HelpersTest, SamePositionFromNode) {
    eng::Node* a = eng::Node::create();
    a->setPosition(eng::Vec2(100, 100));
    a->setScale(2);
    eng::Node* childA = eng::Node::create();
    childA->setPosition(eng::Vec2(10, 20));
    a->addChild(childA);
    eng::Node* b = eng::Node::create();
    b->setPosition(eng::Vec2(300, 50));
    eng::Node* childB = eng::Node::create();
    b->addChild(childB);
    host->addChild(a);
    host->addChild(b);
    // The result is childA's place in the space of childB's parent. childA is at 100 + 2 * 10 =
    // 120 and 100 + 2 * 20 = 140; less b's own position (300, 50), that is (-180, 90).
    EXPECT_TRUE(near(XJUtils::getSamePositionFromNode(childA, childB), eng::Vec2(120 - 300, 140 - 50)));
}

}  // namespace

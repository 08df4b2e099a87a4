// The skeleton node: event times, reverse play, started names, fades, bone bindings, rectangles and touches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDSprite.h"
#include "skeleton/Animation.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"
#include "tests/framework/skeleton/SkeletonFixture.h"
#include "tests/support/EngineTest.h"

using eng::Rect;
using eng::Vec2;
using skeltest::SkeletonTest;
using testsupport::pump;
using testsupport::pumpFrames;

namespace {

// Drives the toy skeleton through playback, slot fades, bone bindings, bounds, touches, cloning
// and gray drawing, and compares the results with values worked out from the toy's geometry and
// timing. Most tests take a node already placed on a running scene, pump a stretch of time or some
// frames, then read the node back. Because that node starts at the origin with no scale or
// rotation, skeleton coordinates and scene coordinates agree until a test moves it. The gray test
// has no scene and poses and draws its node itself.
constexpr float kEps = 0.02f;

// The do-while makes the two checks one statement, so the macro also works in an unbraced if or
// loop. Each argument is evaluated twice, once for x and once for y, so it must have no side
// effects.
#define EXPECT_VEC_NEAR(a, b, eps)                      \
    do {                                                \
        EXPECT_NEAR((a).x, (b).x, eps) << #a " vs " #b; \
        EXPECT_NEAR((a).y, (b).y, eps) << #a " vs " #b; \
    } while (0)

// The toy on a running scene.
class SkeletonNodeTest : public SkeletonTest {
protected:
    eng::Scene* scene = nullptr;
    QDSkeletonAnimation* node = nullptr;

    // The scene is running before the toy is made and added, so pumped time reaches the node.
    // toy() reports a failed load without stopping, hence the fatal check on its result before it
    // is added.
    void SetUp() override {
        SkeletonTest::SetUp();
        if (HasFatalFailure()) return;
        scene = eng::Scene::create();
        runSceneFrame(scene);
        node = toy();
        ASSERT_TRUE(node);
        scene->addChild(node);
    }

    // Index of the animation's event timeline, -1 when none.
    static int eventTimelineIndex(const skel::Animation* a) {
        // The position in the list is the index that getAnimationEventTime takes, so the tests
        // find it here instead of fixing a number. The first event timeline wins.
        for (size_t i = 0; i < a->timelines.size(); ++i)
            if (dynamic_cast<const skel::EventTimeline*>(a->timelines[i])) return int(i);
        return -1;
    }
};

TEST_F(SkeletonNodeTest, EventTimes) {
    const skel::Animation* open = node->getAnimation("open");
    ASSERT_TRUE(open);
    EXPECT_FLOAT_EQ(open->duration, 1.f);
    const int events = eventTimelineIndex(open);
    ASSERT_GE(events, 0);
    // Picks an index that is surely not the event timeline: 1 when events sit at 0, otherwise 0.
    // The check that follows makes sure such a timeline exists.
    const int other = events == 0 ? 1 : 0;
    ASSERT_LT(size_t(other), open->timelines.size());
    struct Case {
        const char* animation;
        const char* event;
        const char* text;
        int timeline;
        float time;
    };
    // A null text accepts the first event of that name, so "blink" gives 0.2, while "shut" has to
    // look past that one to reach 0.6. Timeline -1 leaves the choice of timeline open, but -7 does
    // not count as the same request. A time of -1 means that nothing was found.
    const Case cases[] = {
        {"open", "blink", nullptr, -1, 0.2f},
        {"open", "blink", "half", -1, 0.2f},
        {"open", "blink", "shut", -1, 0.6f},
        {"open", "blink", "wide", -1, -1},
        {"open", "blink", nullptr, events, 0.2f},
        {"open", "blink", nullptr, other, -1},  // a bone timeline holds no events
        {"open", "blink", nullptr, 99, -1},     // past the timelines
        {"open", "blink", nullptr, -7, -1},
        {"open", "wink", nullptr, -1, -1},
        {"shut", "blink", nullptr, -1, -1},
        {"idle", "blink", nullptr, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(node->getAnimationEventTime(c.animation, c.event, c.text, c.timeline), c.time)
            << c.animation << " " << c.event << " " << (c.text ? c.text : "(null)") << " " << c.timeline;
    EXPECT_TRUE(node->getEvent("blink"));
    EXPECT_FALSE(node->getEvent("wink"));
    EXPECT_FALSE(node->getAnimation("shut"));
}

TEST_F(SkeletonNodeTest, ReversePlayShowsTheLastPoseAndRunsBack) {
    // "open" moves the eye bone from y 20 up to 60 over its second.
    ASSERT_TRUE(node->playAnimationReverse("open", false));
    // Read before any time is pumped: starting in reverse must apply the last pose at once, not on
    // the next frame.
    EXPECT_NEAR(node->getBonePosition("eye").y, 60, 0.5f);
    EXPECT_FLOAT_EQ(node->getTimeScale(), -1);
    pump(0.5);
    // The bone moves 40 units a second, so half a second back from 60 leaves it at 40. The
    // tolerance of 1 unit allows for 0.025 s of play.
    EXPECT_NEAR(node->getBonePosition("eye").y, 40, 1.f);
    // This takes the total to 1.5 s for a 1 s animation, so the pose is read well after the
    // reverse run has ended.
    pump(1.0);
    EXPECT_NEAR(node->getBonePosition("eye").y, 20, 0.01f);  // held at the first pose
    EXPECT_FLOAT_EQ(node->getTimeScale(), -1);

    // The negative time scale outlasts the reverse run, so a forward start has to set it back to
    // 1, or this animation would run backwards.
    ASSERT_TRUE(node->playAnimation("open", false, 0));
    EXPECT_FLOAT_EQ(node->getTimeScale(), 1);
    pump(0.5);
    EXPECT_NEAR(node->getBonePosition("eye").y, 40, 1.f);

    // An unknown name is reported as false by the reverse start.
    EXPECT_FALSE(node->playAnimationReverse("missing", false));
}

TEST_F(SkeletonNodeTest, StartedNamesOutliveTheirEntries) {
    // A track on which nothing was started gives an empty name.
    EXPECT_EQ(node->getAnimationName(1), "");
    ASSERT_TRUE(node->playAnimation("idle", false, 1));
    EXPECT_EQ(node->getAnimationName(1), "idle");
    EXPECT_EQ(node->getPlayingAnimationName(1), "idle");
    EXPECT_FALSE(node->isSkeletonAniCompleted(1));
    // "idle" lasts 0.5 s, so after 0.7 s its entry is gone. The playing name empties with it,
    // while the started name stays on record.
    pump(0.7);
    EXPECT_EQ(node->getPlayingAnimationName(1), "");
    EXPECT_EQ(node->getAnimationName(1), "idle");
    EXPECT_TRUE(node->isSkeletonAniCompleted(1));

    // An empty name starts nothing, so nothing is recorded.
    EXPECT_FALSE(node->playAnimation("", false, 0));
    EXPECT_EQ(node->getAnimationName(0), "");
    // A queued animation is recorded as the started name just like one played directly.
    ASSERT_TRUE(node->addAnimation("open", false, 0, 0));
    EXPECT_EQ(node->getAnimationName(0), "open");
}

TEST_F(SkeletonNodeTest, CompletionAndLoopFlags) {
    EXPECT_TRUE(node->isSkeletonAniCompleted(0));  // nothing plays
    EXPECT_FALSE(node->isAnimationLoop(0));
    // Track 9 has never been used; asking about it must give false, not fail.
    EXPECT_FALSE(node->isAnimationLoop(9));
    ASSERT_TRUE(node->playAnimation("idle", true, 0));
    EXPECT_TRUE(node->isAnimationLoop(0));
    EXPECT_FALSE(node->isSkeletonAniCompleted(0));
    // 0.6 s is past the 0.5 s of "idle", so the loop is in its second round and still playing.
    pump(0.6);
    // A looping entry counts as completed once past one duration (its time is never wrapped).
    EXPECT_TRUE(node->isSkeletonAniCompleted(0));
    EXPECT_EQ(node->getPlayingAnimationName(0), "idle");
    node->stopAnimation(0);
    EXPECT_EQ(node->getPlayingAnimationName(0), "");

    skel::TrackEntry* e = node->playAnimation("open", false, 2);
    ASSERT_TRUE(e);
    // The entry is paused before any time has passed, so its time must still be exactly 0 after
    // the 0.3 s pumped next.
    node->pauseAnimation(e);
    pump(0.3);
    EXPECT_FLOAT_EQ(e->time, 0);
    // Resumed at double speed and moved to 0.25, the entry gains 0.2 in the next 0.1 s and arrives
    // at 0.45.
    node->resumeAnimation(e, 2);
    node->seekAnimation(e, 0.25f);
    pump(0.1);
    EXPECT_NEAR(e->time, 0.45f, kEps);
    // Pausing everything must hold the entry at 0.45 through another 0.2 s.
    node->pauseAllAnimation();
    pump(0.2);
    EXPECT_NEAR(e->time, 0.45f, kEps);
    node->resumeAllAnimation(1);
    // From here on the track is asked by its number; the entry pointer is not read again once
    // everything has been stopped.
    node->stopAllAnimation();
    EXPECT_TRUE(node->isSkeletonAniCompleted(2));
}

TEST_F(SkeletonNodeTest, SlotFades) {
    EXPECT_EQ(node->getSlotOpacity("eye"), 255);
    node->slotFadeTo("eye", 0, 0);  // no duration: nothing at all
    // A slot that does not exist adds no fade either, so the count below covers both calls.
    node->slotFadeTo("missing", 0.5f, 0);
    EXPECT_EQ(node->getSlotFadeCount(), 0u);
    node->slotFadeTo("eye", 0.5f, 255);  // already there
    EXPECT_EQ(node->getSlotFadeCount(), 0u);

    // Fading from 255 to 0 over 0.5 s passes about 127 at the halfway point. At 0.55 s the fade
    // has reached 0 and removed itself from the count.
    node->slotFadeTo("eye", 0.5f, 0);
    EXPECT_EQ(node->getSlotFadeCount(), 1u);
    pump(0.25);
    EXPECT_NEAR(node->getSlotOpacity("eye"), 127, 5);
    pump(0.3);
    EXPECT_EQ(node->getSlotOpacity("eye"), 0);
    EXPECT_EQ(node->getSlotFadeCount(), 0u);

    node->setSlotOpacity("eye", 255);
    node->slotFadeOut("eye", 0.5f);
    // Stopping drops the fade before it has taken a step, so the slot keeps the 255 it was given
    // and does not jump to the fade's target.
    node->stopSlotFadeTo("eye");
    pump(0.3);
    EXPECT_EQ(node->getSlotOpacity("eye"), 255);
    node->slotFadeOut("eye", 0.5f);
    node->slotFadeIn("body", 0.5f);  // at 255 already
    // Clearing must leave no fade on any slot, whichever of the two calls above added one.
    node->clearSlotFadeTo();
    EXPECT_EQ(node->getSlotFadeCount(), 0u);
    // An unknown slot reads as fully opaque, the same value as an untouched one, so the opacity
    // alone cannot tell whether a slot exists.
    EXPECT_EQ(node->getSlotOpacity("missing"), 255);
    // Nothing is checked afterwards: writing to an unknown slot only has to return without harm.
    node->setSlotOpacity("missing", 3);
}

// A fade-in asked right after a fade-out (a blink, a toggle) replaces it instead of being compared with the
// opacity the fade-out has not changed yet.
TEST_F(SkeletonNodeTest, FadeInRightAfterFadeOutWins) {
    // At the second call the slot still stands at 255, the fade-in's own target. Treating that as
    // already there would let the fade-out run on to 0.
    node->slotFadeOut("eye", 0.5f);
    node->slotFadeIn("eye", 0.5f);
    pump(0.6);
    EXPECT_EQ(node->getSlotOpacity("eye"), 255);
    EXPECT_EQ(node->getSlotFadeCount(), 0u);

    node->slotFadeOut("eye", 0.5f);
    // This time the fade-out is halfway when it is replaced. The count of 1 shows that the fade-in
    // took its place and did not join it.
    pump(0.25);
    node->slotFadeIn("eye", 0.5f);
    EXPECT_EQ(node->getSlotFadeCount(), 1u);
    pump(0.6);
    EXPECT_EQ(node->getSlotOpacity("eye"), 255);
}

TEST_F(SkeletonNodeTest, BoundNodeFollowsTheBone) {
    node->setPosition(100, 100);
    eng::Node* follower = eng::Node::create();
    scene->addChild(follower);
    // The toy has no bone "nose", so the binding is refused and the follower stays free.
    EXPECT_FALSE(node->bindNodeToBone(follower, "nose", Vec2(10, 0)));
    ASSERT_TRUE(node->bindNodeToBone(follower, "eye", Vec2(10, 0)));
    pumpFrames(1);
    // The node's (100, 100), the bone's (50, 20) and the offset (10, 0) add up to (160, 120).
    EXPECT_VEC_NEAR(follower->getPosition(), Vec2(160, 120), 0.001f);
    node->playAnimation("open", false, 0);
    // Halfway through "open" the eye bone is at y 40, which puts the follower at 100 + 40.
    pump(0.5);
    EXPECT_NEAR(follower->getPosition().y, 140, 1);
    node->removeBindNode(follower);
    EXPECT_EQ(node->getBindingCount(), 0u);
}

TEST_F(SkeletonNodeTest, BindingUnderScaledRotatedParents) {
    // The test needs a skeleton under a parent with its own position, scale and rotation, so the
    // fixture's node is taken away and a second toy is used.
    node->removeFromParent();
    eng::Node* holder = eng::Node::create();
    holder->setPosition(40, 30);
    holder->setScale(2);
    holder->setRotation(30);
    scene->addChild(holder);
    QDSkeletonAnimation* skel = toy();
    ASSERT_TRUE(skel);
    skel->setPosition(5, 5);
    holder->addChild(skel);
    eng::Node* other = eng::Node::create();
    other->setPosition(-20, 10);
    other->setScale(0.5f);
    other->setRotation(-10);
    scene->addChild(other);
    eng::Node* follower = eng::Node::create();
    other->addChild(follower);
    // Rotation and scale are followed as well as position, with 5 degrees added to the rotation
    // and the scale multiplied by 1.5.
    ASSERT_TRUE(skel->bindNodeToBone(follower, "eye", Vec2(4, -2), true, 5, true, 1.5f));
    pumpFrames(1);

    // Where the bone point is on screen, the follower is too, whatever lies between.
    Vec2 expected = skel->convertToWorldSpace(Vec2(54, 18));
    // The follower's position is relative to its parent, so the parent has to convert it before
    // the two points can be compared.
    Vec2 actual = other->convertToWorldSpace(follower->getPosition());
    EXPECT_VEC_NEAR(actual, expected, 0.01f);
    // Turned by the skeleton's ancestors (30) less the follower's (-10), plus the offset; scaled 2 / 0.5.
    EXPECT_NEAR(follower->getRotation(), 30 + 10 + 5, 0.001f);
    // The skeleton's side is scaled by 2 and the follower's parent by 0.5, so the follower needs 4
    // to match, and 6 with the factor of 1.5.
    EXPECT_NEAR(follower->getScaleX(), 2 / 0.5f * 1.5f, 0.001f);
    EXPECT_NEAR(follower->getScaleY(), 2 / 0.5f * 1.5f, 0.001f);
}

// A bound node destroyed elsewhere is never read again: framework nodes are watched, engine nodes retained.
TEST_F(SkeletonNodeTest, BoundNodesDestroyedElsewhere) {
    QDSprite* sprite = nullptr;
    eng::Node* plain = nullptr;
    {
        // Drained here: the scene is their only owner afterwards.
        eng::AutoreleasePool pool;
        sprite = QDSprite::create();
        plain = eng::Node::create();
        ASSERT_TRUE(sprite && plain);
        scene->addChild(sprite);
        scene->addChild(plain);
    }
    ASSERT_TRUE(node->bindNodeToBone(sprite, "eye"));
    ASSERT_TRUE(node->bindNodeToBone(sprite, "arm"));  // a node may be bound twice
    // With the pool drained, the count taken here makes the binding's own retain visible as
    // exactly one more.
    const unsigned before = plain->getReferenceCount();
    ASSERT_TRUE(node->bindNodeToBone(plain, "eye", Vec2(1, 1)));
    EXPECT_EQ(plain->getReferenceCount(), before + 1);
    // The test keeps its own reference so that the count can still be read after the scene has let
    // go.
    plain->retain();

    sprite->removeFromParent();  // the last reference: freed here
    plain->removeFromParent();
    // Both bindings of the freed sprite must drop out during these frames, while the plain node's
    // stays although it has no parent.
    pumpFrames(2);
    EXPECT_EQ(node->getBindingCount(), 1u);
    EXPECT_EQ(plain->getReferenceCount(), 2u);  // the test's and the binding's
    scene->addChild(plain);
    pumpFrames(1);
    // Back on the scene, the node is moved again by the surviving binding: (50, 20) plus the
    // offset (1, 1).
    EXPECT_VEC_NEAR(plain->getPosition(), Vec2(51, 21), 0.001f);
    node->removeBindNode(plain);
    EXPECT_EQ(plain->getReferenceCount(), 2u);  // the test's and the scene's
    plain->release();
}

// A skeleton without a bone named "root" adds nothing for it.
TEST_F(SkeletonNodeTest, NoRootBoneIsNeutral) {
    // The bones add up simply: "base" at (7, 3) and "hand" at (30, 10) from it put the hand at
    // (37, 13). There are no skins, so the toy's atlas serves merely to satisfy the loader.
    const char* json = R"({"skeleton": {"hash": "r", "spine": "2.1.27"},
        "bones": [{"name": "base", "x": 7, "y": 3}, {"name": "hand", "parent": "base", "x": 30, "y": 10}],
        "slots": [{"name": "hand", "bone": "hand"}], "skins": {}, "animations": {}})";
    ASSERT_TRUE(writeAsset("samples/skeleton/rootless.json", json));
    QDSkeletonAnimation* s = QDSkeletonAnimation::createWithFile("samples/skeleton/rootless.json",
                                                                 "samples/skeleton/toy.atlas", 1);
    ASSERT_TRUE(s);
    scene->addChild(s);
    s->setPosition(10, 10);
    pumpFrames(1);
    EXPECT_VEC_NEAR(s->getBonePosition("hand"), Vec2(37, 13), 0.001f);
    EXPECT_VEC_NEAR(s->getSlotPosition("hand"), Vec2(37, 13), 0.001f);
    // The node's own position (10, 10) comes on top of the (37, 13).
    EXPECT_VEC_NEAR(s->getBoneWorldPosition("hand"), Vec2(47, 23), 0.001f);
    eng::Node* follower = eng::Node::create();
    scene->addChild(follower);
    ASSERT_TRUE(s->bindNodeToBone(follower, "hand", Vec2(), true, 0, true, 1));
    pumpFrames(1);
    EXPECT_VEC_NEAR(follower->getPosition(), Vec2(47, 23), 0.001f);
    EXPECT_FLOAT_EQ(follower->getScaleX(), 1);

    // With a bone named "root" its world position is added once more (world values already hold it): the
    // pack keeps every root neutral, so bound nodes and bone positions agree with the picture.
    std::string offsetRoot = json;
    // The first replacement renames the bone itself. The second search then finds the next "base",
    // which is the hand's parent, so both names stay in step. The quoted words are 6 characters
    // long.
    offsetRoot.replace(offsetRoot.find("\"base\""), 6, "\"root\"");
    offsetRoot.replace(offsetRoot.find("\"base\""), 6, "\"root\"");
    ASSERT_TRUE(writeAsset("samples/skeleton/offsetroot.json", offsetRoot));
    QDSkeletonAnimation* o = QDSkeletonAnimation::createWithFile("samples/skeleton/offsetroot.json",
                                                                 "samples/skeleton/toy.atlas", 1);
    ASSERT_TRUE(o);
    // This node is not on the scene, so no frame would pose it; the update works out the bone
    // positions.
    o->update(0);
    // The root's (7, 3) counts twice: (37, 13) becomes (44, 16).
    EXPECT_VEC_NEAR(o->getBonePosition("hand"), Vec2(44, 16), 0.001f);
}

TEST_F(SkeletonNodeTest, BoneAndSlotPositions) {
    node->setPosition(20, 30);
    pumpFrames(1);
    EXPECT_VEC_NEAR(node->getBonePosition("eye"), Vec2(50, 20), 0.001f);
    EXPECT_VEC_NEAR(node->getBoneWorldPosition("eye"), Vec2(70, 50), 0.001f);
    // A slot without an attachment still has a position, that of its bone, here the arm at (-40,
    // 0).
    EXPECT_VEC_NEAR(node->getSlotPosition("empty"), Vec2(-40, 0), 0.001f);
    EXPECT_VEC_NEAR(node->getSlotWorldPosition("empty"), Vec2(-20, 30), 0.001f);
    // Unknown and empty names give exactly (0, 0), in the world variants too, where the node's
    // (20, 30) is not added.
    for (const char* missing : {"nose", ""}) {
        EXPECT_VEC_NEAR(node->getBonePosition(missing), Vec2(), 0);
        EXPECT_VEC_NEAR(node->getBoneWorldPosition(missing), Vec2(), 0);
        EXPECT_VEC_NEAR(node->getSlotPosition(missing), Vec2(), 0);
        EXPECT_VEC_NEAR(node->getSlotWorldPosition(missing), Vec2(), 0);
    }
    // The eye's region sits centred on its bone.
    Vec2 anchor;
    Vec2 position;
    eng::Size size;
    // Starts at a value the call should not return, so the 0 checked below proves that the
    // rotation was written.
    float rotation = -1;
    ASSERT_TRUE(node->getSlotInfo("eye", &anchor, &position, &size, &rotation));
    EXPECT_VEC_NEAR(anchor, Vec2(0.5f, 0.5f), 0.001f);
    EXPECT_VEC_NEAR(position, Vec2(70, 50), 0.001f);
    EXPECT_FLOAT_EQ(size.width, 16);
    EXPECT_FLOAT_EQ(rotation, 0);
    // Establishes that the slot does hold an attachment, so the refusal below comes from its being
    // a mesh and not from an empty slot.
    ASSERT_TRUE(node->findSlot("cloth")->getAttachment());
    EXPECT_EQ(node->findSlot("cloth")->getAttachment()->getType(), skel::AttachmentType::Mesh);
    EXPECT_FALSE(node->getSlotInfo("cloth", &anchor, nullptr, nullptr, nullptr));  // a mesh
    EXPECT_FALSE(node->getSlotInfo("empty", &anchor, nullptr, nullptr, nullptr));
}

// The content rectangle undoes the runtime's box, mirrors included: always the skeleton's own bounds.
TEST_F(SkeletonNodeTest, RectanglesUnderNegativeScales) {
    pumpFrames(1);
    // The cloth mesh sets the left edge (-60 - 16 = -76) and the top (40 + 16 = 56), the eye the
    // right edge (50 + 8 = 58), and the body the bottom (-16). That makes 134 by 72.
    const Rect own(-76, -16, 134, 72);
    const Vec2 scales[] = {{1, 1}, {-1, 1}, {1, -2}, {-2, -0.5f}, {0.5f, 3}};
    for (const Vec2& s : scales) {
        node->setPosition(30, -20);
        node->setScaleX(s.x);
        node->setScaleY(s.y);
        Rect r = node->getContentRectInNode();
        EXPECT_NEAR(r.origin.x, own.origin.x, 0.01f) << s.x << "," << s.y;
        EXPECT_NEAR(r.origin.y, own.origin.y, 0.01f) << s.x << "," << s.y;
        EXPECT_NEAR(r.size.width, own.size.width, 0.01f) << s.x << "," << s.y;
        EXPECT_NEAR(r.size.height, own.size.height, 0.01f) << s.x << "," << s.y;
        // Sizes in the parent's space take the absolute scale: at x scale -2 the box is 268 wide,
        // not -268.
        Rect box = node->getBoundingBox();
        EXPECT_NEAR(box.size.width, own.size.width * std::fabs(s.x), 0.01f);
        EXPECT_NEAR(node->getContentScaleSize().height, own.size.height * std::fabs(s.y), 0.01f);
    }
    // Turned a quarter clockwise, (x, y) goes to (y, -x).
    node->setScale(1);
    node->setPosition(0, 0);
    node->setRotation(90);
    // The own box spans x -76 to 58 and y -16 to 56. Turned, y becomes x, so x starts at -16, and
    // -x becomes y, so y starts at -58; width and height change places.
    Rect turned = node->getBoundingBox();
    EXPECT_NEAR(turned.origin.x, -16, 0.01f);
    EXPECT_NEAR(turned.origin.y, -58, 0.01f);
    EXPECT_NEAR(turned.size.width, 72, 0.01f);
    EXPECT_NEAR(turned.size.height, 134, 0.01f);
    node->setRotation(0);
    node->setPosition(10, 10);
    // With rotation undone and scale 1, the left edge is just moved by the position: -76 + 10.
    Rect world = node->getContentRectInWorld();
    EXPECT_NEAR(world.origin.x, -66, 0.01f);
}

// Real touches through the view and dispatcher land on the skeleton's bounds, mirrored or not.
TEST_F(SkeletonNodeTest, TouchHits) {
    int clicks = 0;
    node->setOnClick([&clicks](eng::Node*, QDTouchEvent*) { ++clicks; });
    node->setPosition(64, 40);
    struct Case {
        Vec2 scale;
        bool customSize;
        Vec2 point;
        bool hit;
    };
    // At scale 0.5 the bounds span x 26..93, y 32..68; mirrored x 35..102. The custom size is 20 x 20 at the
    // node's origin (anchor (0, 0)), 10 x 10 on screen.
    const Case cases[] = {
        {{0.5f, 0.5f}, false, {30, 40}, true},  {{0.5f, 0.5f}, false, {98, 40}, false},
        {{0.5f, 0.5f}, false, {64, 75}, false}, {{-0.5f, 0.5f}, false, {30, 40}, false},
        {{-0.5f, 0.5f}, false, {98, 40}, true}, {{0.5f, -0.5f}, false, {60, 15}, true},
        {{0.5f, 0.5f}, true, {70, 45}, true},   {{0.5f, 0.5f}, true, {30, 40}, false},
    };
    // The points are chosen to tell the boxes apart: (30, 40) lies only in the unmirrored one and
    // (98, 40) only in the mirrored one. With y mirrored the box spans y 12 to 48, so (60, 15)
    // hits. (30, 40) misses under the custom size although it is inside the bounds.
    for (const Case& c : cases) {
        node->setScaleX(c.scale.x);
        node->setScaleY(c.scale.y);
        // One node serves all the cases, so each sets or cancels the custom size itself and
        // depends on nothing left by the case before.
        if (c.customSize)
            node->setTouchAbleSize(eng::Size(20, 20));
        else
            node->cancelCustomizeTouchRect();
        pumpFrames(1);
        // Reset right before the tap, so that the count belongs to this case alone.
        clicks = 0;
        testsupport::input::tap(c.point, 3);
        pumpFrames(1);
        EXPECT_EQ(clicks, c.hit ? 1 : 0) << c.scale.x << "," << c.scale.y << " at " << c.point.x << ","
                                         << c.point.y << (c.customSize ? " custom" : "");
    }
}

TEST_F(SkeletonNodeTest, KindAndClone) {
    EXPECT_EQ(QDBase::nodeQDInstanceType(node), QDInstanceTypeSkeletonAnimation);
    EXPECT_EQ(node->getSkeletonDataFile(), "samples/skeleton/toy.json");
    EXPECT_EQ(node->getAtlasFile(), "samples/skeleton/toy.atlas");
    // The data belongs to the shared cache entry, so the node must not claim it as its own.
    EXPECT_FALSE(node->isOwnsSkeletonData());
    node->setOpacity(100);
    node->setUserTag(7);
    eng::Node* child = QDSprite::create();
    node->addChild(child);
    auto* c = dynamic_cast<QDSkeletonAnimation*>(node->clone(false, false));
    ASSERT_TRUE(c);
    // The clone refers to the very same entry and does not load a second one, which the reference
    // count below confirms.
    EXPECT_EQ(c->getQDSkeletonData(), node->getQDSkeletonData());
    EXPECT_EQ(c->getSkeletonDataFile(), node->getSkeletonDataFile());
    EXPECT_EQ(c->getOpacity(), 100);
    EXPECT_FLOAT_EQ(c->getUserTag(), 7);
    // The child was cloned along with the node.
    EXPECT_EQ(c->getChildren().size(), 1u);
    EXPECT_EQ(node->getQDSkeletonData()->getReferenceCount(), 3u);  // cache, node, clone

    // This copy points at the same skeleton data but has no cache entry of its own. The original
    // node still holds the entry while the copy is read here.
    QDSkeletonAnimation* raw = node->cloneWithSkeletonData(true, false);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->getSkeletonData(), node->getSkeletonData());
    EXPECT_FALSE(raw->getQDSkeletonData());
    EXPECT_EQ(raw->getOpacity(), 100);
}

TEST_F(SkeletonNodeTest, MixesBetweenEveryPair) {
    const char* names[] = {"open", "idle"};
    // The count is passed separately and must match the array. One call sets the mix for both
    // directions, and an animation paired with itself keeps 0.
    node->setAnimationMix(names, 2, 0.25f, 0);
    const skel::AnimationStateData* data = node->getStateData();
    EXPECT_FLOAT_EQ(data->getMix(node->getAnimation("open"), node->getAnimation("idle")), 0.25f);
    EXPECT_FLOAT_EQ(data->getMix(node->getAnimation("idle"), node->getAnimation("open")), 0.25f);
    EXPECT_FLOAT_EQ(data->getMix(node->getAnimation("open"), node->getAnimation("open")), 0);
    // Setting a single pair afterwards replaces the value that the list gave it.
    node->setAnimationMix("open", "idle", 0.5f, 0);
    EXPECT_FLOAT_EQ(data->getMix(node->getAnimation("open"), node->getAnimation("idle")), 0.5f);
}

}  // namespace

namespace {

// Gray mode swaps the skeleton's program and gives its own back.
TEST_F(SkeletonTest, GrayLookAndBack) {
    QDSkeletonAnimation* node = toy();
    ASSERT_TRUE(node);
    node->setPosition(64, 64);
    // No scene runs in this test, so the pose has to be worked out before the first drawing.
    node->update(0);
    eng::Renderer::getInstance()->setClearColor(eng::Color4F(0, 0, 0, 1));
    // Every call draws the node afresh before reading the pixel, so each colour shows the look at
    // that moment.
    auto body = [&] {
        drawNode(node);
        return wtest::px(64 - 26, 64 - 10);  // inside the body region, off its label
    };
    const eng::Color4B own = body();
    // The blue of the body exceeds its red by 213 - 58 = 155, so a gap above 60 shows that the
    // body was really drawn in colour before gray mode is tried.
    ASSERT_GT(int(own.b) - int(own.r), 60) << wtest::str(own);  // the body is blue (3a7bd5)
    eng::ProgramState* ownState = node->getGLProgramState();
    node->setGrayEnabled(true, false);
    const eng::Color4B gray = body();
    // Gray means equal channels; a difference of 2 is left for rounding.
    EXPECT_NEAR(gray.r, gray.g, 2) << wtest::str(gray);
    EXPECT_NEAR(gray.g, gray.b, 2) << wtest::str(gray);
    node->setGrayEnabled(false, false);
    // Compares pointers: the same state object must come back, not merely one that looks alike.
    EXPECT_EQ(node->getGLProgramState(), ownState);
    EXPECT_TRUE(wtest::near(body(), own)) << wtest::str(body());
}

}  // namespace

// Node behaviour: transforms, child order, cascade, life cycle, removal, scheduling and protected nodes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/nodes/Camera.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "tests/engine/core/recorder.h"
#include "tests/support/EngineTest.h"

using namespace eng;
using coretest::Log;
using coretest::RecNode;
using coretest::RecScene;
using testsupport::pump;
using testsupport::pumpFrames;

namespace {

// Tolerance for results of float matrix arithmetic. It also absorbs the rounding of table values
// such as 0.70711, which is off by about 0.000003.
constexpr float kEps = 1e-3f;

// Copies the actual value into _a first, so a conversion call passed as the argument runs once for
// both coordinates. The do/while wrapper makes the macro one statement that takes its semicolon
// normally.
#define EXPECT_VEC2_NEAR(actual, ex, ey)          \
    do {                                          \
        Vec2 _a = (actual);                       \
        EXPECT_NEAR(_a.x, (ex), kEps) << #actual; \
        EXPECT_NEAR(_a.y, (ey), kEps) << #actual; \
    } while (0)

// Gives each test a fresh log that its recording nodes append to. Tests clear it after set-up
// steps, so that an expected list holds just the events of the step being checked.
class NodeTest : public testsupport::EngineTest {
protected:
    // Outlives the scenes the fixture tears down.
    Log log;
};

// ---- defaults ----

TEST_F(NodeTest, DefaultsByKind) {
    Node* n = Node::create();
    EXPECT_EQ(n->getContentSize(), Size(0, 0));
    EXPECT_EQ(n->getAnchorPoint(), Vec2(0, 0));
    EXPECT_FALSE(n->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(n->getTag(), Node::INVALID_TAG);
    EXPECT_EQ(n->getName(), "");
    EXPECT_EQ(n->getOpacity(), 255);
    EXPECT_FALSE(n->isCascadeOpacityEnabled());
    EXPECT_FALSE(n->isCascadeColorEnabled());
    // This default is what makes the node with mask 2 drop out of the draw test further down.
    EXPECT_EQ(n->getCameraMask(), 1);
    EXPECT_EQ(n->getGlobalZOrder(), 0);

    // Scenes and layers take the window's size, 1363 x 768 here, and a centred anchor. Because the
    // anchor is ignored for position, their corner and not their centre sits at the position.
    Node* windowSized[] = {Scene::create(), Layer::create()};
    for (Node* w : windowSized) {
        EXPECT_EQ(w->getContentSize(), Size(1363, 768));
        EXPECT_EQ(w->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_TRUE(w->isIgnoreAnchorPointForPosition());
        // Ignoring the anchor, a window-sized node at the origin maps points to themselves.
        EXPECT_VEC2_NEAR(w->convertToWorldSpace(Vec2(10, 20)), 10, 20);
    }
    Scene* s = Scene::create();
    ASSERT_NE(s->getDefaultCamera(), nullptr);
    EXPECT_EQ(s->getChildrenCount(), 0u) << "the camera stays out of the child list";
}

// ---- the parent formula ----

struct TransformCase {
    // Becomes the suffix of the test's name through the lambda at the end of the table, so it must
    // be unique and hold just letters, digits and underscores.
    const char* name;
    Vec2 position;
    Size size;
    // A fraction of the size: 0.5, 0.5 of 40 x 20 puts the anchor at local (20, 10).
    Vec2 anchor;
    // When true, the position places the node's corner instead of its anchor, yet scale and
    // rotation still turn about the anchor. In ignore_mirrored the anchor lands on (120, 60), and
    // the corner 20 to its left flips to 20 on its right, giving (140, 50).
    bool ignoreAnchor;
    float scaleX, scaleY;
    // Degrees, clockwise when positive; equal values make an ordinary rotation.
    float rotX, rotY;  // rotation skews
    // Degrees too: a skew of 45 has tangent 1, so it shifts a point by the full length of its
    // other coordinate.
    float skewX, skewY;
    Vec2 local;
    // Where the local point lands in the parent's space.
    Vec2 expected;
};

class TransformTable : public NodeTest, public ::testing::WithParamInterface<TransformCase> {};

// The table pins down one formula: take the anchor off the local point, shear, scale, rotate, then
// add the place of the anchor. For "scaled", (0, 0) less (20, 10) is (-20, -10), scaling by 2 and
// 3 gives (-40, -30), and adding (100, 50) gives (60, 20).
TEST_P(TransformTable, MapsLocalPointToParent) {
    const TransformCase& c = GetParam();
    Node* n = Node::create();
    n->setContentSize(c.size);
    n->setAnchorPoint(c.anchor);
    n->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
    n->setPosition(c.position);
    n->setScaleX(c.scaleX);
    n->setScaleY(c.scaleY);
    n->setRotationSkewX(c.rotX);
    n->setRotationSkewY(c.rotY);
    n->setSkewX(c.skewX);
    n->setSkewY(c.skewY);
    Vec2 p = n->getNodeToParentTransform().transformPoint(c.local);
    EXPECT_NEAR(p.x, c.expected.x, kEps);
    EXPECT_NEAR(p.y, c.expected.y, kEps);
    // The inverse brings it back.
    Vec2 back = n->getParentToNodeTransform().transformPoint(p);
    // The way back starts from the computed p and not from the table's rounded value, so this
    // tests the inverse alone. It needs an invertible matrix, hence a new case must keep both
    // scales non-zero.
    EXPECT_NEAR(back.x, c.local.x, kEps);
    EXPECT_NEAR(back.y, c.local.y, kEps);
    // The affine form agrees.
    Vec2 q = PointApplyAffineTransform(c.local, n->getNodeToParentAffineTransform());
    EXPECT_NEAR(q.x, c.expected.x, kEps);
    EXPECT_NEAR(q.y, c.expected.y, kEps);
}

// Node of 40 x 20 at (100, 50) with anchor (0.5, 0.5) unless stated; A = (20, 10).
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformTable,
    ::testing::Values(
        TransformCase{
            "plain_origin", {100, 50}, {40, 20}, {0.5f, 0.5f}, false, 1, 1, 0, 0, 0, 0, {0, 0}, {80, 40}},
        TransformCase{
            "plain_anchor", {100, 50}, {40, 20}, {0.5f, 0.5f}, false, 1, 1, 0, 0, 0, 0, {20, 10}, {100, 50}},
        TransformCase{
            "ignore_origin", {100, 50}, {40, 20}, {0.5f, 0.5f}, true, 1, 1, 0, 0, 0, 0, {0, 0}, {100, 50}},
        TransformCase{
            "ignore_anchor", {100, 50}, {40, 20}, {0.5f, 0.5f}, true, 1, 1, 0, 0, 0, 0, {20, 10}, {120, 60}},
        // Clockwise quarter turn about the anchor: (-20, -10) from it goes to (-10, 20).
        TransformCase{
            "rotated", {100, 50}, {40, 20}, {0.5f, 0.5f}, false, 1, 1, 90, 90, 0, 0, {0, 0}, {90, 70}},
        TransformCase{
            "ignore_rotated", {100, 50}, {40, 20}, {0.5f, 0.5f}, true, 1, 1, 90, 90, 0, 0, {0, 0}, {110, 80}},
        TransformCase{"ignore_rotated_pivot",
                      {100, 50},
                      {40, 20},
                      {0.5f, 0.5f},
                      true,
                      1,
                      1,
                      90,
                      90,
                      0,
                      0,
                      {20, 10},
                      {120, 60}},
        TransformCase{
            "ignore_mirrored", {100, 50}, {40, 20}, {0.5f, 0.5f}, true, -1, 1, 0, 0, 0, 0, {0, 0}, {140, 50}},
        TransformCase{"ignore_mirrored_right",
                      {100, 50},
                      {40, 20},
                      {0.5f, 0.5f},
                      true,
                      -1,
                      1,
                      0,
                      0,
                      0,
                      0,
                      {40, 0},
                      {100, 50}},
        TransformCase{"ignore_mirrored_rotated",
                      {100, 50},
                      {40, 20},
                      {0.5f, 0.5f},
                      true,
                      -1,
                      1,
                      90,
                      90,
                      0,
                      0,
                      {0, 0},
                      {110, 40}},
        TransformCase{"scaled", {100, 50}, {40, 20}, {0.5f, 0.5f}, false, 2, 3, 0, 0, 0, 0, {0, 0}, {60, 20}},
        // Rotation skews apart: x axis follows Y's skew, y axis follows X's.
        TransformCase{"rotation_skew_x_only",
                      {0, 0},
                      {0, 0},
                      {0, 0},
                      false,
                      1,
                      1,
                      45,
                      0,
                      0,
                      0,
                      {0, 1},
                      {0.70711f, 0.70711f}},
        TransformCase{"rotation_skew_y_only",
                      {0, 0},
                      {0, 0},
                      {0, 0},
                      false,
                      1,
                      1,
                      0,
                      45,
                      0,
                      0,
                      {1, 0},
                      {0.70711f, -0.70711f}},
        // Shear first: x' = x + tan(skewX) y.
        TransformCase{"shear_x", {0, 0}, {0, 0}, {0, 0}, false, 1, 1, 0, 0, 45, 0, {0, 1}, {1, 1}},
        TransformCase{"shear_then_scale", {5, 0}, {0, 0}, {0, 0}, false, 2, 1, 0, 0, 0, 45, {1, 0}, {7, 1}}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

// The scene is never run here: world transforms come from the parent links alone and need no frame
// in between.
TEST_F(NodeTest, WorldTransformFollowsAncestorsAndScene) {
    Scene* scene = Scene::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    scene->addChild(parent);
    parent->addChild(child);
    parent->setPosition(100, 100);
    parent->setScale(2);
    child->setPosition(10, 0);
    // From the inside out: (1, 1) plus the child's (10, 0) is (11, 1), doubled by the parent's
    // scale to (22, 2), then moved by (100, 100).
    EXPECT_VEC2_NEAR(child->convertToWorldSpace(Vec2(1, 1)), 122, 102);
    Mat4 before = child->getNodeToWorldTransform();
    // Moving an ancestor changes the child's world matrix (a stored copy detects it).
    parent->setPosition(200, 100);
    EXPECT_NE(before, child->getNodeToWorldTransform());
    EXPECT_VEC2_NEAR(child->convertToWorldSpace(Vec2(1, 1)), 222, 102);
    EXPECT_VEC2_NEAR(child->convertToNodeSpace(Vec2(222, 102)), 1, 1);
    // The scene's own transform counts too.
    scene->setPosition(5, 5);
    // The scene's (5, 5) is added last, outside the parent's scale, so it is not doubled.
    EXPECT_VEC2_NEAR(child->convertToWorldSpace(Vec2(1, 1)), 227, 107);

    child->setContentSize(Size(10, 10));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    // At 10 x 10 with a centred anchor, the anchor is at local (5, 5). The AR forms measure from
    // that point, so local (5, 5) reads as (0, 0) there, and (0, 0) maps to the same world point
    // as (5, 5) does in the plain form.
    EXPECT_VEC2_NEAR(child->convertToNodeSpaceAR(child->convertToWorldSpace(Vec2(5, 5))), 0, 0);
    EXPECT_VEC2_NEAR(child->convertToWorldSpaceAR(Vec2(0, 0)), child->convertToWorldSpace(Vec2(5, 5)).x,
                     child->convertToWorldSpace(Vec2(5, 5)).y);
}

TEST_F(NodeTest, BoundingBoxIsTransformedContentRect) {
    Node* n = Node::create();
    n->setContentSize(Size(40, 20));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setPosition(100, 50);
    n->setRotation(90);
    // The corners lie 20 across and 10 up or down from the anchor; a quarter turn swaps these to
    // 10 and 20. The box therefore spans 90 to 110 by 30 to 70, with width and height exchanged.
    Rect r = n->getBoundingBox();
    EXPECT_NEAR(r.getMinX(), 90, kEps);
    EXPECT_NEAR(r.getMinY(), 30, kEps);
    EXPECT_NEAR(r.size.width, 20, kEps);
    EXPECT_NEAR(r.size.height, 40, kEps);
}

// ---- children and order ----

std::vector<std::string> names(const std::vector<Node*>& nodes) {
    // Reads the list as it stands and does not sort it, so the tests can tell whether a sort has
    // already happened.
    std::vector<std::string> out;
    for (Node* n : nodes) out.push_back(n->getName());
    return out;
}

TEST_F(NodeTest, ChildrenSortLazilyByZThenArrival) {
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    Node* d = Node::create();
    parent->addChild(a, 2, "a");
    parent->addChild(b, -1, "b");
    parent->addChild(c, 0, "c");
    parent->addChild(d, 0, "d");
    using V = std::vector<std::string>;
    EXPECT_EQ(names(parent->getChildren()), (V{"a", "b", "c", "d"})) << "insertion order until a sort";
    parent->sortAllChildren();
    // By z this is b at -1, then c and d at 0, then a at 2; c precedes d because it was added
    // first.
    EXPECT_EQ(names(parent->getChildren()), (V{"b", "c", "d", "a"}));

    // Reordering to the same z gives a new arrival: c goes after d.
    parent->reorderChild(c, 0);
    EXPECT_EQ(names(parent->getChildren()), (V{"b", "c", "d", "a"})) << "still unsorted after the reorder";
    parent->sortAllChildren();
    EXPECT_EQ(names(parent->getChildren()), (V{"b", "d", "c", "a"}));

    a->setLocalZOrder(-5);
    EXPECT_EQ(a->getLocalZOrder(), -5);
    // None of the children was given a tag, so the lookup matches whichever comes first in the
    // list. That is still b: a now has the lowest z, but no sort has moved it yet.
    EXPECT_EQ(parent->getChildByTag(Node::INVALID_TAG), b) << "first child in current order";
    parent->sortAllChildren();
    EXPECT_EQ(names(parent->getChildren()), (V{"a", "b", "d", "c"}));
}

TEST_F(NodeTest, VisitSortsAndDrawsNegativeZChildrenFirst) {
    RecNode* parent = RecNode::create("p", &log);
    parent->addChild(RecNode::create("pos", &log), 1);
    parent->addChild(RecNode::create("neg", &log), -1);
    parent->addChild(RecNode::create("zero", &log), 0);
    RecNode* hidden = RecNode::create("hidden", &log);
    // An invisible node takes its whole subtree out of the visit, so underHidden must be missing
    // from the log although it is itself visible.
    hidden->setVisible(false);
    hidden->addChild(RecNode::create("underHidden", &log));
    parent->addChild(hidden, 2);
    RecNode* otherCamera = RecNode::create("otherCamera", &log);
    // Mask 2 shares no bit with the default mask 1, so this visit passes the node over.
    otherCamera->setCameraMask(2);
    parent->addChild(otherCamera, 3);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // The parent draws between its negative children and the rest; a child at z 0 comes after it.
    // The children were added as 1, -1, 0, so this order also proves that the visit sorts before
    // drawing.
    EXPECT_EQ(log, (Log{"neg:draw", "p:draw", "zero:draw", "pos:draw"}));
    EXPECT_EQ(parent->getChildren()[0]->getLocalZOrder(), -1) << "the visit sorted the children";
}

TEST_F(NodeTest, AddChildRefusesChildWithParentAndTagsNamesLookUp) {
    Node* p1 = Node::create();
    Node* p2 = Node::create();
    Node* child = Node::create();
    p1->addChild(child, 3, 42);
    LogCapture::clear();
    // The refusal must leave both sides as they were: the child stays with p1, and p2 gains no
    // entry.
    p2->addChild(child);
    EXPECT_EQ(child->getParent(), p1);
    EXPECT_EQ(p2->getChildrenCount(), 0u);
    EXPECT_TRUE(LogCapture::contains("already has a parent", "engine"));
    EXPECT_EQ(p1->getChildByTag(42), child);
    EXPECT_EQ(child->getLocalZOrder(), 3);

    Node* named = Node::create();
    // The type of the third argument picks the overload: a number sets the tag, as with 42 above,
    // and a string sets the name.
    p1->addChild(named, 0, "named");
    EXPECT_EQ(p1->getChildByName("named"), named);
    EXPECT_EQ(p1->getChildByName("missing"), nullptr);
    EXPECT_EQ(p1->getChildByTag(7), nullptr);

    // Adding an ancestor under its descendant is refused too.
    LogCapture::clear();
    // p1 is already the child's parent, so accepting this would close a loop, and walks up or down
    // the tree would not end.
    child->addChild(p1);
    EXPECT_EQ(p1->getParent(), nullptr);
    EXPECT_EQ(child->getChildrenCount(), 0u);
    EXPECT_TRUE(LogCapture::contains("ancestor", "engine"));
}

TEST_F(NodeTest, UserObjectIsRetainedUserDataIsNot) {
    Node* n = Node::create();
    Node* obj = Node::create();
    // The count is compared with its starting value, since the autorelease pool holds a reference
    // of its own.
    unsigned before = obj->getReferenceCount();
    n->setUserObject(obj);
    EXPECT_EQ(obj->getReferenceCount(), before + 1);
    n->setUserObject(nullptr);
    EXPECT_EQ(obj->getReferenceCount(), before);
    int tag = 7;
    // User data is a bare pointer whose target the caller must keep alive; here it is a local that
    // lasts until the test ends.
    n->setUserData(&tag);
    EXPECT_EQ(n->getUserData(), &tag);
}

// ---- colour and opacity ----

TEST_F(NodeTest, CascadeOpacityAndColorTwoLevelsDown) {
    Node* top = Node::create();
    Node* mid = Node::create();
    // No log is needed, as this leaf is watched through its opacityUpdates counter.
    auto* leaf = RecNode::create("leaf", nullptr);
    top->addChild(mid);
    mid->addChild(leaf);
    // Each node's flag governs what it passes to its children, so a value set on top reaches the
    // leaf only if both top and mid have it on.
    top->setCascadeOpacityEnabled(true);
    mid->setCascadeOpacityEnabled(true);
    top->setOpacity(128);
    mid->setOpacity(128);
    leaf->setOpacity(128);
    EXPECT_EQ(mid->getDisplayedOpacity(), 64);   // 128 x 128 / 255
    EXPECT_EQ(leaf->getDisplayedOpacity(), 32);  // 128 x 64 / 255
    EXPECT_EQ(leaf->getOpacity(), 128);
    EXPECT_GE(leaf->opacityUpdates, 2) << "every change reaching the leaf goes through the virtual";

    // A node added under a cascading parent takes the displayed value at once.
    Node* late = Node::create();
    mid->addChild(late);
    // Its own opacity is the default 255, and 255 x 64 / 255 is 64.
    EXPECT_EQ(late->getDisplayedOpacity(), 64);

    // Switching the middle off puts its children back to their own values.
    mid->setCascadeOpacityEnabled(false);
    // With nothing passed down any more, the displayed value returns to the node's own: 128 for
    // the leaf and 255 for the late one.
    EXPECT_EQ(leaf->getDisplayedOpacity(), 128);
    EXPECT_EQ(late->getDisplayedOpacity(), 255);
    EXPECT_EQ(mid->getDisplayedOpacity(), 64) << "the middle still follows the top";

    top->setCascadeColorEnabled(true);
    mid->setCascadeColorEnabled(true);
    top->setColor(Color3B(255, 128, 0));
    mid->setColor(Color3B(128, 255, 255));
    // Channels multiply separately down the chain: red is 255 x 128 / 255 = 128, green is 128 x
    // 255 / 255 = 128, and blue is 0. The leaf is white, so it changes nothing.
    EXPECT_EQ(leaf->getDisplayedColor(), Color3B(128, 128, 0));
    EXPECT_EQ(leaf->getColor(), Color3B::WHITE);
    top->setCascadeColorEnabled(false);
    EXPECT_EQ(mid->getDisplayedColor(), Color3B(128, 255, 255));
    // Mid still passes its colour on, so the leaf now shows mid's own colour and not white.
    EXPECT_EQ(leaf->getDisplayedColor(), Color3B(128, 255, 255));
}

// ---- life cycle ----

TEST_F(NodeTest, LifeCycleOrderOnRunAndPlainReplace) {
    RecScene* s1 = RecScene::create("s1", &log);
    RecNode* a = RecNode::create("a", &log);
    a->addChild(RecNode::create("b", &log));
    s1->addChild(a);
    runScene(s1);
    // Entering goes in two passes over the tree, parent before child: the enter pass reaches every
    // node before the first didFinish.
    EXPECT_EQ(log, (Log{"s1:enter", "a:enter", "b:enter", "s1:didFinish", "a:didFinish", "b:didFinish"}));
    EXPECT_TRUE(a->isRunning());

    log.clear();
    RecScene* s2 = RecScene::create("s2", &log);
    Director::getInstance()->replaceScene(s2);
    pumpFrames(1);
    // In a plain replacement the old scene goes through exitStart, exit and cleanup completely
    // before the new one enters, so the two never run together. A fade overlaps them instead,
    // which is why this order holds for the plain case.
    EXPECT_EQ(log, (Log{"s1:exitStart", "a:exitStart", "b:exitStart", "s1:exit", "a:exit", "b:exit",
                        "s1:cleanup", "a:cleanup", "b:cleanup", "s2:enter", "s2:didFinish"}));
    EXPECT_EQ(Director::getInstance()->getRunningScene(), s2);
}

TEST_F(NodeTest, AddingToRunningParentEntersAtOnce) {
    Scene* scene = Scene::create();
    runScene(scene);
    RecNode* n = RecNode::create("n", &log);
    // Both nodes are still off stage, so building the subtree logs nothing; the first entry comes
    // when the scene takes n in.
    n->addChild(RecNode::create("m", &log));
    scene->addChild(n);
    EXPECT_EQ(log, (Log{"n:enter", "m:enter", "n:didFinish", "m:didFinish"}));
    EXPECT_TRUE(n->isRunning());

    log.clear();
    n->removeFromParentAndCleanup(false);
    EXPECT_EQ(log, (Log{"n:exitStart", "m:exitStart", "n:exit", "m:exit"}));
    EXPECT_FALSE(n->isRunning());
    // n can still be read after its parent let go, because no frame has drained the pool since it
    // was created.
    EXPECT_EQ(n->getParent(), nullptr);
}

TEST_F(NodeTest, RemovalOrderAndCleanupVariants) {
    struct Case {
        const char* name;
        bool cleanup;
        Log expected;
    };
    const Case cases[] = {
        {"with cleanup", true, {"n:exitStart", "n:exit", "n:cleanup"}},
        {"without cleanup", false, {"n:exitStart", "n:exit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a director without the previous case's scene. The log belongs to
        // the fixture and carries over, so it is cleared separately once n is in place.
        Director::getInstance()->reset();
        Scene* scene = Scene::create();
        runScene(scene);
        RecNode* n = RecNode::create("n", &log);
        n->retain();
        scene->addChild(n, 0, 5);
        log.clear();
        // Taken after addChild, so it includes the parent's reference, which the removal must
        // drop. The test's own retain keeps n alive for the reading afterwards.
        unsigned rc = n->getReferenceCount();
        scene->removeChildByTag(5, c.cleanup);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(n->getReferenceCount(), rc - 1) << "the parent's reference is dropped";
        EXPECT_EQ(scene->getChildByTag(5), nullptr);
        n->release();
    }
}

TEST_F(NodeTest, RemovalWithoutCleanupKeepsActionsAndTimersPaused) {
    Scene* scene = Scene::create();
    runScene(scene);
    Node* n = Node::create();
    // Between parents nothing else would hold the node once a frame drains the pool.
    n->retain();
    scene->addChild(n);
    int fired = 0;
    n->runAction(MoveBy::create(1.0f, Vec2(100, 0)));
    n->schedule([&fired](float) { ++fired; }, 0.f, "tick");
    pump(0.5);
    float x = n->getPositionX();
    // Half of a one-second move over 100 should stand near 50; the wide limits leave room for how
    // the first frame is timed.
    EXPECT_GT(x, 30);
    EXPECT_LT(x, 70);
    int firedBefore = fired;
    EXPECT_GT(firedBefore, 0);

    n->removeFromParentAndCleanup(false);
    // Longer than the time the move has left, so it would reach 100 here if it were not paused.
    pump(1.0);
    EXPECT_EQ(n->getPositionX(), x) << "paused while off stage";
    EXPECT_EQ(fired, firedBefore);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1);
    EXPECT_TRUE(n->isScheduled("tick"));

    // Re-parenting resumes where it stopped.
    Node* other = Node::create();
    scene->addChild(other);
    // The action and the timer belong to the node and not to its former parent, so going under a
    // different running parent is enough to wake them.
    other->addChild(n);
    // About half a second of the move remains, so 0.6 s lets it finish. Had it started afresh, it
    // would fall short of the expected 100.
    pump(0.6);
    EXPECT_NEAR(n->getPositionX(), 100, kEps);
    EXPECT_GT(fired, firedBefore);

    // With cleanup they are gone.
    n->removeFromParentAndCleanup(true);
    EXPECT_FALSE(n->isScheduled("tick"));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0);
    n->release();
}

TEST_F(NodeTest, ActionsAndTimersOfOffStageNodeStartPaused) {
    Scene* scene = Scene::create();
    runScene(scene);
    Node* n = Node::create();
    int updates = 0;
    // Reports its updates through a pointer to the test's counter, which must be set before the
    // first frame can call update.
    struct Counting : Node {
        int* count = nullptr;
        void update(float) override { ++*count; }
    };
    auto* counting = new Counting();
    counting->count = &updates;
    counting->autorelease();
    counting->scheduleUpdate();
    // Kept alive off stage across frames (the pool drains each frame).
    n->retain();
    counting->retain();
    n->runAction(MoveBy::create(0.1f, Vec2(10, 0)));
    // Five times the length of the action, so an unpaused one would have finished at (10, 0) by
    // now.
    pump(0.5);
    EXPECT_EQ(n->getPositionX(), 0);
    EXPECT_EQ(updates, 0);
    scene->addChild(n);
    scene->addChild(counting);
    pump(0.5);
    EXPECT_NEAR(n->getPositionX(), 10, kEps);
    EXPECT_GT(updates, 0);
    n->release();
    counting->release();
}

TEST_F(NodeTest, DestructionDropsListenersTimersAndChildren) {
    Scene* scene = Scene::create();
    runScene(scene);
    EventDispatcher* d = Director::getInstance()->getEventDispatcher();
    Node* n = Node::create();
    Node* child = Node::create();
    // Lets the child outlive its parent, so that its cleared parent pointer and remaining count
    // can be read.
    child->retain();
    n->addChild(child);
    scene->addChild(n);
    auto* l = TouchListener::create();
    l->onTouchBegan = [](Touch*, Event*) { return true; };
    l->retain();
    d->addListenerWithSceneGraphPriority(l, n);
    n->schedule([](float) {}, 1.f, "t");
    // Taken as a baseline because the dispatcher may hold listeners other than l.
    size_t listeners = d->getListenerCount();
    // Without cleanup the timer survives removal; destruction still drops everything.
    n->removeFromParentAndCleanup(false);
    // The removal dropped the parent's reference; clearing the pool drops the last one, and n is
    // destroyed here without waiting for a frame. From this point on, nothing may be called on n.
    PoolManager::getInstance()->getMainPool()->clear();
    EXPECT_EQ(d->getListenerCount(), listeners - 1);
    EXPECT_FALSE(l->isRegistered());
    EXPECT_EQ(l->getAssociatedNode(), nullptr);
    EXPECT_EQ(child->getParent(), nullptr);
    // What remains is the test's own retain, which shows that the destroyed parent gave its
    // reference back.
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_FALSE(Director::getInstance()->getScheduler()->isScheduled("t", n));
    l->release();
    child->release();
}

TEST_F(NodeTest, ScheduleFormsForwardToTheScheduler) {
    // The selector form takes a member function of a Node subclass, while the other form takes a
    // callable and a key.
    struct Member : Node {
        int runs = 0;
        void tick(float) { ++runs; }
    };
    Scene* scene = Scene::create();
    runScene(scene);
    auto* m = new Member();
    m->autorelease();
    scene->addChild(m);
    m->schedule(ENG_SCHEDULE_SELECTOR(Member::tick), 0.1f);
    EXPECT_TRUE(m->isScheduled(ENG_SCHEDULE_SELECTOR(Member::tick)));
    int once = 0;
    m->scheduleOnce([&once](float) { ++once; }, 0.2f, "once");
    pump(1.0);
    // Ten intervals of 0.1 s fit in the second; nine is accepted in case the last one falls just
    // past the end.
    EXPECT_GE(m->runs, 9);
    EXPECT_LE(m->runs, 10);
    EXPECT_EQ(once, 1);
    // A one-shot timer takes itself off once it has fired, so its key is no longer found.
    EXPECT_FALSE(m->isScheduled("once"));
    m->unschedule(ENG_SCHEDULE_SELECTOR(Member::tick));
    int runs = m->runs;
    // Long enough for about five more ticks if the timer were still scheduled.
    pump(0.5);
    EXPECT_EQ(m->runs, runs);
}

// ---- protected nodes ----

TEST_F(NodeTest, ProtectedNodeFollowsOwner) {
    Scene* scene = Scene::create();
    runScene(scene);
    Node* owner = Node::create();
    owner->setPosition(100, 0);
    owner->setCascadeOpacityEnabled(true);
    owner->setOpacity(100);
    RecNode* prot = RecNode::create("prot", &log);
    prot->setPosition(5, 5);
    // Added while the owner is off stage, so the log stays empty until the scene takes the owner
    // in.
    owner->addProtectedChild(prot, -1);
    scene->addChild(owner);
    // The protected node is kept out of the ordinary child list, yet transform, opacity and life
    // cycle below treat it as a child: (5, 5) moves by (100, 0) to (105, 5), and 255 x 100 / 255
    // shows as 100.
    EXPECT_EQ(owner->getChildrenCount(), 0u);
    EXPECT_EQ(prot->getParent(), owner);
    EXPECT_VEC2_NEAR(prot->convertToWorldSpace(Vec2::ZERO), 105, 5);
    EXPECT_EQ(prot->getDisplayedOpacity(), 100);
    EXPECT_TRUE(prot->isRunning());
    EXPECT_EQ(log, (Log{"prot:enter", "prot:didFinish"}));

    // Drawn among the children by z: before the owner itself (z -1).
    log.clear();
    owner->addChild(RecNode::create("child", &log), 0);
    // The owner is running, so the new child entered at once; those entries are dropped to leave
    // just the draws.
    log.clear();
    owner->visit(nullptr, Mat4::IDENTITY, 0);
    // The owner is a plain Node and records nothing, so its place between the two shows only in
    // the collected order below.
    EXPECT_EQ(log, (Log{"prot:draw", "child:draw"}));
    std::vector<Node*> order;
    owner->collectDrawOrder(order);
    // Fatal on a mismatch, since the next checks index into the list.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], prot);
    EXPECT_EQ(order[1], owner);

    log.clear();
    owner->removeFromParent();
    // Within each pass the ordinary children come before the protected ones, whatever their z:
    // child is first here although prot is drawn first. removeFromParent also runs the cleanup
    // pass.
    EXPECT_EQ(log, (Log{"child:exitStart", "prot:exitStart", "child:exit", "prot:exit", "child:cleanup",
                        "prot:cleanup"}));
    EXPECT_FALSE(prot->isRunning());
}

}  // namespace

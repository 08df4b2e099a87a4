// QDBase state: defaults, callback flags, saved properties, recursive enable, copy and clone, gray, effects, following.
#include <gtest/gtest.h>

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Shaders.h"
#include "tests/framework/node/TestNode.h"
#include "tests/support/EngineTest.h"
#include "tests/support/gl/GLTestSupport.h"

using eng::Vec2;
using namespace testsupport;

namespace {

// Checks the state a framework node carries outside of touch handling, mostly by setting values,
// running one operation and reading the getters. SetUp puts an empty scene on stage; tests that
// rely on actions, following or world positions add their nodes to it and advance time with pump
// or pumpFrames, while the others work on loose nodes. The recursion tests build a small tree that
// mixes framework nodes with plain engine nodes, because the two kinds are treated differently.
// The gray tests compare program state pointers and need a GL context.
class QDBaseStateTest : public EngineTest {
protected:
    eng::Scene* scene = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        scene = eng::Scene::create();
        runScene(scene);
    }
};

TEST_F(QDBaseStateTest, Defaults) {
    TestNode* n = TestNode::create();
    EXPECT_FLOAT_EQ(n->getUserTag(), -1.0f);
    EXPECT_FLOAT_EQ(n->getSavedScale(), 1.0f);
    EXPECT_EQ(n->getSavedOpacity(), 255);
    EXPECT_TRUE(n->getSavedVisible());
    EXPECT_TRUE(n->getSavedEnabled());
    EXPECT_EQ(n->getDoubleClickSpeed(), 250);
    EXPECT_FLOAT_EQ(n->getZoomMinScale(), 0.5f);
    EXPECT_FLOAT_EQ(n->getZoomMaxScale(), 2.0f);
    EXPECT_EQ(n->getEffectOpacity(), 200);
    EXPECT_EQ(n->getEffectColor(), eng::Color3B::GRAY);
    EXPECT_TRUE(n->getTouchSwallowsTouches());
    EXPECT_TRUE(n->getTouchOneNodeOnce());
    EXPECT_TRUE(n->isAutoRegisterTouchEventListener());
    EXPECT_TRUE(n->isEnabled());
    EXPECT_EQ(n->getTouchId(), -1);
    // The effect a fresh node starts with is not the one this call sets: the opacity goes from 200
    // to 180.
    n->defaultClickMoveEffect();
    EXPECT_EQ(n->getEffectOpacity(), 180);
    n->noClickMoveEffect();
    EXPECT_EQ(n->getEffectColor(), eng::Color3B::WHITE);
    EXPECT_FALSE(n->getEffectColorEnabled());
}

// Going from a node to its QDBase part and back has to land on the same object. A plain engine
// node and a null pointer both convert to null and count as QDInstanceTypeOther, so a caller may
// pass either without testing first.
TEST_F(QDBaseStateTest, CrossCastsAndKinds) {
    TestNode* n = TestNode::create();
    n->instanceType = QDInstanceTypeLayer;
    eng::Node* plain = eng::Node::create();
    EXPECT_EQ(QDBase::convertToQDBase(n), static_cast<QDBase*>(n));
    EXPECT_EQ(QDBase::convertToQDBase(plain), nullptr);
    EXPECT_EQ(QDBase::convertToQDBase(nullptr), nullptr);
    EXPECT_EQ(static_cast<QDBase*>(n)->nodeInstance(), static_cast<eng::Node*>(n));
    EXPECT_EQ(QDBase::nodeQDInstanceType(n), QDInstanceTypeLayer);
    EXPECT_EQ(QDBase::nodeQDInstanceType(plain), QDInstanceTypeOther);
    EXPECT_EQ(QDBase::nodeQDInstanceType(nullptr), QDInstanceTypeOther);
}

TEST_F(QDBaseStateTest, CallbackSettersDriveTheFlags) {
    TestNode* n = TestNode::create();
    // An empty callback is enough, since the flags depend on whether one is set and not on what it
    // does.
    auto fn = [](eng::Node*, QDTouchEvent*) {};
    n->setOnClick(fn);
    EXPECT_TRUE(n->isClickAble());
    n->setOnClick(nullptr);
    EXPECT_FALSE(n->isClickAble());
    n->setOnDoubleClick(fn);
    // Clearing the click callback lowers the flag only when no double click callback is left.
    n->setOnClick(nullptr);
    EXPECT_TRUE(n->isClickAble());  // the double click keeps it

    n->setOnMoveEnded(fn);
    EXPECT_TRUE(n->isMoveAble());
    n->setOnMoveEnded(nullptr);
    EXPECT_FALSE(n->isMoveAble());

    TestNode* z = TestNode::create();
    // This node has no callbacks, so the flag can only come from zooming. Turning zoom off again
    // does not take it back.
    z->setZoomAble(true, false);
    EXPECT_TRUE(z->isClickAble());
    z->setZoomAble(false, false);
    EXPECT_TRUE(z->isClickAble());
}

TEST_F(QDBaseStateTest, SavedProperties) {
    TestNode* n = TestNode::create();
    n->setPosition({10, 20});
    n->setScale(2.0f, 3.0f);
    n->setRotation(30);
    n->setLocalZOrder(4);
    // The saved global z order is a whole number. 2.75 is cut to 2, not rounded to 3, so the
    // restore below gives 2.0 and the fraction is lost.
    n->setGlobalZOrder(2.75f);
    n->setOpacity(90);
    n->saveCurrentProperties();
    EXPECT_EQ(n->getSavedGlobalZOrder(), 2);
    // The properties are moved away from their saved values first; otherwise a restore that did
    // nothing would pass.
    n->setPosition({0, 0});
    n->setScale(1);
    n->setRotation(0);
    n->setGlobalZOrder(0);
    n->setOpacity(255);
    n->restoreSavedPosition();
    n->restoreSavedScale();
    n->restoreSavedRotation();
    n->restoreSavedGlobalZOrder();
    n->restoreSavedOpacity();
    EXPECT_EQ(n->getPosition(), Vec2(10, 20));
    EXPECT_FLOAT_EQ(n->getScaleY(), 3.0f);
    EXPECT_FLOAT_EQ(n->getRotation(), 30);
    EXPECT_FLOAT_EQ(n->getGlobalZOrder(), 2.0f);
    EXPECT_EQ(n->getOpacity(), 90);
}

// The saved position is the (0, 0) a new node has. A restore with a duration leaves the node where
// it is at the time of the call and then moves it over the following frames.
TEST_F(QDBaseStateTest, TimedRestoreRunsAnAction) {
    TestNode* n = TestNode::create();
    scene->addChild(n);
    n->saveCurrentPosition();
    n->setPosition({300, 0});
    n->restoreSavedPosition(0.3f);
    EXPECT_EQ(n->getPosition(), Vec2(300, 0));
    pump(0.15);
    // Half of the 0.3 s has passed, so x should be near 150. The wide bounds allow for frame steps
    // and only show that the node is under way.
    EXPECT_GT(n->getPositionX(), 50);
    EXPECT_LT(n->getPositionX(), 250);
    // 0.15 + 0.2 = 0.35 s is past the duration, so the end position is exact.
    pump(0.2);
    EXPECT_EQ(n->getPosition(), Vec2(0, 0));
}

// A root with a framework child, whose framework child sits below a plain engine node and beside a framework
// grandchild: root -> a -> a1, root -> plain -> p1.
struct Tree {
    TestNode *root, *a, *a1, *p1;
    eng::Node* plain;
    Tree() {
        root = TestNode::create();
        a = TestNode::create();
        a1 = TestNode::create();
        p1 = TestNode::create();
        plain = eng::Node::create();
        root->addChild(a);
        a->addChild(a1);
        root->addChild(plain);
        plain->addChild(p1);
    }
};

// Each row changes a fresh tree through its root, then asks the same question of four nodes; the
// four flags are the expected answers. p1 is false in each row because the walk does not pass
// through the plain node above it. The rows also differ in depth: setSavedEnabled reaches the
// direct child a but not a1, while the recursive calls reach a1 as well.
TEST_F(QDBaseStateTest, RecursiveOperationsGoThroughFrameworkChildrenOnly) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> run;
        // True means that the operation has reached this node.
        std::function<bool(TestNode*)> probe;
        bool root, a, a1, p1;
    } cases[] = {
        {"setEnabled recursive", [](Tree& t) { t.root->setEnabled(false, true); },
         [](TestNode* n) { return !n->isEnabled(); }, true, true, true, false},
        {"setEnabled alone", [](Tree& t) { t.root->setEnabled(false, false); },
         [](TestNode* n) { return !n->isEnabled(); }, true, false, false, false},
        {"setSavedEnabled children", [](Tree& t) { t.root->setSavedEnabled(false, true); },
         [](TestNode* n) { return !n->getSavedEnabled(); }, true, true, false, false},
        {"saveCurrentEnabled recursive",
         [](Tree& t) {
             // p1 is disabled too, so its saved flag staying true shows that the walk did not get
             // there, and not that there was nothing to save.
             for (TestNode* n : {t.root, t.a, t.a1, t.p1}) n->setEnabled(false, false);
             t.root->saveCurrentEnabled(true);
         },
         [](TestNode* n) { return !n->getSavedEnabled(); }, true, true, true, false},
        {"restoreSavedEnabled recursive",
         [](Tree& t) {
             // p1 gets a saved value of false as well. It stays enabled because the restore that
             // starts at the root does not reach it.
             for (TestNode* n : {t.root, t.a, t.a1, t.p1}) n->setSavedEnabled(false, false);
             t.root->restoreSavedEnabled(true);
         },
         [](TestNode* n) { return !n->isEnabled(); }, true, true, true, false},
        {"auto registration recursive", [](Tree& t) { t.root->setAutoRegisterTouchEventListener(false, true); },
         [](TestNode* n) { return !n->isAutoRegisterTouchEventListener(); }, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A tree of its own for each row keeps flags changed by one row out of the next.
        Tree t;
        c.run(t);
        EXPECT_EQ(c.probe(t.root), c.root);
        EXPECT_EQ(c.probe(t.a), c.a);
        EXPECT_EQ(c.probe(t.a1), c.a1);
        EXPECT_EQ(c.probe(t.p1), c.p1);
    }
}

TEST_F(QDBaseStateTest, CopyPropertiesWithAndWithoutTouch) {
    TestNode* src = TestNode::create();
    src->setOnClick([](eng::Node*, QDTouchEvent*) {});
    src->setOnTouchCancelled([](eng::Node*, QDTouchEvent*) {});
    src->setPosition({5, 6});
    src->setScale(2, 3);
    src->setName("item");
    src->setEffectOpacity(10);
    src->setZoomMaxScale(4);
    src->setEnabled(false, false);
    src->setInvisibleTouchAble(true);
    src->setRelativeMove(false);
    src->setUserTag(7);
    src->setCustomizeTouchRect(eng::Rect(1, 2, 3, 4), true);
    src->setSelectedSpriteSuffix("_s");
    src->setIsSelected(true);
    // The same source is copied twice into a new node. Placement, name, enabled state, user tag,
    // touch rectangle and selection arrive both times; the click callback with its flag, the
    // effect opacity and the zoom limit arrive only with copyTouch.
    for (bool copyTouch : {false, true}) {
        SCOPED_TRACE(copyTouch);
        TestNode* dst = TestNode::create();
        QDBase::copyProperties(src, dst, copyTouch);
        EXPECT_EQ(dst->getPosition(), Vec2(5, 6));
        EXPECT_FLOAT_EQ(dst->getScaleY(), 3);
        EXPECT_EQ(dst->getName(), "item");
        EXPECT_FALSE(dst->isEnabled());
        EXPECT_TRUE(dst->isInvisibleTouchAble());
        EXPECT_FALSE(dst->isRelativeMove());
        EXPECT_FLOAT_EQ(dst->getUserTag(), 7);
        EXPECT_TRUE(dst->hasCustomizeTouchRect());
        EXPECT_TRUE(dst->isCustomizeTouchRectInNode());
        EXPECT_STREQ(dst->getSelectedSpriteSuffix(), "_s");
        EXPECT_TRUE(dst->isSelected());
        EXPECT_EQ(dst->isClickAble(), copyTouch);
        EXPECT_EQ(bool(dst->getOnClick()), copyTouch);
        // The cancel callback is set on the source but stays behind even when touch properties are
        // copied.
        EXPECT_FALSE(dst->getOnTouchCancelled());
        // Without copyTouch the target keeps the defaults, 200 here and 2 for the zoom limit
        // below.
        EXPECT_EQ(dst->getEffectOpacity(), copyTouch ? 10 : 200);
        EXPECT_FLOAT_EQ(dst->getZoomMaxScale(), copyTouch ? 4.f : 2.f);
    }
}

// The clone has to look the same on screen under its new parent, so its transform is converted
// into the holder's space. From (300, 40) at scale 1, with a holder at (100, 0) scaled by 2, the
// position becomes (200 / 2, 40 / 2) = (100, 20) and the scale 1 / 2 = 0.5.
TEST_F(QDBaseStateTest, CloneToNode) {
    eng::Node* holder = eng::Node::create();
    holder->setPosition({100, 0});
    holder->setScale(2);
    scene->addChild(holder);
    TestNode* n = TestNode::create();
    n->setPosition({300, 40});
    n->setLocalZOrder(6);
    // The framework child comes along in both cases, with its z order and tag. The sprite below is
    // copied only when the last argument of cloneToNode is true, hence 1 child or 2.
    n->addChild(TestNode::create(), 3, 77);
    n->addChild(eng::Sprite::create(), 1, 78);
    scene->addChild(n, 6);
    struct Case {
        int z, expected;
        bool others;
        size_t children;
    } cases[] = {{-99999, 6, false, 1}, {2, 2, true, 2}};
    for (const Case& c : cases) {
        QDBase* clone = n->cloneToNode(holder, c.z, false, c.others);
        ASSERT_NE(clone, nullptr);
        eng::Node* cn = clone->nodeInstance();
        EXPECT_EQ(cn->getParent(), holder);
        EXPECT_EQ(cn->getLocalZOrder(), c.expected);
        EXPECT_EQ(cn->getPosition(), Vec2(100, 20));
        EXPECT_FLOAT_EQ(cn->getScaleX(), 0.5f);
        EXPECT_EQ(cn->getChildrenCount(), c.children);
        ASSERT_NE(cn->getChildByTag(77), nullptr);
        EXPECT_EQ(cn->getChildByTag(77)->getLocalZOrder(), 3);
    }
}

TEST_F(QDBaseStateTest, GrayRestoresEachNodesOwnProgramState) {
    if (!testgl::sharedContext()) GTEST_SKIP() << "no EGL display";
    TestNode* root = TestNode::create();
    TestNode* child = TestNode::create();
    eng::Sprite* sprite = eng::Sprite::create();
    root->addChild(child);
    root->addChild(sprite);
    eng::ProgramState* own = eng::ProgramState::getOrCreateWithName(eng::programs::POS_COLOR);
    ASSERT_NE(own, nullptr);
    // The child gets a state that differs from the sprite's, so restoring one common default to
    // both would be noticed.
    child->setGLProgramState(own);
    eng::Program* gray = eng::ProgramCache::getInstance()->get(eng::programs::POS_TEX_COLOR_GRAY);

    root->setGrayEnabled(true, true);
    EXPECT_TRUE(child->isGrayEnabled());
    EXPECT_EQ(child->getGLProgram(), gray);
    EXPECT_EQ(sprite->getGLProgram(), gray);
    // Kept to show that a repeated call leaves an already gray node alone. If it saved the current
    // state again, the gray one would be taken for the node's own and turning gray off would bring
    // back gray.
    eng::ProgramState* childGray = child->getGLProgramState();
    root->setGrayEnabled(true, true);  // walks the children again, the node itself unchanged
    EXPECT_EQ(child->getGLProgramState(), childGray);

    root->setGrayEnabled(false, true);
    EXPECT_EQ(child->getGLProgramState(), own);
    // The root had no program state before, and having none is restored as well.
    EXPECT_EQ(root->getGLProgramState(), nullptr);
    EXPECT_EQ(sprite->getGLProgram(), eng::ProgramCache::getInstance()->get(eng::programs::POS_TEX_COLOR_NOMVP));
}

TEST_F(QDBaseStateTest, GrayOffGivesPlainSpritesTheirOwnProgramState) {
    if (!testgl::sharedContext()) GTEST_SKIP() << "no EGL display";
    TestNode* root = TestNode::create();
    eng::Sprite* plain = eng::Sprite::create();
    eng::Sprite* tinted = eng::Sprite::create();
    eng::Sprite* late = eng::Sprite::create();
    root->addChild(plain);
    root->addChild(tinted);
    // This is the state the sprite was created with, while tinted and late are given theirs
    // explicitly.
    eng::ProgramState* plainOwn = plain->getGLProgramState();
    eng::ProgramState* tintedOwn = eng::ProgramState::getOrCreateWithName(eng::programs::POS_TEX_A8_COLOR);
    ASSERT_NE(tintedOwn, nullptr);
    tinted->setGLProgramState(tintedOwn);
    eng::ProgramState* lateOwn = eng::ProgramState::getOrCreateWithName(eng::programs::POS_TEX_COLOR);
    late->setGLProgramState(lateOwn);
    eng::Program* gray = eng::ProgramCache::getInstance()->get(eng::programs::POS_TEX_COLOR_GRAY);

    root->setGrayEnabled(true, true);
    // The late sprite joins a root that is already gray, so the first walk has not seen it.
    root->addChild(late);
    root->setGrayEnabled(true, true);  // the second walk grays the late child and keeps what the others had
    for (eng::Sprite* s : {plain, tinted, late}) EXPECT_EQ(s->getGLProgram(), gray);

    root->setGrayEnabled(false, true);
    EXPECT_EQ(plain->getGLProgramState(), plainOwn);
    EXPECT_EQ(tinted->getGLProgramState(), tintedOwn);
    EXPECT_EQ(late->getGLProgramState(), lateOwn);
    // And again, from the states they have now.
    root->setGrayEnabled(true, true);
    // A second round ends with the same state, so the first restore must not leave an outdated
    // record behind.
    root->setGrayEnabled(false, true);
    EXPECT_EQ(tinted->getGLProgramState(), tintedOwn);
}

// With cascading on, only the node itself takes the new values and the children keep white and
// 255. With it off, the values are written into the direct children, plain and framework alike,
// because nothing else would carry them down.
TEST_F(QDBaseStateTest, ColorAndOpacityWithChildren) {
    for (bool cascade : {true, false}) {
        SCOPED_TRACE(cascade);
        TestNode* n = TestNode::create();
        eng::Node* plain = eng::Node::create();
        eng::Node* grand = eng::Node::create();
        TestNode* fw = TestNode::create();
        n->addChild(plain);
        plain->addChild(grand);
        n->addChild(fw);
        n->setCascadeColorEnabled(cascade);
        n->setCascadeOpacityEnabled(cascade);
        n->setColorAndChildren(eng::Color3B::RED);
        n->setOpacityAndChildren(40);
        EXPECT_EQ(n->getColor(), eng::Color3B::RED);
        EXPECT_EQ(plain->getColor(), cascade ? eng::Color3B::WHITE : eng::Color3B::RED);
        EXPECT_EQ(plain->getOpacity(), cascade ? 255 : 40);
        EXPECT_EQ(grand->getColor(), eng::Color3B::WHITE);  // one level below an engine child only
        EXPECT_EQ(fw->getOpacity(), cascade ? 255 : 40);
    }
}

TEST_F(QDBaseStateTest, PressedLookWithColourOnly) {
    TestNode* n = TestNode::create();
    n->setOpacity(128);
    // With the opacity part of the effect off, pressing changes the colour alone and 128 survives.
    n->setEffectOpacityEnabled(false);
    n->setEffect(true);
    EXPECT_EQ(n->getColor(), eng::Color3B::GRAY);
    EXPECT_EQ(n->getOpacity(), 128);
    n->setIsSelected(false);
    EXPECT_EQ(n->getColor(), eng::Color3B::WHITE);
}

TEST_F(QDBaseStateTest, FadeInAndMoveIn) {
    TestNode* n = TestNode::create();
    n->setVisible(false);
    n->setPosition({100, 300});
    scene->addChild(n);
    // The node starts hidden and must be shown by the action itself. Opacity drops to 0 at the
    // call, before the first frame, so the node does not flash at full opacity.
    n->runActionFadeIn(0.5f, 0, true, 1, false);
    EXPECT_EQ(n->getOpacity(), 0);
    pump(0.6);
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(n->getOpacity(), 255);

    // The offset is added to the present position to get the start, (100, 300) + (0, -200) = (100,
    // 100), and the node ends where it stood before. It is hidden during the 0.1 s delay; delay
    // and move together take 0.5 s, which the 0.55 s below covers.
    n->runActionMoveIn(0.4f, Vec2(0, -200), 0.1f);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(n->getPosition(), Vec2(100, 100));
    pump(0.55);
    EXPECT_TRUE(n->isVisible());
    EXPECT_EQ(n->getPosition(), Vec2(100, 300));
}

TEST_F(QDBaseStateTest, FadeOutOfALayerWithoutCascade) {
    TestNode* layer = TestNode::create();
    layer->instanceType = QDInstanceTypeLayer;
    TestNode* fw = TestNode::create();
    eng::Node* plain = eng::Node::create();
    layer->addChild(fw);
    layer->addChild(plain);
    scene->addChild(layer);
    // A layer passes the fade to its children. The delay of 0.2 s and the fade of 0.3 s end at 0.5
    // s, so the layer is still visible at 0.45 s and hidden at 0.55 s.
    layer->runActionFadeOut(0.3f, 0.2f, true, 0, false);
    pump(0.45);
    EXPECT_TRUE(layer->isVisible());
    pump(0.1);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(layer->getOpacity(), 255);  // the layer itself does not fade
    EXPECT_EQ(fw->getOpacity(), 0);
    EXPECT_TRUE(fw->isVisible());  // depth 0: no hide below
    EXPECT_EQ(plain->getOpacity(), 0);
    // Unlike the framework child, the plain child is hidden once it has faded out.
    EXPECT_FALSE(plain->isVisible());
}

TEST_F(QDBaseStateTest, FollowingAndItsTargetGoing) {
    TestNode* target = TestNode::create();
    target->setPosition({200, 100});
    TestNode* follower = TestNode::create();
    scene->addChild(target);
    scene->addChild(follower);
    follower->followNode(target, Vec2(5, 0));
    pumpFrames(1);
    EXPECT_EQ(follower->getPosition(), Vec2(205, 100));

    // The extra reference keeps the target alive after it leaves the scene, so that leaving the
    // stage and being freed can be checked one after the other.
    target->retain();
    target->removeFromParent();
    target->setPosition({0, 0});
    pumpFrames(1);
    EXPECT_EQ(follower->getPosition(), Vec2(205, 100));  // target off stage: stays
    target->release();  // freed: the follower forgets it
    EXPECT_EQ(follower->getFollowingNode(), nullptr);
    pumpFrames(2);

    // A plain engine target is retained while followed.
    eng::Node* plain = eng::Node::create();
    scene->addChild(plain);
    follower->followNode(plain);
    // Read while the node is being followed, so the count includes the follower's reference, and
    // letting go must lower it by one.
    unsigned held = plain->getReferenceCount();
    follower->followNode(nullptr);
    EXPECT_EQ(plain->getReferenceCount(), held - 1);

    // A destroyed follower stops its update.
    follower->followNode(plain);
    follower->removeFromParent();
    pumpFrames(2);
}

// Setting the same object twice must not add a second reference, since clearing it gives back just
// one and the object would then leak.
TEST_F(QDBaseStateTest, UserRefIsRetained) {
    TestNode* n = TestNode::create();
    eng::Node* obj = eng::Node::create();
    unsigned before = obj->getReferenceCount();
    n->setUserRef(obj);
    EXPECT_EQ(obj->getReferenceCount(), before + 1);
    n->setUserRef(obj);
    EXPECT_EQ(obj->getReferenceCount(), before + 1);
    n->setUserRef(nullptr);
    EXPECT_EQ(obj->getReferenceCount(), before);
}

}  // namespace

// The registry of named sub-nodes: lookups, typed getters, changes, and nodes that go away.
#include <gtest/gtest.h>

#include <string>

#include "engine/nodes/Label.h"
#include "engine/nodes/Node.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "tests/framework/layout/LayoutFixture.h"

using eng::Node;
using ltest::layoutText;

namespace {

// Builds one small layout from JSON text for each test and checks the list of named nodes that the
// layout keeps beside its child tree. The list runs in document order and may hold the same key
// twice, as "sp" does here. The tests change the list through the layout and then read both list
// and tree, because an entry and a child can come and go separately. SetUp takes a reference to
// the layout, and TearDown gives it back.
class LayoutRegistryTest : public ltest::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before anything is built on it.
        if (HasFatalFailure()) return;
        layout = buildText("reg.json", layoutText(R"(
            {"ctype":"SpriteObjectData","Name":"sp","Position":{"X":10,"Y":20},"Tag":5},
            {"ctype":"TextObjectData","Name":"lbl"},
            {"ctype":"PanelObjectData","Name":"ly","Children":[{"ctype":"SpriteObjectData","Name":"sp"}]},
            {"ctype":"ImageViewObjectData","Name":"iv"})"));
        ASSERT_NE(layout, nullptr);
        // One test empties the autorelease pool itself, so the fixture holds its own reference to
        // keep the layout valid until TearDown.
        layout->retain();
    }
    void TearDown() override {
        // The pointer is still null when SetUp stopped early, and in that case there is no
        // reference to give back.
        if (layout) layout->release();
        LayoutTest::TearDown();
    }
    QDLayerJson* layout = nullptr;
};

}  // namespace

TEST_F(LayoutRegistryTest, LookupsTakeTheFirstMatchInDocumentOrder) {
    // A parent comes before its children, and these before its next sibling: sp 0, lbl 1, ly 2,
    // the sp inside ly 3, iv 4.
    ASSERT_EQ(layout->getSubNodeCount(), 5);
    EXPECT_EQ(layout->getSubNodeIndexByKey("sp"), 0);
    EXPECT_EQ(layout->getSubNodeIndexByKey("SP"), -1) << "case-sensitive";
    EXPECT_EQ(layout->getSubNodeIndexByKey("s"), -1) << "whole string";
    EXPECT_EQ(layout->getSubNode("sp")->getParent(), layout);
    Node* inner = layout->getSubNodeByIndex(3);
    EXPECT_EQ(inner->getParent(), layout->getSubNode("ly"));
    // The search by node compares the node, not the key, so it also finds the second "sp", which a
    // lookup by key does not reach.
    EXPECT_STREQ(layout->getSubKeyByNode(inner), "sp");
    EXPECT_STREQ(layout->getSubKeyByIndex(4), "iv");
    EXPECT_EQ(layout->getSubKeyByNode(layout), nullptr) << "the layout itself is never registered";
    EXPECT_EQ(layout->getSubNodeByIndex(-1), nullptr);
    EXPECT_EQ(layout->getSubNodeByIndex(layout->getSubNodeCount()), nullptr);
    EXPECT_EQ(layout->getSubNode("nothing"), nullptr);
}

// The table gives, for each key, which getters must return a node. The label has no QDBase part,
// so its base column is false, while the image view passes as a sprite too. An unregistered key
// gives null from each getter.
TEST_F(LayoutRegistryTest, TypedGettersAreCheckedCasts) {
    const struct {
        const char* key;
        bool sprite, imageView, layer, label, base;
    } cases[] = {
        {"sp", true, false, false, false, true},        {"lbl", false, false, false, true, false},
        {"ly", false, false, true, false, true},        {"iv", true, true, false, false, true},
        {"nothing", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(layout->getSubSprite(c.key) != nullptr, c.sprite);
        EXPECT_EQ(layout->getSubImageView(c.key) != nullptr, c.imageView);
        EXPECT_EQ(layout->getSubLayer(c.key) != nullptr, c.layer);
        EXPECT_EQ(layout->getSubLabel(c.key) != nullptr, c.label);
        EXPECT_EQ(layout->getSubBase(c.key) != nullptr, c.base);
        // No entry has one of these five types, so a node of another type must come back as null,
        // not as a wrongly cast pointer.
        EXPECT_EQ(layout->getSubButton(c.key), nullptr);
        EXPECT_EQ(layout->getSubSkeleton(c.key), nullptr);
        EXPECT_EQ(layout->getSubParticle(c.key), nullptr);
        EXPECT_EQ(layout->getSubLayerJson(c.key), nullptr);
        EXPECT_EQ(layout->getSubTMXTiledMap(c.key), nullptr);
    }
}

TEST_F(LayoutRegistryTest, AddSetAndRemoveLeaveTheTreeAloneExceptRemove) {
    QDSprite* extra = QDSprite::create();
    layout->addSubNode("sp", extra);
    // The five built entries keep their indexes and the new one goes to index 5, even though its
    // key is already in use.
    EXPECT_EQ(layout->getSubNodeCount(), 6);
    EXPECT_NE(layout->getSubNode("sp"), extra) << "appended after the first match";
    EXPECT_EQ(extra->getParent(), nullptr);
    QDSprite* other = QDSprite::create();
    Node* third = layout->getSubNodeByIndex(3);
    // Setting a key that exists swaps the node in its first entry, index 0 here. Index 3 has the
    // same key and is read before and after to show that it stays.
    layout->setSubNode("sp", other);
    EXPECT_EQ(layout->getSubNode("sp"), other);
    EXPECT_EQ(layout->getSubNodeByIndex(3), third) << "only the first entry changes";
    // Setting an unknown key appends, so the count goes from 6 to 7. The same sprite is now
    // registered twice, under "sp" and "fresh".
    layout->setSubNode("fresh", extra);
    EXPECT_EQ(layout->getSubNodeIndexByKey("fresh"), 6);

    Node* label = layout->getSubNode("lbl");
    layout->removeSubNode("lbl", true);
    EXPECT_EQ(layout->getSubNode("lbl"), nullptr);
    // Removing works on both sides: the layout's four children become three and the seven entries
    // six. The first sprite still counts as a child, since setSubNode changed only its entry.
    EXPECT_EQ(layout->getChildrenCount(), 3);
    EXPECT_EQ(layout->getSubNodeCount(), 6);
    (void)label;
    layout->removeSubNode("nothing", true);
    EXPECT_EQ(layout->getSubNodeCount(), 6);
}

// Runs the same replacement without and with copying. Name, tag and z order pass to the new node
// both times; position, scale, rotation, opacity and colour do so only when copying.
TEST_F(LayoutRegistryTest, ReplaceTakesThePlaceWithOrWithoutTheProperties) {
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copying" : "not copying");
        QDLayerJson* l = buildText(copy ? "r1.json" : "r0.json", layoutText(R"(
            {"ctype":"SpriteObjectData","Name":"old","Position":{"X":10,"Y":20},"Tag":5,
             "Scale":{"ScaleX":2,"ScaleY":3},"Rotation":30,"Alpha":100,"CColor":{"R":1,"G":2,"B":3}})"));
        ASSERT_NE(l, nullptr);
        Node* old = l->getSubNode("old");
        QDSprite* fresh = QDSprite::create();
        // A position unlike both the default and the old node's (10, 20) shows whether the new
        // node kept its own.
        fresh->setPosition(1, 1);
        Node* elsewhere = Node::create();
        elsewhere->addChild(fresh);
        l->replaceSubNode("old", fresh, copy);
        EXPECT_EQ(l->getSubNode("old"), fresh);
        EXPECT_EQ(fresh->getParent(), l);
        EXPECT_EQ(elsewhere->getChildrenCount(), 0) << "the new node left its old parent";
        EXPECT_EQ(old->getParent(), nullptr);
        EXPECT_EQ(fresh->getName(), "old");
        EXPECT_EQ(fresh->getTag(), 5);
        EXPECT_EQ(fresh->getLocalZOrder(), 10);
        EXPECT_EQ(fresh->getPosition(), copy ? eng::Vec2(10, 20) : eng::Vec2(1, 1));
        // The uniform scale is what is copied: the old X scale on both axes.
        EXPECT_FLOAT_EQ(fresh->getScaleX(), copy ? 2 : 1);
        EXPECT_FLOAT_EQ(fresh->getScaleY(), copy ? 2 : 1);
        EXPECT_FLOAT_EQ(fresh->getRotation(), copy ? 30 : 0);
        EXPECT_EQ(fresh->getOpacity(), copy ? 100 : 255);
        EXPECT_EQ(fresh->getColor(), copy ? eng::Color3B(1, 2, 3) : eng::Color3B::WHITE);
    }
}

// The replaced node has no parent, so there is no place in a tree to take over. The new node
// therefore stays under its own parent, and only the entry points to it.
TEST_F(LayoutRegistryTest, ReplacingANodeOutsideTheTreeOnlyChangesTheRegistry) {
    QDSprite* loose = QDSprite::create();
    layout->addSubNode("loose", loose);
    QDSprite* fresh = QDSprite::create();
    Node* home = Node::create();
    home->addChild(fresh);
    layout->replaceSubNode("loose", fresh, true);
    EXPECT_EQ(layout->getSubNode("loose"), fresh);
    EXPECT_EQ(fresh->getParent(), home);
    // With an unknown key there is nothing to replace, and the node passed in is not moved either.
    layout->replaceSubNode("nothing", fresh, true);
    EXPECT_EQ(fresh->getParent(), home);
}

TEST_F(LayoutRegistryTest, NodesDestroyedElsewhereAreNeverReadThroughTheRegistry) {
    // A framework node is watched: once destroyed its entry gives null.
    Node* sprite = layout->getSubNode("sp");
    sprite->removeFromParent();
    // Leaving the parent drops the tree's reference, and emptying the pool drops those still
    // waiting there. The registry holds none for this sprite, so it is destroyed here.
    eng::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(layout->getSubNode("sp"), nullptr);
    // The entry outlives its node: it still counts and keeps its index, but gives null.
    EXPECT_EQ(layout->getSubNodeCount(), 5);
    EXPECT_EQ(layout->getSubBase("sp"), nullptr);
    layout->replaceSubNode("sp", QDSprite::create(), true);
    // The key is enough to remove an entry whose node is gone, which brings the count from 5 to 4.
    layout->removeSubNode("sp", true);
    EXPECT_EQ(layout->getSubNodeCount(), 4);
    // An engine node is retained while registered.
    eng::Label* label = layout->getSubLabel("lbl");
    // The tree's reference goes here, so the one held by the registry is what keeps the label
    // pointer valid for the checks below.
    label->removeFromParent();
    EXPECT_EQ(layout->getSubLabel("lbl"), label);
    EXPECT_GE(label->getReferenceCount(), 1u);
}

TEST_F(LayoutRegistryTest, SetSubNodeOnClick) {
    EXPECT_EQ(layout->setSubNodeOnClick("lbl", nullptr, 0, 0, true), nullptr) << "no framework node";
    EXPECT_EQ(layout->setSubNodeOnClick("nothing", nullptr, 0, 0, true), nullptr);
    int clicks = 0;
    // Effect 0 switches the click effect off, 1 switches it on and 2 leaves it as it was. That is
    // why 2 is tried from both starting states.
    const struct {
        int effect;
        bool before, after;
    } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {2, false, false}};
    for (const auto& c : cases) {
        QDBase* b = layout->getSubBase("sp");
        if (c.before)
            b->defaultClickMoveEffect();
        else
            b->noClickMoveEffect();
        // The last two arguments are the touch priority, 3, and whether touches are swallowed,
        // false. The call returns the node it changed.
        QDBase* r = layout->setSubNodeOnClick(
            "sp", [&](Node*, QDTouchEvent*) { ++clicks; }, c.effect, 3, false);
        ASSERT_EQ(r, b);
        EXPECT_EQ(b->getClickEffect(), c.after) << c.effect;
        EXPECT_FALSE(b->getTouchSwallowsTouches());
        EXPECT_EQ(b->getTouchPriority(), 3);
        ASSERT_TRUE(static_cast<bool>(b->getOnClick()));
    }
}

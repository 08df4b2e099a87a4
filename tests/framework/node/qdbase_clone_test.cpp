// QDBase clone support: the plain engine children that cloneSubNodes copies, and those it leaves out.
#include <gtest/gtest.h>

#include <vector>

#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Texture2D.h"
#include "tests/framework/node/TestNode.h"
#include "tests/support/EngineTest.h"
#include "tests/support/gl/GLTestSupport.h"

using eng::Rect;
using eng::Size;
using eng::Vec2;
using namespace testsupport;

namespace {

// Puts five engine nodes under one root, clones the root twice and compares the children of the
// copies with the originals. SetUp uploads one small texture that the sprite and the nine-slice
// share, and skips the test when there is no GL context, so the test body can rely on having a
// texture. The copied children are looked up by tag, which keeps the comparison independent of
// their order; the tags therefore have to differ.
class CloneSubNodesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (!testgl::sharedContext()) GTEST_SKIP() << "no EGL display";
        // 16 x 8 pixels of 4 bytes make 512 bytes, the size RGBA8888 needs for the dimensions
        // passed below.
        std::vector<uint8_t> pixels(16 * 8 * 4, 255);
        texture = eng::Texture2D::create();
        ASSERT_TRUE(texture->initWithData(pixels.data(), pixels.size(), eng::Texture2D::PixelFormat::RGBA8888, 16, 8));
    }
    eng::Texture2D* texture = nullptr;
};

// The transform every copy takes from its original.
void placeLikeAChild(eng::Node* n) {
    // The two axes get different values, so a copy that swaps x and y, or takes one value for
    // both, fails the comparison.
    n->setPosition({11, 12});
    n->setScaleX(1.5f);
    n->setScaleY(0.5f);
    n->setRotationSkewX(10);
    n->setRotationSkewY(20);
    n->setAnchorPoint({0.25f, 0.75f});
    n->setVisible(false);
}

TEST_F(CloneSubNodesTest, EngineKindsAreCopiedWithTheirContentOnlyWhenAsked) {
    TestNode* root = TestNode::create();

    // The rectangle covers x 4 to 12 of the 16 pixel wide texture, so a copy made from the texture
    // alone would show the wrong part.
    eng::Sprite* sprite = eng::Sprite::createWithTexture(texture, Rect(4, 0, 8, 8));
    sprite->setBlendFunc(eng::BlendFunc::ADDITIVE);
    eng::GradientLayer* gradient = eng::GradientLayer::create(eng::Color4B(255, 0, 0, 100), eng::Color4B(0, 0, 255, 50),
                                                              Vec2(1, 0));
    gradient->setContentSize(Size(30, 40));
    eng::ColorLayer* colour = eng::ColorLayer::create(eng::Color4B(0, 255, 0, 120), 50, 60);
    eng::NineSlice* slice = eng::NineSlice::create();
    // The insets leave a border of 2 on each side: 2 + 12 + 2 = 16 across and 2 + 4 + 2 = 8 down.
    slice->init(eng::Sprite::createWithTexture(texture), Rect(0, 0, 16, 8), false, Rect(2, 2, 12, 4));
    slice->setScale9Enabled(false);
    slice->setContentSize(Size(70, 20));
    eng::Label* label = eng::Label::create();

    struct Child {
        eng::Node* node;
        int tag;
        // addChild takes z before tag, the reverse of the order here.
        int z;
    } children[] = {{sprite, 1, 3}, {gradient, 2, -1}, {colour, 3, 0}, {slice, 4, 5}, {label, 5, 2}};
    for (const Child& c : children) {
        placeLikeAChild(c.node);
        root->addChild(c.node, c.z, c.tag);
    }

    // Without cloneOtherChildren no plain child comes along.
    QDBase* bare = root->clone(false, false);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->nodeInstance()->getChildrenCount(), 0u);

    eng::Node* copy = root->clone(false, true)->nodeInstance();
    EXPECT_EQ(copy->getChildByTag(5), nullptr);  // labels are not copied
    for (const Child& c : children) {
        // The label is in the table so that it gets added to the root, but it has no copy to
        // compare.
        if (c.node == label) continue;
        SCOPED_TRACE(c.tag);
        eng::Node* n = copy->getChildByTag(c.tag);
        ASSERT_NE(n, nullptr);
        EXPECT_NE(n, c.node);
        EXPECT_EQ(n->getLocalZOrder(), c.z);
        EXPECT_EQ(n->getPosition(), Vec2(11, 12));
        EXPECT_FLOAT_EQ(n->getScaleX(), 1.5f);
        EXPECT_FLOAT_EQ(n->getScaleY(), 0.5f);
        EXPECT_FLOAT_EQ(n->getRotationSkewX(), 10);
        EXPECT_FLOAT_EQ(n->getRotationSkewY(), 20);
        EXPECT_EQ(n->getAnchorPoint(), Vec2(0.25f, 0.75f));
        EXPECT_FALSE(n->isVisible());
    }

    auto* s = dynamic_cast<eng::Sprite*>(copy->getChildByTag(1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(), texture);
    EXPECT_EQ(s->getTextureRect(), Rect(4, 0, 8, 8));
    EXPECT_EQ(s->getBlendFunc(), eng::BlendFunc::ADDITIVE);

    auto* g = dynamic_cast<eng::GradientLayer*>(copy->getChildByTag(2));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getContentSize(), Size(30, 40));
    EXPECT_EQ(g->getStartColor(), eng::Color3B(255, 0, 0));
    EXPECT_EQ(g->getEndColor(), eng::Color3B(0, 0, 255));
    EXPECT_EQ(g->getStartOpacity(), 100);
    EXPECT_EQ(g->getEndOpacity(), 50);
    EXPECT_EQ(g->getVector(), Vec2(1, 0));

    auto* l = dynamic_cast<eng::ColorLayer*>(copy->getChildByTag(3));
    ASSERT_NE(l, nullptr);
    // The cast to ColorLayer alone would not rule out a derived type, so this second cast shows
    // that the plain layer did not come back as a gradient.
    EXPECT_EQ(dynamic_cast<eng::GradientLayer*>(l), nullptr);
    EXPECT_EQ(l->getContentSize(), Size(50, 60));
    EXPECT_EQ(l->getColor(), eng::Color3B(0, 255, 0));
    EXPECT_EQ(l->getOpacity(), 120);

    auto* n = dynamic_cast<eng::NineSlice*>(copy->getChildByTag(4));
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->getSprite(), nullptr);
    // The copy has an inner sprite of its own while both draw from the same texture.
    EXPECT_NE(n->getSprite(), slice->getSprite());
    EXPECT_EQ(n->getTexture(), texture);
    EXPECT_EQ(n->getOriginalSize(), Size(16, 8));
    EXPECT_EQ(n->getCapInsets(), Rect(2, 2, 12, 4));
    EXPECT_FALSE(n->isScale9Enabled());
    EXPECT_EQ(n->getContentSize(), Size(70, 20));
}

}  // namespace

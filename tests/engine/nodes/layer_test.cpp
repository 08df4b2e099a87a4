// Colour and gradient layers, the fade transition's colour layer, and nested scissor clipping from nodes.
#include <GLES2/gl2.h>

#include <algorithm>

#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/render/RenderCommand.h"
#include "engine/render/Renderer.h"
#include "tests/engine/nodes/NodesFixture.h"
#include "tests/support/EngineTest.h"

using namespace eng;
using ntest::near;
using ntest::px;
using ntest::str;

namespace {

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255);

using LayerTest = ntest::NodesTest;

TEST_F(LayerTest, ColorLayerFillsItsSizeFromTheOrigin) {
    ColorLayer* full = ColorLayer::create(Color4B(0, 0, 255, 255));
    EXPECT_EQ(full->getContentSize(), Size(ntest::W, ntest::H));
    EXPECT_TRUE(full->isIgnoreAnchorPointForPosition());
    drawNode(full);
    EXPECT_EQ(px(0, 0), BLUE);
    EXPECT_EQ(px(127, 127), BLUE);

    ColorLayer* part = ColorLayer::create(Color4B(255, 0, 0, 255), 20, 10);
    part->setPosition(30, 40);
    drawNode(part);
    EXPECT_EQ(px(31, 41), RED);
    EXPECT_EQ(px(49, 49), RED);
    EXPECT_EQ(px(51, 45), BLACK);
    EXPECT_EQ(px(40, 51), BLACK);
    part->changeWidth(40);
    drawNode(part);
    EXPECT_EQ(px(65, 45), RED);
}

TEST_F(LayerTest, OpacityComesFromTheColourAlphaAndBlendsStraight) {
    ColorLayer* l = ColorLayer::create(Color4B(255, 0, 0, 128), 10, 10);
    EXPECT_EQ(l->getOpacity(), 128);
    EXPECT_EQ(l->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(l->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    drawNode(l);
    EXPECT_TRUE(near(px(5, 5), Color4B(128, 0, 0, 191))) << str(px(5, 5));
    l->setBlendFunc(BlendFunc::DISABLE);
    drawNode(l);
    EXPECT_TRUE(near(px(5, 5), Color4B(255, 0, 0, 128))) << str(px(5, 5));
}

TEST_F(LayerTest, GradientRunsAlongItsVector) {
    struct Case {
        Vec2 vector;
        // pixels near the start and end sides
        int sx, sy, ex, ey;
    } cases[] = {
        {Vec2(0, -1), 64, 126, 64, 1},  // default: start on top
        {Vec2(1, 0), 1, 64, 126, 64},   // start on the left
        {Vec2(0, 1), 64, 1, 64, 126},
    };
    for (const Case& c : cases) {
        GradientLayer* g = GradientLayer::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), c.vector);
        ASSERT_NE(g, nullptr);
        EXPECT_NE(dynamic_cast<ColorLayer*>(g), nullptr);
        EXPECT_EQ(g->getStartColor(), Color3B(255, 0, 0));
        EXPECT_EQ(g->getEndColor(), Color3B(0, 0, 255));
        EXPECT_EQ(g->getVector(), c.vector);
        drawNode(g);
        Color4B s = px(c.sx, c.sy), e = px(c.ex, c.ey), mid = px(64, 64);
        EXPECT_GT(s.r, 245) << str(s);
        EXPECT_LT(s.b, 10) << str(s);
        EXPECT_GT(e.b, 245) << str(e);
        EXPECT_NEAR(mid.r, 128, 4) << str(mid);
    }
    GradientLayer* d = GradientLayer::create(Color4B::WHITE, Color4B::BLACK);
    EXPECT_EQ(d->getVector(), Vec2(0, -1));
}

TEST_F(LayerTest, GradientOpacitiesFadeEachEnd) {
    GradientLayer* g = GradientLayer::create(Color4B(255, 255, 255, 255), Color4B(255, 255, 255, 0));
    EXPECT_EQ(g->getStartOpacity(), 255);
    EXPECT_EQ(g->getEndOpacity(), 0);
    drawNode(g);
    EXPECT_GT(px(64, 126).r, 245);
    EXPECT_LT(px(64, 1).r, 10);
}

// The fade's colour layer, drawn through the director over the shown scene.
class FadeTest : public ntest::NodesTest {
protected:
    Scene* coloured(const Color4B& c) {
        Scene* s = Scene::create();
        s->addChild(ColorLayer::create(c));
        return s;
    }
};

TEST_F(FadeTest, FadesThroughTheColourAndHandsOver) {
    Director* d = Director::getInstance();
    d->runWithScene(coloured(RED));
    testsupport::pumpFrames(1);
    EXPECT_EQ(px(64, 64), RED);
    auto* t = FadeTransition::create(1.0f, coloured(GREEN), Color3B(0, 0, 255));
    ASSERT_NE(t->getFadeLayer(), nullptr);
    d->replaceScene(t);
    struct Step {
        double at;         // seconds after the change
        Color4B expected;  // red fading to blue, then blue to green
    } steps[] = {{0.25, Color4B(128, 0, 127, 191)},
                 {0.75, Color4B(0, 128, 127, 191)}};  // alpha blends straight too
    double now = 0;
    for (const Step& s : steps) {
        testsupport::pump(s.at - now);
        now = s.at;
        EXPECT_TRUE(near(px(64, 64), s.expected, 12)) << s.at << ": " << str(px(64, 64));
    }
    testsupport::pump(0.4);
    EXPECT_EQ(px(64, 64), GREEN);
    EXPECT_FALSE(d->isInTransition());
}

// A node that clips its children to a rectangle of its own space with the scissor box, nested the way a
// clipped layer does it: intersect with the box already set, restore it afterwards.
class ClipNode : public Node {
public:
    static ClipNode* create(const Rect& r) {
        auto* n = new ClipNode();
        n->_clip = r;
        n->autorelease();
        return n;
    }
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t flags) override {
        Mat4 mv = parentTransform * getNodeToParentTransform();
        CustomCommand before;
        before.init(_globalZOrder, mv, [this](const Mat4& m) {
            _wasOn = glIsEnabled(GL_SCISSOR_TEST);
            glGetIntegerv(GL_SCISSOR_BOX, _saved);
            Rect r = rectApply(_clip, m);
            int x0 = int(r.getMinX()), y0 = int(r.getMinY()), x1 = int(r.getMaxX()), y1 = int(r.getMaxY());
            if (_wasOn) {
                x0 = std::max(x0, _saved[0]);
                y0 = std::max(y0, _saved[1]);
                x1 = std::min(x1, _saved[0] + _saved[2]);
                y1 = std::min(y1, _saved[1] + _saved[3]);
            }
            glEnable(GL_SCISSOR_TEST);
            glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
        });
        renderer->addCommand(before);
        Node::visit(renderer, parentTransform, flags);
        CustomCommand after;
        after.init(_globalZOrder, mv, [this](const Mat4&) {
            if (_wasOn)
                glScissor(_saved[0], _saved[1], _saved[2], _saved[3]);
            else
                glDisable(GL_SCISSOR_TEST);
        });
        renderer->addCommand(after);
    }

private:
    Rect _clip;
    GLboolean _wasOn = GL_FALSE;
    GLint _saved[4] = {};
};

TEST_F(LayerTest, NestedScissorClipsToTheIntersectionAndRestoresTheOuterBox) {
    Node* root = Node::create();
    ClipNode* outer = ClipNode::create(Rect(10, 10, 50, 50));
    root->addChild(outer);
    // Inside the outer box: the inner layer is clipped to it.
    ClipNode* inner = ClipNode::create(Rect(100, 100, 20, 20));  // entirely outside the outer box
    outer->addChild(inner);
    inner->addChild(ColorLayer::create(GREEN));
    // Drawn after the inner clip ends: must see the outer box again, not the inner one.
    ColorLayer* after = ColorLayer::create(RED);
    outer->addChild(after);
    // Outside both, after the outer clip: unclipped.
    ColorLayer* corner = ColorLayer::create(BLUE, 5, 5);
    corner->setPosition(120, 0);
    root->addChild(corner);

    drawNode(root);
    EXPECT_EQ(px(110, 110), BLACK) << "the inner box lies outside the outer one";
    EXPECT_EQ(px(30, 30), RED) << "the outer box is back after the inner one";
    EXPECT_EQ(px(5, 5), BLACK);
    EXPECT_EQ(px(70, 30), BLACK);
    EXPECT_EQ(px(122, 2), BLUE) << "scissor off after the outer one";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

}  // namespace

// Colour kinds batched with the vertices transformed on the CPU: order by z against textured nodes, pixels
// under rotated and scaled parents, programs with uniforms of their own, and the reused model-view.
#include <GLES2/gl2.h>

#include <vector>

#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/DrawNode.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Program.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "tests/engine/nodes/NodesFixture.h"

using namespace eng;
using ntest::near;
using ntest::px;
using ntest::str;

namespace {

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255),
    WHITE(255, 255, 255, 255);

class BatchingTest : public ntest::NodesTest {
protected:
    Renderer* r() { return Renderer::getInstance(); }
    unsigned drawCounted(Node* n) {
        r()->resetStats();
        drawNode(n);
        return r()->getDrawCalls();
    }
    ColorLayer* layer(Node* parent, const Color4B& c, float x, float y, float w, float h) {
        ColorLayer* l = ColorLayer::create(c, w, h);
        l->setPosition(x, y);
        parent->addChild(l);
        return l;
    }
    std::vector<Color4B> frame() {
        std::vector<Color4B> out(size_t(ntest::W) * ntest::H);
        glReadPixels(0, 0, ntest::W, ntest::H, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

TEST_F(BatchingTest, ColourAndTextureCommandsKeepTheirOrderByZ) {
    Node* root = Node::create();
    // Added out of order: the local z decides, and a global z above 0 comes last over the frame.
    ColorLayer* top = layer(root, BLUE, 30, 30, 40, 40);
    top->setLocalZOrder(2);
    Sprite* s = Sprite::create(asset("green.png", ntest::Picture(40, 40, GREEN)));
    ASSERT_NE(s, nullptr);
    s->setAnchorPoint(Vec2(0, 0));
    s->setPosition(10, 10);
    root->addChild(s, 1);
    layer(root, RED, 0, 0, 40, 40)->setLocalZOrder(0);
    ColorLayer* over = layer(root, WHITE, 60, 60, 20, 20);
    over->setLocalZOrder(-1);
    over->setGlobalZOrder(1);
    ColorLayer* under = layer(root, RED, 90, 90, 30, 30);
    under->setLocalZOrder(5);
    under->setGlobalZOrder(-1);
    ColorLayer* beside = layer(root, BLUE, 100, 0, 20, 20);  // z 0 after the sprite: merges with the blue one
    beside->setLocalZOrder(3);
    Sprite* last = Sprite::create(asset("green.png", ntest::Picture(40, 40, GREEN)));
    last->setAnchorPoint(Vec2(0, 0));
    last->setPosition(100, 100);
    root->addChild(last, 4);

    // Drawn: under (global z -1) | red, sprite, blue + beside, last sprite | over (global z 1).
    EXPECT_EQ(drawCounted(root), 5u);
    EXPECT_EQ(px(5, 5), RED);
    EXPECT_EQ(px(15, 15), GREEN) << "the sprite over the red layer";
    EXPECT_EQ(px(45, 45), BLUE) << "the blue layer over the sprite";
    EXPECT_EQ(px(65, 65), WHITE) << "global z 1 over everything";
    EXPECT_EQ(px(95, 95), RED) << "global z -1 before everything";
    EXPECT_EQ(px(105, 105), GREEN) << "the last sprite over the global z -1 layer";
    EXPECT_EQ(px(110, 10), BLUE);
}

TEST_F(BatchingTest, ColourKindsUnderRotatedScaledParentsMergeAndLandRight) {
    Node* root = Node::create();
    // Rotated 90 degrees clockwise and scaled 2: local (x, y) lands at (40 + 2y, 100 - 2x).
    Node* turned = Node::create();
    turned->setPosition(40, 100);
    turned->setRotation(90);
    turned->setScale(2);
    root->addChild(turned);
    layer(turned, RED, 0, 0, 10, 5);       // x [40, 50], y [80, 100]
    layer(turned, GREEN, 20, 10, 10, 10);  // x [60, 80], y [40, 60]
    DrawNode* d = DrawNode::create();
    d->drawSolidRect(Vec2(0, 0), Vec2(5, 5), Color4F(0, 0, 1, 1));
    d->setPosition(0, -10);  // x [20, 30], y [90, 100]
    turned->addChild(d);
    // A second parent scaled 3 by 1.5: x [90, 120], y [20, 35].
    Node* wide = Node::create();
    wide->setPosition(90, 20);
    wide->setScale(3, 1.5f);
    root->addChild(wide);
    layer(wide, WHITE, 0, 0, 10, 10);

    EXPECT_EQ(drawCounted(root), 1u) << "one program and blend: one draw whatever the model-views";
    struct Probe {
        int x, y;
        Color4B c;
    };
    const Probe probes[] = {
        {41, 81, RED},    {49, 99, RED},    {51, 90, BLACK},  {45, 101, BLACK}, {45, 79, BLACK},
        {61, 41, GREEN},  {79, 59, GREEN},  {81, 50, BLACK},  {70, 61, BLACK},  {21, 91, BLUE},
        {29, 99, BLUE},   {31, 95, BLACK},  {25, 101, BLACK}, {19, 95, BLACK},  {91, 21, WHITE},
        {119, 34, WHITE}, {121, 28, BLACK}, {100, 36, BLACK},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(px(p.x, p.y), p.c) << p.x << "," << p.y << " " << str(px(p.x, p.y));

    // The same picture as the shader transforming each layer (the model-view program, one draw each).
    std::vector<Color4B> merged = frame();
    ProgramState* mvp = ProgramState::getOrCreateWithName(programs::POS_COLOR);
    ASSERT_NE(mvp, nullptr);
    for (Node* parent : {turned, wide})
        for (Node* c : parent->getChildren()) c->setGLProgramState(mvp);
    EXPECT_EQ(drawCounted(root), 4u);
    std::vector<Color4B> apart = frame();
    size_t differ = 0;
    for (size_t i = 0; i < merged.size(); ++i) differ += !near(merged[i], apart[i], 0);
    EXPECT_EQ(differ, 0u);
}

TEST_F(BatchingTest, ColourKindsDefaultToTheColourProgramWithoutModelView) {
    Program* p = ProgramCache::getInstance()->get(programs::POS_COLOR_NOMVP);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->usesModelView());
    EXPECT_NE(p->getUniformLocation("u_PMatrix"), -1);
    Node* root = Node::create();
    ColorLayer* l = layer(root, RED, 0, 0, 10, 10);
    GradientLayer* g = GradientLayer::create(RED, BLUE);
    DrawNode* d = DrawNode::create();
    d->drawDot(Vec2(5, 5), 3, Color4F(1, 0, 0, 1));
    root->addChild(g);
    root->addChild(d);
    drawNode(root);
    for (Node* n : {static_cast<Node*>(l), static_cast<Node*>(g), static_cast<Node*>(d)})
        EXPECT_EQ(n->getGLProgram(), p);
}

TEST_F(BatchingTest, ProgramsWithUniformsOfTheirOwnMergeOnlyWhenEqual) {
    const char* fs =
        "#ifdef GL_ES\nprecision mediump float;\n#endif\nvarying vec4 v_color; uniform float u_gain;"
        " void main() { gl_FragColor = v_color * u_gain; }";
    Program* p = Program::create(shaders::positionColorNoMvpVert, fs);
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* name;
        float gainA, gainB;
        unsigned draws;
        Color4B b;
    };
    const Case cases[] = {
        {"equal uniforms", 1.f, 1.f, 1, RED},
        {"different uniforms", 1.f, 0.5f, 2, Color4B(128, 0, 0, 128)},
    };
    for (const Case& c : cases) {
        Node* root = Node::create();
        ColorLayer* a = layer(root, RED, 0, 0, 20, 20);
        ColorLayer* b = layer(root, RED, 40, 0, 20, 20);
        for (ColorLayer* l : {a, b}) l->setBlendFunc(BlendFunc::DISABLE);
        ProgramState* sa = ProgramState::create(p);
        ProgramState* sb = ProgramState::create(p);
        sa->setUniformFloat("u_gain", c.gainA);
        sb->setUniformFloat("u_gain", c.gainB);
        a->setGLProgramState(sa);
        b->setGLProgramState(sb);
        EXPECT_EQ(drawCounted(root), c.draws) << c.name;
        EXPECT_EQ(px(10, 10), RED) << c.name;
        EXPECT_TRUE(near(px(50, 10), c.b)) << c.name << " " << str(px(50, 10));
    }

    // A program reading the model-view itself still needs equal model-views to merge.
    Node* root = Node::create();
    ProgramState* mvp = ProgramState::getOrCreateWithName(programs::POS_COLOR);
    layer(root, RED, 0, 0, 20, 20)->setGLProgramState(mvp);
    layer(root, RED, 40, 0, 20, 20)->setGLProgramState(mvp);
    EXPECT_EQ(drawCounted(root), 2u);
    EXPECT_EQ(px(50, 10), RED);
}

TEST_F(BatchingTest, ReusedModelViewFollowsEveryChange) {
    Node* root = Node::create();
    Node* parent = Node::create();
    root->addChild(parent);
    Node* mid = Node::create();
    parent->addChild(mid);
    ColorLayer* l = layer(mid, RED, 10, 10, 10, 10);
    drawNode(root);
    EXPECT_EQ(px(15, 15), RED);

    // Parent moved while the layer's own parent was hidden: the layer itself changed nothing, but its
    // product must follow.
    mid->setVisible(false);
    parent->setPosition(50, 0);
    drawNode(root);
    mid->setVisible(true);
    drawNode(root);
    EXPECT_EQ(px(65, 15), RED);
    EXPECT_EQ(px(15, 15), BLACK);

    // Visited directly in a texture pass (parents ignored), then in the scene again.
    RenderTexture* rt = RenderTexture::create(32, 32);
    ASSERT_NE(rt, nullptr);
    rt->setQueueRenderMode(false);
    rt->beginWithClear(0, 0, 0, 0);
    mid->visit();
    Renderer::getInstance()->render();
    rt->end();
    drawNode(root);
    EXPECT_EQ(px(65, 15), RED);
    EXPECT_EQ(l->getModelViewTransform(), mid->getNodeToWorldTransform() * l->getNodeToParentTransform());

    // Moved to another parent, then the old one moved.
    Node* other = Node::create();
    other->setPosition(0, 60);
    root->addChild(other);
    l->retain();
    l->removeFromParentAndCleanup(false);
    other->addChild(l);
    l->release();
    parent->setPosition(0, 0);
    drawNode(root);
    EXPECT_EQ(px(15, 75), RED);
    EXPECT_EQ(px(15, 15), BLACK);
    EXPECT_EQ(px(65, 15), BLACK);

    // Nothing changed: the same product again.
    Mat4 before = l->getModelViewTransform();
    drawNode(root);
    EXPECT_EQ(l->getModelViewTransform(), before);
    EXPECT_EQ(px(15, 75), RED);

    // Under a 3D transform once (x reaching z), then moved and under a 2D one again: no entry of the 3D
    // product may stay in the 2D one.
    Mat4 tilt = Mat4::createTranslation(3, 0, 0);
    tilt.m[2] = 0.5f;
    root->visit(r(), tilt, FLAGS_TRANSFORM_DIRTY);
    r()->clearQueues();
    EXPECT_EQ(l->getModelViewTransform(), tilt * other->getNodeToParentTransform() * l->getNodeToParentTransform());
    other->setPosition(0, 40);
    l->setPosition(12, 12);
    drawNode(root);
    EXPECT_EQ(l->getModelViewTransform(), other->getNodeToWorldTransform() * l->getNodeToParentTransform());
    EXPECT_EQ(px(17, 57), RED);
}

}  // namespace

// QDLayer: content rectangles, drawing order with a protected node, scissor clipping on screen and in a
// capture, texture forwarding and clone.
#include <GLES2/gl2.h>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "tests/framework/widgets/WidgetsFixture.h"

using eng::Color4B;
using eng::Rect;
using eng::Vec2;

namespace {

class LayerTest : public wtest::WidgetsTest {
protected:
    // A solid quad of the given colour over rect (points, parent space).
    eng::Sprite* quad(const Color4B& c, const Rect& r) {
        std::string name = "q" + std::to_string(c.r) + "_" + std::to_string(c.g) + "_" + std::to_string(c.b) + ".png";
        if (!eng::TextureCache::getInstance()->getTextureForKey(name)) asset(name, 4, 4, c);
        eng::Sprite* s = eng::Sprite::create(name);
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(r.origin);
        s->setScale(r.size.width / 4, r.size.height / 4);
        return s;
    }
    QDSprite* qdQuad(const Color4B& c, const Rect& r) {
        std::string name = "s" + std::to_string(c.r) + "_" + std::to_string(c.g) + "_" + std::to_string(c.b) + ".png";
        asset(name, 4, 4, c);
        QDSprite* s = QDSprite::create(name.c_str());
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(r.origin);
        s->setScale(r.size.width / 4, r.size.height / 4);
        return s;
    }
    QDLayer* layerAt(const Vec2& p, const Rect& clip, bool parentSpace = false) {
        QDLayer* l = QDLayer::create();
        l->setContentSize(eng::Size(40, 40));
        l->setPosition(p);
        l->setClipArea(clip, parentSpace);
        return l;
    }
};

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), WHITE(255, 255, 255, 255),
    YELLOW(255, 255, 0, 255), BLACK(0, 0, 0, 255);

// ---------------------------------------------------------------- content rectangles

TEST_F(LayerTest, ContentRectCountsFrameworkNodesOnly) {
    QDLayer* root = QDLayer::create();
    root->setContentSize(eng::Size(50, 60));
    root->setPosition(5, 6);
    // No children: the self rectangle in world space.
    EXPECT_EQ(root->getContentRectInWorld(), Rect(5, 6, 50, 60));
    // Engine children do not count.
    root->addChild(quad(RED, Rect(0, 0, 200, 200)));
    EXPECT_EQ(root->getContentRectInWorld(), Rect(5, 6, 50, 60));
    // One framework child at world (10, 20, 30, 40).
    root->addChild(qdQuad(GREEN, Rect(5, 14, 30, 40)));
    EXPECT_EQ(root->getContentRectInWorld(), Rect(10, 20, 30, 40));
    EXPECT_EQ(root->getContentRectInNode(), Rect(5, 14, 30, 40));
    EXPECT_EQ(root->getContentScaleSize(), eng::Size(30, 40));
    // A framework grandchild through a framework layer widens the union; one below an engine node does not.
    QDLayer* inner = QDLayer::create();
    inner->setPosition(100, 100);
    inner->addChild(qdQuad(BLUE, Rect(0, 0, 10, 10)));
    root->addChild(inner);
    eng::Node* plain = eng::Node::create();
    plain->addChild(qdQuad(BLUE, Rect(-500, -500, 10, 10)));
    root->addChild(plain);
    EXPECT_EQ(root->getContentRectInWorld(), Rect(10, 20, 105, 96));
    EXPECT_EQ(root->getSelfRectInNode(), Rect(0, 0, 50, 60));
}

// ---------------------------------------------------------------- drawing order

TEST_F(LayerTest, ProtectedNodeDrawsAfterTheOwnerAndBeforeItsChildren) {
    // A sprite draws itself, so the owner's own place in the order shows too.
    asset("yellow.png", 50, 50, YELLOW);
    QDSprite* owner = QDSprite::create("yellow.png");
    owner->setAnchorPoint(Vec2(0, 0));
    owner->addChild(quad(RED, Rect(0, 0, 60, 60)), -1);
    // Added before the protected node exists: arrival order must not put it under the protected node.
    owner->addChild(quad(BLUE, Rect(0, 0, 20, 20)), 0);
    owner->getProtectedNode()->addChild(quad(GREEN, Rect(0, 0, 30, 30)));
    drawNode(owner);
    EXPECT_PX(55, 55, RED);
    EXPECT_PX(45, 45, YELLOW);
    EXPECT_PX(25, 25, GREEN);
    EXPECT_PX(5, 5, BLUE);

    QDLayer* layer = QDLayer::create();
    layer->addChild(quad(BLUE, Rect(0, 0, 20, 20)), 0);
    layer->addChild(quad(RED, Rect(0, 0, 60, 60)), -1);
    layer->getProtectedNode()->addChild(quad(GREEN, Rect(0, 0, 30, 30)));
    drawNode(layer);
    EXPECT_PX(55, 55, RED);
    EXPECT_PX(25, 25, GREEN);
    EXPECT_PX(5, 5, BLUE);
}

TEST_F(LayerTest, ProtectedNodeHasTheLayerAsParentWithoutBeingAChild) {
    eng::Scene* scene = eng::Scene::create();
    QDLayer* layer = QDLayer::create();
    layer->setPosition(30, 40);
    scene->addChild(layer);
    eng::Node* prot = layer->getProtectedNode();
    EXPECT_TRUE(layer->hasProtectedNode());
    EXPECT_EQ(layer->getProtectedNode(), prot);
    EXPECT_EQ(prot->getParent(), layer);
    EXPECT_TRUE(layer->getChildren().empty());
    eng::Node* bg = eng::Node::create();
    bg->setPosition(1, 2);
    prot->addChild(bg);
    EXPECT_EQ(bg->convertToWorldSpace(Vec2(0, 0)), Vec2(31, 42));
    runSceneFrame(scene);
    EXPECT_TRUE(prot->isRunning());
    EXPECT_TRUE(bg->isRunning());
    // Touch order follows the drawing order: owner, protected subtree, then the children.
    eng::Node* child = eng::Node::create();
    layer->addChild(child);
    std::vector<eng::Node*> order;
    layer->collectDrawOrder(order);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], layer);
    EXPECT_EQ(order[1], prot);
    EXPECT_EQ(order[2], bg);
    EXPECT_EQ(order[3], child);
}

// ---------------------------------------------------------------- clipping

// Design 64 x 32 shown whole on the 128 x 128 frame: scale 2, viewport (0, 32, 128, 64).
class ClipTest : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        if (HasFatalFailure()) return;
        setDesign(64, 32, int(eng::ResolutionPolicy::SHOW_ALL));
        eng::View* v = eng::Director::getInstance()->getOpenGLView();
        ASSERT_FLOAT_EQ(v->getScaleX(), 2);
        ASSERT_EQ(v->getViewPortRect(), Rect(0, 32, 128, 64));
    }
};

TEST_F(ClipTest, ScissorBoxIsTheClipAreaInFramePixels) {
    eng::Scene* scene = eng::Scene::create();
    QDLayer* layer = layerAt(Vec2(10, 4), Rect(0, 0, 20, 10));
    layer->addChild(quad(WHITE, Rect(-50, -50, 200, 200)));
    scene->addChild(layer);
    runSceneFrame(scene);
    EXPECT_EQ(layer->getScissorBox(), Rect(20, 40, 40, 20));
    EXPECT_PX(20, 40, WHITE);
    EXPECT_PX(59, 59, WHITE);
    EXPECT_PX(19, 45, BLACK);
    EXPECT_PX(60, 45, BLACK);
    EXPECT_PX(30, 39, BLACK);
    EXPECT_PX(30, 60, BLACK);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // In the parent's space the layer's own position does not move the box.
    layer->setClipArea(Rect(0, 0, 20, 10), true);
    drawFrame();
    EXPECT_EQ(layer->getScissorBox(), Rect(0, 32, 40, 20));
    EXPECT_PX(1, 33, WHITE);
    EXPECT_PX(41, 33, BLACK);

    layer->setClipEnabled(false);
    drawFrame();
    EXPECT_PX(100, 90, WHITE);
}

TEST_F(ClipTest, NestedLayersClipToTheIntersectionAndRestoreTheOuterBox) {
    eng::Scene* scene = eng::Scene::create();
    QDLayer* outer = layerAt(Vec2(10, 4), Rect(0, 0, 20, 10));  // pixels (20, 40) - (60, 60)
    outer->addChild(quad(RED, Rect(-50, -50, 200, 200)), -1);
    QDLayer* inner = layerAt(Vec2(5, 5), Rect(0, 0, 30, 30));  // pixels (30, 50) - (90, 110)
    inner->addChild(quad(BLUE, Rect(-50, -50, 200, 200)));
    outer->addChild(inner, 0);
    // Drawn after the inner layer: clipped by the outer box again (not by the inner one, not unclipped).
    outer->addChild(quad(GREEN, Rect(-5, -5, 10, 10)), 1);  // pixels (10, 30) - (30, 50)
    scene->addChild(outer);
    runSceneFrame(scene);
    EXPECT_EQ(inner->getScissorBox(), Rect(30, 50, 30, 10));
    EXPECT_PX(35, 55, BLUE);
    EXPECT_PX(59, 59, BLUE);
    EXPECT_PX(61, 55, BLACK);
    EXPECT_PX(35, 61, BLACK);
    EXPECT_PX(50, 45, RED);
    EXPECT_PX(22, 42, GREEN);
    EXPECT_PX(12, 42, BLACK);
    EXPECT_PX(22, 35, BLACK);

    // An inner area outside the outer one draws nothing; the outer box holds afterwards.
    inner->setClipArea(Rect(100, 100, 10, 10));
    drawFrame();
    EXPECT_EQ(inner->getScissorBox(), Rect());
    EXPECT_PX(50, 45, RED);
    EXPECT_PX(22, 42, GREEN);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(ClipTest, CaptureComputesItsOwnBoxAndIntersects) {
    eng::Scene* scene = eng::Scene::create();
    QDLayer* outer = layerAt(Vec2(10, 4), Rect(0, 0, 20, 10));
    QDLayer* inner = layerAt(Vec2(5, 5), Rect(0, 0, 30, 30));
    inner->addChild(quad(BLUE, Rect(-50, -50, 200, 200)));
    outer->addChild(inner);
    scene->addChild(outer);
    runSceneFrame(scene);
    Rect screenBox = outer->getScissorBox();

    // Moved after the last screen frame: the capture still clips where the layer is now.
    outer->setPosition(20, 8);
    // Drawn into a texture as the capture draws: the scene scaled to the capture's pixels (2 for device
    // pixels) and moved by minus the captured rectangle's origin, the flags saying so. The layer adds
    // neither again.
    struct Case {
        float scale;
        Vec2 position;
        Rect outerBox;  // in the texture's pixels
    };
    const Case cases[] = {
        {1, Vec2(0, 0), Rect(20, 8, 20, 10)},
        {2, Vec2(0, 0), Rect(40, 16, 40, 20)},
        {1, Vec2(-3, -2), Rect(17, 6, 20, 10)},
        {2, Vec2(-6, -4), Rect(34, 12, 40, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "scale " << c.scale << " at " << c.position.x << "," << c.position.y);
        eng::RenderTexture* rt = eng::RenderTexture::create(128, 128);
        ASSERT_NE(rt, nullptr);
        scene->setAnchorPoint(Vec2(0, 0));
        scene->setScale(c.scale);
        scene->setPosition(c.position);
        QDUtils::s_isCaptureScreen = true;
        QDUtils::s_isCaptureScreenFrameSize = c.scale != 1;
        QDUtils::s_isCaptureScreenOffset = c.position;
        rt->beginWithClear(0, 0, 0, 1);
        scene->visit();
        rt->end();
        eng::Director::getInstance()->getRenderer()->render();
        QDUtils::s_isCaptureScreen = false;
        eng::Image* img = rt->newImage(true);
        ASSERT_NE(img, nullptr);
        auto px = [&](float x, float y) {
            return testgl::imagePixel(img, int(x), img->getHeight() - 1 - int(y));
        };
        // Inner: its own area (world (25, 13) + 30) in the texture, cut by the outer box.
        Rect innerOwn(25 * c.scale + c.position.x, 13 * c.scale + c.position.y, 30 * c.scale, 30 * c.scale);
        float x0 = std::max(innerOwn.getMinX(), c.outerBox.getMinX());
        float y0 = std::max(innerOwn.getMinY(), c.outerBox.getMinY());
        float x1 = std::min(innerOwn.getMaxX(), c.outerBox.getMaxX());
        float y1 = std::min(innerOwn.getMaxY(), c.outerBox.getMaxY());
        EXPECT_EQ(testgl::str(px(x0, y0)), testgl::str(BLUE));
        EXPECT_EQ(testgl::str(px(x1 - 1, y1 - 1)), testgl::str(BLUE));
        EXPECT_EQ(testgl::str(px(x0 - 1, y0)), testgl::str(BLACK));
        EXPECT_EQ(testgl::str(px(x1, y1 - 1)), testgl::str(BLACK));
        EXPECT_EQ(testgl::str(px(x0, y1)), testgl::str(BLACK));
        EXPECT_EQ(testgl::str(px(x0, y0 - 1)), testgl::str(BLACK));
        img->release();
    }
    // The screen's box is left as the last screen frame computed it.
    EXPECT_EQ(outer->getScissorBox(), screenBox);
}

// ---------------------------------------------------------------- textures and clone

TEST_F(LayerTest, TextureOperationsReachDirectFrameworkChildrenOnly) {
    asset("a.png", 8, 8, RED);
    QDLayer* layer = QDLayer::create();
    QDSprite* direct = QDSprite::create("a.png");
    QDLayer* sub = QDLayer::create();
    QDSprite* deep = QDSprite::create("a.png");
    sub->addChild(deep);
    eng::Sprite* plain = eng::Sprite::create("a.png");
    layer->addChild(direct);
    layer->addChild(sub);
    layer->addChild(plain);

    layer->unloadSpriteTexture();
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(direct->isSpriteLoaded());
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(deep->isSpriteLoaded());
    EXPECT_EQ(plain->getContentSize(), eng::Size(8, 8));

    layer->loadSpriteTexture(true);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(direct->isSpriteLoaded());
    EXPECT_EQ(direct->getContentSize(), eng::Size(4, 4));  // placeholder until the answer
    ASSERT_TRUE(pumpLoads([&] { return direct->getContentSize().width == 8 && deep->getContentSize().width == 8; }));

    asset("a_s.png", 8, 8, GREEN);
    layer->loadSpriteTextureAddSuffix("_s", "", false);
    EXPECT_STREQ(direct->getSpriteFileName(), "a_s.png");
    EXPECT_STREQ(deep->getSpriteFileName(), "a_s.png");
    layer->loadSpriteTextureRemoveSuffix("_s", false);
    EXPECT_STREQ(direct->getSpriteFileName(), "a.png");
}

class DerivedLayer : public QDLayer {
public:
    static DerivedLayer* create() {
        auto* l = new DerivedLayer();
        l->init();
        l->autorelease();
        return l;
    }
};

TEST_F(LayerTest, CloneIsAPlainLayerWithChildrenAndProtectedChildren) {
    asset("a.png", 8, 8, RED);
    DerivedLayer* layer = DerivedLayer::create();
    layer->setContentSize(eng::Size(70, 80));
    layer->setIgnoreAnchorPointForPosition(false);
    layer->setPosition(3, 4);
    layer->setUserTag(7);
    QDSprite* child = QDSprite::create("a.png");
    layer->addChild(child, 2, 99);
    layer->getProtectedNode()->addChild(QDSprite::create("a.png"));

    QDBase* copy = layer->clone(false, false);
    ASSERT_NE(copy, nullptr);
    eng::Node* n = copy->nodeInstance();
    EXPECT_EQ(dynamic_cast<DerivedLayer*>(n), nullptr);
    QDLayer* cl = dynamic_cast<QDLayer*>(n);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->getContentSize(), eng::Size(70, 80));
    EXPECT_FALSE(cl->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(cl->getPosition(), Vec2(3, 4));
    EXPECT_FLOAT_EQ(copy->getUserTag(), 7);
    ASSERT_EQ(cl->getChildrenCount(), 1u);
    EXPECT_EQ(cl->getChildren()[0]->getTag(), 99);
    EXPECT_EQ(cl->getChildren()[0]->getLocalZOrder(), 2);
    ASSERT_TRUE(cl->hasProtectedNode());
    EXPECT_EQ(cl->getProtectedNode()->getChildrenCount(), 1u);
}

}  // namespace

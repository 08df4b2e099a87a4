// The minor node kinds: tiled layer, frame-animation and tiled sprites, the 3D sprite and its line drawer.
#include "engine/actions/Animation.h"
#include "engine/director/Director.h"
#include "engine/nodes/Camera.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/SpriteBatch.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/Log.h"
#include "engine/render/TextureCache.h"
#include "framework/widgets/QDLayerTile.h"
#include "framework/widgets/QDSprite3D.h"
#include "framework/widgets/QDSpriteAni.h"
#include "tests/framework/widgets/WidgetsFixture.h"
#include "tests/support/EngineTest.h"

using eng::Color4B;
using eng::Rect;
using eng::Vec2;
using eng::Vec3;
using wtest::WidgetsTest;

namespace {
const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255);
// Eight corners at plus and minus 1 with only the two faces at z = -1 and z = 1, which is enough
// for a bounding box 2 units wide on each axis. OBJ indices start at 1, so "f 1 2 3 4" names the
// first four corners.
const char* kCube =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "g cube\nf 1 2 3 4\nf 5 6 7 8\n";
}  // namespace

class MinorKinds : public WidgetsTest {};

// The 10 x 10 picture comes out as 20 x 20 tiles, so three columns give a width of 60 and two rows
// a height of 40, with one batch child for each of the 6 tiles.
TEST_F(MinorKinds, TiledLayerCoversColumnsByRowsAndSeedsItsContentRectangle) {
    asset("tile.png", 10, 10, RED);
    QDLayerTile* l = QDLayerTile::create("tile.png", 2, 3, 2);
    ASSERT_NE(l, nullptr);
    l->setPosition(Vec2(5, 7));
    EXPECT_FLOAT_EQ(l->getOneTileWidth(), 20);
    EXPECT_FLOAT_EQ(l->getOneTileHeight(), 20);
    EXPECT_FLOAT_EQ(l->getTileWidth(), 60);
    EXPECT_FLOAT_EQ(l->getTileHeight(), 40);
    EXPECT_EQ(l->getTileSpriteFileName(), "tile.png");
    EXPECT_EQ(l->getBatchNode()->getChildrenCount(), 6);
    // The rectangle is already right before the layer has a scene: the position (5, 7) plus the
    // full 60 x 40 of tiles.
    EXPECT_EQ(l->getContentRectInWorld(), Rect(5, 7, 60, 40));
    eng::Scene* s = eng::Scene::create();
    s->addChild(l);
    runSceneFrame(s);
    // The tiles cover x from 5 to 65 and y from 7 to 47, so (64, 46) is the last pixel inside the
    // top right corner and (66, 48) lies just past it.
    EXPECT_PX(6, 8, RED);
    EXPECT_PX(64, 46, RED);
    EXPECT_PX(66, 48, BLACK);
    EXPECT_EQ(QDLayerTile::create("none.png", 1, 1, 1), nullptr);
}

// The prefix, the count 3 and the trailing 1 and 2 must lead to a/b_01.png, a/b_02.png and
// a/b_03.png: numbers from 1, padded to two digits.
TEST_F(MinorKinds, FrameAnimationBuildsNumberedFilesAndRunsUnderItsTag) {
    asset("a/base.png", 4, 4, BLUE);
    for (const char* f : {"a/b_01.png", "a/b_02.png", "a/b_03.png"}) asset(f, 4, 4, GREEN);
    QDSpriteAni* s = QDSpriteAni::create("a/base.png");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->initAni("a/b_", 3, 0.1f, 2, true, 1, 2));
    ASSERT_NE(s->getAnimation(), nullptr);
    const auto& frames = s->getAnimation()->getFrames();
    ASSERT_EQ(frames.size(), 3u);
    eng::TextureCache* cache = eng::TextureCache::getInstance();
    for (int i = 0; i < 3; ++i) {
        auto* f = static_cast<eng::SpriteFrame*>(frames[i]->getFrame());
        // Comparing texture pointers shows that each frame uses the cached texture of its numbered
        // file, and that the frames are in order.
        EXPECT_EQ(f->getTexture(), cache->getTextureForKey("a/b_0" + std::to_string(i + 1) + ".png")) << i;
    }
    EXPECT_FLOAT_EQ(s->getAnimation()->getDelayPerUnit(), 0.1f);
    EXPECT_EQ(s->getAnimation()->getLoops(), 2u);
    EXPECT_TRUE(s->getAnimation()->getRestoreOriginalFrame());

    eng::Scene* scene = eng::Scene::create();
    s->setPosition(Vec2(10, 10));
    scene->addChild(s);
    runSceneFrame(scene);
    s->playAni(true, false, false);
    ASSERT_NE(s->getActionByTag(QDSpriteAni::ANI_ACTION_TAG), nullptr);
    // The first picture is expected to be up still, so the three pumped frames have to fit within
    // its delay of 0.1.
    testsupport::pumpFrames(3);
    EXPECT_EQ(s->getTexture(), cache->getTextureForKey("a/b_01.png"));
    s->stopAni(true);
    EXPECT_EQ(s->getActionByTag(QDSpriteAni::ANI_ACTION_TAG), nullptr);
    EXPECT_EQ(s->getTexture(), cache->getTextureForKey("a/base.png")) << "the sprite's own file again";
    // This overload takes a ready action, which must also run under the tag. It is left running on
    // purpose: the failing initAni below has to stop it.
    s->playAni(eng::Animate::create(s->getAnimation()), false);
    EXPECT_NE(s->getActionByTag(QDSpriteAni::ANI_ACTION_TAG), nullptr);

    // Cleared so that the count below covers this one call. The call asks for two files the test
    // never creates, yet must log a single message.
    eng::LogCapture::clear();
    EXPECT_FALSE(s->initAni("a/c_", 2, 0.1f, 1, false, 1, 2));
    EXPECT_EQ(s->getAnimation(), nullptr);
    EXPECT_EQ(s->getActionByTag(QDSpriteAni::ANI_ACTION_TAG), nullptr) << "stopped first";
    EXPECT_EQ(eng::LogCapture::count("initAni", "QDUtils"), 1u);
    // The failed initAni left no animation, so this checks that playing without one is harmless.
    s->playAni(false, false, true);  // nothing to play
}

// The 64 x 64 rectangle holds four copies of the picture along each axis. The x values 4, 20, 36
// and 52 all fall at offset 4 of a copy, and 12, 28, 44 and 60 at offset 12.
TEST_F(MinorKinds, TiledSpriteRepeatsItsPowerOfTwoImage) {
    asset("q.png", testgl::quadrants());
    QDSpriteTile* s = QDSpriteTile::create("q.png", Rect(0, 0, 64, 64));
    ASSERT_NE(s, nullptr);
    s->setAnchorPoint(Vec2(0, 0));
    drawNode(s);
    // Bottom-left quadrant blue, bottom-right white, repeated every 16 pixels.
    for (int x : {4, 20, 36, 52}) EXPECT_PX(x, 4, BLUE);
    for (int x : {12, 28, 44, 60}) EXPECT_PX(x, 4, Color4B(255, 255, 255, 255));
    // y = 60 is offset 12 of the topmost copy (48 + 12), so this pixel belongs to the upper left
    // quadrant.
    EXPECT_PX(4, 60, RED);
}

TEST_F(MinorKinds, Sprite3DIsHitByARealTouchThroughItsBox) {
    writeAsset("m/cube.obj", kCube);
    QDSprite3D* s = QDSprite3D::create("m/cube.obj", nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getQDInstanceType(), QDInstanceTypeSprite3D);
    EXPECT_EQ(QDBase::nodeQDInstanceType(s), QDInstanceTypeSprite3D);
    EXPECT_EQ(s->getModelFileName(), "m/cube.obj");
    // Taken from the model's corners: from -1 to 1 is 2 in width and in height. Later
    // getContentScaleSize grows with the scale of 20 to 40 x 40.
    EXPECT_EQ(s->getContentScaleSize(), eng::Size(2, 2));
    EXPECT_EQ(s->getContentSize(), eng::Size(2, 2));
    s->setScale(20);
    s->setPosition(Vec2(64, 64));
    s->setClickAble(true);
    int clicks = 0;
    s->setOnClick([&](eng::Node*, QDTouchEvent*) { ++clicks; });
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(s);
    runSceneFrame(scene);
    // The model is centred on its node, so the box starts at 64 - 20 = 44 on both axes and ends at
    // 84. The tap at (70, 60) is inside it and the one at (10, 10) is not.
    EXPECT_EQ(s->getContentRectInWorld(), Rect(44, 44, 40, 40));
    EXPECT_EQ(s->getContentScaleSize(), eng::Size(40, 40));
    testsupport::input::tap(Vec2(70, 60));
    EXPECT_EQ(clicks, 1);
    testsupport::input::tap(Vec2(10, 10));
    EXPECT_EQ(clicks, 1);
    // A smaller custom box, then the meshes again.
    eng::AABB small;
    // The custom box is in model units and is scaled too: 0.2 * 20 = 4, so it covers about 60 to
    // 68 on screen. (70, 60) now misses and (65, 65) still hits.
    small.add(Vec3(-0.2f, -0.2f, -1));
    small.add(Vec3(0.2f, 0.2f, 1));
    s->setCustomizeTouchAABB(small);
    testsupport::input::tap(Vec2(70, 60));
    EXPECT_EQ(clicks, 1);
    testsupport::input::tap(Vec2(65, 65));
    EXPECT_EQ(clicks, 2);
    s->cancelCustomizeTouchAABB();
    // (80, 80) is outside the custom box but inside 44 to 84, so a click here proves that the
    // meshes' box is back.
    testsupport::input::tap(Vec2(80, 80));
    EXPECT_EQ(clicks, 3);
    // A camera of its own is kept.
    eng::Camera* camera = eng::Camera::create();
    s->setCamera3d(camera);
    EXPECT_EQ(s->getCamera3d(), camera);
    testsupport::input::tap(Vec2(64, 64));
    EXPECT_EQ(clicks, 4);
    s->setCamera3d(nullptr);
}

TEST_F(MinorKinds, Sprite3DHasNoAnimationsAndClonesFromItsModel) {
    writeAsset("m/cube.obj", kCube);
    asset("m/skin.png", 4, 4, RED);
    QDSprite3D* s = QDSprite3D::create("m/cube.obj", "m/skin.png", eng::Camera::create());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getModelTextureFileName(), "m/skin.png");
    EXPECT_NE(s->getTexture(), nullptr);
    EXPECT_EQ(s->playAnimation(0, 1, 1, true), nullptr);
    EXPECT_EQ(s->playAnimation("m/cube.obj", "walk", 0, 1, 0, false), nullptr);
    s->setOpacity(100);
    auto* c = dynamic_cast<QDSprite3D*>(s->clone(false, false));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getModelFileName(), "m/cube.obj");
    EXPECT_EQ(c->getModelTextureFileName(), "m/skin.png");
    // The source was created with a camera of its own, but the clone starts without one. The
    // model, the skin and the opacity do carry over.
    EXPECT_EQ(c->getCamera3d(), nullptr);
    EXPECT_EQ(c->getOpacity(), 100);
    for (const char* bad : {"m/none.obj", "m/cube.c3b"}) EXPECT_EQ(QDSprite3D::create(bad, nullptr), nullptr) << bad;
}

TEST_F(MinorKinds, DebugDrawShowsTheTouchBoxAsAGreenCube) {
    writeAsset("m/cube.obj", kCube);
    QDSprite3D* s = QDSprite3D::create("m/cube.obj", nullptr);
    s->setScale(20);
    s->setPosition(Vec2(64.5f, 64.5f));  // edges through pixel centres
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(s);
    runSceneFrame(scene);
    s->setDebugDrawEnabled(true);
    ASSERT_NE(s->getDebugDrawNode(), nullptr);
    drawFrame();
    drawFrame();
    // Two ends for each edge. The count stays 24 after several frames, so the lines are replaced
    // on each draw and do not pile up.
    EXPECT_EQ(s->getDebugDrawNode()->getVertexCount(), 24u) << "twelve edges";
    // The box's edge x = -1 at scale 20 is the screen column 44.
    EXPECT_PX(44, 64, GREEN);
    // The middle of the box stays black because only its edges are drawn.
    EXPECT_PX(64, 64, BLACK);
    s->setDebugDrawEnabled(false);
    EXPECT_EQ(s->getDebugDrawNode(), nullptr);
    drawFrame();
    EXPECT_PX(44, 64, BLACK);
}

TEST_F(MinorKinds, LineDrawerDrawsLinesAndGrowsItsStore) {
    DrawNode3D* d = DrawNode3D::create();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getCapacity(), 512u);
    // Through pixel centres.
    d->drawLine(Vec3(10, 30.5f, 0), Vec3(118, 30.5f, 0), eng::Color4F(1, 0, 0, 1));
    d->drawLine(Vec3(30.5f, 10, 0), Vec3(30.5f, 118, 0), eng::Color4F(0, 0, 1, 1));
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(d);
    runSceneFrame(scene);
    EXPECT_PX(80, 30, RED);
    EXPECT_PX(30, 80, BLUE);
    EXPECT_PX(80, 80, BLACK);
    // The two lines above hold 4 vertices and these add 600, which makes 604. That no longer fits
    // in 512, so the store doubles once to 1024.
    for (int i = 0; i < 300; ++i) d->drawLine(Vec3(0, 0, 0), Vec3(1, 1, 0), eng::Color4F(0, 1, 0, 1));
    EXPECT_EQ(d->getVertexCount(), 604u);
    EXPECT_EQ(d->getCapacity(), 1024u);
    d->clear();
    drawFrame();
    EXPECT_PX(80, 30, BLACK);
    EXPECT_EQ(d->getBlendFunc(), eng::BlendFunc::ALPHA_PREMULTIPLIED);
}

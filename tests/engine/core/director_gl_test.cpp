// The director's drawing step with a real GL context: viewport from the policy, visit and render in the
// frame.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/render/RenderCommand.h"
#include "engine/render/Renderer.h"
#include "tests/support/SceneGLTest.h"

using namespace eng;
using testsupport::pumpFrames;

namespace {

// Queues one custom command per draw and counts the runs.
struct Probe : Node {
    int drawn = 0;
    int rendered = 0;
    CustomCommand cmd;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t) override {
        ++drawn;
        cmd.init(0, transform, [this](const Mat4&) { ++rendered; });
        renderer->addCommand(cmd);
    }
};

Probe* makeProbe() {
    auto* p = new Probe();
    p->init();
    p->autorelease();
    return p;
}

// The engine fixture with its 1363 x 768 design on the shared GL context.
using DirectorGLTest = testsupport::EngineGLTest;

TEST_F(DirectorGLTest, FrameDrawsWithThePolicyViewport) {
    Scene* scene = Scene::create();
    Probe* probe = makeProbe();
    probe->setPosition(10, 20);
    scene->addChild(probe);
    runScene(scene);
    EXPECT_TRUE(Director::getInstance()->didDrawLastFrame());
    EXPECT_EQ(probe->drawn, 1);
    EXPECT_EQ(probe->rendered, 1);
    EXPECT_EQ(probe->cmd.modelView.transformPoint(Vec2(0, 0)), Vec2(10, 20));

    // 128 x 128 pixels under 1363 x 768 with no border: s = 128 / 768, width cropped.
    GLint vp[4] = {};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], -49);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], 227);
    EXPECT_EQ(vp[3], 128);
}

TEST_F(DirectorGLTest, ReplacementMadeInTheTickIsDrawnInThatFrame) {
    Scene* first = Scene::create();
    runScene(first);
    Scene* second = Scene::create();
    Probe* probe = makeProbe();
    second->addChild(probe);
    first->scheduleOnce([second](float) { Director::getInstance()->replaceScene(second); }, 0.f, "swap");
    pumpFrames(1);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), second);
    EXPECT_EQ(probe->drawn, 1);
    EXPECT_EQ(probe->rendered, 1);
}

TEST_F(DirectorGLTest, StoppedDirectorDrawsNothing) {
    Scene* scene = Scene::create();
    Probe* probe = makeProbe();
    scene->addChild(probe);
    runScene(scene);
    Director::getInstance()->stopAnimation();
    pumpFrames(3);
    EXPECT_EQ(probe->drawn, 1);
    Director::getInstance()->startAnimation();
    pumpFrames(1);
    EXPECT_EQ(probe->drawn, 2);
}

}  // namespace

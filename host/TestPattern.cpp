// The runner's test pattern: opaque, blended, gradient and rotated quads in design points.
#include "host/TestPattern.h"

#include "engine/director/Director.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/DrawNode.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"

namespace host {

namespace {

const char* const kName = "test-pattern";

eng::Node* makePattern() {
    eng::Node* root = eng::Node::create();
    root->setName(kName);
    // Edges off the pixel grid at most sizes, so the rasteriser's coverage rules show in the picture.
    root->addChild(eng::ColorLayer::create(eng::Color4B(30, 40, 90, 255), 1363, 768));
    eng::ColorLayer* red = eng::ColorLayer::create(eng::Color4B(220, 40, 30, 255), 400, 300);
    red->setPosition(eng::Vec2(60, 400));
    root->addChild(red);
    eng::GradientLayer* ramp = eng::GradientLayer::create(eng::Color4B(255, 255, 0, 255),
                                                          eng::Color4B(0, 200, 80, 255), eng::Vec2(1, 0));
    ramp->setContentSize(eng::Size(700, 160));
    ramp->setPosition(eng::Vec2(560, 520));
    root->addChild(ramp);
    // Half-transparent over the red and the background: blending on the way.
    eng::ColorLayer* veil = eng::ColorLayer::create(eng::Color4B(255, 255, 255, 128), 300, 260);
    veil->setPosition(eng::Vec2(300, 250));
    root->addChild(veil);
    eng::DrawNode* shapes = eng::DrawNode::create();
    shapes->drawTriangle(eng::Vec2(700, 80), eng::Vec2(1250, 140), eng::Vec2(900, 460),
                         eng::Color4F(0.1f, 0.9f, 0.9f, 1.f));
    shapes->drawSolidRect(eng::Vec2(80, 60), eng::Vec2(240, 220), eng::Color4F(0.9f, 0.2f, 0.9f, 1.f));
    root->addChild(shapes);
    eng::ColorLayer* tilted = eng::ColorLayer::create(eng::Color4B(250, 150, 20, 255), 180, 180);
    tilted->setPosition(eng::Vec2(1050, 300));
    tilted->setRotation(30);
    root->addChild(tilted);
    return root;
}

}  // namespace

void ensureTestPattern() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene || scene->getChildByName(kName)) return;
    scene->addChild(makePattern(), 1 << 20);
}

}  // namespace host

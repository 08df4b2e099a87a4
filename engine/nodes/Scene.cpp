// The scene: the root of a visit, window-sized, with its default camera.
#include "engine/nodes/Scene.h"

#include "engine/director/Director.h"
#include "engine/nodes/Camera.h"

namespace eng {

// Creates a window-sized scene and draws it through a camera of its own, which visit installs for
// the length of the traversal and then swaps back.
Scene* Scene::create() {
    Scene* s = new Scene();
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

Scene::~Scene() {
    if (_defaultCamera) {
        // The camera outlives the scene if someone else still holds it, so its parent pointer is
        // cleared before the scene's reference goes.
        _defaultCamera->setParent(nullptr);
        _defaultCamera->release();
    }
}

bool Scene::init() {
    if (!Node::init()) return false;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    // A repeated init keeps the existing camera, so its reference is taken once.
    if (!_defaultCamera) {
        _defaultCamera = Camera::create();
        _defaultCamera->retain();
        _defaultCamera->setParent(this);
    }
    return true;
}

void Scene::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Saved and put back so that a scene visited inside another visit leaves the outer camera in
    // force.
    Camera* previous = Camera::getVisitingCamera();
    Camera::setVisitingCamera(_defaultCamera);
    Node::visit(renderer, parentTransform, parentFlags);
    Camera::setVisitingCamera(previous);
}

}  // namespace eng

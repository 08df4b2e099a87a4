// The default camera: the 2D projection over the design size, and the camera being visited.
#include "engine/nodes/Camera.h"

#include "engine/director/Director.h"
#include "engine/director/View.h"

namespace eng {

Camera* Camera::s_visiting = nullptr;

Camera* Camera::create() {
    Camera* c = new Camera();
    c->init();
    c->autorelease();
    return c;
}

Mat4 Camera::getProjectionMatrix() const {
    Size s = Director::getInstance()->getWinSize();
    return Mat4::createOrthographicOffCenter(0, s.width, 0, s.height, -1024, 1024);
}

Vec3 Camera::unproject(const Vec2& viewPoint, float depth) const {
    Vec2 p = Director::getInstance()->convertToGL(viewPoint);
    // Ortho over (-1024, 1024): depth 0 is the near plane (z = 1024), 1 the far one (z = -1024).
    float z = 1024.f - 2048.f * depth;
    Vec3 world(p.x, p.y, z);
    return getNodeToWorldTransform().transformPoint(world);
}

}  // namespace eng

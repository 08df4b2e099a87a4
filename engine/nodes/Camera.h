// The default camera: the 2D projection over the design size, and the camera being visited.
#pragma once

#include "engine/base/Mat4.h"
#include "engine/nodes/Node.h"

namespace eng {

class Camera : public Node {
public:
    // The default camera's flag (bit 1 of a node's camera mask).
    static constexpr unsigned short DEFAULT_FLAG = 1;

    static Camera* create();
    // The camera whose scene is being visited, or null outside a visit.
    static Camera* getVisitingCamera() { return s_visiting; }
    static void setVisitingCamera(Camera* camera) { s_visiting = camera; }

    unsigned short getCameraFlag() const { return _flag; }
    void setCameraFlag(unsigned short flag) { _flag = flag; }

    // The director's projection (ortho over the design size) and an identity view.
    Mat4 getProjectionMatrix() const;
    Mat4 getViewMatrix() const { return Mat4::IDENTITY; }
    Mat4 getViewProjectionMatrix() const { return getProjectionMatrix() * getViewMatrix(); }
    // A window point (pixels, top-left origin) at depth 0..1 (near..far) back to world space.
    Vec3 unproject(const Vec2& viewPoint, float depth) const;

private:
    static Camera* s_visiting;
    Camera() = default;
    unsigned short _flag = DEFAULT_FLAG;
};

}  // namespace eng

// The thin seam between the game and Box2D: the node a body carries, and points against metres.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "engine/base/Types.h"

namespace eng {
class Node;
}

namespace physics {

// Degrees per radian as the toy room turns a node by its body's angle.
constexpr float kDegreesPerRadian = 57.29578f;

// A body's user data is the raw pointer of the node that follows it (not retained).
inline void setBodyNode(b2Body* body, eng::Node* node) {
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(node);
}
inline eng::Node* bodyNode(b2Body* body) {
    return reinterpret_cast<eng::Node*>(body->GetUserData().pointer);
}

inline b2Vec2 toMetres(const eng::Vec2& points, float ptmRatio) {
    return b2Vec2(points.x / ptmRatio, points.y / ptmRatio);
}
inline eng::Vec2 toPoints(const b2Vec2& metres, float ptmRatio) {
    return eng::Vec2(metres.x * ptmRatio, metres.y * ptmRatio);
}
// Box2D turns counter-clockwise in radians, nodes clockwise in degrees.
inline float nodeRotation(float bodyAngle) {
    return -(bodyAngle * kDegreesPerRadian);
}

}  // namespace physics

// The scene: the root of a visit, window-sized, with its default camera.
#pragma once

#include "engine/nodes/Node.h"

namespace eng {

class Camera;

class Scene : public Node {
public:
    static Scene* create();
    ~Scene() override;
    bool init() override;

    // Owned by the scene, outside its child list.
    Camera* getDefaultCamera() const { return _defaultCamera; }

    // Visits with the default camera as the visiting one.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

protected:
    Scene() = default;
    Camera* _defaultCamera = nullptr;
};

}  // namespace eng

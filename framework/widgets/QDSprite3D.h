// QDSprite3D: the engine's 3D sprite with QDBase (hit test by ray against its box); DrawNode3D: 3D lines.
#pragma once

#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "engine/nodes/Sprite3D.h"
#include "engine/render/RenderCommand.h"
#include "framework/node/QDBase.h"

namespace eng {
class Action;
class Camera;
class CustomListener;
}  // namespace eng

// Draws 3D lines (position and colour per vertex) with the depth test on.
class DrawNode3D : public eng::Node {
public:
    static DrawNode3D* create();
    bool init() override;
    ~DrawNode3D() override;

    void drawLine(const eng::Vec3& from, const eng::Vec3& to, const eng::Color4F& colour);
    // The twelve edges of a box given by its eight corners.
    void drawCube(const eng::Vec3 corners[8], const eng::Color4F& colour);
    void clear();
    const eng::BlendFunc& getBlendFunc() const { return _blend; }
    void setBlendFunc(const eng::BlendFunc& blend) { _blend = blend; }
    size_t getVertexCount() const { return _vertices.size(); }
    size_t getCapacity() const { return _capacity; }

    void draw(eng::Renderer* renderer, const eng::Mat4& transform, uint32_t flags) override;

    struct Vertex {
        float x, y, z;
        uint8_t r, g, b, a;
    };

protected:
    DrawNode3D() = default;
    void ensureCapacity(size_t needed);
    void onDraw(const eng::Mat4& transform);

    GLuint _vbo = 0;
    size_t _capacity = 0;
    bool _dirty = true;
    std::vector<Vertex> _vertices;
    eng::BlendFunc _blend = eng::BlendFunc::ALPHA_PREMULTIPLIED;
    eng::CustomListener* _foregroundListener = nullptr;
};

// Nothing is drawn of the model (the engine reads OBJ boxes but draws no meshes) and no 3D animation plays.
class QDSprite3D : public eng::Sprite3D, public QDBase {
public:
    static QDSprite3D* create(const std::string& model, eng::Camera* camera);
    static QDSprite3D* create(const std::string& model, const std::string& texture, eng::Camera* camera);
    ~QDSprite3D() override;

    // A ray through the touch from the node's camera (else the running scene's) against the touch box.
    bool containsTouchLocation(eng::Touch* touch) override;
    void setCustomizeTouchAABB(const eng::AABB& box);
    void cancelCustomizeTouchAABB() { _customTouchBoxSet = false; }
    // The custom box, else the union of the visible meshes' boxes (model space).
    eng::AABB getTouchAABB() const;

    // Null: the engine has no 3D animations.
    eng::Action* playAnimation(const std::string& file, const std::string& animation, float from, float duration,
                               int repeats, bool stopOthers);
    eng::Action* playAnimation(float from, float duration, int repeats, bool stopOthers);

    void setDebugDrawEnabled(bool on);
    bool isDebugDrawEnabled() const { return _debugDraw; }
    DrawNode3D* getDebugDrawNode() const { return _debugNode; }

    eng::Camera* getCamera3d() const { return _camera; }
    void setCamera3d(eng::Camera* camera);
    const std::string& getModelFileName() const { return _modelFile; }
    const std::string& getModelTextureFileName() const { return _textureFile; }

    void loadSpriteTexture(bool) override {}
    void unloadSpriteTexture() override {}
    void loadSpriteTextureAddSuffix(const char*, const char*, bool) override {}
    void loadSpriteTextureRemoveSuffix(const char*, bool) override {}
    eng::Size getContentScaleSize() override;
    eng::Rect getContentRectInWorld() override;
    eng::Rect getContentRectInNode() override;
    QDBase* clone(bool copyTouch, bool cloneOtherChildren) override;
    QDInstanceType getQDInstanceType() const override { return QDInstanceTypeSprite3D; }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

protected:
    QDSprite3D() = default;
    bool initWithModel(const std::string& model, eng::Camera* camera);
    eng::Rect boundingBoxInParent() const;

    std::string _modelFile, _textureFile;
    bool _debugDraw = false;
    DrawNode3D* _debugNode = nullptr;  // child
    eng::AABB _customTouchBox;
    bool _customTouchBoxSet = false;
    eng::Camera* _camera = nullptr;  // retained
};

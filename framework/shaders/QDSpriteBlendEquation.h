// QDSpriteBlendEquation: a sprite drawn with a chosen GL blend equation (add, subtract, reverse subtract).
#pragma once

#include "engine/render/RenderCommand.h"
#include "framework/widgets/QDSprite.h"

class QDSpriteBlendEquation : public QDSprite {
public:
    enum BlendMode { BlendAdd = 0, BlendSubtract = 1, BlendReverseSubtract = 2 };

    // Null when the file cannot be loaded.
    static QDSpriteBlendEquation* create(const char* file);

    void setBlendGlFuncAdd() { blendMode = BlendAdd; }
    void setBlendGlFuncSubtract() { blendMode = BlendSubtract; }
    void setBlendGlFuncReverseSutract() { blendMode = BlendReverseSubtract; }
    int getBlendMode() const { return blendMode; }

    // Run by the render commands around the sprite's visit: set the equation, then back to add.
    virtual void onBeforeVisitScissor();
    virtual void onAfterVisitScissor();

    void visit(eng::Renderer* renderer, const eng::Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    QDSpriteBlendEquation() = default;

    int blendMode = BlendAdd;
    eng::CustomCommand beforeVisitCommand;
    eng::CustomCommand afterVisitCommand;
};

// Colour layers: a solid rectangle of one colour, and a two-colour gradient along a vector.
#pragma once

#include "engine/nodes/Layer.h"
#include "engine/render/Vertex.h"

namespace eng {

// RGB from the colour, opacity from its alpha. Window-sized without a size; ignores its anchor.
class ColorLayer : public Layer {
public:
    static ColorLayer* create();
    static ColorLayer* create(const Color4B& color);
    static ColorLayer* create(const Color4B& color, float width, float height);

    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);

    void changeWidth(float w);
    void changeHeight(float h);
    void changeWidthAndHeight(float w, float h);
    void setContentSize(const Size& size) override;

    void setBlendFunc(const BlendFunc& blend) { _blend = blend; }
    const BlendFunc& getBlendFunc() const { return _blend; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    ColorLayer() = default;
    void updateColor() override;

    // bl, br, tl, tr as a quad (tl, bl, tr, br); colours straight (not premultiplied).
    V3F_C4B_T2F_Quad _quad;
    BlendFunc _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
};

// Start colour at the vector's tail, end colour at its head; vector default (0, -1): start on top.
class GradientLayer : public ColorLayer {
public:
    static GradientLayer* create();
    static GradientLayer* create(const Color4B& start, const Color4B& end);
    static GradientLayer* create(const Color4B& start, const Color4B& end, const Vec2& vector);

    bool init() override;
    virtual bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector = Vec2(0, -1));

    void setStartColor(const Color3B& c);
    const Color3B& getStartColor() const { return _startColor; }
    void setEndColor(const Color3B& c);
    const Color3B& getEndColor() const { return _endColor; }
    void setStartOpacity(uint8_t o);
    uint8_t getStartOpacity() const { return _startOpacity; }
    void setEndOpacity(uint8_t o);
    uint8_t getEndOpacity() const { return _endOpacity; }
    void setVector(const Vec2& v);
    const Vec2& getVector() const { return _vector; }
    // Keeps corner colours within the start and end when the vector is diagonal (default on).
    void setCompressedInterpolation(bool on);
    bool isCompressedInterpolation() const { return _compressed; }

protected:
    GradientLayer() = default;
    void updateColor() override;

    Color3B _startColor = Color3B::BLACK, _endColor = Color3B::BLACK;
    uint8_t _startOpacity = 255, _endOpacity = 255;
    Vec2 _vector{0, -1};
    bool _compressed = true;
};

}  // namespace eng

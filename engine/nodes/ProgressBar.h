// The progress bar: part of a sprite's picture shown by percentage, as a bar or a clockwise radial sweep.
#pragma once

#include <vector>

#include "engine/actions/ActionTargets.h"
#include "engine/nodes/Node.h"
#include "engine/render/Vertex.h"

namespace eng {

class Sprite;

class ProgressBar : public Node, public ProgressTarget {
public:
    enum class Type { RADIAL, BAR };

    // Null for a null sprite. Content size = the sprite's.
    static ProgressBar* create(Sprite* sprite);
    ~ProgressBar() override;

    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }
    void setType(Type type);
    Type getType() const { return _type; }
    // Normalised within the picture: the bar grows from it, the radial sweep turns about it.
    void setMidpoint(const Vec2& m);
    const Vec2& getMidpoint() const { return _midpoint; }
    // Per axis 0 (always full) to 1 (follows the percentage).
    void setBarChangeRate(const Vec2& r);
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    // 0..100, clamped.
    void setPercentage(float percentage) override;
    float getPercentage() const override { return _percentage; }
    // Radial: counter-clockwise.
    void setReverseDirection(bool reverse);
    bool isReverseDirection() const { return _reverse; }
    void setReverseProgress(bool reverse) { setReverseDirection(reverse); }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // The vertices drawn now (triangles, indexed), node space.
    const std::vector<V3F_C4B_T2F>& getVertices() const { return _verts; }

protected:
    ProgressBar() = default;
    void updateColor() override;
    void rebuild();
    // The sprite's quad at normalised (a, b): a from the left, b from the bottom.
    V3F_C4B_T2F at(float a, float b) const;

    Sprite* _sprite = nullptr;  // retained
    Type _type = Type::RADIAL;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1, 1};
    float _percentage = 0;
    bool _reverse = false;
    std::vector<V3F_C4B_T2F> _verts;
    std::vector<unsigned short> _indices;
};

}  // namespace eng

// The draw node: dots, segments, rectangles and polygons in solid colours (debug drawing).
#pragma once

#include <vector>

#include "engine/nodes/Node.h"
#include "engine/render/Vertex.h"

namespace eng {

class DrawNode : public Node {
public:
    static DrawNode* create();

    void drawDot(const Vec2& pos, float radius, const Color4F& color);
    // A segment of the given half-width (radius).
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
        drawSegment(from, to, 0.5f, color);
    }
    void drawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // Convex polygon: filled with fill, outlined with border of borderWidth (0: none).
    void drawPolygon(const std::vector<Vec2>& points, const Color4F& fill, float borderWidth,
                     const Color4F& border);
    void drawSolidPoly(const std::vector<Vec2>& points, const Color4F& color) {
        drawPolygon(points, color, 0, color);
    }
    void clear();

    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }
    size_t getVertexCount() const { return _verts.size(); }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    DrawNode() = default;
    void updateColor() override {}
    void tri(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color);

    std::vector<V3F_C4B_T2F> _verts;
    std::vector<unsigned short> _indices;
    std::vector<V3F_C4B_T2F> _faded;  // the vertices with the displayed opacity, rebuilt per draw
    BlendFunc _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
};

}  // namespace eng

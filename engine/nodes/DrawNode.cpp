// Draw node shapes as coloured triangles, drawn with the position-colour program.
#include "engine/nodes/DrawNode.h"

#include <cmath>

#include "engine/platform/Log.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"

namespace eng {

// Collects shapes as a growing list of coloured triangles and hands the whole list to the renderer
// as one command. Every shape function ends in tri, which alone appends vertices and indices, so
// the two lists stay in step. Shapes add up across calls and are drawn again each frame until
// clear empties both lists.
DrawNode* DrawNode::create() {
    auto* d = new DrawNode();
    d->init();
    d->autorelease();
    return d;
}

void DrawNode::tri(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color) {
    // Indices are 16 bits wide. The list may hold up to 65535 vertices, or 21845 triangles; past
    // that the whole triangle is dropped, never part of one.
    if (_verts.size() + 3 > 65535) {
        ENG_LOG("DrawNode: too many vertices");
        return;
    }
    Color4B col(color);
    for (const Vec2& p : {a, b, c}) {
        V3F_C4B_T2F v;
        v.vertices = Vec3(p.x, p.y, 0);
        v.colors = col;
        // Taken before the push, so it is the position the new vertex is about to get. Vertices
        // are not shared between triangles.
        _indices.push_back((unsigned short)_verts.size());
        _verts.push_back(v);
    }
}

void DrawNode::drawDot(const Vec2& pos, float radius, const Color4F& color) {
    // 24 slices of 15 degrees, 72 vertices a dot; the last slice ends at the full turn and closes
    // the circle.
    const int n = 24;
    for (int i = 0; i < n; ++i) {
        float a0 = 6.2831853f * i / n, a1 = 6.2831853f * (i + 1) / n;
        tri(pos, pos + Vec2(std::cos(a0), std::sin(a0)) * radius,
            pos + Vec2(std::cos(a1), std::sin(a1)) * radius, color);
    }
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    Vec2 d = (to - from).getNormalized();
    // Perpendicular to the segment and radius long: from (0, 0) to (10, 0) with radius 2 gives n =
    // (0, 2), a band from y = -2 to 2 with square ends.
    Vec2 n(-d.y * radius, d.x * radius);
    tri(from + n, from - n, to + n, color);
    tri(to + n, from - n, to - n, color);
}

void DrawNode::drawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& color) {
    tri(a, b, c, color);
}

void DrawNode::drawSolidRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    tri(Vec2(o.x, o.y), Vec2(d.x, o.y), Vec2(o.x, d.y), color);
    tri(Vec2(d.x, o.y), Vec2(d.x, d.y), Vec2(o.x, d.y), color);
}

void DrawNode::drawRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    Vec2 c[4] = {Vec2(o.x, o.y), Vec2(d.x, o.y), Vec2(d.x, d.y), Vec2(o.x, d.y)};
    for (int i = 0; i < 4; ++i) drawSegment(c[i], c[(i + 1) % 4], 0.5f, color);
}

void DrawNode::drawPolygon(const std::vector<Vec2>& pts, const Color4F& fill, float borderWidth,
                           const Color4F& border) {
    if (pts.size() < 3) return;
    // A fan around the first point, which fits convex outlines only: 5 points give 3 triangles. A
    // fully transparent fill adds nothing.
    if (fill.a > 0)
        for (size_t i = 1; i + 1 < pts.size(); ++i) tri(pts[0], pts[i], pts[i + 1], fill);
    // The width is passed on as a half-width, so 2 draws a band 4 wide, centred on the edge.
    if (borderWidth > 0)
        for (size_t i = 0; i < pts.size(); ++i)
            drawSegment(pts[i], pts[(i + 1) % pts.size()], borderWidth, border);
}

void DrawNode::clear() {
    _verts.clear();
    _indices.clear();
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    if (_verts.empty()) return;
    if (!_programState) setGLProgramState(ProgramState::getOrCreateWithName(programs::POS_COLOR_NOMVP));
    if (!_programState) return;
    // The node's opacity scales every shape (the renderer copies the vertices when queued).
    const std::vector<V3F_C4B_T2F>* src = &_verts;
    // Fades a copy so the stored alphas stay intact for the next draw: alpha 200 at opacity 128
    // becomes 100.
    if (_displayedOpacity != 255) {
        _faded = _verts;
        for (V3F_C4B_T2F& v : _faded) v.colors.a = uint8_t(unsigned(v.colors.a) * _displayedOpacity / 255);
        src = &_faded;
    }
    const std::vector<V3F_C4B_T2F>& verts = *src;
    QuadCommand cmd;
    cmd.initTriangles(_globalZOrder, nullptr, _programState, _blend, verts.data(), int(verts.size()),
                      _indices.data(), int(_indices.size()), transform);
    renderer->addCommand(cmd);
}

}  // namespace eng

// Progress bar geometry: the bar's shown fraction per axis, and the radial sweep as a triangle fan.
#include "engine/nodes/ProgressBar.h"

#include <algorithm>
#include <cmath>

#include "engine/nodes/Sprite.h"
#include "engine/platform/Log.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"

namespace eng {

// Shows part of a sprite's picture by building triangles of its own from the sprite's quad. The
// sprite is retained as the source of quad, texture, blending and size, and is not added as a
// child here. Setters that affect the shape store their value and call rebuild, which works in the
// unit square of the picture and maps its points to vertices through at. Drawing submits the
// result of the last rebuild, so a change made directly to the sprite's quad appears only after
// the next one.
ProgressBar* ProgressBar::create(Sprite* sprite) {
    if (!sprite) {
        ENG_LOG("ProgressBar::create: null sprite");
        return nullptr;
    }
    auto* p = new ProgressBar();
    p->setAnchorPoint(Vec2(0.5f, 0.5f));
    p->setSprite(sprite);
    p->autorelease();
    return p;
}

ProgressBar::~ProgressBar() {
    safeRelease(_sprite);
}

void ProgressBar::setSprite(Sprite* sprite) {
    safeAssign(_sprite, sprite);
    setContentSize(sprite ? sprite->getContentSize() : Size::ZERO);
    if (sprite) _opacityModifyRGB = sprite->isOpacityModifyRGB();
    // Pushes this node's colour to the new sprite, then rebuilds from its quad; with a null sprite
    // it returns before the rebuild.
    updateColor();
}

void ProgressBar::setType(Type type) {
    _type = type;
    rebuild();
}

void ProgressBar::setMidpoint(const Vec2& m) {
    // Keeping the midpoint inside the unit square means every ray cast from it in rebuild meets an
    // edge at a distance of zero or more.
    _midpoint = Vec2(std::min(1.f, std::max(0.f, m.x)), std::min(1.f, std::max(0.f, m.y)));
    rebuild();
}

void ProgressBar::setBarChangeRate(const Vec2& r) {
    _barChangeRate = Vec2(std::min(1.f, std::max(0.f, r.x)), std::min(1.f, std::max(0.f, r.y)));
    rebuild();
}

void ProgressBar::setPercentage(float percentage) {
    _percentage = std::min(100.f, std::max(0.f, percentage));
    rebuild();
}

void ProgressBar::setReverseDirection(bool reverse) {
    _reverse = reverse;
    rebuild();
}

void ProgressBar::updateColor() {
    if (!_sprite) return;
    _sprite->setColor(_displayedColor);
    _sprite->setOpacity(_displayedOpacity);
    rebuild();
}

V3F_C4B_T2F ProgressBar::at(float a, float b) const {
    const V3F_C4B_T2F_Quad& q = _sprite->getQuad();
    V3F_C4B_T2F v;
    auto lerp3 = [&](const Vec3& bl, const Vec3& br, const Vec3& tl) {
        return bl + (br - bl) * a + (tl - bl) * b;
    };
    v.vertices = lerp3(q.bl.vertices, q.br.vertices, q.tl.vertices);
    v.texCoords = Tex2F(q.bl.texCoords.u + (q.br.texCoords.u - q.bl.texCoords.u) * a +
                            (q.tl.texCoords.u - q.bl.texCoords.u) * b,
                        q.bl.texCoords.v + (q.br.texCoords.v - q.bl.texCoords.v) * a +
                            (q.tl.texCoords.v - q.bl.texCoords.v) * b);
    // One corner's colour serves every vertex, so the tint is uniform across the shape.
    v.colors = q.bl.colors;
    return v;
}

void ProgressBar::rebuild() {
    _verts.clear();
    _indices.clear();
    if (!_sprite || !_sprite->getTexture() || _percentage <= 0) return;
    float p = _percentage / 100.f;
    if (_type == Type::BAR) {
        // Shown extent per axis. With rate (1, 0), midpoint (0.5, 0.5) and 25%, ex = 0.25 and ey =
        // 1, so x runs from 0.375 to 0.625 at full height.
        float ex = 1 - _barChangeRate.x * (1 - p), ey = 1 - _barChangeRate.y * (1 - p);
        float x0 = _midpoint.x * (1 - ex), x1 = x0 + ex;
        float y0 = _midpoint.y * (1 - ey), y1 = y0 + ey;
        _verts = {at(x0, y1), at(x0, y0), at(x1, y1), at(x1, y0)};
        _indices = {0, 1, 2, 2, 1, 3};
        return;
    }
    // Radial, in the unit square; reverse mirrors x so one clockwise sweep serves both.
    const float twoPi = 6.2831853f;
    float theta = p * twoPi;
    Vec2 m = _midpoint;
    if (_reverse) m.x = 1 - m.x;
    auto angleOf = [&](const Vec2& c) {
        float a = std::atan2(c.x - m.x, c.y - m.y);  // clockwise from up
        if (a < 0) a += twoPi;
        return a;
    };
    // Casts a ray from the midpoint and takes the nearest edge it meets; near-zero components are
    // skipped to avoid dividing by them.
    auto hit = [&](float ang) {
        Vec2 d(std::sin(ang), std::cos(ang));
        float t = 1e9f;
        if (d.x > 1e-6f) t = std::min(t, (1 - m.x) / d.x);
        if (d.x < -1e-6f) t = std::min(t, -m.x / d.x);
        if (d.y > 1e-6f) t = std::min(t, (1 - m.y) / d.y);
        if (d.y < -1e-6f) t = std::min(t, -m.y / d.y);
        if (t > 1e8f) t = 0;
        return m + d * t;
    };
    std::vector<Vec2> fan{m, hit(0)};
    Vec2 corners[4] = {Vec2(1, 1), Vec2(1, 0), Vec2(0, 0), Vec2(0, 1)};
    std::vector<std::pair<float, Vec2>> crossed;
    for (const Vec2& c : corners) {
        float a = angleOf(c);
        // A corner lying on the midpoint has angle 0 and is left out. At 50% from the centre, (1,
        // 1) and (1, 0) are crossed, giving a fan of five points and three triangles.
        if (a > 0 && a < theta) crossed.emplace_back(a, c);
    }
    std::sort(crossed.begin(), crossed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& c : crossed) fan.push_back(c.second);
    // A full sweep reuses the starting point, because the sine of the rounded 2π is not exactly
    // zero.
    fan.push_back(p >= 1.f ? hit(0) : hit(theta));
    // Undoes the mirroring of the midpoint, so the reversed sweep lands on the right side of the
    // picture.
    for (const Vec2& f : fan) _verts.push_back(at(_reverse ? 1 - f.x : f.x, f.y));
    for (size_t i = 1; i + 1 < fan.size(); ++i) {
        _indices.push_back(0);
        _indices.push_back((unsigned short)i);
        _indices.push_back((unsigned short)(i + 1));
    }
}

void ProgressBar::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    // The sprite is checked as well, since vertices of an earlier sprite can outlive
    // setSprite(nullptr).
    if (_verts.empty() || !_sprite) return;
    if (!_programState) setGLProgramState(ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_NOMVP));
    if (!_programState) return;
    QuadCommand cmd;
    cmd.initTriangles(_globalZOrder, _sprite->getTexture(), _programState, _sprite->getBlendFunc(),
                      _verts.data(), int(_verts.size()), _indices.data(), int(_indices.size()), transform);
    renderer->addCommand(cmd);
}

}  // namespace eng

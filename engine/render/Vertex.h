// Vertex layouts the renderer draws: 24-byte position/colour/texcoord vertices and sprite quads.
#pragma once

#include <cstdint>

#include "engine/base/Types.h"

namespace eng {

struct Tex2F {
    float u = 0, v = 0;
    constexpr Tex2F() = default;
    constexpr Tex2F(float u_, float v_) : u(u_), v(v_) {}
    bool operator==(const Tex2F& o) const { return u == o.u && v == o.v; }
};

// Position 3 floats, colour 4 bytes (normalised), texture coordinates 2 floats: 24 bytes.
struct V3F_C4B_T2F {
    Vec3 vertices;
    Color4B colors;
    Tex2F texCoords;
};
static_assert(sizeof(V3F_C4B_T2F) == 24, "vertex layout is 24 bytes");

// A sprite quad: top-left, bottom-left, top-right, bottom-right (a triangle strip in that order).
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl, bl, tr, br;
};
static_assert(sizeof(V3F_C4B_T2F_Quad) == 96, "quad is four vertices");

}  // namespace eng

// Value types: points, sizes, rectangles, colours and blend functions.
#pragma once

#include <cmath>
#include <cstdint>

namespace eng {

// Plain value types for geometry, colour and blending, copied freely and owning nothing. Rect is
// built from a Vec2 origin and a Size, and derives its far edges on demand. The colour structs
// convert into each other through explicit constructors, bytes 0 to 255 matching floats 0 to 1.
// Equality throughout is exact, member by member, so computed floats are better compared with a
// tolerance, as Vec2::fuzzyEquals does.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2& o) const { return !(*this == o); }

    float dot(const Vec2& o) const { return x * o.x + y * o.y; }
    // The z part of the 3D cross product: (1, 0) with (0, 1) gives 1, and swapping the two gives
    // -1. getAngle(o) takes its sign from this.
    float cross(const Vec2& o) const { return x * o.y - y * o.x; }
    float length() const { return std::sqrt(x * x + y * y); }
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    // Skips the square root, so compare it with a squared limit.
    float distanceSquared(const Vec2& o) const { return (*this - o).lengthSquared(); }
    // A zero vector comes back unchanged instead of being divided by zero, so the result does not
    // always have length 1.
    Vec2 getNormalized() const {
        float l = length();
        return l > 0 ? Vec2(x / l, y / l) : *this;
    }
    void normalize() { *this = getNormalized(); }
    // Angle of the vector in radians (atan2(y, x)).
    float getAngle() const { return std::atan2(y, x); }
    // Signed angle from this vector to o, radians.
    float getAngle(const Vec2& o) const { return std::atan2(cross(o), dot(o)); }
    // Moves the pivot to the origin, rotates, then moves back. Positive angles turn x towards y:
    // (2, 1) about (1, 1) by pi/2 has d = (1, 0) and lands at about (1, 2).
    Vec2 rotateByAngle(const Vec2& pivot, float radians) const {
        float c = std::cos(radians), s = std::sin(radians);
        Vec2 d = *this - pivot;
        return pivot + Vec2(d.x * c - d.y * s, d.x * s + d.y * c);
    }
    // t is not clamped: values outside 0 to 1 extrapolate. From (0, 0) to (10, 20), t = 0.25 gives
    // (2.5, 5).
    Vec2 lerp(const Vec2& to, float t) const { return *this * (1.f - t) + to * t; }
    bool equals(const Vec2& o) const { return *this == o; }
    // Each axis is tested on its own and a difference of exactly eps passes: with eps 3, (0, 0)
    // matches (3, 3) although they are about 4.24 apart.
    bool fuzzyEquals(const Vec2& o, float eps) const {
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps;
    }

    // Only declared here, because Vec2 is still incomplete inside its own body; Types.cpp holds
    // the definitions.
    static const Vec2 ZERO, ONE, ANCHOR_MIDDLE, ANCHOR_BOTTOM_LEFT, ANCHOR_TOP_LEFT,
        ANCHOR_BOTTOM_RIGHT, ANCHOR_TOP_RIGHT, ANCHOR_MIDDLE_LEFT, ANCHOR_MIDDLE_RIGHT,
        ANCHOR_MIDDLE_TOP, ANCHOR_MIDDLE_BOTTOM;
};
// Lets the scalar stand on the left, as in 2.f * v.
inline Vec2 operator*(float s, const Vec2& v) { return v * s; }
using Point = Vec2;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Follows the usual order, x cross y = z; swapping the operands flips the sign.
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float length() const { return std::sqrt(dot(*this)); }
    // As in Vec2, a zero vector is returned as it is.
    Vec3 getNormalized() const {
        float l = length();
        return l > 0 ? Vec3(x / l, y / l, z / l) : *this;
    }
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const Vec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

struct Size {
    float width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    Size operator*(float s) const { return {width * s, height * s}; }
    Size operator/(float s) const { return {width / s, height / s}; }
    Size operator+(const Size& o) const { return {width + o.width, height + o.height}; }
    Size operator-(const Size& o) const { return {width - o.width, height - o.height}; }
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
    bool equals(const Size& o) const { return *this == o; }
    static const Size ZERO;
};

// The maximum edges are origin plus size, so the tests below rely on width and height not being
// negative.
struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width / 2.f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height / 2.f; }
    float getMaxY() const { return origin.y + size.height; }
    // Edges inclusive.
    bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // Looks for a gap on either axis and negates the answer. Touching edges count as meeting: (0,
    // 0, 10, 10) and (10, 0, 5, 5) intersect because 10 < 10 is false.
    bool intersectsRect(const Rect& r) const {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    // The smallest rectangle covering both. An empty rectangle still counts through its origin:
    // Rect::ZERO with (5, 5, 1, 1) gives (0, 0, 6, 6).
    Rect unionWithRect(const Rect& r) const {
        float x0 = std::fmin(getMinX(), r.getMinX()), y0 = std::fmin(getMinY(), r.getMinY());
        float x1 = std::fmax(getMaxX(), r.getMaxX()), y1 = std::fmax(getMaxY(), r.getMaxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    bool equals(const Rect& r) const { return origin == r.origin && size == r.size; }
    bool operator==(const Rect& r) const { return equals(r); }
    bool operator!=(const Rect& r) const { return !equals(r); }
    static const Rect ZERO;
};

// Declared ahead because the colour structs name each other in their converting constructors; the
// bodies that read a later struct's members follow once all are complete.
struct Color4B;
struct Color4F;

struct Color3B {
    uint8_t r = 0, g = 0, b = 0;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    explicit Color3B(const Color4B& c);
    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color3B& o) const { return !(*this == o); }
    static const Color3B WHITE, BLACK, RED, GREEN, BLUE, YELLOW, ORANGE, MAGENTA, GRAY;
};

struct Color4B {
    // Alpha defaults to 0, so a default colour is fully transparent and differs from
    // Color4B::BLACK, whose alpha is 255.
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    Color4B(const Color3B& c, uint8_t a_) : r(c.r), g(c.g), b(c.b), a(a_) {}
    explicit Color4B(const Color4F& c);
    bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4B& o) const { return !(*this == o); }
    static const Color4B WHITE, BLACK, RED, GREEN, BLUE, YELLOW, ORANGE, MAGENTA, GRAY;
};

struct Color4F {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Color3B carries no alpha, so the result is opaque.
    explicit Color4F(const Color3B& c) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(1.f) {}
    explicit Color4F(const Color4B& c) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(c.a / 255.f) {}
    bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    static const Color4F WHITE, BLACK, RED, GREEN, BLUE, YELLOW, ORANGE, MAGENTA, GRAY;
};

// Drops the alpha without scaling the colour by it.
inline Color3B::Color3B(const Color4B& c) : r(c.r), g(c.g), b(c.b) {}
// Adding 0.5 before the truncating cast rounds to the nearest byte: 0.5 * 255 + 0.5 = 128.
// Components must lie in 0 to 1 to fit a byte; a byte turned into a float by Color4F comes back
// unchanged.
inline Color4B::Color4B(const Color4F& c)
    : r(uint8_t(c.r * 255.f + 0.5f)), g(uint8_t(c.g * 255.f + 0.5f)), b(uint8_t(c.b * 255.f + 0.5f)),
      a(uint8_t(c.a * 255.f + 0.5f)) {}

// GL blend factors passed through as their enum values.
struct BlendFunc {
    // The defaults equal ALPHA_PREMULTIPLIED.
    unsigned src = 1, dst = 771;
    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    bool operator!=(const BlendFunc& o) const { return !(*this == o); }
    static const BlendFunc ALPHA_PREMULTIPLIED;      // (GL_ONE, GL_ONE_MINUS_SRC_ALPHA)
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;  // (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)
    static const BlendFunc ADDITIVE;                 // (GL_SRC_ALPHA, GL_ONE)
    static const BlendFunc DISABLE;                  // (GL_ONE, GL_ZERO)
};

}  // namespace eng

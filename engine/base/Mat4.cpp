// 4x4 column-major matrices and 2D affine transforms.
#include "engine/base/Mat4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

// Builds, combines, inverts and applies 4x4 matrices and their six-number 2D affine counterparts.
// Points are column vectors, so translation sits in m[12] to m[14] and a product applies its
// right-hand matrix first, whereas AffineTransformConcat applies its first argument first.
// toAffine and fromAffine link the two forms, and affine rectangles go through the matrix version.
const AffineTransform AffineTransform::IDENTITY{};
const Mat4 Mat4::IDENTITY{};

Vec2 PointApplyAffineTransform(const Vec2& p, const AffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// Order matters: a move by 10 in x followed by a scale of 2 gives tx 20, while the scale followed
// by the move gives 10.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform AffineTransformInvert(const AffineTransform& t) {
    float det = t.a * t.d - t.b * t.c;
    // A singular transform yields the identity, which the caller cannot tell from a real result.
    if (det == 0) return AffineTransform::IDENTITY;
    float id = 1.f / det;
    // The offset is the old one taken back through the inverted 2x2 part: scale 2 with tx 10
    // inverts to scale 0.5 with tx -5.
    return {id * t.d, -id * t.b, -id * t.c, id * t.a, id * (t.c * t.ty - t.d * t.tx),
            id * (t.b * t.tx - t.a * t.ty)};
}

// Compares bits, so a matrix holding -0 is not the identity here although operator== would call it
// equal.
bool Mat4::isIdentity() const { return std::memcmp(m, IDENTITY.m, sizeof(m)) == 0; }

// Exact comparison without tolerance; a matrix holding a NaN does not even equal itself.
bool Mat4::operator==(const Mat4& o) const {
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i]) return false;
    return true;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    // The product is built in a separate matrix, so `*this = *this * o` does not read entries
    // already overwritten.
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// Inverts by cofactors: inv receives the transposed cofactor matrix, which is then divided by the
// determinant. All 16 entries must be finished before m is written, because `a` points at m
// itself.
bool Mat4::inverse() {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The matrix's first column times the first row of inv gives the determinant, so no further
    // cofactors are needed.
    double det = double(a[0]) * inv[0] + double(a[1]) * inv[4] + double(a[2]) * inv[8] + double(a[3]) * inv[12];
    // Only an exact zero counts as singular, and m is then left unchanged. A nearly singular
    // matrix is still inverted, with very large entries.
    if (det == 0) return false;
    float id = float(1.0 / det);
    for (int i = 0; i < 16; ++i) m[i] = inv[i] * id;
    return true;
}

Mat4 Mat4::getInversed() const {
    Mat4 r = *this;
    if (!r.inverse()) return IDENTITY;
    return r;
}

// A default Mat4 is the identity, so the create functions set only the entries that differ.
Mat4 Mat4::createTranslation(float x, float y, float z) {
    Mat4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Mat4 Mat4::createScale(float x, float y, float z) {
    Mat4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// A positive angle turns the x axis towards the y axis: a quarter turn takes (1, 0) to about (0,
// 1).
Mat4 Mat4::createRotationZ(float radians) {
    Mat4 r;
    float c = std::cos(radians), s = std::sin(radians);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

// These three multiply on the right, so the new step acts on points before what the matrix already
// did. After scale(2, 2, 1), translate(10, 0, 0) moves the origin to x 20.
void Mat4::translate(float x, float y, float z) { *this = *this * createTranslation(x, y, z); }
void Mat4::scale(float x, float y, float z) { *this = *this * createScale(x, y, z); }
void Mat4::rotateZ(float radians) { *this = *this * createRotationZ(radians); }

// Maps l..r and b..t to -1..1, and z from -n..-f to -1..1. With l 0 and r 800, m[0] is 0.0025 and
// m[12] is -1, so x 800 lands on 1. Each pair of bounds must differ, as their differences are
// divisors.
Mat4 Mat4::createOrthographicOffCenter(float l, float r, float b, float t, float n, float f) {
    Mat4 o;
    o.m[0] = 2.f / (r - l);
    o.m[5] = 2.f / (t - b);
    o.m[10] = 2.f / (n - f);
    o.m[12] = (l + r) / (l - r);
    o.m[13] = (t + b) / (b - t);
    o.m[14] = (n + f) / (n - f);
    return o;
}

// The bottom row is ignored and nothing is divided by w, so this suits affine matrices; a
// perspective matrix needs the Vec4 overload and a divide by the caller.
Vec3 Mat4::transformPoint(const Vec3& p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The translation column is left out, so directions turn and scale but do not move.
Vec3 Mat4::transformVector(const Vec3& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Vec4 Mat4::transformVector(const Vec4& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

// Drops the z and w parts. Going from affine to matrix and back is exact; the other way loses
// nothing only if is2DAffine holds.
AffineTransform Mat4::toAffine() const { return {m[0], m[1], m[4], m[5], m[12], m[13]}; }

Mat4 Mat4::fromAffine(const AffineTransform& t) {
    Mat4 r;
    r.m[0] = t.a;
    r.m[1] = t.b;
    r.m[4] = t.c;
    r.m[5] = t.d;
    r.m[12] = t.tx;
    r.m[13] = t.ty;
    return r;
}

Rect rectApply(const Rect& r, const Mat4& mat) {
    // All four corners are needed, since under rotation any of them can be the extreme one. A unit
    // square turned by 45 degrees gets bounds about 1.414 wide and high.
    Vec2 p[4] = {mat.transformPoint(Vec2(r.getMinX(), r.getMinY())), mat.transformPoint(Vec2(r.getMaxX(), r.getMinY())),
                 mat.transformPoint(Vec2(r.getMinX(), r.getMaxY())), mat.transformPoint(Vec2(r.getMaxX(), r.getMaxY()))};
    // Starting from a corner rather than zero keeps the origin out of the bounds when the
    // rectangle lies away from it.
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    // Width and height come out non-negative even when the matrix mirrors, because they are taken
    // from the sorted extremes.
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect RectApplyAffineTransform(const Rect& r, const AffineTransform& t) { return rectApply(r, Mat4::fromAffine(t)); }

}  // namespace eng

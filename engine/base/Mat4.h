// 4x4 column-major matrices and 2D affine transforms.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/base/Types.h"

namespace eng {

struct AffineTransform {
    // x' = a x + c y + tx, y' = b x + d y + ty
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static const AffineTransform IDENTITY;
};
Vec2 PointApplyAffineTransform(const Vec2& p, const AffineTransform& t);
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);  // t1 then t2
AffineTransform AffineTransformInvert(const AffineTransform& t);

struct Mat4 {
    // m[col * 4 + row]
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static const Mat4 IDENTITY;
    bool isIdentity() const;
    // No 3D part: z passes through and x, y map by the 2D affine part (m[0], m[1], m[4], m[5], m[12], m[13]).
    // Zeros of either sign count; compared by their bits, without branches (it runs per node and command).
    bool is2DAffine() const {
        uint32_t zeros = bits(m[2]) | bits(m[3]) | bits(m[6]) | bits(m[7]) | bits(m[8]) | bits(m[9]) |
                         bits(m[11]) | bits(m[14]);
        return (zeros << 1) == 0 && bits(m[10]) == 0x3f800000u && bits(m[15]) == 0x3f800000u;
    }
    bool operator==(const Mat4& o) const;
    bool operator!=(const Mat4& o) const { return !(*this == o); }

    Mat4 operator*(const Mat4& o) const;  // this applied after o
    Mat4& operator*=(const Mat4& o) { return *this = *this * o; }
    Mat4 getInversed() const;             // identity when singular
    bool inverse();

    void translate(float x, float y, float z);
    void scale(float x, float y, float z);
    void rotateZ(float radians);

    static Mat4 createTranslation(float x, float y, float z);
    static Mat4 createScale(float x, float y, float z);
    static Mat4 createRotationZ(float radians);
    static Mat4 createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                           float zFar);

    Vec3 transformPoint(const Vec3& p) const;   // w = 1
    Vec3 transformVector(const Vec3& v) const;  // w = 0
    Vec4 transformVector(const Vec4& v) const;
    Vec2 transformPoint(const Vec2& p) const { Vec3 r = transformPoint(Vec3(p.x, p.y, 0)); return {r.x, r.y}; }

    AffineTransform toAffine() const;
    static Mat4 fromAffine(const AffineTransform& t);

private:
    static uint32_t bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    }
};

// Axis-aligned bounds of the rectangle's transformed corners.
Rect rectApply(const Rect& r, const Mat4& m);
Rect RectApplyAffineTransform(const Rect& r, const AffineTransform& t);

}  // namespace eng

// Attachment geometry: region corners, UVs, and world vertices of polygons and meshes.
#include "skeleton/Attachments.h"

#include <cmath>

#include "skeleton/Atlas.h"
#include "skeleton/Skeleton.h"

namespace skel {

namespace {
// Turns attachment data into vertex positions and page UVs. A region's corners are worked out once
// by updateOffset() and stored in offset, so its computeWorldVertices only applies the bone.
// Meshes take the page rectangle from setRegion(), after which updateUVs() maps regionUVs into it.
// Positions go to a buffer the caller has sized.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// The bone's world position is relative to the skeleton, so the skeleton's x and y are added here:
// with an identity matrix, px 10, worldX 5 and s.x 100 give 115.
inline void transform(const Bone& bone, float px, float py, float& wx, float& wy) {
    const Skeleton& s = bone.skeleton;
    wx = px * bone.m00 + py * bone.m01 + bone.worldX + s.x;
    wy = px * bone.m10 + py * bone.m11 + bone.worldY + s.y;
}
}  // namespace

void RegionAttachment::setUVs(float u, float v, float u2, float v2, bool rotate) {
    // Atlas v grows downwards, so the bottom of the picture is v2.
    if (rotate) {
        // The picture's top edge lies along the left side of the page rectangle, running upwards
        // from v2 to v.
        uvs[VERTEX_UL] = u;
        uvs[VERTEX_UL + 1] = v2;
        uvs[VERTEX_UR] = u;
        uvs[VERTEX_UR + 1] = v;
        uvs[VERTEX_BR] = u2;
        uvs[VERTEX_BR + 1] = v;
        uvs[VERTEX_BL] = u2;
        uvs[VERTEX_BL + 1] = v2;
    } else {
        uvs[VERTEX_BL] = u;
        uvs[VERTEX_BL + 1] = v2;
        uvs[VERTEX_UL] = u;
        uvs[VERTEX_UL + 1] = v;
        uvs[VERTEX_UR] = u2;
        uvs[VERTEX_UR + 1] = v;
        uvs[VERTEX_BR] = u2;
        uvs[VERTEX_BR + 1] = v2;
    }
}

void RegionAttachment::updateOffset() {
    // Guard against a zero original size (a hand-made attachment): treat it as the region's own size.
    float ow = regionOriginalWidth != 0 ? regionOriginalWidth : (regionWidth != 0 ? regionWidth : 1);
    float oh = regionOriginalHeight != 0 ? regionOriginalHeight : (regionHeight != 0 ? regionHeight : 1);
    // Example: original width 100, width 200 and scaleX 1 give 2; with offset 10 and region width
    // 50, localX is -100 + 20 = -80 and localX2 is 20.
    float regionScaleX = width / ow * scaleX;
    float regionScaleY = height / oh * scaleY;
    float localX = -width / 2 * scaleX + regionOffsetX * regionScaleX;
    float localY = -height / 2 * scaleY + regionOffsetY * regionScaleY;
    float localX2 = localX + regionWidth * regionScaleX;
    float localY2 = localY + regionHeight * regionScaleY;
    float radians = rotation * kDegRad;
    float c = std::cos(radians), s = std::sin(radians);
    auto place = [&](int i, float lx, float ly) {
        // Rotates about the attachment's origin before adding x and y, so the position is neither
        // scaled nor turned.
        offset[i] = lx * c - ly * s + x;
        offset[i + 1] = lx * s + ly * c + y;
    };
    place(VERTEX_BL, localX, localY);
    place(VERTEX_UL, localX, localY2);
    place(VERTEX_UR, localX2, localY2);
    place(VERTEX_BR, localX2, localY);
}

void RegionAttachment::computeWorldVertices(const Bone& bone, float* out) const {
    for (int i = 0; i < 8; i += 2) transform(bone, offset[i], offset[i + 1], out[i], out[i + 1]);
}

void BoundingBoxAttachment::computeWorldVertices(const Bone& bone, float* out) const {
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) transform(bone, vertices[i], vertices[i + 1], out[i], out[i + 1]);
}

void MeshRegion::setRegion(const AtlasRegion& atlasRegion, void* texture) {
    // Keeps the address, not a copy. uvs still match the previous rectangle until updateUVs() is
    // called.
    region = &atlasRegion;
    rendererObject = texture;
    regionU = atlasRegion.u;
    regionV = atlasRegion.v;
    regionU2 = atlasRegion.u2;
    regionV2 = atlasRegion.v2;
    regionRotate = atlasRegion.rotate;
}

void MeshRegion::updateUVs() {
    float w = regionU2 - regionU, h = regionV2 - regionV;
    uvs.resize(regionUVs.size());
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (regionRotate) {
            // Same turn as in setUVs: with u 0.5 to 0.75 and v 0 to 0.5, the point (0, 0) maps to
            // (0.5, 0.5) and (1, 0) to (0.5, 0).
            uvs[i] = regionU + regionUVs[i + 1] * w;
            uvs[i + 1] = regionV + h - regionUVs[i] * h;
        } else {
            uvs[i] = regionU + regionUVs[i] * w;
            uvs[i + 1] = regionV + regionUVs[i + 1] * h;
        }
    }
}

void MeshAttachment::computeWorldVertices(const Slot& slot, float* out) const {
    // Slot vertices replace the attachment's own only when the counts match, so an empty or
    // differently sized set is ignored.
    const std::vector<float>& v =
        slot.attachmentVertices.size() == vertices.size() ? slot.attachmentVertices : vertices;
    for (size_t i = 0; i + 1 < v.size(); i += 2) transform(slot.bone, v[i], v[i + 1], out[i], out[i + 1]);
}

void SkinnedMeshAttachment::computeWorldVertices(const Slot& slot, float* out) const {
    const Skeleton& skeleton = slot.bone.skeleton;
    const std::vector<Bone*>& skeletonBones = skeleton.bones;
    // Deformation offsets are per weight entry (x, y each).
    const bool deformed = slot.attachmentVertices.size() == weights.size() / 3 * 2 && !weights.empty();
    // v walks bones, w weights, f the offsets and o the output. With bones {2, 0, 3, 1, 3}, the
    // first vertex blends bones 0 and 3 from weights[0..5], the second uses bone 3 with
    // weights[6..8]; deformation then needs 6 floats.
    size_t v = 0, w = 0, f = 0, o = 0;
    const size_t outLength = size_t(getWorldVerticesLength());
    // Ends at whichever runs out first, bones or output; floats left over are zeroed below.
    while (v < bones.size() && o + 1 < outLength) {
        int count = bones[v++];
        float wx = 0, wy = 0;
        for (int k = 0; k < count && v < bones.size() && w + 2 < weights.size(); ++k, ++v, w += 3, f += 2) {
            int boneIndex = bones[v];
            // The loop header still advances v, w and f, so later entries stay aligned; the
            // skipped weight is not shared out among the others.
            if (boneIndex < 0 || size_t(boneIndex) >= skeletonBones.size()) continue;
            const Bone& bone = *skeletonBones[size_t(boneIndex)];
            float vx = weights[w], vy = weights[w + 1], weight = weights[w + 2];
            if (deformed) {
                vx += slot.attachmentVertices[f];
                vy += slot.attachmentVertices[f + 1];
            }
            wx += (vx * bone.m00 + vy * bone.m01 + bone.worldX) * weight;
            wy += (vx * bone.m10 + vy * bone.m11 + bone.worldY) * weight;
        }
        // Added once, outside the weighted sum, so weights that do not total 1 leave the
        // skeleton's position unscaled.
        out[o++] = wx + skeleton.x;
        out[o++] = wy + skeleton.y;
    }
    while (o < outLength) out[o++] = 0;
}

}  // namespace skel

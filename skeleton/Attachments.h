// What a slot can show: regions, bounding-box polygons, meshes and weighted (skinned) meshes.
#pragma once

#include <string>
#include <vector>

namespace skel {

class Bone;
class Slot;
struct AtlasRegion;

enum class AttachmentType { Region, BoundingBox, Mesh, SkinnedMesh };

class Attachment {
public:
    virtual ~Attachment() = default;
    AttachmentType getType() const { return type; }

    std::string name;
    const AttachmentType type;

protected:
    Attachment(const std::string& n, AttachmentType t) : name(n), type(t) {}
};

// Vertex order of a region's quad: bottom left, upper left, upper right, bottom right (x, y pairs).
enum { VERTEX_BL = 0, VERTEX_UL = 2, VERTEX_UR = 4, VERTEX_BR = 6 };

class RegionAttachment : public Attachment {
public:
    explicit RegionAttachment(const std::string& n) : Attachment(n, AttachmentType::Region) {}

    // UVs of the quad; rotate means the region is stored turned in the page.
    void setUVs(float u, float v, float u2, float v2, bool rotate);
    // Places the corners from the region's offset, size and original size scaled by width / originalWidth
    // and height / originalHeight (a negative original height flips the picture in place), then applies the
    // attachment's own scale, rotation and position.
    void updateOffset();
    // The quad in skeleton coordinates (8 floats, VERTEX_* order).
    void computeWorldVertices(const Bone& bone, float* out) const;

    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    float r = 1, g = 1, b = 1, a = 1;
    std::string path;
    void* rendererObject = nullptr;      // the page's texture
    const AtlasRegion* region = nullptr;  // null when made by hand
    float regionOffsetX = 0, regionOffsetY = 0;
    float regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;
    float offset[8] = {};
    float uvs[8] = {};
};

class BoundingBoxAttachment : public Attachment {
public:
    explicit BoundingBoxAttachment(const std::string& n) : Attachment(n, AttachmentType::BoundingBox) {}
    // The polygon in skeleton coordinates; out holds vertices.size() floats.
    void computeWorldVertices(const Bone& bone, float* out) const;

    std::vector<float> vertices;  // x, y pairs in the bone's space
};

// Region data shared by both mesh kinds.
struct MeshRegion {
    std::string path;
    void* rendererObject = nullptr;
    const AtlasRegion* region = nullptr;
    float regionU = 0, regionV = 0, regionU2 = 1, regionV2 = 1;
    bool regionRotate = false;
    float r = 1, g = 1, b = 1, a = 1;
    float width = 0, height = 0;
    int hullLength = 0;
    std::vector<float> regionUVs;  // 0..1 within the region, as exported
    std::vector<float> uvs;        // within the page, from updateUVs()
    std::vector<int> triangles;
    std::vector<int> edges;

    void setRegion(const AtlasRegion& region, void* texture);
    void updateUVs();
};

class MeshAttachment : public Attachment, public MeshRegion {
public:
    explicit MeshAttachment(const std::string& n) : Attachment(n, AttachmentType::Mesh) {}
    // Uses the slot's deformed vertices when an FFD timeline set them. out holds vertices.size() floats.
    void computeWorldVertices(const Slot& slot, float* out) const;
    int getWorldVerticesLength() const { return int(vertices.size()); }

    std::vector<float> vertices;  // x, y pairs in the bone's space
};

class SkinnedMeshAttachment : public Attachment, public MeshRegion {
public:
    explicit SkinnedMeshAttachment(const std::string& n) : Attachment(n, AttachmentType::SkinnedMesh) {}
    // Weighted sum over the skeleton's bones; deformation offsets apply per weight. out holds
    // getWorldVerticesLength() floats.
    void computeWorldVertices(const Slot& slot, float* out) const;
    int getWorldVerticesLength() const { return int(regionUVs.size()); }

    std::vector<int> bones;       // per vertex: bone count, then that many bone indices
    std::vector<float> weights;   // per bone entry: x, y, weight
};

}  // namespace skel

// The 3D minimum: boxes and rays, and a sprite made from a small OBJ model (nothing in the game makes one).
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/nodes/Node.h"

namespace eng {

class Texture2D;

// Axis-aligned box; empty until a point is added.
struct AABB {
    Vec3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    bool isEmpty() const { return min.x > max.x; }
    void add(const Vec3& p);
    void merge(const AABB& b);
    Vec3 getCenter() const { return (min + max) * 0.5f; }
    bool containPoint(const Vec3& p) const;
};

// Oriented box: centre, unit axes, half extents along them.
struct OBB {
    Vec3 center;
    Vec3 xAxis{1, 0, 0}, yAxis{0, 1, 0}, zAxis{0, 0, 1};
    Vec3 extents;
    OBB() = default;
    explicit OBB(const AABB& box);
    // Transforms the box (axes re-normalised, extents scaled).
    void transform(const Mat4& m);
};

struct Ray {
    Vec3 origin, direction;
    Ray() = default;
    Ray(const Vec3& o, const Vec3& d) : origin(o), direction(d.getNormalized()) {}
    bool intersects(const OBB& box, float* distance = nullptr) const;
    bool intersects(const AABB& box, float* distance = nullptr) const;
};

class Mesh3D : public Ref {
public:
    const AABB& getAABB() const { return _aabb; }
    bool isVisible() const { return _visible; }
    void setVisible(bool v) { _visible = v; }
    const std::string& getName() const { return _name; }
    size_t getVertexCount() const { return _positions.size(); }

private:
    friend class Sprite3D;
    std::string _name;
    std::vector<Vec3> _positions;
    AABB _aabb;
    bool _visible = true;
};

class Sprite3D : public Node {
public:
    // An OBJ model ("v" and "f" lines, groups as meshes); null (and a log line) for anything else.
    static Sprite3D* create(const std::string& model);
    static Sprite3D* create(const std::string& model, const std::string& texture);
    ~Sprite3D() override;

    // The union of the meshes' boxes in model space.
    const AABB& getAABB() const { return _aabb; }
    const std::vector<Mesh3D*>& getMeshes() const { return _meshes; }
    void setTexture(Texture2D* texture);
    void setTexture(const std::string& file);
    Texture2D* getTexture() const { return _texture; }

protected:
    // For kinds built on the 3D sprite.
    Sprite3D() = default;
    bool initWithFile(const std::string& model);

private:
    std::vector<Mesh3D*> _meshes;  // retained
    AABB _aabb;
    Texture2D* _texture = nullptr;  // retained
};

// Skeletal 3D animation is not available: both give null with a log line.
class Animation3D : public Ref {
public:
    static Animation3D* create(const std::string& file, const std::string& name = std::string());
};
class Animate3D {
public:
    static Ref* create(Animation3D* animation);
};

}  // namespace eng

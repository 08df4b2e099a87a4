// Boxes, the ray-box test, and the OBJ reader behind Sprite3D.
#include "engine/nodes/Sprite3D.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace eng {

// Supplies box and ray geometry, and loads OBJ text into meshes of positions with bounding boxes.
// Sprite3D::create runs initWithFile, which gathers all vertices in one list, copies the corners
// that faces name into the current mesh and grows its box, then merges those boxes into the
// sprite's. An OBB starts from an AABB, can be moved by a matrix and is what both ray tests
// finally work on.
void AABB::add(const Vec3& p) {
    min = Vec3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    max = Vec3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

void AABB::merge(const AABB& b) {
    // The corners of an empty box are the 1e30 sentinels, so adding them would stretch this box
    // over practically everything.
    if (b.isEmpty()) return;
    add(b.min);
    add(b.max);
}

bool AABB::containPoint(const Vec3& p) const {
    // Points on a face count as inside. An empty box contains no ordinary point, because its min
    // lies above its max.
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

OBB::OBB(const AABB& box) {
    center = box.getCenter();
    extents = (box.max - box.min) * 0.5f;
}

void OBB::transform(const Mat4& m) {
    // The centre moves as a point, translation included, while the axes below turn and scale as
    // directions.
    center = m.transformPoint(center);
    // Each axis is scaled by its half extent before the transform, so the length of the result is
    // the new half extent: extent 2 under a scale of 3 gives 6. The extents must therefore be read
    // from these vectors before they are normalised.
    Vec3 ax = m.transformVector(xAxis * extents.x), ay = m.transformVector(yAxis * extents.y),
         az = m.transformVector(zAxis * extents.z);
    extents = Vec3(ax.length(), ay.length(), az.length());
    xAxis = ax.getNormalized();
    yAxis = ay.getNormalized();
    zAxis = az.getNormalized();
}

// Narrows the range of t in which the ray lies between each pair of opposite faces. From the
// origin along +x, a box centred at x = 5 with half extent 1 gives t from 4 to 6. A miss leaves
// *distance untouched; t is a true length only while direction is a unit vector.
bool Ray::intersects(const OBB& box, float* distance) const {
    // Slabs along the box's own axes.
    float tmin = -1e30f, tmax = 1e30f;
    Vec3 d = box.center - origin;
    const Vec3* axes[3] = {&box.xAxis, &box.yAxis, &box.zAxis};
    float ext[3] = {box.extents.x, box.extents.y, box.extents.z};
    for (int i = 0; i < 3; ++i) {
        float e = axes[i]->dot(d), f = axes[i]->dot(direction);
        // A ray almost parallel to a pair of faces would divide by nearly zero. It is tested by
        // position instead: it misses when its origin lies outside that slab.
        if (std::fabs(f) > 1e-7f) {
            float t1 = (e + ext[i]) / f, t2 = (e - ext[i]) / f;
            if (t1 > t2) std::swap(t1, t2);
            tmin = std::max(tmin, t1);
            tmax = std::min(tmax, t2);
            // An empty range means the slabs are not crossed together; a negative tmax means the
            // box is wholly behind the origin.
            if (tmin > tmax || tmax < 0) return false;
        } else if (-e - ext[i] > 0 || -e + ext[i] < 0) {
            return false;
        }
    }
    // From inside the box tmin is not positive, so the distance given is the one to the exit face.
    if (distance) *distance = tmin > 0 ? tmin : tmax;
    return true;
}

bool Ray::intersects(const AABB& box, float* distance) const {
    return intersects(OBB(box), distance);
}

// ---- Sprite3D ----

Sprite3D* Sprite3D::create(const std::string& model) {
    auto* s = new Sprite3D();
    if (!s->initWithFile(model)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

Sprite3D* Sprite3D::create(const std::string& model, const std::string& texture) {
    Sprite3D* s = create(model);
    // A texture that cannot be loaded does not fail the call; the model comes back without it.
    if (s) s->setTexture(texture);
    return s;
}

Sprite3D::~Sprite3D() {
    for (Mesh3D* m : _meshes) m->release();
    safeRelease(_texture);
}

bool Sprite3D::initWithFile(const std::string& model) {
    if (!Node::init()) return false;
    size_t dot = model.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : model.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != ".obj") {
        ENG_LOG("Sprite3D: \"%s\" is not an OBJ model", model.c_str());
        return false;
    }
    FileUtils* fu = FileUtils::getInstance();
    if (fu->fullPathForFilename(model).empty()) {
        ENG_LOG("Sprite3D: \"%s\" not found", model.c_str());
        return false;
    }
    std::istringstream in(fu->getStringFromFile(model));
    std::vector<Vec3> verts;
    Mesh3D* mesh = nullptr;
    auto newMesh = [&](const std::string& name) {
        mesh = new Mesh3D();
        mesh->_name = name;
        // Stored at once, so the destructor releases the meshes made so far when a later line
        // makes loading fail.
        _meshes.push_back(mesh);
    };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "v") {
            Vec3 v;
            ls >> v.x >> v.y >> v.z;
            // The list is shared by all meshes, since face indices count through the whole file
            // and not per group.
            verts.push_back(v);
        } else if (tag == "o" || tag == "g") {
            std::string name;
            ls >> name;
            newMesh(name);
        } else if (tag == "f") {
            if (!mesh) newMesh("");
            std::string ref;
            while (ls >> ref) {
                // Parsing stops at the first slash, so "5/2/1" yields position 5 and the other
                // indices are ignored.
                long i = std::strtol(ref.c_str(), nullptr, 10);
                // Positive indices start at 1 and negative ones count back from the latest vertex:
                // with 8 vertices read, 1 becomes 0 and -1 becomes 7. Index 0 becomes 8 and is
                // refused below.
                long idx = i > 0 ? i - 1 : long(verts.size()) + i;
                if (idx < 0 || idx >= long(verts.size())) {
                    ENG_LOG("Sprite3D: \"%s\": face index %ld out of range", model.c_str(), i);
                    return false;
                }
                // Positions are stored once per face corner, so shared vertices repeat and
                // getVertexCount counts corners.
                mesh->_positions.push_back(verts[size_t(idx)]);
                mesh->_aabb.add(verts[size_t(idx)]);
            }
        }
    }
    _meshes.erase(std::remove_if(_meshes.begin(), _meshes.end(),
                                 [](Mesh3D* m) {
                                     // Group lines without faces leave empty meshes. They are
                                     // released here in the predicate, because remove_if leaves
                                     // unspecified pointers in the tail that erase cuts off.
                                     bool empty = m->_positions.empty();
                                     if (empty) m->release();
                                     return empty;
                                 }),
                  _meshes.end());
    if (_meshes.empty()) {
        ENG_LOG("Sprite3D: \"%s\" has no faces", model.c_str());
        return false;
    }
    for (Mesh3D* m : _meshes) _aabb.merge(m->_aabb);
    return true;
}

void Sprite3D::setTexture(Texture2D* texture) {
    safeAssign(_texture, texture);
}

void Sprite3D::setTexture(const std::string& file) {
    // A failed load keeps the current texture.
    if (Texture2D* t = TextureCache::getInstance()->addImage(file)) setTexture(t);
}

Animation3D* Animation3D::create(const std::string& file, const std::string&) {
    ENG_LOG("Animation3D: 3D animation is not available (\"%s\")", file.c_str());
    return nullptr;
}

Ref* Animate3D::create(Animation3D*) {
    ENG_LOG("Animate3D: 3D animation is not available");
    return nullptr;
}

}  // namespace eng

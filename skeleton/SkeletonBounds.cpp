// Polygon containment and segment tests for the skeleton's bounding boxes.
#include "skeleton/SkeletonBounds.h"

#include <algorithm>
#include <cfloat>

#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"

namespace skel {

// Takes a snapshot of the bounding boxes that slots currently show, as polygons computed from each
// slot's bone, and answers point and segment queries against it. Queries read only the stored
// copies, so update must run again after a pose or attachment change. boxes_ and polygons_ are
// filled in step, and an index found in one is used on the other.
bool Polygon::containsPoint(float x, float y) const {
    size_t n = vertices.size() / 2;
    if (n < 3) return false;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = vertices[2 * i], yi = vertices[2 * i + 1];
        float xj = vertices[2 * j], yj = vertices[2 * j + 1];
        // The first test leaves only edges whose ends lie on opposite sides of y, so the division
        // never sees yj == yi. For (5,5) in the square (0,0) (10,0) (10,10) (0,10), only the edge
        // at x = 10 toggles: inside.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

bool Polygon::intersectsSegment(float x1, float y1, float x2, float y2) const {
    size_t n = vertices.size() / 2;
    if (n < 2) return false;
    auto cross = [](float ax, float ay, float bx, float by) { return ax * by - ay * bx; };
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float x3 = vertices[2 * j], y3 = vertices[2 * j + 1];
        float x4 = vertices[2 * i], y4 = vertices[2 * i + 1];
        float d = cross(x2 - x1, y2 - y1, x4 - x3, y4 - y3);
        // Zero means the edge is parallel to the segment or one of them has no length; dividing by
        // it is impossible.
        if (d == 0) continue;
        float t = cross(x3 - x1, y3 - y1, x4 - x3, y4 - y3) / d;
        float u = cross(x3 - x1, y3 - y1, x2 - x1, y2 - y1) / d;
        // t runs along the segment and u along the edge. Touching ends count, but a segment wholly
        // inside crosses no edge and gives false.
        if (t >= 0 && t <= 1 && u >= 0 && u <= 1) return true;
    }
    return false;
}

void SkeletonBounds::update(const Skeleton& skeleton, bool updateAabb) {
    boxes_.clear();
    polygons_.clear();
    for (const Slot* slot : skeleton.slots) {
        Attachment* att = slot->getAttachment();
        if (!att || att->type != AttachmentType::BoundingBox) continue;
        auto* box = static_cast<BoundingBoxAttachment*>(att);
        Polygon polygon;
        polygon.vertices.resize(box->vertices.size());
        box->computeWorldVertices(slot->bone, polygon.vertices.data());
        boxes_.push_back(box);
        polygons_.push_back(std::move(polygon));
    }
    // Without updateAabb the box keeps its earlier values.
    if (!updateAabb) return;
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    bool any = false;
    for (const Polygon& p : polygons_) {
        for (size_t i = 0; i + 1 < p.vertices.size(); i += 2) {
            x0 = std::min(x0, p.vertices[i]);
            x1 = std::max(x1, p.vertices[i]);
            y0 = std::min(y0, p.vertices[i + 1]);
            y1 = std::max(y1, p.vertices[i + 1]);
            any = true;
        }
    }
    if (!any) x0 = y0 = x1 = y1 = 0;
    minX = x0;
    minY = y0;
    maxX = x1;
    maxY = y1;
}

bool SkeletonBounds::aabbContainsPoint(float x, float y) const {
    return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

BoundingBoxAttachment* SkeletonBounds::containsPoint(float x, float y) const {
    for (size_t i = 0; i < polygons_.size(); ++i)
        if (polygons_[i].containsPoint(x, y)) return boxes_[i];
    return nullptr;
}

BoundingBoxAttachment* SkeletonBounds::intersectsSegment(float x1, float y1, float x2, float y2) const {
    for (size_t i = 0; i < polygons_.size(); ++i)
        if (polygons_[i].intersectsSegment(x1, y1, x2, y2)) return boxes_[i];
    return nullptr;
}

const Polygon* SkeletonBounds::getPolygon(const BoundingBoxAttachment* attachment) const {
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i] == attachment) return &polygons_[i];
    return nullptr;
}

}  // namespace skel

// Hit testing against the bounding-box attachments a skeleton shows in its current pose.
#pragma once

#include <vector>

namespace skel {

class Skeleton;
class BoundingBoxAttachment;

struct Polygon {
    std::vector<float> vertices;  // x, y pairs in skeleton coordinates
    // Even-odd rule; a point on an edge may fall either way.
    bool containsPoint(float x, float y) const;
    bool intersectsSegment(float x1, float y1, float x2, float y2) const;
};

class SkeletonBounds {
public:
    // Collects the polygons of the slots currently showing a bounding box; with updateAabb also their
    // axis-aligned box (all zero when there is none).
    void update(const Skeleton& skeleton, bool updateAabb);

    bool aabbContainsPoint(float x, float y) const;
    // The first bounding box (in slot order) containing the point, or null.
    BoundingBoxAttachment* containsPoint(float x, float y) const;
    BoundingBoxAttachment* intersectsSegment(float x1, float y1, float x2, float y2) const;
    // The polygon of an attachment from the last update, or null.
    const Polygon* getPolygon(const BoundingBoxAttachment* attachment) const;

    const std::vector<BoundingBoxAttachment*>& getBoundingBoxes() const { return boxes_; }
    const std::vector<Polygon>& getPolygons() const { return polygons_; }

    float minX = 0, minY = 0, maxX = 0, maxY = 0;

private:
    std::vector<BoundingBoxAttachment*> boxes_;
    std::vector<Polygon> polygons_;
};

}  // namespace skel

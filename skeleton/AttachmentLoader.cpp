// The atlas attachment loader: region lookup by path and the picture data it copies into attachments.
#include "skeleton/AttachmentLoader.h"

#include <cstdlib>

#include "engine/platform/Log.h"
#include "skeleton/Atlas.h"

namespace skel {

// Builds attachments whose picture comes from an atlas region. newAttachment dispatches on the
// type; the region and mesh makers clear error_, look the path up through findRegion and return
// null when it finds nothing, leaving the message in error_. A made attachment keeps a pointer to
// the region, so the region must outlive it. Meshes get region data only: their uvs stay empty
// until updateUVs() runs.
const AtlasRegion* AtlasAttachmentLoader::findRegion(const std::string& path) {
    const AtlasRegion* region = atlas_ ? atlas_->findRegion(path) : nullptr;
    if (!region) {
        error_ = "Region not found: " + path;
        ENG_LOG("%s", error_.c_str());
    }
    return region;
}

Attachment* AtlasAttachmentLoader::newAttachment(Skin* skin, AttachmentType type, const std::string& name,
                                                 const std::string& path) {
    error_.clear();
    switch (type) {
        case AttachmentType::Region: return newRegionAttachment(skin, name, path);
        case AttachmentType::Mesh: return newMeshAttachment(skin, name, path);
        case AttachmentType::SkinnedMesh: return newSkinnedMeshAttachment(skin, name, path);
        case AttachmentType::BoundingBox: return newBoundingBoxAttachment(skin, name);
    }
    // Reached only by a value outside the enum; error_ is empty then, which tells the caller to
    // skip it silently.
    return nullptr;
}

RegionAttachment* AtlasAttachmentLoader::newRegionAttachment(Skin*, const std::string& name, const std::string& path) {
    error_.clear();
    const AtlasRegion* region = findRegion(path);
    if (!region) return nullptr;
    auto* a = new RegionAttachment(name);
    a->path = path;
    a->region = region;
    a->rendererObject = region->page ? region->page->rendererObject : nullptr;
    a->setUVs(region->u, region->v, region->u2, region->v2, region->rotate);
    a->regionOffsetX = float(region->offsetX);
    a->regionOffsetY = float(region->offsetY);
    a->regionWidth = float(region->width);
    a->regionHeight = float(region->height);
    a->regionOriginalWidth = float(region->originalWidth);
    a->regionOriginalHeight = float(region->originalHeight);
    // The sign stays in regionOriginalWidth and regionOriginalHeight: an original height of -64
    // gives height 64, so updateOffset() gets a vertical factor of -1.
    a->width = float(std::abs(region->originalWidth));
    a->height = float(std::abs(region->originalHeight));
    // Must come last, as it reads the sizes and offsets set above; later changes to them need
    // another call.
    a->updateOffset();
    return a;
}

MeshAttachment* AtlasAttachmentLoader::newMeshAttachment(Skin*, const std::string& name, const std::string& path) {
    error_.clear();
    const AtlasRegion* region = findRegion(path);
    if (!region) return nullptr;
    auto* a = new MeshAttachment(name);
    a->path = path;
    a->setRegion(*region, region->page ? region->page->rendererObject : nullptr);
    return a;
}

SkinnedMeshAttachment* AtlasAttachmentLoader::newSkinnedMeshAttachment(Skin*, const std::string& name,
                                                                       const std::string& path) {
    error_.clear();
    const AtlasRegion* region = findRegion(path);
    if (!region) return nullptr;
    auto* a = new SkinnedMeshAttachment(name);
    a->path = path;
    a->setRegion(*region, region->page ? region->page->rendererObject : nullptr);
    return a;
}

BoundingBoxAttachment* AtlasAttachmentLoader::newBoundingBoxAttachment(Skin*, const std::string& name) {
    // No lookup happens here, so this only drops a message left by an earlier call.
    error_.clear();
    return new BoundingBoxAttachment(name);
}

}  // namespace skel

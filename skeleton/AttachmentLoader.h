// Makes attachments for the skeleton reader; the atlas loader takes each one's picture from an atlas region.
#pragma once

#include <string>

#include "skeleton/Attachments.h"

namespace skel {

class Atlas;
class Skin;

class AttachmentLoader {
public:
    virtual ~AttachmentLoader() = default;
    // Null when the attachment cannot be made; getError() then says why (empty: skip it silently).
    virtual Attachment* newAttachment(Skin* skin, AttachmentType type, const std::string& name,
                                      const std::string& path) = 0;
    const std::string& getError() const { return error_; }
    void clearError() { error_.clear(); }

protected:
    std::string error_;
};

class AtlasAttachmentLoader : public AttachmentLoader {
public:
    explicit AtlasAttachmentLoader(Atlas* atlas) : atlas_(atlas) {}
    static AtlasAttachmentLoader* create(Atlas* atlas) { return new AtlasAttachmentLoader(atlas); }
    static void dispose(AtlasAttachmentLoader* loader) { delete loader; }

    Attachment* newAttachment(Skin* skin, AttachmentType type, const std::string& name,
                              const std::string& path) override;
    // The region's texture, UVs (rotation included), offset, size and original size; width and height start
    // as the original size, with the corners placed. Null with "Region not found: <path>" when missing.
    RegionAttachment* newRegionAttachment(Skin* skin, const std::string& name, const std::string& path);
    MeshAttachment* newMeshAttachment(Skin* skin, const std::string& name, const std::string& path);
    SkinnedMeshAttachment* newSkinnedMeshAttachment(Skin* skin, const std::string& name, const std::string& path);
    BoundingBoxAttachment* newBoundingBoxAttachment(Skin* skin, const std::string& name);

    Atlas* getAtlas() const { return atlas_; }

private:
    const AtlasRegion* findRegion(const std::string& path);
    Atlas* atlas_;
};

}  // namespace skel

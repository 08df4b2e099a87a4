// Run-time textures on skeleton slots: a one-region atlas written in memory, and pixels into a page.
#include <cstdio>
#include <vector>

#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "framework/platform/QDLog.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "skeleton/Atlas.h"
#include "skeleton/AttachmentLoader.h"
#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"
#include "skeleton/node/SkeletonGlue.h"

namespace {

const char* orEmpty(const char* s) { return s ? s : ""; }

// The registry name under which the texture-object form hands its texture to the atlas.
constexpr const char* kSlotTextureKey = "_slotTextureKey_";
constexpr const char* kRegionName = "qdattachment";

bool hasControlCharacter(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string printed(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", double(v));
    return buf;
}

// Where a region sits in its bone: what a run-time picture copies from the slot's own region. Unset: at the
// bare bone, unturned, with the texture's size.
struct Geometry {
    bool set = false;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
};

Geometry geometryOf(const skel::RegionAttachment& r) {
    Geometry g;
    g.set = true;
    g.x = r.x;
    g.y = r.y;
    g.scaleX = r.scaleX;
    g.scaleY = r.scaleY;
    g.rotation = r.rotation;
    g.width = r.width;
    g.height = r.height;
    return g;
}

}  // namespace

std::string QDSkeletonAnimation::slotAtlasText(const std::string& name, const std::string& format,
                                               float width, float height, bool flipped) {
    // A line feed in a name would add lines (pages, regions) of its own to the atlas.
    if (name.empty() || hasControlCharacter(name) || hasControlCharacter(format)) return std::string();
    std::string t;
    t.reserve(name.size() + format.size() + 200);
    t += "\n";
    t += name + "\n";
    t += "format: " + format + "\n";
    t += "filter: Linear,Linear\n";
    t += "repeat: none\n";
    t += std::string(kRegionName) + "\n";
    t += "  rotate: false\n";
    t += "  xy: 0, 0\n";
    t += "  size: " + printed(width) + ", " + printed(height) + "\n";
    t += "  orig: " + printed(width) + ", " + printed(flipped ? -height : height) + "\n";
    t += flipped ? "  offset: 0, " + printed(-height) + "\n" : std::string("  offset: 0, 0\n");
    t += "  index: -1\n";
    return t;
}

bool QDSkeletonAnimation::disposeSlotAttachment(skel::Slot* slot) {
    for (auto it = slotAttachments.begin(); it != slotAttachments.end(); ++it) {
        if (it->slot != slot) continue;
        if (slot->getAttachment() == it->attachment) slot->setAttachment(nullptr);
        delete it->attachment;
        skel::Atlas::dispose(it->atlas);
        slotAttachments.erase(it);
        return true;
    }
    return false;
}

void QDSkeletonAnimation::setSlotTexture(const char* slotName, const char* textureName, const char* format,
                                         bool flipped) {
    skel::Slot* slot = findSlot(orEmpty(slotName));
    if (!slot) return;
    // A picture of ours shown now took its place from the slot's region: the replacement keeps that place
    // (the region it came from is no longer the slot's current attachment once ours goes).
    Geometry kept;
    for (const SlotAttachment& a : slotAttachments)
        if (a.slot == slot && a.fromModel && slot->getAttachment() == a.attachment)
            kept = geometryOf(*a.attachment);
    disposeSlotAttachment(slot);

    const std::string name = orEmpty(textureName);
    eng::Texture2D* texture = eng::getSlotAttachmentTexture(name);
    if (!texture && !name.empty()) texture = eng::TextureCache::getInstance()->addImage(name);
    if (!texture) {
        QD_LOG("setSlotTexture: no texture %s for slot %s", name.c_str(), orEmpty(slotName));
        return;
    }
    const eng::Size size = texture->getContentSize();
    const std::string text = slotAtlasText(name, orEmpty(format), size.width, size.height, flipped);
    if (text.empty()) {
        QD_LOG("setSlotTexture: refused texture name for slot %s", orEmpty(slotName));
        return;
    }
    skel::Atlas* atlas = skel::Atlas::createFromText(text.data(), text.size(), "", nullptr);
    if (!atlas) {
        QD_LOG("setSlotTexture: cannot make the atlas of %s", name.c_str());
        return;
    }
    skel::AtlasAttachmentLoader* loader = skel::AtlasAttachmentLoader::create(atlas);
    skel::RegionAttachment* region = loader->newRegionAttachment(nullptr, kRegionName, kRegionName);
    skel::AtlasAttachmentLoader::dispose(loader);
    if (!region) {
        skel::Atlas::dispose(atlas);
        QD_LOG("setSlotTexture: no region for %s", name.c_str());
        return;
    }

    // The new picture sits, turns and stretches where the slot's own region did. Only a region carries that
    // geometry; otherwise (none, a mesh) the picture stands unturned at the bone with the texture's size.
    const skel::Attachment* model = nullptr;
    if (!slot->data.attachmentName.empty())
        model = _skeleton->getAttachment(slot->index, slot->data.attachmentName);
    else
        model = slot->getAttachment();
    Geometry place;
    if (model && model->getType() == skel::AttachmentType::Region)
        place = geometryOf(*static_cast<const skel::RegionAttachment*>(model));
    else if (slot->data.attachmentName.empty())
        place = kept;
    const bool fromModel = place.set;
    if (!place.set) {
        place.width = size.width;
        place.height = size.height;
    }
    region->x = place.x;
    region->y = place.y;
    region->scaleX = place.scaleX;
    region->scaleY = place.scaleY;
    region->rotation = place.rotation;
    region->width = place.width;
    region->height = place.height;
    region->updateOffset();

    slot->setAttachment(region);
    slotAttachments.push_back(SlotAttachment{slot, atlas, region, fromModel});
}

void QDSkeletonAnimation::setSlotTexture(const char* slot, eng::Texture2D* texture, bool flipped) {
    if (!texture) return;
    // The atlas page takes the texture from the registry and holds it; the name is free again at once.
    eng::addSlotAttachmentTexture(kSlotTextureKey, texture);
    setSlotTexture(slot, kSlotTextureKey, "RGBA8888", flipped);
    eng::removeSlotAttachmentTexture(kSlotTextureKey);
}

void QDSkeletonAnimation::clearSlotTexture(const char* slotName) {
    skel::Slot* slot = findSlot(orEmpty(slotName));
    if (!slot) return;
    disposeSlotAttachment(slot);
    slot->setAttachment(nullptr);
}

bool QDSkeletonAnimation::setSlotAttachmentTexture(const char* slotName, const char* attachmentName,
                                                   eng::Image* image) {
    skel::Slot* slot = findSlot(orEmpty(slotName));
    if (!slot) return false;
    const skel::Attachment* att = nullptr;
    if (attachmentName && *attachmentName) att = _skeleton->getAttachment(slot->index, attachmentName);
    if (!att) att = slot->getAttachment();
    if (!att && !slot->data.attachmentName.empty())
        att = _skeleton->getAttachment(slot->index, slot->data.attachmentName);
    if (!att) return false;

    const skel::AtlasRegion* region = nullptr;
    switch (att->getType()) {
        case skel::AttachmentType::Region:
            region = static_cast<const skel::RegionAttachment*>(att)->region;
            break;
        case skel::AttachmentType::Mesh:
            region = static_cast<const skel::MeshAttachment*>(att)->region;
            break;
        case skel::AttachmentType::SkinnedMesh:
            region = static_cast<const skel::SkinnedMeshAttachment*>(att)->region;
            break;
        default:
            return false;
    }
    if (!region || !region->page) return false;
    auto* page = static_cast<eng::Texture2D*>(region->page->rendererObject);
    if (!page) return false;
    const int w = region->rotate ? region->height : region->width;
    const int h = region->rotate ? region->width : region->height;
    if (w <= 0 || h <= 0) return false;
    const int x = int(region->u * region->page->width + 0.5f);
    const int y = int(region->v * region->page->height + 0.5f);

    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4, 0);
    if (image) {
        // Reading w x h out of a smaller picture would run past its pixels.
        if (image->getWidth() < w || image->getHeight() < h) {
            QD_LOG("setSlotAttachmentTexture: image %dx%d smaller than region %dx%d", image->getWidth(),
                   image->getHeight(), w, h);
            return false;
        }
        const unsigned char* src = image->getData();
        const size_t srcRow = size_t(image->getWidth()) * 4;
        for (int row = 0; row < h; ++row)
            std::copy(src + size_t(row) * srcRow, src + size_t(row) * srcRow + size_t(w) * 4,
                      pixels.begin() + size_t(row) * size_t(w) * 4);
    }
    return page->updateWithData(pixels.data(), x, y, w, h);
}

bool QDSkeletonAnimation::setSlotAttachmentTexture(const char* slot, const char* attachment,
                                                   const char* imageFile) {
    eng::Image* image = eng::Image::create();
    if (!image || !image->initWithImageFile(orEmpty(imageFile))) {
        QD_LOG("setSlotAttachmentTexture: cannot read %s", orEmpty(imageFile));
        return false;
    }
    return setSlotAttachmentTexture(slot, attachment, image);
}

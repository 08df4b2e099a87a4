// Engine glue of the skeletal runtime: file reads, the atlas page loader and the name-to-texture registry.
#pragma once

#include <string>

namespace skel {
class AtlasPageLoader;
}

namespace eng {

class Texture2D;

// Points the runtime at the engine: skel::setFileReader to FileUtils::getDataFromFile (so enciphered assets
// arrive deciphered) and skel::setAtlasPageLoader to the engine's page loader. Call once at start-up, before
// any worker reads an atlas; calling again reinstalls both.
void installSkeletonGlue();
// installSkeletonGlue() unless it has run already (skeleton nodes call this on creation).
void ensureSkeletonGlue();

// The engine's page loader. A page takes the texture registered under its name, else the texture cache's:
// addImage(path) on the GL thread, getTextureForKey(path) elsewhere (no texture is ever made off the GL
// thread). No texture fails the atlas. Pages hold a reference to their texture while the atlas lives; a page
// loaded on a worker takes it when the GL thread next ticks, its lookup holding the texture until then.
skel::AtlasPageLoader* engineAtlasPageLoader();

// Name-to-texture registry, mutex-guarded. Adding and removing change reference counts, so they run on the
// GL thread (refused with a log line elsewhere); lookups may run on any thread.
// Retains the texture; a texture already under the name is replaced. False for an empty name or no texture.
bool addSlotAttachmentTexture(const std::string& name, Texture2D* texture);
// Not retained for the caller; null when the name is not registered.
Texture2D* getSlotAttachmentTexture(const std::string& name);
// The lookup for a worker that hands the texture on: a hold taken under the registry's lock keeps it alive
// through a removal, a replacement or a clear until endSlotAttachmentTextureHold, on the GL thread.
Texture2D* holdSlotAttachmentTexture(const std::string& name);
void endSlotAttachmentTextureHold(Texture2D* texture);
void removeSlotAttachmentTexture(const std::string& name);
void clearSlotAttachmentTexture();

// The spellings the game code calls.
inline bool _addSlotAttachmentTexture(const std::string& name, Texture2D* texture) {
    return addSlotAttachmentTexture(name, texture);
}
inline Texture2D* _getSlotAttachmentTexture(const std::string& name) { return getSlotAttachmentTexture(name); }
inline void _removeSlotAttachmentTexture(const std::string& name) { removeSlotAttachmentTexture(name); }
inline void _clearSlotAttachmentTexture() { clearSlotAttachmentTexture(); }

}  // namespace eng

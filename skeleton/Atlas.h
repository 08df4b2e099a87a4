// Texture atlas of the 2.x text format: pages (one texture each) and the regions cut from them.
#pragma once

#include <string>
#include <vector>

namespace skel {

enum class AtlasFormat { Unknown, Alpha, Intensity, LuminanceAlpha, RGB565, RGBA4444, RGB888, RGBA8888 };

enum class AtlasFilter {
    Unknown,
    Nearest,
    Linear,
    MipMap,
    MipMapNearestNearest,
    MipMapLinearNearest,
    MipMapNearestLinear,
    MipMapLinearLinear
};

enum class AtlasWrap { MirroredRepeat, ClampToEdge, Repeat };

class Atlas;

struct AtlasPage {
    Atlas* atlas = nullptr;
    std::string name;
    AtlasFormat format = AtlasFormat::RGBA8888;
    AtlasFilter minFilter = AtlasFilter::Nearest;
    AtlasFilter magFilter = AtlasFilter::Nearest;
    AtlasWrap uWrap = AtlasWrap::ClampToEdge;
    AtlasWrap vWrap = AtlasWrap::ClampToEdge;
    void* rendererObject = nullptr;  // the texture, opaque to the runtime
    int width = 0;
    int height = 0;
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    int offsetX = 0, offsetY = 0;
    int originalWidth = 0, originalHeight = 0;  // may be negative (a picture stored upside down)
    int index = -1;
    bool rotate = false;
    std::vector<int> splits;  // 4 values when present
    std::vector<int> pads;    // 4 values when present
};

// Gives pages their textures. load() sets page.rendererObject and page.width/height (the texture's size);
// returning false fails the whole atlas. unload() is called for every loaded page when the atlas goes.
class AtlasPageLoader {
public:
    virtual ~AtlasPageLoader() = default;
    virtual bool load(AtlasPage& page, const std::string& path) = 0;
    virtual void unload(AtlasPage& page) = 0;
};

// The loader atlases use when none is passed to create (the engine glue installs one at start-up).
// Without any loader pages get no texture and need a size line.
void setAtlasPageLoader(AtlasPageLoader* loader);
AtlasPageLoader* getAtlasPageLoader();

class Atlas {
public:
    // Reads the file through the file-read hook; pages are relative to the atlas's folder.
    static Atlas* createFromFile(const std::string& path, void* rendererObject = nullptr,
                                 AtlasPageLoader* loader = nullptr);
    // dir is the folder page names are relative to ("" for none). Null with a log line on bad text or
    // a page whose texture cannot be loaded.
    static Atlas* createFromText(const char* text, size_t length, const std::string& dir = "",
                                 void* rendererObject = nullptr, AtlasPageLoader* loader = nullptr);
    static void dispose(Atlas* atlas);

    // The first region with that name, or null.
    AtlasRegion* findRegion(const std::string& name) const;

    const std::vector<AtlasPage*>& getPages() const { return pages_; }
    const std::vector<AtlasRegion*>& getRegions() const { return regions_; }
    void* getRendererObject() const { return rendererObject_; }

    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

private:
    Atlas() = default;
    ~Atlas();

    std::vector<AtlasPage*> pages_;
    std::vector<AtlasRegion*> regions_;
    std::vector<bool> loaded_;
    AtlasPageLoader* loader_ = nullptr;
    void* rendererObject_ = nullptr;
};

}  // namespace skel

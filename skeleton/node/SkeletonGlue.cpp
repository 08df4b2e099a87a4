// Engine glue of the skeletal runtime: file reads, the atlas page loader and the name-to-texture registry.
#include "skeleton/node/SkeletonGlue.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/base/Data.h"
#include "engine/base/WorkerHolds.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scheduler/Scheduler.h"
#include "skeleton/Atlas.h"
#include "skeleton/FileReader.h"

namespace eng {

namespace {

// Reference counts change on the GL thread only; before any context exists the process is single-threaded.
bool mayChangeCounts() { return !gl::hasGLThread() || gl::isGLThread(); }

void postToGLThread(std::function<void()> fn) { Director::getInstance()->getScheduler()->post(std::move(fn)); }

// ---- registry ----

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::unordered_map<std::string, Texture2D*>& registry() {
    static auto* map = new std::unordered_map<std::string, Texture2D*>();  // lives until exit, like the engine
    return *map;
}

// Workers' holds on registered textures, under registryMutex.
WorkerHolds& registryHolds() {
    static auto* holds = new WorkerHolds();
    return *holds;
}

// ---- page loader ----

class EnginePageLoader : public skel::AtlasPageLoader {
public:
    bool load(skel::AtlasPage& page, const std::string& path) override {
        // Off the GL thread the texture is found with a hold, so no purge can free it before the page's
        // reference is taken on the GL thread; the hold ends there.
        const bool counts = mayChangeCounts();
        Hold hold = Hold::None;
        Texture2D* tex = counts ? getSlotAttachmentTexture(page.name) : holdSlotAttachmentTexture(page.name);
        if (tex && !counts) hold = Hold::Registry;
        // A missing page is the atlas's to report ("cannot load page", with its path).
        if (!tex && !FileUtils::getInstance()->isFileExist(path)) return false;
        if (!tex) {
            if (gl::isGLThread()) {
                tex = TextureCache::getInstance()->addImage(path);
            } else if (counts) {
                tex = TextureCache::getInstance()->getTextureForKey(path);
            } else {
                tex = TextureCache::getInstance()->holdTextureForKey(path);
                if (tex) hold = Hold::Cache;
            }
        }
        if (!tex) {
            ENG_LOG("SkeletonGlue: no texture for atlas page \"%s\" (%s)%s", page.name.c_str(), path.c_str(),
                    gl::isGLThread() ? "" : " off the GL thread");
            return false;
        }
        page.rendererObject = tex;
        page.width = tex->getPixelsWide();
        page.height = tex->getPixelsHigh();

        std::lock_guard<std::mutex> lock(_mutex);
        Record& rec = _records[&page];
        rec.texture = tex;
        rec.token = ++_nextToken;
        rec.retained = false;
        if (counts) {
            tex->retain();
            rec.retained = true;
        } else {
            // The page takes its reference on the GL thread; the token tells whether it is still the same
            // page. The hold ends after that, also when the page went meanwhile.
            skel::AtlasPage* key = &page;
            uint64_t token = rec.token;
            postToGLThread([this, key, token, tex, hold] {
                {
                    std::lock_guard<std::mutex> l(_mutex);
                    auto it = _records.find(key);
                    if (it != _records.end() && it->second.token == token && !it->second.retained) {
                        it->second.texture->retain();
                        it->second.retained = true;
                    }
                }
                if (hold == Hold::Registry) endSlotAttachmentTextureHold(tex);
                if (hold == Hold::Cache) TextureCache::getInstance()->endTextureHold(tex);
            });
        }
        return true;
    }

    void unload(skel::AtlasPage& page) override {
        Texture2D* tex = nullptr;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            auto it = _records.find(&page);
            if (it == _records.end()) return;
            if (it->second.retained) tex = it->second.texture;
            _records.erase(it);
        }
        page.rendererObject = nullptr;
        if (!tex) return;
        if (mayChangeCounts())
            tex->release();
        else
            postToGLThread([tex] { tex->release(); });
    }

private:
    // Where a worker's lookup took its hold.
    enum class Hold { None, Registry, Cache };
    struct Record {
        Texture2D* texture = nullptr;
        uint64_t token = 0;
        bool retained = false;
    };
    std::mutex _mutex;
    std::unordered_map<const skel::AtlasPage*, Record> _records;
    uint64_t _nextToken = 0;
};

std::atomic<bool> s_installed{false};

}  // namespace

skel::AtlasPageLoader* engineAtlasPageLoader() {
    static auto* loader = new EnginePageLoader();  // atlases may outlive static destruction order
    return loader;
}

void installSkeletonGlue() {
    skel::setFileReader([](const std::string& path, std::string& out) {
        // A missing file is the runtime's to report (it names what it was reading); a file that cannot be
        // read is reported by the read.
        FileUtils* fu = FileUtils::getInstance();
        if (!fu->isFileExist(path)) return false;
        Data data = fu->getDataFromFile(path);
        if (data.isNull()) return false;
        out.assign(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()));
        return true;
    });
    skel::setAtlasPageLoader(engineAtlasPageLoader());
    s_installed.store(true);
}

void ensureSkeletonGlue() {
    if (!s_installed.load()) installSkeletonGlue();
}

bool addSlotAttachmentTexture(const std::string& name, Texture2D* texture) {
    if (name.empty() || !texture) {
        ENG_LOG("SkeletonGlue: addSlotAttachmentTexture needs a name and a texture");
        return false;
    }
    if (!mayChangeCounts()) {
        ENG_LOG("SkeletonGlue: addSlotAttachmentTexture(\"%s\") refused off the GL thread", name.c_str());
        return false;
    }
    Texture2D* old = nullptr;
    texture->retain();
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        Texture2D*& slot = registry()[name];
        if (slot && registryHolds().releaseNow(slot)) old = slot;
        slot = texture;
    }
    if (old) old->release();
    return true;
}

Texture2D* getSlotAttachmentTexture(const std::string& name) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

Texture2D* holdSlotAttachmentTexture(const std::string& name) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(name);
    if (it == registry().end()) return nullptr;
    registryHolds().hold(it->second);
    return it->second;
}

void endSlotAttachmentTextureHold(Texture2D* texture) {
    if (!texture) return;
    unsigned due;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        due = registryHolds().endHold(texture);
    }
    for (unsigned i = 0; i < due; ++i) texture->release();
}

void removeSlotAttachmentTexture(const std::string& name) {
    if (!mayChangeCounts()) {
        ENG_LOG("SkeletonGlue: removeSlotAttachmentTexture(\"%s\") refused off the GL thread", name.c_str());
        return;
    }
    Texture2D* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto it = registry().find(name);
        if (it == registry().end()) return;
        if (registryHolds().releaseNow(it->second)) old = it->second;
        registry().erase(it);
    }
    if (old) old->release();
}

void clearSlotAttachmentTexture() {
    if (!mayChangeCounts()) {
        ENG_LOG("SkeletonGlue: clearSlotAttachmentTexture refused off the GL thread");
        return;
    }
    std::vector<Texture2D*> old;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        for (auto& kv : registry())
            if (registryHolds().releaseNow(kv.second)) old.push_back(kv.second);
        registry().clear();
    }
    for (Texture2D* t : old) t->release();
}

}  // namespace eng

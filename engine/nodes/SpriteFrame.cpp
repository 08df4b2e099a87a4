// Sprite frames and the frame cache: sheet plists of formats 0 to 3.
#include "engine/nodes/SpriteFrame.h"

#include <cstdlib>
#include <vector>

#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace eng {

// ---- SpriteFrame ----

SpriteFrame* SpriteFrame::create(const std::string& file, const Rect& rect) {
    // Makes sprite frames, each a texture region with its trim data, and keeps them in a cache by
    // name. Loading a sheet reads the plist, finds its texture, turns each entry into a frame
    // according to the sheet's format and lastly records the frame names under the plist's name.
    // _frames owns one reference per entry; _aliases and _framesByFile hold only names that point
    // into it, so lookups and clean-up check them against _frames. Frames handed out by lookups
    // are borrowed: a caller that keeps one must retain it, or a purge may free it.
    return create(file, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::create(const std::string& file, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
    Texture2D* tex = TextureCache::getInstance()->addImage(file);
    if (!tex) return nullptr;  // logged by the texture cache
    return createWithTexture(tex, rect, rotated, offset, originalSize);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    return createWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize) {
    if (!texture) {
        ENG_LOG("SpriteFrame::createWithTexture: null texture");
        return nullptr;
    }
    auto* f = new SpriteFrame();
    // Goes through the setter so that the frame holds its own reference to the texture, which the
    // destructor gives back.
    f->setTexture(texture);
    f->_rect = rect;
    f->_rotated = rotated;
    f->_offset = offset;
    f->_originalSize = originalSize;
    f->autorelease();
    return f;
}

SpriteFrame::~SpriteFrame() {
    safeRelease(_texture);
}

void SpriteFrame::setTexture(Texture2D* texture) {
    safeAssign(_texture, texture);
}

SpriteFrame* SpriteFrame::clone() const {
    SpriteFrame* f = createWithTexture(_texture, _rect, _rotated, _offset, _originalSize);
    // The centre rectangle is not among the factory's arguments, so it is copied separately.
    if (f) f->_centerRect = _centerRect;
    return f;
}

// ---- sheet parsing ----

namespace {

// Every number in a "{{x,y},{w,h}}" style string, in order.
std::vector<float> numbersIn(const std::string& s) {
    // Punctuation is skipped and not checked: "{{2,3},{40,50}}" gives 2, 3, 40, 50.
    std::vector<float> out;
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            float v = std::strtof(p, &end);
            // A sign or dot with no number behind it converts nothing; stepping over it keeps the
            // loop from hanging.
            if (end == p) {
                ++p;
                continue;
            }
            out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

Rect rectFrom(const Value& v) {
    std::vector<float> n = numbersIn(v.asString());
    // Missing or malformed text becomes a zero rectangle, and numbers after the fourth are
    // ignored.
    if (n.size() < 4) return Rect::ZERO;
    return Rect(n[0], n[1], n[2], n[3]);
}

Vec2 pointFrom(const Value& v) {
    std::vector<float> n = numbersIn(v.asString());
    if (n.size() < 2) return Vec2::ZERO;
    return Vec2(n[0], n[1]);
}

Size sizeFrom(const Value& v) {
    Vec2 p = pointFrom(v);
    return Size(p.x, p.y);
}

// Looks a key up without inserting it. A missing key gives a shared default value with static
// lifetime, so the reference stays good; a found one points into the map, which must outlive its
// use.
const Value& item(const ValueMap& m, const char* key) {
    static const Value none;
    auto it = m.find(key);
    return it == m.end() ? none : it->second;
}

// Keeps the final slash so that a file name can be appended directly: "ui/main.plist" gives "ui/",
// and a bare file name gives nothing.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// ---- FrameCache ----

static FrameCache* s_frameCache = nullptr;

// Created on first use, and again on the first use after destroyInstance.
FrameCache* FrameCache::getInstance() {
    if (!s_frameCache) s_frameCache = new FrameCache();
    return s_frameCache;
}

void FrameCache::destroyInstance() {
    delete s_frameCache;
    s_frameCache = nullptr;
}

FrameCache::FrameCache() {
    // The hook captures this, so it must be removed before the cache dies; the handle is kept for
    // that.
    _purgeHook = Director::getInstance()->addPurgeHook([this] { removeUnusedSpriteFrames(); });
}

FrameCache::~FrameCache() {
    Director::getInstance()->removePurgeHook(_purgeHook);
    removeAll();
}

bool FrameCache::addSpriteFramesWithFile(const std::string& plist) {
    return addSpriteFramesWithFile(plist, std::string());
}

bool FrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    FileUtils* fu = FileUtils::getInstance();
    if (!fu->isFileExist(plist)) {
        ENG_LOG("FrameCache: sheet \"%s\" not found", plist.c_str());
        return false;
    }
    // The flag tells a failed read from a plist that was read but holds nothing.
    bool failed = false;
    ValueMap dict = fu->getValueMapFromFile(plist, &failed);
    if (failed) return false;  // logged by the plist read
    if (item(dict, "frames").getType() != Value::Type::MAP) {
        ENG_LOG("FrameCache: \"%s\" is not a sprite sheet", plist.c_str());
        return false;
    }
    // The texture path is chosen in this order: the caller's name, textureFileName,
    // realTextureFileName, then the plist's own name with .png. Names from the metadata are taken
    // relative to the plist's folder unless absolute, so "main.png" in "ui/main.plist" becomes
    // "ui/main.png".
    std::string texPath = textureFile;
    if (texPath.empty()) {
        const ValueMap& meta = item(dict, "metadata").asValueMap();
        std::string name = item(meta, "textureFileName").asString();
        if (name.empty()) name = item(meta, "realTextureFileName").asString();
        if (!name.empty()) {
            texPath = fu->isAbsolutePath(name) ? name : folderOf(plist) + name;
        } else {
            size_t dot = plist.find_last_of('.');
            texPath = (dot == std::string::npos ? plist : plist.substr(0, dot)) + ".png";
        }
    }
    Texture2D* tex = TextureCache::getInstance()->addImage(texPath);
    if (!tex) return false;  // logged by the texture cache
    return addSpriteFramesWithDictionary(plist, dict, tex);
}

bool FrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    if (!texture) {
        ENG_LOG("FrameCache: null texture for \"%s\"", plist.c_str());
        return false;
    }
    bool failed = false;
    ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(plist, &failed);
    if (failed) return false;  // logged by the plist read
    if (item(dict, "frames").getType() != Value::Type::MAP) {
        ENG_LOG("FrameCache: \"%s\" is not a sprite sheet", plist.c_str());
        return false;
    }
    return addSpriteFramesWithDictionary(plist, dict, texture);
}

// Records the sheet only after its frames were added, so a refused sheet does not count as loaded.
// Loading the same plist again replaces both the frames and the name list.
bool FrameCache::addSpriteFramesWithDictionary(const std::string& plist, const ValueMap& dict, Texture2D* texture) {
    if (!addSpriteFramesWithDictionary(dict, texture)) return false;
    std::vector<std::string> names;
    for (const auto& kv : item(dict, "frames").asValueMap()) names.push_back(kv.first);
    _framesByFile[plist] = names;
    return true;
}

bool FrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return _framesByFile.count(plist) != 0;
}

// Frames added through this overload alone are not tied to a file, so removeSpriteFramesFromFile
// cannot find them. The format is checked before the loop, and a refused sheet leaves the cache
// unchanged.
bool FrameCache::addSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture) {
    if (!texture) return false;
    const ValueMap& frames = item(dict, "frames").asValueMap();
    const ValueMap& meta = item(dict, "metadata").asValueMap();
    int format = item(meta, "format").asInt();
    if (format < 0 || format > 3) {
        ENG_LOG("FrameCache: sheet format %d is not supported", format);
        return false;
    }
    for (const auto& kv : frames) {
        const ValueMap& f = kv.second.asValueMap();
        Rect rect;
        bool rotated = false;
        Vec2 offset;
        Size original;
        if (format == 0) {
            rect = Rect(item(f, "x").asFloat(), item(f, "y").asFloat(), item(f, "width").asFloat(),
                        item(f, "height").asFloat());
            offset = Vec2(item(f, "offsetX").asFloat(), item(f, "offsetY").asFloat());
            original = Size(std::abs(item(f, "originalWidth").asFloat()),
                            std::abs(item(f, "originalHeight").asFloat()));
        } else if (format == 1 || format == 2) {
            rect = rectFrom(item(f, "frame"));
            // Format 1 frames count as upright even if the entry has a "rotated" key.
            rotated = format == 2 && item(f, "rotated").asBool();
            offset = pointFrom(item(f, "offset"));
            original = sizeFrom(item(f, "sourceSize"));
        } else {
            Size sz = sizeFrom(item(f, "spriteSize"));
            Rect tr = rectFrom(item(f, "textureRect"));
            // The region starts where textureRect says, but its size comes from spriteSize when
            // that has a positive width, otherwise from textureRect.
            rect = Rect(tr.origin, sz.width > 0 ? sz : tr.size);
            rotated = item(f, "textureRotated").asBool();
            offset = pointFrom(item(f, "spriteOffset"));
            original = sizeFrom(item(f, "spriteSourceSize"));
            // An alias maps to the frame's key, not to the frame itself, so it follows a later
            // replacement under that key. The same alias in a later sheet overwrites this one.
            for (const Value& a : item(f, "aliases").asValueVector()) _aliases[a.asString()] = kv.first;
        }
        // Entries without a usable source size count as untrimmed: a 40 x 50 region gets an
        // original size of 40 x 50, which a sprite then takes as its content size.
        if (original.width <= 0 || original.height <= 0) original = rect.size;
        SpriteFrame* frame = SpriteFrame::createWithTexture(texture, rect, rotated, offset, original);
        // The cache retains the frame here; the factory's own reference goes when the autorelease
        // pool drains, leaving a count of 1 if nobody else took the frame.
        if (frame) addSpriteFrame(frame, kv.first);
    }
    return true;
}

// Frame names win over aliases, and an alias is followed one step only. An alias whose frame is
// gone gives null, as an unknown name does.
SpriteFrame* FrameCache::findSpriteFrame(const std::string& name) const {
    auto it = _frames.find(name);
    if (it != _frames.end()) return it->second;
    auto al = _aliases.find(name);
    if (al != _aliases.end()) {
        it = _frames.find(al->second);
        if (it != _frames.end()) return it->second;
    }
    return nullptr;
}

// The logging form of findSpriteFrame, for names that are expected to exist.
SpriteFrame* FrameCache::getSpriteFrameByName(const std::string& name) const {
    SpriteFrame* f = findSpriteFrame(name);
    if (!f) ENG_LOG("FrameCache: no sprite frame named \"%s\"", name.c_str());
    return f;
}

void FrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    auto it = _frames.find(name);
    if (it != _frames.end()) {
        // The same frame under the same name needs no second reference. A different one takes over
        // the entry, while holders that retained the old frame keep it alive.
        if (it->second == frame) return;
        frame->retain();
        it->second->release();
        it->second = frame;
        return;
    }
    frame->retain();
    _frames[name] = frame;
}

// Given an alias, it removes the real frame along with that alias. Other aliases of the frame stay
// behind and find nothing until removeUnusedSpriteFrames sweeps them out.
void FrameCache::removeSpriteFrameByName(const std::string& name) {
    std::string key = name;
    if (!_frames.count(key)) {
        auto al = _aliases.find(name);
        if (al == _aliases.end()) return;
        key = al->second;
        _aliases.erase(al);
    }
    auto it = _frames.find(key);
    if (it == _frames.end()) return;
    it->second->release();
    _frames.erase(it);
}

void FrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = _framesByFile.find(plist);
    if (it == _framesByFile.end()) return;
    // Removal goes by name, so a frame that another sheet has since put under one of these names
    // is removed too. The list is erased only after the loop, which is still reading it.
    for (const std::string& n : it->second) removeSpriteFrameByName(n);
    _framesByFile.erase(it);
}

// Also runs as the director's purge hook. Frames must go first, because the two later passes judge
// aliases and sheets by the names still in _frames.
void FrameCache::removeUnusedSpriteFrames() {
    for (auto it = _frames.begin(); it != _frames.end();) {
        // A count of 1 means only the cache's own reference is left. A frame held by a sprite, or
        // still waiting in the autorelease pool, counts higher and stays.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _frames.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _aliases.begin(); it != _aliases.end();) {
        if (!_frames.count(it->second))
            it = _aliases.erase(it);
        else
            ++it;
    }
    // A sheet that lost frames counts as not loaded, so adding it again brings them back.
    for (auto it = _framesByFile.begin(); it != _framesByFile.end();) {
        bool whole = true;
        // One missing name is enough to drop the sheet's record; its surviving frames remain in
        // the cache.
        for (const std::string& n : it->second) whole = whole && _frames.count(n);
        if (whole)
            ++it;
        else
            it = _framesByFile.erase(it);
    }
}

void FrameCache::removeAll() {
    // Gives back only the cache's references; frames that sprites retain live on without a name
    // here.
    for (auto& kv : _frames) kv.second->release();
    _frames.clear();
    _aliases.clear();
    _framesByFile.clear();
}

}  // namespace eng

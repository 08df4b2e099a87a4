// Atlas text parsing, page texture loading through the page-loader hook, UV computation.
#include "skeleton/Atlas.h"

#include <atomic>
#include <cstring>

#include "engine/platform/Log.h"
#include "skeleton/FileReader.h"

namespace skel {

namespace {

// The pointer is not owned. An atlas copies it when created and calls unload through that copy, so
// the loader must outlive the atlases made with it, even after another is installed.
std::atomic<AtlasPageLoader*> g_pageLoader{nullptr};

// A view from b up to but not including e in the caller's text. It copies nothing until str(), so
// it is valid only as long as that text.
struct Span {
    const char* b;
    const char* e;
    bool empty() const { return b == e; }
    bool equals(const char* s) const {
        size_t n = std::strlen(s);
        return size_t(e - b) == n && std::memcmp(b, s, n) == 0;
    }
    std::string str() const { return std::string(b, e); }
};

// Counting the carriage return as blank lets files with Windows line ends parse the same way, and
// makes a line holding just that count as empty.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Span trim(Span s) {
    while (s.b < s.e && isBlank(*s.b)) ++s.b;
    while (s.e > s.b && isBlank(s.e[-1])) --s.e;
    return s;
}

// Splits "key: value" at the first colon; false when the line has none.
bool splitKey(Span line, Span& key, Span& value) {
    // Later colons stay in the value: "a: b:c" gives "a" and "b:c". Without a colon, key and value
    // are left as they were.
    const char* colon = static_cast<const char*>(std::memchr(line.b, ':', size_t(line.e - line.b)));
    if (!colon) return false;
    key = trim(Span{line.b, colon});
    value = trim(Span{colon + 1, line.e});
    return true;
}

// The leading integer of a field: "64.000000" is 64, "-32.5" is -32.
bool leadingInt(Span s, int& out) {
    // At least one digit must follow the optional sign, so "", "-" and ".5" fail and leave out
    // untouched. Whatever follows the digits is ignored.
    s = trim(s);
    const char* p = s.b;
    bool negative = false;
    if (p < s.e && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (p == s.e || *p < '0' || *p > '9') return false;
    long long v = 0;
    while (p < s.e && *p >= '0' && *p <= '9') {
        // Digits stop counting once the value reaches a billion, so it cannot overflow:
        // "12345678901" stops at 1234567890 and is then held to 1000000000, which fits an int.
        if (v < 1000000000LL) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > 1000000000LL) v = 1000000000LL;
    if (v < -1000000000LL) v = -1000000000LL;
    out = int(v);
    return true;
}

// Reads exactly count comma-separated integers.
bool readTuple(Span value, int count, int* out) {
    const char* p = value.b;
    for (int i = 0; i < count; ++i) {
        const char* comma = p;
        while (comma < value.e && *comma != ',') ++comma;
        if (!leadingInt(Span{p, comma}, out[i])) return false;
        if (i + 1 < count) {
            // Too few fields fail: "64" is refused when two are wanted. The last field also ends
            // at a comma, so "2,4,8" read as two gives 2 and 4. Values read before a failure are
            // already in out.
            if (comma == value.e) return false;
            p = comma + 1;
        }
    }
    return true;
}

// Names match exactly, including case. An unlisted one gives Unknown and does not fail the atlas.
AtlasFormat parseFormat(Span s) {
    static const struct {
        const char* name;
        AtlasFormat format;
    } table[] = {{"Alpha", AtlasFormat::Alpha},       {"Intensity", AtlasFormat::Intensity},
                 {"LuminanceAlpha", AtlasFormat::LuminanceAlpha}, {"RGB565", AtlasFormat::RGB565},
                 {"RGBA4444", AtlasFormat::RGBA4444}, {"RGB888", AtlasFormat::RGB888},
                 {"RGBA8888", AtlasFormat::RGBA8888}};
    for (const auto& t : table)
        if (s.equals(t.name)) return t.format;
    return AtlasFormat::Unknown;
}

AtlasFilter parseFilter(Span s) {
    static const struct {
        const char* name;
        AtlasFilter filter;
    } table[] = {{"Nearest", AtlasFilter::Nearest},
                 {"Linear", AtlasFilter::Linear},
                 {"MipMap", AtlasFilter::MipMap},
                 {"MipMapNearestNearest", AtlasFilter::MipMapNearestNearest},
                 {"MipMapLinearNearest", AtlasFilter::MipMapLinearNearest},
                 {"MipMapNearestLinear", AtlasFilter::MipMapNearestLinear},
                 {"MipMapLinearLinear", AtlasFilter::MipMapLinearLinear}};
    for (const auto& t : table)
        if (s.equals(t.name)) return t.filter;
    return AtlasFilter::Unknown;
}

// The keys of a page block and of a region block. A region's name may hold a colon ("eye:left"): a line is
// read as a key only when its key belongs to the block it is in and that block is still open (a page's closes
// with "repeat", a region's with "index", the last key each has).
bool isPageKey(Span key) {
    return key.equals("size") || key.equals("format") || key.equals("filter") || key.equals("repeat");
}

// "size" is in both lists, so the open block decides what it means. A key missing from the list
// makes its line a region name, so a new key must be added here as well as in createFromText.
bool isRegionKey(Span key) {
    static const char* const keys[] = {"rotate", "xy", "size", "split", "pad", "orig", "offset", "index"};
    for (const char* k : keys)
        if (key.equals(k)) return true;
    return false;
}

// Keeps the size line apart from the page, because load() writes the texture's size over the
// page's own.
struct PageInfo {
    bool hasSize = false;
    int width = 0, height = 0;
};

}  // namespace

void setAtlasPageLoader(AtlasPageLoader* loader) { g_pageLoader.store(loader); }
AtlasPageLoader* getAtlasPageLoader() { return g_pageLoader.load(); }

// Also cleans up after a failed creation. If the second of three pages fails to load, just the
// first is flagged and unloaded. After a parse error loaded_ is still empty and nothing is
// unloaded. unload comes before the delete because it needs the page.
Atlas::~Atlas() {
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (loader_ && i < loaded_.size() && loaded_[i]) loader_->unload(*pages_[i]);
        delete pages_[i];
    }
    for (AtlasRegion* r : regions_) delete r;
}

// The destructor is private, so this is how callers free an atlas. Null is accepted.
void Atlas::dispose(Atlas* atlas) { delete atlas; }

AtlasRegion* Atlas::findRegion(const std::string& name) const {
    for (AtlasRegion* r : regions_)
        if (r->name == name) return r;
    return nullptr;
}

Atlas* Atlas::createFromFile(const std::string& path, void* rendererObject, AtlasPageLoader* loader) {
    std::string text;
    if (!readFile(path, text)) {
        ENG_LOG("Atlas: cannot read %s", path.c_str());
        return nullptr;
    }
    // "ui/hero.atlas" gives "ui", and a path without a slash gives an empty folder, which leaves
    // page names as they are.
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return createFromText(text.data(), text.size(), dir, rendererObject, loader);
}

// Works in three passes: the text is parsed into pages and regions, the pages get textures and
// final sizes, and then the UVs are computed, since they need those sizes. The atlas owns each
// page and region from the moment it is listed, so deleting it undoes a failure at any stage.
Atlas* Atlas::createFromText(const char* text, size_t length, const std::string& dir, void* rendererObject,
                             AtlasPageLoader* loader) {
    if (!text) {
        ENG_LOG("Atlas: no text");
        return nullptr;
    }
    Atlas* atlas = new Atlas();
    atlas->rendererObject_ = rendererObject;
    std::vector<PageInfo> infos;
    AtlasPage* page = nullptr;
    AtlasRegion* region = nullptr;
    bool blockOpen = false;  // the page's or region's block still takes keys
    std::vector<std::pair<AtlasRegion*, size_t>> regionPages;
    int lineNumber = 0;
    // Deletes the atlas together with the pages and regions made so far, so the caller must return
    // at once: page and region no longer point to anything.
    auto fail = [&](const char* what) -> Atlas* {
        ENG_LOG("Atlas: %s at line %d", what, lineNumber);
        delete atlas;
        return nullptr;
    };

    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        // The last line may lack a newline; it then runs to the end of the text.
        if (!eol) eol = end;
        Span line = trim(Span{p, eol});
        p = eol < end ? eol + 1 : end;
        ++lineNumber;

        if (line.empty()) {
            // An empty line closes the page; the next non-empty line names a new one.
            page = nullptr;
            region = nullptr;
            continue;
        }
        Span key, value;
        bool isKey = splitKey(line, key, value);
        if (!page) {
            // A page name holding a colon is refused, which also catches a stray key after an
            // empty line.
            if (isKey) return fail("expected a page name");
            page = new AtlasPage();
            page->atlas = atlas;
            page->name = line.str();
            atlas->pages_.push_back(page);
            infos.push_back(PageInfo());
            blockOpen = true;
            continue;
        }
        // After a page's "repeat", "eye:left" is a name, since the block is closed and "eye" is no
        // page key. Even "size:left" is a name once the region before it has had its "index".
        if (isKey) isKey = blockOpen && (region ? isRegionKey(key) : isPageKey(key));
        if (!isKey) {
            blockOpen = true;
            region = new AtlasRegion();
            region->name = line.str();
            region->page = page;
            atlas->regions_.push_back(region);
            regionPages.push_back({region, atlas->pages_.size() - 1});
            continue;
        }
        int t[4];
        // The block closes on its last key, so the next non-empty line is a name whatever it looks
        // like.
        if (key.equals(region ? "index" : "repeat")) blockOpen = false;
        // Once a region has begun, page keys are no longer read until an empty line starts a new
        // page.
        if (!region) {
            PageInfo& info = infos.back();
            if (key.equals("size")) {
                if (!readTuple(value, 2, t)) return fail("bad page size");
                info.hasSize = true;
                info.width = t[0];
                info.height = t[1];
            } else if (key.equals("format")) {
                page->format = parseFormat(value);
            } else if (key.equals("filter")) {
                const char* comma = static_cast<const char*>(std::memchr(value.b, ',', size_t(value.e - value.b)));
                if (!comma) return fail("bad filter");
                page->minFilter = parseFilter(trim(Span{value.b, comma}));
                page->magFilter = parseFilter(trim(Span{comma + 1, value.e}));
            } else if (key.equals("repeat")) {
                // Both directions are reset first, so "none" or an unknown value means clamping.
                page->uWrap = AtlasWrap::ClampToEdge;
                page->vWrap = AtlasWrap::ClampToEdge;
                if (value.equals("x")) {
                    page->uWrap = AtlasWrap::Repeat;
                } else if (value.equals("y")) {
                    page->vWrap = AtlasWrap::Repeat;
                } else if (value.equals("xy")) {
                    page->uWrap = page->vWrap = AtlasWrap::Repeat;
                }
            }
            continue;
        }
        if (key.equals("rotate")) {
            // Any other value, such as "false", leaves the region unrotated.
            region->rotate = value.equals("true") || value.equals("90");
        } else if (key.equals("xy")) {
            if (!readTuple(value, 2, t)) return fail("bad xy");
            region->x = t[0];
            region->y = t[1];
        } else if (key.equals("size")) {
            if (!readTuple(value, 2, t)) return fail("bad size");
            region->width = t[0];
            region->height = t[1];
        } else if (key.equals("split")) {
            if (!readTuple(value, 4, t)) return fail("bad split");
            region->splits.assign(t, t + 4);
        } else if (key.equals("pad")) {
            if (!readTuple(value, 4, t)) return fail("bad pad");
            region->pads.assign(t, t + 4);
        } else if (key.equals("orig")) {
            if (!readTuple(value, 2, t)) return fail("bad orig");
            region->originalWidth = t[0];
            region->originalHeight = t[1];
        } else if (key.equals("offset")) {
            if (!readTuple(value, 2, t)) return fail("bad offset");
            region->offsetX = t[0];
            region->offsetY = t[1];
        } else if (key.equals("index")) {
            if (!leadingInt(value, t[0])) return fail("bad index");
            region->index = t[0];
        }
    }
    // Reached with empty or blank text.
    if (atlas->pages_.empty()) return fail("no page");

    // Textures are loaded only once the whole text is known to be good.
    atlas->loader_ = loader ? loader : getAtlasPageLoader();
    // Gives the destructor one flag per page before the first load, so a failure partway unloads
    // just the pages that succeeded.
    atlas->loaded_.assign(atlas->pages_.size(), false);
    for (size_t i = 0; i < atlas->pages_.size(); ++i) {
        AtlasPage* pg = atlas->pages_[i];
        // Set before load() so that, with no loader, the size line still counts. Without such a
        // line these are 0.
        pg->width = infos[i].width;
        pg->height = infos[i].height;
        if (atlas->loader_) {
            std::string path = dir.empty() ? pg->name : dir + "/" + pg->name;
            if (!atlas->loader_->load(*pg, path)) {
                ENG_LOG("Atlas: cannot load page %s", path.c_str());
                delete atlas;
                return nullptr;
            }
            atlas->loaded_[i] = true;
            // A size line is the page's size; the texture's only stands in when there is none.
            if (infos[i].hasSize) {
                // Region coordinates are in the size line's units. With a size line of 1024 and a
                // texture of 512, x = 512 still gives u = 0.5.
                pg->width = infos[i].width;
                pg->height = infos[i].height;
            }
        }
        // Keeps the divisions below from meeting a zero size. The page may already be loaded here;
        // its flag is set, so deleting the atlas unloads it.
        if (pg->width <= 0 || pg->height <= 0) {
            ENG_LOG("Atlas: page %s has no size", pg->name.c_str());
            delete atlas;
            return nullptr;
        }
    }
    for (auto& rp : regionPages) {
        AtlasRegion* r = rp.first;
        const AtlasPage* pg = atlas->pages_[rp.second];
        float w = float(pg->width), h = float(pg->height);
        // Without an "orig" line the picture is taken to be untrimmed, so its original size is the
        // region's own.
        if (r->originalWidth == 0 && r->originalHeight == 0) {
            r->originalWidth = r->width;
            r->originalHeight = r->height;
        }
        r->u = r->x / w;
        r->v = r->y / h;
        // A rotated region lies on its side in the page, so width and height swap there. On a
        // 256x128 page, a 32x16 region at 64,32 has u and v of 0.25. Unrotated, u2 and v2 are
        // 0.375; rotated, u2 is 80/256 = 0.3125 and v2 is 64/128 = 0.5.
        if (r->rotate) {
            r->u2 = (r->x + r->height) / w;
            r->v2 = (r->y + r->width) / h;
        } else {
            r->u2 = (r->x + r->width) / w;
            r->v2 = (r->y + r->height) / h;
        }
    }
    return atlas;
}

}  // namespace skel

// FreeType faces and glyph bitmaps, fontconfig lookups of system font names, and the BMFont text parser.
#include "engine/nodes/FontCache.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/base/Data.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace eng {

namespace {
// Turns font files, system font names and BMFont text files into glyph bitmaps, metrics and page
// textures, and caches the results. system resolves a name to a file and passes it to ttf, which
// opens one face per file and builds one font per file and pixel size on top of it; glyphs are
// then rendered on first request. bmfont parses its text line by line and returns a complete
// configuration or null. Results are shared pointers, so a purge drops the cache's hold while
// fonts in use live on.
FT_Library library() {
    // Started once, on first use. A failed start is remembered as null, and ttf then returns null
    // for fonts it has not cached.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            ENG_LOG("FontCache: FreeType failed to start");
            return static_cast<FT_Library>(nullptr);
        }
        return l;
    }();
    return lib;
}
}  // namespace

// Each byte that cannot start or complete a sequence becomes U+FFFD, and decoding goes on at the
// next byte, so damaged text still gives output.
std::vector<unsigned> utf8ToCodepoints(const std::string& s) {
    std::vector<unsigned> out;
    out.reserve(s.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const unsigned char* end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        // The leading bits give the number of continuation bytes: 0xE2 >> 4 is 14, so two follow.
        // A stray continuation byte such as 0x82 matches no case and gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        unsigned cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            // The end is tested first, so a sequence cut off by the end of the string is not read
            // past it.
            if (p + i >= end || (p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro
            // sign.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Skips the lead byte only, since the byte that broke the sequence may be a character
            // itself: E2 41 gives U+FFFD and then A.
            ++p;
            continue;
        }
        out.push_back(cp);
        p += extra + 1;
    }
    return out;
}

// ---- TTF ----

struct TTFFont::Face {
    FT_Face face = nullptr;
    Data bytes;  // FreeType reads the memory for the face's life
    // The body runs before the members are destroyed, so the face is closed while its bytes still
    // exist.
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

TTFFont::~TTFFont() = default;

// The bitmap stays owned by the font, so the pointer must not outlive it. Failures are not cached
// and are tried again at the next call.
const GlyphBitmap* TTFFont::glyph(unsigned codepoint) {
    auto it = _glyphs.find(codepoint);
    if (it != _glyphs.end()) return it->second.get();
    FT_Face f = _face->face;
    // Fonts of other sizes share this face and may have left their own size on it, so it is set
    // before each load.
    FT_Set_Pixel_Sizes(f, 0, FT_UInt(_size));
    FT_UInt index = FT_Get_Char_Index(f, codepoint);
    // Index 0 means that the face lacks the character. A space goes on regardless, so that it
    // still yields an advance.
    if (index == 0 && codepoint != ' ') return nullptr;
    if (FT_Load_Glyph(f, index, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    FT_GlyphSlot g = f->glyph;
    auto gb = std::make_unique<GlyphBitmap>();
    gb->width = int(g->bitmap.width);
    gb->height = int(g->bitmap.rows);
    gb->left = g->bitmap_left;
    gb->top = g->bitmap_top;
    // FreeType counts in 1/64 pixel: 640 is an advance of 10 pixels.
    gb->advance = float(g->advance.x) / 64.f;
    gb->coverage.resize(size_t(gb->width) * gb->height);
    for (int y = 0; y < gb->height; ++y) {
        // Rows are pitch bytes apart, which can differ from the width, so they are copied one by
        // one into the tightly packed coverage.
        const unsigned char* row = g->bitmap.buffer + y * g->bitmap.pitch;
        if (g->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(&gb->coverage[size_t(y) * gb->width], row, size_t(gb->width));
        } else if (g->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            // One bit per pixel, highest bit first: x = 10 reads byte 1 with mask 0x20. Set bits
            // become full coverage.
            for (int x = 0; x < gb->width; ++x)
                gb->coverage[size_t(y) * gb->width + x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
    }
    const GlyphBitmap* out = gb.get();
    _glyphs.emplace(codepoint, std::move(gb));
    return out;
}

float TTFFont::kerning(unsigned left, unsigned right) {
    FT_Face f = _face->face;
    if (!FT_HAS_KERNING(f)) return 0;
    // The distance comes back scaled to the face's current size, which another font may have
    // changed.
    FT_Set_Pixel_Sizes(f, 0, FT_UInt(_size));
    FT_Vector k{0, 0};
    if (FT_Get_Kerning(f, FT_Get_Char_Index(f, left), FT_Get_Char_Index(f, right), FT_KERNING_DEFAULT, &k) !=
        0)
        return 0;
    return float(k.x) / 64.f;
}

// ---- BMFont ----

BMFontConfig::~BMFontConfig() {
    // Gives back the reference bmfont took on each page, also when loading stopped halfway.
    for (Texture2D* t : pages) safeRelease(t);
}

namespace {

// key=value pairs of one .fnt line; quoted values keep their spaces.
std::unordered_map<std::string, std::string> fields(const std::string& line) {
    std::unordered_map<std::string, std::string> out;
    size_t i = 0, n = line.size();
    // A word without an equals sign is skipped, and a repeated key keeps its last value.
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t k = i;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t') ++i;
        std::string key = line.substr(k, i - k);
        if (i < n && line[i] == '=') {
            ++i;
            std::string value;
            if (i < n && line[i] == '"') {
                size_t close = line.find('"', i + 1);
                // Without a closing quote the value runs to the end of the line, and the step past
                // it ends the loop.
                if (close == std::string::npos) close = n;
                value = line.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                size_t v = i;
                while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
                value = line.substr(v, i - v);
            }
            out[key] = value;
        }
    }
    return out;
}

using Fields = std::unordered_map<std::string, std::string>;

// Values beyond these are no font's: refused before any conversion.
const double kMaxCoordinate = 65536;  // positions, sizes, offsets and advances in pixels
const long kMaxCodePoint = 0x10FFFF;
// Also bounds the page list, which is resized to the highest id seen: 256 entries at most.
const long kMaxPage = 255;

// A number of a .fnt line; an absent key gives 0. False when it is not a finite number within +-limit.
bool num(const Fields& f, const char* key, float& out, double limit = kMaxCoordinate) {
    auto it = f.find(key);
    if (it == f.end()) {
        out = 0.f;
        return true;
    }
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    // The range test is written as a negation so that NaN, which fails every comparison, is
    // refused as well.
    if (end == it->second.c_str() || !(v >= -limit && v <= limit)) return false;
    out = float(v);
    return true;
}

// A whole number within lo..hi; an absent key gives 0.
bool inum(const Fields& f, const char* key, long lo, long hi, long& out) {
    float v = 0.f;
    // num runs first and bounds the value, so the conversion to long cannot overflow. 2.5 is
    // refused because it turns into 2 and no longer matches.
    if (!num(f, key, v, double(hi) + 1) || v < float(lo) || v > float(hi) || v != float(long(v))) return false;
    out = long(v);
    return true;
}

// Keeps the slash, so a file name can be appended directly: "fonts/a.fnt" gives "fonts/", and a
// bare name gives an empty string.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// ---- cache ----

static FontCache* s_fontCache = nullptr;

FontCache* FontCache::getInstance() {
    if (!s_fontCache) s_fontCache = new FontCache();
    return s_fontCache;
}

void FontCache::destroyInstance() {
    delete s_fontCache;
    s_fontCache = nullptr;
}

FontCache::FontCache() {
    _purgeHook = Director::getInstance()->addPurgeHook([this] { purge(); });
}

FontCache::~FontCache() {
    // The hook captures this object, so it must be gone before the object is.
    Director::getInstance()->removePurgeHook(_purgeHook);
}

// The system name lookups are kept, since they hold only paths. A font still in use keeps its face
// through its own shared pointer.
void FontCache::purge() {
    _ttf.clear();
    _faces.clear();
    _bm.clear();
}

const char* FontCache::fallbackFontFile() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::shared_ptr<TTFFont> FontCache::ttf(const std::string& file, float size) {
    if (size <= 0) size = 1;
    // Rounds to whole pixels, so 23.5 and 24 share one cached font while 23.4 gets the one for 23.
    int px = int(size + 0.5f);
    auto key = std::make_pair(file, px);
    auto it = _ttf.find(key);
    if (it != _ttf.end()) return it->second;
    if (!library()) return nullptr;

    // A file already opened at another size reuses its face, so its data is read only once.
    std::shared_ptr<TTFFont::Face> face;
    auto fit = _faces.find(file);
    if (fit != _faces.end()) {
        face = fit->second;
    } else {
        FileUtils* fu = FileUtils::getInstance();
        if (!fu->isFileExist(file)) {
            ENG_LOG("Label: font file \"%s\" not found", file.c_str());
            return nullptr;
        }
        face = std::make_shared<TTFFont::Face>();
        face->bytes = fu->getDataFromFile(file);
        if (face->bytes.isNull() || FT_New_Memory_Face(library(), face->bytes.getBytes(),
                                                       FT_Long(face->bytes.getSize()), 0, &face->face) != 0) {
            // Leaves null for the destructor, which then has no face to close.
            face->face = nullptr;
            ENG_LOG("Label: \"%s\" is not a font FreeType can read", file.c_str());
            return nullptr;
        }
        FT_Select_Charmap(face->face, FT_ENCODING_UNICODE);
        // Reached by readable fonts only; a file that failed is tried afresh at the next call.
        _faces[file] = face;
    }
    std::shared_ptr<TTFFont> font(new TTFFont());
    font->_face = face;
    font->_size = px;
    FT_Set_Pixel_Sizes(face->face, 0, FT_UInt(px));
    font->_lineHeight = float(face->face->size->metrics.height) / 64.f;
    font->_ascender = float(face->face->size->metrics.ascender) / 64.f;
    // Covers faces that report no usable height, so lines do not fall on top of each other.
    if (font->_lineHeight <= 0) font->_lineHeight = float(px);
    _ttf[key] = font;
    return font;
}

// The answer is remembered even when it is empty, because loading the fontconfig configuration for
// each request would be slow.
std::string FontCache::systemFontFile(const std::string& name) {
    auto it = _systemFiles.find(name);
    if (it != _systemFiles.end()) return it->second;
    std::string file;
    // A configuration of our own, destroyed after the lookup, so nothing of fontconfig outlives it.
    if (FcConfig* config = FcInitLoadConfigAndFonts()) {
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(name.empty() ? "sans" : name.c_str()));
        if (pat) {
            // Both substitutions must come before the match: they apply the configuration's
            // aliases and fill in the defaults FcFontMatch relies on.
            FcConfigSubstitute(config, pat, FcMatchPattern);
            FcDefaultSubstitute(pat);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(config, pat, &result);
            if (match) {
                FcChar8* path = nullptr;
                // The path belongs to the match pattern, so it is copied into file before that
                // pattern is destroyed.
                if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                    file = reinterpret_cast<const char*>(path);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pat);
        }
        FcConfigDestroy(config);
    }
    if (file.empty() || !FileUtils::getInstance()->isFileExist(file)) file = fallbackFontFile();
    // With the fallback missing too, an empty string tells system that there is no font.
    if (!FileUtils::getInstance()->isFileExist(file)) file.clear();
    _systemFiles[name] = file;
    return file;
}

std::shared_ptr<TTFFont> FontCache::system(const std::string& name, float size) {
    // A name that is a font file in the assets is used as one.
    FileUtils* fu = FileUtils::getInstance();
    // The length test keeps the offset of the suffix comparison in range and rules out a bare
    // extension.
    if (name.size() > 4 &&
        (name.compare(name.size() - 4, 4, ".ttf") == 0 || name.compare(name.size() - 4, 4, ".otf") == 0) &&
        !fu->fullPathForFilename(name).empty()) {
        if (auto f = ttf(name, size)) return f;
    }
    std::string file = systemFontFile(name);
    if (file.empty()) {
        ENG_LOG("Label: no system font for \"%s\"", name.c_str());
        return nullptr;
    }
    auto f = ttf(file, size);
    // A file fontconfig found may still be unreadable to FreeType; the fallback then gets one try,
    // unless it was the file that failed.
    if (!f && file != fallbackFontFile()) f = ttf(fallbackFontFile(), size);
    return f;
}

std::shared_ptr<BMFontConfig> FontCache::bmfont(const std::string& fntFile) {
    auto it = _bm.find(fntFile);
    if (it != _bm.end()) return it->second;
    FileUtils* fu = FileUtils::getInstance();
    Data d = fu->getAssetData(fntFile, "Label");
    if (d.isNull()) return nullptr;  // logged by the read
    std::string text(reinterpret_cast<const char*>(d.getBytes()), d.getSize());
    auto cfg = std::make_shared<BMFontConfig>();
    std::vector<std::string> pageFiles;
    bool sawCommon = false;
    std::istringstream in(text);
    std::string line, bad;
    int lineNo = 0;
    // Stops at the first bad line, so the message names that line and nothing after it is parsed.
    while (bad.empty() && std::getline(in, line)) {
        ++lineNo;
        size_t sp = line.find(' ');
        std::string tag = line.substr(0, sp);
        auto f = fields(sp == std::string::npos ? std::string() : line.substr(sp + 1));
        bool ok = true;
        if (tag == "info") {
            float size = 0;
            ok = num(f, "size", size);
            // BMFont files may carry a negative size, so -32 counts as 32.
            cfg->fontSize = std::abs(size);
        } else if (tag == "common") {
            sawCommon = true;
            ok = num(f, "lineHeight", cfg->lineHeight) && num(f, "base", cfg->base);
        } else if (tag == "page") {
            long id = 0;
            ok = inum(f, "id", 0, kMaxPage, id);
            if (ok) {
                // Pages may arrive in any order: id 2 first makes three entries, and an entry
                // still without a name is refused below.
                if (long(pageFiles.size()) <= id) pageFiles.resize(size_t(id) + 1);
                pageFiles[size_t(id)] = f["file"];
            }
        } else if (tag == "char") {
            BMFontConfig::Char c;
            float x = 0, y = 0, w = 0, h = 0;
            long id = 0, page = 0;
            ok = num(f, "x", x) && num(f, "y", y) && num(f, "width", w) && num(f, "height", h) &&
                 num(f, "xoffset", c.xOffset) && num(f, "yoffset", c.yOffset) && num(f, "xadvance", c.xAdvance) &&
                 inum(f, "page", 0, kMaxPage, page) && inum(f, "id", 0, kMaxCodePoint, id);
            if (ok) {
                c.rect = Rect(x, y, w, h);
                c.page = int(page);
                cfg->chars[unsigned(id)] = c;
            }
        } else if (tag == "kerning") {
            long first = 0, second = 0;
            float amount = 0;
            ok = inum(f, "first", 0, kMaxCodePoint, first) && inum(f, "second", 0, kMaxCodePoint, second) &&
                 num(f, "amount", amount);
            if (ok) cfg->kerning[{unsigned(first), unsigned(second)}] = amount;
        }
        if (!ok) bad = "line " + std::to_string(lineNo) + " (" + tag + ") holds a number out of range";
    }
    // One common line, one page and one character are the least a usable font needs; other text
    // files fail here.
    if (!bad.empty() || !sawCommon || pageFiles.empty() || cfg->chars.empty()) {
        ENG_LOG("Label: \"%s\" is not a BMFont text file%s%s", fntFile.c_str(), bad.empty() ? "" : ": ",
                bad.c_str());
        return nullptr;
    }
    for (const std::string& p : pageFiles) {
        // Page names are relative to the folder of the .fnt file unless they are absolute.
        std::string path = fu->isAbsolutePath(p) ? p : folderOf(fntFile) + p;
        if (p.empty()) {
            ENG_LOG("Label: \"%s\" names no file for one of its pages", fntFile.c_str());
            return nullptr;
        }
        Texture2D* t = TextureCache::getInstance()->addImage(path);
        if (!t) return nullptr;  // logged by the texture cache
        // Held for the life of the configuration and released by its destructor. Pages are pushed
        // in id order, so a character's page number is an index into the list.
        t->retain();
        cfg->pages.push_back(t);
    }
    // An absent lineHeight was read as 0; the font size stands in for it.
    if (cfg->lineHeight <= 0) cfg->lineHeight = cfg->fontSize;
    _bm[fntFile] = cfg;
    return cfg;
}

}  // namespace eng

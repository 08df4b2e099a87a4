// Font sources for labels: FreeType faces with a glyph cache, system names through fontconfig, BMFont files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Data.h"
#include "engine/base/Types.h"

namespace eng {

class Texture2D;

// One rendered glyph: 8-bit coverage rows top-down, placed relative to the pen on the baseline.
struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0, top = 0;  // bitmap origin: pen x + left, baseline y + top (y up)
    float advance = 0;
    std::vector<unsigned char> coverage;
};

// A FreeType face at one pixel size.
class TTFFont {
public:
    ~TTFFont();
    TTFFont(const TTFFont&) = delete;
    TTFFont& operator=(const TTFFont&) = delete;
    float lineHeight() const { return _lineHeight; }
    float ascender() const { return _ascender; }
    // Null for a code point the face cannot render (the caller falls back to '?').
    const GlyphBitmap* glyph(unsigned codepoint);
    float kerning(unsigned left, unsigned right);

private:
    friend class FontCache;
    TTFFont() = default;
    struct Face;
    std::shared_ptr<Face> _face;
    int _size = 0;
    float _lineHeight = 0, _ascender = 0;
    std::unordered_map<unsigned, std::unique_ptr<GlyphBitmap>> _glyphs;
    std::vector<unsigned> _missing;
};

// A parsed BMFont ".fnt" (text form) with its page textures.
struct BMFontConfig {
    struct Char {
        Rect rect;  // in the page, points from the top-left
        float xOffset = 0, yOffset = 0, xAdvance = 0;
        int page = 0;
    };
    float lineHeight = 0, base = 0, fontSize = 0;
    std::vector<Texture2D*> pages;  // retained
    std::unordered_map<unsigned, Char> chars;
    std::map<std::pair<unsigned, unsigned>, float> kerning;
    ~BMFontConfig();
};

// Process-wide caches; GL thread only. Cleared by the director's purge (glyph caches).
class FontCache {
public:
    static FontCache* getInstance();
    static void destroyInstance();

    // A face from a font file (read through the file utilities), at a pixel size; null and a log line when
    // the file is missing or not a font. Holders keep it alive across a purge.
    std::shared_ptr<TTFFont> ttf(const std::string& file, float size);
    // A system font name ("Consolas", "Arial", "") through fontconfig, else the fixed fallback face.
    std::shared_ptr<TTFFont> system(const std::string& name, float size);
    // The file fontconfig picks for a name, or the fallback; "" when neither exists.
    std::string systemFontFile(const std::string& name);
    static const char* fallbackFontFile();

    // Null and a log line when the file or a page image cannot be read.
    std::shared_ptr<BMFontConfig> bmfont(const std::string& fntFile);

    void purge();

private:
    FontCache();
    ~FontCache();
    std::map<std::pair<std::string, int>, std::shared_ptr<TTFFont>> _ttf;
    std::unordered_map<std::string, std::shared_ptr<TTFFont::Face>> _faces;
    std::unordered_map<std::string, std::string> _systemFiles;
    std::unordered_map<std::string, std::shared_ptr<BMFontConfig>> _bm;
    int _purgeHook = 0;
};

// UTF-8 to code points; bad bytes become U+FFFD.
std::vector<unsigned> utf8ToCodepoints(const std::string& s);

}  // namespace eng

// RGBA pictures of the pack: flat shapes with an outline and a name written on them, PNG encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/assetgen/Values.h"

namespace assetgen {

// Straight (not premultiplied) RGBA, rows top-down.
struct Canvas {
    int w = 0, h = 0;
    std::vector<uint8_t> px;

    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0) {}
    uint8_t* at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
    // Copies src with its top-left at (x, y); pixels outside are clipped.
    void blit(const Canvas& src, int x, int y);
};

enum class Shape { Rect, Circle, Round };

struct ImageStyle {
    Rgba fill;
    Rgba outline{40, 40, 40, 255};
    bool hasOutline = true;
    int outlineWidth = 2;
    Shape shape = Shape::Rect;
    int radius = 0;     // corner radius of Round (clamped to half the shorter side)
    std::string label;  // written in the middle; empty: none
};

// FreeType face over one TrueType file, loaded lazily; text is measured and drawn in pixels.
class Font {
public:
    explicit Font(std::string path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool ok();  // loads on first use; false (with error()) when the file is not a font
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    struct Glyph {
        int width = 0, height = 0;  // bitmap
        int left = 0, top = 0;      // bearing from the pen position (top: above the baseline)
        int advance = 0;            // pixels
        std::vector<uint8_t> coverage;
    };
    // Renders one code point at a pixel size; false when the face cannot.
    bool glyph(uint32_t codePoint, int pixelSize, Glyph& out);
    // Line metrics at a pixel size.
    void metrics(int pixelSize, int& ascender, int& descender, int& lineHeight);
    int textWidth(const std::string& utf8, int pixelSize);
    // Draws a line of text with its pen starting at (x, baseline) in the given colour (alpha blended).
    void draw(Canvas& c, const std::string& utf8, int pixelSize, int x, int baseline, Rgba color);

private:
    struct Impl;
    std::string path_, error_;
    std::unique_ptr<Impl> impl_;
    bool tried_ = false;
};

std::vector<uint32_t> decodeUtf8(const std::string& s);

// The picture of one image: shape in its colour, outline, label centred and shrunk to fit.
// A font that fails to load leaves the label out.
Canvas renderImage(int w, int h, const ImageStyle& style, Font* font);

// PNG bytes of a canvas: 8-bit RGBA, fixed zlib level and filter, no time or text chunks.
bool encodePng(const Canvas& c, std::string& out, std::string& err);

}  // namespace assetgen

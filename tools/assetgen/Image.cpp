// Shapes, text through FreeType and PNG encoding through libpng for the generated pictures.
#include "tools/assetgen/Image.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>

namespace assetgen {

// All four channels are overwritten, alpha included, with no blending, so transparent source
// pixels erase what was under them.
void Canvas::blit(const Canvas& src, int x, int y) {
    for (int j = 0; j < src.h; ++j) {
        int ty = y + j;
        if (ty < 0 || ty >= h) continue;
        for (int i = 0; i < src.w; ++i) {
            int tx = x + i;
            if (tx < 0 || tx >= w) continue;
            std::copy(src.at(i, j), src.at(i, j) + 4, at(tx, ty));
        }
    }
}

// The face goes before the library, because FT_Done_FreeType also destroys the faces that belong
// to it. The null checks let a half-built Impl be dropped when ok() gives up midway.
struct Font::Impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

Font::Font(std::string path) : path_(std::move(path)) {}
// Defined here because unique_ptr can delete Impl only where its full type is known.
Font::~Font() = default;

// The load is tried once and its outcome sticks, so a bad font costs one attempt and keeps its
// error_. impl_ is filled only after both FreeType calls succeed, so a non-null impl_ means a
// usable face.
bool Font::ok() {
    if (!tried_) {
        tried_ = true;
        auto impl = std::make_unique<Impl>();
        if (FT_Init_FreeType(&impl->lib) != 0) {
            error_ = "FreeType failed to start";
        } else if (FT_New_Face(impl->lib, path_.c_str(), 0, &impl->face) != 0) {
            error_ = "not a font: " + path_;
            // Keeps ~Impl from releasing a face that was never opened.
            impl->face = nullptr;
        } else {
            impl_ = std::move(impl);
        }
    }
    return impl_ != nullptr;
}

// Loads the face if needed and replaces all of out; on a false return out is untouched.
bool Font::glyph(uint32_t cp, int px, Glyph& out) {
    if (!ok()) return false;
    FT_Face f = impl_->face;
    // A width of 0 tells FreeType to use the height for both.
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px)) != 0) return false;
    if (FT_Load_Char(f, cp, FT_LOAD_RENDER) != 0) return false;
    FT_GlyphSlot g = f->glyph;
    out.width = static_cast<int>(g->bitmap.width);
    out.height = static_cast<int>(g->bitmap.rows);
    out.left = g->bitmap_left;
    out.top = g->bitmap_top;
    // Advances are in 1/64 pixel; adding 32 rounds to the nearest pixel, so 620 (9.69) gives 652
    // >> 6 = 10.
    out.advance = static_cast<int>((g->advance.x + 32) >> 6);
    out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
    // FreeType's rows are pitch bytes apart, which can exceed the width; the copy packs them
    // tightly.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.coverage[static_cast<size_t>(y) * out.width + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
    return true;
}

// All three results are 0 when the font does not load.
void Font::metrics(int px, int& asc, int& desc, int& line) {
    asc = desc = line = 0;
    if (!ok()) return;
    FT_Face f = impl_->face;
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px));
    // Rounded up from 1/64 pixel, so 705 (11.02) gives 12. FreeType's descender is negative below
    // the baseline, hence the sign change in the next step.
    asc = static_cast<int>((f->size->metrics.ascender + 63) >> 6);
    desc = static_cast<int>((-f->size->metrics.descender + 63) >> 6);
    line = static_cast<int>((f->size->metrics.height + 63) >> 6);
}

// Code points that glyph() refuses add nothing, just as draw() skips them, so the measured width
// equals the distance draw() moves its pen.
int Font::textWidth(const std::string& s, int px) {
    int w = 0;
    Glyph g;
    for (uint32_t cp : decodeUtf8(s))
        if (glyph(cp, px, g)) w += g.advance;
    return w;
}

void Font::draw(Canvas& c, const std::string& s, int px, int x, int baseline, Rgba color) {
    Glyph g;
    for (uint32_t cp : decodeUtf8(s)) {
        if (!glyph(cp, px, g)) continue;
        for (int j = 0; j < g.height; ++j) {
            int y = baseline - g.top + j;
            if (y < 0 || y >= c.h) continue;
            for (int i = 0; i < g.width; ++i) {
                int xx = x + g.left + i;
                if (xx < 0 || xx >= c.w) continue;
                // Glyph coverage scaled by the colour's own alpha.
                int a = g.coverage[static_cast<size_t>(j) * g.width + i] * color.a / 255;
                if (a == 0) continue;
                uint8_t* p = c.at(xx, y);
                // "over" in straight alpha
                int da = p[3], oa = a + da * (255 - a) / 255;
                if (oa == 0) continue;
                const uint8_t src[3] = {color.r, color.g, color.b};
                // Channels are weighted by alpha and divided by the resulting alpha. White at a =
                // 128 over opaque black: oa = 128 + 127 = 255, and 255 * 128 / 255 = 128.
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<uint8_t>((src[k] * a + p[k] * da * (255 - a) / 255) / oa);
                p[3] = static_cast<uint8_t>(oa);
            }
        }
        x += g.advance;
    }
}

// A byte that cannot start a character, or a sequence cut off by the end of the string, becomes
// '?' and only one byte is skipped, so decoding picks up again at the next lead byte.
std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            out.push_back('?');
            ++i;
            continue;
        }
        // The mask drops the length bits of the lead byte. For C3 A9, n is 2 and the mask 0x1F,
        // leaving 3; then 3 << 6 | 0x29 = 0xE9.
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

namespace {

// Signed distance (pixels, negative inside) from a pixel centre to the shape's edge.
double shapeDistance(const ImageStyle& st, int w, int h, double x, double y) {
    double cx = w / 2.0, cy = h / 2.0;
    switch (st.shape) {
        case Shape::Circle: {
            double r = std::min(w, h) / 2.0;
            return std::hypot(x - cx, y - cy) - r;
        }
        case Shape::Round: {
            double r = std::min<double>(st.radius, std::min(w, h) / 2.0);
            // qx and qy are measured from the rectangle shrunk by r, where the corner arcs have
            // their centres. For 20x20 with r = 4, the pixel centre (0.5, 0.5) has both at 3.5, so
            // the distance is 4.95 - 4 = 0.95 and the corner pixel stays clear.
            double qx = std::fabs(x - cx) - (w / 2.0 - r), qy = std::fabs(y - cy) - (h / 2.0 - r);
            double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
            return outside + std::min(std::max(qx, qy), 0.0) - r;
        }
        case Shape::Rect:
        default:
            // Pixel centres within the image reach at most -0.5 here, so a rectangle fills the
            // whole canvas.
            return std::max(std::fabs(x - cx) - w / 2.0, std::fabs(y - cy) - h / 2.0);
    }
}

// The weights add up to 1000, so the limit is a grey level of 128; alpha plays no part.
bool darkColor(Rgba c) { return c.r * 299 + c.g * 587 + c.b * 114 < 128000; }

}  // namespace

Canvas renderImage(int w, int h, const ImageStyle& st, Font* font) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Binary coverage at the pixel centre keeps hit-test edges exact.
            double d = shapeDistance(st, w, h, x + 0.5, y + 0.5);
            if (d > 0) continue;
            // Centres next to a straight edge lie at -0.5, -1.5, -2.5, so a width of 2 colours
            // exactly two pixels. A width of 0 gives no outline.
            Rgba col = st.hasOutline && d > -st.outlineWidth ? st.outline : st.fill;
            uint8_t* p = c.at(x, y);
            p[0] = col.r, p[1] = col.g, p[2] = col.b, p[3] = col.a;
        }
    }
    // font->ok() comes last, so the font file is opened only when there is a label to write and
    // room for it.
    if (!st.label.empty() && font && w >= 12 && h >= 10 && font->ok()) {
        int margin = std::max(2, std::min(w, h) / 10);
        int avail = w - 2 * margin;
        int px = std::max(6, std::min(h / 4, 40));
        while (px > 6 && font->textWidth(st.label, px) > avail) --px;
        // Still too wide at the smallest size: cut the end off, so nothing spills over the edge.
        std::string label = st.label;
        while (!label.empty() && font->textWidth(label, px) > avail) {
            // one whole UTF-8 character: its continuation bytes, then its first byte
            while (!label.empty() && (static_cast<unsigned char>(label.back()) & 0xC0) == 0x80) label.pop_back();
            if (!label.empty()) label.pop_back();
        }
        int asc, desc, line;
        font->metrics(px, asc, desc, line);
        int tw = font->textWidth(label, px);
        // Centres the box from ascender to descender: with h = 40, asc = 10 and desc = 3 the
        // baseline is 23 and the text spans 13 to 26.
        int baseline = (h + asc - desc) / 2;
        Rgba ink = darkColor(st.fill) ? Rgba{255, 255, 255, 255} : Rgba{20, 20, 20, 255};
        font->draw(c, label, px, (w - tw) / 2, baseline, ink);
    }
    return c;
}

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t len) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), len);
}
// Nothing to flush in memory, but the function is needed: given a null one, libpng would use its
// default flush, which takes the io pointer for a FILE.
void pngFlush(png_structp) {}

}  // namespace

bool encodePng(const Canvas& c, std::string& out, std::string& err) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        err = "libpng failed to start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this setjmp, so a failure in any later call ends up
    // in this branch, which frees both structs.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        err = "libpng failed to encode";
        return false;
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(c.w), static_cast<png_uint_32>(c.h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < c.h; ++y) png_write_row(png, const_cast<png_bytep>(c.at(0, y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace assetgen

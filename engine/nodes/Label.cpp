// Labels: line breaking and alignment shared by the font kinds; TTF text rasterised into one picture,
// BMFont text as glyph quads from its pages.
#include "engine/nodes/Label.h"

#include <algorithm>
#include <cmath>

#include "engine/nodes/FontCache.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"

namespace eng {

// The anchor sits at the centre. Vertex colours start out multiplied by opacity, which suits the
// premultiplied texture that TTF text is drawn from.
Label::Label() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _opacityModifyRGB = true;
}

Label::~Label() {
    safeRelease(_texture);
}

namespace {
// Shared end of the create functions: a label whose font failed to load is deleted here, so the
// caller gets null instead of a half-built object. On success the label goes to the autorelease
// pool, and a caller who wants to keep it must retain it.
Label* finish(Label* l, bool ok) {
    if (!ok) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

// Ideographs, kana, hangul and their punctuation and full-width forms: lines may break beside each of them.
bool isCJK(unsigned cp) {
    return (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x2E80 && cp <= 0x9FFF) ||
           (cp >= 0xA960 && cp <= 0xA97F) || (cp >= 0xAC00 && cp <= 0xD7FF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Closing marks that never start a line, opening ones that never end one.
const unsigned kClosingCJK[] = {0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0xFF01,
                                0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D};
const unsigned kOpeningCJK[] = {0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0xFF08, 0xFF3B, 0xFF5B};
// N is deduced from the array, so the mark lists above can grow without a separate length to
// update.
template <size_t N>
bool isOneOf(const unsigned (&set)[N], unsigned cp) {
    return std::find(set, set + N, cp) != set + N;
}

// A line may break between a and b: after a space, or beside a CJK character.
bool mayBreakBetween(unsigned a, unsigned b) {
    // This test must come first: it keeps a run of spaces together at the end of the line it
    // follows, so the break falls after the last space.
    if (b == ' ') return false;
    if (a == ' ') return true;
    // Between 'a' and 0x4E00 a break is allowed, but not between 0x4E00 and 0x3002, because a
    // closing mark would then start the next line.
    return (isCJK(a) || isCJK(b)) && !isOneOf(kClosingCJK, b) && !isOneOf(kOpeningCJK, a);
}
}  // namespace

Label* Label::create() {
    return finish(new Label(), true);
}

// The face has to be in place before setString, which lays the text out with it. A null face does
// not fail the creation: the label then has zero line height and no picture.
Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float size,
                                   const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    Label* l = new Label();
    l->_kind = FontKind::SYSTEM;
    l->_systemFont = font.empty() ? DEFAULT_SYSTEM_FONT : font;
    l->_systemFontSize = size;
    l->_dimensions = dimensions;
    l->_hAlign = hAlign;
    l->_vAlign = vAlign;
    l->_ttf = FontCache::getInstance()->system(l->_systemFont, size);
    l->setString(text);
    return finish(l, true);
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float size,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    Label* l = new Label();
    l->_dimensions = dimensions;
    l->_hAlign = hAlign;
    l->_vAlign = vAlign;
    // Stored directly rather than through setString, so layout runs once, inside setTTFConfig,
    // when the font is known.
    l->_text = text;
    return finish(l, l->setTTFConfig(TTFConfig(fontFile, size)));
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment hAlign,
                            float maxLineWidth) {
    Label* l = new Label();
    l->_hAlign = hAlign;
    l->_maxLineWidth = maxLineWidth;
    l->_text = text;
    return finish(l, l->setTTFConfig(config));
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment hAlign,
                               float maxLineWidth, const Vec2& imageOffset) {
    Label* l = new Label();
    l->_hAlign = hAlign;
    l->_maxLineWidth = maxLineWidth;
    l->_text = text;
    return finish(l, l->setBMFontFilePath(fntFile, imageOffset));
}

// ---- settings ----

void Label::setString(const std::string& text) {
    _text = text;
    updateContent();
}

void Label::setSystemFontName(const std::string& name) {
    _systemFont = name;
    // A label that uses a TTF file or BMFont just remembers the name; one with no font yet becomes
    // a system font label.
    if (_kind == FontKind::SYSTEM || _kind == FontKind::NONE) {
        _kind = FontKind::SYSTEM;
        _ttf = FontCache::getInstance()->system(_systemFont, _systemFontSize);
        updateContent();
    }
}

void Label::setSystemFontSize(float size) {
    _systemFontSize = size;
    if (_kind == FontKind::SYSTEM || _kind == FontKind::NONE) {
        _kind = FontKind::SYSTEM;
        _ttf = FontCache::getInstance()->system(_systemFont, _systemFontSize);
        updateContent();
    }
}

bool Label::setTTFConfig(const TTFConfig& config) {
    auto font = FontCache::getInstance()->ttf(config.fontFilePath, config.fontSize);
    // Returning before any field changes leaves the label with its previous font and text intact.
    if (!font) return false;  // logged by the cache
    _kind = FontKind::TTF;
    _ttfConfig = config;
    _ttf = font;
    _bm.reset();
    // A config without an outline does not switch off one enabled earlier; disableEffect or
    // enableOutline with size 0 does that.
    if (config.outlineSize > 0) {
        _outline = true;
        _outlineSize = config.outlineSize;
        // Zero alpha counts as "no colour chosen" and becomes opaque black; a visible colour set
        // earlier is kept.
        if (_outlineColor.a == 0) _outlineColor = Color4B(0, 0, 0, 255);
    }
    updateContent();
    return true;
}

bool Label::setBMFontFilePath(const std::string& fntFile, const Vec2& imageOffset) {
    auto cfg = FontCache::getInstance()->bmfont(fntFile);
    if (!cfg) return false;
    _kind = FontKind::BMFONT;
    _bmFile = fntFile;
    _imageOffset = imageOffset;
    _bm = cfg;
    // The TTF face must go, because advanceOf and updateContent test _ttf before _bm and would go
    // on using the old font.
    _ttf.reset();
    updateContent();
    return true;
}

void Label::setDimensions(float width, float height) {
    // Zero on an axis means that axis takes its size from the text, so negative input is treated
    // the same way.
    _dimensions = Size(std::max(0.f, width), std::max(0.f, height));
    updateContent();
}

void Label::setMaxLineWidth(float width) {
    // This limit has an effect only while the fixed width in _dimensions is 0; see the choice at
    // the top of layout.
    _maxLineWidth = std::max(0.f, width);
    updateContent();
}

void Label::setAlignment(TextHAlignment h) {
    setAlignment(h, _vAlign);
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    _hAlign = h;
    _vAlign = v;
    updateContent();
}

void Label::setLineBreakWithoutSpace(bool on) {
    _breakWithoutSpace = on;
    updateContent();
}

void Label::setTextColor(const Color4B& color) {
    _textColor = color;
    // TTF text has this colour painted into its pixels, so the picture must be rebuilt;
    // recolouring the vertices would not be enough.
    updateContent();
}

void Label::enableOutline(const Color4B& color, int size) {
    if (_kind == FontKind::BMFONT) return;
    _outline = size > 0;
    _outlineColor = color;
    _outlineSize = std::max(0, size);
    // Kept in step with _outlineSize so that the stored config describes what is drawn.
    _ttfConfig.outlineSize = _outlineSize;
    updateContent();
}

void Label::enableShadow(const Color4B& color, const Size& offset, int blur) {
    _shadow = true;
    _shadowColor = color;
    _shadowOffset = offset;
    _shadowBlur = std::max(0, blur);
    updateContent();
}

void Label::disableEffect() {
    _outline = _shadow = false;
    _outlineSize = 0;
    _ttfConfig.outlineSize = 0;
    updateContent();
}

void Label::setOpacityModifyRGB(bool modify) {
    _opacityModifyRGB = modify;
    // Only vertex colours depend on this flag, so neither layout nor the picture needs redoing.
    updateColor();
}

// ---- layout ----

float Label::advanceOf(unsigned cp, unsigned prev) {
    if (_ttf) {
        const GlyphBitmap* g = _ttf->glyph(cp);
        // buildTTFPicture makes the same '?' substitution; the two must agree or the space
        // reserved would not fit the glyph drawn.
        if (!g) g = _ttf->glyph('?');
        // A prev of 0 marks the start of a line, where there is no left neighbour to kern against.
        float k = prev ? _ttf->kerning(prev, cp) : 0.f;
        return (g ? g->advance : 0.f) + k;
    }
    if (_bm) {
        auto it = _bm->chars.find(cp);
        // A character the font lacks takes no room, and buildBMFontQuads skips it as well.
        if (it == _bm->chars.end()) return 0;
        float k = 0;
        if (prev) {
            auto kt = _bm->kerning.find({prev, cp});
            if (kt != _bm->kerning.end()) k = kt->second;
        }
        return it->second.xAdvance + k;
    }
    return 0;
}

void Label::layout(std::vector<Placed>& out, std::vector<float>& lineWidths) {
    // A fixed width takes precedence over the maximum line width; if neither is positive, lines
    // end only at '\n'.
    float limit = _dimensions.width > 0 ? _dimensions.width : _maxLineWidth;
    bool hasSpace = std::find(_codepoints.begin(), _codepoints.end(), unsigned(' ')) != _codepoints.end();
    bool charBreak = _breakWithoutSpace || !hasSpace;

    std::vector<std::vector<unsigned>> lines(1);
    // Width of one line from a fresh pen. With trimSpaces the width is last recorded at a
    // non-space character, so trailing spaces drop out while leading and inner ones count.
    auto measure = [&](const std::vector<unsigned>& l, bool trimSpaces) {
        float pen = 0, width = 0;
        unsigned prev = 0;
        for (unsigned cp : l) {
            pen += advanceOf(cp, prev);
            prev = cp;
            if (!trimSpaces || cp != ' ') width = pen;
        }
        return trimSpaces ? width : pen;
    };
    float pen = 0;
    unsigned prev = 0;
    for (unsigned cp : _codepoints) {
        if (cp == '\n') {
            lines.emplace_back();
            pen = 0;
            prev = 0;
            continue;
        }
        std::vector<unsigned>& line = lines.back();
        float next = pen + advanceOf(cp, prev);
        // A space does not trigger a wrap; it may hang past the limit. The 0.01 absorbs float
        // rounding, and the test for an empty line puts at least one character on each wrapped
        // line even when the limit is narrower than a glyph.
        if (limit > 0 && cp != ' ' && next > limit + 0.01f && !line.empty()) {
            // In a text with spaces, the last place the line may break (after a space, beside a CJK
            // character): what follows it moves to a new line. A text without any breaks anywhere below.
            size_t at = 0;
            if (!_breakWithoutSpace && hasSpace) {
                // The search starts at the gap between the line's end and cp, then walks left.
                // With room for four characters, "ab cd" overflows at 'd': the gaps c|d and then
                // space|c are tried, so at is 3, "ab " stays and "cd" moves down. Reaching 0 means
                // there is no place to break.
                at = line.size();
                while (at > 0 && !mayBreakBetween(line[at - 1], at < line.size() ? line[at] : cp)) --at;
            }
            if (at > 0) {
                std::vector<unsigned> word(line.begin() + long(at), line.end());
                line.erase(line.begin() + long(at), line.end());
                word.push_back(cp);
                // The tail is copied and erased before this push, which may reallocate lines and
                // leave the reference "line" dangling; the continue below avoids using it again.
                lines.push_back(word);
                // Measured afresh because the moved characters now start at pen 0, without kerning
                // against what stood before them.
                pen = measure(lines.back(), false);
                prev = cp;
                continue;
            }
            if (charBreak) {
                lines.emplace_back(1, cp);
                pen = advanceOf(cp, 0);
                prev = cp;
                continue;
            }
        }
        // An overlong word also arrives here when the text has spaces and character breaking is
        // off: it stays whole and runs past the limit.
        line.push_back(cp);
        pen = next;
        prev = cp;
    }
    // Empty text counts as zero lines and so has no height, whereas a lone '\n' gives two lines.
    if (_codepoints.empty()) lines.clear();
    _lineCount = lines.size();
    lineWidths.clear();
    for (size_t li = 0; li < lines.size(); ++li) {
        float x = 0;
        unsigned p = 0;
        for (unsigned cp : lines[li]) {
            float adv = advanceOf(cp, p);
            // Separates the kerning from the combined advance so that it shifts this glyph too.
            // With an advance of 10 and kerning of -1, the glyph is placed at x - 1 and the pen
            // moves by 9.
            float kern = adv - advanceOf(cp, 0);
            out.push_back({cp, x + kern, int(li)});
            x += adv;
            p = cp;
        }
        // Trailing spaces are left out so they do not push centred or right-aligned text off its
        // place.
        lineWidths.push_back(measure(lines[li], true));
    }
}

// Rebuilds everything derived from the text, font and settings: code points, lines, content size,
// then the picture or quads. The old results are dropped first, so a builder that returns early
// leaves nothing stale to draw.
void Label::updateContent() {
    _codepoints = utf8ToCodepoints(_text);
    safeRelease(_texture);
    _pages.clear();
    _lineHeight = _ttf ? _ttf->lineHeight() : _bm ? _bm->lineHeight : 0.f;

    std::vector<Placed> glyphs;
    std::vector<float> widths;
    layout(glyphs, widths);
    float textW = 0;
    for (float w : widths) textW = std::max(textW, w);
    float textH = _lineHeight * float(_lineCount);
    Size size(_dimensions.width > 0 ? _dimensions.width : textW,
              _dimensions.height > 0 ? _dimensions.height : textH);
    // Must precede the builders, since buildTTFPicture reads the content size back.
    setContentSize(size);

    std::vector<float> lineX;
    for (float w : widths) {
        float x = 0;
        // In a box 100 wide, a line of 60 starts at 20 when centred and at 40 when right-aligned.
        // A line wider than the box gets a negative start and sticks out.
        if (_hAlign == TextHAlignment::CENTER) x = (size.width - w) / 2;
        if (_hAlign == TextHAlignment::RIGHT) x = size.width - w;
        lineX.push_back(x);
    }
    // The y of the first line's upper edge, with y pointing up. For a height of 100 and text of
    // 40, it is 100 at the top, 70 centred and 40 at the bottom.
    float top = size.height;
    if (_vAlign == TextVAlignment::CENTER) top = size.height - (size.height - textH) / 2;
    if (_vAlign == TextVAlignment::BOTTOM) top = textH;

    if (_ttf)
        buildTTFPicture(glyphs, lineX, top);
    else if (_bm)
        buildBMFontQuads(glyphs, lineX, top);
    // Comes last because it writes colours into the quads just built.
    updateColor();
}

// ---- TTF picture ----

namespace {
// Max filter over a disc of radius r.
std::vector<float> dilate(const std::vector<float>& src, int w, int h, int r) {
    std::vector<float> out(src.size(), 0.f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float m = 0;
            for (int dy = -r; dy <= r; ++dy) {
                int yy = y + dy;
                if (yy < 0 || yy >= h) continue;
                for (int dx = -r; dx <= r; ++dx) {
                    int xx = x + dx;
                    // Cells beyond the picture are ignored, and the squared distance keeps the
                    // shape round: r = 1 takes a cell and its four side neighbours. The work per
                    // cell grows with the square of r.
                    if (xx < 0 || xx >= w || dx * dx + dy * dy > r * r) continue;
                    m = std::max(m, src[size_t(yy) * w + xx]);
                }
            }
            out[size_t(y) * w + x] = m;
        }
    return out;
}

std::vector<float> boxBlur(const std::vector<float>& src, int w, int h, int r) {
    if (r <= 0) return src;
    // Rows are averaged into tmp, then columns into out, which equals a square box at less cost.
    // With r = 1, a lone 0.9 becomes 0.3 in three cells of its row, then 0.1 across a 3 x 3 block.
    std::vector<float> tmp(src.size()), out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int dx = -r; dx <= r; ++dx) {
                // Repeating the edge cell keeps the number of samples at 2r + 1, so the divisor
                // holds at the borders.
                int xx = std::min(w - 1, std::max(0, x + dx));
                s += src[size_t(y) * w + xx];
            }
            tmp[size_t(y) * w + x] = s / float(2 * r + 1);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float s = 0;
            for (int dy = -r; dy <= r; ++dy) {
                int yy = std::min(h - 1, std::max(0, y + dy));
                s += tmp[size_t(yy) * w + x];
            }
            out[size_t(y) * w + x] = s / float(2 * r + 1);
        }
    return out;
}
}  // namespace

void Label::buildTTFPicture(const std::vector<Placed>& glyphs, const std::vector<float>& lineX, float top) {
    const Size& size = getContentSize();
    if (glyphs.empty() || size.width <= 0 || size.height <= 0) return;
    int outline = _outline ? _outlineSize : 0;
    // Margin on each side for what reaches beyond the text. Outline 2, shadow offset (3, -2) and
    // blur 1 give 2 + 3 + 1 + 1 = 7.
    int pad =
        outline +
        (_shadow ? int(std::ceil(std::max(std::fabs(_shadowOffset.width), std::fabs(_shadowOffset.height)))) +
                       _shadowBlur
                 : 0) +
        1;
    int bw = int(std::ceil(size.width)) + 2 * pad;
    int bh = int(std::ceil(size.height)) + 2 * pad;
    float bmpTop = size.height + pad;  // node y of row 0

    std::vector<float> text(size_t(bw) * bh, 0.f);
    for (const Placed& p : glyphs) {
        const GlyphBitmap* g = _ttf->glyph(p.cp);
        if (!g) g = _ttf->glyph('?');
        if (!g || g->width == 0) continue;
        // The baseline lies one ascender below the line's upper edge.
        float baseline = top - float(p.line) * _lineHeight - _ttf->ascender();
        int col0 = int(std::lround(pad + lineX[size_t(p.line)] + p.x + g->left));
        // Rows count downwards while node y goes up. With bmpTop 43, baseline 24 and a glyph top
        // of 12, the glyph starts at row 7.
        int row0 = int(std::lround(bmpTop - (baseline + g->top)));
        for (int y = 0; y < g->height; ++y) {
            int row = row0 + y;
            // Text that overflows a fixed size is cut at the picture's edge, and this check also
            // keeps the index inside the buffer.
            if (row < 0 || row >= bh) continue;
            for (int x = 0; x < g->width; ++x) {
                int col = col0 + x;
                if (col < 0 || col >= bw) continue;
                float c = g->coverage[size_t(y) * g->width + x] / 255.f;
                float& d = text[size_t(row) * bw + col];
                // Neighbouring glyph boxes can overlap, so coverage is added and capped at 1
                // instead of overwritten.
                d = std::min(1.f, d + c);
            }
        }
    }
    // The grown shape includes the text's own area; the text is painted over it later, leaving the
    // rim visible.
    std::vector<float> body = outline > 0 ? dilate(text, bw, bh, outline) : std::vector<float>();
    std::vector<float> shadow;
    if (_shadow) {
        const std::vector<float>& src = outline > 0 ? body : text;
        shadow.assign(src.size(), 0.f);
        // The height is negated because rows run downwards: an offset of (2, -3) moves the shadow
        // 2 columns right and 3 rows down.
        int dx = int(std::lround(_shadowOffset.width)), dy = -int(std::lround(_shadowOffset.height));
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                int sx = x - dx, sy = y - dy;
                if (sx >= 0 && sx < bw && sy >= 0 && sy < bh)
                    shadow[size_t(y) * bw + x] = src[size_t(sy) * bw + sx];
            }
        shadow = boxBlur(shadow, bw, bh, _shadowBlur);
    }

    // Premultiplied layers, text over outline over shadow.
    std::vector<unsigned char> rgba(size_t(bw) * bh * 4);
    // Puts one colour over what acc already holds, so the order of calls is the stacking order.
    // White at coverage 0.5 over opaque black gives 0.5 in each colour channel and an alpha of 1.
    auto layer = [](float cov, const Color4B& c, float* acc) {
        float a = cov * c.a / 255.f;
        float inv = 1.f - a;
        acc[0] = c.r / 255.f * a + acc[0] * inv;
        acc[1] = c.g / 255.f * a + acc[1] * inv;
        acc[2] = c.b / 255.f * a + acc[2] * inv;
        acc[3] = a + acc[3] * inv;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        float acc[4] = {0, 0, 0, 0};
        if (_shadow) layer(shadow[i], _shadowColor, acc);
        if (outline > 0) layer(body[i], _outlineColor, acc);
        layer(text[i], _textColor, acc);
        for (int k = 0; k < 4; ++k) rgba[i * 4 + k] = (unsigned char)(std::min(1.f, acc[k]) * 255.f + 0.5f);
    }
    auto* tex = new Texture2D();
    if (!tex->initWithData(rgba.data(), rgba.size(), Texture2D::PixelFormat::RGBA8888, bw, bh)) {
        ENG_LOG("Label: cannot make the text texture (%d x %d)", bw, bh);
        delete tex;
        return;
    }
    // The pixels were already multiplied by alpha above, and the flag tells users of the texture
    // so. The label then owns the reference from new and releases it on the next rebuild or in the
    // destructor.
    tex->setPremultipliedAlpha(true);
    _texture = tex;
    // The quad extends past the content box by the margin, so the text itself stays aligned with
    // the box. For a 40 x 20 label with pad 3, it spans x -3 to 43 and y -3 to 23.
    float x0 = -float(pad), x1 = x0 + float(bw), y1 = bmpTop, y0 = y1 - float(bh);
    _quad.tl.vertices = Vec3(x0, y1, 0);
    _quad.bl.vertices = Vec3(x0, y0, 0);
    _quad.tr.vertices = Vec3(x1, y1, 0);
    _quad.br.vertices = Vec3(x1, y0, 0);
    _quad.tl.texCoords = Tex2F(0, 0);
    _quad.bl.texCoords = Tex2F(0, 1);
    _quad.tr.texCoords = Tex2F(1, 0);
    _quad.br.texCoords = Tex2F(1, 1);
}

// ---- BMFont quads ----

void Label::buildBMFontQuads(const std::vector<Placed>& glyphs, const std::vector<float>& lineX, float top) {
    // One entry per font page, even if no glyph uses it, so that a character's page number can
    // index _pages directly.
    _pages.resize(_bm->pages.size());
    for (size_t i = 0; i < _pages.size(); ++i) _pages[i].page = _bm->pages[i];
    for (const Placed& p : glyphs) {
        auto it = _bm->chars.find(p.cp);
        if (it == _bm->chars.end()) continue;
        const BMFontConfig::Char& c = it->second;
        // Characters without a picture still advance the pen in layout but need no quad; a page
        // number out of range is skipped before it is used as an index.
        if (c.rect.size.width <= 0 || c.rect.size.height <= 0 || c.page < 0 ||
            size_t(c.page) >= _pages.size())
            continue;
        Texture2D* page = _bm->pages[size_t(c.page)];
        float lineTop = top - float(p.line) * _lineHeight;
        float x0 = lineX[size_t(p.line)] + p.x + c.xOffset, x1 = x0 + c.rect.size.width;
        // yOffset is measured down from the line's upper edge: with lineTop 40, yOffset 5 and
        // height 20, the quad spans y 15 to 35.
        float y1 = lineTop - c.yOffset, y0 = y1 - c.rect.size.height;
        float pw = float(page->getPixelsWide()), ph = float(page->getPixelsHigh());
        // Texture coordinates are fractions of the page, with v running down from its top. A glyph
        // at x 64, 32 wide, on a 256 page spans u 0.25 to 0.375 when the image offset is 0.
        float u0 = (c.rect.origin.x + _imageOffset.x) / pw, u1 = u0 + c.rect.size.width / pw;
        float v0 = (c.rect.origin.y + _imageOffset.y) / ph, v1 = v0 + c.rect.size.height / ph;
        V3F_C4B_T2F_Quad q;
        q.tl.vertices = Vec3(x0, y1, 0);
        q.bl.vertices = Vec3(x0, y0, 0);
        q.tr.vertices = Vec3(x1, y1, 0);
        q.br.vertices = Vec3(x1, y0, 0);
        q.tl.texCoords = Tex2F(u0, v0);
        q.bl.texCoords = Tex2F(u0, v1);
        q.tr.texCoords = Tex2F(u1, v0);
        q.br.texCoords = Tex2F(u1, v1);
        _pages[size_t(c.page)].quads.push_back(q);
    }
}

void Label::updateColor() {
    Color4B c(_displayedColor, _displayedOpacity);
    if (_kind == FontKind::BMFONT) {
        // The text colour tints BMFont glyphs (their pictures carry their own colour).
        c.r = uint8_t(unsigned(c.r) * _textColor.r / 255);
        c.g = uint8_t(unsigned(c.g) * _textColor.g / 255);
        c.b = uint8_t(unsigned(c.b) * _textColor.b / 255);
        c.a = uint8_t(unsigned(c.a) * _textColor.a / 255);
    }
    // Has to follow the text colour step, since it uses the final alpha: red 200 at alpha 128
    // becomes 100.
    if (_opacityModifyRGB) {
        c.r = uint8_t(unsigned(c.r) * c.a / 255);
        c.g = uint8_t(unsigned(c.g) * c.a / 255);
        c.b = uint8_t(unsigned(c.b) * c.a / 255);
    }
    _quad.tl.colors = _quad.bl.colors = _quad.tr.colors = _quad.br.colors = c;
    for (PageQuads& p : _pages)
        for (V3F_C4B_T2F_Quad& q : p.quads) q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = c;
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    // The default program is picked at the first draw, so one set earlier stays in use.
    if (!_programState) setGLProgramState(ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_NOMVP));
    if (!_programState) return;
    if (_texture) {
        QuadCommand cmd;
        cmd.initQuads(_globalZOrder, _texture, _programState, _blend, &_quad, 1, transform, this);
        renderer->addCommand(cmd);
    }
    for (const PageQuads& p : _pages) {
        // Entries exist for all pages of the font, so those without glyphs are passed over here.
        if (p.quads.empty()) continue;
        QuadCommand cmd;
        // Page pictures may hold plain or premultiplied colour; plain ones need their own blend
        // function and do not use the label's _blend.
        BlendFunc bf = p.page->hasPremultipliedAlpha() ? _blend : BlendFunc::ALPHA_NON_PREMULTIPLIED;
        cmd.initQuads(_globalZOrder, p.page, _programState, bf, p.quads.data(), int(p.quads.size()),
                      transform);
        renderer->addCommand(cmd);
    }
}

}  // namespace eng

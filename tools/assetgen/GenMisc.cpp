// Sounds (silent MP3s of exact lengths), copied files (the TrueType font) and bitmap fonts.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/assetgen/Mp3.h"
#include "tools/assetgen/Pack.h"

namespace fs = std::filesystem;

namespace assetgen {

// sound PATH... length=SECONDS [stereo=true]
bool genSound(Pack& p, const Entry& e) {
    // The length, the options and the path ranges are all checked before the first emit, so an
    // error in one of them emits nothing. After that each path is judged alone: a name with the
    // wrong extension is reported and skipped, the rest still go out, and the result is false.
    double len;
    const std::string* l = e.opt("length");
    // The order of tests matters: l may be null, and len has no value until parseNumber succeeds.
    // A length of 0 is refused and 600 is accepted.
    if (!l || !parseNumber(*l, len) || len <= 0 || len > 600) return p.fail(e, "length=SECONDS (0 to 600) missing");
    bool stereo = false;
    if (e.has("stereo") && !parseBool(*e.opt("stereo"), stereo)) return p.fail(e, "bad stereo");
    std::vector<std::string> paths;
    for (const auto& a : e.args)
        if (!expandRanges(a, paths)) return p.fail(e, "bad range in \"" + a + "\"");
    if (paths.empty()) return p.fail(e, "no file named");
    // One clip serves every path, since they all share the same length and channel choice.
    const std::string bytes = silentMp3(mp3FramesFor(len), stereo);
    bool ok = true;
    for (const auto& path : paths) {
        // The size test comes first because size() - 4 is unsigned and would wrap on a shorter
        // name. The comparison is case-sensitive, so "hit.MP3" is refused.
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mp3") != 0) {
            ok = p.fail(e, "\"" + path + "\" is not an .mp3");
            continue;
        }
        // emit stands left of && so that it still runs after an earlier path has failed.
        ok = p.emit(e, path, bytes) && ok;
    }
    return ok;
}

static bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    // For an empty file this insertion sets the fail state on ss, not on in, so out ends up empty
    // and the read still counts as a success.
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in) || in.eof();
}

// copy DEST from=FILE  (FILE absolute, or relative to the source file's folder)
bool genCopy(Pack& p, const Entry& e) {
    const std::string* from = e.opt("from");
    if (e.args.size() != 1 || !from) return p.fail(e, "\"copy DEST from=FILE\" expected");
    fs::path src = *from;
    // With from=a.ttf in an entry read from data/list.txt, src becomes data/a.ttf.
    if (src.is_relative()) src = fs::path(e.file).parent_path() / src;
    std::string bytes;
    if (!readFile(src.string(), bytes)) return p.fail(e, "cannot read " + src.string());
    return p.emit(e, e.args[0], bytes);
}

// bmfont FILE.fnt [size=PX] [chars=FIRST-LAST] [font=TTF]: glyphs white on transparent in
// FILE.png beside it (the name the layout preloader derives from the .fnt).
bool genBitmapFont(Pack& p, const Entry& e) {
    // Five characters leave at least one before ".fnt", and the test also keeps size() - 4 from
    // wrapping.
    if (e.args.size() != 1 || e.args[0].size() < 5 || e.args[0].compare(e.args[0].size() - 4, 4, ".fnt") != 0)
        return p.fail(e, "one .fnt path expected");
    long size = 32, first = 32, last = 126;
    if (e.has("size") && (!parseInt(*e.opt("size"), size) || size < 6 || size > 200)) return p.fail(e, "bad size");
    if (const std::string* c = e.opt("chars")) {
        auto parts = splitOn(*c, '-');
        // The bounds are tested before the subtraction, so it works on small non-negative values.
        // The default 32-126 has a difference of 94; a difference of exactly 2000 passes, which
        // makes 2001 characters.
        if (parts.size() != 2 || !parseInt(parts[0], first) || !parseInt(parts[1], last) || first < 0 ||
            last < first || last > 0x10FFFF || last - first > 2000)
            return p.fail(e, "chars=FIRST-LAST expected");
    }
    Font own(e.optOr("font", kDefaultFont));
    // own is declared outside the choice so that the reference stays valid to the end of the
    // function.
    Font& font = e.has("font") ? own : p.font();
    if (!font.ok()) return p.fail(e, font.error());
    const std::string fnt = e.args[0];
    const std::string png = dirOf(fnt) + stemOf(fnt) + ".png";
    int px = static_cast<int>(size);

    struct G {
        long id;
        Font::Glyph g;
    };
    std::vector<G> glyphs;
    std::vector<PackRect> rects;
    for (long cp = first; cp <= last; ++cp) {
        G g{cp, {}};
        // A character the font cannot supply is left out without an error; only an empty result
        // fails.
        if (!font.glyph(static_cast<uint32_t>(cp), px, g.g)) continue;
        glyphs.push_back(g);
        // rects[i] belongs to glyphs[i] throughout, so the two lists must grow together. A glyph
        // with no pixels still gets a 1x1 cell, while its char line keeps the true width and
        // height.
        rects.push_back({std::max(1, g.g.width), std::max(1, g.g.height)});
    }
    if (glyphs.empty()) return p.fail(e, "the font has none of those characters");
    int W, H;
    if (!packRects(rects, 2, W, H)) return p.fail(e, "glyphs do not fit a 4096 page");
    int asc, desc, line;
    font.metrics(px, asc, desc, line);

    Canvas page(W, H);
    std::string chars;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Font::Glyph& g = glyphs[i].g;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                // Colour is white in each glyph pixel and only alpha carries the shape. Coverage
                // is stored row by row: in a glyph 10 wide, x=3 y=2 reads index 23.
                uint8_t* d = page.at(rects[i].x + x, rects[i].y + y);
                d[0] = d[1] = d[2] = 255;
                d[3] = g.coverage[static_cast<size_t>(y) * g.width + x];
            }
        // yoffset turns a height above the baseline into a distance down from the ascent line:
        // with asc 30 and top 22 the glyph starts 8 pixels down.
        chars += "char id=" + std::to_string(glyphs[i].id) + " x=" + std::to_string(rects[i].x) +
                 " y=" + std::to_string(rects[i].y) + " width=" + std::to_string(g.width) +
                 " height=" + std::to_string(g.height) + " xoffset=" + std::to_string(g.left) +
                 " yoffset=" + std::to_string(asc - g.top) + " xadvance=" + std::to_string(g.advance) +
                 " page=0 chnl=15\n";
    }
    // The count is taken from glyphs, not from the requested range, so it matches the char lines
    // even when characters were skipped.
    std::string text = "info face=\"" + stemOf(font.path()) + "\" size=" + std::to_string(px) +
                       " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0"
                       " spacing=2,2\n"
                       "common lineHeight=" + std::to_string(line) + " base=" + std::to_string(asc) +
                       " scaleW=" + std::to_string(W) + " scaleH=" + std::to_string(H) + " pages=1 packed=0\n"
                       "page id=0 file=\"" + baseOf(png) + "\"\n"
                       "chars count=" + std::to_string(glyphs.size()) + "\n" + chars + "kernings count=0\n";
    bool ok = p.emit(e, fnt, text);
    ok = p.emitPng(e, png, page) && ok;
    p.refer(png);
    return ok;
}

}  // namespace assetgen

// Images and sprite sheets (packed page plus the sheet plist the sprite-frame cache reads).
#include <string>
#include <vector>

#include "tools/assetgen/Pack.h"

namespace assetgen {

// Draws single images and packs sprite sheets, each from one parsed entry. An image entry gives
// one size and a list of paths, and each path is styled, rendered and emitted as its own PNG. A
// sheet entry first renders its frames and notes their sizes, then packs the rectangles, copies
// the pictures onto one page, and writes that page with the plist describing it. Bad input ends
// the generator through Pack::fail, for a sheet before anything is emitted.
static bool readSize(Pack& p, const Entry& e, int& w, int& h) {
    const std::string* v = e.opt("size");
    if (!v) return p.fail(e, "size=WxH missing");
    if (!parseSize(*v, w, h)) return p.fail(e, "bad size \"" + *v + "\"");
    return true;
}

// Appends to paths, so several arguments, each of which may hold a range, end up in one list in
// argument order.
static bool expandAll(Pack& p, const Entry& e, std::vector<std::string>& paths) {
    for (const auto& a : e.args)
        if (!expandRanges(a, paths)) return p.fail(e, "bad range in \"" + a + "\"");
    if (paths.empty()) return p.fail(e, "no file named");
    return true;
}

// image PATH... size=WxH [color=RRGGBB[AA]] [outline=RRGGBB|none] [shape=rect|circle|round]
//       [radius=N] [label=TEXT|none]
bool genImage(Pack& p, const Entry& e) {
    int w, h;
    std::vector<std::string> paths;
    if (!readSize(p, e, w, h) || !expandAll(p, e, paths)) return false;
    bool ok = true;
    for (const auto& path : paths) {
        ImageStyle st;
        if (!readImageStyle(p, e, path, st)) return false;
        // The call stands before && so that the remaining images are still emitted after one has
        // failed.
        ok = p.emitPng(e, path, renderImage(w, h, st, &p.font())) && ok;
    }
    return ok;
}

// sheet PLIST [texture=PNG] [format=2|3] [margin=N]
//   frame NAME size=WxH [image options]
bool genSheet(Pack& p, const Entry& e) {
    if (e.args.size() != 1) return p.fail(e, "one plist path expected");
    const std::string plistPath = e.args[0];
    // Without texture= the page sits beside the plist: ui/icons.plist gives ui/icons.png.
    std::string texture = e.optOr("texture", dirOf(plistPath) + stemOf(plistPath) + ".png");
    if (texture.compare(0, dirOf(plistPath).size(), dirOf(plistPath)) != 0)
        return p.fail(e, "the texture sits in the plist's folder or below");
    long format = 2, margin = 2;
    if (e.has("format") && (!parseInt(*e.opt("format"), format) || (format != 2 && format != 3)))
        return p.fail(e, "format must be 2 or 3");
    if (e.has("margin") && (!parseInt(*e.opt("margin"), margin) || margin < 0 || margin > 64))
        return p.fail(e, "bad margin");

    struct Frame {
        std::string name;
        Canvas pic;
    };
    std::vector<Frame> frames;
    // Runs parallel to frames: rects[i] holds the size and later the position of frames[i], so
    // both must grow together and keep their order.
    std::vector<PackRect> rects;
    for (const auto& c : e.children) {
        if (c.kind != "frame") return p.fail(c, "only frame lines go in a sheet");
        std::vector<std::string> names;
        int w, h;
        if (!readSize(p, c, w, h) || !expandAll(p, c, names)) return false;
        for (const auto& n : names) {
            // Compares with the frames of earlier lines too, because the name becomes a key in the
            // plist's frames dict.
            for (const auto& f : frames)
                if (f.name == n) return p.fail(c, "frame \"" + n + "\" twice");
            ImageStyle st;
            if (!readImageStyle(p, c, n, st)) return false;
            frames.push_back({n, renderImage(w, h, st, &p.font())});
            rects.push_back({w, h});
        }
    }
    if (frames.empty()) return p.fail(e, "a sheet needs frames");
    int W, H;
    if (!packRects(rects, static_cast<int>(margin), W, H)) return p.fail(e, "frames do not fit a 4096 page");

    Canvas page(W, H);
    Plist framesDict = Plist::dict();
    for (size_t i = 0; i < frames.size(); ++i) {
        const PackRect& r = rects[i];
        page.blit(frames[i].pic, r.x, r.y);
        // A 20 by 10 frame placed at 2,2 gives {{2,2},{20,10}} here and {20,10} for size.
        std::string rect = "{{" + std::to_string(r.x) + "," + std::to_string(r.y) + "},{" + std::to_string(r.w) +
                           "," + std::to_string(r.h) + "}}";
        std::string size = "{" + std::to_string(r.w) + "," + std::to_string(r.h) + "}";
        Plist f = Plist::dict();
        // Frames are neither trimmed nor rotated, so in both formats the offset is zero and the
        // source size equals the packed size.
        if (format == 2) {
            f.set("frame", rect);
            f.set("offset", "{0,0}");
            f.set("rotated", Plist::boolean(false));
            f.set("sourceColorRect", "{{0,0}," + size + "}");
            f.set("sourceSize", size);
        } else {
            f.set("aliases", Plist::array());
            f.set("spriteOffset", "{0,0}");
            f.set("spriteSize", size);
            f.set("spriteSourceSize", size);
            f.set("textureRect", rect);
            f.set("textureRotated", Plist::boolean(false));
        }
        framesDict.set(frames[i].name, std::move(f));
    }
    Plist meta = Plist::dict();
    meta.set("format", Plist::integer(format));
    meta.set("realTextureFileName", relativeTo(texture, dirOf(plistPath)));
    meta.set("size", "{" + std::to_string(W) + "," + std::to_string(H) + "}");
    meta.set("textureFileName", relativeTo(texture, dirOf(plistPath)));
    Plist root = Plist::dict();
    root.set("frames", std::move(framesDict));
    root.set("metadata", std::move(meta));
    bool ok = p.emitPng(e, texture, page);
    ok = p.emit(e, plistPath, root.dump()) && ok;
    p.refer(texture);
    return ok;
}

}  // namespace assetgen

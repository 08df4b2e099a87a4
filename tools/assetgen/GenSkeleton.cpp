// Skeletons in the 2.x JSON export with their atlas text and packed page image.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/assetgen/Pack.h"

namespace assetgen {

namespace {

// The value stays raw text because its meaning depends on the timeline: an angle, a pair, an
// attachment name or a colour. genSkeleton parses it once it knows the kind.
struct Key {
    double time;
    std::string value;
};

// "T:V" words of a timeline line.
bool readKeys(Pack& p, const Entry& e, size_t first, std::vector<Key>& keys) {
    // first skips the words before the keys; genSkeleton passes 1 because word 0 is the bone or
    // slot name.
    for (size_t i = first; i < e.args.size(); ++i) {
        // The split is at the first colon and the rest is kept whole: "0.5:10,20" gives time 0.5
        // and value "10,20".
        size_t colon = e.args[i].find(':');
        double t;
        if (colon == std::string::npos || !parseNumber(e.args[i].substr(0, colon), t) || t < 0)
            return p.fail(e, "key \"" + e.args[i] + "\" is not TIME:VALUE");
        // Times may repeat but not fall, which also makes the last key the latest one.
        if (!keys.empty() && t < keys.back().time) return p.fail(e, "key times go backwards");
        keys.push_back({t, e.args[i].substr(colon + 1)});
    }
    if (keys.empty()) return p.fail(e, "a timeline needs keys");
    return true;
}

// One image on the page. Attachments that use the same region name share one entry, so its size
// and style are stored here once and drawn after all children have been read.
struct Region {
    std::string name;
    int w, h;
    ImageStyle style;
};

}  // namespace

// skeleton FILE.json [atlas=FILE.atlas] [page=FILE.png]
//   bone NAME [parent=] [pos=x,y] [rotation=] [scale=x,y] [length=]
//   slot NAME bone=BONE [attachment=] [color=RRGGBBAA] [additive=]
//   skin NAME
//     region SLOT NAME size=WxH [pos=x,y] [rotation=] [scale=x,y] [path=] [image options]
//     bbox SLOT NAME vertices=x,y,...
//     mesh SLOT NAME size=WxH [pos=x,y] [path=] [image options]   (a four-vertex mesh over its region)
//   event NAME [int=] [float=] [string=]
//   animation NAME [duration=S]
//     rotate|translate|scale BONE T:V ...   attachment|color SLOT T:V ...   key T EVENT [string=]
bool genSkeleton(Pack& p, const Entry& e) {
    if (e.args.size() != 1) return p.fail(e, "one skeleton path expected");
    const std::string jsonPath = e.args[0];
    size_t dot = jsonPath.find(".json");
    if (dot == std::string::npos) return p.fail(e, "a skeleton file ends in .json");
    std::string atlasDefault = jsonPath;
    // The 5 is the length of ".json": hero.json gives hero.atlas, and from that the default page
    // hero.png.
    atlasDefault.replace(dot, 5, ".atlas");
    const std::string atlasPath = e.optOr("atlas", atlasDefault);
    const std::string pagePath = e.optOr("page", dirOf(atlasPath) + stemOf(atlasPath) + ".png");
    // The atlas text names its page by base name only, so a page in another folder could not be
    // found from it.
    if (dirOf(pagePath) != dirOf(atlasPath)) return p.fail(e, "the page image sits beside its atlas");

    bool ok = true;
    // Reports a problem and clears ok without leaving the function. The child loop can then go on
    // and show further errors in one run, while the ok test after the loop keeps a faulty skeleton
    // from being emitted.
    auto bad = [&](const Entry& x, const std::string& why) { return ok = p.fail(x, why); };
    // Names are added as their lines are read, and later lines are checked against them. Bones
    // must therefore come before the slots that use them, slots before skins, and events before
    // the animations that fire them.
    std::vector<std::string> bones, slots, events;
    std::map<std::string, std::string> slotBone;
    Json bonesJ = Json::array(), slotsJ = Json::array(), skinsJ = Json::object(), eventsJ = Json::object(),
         animsJ = Json::object();
    std::vector<Region> regions;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool anyBox = false;
    auto has = [](const std::vector<std::string>& v, const std::string& n) {
        return std::find(v.begin(), v.end(), n) != v.end();
    };

    for (const auto& ch : e.children) {
        double x, y, v;
        if (ch.kind == "bone") {
            if (ch.args.size() != 1) { bad(ch, "\"bone NAME\" expected"); continue; }
            Json b = Json::object();
            b.set("name", ch.args[0]);
            if (const std::string* s = ch.opt("parent")) {
                // The bone's own name is added only at the end of this branch, so a bone cannot be
                // its own parent, and a parent always stands earlier in the list. The first bone
                // cannot name a parent at all, which makes bones[0] the root; the duration step of
                // animations relies on that.
                if (!has(bones, *s)) bad(ch, "parent \"" + *s + "\" is not an earlier bone");
                b.set("parent", *s);
            } else if (!bones.empty()) {
                bad(ch, "only the first bone has no parent");
            }
            if (const std::string* s = ch.opt("length")) {
                if (!parseNumber(*s, v)) bad(ch, "bad length");
                b.set("length", v);
            }
            if (const std::string* s = ch.opt("pos")) {
                if (!parsePair(*s, x, y)) bad(ch, "bad pos");
                b.set("x", x);
                b.set("y", y);
            }
            if (const std::string* s = ch.opt("rotation")) {
                if (!parseNumber(*s, v)) bad(ch, "bad rotation");
                b.set("rotation", v);
            }
            if (const std::string* s = ch.opt("scale")) {
                if (!parsePair(*s, x, y, true)) bad(ch, "bad scale");
                b.set("scaleX", x);
                b.set("scaleY", y);
            }
            if (has(bones, ch.args[0])) bad(ch, "bone \"" + ch.args[0] + "\" twice");
            bones.push_back(ch.args[0]);
            bonesJ.push(b);
        } else if (ch.kind == "slot") {
            const std::string* bone = ch.opt("bone");
            if (ch.args.size() != 1 || !bone) { bad(ch, "\"slot NAME bone=BONE\" expected"); continue; }
            if (!has(bones, *bone)) bad(ch, "unknown bone \"" + *bone + "\"");
            Json s = Json::object();
            s.set("name", ch.args[0]);
            s.set("bone", *bone);
            if (const std::string* c = ch.opt("color")) {
                Rgba col;
                // The length is tested apart from the parse so that the alpha digits must be
                // written out.
                if (c->size() != 8 || !parseColor(*c, col)) bad(ch, "slot colours are RRGGBBAA");
                s.set("color", *c);
            }
            if (const std::string* a = ch.opt("attachment")) s.set("attachment", *a);
            bool add = false;
            if (ch.has("additive") && !parseBool(*ch.opt("additive"), add)) bad(ch, "bad additive");
            // Written only when true; a false value leaves the key out.
            if (add) s.set("additive", true);
            if (has(slots, ch.args[0])) bad(ch, "slot \"" + ch.args[0] + "\" twice");
            slots.push_back(ch.args[0]);
            slotBone[ch.args[0]] = *bone;
            slotsJ.push(s);
        } else if (ch.kind == "skin") {
            if (ch.args.size() != 1) { bad(ch, "\"skin NAME\" expected"); continue; }
            Json skin = Json::object();
            // bySlot gathers the attachments of a slot even when its lines are not next to each
            // other. A std::map sorts by name, so slotOrder keeps the order of first use for the
            // output.
            std::map<std::string, Json> bySlot;
            std::vector<std::string> slotOrder;
            for (const auto& a : ch.children) {
                if ((a.kind != "region" && a.kind != "bbox" && a.kind != "mesh") || a.args.size() != 2) {
                    bad(a, "\"region SLOT NAME\", \"mesh SLOT NAME\" or \"bbox SLOT NAME\" expected");
                    continue;
                }
                // An unknown slot does not skip the attachment; the rest of the line is still
                // checked so that its other errors show up too.
                if (!has(slots, a.args[0])) bad(a, "unknown slot \"" + a.args[0] + "\"");
                Json att = Json::object();
                if (a.kind == "region" || a.kind == "mesh") {
                    int w, h;
                    const std::string* sz = a.opt("size");
                    if (!sz || !parseSize(*sz, w, h)) { bad(a, "size=WxH expected"); continue; }
                    double px = 0, py = 0, sx = 1, sy = 1, rot = 0;
                    if (a.has("pos") && !parsePair(*a.opt("pos"), px, py)) bad(a, "bad pos");
                    if (a.has("scale") && !parsePair(*a.opt("scale"), sx, sy, true)) bad(a, "bad scale");
                    if (a.has("rotation") && !parseNumber(*a.opt("rotation"), rot)) bad(a, "bad rotation");
                    // The region is the image on the page and a.args[1] is the attachment's name.
                    // They are the same unless path= is given, which lets several attachments show
                    // one image; "path" is written only when the names differ.
                    std::string region = a.optOr("path", a.args[1]);
                    if (region != a.args[1]) att.set("path", region);
                    if (a.kind == "mesh") {
                        // The mesh corners below come from pos and size alone, so a scale or
                        // rotation would have no effect on them.
                        if (a.has("scale") || a.has("rotation")) bad(a, "a mesh takes no scale or rotation");
                        // Corners counter-clockwise from the bottom left; UVs have v down, as exported.
                        double x0 = px - w / 2.0, x1 = px + w / 2.0, y0 = py - h / 2.0, y1 = py + h / 2.0;
                        Json verts = Json::array(), uvs = Json::array(), tris = Json::array();
                        // A 10x20 mesh at 0,0 gives -5,-10, 5,-10, 5,10 and -5,10. The UV list
                        // below must keep this corner order.
                        for (double d : {x0, y0, x1, y0, x1, y1, x0, y1}) verts.push(Json::num(d));
                        // One u,v pair for each corner above: the bottom left takes 0,1 and the
                        // top right 1,0.
                        for (double d : {0, 1, 1, 1, 1, 0, 0, 0}) uvs.push(Json::num(d));
                        // Corners 0,1,2 and 2,3,0 make two triangles that share the diagonal from
                        // 0 to 2 and keep the same winding.
                        for (double d : {0, 1, 2, 2, 3, 0}) tris.push(Json::num(d));
                        att.set("type", "mesh");
                        att.set("uvs", uvs);
                        att.set("triangles", tris);
                        att.set("vertices", verts);
                        // All four corners lie on the outline.
                        att.set("hull", 4);
                    } else {
                        att.set("x", px);
                        att.set("y", py);
                        // Scale and rotation are left out when they equal the starting values set
                        // above, 1 and 0.
                        if (sx != 1) att.set("scaleX", sx);
                        if (sy != 1) att.set("scaleY", sy);
                        if (rot != 0) att.set("rotation", rot);
                    }
                    att.set("width", w);
                    att.set("height", h);
                    // The first use of a region fixes its size and picture; image options on later
                    // uses of the same name are not read. A later use must ask for the same size,
                    // because the page holds a single copy.
                    auto known = std::find_if(regions.begin(), regions.end(),
                                              [&](const Region& r) { return r.name == region; });
                    if (known == regions.end()) {
                        Region r{region, w, h, {}};
                        if (!readImageStyle(p, a, region, r.style)) ok = false;
                        regions.push_back(r);
                    } else if (known->w != w || known->h != h) {
                        bad(a, "region \"" + region + "\" used with two sizes");
                    }
                    // Bounds of the setup pose, for the header (bone offsets left out: a guide only).
                    double hw = w * std::fabs(sx) / 2, hh = h * std::fabs(sy) / 2;
                    // The first box replaces the starting zeros; otherwise the origin would count
                    // as part of the bounds. A single 10x10 region at 100,0 spans 95 to 105 in x,
                    // so the width is 10 and not 105.
                    if (!anyBox) minX = px - hw, maxX = px + hw, minY = py - hh, maxY = py + hh;
                    minX = std::min(minX, px - hw), maxX = std::max(maxX, px + hw);
                    minY = std::min(minY, py - hh), maxY = std::max(maxY, py + hh);
                    anyBox = true;
                } else {
                    std::vector<double> vs;
                    const std::string* s = a.opt("vertices");
                    // Three points make six numbers, and an odd count would leave an x without its
                    // y.
                    if (!s || !parseNumberList(*s, vs) || vs.size() < 6 || vs.size() % 2) {
                        bad(a, "vertices=x,y,... with three points or more expected");
                        continue;
                    }
                    att.set("type", "boundingbox");
                    Json arr = Json::array();
                    for (double d : vs) arr.push(Json::num(d));
                    att.set("vertices", arr);
                }
                if (!bySlot.count(a.args[0])) {
                    bySlot[a.args[0]] = Json::object();
                    slotOrder.push_back(a.args[0]);
                }
                // The attachment is filed under its own name, not under its region's name.
                bySlot[a.args[0]].set(a.args[1], att);
            }
            for (const auto& s : slotOrder) skin.set(s, bySlot[s]);
            skinsJ.set(ch.args[0], skin);
        } else if (ch.kind == "event") {
            if (ch.args.size() != 1) { bad(ch, "\"event NAME\" expected"); continue; }
            Json ev = Json::object();
            double iv = 0, fv = 0;
            if (ch.has("int") && !parseNumber(*ch.opt("int"), iv)) bad(ch, "bad int");
            if (ch.has("float") && !parseNumber(*ch.opt("float"), fv)) bad(ch, "bad float");
            // int and float are written even when the line does not give them, as 0.
            ev.set("int", iv);
            ev.set("float", fv);
            ev.set("string", ch.optOr("string", ""));
            events.push_back(ch.args[0]);
            eventsJ.set(ch.args[0], ev);
        } else if (ch.kind == "animation") {
            if (ch.args.size() != 1) { bad(ch, "\"animation NAME\" expected"); continue; }
            // Timelines are grouped by bone or slot name, with separate lists for the order of
            // first use, as the skins do with slotOrder.
            std::map<std::string, Json> boneTl, slotTl;
            std::vector<std::string> boneOrder, slotOrder;
            Json evKeys = Json::array();
            double last = 0;
            for (const auto& t : ch.children) {
                std::vector<Key> keys;
                if (t.kind == "key") {
                    double time;
                    if (t.args.size() != 2 || !parseNumber(t.args[0], time) || time < 0) {
                        bad(t, "\"key TIME EVENT\" expected");
                        continue;
                    }
                    if (!has(events, t.args[1])) bad(t, "unknown event \"" + t.args[1] + "\"");
                    Json k = Json::object();
                    k.set("time", time);
                    k.set("name", t.args[1]);
                    if (const std::string* s = t.opt("string")) k.set("string", *s);
                    evKeys.push(k);
                    // Events count towards the end of the animation just as timeline keys do.
                    last = std::max(last, time);
                    continue;
                }
                bool boneKind = t.kind == "rotate" || t.kind == "translate" || t.kind == "scale";
                bool slotKind = t.kind == "attachment" || t.kind == "color";
                // The test for empty arguments must stay ahead of the reference to t.args[0]
                // below.
                if ((!boneKind && !slotKind) || t.args.empty()) {
                    bad(t, "rotate, translate, scale, attachment, color or key expected");
                    continue;
                }
                const std::string& target = t.args[0];
                if (boneKind ? !has(bones, target) : !has(slots, target)) {
                    bad(t, "unknown " + std::string(boneKind ? "bone" : "slot") + " \"" + target + "\"");
                    continue;
                }
                // readKeys has already reported its error, so only ok is cleared here; calling bad
                // would report it twice.
                if (!readKeys(p, t, 1, keys)) { ok = false; continue; }
                // Both references point into the group chosen by kind. Several kinds for one
                // target, such as rotate and translate on the same bone, end up as members of a
                // single object.
                auto& group = boneKind ? boneTl : slotTl;
                auto& order = boneKind ? boneOrder : slotOrder;
                if (!group.count(target)) {
                    group[target] = Json::object();
                    order.push_back(target);
                }
                Json arr = Json::array();
                for (const auto& k : keys) {
                    Json j = Json::object();
                    j.set("time", k.time);
                    double x, y;
                    if (t.kind == "rotate") {
                        if (!parseNumber(k.value, x)) bad(t, "rotate keys are TIME:ANGLE");
                        j.set("angle", x);
                    } else if (t.kind == "translate" || t.kind == "scale") {
                        if (!parsePair(k.value, x, y, t.kind == "scale")) bad(t, t.kind + " keys are TIME:X,Y");
                        j.set("x", x);
                        j.set("y", y);
                    } else if (t.kind == "attachment") {
                        // The word none is turned into a default-built Json in place of a name, so
                        // a timeline cannot show an attachment that is called "none".
                        j.set("name", k.value == "none" ? Json() : Json::str(k.value));
                    } else {
                        Rgba col;
                        if (k.value.size() != 8 || !parseColor(k.value, col)) bad(t, "colour keys are TIME:RRGGBBAA");
                        j.set("color", k.value);
                    }
                    arr.push(j);
                    last = std::max(last, k.time);
                }
                group[target].set(t.kind, arr);
            }
            // Without duration= the animation ends at its latest key or event.
            double duration = last;
            if (const std::string* s = ch.opt("duration")) {
                // With keys up to 0.8, duration=0.5 is refused, duration=0.8 changes nothing, and
                // duration=1 needs the extra root timeline built below.
                if (!parseNumber(*s, duration) || duration <= 0) {
                    bad(ch, "bad duration");
                } else if (duration < last) {
                    bad(ch, "keys run past the duration");
                } else if (duration > last) {
                    // The runtime's duration is the last key's time: a neutral root rotation holds it.
                    if (bones.empty()) {
                        bad(ch, "no bone to carry the duration");
                    } else if (boneTl.count(bones[0])) {
                        // A timeline of any kind on the root blocks the padding, because the step
                        // below starts a new object for that bone and would drop the keys it
                        // already has.
                        bad(ch, "keys end before the duration and the root bone is already keyed");
                    } else {
                        Json arr = Json::array();
                        // Two keys of angle 0, at the start and at the wanted end, lengthen the
                        // animation without turning the root.
                        for (double t : {0.0, duration}) {
                            Json j = Json::object();
                            j.set("time", t);
                            j.set("angle", 0);
                            arr.push(j);
                        }
                        boneTl[bones[0]] = Json::object();
                        boneTl[bones[0]].set("rotate", arr);
                        // The root goes to the front of the order, as it does in the bone list.
                        boneOrder.insert(boneOrder.begin(), bones[0]);
                    }
                }
            }
            // A lone key at time 0 leaves last at 0 and ends up here, as does an animation without
            // keys or a duration.
            if (duration <= 0) bad(ch, "an animation needs a length (duration= or keys after 0)");
            Json a = Json::object();
            // Groups without entries are left out instead of being written as empty objects.
            if (!boneOrder.empty()) {
                Json bj = Json::object();
                for (const auto& b : boneOrder) bj.set(b, boneTl[b]);
                a.set("bones", bj);
            }
            if (!slotOrder.empty()) {
                Json sj = Json::object();
                for (const auto& s : slotOrder) sj.set(s, slotTl[s]);
                a.set("slots", sj);
            }
            if (!evKeys.empty()) a.set("events", evKeys);
            animsJ.set(ch.args[0], a);
        } else {
            bad(ch, "bone, slot, skin, event or animation expected");
        }
    }
    if (bones.empty()) bad(e, "a skeleton needs bones");
    // Everything above only gathers and checks. From here on regions are packed and drawn, so
    // errors found while reading must stop the work now.
    if (!ok) return false;

    // Page: every region once, packed; atlas text in the 2.x layout with an empty first line.
    std::vector<PackRect> rects;
    // rects and regions share their indices; packing fills in the positions that the drawing and
    // the atlas lines read below.
    for (const auto& r : regions) rects.push_back({r.w, r.h});
    // A skeleton without regions, for instance one with bounding boxes only, skips packing and
    // keeps this 1x1 page, so its atlas and page are still emitted.
    int W = 1, H = 1;
    if (!rects.empty() && !packRects(rects, 2, W, H)) return p.fail(e, "regions do not fit a 4096 page");
    Canvas page(W, H);
    bool pageFirst = false;
    if (e.has("pagefirst") && !parseBool(*e.opt("pagefirst"), pageFirst)) return p.fail(e, "bad pagefirst");
    // pagefirst: the page name on the first line, which the runtime accepts and a plain line scan misses.
    std::string atlas = std::string(pageFirst ? "" : "\n") + baseOf(pagePath) + "\nsize: " + std::to_string(W) +
                        "," + std::to_string(H) + "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (size_t i = 0; i < regions.size(); ++i) {
        const Region& r = regions[i];
        // The style was read with the region's first use; the pixels are made only now that the
        // place on the page is known.
        page.blit(renderImage(r.w, r.h, r.style, &p.font()), rects[i].x, rects[i].y);
        std::string wh = std::to_string(r.w) + ", " + std::to_string(r.h);
        // orig repeats size and the offset is 0, 0 because regions are placed whole, with no
        // trimmed edges.
        atlas += r.name + "\n  rotate: false\n  xy: " + std::to_string(rects[i].x) + ", " +
                 std::to_string(rects[i].y) + "\n  size: " + wh + "\n  orig: " + wh +
                 "\n  offset: 0, 0\n  index: -1\n";
    }

    // This is the 32-bit FNV-1a hash of the path. It depends on the path alone, so the value is
    // the same on each run and does not change when the skeleton's contents do. The multiplication
    // wraps modulo 2^32, which is well defined for unsigned values.
    uint32_t hash = 2166136261u;
    // Reading as unsigned char keeps bytes above 127 from being sign-extended into the hash.
    for (unsigned char c : jsonPath) hash = (hash ^ c) * 16777619u;
    Json head = Json::object();
    head.set("hash", "cradle" + std::to_string(hash));
    head.set("spine", "2.1.27");
    // With no region or mesh the bounds were never touched, so width and height are 0.
    head.set("width", maxX - minX);
    head.set("height", maxY - minY);
    head.set("images", "");
    Json root = Json::object();
    root.set("skeleton", head);
    root.set("bones", bonesJ);
    root.set("slots", slotsJ);
    root.set("skins", skinsJ);
    // Only events are optional here; the other sections are written even when they are empty.
    if (!events.empty()) root.set("events", eventsJ);
    root.set("animations", animsJ);

    ok = p.emit(e, jsonPath, root.dump());
    // Each emit stands left of &&, so all three outputs are attempted and a single failure still
    // makes the result false.
    ok = p.emit(e, atlasPath, atlas) && ok;
    ok = p.emitPng(e, pagePath, page) && ok;
    p.refer(atlasPath);
    p.refer(pagePath);
    return ok;
}

}  // namespace assetgen

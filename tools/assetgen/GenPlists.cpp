// Plists: particle systems, Bezier paths, physics shapes and free-form plists (the outfit).
#include <string>
#include <vector>

#include "tools/assetgen/Pack.h"

namespace assetgen {

namespace {

// A typed default of the particle plist.
struct Field {
    // Defaults are kept as text so that they pass through typedValue just as a value from the
    // entry does; type then decides how either one is parsed and stored.
    const char* key;
    char type;  // 'i' integer, 'r' real, 's' string
    const char* value;
};

// A gentle gravity emitter: 50 particles for 0.5 s, white to transparent.
const Field kParticleDefaults[] = {
    {"angle", 'r', "90"}, {"angleVariance", 'r', "30"}, {"blendFuncDestination", 'i', "771"},
    {"blendFuncSource", 'i', "770"}, {"duration", 'r', "0.5"}, {"emitterType", 'i', "0"},
    {"finishColorAlpha", 'r', "0"}, {"finishColorBlue", 'r', "1"}, {"finishColorGreen", 'r', "1"},
    {"finishColorRed", 'r', "1"}, {"finishColorVarianceAlpha", 'r', "0"}, {"finishColorVarianceBlue", 'r', "0"},
    {"finishColorVarianceGreen", 'r', "0"}, {"finishColorVarianceRed", 'r', "0"}, {"finishParticleSize", 'r', "4"},
    {"finishParticleSizeVariance", 'r', "0"}, {"gravityx", 'r', "0"}, {"gravityy", 'r', "-100"},
    {"maxParticles", 'i', "50"}, {"maxRadius", 'r', "100"}, {"maxRadiusVariance", 'r', "0"},
    {"minRadius", 'r', "0"}, {"minRadiusVariance", 'r', "0"}, {"particleLifespan", 'r', "1"},
    {"particleLifespanVariance", 'r', "0.2"}, {"radialAccelVariance", 'r', "0"}, {"radialAcceleration", 'r', "0"},
    {"rotatePerSecond", 'r', "0"}, {"rotatePerSecondVariance", 'r', "0"}, {"rotationEnd", 'r', "0"},
    {"rotationEndVariance", 'r', "0"}, {"rotationStart", 'r', "0"}, {"rotationStartVariance", 'r', "0"},
    {"sourcePositionVariancex", 'r', "10"}, {"sourcePositionVariancey", 'r', "10"}, {"sourcePositionx", 'r', "0"},
    {"sourcePositiony", 'r', "0"}, {"speed", 'r', "100"}, {"speedVariance", 'r', "20"},
    {"startColorAlpha", 'r', "1"}, {"startColorBlue", 'r', "1"}, {"startColorGreen", 'r', "1"},
    {"startColorRed", 'r', "1"}, {"startColorVarianceAlpha", 'r', "0"}, {"startColorVarianceBlue", 'r', "0"},
    {"startColorVarianceGreen", 'r', "0"}, {"startColorVarianceRed", 'r', "0"}, {"startParticleSize", 'r', "16"},
    {"startParticleSizeVariance", 'r', "4"}, {"tangentialAccelVariance", 'r', "0"},
    {"tangentialAcceleration", 'r', "0"},
};

// Shared by genParticle and plistValue. The text is parsed according to type, and a type other
// than 'i' or 'r' is stored as a string without a check. On a parse failure the error is reported
// under key and out keeps the value the caller gave it.
bool typedValue(Pack& p, const Entry& e, const std::string& key, char type, const std::string& text, Plist& out) {
    double d;
    long i;
    if (type == 'i') {
        if (!parseInt(text, i)) return p.fail(e, key + " takes an integer");
        out = Plist::integer(i);
    } else if (type == 'r') {
        if (!parseNumber(text, d)) return p.fail(e, key + " takes a number");
        out = Plist::real(d);
    } else {
        out = Plist::str(text);
    }
    return true;
}

// Coordinate pairs go into these plists as one braced string, not as two numbers, and genBezier
// and genPhysics both build theirs here so that the form stays the same.
std::string point(double x, double y) { return "{" + fmtNum(x) + "," + fmtNum(y) + "}"; }

}  // namespace

// particle FILE.plist texture=PNG [KEY=VALUE ...]: the defaults above, overridden or added to.
bool genParticle(Pack& p, const Entry& e) {
    if (e.args.size() != 1) return p.fail(e, "one plist path expected");
    const std::string* tex = e.opt("texture");
    if (!tex) return p.fail(e, "texture=PNG missing");
    const std::string folder = dirOf(e.args[0]);
    // This is a plain prefix test: for fx/spark.plist a texture fx/img/dot.png passes and
    // ui/dot.png does not. A texture name shorter than the folder is handled too, because compare
    // cuts the count to the string's length. An empty folder lets each texture through.
    if (tex->compare(0, folder.size(), folder) != 0) return p.fail(e, "the texture sits in the plist's folder or below");
    Plist root = Plist::dict();
    bool ok = true;
    std::vector<std::string> done;
    // First pass: each default key is written, with the entry's own value where there is one. A
    // bad value clears ok but does not stop the loop, so one run reports them all.
    for (const auto& f : kParticleDefaults) {
        Plist v = Plist::str("");
        ok = typedValue(p, e, f.key, f.type, e.optOr(f.key, f.value), v) && ok;
        root.set(f.key, std::move(v));
        // Remembered so that the second pass does not handle an overridden default again as an
        // extra key.
        done.push_back(f.key);
    }
    // Second pass: options outside the default table are added as extra keys. texture is left out
    // because it ends up under textureFileName, in its relative form.
    for (const auto& kv : e.opts) {
        if (kv.first == "texture") continue;
        bool known = false;
        for (const auto& d : done) known = known || d == kv.first;
        if (known) continue;
        long i;
        double d;
        // An extra key has no declared type, so its text decides. The integer test must come
        // first, since whole numbers would also pass as reals: "5" becomes an integer, "5.5" a
        // real and "add" a string. A default key keeps its table type instead, so speed=5 is still
        // a real.
        char t = parseInt(kv.second, i) ? 'i' : parseNumber(kv.second, d) ? 'r' : 's';
        Plist v = Plist::str("");
        ok = typedValue(p, e, kv.first, t, kv.second, v) && ok;
        root.set(kv.first, std::move(v));
    }
    // Relative to the plist's folder, as sheet metadata is.
    root.set("textureFileName", relativeTo(*tex, folder));
    p.refer(*tex);
    // Errors from both passes have been reported by now; the plist is emitted only when there were
    // none.
    if (!ok) return false;
    return p.emit(e, e.args[0], root.dump());
}

// bezier FILE.plist
//   point X,Y [in=X,Y] [out=X,Y]     (handles default to the point itself)
//   curve I,J,K...
bool genBezier(Pack& p, const Entry& e) {
    if (e.args.size() != 1) return p.fail(e, "one plist path expected");
    Plist points = Plist::array(), curves = Plist::array();
    long count = 0;
    // Index lists wait here until all children are read, because a curve line may come before the
    // points it names.
    std::vector<std::vector<double>> pending;
    for (const auto& ch : e.children) {
        double x, y, ix, iy, ox, oy;
        if (ch.kind == "point") {
            if (ch.args.size() != 1 || !parsePair(ch.args[0], x, y)) return p.fail(ch, "\"point X,Y\" expected");
            // Set before in= and out= are read, so a handle that is not given falls on the point
            // itself. A point at 3,4 with only out=5,4 keeps 3,4 as its in handle.
            ix = ox = x, iy = oy = y;
            if (ch.has("in") && !parsePair(*ch.opt("in"), ix, iy)) return p.fail(ch, "bad in=");
            if (ch.has("out") && !parsePair(*ch.opt("out"), ox, oy)) return p.fail(ch, "bad out=");
            // Field order inside the string is point, in handle, out handle, parted by bars.
            points.push(Plist::str(point(x, y) + "|" + point(ix, iy) + "|" + point(ox, oy)));
            ++count;
        } else if (ch.kind == "curve") {
            std::vector<double> idx;
            if (ch.args.size() != 1 || !parseNumberList(ch.args[0], idx)) return p.fail(ch, "\"curve I,J,...\" expected");
            pending.push_back(idx);
            // The curve is stored as the text it was written in; the parsed numbers serve only the
            // index check after the loop.
            curves.push(Plist::str(ch.args[0]));
        } else {
            return p.fail(ch, "point or curve expected");
        }
    }
    // Indices count from 0 in the order of the point lines: with three points, 0 to 2 are accepted
    // and 3 is refused. The cast comparison refuses fractions such as 1.5, which parse as numbers
    // but name no point.
    for (const auto& c : pending)
        for (double i : c)
            if (i < 0 || i >= count || i != static_cast<long>(i)) return p.fail(e, "a curve names a point that is not there");
    Plist root = Plist::dict();
    root.set("curves", std::move(curves));
    root.set("points", std::move(points));
    return p.emit(e, e.args[0], root.dump());
}

// physics FILE.plist ptm=RATIO [format=N]
//   body NAME [anchor=X,Y]
//     polygons [friction=] [density=] [restitution=] [sensor=] [category=] [mask=] [group=] [cb=]
//       poly X,Y X,Y X,Y ...          (3 to 8 points, points relative to the anchor)
//     circle radius=R [center=X,Y] [same material options]
bool genPhysics(Pack& p, const Entry& e) {
    if (e.args.size() != 1) return p.fail(e, "one plist path expected");
    double ptm = 0;
    // Zero and negative ratios are refused along with a missing one. Unlike format, which falls
    // back to 1, ptm has no default.
    if (!e.has("ptm") || !parseNumber(*e.opt("ptm"), ptm) || ptm <= 0) return p.fail(e, "ptm=RATIO (> 0) missing");
    long format = 1;
    if (e.has("format") && !parseInt(*e.opt("format"), format)) return p.fail(e, "bad format");
    Plist bodies = Plist::dict();
    for (const auto& b : e.children) {
        // genPhysics stops at the first error anywhere in the tree. The plist is built in memory
        // and emitted last, so a failure leaves nothing emitted for this entry.
        if (b.kind != "body" || b.args.size() != 1) return p.fail(b, "\"body NAME\" expected");
        // A body without anchor= gets its anchor at 0.5,0.5.
        double ax = 0.5, ay = 0.5;
        if (b.has("anchor") && !parsePair(*b.opt("anchor"), ax, ay)) return p.fail(b, "bad anchor");
        Plist fixtures = Plist::array();
        for (const auto& f : b.children) {
            if (f.kind != "polygons" && f.kind != "circle") return p.fail(f, "polygons or circle expected");
            Plist fx = Plist::dict();
            // These are declared inside the loop so that each fixture starts from the defaults
            // again; an option on one fixture does not carry over to the next.
            double friction = 0.5, density = 1, restitution = 0;
            // 65535 has the low sixteen bits set, so the default mask includes the default
            // category bit 1.
            long category = 1, mask = 65535, group = 0;
            bool sensor = false;
            if (f.has("friction") && !parseNumber(*f.opt("friction"), friction)) return p.fail(f, "bad friction");
            if (f.has("density") && !parseNumber(*f.opt("density"), density)) return p.fail(f, "bad density");
            if (f.has("restitution") && !parseNumber(*f.opt("restitution"), restitution))
                return p.fail(f, "bad restitution");
            if (f.has("sensor") && !parseBool(*f.opt("sensor"), sensor)) return p.fail(f, "bad sensor");
            if (f.has("category") && !parseInt(*f.opt("category"), category)) return p.fail(f, "bad category");
            if (f.has("mask") && !parseInt(*f.opt("mask"), mask)) return p.fail(f, "bad mask");
            if (f.has("group") && !parseInt(*f.opt("group"), group)) return p.fail(f, "bad group");
            fx.set("density", Plist::real(density));
            fx.set("filter_categoryBits", Plist::integer(category));
            fx.set("filter_groupIndex", Plist::integer(group));
            fx.set("filter_maskBits", Plist::integer(mask));
            // The kind check at the top of the loop leaves only two cases, so whatever is not a
            // circle is polygons.
            fx.set("fixture_type", f.kind == "circle" ? "CIRCLE" : "POLYGON");
            fx.set("friction", Plist::real(friction));
            fx.set("isSensor", Plist::boolean(sensor));
            fx.set("restitution", Plist::real(restitution));
            // This key has no default: it appears in the fixture only when cb= is given, unlike
            // the material and filter keys above.
            if (const std::string* s = f.opt("cb")) {
                long cb;
                if (!parseInt(*s, cb)) return p.fail(f, "bad cb");
                fx.set("userdataCbValue", Plist::integer(cb));
            }
            if (f.kind == "circle") {
                // r has no starting value, so the radius must be present and parsed before it is
                // compared or stored. The centre falls back to 0,0.
                double r, cx = 0, cy = 0;
                if (!f.has("radius") || !parseNumber(*f.opt("radius"), r) || r <= 0) return p.fail(f, "radius=R missing");
                if (f.has("center") && !parsePair(*f.opt("center"), cx, cy)) return p.fail(f, "bad center");
                Plist c = Plist::dict();
                c.set("position", point(cx, cy));
                c.set("radius", Plist::real(r));
                fx.set("circle", std::move(c));
            } else {
                // One polygons fixture may hold several poly lines, which then share its material
                // and filter values. Each line becomes an array of point strings.
                Plist polys = Plist::array();
                for (const auto& poly : f.children) {
                    if (poly.kind != "poly" || poly.args.size() < 3 || poly.args.size() > 8)
                        return p.fail(poly, "\"poly X,Y X,Y X,Y\" with 3 to 8 points expected");
                    Plist pts = Plist::array();
                    for (const auto& a : poly.args) {
                        double x, y;
                        if (!parsePair(a, x, y)) return p.fail(poly, "bad point \"" + a + "\"");
                        pts.push(Plist::str(point(x, y)));
                    }
                    polys.push(std::move(pts));
                }
                // Without poly lines the loop above does nothing and reports nothing, so the empty
                // case needs its own test.
                if (f.children.empty()) return p.fail(f, "polygons need poly lines");
                fx.set("polygons", std::move(polys));
            }
            fixtures.push(std::move(fx));
        }
        Plist body = Plist::dict();
        body.set("anchorpoint", point(ax, ay));
        body.set("fixtures", std::move(fixtures));
        bodies.set(b.args[0], std::move(body));
    }
    Plist meta = Plist::dict();
    meta.set("format", Plist::integer(format));
    meta.set("ptm_ratio", Plist::real(ptm));
    Plist root = Plist::dict();
    root.set("bodies", std::move(bodies));
    root.set("metadata", std::move(meta));
    return p.emit(e, e.args[0], root.dump());
}

namespace {

// dict/array KEY with children; string/integer/real/bool KEY VALUE (no KEY inside an array).
bool plistValue(Pack& p, const Entry& e, bool inArray, std::string& key, Plist& out) {
    // need is the number of arguments taken by the key, and so also the index of the value. In a
    // dictionary "integer lives 3" has need 1 and two arguments; in an array "integer 3" has need
    // 0 and one. A container has children instead of a value: "dict stats" has one argument, and a
    // dict inside an array has none.
    size_t need = inArray ? 0 : 1;
    bool container = e.kind == "dict" || e.kind == "array";
    if (e.args.size() != need + (container ? 0 : 1))
        return p.fail(e, inArray ? "\"KIND VALUE\" expected inside an array" : "\"KIND KEY VALUE\" expected");
    if (!inArray) key = e.args[0];
    if (container) {
        out = e.kind == "dict" ? Plist::dict() : Plist::array();
        for (const auto& c : e.children) {
            std::string k;
            // A placeholder only: the recursive call replaces it whenever it returns true.
            Plist v = Plist::str("");
            // Whether a child needs a key depends on this container's kind, not on the inArray
            // flag passed in, so dictionaries and arrays can be nested in either order.
            if (!plistValue(p, c, e.kind == "array", k, v)) return false;
            if (e.kind == "dict") out.set(k, std::move(v));
            else out.push(std::move(v));
        }
        return true;
    }
    // The argument count was checked above and containers have returned, so index need is in
    // range.
    const std::string& text = e.args[need];
    // The comma expression stores the value and then yields true.
    if (e.kind == "string") return out = Plist::str(text), true;
    if (e.kind == "integer") return typedValue(p, e, key, 'i', text, out);
    if (e.kind == "real") return typedValue(p, e, key, 'r', text, out);
    if (e.kind == "bool") {
        bool b;
        if (!parseBool(text, b)) return p.fail(e, "bool takes true or false");
        return out = Plist::boolean(b), true;
    }
    return p.fail(e, "dict, array, string, integer, real or bool expected");
}

}  // namespace

// plist FILE.plist, then the root dictionary's members.
bool genPlist(Pack& p, const Entry& e) {
    if (e.args.size() != 1) return p.fail(e, "one plist path expected");
    Plist root = Plist::dict();
    // Children are read as dictionary members, so each needs a key. The first failure ends the
    // entry before anything is emitted.
    for (const auto& c : e.children) {
        std::string k;
        Plist v = Plist::str("");
        if (!plistValue(p, c, false, k, v)) return false;
        root.set(k, std::move(v));
    }
    return p.emit(e, e.args[0], root.dump());
}

}  // namespace assetgen

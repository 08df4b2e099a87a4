// Layouts of the scene editor: the newer export ("Content"/"ObjectData"/"Animation") and the older
// one ("widgetTree"/"animation"), both from an indented node tree.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tools/assetgen/Pack.h"

namespace assetgen {

namespace {

// Turns an indented entry tree into one of two layout JSON formats. Each generator makes a Ctx,
// walks the entry's children, builds nodes or widgets recursively and animation data in nested
// loops, then wraps the parts in a root object and emits it. The Ctx is shared by all helpers of
// one layout: it gathers the files the layout names and remembers whether anything failed. Most
// errors only clear ok, so the walk goes on and can report further ones, and ok is tested just
// before the emit. Json keeps insertion order, so the order of the set calls is the order of the
// output.
struct Ctx {
    explicit Ctx(Pack& pack) : p(pack) {}
    Pack& p;
    bool ok = true;
    std::vector<std::string> used;  // files the layout names, in first-use order

    // Each mention is passed on to the pack, but the list keeps only the first one, so a picture
    // used by three nodes appears once in it.
    void use(const std::string& path) {
        p.refer(path);
        if (std::find(used.begin(), used.end(), path) == used.end()) used.push_back(path);
    }
    // Stores the result in ok as well as returning it, so a helper can report and return in one
    // statement. Nothing sets ok back to true, which makes one failure enough to stop the emit.
    bool fail(const Entry& e, const std::string& why) { return ok = p.fail(e, why); }
};

// Maps the short kind words of the input to the ctype strings of the output. The map is a
// function-local static, built on the first call and shared afterwards.
const std::map<std::string, std::string>& newKinds() {
    static const std::map<std::string, std::string> k = {
        {"layer", "LayerObjectData"},       {"panel", "PanelObjectData"},
        {"node", "SingleNodeObjectData"},   {"sprite", "SpriteObjectData"},
        {"yksprite", "YKSpriteObjectData"}, {"button", "ButtonObjectData"},
        {"text", "TextObjectData"},         {"spine", "YKSpineObjectData"},
        {"bmfont", "TextBMFontObjectData"}, {"scrollview", "ScrollViewObjectData"},
        {"listview", "ListViewObjectData"}, {"pageview", "PageViewObjectData"},
        {"imageview", "ImageViewObjectData"}, {"particle", "ParticleObjectData"},
        {"project", "ProjectNodeObjectData"}, {"map", "GameMapObjectData"},
    };
    return k;
}

// Returns true only when the key is present and parses. An absent key gives false without an error
// and leaves v alone, so callers can either write the member only on true, or preset v with a
// default and ignore the result. A malformed value also gives false, but records the failure. The
// flag, pair and color helpers follow the same contract.
bool num(Ctx& c, const Entry& e, const std::string& key, double& v) {
    const std::string* s = e.opt(key);
    if (!s) return false;
    if (!parseNumber(*s, v)) return c.fail(e, "bad number " + key + "=" + *s);
    return true;
}

bool flag(Ctx& c, const Entry& e, const std::string& key, bool& v) {
    const std::string* s = e.opt(key);
    if (!s) return false;
    if (!parseBool(*s, v)) return c.fail(e, "bad flag " + key + "=" + *s);
    return true;
}

// The text is changed on a copy, so 40x20 is parsed as 40,20 while the error message still quotes
// what was written. Only the scale options pass single as true.
bool pair(Ctx& c, const Entry& e, const std::string& key, double& x, double& y, bool single = false) {
    const std::string* s = e.opt(key);
    if (!s) return false;
    std::string t = *s;
    std::replace(t.begin(), t.end(), 'x', ',');  // sizes may be written WxH
    if (!parsePair(t, x, y, single)) return c.fail(e, "bad pair " + key + "=" + *s);
    return true;
}

Json colorObj(Rgba col) {
    Json j = Json::object();
    j.set("A", static_cast<int>(col.a));
    j.set("R", static_cast<int>(col.r));
    j.set("G", static_cast<int>(col.g));
    j.set("B", static_cast<int>(col.b));
    return j;
}

bool color(Ctx& c, const Entry& e, const std::string& key, Rgba& col) {
    const std::string* s = e.opt(key);
    if (!s) return false;
    if (!parseColor(*s, col)) return c.fail(e, "bad colour " + key + "=" + *s);
    return true;
}

// With a plist, path names a picture inside that sheet, so the plist is recorded as the used file
// instead of the path. An empty path still yields a complete object but records nothing.
Json fileRef(Ctx& c, const std::string& path, const std::string& plist = "") {
    Json j = Json::object();
    j.set("Type", plist.empty() ? "Normal" : "MarkedSubImage");
    j.set("Path", path);
    j.set("Plist", plist);
    if (!path.empty()) c.use(plist.empty() ? path : plist);
    return j;
}

// The key names are parameters because the export stores some pairs, such as anchors and scales,
// under ScaleX and ScaleY instead of X and Y.
Json xy(double x, double y, const char* kx = "X", const char* ky = "Y") {
    Json j = Json::object();
    j.set(kx, x);
    j.set(ky, y);
    return j;
}

// One node object of the newer export.
Json newNode(Ctx& c, const Entry& e) {
    Json n = Json::object();
    // The kind is tested before args[0] is read. The early returns hand back an empty object,
    // which cannot reach the output because the failure is already recorded in c.
    if (e.kind != "node" || e.args.empty()) {
        c.fail(e, "\"node KIND NAME\" expected");
        return n;
    }
    const std::string& kind = e.args[0];
    auto k = newKinds().find(kind);
    // An explicit ctype= wins over the table, so a kind missing from newKinds is accepted when the
    // entry names its ctype. Without either the string is empty and the node is refused.
    std::string ctype = e.optOr("ctype", k == newKinds().end() ? "" : k->second);
    if (ctype.empty()) {
        c.fail(e, "unknown node kind \"" + kind + "\"");
        return n;
    }
    // The name is optional here: "node sprite" alone produces a node called sprite.
    std::string name = e.args.size() > 1 ? e.args[1] : kind;
    double x, y, v;
    bool b;
    Rgba col;
    n.set("Name", name);
    if (num(c, e, "tag", v)) n.set("Tag", v);
    if (num(c, e, "actiontag", v)) n.set("ActionTag", v);
    if (pair(c, e, "size", x, y)) n.set("Size", xy(x, y));
    if (pair(c, e, "anchor", x, y)) n.set("AnchorPoint", xy(x, y, "ScaleX", "ScaleY"));
    if (pair(c, e, "pos", x, y)) n.set("Position", xy(x, y));
    if (pair(c, e, "scale", x, y, true)) n.set("Scale", xy(x, y, "ScaleX", "ScaleY"));
    if (num(c, e, "rotation", v)) {
        n.set("Rotation", v);
        n.set("RotationSkewX", v);
        n.set("RotationSkewY", v);
    }
    if (pair(c, e, "skew", x, y)) {
        n.set("RotationSkewX", x);
        n.set("RotationSkewY", y);
    }
    // Text nodes write CColor in their own block further down. Json::set appends without looking
    // for duplicates, so writing it here as well would put the key in twice.
    if (kind != "text" && color(c, e, "color", col)) n.set("CColor", colorObj(col));
    if (flag(c, e, "visible", b)) n.set("VisibleForFrame", b);
    if (num(c, e, "opacity", v)) n.set("Alpha", v);
    if (num(c, e, "z", v)) n.set("ZOrder", v);
    if (const std::string* s = e.opt("userdata")) n.set("UserData", *s);
    if (const std::string* s = e.opt("callback")) n.set("CallBackName", *s);
    if (flag(c, e, "editoronly", b)) n.set("EditorOnly", b);
    if (flag(c, e, "layoutonly", b)) n.set("LayoutOnly", b);
    for (const char* key : {"image", "file"})
        if (const std::string* s = e.opt(key)) n.set("FileData", fileRef(c, *s, e.optOr("plist", "")));
    if (flag(c, e, "flipx", b)) n.set("FlipX", b);
    if (flag(c, e, "flipy", b)) n.set("FlipY", b);
    if (const std::string* s = e.opt("blend")) {
        if (!parsePair(*s, x, y)) c.fail(e, "bad blend " + *s);
        Json bf = Json::object();
        bf.set("Src", x);
        bf.set("Dst", y);
        n.set("BlendFunc", bf);
    }
    // Exactly four numbers are needed: 10,12,30,20 gives origin 10,12, width 30 and height 20.
    // With any other count none of the Scale9 members is written.
    if (const std::string* s = e.opt("scale9")) {
        std::vector<double> ins;
        if (!parseNumberList(*s, ins) || ins.size() != 4) c.fail(e, "scale9=x,y,w,h expected");
        else {
            n.set("Scale9Enable", true);
            n.set("Scale9OriginX", ins[0]);
            n.set("Scale9OriginY", ins[1]);
            n.set("Scale9Width", ins[2]);
            n.set("Scale9Height", ins[3]);
        }
    }
    // layer background
    if (flag(c, e, "clip", b)) n.set("ClipAble", b);
    if (const std::string* s = e.opt("bg")) {
        // The index doubles as the validity check: none is 0, color is 1, gradient is 2, and
        // anything else becomes -1 and fails.
        int idx = *s == "color" ? 1 : *s == "gradient" ? 2 : *s == "none" ? 0 : -1;
        if (idx < 0) c.fail(e, "bg=none|color|gradient");
        n.set("ComboBoxIndex", idx);
        // The same bgcolor option is the start colour of a gradient or the one colour of a plain
        // background. The options in this block are read only when bg is given.
        if (color(c, e, "bgcolor", col)) n.set(idx == 2 ? "FirstColor" : "SingleColor", colorObj(col));
        if (color(c, e, "bgend", col)) n.set("EndColor", colorObj(col));
        if (num(c, e, "bgalpha", v)) n.set("BackColorAlpha", v);
        if (pair(c, e, "vector", x, y)) n.set("ColorVector", xy(x, y, "ScaleX", "ScaleY"));
    }
    // button
    if (const std::string* s = e.opt("normal")) n.set("NormalFileData", fileRef(c, *s));
    if (const std::string* s = e.opt("pressed")) n.set("PressedFileData", fileRef(c, *s));
    if (const std::string* s = e.opt("disabled")) n.set("DisabledFileData", fileRef(c, *s));
    // The text option has a different key per kind, ButtonText here and LabelText for text and
    // bmfont nodes, hence the tests on kind.
    if (kind == "button") {
        if (const std::string* s = e.opt("text")) n.set("ButtonText", *s);
        if (color(c, e, "textcolor", col)) n.set("TextColor", colorObj(col));
        if (flag(c, e, "enabled", b)) n.set("DisplayState", b);
    }
    if (const std::string* s = e.opt("font")) n.set("FontResource", fileRef(c, *s));
    if (num(c, e, "fontsize", v)) n.set("FontSize", v);
    // text label
    if (kind == "text") {
        if (flag(c, e, "customsize", b)) n.set("IsCustomSize", b);
        // left and top are the readers' defaults when the key is absent
        if (const std::string* s = e.opt("halign")) {
            if (*s == "center") n.set("HorizontalAlignmentType", "HT_Center");
            else if (*s == "right") n.set("HorizontalAlignmentType", "HT_Right");
            else if (*s != "left") c.fail(e, "halign=left|center|right");
        }
        if (const std::string* s = e.opt("valign")) {
            if (*s == "center") n.set("VerticalAlignmentType", "VT_Center");
            else if (*s == "bottom") n.set("VerticalAlignmentType", "VT_Bottom");
            else if (*s != "top") c.fail(e, "valign=top|center|bottom");
        }
        // The outline colour switches the outline on, and outlinesize is ignored without it. The
        // shadow and its offset work the same way.
        if (color(c, e, "outline", col)) {
            n.set("OutlineEnabled", true);
            n.set("OutlineColor", colorObj(col));
            if (num(c, e, "outlinesize", v)) n.set("OutlineSize", v);
        }
        if (color(c, e, "shadow", col)) {
            n.set("ShadowEnabled", true);
            n.set("ShadowColor", colorObj(col));
            if (pair(c, e, "shadowoffset", x, y)) {
                n.set("ShadowOffsetX", x);
                n.set("ShadowOffsetY", y);
            }
        }
        if (color(c, e, "color", col)) n.set("CColor", colorObj(col));
    }
    if (kind == "text" || kind == "bmfont")
        if (const std::string* s = e.opt("text")) n.set("LabelText", *s);
    // A bitmap font needs its page as well as its description, so fonts/num.fnt also records
    // fonts/num.png. The page is recorded only as a used file and gets no member of its own.
    if (const std::string* s = e.opt("fnt")) {
        n.set("LabelBMFontFile_CNB", fileRef(c, *s));
        c.use(dirOf(*s) + stemOf(*s) + ".png");
    }
    // skeleton
    if (const std::string* s = e.opt("json")) {
        n.set("JsonFile", fileRef(c, *s));
        std::string atlas = *s;
        // The five characters of .json are replaced in place, so spine/hero.json also records
        // spine/hero.atlas. The atlas does not appear in the node itself.
        size_t dot = atlas.find(".json");
        if (dot == std::string::npos) c.fail(e, "a skeleton file ends in .json");
        else c.use(atlas.replace(dot, 5, ".atlas"));
    }
    if (const std::string* s = e.opt("skin")) n.set("Skin", *s);
    if (const std::string* s = e.opt("anim")) n.set("Animation", *s);
    if (flag(c, e, "loop", b)) n.set("Loop", b);
    if (flag(c, e, "autoplay", b)) n.set("AutoPlay", b);
    // scroll views
    if (const std::string* s = e.opt("direction"))
        n.set(kind == "scrollview" ? "ScrollDirectionType" : "DirectionType", *s);

    // Children are built depth first in input order and share this Ctx, so their files and
    // failures land in the same place. A leaf gets no Children member at all.
    Json kids = Json::array();
    for (const auto& ch : e.children) kids.push(newNode(c, ch));
    if (!kids.empty()) n.set("Children", kids);
    n.set("ctype", ctype);
    return n;
}

// "frame INDEX [VALUE] [tween=] [ease=] [points=x,y;x,y...]" under "timeline TAG PROPERTY".
Json newFrame(Ctx& c, const Entry& e, const std::string& prop, long& index) {
    Json f = Json::object();
    // The index goes back through the reference because genLayout needs it to find the last frame.
    // The argument count is tested before args[0] is read, and negative indices are refused.
    if (e.kind != "frame" || e.args.empty() || !parseInt(e.args[0], index) || index < 0) {
        c.fail(e, "\"frame INDEX ...\" expected");
        return f;
    }
    const std::string val = e.args.size() > 1 ? e.args[1] : "";
    // The cast selects the double overload of set. A plain long would be ambiguous, as it converts
    // equally well to double, int and bool.
    f.set("FrameIndex", static_cast<double>(index));
    bool tween = true;
    // The result is ignored on purpose of the default: without tween= the value stays true, and
    // the member is written either way.
    flag(c, e, "tween", tween);
    f.set("Tween", tween);
    double x, y;
    if (prop == "Position" || prop == "Scale" || prop == "RotationSkew" || prop == "AnchorPoint") {
        if (!parsePair(val, x, y, prop == "Scale")) c.fail(e, prop + " frames take X,Y");
        f.set("X", x);
        f.set("Y", y);
        // Position and AnchorPoint share one frame type, Scale and RotationSkew the other,
        // although all four store the same X and Y members.
        f.set("ctype", prop == "Position" || prop == "AnchorPoint" ? "PointFrameData" : "ScaleValueFrameData");
    } else if (prop == "VisibleForFrame") {
        bool b = true;
        if (!parseBool(val, b)) c.fail(e, "visibility frames take true or false");
        f.set("Value", b);
        f.set("ctype", "BoolFrameData");
    } else if (prop == "Alpha" || prop == "ZOrder") {
        long v = 0;
        if (!parseInt(val, v)) c.fail(e, prop + " frames take an integer");
        f.set("Value", static_cast<double>(v));
        f.set("ctype", "IntFrameData");
    } else if (prop == "CColor") {
        Rgba col;
        if (!parseColor(val, col)) c.fail(e, "colour frames take RRGGBB");
        f.set("Color", colorObj(col));
        f.set("ctype", "ColorFrameData");
    } else if (prop == "FrameEvent") {
        f.set("Value", val);
        f.set("ctype", "EventFrameData");
    } else if (prop == "FileData") {
        // Goes through fileRef so that a texture shown only during an animation is also recorded
        // as used.
        f.set("TextureFile", fileRef(c, val, e.optOr("plist", "")));
        f.set("ctype", "TextureFrameData");
    } else if (prop == "ActionValue") {
        // These frames take their data from the options type, anim and single; a VALUE argument
        // plays no part. Each option has a default, so "frame 0" alone is valid.
        f.set("InnerActionType", e.optOr("type", "LoopAction"));
        f.set("CurrentAniamtionName", e.optOr("anim", "-- ALL --"));
        long single = 0;
        if (e.has("single") && !parseInt(*e.opt("single"), single)) c.fail(e, "bad single=");
        f.set("SingleFrameIndex", static_cast<double>(single));
        f.set("ctype", "InnerActionFrameData");
    } else {
        c.fail(e, "unknown timeline property \"" + prop + "\"");
    }
    if (const std::string* s = e.opt("ease")) {
        long type;
        if (!parseInt(*s, type)) c.fail(e, "bad ease=" + *s);
        Json ed = Json::object();
        ed.set("Type", static_cast<double>(type));
        f.set("EasingData", ed);
        Json pts = Json::array();
        // Curve points are read only when ease is present. Without any points the Points member is
        // left out, while EasingData is still written.
        if (const std::string* ps = e.opt("points")) {
            for (const auto& pt : splitOn(*ps, ';')) {
                if (!parsePair(pt, x, y)) c.fail(e, "points=x,y;x,y... expected");
                pts.push(xy(x, y));
            }
        }
        if (!pts.empty()) f.set("Points", pts);
    }
    return f;
}

}  // namespace

// layout FILE.json [duration=N] [speed=S]
//   range NAME START END
//   timeline ACTIONTAG PROPERTY
//     frame INDEX VALUE ...
//   node KIND NAME [properties]   (the root: one)
bool genLayout(Pack& p, const Entry& e) {
    Ctx c(p);
    if (e.args.size() != 1) return p.fail(e, "one layout path expected");
    // Stays a null value until the root node is met. The roots counter, not this value, decides
    // whether the layout is complete.
    Json object;
    int roots = 0;
    Json ranges = Json::array();
    Json timelines = Json::array();
    // Highest index seen in any range end or keyframe. It becomes the duration when the entry
    // gives none.
    long lastFrame = 0;
    for (const auto& ch : e.children) {
        if (ch.kind == "node") {
            // A further root would replace the earlier one here, which is why the roots are
            // counted and the total checked after the loop.
            object = newNode(c, ch);
            ++roots;
        } else if (ch.kind == "range") {
            long a, b;
            // The count is tested first so that args[1] and args[2] exist. START may equal END,
            // which gives a range of a single frame.
            if (ch.args.size() != 3 || !parseInt(ch.args[1], a) || !parseInt(ch.args[2], b) || b < a) {
                c.fail(ch, "\"range NAME START END\" expected");
                continue;
            }
            Json r = Json::object();
            r.set("Name", ch.args[0]);
            r.set("StartIndex", static_cast<double>(a));
            r.set("EndIndex", static_cast<double>(b));
            r.set("ctype", "AnimationInfoData");
            ranges.push(r);
            lastFrame = std::max(lastFrame, b);
        } else if (ch.kind == "timeline") {
            long tag;
            if (ch.args.size() != 2 || !parseInt(ch.args[0], tag)) {
                c.fail(ch, "\"timeline ACTIONTAG PROPERTY\" expected");
                continue;
            }
            Json t = Json::object();
            t.set("ActionTag", static_cast<double>(tag));
            t.set("Property", ch.args[1]);
            Json frames = Json::array();
            for (const auto& fr : ch.children) {
                // Starts at zero so that a line refused before its index is parsed cannot raise
                // lastFrame.
                long idx = 0;
                frames.push(newFrame(c, fr, ch.args[1], idx));
                lastFrame = std::max(lastFrame, idx);
            }
            t.set("Frames", frames);
            t.set("ctype", "TimelineData");
            timelines.push(t);
        } else {
            c.fail(ch, "node, range or timeline expected");
        }
    }
    if (roots != 1) return p.fail(e, "a layout has exactly one root node");
    // With a range ending at 40 and a keyframe at 60 the duration defaults to 60. A duration=
    // option replaces that, even with a smaller number.
    double duration = static_cast<double>(lastFrame), speed = 1;
    num(c, e, "duration", duration);
    num(c, e, "speed", speed);

    Json anim = Json::object();
    anim.set("Duration", duration);
    anim.set("Speed", speed);
    anim.set("Timelines", timelines);
    anim.set("ctype", "TimelineActionData");
    Json inner = Json::object();
    inner.set("Animation", anim);
    inner.set("AnimationList", ranges);
    inner.set("ObjectData", object);
    // Has to come after the loop over the children, since building the nodes and frames is what
    // fills c.used.
    Json used = Json::array();
    for (const auto& u : c.used) used.push(Json::str(u));
    inner.set("UsedResources", used);
    Json content = Json::object();
    content.set("Content", inner);
    Json root = Json::object();
    root.set("Version", "3.10.0.0");
    root.set("Name", stemOf(e.args[0]));
    root.set("Content", content);
    root.set("Type", "Layer");
    // Tested last so that a bad duration or speed also holds back the file, along with every
    // failure gathered during the walk.
    if (!c.ok) return false;
    return p.emit(e, e.args[0], root.dump());
}

namespace {

// Class names are matched exactly, including case, and go into the output unchanged, unlike the
// kind words of the newer export.
const std::map<std::string, bool>& oldKinds() {
    static const std::map<std::string, bool> k = {
        {"Panel", true}, {"ImageView", true}, {"Button", true}, {"Label", true}, {"YKSpineView", true},
        {"LabelBMFont", true}, {"ScrollView", true}, {"ListView", true}, {"PageView", true},
    };
    return k;
}

// The plist member stays empty even in sheet mode, where path holds a sprite-frame name instead of
// a file.
Json pathObj(const std::string& path) {
    Json j = Json::object();
    j.set("path", path);
    j.set("plist", "");
    j.set("resourceType", 0);
    return j;
}

// "widget CLASS NAME [options]" of the older export.
Json oldWidget(Ctx& c, const Entry& e, const std::string& folder, bool sheets) {
    Json w = Json::object();
    if (e.kind != "widget" || e.args.size() < 2) {
        c.fail(e, "\"widget CLASS NAME\" expected");
        return w;
    }
    const std::string& cls = e.args[0];
    // Only records the failure and carries on, so mistakes in the options and children of this
    // widget are reported in the same run.
    if (!oldKinds().count(cls)) c.fail(e, "unknown widget class \"" + cls + "\"");
    Json o = Json::object();
    double x, y, v;
    bool b;
    Rgba col;
    o.set("classname", cls);
    o.set("name", e.args[1]);
    // ignoreSize is written only together with an explicit size; otherwise all three members are
    // absent.
    if (pair(c, e, "size", x, y)) {
        o.set("width", x);
        o.set("height", y);
        o.set("ignoreSize", false);
    }
    // Unlike the optional members below, position, scale and anchor are written for each widget.
    // The helpers leave these defaults alone when an option is missing, so a bare widget gets 0,0,
    // scale 1,1 and anchor 0.5,0.5.
    double px = 0, py = 0, sx = 1, sy = 1, ax = 0.5, ay = 0.5;
    pair(c, e, "pos", px, py);
    pair(c, e, "scale", sx, sy, true);
    pair(c, e, "anchor", ax, ay);
    o.set("x", px);
    o.set("y", py);
    o.set("scaleX", sx);
    o.set("scaleY", sy);
    o.set("anchorPointX", ax);
    o.set("anchorPointY", ay);
    if (num(c, e, "z", v)) o.set("ZOrder", v);
    if (num(c, e, "rotation", v)) o.set("rotation", v);
    if (num(c, e, "tag", v)) o.set("tag", v);
    if (flag(c, e, "visible", b)) o.set("visible", b);
    if (flag(c, e, "flipx", b)) o.set("flipX", b);
    if (flag(c, e, "flipy", b)) o.set("flipY", b);
    // Panels and the other classes store the same option under different keys.
    if (flag(c, e, "clip", b)) o.set(cls == "Panel" ? "clipAble" : "editorClipAble", b);
    if (color(c, e, "color", col)) {
        o.set("colorR", static_cast<int>(col.r));
        o.set("colorG", static_cast<int>(col.g));
        o.set("colorB", static_cast<int>(col.b));
    }
    if (num(c, e, "opacity", v)) o.set("opacity", v);
    // Image names are sprite-frame names in sheet mode, else files relative to the pack root.
    auto image = [&](const std::string& key, const char* opt) {
        if (const std::string* s = e.opt(opt)) {
            o.set(key, pathObj(*s));
            // In sheet mode the string is a frame name, and genOldLayout has already recorded the
            // sheet files themselves.
            if (!sheets) c.use(*s);
        }
    };
    image("fileNameData", "image");
    image("normalData", "normal");
    image("pressedData", "pressed");
    image("disabledData", "disabled");
    // Bitmap fonts are files even in sheet mode, so both the description and its page are recorded
    // unconditionally.
    if (const std::string* s = e.opt("fnt")) {
        o.set("fileNameData", pathObj(*s));
        c.use(*s);
        c.use(dirOf(*s) + stemOf(*s) + ".png");
    }
    if (const std::string* s = e.opt("text")) o.set("text", *s);
    if (const std::string* s = e.opt("font")) {
        o.set("fontName", *s);
        c.use(*s);
    }
    if (num(c, e, "fontsize", v)) o.set("fontSize", v);
    if (color(c, e, "textcolor", col)) {
        o.set("textColorR", static_cast<int>(col.r));
        o.set("textColorG", static_cast<int>(col.g));
        o.set("textColorB", static_cast<int>(col.b));
    }
    if (pair(c, e, "area", x, y)) {
        o.set("areaWidth", x);
        o.set("areaHeight", y);
    }
    // Alignments are plain numbers in this format, not the words that the newer layouts take.
    if (num(c, e, "halign", v)) o.set("hAlignment", v);
    if (num(c, e, "valign", v)) o.set("vAlignment", v);
    if (num(c, e, "direction", v)) o.set("direction", v);
    if (const std::string* s = e.opt("json")) {
        // The skeleton's files travel as a JSON object inside a string, as the export writes them.
        Json cp = Json::object();
        cp.set("JsonFile", *s);
        // The atlas defaults to the skeleton's own folder and stem, and atlas= can point
        // elsewhere. It is written into the object and also recorded as used.
        std::string atlas = e.optOr("atlas", dirOf(*s) + stemOf(*s) + ".atlas");
        cp.set("AtlasFile", atlas);
        cp.set("Skin", e.optOr("skin", ""));
        cp.set("Animation", e.optOr("anim", ""));
        bool loop = false;
        flag(c, e, "loop", loop);
        cp.set("AniLoop", loop);
        std::string text = cp.dump();
        // dump() spreads the object over several lines. Removing the line feeds leaves a single
        // line, with the indentation spaces still in it.
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        o.set("customProperty", text);
        c.use(*s);
        c.use(atlas);
    }
    (void)folder;
    // The class and name stand both here and inside options, so a change to one place has to be
    // made in the other.
    w.set("classname", cls);
    w.set("name", e.args[1]);
    w.set("options", o);
    Json kids = Json::array();
    // The sheets flag is passed down unchanged, so the whole tree reads its image names the same
    // way. The children array is written even when it is empty.
    for (const auto& ch : e.children) kids.push(oldWidget(c, ch, folder, sheets));
    w.set("children", kids);
    return w;
}

}  // namespace

// oldlayout FILE.json
//   sheet PLIST PNG                 (relative to the layout's folder)
//   widget CLASS NAME [options]     (the root: one)
//   animation NAME [loop=] [unittime=]
//     node NAME [tag=N]
//       frame ID [pos=x,y] [rotation=] [scale=x,y] [opacity=] [tween=N]
bool genOldLayout(Pack& p, const Entry& e) {
    Ctx c(p);
    if (e.args.size() != 1) return p.fail(e, "one layout path expected");
    const std::string folder = dirOf(e.args[0]);
    Json textures = Json::array(), pngs = Json::array();
    // Settled in a pass of its own before any widget is built, because oldWidget needs it to
    // decide whether image names are files. A sheet line may therefore follow the widgets.
    bool sheets = false;
    for (const auto& ch : e.children)
        if (ch.kind == "sheet") {
            if (ch.args.size() != 2) {
                c.fail(ch, "\"sheet PLIST PNG\" expected");
                continue;
            }
            // The layout stores the names relative to its own folder, while use() gets them with
            // the folder in front: in ui/, a.plist is recorded as ui/a.plist.
            textures.push(Json::str(ch.args[0]));
            pngs.push(Json::str(ch.args[1]));
            c.use(folder + ch.args[0]);
            c.use(folder + ch.args[1]);
            sheets = true;
        }
    Json tree;
    int roots = 0;
    Json actions = Json::array();
    for (const auto& ch : e.children) {
        if (ch.kind == "sheet") continue;
        if (ch.kind == "widget") {
            tree = oldWidget(c, ch, folder, sheets);
            ++roots;
        } else if (ch.kind == "animation") {
            if (ch.args.size() != 1) {
                c.fail(ch, "\"animation NAME\" expected");
                continue;
            }
            Json a = Json::object();
            // A default-constructed Json is a null value, so the member is present but carries no
            // class name.
            a.set("classname", Json());
            a.set("name", ch.args[0]);
            bool loop = false;
            flag(c, ch, "loop", loop);
            a.set("loop", loop);
            double unit = 0.1;
            num(c, ch, "unittime", unit);
            a.set("unittime", unit);
            Json nodes = Json::array();
            for (const auto& nd : ch.children) {
                // A malformed line is skipped after its failure is recorded, and its siblings are
                // still checked.
                if (nd.kind != "node" || nd.args.size() != 1) {
                    c.fail(nd, "\"node NAME\" expected");
                    continue;
                }
                Json n = Json::object();
                n.set("classname", Json());
                n.set("name", nd.args[0]);
                double tag = 0;
                num(c, nd, "tag", tag);
                n.set("ActionTag", tag);
                Json frames = Json::array();
                for (const auto& fr : nd.children) {
                    long id;
                    if (fr.kind != "frame" || fr.args.size() != 1 || !parseInt(fr.args[0], id)) {
                        c.fail(fr, "\"frame ID ...\" expected");
                        continue;
                    }
                    // Each frame starts from these defaults and inherits nothing from the one
                    // before it. A frame that gives only rotation=45 is thus at 0,0 with scale 1,1
                    // and opacity 255.
                    double x = 0, y = 0, sx = 1, sy = 1, rot = 0, op = 255, tw = 0;
                    pair(c, fr, "pos", x, y);
                    pair(c, fr, "scale", sx, sy, true);
                    num(c, fr, "rotation", rot);
                    num(c, fr, "opacity", op);
                    num(c, fr, "tween", tw);
                    Json f = Json::object();
                    f.set("classname", Json());
                    f.set("frameid", static_cast<double>(id));
                    f.set("positionx", x);
                    f.set("positiony", y);
                    f.set("rotation", rot);
                    f.set("scalex", sx);
                    f.set("scaley", sy);
                    f.set("opacity", op);
                    f.set("tweenType", tw);
                    // push takes its argument by value, so the array gets a copy. Members have to
                    // be set before this point, and the same goes for the node and the action
                    // below.
                    frames.push(f);
                }
                n.set("actionframelist", frames);
                nodes.push(n);
            }
            a.set("actionnodelist", nodes);
            actions.push(a);
        } else {
            c.fail(ch, "sheet, widget or animation expected");
        }
    }
    // Counted after the loop, so both a missing root and a second one are caught before the file
    // is put together.
    if (roots != 1) return p.fail(e, "a layout has exactly one root widget");
    Json root = Json::object();
    root.set("classname", Json());
    root.set("name", Json());
    Json anim = Json::object();
    anim.set("classname", Json());
    anim.set("name", "AnimationManager");
    anim.set("actionlist", actions);
    root.set("animation", anim);
    root.set("dataScale", 1);
    root.set("designHeight", 768);
    root.set("designWidth", 1363);
    root.set("textures", textures);
    root.set("texturesPng", pngs);
    root.set("version", "1.2.0.1");
    root.set("widgetTree", tree);
    // Failures from either pass end here, and no file is emitted for a layout that had one.
    if (!c.ok) return false;
    return p.emit(e, e.args[0], root.dump());
}

}  // namespace assetgen

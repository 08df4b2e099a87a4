// The sample sources as the game's readers see them: the newer and older layouts against the keys of
// their formats, the sprite sheets, and the skeleton loaded through the skeletal runtime.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AssetTestUtil.h"
#include "engine/base/Value.h"
#include "engine/platform/Plist.h"
#include "skeleton/Animation.h"
#include "skeleton/Atlas.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"

namespace fs = std::filesystem;
using namespace assettest;
using skel::Json;

namespace {

// Reads from disk on each call, with the path given relative to the pack's root.
std::string packFile(const std::string& rel) { return readFile(fs::path(packDir()) / rel); }
// A directory does not count, so an empty name, which leads to the pack's root itself, gives
// false.
bool packHas(const std::string& rel) { return fs::is_regular_file(fs::path(packDir()) / rel); }

// Accepts null and returns an empty set for it, so callers need no check of their own. A name that
// occurs twice counts once.
std::set<std::string> keysOf(const Json* o) {
    std::set<std::string> k;
    for (const Json* c = o ? o->child() : nullptr; c; c = c->next()) k.insert(c->name);
    return k;
}

// Keys of a node object that the newer reader knows, by the shape of their value.
enum class Shape { Number, Bool, String, Point, Pair, Color, File, Blend, Nodes };
// This is the full list of permitted keys: a node may leave any of them out, but a key not listed
// here is a failure. A layout that starts to use a new key needs an entry with the shape of its
// value. Point and Pair both hold two numbers and differ only in their key names, X and Y against
// ScaleX and ScaleY.
const std::map<std::string, Shape>& newNodeKeys() {
    static const std::map<std::string, Shape> keys = {
        {"ctype", Shape::String}, {"Name", Shape::String}, {"Children", Shape::Nodes},
        // general
        {"Tag", Shape::Number}, {"AnchorPoint", Shape::Pair}, {"Position", Shape::Point}, {"Scale", Shape::Pair},
        {"Rotation", Shape::Number}, {"RotationSkewX", Shape::Number}, {"RotationSkewY", Shape::Number},
        {"CColor", Shape::Color}, {"VisibleForFrame", Shape::Bool}, {"Alpha", Shape::Number},
        {"UserData", Shape::String}, {"ActionTag", Shape::Number}, {"CallBackName", Shape::String},
        {"ZOrder", Shape::Number},
        // layer and image view
        {"Size", Shape::Point}, {"ClipAble", Shape::Bool}, {"ComboBoxIndex", Shape::Number},
        {"SingleColor", Shape::Color}, {"BackColorAlpha", Shape::Number}, {"FirstColor", Shape::Color},
        {"EndColor", Shape::Color}, {"ColorVector", Shape::Pair}, {"FileData", Shape::File},
        {"Scale9Enable", Shape::Bool}, {"Scale9OriginX", Shape::Number}, {"Scale9OriginY", Shape::Number},
        {"Scale9Width", Shape::Number}, {"Scale9Height", Shape::Number},
        // sprite
        {"EditorOnly", Shape::Bool}, {"LayoutOnly", Shape::Bool}, {"FlipX", Shape::Bool}, {"FlipY", Shape::Bool},
        {"BlendFunc", Shape::Blend},
        // button
        {"NormalFileData", Shape::File}, {"DisabledFileData", Shape::File}, {"PressedFileData", Shape::File},
        {"ButtonText", Shape::String}, {"FontResource", Shape::File}, {"TextColor", Shape::Color},
        {"FontSize", Shape::Number}, {"DisplayState", Shape::Bool},
        // labels
        {"IsCustomSize", Shape::Bool}, {"HorizontalAlignmentType", Shape::String},
        {"VerticalAlignmentType", Shape::String}, {"OutlineEnabled", Shape::Bool}, {"OutlineColor", Shape::Color},
        {"OutlineSize", Shape::Number}, {"ShadowEnabled", Shape::Bool}, {"ShadowColor", Shape::Color},
        {"ShadowOffsetX", Shape::Number}, {"ShadowOffsetY", Shape::Number}, {"LabelText", Shape::String},
        {"LabelBMFontFile_CNB", Shape::File},
        // skeleton, scroll views
        {"JsonFile", Shape::File}, {"Skin", Shape::String}, {"AutoPlay", Shape::Bool}, {"Animation", Shape::String},
        {"Loop", Shape::Bool}, {"ScrollDirectionType", Shape::String}, {"DirectionType", Shape::String},
    };
    return keys;
}

// The list covers more types than the sample layouts have to contain; a type outside it fails in
// checkNewNode.
const std::set<std::string> kCtypes = {
    "PanelObjectData", "LayerObjectData", "SingleNodeObjectData", "SpriteObjectData", "YKSpriteObjectData",
    "ButtonObjectData", "TextObjectData", "YKSpineObjectData", "TextBMFontObjectData", "ScrollViewObjectData",
    "ListViewObjectData", "PageViewObjectData", "ImageViewObjectData", "ParticleObjectData",
    "ProjectNodeObjectData", "GameMapObjectData"};

// True when the object has a number under each of the given keys. Further keys are allowed, so a
// colour may carry more than R, G and B. Null and values that are not objects give false.
bool numbers(const Json* o, std::initializer_list<const char*> keys) {
    if (!o || o->type != Json::ObjectType || keysOf(o).size() < keys.size()) return false;
    for (const char* k : keys) {
        const Json* v = Json::getItem(o, k);
        if (!v || v->type != Json::NumberType) return false;
    }
    return true;
}

// Checks one node object and its children; collects ctypes, action tags and names.
void checkNewNode(const Json* n, const std::string& where, std::multiset<std::string>& ctypes,
                  std::set<int>& actionTags, std::map<std::string, const Json*>& byName) {
    // A failed ASSERT leaves only this call. The walk goes on with the node's siblings, and the
    // test itself has to ask HasFatalFailure.
    ASSERT_TRUE(n && n->type == Json::ObjectType) << where;
    std::string ctype = Json::getString(n, "ctype", "");
    EXPECT_TRUE(kCtypes.count(ctype)) << where << ": ctype " << ctype;
    // A multiset, since a test needs to know how often a type occurs and not just whether it does.
    ctypes.insert(ctype);
    // For nodes sharing a name the last one visited wins, and nodes without a name are filed under
    // the empty string.
    byName[Json::getString(n, "Name", "")] = n;
    // 0 stands for an absent tag and is not collected, so a timeline that lacks its own tag finds
    // no match later.
    if (int tag = Json::getInt(n, "ActionTag", 0)) actionTags.insert(tag);
    for (const Json* kv = n->child(); kv; kv = kv->next()) {
        std::string at = where + "." + kv->name;
        auto k = newNodeKeys().find(kv->name);
        if (k == newNodeKeys().end()) {
            ADD_FAILURE() << at << ": not a key of the newer export";
            // The unknown key is reported and the loop goes on, so one run lists all the unknown
            // keys of a node.
            continue;
        }
        switch (k->second) {
            case Shape::Number: EXPECT_EQ(kv->type, Json::NumberType) << at; break;
            // The parser gives true and false a type each, so a boolean has to be tested against
            // both.
            case Shape::Bool: EXPECT_TRUE(kv->type == Json::TrueType || kv->type == Json::FalseType) << at; break;
            case Shape::String: EXPECT_EQ(kv->type, Json::StringType) << at; break;
            case Shape::Point: EXPECT_TRUE(numbers(kv, {"X", "Y"})) << at; break;
            case Shape::Pair: EXPECT_TRUE(numbers(kv, {"ScaleX", "ScaleY"})) << at; break;
            case Shape::Blend: EXPECT_TRUE(numbers(kv, {"Src", "Dst"})) << at; break;
            case Shape::Color:
                EXPECT_TRUE(numbers(kv, {"R", "G", "B"})) << at;
                for (const char* c : {"R", "G", "B"}) {
                    // The default of -1 lies outside 0 to 255, so a missing component fails the
                    // range check too.
                    int v = Json::getInt(kv, c, -1);
                    EXPECT_TRUE(v >= 0 && v <= 255) << at << "." << c;
                }
                break;
            case Shape::File: {
                const char* p = Json::getString(kv, "Path", nullptr);
                ASSERT_NE(p, nullptr) << at;
                std::string type = Json::getString(kv, "Type", "Normal");
                // A "Normal" entry names the picture file itself. For other types the file that
                // must exist is the sheet under "Plist", and Path is not checked against that
                // sheet. An empty name passes as no file.
                std::string file = type == "Normal" ? p : Json::getString(kv, "Plist", "");
                EXPECT_TRUE(file.empty() || packHas(file)) << at << ": " << file;
                break;
            }
            case Shape::Nodes: {
                ASSERT_EQ(kv->type, Json::ArrayType) << at;
                // Numbers the children for the messages, giving places such as
                // "ObjectData.Children[2].Position".
                int i = 0;
                for (const Json* c = kv->child(); c; c = c->next())
                    checkNewNode(c, at + "[" + std::to_string(i++) + "]", ctypes, actionTags, byName);
                break;
            }
        }
    }
}

// Keys of a key frame by the timeline's "Property".
const std::map<std::string, std::set<std::string>>& frameKeys() {
    static const std::map<std::string, std::set<std::string>> k = {
        {"VisibleForFrame", {"Value"}}, {"Position", {"X", "Y"}},     {"Scale", {"X", "Y"}},
        {"RotationSkew", {"X", "Y"}},   {"CColor", {"Color"}},        {"FrameEvent", {"Value"}},
        {"FileData", {"TextureFile"}},  {"Alpha", {"Value"}},         {"AnchorPoint", {"X", "Y"}},
        {"ZOrder", {"Value"}},
        {"ActionValue", {"InnerActionType", "SingleFrameIndex", "CurrentAniamtionName"}},
    };
    return k;
}

// What one walk over a layout collects. The pointers in byName lead into doc's tree, so they can
// be used only as long as this object keeps that document.
struct NewLayout {
    JsonDoc doc;
    std::multiset<std::string> ctypes;
    std::set<int> actionTags;
    std::map<std::string, const Json*> byName;
};

void readNewLayout(const std::string& rel, NewLayout& out) {
    // Failures below leave only this function, with out partly filled. Callers therefore test
    // HasFatalFailure before they use the result.
    out.doc = parseJson(packFile(rel));
    ASSERT_TRUE(out.doc) << rel << ": " << Json::getError();
    EXPECT_EQ(item(out.doc.get(), "widgetTree"), nullptr) << "the older reader would take " << rel;
    const Json* content = path(out.doc.get(), "Content/Content");
    ASSERT_NE(content, nullptr) << rel;
    const Json* root = item(content, "ObjectData");
    // The nodes are walked before the timelines, because the timeline check looks up the action
    // tags gathered here.
    checkNewNode(root, rel + ":ObjectData", out.ctypes, out.actionTags, out.byName);
    // The timeline: each frame's keys as its property wants, on tags some node carries.
    const Json* anim = item(content, "Animation");
    ASSERT_NE(anim, nullptr);
    int duration = Json::getInt(anim, "Duration", 0);
    EXPECT_GE(duration, 1) << rel;
    EXPECT_GT(Json::getFloat(anim, "Speed", 0), 0) << rel;
    // A missing "Timelines" gives null and the loop is skipped: a layout without movement is
    // accepted, although "Animation" itself has to be there.
    for (const Json* t = item(anim, "Timelines") ? item(anim, "Timelines")->child() : nullptr; t; t = t->next()) {
        std::string prop = Json::getString(t, "Property", "");
        ASSERT_TRUE(frameKeys().count(prop)) << rel << ": property " << prop;
        // A timeline finds its node by tag alone, so a tag that no node carries would animate
        // nothing.
        EXPECT_TRUE(out.actionTags.count(Json::getInt(t, "ActionTag", 0))) << rel << ": no node for a timeline";
        const Json* frames = item(t, "Frames");
        ASSERT_TRUE(frames && frames->size > 0) << rel;
        for (const Json* f = frames->child(); f; f = f->next()) {
            int idx = Json::getInt(f, "FrameIndex", -1);
            // Both ends count, so a duration of 60 allows the frames 0 to 60. A missing index
            // reads as -1 and fails.
            EXPECT_TRUE(idx >= 0 && idx <= duration) << rel << ": frame " << idx;
            const Json* tween = item(f, "Tween");
            // The key has to be written out as true or false; leaving it out is a failure, not a
            // default.
            EXPECT_TRUE(tween && (tween->type == Json::TrueType || tween->type == Json::FalseType));
            for (const auto& k : frameKeys().at(prop)) EXPECT_NE(item(f, k.c_str()), nullptr) << rel << ": " << prop << " " << k;
            // Easing is optional, but where it is given it must name its type.
            if (const Json* e = item(f, "EasingData")) {
                EXPECT_NE(item(e, "Type"), nullptr);
            }
        }
    }
    for (const Json* r = item(content, "AnimationList") ? item(content, "AnimationList")->child() : nullptr; r; r = r->next()) {
        // The two defaults differ on purpose: without an EndIndex the right side is -2, below a
        // StartIndex of 0 and also below the -1 of a missing one, so the check fails.
        EXPECT_LE(Json::getInt(r, "StartIndex", -1), Json::getInt(r, "EndIndex", -2));
        EXPECT_LE(Json::getInt(r, "EndIndex", 0), duration);
    }
}

}  // namespace

TEST(SampleLayouts, NewerExportHasASpriteButtonLabelAndNestedLayer) {
    NewLayout l;
    readNewLayout("samples/json/sample_new.json", l);
    // After a fatal failure the maps may be incomplete, and the checks below would only add
    // misleading messages.
    if (HasFatalFailure()) return;
    for (const char* ct : {"SpriteObjectData", "ButtonObjectData", "TextObjectData", "ProjectNodeObjectData"})
        EXPECT_GE(l.ctypes.count(ct), 1u) << ct;
    EXPECT_GE(l.ctypes.count("LayerObjectData"), 2u);  // the root and the nested holder
    // Looking up an unknown name adds a null entry, which the next line turns into a clear
    // failure.
    const Json* holder = l.byName["nestHolder"];
    ASSERT_NE(holder, nullptr);
    bool nestedInside = false;
    // Looks at direct children only; a nested layout further down would not count.
    for (const Json* c = item(holder, "Children") ? item(holder, "Children")->child() : nullptr; c; c = c->next())
        nestedInside = nestedInside || std::string(Json::getString(c, "ctype", "")) == "ProjectNodeObjectData";
    EXPECT_TRUE(nestedInside);
    // Two named ranges, as scenes play them by name.
    std::map<std::string, std::pair<int, int>> ranges;
    for (const Json* r = path(l.doc.get(), "Content/Content/AnimationList")->child(); r; r = r->next())
        ranges[Json::getString(r, "Name", "")] = {Json::getInt(r, "StartIndex", -1), Json::getInt(r, "EndIndex", -1)};
    // Comparing whole maps also rejects a third range. Frame 30 belongs to both, so closing starts
    // in the pose where opening ends.
    EXPECT_EQ(ranges, (std::map<std::string, std::pair<int, int>>{{"aniOpen", {0, 30}}, {"aniClose", {30, 60}}}));
    // Left and top alignment are what an absent key means; the label asks for the centre.
    const Json* label = l.byName["lblTitle"];
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(Json::getString(label, "HorizontalAlignmentType", ""), "HT_Center");
    EXPECT_STREQ(Json::getString(label, "VerticalAlignmentType", ""), "VT_Center");
    // An empty callback name still makes the node click-able: the key must be there.
    ASSERT_NE(l.byName["spStar"], nullptr);
    // Tests for the key and not its value, because an empty string is still an item while a
    // missing key gives null.
    EXPECT_NE(item(l.byName["spStar"], "CallBackName"), nullptr);
}

TEST(SampleLayouts, TheNestedLayoutIsAWholeLayoutOfItsOwn) {
    // Must stay in scope for the whole test, since nested points into its document.
    NewLayout outer;
    readNewLayout("samples/json/sample_new.json", outer);
    if (HasFatalFailure()) return;
    const Json* nested = outer.byName["nested"];
    ASSERT_NE(nested, nullptr);
    std::string file = Json::getString(item(nested, "FileData"), "Path", "");
    NewLayout inner;
    // The file named by the outer node goes through the same full check, timelines included.
    readNewLayout(file, inner);
    if (HasFatalFailure()) return;
    EXPECT_GE(inner.ctypes.count("TextBMFontObjectData"), 1u);
    // The bitmap font's page is where the preloader looks for it (".fnt" -> ".png").
    std::string fnt = Json::getString(item(inner.byName["lblScore"], "LabelBMFontFile_CNB"), "Path", "");
    // Dropping four characters removes ".fnt", so the page must lie beside the font and share its
    // name.
    EXPECT_TRUE(packHas(fnt.substr(0, fnt.size() - 4) + ".png")) << fnt;
}

TEST(SampleLayouts, OlderExportHasItsWidgetTreeSheetsAndAnimation) {
    const std::string rel = "samples/old/sample_old.json", folder = "samples/old/";
    JsonDoc doc = parseJson(packFile(rel));
    ASSERT_TRUE(doc) << Json::getError();
    const Json* tex = item(doc.get(), "textures");
    const Json* png = item(doc.get(), "texturesPng");
    ASSERT_TRUE(tex && png);
    // The two lists are matched by position: the first sheet belongs to the first picture. Unequal
    // lengths would leave an entry without its partner, and the loop below would stop before
    // reaching it.
    ASSERT_EQ(tex->size, png->size);
    ASSERT_GT(tex->size, 0);
    std::set<std::string> frames;
    for (const Json *t = tex->child(), *p = png->child(); t && p; t = t->next(), p = p->next()) {
        EXPECT_TRUE(packHas(folder + p->valueString())) << p->valueString();
        std::string sheet = packFile(folder + t->valueString());
        eng::Value v;
        ASSERT_TRUE(eng::plist::parse(sheet.data(), sheet.size(), &v)) << t->valueString();
        // The frame names of all sheets go into one set, so a widget may take its picture from any
        // of them.
        for (const auto& kv : v.asValueMap()["frames"].asValueMap()) frames.insert(kv.first);
    }
    // Sheet mode: every image name of the tree is a frame of the sheets.
    std::set<std::string> classes, names;
    // A work list replaces recursion here. If the tree is missing, the list starts with a null
    // that the first check inside the loop reports.
    std::vector<const Json*> todo = {item(doc.get(), "widgetTree")};
    while (!todo.empty()) {
        const Json* w = todo.back();
        todo.pop_back();
        ASSERT_NE(w, nullptr);
        const Json* o = item(w, "options");
        ASSERT_NE(o, nullptr);
        std::string cls = Json::getString(w, "classname", "");
        EXPECT_EQ(cls, Json::getString(o, "classname", "")) << "the options name the widget's own type";
        classes.insert(cls);
        names.insert(Json::getString(o, "name", ""));
        // Each image key is optional, a label having none of them, but one that is present must
        // name a frame.
        for (const char* key : {"fileNameData", "normalData", "pressedData", "disabledData"})
            if (const Json* f = item(o, key)) {
                EXPECT_TRUE(frames.count(Json::getString(f, "path", ""))) << key;
            }
        for (const Json* c = item(w, "children") ? item(w, "children")->child() : nullptr; c; c = c->next()) todo.push_back(c);
    }
    // An exact match: the sample must contain all four widget types and no others.
    EXPECT_EQ(classes, (std::set<std::string>{"Panel", "ImageView", "Button", "Label"}));
    const Json* actions = path(doc.get(), "animation/actionlist");
    ASSERT_TRUE(actions && actions->size == 1);
    const Json* a = actions->child();
    EXPECT_STREQ(Json::getString(a, "name", ""), "aniMove");
    for (const Json* n = item(a, "actionnodelist")->child(); n; n = n->next()) {
        EXPECT_TRUE(names.count(Json::getString(n, "name", ""))) << "animates a widget that is not there";
        // Starting at -1 lets the first frame be 0 and makes a missing frameid, which also reads
        // as -1, fail. After that the numbers must rise strictly, so a repeated frame is rejected.
        int last = -1;
        for (const Json* f = item(n, "actionframelist")->child(); f; f = f->next()) {
            EXPECT_GT(Json::getInt(f, "frameid", -1), last);
            last = Json::getInt(f, "frameid", -1);
            for (const char* k : {"positionx", "positiony", "rotation", "scalex", "scaley", "opacity", "tweenType"})
                EXPECT_NE(item(f, k), nullptr) << k;
        }
        // frames 0, 10, 30 at 0.1 s per frame: a 3 s animation
        EXPECT_EQ(last * Json::getFloat(a, "unittime", 0), 3.0f);
    }
}

namespace {

struct Rect {
    int x, y, w, h;
};

// Succeeds only when all four numbers are read: "{{2,4},{48,40}}" gives x 2, y 4, w 48 and h 40.
// On a failure r may be partly filled.
bool parseRect(const std::string& s, Rect& r) { return std::sscanf(s.c_str(), "{{%d,%d},{%d,%d}}", &r.x, &r.y, &r.w, &r.h) == 4; }

}  // namespace

TEST(SampleSheets, FramesLieInsideTheirPageWithoutOverlap) {
    struct Case {
        const char* plist;
        int format;
        // The two sheet formats keep a frame's rectangle under different keys, so the key goes
        // with the format number.
        const char* rectKey;
        size_t frames;
    } cases[] = {
        {"samples/sheets/icons.plist", 2, "frame", 4},
        {"samples/sheets/badges.plist", 3, "textureRect", 2},
    };
    for (const auto& c : cases) {
        std::string bytes = packFile(c.plist);
        eng::Value v;
        ASSERT_TRUE(eng::plist::parse(bytes.data(), bytes.size(), &v)) << c.plist;
        eng::ValueMap& meta = v.asValueMap()["metadata"].asValueMap();
        EXPECT_EQ(meta["format"].asInt(), c.format);
        // The texture name is relative to the folder of the plist, not to the root of the pack.
        std::string texture = fs::path(c.plist).parent_path().string() + "/" + meta["textureFileName"].asString();
        ASSERT_TRUE(packHas(texture)) << texture;
        png_image pi{};
        pi.version = PNG_IMAGE_VERSION;
        std::string pngBytes = packFile(texture);
        ASSERT_TRUE(png_image_begin_read_from_memory(&pi, pngBytes.data(), pngBytes.size()));
        // Frees the reader's state only; width and height are plain fields of pi and can still be
        // read below.
        png_image_free(&pi);
        int W = 0, H = 0;
        ASSERT_EQ(std::sscanf(meta["size"].asString().c_str(), "{%d,%d}", &W, &H), 2);
        // The size written in the sheet must agree with the real picture, as the frame checks
        // below measure against it.
        EXPECT_EQ(W, static_cast<int>(pi.width));
        EXPECT_EQ(H, static_cast<int>(pi.height));
        std::vector<Rect> rects;
        for (auto& kv : v.asValueMap()["frames"].asValueMap()) {
            Rect r{};
            ASSERT_TRUE(parseRect(kv.second.asValueMap()[c.rectKey].asString(), r)) << kv.first;
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= W && r.y + r.h <= H) << kv.first;
            // Each frame is compared with those already stored, so each pair is tested once.
            // Frames may touch: one ending at x = 50 allows another to start there.
            for (const auto& o : rects)
                EXPECT_TRUE(r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y) << kv.first;
            rects.push_back(r);
        }
        EXPECT_EQ(rects.size(), c.frames);
    }
}

// The skeleton as the runtime reads it: atlas from its text (page size given), then the JSON.
TEST(SampleSkeleton, LoadsThroughTheRuntimeWithItsAnimationsAndSkins) {
    std::string atlasText = packFile("samples/skeleton/sample.atlas");
    // The loader is a setting shared by the whole program, so it is kept here and put back right
    // after the atlas is made, before a failing ASSERT could leave the test.
    skel::AtlasPageLoader* before = skel::getAtlasPageLoader();
    skel::setAtlasPageLoader(nullptr);  // no textures here: the page's size line is enough
    skel::Atlas* atlas = skel::Atlas::createFromText(atlasText.data(), atlasText.size(), "samples/skeleton/");
    skel::setAtlasPageLoader(before);
    ASSERT_NE(atlas, nullptr);
    for (const char* region : {"body", "head", "head_blue"}) EXPECT_NE(atlas->findRegion(region), nullptr) << region;
    // The reader resolves the skeleton's attachments through this atlas, which therefore has to
    // exist while the JSON is read.
    skel::SkeletonJson* reader = skel::SkeletonJson::create(atlas);
    ASSERT_NE(reader, nullptr);
    std::unique_ptr<skel::SkeletonData> data(reader->readSkeletonData(packFile("samples/skeleton/sample.json")));
    // Asked before the reader is disposed of. An empty text is expected even when data came back,
    // so a complaint about part of the file also fails.
    EXPECT_EQ(reader->getError(), "");
    skel::SkeletonJson::dispose(reader);
    ASSERT_NE(data, nullptr);
    // The root has to come first in the list, not merely be present like the bones below.
    EXPECT_EQ(data->bones.at(0)->name, "root");
    for (const char* b : {"body", "head"}) EXPECT_NE(data->findBone(b), nullptr) << b;
    for (const char* s : {"body", "head", "hit"}) EXPECT_NE(data->findSlot(s), nullptr) << s;
    EXPECT_NE(data->findSkin("blue"), nullptr);
    ASSERT_NE(data->findEvent("step"), nullptr);
    EXPECT_EQ(data->findEvent("step")->stringValue, "foot");
    struct Anim {
        const char* name;
        // In seconds, and compared with FLOAT_EQ to allow for rounding in the last digits.
        float duration;
    } anims[] = {{"aniIdle", 1.5f}, {"aniJump", 0.8f}};
    for (const auto& a : anims) {
        skel::Animation* anim = data->findAnimation(a.name);
        ASSERT_NE(anim, nullptr) << a.name;
        EXPECT_FLOAT_EQ(anim->duration, a.duration) << a.name;
    }
    // The skeleton is released before the atlas it was read with, so nothing in it can be left
    // pointing at regions already gone.
    data.reset();
    skel::Atlas::dispose(atlas);
}

namespace {

// Returns a copy, since the parsed value ends with this function. A file that does not parse or
// whose root is not a dictionary gives an empty map, so the caller runs on and its own checks fail
// too.
eng::ValueMap readPlist(const std::string& rel) {
    std::string bytes = packFile(rel);
    eng::Value v;
    EXPECT_TRUE(eng::plist::parse(bytes.data(), bytes.size(), &v)) << rel;
    return v.getType() == eng::Value::Type::MAP ? v.asValueMap() : eng::ValueMap();
}

}  // namespace

TEST(SamplePlists, ParticleBezierAndPhysicsFilesHaveTheirKeys) {
    eng::ValueMap particle = readPlist("samples/particles/sample.plist");
    EXPECT_TRUE(packHas("samples/particles/" + particle["textureFileName"].asString()));
    EXPECT_EQ(particle["duration"].asFloat(), -1.0f);
    // The type is checked apart from the number, because asInt alone might also accept the value
    // in another form.
    EXPECT_EQ(particle["maxParticles"].getType(), eng::Value::Type::INTEGER);
    EXPECT_EQ(particle["maxParticles"].asInt(), 30);
    // Only presence is required: a missing key reads as a value of type NONE.
    for (const char* k : {"emitterType", "particleLifespan", "startParticleSize", "speed", "gravityy",
                          "blendFuncSource", "blendFuncDestination", "startColorAlpha", "finishColorAlpha"})
        EXPECT_NE(particle[k].getType(), eng::Value::Type::NONE) << k;

    // Bezier path: "points" as "{x,y}|{in}|{out}", "curves" as index lists into them.
    eng::ValueMap bezier = readPlist("samples/paths/sample.plist");
    const eng::ValueVector& points = bezier["points"].asValueVector();
    ASSERT_EQ(points.size(), 3u);
    float v[6];
    // A result of 6 shows that all of v has been written before it is compared. The string has the
    // form "{300,200}|{250,150}|{350,250}", the point first and then its two handles.
    ASSERT_EQ(std::sscanf(points[1].asString().c_str(), "{%f,%f}|{%f,%f}|{%f,%f}", v, v + 1, v + 2, v + 3, v + 4, v + 5), 6);
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{300, 200, 250, 150, 350, 250}));
    const eng::ValueVector& curves = bezier["curves"].asValueVector();
    ASSERT_EQ(curves.size(), 2u);
    // The numbers are positions in "points", so this curve runs through all three of them.
    EXPECT_EQ(curves[0].asString(), "0,1,2");

    // Physics shapes: metadata with the ratio, bodies with anchors and fixtures of both kinds.
    eng::ValueMap shapes = readPlist("samples/physics/sample.plist");
    EXPECT_EQ(shapes["metadata"].asValueMap()["ptm_ratio"].asFloat(), 32.0f);
    eng::ValueMap& bodies = shapes["bodies"].asValueMap();
    ASSERT_EQ(bodies.size(), 2u);
    eng::ValueMap& duck = bodies["duck"].asValueMap();
    EXPECT_EQ(duck["anchorpoint"].asString(), "{0.5,0.5}");
    eng::ValueVector& fixtures = duck["fixtures"].asValueVector();
    ASSERT_EQ(fixtures.size(), 2u);
    // Fixtures are told apart by position here, the polygon first and the circle second, so their
    // order in the file matters.
    eng::ValueMap& poly = fixtures[0].asValueMap();
    EXPECT_EQ(poly["fixture_type"].asString(), "POLYGON");
    EXPECT_EQ(poly["polygons"].asValueVector().size(), 2u);
    // Polygons are lists of lists: this is the second corner of the first polygon, kept as a
    // string.
    EXPECT_EQ(poly["polygons"].asValueVector()[0].asValueVector()[1].asString(), "{32,-32}");
    EXPECT_EQ(poly["userdataCbValue"].asInt(), 3);
    EXPECT_EQ(poly["filter_maskBits"].asInt(), 65535);
    eng::ValueMap& circle = fixtures[1].asValueMap();
    EXPECT_EQ(circle["fixture_type"].asString(), "CIRCLE");
    EXPECT_EQ(circle["circle"].asValueMap()["radius"].asFloat(), 16.0f);
    EXPECT_EQ(circle["circle"].asValueMap()["position"].asString(), "{0,24}");
    // Asked with count, because reading the key with [] would add it to the map.
    EXPECT_EQ(circle.count("userdataCbValue"), 0u);  // absent reads as 0
    EXPECT_EQ(circle["isSensor"].getType(), eng::Value::Type::BOOLEAN);
}

TEST(SampleFonts, BitmapFontGlyphsLieOnItsPage) {
    std::string fnt = packFile("samples/fonts/sample.fnt");
    // The starting values make missing lines show: without "common" no glyph with any size fits
    // into 0 by 0, and without "chars" the count stays at -1. The "common" line must therefore
    // come before the glyphs.
    int W = 0, H = 0, count = -1, chars = 0, space = 0;
    char page[256] = {0};
    std::istringstream in(fnt);
    for (std::string line; std::getline(in, line);) {
        // Each prefix ends in a space, which is what keeps "chars count=" from being taken for a
        // "char " line.
        if (line.rfind("common ", 0) == 0) {
            // Reading starts at scaleW so that the fields before it on the line need not be
            // matched.
            const char* p = std::strstr(line.c_str(), "scaleW=");
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(std::sscanf(p, "scaleW=%d scaleH=%d", &W, &H), 2);
        } else if (line.rfind("page ", 0) == 0) {
            // At most 255 characters are read, leaving room in page for the closing zero. Names
            // containing spaces work, as reading stops only at the quote.
            ASSERT_EQ(std::sscanf(line.c_str(), "page id=0 file=\"%255[^\"]\"", page), 1);
        } else if (line.rfind("chars ", 0) == 0) {
            ASSERT_EQ(std::sscanf(line.c_str(), "chars count=%d", &count), 1);
        } else if (line.rfind("char ", 0) == 0) {
            int id, x, y, w, h;
            // The five fields must come in exactly this order; the space between two of them in
            // the pattern matches any run of blanks, so padded columns are fine.
            ASSERT_EQ(std::sscanf(line.c_str(), "char id=%d x=%d y=%d width=%d height=%d", &id, &x, &y, &w, &h), 5);
            EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= W && y + h <= H) << line;
            // Adds 1 for a space glyph. It must occur exactly once, so neither a missing nor a
            // doubled one passes.
            space += id == ' ';
            ++chars;
        }
    }
    // The count stated in the file must match the glyph lines really found, whatever their number.
    EXPECT_EQ(chars, count);
    EXPECT_EQ(chars, 95);  // 32..126
    EXPECT_EQ(space, 1);
    EXPECT_TRUE(packHas(std::string("samples/fonts/") + page)) << page;
}

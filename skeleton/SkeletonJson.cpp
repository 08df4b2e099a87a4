// The 2.x skeleton JSON reader: bones, IK, slots, skins and attachments, events and every timeline kind.
#include "skeleton/SkeletonJson.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/platform/Log.h"
#include "skeleton/Animation.h"
#include "skeleton/AttachmentLoader.h"
#include "skeleton/FileReader.h"
#include "skeleton/Json.h"

namespace skel {

namespace {

// Turns skeleton JSON into a SkeletonData, resolving names to pointers or indices as it reads.
// Sections are read in dependency order, whatever their order in the text: bones, IK, slots,
// skins, events, animations. A new object is handed to its owner before the next step that can
// fail, so an early return frees the partial result. fail records a message and ends the load,
// while warn logs and lets it go on, so a successful load can still leave an error text behind.
struct JsonFree {
    void operator()(Json* j) const { Json::dispose(j); }
};

// Only an absent key takes def. A nonzero number counts as true, but a string, even one spelling
// true, reads as false.
bool getBool(const Json* map, const char* key, bool def) {
    const Json* item = Json::getItem(map, key);
    if (!item) return def;
    if (item->type == Json::TrueType) return true;
    if (item->type == Json::NumberType) return item->valueDouble() != 0;
    return false;
}

// The -1 also covers the terminating zero, so callers can test the sign instead of checking
// characters first.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "RRGGBBAA"; a missing or malformed channel stays 1.
void readColor(const Json* map, const char* key, float* rgba) {
    const char* text = Json::getString(map, key, nullptr);
    for (int i = 0; i < 4; ++i) rgba[i] = 1;
    if (!text) return;
    size_t n = std::strlen(text);
    for (int i = 0; i < 4; ++i) {
        // A channel needs both digits. For "FF8000" n is 6, so i = 3 stops at 7 >= 6 and the
        // result is 1, 128/255, 0, 1, with alpha left at its default.
        if (size_t(i * 2 + 1) >= n) break;
        int hi = hexDigit(text[i * 2]), lo = hexDigit(text[i * 2 + 1]);
        // A bad pair affects only its own channel; later channels are still read.
        if (hi < 0 || lo < 0) continue;
        rgba[i] = float(hi * 16 + lo) / 255.0f;
    }
}

// Numbers of an array; false when some item is not a number.
bool readFloats(const Json* array, float scale, std::vector<float>& out) {
    out.clear();
    if (!array || array->type != Json::ArrayType) return false;
    out.reserve(size_t(array->size));
    for (const Json* v = array->child(); v; v = v->next()) {
        // On failure out keeps the numbers read before the bad item, so callers must go by the
        // result and not by the contents.
        if (v->type != Json::NumberType) return false;
        out.push_back(v->valueFloat() * scale);
    }
    return true;
}

// Works like readFloats but without a scale, since the values are indices. Again out may be partly
// filled when this returns false.
bool readInts(const Json* array, std::vector<int>& out) {
    out.clear();
    if (!array || array->type != Json::ArrayType) return false;
    out.reserve(size_t(array->size));
    for (const Json* v = array->child(); v; v = v->next()) {
        if (v->type != Json::NumberType) return false;
        out.push_back(v->valueInt());
    }
    return true;
}

// Keys of a timeline in time order (exports are sorted; hand-written files may not be).
std::vector<const Json*> sortedKeys(const Json* array) {
    std::vector<const Json*> keys;
    if (!array || array->type != Json::ArrayType) return keys;
    for (const Json* k = array->child(); k; k = k->next())
        if (k->type == Json::ObjectType) keys.push_back(k);
    // The stable sort keeps keys of equal time in file order. Negative times sort first and timeOf
    // later turns them into 0, so the clamped times are still in order.
    std::stable_sort(keys.begin(), keys.end(), [](const Json* a, const Json* b) {
        return Json::getFloat(a, "time", 0) < Json::getFloat(b, "time", 0);
    });
    return keys;
}

// A key without a curve, or with one of another shape, leaves the timeline's curve for that frame
// as it was.
void readCurve(CurveTimeline& timeline, int frameIndex, const Json* key) {
    const Json* curve = Json::getItem(key, "curve");
    if (!curve) return;
    if (curve->type == Json::StringType && std::strcmp(curve->valueString(), "stepped") == 0) {
        timeline.setStepped(frameIndex);
    } else if (curve->type == Json::ArrayType && curve->size == 4) {
        // The size check above guarantees four children, so the chained next() calls below cannot
        // run off the list.
        const Json* c = curve->child();
        timeline.setCurve(frameIndex, c->valueFloat(), c->next()->valueFloat(), c->next()->next()->valueFloat(),
                          c->next()->next()->next()->valueFloat());
    }
}

// Missing, negative and non-finite times all become 0, so no frame starts before the animation
// does.
float timeOf(const Json* key) {
    float t = Json::getFloat(key, "time", 0);
    return std::isfinite(t) && t > 0 ? t : 0;
}

}  // namespace

// The loader made here belongs to the reader and is deleted with it. With the other overload the
// caller keeps ownership, and the loader must stay alive as long as this reader uses it.
SkeletonJson* SkeletonJson::create(Atlas* atlas) { return new SkeletonJson(new AtlasAttachmentLoader(atlas), true); }
SkeletonJson* SkeletonJson::create(AttachmentLoader* loader) { return new SkeletonJson(loader, false); }
void SkeletonJson::dispose(SkeletonJson* json) { delete json; }

SkeletonJson::~SkeletonJson() {
    if (ownsLoader_) delete loader_;
}

// Returns false so that bool readers can write return fail(...); readers that return a pointer
// call it and then return null. It overwrites any earlier warning, so after a failed load the
// error names the cause of the failure.
bool SkeletonJson::fail(const std::string& message) {
    error_ = message;
    ENG_LOG("SkeletonJson: %s%s%s", file_.c_str(), file_.empty() ? "" : ": ", message.c_str());
    return false;
}

void SkeletonJson::warn(const std::string& message) {
    // Only the first warning is kept for the caller; later ones appear in the log alone.
    if (error_.empty()) error_ = message;
    ENG_LOG("SkeletonJson: %s%s%s", file_.c_str(), file_.empty() ? "" : ": ", message.c_str());
}

SkeletonData* SkeletonJson::readSkeletonDataFile(const std::string& path) {
    std::string text;
    if (!readFile(path, text)) {
        error_.clear();
        // file_ is not set yet, so the message has to carry the path itself.
        fail("Unable to read skeleton file: " + path);
        return nullptr;
    }
    file_ = path;  // named in the failure's line
    SkeletonData* data = readSkeletonData(text.data(), text.size());
    // Cleared so that a later read from memory is not logged under this path.
    file_.clear();
    return data;
}

SkeletonData* SkeletonJson::readSkeletonData(const char* text, size_t length) {
    error_.clear();
    // The tree is disposed on every return path. Text that the data keeps is therefore copied into
    // its own strings and never held as a pointer into a node.
    std::unique_ptr<Json, JsonFree> root(Json::create(text, length));
    if (!root) {
        fail(std::string("Invalid skeleton JSON: ") + Json::getError());
        return nullptr;
    }
    if (root->type != Json::ObjectType) {
        fail("Invalid skeleton JSON: the root is not an object");
        return nullptr;
    }
    // Until release() at the end, any early return deletes the data together with everything
    // already added to it.
    auto data = std::make_unique<SkeletonData>();

    if (const Json* skeleton = Json::getItem(root.get(), "skeleton")) {
        data->hash = Json::getString(skeleton, "hash", "");
        data->version = Json::getString(skeleton, "spine", "");
        data->width = Json::getFloat(skeleton, "width", 0);
        data->height = Json::getFloat(skeleton, "height", 0);
    }

    // A missing section gives a null first child and reads as empty; the sections below follow the
    // same pattern.
    const Json* bones = Json::getItem(root.get(), "bones");
    for (const Json* map = bones ? bones->child() : nullptr; map; map = map->next()) {
        const char* name = Json::getString(map, "name", nullptr);
        if (!name) {
            fail("Bone without a name");
            return nullptr;
        }
        BoneData* parent = nullptr;
        if (const char* parentName = Json::getString(map, "parent", nullptr)) {
            // Only bones read so far can be found, so a parent must precede its children in the
            // file. This is what establishes the parents-first order of bones, and it also rules
            // out cycles.
            parent = data->findBone(parentName);
            if (!parent) {
                fail(std::string("Parent bone not found: ") + parentName);
                return nullptr;
            }
        }
        auto* b = new BoneData();
        data->bones.push_back(b);
        b->name = name;
        b->parent = parent;
        // The reader's scale applies to lengths and positions only; rotation and the scale factors
        // have no length unit and stay as written.
        b->length = Json::getFloat(map, "length", 0) * scale;
        b->x = Json::getFloat(map, "x", 0) * scale;
        b->y = Json::getFloat(map, "y", 0) * scale;
        b->rotation = Json::getFloat(map, "rotation", 0);
        b->scaleX = Json::getFloat(map, "scaleX", 1);
        b->scaleY = Json::getFloat(map, "scaleY", 1);
        b->flipX = getBool(map, "flipX", false);
        b->flipY = getBool(map, "flipY", false);
        b->inheritScale = getBool(map, "inheritScale", true);
        b->inheritRotation = getBool(map, "inheritRotation", true);
    }

    const Json* iks = Json::getItem(root.get(), "ik");
    for (const Json* map = iks ? iks->child() : nullptr; map; map = map->next()) {
        auto* ik = new IkConstraintData();
        data->ikConstraints.push_back(ik);
        ik->name = Json::getString(map, "name", "");
        const Json* names = Json::getItem(map, "bones");
        for (const Json* n = names ? names->child() : nullptr; n; n = n->next()) {
            BoneData* bone = n->type == Json::StringType ? data->findBone(n->valueString()) : nullptr;
            if (!bone) {
                fail("IK bone not found: " + std::string(n->valueString()));
                return nullptr;
            }
            ik->bones.push_back(bone);
        }
        // IkConstraint::apply has one form for a single bone and one for a parent and child, so no
        // other count can be used. The names keep their file order, and the file must list the
        // parent first.
        if (ik->bones.empty() || ik->bones.size() > 2) {
            fail("IK constraint needs one or two bones: " + std::string(ik->name));
            return nullptr;
        }
        const char* target = Json::getString(map, "target", "");
        ik->target = data->findBone(target);
        if (!ik->target) {
            fail(std::string("Target bone not found: ") + target);
            return nullptr;
        }
        // Stored as a sign, 1 or -1, and bending is positive unless the key says otherwise.
        ik->bendDirection = getBool(map, "bendPositive", true) ? 1 : -1;
        ik->mix = Json::getFloat(map, "mix", 1);
    }

    const Json* slots = Json::getItem(root.get(), "slots");
    for (const Json* map = slots ? slots->child() : nullptr; map; map = map->next()) {
        const char* name = Json::getString(map, "name", nullptr);
        const char* boneName = Json::getString(map, "bone", "");
        if (!name) {
            fail("Slot without a name");
            return nullptr;
        }
        BoneData* bone = data->findBone(boneName);
        if (!bone) {
            fail(std::string("Slot bone not found: ") + boneName);
            return nullptr;
        }
        auto* s = new SlotData();
        data->slots.push_back(s);
        s->name = name;
        s->boneData = bone;
        float c[4];
        readColor(map, "color", c);
        s->r = c[0];
        s->g = c[1];
        s->b = c[2];
        s->a = c[3];
        // Kept as a name, because the skins that could resolve it have not been read yet.
        s->attachmentName = Json::getString(map, "attachment", "");
        const char* blend = Json::getString(map, "blend", "");
        // Two spellings are accepted, a boolean "additive" or a "blend" of "additive". Any other
        // blend name leaves the flag false.
        s->additiveBlending = getBool(map, "additive", false) || std::strcmp(blend, "additive") == 0;
    }

    // Skins need the slot list for their indices, and FFD timelines in the animations need the
    // skins' attachments, so this has to run between the two.
    if (!readSkins(root.get(), *data)) return nullptr;

    const Json* events = Json::getItem(root.get(), "events");
    for (const Json* map = events ? events->child() : nullptr; map; map = map->next()) {
        auto* e = new EventData();
        data->events.push_back(e);
        // Events, skins and animations are members of an object, so the member's key is the name;
        // bones, slots and IK constraints carry a "name" value instead.
        e->name = map->name;
        e->intValue = Json::getInt(map, "int", 0);
        e->floatValue = Json::getFloat(map, "float", 0);
        e->stringValue = Json::getString(map, "string", "");
    }

    const Json* animations = Json::getItem(root.get(), "animations");
    for (const Json* map = animations ? animations->child() : nullptr; map; map = map->next()) {
        if (!readAnimation(map, *data)) return nullptr;
    }
    return data.release();
}

// The nesting is skin, then slot name, then attachment key. The slot name becomes an index here,
// and an unknown slot ends the load.
bool SkeletonJson::readSkins(const Json* root, SkeletonData& data) {
    const Json* skins = Json::getItem(root, "skins");
    for (const Json* skinMap = skins ? skins->child() : nullptr; skinMap; skinMap = skinMap->next()) {
        auto* skin = new Skin(skinMap->name);
        data.skins.push_back(skin);
        if (std::strcmp(skinMap->name, "default") == 0) data.defaultSkin = skin;
        for (const Json* slotMap = skinMap->child(); slotMap; slotMap = slotMap->next()) {
            int slotIndex = data.findSlotIndex(slotMap->name);
            if (slotIndex < 0) return fail("Slot not found: " + std::string(slotMap->name));
            for (const Json* att = slotMap->child(); att; att = att->next()) {
                if (!readAttachment(att, att->name, slotIndex, *skin, data)) return false;
            }
        }
    }
    return true;
}

// Three names are in play. key is what the skin stores and lookups use; name defaults to key, and
// path defaults to name. An entry "head" with "name": "head2" asks the loader for name and path
// head2 but is still found in the skin as "head".
bool SkeletonJson::readAttachment(const Json* map, const std::string& key, int slotIndex, Skin& skin,
                                  SkeletonData& data) {
    std::string name = Json::getString(map, "name", key.c_str());
    std::string path = Json::getString(map, "path", name.c_str());
    std::string typeName = Json::getString(map, "type", "region");
    AttachmentType type;
    if (typeName == "region") type = AttachmentType::Region;
    else if (typeName == "boundingbox") type = AttachmentType::BoundingBox;
    else if (typeName == "mesh") type = AttachmentType::Mesh;
    else if (typeName == "skinnedmesh") type = AttachmentType::SkinnedMesh;
    else return fail("Unknown attachment type: " + typeName);

    // Without this, a message left from an earlier attachment could be reported as the reason this
    // one is missing.
    loader_->clearError();
    Attachment* attachment = loader_->newAttachment(&skin, type, name, path);
    if (!attachment) {
        // A missing picture leaves the attachment out; the rest of the skeleton still works.
        if (!loader_->getError().empty()) warn(loader_->getError());
        return true;
    }
    // The static_casts below depend on the type matching. The skin does not own the attachment
    // yet, so it must be deleted here.
    if (attachment->type != type) {
        delete attachment;
        return fail("Attachment loader made the wrong type for: " + name);
    }
    // The skin owns it from here, so every failure below leaves nothing behind.
    skin.addAttachment(slotIndex, key, attachment);
    float color[4];
    readColor(map, "color", color);

    switch (type) {
        case AttachmentType::Region: {
            auto* r = static_cast<RegionAttachment*>(attachment);
            r->x = Json::getFloat(map, "x", 0) * scale;
            r->y = Json::getFloat(map, "y", 0) * scale;
            r->scaleX = Json::getFloat(map, "scaleX", 1);
            r->scaleY = Json::getFloat(map, "scaleY", 1);
            r->rotation = Json::getFloat(map, "rotation", 0);
            // The default of 32 is in file units and is scaled like a written value: at scale 0.5
            // a region without a width gets 16.
            r->width = Json::getFloat(map, "width", 32) * scale;
            r->height = Json::getFloat(map, "height", 32) * scale;
            r->r = color[0];
            r->g = color[1];
            r->b = color[2];
            r->a = color[3];
            r->updateOffset();
            break;
        }
        case AttachmentType::BoundingBox: {
            auto* b = static_cast<BoundingBoxAttachment*>(attachment);
            // Values are x, y pairs, so an odd count is rejected. Polygon and the bounds code read
            // them two at a time.
            if (!readFloats(Json::getItem(map, "vertices"), scale, b->vertices) || b->vertices.size() % 2)
                return fail("Bad bounding box vertices: " + name);
            break;
        }
        case AttachmentType::Mesh:
        case AttachmentType::SkinnedMesh: {
            MeshRegion* mesh;
            // Both mesh kinds set this while reading vertices, and the UV, triangle and hull
            // checks below are all measured against it.
            size_t vertexCount;
            if (type == AttachmentType::Mesh) {
                auto* m = static_cast<MeshAttachment*>(attachment);
                mesh = m;
                if (!readFloats(Json::getItem(map, "vertices"), scale, m->vertices) || m->vertices.size() % 2)
                    return fail("Bad mesh vertices: " + name);
                vertexCount = m->vertices.size() / 2;
            } else {
                auto* m = static_cast<SkinnedMeshAttachment*>(attachment);
                mesh = m;
                std::vector<float> raw;
                // Read unscaled because the list mixes bone counts, bone indices, positions and
                // weights; only the positions are scaled, further down.
                if (!readFloats(Json::getItem(map, "vertices"), 1, raw)) return fail("Bad mesh vertices: " + name);
                vertexCount = 0;
                for (size_t i = 0; i < raw.size();) {
                    // Counts and indices are checked as floats: one beyond int cannot be converted.
                    float countValue = raw[i++];
                    // Each influence takes four numbers. For 2, 0, 5, 5, 0.5, 1, 3, 3, 0.5 the
                    // count is 2 and 8 numbers remain, so 2 * 4 <= 8 passes; a count of 3 would
                    // need 12 and fail. The negated form also rejects NaN.
                    if (!(countValue >= 0 && double(countValue) * 4 <= double(raw.size() - i)))
                        return fail("Bad mesh weights: " + name);
                    int count = int(countValue);
                    // bones holds each vertex's count followed by its bone indices, and weights
                    // holds x, y, weight for each influence. The example above, at scale 1, gives
                    // bones 2, 0, 1 and weights 5, 5, 0.5, 3, 3, 0.5.
                    m->bones.push_back(count);
                    for (int k = 0; k < count; ++k) {
                        if (!(raw[i] >= 0 && double(raw[i]) < double(data.bones.size())))
                            return fail("Mesh weight bone index out of range: " + name);
                        int boneIndex = int(raw[i]);
                        m->bones.push_back(boneIndex);
                        m->weights.push_back(raw[i + 1] * scale);
                        m->weights.push_back(raw[i + 2] * scale);
                        m->weights.push_back(raw[i + 3]);
                        i += 4;
                    }
                    ++vertexCount;
                }
            }
            // Exactly one u, v pair per vertex, so an index that is valid for the vertices is
            // valid for the UVs too.
            if (!readFloats(Json::getItem(map, "uvs"), 1, mesh->regionUVs) || mesh->regionUVs.size() != vertexCount * 2)
                return fail("Mesh UVs do not match its vertices: " + name);
            if (!readInts(Json::getItem(map, "triangles"), mesh->triangles) || mesh->triangles.size() % 3)
                return fail("Bad mesh triangles: " + name);
            for (int t : mesh->triangles)
                if (t < 0 || size_t(t) >= vertexCount) return fail("Mesh triangle index out of range: " + name);
            // Edges are optional, and the result is ignored, so a malformed list does not fail the
            // load.
            if (const Json* edges = Json::getItem(map, "edges")) readInts(edges, mesh->edges);
            int hull = Json::getInt(map, "hull", 0);
            if (hull < 0 || size_t(hull) > vertexCount) return fail("Bad mesh hull: " + name);
            // The file counts hull vertices while hullLength counts their x and y values: a hull
            // of 4 is stored as 8.
            mesh->hullLength = hull * 2;
            mesh->width = Json::getFloat(map, "width", 0) * scale;
            mesh->height = Json::getFloat(map, "height", 0) * scale;
            mesh->r = color[0];
            mesh->g = color[1];
            mesh->b = color[2];
            mesh->a = color[3];
            mesh->updateUVs();
            break;
        }
    }
    return true;
}

// Appends timelines in a fixed order: bones, slots, IK, FFD, draw order, events. Targets are
// stored as indices or pointers into data, so all other sections must have been read before this
// runs.
bool SkeletonJson::readAnimation(const Json* root, SkeletonData& data) {
    auto* animation = new Animation(root->name, 0);
    data.animations.push_back(animation);
    float duration = 0;
    // Gives the timeline to the animation and extends the duration by its last time. Blocks that
    // add a timeline before filling its times, so that a failure cannot leak it, extend the
    // duration again afterwards.
    auto add = [&](Timeline* t) {
        animation->timelines.push_back(t);
        if (t->getFrameCount() > 0) duration = std::max(duration, t->getLastTime());
    };

    const Json* bones = Json::getItem(root, "bones");
    for (const Json* boneMap = bones ? bones->child() : nullptr; boneMap; boneMap = boneMap->next()) {
        int boneIndex = data.findBoneIndex(boneMap->name);
        if (boneIndex < 0) return fail("Bone not found: " + std::string(boneMap->name));
        for (const Json* timelineMap = boneMap->child(); timelineMap; timelineMap = timelineMap->next()) {
            // The node's name is a C string, so this binds a temporary std::string that lives to
            // the end of the loop body and lets == compare text.
            const std::string& kind = timelineMap->name;
            std::vector<const Json*> keys = sortedKeys(timelineMap);
            int n = int(keys.size());
            if (kind == "rotate" || kind == "translate" || kind == "scale") {
                TimelineType type = kind == "rotate" ? TimelineType::Rotate
                                    : kind == "translate" ? TimelineType::Translate : TimelineType::Scale;
                auto* t = new BoneTimeline(type, n, boneIndex);
                // Only translations are lengths, so only they take the reader's scale; scale keys
                // are plain factors.
                float s = type == TimelineType::Translate ? scale : 1;
                // A missing axis means no change from the setup pose: 1 for scale, 0 for
                // translation. A scale key with only "x": 2 becomes 2, 1.
                float def = type == TimelineType::Scale ? 1 : 0;
                for (int i = 0; i < n; ++i) {
                    const Json* k = keys[size_t(i)];
                    if (type == TimelineType::Rotate) {
                        t->setFrame(i, timeOf(k), Json::getFloat(k, "angle", 0));
                    } else {
                        t->setFrame(i, timeOf(k), Json::getFloat(k, "x", def) * s, Json::getFloat(k, "y", def) * s);
                    }
                    readCurve(*t, i, k);
                }
                add(t);
            } else if (kind == "flipX" || kind == "flipY") {
                bool x = kind == "flipX";
                auto* t = new FlipTimeline(x, n, boneIndex);
                for (int i = 0; i < n; ++i) {
                    t->times[size_t(i)] = timeOf(keys[size_t(i)]);
                    // The value sits under "x" or "y" to match the timeline kind. Flips have no
                    // in-between, so no curve is read.
                    t->flips[size_t(i)] = getBool(keys[size_t(i)], x ? "x" : "y", false);
                }
                add(t);
            } else {
                warn("Unknown bone timeline: " + kind);
            }
        }
    }

    const Json* slots = Json::getItem(root, "slots");
    for (const Json* slotMap = slots ? slots->child() : nullptr; slotMap; slotMap = slotMap->next()) {
        int slotIndex = data.findSlotIndex(slotMap->name);
        if (slotIndex < 0) return fail("Slot not found: " + std::string(slotMap->name));
        for (const Json* timelineMap = slotMap->child(); timelineMap; timelineMap = timelineMap->next()) {
            std::vector<const Json*> keys = sortedKeys(timelineMap);
            int n = int(keys.size());
            if (std::strcmp(timelineMap->name, "color") == 0) {
                auto* t = new ColorTimeline(n, slotIndex);
                for (int i = 0; i < n; ++i) {
                    t->times[size_t(i)] = timeOf(keys[size_t(i)]);
                    // colors holds four floats per frame and readColor writes them in place; a key
                    // without a color becomes opaque white.
                    readColor(keys[size_t(i)], "color", &t->colors[size_t(i) * 4]);
                    readCurve(*t, i, keys[size_t(i)]);
                }
                add(t);
            } else if (std::strcmp(timelineMap->name, "attachment") == 0) {
                auto* t = new AttachmentTimeline(n, slotIndex);
                for (int i = 0; i < n; ++i) {
                    t->times[size_t(i)] = timeOf(keys[size_t(i)]);
                    // Names are not checked against a skin here, because which attachment a name
                    // means depends on the skin the skeleton wears.
                    t->names[size_t(i)] = Json::getString(keys[size_t(i)], "name", "");
                }
                add(t);
            } else {
                warn("Unknown slot timeline: " + std::string(timelineMap->name));
            }
        }
    }

    const Json* iks = Json::getItem(root, "ik");
    for (const Json* ikMap = iks ? iks->child() : nullptr; ikMap; ikMap = ikMap->next()) {
        // The timeline stores a position in ikConstraints, which findIkConstraint does not give,
        // hence the search by hand.
        int ikIndex = -1;
        for (size_t i = 0; i < data.ikConstraints.size(); ++i)
            if (data.ikConstraints[i]->name == ikMap->name) ikIndex = int(i);
        if (ikIndex < 0) return fail("IK constraint not found: " + std::string(ikMap->name));
        std::vector<const Json*> keys = sortedKeys(ikMap);
        int n = int(keys.size());
        auto* t = new IkConstraintTimeline(n, ikIndex);
        for (int i = 0; i < n; ++i) {
            const Json* k = keys[size_t(i)];
            t->times[size_t(i)] = timeOf(k);
            // A key without "mix" means full strength, not the mix from the constraint's setup
            // data.
            t->mixes[size_t(i)] = Json::getFloat(k, "mix", 1);
            t->bendDirections[size_t(i)] = getBool(k, "bendPositive", true) ? 1 : -1;
            readCurve(*t, i, k);
        }
        add(t);
    }

    const Json* ffd = Json::getItem(root, "ffd");
    for (const Json* skinMap = ffd ? ffd->child() : nullptr; skinMap; skinMap = skinMap->next()) {
        Skin* skin = data.findSkin(skinMap->name);
        if (!skin) return fail("Skin not found: " + std::string(skinMap->name));
        for (const Json* slotMap = skinMap->child(); slotMap; slotMap = slotMap->next()) {
            int slotIndex = data.findSlotIndex(slotMap->name);
            if (slotIndex < 0) return fail("Slot not found: " + std::string(slotMap->name));
            for (const Json* meshMap = slotMap->child(); meshMap; meshMap = meshMap->next()) {
                // Looks only in the named skin, by its key, without falling back to the default
                // skin.
                Attachment* attachment = skin->getAttachment(slotIndex, meshMap->name);
                if (!attachment) {
                    // Its picture was missing (already reported), or the file names an attachment it lacks.
                    warn("FFD attachment not found: " + std::string(meshMap->name));
                    continue;
                }
                // Stays null for skinned meshes, which selects below how frames start. vertexCount
                // here counts floats, not vertices.
                const std::vector<float>* setup = nullptr;
                size_t vertexCount;
                if (attachment->type == AttachmentType::Mesh) {
                    setup = &static_cast<MeshAttachment*>(attachment)->vertices;
                    vertexCount = setup->size();
                } else if (attachment->type == AttachmentType::SkinnedMesh) {
                    // One x, y delta per bone influence. Two vertices with two bones each have 4
                    // influences and 12 weight values, so 12 / 3 * 2 = 8 floats.
                    vertexCount = static_cast<SkinnedMeshAttachment*>(attachment)->weights.size() / 3 * 2;
                } else {
                    return fail("FFD on an attachment that is not a mesh: " + std::string(meshMap->name));
                }
                std::vector<const Json*> keys = sortedKeys(meshMap);
                int n = int(keys.size());
                auto* t = new FfdTimeline(n, slotIndex, attachment);
                add(t);
                for (int i = 0; i < n; ++i) {
                    const Json* k = keys[size_t(i)];
                    t->times[size_t(i)] = timeOf(k);
                    std::vector<float>& v = t->frameVertices[size_t(i)];
                    // Frames of a plain mesh hold full positions, starting from the setup
                    // vertices, while those of a skinned mesh hold offsets, starting from zero. A
                    // key without "vertices" is thus the undeformed shape in both cases.
                    if (setup) v = *setup;
                    else v.assign(vertexCount, 0);
                    if (const Json* deltas = Json::getItem(k, "vertices")) {
                        std::vector<float> d;
                        if (!readFloats(deltas, scale, d))
                            return fail("Bad FFD vertices: " + std::string(meshMap->name));
                        int start = Json::getInt(k, "offset", 0);
                        // A key may list only the changed range, and offset counts floats. With 8
                        // floats, offset 4 and two deltas, only entries 4 and 5 change; offset 7
                        // with two deltas would end at 9 and is refused.
                        if (start < 0 || size_t(start) + d.size() > vertexCount)
                            return fail("FFD vertices out of range: " + std::string(meshMap->name));
                        for (size_t j = 0; j < d.size(); ++j) v[size_t(start) + j] += d[j];
                    }
                    readCurve(*t, i, k);
                }
                if (n > 0) duration = std::max(duration, t->getLastTime());
            }
        }
    }

    const Json* drawOrder = Json::getItem(root, "drawOrder");
    // Both spellings occur as keys; "drawOrder" wins if both are present.
    if (!drawOrder) drawOrder = Json::getItem(root, "draworder");
    if (drawOrder) {
        std::vector<const Json*> keys = sortedKeys(drawOrder);
        int n = int(keys.size());
        auto* t = new DrawOrderTimeline(n);
        add(t);
        size_t slotCount = data.slots.size();
        for (int i = 0; i < n; ++i) {
            const Json* k = keys[size_t(i)];
            t->times[size_t(i)] = timeOf(k);
            const Json* offsets = Json::getItem(k, "offsets");
            if (!offsets) continue;  // setup order
            // Slots named in the key move by their offset; the others keep their relative order in the gaps.
            std::vector<int> order(slotCount, -1);
            std::vector<int> unchanged;
            // The lowest slot index not yet dealt with. Every slot below it is either placed in
            // order or waiting in unchanged.
            size_t original = 0;
            for (const Json* o = offsets->child(); o; o = o->next()) {
                int slotIndex = data.findSlotIndex(Json::getString(o, "slot", ""));
                if (slotIndex < 0) return fail(std::string("Slot not found: ") + Json::getString(o, "slot", ""));
                // Offsets must come in ascending slot order, since original only moves forward.
                // Naming the same slot twice fails here too.
                if (size_t(slotIndex) < original) return fail("Draw order offsets are not in slot order");
                while (original != size_t(slotIndex)) unchanged.push_back(int(original++));
                long target = long(original) + Json::getInt(o, "offset", 0);
                // A moved slot must land inside the list and on a free position.
                if (target < 0 || size_t(target) >= slotCount || order[size_t(target)] != -1)
                    return fail("Invalid draw order offset");
                order[size_t(target)] = int(original++);
            }
            while (original < slotCount) unchanged.push_back(int(original++));
            // Filling from the back while popping from the back keeps the unmoved slots in their
            // relative order. With four slots and slot 0 moved by 2, order[2] is 0 and unchanged
            // is 1, 2, 3, which gives 1, 2, 0, 3.
            for (size_t j = slotCount; j-- > 0;) {
                if (order[j] != -1) continue;
                if (unchanged.empty()) return fail("Invalid draw order offset");
                order[j] = unchanged.back();
                unchanged.pop_back();
            }
            t->orders[size_t(i)] = std::move(order);
        }
        duration = std::max(duration, t->getLastTime());
    }

    const Json* events = Json::getItem(root, "events");
    if (events) {
        std::vector<const Json*> keys = sortedKeys(events);
        auto* t = new EventTimeline(int(keys.size()));
        add(t);
        for (const Json* k : keys) {
            const char* name = Json::getString(k, "name", "");
            EventData* eventData = data.findEvent(name);
            if (!eventData) return fail(std::string("Event not found: ") + name);
            auto* e = new Event(eventData);
            // Handed to the timeline before its fields are set, so the timeline holds one event
            // per key, in time order.
            t->events.push_back(e);
            e->time = timeOf(k);
            // Values missing from the key fall back to those of the event's definition, which is
            // why events are read before animations.
            e->intValue = Json::getInt(k, "int", eventData->intValue);
            e->floatValue = Json::getFloat(k, "float", eventData->floatValue);
            e->stringValue = Json::getString(k, "string", eventData->stringValue.c_str());
        }
        duration = std::max(duration, t->getLastTime());
    }

    animation->duration = duration;
    // Runs only after every block is done, because several timelines are added before their frames
    // are filled. After a failure it is never reached, and the partial animation is dropped with
    // the data.
    for (Timeline* t : animation->timelines) t->prepare();
    return true;
}

}  // namespace skel

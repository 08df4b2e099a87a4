// The engine node that shows a skeleton: per-frame update, drawing, listeners, bounds and bone positions.
#include "skeleton/node/SkeletonNode.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <memory>

#include "engine/platform/Log.h"
#include "engine/render/ProgramState.h"
#include "engine/render/RenderCommand.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "skeleton/Atlas.h"
#include "skeleton/Attachments.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/node/SkeletonGlue.h"

namespace eng {

// Stands as an entry's listener once per-entry listeners are set; owned by the entry, so the listeners go
// with it. An earlier listener of the entry still runs first.
struct SkeletonNode::Trampoline {
    // Not retained: the node owns the state that holds the entries, and its destructor deletes
    // that state first, so the pointer stays good for as long as the entry can fire.
    SkeletonNode* node;
    skel::TrackEntry* entry;
    // Shared because std::function copies its target: each copy of the trampoline then sees the
    // same listeners, and a setter called later reaches them all.
    std::shared_ptr<TrackListeners> listeners;
    // The listener found on the entry when the trampoline was put in place; empty if there was
    // none, hence the test before the call.
    skel::AnimationStateListener previous;

    void operator()(skel::AnimationState& state, int trackIndex, skel::EventType type, const skel::Event* event,
                    int loopCount) const {
        if (previous) previous(state, trackIndex, type, event, loopCount);
        node->onTrackEntryEvent(entry, trackIndex, type, event, loopCount);
    }
};

SkeletonNode::SkeletonNode() = default;

SkeletonNode::~SkeletonNode() {
    // The state goes first: its entries' listeners point back here. Attachments refer to atlas regions,
    // so the data goes before the atlas.
    if (_state) _state->listener = nullptr;
    // Users go before what they were built on: the state was constructed from _stateData, and the
    // skeleton from *_data. The create functions also delete nodes whose init failed, so this can
    // run before these objects were made; deleting null does nothing.
    delete _state;
    delete _stateData;
    delete _skeleton;
    if (_ownsData) delete _data;
    // Set only when the node loaded the atlas itself from a file name. An atlas passed in by the
    // caller is not disposed here.
    if (_atlas) skel::Atlas::dispose(_atlas);
}

// On a null result the data has not been taken over, even with ownsData true: initWithData stores
// the pointer only after its last check has passed.
SkeletonNode* SkeletonNode::createWithData(skel::SkeletonData* data, bool ownsData) {
    auto* node = new SkeletonNode();
    if (node->initWithData(data, ownsData)) return static_cast<SkeletonNode*>(node->autorelease());
    delete node;
    return nullptr;
}

SkeletonNode* SkeletonNode::createWithFile(const std::string& jsonFile, const std::string& atlasFile, float scale) {
    auto* node = new SkeletonNode();
    if (node->initWithFile(jsonFile, atlasFile, scale)) return static_cast<SkeletonNode*>(node->autorelease());
    delete node;
    return nullptr;
}

// The atlas stays the caller's and has to outlive the node, since the attachments in the node's
// data refer to its regions.
SkeletonNode* SkeletonNode::createWithFile(const std::string& jsonFile, skel::Atlas* atlas, float scale) {
    auto* node = new SkeletonNode();
    if (node->initWithFile(jsonFile, atlas, scale)) return static_cast<SkeletonNode*>(node->autorelease());
    delete node;
    return nullptr;
}

bool SkeletonNode::initWithData(skel::SkeletonData* data, bool ownsData) {
    ensureSkeletonGlue();
    if (!data) {
        ENG_LOG("SkeletonNode: no skeleton data");
        return false;
    }
    if (!Node::init()) return false;
    _data = data;
    _ownsData = ownsData;
    _skeleton = new skel::Skeleton(*data);
    _stateData = new skel::AnimationStateData(data);
    _state = new skel::AnimationState(_stateData);
    // The lambda captures the node unretained, which is why the destructor clears this listener
    // before it deletes the state. These events go to the node-wide listeners; those set for one
    // entry travel through its trampoline.
    _state->listener = [this](skel::AnimationState&, int trackIndex, skel::EventType type, const skel::Event* event,
                              int loopCount) { onAnimationStateEvent(trackIndex, type, event, loopCount); };
    return true;
}

bool SkeletonNode::initWithFile(const std::string& jsonFile, const std::string& atlasFile, float scale) {
    // Has to come before the atlas is read: the atlas text and its page textures are fetched
    // through the hooks this installs.
    ensureSkeletonGlue();
    skel::Atlas* atlas = skel::Atlas::createFromFile(atlasFile);
    if (!atlas) return false;  // logged where the atlas failed
    if (!initWithFile(jsonFile, atlas, scale)) {
        // The atlas is not yet in _atlas, so the destructor would not dispose of it; this branch
        // has to.
        skel::Atlas::dispose(atlas);
        return false;
    }
    // Stored only after success. Set any earlier, a failed init would dispose of the atlas here
    // and again in the destructor.
    _atlas = atlas;
    return true;
}

bool SkeletonNode::initWithFile(const std::string& jsonFile, skel::Atlas* atlas, float scale) {
    ensureSkeletonGlue();
    if (!atlas) {
        ENG_LOG("SkeletonNode: no atlas for %s", jsonFile.c_str());
        return false;
    }
    skel::SkeletonJson* json = skel::SkeletonJson::create(atlas);
    // Must be set before the read, because the reader multiplies lengths and positions as it
    // parses: with 0.5, a bone length of 100 is stored as 50. Changing it afterwards has no effect
    // on the data.
    json->scale = scale;
    skel::SkeletonData* data = json->readSkeletonDataFile(jsonFile);  // a failure is logged by the reader
    skel::SkeletonJson::dispose(json);
    // Only null counts as failure. Data can come back with the reader's error set, for instance
    // when an attachment was left out for want of its region, and the node is then still built.
    if (!data) return false;
    return initWithData(data, true);
}

// ---- frame ----

void SkeletonNode::update(float dt) {
    // A time scale of 0.5 turns a 0.016 s frame into 0.008 s of animation; 0 holds the pose while
    // the steps below still run.
    float delta = dt * _timeScale;
    _skeleton->update(delta);
    _state->update(delta);
    // The order matters: the tracks advance first, then their pose is written to the skeleton, and
    // only then are world transforms computed. Swapping the last two would draw bones one frame
    // behind their animation.
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
}

void SkeletonNode::onEnter() {
    Node::onEnter();
    // From here on the scheduler calls update() every frame; creating a node does not by itself
    // set it going.
    scheduleUpdate();
}

// ---- animations ----

skel::TrackEntry* SkeletonNode::setAnimation(int trackIndex, const std::string& name, bool loop) {
    // The returned entry can be passed straight to the setTrack...Listener methods, which ignore a
    // null one.
    return _state->setAnimation(trackIndex, name, loop);
}

skel::TrackEntry* SkeletonNode::addAnimation(int trackIndex, const std::string& name, bool loop, float delay) {
    return _state->addAnimation(trackIndex, name, loop, delay);
}

skel::TrackEntry* SkeletonNode::getCurrent(int trackIndex) const { return _state->getCurrent(trackIndex); }

void SkeletonNode::clearTracks() { _state->clearTracks(); }

void SkeletonNode::clearTrack(int trackIndex) { _state->clearTrack(trackIndex); }

bool SkeletonNode::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration) {
    // Mix times live in this node's own AnimationStateData, so nodes sharing one SkeletonData can
    // use different mixes.
    return _stateData->setMix(fromAnimation, toAnimation, duration);
}

// ---- listeners ----

SkeletonNode::TrackListeners* SkeletonNode::trackListeners(skel::TrackEntry* entry, bool make) {
    if (!entry) return nullptr;
    // target() gives null unless the stored callable is a Trampoline. A second setter on the same
    // entry therefore finds the first one's listeners and adds to them instead of wrapping the
    // trampoline in another.
    if (auto* t = entry->listener.target<Trampoline>()) return t->listeners.get();
    if (!make) return nullptr;
    // The entry's current listener is copied into the trampoline before the assignment below
    // overwrites it.
    Trampoline t{this, entry, std::make_shared<TrackListeners>(), entry->listener};
    // Taken before the move empties t. The move hands over the shared pointer and not the object
    // behind it, so this address stays valid.
    TrackListeners* listeners = t.listeners.get();
    entry->listener = std::move(t);
    return listeners;
}

void SkeletonNode::setTrackStartListener(skel::TrackEntry* entry, const StartListener& listener) {
    // Passing an empty listener switches this one off; the trampoline and the entry's other
    // listeners stay in place.
    if (TrackListeners* l = trackListeners(entry, true)) l->start = listener;
}

void SkeletonNode::setTrackEndListener(skel::TrackEntry* entry, const EndListener& listener) {
    if (TrackListeners* l = trackListeners(entry, true)) l->end = listener;
}

void SkeletonNode::setTrackCompleteListener(skel::TrackEntry* entry, const CompleteListener& listener) {
    if (TrackListeners* l = trackListeners(entry, true)) l->complete = listener;
}

void SkeletonNode::setTrackEventListener(skel::TrackEntry* entry, const EventListener& listener) {
    if (TrackListeners* l = trackListeners(entry, true)) l->event = listener;
}

void SkeletonNode::onAnimationStateEvent(int trackIndex, skel::EventType type, const skel::Event* event,
                                         int loopCount) {
    // Listeners that are not set are skipped. The loop count is passed on only for Complete and
    // the event only for Event.
    switch (type) {
        case skel::EventType::Start:
            if (_startListener) _startListener(trackIndex);
            break;
        case skel::EventType::End:
            if (_endListener) _endListener(trackIndex);
            break;
        case skel::EventType::Complete:
            if (_completeListener) _completeListener(trackIndex, loopCount);
            break;
        case skel::EventType::Event:
            if (_eventListener) _eventListener(trackIndex, event);
            break;
    }
}

void SkeletonNode::onTrackEntryEvent(skel::TrackEntry* entry, int trackIndex, skel::EventType type,
                                     const skel::Event* event, int loopCount) {
    // False, so that dispatching an event does not itself install a trampoline.
    TrackListeners* l = trackListeners(entry, false);
    if (!l) return;
    // A listener may replace the entry's listeners (and so free these): call a copy.
    switch (type) {
        case skel::EventType::Start:
            if (StartListener f = l->start) f(trackIndex);
            break;
        case skel::EventType::End:
            if (EndListener f = l->end) f(trackIndex);
            break;
        case skel::EventType::Complete:
            if (CompleteListener f = l->complete) f(trackIndex, loopCount);
            break;
        case skel::EventType::Event:
            if (EventListener f = l->event) f(trackIndex, event);
            break;
    }
}

// ---- skeleton ----

skel::Bone* SkeletonNode::findBone(const std::string& name) const { return _skeleton->findBone(name); }

skel::Slot* SkeletonNode::findSlot(const std::string& name) const { return _skeleton->findSlot(name); }

bool SkeletonNode::setSkin(const char* skinName) {
    // An empty name is turned into null, so the runtime sees a single form of "no skin".
    return _skeleton->setSkinByName(skinName && *skinName ? skinName : nullptr);
}

skel::Attachment* SkeletonNode::getAttachment(const std::string& slotName, const std::string& attachmentName) const {
    return _skeleton->getAttachment(slotName, attachmentName);
}

bool SkeletonNode::setAttachment(const std::string& slotName, const char* attachmentName) {
    // Unlike setSkin, the name is passed on as it is: null and an empty string remain distinct
    // here.
    return _skeleton->setAttachment(slotName, attachmentName);
}

void SkeletonNode::setToSetupPose() { _skeleton->setToSetupPose(); }

void SkeletonNode::setBonesToSetupPose() { _skeleton->setBonesToSetupPose(); }

void SkeletonNode::setSlotsToSetupPose() { _skeleton->setSlotsToSetupPose(); }

// Recomputes world values without advancing time. Use it after changing bones outside update(),
// before drawing or asking for bone positions, since both read world values.
void SkeletonNode::updateWorldTransform() { _skeleton->updateWorldTransform(); }

Vec2 SkeletonNode::getBonePosition(const std::string& boneName) const {
    const skel::Bone* bone = _skeleton->findBone(boneName);
    // An unknown bone gives the same result as one at the origin; call findBone to tell them
    // apart.
    if (!bone) return Vec2(0, 0);
    // Bone world values leave out the skeleton's own offset; drawn vertices include it.
    return Vec2(bone->worldX + _skeleton->x, bone->worldY + _skeleton->y);
}

Vec2 SkeletonNode::getBoneWorldPosition(const std::string& boneName) const {
    // Tested here as well, because converting the (0, 0) of an unknown bone would return the
    // node's own origin in world space.
    if (!_skeleton->findBone(boneName)) return Vec2(0, 0);
    return convertToWorldSpace(getBonePosition(boneName));
}

Rect SkeletonNode::getBoundingBox() const {
    float minX, minY, maxX, maxY;
    if (!_skeleton->getBounds(minX, minY, maxX, maxY)) return Rect(_position.x, _position.y, 0, 0);
    // A negative scale swaps the edges, so they are sorted again below. With minX -10, maxX 30 and
    // a scale of -2, x0 is 20 and x1 is -60, giving a low edge of -60 and a width of 80. Only
    // position and scale are applied, not rotation.
    float x0 = minX * _scaleX, x1 = maxX * _scaleX;
    float y0 = minY * _scaleY, y1 = maxY * _scaleY;
    float lowX = std::min(x0, x1), lowY = std::min(y0, y1);
    return Rect(_position.x + lowX, _position.y + lowY, std::max(x0, x1) - lowX, std::max(y0, y1) - lowY);
}

// ---- drawing ----

ProgramState* SkeletonNode::getGLProgramState() const {
    // Made on first use, hence the const_cast in a const getter; a program state set earlier is
    // kept.
    if (!_programState)
        const_cast<SkeletonNode*>(this)->setGLProgramState(
            ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_NOMVP));
    return _programState;
}

namespace {

uint8_t toByte(float v) {
    // Written as a negated test so that NaN gives 0 too. Together with the next line it keeps the
    // cast in range; 0.5 becomes 128.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return uint8_t(v * 255 + 0.5f);
}

// The four corners run round the quad, and the two triangles share the diagonal from 0 to 2.
const int kRegionTriangles[6] = {0, 1, 2, 2, 3, 0};

}  // namespace

void SkeletonNode::flushBatch(Renderer* renderer, const Mat4& transform) {
    // An empty batch is normal: the first slot drawn flushes before it has added anything.
    if (!_indices.empty()) {
        QuadCommand cmd;
        // No owner: the renderer copies the vertices, so the buffers are reused for the next run.
        cmd.initTriangles(_globalZOrder, _batchTexture, _programState, _batchBlend, _verts.data(), int(_verts.size()),
                          _indices.data(), int(_indices.size()), transform);
        renderer->addCommand(cmd);
    }
    _verts.clear();
    _indices.clear();
    _batchTexture = nullptr;
}

// Walks the slots in draw order and gathers neighbours with the same texture and blend into one
// triangle command. Runs are not merged across a different slot in between, as that would change
// what covers what. Vertices are in node space; the transform goes along with the command.
void SkeletonNode::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    // Also creates the program state that flushBatch reads from the member.
    if (!getGLProgramState()) return;
    const float nodeR = _displayedColor.r / 255.f, nodeG = _displayedColor.g / 255.f,
                nodeB = _displayedColor.b / 255.f, nodeA = _displayedOpacity / 255.f;
    const skel::Skeleton& sk = *_skeleton;
    _verts.clear();
    _indices.clear();
    _batchTexture = nullptr;

    for (const skel::Slot* slot : sk.drawOrder) {
        const skel::Attachment* att = slot->getAttachment();
        if (!att) continue;
        Texture2D* tex = nullptr;
        const float* uvs = nullptr;
        int vertexCount = 0;
        const int* triangles = nullptr;
        int triangleCount = 0;
        float ar = 1, ag = 1, ab = 1, aa = 1;
        // Both mesh kinds: only how the world vertices are computed differs.
        auto fromMesh = [&](const auto* mesh) {
            _world.resize(size_t(mesh->getWorldVerticesLength()));
            mesh->computeWorldVertices(*slot, _world.data());
            tex = static_cast<Texture2D*>(mesh->rendererObject);
            uvs = mesh->uvs.data();
            // Two floats per vertex, and the shorter array decides: 20 position floats with 18 UV
            // floats give 9 vertices, so neither array is read past its end.
            vertexCount = int(std::min(_world.size(), mesh->uvs.size()) / 2);
            triangles = mesh->triangles.data();
            triangleCount = int(mesh->triangles.size());
            ar = mesh->r, ag = mesh->g, ab = mesh->b, aa = mesh->a;
        };
        switch (att->getType()) {
            case skel::AttachmentType::Region: {
                auto* region = static_cast<const skel::RegionAttachment*>(att);
                // Four corners of x and y. The buffer is shared by all slots and is overwritten
                // for each.
                _world.resize(8);
                region->computeWorldVertices(slot->bone, _world.data());
                tex = static_cast<Texture2D*>(region->rendererObject);
                uvs = region->uvs;
                vertexCount = 4;
                triangles = kRegionTriangles;
                triangleCount = 6;
                ar = region->r, ag = region->g, ab = region->b, aa = region->a;
                break;
            }
            case skel::AttachmentType::Mesh:
                fromMesh(static_cast<const skel::MeshAttachment*>(att));
                break;
            case skel::AttachmentType::SkinnedMesh:
                fromMesh(static_cast<const skel::SkinnedMeshAttachment*>(att));
                break;
            default:
                // Other attachment types have nothing to draw. This continues the slot loop, not
                // the switch.
                continue;
        }
        // Indices are 16-bit, so a mesh with more vertices than this could not fit even in a batch
        // of its own.
        if (!tex || vertexCount <= 0 || triangleCount <= 0 || vertexCount > 65535) continue;

        // Premultiplied texels already contain their alpha, so the source factor must be one;
        // multiplying by alpha again would darken soft edges.
        const bool pma = tex->hasPremultipliedAlpha();
        BlendFunc blend;
        if (slot->data.additiveBlending)
            blend = pma ? BlendFunc{GL_ONE, GL_ONE} : BlendFunc::ADDITIVE;
        else
            blend = pma ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
        // The batch texture is null at the start, so the first slot drawn always gets in here and
        // sets the blend as well. On size, 65000 vertices gathered plus 600 more exceeds the limit
        // and starts a new command.
        if (tex != _batchTexture || blend != _batchBlend || _verts.size() + size_t(vertexCount) > 65535) {
            flushBatch(renderer, transform);
            _batchTexture = tex;
            _batchBlend = blend;
        }

        float a = nodeA * sk.a * slot->a * aa;
        float r = nodeR * sk.r * slot->r * ar, g = nodeG * sk.g * slot->g * ag, b = nodeB * sk.b * slot->b * ab;
        // The tint has to be premultiplied like the texels, or fading would not dim the colour.
        // Red 0.8 at alpha 0.25 becomes 0.2, stored as 51. Done on floats, before rounding to
        // bytes.
        if (pma) r *= a, g *= a, b *= a;
        const Color4B color(toByte(r), toByte(g), toByte(b), toByte(a));

        // Read before this slot's vertices are added, to shift its indices into the batch: a
        // second region has base 4 and indices 4, 5, 6, 6, 7, 4.
        const size_t base = _verts.size();
        for (int i = 0; i < vertexCount; ++i) {
            V3F_C4B_T2F v;
            v.vertices = Vec3(_world[size_t(i) * 2], _world[size_t(i) * 2 + 1], 0);
            v.colors = color;
            v.texCoords = Tex2F(uvs[i * 2], uvs[i * 2 + 1]);
            _verts.push_back(v);
        }
        for (int i = 0; i < triangleCount; ++i) {
            int index = triangles[i];
            // A malformed mesh index would read past this attachment's vertices.
            if (index < 0 || index >= vertexCount) index = 0;
            // The size check above keeps the sum at 65534 or less, so the cast loses nothing.
            _indices.push_back((unsigned short)(base + size_t(index)));
        }
    }
    // The loop flushes only when a new run begins, so the last run is still waiting here.
    flushBatch(renderer, transform);
}

}  // namespace eng

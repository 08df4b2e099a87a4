// The renderer: per-queue global-z ordering, quad batching into one draw call, custom and group commands.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/base/Ref.h"
#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/Program.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Texture2D.h"

namespace eng {

namespace {
Renderer* s_instance = nullptr;
constexpr size_t kMaxBatchVertices = 65536;  // 16-bit indices

// How a command's model-view maps its vertices: a 2D affine map (x and y transformed, z kept) or anything
// else (the full 4x4 product).
enum class MvKind : uint8_t { AFFINE, FULL };

MvKind classify(const Mat4& mv) {
    return mv.is2DAffine() ? MvKind::AFFINE : MvKind::FULL;
}

}  // namespace

// A queued command as a plain record; model-views, copied vertices and callables live in side arrays of
// its list, so neither the record nor the arrays allocate once the list has grown to a frame's size.
struct Renderer::Item {
    enum class Kind : uint8_t { QUADS, TRIANGLES, CUSTOM, GROUP };
    // Every field is set by CommandList::add and the addCommand that calls it (no zero-fill per command).
    Item() {}

    Kind kind;
    MvKind mvKind;
    bool copied;  // the vertices (and indices) live in the list's arrays
    bool ownQuad;  // one quad of its owner's under a 2D model-view (a sprite): the render loop's fast case
    float z;
    // The model-view: a, b, c, d, tx, ty of a 2D one inline, else mv into mats.
    float affine[6];
    uint32_t mv;
    // This command holds a reference to its texture / program state (see CommandList::hold).
    bool holdsTexture;
    bool holdsState;
    Ref* owner;

    // Quads and triangles.
    Texture2D* texture;
    ProgramState* state;
    BlendFunc blend;
    const void* data;  // quads or vertices, read at render time, when not copied
    const unsigned short* indices;
    uint32_t count;  // quads or vertices
    uint32_t indexCount;
    // Copied: first vertex in verts and first index in indices; custom and group: index into their array.
    uint32_t offset;
    uint32_t indexOffset;
};

struct Renderer::CommandList {
    struct Group {
        int queueId = -1;
        std::function<void()> onBegin, onEnd;
    };
    std::vector<Item> items;
    std::vector<Mat4> mats;
    std::vector<V3F_C4B_T2F> verts;
    std::vector<unsigned short> indices;
    std::vector<std::function<void(const Mat4&)>> customs;
    std::vector<Group> groups;
    bool anyZ = false;  // some command has a non-zero global z
    // The texture and program state the list last took a reference to.
    const Texture2D* heldTexture = nullptr;
    const ProgramState* heldState = nullptr;

    void clear() {
        items.clear();
        mats.clear();
        verts.clear();
        indices.clear();
        customs.clear();
        groups.clear();
        anyZ = false;
        heldTexture = nullptr;
        heldState = nullptr;
    }
    // Keeps the command's texture and program state alive until it is drawn or dropped. Every command of a
    // list is released together, after the list has been drawn, so a run of commands sharing one texture or
    // state needs the reference of its first command only.
    void hold(Item& it) {
        it.holdsTexture = it.texture && it.texture != heldTexture;
        if (it.holdsTexture) {
            it.texture->retain();
            heldTexture = it.texture;
        }
        it.holdsState = it.state && it.state != heldState;
        if (it.holdsState) {
            it.state->retain();
            heldState = it.state;
        }
    }
    static void release(Item& it) {
        if (it.holdsTexture) it.texture->release();
        if (it.holdsState) it.state->release();
        if (it.owner) it.owner->release();
    }
    // Sets what every kind reads; each addCommand sets the fields its kind reads (a quad with an owner
    // leaves the index fields alone).
    Item& add(Item::Kind kind, float z, const Mat4& mv, Ref* owner) {
        items.emplace_back();
        Item& it = items.back();
        it.kind = kind;
        it.copied = false;
        it.ownQuad = false;
        it.owner = owner;
        it.holdsTexture = false;
        it.holdsState = false;
        it.z = z;
        anyZ |= z != 0;
        it.mvKind = classify(mv);
        if (it.mvKind == MvKind::FULL) {
            it.mv = uint32_t(mats.size());
            mats.push_back(mv);
        } else {
            const float* m = mv.m;
            it.affine[0] = m[0], it.affine[1] = m[1], it.affine[2] = m[4], it.affine[3] = m[5];
            it.affine[4] = m[12], it.affine[5] = m[13];
        }
        return it;
    }
    Mat4 modelView(const Item& it) const {
        if (it.mvKind == MvKind::FULL) return mats[it.mv];
        Mat4 m;
        m.m[0] = it.affine[0], m.m[1] = it.affine[1], m.m[4] = it.affine[2], m.m[5] = it.affine[3];
        m.m[12] = it.affine[4], m.m[13] = it.affine[5];
        return m;
    }
};

struct Renderer::Queue {
    std::unique_ptr<CommandList> list{new CommandList()};
    // The group command that draws this queue, kept so a render with the group still open can queue its
    // continuation.
    bool hasHeader = false;
    int parent = 0;
    GroupCommand header;
};

Renderer* Renderer::getInstance() {
    if (!s_instance) s_instance = new Renderer();
    return s_instance;
}

void Renderer::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

Renderer::Renderer() { _queues.emplace_back(new Queue()); }

Renderer::~Renderer() {
    clearQueues();
    releaseGLObjects();
}

void Renderer::releaseGLObjects() {
    // Vertices go out as client-side arrays: nothing of GL's is held between frames but the batch's state.
    _batchVertCount = 0;
    _batchIndexCount = 0;
    _batchQuads = 0;
    safeRelease(_batchState);
}

inline Renderer::Queue& Renderer::currentQueue() {
    int id = _groupStack.empty() ? 0 : _groupStack.back();
    return *_queues[size_t(id)];
}

void Renderer::addCommand(const QuadCommand& cmd) {
    if (cmd.quads) {
        addQuads(cmd.globalZ, cmd.texture, cmd.programState, cmd.blend, cmd.quads, cmd.quadCount,
                 cmd.modelView, cmd.owner);
        return;
    }
    if (!cmd.programState) {
        ENG_LOG("Renderer: quad command without a program state dropped");
        return;
    }
    if (!cmd.vertices || cmd.vertexCount <= 0 || !cmd.indices || cmd.indexCount <= 0) return;
    CommandList& list = *currentQueue().list;
    Item& it = list.add(Item::Kind::TRIANGLES, cmd.globalZ, cmd.modelView, cmd.owner);
    it.texture = cmd.texture;
    it.state = cmd.programState;
    it.blend = cmd.blend;
    it.count = uint32_t(cmd.vertexCount);
    it.indexCount = uint32_t(cmd.indexCount);
    if (cmd.owner) {
        it.data = cmd.vertices;
        it.indices = cmd.indices;
    } else {
        it.copied = true;
        it.data = nullptr;
        it.offset = uint32_t(list.verts.size());
        it.indexOffset = uint32_t(list.indices.size());
        list.verts.insert(list.verts.end(), cmd.vertices, cmd.vertices + cmd.vertexCount);
        list.indices.insert(list.indices.end(), cmd.indices, cmd.indices + cmd.indexCount);
    }
    list.hold(it);
    if (it.owner) it.owner->retain();
}

void Renderer::addQuads(float globalZ, Texture2D* texture, ProgramState* state, const BlendFunc& blend,
                        const V3F_C4B_T2F_Quad* quads, int count, const Mat4& modelView, Ref* owner) {
    if (!state) {
        ENG_LOG("Renderer: quad command without a program state dropped");
        return;
    }
    if (!quads || count <= 0) return;
    CommandList& list = *currentQueue().list;
    Item& it = list.add(Item::Kind::QUADS, globalZ, modelView, owner);
    it.texture = texture;
    it.state = state;
    it.blend = blend;
    it.count = uint32_t(count);
    if (owner) {
        it.data = quads;
        it.ownQuad = count == 1 && it.mvKind == MvKind::AFFINE;
    } else {
        it.copied = true;
        it.data = nullptr;
        it.offset = uint32_t(list.verts.size());
        const V3F_C4B_T2F* v = &quads[0].tl;
        list.verts.insert(list.verts.end(), v, v + size_t(count) * 4);
    }
    list.hold(it);
    if (owner) owner->retain();
}

void Renderer::addCommand(const CustomCommand& cmd) {
    if (!cmd.func) return;
    CommandList& list = *currentQueue().list;
    Item& it = list.add(Item::Kind::CUSTOM, cmd.globalZ, cmd.modelView, cmd.owner);
    it.texture = nullptr;
    it.state = nullptr;
    it.data = nullptr;
    it.offset = uint32_t(list.customs.size());
    list.customs.push_back(cmd.func);
    if (it.owner) it.owner->retain();
}

void Renderer::addCommand(const GroupCommand& cmd) {
    if (cmd.queueId <= 0 || size_t(cmd.queueId) >= _queuesInUse) {
        ENG_LOG("Renderer: group command with unknown queue %d dropped", cmd.queueId);
        return;
    }
    CommandList& list = *currentQueue().list;
    Item& it = list.add(Item::Kind::GROUP, cmd.globalZ, Mat4::IDENTITY, cmd.owner);
    it.texture = nullptr;
    it.state = nullptr;
    it.data = nullptr;
    it.offset = uint32_t(list.groups.size());
    list.groups.push_back({cmd.queueId, cmd.onBegin, cmd.onEnd});
    if (it.owner) it.owner->retain();
    Queue& q = *_queues[size_t(cmd.queueId)];
    q.hasHeader = true;
    q.header = cmd;
    q.parent = _groupStack.empty() ? 0 : _groupStack.back();
}

int Renderer::createRenderQueue() {
    if (_queuesInUse == _queues.size()) _queues.emplace_back(new Queue());
    Queue& q = *_queues[_queuesInUse];
    q.hasHeader = false;
    q.header = GroupCommand();
    q.parent = 0;
    return int(_queuesInUse++);
}

void Renderer::pushGroup(int queueId) {
    if (queueId < 0 || size_t(queueId) >= _queuesInUse) {
        ENG_LOG("Renderer: pushGroup of unknown queue %d", queueId);
        queueId = _groupStack.empty() ? 0 : _groupStack.back();
    }
    _groupStack.push_back(queueId);
}

void Renderer::popGroup() {
    if (_groupStack.empty()) {
        ENG_LOG("Renderer: popGroup without a group");
        return;
    }
    _groupStack.pop_back();
}

int Renderer::beginGroup(float globalZ, std::function<void()> onBegin, std::function<void()> onEnd) {
    GroupCommand g;
    g.globalZ = globalZ;
    g.queueId = createRenderQueue();
    g.onBegin = std::move(onBegin);
    g.onEnd = std::move(onEnd);
    addCommand(g);
    pushGroup(g.queueId);
    return g.queueId;
}

size_t Renderer::queuedCommandCount() const {
    size_t n = 0;
    for (size_t i = 0; i < _queuesInUse; ++i) n += _queues[i]->list->items.size();
    return n;
}

inline void Renderer::releaseItem(Item& it) {
    CommandList::release(it);
    it.texture = nullptr;
    it.state = nullptr;
    it.owner = nullptr;
}

void Renderer::clearQueues() {
    for (size_t i = 0; i < _queues.size(); ++i) {
        for (auto& it : _queues[i]->list->items) releaseItem(it);
        _queues[i]->list->clear();
        _queues[i]->hasHeader = false;
        _queues[i]->header = GroupCommand();
    }
    _groupStack.clear();
    _queuesInUse = 1;
}

void Renderer::clear() {
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void Renderer::render() {
    if (!gl::isGLThread()) {
        ENG_LOG("Renderer: render refused off the GL thread");
        return;
    }
    ++_renderDepth;
    flush();  // a nested render (from a custom command) continues after what is already drawn
    renderQueue(0);
    flush();
    --_renderDepth;

    if (!_groupStack.empty()) {
        // Groups still open keep collecting: queue their continuation where they were queued.
        for (int id : _groupStack) {
            Queue& q = *_queues[size_t(id)];
            if (!q.hasHeader) continue;
            GroupCommand again = q.header;
            std::vector<int> saved = _groupStack;
            _groupStack.assign(1, q.parent);
            if (q.parent == 0) _groupStack.clear();
            addCommand(again);
            _groupStack = saved;
        }
    } else if (_renderDepth == 0) {
        for (size_t i = 1; i < _queuesInUse; ++i) {
            _queues[i]->hasHeader = false;
            _queues[i]->header = GroupCommand();
        }
        _queuesInUse = 1;
    }
}

std::unique_ptr<Renderer::CommandList> Renderer::takeSpareList() {
    if (_spareLists.empty()) return std::unique_ptr<CommandList>(new CommandList());
    std::unique_ptr<CommandList> l = std::move(_spareLists.back());
    _spareLists.pop_back();
    return l;
}

void Renderer::renderQueue(int queueId) {
    // The queue collects into a fresh list while this one draws (custom commands may queue or render); the
    // drawn list goes back to the spares with its capacity.
    std::unique_ptr<CommandList> list = takeSpareList();
    list.swap(_queues[size_t(queueId)]->list);
    std::vector<Item>& items = list->items;

    if (!list->anyZ) {
        const size_t n = items.size();
        for (size_t i = 0; i < n;) {
            // Owners' vertices are scattered over the heap: ask for a later one's ahead of time.
            if (i + 8 < n && items[i + 8].data) {
                const char* d = static_cast<const char*>(items[i + 8].data);
                __builtin_prefetch(d);
                __builtin_prefetch(d + 64);
            }
            Item& it = items[i];
            // Sprites of the batch's texture, state and blend (most after the first): straight in, as many
            // in a row as there are, the batch's counts held in locals meanwhile.
            if (it.ownQuad && _batchVertCount && !_batchUsesMV && it.texture == _batchTextureObj &&
                it.state == _batchState && it.blend == _batchBlend) {
                i = appendSpriteRun(*list, i);
                continue;
            }
            // Another quad of the batch's texture, state and blend: straight in.
            if (it.kind == Item::Kind::QUADS && _batchVertCount && !_batchUsesMV && it.state == _batchState &&
                it.blend == _batchBlend && (it.texture ? it.texture->getName() : 0) == _batchTexture &&
                _batchVertCount + size_t(it.count) * 4 <= kMaxBatchVertices) {
                const V3F_C4B_T2F* v =
                    it.copied ? &list->verts[it.offset] : &static_cast<const V3F_C4B_T2F_Quad*>(it.data)->tl;
                appendVertices(*list, it, v, size_t(it.count) * 4, false);
            } else {
                drawItem(*list, it);
            }
            ++i;
        }
    } else {
        std::vector<size_t> neg, zero, pos;
        for (size_t i = 0; i < items.size(); ++i) {
            float z = items[i].z;
            (z < 0 ? neg : z > 0 ? pos : zero).push_back(i);
        }
        auto byZ = [&items](size_t a, size_t b) { return items[a].z < items[b].z; };
        std::stable_sort(neg.begin(), neg.end(), byZ);
        std::stable_sort(pos.begin(), pos.end(), byZ);
        for (auto* band : {&neg, &zero, &pos})
            for (size_t i : *band) drawItem(*list, items[i]);
    }
    // The batch holds the items' textures by name only: draw it before they are released.
    flush();
    // The list is cleared next: no need to clear the items' pointers.
    for (auto& it : items) CommandList::release(it);
    list->clear();
    _spareLists.push_back(std::move(list));
}

inline void Renderer::drawItem(CommandList& list, Item& it) {
    switch (it.kind) {
        case Item::Kind::QUADS:
        case Item::Kind::TRIANGLES:
            appendToBatch(list, it);
            break;
        case Item::Kind::CUSTOM: {
            flush();
            // Copies: the callable may queue commands or render, which must not move what it runs from.
            Mat4 mv = list.modelView(it);
            std::function<void(const Mat4&)> func = std::move(list.customs[it.offset]);
            auto* ms = MatrixStack::getInstance();
            ms->push(MatrixStackType::MODELVIEW);
            ms->load(MatrixStackType::MODELVIEW, mv);
            func(mv);
            ms->pop(MatrixStackType::MODELVIEW);
            break;
        }
        case Item::Kind::GROUP: {
            flush();
            CommandList::Group g = std::move(list.groups[it.offset]);
            if (g.onBegin) g.onBegin();
            renderQueue(g.queueId);
            flush();
            if (g.onEnd) g.onEnd();
            break;
        }
    }
}

inline void Renderer::appendToBatch(CommandList& list, Item& it) {
    const V3F_C4B_T2F* verts;
    size_t vcount;
    if (it.kind == Item::Kind::QUADS) {
        verts = it.copied ? &list.verts[it.offset] : &static_cast<const V3F_C4B_T2F_Quad*>(it.data)->tl;
        vcount = size_t(it.count) * 4;
    } else {
        verts = it.copied ? &list.verts[it.offset] : static_cast<const V3F_C4B_T2F*>(it.data);
        vcount = it.count;
    }
    if (vcount > kMaxBatchVertices) {
        ENG_LOG("Renderer: command of %zu vertices is over the %zu limit; dropped", vcount, kMaxBatchVertices);
        return;
    }
    GLuint tex = it.texture ? it.texture->getName() : 0;
    // Most commands share the batch's state: its program's kind is known then.
    bool usesMV =
        _batchVertCount && it.state == _batchState ? _batchUsesMV : it.state->getProgram()->usesModelView();
    if (_batchVertCount) {
        bool same = tex == _batchTexture && it.blend == _batchBlend &&
                    (_batchState == it.state || _batchState->equals(*it.state)) &&
                    (!usesMV || list.modelView(it) == _batchMV) &&
                    _batchVertCount + vcount <= kMaxBatchVertices;
        if (!same) flush();
    }
    if (!_batchVertCount) {
        _batchTexture = tex;
        _batchTextureObj = it.texture;
        safeAssign(_batchState, it.state);
        _batchBlend = it.blend;
        _batchUsesMV = usesMV;
        if (usesMV) _batchMV = list.modelView(it);
    }

    appendVertices(list, it, verts, vcount, usesMV);
}

// Appends items[i..] while each is a sprite quad (one quad of its owner's under a 2D model-view) of the
// batch's texture, state and blend with room left in the buffers; returns the index of the first item not
// taken (at least i + 1 when items[i] has room). The vertices and indices are those appendVertices makes.
size_t Renderer::appendSpriteRun(CommandList& list, size_t i) {
    Item* const items = list.items.data();
    const size_t n = list.items.size();
    Texture2D* const texture = items[i].texture;
    ProgramState* const state = items[i].state;
    const BlendFunc blend = items[i].blend;
    size_t vc = _batchVertCount, ic = _batchIndexCount;
    // As many quads as the buffers have room for.
    const size_t room = std::min((_batchVerts.size() - vc) / 4, (_batchIndices.size() - ic) / 6);
    const size_t end = std::min(n, i + room);
    V3F_C4B_T2F* out = _batchVerts.data() + vc;
    unsigned short* idx = _batchIndices.data() + ic;
    const size_t first = i;
    for (; i < end; ++i) {
        const Item& it = items[i];
        if (!it.ownQuad || it.texture != texture || it.state != state || !(it.blend == blend)) break;
        if (i + 8 < n && items[i + 8].data) {
            const char* d = static_cast<const char*>(items[i + 8].data);
            __builtin_prefetch(d);
            __builtin_prefetch(d + 64);
        }
        const V3F_C4B_T2F* v = &static_cast<const V3F_C4B_T2F_Quad*>(it.data)->tl;
        const float a = it.affine[0], b = it.affine[1], c = it.affine[2], d = it.affine[3], tx = it.affine[4],
                    ty = it.affine[5];
        for (int k = 0; k < 4; ++k) {
            const float x = v[k].vertices.x, y = v[k].vertices.y;
            out[k].vertices.x = a * x + c * y + tx;
            out[k].vertices.y = b * x + d * y + ty;
            // z, colour and texture coordinates lie together after x and y: one copy.
            static_assert(offsetof(V3F_C4B_T2F, colors) == 12 && offsetof(V3F_C4B_T2F, texCoords) == 16 &&
                              sizeof(V3F_C4B_T2F) == 24,
                          "z, colour and texture coordinates fill the vertex's last 16 bytes");
            std::memcpy(&out[k].vertices.z, &v[k].vertices.z, 16);
        }
        const auto q = (unsigned short)vc;
        idx[0] = q;
        idx[1] = idx[4] = (unsigned short)(q + 1);
        idx[2] = idx[3] = (unsigned short)(q + 2);
        idx[5] = (unsigned short)(q + 3);
        out += 4;
        idx += 6;
        vc += 4;
        ic += 6;
    }
    _batchQuads += unsigned(i - first);
    _batchVertCount = vc;
    _batchIndexCount = ic;
    if (i == first) {
        // No room: the general path grows the buffers, or draws the batch when it is full.
        drawItem(list, items[i]);
        ++i;
    }
    return i;
}

inline void Renderer::appendVertices(CommandList& list, const Item& it, const V3F_C4B_T2F* verts,
                                     size_t vcount, bool usesMV) {
    const size_t base = _batchVertCount;
    const size_t icount = it.kind == Item::Kind::QUADS ? size_t(it.count) * 6 : size_t(it.indexCount);
    // At most the batch limit, so room in the buffer means room in the batch.
    if (_batchVerts.size() < base + vcount)
        _batchVerts.resize(std::min(std::max(base + vcount, _batchVerts.size() * 2), kMaxBatchVertices));
    if (_batchIndices.size() < _batchIndexCount + icount)
        _batchIndices.resize(std::max(_batchIndexCount + icount, _batchIndices.size() * 2));

    V3F_C4B_T2F* out = _batchVerts.data() + base;
    if (usesMV) {
        std::copy(verts, verts + vcount, out);
    } else if (it.mvKind == MvKind::AFFINE) {
        // The terms the full product adds are zeros here, so the results are the same to the bit.
        const float a = it.affine[0], b = it.affine[1], c = it.affine[2], d = it.affine[3], tx = it.affine[4],
                    ty = it.affine[5];
        for (size_t i = 0; i < vcount; ++i) {
            const V3F_C4B_T2F& v = verts[i];
            out[i] = v;
            out[i].vertices.x = a * v.vertices.x + c * v.vertices.y + tx;
            out[i].vertices.y = b * v.vertices.x + d * v.vertices.y + ty;
        }
    } else {
        const Mat4& mv = list.mats[it.mv];
        for (size_t i = 0; i < vcount; ++i) {
            out[i] = verts[i];
            out[i].vertices = mv.transformPoint(verts[i].vertices);
        }
    }
    _batchVertCount += vcount;

    unsigned short* idx = _batchIndices.data() + _batchIndexCount;
    if (it.kind == Item::Kind::QUADS) {
        for (uint32_t q = 0; q < it.count; ++q, idx += 6) {
            auto b = (unsigned short)(base + size_t(q) * 4);
            idx[0] = b;
            idx[1] = idx[4] = (unsigned short)(b + 1);
            idx[2] = idx[3] = (unsigned short)(b + 2);
            idx[5] = (unsigned short)(b + 3);
        }
        _batchIndexCount += icount;
        _batchQuads += it.count;
    } else {
        const unsigned short* src = it.copied ? &list.indices[it.indexOffset] : it.indices;
        size_t n = 0;
        for (size_t i = 0; i < icount; ++i) {
            if (src[i] >= vcount) continue;  // a bad index would read past the command's vertices
            idx[n++] = (unsigned short)(base + src[i]);
        }
        _batchIndexCount += n;
    }
}

void Renderer::flush() {
    if (!_batchVertCount) {
        _batchIndexCount = 0;
        _batchQuads = 0;
        return;
    }
    _batchState->apply(_batchUsesMV ? _batchMV : Mat4::IDENTITY);
    gl::bindTexture2D(0, _batchTexture);
    gl::blendFunc(_batchBlend.src, _batchBlend.dst);

    // Client-side arrays: on llvmpipe a buffer upload per batch costs more than it saves.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    const V3F_C4B_T2F* v = _batchVerts.data();
    glVertexAttribPointer(gl::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride, &v->vertices);
    glVertexAttribPointer(gl::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &v->colors);
    glVertexAttribPointer(gl::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride, &v->texCoords);
    if (_batchIndexCount)
        glDrawElements(GL_TRIANGLES, GLsizei(_batchIndexCount), GL_UNSIGNED_SHORT, _batchIndices.data());

    ++_drawCalls;
    _drawnQuads += _batchQuads;
    _drawnVertices += unsigned(_batchVertCount);
    _batchVertCount = 0;
    _batchIndexCount = 0;
    _batchQuads = 0;
    safeRelease(_batchState);
}

}  // namespace eng

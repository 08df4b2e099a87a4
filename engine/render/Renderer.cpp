// The renderer: per-queue global-z ordering, quad batching into one draw call, custom and group commands.
#include "engine/render/Renderer.h"

#include <algorithm>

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
}  // namespace

struct Renderer::Item {
    enum class Kind { QUADS, TRIANGLES, CUSTOM, GROUP } kind = Kind::QUADS;
    float z = 0.f;
    Mat4 mv;
    Ref* owner = nullptr;

    // Quads and triangles.
    Texture2D* texture = nullptr;
    ProgramState* state = nullptr;
    BlendFunc blend;
    const V3F_C4B_T2F_Quad* quads = nullptr;
    int quadCount = 0;
    const V3F_C4B_T2F* verts = nullptr;
    int vertCount = 0;
    const unsigned short* indices = nullptr;
    int indexCount = 0;
    bool copied = false;  // the data lives in ownVerts / ownIndices
    std::vector<V3F_C4B_T2F> ownVerts;
    std::vector<unsigned short> ownIndices;

    std::function<void(const Mat4&)> func;

    int queueId = -1;
    std::function<void()> onBegin, onEnd;
};

struct Renderer::Queue {
    std::vector<Item> items;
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
    _batchVerts.clear();
    _batchIndices.clear();
    _batchQuads = 0;
    safeRelease(_batchState);
}

Renderer::Queue& Renderer::currentQueue() {
    int id = _groupStack.empty() ? 0 : _groupStack.back();
    return *_queues[size_t(id)];
}

void Renderer::addCommand(const QuadCommand& cmd) {
    if (!cmd.programState) {
        ENG_LOG("Renderer: quad command without a program state dropped");
        return;
    }
    Item it;
    it.z = cmd.globalZ;
    it.mv = cmd.modelView;
    it.texture = cmd.texture;
    it.state = cmd.programState;
    it.blend = cmd.blend;
    it.owner = cmd.owner;
    if (cmd.quads) {
        if (cmd.quadCount <= 0) return;
        it.kind = Item::Kind::QUADS;
        it.quadCount = cmd.quadCount;
        if (cmd.owner) {
            it.quads = cmd.quads;
        } else {
            it.copied = true;
            const V3F_C4B_T2F* v = &cmd.quads[0].tl;
            it.ownVerts.assign(v, v + size_t(cmd.quadCount) * 4);
        }
    } else {
        if (!cmd.vertices || cmd.vertexCount <= 0 || !cmd.indices || cmd.indexCount <= 0) return;
        it.kind = Item::Kind::TRIANGLES;
        it.vertCount = cmd.vertexCount;
        it.indexCount = cmd.indexCount;
        if (cmd.owner) {
            it.verts = cmd.vertices;
            it.indices = cmd.indices;
        } else {
            it.copied = true;
            it.ownVerts.assign(cmd.vertices, cmd.vertices + cmd.vertexCount);
            it.ownIndices.assign(cmd.indices, cmd.indices + cmd.indexCount);
        }
    }
    if (it.texture) it.texture->retain();
    it.state->retain();
    if (it.owner) it.owner->retain();
    currentQueue().items.push_back(std::move(it));
}

void Renderer::addCommand(const CustomCommand& cmd) {
    if (!cmd.func) return;
    Item it;
    it.kind = Item::Kind::CUSTOM;
    it.z = cmd.globalZ;
    it.mv = cmd.modelView;
    it.func = cmd.func;
    it.owner = cmd.owner;
    if (it.owner) it.owner->retain();
    currentQueue().items.push_back(std::move(it));
}

void Renderer::addCommand(const GroupCommand& cmd) {
    if (cmd.queueId <= 0 || size_t(cmd.queueId) >= _queuesInUse) {
        ENG_LOG("Renderer: group command with unknown queue %d dropped", cmd.queueId);
        return;
    }
    Item it;
    it.kind = Item::Kind::GROUP;
    it.z = cmd.globalZ;
    it.queueId = cmd.queueId;
    it.onBegin = cmd.onBegin;
    it.onEnd = cmd.onEnd;
    it.owner = cmd.owner;
    if (it.owner) it.owner->retain();
    Queue& q = *_queues[size_t(cmd.queueId)];
    q.hasHeader = true;
    q.header = cmd;
    q.parent = _groupStack.empty() ? 0 : _groupStack.back();
    currentQueue().items.push_back(std::move(it));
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
    for (size_t i = 0; i < _queuesInUse; ++i) n += _queues[i]->items.size();
    return n;
}

void Renderer::releaseItem(Item& it) {
    if (it.texture) it.texture->release();
    if (it.state) it.state->release();
    if (it.owner) it.owner->release();
    it.texture = nullptr;
    it.state = nullptr;
    it.owner = nullptr;
}

void Renderer::clearQueues() {
    for (size_t i = 0; i < _queues.size(); ++i) {
        for (auto& it : _queues[i]->items) releaseItem(it);
        _queues[i]->items.clear();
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

void Renderer::renderQueue(int queueId) {
    std::vector<Item> items;
    items.swap(_queues[size_t(queueId)]->items);

    std::vector<size_t> neg, zero, pos;
    for (size_t i = 0; i < items.size(); ++i) {
        float z = items[i].z;
        (z < 0 ? neg : z > 0 ? pos : zero).push_back(i);
    }
    auto byZ = [&items](size_t a, size_t b) { return items[a].z < items[b].z; };
    std::stable_sort(neg.begin(), neg.end(), byZ);
    std::stable_sort(pos.begin(), pos.end(), byZ);

    for (auto* band : {&neg, &zero, &pos})
        for (size_t i : *band) drawItem(items[i]);
    // Batches may still point at these items' data: draw them before the items go.
    flush();
    for (auto& it : items) releaseItem(it);
}

void Renderer::drawItem(Item& it) {
    switch (it.kind) {
        case Item::Kind::QUADS:
        case Item::Kind::TRIANGLES: appendToBatch(it); break;
        case Item::Kind::CUSTOM: {
            flush();
            auto* ms = MatrixStack::getInstance();
            ms->push(MatrixStackType::MODELVIEW);
            ms->load(MatrixStackType::MODELVIEW, it.mv);
            it.func(it.mv);
            ms->pop(MatrixStackType::MODELVIEW);
            break;
        }
        case Item::Kind::GROUP:
            flush();
            if (it.onBegin) it.onBegin();
            renderQueue(it.queueId);
            flush();
            if (it.onEnd) it.onEnd();
            break;
    }
}

void Renderer::appendToBatch(Item& it) {
    const V3F_C4B_T2F* verts;
    size_t vcount;
    if (it.kind == Item::Kind::QUADS) {
        verts = it.copied ? it.ownVerts.data() : &it.quads[0].tl;
        vcount = size_t(it.quadCount) * 4;
    } else {
        verts = it.copied ? it.ownVerts.data() : it.verts;
        vcount = size_t(it.vertCount);
    }
    if (vcount > kMaxBatchVertices) {
        ENG_LOG("Renderer: command of %zu vertices is over the %zu limit; dropped", vcount, kMaxBatchVertices);
        return;
    }
    GLuint tex = it.texture ? it.texture->getName() : 0;
    bool usesMV = it.state->getProgram()->usesModelView();
    if (!_batchVerts.empty()) {
        bool same = tex == _batchTexture && it.blend == _batchBlend &&
                    (_batchState == it.state || _batchState->equals(*it.state)) &&
                    (!usesMV || it.mv == _batchMV) && _batchVerts.size() + vcount <= kMaxBatchVertices;
        if (!same) flush();
    }
    if (_batchVerts.empty()) {
        _batchTexture = tex;
        safeAssign(_batchState, it.state);
        _batchBlend = it.blend;
        _batchMV = it.mv;
        _batchUsesMV = usesMV;
        // The items (and their textures) stay retained until their queue has been flushed.
    }

    size_t base = _batchVerts.size();
    if (!usesMV && !it.mv.isIdentity()) {
        _batchVerts.resize(base + vcount);
        for (size_t i = 0; i < vcount; ++i) {
            V3F_C4B_T2F v = verts[i];
            v.vertices = it.mv.transformPoint(v.vertices);
            _batchVerts[base + i] = v;
        }
    } else {
        _batchVerts.insert(_batchVerts.end(), verts, verts + vcount);
    }

    if (it.kind == Item::Kind::QUADS) {
        for (int q = 0; q < it.quadCount; ++q) {
            auto b = (unsigned short)(base + size_t(q) * 4);
            unsigned short idx[6] = {b, (unsigned short)(b + 1), (unsigned short)(b + 2), (unsigned short)(b + 2),
                                     (unsigned short)(b + 1), (unsigned short)(b + 3)};
            _batchIndices.insert(_batchIndices.end(), idx, idx + 6);
        }
        _batchQuads += unsigned(it.quadCount);
    } else {
        const unsigned short* idx = it.copied ? it.ownIndices.data() : it.indices;
        for (int i = 0; i < it.indexCount; ++i) {
            if (idx[i] >= vcount) continue;  // a bad index would read past the command's vertices
            _batchIndices.push_back((unsigned short)(base + idx[i]));
        }
    }
}

void Renderer::flush() {
    if (_batchVerts.empty()) {
        _batchIndices.clear();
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
    glDrawElements(GL_TRIANGLES, GLsizei(_batchIndices.size()), GL_UNSIGNED_SHORT, _batchIndices.data());

    ++_drawCalls;
    _drawnQuads += _batchQuads;
    _drawnVertices += unsigned(_batchVerts.size());
    _batchVerts.clear();
    _batchIndices.clear();
    _batchQuads = 0;
    safeRelease(_batchState);
}

}  // namespace eng

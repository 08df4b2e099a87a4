// The renderer: queues the visit's commands, orders them by global z, batches quads and issues GL.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Types.h"
#include "engine/render/RenderCommand.h"
#include "engine/render/Vertex.h"

namespace eng {

// GL thread only.
//
// Ordering per queue: global z < 0 stable-sorted, = 0 in queue order, > 0 stable-sorted. Adjacent quad
// commands with the same texture, equal program state (uniforms included) and blend go out as one draw call.
// For programs without a model-view uniform (the sprite and colour defaults) the vertices are transformed on
// the CPU by the command's model-view, so such commands merge whatever their model-views; commands of
// programs that read a model-view merge only when it is equal too.
class Renderer {
public:
    // The engine's renderer (the director draws through it).
    static Renderer* getInstance();
    static void destroyInstance();

    Renderer();
    ~Renderer();

    void addCommand(const QuadCommand& cmd);
    // The quad form of addCommand(QuadCommand) without building the record (the per-sprite path).
    void addQuads(float globalZ, Texture2D* texture, ProgramState* state, const BlendFunc& blend,
                  const V3F_C4B_T2F_Quad* quads, int count, const Mat4& modelView, Ref* owner = nullptr);
    void addCommand(const CustomCommand& cmd);
    void addCommand(const GroupCommand& cmd);

    // A fresh sub-queue for a group command; ids are recycled after a render with no group open.
    int createRenderQueue();
    // Commands added until the matching popGroup go to that queue.
    void pushGroup(int queueId);
    void popGroup();
    // createRenderQueue + addCommand(group) + pushGroup in one; returns the queue id. End with popGroup.
    int beginGroup(float globalZ, std::function<void()> onBegin = {}, std::function<void()> onEnd = {});

    // Issues and empties everything queued so far, groups included. Callable any time on the GL thread (also
    // inside a visit). Groups still open stay open: what is added to them later is drawn by the next render.
    void render();
    // Drops everything queued without drawing.
    void clearQueues();

    // Clears colour, depth and stencil of the bound framebuffer with the clear colour.
    void clear();
    void setClearColor(const Color4F& c) { _clearColor = c; }
    const Color4F& getClearColor() const { return _clearColor; }

    // Counters since the last reset (the director resets them at frame start).
    void resetStats() { _drawCalls = 0; _drawnQuads = 0; _drawnVertices = 0; }
    unsigned getDrawCalls() const { return _drawCalls; }
    unsigned getDrawnQuads() const { return _drawnQuads; }
    unsigned getDrawnVertices() const { return _drawnVertices; }
    // A raw draw made outside the queue (immediate paths) can be counted too.
    void addDrawnBatches(unsigned calls, unsigned vertices) { _drawCalls += calls; _drawnVertices += vertices; }

    size_t queuedCommandCount() const;
    bool isRendering() const { return _renderDepth > 0; }

    // Drops what the renderer holds between draws (before the context goes away).
    void releaseGLObjects();

private:
    struct Item;
    struct CommandList;
    struct Queue;
    Queue& currentQueue();
    void renderQueue(int queueId);
    void drawItem(CommandList& list, Item& item);
    void appendToBatch(CommandList& list, Item& item);
    void appendVertices(CommandList& list, const Item& item, const V3F_C4B_T2F* verts, size_t count,
                        bool usesMV);
    size_t appendSpriteRun(CommandList& list, size_t i);
    void flush();
    void releaseItem(Item& item);
    std::unique_ptr<CommandList> takeSpareList();

    std::vector<std::unique_ptr<Queue>> _queues;
    size_t _queuesInUse = 1;
    std::vector<int> _groupStack;
    // Lists swapped out of a queue while it renders, kept with their capacity for the next frames.
    std::vector<std::unique_ptr<CommandList>> _spareLists;

    // The batch being built; the buffers keep their size, the counts say what is in use.
    std::vector<V3F_C4B_T2F> _batchVerts;
    std::vector<unsigned short> _batchIndices;
    size_t _batchVertCount = 0;
    size_t _batchIndexCount = 0;
    GLuint _batchTexture = 0;
    const Texture2D* _batchTextureObj = nullptr;  // compared only, never followed
    ProgramState* _batchState = nullptr;
    BlendFunc _batchBlend;
    Mat4 _batchMV;
    bool _batchUsesMV = false;
    unsigned _batchQuads = 0;

    Color4F _clearColor{0, 0, 0, 1};
    unsigned _drawCalls = 0, _drawnQuads = 0, _drawnVertices = 0;
    int _renderDepth = 0;
};

}  // namespace eng

// The commands nodes queue during a visit: quads/triangles, custom callables and groups.
#pragma once

#include <functional>

#include "engine/base/Mat4.h"
#include "engine/base/Types.h"
#include "engine/render/Vertex.h"

namespace eng {

class Ref;
class Texture2D;
class ProgramState;

// Quads or indexed triangles with one texture, program state and blend. The renderer copies the command
// when it is queued and retains texture, program state and owner until the command is drawn or dropped.
//
// Vertices come from one of two places:
//  - owner set: the pointers are read at render time (the owner, retained, keeps them alive), so a sprite
//    queued twice draws twice with its latest quad and colours;
//  - owner null: the vertices and indices are copied when queued.
struct QuadCommand {
    float globalZ = 0.f;
    Texture2D* texture = nullptr;        // null draws with texture name 0
    ProgramState* programState = nullptr;  // required
    BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED;
    Mat4 modelView;                      // captured when queued
    Ref* owner = nullptr;

    // Quads (triangle pairs tl-bl-tr, tr-bl-br) ...
    const V3F_C4B_T2F_Quad* quads = nullptr;
    int quadCount = 0;
    // ... or triangles: used when quads is null.
    const V3F_C4B_T2F* vertices = nullptr;
    int vertexCount = 0;
    const unsigned short* indices = nullptr;
    int indexCount = 0;

    // Convenience set-ups for the two forms.
    void initQuads(float z, Texture2D* tex, ProgramState* state, const BlendFunc& bf,
                   const V3F_C4B_T2F_Quad* q, int count, const Mat4& mv, Ref* ownerRef = nullptr) {
        globalZ = z; texture = tex; programState = state; blend = bf; quads = q; quadCount = count;
        modelView = mv; owner = ownerRef; vertices = nullptr; vertexCount = 0; indices = nullptr; indexCount = 0;
    }
    void initTriangles(float z, Texture2D* tex, ProgramState* state, const BlendFunc& bf,
                       const V3F_C4B_T2F* v, int vcount, const unsigned short* idx, int icount, const Mat4& mv,
                       Ref* ownerRef = nullptr) {
        globalZ = z; texture = tex; programState = state; blend = bf; quads = nullptr; quadCount = 0;
        vertices = v; vertexCount = vcount; indices = idx; indexCount = icount; modelView = mv; owner = ownerRef;
    }
};

// A callable run at render time, after everything queued before it has reached GL. The model-view given is
// the one captured when queued; it is also loaded on the matrix stack while the callable runs.
struct CustomCommand {
    float globalZ = 0.f;
    Mat4 modelView;
    std::function<void(const Mat4& modelView)> func;
    Ref* owner = nullptr;  // retained while queued, optional

    void init(float z, const Mat4& mv, std::function<void(const Mat4&)> f, Ref* ownerRef = nullptr) {
        globalZ = z; modelView = mv; func = std::move(f); owner = ownerRef;
    }
};

// A sub-queue rendered in place at its global z. onBegin runs before its commands and onEnd after them, each
// with everything before flushed (a render-texture pass binds its framebuffer, viewport and projection in
// onBegin and restores them in onEnd).
struct GroupCommand {
    float globalZ = 0.f;
    int queueId = -1;  // from Renderer::createRenderQueue
    std::function<void()> onBegin;
    std::function<void()> onEnd;
    Ref* owner = nullptr;  // retained while queued, optional
};

}  // namespace eng

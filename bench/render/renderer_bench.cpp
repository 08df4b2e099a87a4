// Renderer throughput: N quads from one texture (one batch) against N quads cycling through 10 textures.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <memory>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "host/gl/EglContext.h"

namespace {

// The renderer is measured on its own, with no scene or director: quadsFrame builds textures,
// quads and matrices up front, and each timed pass turns them into commands, renders and waits for
// the GPU. The two benchmarks pass one or ten textures, and the quad count comes from the
// benchmark's argument. The projection set up by context() is shared by every run.
constexpr int kW = 1024, kH = 768;

host::EglContext* context() {
    // Created once and never freed; a failed first attempt stays null for later runs. The
    // projection matches the viewport, so one unit is one pixel.
    static host::EglContext* ctx = [] {
        auto c = host::EglContext::create(kW, kH);
        if (!c || !c->makeCurrent()) return static_cast<host::EglContext*>(nullptr);
        glViewport(0, 0, kW, kH);
        eng::MatrixStack::getInstance()->load(eng::MatrixStackType::PROJECTION,
                                              eng::Mat4::createOrthographicOffCenter(0, kW, 0, kH, -1, 1));
        return c.release();
    }();
    return ctx;
}

void quadsFrame(benchmark::State& state, int textureCount) {
    if (!context()) {
        state.SkipWithError("no EGL context");
        return;
    }
    const int n = int(state.range(0));
    eng::AutoreleasePool pool;
    std::vector<eng::Texture2D*> textures;
    for (int i = 0; i < textureCount; ++i) {
        unsigned char px[16 * 16 * 4];
        // Adding i * 31 gives each texture a pattern of its own.
        for (size_t k = 0; k < sizeof px; ++k) px[k] = (unsigned char)(k * 7 + i * 31);
        auto* t = new eng::Texture2D();
        t->initWithData(px, sizeof px, eng::Texture2D::PixelFormat::RGBA8888, 16, 16);
        textures.push_back(t);
    }
    eng::ProgramState* ps = eng::ProgramState::getOrCreateWithName(eng::programs::POS_TEX_COLOR_NOMVP);
    // Commands are given pointers into this vector. It gets its full size here and is not resized
    // later, so they stay valid through render().
    std::vector<eng::V3F_C4B_T2F_Quad> quads(static_cast<size_t>(n));
    std::vector<eng::Mat4> mvs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& q = quads[size_t(i)];
        eng::Color4B c(255, 255, 255, 255);
        q.tl = {eng::Vec3(0, 16, 0), c, eng::Tex2F(0, 0)};
        q.bl = {eng::Vec3(0, 0, 0), c, eng::Tex2F(0, 1)};
        q.tr = {eng::Vec3(16, 16, 0), c, eng::Tex2F(1, 0)};
        q.br = {eng::Vec3(16, 0, 0), c, eng::Tex2F(1, 1)};
        // Taking the remainder by the size less 16 keeps the whole quad on screen. Quad 30 goes to
        // (102, 86), as 1110 % 1008 and 1590 % 752.
        mvs[size_t(i)] = eng::Mat4::createTranslation(float((i * 37) % (kW - 16)), float((i * 53) % (kH - 16)), 0);
    }
    eng::Renderer* r = eng::Renderer::getInstance();
    for (auto _ : state) {
        r->resetStats();
        r->clear();
        for (int i = 0; i < n; ++i) {
            eng::QuadCommand cmd;
            // With ten textures, neighbouring quads never share one, so no two in a row can join a
            // batch.
            cmd.initQuads(0, textures[size_t(i % textureCount)], ps, eng::BlendFunc::ALPHA_PREMULTIPLIED,
                          &quads[size_t(i)], 1, mvs[size_t(i)]);
            r->addCommand(cmd);
        }
        r->render();
        glFinish();  // count the GPU work (llvmpipe) in the frame
    }
    // These are the last frame's figures, since every pass resets the counters first.
    state.counters["draw_calls"] = double(r->getDrawCalls());
    state.counters["quads"] = double(r->getDrawnQuads());
    for (auto* t : textures) t->release();
}

void BM_QuadsOneTexture(benchmark::State& state) { quadsFrame(state, 1); }
void BM_QuadsTenTextures(benchmark::State& state) { quadsFrame(state, 10); }

BENCHMARK(BM_QuadsOneTexture)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadsTenTextures)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// One frame (visit + render) of 1,000 sprites: from one atlas against from 10 textures; draw calls per frame.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <vector>

#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "bench/support/Textures.h"
#include "host/gl/EglContext.h"

namespace {

// Both benchmarks call spritesFrame, which times the drawing of 1,000 rotated sprites and differs
// only in how many textures they use. ready() sets up the context, view and director once for the
// whole process. The timed loop then bypasses the director: it visits the scene into the renderer
// and renders directly, so no actions or scheduling are counted.
constexpr int kW = 1363, kH = 768;

bool ready() {
    // The static result is computed on the first call only, so a failure is remembered too and
    // later runs skip at once. On success the context is released to the view.
    static bool ok = [] {
        auto c = host::EglContext::create(kW, kH);
        if (!c || !c->makeCurrent()) return false;
        eng::View* v = eng::View::createWithContext(c.release(), true);
        v->setDesignResolutionSize(float(kW), float(kH), eng::ResolutionPolicy::NO_BORDER);
        eng::Director::getInstance()->setOpenGLView(v);
        return true;
    }();
    return ok;
}

using benchsupport::makeTexture;

// textures == 1: every sprite a different 32 x 32 cell of one 256 x 256 atlas; else sprites cycle through
// that many textures, so neighbours never share one.
void spritesFrame(benchmark::State& state, int textures) {
    if (!ready()) {
        state.SkipWithError("no EGL context");
        return;
    }
    const int n = 1000;
    // The pool is declared first and so drained last, after the scene's own reference has been
    // released at the end.
    eng::AutoreleasePool pool;
    std::vector<eng::Texture2D*> tex;
    for (int i = 0; i < textures; ++i)
        tex.push_back(makeTexture(textures == 1 ? 256 : 32, textures == 1 ? 256 : 32, i));
    eng::Scene* scene = eng::Scene::create();
    scene->retain();
    // Atlas cells run along rows of eight: sprite 10 takes the cell at (64, 32), and after 64
    // cells sprite 64 is back at (0, 0).
    for (int i = 0; i < n; ++i) {
        eng::Sprite* s = textures == 1
                             ? eng::Sprite::createWithTexture(
                                   tex[0], eng::Rect(float(i % 8 * 32), float(i / 8 % 8 * 32), 32, 32))
                             : eng::Sprite::createWithTexture(tex[size_t(i % textures)]);
        s->setPosition(float((i * 37) % kW), float((i * 53) % kH));
        s->setRotation(float(i % 360));
        scene->addChild(s);
    }
    eng::Renderer* r = eng::Renderer::getInstance();
    unsigned calls = 0;
    for (auto _ : state) {
        // Clearing the counters each pass makes the reported draw calls those of one frame, not a
        // running total.
        r->resetStats();
        r->clear();
        scene->visit(r, eng::Mat4::IDENTITY, 0);
        r->render();
        glFinish();
        calls = r->getDrawCalls();
    }
    // The Time column is milliseconds per frame.
    state.counters["draw_calls"] = calls;
    scene->release();
}

void BM_Sprites1000_OneAtlas(benchmark::State& s) {
    spritesFrame(s, 1);
}
void BM_Sprites1000_TenTextures(benchmark::State& s) {
    spritesFrame(s, 10);
}
BENCHMARK(BM_Sprites1000_OneAtlas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sprites1000_TenTextures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Draw calls against texture changes in draw order (the test pattern over the running game, a mixed frame),
// and the engine's CPU cost per static and per moving sprite against a plain loop's floor.
//
// The program defines glDrawElements and glDrawArrays itself: every draw is counted with the texture bound at
// the time, then passed on to GL, or skipped while stubbed (the CPU figures leave llvmpipe's rasterising
// out). Ratios: draws / texture runs (consecutive draws with one texture are one run), engine ns per sprite
// / floor ns per sprite from the same run (medians of --benchmark_repetitions).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/DrawNode.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/Vertex.h"
#include "bench/support/DrawCounter.h"
#include "bench/support/Textures.h"
#include "host/Runner.h"

using benchsupport::g_counter;
using benchsupport::reportDraws;

namespace {

constexpr int kW = 1363, kH = 768;

// The game started as `cradle --headless --test-pattern` starts it; its context serves every benchmark.
host::Runner* runner() {
    static host::Runner* r = [] {
        const char* argv[] = {"cradle", "--headless", "--test-pattern", "--quiet"};
        host::RunnerOptions options;
        std::string message;
        if (!host::parseRunnerArgs(4, argv, options, message)) return static_cast<host::Runner*>(nullptr);
        auto* run = new host::Runner(options);
        if (!run->start() || !run->drawing()) return static_cast<host::Runner*>(nullptr);
        run->frame();
        return run;
    }();
    return r;
}

void report(benchmark::State& state) {
    reportDraws(state);
    state.counters["calls_per_run"] = g_counter.runs ? double(g_counter.draws) / g_counter.runs : 0;
}

void BM_TestPatternFrame(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run) {
        state.SkipWithError("no game or no GL context");
        return;
    }
    g_counter.stub = false;
    for (auto _ : state) {
        g_counter.reset();
        run->frame();
    }
    report(state);
}
BENCHMARK(BM_TestPatternFrame)->Unit(benchmark::kMicrosecond);

using benchsupport::makeTexture;

// 200 nodes in groups of five: two atlas sprites, a label, a colour layer and a draw node, each placed,
// some rotated or scaled, so every command has a model-view of its own.
void BM_MixedFrame200(benchmark::State& state) {
    if (!runner()) {
        state.SkipWithError("no game or no GL context");
        return;
    }
    eng::AutoreleasePool pool;
    eng::Texture2D* atlas = makeTexture(256, 256, 1);
    eng::Scene* scene = eng::Scene::create();
    scene->retain();
    for (int g = 0; g < 40; ++g) {
        float x = float((g * 97) % (kW - 120)), y = float((g * 61) % (kH - 80));
        for (int k = 0; k < 2; ++k) {
            eng::Sprite* s =
                eng::Sprite::createWithTexture(atlas, eng::Rect(float((g + k) % 8 * 32), 0, 32, 32));
            s->setPosition(x + 20 + 34 * k, y + 20);
            s->setRotation(float(g * 13 % 90));
            scene->addChild(s);
        }
        eng::Label* l = eng::Label::createWithSystemFont("Ab" + std::to_string(g), "Consolas", 18);
        l->setPosition(x + 40, y + 60);
        scene->addChild(l);
        eng::ColorLayer* c = eng::ColorLayer::create(eng::Color4B(200, uint8_t(g * 5), 40, 200), 40, 24);
        c->setPosition(x + 80, y);
        c->setRotation(float(g % 3 * 15));
        c->setScale(1.f + float(g % 4) * 0.25f);
        scene->addChild(c);
        eng::DrawNode* d = eng::DrawNode::create();
        d->drawSolidRect(eng::Vec2(0, 0), eng::Vec2(20, 20), eng::Color4F(0.2f, 0.8f, 0.3f, 1.f));
        d->drawTriangle(eng::Vec2(0, 24), eng::Vec2(20, 24), eng::Vec2(10, 40),
                        eng::Color4F(0.9f, 0.9f, 0.1f, 1.f));
        d->setPosition(x + 100, y + 30);
        d->setRotation(float(g * 7 % 45));
        scene->addChild(d);
    }
    eng::Renderer* r = eng::Director::getInstance()->getRenderer();
    g_counter.stub = false;
    for (auto _ : state) {
        g_counter.reset();
        scene->visit(r, eng::Mat4::IDENTITY, 0);
        r->render();
        glFinish();
    }
    report(state);
    scene->release();
}
BENCHMARK(BM_MixedFrame200)->Unit(benchmark::kMicrosecond);

constexpr int kSprites = 1000;

// The floor: four vertices of each sprite transformed by an affine matrix into an array, colour and
// texture coordinates copied, as a batch would take them.
struct Floor {
    std::vector<eng::V3F_C4B_T2F_Quad> quads;
    std::vector<eng::AffineTransform> xf;
    std::vector<eng::V3F_C4B_T2F> out;
    explicit Floor(int n) : quads(size_t(n)), xf(size_t(n)), out(size_t(n) * 4) {
        for (int i = 0; i < n; ++i) {
            eng::Color4B c(255, 255, 255, 255);
            quads[size_t(i)] = {{eng::Vec3(0, 32, 0), c, eng::Tex2F(0, 0)},
                                {eng::Vec3(0, 0, 0), c, eng::Tex2F(0, 1)},
                                {eng::Vec3(32, 32, 0), c, eng::Tex2F(1, 0)},
                                {eng::Vec3(32, 0, 0), c, eng::Tex2F(1, 1)}};
            float a = float(i % 360) * 0.0174533f;
            xf[size_t(i)] = {std::cos(a), -std::sin(a),       std::sin(a),
                             std::cos(a), float(i * 37 % kW), float(i * 53 % kH)};
        }
    }
    void run() {
        eng::V3F_C4B_T2F* o = out.data();
        for (size_t i = 0; i < quads.size(); ++i) {
            const eng::AffineTransform& t = xf[i];
            const eng::V3F_C4B_T2F* v = &quads[i].tl;
            for (int k = 0; k < 4; ++k, ++o) {
                *o = v[k];
                o->vertices.x = t.a * v[k].vertices.x + t.c * v[k].vertices.y + t.tx;
                o->vertices.y = t.b * v[k].vertices.x + t.d * v[k].vertices.y + t.ty;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
};

void BM_FloorAffineLoop(benchmark::State& state) {
    Floor floor(kSprites);
    for (auto _ : state) floor.run();
    state.counters["ns_per_sprite"] = benchmark::Counter(
        double(kSprites), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FloorAffineLoop);

double nsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// One frame (visit + render, draws stubbed) of 1,000 rotated sprites from one atlas; moving: every sprite
// changes position each frame. Each iteration times a few floor loops and a few frames back to back, so
// both see the same machine; the Time column is the whole iteration.
void spritesFrame(benchmark::State& state, bool moving) {
    if (!runner()) {
        state.SkipWithError("no game or no GL context");
        return;
    }
    eng::AutoreleasePool pool;
    eng::Texture2D* atlas = makeTexture(256, 256, 2);
    eng::Scene* scene = eng::Scene::create();
    scene->retain();
    std::vector<eng::Sprite*> sprites;
    for (int i = 0; i < kSprites; ++i) {
        eng::Sprite* s = eng::Sprite::createWithTexture(
            atlas, eng::Rect(float(i % 8 * 32), float(i / 8 % 8 * 32), 32, 32));
        s->setPosition(float((i * 37) % kW), float((i * 53) % kH));
        s->setRotation(float(i % 360));
        scene->addChild(s);
        sprites.push_back(s);
    }
    Floor floor(kSprites);
    eng::Renderer* r = eng::Director::getInstance()->getRenderer();
    g_counter.stub = true;
    int frame = 0;
    double engineNs = 0, floorNs = 0;
    constexpr int kRounds = 4;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kRounds; ++k) floor.run();
        floorNs += nsSince(t0);
        t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kRounds; ++k) {
            g_counter.reset();
            if (moving) {
                float dx = (++frame & 1) ? 1.f : -1.f;
                for (eng::Sprite* s : sprites) s->setPositionX(s->getPositionX() + dx);
            }
            scene->visit(r, eng::Mat4::IDENTITY, 0);
            r->render();
        }
        engineNs += nsSince(t0);
    }
    g_counter.stub = false;
    const double per = double(state.iterations()) * kRounds * kSprites;
    state.counters["engine_ns_per_sprite"] = engineNs / per;
    state.counters["floor_ns_per_sprite"] = floorNs / per;
    state.counters["engine_over_floor"] = floorNs > 0 ? engineNs / floorNs : 0;
    report(state);
    scene->release();
}
void BM_StaticSprites1000(benchmark::State& s) {
    spritesFrame(s, false);
}
void BM_MovingSprites1000(benchmark::State& s) {
    spritesFrame(s, true);
}
BENCHMARK(BM_StaticSprites1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovingSprites1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

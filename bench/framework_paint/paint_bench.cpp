// The canvas: a queued stroke of 1,000 stamps, a smoothed touch stroke with its redraw, undo snapshots of a
// 1024 x 768 picture; and a capture of the running scene at 2160 x 1080 saved as JPG and PNG.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/Touch.h"
#include "engine/nodes/ColorLayer.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Clock.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "framework/paint/QDCanvas.h"
#include "framework/paint/QDPen.h"
#include "framework/platform/QDUtils.h"
#include "host/gl/EglContext.h"

namespace {

// The canvas benchmarks also ask for a context of this size, so the picture and the surface match.
// The capture benchmarks ask for 2160 x 1080 instead.
constexpr int kCanvasW = 1024, kCanvasH = 768;

// Keeps one context and reuses it while the size stays the same; another size replaces it. The
// size is stored only after success, and a failure clears the pointer, so the next call tries
// again. The static keeps ownership: the returned pointer is good only until a call with a
// different size.
host::EglContext* context(int w, int h) {
    static std::unique_ptr<host::EglContext> ctx;
    static int cw = 0, ch = 0;
    if (!ctx || cw != w || ch != h) {
        ctx = host::EglContext::create(w, h);
        if (!ctx || !ctx->makeCurrent()) {
            ctx.reset();
            return nullptr;
        }
        cw = w;
        ch = h;
    }
    return ctx.get();
}

// Returns false before touching the director if there is no context. Otherwise the director starts
// from a reset state with a new view, so scenes of an earlier benchmark do not carry over.
bool startDirector(int w, int h) {
    host::EglContext* ctx = context(w, h);
    if (!ctx) return false;
    eng::Clock::setVirtual(true);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::View* view = eng::View::createWithContext(ctx, false);
    view->setDesignResolutionSize(1363, 768, eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(view);
    d->reset();
    return true;
}

// A 16 x 16 soft stamp.
eng::Texture2D* stampTexture() {
    std::vector<unsigned char> px(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Measured from (8, 8), with a strict limit of 7: pixel (8, 2) gives 36 and is opaque,
            // (8, 1) gives 49 and is clear.
            int dx = x - 8, dy = y - 8;
            unsigned char a = dx * dx + dy * dy < 49 ? 255 : 0;
            unsigned char* p = &px[(y * 16 + x) * 4];
            // All four channels take the same value, giving opaque white or fully clear pixels,
            // which is valid premultiplied alpha.
            p[0] = p[1] = p[2] = p[3] = a;
        }
    // Not autoreleased: the caller owns this reference and must release it.
    auto* t = new eng::Texture2D();
    t->initWithData(px.data(), px.size(), eng::Texture2D::PixelFormat::RGBA8888, 16, 16);
    return t;
}

// A pen over the stamp texture (the file name is only remembered).
class BenchPen : public QDPen {
public:
    static BenchPen* create(eng::Texture2D* t) {
        auto* p = new BenchPen();
        // The qualified call runs the node's own init and bypasses any override, since the stamp
        // comes from a texture here and not from a file. The pen is autoreleased, so the caller
        // holds no reference of its own.
        p->eng::Node::init();
        QDPenSprite* s = QDPenSprite::createWithTexture(t);
        s->retain();
        p->_stamps.push_back(s);
        p->autorelease();
        return p;
    }
};

// Set-up and teardown for one canvas benchmark. ok becomes true last, so callers must test it
// before using canvas. The destructor also runs after a failed start, hence its null checks; it
// releases the canvas before the stamp its pen draws with.
struct CanvasScene {
    eng::Texture2D* stamp = nullptr;
    QDCanvas* canvas = nullptr;
    bool ok = false;
    CanvasScene() {
        if (!startDirector(kCanvasW, kCanvasH)) return;
        stamp = stampTexture();
        canvas = QDCanvas::create(kCanvasW, kCanvasH);
        canvas->retain();
        canvas->setPen(BenchPen::create(stamp));
        canvas->clear(1, 1, 1, 1);
        ok = true;
    }
    ~CanvasScene() {
        if (canvas) canvas->release();
        if (stamp) stamp->release();
        eng::Director::getInstance()->reset();
    }
};

void BM_CanvasStroke1000StampsQueued(benchmark::State& state) {
    CanvasScene s;
    if (!s.ok) return state.SkipWithError("no EGL context");
    // A static setting, so it outlives this canvas and stays on for benchmarks that run later in
    // the process.
    QDCanvas::setUseRenderQueueMode(true);
    for (auto _ : state) {
        s.canvas->beginContinuousLine(false);
        s.canvas->beginDraw();
        s.canvas->drawLine(eng::Vec2(10, 300), eng::Vec2(1009, 300));  // step 1: 1,000 stamps
        s.canvas->endDraw();
        s.canvas->endContinuousLine(false);
        // GL calls may return before the drawing is done; waiting here puts the GPU's work inside
        // the measured time.
        glFinish();
    }
    state.counters["stamp_sprites"] = double(s.canvas->getPen()->getStampSprites().size());
}
BENCHMARK(BM_CanvasStroke1000StampsQueued)->Unit(benchmark::kMillisecond);

// A touch stroke of 100 moves 10 apart (about 1,000 stamps), smoothed and redrawn when the finger lifts.
void BM_CanvasSmoothStroke(benchmark::State& state) {
    CanvasScene s;
    if (!s.ok) return state.SkipWithError("no EGL context");
    QDCanvas::setUseRenderQueueMode(true);
    s.canvas->setTouchDrawEnabled(false, false, true);
    eng::Touch t;
    for (auto _ : state) {
        // A fresh touch per stroke, so no start or previous point is carried over from the last
        // one.
        t = eng::Touch();
        t.setTouchInfo(1, eng::Vec2(10, 300), eng::Vec2());
        s.canvas->doTouchBegan(&t);
        for (int i = 1; i <= 100; ++i) {
            // A zigzag between y = 300 and 400 that turns every ten moves: i = 9 gives (100, 390),
            // i = 10 gives (110, 400), i = 15 gives (160, 350) and i = 20 is back at 300. The
            // corners give the smoothing something to round, and the last point, (1010, 300), is
            // still on the canvas.
            eng::Vec2 p(10.f + 10 * i,
                        300.f + ((i / 10) % 2 ? 100.f : 0.f) + (i % 10) * ((i / 10) % 2 ? -10.f : 10.f));
            t.setTouchInfo(1, p, eng::Vec2());
            s.canvas->doTouchMoved(&t);
        }
        s.canvas->doTouchEnded(&t);
        glFinish();
    }
    state.counters["key_points"] = double(s.canvas->getTouchDrawSmoothPoints().size());
}
BENCHMARK(BM_CanvasSmoothStroke)->Unit(benchmark::kMillisecond);

void BM_CanvasPushUndo(benchmark::State& state) {
    CanvasScene s;
    if (!s.ok) return state.SkipWithError("no EGL context");
    s.canvas->setEnableUndo(true, 10);
    // The first ten pushes only fill the history, so a short run averages them with the later
    // ones.
    for (auto _ : state) s.canvas->pushUndo();  // past 10 each push drops the oldest
}
BENCHMARK(BM_CanvasPushUndo)->Unit(benchmark::kMillisecond);

void BM_CanvasUndo(benchmark::State& state) {
    CanvasScene s;
    if (!s.ok) return state.SkipWithError("no EGL context");
    s.canvas->setEnableUndo(true, 10);
    for (auto _ : state) {
        // The push is not timed; it gives each measured undo a snapshot to restore.
        state.PauseTiming();
        s.canvas->pushUndo();
        state.ResumeTiming();
        s.canvas->undo();
        glFinish();
    }
}
BENCHMARK(BM_CanvasUndo)->Unit(benchmark::kMillisecond);

// The running scene (a backdrop and 200 sprites) captured in device pixels and saved.
void captureAndSave(benchmark::State& state, bool jpg) {
    if (!startDirector(2160, 1080)) return state.SkipWithError("no EGL context");
    eng::Texture2D* stamp = stampTexture();
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(eng::ColorLayer::create(eng::Color4B(90, 160, 220, 255)));
    for (int i = 0; i < 200; ++i) {
        eng::Sprite* sp = eng::Sprite::createWithTexture(stamp);
        // The factors share no divisor with 1363 and 768, so the sprites spread without repeating:
        // i = 37 wraps to x = 1369 - 1363 = 6. Scaled by 4, each covers 64 x 64 points.
        sp->setPosition(float((i * 37) % 1363), float((i * 53) % 768));
        sp->setScale(4);
        scene->addChild(sp);
    }
    eng::Director* d = eng::Director::getInstance();
    d->runWithScene(scene);
    d->mainLoop();
    // The process id keeps runs at the same time from writing to one file.
    std::string path =
        std::string("/tmp/cradle_bench_capture_") + std::to_string(::getpid()) + (jpg ? ".jpg" : ".png");
    bool ok = true;
    for (auto _ : state) {
        // ok stands last, so capture and save still run after an earlier failure, while one
        // failure keeps it false. A null capture skips the save.
        ok = QDUtils::captureScreen(scene, true) != nullptr &&
             QDUtils::saveLastScreenShot(path.c_str(), jpg, true) && ok;
    }
    // No return here, because the clean-up below must still run.
    if (!ok) state.SkipWithError("capture or save failed");
    // The size is read before the screenshot is released.
    if (eng::Image* img = QDUtils::getLastScreenShotImage()) {
        state.counters["width"] = img->getWidth();
        state.counters["height"] = img->getHeight();
    }
    QDUtils::releaseLastScreenShot();
    std::remove(path.c_str());
    d->reset();
    // Gives up the reference from stampTexture, after the reset has ended the scene whose sprites
    // use it.
    stamp->release();
}
void BM_CaptureSceneSaveJpg(benchmark::State& state) {
    captureAndSave(state, true);
}
void BM_CaptureSceneSavePng(benchmark::State& state) {
    captureAndSave(state, false);
}
BENCHMARK(BM_CaptureSceneSaveJpg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSceneSavePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

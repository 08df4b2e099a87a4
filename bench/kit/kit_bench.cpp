// The photo layer's snapShow of a running scene (capture of the visible area in device pixels, layout, first
// frame) on two frame sizes; one frame of a modal dialog's show animation over 500 framework nodes.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <map>
#include <memory>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture2D.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "host/gl/EglContext.h"
#include "kit/widgets/YKModalDialog.h"
#include "kit/widgets/YKSnapshotLayer.h"

namespace {

// Two benchmarks step the engine's director by hand and time the snapshot layer and the modal
// dialog. A run takes a current GL context from context(), passes it to start(), which resets the
// shared director and gives it a new view, then builds a scene and steps it with frame(). Engine
// time is virtual: it moves 1/60 s per frame, however long the drawing takes. A completed run
// resets the director again, because that object outlives the benchmark function.
constexpr int kDesignW = 1363, kDesignH = 768;

// Contexts are kept by width alone until the program ends, so repeated runs at one size share one,
// and two sizes must differ in width to get their own. A failed create leaves a null entry, which
// the next call tries again.
host::EglContext* context(int w, int h) {
    static std::map<int, std::unique_ptr<host::EglContext>> contexts;
    auto& c = contexts[w];
    if (!c) c = host::EglContext::create(w, h);
    if (!c || !c->makeCurrent()) return nullptr;
    return c.get();
}

eng::Director* start(host::EglContext* ctx) {
    eng::LogCapture::setEchoToStderr(false);
    eng::Clock::setVirtual(true);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::View* view = eng::View::createWithContext(ctx, false);
    view->setDesignResolutionSize(kDesignW, kDesignH, eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(view);
    d->reset();
    eng::FileUtils::getInstance()->setAssetRoot(CRADLE_ASSET_DIR);
    return d;
}

// glFinish waits for the GPU, so a timed frame includes its drawing and not just the issuing of
// commands.
void frame(eng::Director* d) {
    eng::Clock::advance(1.0 / 60);
    d->mainLoop();
    glFinish();
}

// Arguments: frame width and height.
void BM_SnapShow(benchmark::State& state) {
    host::EglContext* ctx = context(int(state.range(0)), int(state.range(1)));
    if (!ctx) {
        state.SkipWithError("no EGL context");
        return;
    }
    eng::Director* d = start(ctx);
    eng::Scene* scene = eng::Scene::create();
    if (QDLayerJson* layout = QDLayerJson::create("samples/json/sample_new.json")) scene->addChild(layout);
    YKSnapshotLayer* layer = YKSnapshotLayer::create(nullptr);
    if (!layer) {
        state.SkipWithError("no snapshot layer");
        return;
    }
    for (const char* f :
         {"button/snapshot/email.png", "button/snapshot/facebook.png", "button/snapshot/photos.png"})
        layer->addButton(f, 1);
    layer->addButton("button/snapshot/close.png", 3104);
    scene->addChild(layer, 9000);
    d->runWithScene(scene);
    frame(d);
    for (auto _ : state) {
        layer->snapShow(scene, false, true);
        frame(d);
        // Hiding stays outside the timing, and the next pass again shows a hidden layer.
        state.PauseTiming();
        layer->hide(false);
        state.ResumeTiming();
    }
    // The size has to be read before the screenshot is released below.
    eng::Texture2D* t = QDUtils::getLastScreenShotTexture();
    state.counters["capture_px"] = t ? double(t->getPixelsWide()) * t->getPixelsHigh() : 0;
    QDUtils::releaseLastScreenShot();
    d->reset();
}
// The second frame doubles both sides of the first: 1,046,784 pixels against 4,187,136.
BENCHMARK(BM_SnapShow)->Args({1363, 768})->Args({2726, 1536})->Unit(benchmark::kMillisecond);

void BM_DialogShowFrame(benchmark::State& state) {
    host::EglContext* ctx = context(kDesignW, kDesignH);
    if (!ctx) {
        state.SkipWithError("no EGL context");
        return;
    }
    eng::Director* d = start(ctx);
    unsigned char px[32 * 32 * 4];
    for (size_t k = 0; k < sizeof px; ++k) px[k] = (unsigned char)(k * 13);
    auto* texture = new eng::Texture2D();
    texture->initWithData(px, sizeof px, eng::Texture2D::PixelFormat::RGBA8888, 32, 32);

    eng::Scene* scene = eng::Scene::create();
    QDLayer* content = QDLayer::create();
    content->setContentSize(eng::Size(800, 500));
    content->setPosition(280, 134);
    // With the content layer itself, 499 sprites make 500 nodes. The two strides scatter them over
    // 800 x 500: sprite 22 lands at (14, 166).
    for (int i = 0; i < 499; ++i) {
        QDSprite* s = QDSprite::createWithTexture(texture, "bench.png");
        s->setPosition(float((i * 37) % 800), float((i * 53) % 500));
        content->addChild(s);
    }
    YKModalDialog* dialog = YKModalDialog::create(content, false);
    scene->addChild(dialog);
    d->runWithScene(scene);
    frame(d);
    for (auto _ : state) {
        // A show that has ended, or is not running, is started afresh from a hidden dialog with no
        // actions left, so the timed frames keep falling inside the animation.
        if (!dialog->isShowing() || dialog->isShown()) {
            state.PauseTiming();
            dialog->stopAllActions();
            content->stopAllActions();
            dialog->setVisible(false);
            dialog->show(1);
            state.ResumeTiming();
        }
        frame(d);
    }
    d->reset();
    // This gives up the reference from new, after the reset and so after the last frame that draws
    // with the texture.
    texture->release();
}
BENCHMARK(BM_DialogShowFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

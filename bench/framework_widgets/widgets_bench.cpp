// One director frame of 1,000 QDSprites, with the pressed effect applied to 100 of them in that frame.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <vector>

#include "bench/support/BenchDirector.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"

namespace {

// Times whole director frames over a layer of 1,000 clickable sprites that share one texture,
// while a tenth of them switch their pressed effect. The scene is built and drawn once before the
// loop; each iteration then flips the effect, moves the clock by a sixtieth of a second, runs the
// main loop and waits for GL to finish.
void BM_SpritesFramePressed(benchmark::State& state) {
    if (!benchsupport::glContext()) {
        state.SkipWithError("no EGL context");
        return;
    }
    benchsupport::startDirector();
    eng::Director* d = eng::Director::getInstance();

    unsigned char px[32 * 32 * 4];
    for (size_t k = 0; k < sizeof px; ++k) px[k] = (unsigned char)(k * 13);
    auto* texture = new eng::Texture2D();
    texture->initWithData(px, sizeof px, eng::Texture2D::PixelFormat::RGBA8888, 32, 32);

    eng::Scene* scene = eng::Scene::create();
    QDLayer* layer = QDLayer::create();
    scene->addChild(layer);
    std::vector<QDSprite*> pressed;
    for (int i = 0; i < 1000; ++i) {
        QDSprite* s = QDSprite::createWithTexture(texture, "bench.png");
        // Different multipliers for x and y scatter the sprites over the design area the same way
        // in each run.
        s->setPosition(float((i * 37) % benchsupport::kDesignW), float((i * 53) % benchsupport::kDesignH));
        s->setClickAble(true);
        layer->addChild(s);
        if (i % 10 == 0) pressed.push_back(s);
    }
    d->runWithScene(scene);
    d->mainLoop();

    bool on = false;
    for (auto _ : state) {
        // Flipping before the frame makes the effect really change each time: on in the first
        // iteration, off in the second.
        on = !on;
        for (QDSprite* s : pressed) s->setEffect(on);
        eng::Clock::advance(1.0 / 60);
        d->mainLoop();
        glFinish();
    }
    state.counters["draw_calls"] = double(d->getRenderer()->getDrawCalls());
    // Reset comes before the release, so the scene is dropped while the texture still has this
    // reference.
    d->reset();
    texture->release();
}
BENCHMARK(BM_SpritesFramePressed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

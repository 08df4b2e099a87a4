// Scroll layers and older layouts: one drag frame over a list of 1,000 items, a flick to its stop with lazy
// loading, and building an older-export layout of 500 widgets with an animation over 100 of them.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/BenchDirector.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"

namespace fs = std::filesystem;

namespace {

// The director on the headless context, virtual clock, the pack and a scratch folder as search paths.
const std::string& setUp() { return benchsupport::startDirectorWithScratch(CRADLE_ASSET_DIR, "scroll"); }

using benchsupport::frame;

void touch(eng::View::TouchPhase phase, const eng::Vec2& point) {
    eng::View* v = eng::Director::getInstance()->getOpenGLView();
    const eng::Vec2 px = v->pointsToPixels(point);
    v->handleTouch(phase, 1, px.x, px.y);
}

// 1,000 items of 80 points in a window 800 wide, lazy loading on, running in a scene.
QDScrollLayer* list(eng::Scene* scene) {
    QDHScrollLayer* layer = QDHScrollLayer::create();
    std::vector<QDScrollItem*> items;
    for (int i = 0; i < 1000; ++i) {
        QDSprite* s = QDSprite::create("samples/scroll/item.png");
        s->setPosition(0, 300);
        items.push_back(QDScrollItem::create(s, 80, 60));
    }
    layer->initWithItems(items, eng::Rect(0, 270, 800, 60), nullptr, true, 255, eng::Color3B::WHITE, false,
                         false, true, 0, 0);
    scene->addChild(layer);
    return layer;
}

void BM_ScrollDragFrame(benchmark::State& state) {
    if (!benchsupport::glContext()) return state.SkipWithError("no EGL context");
    setUp();
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    QDScrollLayer* layer = list(scene);
    layer->setPosition(-40000, 0);
    frame();
    eng::Vec2 finger(400, 300);
    touch(eng::View::TouchPhase::BEGAN, finger);
    int step = 0;
    for (auto _ : state) {
        // Back and forth inside the bounds: 3 points a frame.
        finger.x += (step++ / 100) % 2 ? 3 : -3;
        touch(eng::View::TouchPhase::MOVED, finger);
        frame();
    }
    touch(eng::View::TouchPhase::ENDED, finger);
    eng::Director::getInstance()->reset();
}
BENCHMARK(BM_ScrollDragFrame)->Unit(benchmark::kMicrosecond);

void BM_ScrollFlickToStop(benchmark::State& state) {
    if (!benchsupport::glContext()) return state.SkipWithError("no EGL context");
    setUp();
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    QDScrollLayer* layer = list(scene);
    bool stopped = false;
    layer->setOnScrollStoped([&](QDScrollLayer*) { stopped = true; });
    frame();
    long frames = 0;
    for (auto _ : state) {
        layer->setPosition(-40000, 0);
        stopped = false;
        // 200 points in 50 ms: factor 4, 800 points further, with the pages on the way loaded.
        layer->updateScrollPosition(-200, 50);
        while (!stopped) {
            frame();
            ++frames;
        }
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    eng::Director::getInstance()->reset();
}
BENCHMARK(BM_ScrollFlickToStop)->Unit(benchmark::kMillisecond);

// 500 image views under the root panel, 100 of them animated over three key frames; built, played, one frame.
void BM_BuildOldLayout500(benchmark::State& state) {
    if (!benchsupport::glContext()) return state.SkipWithError("no EGL context");
    const std::string& scratch = setUp();
    if (!fs::exists(scratch + "old500.json")) {
        std::string widgets, nodes;
        for (int i = 0; i < 500; ++i) {
            const std::string name = "w" + std::to_string(i);
            widgets += std::string(i ? "," : "") + R"({"classname":"ImageView","children":[],"options":{)" +
                       R"("classname":"ImageView","name":")" + name + R"(","x":)" +
                       std::to_string(i % 40 * 30) + R"(,"y":)" + std::to_string(i / 40 * 50) +
                       R"(,"fileNameData":{"path":"samples/scroll/item.png"}}})";
            if (i < 100)
                nodes += std::string(i ? "," : "") + R"({"name":")" + name + R"(","ActionTag":)" +
                         std::to_string(i + 1) +
                         R"(,"actionframelist":[{"frameid":0},{"frameid":10,"positionx":50,"tweenType":2},)" +
                         R"({"frameid":30,"rotation":90,"scalex":2,"opacity":128}]})";
        }
        std::ofstream(scratch + "old500.json")
            << R"({"textures":[],"texturesPng":[],"widgetTree":{"classname":"Panel","options":{"classname":"Panel",)"
            << R"("width":1363,"height":768,"anchorPointX":0,"anchorPointY":0},"children":[)" << widgets
            << R"(]},"animation":{"actionlist":[{"name":"move","loop":true,"unittime":0.1,"actionnodelist":[)"
            << nodes << "]}]}}";
    }
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    frame();
    for (auto _ : state) {
        eng::AutoreleasePool pool;
        QDLayerJson* l = QDLayerJson::create("old500.json");
        if (!l) return state.SkipWithError("the layout does not build");
        scene->addChild(l);
        l->playAllAnimation(false, false, nullptr, nullptr);
        frame();
        l->removeFromParent();
    }
    eng::Director::getInstance()->reset();
}
BENCHMARK(BM_BuildOldLayout500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

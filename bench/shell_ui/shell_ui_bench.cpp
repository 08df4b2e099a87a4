// The item drawer's opening (filling the list and its first frame) with 10, 50 and 200 items, and the talk
// dialog's backdrop (two passes through render textures over a pack layout, finished on the GPU).
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "bench/support/BenchDirector.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/widgets/QDSprite.h"
#include "shell/drawer/MenuLayer.h"
#include "shell/talk/TalkDialogLayer.h"

namespace {

// Two shell widgets are timed, each inside a fresh scene that this function sets up on the shared
// director and returns running, or null once it has marked the run as skipped. The drawer
// benchmark opens a list filled by the Items delegate; the backdrop benchmark makes only the
// blurred picture behind a dialog. Both remove their widget and run a frame with timing paused, so
// passes do not pile up nodes. A completed run resets the director.
eng::Scene* start(benchmark::State& state) {
    if (!benchsupport::glContext()) {
        state.SkipWithError("no EGL context");
        return nullptr;
    }
    eng::Clock::setVirtual(true);
    eng::FileUtils::getInstance()->setAssetRoot(CRADLE_ASSET_DIR);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::View* view = eng::View::createWithContext(benchsupport::glContext(), false);
    view->setDesignResolutionSize(benchsupport::kDesignW, benchsupport::kDesignH, eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(view);
    eng::Scene* scene = eng::Scene::create();
    d->runWithScene(scene);
    d->mainLoop();
    return scene;
}

using benchsupport::frame;

// Supplies four fixed level 1 files and, whichever tab is asked for, count new sprites that
// alternate between two images: a count of 10 gives five of each.
class Items : public MenuLayerDelegate {
public:
    int count = 0;
    std::vector<std::string> getSpriteFilesInLevel1List() override {
        return {"button/home.png", "button/camera.png", "button/rate.png", "button/moregame.png"};
    }
    std::vector<QDSprite*> getSpritesInLevel2List(int) override {
        std::vector<QDSprite*> v;
        for (int i = 0; i < count; ++i)
            v.push_back(QDSprite::create(i % 2 ? "button/home.png" : "button/camera.png"));
        return v;
    }
};

void BM_DrawerOpen(benchmark::State& state) {
    eng::Scene* scene = start(state);
    if (!scene) return;
    // The drawer gets the address of this local, which outlives it because each pass removes its
    // drawer before the function returns.
    Items items;
    items.count = int(state.range(0));
    for (auto _ : state) {
        // Building the drawer and its first list is left out of the timing; only filling the
        // second list and drawing it count.
        state.PauseTiming();
        MenuLayer* m = MenuLayer::createWithDelegate(&items, nullptr);
        scene->addChild(m);
        m->showLevel1List(false);
        frame();
        state.ResumeTiming();
        // Index 1 needs at least two tabs to exist, so showLevel1List has to come first.
        m->loadLevel2List(m->getTabs()[1]);
        frame();
        glFinish();
        state.PauseTiming();
        m->removeFromParent();
        frame();
        state.ResumeTiming();
    }
    eng::Director::getInstance()->reset();
}
BENCHMARK(BM_DrawerOpen)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// The dialog with its scene layout set, so the backdrop alone can be made.
class BackdropOnly : public TalkDialogLayer {
public:
    // The result is autoreleased, so the caller must add it to a parent to keep it. The layout is
    // set directly and has to stay alive while the backdrop is made; here the scene holds it.
    static BackdropOnly* over(QDLayerJson* json) {
        auto* d = new BackdropOnly();
        d->init();
        d->autorelease();
        d->sceneJson = json;
        return d;
    }
};

void BM_TalkBackdrop(benchmark::State& state) {
    eng::Scene* scene = start(state);
    if (!scene) return;
    QDLayerJson* json = QDLayerJson::create("samples/json/layout_1000.json");
    if (!json) {
        state.SkipWithError("no layout");
        return;
    }
    scene->addChild(json);
    // One frame draws the layout before the loop, which keeps its first drawing out of the timed
    // passes.
    frame();
    for (auto _ : state) {
        BackdropOnly* d = BackdropOnly::over(json);
        scene->addChild(d, 50);
        d->addFuzzyEffect();
        // Without this wait the timing could stop while the GPU was still working on the two
        // passes.
        glFinish();
        state.PauseTiming();
        d->removeFromParent();
        frame();
        state.ResumeTiming();
    }
    eng::Director::getInstance()->reset();
}
BENCHMARK(BM_TalkBackdrop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

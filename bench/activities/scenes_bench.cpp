// The house's frame with every animation running, the wash scene's frame with the milk panel open, the
// bath's frame at its busiest, and the work of the change from the title to the house beyond the loading
// scene's 500 ms minimum, in the game as `cradle --headless` runs it on the pack.
//
// Draws are counted by the program's own glDrawElements and glDrawArrays with the texture bound at the
// time; consecutive draws with one texture are one texture run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "activities/p000_home/P000.h"
#include "activities/p001_wash/P001.h"
#include "activities/p007_bath/P007.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "bench/support/DrawCounter.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/platform/QDUtils.h"
#include "host/Runner.h"
#include "shell/scene/Loading.h"

using benchsupport::g_counter;

namespace {

host::Runner* runner() {
    static host::Runner* r = [] {
        const char* argv[] = {"cradle", "--headless", "--quiet", "--assets", CRADLE_ASSET_DIR};
        host::RunnerOptions options;
        std::string message;
        if (!host::parseRunnerArgs(5, argv, options, message)) return static_cast<host::Runner*>(nullptr);
        auto* run = new host::Runner(options);
        if (!run->start() || !run->drawing()) return static_cast<host::Runner*>(nullptr);
        run->frame();
        return run;
    }();
    return r;
}

eng::Node* runningTop() {
    eng::Scene* s = eng::Director::getInstance()->getRunningScene();
    if (auto* t = dynamic_cast<eng::TransitionScene*>(s)) s = t->getInScene();
    return s && !s->getChildren().empty() ? s->getChildren().back() : nullptr;
}

template <class F>
bool pumpUntil(host::Runner* run, F done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        run->frame();
    }
    return true;
}

bool onHouse(host::Runner* run) {
    if (!pumpUntil(run,
                   [] { return Loading::getShownSceneNumber() >= 0 || dynamic_cast<PBase*>(runningTop()); }))
        return false;
    if (!dynamic_cast<P000*>(runningTop())) Loading::gotoScene(P000Main, nullptr, false);
    return pumpUntil(run, [] { return dynamic_cast<P000*>(runningTop()) && !Loading::s_isLoading; });
}

void BM_HouseFrame(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run || !onHouse(run)) return state.SkipWithError("no game, no GL context or no house");
    // Clouds, sun rays, window items, panes and glints all under way.
    for (int i = 0; i < 600; ++i) run->frame();
    for (auto _ : state) {
        g_counter.reset();
        run->frame();
    }
    state.counters["draw_calls"] = g_counter.draws;
    state.counters["texture_runs"] = g_counter.runs;
}
BENCHMARK(BM_HouseFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

Loading* runningLoading() {
    return dynamic_cast<Loading*>(runningTop());
}

// From the loading step (the loading scene's fade done) to the house built, starting on the title.
void BM_TitleToHouseChangeWork(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run || !onHouse(run)) return state.SkipWithError("no game, no GL context or no house");
    for (auto _ : state) {
        state.PauseTiming();
        Loading::gotoScene(P009Welcome, nullptr, false);
        if (!pumpUntil(run, [] { return !Loading::s_isLoading && !runningLoading(); }))
            return state.SkipWithError("no title");
        Loading::gotoScene(P000Main, nullptr, false);
        if (!pumpUntil(run, [] { return runningLoading() && runningLoading()->getBeginTime() != 0; }))
            return state.SkipWithError("no loading scene");
        Loading* layer = runningLoading();
        layer->stopAllActions();
        state.ResumeTiming();
        layer->loadingStep();
        if (!pumpUntil(run, [layer] { return layer->getNextSceneNode() != nullptr || !runningLoading(); }))
            return state.SkipWithError("no build");
        state.PauseTiming();
        if (!pumpUntil(run, [] { return !Loading::s_isLoading && !runningLoading(); }))
            return state.SkipWithError("no show");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TitleToHouseChangeWork)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3);

// One frame of the wash scene with the milk panel open (cup, scoop, jar and bottle skeletons) and the baby
// animating behind the dialog's mask.
void BM_WashMilkPanelFrame(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run || !onHouse(run)) return state.SkipWithError("no game, no GL context or no house");
    Loading::gotoScene(P001Wash, nullptr, false);
    P001* wash = nullptr;
    if (!pumpUntil(run, [&wash] {
            wash = dynamic_cast<P001*>(runningTop());
            return wash && !Loading::s_isLoading && wash->getBaby() && wash->getBaby()->isVisible();
        }))
        return state.SkipWithError("no wash scene");
    wash->showProductionMilk();
    for (int i = 0; i < 600; ++i) run->frame();
    for (auto _ : state) {
        g_counter.reset();
        run->frame();
    }
    state.counters["draw_calls"] = g_counter.draws;
    state.counters["texture_runs"] = g_counter.runs;
    Loading::gotoScene(P000Main, nullptr, false);
    pumpUntil(run, [] { return dynamic_cast<P000*>(runningTop()) && !Loading::s_isLoading; });
}
BENCHMARK(BM_WashMilkPanelFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// One frame of the bath at its busiest: the baby in a full tub with 200 foams on her, bubbles rising from the
// gel, the shower running and a rinse tick in the frame (the three foams it takes are put back between
// frames, untimed).
void BM_BathRinseFrame(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run || !onHouse(run)) return state.SkipWithError("no game, no GL context or no house");
    Loading::gotoScene(P007Bath, nullptr, false);
    P007* bath = nullptr;
    if (!pumpUntil(run, [&bath] {
            bath = dynamic_cast<P007*>(runningTop());
            return bath && !Loading::s_isLoading && bath->isTalkDone();
        }))
        return state.SkipWithError("no bath scene");
    BathWater& water = bath->editWater();
    water.coldAmount = water.hotAmount = 0.5f;
    water.temperature = 37.5f;
    bath->tubFull();
    QDTouchEvent layIn;
    layIn.worldOffsetX = 100;
    bath->layBabyIn(&layIn);
    if (!pumpUntil(run, [bath] { return bath->getBaby()->getParent() == bath->getBathLayer(); }))
        return state.SkipWithError("the baby is not in the tub");
    for (int i = 0; i < 8; ++i) bath->createBubbles(0);
    bath->schedule([bath](float dt) { bath->createBubbles(dt); }, 2, eng::REPEAT_FOREVER, 0, P007::kBubblesKey);
    const eng::Vec2 at = bath->getBaby()->getParent()->convertToWorldSpace(bath->getBaby()->getPosition());
    auto topUp = [&] {
        while (bath->getFoams().size() < size_t(P007::MAX_FOAMS))
            bath->addFoam(at + eng::Vec2(float(QDUtils::randomInt(120)) - 60, 60 + float(QDUtils::randomInt(120))));
    };
    topUp();
    if (eng::Particles* shower = bath->getSceneJson()->getSubParticle("shower_particle")) {
        shower->setVisible(true);
        shower->resetSystem();
    }
    bath->setIsRinse(true);
    bath->unschedule(P007::kRinseKey);  // the ticks come from the loop
    for (int i = 0; i < 300; ++i) run->frame();
    for (auto _ : state) {
        state.PauseTiming();
        topUp();
        state.ResumeTiming();
        g_counter.reset();
        bath->rinseBubbles(0);
        run->frame();
    }
    state.counters["draw_calls"] = g_counter.draws;
    state.counters["texture_runs"] = g_counter.runs;
    state.counters["foam_nodes"] = double(bath->getFoamLayer()->getChildrenCount());
    Loading::gotoScene(P000Main, nullptr, false);
    pumpUntil(run, [] { return dynamic_cast<P000*>(runningTop()) && !Loading::s_isLoading; });
}
BENCHMARK(BM_BathRinseFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

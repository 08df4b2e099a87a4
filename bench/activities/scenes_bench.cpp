// The house's frame with every animation running, the wash scene's frame with the milk panel open, the
// health check-up's frame with a result panel sliding in, and the work of the change from the title to the
// house beyond the loading scene's 500 ms minimum, in the game as `cradle --headless` runs it on the pack.
//
// Draws are counted by the program's own glDrawElements and glDrawArrays with the texture bound at the
// time; consecutive draws with one texture are one texture run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "activities/p000_home/P000.h"
#include "activities/p001_wash/P001.h"
#include "activities/p005_health/P005.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "kit/widgets/YKModalDialog.h"
#include "bench/support/DrawCounter.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/nodes/Scene.h"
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

// One frame per iteration, after the iteration's own step, with the draws and texture runs of the last.
template <class F>
void measureFrames(benchmark::State& state, host::Runner* run, F before) {
    for (auto _ : state) {
        before();
        g_counter.reset();
        run->frame();
    }
    state.counters["draw_calls"] = g_counter.draws;
    state.counters["texture_runs"] = g_counter.runs;
}

void backToHouse(host::Runner* run) {
    Loading::gotoScene(P000Main, nullptr, false);
    pumpUntil(run, [] { return dynamic_cast<P000*>(runningTop()) && !Loading::s_isLoading; });
}

void BM_HouseFrame(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run || !onHouse(run)) return state.SkipWithError("no game, no GL context or no house");
    // Clouds, sun rays, window items, panes and glints all under way.
    for (int i = 0; i < 600; ++i) run->frame();
    measureFrames(state, run, [] {});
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
    measureFrames(state, run, [] {});
    backToHouse(run);
}
BENCHMARK(BM_WashMilkPanelFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// One frame of the health check-up at its busiest: the heart panel sliding in over the idling baby (the
// clouds drifting, the spots and the nose bound to her bones); the slide starts again every half second.
void BM_HealthPanelSlideFrame(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run || !onHouse(run)) return state.SkipWithError("no game, no GL context or no house");
    Loading::gotoScene(P005Health, nullptr, false);
    P005* health = nullptr;
    if (!pumpUntil(run, [&health] {
            health = dynamic_cast<P005*>(runningTop());
            return health && !Loading::s_isLoading && health->getCheckListDialog() &&
                   health->getCheckListDialog()->isShown();
        }))
        return state.SkipWithError("no health scene");
    health->getCheckListDialog()->close(-1);
    for (int i = 0; i < 120; ++i) run->frame();
    QDSkeletonAnimation* panel = health->layoutSkeleton("heart_skeleton");
    if (!panel) return state.SkipWithError("no panel");
    const float off = panel->getPositionX();
    int frames = 0;
    measureFrames(state, run, [&] {
        if (frames++ % 30 != 0) return;
        state.PauseTiming();
        panel->stopAllActions();
        panel->setPositionX(off);
        health->showHealthSkeletonAnimation("heart_skeleton", "aniHeart");
        run->frame();
        state.ResumeTiming();
    });
    backToHouse(run);
}
BENCHMARK(BM_HealthPanelSlideFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

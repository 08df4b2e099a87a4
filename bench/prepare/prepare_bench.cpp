// One frame of the prepare scene's change from the room to the carry scene: the room fading out and the carry
// scene with its 41 goods fading in, the stroller driving with its wheels turning, the bird on its path, in
// the game as `cradle --headless` runs it on the pack.
//
// Draws are counted by the program's own glDrawElements and glDrawArrays with the texture bound at the
// time; consecutive draws with one texture are one texture run.
#include <benchmark/benchmark.h>

#include "activities/p003_prepare/P003.h"
#include "bench/support/DrawCounter.h"
#include "bench/support/GameRunner.h"
#include "framework/layout/QDLayerJson.h"
#include "shell/scene/Loading.h"

using benchsupport::g_counter;
using benchsupport::reportDraws;
using benchsupport::pumpUntil;
using benchsupport::runningTop;

namespace {

void BM_PrepareChangeFrame(benchmark::State& state) {
    host::Runner* run = benchsupport::runner();
    if (!run || !pumpUntil(run, [] { return Loading::getShownSceneNumber() >= 0 || dynamic_cast<PBase*>(runningTop()); }))
        return state.SkipWithError("no game or no GL context");
    Loading::gotoScene(P003Prepare, nullptr, false);
    P003* prepare = nullptr;
    if (!pumpUntil(run, [&prepare] {
            prepare = dynamic_cast<P003*>(runningTop());
            return prepare && !Loading::s_isLoading;
        }))
        return state.SkipWithError("no prepare scene");
    // The bird flies; the stroller is dressed; then the next: 1.2 s in, both layers fade and it drives.
    prepare->flyBirdAni();
    for (int i = 0; i < 60; ++i) run->frame();
    prepare->firstSceneNextButtonOnClickEvent();
    prepare->flyBirdAni();
    for (int i = 0; i < 72; ++i) run->frame();
    for (auto _ : state) {
        g_counter.reset();
        run->frame();
    }
    reportDraws(state);
    state.counters["goods"] = double(prepare->getGoods().size());
}
// Few iterations: the measured frames stay inside the 4 s of the change.
BENCHMARK(BM_PrepareChangeFrame)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(30)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();

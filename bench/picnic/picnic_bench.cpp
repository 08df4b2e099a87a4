// The picnic's frame after the arrival: every mat good shown, the baby on the swing riding, the mosquito
// flying, the lights, clouds, windmills and the balloon under way, in the game as `cradle --headless` runs it
// on the pack.
//
// Draws are counted by the program's own glDrawElements and glDrawArrays with the texture bound at the
// time; consecutive draws with one texture are one texture run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "activities/p004_picnic/P004.h"
#include "bench/support/DrawCounter.h"
#include "bench/support/GameRunner.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"

using benchsupport::g_counter;
using benchsupport::reportDraws;

namespace {

using benchsupport::pumpUntil;
using benchsupport::runner;
using benchsupport::runningTop;

void BM_PicnicSwingFrame(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run || !pumpUntil(run, [] { return dynamic_cast<PBase*>(runningTop()) && !Loading::s_isLoading; }))
        return state.SkipWithError("no game or no GL context");
    Loading::gotoScene(P004Picnic, nullptr, false);
    P004* picnic = nullptr;
    if (!pumpUntil(run, [&picnic] {
            picnic = dynamic_cast<P004*>(runningTop());
            return picnic && !Loading::s_isLoading &&
                   QDBase::convertToQDBase(picnic->getBagInside())->isEnabled();
        }))
        return state.SkipWithError("no picnic or no bag");
    // Every good out of the bag: the arrival.
    std::vector<QDSprite*> goods;
    for (eng::Node* c : picnic->getBagInside()->getChildren())
        if (auto* g = dynamic_cast<QDSprite*>(c))
            if (g->getUserTag() >= 10) goods.push_back(g);
    for (QDSprite* g : goods) {
        char name[32];
        snprintf(name, sizeof name, "good%d_%d", int(g->getUserTag()) / 10, int(g->getUserTag()) % 10);
        picnic->unpackGood(g, picnic->sprite(name));
    }
    if (!pumpUntil(run, [picnic] { return picnic->getBabyTouchLayer()->isEnabled(); }))
        return state.SkipWithError("no arrival");
    picnic->sitInChair(true);
    if (!pumpUntil(run, [picnic] { return picnic->getPlace() == P004::PlaceChair; }))
        return state.SkipWithError("no chair");
    picnic->sitOnSwing();
    if (!pumpUntil(run, [picnic] { return picnic->getPlace() == P004::PlaceSwing; }))
        return state.SkipWithError("no swing");
    for (eng::Node* g : picnic->getMatGoods()) g->setVisible(true);
    QDSkeletonAnimation* mosquito = picnic->skeleton("mosquitoSk");
    for (int i = 0; i < 120; ++i) run->frame();
    for (auto _ : state) {
        state.PauseTiming();
        if (!picnic->isSwinging()) picnic->startRide();
        if (mosquito && mosquito->getNumberOfRunningActions() == 0) picnic->startMosquitoMove();
        state.ResumeTiming();
        g_counter.reset();
        run->frame();
    }
    reportDraws(state);
}
BENCHMARK(BM_PicnicSwingFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

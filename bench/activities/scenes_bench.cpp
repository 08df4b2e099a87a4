// The house's frame with every animation running, the wash scene's frame with the milk panel open, the
// toy room's busiest frame, the health check-up's frame with a result panel sliding in, the bath's frame at
// its busiest, the bedroom's frame with the light off and the sleep lines drifting, and the work of the
// change from the title to the house beyond the loading scene's 500 ms minimum, in the game as
// `cradle --headless` runs it on the pack.
//
// Draws are counted by the program's own glDrawElements and glDrawArrays with the texture bound at the
// time; consecutive draws with one texture are one texture run.
#include <benchmark/benchmark.h>

#include <functional>

#include "activities/p000_home/P000.h"
#include "activities/p001_wash/P001.h"
#include "activities/p005_health/P005.h"
#include "activities/p006_toy/P006.h"
#include "activities/p007_bath/P007.h"
#include "activities/p008_bedroom/P008.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "kit/widgets/YKModalDialog.h"
#include "bench/support/DrawCounter.h"
#include "bench/support/GameRunner.h"
#include "engine/director/View.h"
#include "engine/nodes/Particles.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDSprite.h"
#include "shell/scene/Loading.h"

using benchsupport::g_counter;
using benchsupport::reportDraws;
using benchsupport::onHouse;
using benchsupport::pumpUntil;
using benchsupport::runner;
using benchsupport::runningTop;

namespace {

// The scene of that number, built and shown; null when it does not come.
template <class T>
T* enterScene(host::Runner* run, GameNumber n, const std::function<bool(T*)>& ready) {
    Loading::gotoScene(n, nullptr, false);
    T* found = nullptr;
    if (!pumpUntil(run, [&found, &ready] {
            found = dynamic_cast<T*>(runningTop());
            return found && !Loading::s_isLoading && ready(found);
        }))
        return nullptr;
    return found;
}

// The timed frames with their draw counts, then back to the house.
void measureFramesAndLeave(benchmark::State& state, host::Runner* run) {
    for (auto _ : state) {
        g_counter.reset();
        run->frame();
    }
    reportDraws(state);
    Loading::gotoScene(P000Main, nullptr, false);
    pumpUntil(run, [] { return dynamic_cast<P000*>(runningTop()) && !Loading::s_isLoading; });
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
    reportDraws(state);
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
    P001* wash =
        enterScene<P001>(run, P001Wash, [](P001* w) { return w->getBaby() && w->getBaby()->isVisible(); });
    if (!wash) return state.SkipWithError("no wash scene");
    wash->showProductionMilk();
    for (int i = 0; i < 600; ++i) run->frame();
    measureFramesAndLeave(state, run);
}
BENCHMARK(BM_WashMilkPanelFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// One frame of the toy room at its busiest: five toys out (the doll on its body), a cloud of soap bubbles, and
// a stroke on the doodle board, whose masked pass renders every frame while the finger is down.
void BM_ToyRoomBusiestFrame(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run || !onHouse(run)) return state.SkipWithError("no game, no GL context or no house");
    Loading::gotoScene(P006Toy, nullptr, false);
    P006* toy = nullptr;
    if (!pumpUntil(run, [&toy] {
            toy = dynamic_cast<P006*>(runningTop());
            return toy && !Loading::s_isLoading && toy->getWorld() && toy->isScheduled(P006::kTableItemsKey);
        }))
        return state.SkipWithError("no toy room");
    eng::View* view = eng::Director::getInstance()->getOpenGLView();
    auto touch = [view](eng::View::TouchPhase phase, int id, const eng::Vec2& at) {
        const eng::Vec2 px = view->pointsToPixels(at);
        view->handleTouch(phase, id, px.x, px.y);
    };
    const _eToyKind kinds[5] = {ToyDoll, ToyPapaw, ToyPig, ToyCrystal, ToyBell};
    eng::Node* papaw = nullptr;
    for (int i = 0; i < 5; ++i) {
        _ToyInfo info = toy->makeToy(kinds[i], 1);
        if (!info.node) return state.SkipWithError("a toy could not be made");
        info.node->setScale(1);
        info.node->setPosition(eng::Vec2(250.0f + 200 * i, 400));
        toy->releaseToy(info);
        if (kinds[i] == ToyPapaw) papaw = info.node;
    }
    for (int i = 0; i < 120; ++i) run->frame();
    // The bubble toy blows for two seconds; its bubbles fly on for twenty (one finger at a time: it is let
    // go before the board opens).
    const eng::Vec2 papawAt = papaw->getParent()->convertToWorldSpace(papaw->getPosition());
    touch(eng::View::TouchPhase::BEGAN, 0, papawAt);
    for (int i = 0; i < 120; ++i) run->frame();
    touch(eng::View::TouchPhase::ENDED, 0, papawAt);
    run->frame();
    // The board open on the first picture, a crayon on the drawing area and held there.
    QDLayerJson* json = toy->getSceneJson();
    auto centre = [json](const char* name) {
        eng::Node* n = json->getSubNode(name);
        return n->getParent()->convertToWorldSpace(n->getPosition());
    };
    touch(eng::View::TouchPhase::BEGAN, 1, centre("blackboard"));
    run->frame();
    touch(eng::View::TouchPhase::ENDED, 1, centre("blackboard"));
    for (int i = 0; i < 60; ++i) run->frame();
    toy->choosePicture(0);
    for (int i = 0; i < 120; ++i) run->frame();
    const eng::Vec2 fill = centre("part02_fill");
    touch(eng::View::TouchPhase::BEGAN, 1, fill);
    run->frame();
    float x = -100;
    for (auto _ : state) {
        x = x > 100 ? -100 : x + 2;
        touch(eng::View::TouchPhase::MOVED, 1, fill + eng::Vec2(x, 0));
        g_counter.reset();
        run->frame();
    }
    reportDraws(state);
    state.counters["masked"] = toy->isMasking() ? 1 : 0;
    touch(eng::View::TouchPhase::ENDED, 1, fill);
    run->frame();
    Loading::gotoScene(P000Main, nullptr, false);
    pumpUntil(run, [] { return dynamic_cast<P000*>(runningTop()) && !Loading::s_isLoading; });
}
BENCHMARK(BM_ToyRoomBusiestFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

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
    reportDraws(state);
    state.counters["foam_nodes"] = double(bath->getFoamLayer()->getChildrenCount());
    Loading::gotoScene(P000Main, nullptr, false);
    pumpUntil(run, [] { return dynamic_cast<P000*>(runningTop()) && !Loading::s_isLoading; });
}
BENCHMARK(BM_BathRinseFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// One frame of the bedroom with the light off at a full sleep bar: the dark layer, the sleeping baby and the
// sleep lines drifting (five more every 3 s, each living 10 s).
void BM_BedroomLightOffFrame(benchmark::State& state) {
    host::Runner* run = runner();
    if (!run || !onHouse(run)) return state.SkipWithError("no game, no GL context or no house");
    P008* room = enterScene<P008>(run, P008Bedroom, [](P008*) { return true; });
    QDSprite* light = room && room->getSceneJson() ? room->getSceneJson()->getSubSprite("light") : nullptr;
    if (!light || !light->getOnClick()) return state.SkipWithError("no bedroom or no light");
    room->startBedtime();
    room->setSleepProgress(P008::FULL_SLEEP);
    light->getOnClick()(light, nullptr);
    for (int i = 0; i < 900; ++i) run->frame();
    measureFramesAndLeave(state, run);
}
BENCHMARK(BM_BedroomLightOffFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// One frame of the health check-up at its busiest: the heart panel sliding in over the idling baby (the
// clouds drifting, the spots and the nose bound to her bones); the slide starts again every half second,
// untimed.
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
    for (auto _ : state) {
        if (frames++ % 30 == 0) {
            state.PauseTiming();
            panel->stopAllActions();
            panel->setPositionX(off);
            health->showHealthSkeletonAnimation("heart_skeleton", "aniHeart");
            run->frame();
            state.ResumeTiming();
        }
        g_counter.reset();
        run->frame();
    }
    reportDraws(state);
    onHouse(run);
}
BENCHMARK(BM_HealthPanelSlideFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

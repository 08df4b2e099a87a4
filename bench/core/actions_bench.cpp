// One frame of the scheduler and action manager with many running actions.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/actions/Actions.h"
#include "engine/nodes/Node.h"
#include "engine/scheduler/Scheduler.h"

using namespace eng;

namespace {

// n nodes, each running a forever-repeated sequence of a move and a rotation, plus a per-frame update and a
// timer each, as a busy scene has; one iteration is one tick at 60 frames a second.
void BM_FrameWithRunningActions(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    AutoreleasePool pool;
    auto* am = new ActionManager();
    auto* sched = new Scheduler();
    sched->setActionManager(am);
    std::vector<Node*> nodes;
    nodes.reserve(n);
    long updates = 0;
    for (int i = 0; i < n; ++i) {
        Node* node = Node::create();
        node->retain();
        nodes.push_back(node);
        auto* seq = Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), RotateBy::create(0.5f, 90), nullptr);
        am->addAction(RepeatForever::create(seq), node, false);
        sched->scheduleUpdate(node, 0, false, [&updates](float) { ++updates; });
        sched->schedule([&updates](float) { ++updates; }, node, 0.25f, false, "tick");
    }
    pool.clear();
    for (auto _ : state) sched->update(1.f / 60);
    state.counters["actions"] = am->getNumberOfRunningActions();
    benchmark::DoNotOptimize(updates);
    for (Node* node : nodes) {
        am->removeAllActionsFromTarget(node);
        sched->unscheduleAllForTarget(node);
        node->release();
    }
    sched->release();
    am->release();
}
BENCHMARK(BM_FrameWithRunningActions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Actions alone: the same 10,000 sequences without updates or timers.
void BM_ActionStepOnly(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    AutoreleasePool pool;
    auto* am = new ActionManager();
    std::vector<Node*> nodes;
    for (int i = 0; i < n; ++i) {
        Node* node = Node::create();
        node->retain();
        nodes.push_back(node);
        am->addAction(RepeatForever::create(Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)),
                                                             RotateBy::create(0.5f, 90), nullptr)),
                      node, false);
    }
    pool.clear();
    for (auto _ : state) am->update(1.f / 60);
    for (Node* node : nodes) {
        am->removeAllActionsFromTarget(node);
        node->release();
    }
    am->release();
}
BENCHMARK(BM_ActionStepOnly)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

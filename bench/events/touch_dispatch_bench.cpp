// Touch dispatch cost: one begin-move-end gesture through 1,000 scene-graph listeners.
#include <benchmark/benchmark.h>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"

using namespace eng;

namespace {

// A running scene of `count` nodes in `groups` parents, each node with a scene-graph listener. With
// claimAll every listener claims without swallowing (every phase reaches all of them); otherwise only the
// bottom-most claims, so the began walks them all and the rest reach one.
void setUpScene(int count, bool claimAll) {
    Clock::setVirtual(true);
    Director* d = Director::getInstance();
    d->reset();
    if (!d->getOpenGLView()) {
        View* v = View::createHeadless(1363, 768);
        v->setDesignResolutionSize(1363, 768, ResolutionPolicy::NO_BORDER);
        d->setOpenGLView(v);
    }
    Scene* scene = Scene::create();
    const int groups = 20;
    Node* parents[groups];
    for (int g = 0; g < groups; ++g) {
        parents[g] = Node::create();
        scene->addChild(parents[g], g % 3);
    }
    Node* bottom = nullptr;
    for (int i = 0; i < count; ++i) {
        Node* n = Node::create();
        parents[i % groups]->addChild(n, (i * 7) % 5 - 2);
        auto* l = TouchListener::create();
        l->onTouchBegan = [claimAll](Touch*, Event*) { return claimAll; };
        l->onTouchMoved = [](Touch*, Event*) {};
        l->onTouchEnded = [](Touch*, Event*) {};
        d->getEventDispatcher()->addListenerWithSceneGraphPriority(l, n);
        if (!bottom) bottom = n;
    }
    if (!claimAll) {
        // The first node of the first parent at the lowest z is drawn first: it is the bottom-most.
        auto* l = TouchListener::create();
        l->onTouchBegan = [](Touch*, Event*) { return true; };
        d->getEventDispatcher()->addListenerWithSceneGraphPriority(l, bottom);
    }
    d->runWithScene(scene);
    Clock::advance(1.0 / 60);
    d->mainLoop();
}

void gesture(View* v) {
    intptr_t id = 1;
    float x = 100, y = 100;
    v->handleTouchesBegin(1, &id, &x, &y);
    x = 110;
    v->handleTouchesMove(1, &id, &x, &y);
    v->handleTouchesEnd(1, &id, &x, &y);
}

void BM_Gesture1000(benchmark::State& state) {
    setUpScene(1000, state.range(0) != 0);
    View* v = Director::getInstance()->getOpenGLView();
    for (auto _ : state) gesture(v);
    state.SetItemsProcessed(state.iterations() * 3);  // events
    state.SetLabel(state.range(0) ? "all claim" : "bottom claims");
    Director::getInstance()->reset();
}
BENCHMARK(BM_Gesture1000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

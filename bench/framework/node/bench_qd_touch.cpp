// Time per touch event (begin, move, end) through 500 framework nodes, 50 of them touchable.
#include <benchmark/benchmark.h>

#include "engine/base/Mat4.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "framework/widgets/QDLayer.h"

namespace {

// Groups and items are framework layers, as a layout's layers are.
QDLayer* makeLayer(const eng::Size& size) {
    QDLayer* layer = QDLayer::create();
    layer->setContentSize(size);
    return layer;
}

void BM_TouchDispatch(benchmark::State& state) {
    eng::Clock::setVirtual(true);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    // Frame and design size are both 1363 x 768, so one pixel is one point. The loop relies on
    // this: it adds 2 to a pixel position and later takes 2 points off the item.
    eng::View* view = eng::View::createHeadless(1363, 768);
    view->setDesignResolutionSize(1363, 768, eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(view);
    d->reset();

    // 10 group layers of 49 items each; every tenth item takes clicks and drags.
    eng::Scene* scene = eng::Scene::create();
    int clicks = 0;
    QDLayer* target = nullptr;
    for (int g = 0; g < 10; ++g) {
        QDLayer* group = makeLayer(eng::Size(1363, 768));
        scene->addChild(group);
        for (int i = 0; i < 49; ++i) {
            QDLayer* item = makeLayer(eng::Size(40, 40));
            // Each group is a 7 x 7 grid, shifted by 4 and 2 points per group so that the groups
            // nearly coincide. For g = 9, i = 40 this gives (5 * 190 + 36, 5 * 105 + 18) = (986,
            // 543).
            item->setPosition(float((i % 7) * 190 + g * 4), float((i / 7) * 105 + g * 2));
            group->addChild(item);
            // i = 0, 10, 20, 30 and 40 pass, five per group. The last item to pass, in the group
            // added last, stays as the target.
            if (i % 10 == 0 && g * 49 + i < 500) {
                item->setOnClick([&clicks](eng::Node*, QDTouchEvent*) { ++clicks; });
                item->setOnMoving([](eng::Node*, QDTouchEvent*) {});
                target = item;
            }
        }
    }
    d->runWithScene(scene);
    eng::Clock::advance(1.0 / 60);
    d->mainLoop();

    eng::Vec2 at = target->convertToWorldSpace(eng::Vec2(20, 20));
    eng::Vec2 px = view->pointsToPixels(at);
    intptr_t ids[1] = {1};
    float xs[1], ys[1];
    for (auto _ : state) {
        xs[0] = px.x;
        ys[0] = px.y;
        view->handleTouchesBegin(1, ids, xs, ys);
        xs[0] = px.x + 2;
        view->handleTouchesMove(1, ids, xs, ys);
        view->handleTouchesEnd(1, ids, xs, ys);
        // Takes back the 2 points of the drag, so each iteration starts with the item under the
        // same touch point instead of creeping to the right.
        target->setPosition(target->getPosition() - eng::Vec2(2, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 3);
    state.counters["clicks"] = clicks;
    d->reset();
}
BENCHMARK(BM_TouchDispatch);

}  // namespace

BENCHMARK_MAIN();

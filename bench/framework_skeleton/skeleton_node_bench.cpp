// One director frame of 50 framework skeletons, each with 3 bound nodes and a running slot fade, against the
// same skeletons with the 150 sprites unbound and without fades, and the skeletons alone.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "bench/support/BenchDirector.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDSprite.h"
#include "skeleton/Atlas.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/node/SkeletonGlue.h"

namespace {

// 12 bones in a chain of pairs, 6 slots with 32 x 32 regions, an animation turning and moving every bone.
std::string skeletonJson() {
    // Bones b1 and b2 hang from root and each later bone from the one two before it, giving two
    // chains, b1-b3-b5 up to b11 and b2-b4 up to b10. A parent is thus listed before its children.
    std::string s = "{\"bones\":[{\"name\":\"root\"}";
    for (int i = 1; i < 12; ++i)
        s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"" +
             (i < 3 ? std::string("root") : "b" + std::to_string(i - 2)) +
             "\",\"x\":" + std::to_string(10 + i) + ",\"y\":" + std::to_string(i * 3) + "}";
    s += "],\"slots\":[";
    // The six slots sit on b1, b3, b5, b7, b9 and b11, so they all follow the odd chain. They
    // share the attachment name "r", which the skin below defines once per slot and the atlas text
    // in runFrames supplies as a region.
    for (int i = 0; i < 6; ++i)
        s += std::string(i ? "," : "") + "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" +
             std::to_string(i * 2 + 1) + "\",\"attachment\":\"r\"}";
    s += "],\"skins\":{\"default\":{";
    for (int i = 0; i < 6; ++i)
        s +=
            std::string(i ? "," : "") + "\"s" + std::to_string(i) + "\":{\"r\":{\"width\":32,\"height\":32}}";
    s += "}},\"animations\":{\"idle\":{\"bones\":{";
    // The rotation swings to 20 degrees and back within one second, while the translation ends
    // away from its start and jumps back when the animation loops.
    for (int i = 1; i < 12; ++i)
        s += std::string(i > 1 ? "," : "") + "\"b" + std::to_string(i) +
             "\":{\"rotate\":[{\"time\":0,\"angle\":0},{\"time\":0.5,\"angle\":20},{\"time\":1,\"angle\":0}],"
             "\"translate\":[{\"time\":0,\"x\":0,\"y\":0},{\"time\":1,\"x\":4,\"y\":2}]}";
    s += "}}}}";
    return s;
}

// Chooses what goes beside each skeleton: nothing, three free sprites, or three sprites bound to
// bones together with a repeating slot fade.
enum class Extras { None, Sprites, BoundAndFading };

// Builds the scene once, times whole frames, then tears down. The three benchmarks differ just in
// extras, so the gap between two of their times is the cost of what was added.
void runFrames(benchmark::State& state, Extras extras) {
    if (!benchsupport::glContext()) {
        state.SkipWithError("no EGL context");
        return;
    }
    benchsupport::startDirector();
    eng::Director* d = eng::Director::getInstance();
    eng::installSkeletonGlue();

    unsigned char px[64 * 64 * 4];
    for (size_t k = 0; k < sizeof px; ++k) px[k] = (unsigned char)(k * 7);
    auto* page = new eng::Texture2D();
    page->initWithData(px, sizeof px, eng::Texture2D::PixelFormat::RGBA8888, 64, 64);
    // The name must match the page line in the atlas text below, since the atlas refers to its
    // page by name. The sprites use the same texture under the same name.
    eng::addSlotAttachmentTexture("bench_page", page);
    const std::string atlasText =
        "\nbench_page\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nr\n"
        "  rotate: false\n  xy: 0, 0\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n"
        "  index: -1\n";
    skel::Atlas* atlas = skel::Atlas::createFromText(atlasText.data(), atlasText.size());
    skel::SkeletonJson* reader = skel::SkeletonJson::create(atlas);
    skel::SkeletonData* data = reader->readSkeletonData(skeletonJson());
    // The reader is needed just for this call, so it goes before the null check and is freed on
    // failure too.
    skel::SkeletonJson::dispose(reader);
    if (!data) {
        state.SkipWithError("skeleton did not load");
        return;
    }
    QDSkeletonData* shared = QDSkeletonData::create(data, atlas);

    eng::Scene* scene = eng::Scene::create();
    std::vector<QDSkeletonAnimation*> nodes;
    for (int i = 0; i < 50; ++i) {
        QDSkeletonAnimation* n = QDSkeletonAnimation::createWithData(shared);
        // A grid of ten columns and five rows: skeleton 23 lands in column 3 of row 2, at x = 40 +
        // 3 * 128 = 424 and y = 60 + 2 * 140 = 340.
        n->setPosition(float(40 + (i % 10) * 128), float(60 + (i / 10) * 140));
        n->playAnimation("idle", true, 0);
        scene->addChild(n);
        if (extras != Extras::None) {
            for (int k = 0; k < 3; ++k) {
                QDSprite* follower = QDSprite::createWithTexture(page, "bench_page");
                follower->setPosition(n->getPosition() + eng::Vec2(float(k * 20), 30));
                scene->addChild(follower);
                // The three followers go to b3, b6 and b9, so both chains carry bound nodes.
                // Without binding, the sprites stay where they were placed.
                if (extras == Extras::BoundAndFading)
                    n->bindNodeToBone(follower, "b" + std::to_string(3 + k * 3), eng::Vec2(2, 1), true, 0,
                                      true, 1);
            }
        }
        nodes.push_back(n);
    }
    d->runWithScene(scene);
    // One frame runs before timing starts, which keeps first-frame work out of the measured loop.
    d->mainLoop();

    for (auto _ : state) {
        // A new fade starts once the last has ended, about every 30 frames at 0.5 s and 60 frames
        // a second. A slot above 128 goes to 0, otherwise to 255, so it swings between the two and
        // a fade is running in the timed frames.
        if (extras == Extras::BoundAndFading)
            for (QDSkeletonAnimation* n : nodes)
                if (n->getSlotFadeCount() == 0)
                    n->slotFadeTo("s2", 0.5f, n->getSlotOpacity("s2") > 128 ? 0 : 255);
        eng::Clock::advance(1.0 / 60);
        d->mainLoop();
        // Waits until the GL commands have completed, so the time covers drawing and not just
        // queueing.
        glFinish();
    }
    state.counters["draw_calls"] = double(d->getRenderer()->getDrawCalls());
    // The director lets go of the scene first. The references held here on the skeleton data and
    // the texture are given up after that, when no node should still draw with them.
    d->reset();
    shared->release();
    eng::clearSlotAttachmentTexture();
    page->release();
}

void BM_FiftySkeletonsBoundAndFading(benchmark::State& state) { runFrames(state, Extras::BoundAndFading); }
void BM_FiftySkeletonsWithSprites(benchmark::State& state) { runFrames(state, Extras::Sprites); }
void BM_FiftySkeletonsAlone(benchmark::State& state) { runFrames(state, Extras::None); }

BENCHMARK(BM_FiftySkeletonsBoundAndFading)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftySkeletonsWithSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftySkeletonsAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

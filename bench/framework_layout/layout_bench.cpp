// Layouts: building the 1,000-node sample, preloading 40 layouts (200 images, 10 skeletons) on one or two
// workers, and starting a 120-frame range over 300 bound nodes.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/BenchDirector.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDActionTimeline.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/skeleton/QDSkeletonDataCache.h"

namespace fs = std::filesystem;

namespace {

// The director on the headless context, virtual clock, the pack and a scratch folder as search paths.
const std::string& setUp() { return benchsupport::startDirectorWithScratch(CRADLE_ASSET_DIR, "layout"); }

using benchsupport::frame;

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so the
// text is flushed and the file closed before the function returns and a layout can be read from
// it.
void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void BM_BuildLayout1000(benchmark::State& state) {
    if (!benchsupport::glContext()) return state.SkipWithError("no EGL context");
    setUp();
    for (auto _ : state) {
        // One pool per iteration: what the build autoreleases is let go when the body ends, so
        // trees do not pile up over the run. That teardown counts in the measured time.
        eng::AutoreleasePool pool;
        QDLayerJson* l = QDLayerJson::create("samples/json/layout_1000.json");
        if (!l) return state.SkipWithError("the sample does not build");
        benchmark::DoNotOptimize(l->getSubNodeCount());
    }
    eng::Director::getInstance()->reset();
}
BENCHMARK(BM_BuildLayout1000)->Unit(benchmark::kMillisecond);

// 40 layouts, each naming 5 of 200 images (64 x 64) and one of 10 skeletons; time until the last completes.
void BM_Preload40Layouts(benchmark::State& state) {
    if (!benchsupport::glContext()) return state.SkipWithError("no EGL context");
    const std::string& scratch = setUp();
    const int workers = static_cast<int>(state.range(0));
    // Indexed by worker count, so slots 1 and 2 are used. The library may call this function
    // several times while it settles the iteration count; being static, the preloaders are made
    // once and reused.
    static QDLayerJsonPreload* preloaders[3] = {};
    if (!preloaders[workers]) preloaders[workers] = QDLayerJsonPreload::createForBenchmark(workers);
    QDLayerJsonPreload* preload = preloaders[workers];
    // l39.json is the last file written below, so its presence means the whole set is there. A run
    // cut short earlier leaves it absent and the set is built again. Keep it last if the order
    // changes.
    if (!fs::exists(scratch + "pre/l39.json")) {
        std::vector<unsigned char> px(64 * 64 * 4);
        for (int i = 0; i < 200; ++i) {
            // The bytes wrap at 256. The first byte is i * 31 mod 256, which differs for all 200
            // images because 31 is odd, so no two pictures are alike.
            for (size_t k = 0; k < px.size(); ++k) px[k] = static_cast<unsigned char>(k * 7 + i * 31);
            eng::Image* img = eng::Image::create();
            img->initWithRawData(px.data(), px.size(), 64, 64, 8, false);
            fs::create_directories(scratch + "pre/img");
            img->saveToFile(scratch + "pre/img/i" + std::to_string(i) + ".png");
        }
        const std::string pack = std::string(CRADLE_ASSET_DIR) + "/samples/skeleton/";
        for (int s = 0; s < 10; ++s) {
            const std::string dir = scratch + "pre/sk" + std::to_string(s) + "/";
            fs::create_directories(dir);
            // The ten folders hold the same three files; only their paths differ. Overwriting lets
            // a half-finished earlier set be completed without an error.
            for (const char* f : {"sample.json", "sample.atlas", "sample.png"})
                fs::copy_file(pack + f, dir + f, fs::copy_options::overwrite_existing);
        }
        // Layout l takes images 5l to 5l + 4 and skeleton l mod 10. Layout 17 names i85 to i89 and
        // sk7, so no image is shared, while each skeleton serves four layouts.
        for (int l = 0; l < 40; ++l) {
            std::string kids;
            for (int k = 0; k < 5; ++k)
                kids += R"({"ctype":"SpriteObjectData","Name":"s","FileData":{"Path":"pre/img/i)" +
                        std::to_string(l * 5 + k) + R"(.png"}},)";
            // Every sprite entry ends with a comma, so the skeleton must come last to close the
            // list as valid JSON.
            kids += R"({"ctype":"YKSpineObjectData","Name":"k","JsonFile":{"Path":"pre/sk)" +
                    std::to_string(l % 10) + R"(/sample.json"}})";
            write(
                scratch + "pre/l" + std::to_string(l) + ".json",
                R"({"Content":{"Content":{"ObjectData":{"ctype":"LayerObjectData","Name":"root","Children":[)" +
                    kids + "]}}}}");
        }
    }
    int completed = 0;
    long frames = 0;
    // Registered once, before the loop, or completions would be counted more than once. It
    // captures a local by reference, so it must not fire after this function returns.
    eng::Director::getInstance()->getEventDispatcher()->addCustomListener(
        QD_ASYNC_PRELOAD_COMPLETE_NOTIFICATION, [&](eng::EventCustom*) { ++completed; });
    for (auto _ : state) {
        // Emptying both caches is left out of the time. It makes each iteration load the images
        // and skeletons anew rather than find those of the previous one.
        state.PauseTiming();
        eng::TextureCache::getInstance()->removeAllTextures();
        QDSkeletonDataCache::getInstance()->removeAllSkeletonData();
        completed = 0;
        state.ResumeTiming();
        for (int l = 0; l < 40; ++l)
            preload->asyncPreload("pre/l" + std::to_string(l) + ".json", nullptr, nullptr);
        // All 40 requests are queued before the first frame. The count is the only way out of this
        // loop, so it relies on one notification arriving per request.
        while (completed < 40) {
            frame();
            ++frames;
        }
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    // Must be read before the next line empties the cache, or the counter would show 0.
    state.counters["skeletons"] = double(QDSkeletonDataCache::getInstance()->getEntryCount());
    QDSkeletonDataCache::getInstance()->removeAllSkeletonData();
    eng::Director::getInstance()->reset();
}
// Wall time is reported because loading runs on workers, whose effort the main thread's CPU time
// would not show.
BENCHMARK(BM_Preload40Layouts)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Starting (clone, bind, first frame) a 120-frame range whose timelines drive 300 nodes.
void BM_StartRange300Bound(benchmark::State& state) {
    if (!benchsupport::glContext()) return state.SkipWithError("no EGL context");
    const std::string& scratch = setUp();
    std::string kids, lines;
    // Node and timeline i share the ActionTag i, which ties each timeline to its sprite. The comma
    // goes before every entry but the first. At frame 60, halfway, a linear move would stand at
    // (50, 25).
    for (int i = 1; i <= 300; ++i) {
        kids += std::string(i > 1 ? "," : "") + R"({"ctype":"SpriteObjectData","Name":"s","ActionTag":)" +
                std::to_string(i) + "}";
        lines +=
            std::string(i > 1 ? "," : "") + R"({"ActionTag":)" + std::to_string(i) +
            R"(,"Property":"Position","Frames":[{"FrameIndex":0,"X":0,"Y":0},{"FrameIndex":120,"X":100,"Y":50}]})";
    }
    write(scratch + "range300.json",
          R"({"Content":{"Content":{"Animation":{"Duration":120,"Timelines":[)" + lines +
              R"(]},"AnimationList":[{"Name":"ani","StartIndex":0,"EndIndex":120}],)" +
              R"("ObjectData":{"ctype":"LayerObjectData","Name":"root","Children":[)" + kids + "]}}}}");
    eng::Scene* scene = eng::Scene::create();
    QDLayerJson* l = QDLayerJson::create("range300.json");
    if (!l) return state.SkipWithError("the layout does not build");
    scene->addChild(l);
    eng::Director::getInstance()->runWithScene(scene);
    // A first frame outside the loop keeps the scene's start out of the measurement.
    frame();
    for (auto _ : state) {
        // The range is started again one frame after the previous start, long before its 120
        // frames are over, so each iteration measures a restart on the same layout and not the
        // building of it.
        benchmark::DoNotOptimize(l->playAnimation("ani", true, false, nullptr, nullptr));
        frame();
    }
    eng::Director::getInstance()->reset();
}
BENCHMARK(BM_StartRange300Bound)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

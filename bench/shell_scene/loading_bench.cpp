// A scene change's work beyond its 500 ms minimum: releasing the last scene, preloading the next one through
// the real preloader and building it, for a scene of 200 nodes, 40 images, 3 skeletons and a nested layout.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchDirector.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "shell/scene/Loading.h"
#include "shell/scene/PLoader.h"

namespace fs = std::filesystem;

namespace {

// A synthetic scene is written to a temporary directory, and the loading of it is timed through
// the shell's own scene change. The benchmark switches to an empty scene and back, stops at the
// loading layer, and times from its loading step until the build function has run. Control passes
// through callbacks: the change calls preloadScene and buildScene, and the counter s_builds tells
// the benchmark that the build has happened. Everything runs by pumping frames, so each wait is a
// condition checked between frames.
void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The scene's layout: 200 nodes over 40 images (64 x 64), 3 skeletons and one nested layout.
void writeScene(const std::string& dir) {
    if (fs::exists(dir + "scene/main.json")) return;
    std::vector<unsigned char> px(64 * 64 * 4);
    for (int i = 0; i < 40; ++i) {
        // The offset i * 37 makes the 40 images differ from one another.
        for (size_t k = 0; k < px.size(); ++k) px[k] = static_cast<unsigned char>(k * 5 + i * 37);
        eng::Image* img = eng::Image::create();
        img->initWithRawData(px.data(), px.size(), 64, 64, 8, false);
        fs::create_directories(dir + "scene/img");
        img->saveToFile(dir + "scene/img/i" + std::to_string(i) + ".png");
        img->release();
    }
    const std::string pack = std::string(CRADLE_ASSET_DIR) + "/samples/skeleton/";
    // The same sample is copied into three folders, so the three skeleton nodes name different
    // files.
    for (int s = 0; s < 3; ++s) {
        const std::string sk = dir + "scene/sk" + std::to_string(s) + "/";
        fs::create_directories(sk);
        for (const char* f : {"sample.json", "sample.atlas", "sample.png"})
            fs::copy_file(pack + f, sk + f, fs::copy_options::overwrite_existing);
    }
    std::string kids;
    // 196 sprites, 3 skeletons and the nested layout make the 200 nodes. Images repeat every 40
    // sprites, so sprite 41 shows i1.png. Each entry here ends in a comma; the nested node must
    // come last, without one, to keep the JSON valid.
    for (int n = 0; n < 196; ++n)
        kids += R"({"ctype":"SpriteObjectData","Name":"s)" + std::to_string(n) + R"(","Position":{"X":)" +
                std::to_string(n * 7 % benchsupport::kDesignW) + R"(,"Y":)" + std::to_string(n * 13 % benchsupport::kDesignH) +
                R"(},"FileData":{"Path":"scene/img/i)" + std::to_string(n % 40) + R"(.png"}},)";
    for (int s = 0; s < 3; ++s)
        kids += R"({"ctype":"YKSpineObjectData","Name":"k)" + std::to_string(s) +
                R"(","JsonFile":{"Path":"scene/sk)" + std::to_string(s) + R"(/sample.json"}},)";
    kids += R"({"ctype":"ProjectNodeObjectData","Name":"nested","FileData":{"Path":"scene/nested.json"}})";
    write(dir + "scene/main.json",
          R"({"Content":{"Content":{"ObjectData":{"ctype":"LayerObjectData","Name":"root","Children":[)" +
              kids + "]}}}}");
    write(dir + "scene/nested.json",
          R"({"Content":{"Content":{"ObjectData":{"ctype":"LayerObjectData","Name":"root","Children":[)"
          R"({"ctype":"SpriteObjectData","Name":"n","FileData":{"Path":"scene/img/i0.png"}}]}}}})");
}

// Counts builds of the big scene. The layout is made in the same call that raises it, so a check
// between frames sees the new count only once the build is complete.
int s_builds = 0;
eng::Node* buildScene(void*) {
    ++s_builds;
    return QDLayerJson::create("scene/main.json");
}
void preloadScene() {
    QDLayerJsonPreload::getInstance()->asyncPreload("scene/main.json", nullptr, nullptr);
}
// The scene to go away to is a bare node with no preload, so little is loaded between two visits
// to the big one.
eng::Node* buildEmpty(void*) {
    return eng::Node::create();
}

// Nothing else here names these two objects: they tie the scene numbers to their functions, and
// gotoScene reaches buildScene through P001Wash.
const PLoader kScene(P001Wash, &buildScene, &preloadScene);
const PLoader kOther(P002Dress, &buildEmpty, nullptr);

using benchsupport::frame;

Loading* runningLoading() {
    eng::Scene* s = eng::Director::getInstance()->getRunningScene();
    // During a transition the running scene is the transition itself, so the search moves to the
    // scene coming in. A loading layer is thus found before its transition ends.
    if (auto* t = dynamic_cast<eng::TransitionScene*>(s)) s = t->getInScene();
    if (!s) return nullptr;
    for (eng::Node* c : s->getChildren())
        if (auto* l = dynamic_cast<Loading*>(c)) return l;
    return nullptr;
}

// Frames until done() holds; false after 20 s of real time.
template <class F>
bool pumpUntil(F done) {
    // The limit uses the steady clock, not engine time, so a change that never completes still
    // ends the wait. The condition is tested before the first frame, so one that already holds
    // costs none.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        frame();
    }
    return true;
}

// From the loading step to the built scene, after a change that left the big scene running (so the step
// releases its textures and skeleton data first).
void BM_ChangeWorkBeyondMinimum(benchmark::State& state) {
    if (!benchsupport::glContext()) return state.SkipWithError("no EGL context");
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/cradle-loading-bench-XXXXXX";
    const std::string dir = std::string(mkdtemp(tmpl)) + "/";
    eng::LogCapture::setEchoToStderr(false);
    benchsupport::startDirector();
    eng::Director* d = eng::Director::getInstance();
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    fu->setAssetRoot(CRADLE_ASSET_DIR);
    // The layout's relative paths, such as scene/img/i0.png, are found in the directory written
    // below.
    fu->setSearchPaths({dir});
    writeScene(dir);
    d->runWithScene(eng::Scene::create());
    frame();

    for (auto _ : state) {
        state.PauseTiming();
        {
            // The pool is drained at the end of this block, while timing is still paused, so
            // freeing a pass's autoreleased objects is not measured.
            eng::AutoreleasePool pool;
            // Away to the small scene and back: the big one's resources are released at the next step.
            Loading::gotoScene(P002Dress, nullptr, false);
            if (!pumpUntil([] { return !Loading::s_isLoading && !runningLoading(); }))
                return state.SkipWithError("no change");
            Loading::gotoScene(P001Wash, nullptr, false);
            if (!pumpUntil([] { return runningLoading() && runningLoading()->getBeginTime() != 0; }))
                return state.SkipWithError("no loading scene");
            Loading* layer = runningLoading();
            // The layer's pending actions are stopped and the step is called by hand, so the timed
            // stretch begins exactly at the step.
            layer->stopAllActions();
            // Taken before the step: with 3 builds so far, the timed wait ends when the count
            // reaches 4.
            const int builds = s_builds;
            state.ResumeTiming();
            layer->loadingStep();
            if (!pumpUntil([builds] { return s_builds > builds; })) return state.SkipWithError("no build");
            state.PauseTiming();
            // The change has to finish, with the loading layer gone, before the next pass may
            // start another.
            if (!pumpUntil([] { return !Loading::s_isLoading && !runningLoading(); }))
                return state.SkipWithError("no show");
        }
        state.ResumeTiming();
    }
    d->reset();
}
// Wall time also counts waiting, which this thread's CPU time would leave out. Each of the 3
// repetitions runs the function again, with a new directory and 20 changes.
BENCHMARK(BM_ChangeWorkBeyondMinimum)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();

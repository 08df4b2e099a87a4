// Frame cost of 50 animated 30-bone skeletons.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "skeleton/AnimationState.h"
#include "skeleton/Atlas.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

namespace {

// Measures what it costs to advance, pose and transform many skeletons that share one set of
// loaded data. The skeleton and its looping animation are built as JSON text and the atlas as a
// short string, so no asset files are needed. Loading happens once before the timed loop; each
// timed pass then moves the animation clock, applies the pose and computes world transforms. The
// skeletons and states depend on the shared data, so they are released before it.
struct NullLoader : skel::AtlasPageLoader {
    // Reports the same 512 by 512 size that the atlas text declares; no image is read or texture
    // made.
    bool load(skel::AtlasPage& page, const std::string&) override {
        page.width = page.height = 512;
        return true;
    }
    void unload(skel::AtlasPage&) override {}
};

// 30 bones in a tree (each bone's parent is bone (i - 1) / 2), 10 slots with regions, and an animation keying
// every bone's rotation, translation and scale with Bezier curves.
std::string makeSkeletonJson() {
    std::string s = "{\"bones\":[{\"name\":\"b0\"}";
    for (int i = 1; i < 30; ++i) {
        // Integer division keeps a parent's index below its child's, so parents are listed first.
        // Bone 5 gets parent b2, x 10 and rotation 35.
        s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string((i - 1) / 2) +
             "\",\"x\":" + std::to_string(5 + i) + ",\"rotation\":" + std::to_string(i * 7) + ",\"length\":10}";
    }
    s += "],\"slots\":[";
    for (int i = 0; i < 10; ++i) {
        if (i) s += ",";
        // Slots sit on bones 0, 3, 6 and so on up to 27, which stays inside the 30 bones.
        s += "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" + std::to_string(i * 3) + "\",\"attachment\":\"r\"}";
    }
    s += "],\"skins\":{\"default\":{";
    for (int i = 0; i < 10; ++i) {
        if (i) s += ",";
        s += "\"s" + std::to_string(i) + "\":{\"r\":{\"width\":20,\"height\":20}}";
    }
    s += "}},\"animations\":{\"idle\":{\"bones\":{";
    // Starts with a comma because it is appended after the last field of a key.
    const char* curve = ",\"curve\":[0.25,0,0.75,1]";
    for (int i = 0; i < 30; ++i) {
        if (i) s += ",";
        std::string b = std::to_string(i);
        s += "\"b" + b + "\":{";
        s += "\"rotate\":[{\"time\":0,\"angle\":0" + std::string(curve) + "},{\"time\":0.5,\"angle\":" + b +
             std::string(curve) + "},{\"time\":1,\"angle\":0}],";
        s += "\"translate\":[{\"time\":0,\"x\":0,\"y\":0},{\"time\":1,\"x\":3,\"y\":-2}],";
        s += "\"scale\":[{\"time\":0,\"x\":1,\"y\":1" + std::string(curve) + "},{\"time\":1,\"x\":1.2,\"y\":0.9}]}";
    }
    s += "}}}}";
    return s;
}

void BM_FiftySkeletonsOneFrame(benchmark::State& st) {
    NullLoader loader;
    const std::string atlasText = "p.png\nsize: 512, 512\nr\n  xy: 0, 0\n  size: 20, 20\n";
    skel::Atlas* atlas = skel::Atlas::createFromText(atlasText.data(), atlasText.size(), "", nullptr, &loader);
    skel::SkeletonJson* reader = skel::SkeletonJson::create(atlas);
    std::unique_ptr<skel::SkeletonData> data(reader->readSkeletonData(makeSkeletonJson()));
    skel::SkeletonJson::dispose(reader);
    if (!data || data->bones.size() != 30) {
        st.SkipWithError("skeleton did not load");
        skel::Atlas::dispose(atlas);
        return;
    }
    skel::AnimationStateData stateData(data.get());
    std::vector<std::unique_ptr<skel::Skeleton>> skeletons;
    std::vector<std::unique_ptr<skel::AnimationState>> states;
    for (int i = 0; i < 50; ++i) {
        skeletons.push_back(std::make_unique<skel::Skeleton>(*data));
        states.push_back(std::make_unique<skel::AnimationState>(&stateData));
        states.back()->setAnimation(0, "idle", true);
        // Offsets run from 0 to 0.637 s, inside the one-second loop, so the skeletons sample
        // different curve segments in a frame.
        states.back()->update(0.013f * float(i));  // each at another phase
    }
    for (auto _ : st) {
        for (size_t i = 0; i < skeletons.size(); ++i) {
            // The order matters: apply() poses from the time update() set, and the world
            // transforms are computed from that pose.
            states[i]->update(1.0f / 60);
            states[i]->apply(*skeletons[i]);
            skeletons[i]->updateWorldTransform();
        }
        // Using a result keeps the compiler from dropping the work as dead code.
        benchmark::DoNotOptimize(skeletons[0]->bones[29]->worldX);
    }
    // Has to match the number of skeletons created above, so the rate reads as skeletons per
    // second.
    st.SetItemsProcessed(int64_t(st.iterations()) * 50);
    skeletons.clear();
    states.clear();
    data.reset();
    skel::Atlas::dispose(atlas);
}
BENCHMARK(BM_FiftySkeletonsOneFrame);

}  // namespace

BENCHMARK_MAIN();

// Frame cost of 50 animated 30-bone skeletons, and JSON reading speed against rapidjson on a layout-like text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "skeleton/AnimationState.h"
#include "skeleton/Atlas.h"
#include "skeleton/Json.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonJson.h"

#ifdef HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

struct NullLoader : skel::AtlasPageLoader {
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
        s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string((i - 1) / 2) +
             "\",\"x\":" + std::to_string(5 + i) + ",\"rotation\":" + std::to_string(i * 7) + ",\"length\":10}";
    }
    s += "],\"slots\":[";
    for (int i = 0; i < 10; ++i) {
        if (i) s += ",";
        s += "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" + std::to_string(i * 3) + "\",\"attachment\":\"r\"}";
    }
    s += "],\"skins\":{\"default\":{";
    for (int i = 0; i < 10; ++i) {
        if (i) s += ",";
        s += "\"s" + std::to_string(i) + "\":{\"r\":{\"width\":20,\"height\":20}}";
    }
    s += "}},\"animations\":{\"idle\":{\"bones\":{";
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
        states.back()->update(0.013f * float(i));  // each at another phase
    }
    for (auto _ : st) {
        for (size_t i = 0; i < skeletons.size(); ++i) {
            states[i]->update(1.0f / 60);
            states[i]->apply(*skeletons[i]);
            skeletons[i]->updateWorldTransform();
        }
        benchmark::DoNotOptimize(skeletons[0]->bones[29]->worldX);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * 50);
    skeletons.clear();
    states.clear();
    data.reset();
    skel::Atlas::dispose(atlas);
}
BENCHMARK(BM_FiftySkeletonsOneFrame);

// About 1 MB shaped like a scene-editor layout: nested nodes with names, positions, sizes, colours, files.
const std::string& layoutText() {
    static const std::string text = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(-2000, 2000);
        std::string s;
        s.reserve(1 << 20);
        int counter = 0;
        std::function<void(int)> node = [&](int depth) {
            int id = counter++;
            char buffer[512];
            std::snprintf(buffer, sizeof buffer,
                          "{\"Name\":\"Node_%d\",\"ActionTag\":%d,\"Tag\":%d,\"Visible\":true,\"TouchEnable\":false,"
                          "\"Position\":{\"X\":%.4f,\"Y\":%.4f},\"Scale\":{\"ScaleX\":1.0000,\"ScaleY\":1.0000},"
                          "\"AnchorPoint\":{\"ScaleX\":0.5,\"ScaleY\":0.5},\"Size\":{\"X\":%d.0000,\"Y\":%d.0000},"
                          "\"CColor\":{\"R\":255,\"G\":255,\"B\":255,\"A\":255},\"FileData\":{\"Type\":\"Normal\","
                          "\"Path\":\"game/scene/p00%d/item_%d.png\",\"Plist\":\"\"},\"ctype\":\"SpriteObjectData\"",
                          id, -id * 3, id, pos(rng), pos(rng), 32 + id % 200, 48 + id % 100, id % 10, id);
            s += buffer;
            if (depth < 3) {
                s += ",\"Children\":[";
                for (int c = 0; c < 6; ++c) {
                    if (c) s += ",";
                    node(depth + 1);
                }
                s += "]";
            }
            s += "}";
        };
        s = "{\"ID\":\"layout\",\"Version\":\"3.10.0.0\",\"Content\":{\"Content\":{\"ObjectData\":{\"Children\":[";
        bool first = true;
        while (s.size() < (1u << 20)) {
            if (!first) s += ",";
            first = false;
            node(0);
        }
        s += "]}}}}";
        return s;
    }();
    return text;
}

void BM_JsonReader(benchmark::State& st) {
    const std::string& text = layoutText();
    for (auto _ : st) {
        skel::Json* root = skel::Json::create(text.data(), text.size());
        if (!root) {
            st.SkipWithError(skel::Json::getError());
            return;
        }
        benchmark::DoNotOptimize(root->size);
        skel::Json::dispose(root);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonReader)->Unit(benchmark::kMillisecond);

#ifdef HAVE_RAPIDJSON
void BM_RapidJson(benchmark::State& st) {
    const std::string& text = layoutText();
    for (auto _ : st) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError()) {
            st.SkipWithError("rapidjson failed");
            return;
        }
        benchmark::DoNotOptimize(doc.MemberCount());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RapidJson)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();

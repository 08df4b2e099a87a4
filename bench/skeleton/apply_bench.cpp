// Pose cost of 100 skeletons of 30 bones whose every key eases with a Bezier curve: the animation apply
// alone (the step the curves weigh on), a whole frame (state update, apply, world transforms) for scale, and
// reading the file (where the curves are now prepared).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "skeleton/Animation.h"
#include "skeleton/AnimationState.h"
#include "skeleton/AttachmentLoader.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kBones = 30;
constexpr int kKeys = 6;

// No attachments: the reader needs no atlas, and the pose step is what is measured.
struct NoAttachments : skel::AttachmentLoader {
    skel::Attachment* newAttachment(skel::Skin*, skel::AttachmentType, const std::string&,
                                    const std::string&) override {
        return nullptr;
    }
};

// Bone i hangs from bone (i - 1) / 2; each keys rotation, translation and scale at kKeys times over 2 s,
// every key but the last with a Bezier curve: the symmetric ease only, or a mix of eases, a snap and an
// overshoot.
std::string makeSkeletonJson(bool mixedCurves) {
    const char* mixed[] = {"[0.25,0,0.75,1]", "[0.42,0,1,1]", "[0,0,0.58,1]", "[0.1,0.7,0.3,1]",
                           "[0.6,-0.2,0.4,1.3]"};
    const char* ease = "[0.25,0,0.75,1]";
    std::string s = "{\"bones\":[{\"name\":\"b0\"}";
    for (int i = 1; i < kBones; ++i) {
        s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b" + std::to_string((i - 1) / 2) +
             "\",\"x\":" + std::to_string(5 + i) + ",\"rotation\":" + std::to_string(i * 7) +
             ",\"length\":10}";
    }
    s += "],\"animations\":{\"idle\":{\"bones\":{";
    for (int i = 0; i < kBones; ++i) {
        if (i) s += ",";
        s += "\"b" + std::to_string(i) + "\":{";
        const char* kinds[] = {"rotate", "translate", "scale"};
        for (int k = 0; k < 3; ++k) {
            if (k) s += ",";
            s += std::string("\"") + kinds[k] + "\":[";
            for (int f = 0; f < kKeys; ++f) {
                if (f) s += ",";
                float time = 2.0f * float(f) / float(kKeys - 1);
                int v = (i * 3 + f * 5 + k) % 11;
                s += "{\"time\":" + std::to_string(time);
                if (k == 0)
                    s += ",\"angle\":" + std::to_string(v * 4 - 20);
                else if (k == 1)
                    s += ",\"x\":" + std::to_string(v) + ",\"y\":" + std::to_string(-v);
                else
                    s += ",\"x\":" + std::to_string(1 + v * 0.05) + ",\"y\":" + std::to_string(1 - v * 0.03);
                if (f + 1 < kKeys)
                    s += std::string(",\"curve\":") + (mixedCurves ? mixed[(i + f + k) % 5] : ease);
                s += "}";
            }
            s += "]";
        }
        s += "}";
    }
    s += "}}}}";
    return s;
}

struct Scene {
    std::unique_ptr<skel::SkeletonData> data;
    std::unique_ptr<skel::AnimationStateData> stateData;
    std::vector<std::unique_ptr<skel::Skeleton>> skeletons;
    std::vector<std::unique_ptr<skel::AnimationState>> states;

    bool load(bool mixedCurves) {
        NoAttachments loader;
        skel::SkeletonJson* reader = skel::SkeletonJson::create(&loader);
        data.reset(reader->readSkeletonData(makeSkeletonJson(mixedCurves)));
        skel::SkeletonJson::dispose(reader);
        if (!data || data->bones.size() != size_t(kBones) || !data->findAnimation("idle")) return false;
        stateData = std::make_unique<skel::AnimationStateData>(data.get());
        for (int i = 0; i < kSkeletons; ++i) {
            skeletons.push_back(std::make_unique<skel::Skeleton>(*data));
            states.push_back(std::make_unique<skel::AnimationState>(stateData.get()));
            states.back()->setAnimation(0, "idle", true);
            states.back()->update(0.0137f * float(i));  // each at another phase
        }
        return true;
    }
};

// Argument: 0 the symmetric ease on every key, 1 mixed curves.
void BM_ApplyHundredSkeletons(benchmark::State& st) {
    Scene scene;
    if (!scene.load(st.range(0) != 0)) {
        st.SkipWithError("skeleton did not load");
        return;
    }
    const skel::Animation* idle = scene.data->findAnimation("idle");
    float time = 0;
    for (auto _ : st) {
        time += 1.0f / 60;
        for (int i = 0; i < kSkeletons; ++i) {
            float t = time + 0.0137f * float(i);
            idle->apply(*scene.skeletons[size_t(i)], t - 1.0f / 60, t, true);
        }
        benchmark::DoNotOptimize(scene.skeletons[0]->bones[kBones - 1]->rotation);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kSkeletons);
}
BENCHMARK(BM_ApplyHundredSkeletons)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameHundredSkeletons(benchmark::State& st) {
    Scene scene;
    if (!scene.load(st.range(0) != 0)) {
        st.SkipWithError("skeleton did not load");
        return;
    }
    for (auto _ : st) {
        for (int i = 0; i < kSkeletons; ++i) {
            scene.states[size_t(i)]->update(1.0f / 60);
            scene.states[size_t(i)]->apply(*scene.skeletons[size_t(i)]);
            scene.skeletons[size_t(i)]->updateWorldTransform();
        }
        benchmark::DoNotOptimize(scene.skeletons[0]->bones[kBones - 1]->worldX);
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * kSkeletons);
}
BENCHMARK(BM_FrameHundredSkeletons)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Reading the file, curves made ready for posing included.
void BM_ReadSkeleton(benchmark::State& st) {
    const std::string text = makeSkeletonJson(st.range(0) != 0);
    NoAttachments loader;
    for (auto _ : st) {
        skel::SkeletonJson* reader = skel::SkeletonJson::create(&loader);
        std::unique_ptr<skel::SkeletonData> data(reader->readSkeletonData(text));
        skel::SkeletonJson::dispose(reader);
        if (!data) {
            st.SkipWithError("skeleton did not load");
            return;
        }
        benchmark::DoNotOptimize(data->animations.size());
    }
}
BENCHMARK(BM_ReadSkeleton)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

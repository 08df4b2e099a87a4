// The dress scene's photo wall in the game as `cradle --headless` runs it on the pack: the frame in which the
// wall camera captures the baby while seven photos are up (the capture's own drawing, the new photo and its
// particle, the frame drawn), and a plain frame of the room with the seven photos.
//
// Draws are counted by the program's own glDrawElements and glDrawArrays with the texture bound at the
// time; consecutive draws with one texture are one texture run.
#include <benchmark/benchmark.h>

#include <vector>

#include "activities/p002_dress/P002.h"
#include "bench/support/DrawCounter.h"
#include "bench/support/GameRunner.h"
#include "engine/nodes/Particles.h"
#include "engine/render/Texture2D.h"
#include "framework/widgets/QDSprite.h"
#include "shell/outfit/BabyLayer.h"

using benchsupport::g_counter;
using benchsupport::reportDraws;
using benchsupport::onHouse;
using benchsupport::pumpUntil;
using benchsupport::runner;
using benchsupport::runningTop;

namespace {

// The dress scene after the talk with all seven frames filled; null when it cannot be reached.
P002* dressWithSevenPhotos(host::Runner* run) {
    if (!run || !onHouse(run)) return nullptr;
    Loading::gotoScene(P002Dress, nullptr, false);
    P002* dress = nullptr;
    if (!pumpUntil(run, [&dress] {
            dress = dynamic_cast<P002*>(runningTop());
            return dress && !Loading::s_isLoading && dress->getBabyLayer() &&
                   dress->getBabyLayer()->isVisible();
        }))
        return nullptr;
    for (int i = 0; i < P002::kFrameCount; ++i) {
        dress->onWallCameraClick();
        run->frame();
    }
    for (int i = 0; i < 120; ++i) run->frame();
    return dress->getPhoto(P002::kFrameCount) ? dress : nullptr;
}

// The photo particles of the frames, so that one capture's sparkle does not pile onto the next.
void removePhotoParticles(P002* dress) {
    for (int n = 1; n <= P002::kFrameCount; ++n) {
        QDLayer* frame = dress->getFrame(n);
        if (!frame) continue;
        for (eng::Node* c : std::vector<eng::Node*>(frame->getChildren()))
            if (dynamic_cast<eng::Particles*>(c)) c->removeFromParent();
    }
}

// The RGBA bytes of the pictures the seven photos hold.
double photoPictureBytes(P002* dress) {
    double bytes = 0;
    for (int n = 1; n <= P002::kFrameCount; ++n)
        if (QDSprite* photo = dress->getPhoto(n))
            if (eng::Texture2D* t = photo->getTexture())
                bytes += 4.0 * t->getPixelsWide() * t->getPixelsHigh();
    return bytes;
}

void leave(host::Runner* run) {
    Loading::gotoScene(P000Main, nullptr, false);
    pumpUntil(run, [] { return dynamic_cast<P000*>(runningTop()) && !Loading::s_isLoading; });
}

void BM_DressWallCaptureFrame(benchmark::State& state) {
    host::Runner* run = runner();
    P002* dress = dressWithSevenPhotos(run);
    if (!dress) return state.SkipWithError("no game, no GL context or no dress scene");
    for (auto _ : state) {
        state.PauseTiming();
        removePhotoParticles(dress);
        run->frame();
        state.ResumeTiming();
        g_counter.reset();
        dress->onWallCameraClick();
        run->frame();
    }
    reportDraws(state);
    state.counters["photo_picture_bytes"] = photoPictureBytes(dress);
    leave(run);
}
BENCHMARK(BM_DressWallCaptureFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DressSevenPhotosFrame(benchmark::State& state) {
    host::Runner* run = runner();
    P002* dress = dressWithSevenPhotos(run);
    if (!dress) return state.SkipWithError("no game, no GL context or no dress scene");
    removePhotoParticles(dress);
    for (auto _ : state) {
        g_counter.reset();
        run->frame();
    }
    reportDraws(state);
    leave(run);
}
BENCHMARK(BM_DressSevenPhotosFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

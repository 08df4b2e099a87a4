// The day as scripts/day.play plays it, round after round in one process (the soak's loop, on its small
// frame), sampled at each showing of the house: resident memory, heap in use and the engine's live counts.
// After the 100th scene change everything must be within 5% of after the 10th and the counts the same.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/events/EventDispatcher.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "host/Runner.h"
#include "host/script/Player.h"
#include "host/script/Script.h"
#include "shell/scene/Loading.h"

namespace {

struct Sample {
    int change = 0;            // scene changes so far
    int round = 0, house = 0;  // the day (round) and which showing of the house in it
    double seconds = 0;
    long rawRssKb = 0, rssKb = 0, heapKb = 0;  // resident before and after free pages go back, heap in use
    size_t nodes = 0, textures = 0, textureKb = 0, cached = 0, skeletonData = 0, listeners = 0, jobs = 0,
           audioIds = 0;
};

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

Sample sample(int change, double seconds) {
    eng::Director* d = eng::Director::getInstance();
    Sample s;
    s.change = change;
    s.seconds = seconds;
    // The log capture (a test aid, up to 100000 lines) would grow the heap until it is full: emptied first.
    eng::LogCapture::clear();
    // Free heap pages the allocator keeps are not held memory: resident is read after they go back.
    s.rawRssKb = residentKb();
    malloc_trim(0);
    s.rssKb = residentKb();
    s.heapKb = long(mallinfo2().uordblks / 1024);
    s.nodes = eng::Node::getLiveCount();
    s.textures = eng::Texture2D::getLiveCount();
    s.textureKb = eng::Texture2D::getLiveBytes() / 1024;
    s.cached = eng::TextureCache::getInstance()->textureCount();
    s.skeletonData = QDSkeletonDataCache::getInstance()->getEntryCount();
    s.listeners = d->getEventDispatcher()->getListenerCount();
    s.jobs = d->getScheduler()->getJobCount();
    s.audioIds = eng::AudioEngine::getIds().size();
    return s;
}

void print(const Sample& s) {
    std::fprintf(stderr,
                 "day %2d house %d, change %3d (%6.0f s): rss %7ld KB (untrimmed %7ld) heap %7ld KB nodes "
                 "%5zu textures %4zu (%6zu KB, "
                 "%4zu cached) skeleton data %3zu listeners %4zu jobs %4zu audio ids %2zu\n",
                 s.round, s.house, s.change, s.seconds, s.rssKb, s.rawRssKb, s.heapKb, s.nodes, s.textures,
                 s.textureKb, s.cached, s.skeletonData, s.listeners, s.jobs, s.audioIds);
}

bool within(double a, double b, double fraction) {
    return std::fabs(b - a) <= fraction * std::fabs(a);
}

void BM_DaySoak(benchmark::State& state) {
    static char dataTemplate[] = "/tmp/cradle-day-soak-XXXXXX";
    const char* data = mkdtemp(dataTemplate);
    if (!data) return state.SkipWithError("no scratch folder");
    const std::string dataDir = std::string(data) + "/data";
    const char* argv[] = {"cradle",        "--headless", "--quiet",        "--seed",         "20261227",
                          "--size",        "682x384",    "--assets",       CRADLE_ASSET_DIR, "--data",
                          dataDir.c_str(), "--script",   CRADLE_DAY_SCRIPT};
    host::RunnerOptions options;
    std::string message;
    if (!host::parseRunnerArgs(int(sizeof argv / sizeof argv[0]), argv, options, message) ||
        !host::checkRunnerFolders(options, message))
        return state.SkipWithError(message.c_str());
    std::vector<host::script::Command> commands;
    if (!host::script::parseFile(CRADLE_DAY_SCRIPT, commands, message))
        return state.SkipWithError(message.c_str());
    eng::LogCapture::setEchoToStderr(false);
    host::script::setSceneNumberProvider([] { return Loading::getShownSceneNumber(); });
    static host::Runner* run = new host::Runner(options);
    if (!run->start() || !run->drawing()) return state.SkipWithError("no game or no GL context");

    const int first = int(state.range(0)), last = int(state.range(1));
    std::vector<Sample> houses;
    int changes = 0, shown = Loading::getShownSceneNumber(), round = 0, house = 0;
    int aHouse = -1;  // the showing compared: the first at or after the first change, from day 2
    bool houseDue = false, done = false;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        host::script::Player player;
        player.setName("day.play");
        player.setShotFolder(std::string(data) + "/shots");
        player.setOutput([](const std::string&) {});
        player.setRounds(1000);
        player.setFrameFunction([&] {
            run->frame();
            const int now = Loading::getShownSceneNumber();
            if (now != shown) {
                shown = now;
                ++changes;
                houseDue = now == 0;
            }
            // Once the change is over: the loading scene gone and the fade done.
            eng::Scene* s = eng::Director::getInstance()->getRunningScene();
            if (houseDue && !Loading::s_isLoading && !dynamic_cast<eng::TransitionScene*>(s)) {
                houseDue = false;
                if (player.round() != round) {
                    round = player.round();
                    house = 0;
                }
                houses.push_back(
                    sample(changes,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
                houses.back().round = round;
                houses.back().house = ++house;
                print(houses.back());
                const Sample& s = houses.back();
                if (aHouse < 0 && s.change >= first && s.round > 1) aHouse = s.house;
                if (!done && s.change >= last && s.house == aHouse) {
                    done = true;
                    eng::Director::getInstance()->end();
                }
            }
        });
        player.play(commands);
    }
    const Sample* a = nullptr;
    const Sample* b = nullptr;
    // The same showing of the house in a later day: the day's scenes differ between its showings.
    for (const Sample& s : houses) {
        if (!a && s.change >= first && s.round > 1) a = &s;
        if (a && !b && s.change >= last && s.house == a->house) b = &s;
    }
    if (!a || !b) return state.SkipWithError("the day never showed the house often enough");
    const bool memory = within(double(a->rssKb), double(b->rssKb), 0.05) &&
                        within(double(a->heapKb), double(b->heapKb), 0.05) &&
                        within(double(a->textureKb), double(b->textureKb), 0.05);
    const bool counts = a->nodes == b->nodes && a->textures == b->textures && a->cached == b->cached &&
                        a->skeletonData == b->skeletonData && a->listeners == b->listeners &&
                        a->jobs == b->jobs && a->audioIds == b->audioIds;
    state.counters["change_a"] = a->change;
    state.counters["change_b"] = b->change;
    state.counters["rss_kb_a"] = double(a->rssKb);
    state.counters["rss_kb_b"] = double(b->rssKb);
    state.counters["untrimmed_rss_kb_a"] = double(a->rawRssKb);
    state.counters["untrimmed_rss_kb_b"] = double(b->rawRssKb);
    state.counters["heap_kb_a"] = double(a->heapKb);
    state.counters["heap_kb_b"] = double(b->heapKb);
    state.counters["nodes_a"] = double(a->nodes);
    state.counters["nodes_b"] = double(b->nodes);
    state.counters["within_5pct"] = memory;
    state.counters["counts_equal"] = counts;
    if (!memory || !counts) state.SkipWithError("memory grew by more than 5% or a live count changed");
}
// One long play: the 10th scene change against the 100th.
BENCHMARK(BM_DaySoak)->Args({10, 100})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The JSON reader against rapidjson's DOM parse on a 1 MB layout and a 1 MB skeleton: the first parse in a
// fresh process (json_once run in turns, reader and rapidjson side by side), the peak heap of that parse,
// repeated parses in one process, and a whole skeleton load on the reader.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/json/JsonTexts.h"
#include "skeleton/Atlas.h"
#include "skeleton/Json.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"

#ifdef HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

// Measures JSON parsing in two ways on the same generated texts, where input 0 is the layout and 1
// the skeleton. For first-parse figures the text goes to a temporary file, the helper json_once is
// started on it for each parser in turn, and its one line of output comes back through a pipe to
// be gathered into medians and ratios. The other benchmarks parse the strings in this process. The
// helper must lie in the same folder as this program and be built with rapidjson, or the
// first-parse benchmark stops with an error.
extern char** environ;

namespace {

const std::string& textOf(int input) {
    return input == 0 ? jsonbench::layoutText() : jsonbench::skeletonText();
}
const char* nameOf(int input) {
    return input == 0 ? "layout" : "skeleton";
}

// Finds the program's own folder, so the helper is found from whatever directory the benchmark is
// started. readlink adds no terminating zero, hence the explicit length; if it fails, the current
// directory is used.
std::string selfDir() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, size_t(n));
    return path.substr(0, path.rfind('/'));
}

// The input written once to a file the helper reads.
const std::string& inputFile(int input) {
    // Indexed by input, so just 0 and 1 are valid. An empty entry means not written yet; if the
    // file can't be opened it stays empty, and the helper then fails on the empty path.
    static std::string files[2];
    if (files[input].empty()) {
        // The process id keeps benchmarks running at the same time from sharing a file.
        std::string path =
            "/tmp/cradle_json_bench_" + std::to_string(getpid()) + "_" + nameOf(input) + ".json";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return files[input];
        const std::string& text = textOf(input);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        files[input] = path;
        // Registered once per file written, and each handler walks both names; removing a file
        // that is already gone merely fails. The handler can do without captures because files is
        // static.
        std::atexit([] {
            for (const std::string& p : files)
                if (!p.empty()) std::remove(p.c_str());
        });
    }
    return files[input];
}

// The result of one helper run; the two figures mean something just when ok is true.
struct Once {
    double ns = 0;
    double peak = 0;
    bool ok = false;
};

// Starts the helper with its standard output on a pipe, reads that to the end and parses three
// numbers. Any failure on the way returns a result with ok still false.
Once runOnce(const char* reader, const std::string& file) {
    Once r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string helper = selfDir() + "/json_once";
    char* args[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(reader),
                    const_cast<char*>(file.c_str()), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, helper.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end before reading, or the loop below would never see the
    // end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    // Reaps the child after its output is drained, so it can't block on a full pipe and leaves no
    // zombie.
    waitpid(pid, &status, 0);
    long long ns = 0, check = 0;
    size_t peak = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(out.c_str(), "%lld %zu %lld", &ns, &peak, &check) == 3) {
        r.ns = double(ns);
        r.peak = double(peak);
        r.ok = true;
    }
    return r;
}

// Takes a copy, so sorting leaves the caller's order alone, and picks the nearest element without
// interpolating. With 25 values, q = 0.25 gives index 6 and q = 0.5 index 12. The vector must not
// be empty.
double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
}

// Each iteration runs the helper 25 times per reader, in turns. Counters: speed = rapidjson time / reader
// time (above 1: the reader is faster) per pair, as min / quartiles / max; heap = reader peak / rapidjson
// peak.
void BM_FirstParseInFreshProcess(benchmark::State& st) {
    const int input = int(st.range(0));
    st.SetLabel(nameOf(input));
    const std::string& file = inputFile(input);
    std::vector<double> ours, theirs, ratio;
    double ourPeak = 0, theirPeak = 0;
    for (auto _ : st) {
        for (int i = 0; i < 25; ++i) {
            // The two runs of a pair follow each other directly, so slow drift in machine load
            // hits both and mostly cancels in their ratio.
            Once a = runOnce("cradle", file);
            Once b = runOnce("rapidjson", file);
            if (!a.ok || !b.ok) {
                st.SkipWithError("json_once failed");
                return;
            }
            ours.push_back(a.ns);
            theirs.push_back(b.ns);
            ratio.push_back(b.ns / a.ns);
            // Overwritten each time: the heap counters show the last pair, not an average.
            ourPeak = a.peak;
            theirPeak = b.peak;
        }
    }
    st.counters["reader_ms"] = percentile(ours, 0.5) / 1e6;
    st.counters["rapidjson_ms"] = percentile(theirs, 0.5) / 1e6;
    st.counters["speed_min"] = percentile(ratio, 0);
    st.counters["speed_p25"] = percentile(ratio, 0.25);
    st.counters["speed_med"] = percentile(ratio, 0.5);
    st.counters["speed_p75"] = percentile(ratio, 0.75);
    st.counters["speed_max"] = percentile(ratio, 1);
    st.counters["reader_heap_kb"] = ourPeak / 1024;
    st.counters["rapidjson_heap_kb"] = theirPeak / 1024;
    st.counters["heap_ratio"] = ourPeak / theirPeak;
}
// A single iteration already holds 25 pairs. The time the library reports covers 50 process runs,
// so the parse figures are in the counters.
BENCHMARK(BM_FirstParseInFreshProcess)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_JsonReader(benchmark::State& st) {
    const std::string& text = textOf(int(st.range(0)));
    st.SetLabel(nameOf(int(st.range(0))));
    for (auto _ : st) {
        // Parsing and freeing are both timed, as in the rapidjson loop, where the document is
        // destroyed at the end of each pass.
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
BENCHMARK(BM_JsonReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef HAVE_RAPIDJSON
void BM_RapidJson(benchmark::State& st) {
    const std::string& text = textOf(int(st.range(0)));
    st.SetLabel(nameOf(int(st.range(0))));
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
BENCHMARK(BM_RapidJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

// Gives each page a size without opening an image, so the load needs no files.
struct NullPageLoader : skel::AtlasPageLoader {
    bool load(skel::AtlasPage& page, const std::string&) override {
        page.width = page.height = 2048;
        return true;
    }
    void unload(skel::AtlasPage&) override {}
};

// The whole skeleton load (parse, then every lookup of the skeleton reader) of the 1 MB skeleton.
void BM_ReadSkeletonData(benchmark::State& st) {
    NullPageLoader pages;
    std::string atlasText = "p.png\nsize: 2048, 2048\n";
    // Names an image and a mesh region for each of the 120 slots of the skeleton text. Meshes
    // exist for just every sixth slot, so the other mesh regions go unused.
    for (int i = 0; i < 120; ++i) {
        for (const char* kind : {"img", "mesh"})
            atlasText += kind + std::to_string(i) + "\n  xy: 0, 0\n  size: 20, 20\n";
    }
    skel::Atlas* atlas = skel::Atlas::createFromText(atlasText.data(), atlasText.size(), "", nullptr, &pages);
    skel::SkeletonJson* reader = skel::SkeletonJson::create(atlas);
    const std::string& text = jsonbench::skeletonText();
    for (auto _ : st) {
        std::unique_ptr<skel::SkeletonData> data(reader->readSkeletonData(text));
        // 160 is the bone count in skeletonText and must change with it. Leaving by break rather
        // than return lets the clean-up below run.
        if (!data || data->bones.size() != 160) {
            st.SkipWithError("skeleton did not load");
            break;
        }
        benchmark::DoNotOptimize(data->animations.size());
    }
    skel::SkeletonJson::dispose(reader);
    skel::Atlas::dispose(atlas);
}
BENCHMARK(BM_ReadSkeletonData)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

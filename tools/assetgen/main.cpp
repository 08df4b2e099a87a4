// assetgen: writes the placeholder asset pack from its text sources.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tools/assetgen/Pack.h"

// Reads the options, feeds every source folder to one Pack, generates, optionally prunes, and
// reports. With --list the Pack runs dry and the output paths are printed instead. The exit code
// is 2 for wrong usage, 1 when a step failed and 0 otherwise.
int main(int argc, char** argv) {
    std::string out, font = assetgen::kDefaultFont, stamp;
    std::vector<std::string> dirs;
    std::set<std::string> keep;
    bool list = false, quiet = false, prune = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--font" && i + 1 < argc) font = argv[++i];
        else if (a == "--stamp" && i + 1 < argc) stamp = argv[++i];
        else if (a == "--list") list = true;
        else if (a == "--quiet") quiet = true;
        else if (a == "--prune") prune = true;
        else if (a == "--keep" && i + 1 < argc) keep.insert(argv[++i]);
        else if (!a.empty() && a[0] != '-') dirs.push_back(a);
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            // Emptying dirs sends control to the usage text below. An option whose value is
            // missing also ends up here.
            dirs.clear();
            break;
        }
    }
    if ((out.empty() && !list) || dirs.empty()) {
        std::fprintf(stderr,
                     "usage: assetgen --out DIR [--font TTF] [--stamp FILE] [--prune [--keep NAME]...] [--quiet] SOURCE_DIR...\n"
                     "       assetgen --list SOURCE_DIR...   (prints the files the sources make)\n");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    assetgen::Pack pack(out, list, font);
    bool ok = true;
    // The call stands left of &&, so later folders are still read and their errors collected after
    // one fails.
    for (const auto& d : dirs) ok = pack.addSourceDir(d) && ok;
    ok = pack.generate() && ok;
    // Pruning deletes what this run did not write, so after a failure it would also remove the
    // files of entries that failed.
    if (ok && prune) ok = pack.prune(keep);
    for (const auto& e : pack.errors()) std::fprintf(stderr, "assetgen: %s\n", e.c_str());
    if (!ok) return 1;
    if (list) {
        for (const auto& f : pack.outputs()) std::printf("%s\n", f.c_str());
        return 0;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!quiet) std::printf("assetgen: %zu files in %s (%.2f s)\n", pack.outputs().size(), out.c_str(), secs);
    if (!stamp.empty()) {
        // Reached only after full success, so a failed run leaves an earlier stamp untouched.
        std::ofstream s(stamp, std::ios::trunc);
        s << pack.outputs().size() << " files\n";
    }
    return 0;
}

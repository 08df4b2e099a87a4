// Helpers of the asset-pack tests: file reading, pack listing, parsed JSON that frees itself.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "skeleton/Json.h"
#include "tools/assetgen/Values.h"

namespace assettest {

// Reads files, directory trees and JSON for asset tests, with plain results in place of errors: a
// file that cannot be opened reads as an empty string and a missing key as null. JsonDoc owns a
// parsed document, while item and path return pointers that own nothing, so keep the JsonDoc alive
// while using them.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> splitBar(const char* s) { return assetgen::splitOn(s, '|'); }

inline std::vector<std::string> sourceDirs() { return splitBar(CRADLE_ASSET_SOURCE_DIRS); }

// Pack-relative path -> bytes of every file below root, skipping the build system's top-level entries.
inline std::map<std::string, std::string> listTree(const std::string& root, bool skipBuildEntries) {
    namespace fs = std::filesystem;
    std::set<std::string> skip;
    if (skipBuildEntries)
        for (const auto& s : splitBar(CRADLE_ASSET_BUILD_ENTRIES)) skip.insert(s);
    std::map<std::string, std::string> out;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        if (it.depth() == 0 && skip.count(it->path().filename().string())) {
            // Skipping the entry alone would not stop the iterator from going down into it, and
            // the files inside have a depth above 0, so they would be listed.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        // Forward slashes on every platform keep the keys comparable.
        if (it->is_regular_file()) out[fs::relative(it->path(), root).generic_string()] = readFile(it->path());
    }
    return out;
}

struct JsonFree {
    void operator()(skel::Json* j) const { skel::Json::dispose(j); }
};
using JsonDoc = std::unique_ptr<skel::Json, JsonFree>;

inline JsonDoc parseJson(const std::string& text) { return JsonDoc(skel::Json::create(text)); }

inline const skel::Json* item(const skel::Json* o, const char* key) { return o ? skel::Json::getItem(o, key) : nullptr; }

// Follows a path of keys ("Content/Content/ObjectData").
inline const skel::Json* path(const skel::Json* o, const std::string& keys) {
    // A key missing midway makes o null, and item passes null on through the remaining keys.
    for (const auto& k : assetgen::splitOn(keys, '/')) o = item(o, k.c_str());
    return o;
}

inline std::string packDir() { return CRADLE_ASSET_DIR; }

}  // namespace assettest

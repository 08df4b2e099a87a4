// Shared set-up of the readers' fuzz targets: a quiet log and a private asset folder for the inputs.
#include "tests/fuzz/support/FuzzAssets.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "engine/base/Ref.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"

namespace fuzzsupport {

// Prepares the process once, then serves each input: the target writes its bytes as an asset, lets
// a reader load it by name, and calls endInput to drop what was left behind. setUp must come
// first, since writeAsset takes its folder from the asset root.
void setUp() {
    static const bool done = [] {
        eng::LogCapture::setEchoToStderr(false);
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/cradle-fuzz-XXXXXX";
        // mkdtemp overwrites the X's in place, so dir then holds the real folder name.
        if (!::mkdtemp(&dir[0])) std::abort();
        eng::FileUtils::getInstance()->setAssetRoot(dir);
        eng::FileUtils::getInstance()->setWritablePath(dir + "/data");
        return true;
    }();
    (void)done;
}

std::string writeAsset(const std::string& name, const uint8_t* bytes, size_t size) {
    const std::string path = eng::FileUtils::getInstance()->getAssetRoot() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(bytes, 1, size, f) != size) std::abort();
    std::fclose(f);
    // Inputs reuse the same file name, so lookups remembered from the last one must go.
    eng::FileUtils::getInstance()->purgeCachedEntries();
    return name;
}

void endInput() {
    eng::PoolManager::getInstance()->getMainPool()->clear();
    eng::LogCapture::clear();
}

}  // namespace fuzzsupport

// The cache's background entry point: the layout preloader loads the atlas pages, then fills the cache on a
// worker, and calls back on the GL thread.
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "skeleton/node/SkeletonGlue.h"

void QDSkeletonDataCache::addSkeletonDataAsync(const char* json, const char* atlas, void* userData,
                                               const QDSkeletonDataAsyncCallback& done) {
    // Installed here on the GL thread, so the workers only ever read the glue.
    eng::ensureSkeletonGlue();
    const std::string atlasFile = atlas ? atlas : "";
    PreloadCallback finished;
    if (done)
        finished = [done, atlasFile](const std::string& file, void* data) { done(file, atlasFile, data); };
    QDLayerJsonPreload::getInstance()->asyncPreloadSpine(json ? json : "", atlasFile, userData, finished);
}

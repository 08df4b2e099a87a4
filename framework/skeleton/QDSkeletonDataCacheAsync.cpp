// The cache's background entry point: the layout preloader loads the request and fills the cache.
#include "framework/platform/QDLog.h"
#include "framework/skeleton/QDSkeletonDataCache.h"

void QDSkeletonDataCache::addSkeletonDataAsync(const char* json, const char* atlas, void* /*userData*/,
                                               const QDSkeletonDataAsyncCallback& /*done*/) {
    // No background loader is linked in: the request fails without a start or a completion.
    QD_LOG("skeleton preload unavailable: %s, %s", json ? json : "", atlas ? atlas : "");
}

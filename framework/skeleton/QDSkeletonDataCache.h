// QDSkeletonDataCache: one loaded skeleton (data with its atlas) per skeleton JSON path, shared by the nodes.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "engine/base/Ref.h"

namespace skel {
class Atlas;
class SkeletonData;
}  // namespace skel

// The pair of a loaded skeleton and the atlas it was read with; destroying it disposes both. The cache holds
// one reference, every skeleton node made from it another.
class QDSkeletonData : public eng::Ref {
public:
    // Takes both (either may be null); not autoreleased: the count starts at 1 for the creator.
    static QDSkeletonData* create(skel::SkeletonData* data, skel::Atlas* atlas);
    ~QDSkeletonData() override;

    skel::SkeletonData* getSkeletonData() const { return skeletonData; }
    skel::Atlas* getAtlas() const { return atlas; }

private:
    QDSkeletonData(skel::SkeletonData* data, skel::Atlas* atlas) : skeletonData(data), atlas(atlas) {}
    skel::SkeletonData* skeletonData = nullptr;
    skel::Atlas* atlas = nullptr;
};

// The skeleton request is done: the file names as asked, and the caller's user data. Main thread.
typedef std::function<void(const std::string& json, const std::string& atlas, void* userData)>
    QDSkeletonDataAsyncCallback;

// Process-wide, never destroyed. The map is guarded by one mutex; files are read and parsed outside it, so
// the preloader's workers and the main thread may load at once. Reference counts of entries change on the
// main thread, and once on the worker that makes an entry, before anyone else can see it.
class QDSkeletonDataCache {
public:
    static QDSkeletonDataCache* getInstance();

    // The entry for json, else loads the pair, stores it and returns it; null with a log line when it cannot
    // be made. The cache keeps the reference; callers retain what they keep.
    QDSkeletonData* addSkeletonData(const char* json, const char* atlas);
    // Stores an already loaded pair under json (taking both); false, storing nothing, when json is present.
    bool addSkeletonData(const char* json, skel::SkeletonData* data, skel::Atlas* atlas);
    // Through the layout preloader: the atlas pages load in the background, the data on a worker, then done
    // runs on the main thread. Main thread.
    void addSkeletonDataAsync(const char* json, const char* atlas, void* userData,
                              const QDSkeletonDataAsyncCallback& done);

    QDSkeletonData* getSkeletonData(const char* json);
    void removeSkeletonData(const char* json);
    // Every entry that only the cache holds.
    void removeUnusedSkeletonData();
    void removeAllSkeletonData();

    // Number of entries (tests, benchmarks).
    size_t getEntryCount();

private:
    QDSkeletonDataCache() = default;
    QDSkeletonDataCache(const QDSkeletonDataCache&) = delete;
    QDSkeletonDataCache& operator=(const QDSkeletonDataCache&) = delete;

    std::mutex mutex;
    std::map<std::string, QDSkeletonData*> entries;
};

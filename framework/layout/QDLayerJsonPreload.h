// QDLayerJsonPreload: loads what a layout needs (images, skeleton atlas pages, skeleton data, nested layouts)
// before it is built: files are parsed on two worker threads, images load through the texture cache's
// background loader, skeleton data is built on a worker once its pages are in the texture cache.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"

namespace eng {
class Texture2D;
}  // namespace eng
namespace skel {
class Json;
}  // namespace skel

// Posted on the GL thread with the request's user data as the event data: once when a request is made, once
// when it is complete.
constexpr const char* QD_ASYNC_PRELOAD_START_NOTIFICATION = "AsyncPreloadStartNotification";
constexpr const char* QD_ASYNC_PRELOAD_COMPLETE_NOTIFICATION = "AsyncPreloadCompleteNotification";

struct PreloadJsonResourceInfo;
// A finished request: its file and the caller's user data. GL thread.
typedef std::function<void(const std::string& file, void* userData)> PreloadCallback;

// One request, owned by the preloader from asyncPreload until it completes.
struct PreloadInfo {
    std::string file;   // layout or skeleton file; empty for a second pass
    std::string atlas;  // a skeleton request's atlas, else empty
    void* userData = nullptr;
    PreloadCallback callback;
    PreloadJsonResourceInfo* secondPass = nullptr;  // set on a second-pass request only
    // The top-level request this one was made for (itself for a top-level one): nested layouts of one
    // request are visited once, so a layout that nests itself ends.
    std::shared_ptr<std::set<std::string>> visited;
    uint64_t order = 0;  // when it was queued: finished requests are taken in this order
};

// What one request needs.
struct PreloadJsonResourceInfo {
    PreloadInfo* request = nullptr;  // owned
    std::set<std::string> images;
    std::map<std::string, std::string> skeletons;  // skeleton file -> atlas file
    std::set<std::string> nestedLayouts;
    bool done = false;  // the second pass has loaded the skeleton data
    uint64_t order = 0;  // the order of the request that made this result
    // Textures this request's batch loaded, held until the request completes so a purge in between cannot
    // free a page before the skeleton data takes it.
    std::vector<eng::Texture2D*> heldTextures;

    ~PreloadJsonResourceInfo();
    // Adds file when it exists.
    void addImage(const char* file);
    void addImage(const std::string& file);
};

// One process-wide instance (made with new on first use, never destroyed: its workers are never joined).
class QDLayerJsonPreload : public eng::Ref {
public:
    static QDLayerJsonPreload* getInstance();

    // A layout and everything it uses; callback(file, userData) on the GL thread when done (may be empty).
    void asyncPreload(const std::string& file, void* userData, const PreloadCallback& callback);
    // One skeleton: its atlas page images, then its data into the skeleton data cache.
    void asyncPreloadSpine(const std::string& skeletonFile, const std::string& atlasFile, void* userData,
                           const PreloadCallback& callback);
    // Requests queued, being parsed or waiting for the frame poll; 0 when nothing is pending.
    int getTaskCount() const { return taskCount; }
    // Blocks until every request queued so far has left the workers, at most seconds; true when so. Any
    // thread.
    bool waitForWorkersIdle(double seconds);

    // ---- scans (any thread) ----
    // The page images of an atlas (a page name is a non-empty line after an empty one; never the first line).
    static void parseAtlasFile(const std::string& atlasFile, PreloadJsonResourceInfo* result);
    // Fills result from a parsed layout of either export.
    static void parseLayoutJson(const skel::Json* root, const std::string& file,
                                PreloadJsonResourceInfo* result);

    // A preloader with its own workers, for benchmarks that compare worker counts; never destroyed either.
    static QDLayerJsonPreload* createForBenchmark(int workers);

    // The frame poll; scheduled while the task count is above 0.
    void poll();

private:
    explicit QDLayerJsonPreload(int workers);
    ~QDLayerJsonPreload() override = default;

    void queueRequest(PreloadInfo* request);
    void preload(const std::string& file, const std::string& atlas, void* userData,
                 const PreloadCallback& callback, const std::shared_ptr<std::set<std::string>>& visited);
    void workerLoop();
    PreloadJsonResourceInfo* work(PreloadInfo* request);
    void startBatch(PreloadJsonResourceInfo* result);
    void imageFinished(eng::Texture2D* texture);
    void batchEnd();
    void complete(PreloadJsonResourceInfo* result);

    std::mutex requestMutex;
    std::condition_variable idle;
    std::condition_variable workersDone;
    std::deque<PreloadInfo*> requests;
    int inWorkers = 0;       // queued or being worked on
    uint64_t nextOrder = 0;  // GL thread
    std::mutex resultMutex;
    std::deque<PreloadJsonResourceInfo*> results;
    std::vector<std::thread> workers;

    // GL thread only.
    size_t imagesLoaded = 0;
    PreloadJsonResourceInfo* currentBatch = nullptr;
    bool busy = false;
    int taskCount = 0;
};

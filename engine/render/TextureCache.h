// Textures by key (the full path), with a background loader for asynchronous loads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/WorkerHolds.h"

namespace eng {

class Image;
class Texture2D;

// Everything except getTextureForKey and holdTextureForKey runs on the GL thread. The cache retains its
// textures.
//
// Asynchronous loads: one loader thread reads the file through FileUtils and decodes it (always
// premultiplied); the texture is made on the GL thread in processAsyncResults, which the director calls once
// per frame at the start of the scheduler tick. Every request gets exactly one callback, from a later
// processAsyncResults call (never from inside addImageAsync), also when the texture is already cached or the
// file is missing. Concurrent requests of one file share one decode.
class TextureCache {
public:
    using LoadedCallback = std::function<void(Texture2D*)>;
    using FailedCallback = std::function<void(const std::string& file)>;

    static TextureCache* getInstance();
    // Stops the loader, drops pending requests without callbacks and releases every texture.
    static void destroyInstance();

    // Cached or newly loaded; null when missing or undecodable, or off the GL thread (with a log line).
    Texture2D* addImage(const std::string& file);
    // Under the key; an existing key returns its old texture (callers remove first to replace).
    Texture2D* addImage(Image* image, const std::string& key);

    // Without onFailed a failure calls onLoaded with null.
    void addImageAsync(const std::string& file, LoadedCallback onLoaded);
    void addImageAsync(const std::string& file, LoadedCallback onLoaded, FailedCallback onFailed);
    // Drops the callbacks of requests for that file not yet delivered.
    void unbindImageAsync(const std::string& file);

    // Delivers finished loads and due callbacks (GL thread, once per frame).
    void processAsyncResults();
    // Blocks until the loader has no queued or running decode, at most timeoutSeconds; true when idle.
    bool waitForLoaderIdle(double timeoutSeconds);
    // Requests whose callback has not run yet.
    size_t pendingAsyncCount() const;
    // Decodes the loader has started since the cache was made.
    size_t loaderDecodeCount() const;

    // Lookup only, by key or by file name (resolved to its full path); any thread; never creates.
    Texture2D* getTextureForKey(const std::string& keyOrFile) const;
    // The lookup for a worker that hands the texture on: a hold taken under the cache's lock keeps it alive
    // through any removal or purge until endTextureHold, which runs on the GL thread (after the GL thread
    // has taken its own reference). Null when not cached.
    Texture2D* holdTextureForKey(const std::string& keyOrFile);
    void endTextureHold(Texture2D* texture);
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& keyOrFile);
    // Textures only the cache holds.
    void removeUnusedTextures();
    void removeAllTextures();
    // One line per texture ("key" rc=N id=N WxH format) and a total line.
    std::string getCachedTextureInfo() const;
    size_t textureCount() const;

    // Test hooks, matched against the full path or its trailing name: make a load fail, or delay a decode.
    void setTestFailPath(const std::string& path, bool fail = true);
    void setTestDelayPath(const std::string& path, double seconds);
    void clearTestHooks();

private:
    TextureCache();
    ~TextureCache();

    struct Request {
        LoadedCallback onLoaded;
        FailedCallback onFailed;
        std::string file;
        size_t after = 0;  // number of process calls made before the request; delivered by a later one
    };
    struct Pending {
        std::vector<Request> requests;
    };
    struct Ready {
        std::string key;
        Texture2D* texture = nullptr;  // retained; null for a failure
        Request request;
    };
    struct Finished {
        std::string path;
        Image* image = nullptr;  // null when the decode failed
    };

    std::string resolve(const std::string& keyOrFile) const;
    // By key, else by the file's full path; with hold, a worker hold is taken under the lock.
    Texture2D* find(const std::string& keyOrFile, bool hold) const;
    bool hookFails(const std::string& path) const;
    double hookDelay(const std::string& path) const;
    void startLoader();
    void stopLoader();
    void loaderMain();
    void deliver(const Request& request, Texture2D* texture);

    mutable std::mutex _texturesMutex;  // the map and the holds, for lookups from any thread
    std::unordered_map<std::string, Texture2D*> _textures;
    mutable WorkerHolds _holds;

    // GL thread only.
    std::unordered_map<std::string, Pending> _pending;  // by full path, until its decode is delivered
    std::vector<Ready> _ready;
    size_t _processCalls = 0;

    // Loader side.
    mutable std::mutex _loaderMutex;
    std::condition_variable _loaderCv;
    std::condition_variable _idleCv;
    std::deque<std::string> _jobs;
    std::vector<Finished> _finished;
    bool _loaderBusy = false;
    size_t _decodes = 0;
    bool _quit = false;
    std::thread _loader;

    mutable std::mutex _hookMutex;
    std::unordered_map<std::string, bool> _failHooks;
    std::unordered_map<std::string, double> _delayHooks;

    int _jobsWait = 0;  // the frame barrier's wait for the loader
};

}  // namespace eng

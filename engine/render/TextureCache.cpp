// The texture cache and its background loader thread.
#include "engine/render/TextureCache.h"

#include <chrono>
#include <cstdio>

#include "engine/platform/Log.h"
#include "engine/platform/WorkerJobs.h"
#include "engine/render/AssetRead.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"

namespace eng {

namespace {
// Lookups may come from other threads before the GL thread first uses the cache.
std::mutex s_instanceMutex;
// Guarded by s_instanceMutex. It is null until the first getInstance and again after
// destroyInstance, so a later getInstance builds a fresh cache.
TextureCache* s_instance = nullptr;

// A hook matches the whole path or its tail from a directory boundary: "a.png" matches "res/a.png"
// but not "res/ba.png". The strict size test keeps the index of the '/' from going below zero.
bool pathMatches(const std::string& path, const std::string& hook) {
    if (path == hook) return true;
    return hook.size() < path.size() && path.compare(path.size() - hook.size(), hook.size(), hook) == 0 &&
           path[path.size() - hook.size() - 1] == '/';
}
}  // namespace

TextureCache* TextureCache::getInstance() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance) s_instance = new TextureCache();
    return s_instance;
}

// The pointer is detached under the lock but deleted outside it, because the destructor joins the
// loader thread and may wait for a decode; getInstance calls elsewhere are not blocked meanwhile.
void TextureCache::destroyInstance() {
    TextureCache* victim;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        victim = s_instance;
        s_instance = nullptr;
    }
    delete victim;
}

// Scripted frames wait for the decodes asked before them.
TextureCache::TextureCache()
    : _jobsWait(addWorkerJobsWait("texture loader", [this](double s) { return waitForLoaderIdle(s); })) {}

// The order matters. The wait callback captures this, so it goes first; the loader is joined next,
// after which nothing else writes _finished and it can be read without its lock. Then the
// references held by undelivered results and by the map are given back.
TextureCache::~TextureCache() {
    removeWorkerJobsWait(_jobsWait);
    stopLoader();
    for (auto& f : _finished)
        if (f.image) f.image->release();
    _finished.clear();
    _pending.clear();
    for (auto& r : _ready)
        if (r.texture) r.texture->release();
    _ready.clear();
    removeAllTextures();
    // Holds not ended by now never will be: the releases they held back are made.
    std::vector<Ref*> waiting;
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        waiting = _holds.clear();
    }
    for (Ref* r : waiting) r->release();
}

// ---- lookups ----

std::string TextureCache::resolve(const std::string& keyOrFile) const {
    {
        // The key is tried as given first, which finds textures added under a name that is not a
        // file. If no file is found either, the input comes back unchanged and the caller's lookup
        // simply misses.
        std::lock_guard<std::mutex> lock(_texturesMutex);
        if (_textures.count(keyOrFile)) return keyOrFile;
    }
    std::string full = render_detail::fullPathFor(keyOrFile);
    return full.empty() ? keyOrFile : full;
}

Texture2D* TextureCache::find(const std::string& keyOrFile, bool hold) const {
    auto in = [&](const std::string& key) -> Texture2D* {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        auto it = _textures.find(key);
        if (it == _textures.end()) return nullptr;
        // The hold is taken under the same lock as the lookup, so a removal on another thread
        // cannot release the texture in between.
        if (hold) _holds.hold(it->second);
        return it->second;
    };
    if (Texture2D* t = in(keyOrFile)) return t;
    // The file lookup runs outside the lock.
    std::string full = render_detail::fullPathFor(keyOrFile);
    return full.empty() ? nullptr : in(full);
}

// The pointer is borrowed: no reference or hold is added, so the caller must retain it to keep it
// beyond a removal.
Texture2D* TextureCache::getTextureForKey(const std::string& keyOrFile) const {
    return find(keyOrFile, false);
}

Texture2D* TextureCache::holdTextureForKey(const std::string& keyOrFile) {
    return find(keyOrFile, true);
}

// A removal during a hold leaves the cache's release undone; endHold reports how many such
// releases are now due. They are made after unlocking, so a texture's destructor does not run
// under _texturesMutex.
void TextureCache::endTextureHold(Texture2D* texture) {
    if (!texture) return;
    unsigned due;
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        due = _holds.endHold(texture);
    }
    for (unsigned i = 0; i < due; ++i) texture->release();
}

size_t TextureCache::textureCount() const {
    std::lock_guard<std::mutex> lock(_texturesMutex);
    return _textures.size();
}

// ---- synchronous adds ----

Texture2D* TextureCache::addImage(const std::string& file) {
    if (!gl::isGLThread()) {
        ENG_LOG("TextureCache: addImage(\"%s\") refused off the GL thread", file.c_str());
        return nullptr;
    }
    // The full path is the key, so different spellings that resolve to one file share one texture.
    std::string full = render_detail::fullPathFor(file);
    if (full.empty()) {
        ENG_LOG("TextureCache: \"%s\" not found", file.c_str());
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        auto it = _textures.find(full);
        if (it != _textures.end()) return it->second;
    }
    // Checked after the cache lookup, so a texture already loaded is still returned while its path
    // has a fail hook.
    if (hookFails(full)) {
        ENG_LOG("TextureCache: \"%s\" failed (test hook)", full.c_str());
        return nullptr;
    }
    // A decode failure is logged by the image, a texture failure by the texture.
    auto* image = new Image();
    Texture2D* tex = nullptr;
    if (image->initWithImageFile(full)) {
        tex = new Texture2D();
        if (tex->initWithImage(image)) {
            tex->setPath(full);
            std::lock_guard<std::mutex> lock(_texturesMutex);
            // The map takes over the reference from new, and the caller gets a borrowed pointer.
            // The lookup above and this insert lock separately, which cannot create duplicates
            // because inserts happen only on the GL thread.
            _textures.emplace(full, tex);
        } else {
            delete tex;
            tex = nullptr;
        }
    }
    image->release();
    return tex;
}

// The key is used as given, without a file lookup. A key already present wins: its old texture is
// returned and the image is ignored, even a null one.
Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (!gl::isGLThread()) {
        ENG_LOG("TextureCache: addImage(image, \"%s\") refused off the GL thread", key.c_str());
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        auto it = _textures.find(key);
        if (it != _textures.end()) return it->second;
    }
    if (!image || image->isNull() || key.empty()) {
        ENG_LOG("TextureCache: addImage without an image or key");
        return nullptr;
    }
    auto* tex = new Texture2D();
    if (!tex->initWithImage(image)) {
        delete tex;
        return nullptr;
    }
    tex->setPath(key);
    std::lock_guard<std::mutex> lock(_texturesMutex);
    _textures.emplace(key, tex);
    return tex;
}

// ---- asynchronous adds ----

void TextureCache::addImageAsync(const std::string& file, LoadedCallback onLoaded) {
    addImageAsync(file, std::move(onLoaded), FailedCallback());
}

void TextureCache::addImageAsync(const std::string& file, LoadedCallback onLoaded, FailedCallback onFailed) {
    if (!gl::isGLThread()) {
        ENG_LOG("TextureCache: addImageAsync(\"%s\") refused off the GL thread", file.c_str());
        return;
    }
    // The request is stamped with the current call count, which processAsyncResults compares to
    // decide when its callback is due.
    Request req{std::move(onLoaded), std::move(onFailed), file, _processCalls};
    std::string full = render_detail::fullPathFor(file);
    if (full.empty()) {
        ENG_LOG("TextureCache: \"%s\" not found", file.c_str());
        // Failures and cache hits are queued too, so a callback never runs inside addImageAsync
        // itself.
        _ready.push_back(Ready{file, nullptr, std::move(req)});
        return;
    }
    if (Texture2D* cached = getTextureForKey(full)) {
        // This reference keeps the texture alive until its callback has run, even if it is removed
        // from the cache first.
        cached->retain();
        _ready.push_back(Ready{full, cached, std::move(req)});
        return;
    }
    // One decode serves all requests for a path: three calls for the same file before it is
    // delivered make one job and three callbacks.
    auto it = _pending.find(full);
    if (it != _pending.end()) {
        it->second.requests.push_back(std::move(req));
        return;
    }
    // _pending and _ready have no lock; the loader thread touches just _jobs and _finished. Code
    // using these two containers therefore belongs on the GL thread.
    _pending[full].requests.push_back(std::move(req));
    startLoader();
    {
        std::lock_guard<std::mutex> lock(_loaderMutex);
        _jobs.push_back(full);
    }
    _loaderCv.notify_one();
}

// Drops the callbacks without calling them, but does not cancel the decode: its texture still
// enters the cache. A new request made meanwhile joins the remaining entry instead of queuing a
// second decode.
void TextureCache::unbindImageAsync(const std::string& file) {
    std::string full = render_detail::fullPathFor(file);
    auto it = _pending.find(full.empty() ? file : full);
    if (it != _pending.end()) it->second.requests.clear();  // the entry stays until its decode comes back
    for (auto r = _ready.begin(); r != _ready.end();) {
        // A file that was not found is queued under the name as requested, others under the full
        // path, so both are compared.
        if (r->key == file || r->key == full) {
            if (r->texture) r->texture->release();
            r = _ready.erase(r);
        } else {
            ++r;
        }
    }
}

// Counts callbacks still owed, not decodes: after unbindImageAsync a file adds nothing here,
// though the loader may still be working on it.
size_t TextureCache::pendingAsyncCount() const {
    size_t n = _ready.size();
    for (auto& kv : _pending) n += kv.second.requests.size();
    return n;
}

// At most one callback runs. A failure goes to onFailed with the name as requested, not the full
// path; without onFailed, onLoaded receives null instead.
void TextureCache::deliver(const Request& r, Texture2D* texture) {
    if (texture) {
        if (r.onLoaded) r.onLoaded(texture);
    } else if (r.onFailed) {
        r.onFailed(r.file);
    } else if (r.onLoaded) {
        r.onLoaded(nullptr);
    }
}

void TextureCache::processAsyncResults() {
    if (!gl::isGLThread()) {
        ENG_LOG("TextureCache: processAsyncResults refused off the GL thread");
        return;
    }
    const size_t call = ++_processCalls;

    std::vector<Finished> finished;
    {
        // Swapping the list out keeps the lock short, so the loader is not held up while textures
        // are uploaded.
        std::lock_guard<std::mutex> lock(_loaderMutex);
        finished.swap(_finished);
    }
    // Decodes that came back: make (or find) the texture, then queue every request's callback.
    for (auto& f : finished) {
        auto it = _pending.find(f.path);
        if (it == _pending.end()) {
            if (f.image) f.image->release();
            continue;
        }
        std::vector<Request> requests = std::move(it->second.requests);
        _pending.erase(it);
        // The same file may have been added synchronously while it was being decoded; that texture
        // is then used and the decoded image dropped.
        Texture2D* tex = getTextureForKey(f.path);
        if (!tex && f.image) {
            tex = new Texture2D();
            if (tex->initWithImage(f.image)) {
                tex->setPath(f.path);
                std::lock_guard<std::mutex> lock(_texturesMutex);
                _textures.emplace(f.path, tex);
            } else {
                delete tex;
                tex = nullptr;
            }
        }
        if (f.image) f.image->release();
        if (!tex) ENG_LOG("TextureCache: async load of \"%s\" failed", f.path.c_str());
        for (auto& r : requests) {
            // One reference per request, matched by the release after its delivery, so a callback
            // that removes the texture cannot destroy it for the callbacks after it.
            if (tex) tex->retain();
            _ready.push_back(Ready{f.path, tex, std::move(r)});
        }
    }

    // Callbacks due: requests made before this call. Ones made from inside a callback wait for the next.
    std::vector<Ready> due;
    std::vector<Ready> later;
    // A request stamped 3 is due in call 4, as 3 < 4; one made by a callback during call 4 is
    // stamped 4 and waits for call 5. Due entries move to a local list, so callbacks may add to
    // _ready freely, but unbindImageAsync no longer reaches those already moved.
    for (auto& r : _ready) (r.request.after < call ? due : later).push_back(std::move(r));
    _ready.swap(later);
    for (auto& r : due) {
        deliver(r.request, r.texture);
        if (r.texture) r.texture->release();
    }
}

// ---- the loader thread ----

void TextureCache::startLoader() {
    // The thread starts with the first decode and stays joinable until stopLoader joins it, so
    // there is at most one. _quit can be reset without the lock because no loader is running here.
    if (_loader.joinable()) return;
    _quit = false;
    _loader = std::thread([this] { loaderMain(); });
}

// _quit is set under the lock so the loader cannot miss it between testing its condition and going
// to sleep. Queued jobs are dropped, but a decode in progress is finished before the join returns.
// The last notify wakes waiters in waitForLoaderIdle, as the queue was emptied here.
void TextureCache::stopLoader() {
    {
        std::lock_guard<std::mutex> lock(_loaderMutex);
        _quit = true;
        _jobs.clear();
    }
    _loaderCv.notify_all();
    if (_loader.joinable()) _loader.join();
    _idleCv.notify_all();
}

void TextureCache::loaderMain() {
    std::unique_lock<std::mutex> lock(_loaderMutex);
    for (;;) {
        _loaderCv.wait(lock, [this] { return _quit || !_jobs.empty(); });
        if (_quit) break;
        std::string path = std::move(_jobs.front());
        _jobs.pop_front();
        // Set under the same lock as the pop, so waitForLoaderIdle cannot see an empty queue while
        // this job is still running.
        _loaderBusy = true;
        ++_decodes;
        lock.unlock();

        // Delays and decoding run unlocked, so the GL thread can go on queuing files and
        // collecting results.
        workerJobDelay();
        double delay = hookDelay(path);
        if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        Image* image = nullptr;
        if (hookFails(path)) {
            ENG_LOG("TextureCache: \"%s\" failed (test hook)", path.c_str());
        } else {
            image = new Image();
            if (!image->initWithImageFile(path, true)) {
                image->release();
                image = nullptr;
            }
        }

        lock.lock();
        // A null image is reported as well, since the waiting requests need an answer on failure.
        // The result is stored before the busy flag drops, so a waiter that sees the loader idle
        // also finds the result in _finished.
        _finished.push_back(Finished{std::move(path), image});
        _loaderBusy = false;
        _idleCv.notify_all();
    }
    _loaderBusy = false;
}

// Returns false on timeout. Idle means only that decoding is done; textures and callbacks still
// need a call to processAsyncResults.
bool TextureCache::waitForLoaderIdle(double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(_loaderMutex);
    return _idleCv.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                            [this] { return _jobs.empty() && !_loaderBusy; });
}

// Counts decodes as they start, including ones that fail or that a test hook stops.
size_t TextureCache::loaderDecodeCount() const {
    std::lock_guard<std::mutex> lock(_loaderMutex);
    return _decodes;
}

// ---- removal and info ----

void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    Texture2D* victim = nullptr;
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        // The map is keyed by path, so finding a texture by pointer takes a scan.
        for (auto it = _textures.begin(); it != _textures.end(); ++it) {
            if (it->second == texture) {
                // False while a hold is open: the entry still leaves the map, so lookups miss at
                // once, but the cache's reference is released later by endTextureHold.
                if (_holds.releaseNow(it->second)) victim = it->second;
                _textures.erase(it);
                break;
            }
        }
    }
    if (victim) victim->release();
}

void TextureCache::removeTextureForKey(const std::string& keyOrFile) {
    // Must come before the lock, because resolve locks _texturesMutex itself and a std::mutex
    // cannot be locked twice by one thread.
    std::string key = resolve(keyOrFile);
    Texture2D* victim = nullptr;
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        auto it = _textures.find(key);
        if (it == _textures.end()) return;
        if (_holds.releaseNow(it->second)) victim = it->second;
        _textures.erase(it);
    }
    if (victim) victim->release();
}

void TextureCache::removeUnusedTextures() {
    std::vector<Texture2D*> victims;
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        // A count of 1 is the cache's own reference. Textures waiting in _ready carry an extra
        // one, so they survive until delivered.
        for (auto it = _textures.begin(); it != _textures.end();) {
            // A texture a worker holds is in use too.
            if (it->second->getReferenceCount() == 1 && !_holds.isHeld(it->second)) {
                victims.push_back(it->second);
                it = _textures.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto* t : victims) t->release();
}

void TextureCache::removeAllTextures() {
    std::vector<Texture2D*> victims;
    {
        std::lock_guard<std::mutex> lock(_texturesMutex);
        // Held textures leave the map with the rest but are not released here; their release waits
        // for the hold to end.
        for (auto& kv : _textures)
            if (_holds.releaseNow(kv.second)) victims.push_back(kv.second);
        _textures.clear();
    }
    for (Texture2D* t : victims) t->release();
}

std::string TextureCache::getCachedTextureInfo() const {
    std::lock_guard<std::mutex> lock(_texturesMutex);
    std::string out;
    size_t totalBytes = 0;
    char line[1024];
    for (auto& kv : _textures) {
        Texture2D* t = kv.second;
        // For example, 512 x 512 in RGBA8888 is 262144 * 32 / 8 = 1048576 bytes, listed as 1024
        // KB. The KB figure is cut to a whole number, so a texture under 1024 bytes shows 0.
        size_t bytes = size_t(t->getPixelsWide()) * t->getPixelsHigh() * Texture2D::bitsPerPixel(t->getPixelFormat()) / 8;
        totalBytes += bytes;
        std::snprintf(line, sizeof line, "\"%s\" rc=%u id=%u %d x %d %s => %zu KB\n", kv.first.c_str(),
                      t->getReferenceCount(), t->getName(), t->getPixelsWide(), t->getPixelsHigh(),
                      t->getStringForFormat(), bytes / 1024);
        out += line;
    }
    std::snprintf(line, sizeof line, "TextureCache: %zu textures, %zu KB (%.2f MB)\n", _textures.size(),
                  totalBytes / 1024, totalBytes / (1024.0 * 1024.0));
    out += line;
    return out;
}

// ---- test hooks ----

void TextureCache::setTestFailPath(const std::string& path, bool fail) {
    // The hooks have their own mutex because the loader thread reads them while decoding.
    std::lock_guard<std::mutex> lock(_hookMutex);
    if (fail)
        _failHooks[path] = true;
    else
        _failHooks.erase(path);
}

void TextureCache::setTestDelayPath(const std::string& path, double seconds) {
    std::lock_guard<std::mutex> lock(_hookMutex);
    // Zero or a negative delay removes the hook.
    if (seconds > 0)
        _delayHooks[path] = seconds;
    else
        _delayHooks.erase(path);
}

void TextureCache::clearTestHooks() {
    std::lock_guard<std::mutex> lock(_hookMutex);
    _failHooks.clear();
    _delayHooks.clear();
}

bool TextureCache::hookFails(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_hookMutex);
    for (auto& kv : _failHooks)
        if (pathMatches(path, kv.first)) return true;
    return false;
}

double TextureCache::hookDelay(const std::string& path) const {
    std::lock_guard<std::mutex> lock(_hookMutex);
    // The first matching hook decides; delays of several matching hooks are not added up.
    for (auto& kv : _delayHooks)
        if (pathMatches(path, kv.first)) return kv.second;
    return 0;
}

}  // namespace eng

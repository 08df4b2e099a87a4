// The skeleton data cache: one parse per skeleton file, shared by every node that shows it.
#include "framework/skeleton/QDSkeletonDataCache.h"

#include <vector>

#include "framework/platform/QDLog.h"
#include "skeleton/Atlas.h"
#include "skeleton/SkeletonData.h"
#include "skeleton/SkeletonJson.h"
#include "skeleton/node/SkeletonGlue.h"

// Loads a skeleton together with its atlas, keeps one pair per JSON path in a mutex-guarded map
// and hands out plain pointers to it. A load looks the path up, parses without the lock, then
// looks again before storing, so the first thread to store wins. The map owns the reference each
// pair is created with, and the remove methods give it back; a pair that a node has retained lives
// on after its entry is gone.
QDSkeletonData* QDSkeletonData::create(skel::SkeletonData* data, skel::Atlas* atlas) {
    return new QDSkeletonData(data, atlas);
}

QDSkeletonData::~QDSkeletonData() {
    // Attachments refer to atlas regions: the data goes first.
    delete skeletonData;
    if (atlas) skel::Atlas::dispose(atlas);
}

QDSkeletonDataCache* QDSkeletonDataCache::getInstance() {
    // Never destroyed: the preloader's workers may still reach it at exit.
    static QDSkeletonDataCache* instance = new QDSkeletonDataCache();
    return instance;
}

QDSkeletonData* QDSkeletonDataCache::addSkeletonData(const char* json, const char* atlasFile) {
    // The JSON path alone is the key: a second request for the same path with another atlas gets
    // the pair loaded first.
    const std::string key = json ? json : "";
    const char* atlasName = atlasFile ? atlasFile : "";
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = entries.find(key);
        if (it != entries.end()) return it->second;
    }
    eng::ensureSkeletonGlue();
    // Read and parsed outside the lock: two workers may load different skeletons at once.
    skel::Atlas* atlas = skel::Atlas::createFromFile(atlasName);
    if (!atlas) {
        QD_LOG("create spine atlas failed: %s, %s", key.c_str(), atlasName);
        return nullptr;
    }
    skel::SkeletonJson* reader = skel::SkeletonJson::create(atlas);
    if (!reader) {
        skel::Atlas::dispose(atlas);
        QD_LOG("create spine json failed: %s, %s", key.c_str(), atlasName);
        return nullptr;
    }
    skel::SkeletonData* data = reader->readSkeletonDataFile(key);
    // Logged before the reader, which holds the text, is disposed. An error alone does not fail
    // the load; only null data does.
    if (!reader->getError().empty())
        QD_LOG("create spine read skeleton data file error: %s, %s, %s", reader->getError().c_str(),
               key.c_str(), atlasName);
    skel::SkeletonJson::dispose(reader);
    if (!data) {
        // No pair owns the atlas yet, so each failing exit has to dispose it here.
        skel::Atlas::dispose(atlas);
        QD_LOG("create spine data failed: %s, %s", key.c_str(), atlasName);
        return nullptr;
    }
    QDSkeletonData* made = QDSkeletonData::create(data, atlas);
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = entries.find(key);
        if (it == entries.end()) {
            entries.emplace(key, made);
            return made;
        }
        // Another thread stored it meanwhile; ours was never seen by anyone.
        QDSkeletonData* stored = it->second;
        // Drops the only reference, which destroys the duplicate data and atlas.
        made->release();
        return stored;
    }
}

bool QDSkeletonDataCache::addSkeletonData(const char* json, skel::SkeletonData* data, skel::Atlas* atlas) {
    const std::string key = json ? json : "";
    std::lock_guard<std::mutex> lock(mutex);
    // On refusal nothing has been taken: data and atlas still belong to the caller.
    if (entries.count(key)) return false;
    entries.emplace(key, QDSkeletonData::create(data, atlas));
    return true;
}

QDSkeletonData* QDSkeletonDataCache::getSkeletonData(const char* json) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = entries.find(json ? json : "");
    return it == entries.end() ? nullptr : it->second;
}

void QDSkeletonDataCache::removeSkeletonData(const char* json) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = entries.find(json ? json : "");
    if (it == entries.end()) return;
    it->second->release();
    entries.erase(it);
}

void QDSkeletonDataCache::removeUnusedSkeletonData() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = entries.begin(); it != entries.end();) {
        // A count of 1 is the map's own reference. A pointer handed out but not yet retained does
        // not show in the count, so its pair goes too.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

void QDSkeletonDataCache::removeAllSkeletonData() {
    std::lock_guard<std::mutex> lock(mutex);
    // Released whatever the count; only pairs retained elsewhere survive.
    for (auto& e : entries) e.second->release();
    entries.clear();
}

size_t QDSkeletonDataCache::getEntryCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
}

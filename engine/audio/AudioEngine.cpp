// The audio engine's books: ids, their files, volumes and states, over a replaceable backend.
#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "engine/audio/AudioDuration.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"

namespace eng {

namespace {

// Keeps a record for each live sound and passes the audible work to a backend. A play resolves the
// path, gets the length from the cache or the file, then takes the lock, starts the voice and
// records it under a new id; a record goes when the sound is stopped, uncached or found to have
// ended by update. One mutex guards the records, cached lengths, master volume and backend
// pointer, and backend calls are made with it held. Helpers named with Locked, as well as find and
// stopWhere, expect the caller to hold it already.
struct Sound {
    std::string path;      // as given to play
    std::string fullPath;  // resolved; the cache key
    double duration = 0;
    bool loop = false;
    bool exempt = false;
    bool paused = false;
    float volume = 1;   // own
    float applied = 1;  // what the backend was last given
};

// The mutex is not recursive, so code that holds it must not call a public AudioEngine method or
// durationOf.
struct Books {
    std::mutex mutex;
    std::unique_ptr<AudioBackend> backend = createNullAudioBackend();
    std::map<int, Sound> sounds;                        // ordered by id, so "all" walks go in issue order
    std::unordered_map<std::string, double> durations;  // full path -> seconds
    float master = 1;
    // The last id tried. It only grows, even across end and setBackend, so an old id kept by a
    // caller can never come to mean a newer sound.
    int lastId = 0;
};

Books& books() {
    static Books* b = new Books;  // lives until exit, like every engine singleton
    return *b;
}

float clamp01(float v) {
    if (!(v > 0)) return 0;  // also NaN
    return v > 1 ? 1 : v;
}

// An own volume of 0.5 under a master of 0.4 gives 0.2, or 0.5 when the sound is exempt.
float appliedFor(const Sound& s, float master) {
    return s.exempt ? s.volume : s.volume * master;
}

// The resolved path of an existing file, "" when there is none (without a log line of its own).
std::string resolve(const std::string& path) {
    if (path.empty()) return std::string();
    FileUtils* fu = FileUtils::getInstance();
    if (!fu->isFileExist(path)) return std::string();
    return fu->fullPathForFilename(path);
}

// The cached or freshly read length of a file; -1 with one log line when unplayable. Call without
// the lock: reading and scanning a long file must not hold up the other audio calls.
double durationOf(Books& b, const std::string& path, const std::string& fullPath, const char* what) {
    if (fullPath.empty()) {
        ENG_LOG("AudioEngine: %s %s: file not found", what, path.c_str());
        return -1;
    }
    {
        // The inner scope releases the lock before the file is read. Two threads may then both
        // miss and read the same file; each stores its own result, which does no harm beyond the
        // repeated work.
        std::lock_guard<std::mutex> lock(b.mutex);
        auto it = b.durations.find(fullPath);
        // A hit does not look at the file again, so after its contents change the old length
        // stands until uncache or uncacheAll.
        if (it != b.durations.end()) return it->second;
    }
    // Through the file utilities, so a deciphering delegate sees the read.
    Data data = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (data.isNull()) {
        ENG_LOG("AudioEngine: %s %s: empty or unreadable file", what, path.c_str());
        return -1;
    }
    std::string why;
    double seconds = audioDuration(data.getBytes(), size_t(data.getSize()), &why);
    // Returns before anything is stored, so failures are not cached and a later call tries the
    // file afresh.
    if (seconds <= 0) {
        ENG_LOG("AudioEngine: %s %s: %s", what, path.c_str(), why.c_str());
        return -1;
    }
    std::lock_guard<std::mutex> lock(b.mutex);
    b.durations[fullPath] = seconds;
    return seconds;
}

// The pointer is good only while the lock is held, since another thread could erase the entry
// afterwards.
Sound* find(Books& b, int id) {
    auto it = b.sounds.find(id);
    return it == b.sounds.end() ? nullptr : &it->second;
}

// A value of sound id read under the lock; `missing` when the id is no live sound.
template <typename T, typename Get>
T readSound(int id, T missing, Get get) {
    // get runs under the lock and its result is returned by value, so no reference to a Sound gets
    // out.
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    Sound* s = find(b, id);
    return s ? get(b, *s) : missing;
}

// The backend is told first, while the iterator still gives the id; erasing makes the iterator
// invalid.
void stopLocked(Books& b, std::map<int, Sound>::iterator it) {
    b.backend->stop(it->first);
    b.sounds.erase(it);
}

template <class Pred>
void stopWhere(Books& b, Pred pred) {
    for (auto it = b.sounds.begin(); it != b.sounds.end();) {
        // Taken before the entry may be erased. Erasing from a std::map leaves iterators to other
        // entries valid, so the walk can go on from here.
        auto next = std::next(it);
        if (pred(it->first, it->second)) stopLocked(b, it);
        it = next;
    }
}

// A repeated pause stops at the flag, so the backend sees pause and resume strictly in turn for an
// id.
void pauseLocked(Books& b, int id, Sound& s) {
    if (s.paused) return;
    s.paused = true;
    b.backend->pause(id);
}

void resumeLocked(Books& b, int id, Sound& s) {
    if (!s.paused) return;
    s.paused = false;
    b.backend->resume(id);
}

void setMasterLocked(Books& b, float volume, int exceptId, bool apply) {
    b.master = clamp01(volume);
    if (!apply) return;
    for (auto& [id, s] : b.sounds) {
        // The excepted id keeps the volume it had; it takes the new master at its next setVolume
        // or at a later master change that does not skip it.
        if (s.exempt || id == exceptId) continue;
        s.applied = appliedFor(s, b.master);
        b.backend->setVolume(id, s.applied);
    }
}

}  // namespace

int AudioEngine::play(const std::string& path, bool loop, float volume, bool exempt) {
    std::string full = resolve(path);
    Books& b = books();
    // Done before the lock is taken, because durationOf locks the same mutex itself.
    double duration = durationOf(b, path, full, "cannot play");
    if (duration <= 0) return -1;
    std::lock_guard<std::mutex> lock(b.mutex);
    Sound s;
    s.path = path;
    s.fullPath = full;
    s.duration = duration;
    s.loop = loop;
    s.exempt = exempt;
    s.volume = clamp01(volume);
    s.applied = appliedFor(s, b.master);
    // Incremented before use, so the first id is 1. A refused start still uses up its number: if 7
    // is refused, the next play gets 8.
    int id = ++b.lastId;
    if (!b.backend->start(id, full, duration, loop, s.applied)) {
        ENG_LOG("AudioEngine: cannot play %s: the output refused it", path.c_str());
        return -1;
    }
    // Recorded only after the backend accepted the voice. The lock is held from the start to here,
    // so no other call can meet a voice without its record.
    b.sounds.emplace(id, std::move(s));
    return id;
}

void AudioEngine::stop(int id) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.sounds.find(id);
    if (it != b.sounds.end()) stopLocked(b, it);
}

void AudioEngine::pause(int id) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (Sound* s = find(b, id)) pauseLocked(b, id, *s);
}

void AudioEngine::resume(int id) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (Sound* s = find(b, id)) resumeLocked(b, id, *s);
}

int AudioEngine::getState(int id) {
    return readSound(id, int(UNKNOWN), [id](Books& b, Sound& s) {
        // Paused is tested first, so a sound paused while still being prepared reports PAUSED, not
        // INITIALISING.
        if (s.paused) return int(PAUSED);
        return int(b.backend->isReady(id) ? PLAYING : INITIALISING);
    });
}

float AudioEngine::getVolume(int id) {
    return readSound(id, -1.0f, [](Books&, Sound& s) { return s.volume; });
}

void AudioEngine::setVolume(int id, float volume, bool exempt) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    Sound* s = find(b, id);
    if (!s) return;
    s->volume = clamp01(volume);
    // Replaces the flag on each call, so changing the volume of an exempt sound without passing
    // exempt again puts it back under the master.
    s->exempt = exempt;
    // Uses the current master, so this is also where a value stored by setMasterVolumeNoApply
    // reaches an id already playing.
    s->applied = appliedFor(*s, b.master);
    b.backend->setVolume(id, s->applied);
}

float AudioEngine::getAppliedVolume(int id) {
    return readSound(id, -1.0f, [](Books&, Sound& s) { return s.applied; });
}

bool AudioEngine::isExempt(int id) {
    return readSound(id, false, [](Books&, Sound& s) { return s.exempt; });
}

double AudioEngine::getDuration(int id) {
    return readSound(id, -1.0, [](Books&, Sound& s) { return s.duration; });
}

double AudioEngine::getCurrentTime(int id) {
    // The position is asked of the backend and not kept in the books.
    return readSound(id, -1.0, [id](Books& b, Sound&) { return b.backend->position(id); });
}

bool AudioEngine::isLoop(int id) {
    return readSound(id, false, [](Books&, Sound& s) { return s.loop; });
}

std::string AudioEngine::getFilePath(int id) {
    return readSound(id, std::string(), [](Books&, Sound& s) { return s.path; });
}

std::vector<int> AudioEngine::getIds() {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    std::vector<int> ids;
    ids.reserve(b.sounds.size());
    for (const auto& entry : b.sounds) ids.push_back(entry.first);
    return ids;
}

bool AudioEngine::preload(const std::string& path) {
    std::string full = resolve(path);
    Books& b = books();
    double duration = durationOf(b, path, full, "cannot preload");
    if (duration <= 0) return false;
    std::lock_guard<std::mutex> lock(b.mutex);
    // Also reached when the length was already cached, so the backend gets the request on each
    // successful preload.
    b.backend->preload(full, duration);
    return true;
}

void AudioEngine::uncache(const std::string& path) {
    std::string full = resolve(path);
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    // A file removed since its play no longer resolves; its ids still go by the given path.
    stopWhere(b,
              [&](int, const Sound& s) { return (!full.empty() && s.fullPath == full) || s.path == path; });
    if (!full.empty()) {
        b.durations.erase(full);
        b.backend->uncache(full);
    }
}

void AudioEngine::uncacheAll() {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Sounds are stopped before the backend is told to drop its prepared data.
    stopWhere(b, [](int, const Sound&) { return true; });
    b.durations.clear();
    b.backend->uncacheAll();
}

double AudioEngine::getCachedDuration(const std::string& path) {
    std::string full = resolve(path);
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    // A path that does not resolve looks up the empty key, which durationOf never stores, so the
    // answer is -1.
    auto it = b.durations.find(full);
    return it == b.durations.end() ? -1.0 : it->second;
}

void AudioEngine::pauseAll() {
    // Ids start at 1, so -1 matches none and nothing is excepted.
    pauseAllExcept(-1);
}
void AudioEngine::resumeAll() {
    resumeAllExcept(-1);
}
void AudioEngine::stopAll() {
    stopAllExcept(-1);
}

void AudioEngine::pauseAllExcept(int exceptId) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    for (auto& [id, s] : b.sounds)
        if (id != exceptId) pauseLocked(b, id, s);
}

void AudioEngine::resumeAllExcept(int exceptId) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The books do not note who paused a sound, so this also resumes ids that were paused one by
    // one earlier.
    for (auto& [id, s] : b.sounds)
        if (id != exceptId) resumeLocked(b, id, s);
}

void AudioEngine::stopAllExcept(int exceptId) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    stopWhere(b, [&](int id, const Sound&) { return id != exceptId; });
}

void AudioEngine::stopAllExcept(const std::vector<int>& keep) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    // An empty list stops everything, and ids in keep that are not live have no effect.
    stopWhere(b, [&](int id, const Sound&) { return std::find(keep.begin(), keep.end(), id) == keep.end(); });
}

void AudioEngine::setMasterVolume(float volume, int exceptId) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    setMasterLocked(b, volume, exceptId, true);
}

void AudioEngine::setMasterVolumeNoApply(float volume) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    setMasterLocked(b, volume, -1, false);
}

float AudioEngine::getMasterVolume() {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.master;
}

void AudioEngine::update() {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The backend is brought up to date first, so that the ends read below belong to this frame.
    b.backend->update();
    // Loops are ruled out before hasEnded is asked. An ended sound is still stopped in the
    // backend, as with a plain stop, and its id reads as UNKNOWN afterwards.
    stopWhere(b, [&](int id, const Sound& s) { return !s.loop && b.backend->hasEnded(id); });
}

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The ids must be stopped while the old backend is still in place, as the new one never
    // started them. Cached lengths and the master volume carry over.
    stopWhere(b, [](int, const Sound&) { return true; });
    b.backend = backend ? std::move(backend) : createNullAudioBackend();
}

void AudioEngine::end() {
    Books& b = books();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Same order as in setBackend: the sounds are stopped on the backend that voices them, and
    // only then is it replaced.
    stopWhere(b, [](int, const Sound&) { return true; });
    b.backend = createNullAudioBackend();
    b.durations.clear();
    b.master = 1;
}

}  // namespace eng

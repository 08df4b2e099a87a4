// Settings store: in-memory map, lenient typed reads, atomic durable flushes.
#include "engine/platform/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Plist.h"

namespace eng {

// Keeps the settings in one in-memory map, loaded from a plist file at construction and written
// back by flush. The typed getters and setters take _mutex and go through findLocked and
// setLocked, which rely on the caller holding it, as loadLocked does. Setters change memory only
// and raise _dirty, without which flush leaves the disk alone. An unusable file is copied aside at
// load if possible; otherwise _badFileUnsaved makes the next writing flush try to move it away.
Settings* Settings::getInstance() {
    static Settings* s = new Settings;
    return s;
}

Settings::Settings() {
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
}

// Resets the state first, so that each early return below leaves an empty store with nothing to
// save, bound to the current writable folder. The flush count is not reset.
void Settings::loadLocked() {
    FileUtils* fu = FileUtils::getInstance();
    std::string dir = fu->getWritablePath();
    _path = dir + fileName();
    _store = ValueMap();
    _dirty = false;
    _badFileUnsaved = false;

    // Temporary files left by a flush that a crash cut short hold nothing the real file lacks.
    const std::string tmpPrefix = _path + ".tmp-";
    for (const std::string& f : fu->listFiles(dir))
        if (f.compare(0, tmpPrefix.size(), tmpPrefix) == 0) ::unlink(f.c_str());

    struct stat st;
    if (::stat(_path.c_str(), &st) != 0) return;  // first launch: nothing saved yet

    // The writable folder's own file: read at its path, never looked for among the assets.
    bool readFailed = false;
    Data d = FileUtils::readFileAtPath(_path, &readFailed);
    if (readFailed) {
        // Logged by the read. Nothing was seen, so the file is moved aside, not replaced, at the first flush.
        _badFileUnsaved = true;
        return;
    }
    // Null data becomes empty text, which parse refuses, so it is handled like a malformed file.
    std::string text = d.isNull() ? std::string()
                                  : std::string(reinterpret_cast<const char*>(d.getBytes()), size_t(d.getSize()));
    Value v;
    std::string error;
    bool ok = plist::parse(text.data(), text.size(), &v, &error);
    // A plist may also hold an array or a scalar, but the look-ups and setters need a map in
    // _store.
    if (ok && v.getType() != Value::Type::MAP) {
        ok = false;
        error = "the root is not a dict";
    }
    if (ok) {
        _store = std::move(v);
        return;
    }
    // Start empty, but keep the bad file's bytes: whatever it held is not thrown away unseen.
    std::string bad = freeBadName();
    bool kept = FileUtils::writeFileAtomically(bad, text.data(), text.size());
    // Without a copy, the file at _path is the only one holding those bytes, so a flush must not
    // overwrite it before trying to move it.
    _badFileUnsaved = !kept;
    ENG_LOG("Settings: %s is not a valid settings file (%s); starting empty, %s", _path.c_str(),
            error.c_str(),
            kept ? ("a copy kept as " + bad).c_str() : "it will be moved aside at the first flush");
}

std::string Settings::freeBadName() const {
    // Each bad file keeps its own copy: ".bad", then ".bad.2", ".bad.3" ...
    std::string bad = _path + ".bad";
    struct stat st;
    // lstat also counts a dangling symbolic link as taken. With ".bad" and ".bad.2" present the
    // loop ends on ".bad.3"; the bound on n ends the search at ".bad.9999".
    for (int n = 2; ::lstat(bad.c_str(), &st) == 0 && n < 10000; ++n) bad = _path + ".bad." + std::to_string(n);
    return bad;
}

// The pointer leads into _store, so it is valid only under the lock and until the store changes.
// The getters convert the value before they release the lock.
const Value* Settings::findLocked(const char* key) const {
    if (!key) return nullptr;
    const ValueMap& m = _store.asValueMap();
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

void Settings::setLocked(const char* key, Value&& v) {
    if (!key) {
        ENG_LOG("Settings: a value set for a null key is ignored");
        return;
    }
    Value& slot = _store.asValueMap()[key];
    if (slot == v) return;  // unchanged: the next flush may skip the disk
    slot = std::move(v);
    _dirty = true;
}

bool Settings::getBoolForKey(const char* key, bool defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    const Value* v = findLocked(key);
    return v ? v->asBool() : defaultValue;
}

int Settings::getIntegerForKey(const char* key, int defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    const Value* v = findLocked(key);
    return v ? v->asInt() : defaultValue;
}

float Settings::getFloatForKey(const char* key, float defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    const Value* v = findLocked(key);
    return v ? v->asFloat() : defaultValue;
}

double Settings::getDoubleForKey(const char* key, double defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    const Value* v = findLocked(key);
    return v ? v->asDouble() : defaultValue;
}

std::string Settings::getStringForKey(const char* key, const std::string& defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    const Value* v = findLocked(key);
    return v ? v->asString() : defaultValue;
}

void Settings::setBoolForKey(const char* key, bool value) {
    std::lock_guard<std::mutex> lock(_mutex);
    setLocked(key, Value(value));
}

void Settings::setIntegerForKey(const char* key, int value) {
    std::lock_guard<std::mutex> lock(_mutex);
    setLocked(key, Value(value));
}

void Settings::setFloatForKey(const char* key, float value) {
    std::lock_guard<std::mutex> lock(_mutex);
    setLocked(key, Value(value));
}

void Settings::setDoubleForKey(const char* key, double value) {
    std::lock_guard<std::mutex> lock(_mutex);
    setLocked(key, Value(value));
}

void Settings::setStringForKey(const char* key, const std::string& value) {
    std::lock_guard<std::mutex> lock(_mutex);
    setLocked(key, Value(value));
}

void Settings::deleteValueForKey(const char* key) {
    std::lock_guard<std::mutex> lock(_mutex);
    // erase returns the number of entries removed, so deleting an absent key does not cause a
    // write.
    if (key && _store.asValueMap().erase(key)) _dirty = true;
}

bool Settings::flush() {
    std::lock_guard<std::mutex> lock(_mutex);
    ++_flushCount;
    // A bad file alone does not cause a write: it stays in place until there is a change to save.
    if (!_dirty) return true;
    if (_badFileUnsaved) {
        // The move must come before the write below, which replaces whatever is at _path.
        std::string bad = freeBadName();
        if (::rename(_path.c_str(), bad.c_str()) == 0)
            ENG_LOG("Settings: the bad settings file was moved to %s", bad.c_str());
        else
            ENG_LOG("Settings: cannot move the bad settings file aside (%s); it is replaced",
                    std::strerror(errno));
        // Cleared even when the move failed, so a file that cannot be moved does not keep new
        // settings from being saved.
        _badFileUnsaved = false;
    }
    std::string text;
    size_t replaced = 0;
    if (!plist::serialize(_store, &text, &replaced)) {
        ENG_LOG("Settings: cannot write %s: values nested too deep", _path.c_str());
        return false;
    }
    if (replaced) ENG_LOG("Settings: %zu byte(s) of text not valid as XML saved as U+FFFD", replaced);
    if (!FileUtils::writeFileAtomically(_path, text.data(), text.size())) return false;
    // Reached only after a good write. The failure returns above leave _dirty set, so the next
    // flush tries again.
    _dirty = false;
    return true;
}

std::string Settings::getFilePath() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _path;
}

int Settings::getFlushCount() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _flushCount;
}

void Settings::reload() {
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
}

void Settings::resetAll() {
    std::lock_guard<std::mutex> lock(_mutex);
    _store = ValueMap();
    // A file that does not exist is no error, since the store may never have been flushed. _path
    // is kept, so a later flush creates the file again in the same place.
    if (!_path.empty() && ::unlink(_path.c_str()) != 0 && errno != ENOENT)
        ENG_LOG("Settings: cannot remove %s: %s", _path.c_str(), std::strerror(errno));
    _dirty = false;
    _badFileUnsaved = false;
    _flushCount = 0;
}

}  // namespace eng

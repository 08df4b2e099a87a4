// Settings store: typed key-value pairs kept as one plist in the writable folder.
#pragma once

#include <mutex>
#include <string>

#include "engine/base/Value.h"

namespace eng {

// Writes apply in memory at once; flush() makes them durable. Meant for the GL thread, but every
// call takes the store's lock, so a stray call from another thread is harmless.
class Settings {
public:
    // Made on first use and loaded then from the writable folder of that moment; never destroyed.
    static Settings* getInstance();

    // A missing key (or a null key) gives the default; a stored value of another type is converted
    // leniently, as Value does.
    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    float getFloatForKey(const char* key, float defaultValue = 0.f);
    double getDoubleForKey(const char* key, double defaultValue = 0.0);
    std::string getStringForKey(const char* key, const std::string& defaultValue = std::string());

    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setFloatForKey(const char* key, float value);
    void setDoubleForKey(const char* key, double value);
    void setStringForKey(const char* key, const std::string& value);
    void deleteValueForKey(const char* key);

    // Writes the whole store atomically (temporary file, fsync, rename). Nothing is written when
    // nothing changed since the last successful flush. False with a log line when writing failed;
    // the file on disk then still holds what the last good flush wrote.
    bool flush();

    static const char* fileName() { return "settings.plist"; }
    // The file this store loads from and flushes to.
    std::string getFilePath() const;

    // Test hooks. Every flush() call counts, written or not.
    int getFlushCount() const;
    // Forgets the memory and reads the file again, from the current writable folder: a second launch.
    void reload();
    // Forgets every value, deletes the file and zeroes the flush count.
    void resetAll();

private:
    Settings();
    void loadLocked();
    std::string freeBadName() const;  // the first name for a kept bad file that is not taken
    void setLocked(const char* key, Value&& v);
    const Value* findLocked(const char* key) const;

    mutable std::mutex _mutex;
    Value _store{ValueMap()};
    std::string _path;
    bool _dirty = false;
    bool _badFileUnsaved = false;  // a bad file was found and could not be copied aside yet
    int _flushCount = 0;
};

}  // namespace eng

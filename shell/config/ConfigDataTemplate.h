// Read access by key and by scope to one compiled configuration table (one set of statics per row type).
#pragma once

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/platform/Log.h"

struct SoundTemplate;

// An ordered key -> row map that owns its rows: they go with it when the process ends.
template <class T>
class ConfigRowMap : public std::map<std::string, T*> {
public:
    ConfigRowMap() = default;
    ConfigRowMap(const ConfigRowMap&) = delete;
    ConfigRowMap& operator=(const ConfigRowMap&) = delete;
    ~ConfigRowMap() {
        for (auto& entry : *this) delete entry.second;
    }
};

template <class T>
class ConfigDataTemplate {
public:
    // Key -> row, byte-wise key order.
    static ConfigRowMap<T> mapdata;
    // The shared result of Lis.
    static std::vector<T*> arr;
    static bool isInstance;
    // Language name the rows were filled for; "None" before the first fill.
    static std::string lastLoadLanguage;

    // The key's row, or null when the key is not in the table. Never adds a row.
    static T* Tem(const std::string& key) {
        T::InitData();
        auto it = mapdata.find(key);
        return it == mapdata.end() ? nullptr : it->second;
    }

    // For callers that read a row's values at once: the key's row, or a row of empty values
    // (empty strings, zero numbers, false) with a log line when the key is missing.
    static const T& TemOrEmpty(const std::string& key) {
        static const T empty{};
        const T* row = Tem(key);
        if (row) return *row;
        ::eng::logPrint(::eng::LOG_DEBUG, "QDUtils", "%s: %s \"%s\"", "TemOrEmpty", "no row for key", key.c_str());
        return empty;
    }

    // Every row of a scope in key order: the rows whose key followed by ":" begins with the prefix
    // (":" is appended to a prefix that does not end with one). The vector is shared: the next call
    // overwrites it.
    static std::vector<T*>& Lis(std::string prefix) {
        static_assert(std::is_same<T, SoundTemplate>::value, "only the sound table is listed by scope");
        T::InitData();
        arr.clear();
        if (prefix.empty() || prefix.back() != ':') prefix += ':';
        for (auto& entry : mapdata) {
            const std::string& key = entry.first;
            // key + ":" begins with prefix: the key begins with it, or is it without its colon.
            bool match = key.size() + 1 >= prefix.size() &&
                         key.compare(0, prefix.size() - 1, prefix, 0, prefix.size() - 1) == 0 &&
                         (key.size() + 1 == prefix.size() || key[prefix.size() - 1] == ':');
            if (match) arr.push_back(entry.second);
        }
        return arr;
    }

    // The fill rule shared by every row type's InitData: true when the rows must be inserted now
    // (first use, or the language name changed since the last fill); the old rows are then gone.
    static bool beginFill(const std::string& languageName) {
        if (isInstance && languageName == lastLoadLanguage) return false;
        clear();
        lastLoadLanguage = languageName;
        isInstance = true;
        return true;
    }

    // Takes ownership of the row; a second row with a key already present is dropped.
    static void insert(T* row) {
        if (!mapdata.emplace(row->key, row).second) delete row;
    }

    static void clear() {
        for (auto& entry : mapdata) delete entry.second;
        mapdata.clear();
        arr.clear();
    }
};

template <class T>
ConfigRowMap<T> ConfigDataTemplate<T>::mapdata;
template <class T>
std::vector<T*> ConfigDataTemplate<T>::arr;
template <class T>
bool ConfigDataTemplate<T>::isInstance = false;

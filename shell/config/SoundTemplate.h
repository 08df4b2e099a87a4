// The sound table's row: a sound key's files and playback settings.
#pragma once

#include <string>

#include "shell/config/ConfigDataTemplate.h"

struct SoundTemplate {
    std::string key;
    std::string files;   // one or more sound files joined by ":"
    std::string mode;    // "Order", "NoRepetitionRandom", anything else: plain random
    float hold = 0.0f;   // seconds; 0: no limit
    float delay = 0.0f;  // seconds before the start
    bool loop = false;
    std::string exclusion;  // keys joined by ","
    float volume = 0.0f;

    // One variant for every language; still refilled after a language change like the others.
    static void InitData();
    static SoundTemplate* Tem(const std::string& key) { return ConfigDataTemplate<SoundTemplate>::Tem(key); }
};

template <>
std::string ConfigDataTemplate<SoundTemplate>::lastLoadLanguage;

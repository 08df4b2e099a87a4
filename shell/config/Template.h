// The talk table's row: the mother's opening line of an activity with its voice and duration.
#pragma once

#include <string>

#include "shell/config/ConfigDataTemplate.h"

struct Template {
    std::string key;
    std::string soundKey;   // a key of the sound table
    std::string text;       // UTF-8
    float duration = 0.0f;  // seconds

    static void InitData();
    static Template* Tem(const std::string& key) { return ConfigDataTemplate<Template>::Tem(key); }
};

template <>
std::string ConfigDataTemplate<Template>::lastLoadLanguage;

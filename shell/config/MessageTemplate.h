// The message table's row: a key and its UTF-8 text in the current language.
#pragma once

#include <string>

#include "shell/config/ConfigDataTemplate.h"

struct MessageTemplate {
    std::string key;
    std::string text;

    static void InitData();
    static MessageTemplate* Tem(const std::string& key) {
        return ConfigDataTemplate<MessageTemplate>::Tem(key);
    }
};

template <>
std::string ConfigDataTemplate<MessageTemplate>::lastLoadLanguage;

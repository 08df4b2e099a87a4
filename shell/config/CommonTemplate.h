// The common table's row: store identifiers, links, ad unit ids and e-mail texts per platform.
#pragma once

#include <string>

#include "shell/config/ConfigDataTemplate.h"

struct CommonTemplate {
    std::string key;
    std::string value;

    // Fills the table on first use and again after a language change.
    static void InitData();
    static CommonTemplate* Tem(const std::string& key) {
        return ConfigDataTemplate<CommonTemplate>::Tem(key);
    }
};

template <>
std::string ConfigDataTemplate<CommonTemplate>::lastLoadLanguage;

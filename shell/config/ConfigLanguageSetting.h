// The process-wide language setting: kept as the int setting "LanguageType", its name picks table variants.
#pragma once

#include <string>

#include "engine/director/Application.h"

class ConfigLanguageSetting {
public:
    // Created on first use (reading the stored or system language); lives for the process.
    static ConfigLanguageSetting* instance();
    // Deletes the instance; the next instance() queries the language again.
    static void release();

    // "LanguageType" when stored, else the system language; kept with its name.
    int queryUsedLanguage();
    // Stores the language as "LanguageType" and flushes the settings store.
    void setCurLanguage(int language);
    void setCurLanguage(eng::LanguageType language) { setCurLanguage(static_cast<int>(language)); }
    int getCurLanguage() const { return _curLanguage; }
    std::string getCurLanguageName() const { return _curLanguageName; }

    // The engine's language value -> "English", "Chinese", ...; unknown values (6 included) "Default".
    static std::string calcLanguageName(int language);

private:
    ConfigLanguageSetting();
    void keep(int language);

    int _curLanguage = 0;
    std::string _curLanguageName;
};

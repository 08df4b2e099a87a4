// The language setting over the engine's settings store and system language.
#include "shell/config/ConfigLanguageSetting.h"

#include "engine/director/Application.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"

namespace {

// Settles which language the shell uses, as an int and as the name the table fills compare
// against. A stored "LanguageType" wins; without one the application's current language is taken,
// and that fallback is not written back, so it is asked for again at the next query. Querying and
// setting both end in keep(), which holds number and name in step.
const char* const kLanguageKey = "LanguageType";
ConfigLanguageSetting* s_instance = nullptr;

}  // namespace

ConfigLanguageSetting* ConfigLanguageSetting::instance() {
    if (!s_instance) {
        s_instance = new ConfigLanguageSetting();
        s_instance->queryUsedLanguage();
    }
    return s_instance;
}

void ConfigLanguageSetting::release() {
    // Pointers got from instance() dangle after this. The reset to null lets the next instance()
    // build a new object.
    delete s_instance;
    s_instance = nullptr;
}

ConfigLanguageSetting::ConfigLanguageSetting() = default;

int ConfigLanguageSetting::queryUsedLanguage() {
    // -1 is the answer for a missing key, so a stored -1 counts as nothing stored.
    int language = eng::Settings::getInstance()->getIntegerForKey(kLanguageKey, -1);
    if (language == -1) {
        // The system language comes through the application delegate, which exists before any table use.
        eng::Application* app = eng::Application::getInstance();
        if (app) {
            language = static_cast<int>(app->getCurrentLanguage());
        } else {
            eng::logPrint(eng::LOG_DEBUG, "QDUtils", "%s: %s", "queryUsedLanguage",
                          "no application yet, system language taken as English");
            language = static_cast<int>(eng::LanguageType::ENGLISH);
        }
    }
    keep(language);
    return language;
}

void ConfigLanguageSetting::setCurLanguage(int language) {
    eng::Settings* settings = eng::Settings::getInstance();
    settings->setIntegerForKey(kLanguageKey, language);
    settings->flush();
    keep(language);
}

void ConfigLanguageSetting::keep(int language) {
    _curLanguage = language;
    _curLanguageName = calcLanguageName(language);
}

std::string ConfigLanguageSetting::calcLanguageName(int language) {
    switch (language) {
        case 0:
            return "English";
        case 1:
            return "Chinese";
        case 2:
            return "French";
        case 3:
            return "Italian";
        case 4:
            return "German";
        case 5:
            return "Spanish";
        case 7:
            return "Russian";
        case 8:
            return "Korean";
        case 9:
            return "Japanese";
        case 10:
            return "Hungarian";
        case 11:
            return "Portuguese";
        case 12:
            return "Arabic";
        // 6 and unlisted values end here; the table fills test only for "Chinese", so "Default"
        // gets their english column.
        default:
            return "Default";
    }
}

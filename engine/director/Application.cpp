// The application delegate base, the current language, and the app-init hook that builds the delegate.
#include "engine/director/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/Log.h"

namespace eng {

namespace {
// Keeps the state behind the game's delegate in file-wide statics: the live delegates, the
// runner's language setting and the init hook. A delegate joins the list when constructed, so one
// built by the hook in runAppInitHook becomes the current instance with no further step. Language
// queries try the setting, then the process locale, then English, matching two-letter prefixes
// against one table. Background and foreground changes reach both the delegate's virtual methods
// and listeners on the director's dispatcher.
std::vector<Application*> s_delegates;
std::string s_languageSetting;
AppInitHook s_hook = nullptr;

struct LangCode {
    const char* code;
    LanguageType type;
};
const LangCode kCodes[] = {
    {"en", LanguageType::ENGLISH},  {"zh", LanguageType::CHINESE},   {"fr", LanguageType::FRENCH},
    {"it", LanguageType::ITALIAN},  {"de", LanguageType::GERMAN},    {"es", LanguageType::SPANISH},
    {"nl", LanguageType::DUTCH},    {"ru", LanguageType::RUSSIAN},   {"ko", LanguageType::KOREAN},
    {"ja", LanguageType::JAPANESE}, {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE},
    {"ar", LanguageType::ARABIC},
};

// The first of LC_ALL, LC_MESSAGES, LANG that is set and not empty.
std::string processLocale() {
    // The search stops at the first non-empty value even if it names no known language: with
    // LC_ALL=C and LANG=fr_FR the result is "C", which ends up as English.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "";
}

// Expects lower-case input, because the table is compared as it stands. It lets getCurrentLanguage
// tell a real match from the English fallback of languageFromCode.
bool knownCode(const std::string& code) {
    if (code.size() < 2) return false;
    std::string two = code.substr(0, 2);
    for (const LangCode& c : kCodes)
        if (two == c.code) return true;
    return false;
}
}  // namespace

Application::Application() {
    s_delegates.push_back(this);
}

Application::~Application() {
    // Removal is by value, so delegates may go in any order: with A then B created, destroying A
    // leaves B current, while destroying B makes A current again.
    s_delegates.erase(std::remove(s_delegates.begin(), s_delegates.end(), this), s_delegates.end());
}

Application* Application::getInstance() {
    return s_delegates.empty() ? nullptr : s_delegates.back();
}

void Application::initGLContextAttrs() {
    View::setGLContextAttrs(GLContextAttrs{8, 8, 8, 8, 24, 8});
}

bool Application::applicationDidFinishLaunching() {
    return true;
}

LanguageType Application::languageFromCode(const std::string& code) {
    std::string lower;
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    for (char ch : code) lower += char(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.size() >= 2) {
        std::string two = lower.substr(0, 2);
        for (const LangCode& c : kCodes)
            if (two == c.code) return c.type;
    }
    return LanguageType::ENGLISH;
}

void Application::setLanguageSetting(const std::string& code) {
    s_languageSetting = code;
}

LanguageType Application::getCurrentLanguage() const {
    auto lower = [](std::string s) {
        for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    if (knownCode(lower(s_languageSetting))) return languageFromCode(s_languageSetting);
    std::string loc = lower(processLocale());
    if (knownCode(loc)) return languageFromCode(loc);
    return LanguageType::ENGLISH;
}

std::string Application::getCurrentLanguageCode() const {
    LanguageType t = getCurrentLanguage();
    for (const LangCode& c : kCodes)
        if (c.type == t) return c.code;
    return "en";
}

void Application::enterBackground() {
    applicationDidEnterBackground();
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("event_come_to_background");
}

void Application::enterForeground() {
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("event_come_to_foreground");
    applicationWillEnterForeground();
}

void setAppInitHook(AppInitHook hook) {
    s_hook = hook;
}
AppInitHook getAppInitHook() {
    return s_hook;
}

Application* runAppInitHook() {
    if (!s_hook) return nullptr;
    Application* app = s_hook();
    if (!app) ENG_LOG("runAppInitHook: the hook built no delegate");
    return app;
}

}  // namespace eng

// The application delegate base, the current language, and the app-init hook that builds the delegate.
#pragma once

#include <string>

namespace eng {

enum class LanguageType : int {
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    DUTCH = 6,
    RUSSIAN = 7,
    KOREAN = 8,
    JAPANESE = 9,
    HUNGARIAN = 10,
    PORTUGUESE = 11,
    ARABIC = 12,
};

// The game derives its delegate from this. The newest live delegate is the instance.
class Application {
public:
    Application();
    virtual ~Application();

    static Application* getInstance();

    // Asks for the context attributes (View::setGLContextAttrs); the base asks for RGBA 8888, depth 24,
    // stencil 8.
    virtual void initGLContextAttrs();
    virtual bool applicationDidFinishLaunching();
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}

    // Runner setting, else the process locale, else English.
    LanguageType getCurrentLanguage() const;
    // Two-letter code of the same ("en" when unknown).
    std::string getCurrentLanguageCode() const;
    // The runner's setting: a locale or language code ("zh", "fr_FR.UTF-8"); empty clears it.
    static void setLanguageSetting(const std::string& code);
    // Maps a locale or language code to the language list (English when unknown).
    static LanguageType languageFromCode(const std::string& code);

    // Going to the background: applicationDidEnterBackground, then the custom event
    // "event_come_to_background". Coming back: "event_come_to_foreground", then
    // applicationWillEnterForeground.
    void enterBackground();
    void enterForeground();
};

using AppInitHook = Application* (*)();
// The hook the game registers; the runner calls it when context attributes are requested.
void setAppInitHook(AppInitHook hook);
AppInitHook getAppInitHook();
// Calls the hook; null without one (or when it builds nothing).
Application* runAppInitHook();

}  // namespace eng

// The game's application delegate: launch, background and foreground, and the app-init hook that makes it.
#pragma once

#include <cstdint>

#include "engine/director/Application.h"
#include "shell/app/GameAppTimer.h"

class GameApp : private eng::Application {
public:
    GameApp();
    ~GameApp() override;

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The engine's view of the delegate (the base is private).
    eng::Application* asApplication() { return this; }
    GameAppTimer* getSessionTimer() { return &_sessionTimer; }
    int64_t getBackgroundTime() const { return _backgroundTime; }

    // The app-init hook: logs one line and hands back the process's one delegate, made on the first call.
    static eng::Application* appInit();
    // Registers appInit with the engine (also done by a static initialiser of this file).
    static void installAppInitHook();
    // The delegate appInit made, or null before the first request.
    static GameApp* getInstance();
    // Test hook: deletes the delegate, so the next request makes a new one.
    static void destroyForTests();

    // An absence of at least this long is a new session.
    static constexpr int64_t kNewSessionMillis = 30000;

private:
    int64_t _backgroundTime = 0;
    GameAppTimer _sessionTimer;
};

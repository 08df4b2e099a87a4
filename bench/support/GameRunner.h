// The game as `cradle --headless` runs it on the pack, for the scene benchmarks: one runner for the process,
// the scene shown on top, a bounded frame pump and the way to the house.
#pragma once

#include <chrono>
#include <string>

#include "activities/p000_home/P000.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/nodes/Scene.h"
#include "host/Runner.h"
#include "shell/scene/Loading.h"

namespace benchsupport {

// Started on the first call; null without the game or a GL context.
inline host::Runner* runner() {
    static host::Runner* r = [] {
        const char* argv[] = {"cradle", "--headless", "--quiet", "--assets", CRADLE_ASSET_DIR};
        host::RunnerOptions options;
        std::string message;
        if (!host::parseRunnerArgs(5, argv, options, message)) return static_cast<host::Runner*>(nullptr);
        auto* run = new host::Runner(options);
        if (!run->start() || !run->drawing()) return static_cast<host::Runner*>(nullptr);
        run->frame();
        return run;
    }();
    return r;
}

// The top node of the running scene (the incoming one during a fade).
inline eng::Node* runningTop() {
    eng::Scene* s = eng::Director::getInstance()->getRunningScene();
    if (auto* t = dynamic_cast<eng::TransitionScene*>(s)) s = t->getInScene();
    return s && !s->getChildren().empty() ? s->getChildren().back() : nullptr;
}

// Frames until done, at most a minute of wall time.
template <class F>
bool pumpUntil(host::Runner* run, F done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        run->frame();
    }
    return true;
}

inline bool onHouse(host::Runner* run) {
    if (!pumpUntil(run,
                   [] { return Loading::getShownSceneNumber() >= 0 || dynamic_cast<PBase*>(runningTop()); }))
        return false;
    if (!dynamic_cast<P000*>(runningTop())) Loading::gotoScene(P000Main, nullptr, false);
    return pumpUntil(run, [] { return dynamic_cast<P000*>(runningTop()) && !Loading::s_isLoading; });
}

}  // namespace benchsupport

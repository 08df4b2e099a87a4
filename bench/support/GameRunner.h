// The game as `cradle --headless` runs it on the pack, for the scene benchmarks: one runner for the process,
// the scene base on top of the running scene, and a bounded frame pump.
#pragma once

#include <chrono>
#include <string>

#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/nodes/Scene.h"
#include "host/Runner.h"

namespace benchsupport {

// Null when the options, the start or the GL context fail.
inline host::Runner* gameRunner() {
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

// The last child of the running scene (of the incoming one during a fade).
inline eng::Node* runningTop() {
    eng::Scene* s = eng::Director::getInstance()->getRunningScene();
    if (auto* t = dynamic_cast<eng::TransitionScene*>(s)) s = t->getInScene();
    return s && !s->getChildren().empty() ? s->getChildren().back() : nullptr;
}

// Frames until done, at most 60 s of wall time.
template <class F>
bool pumpUntil(host::Runner* run, F done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        run->frame();
    }
    return true;
}

}  // namespace benchsupport

// Set-up shared by the benchmarks that draw through the director: one headless GL context for the
// process, and the director started on it at the design size, on the virtual clock.
#pragma once

#include <stdlib.h>

#include <string>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "host/gl/EglContext.h"

namespace benchsupport {

constexpr int kDesignW = 1363, kDesignH = 768;

// Made on the first call, at the design size; null without EGL.
inline host::EglContext* glContext() {
    static host::EglContext* ctx = [] {
        auto c = host::EglContext::create(kDesignW, kDesignH);
        if (!c || !c->makeCurrent()) return static_cast<host::EglContext*>(nullptr);
        return c.release();
    }();
    return ctx;
}

// The director reset onto the shared context with the design size and the no-border fit, on the virtual
// clock; false without GL.
inline bool startDirector() {
    if (!glContext()) return false;
    eng::Clock::setVirtual(true);
    eng::Director* d = eng::Director::getInstance();
    d->reset();
    eng::View* view = eng::View::createWithContext(glContext(), false);
    view->setDesignResolutionSize(kDesignW, kDesignH, eng::ResolutionPolicy::NO_BORDER);
    d->setOpenGLView(view);
    d->reset();
    return true;
}

// startDirector() with the asset pack at assetRoot and a scratch folder of the program's own (made once,
// under /tmp) as the only search path; log lines stay in the capture. Returns the folder, ending in "/".
inline const std::string& startDirectorWithScratch(const char* assetRoot, const char* name) {
    static std::string scratch;
    if (scratch.empty()) {
        std::string tmpl = std::string("/tmp/cradle-") + name + "-bench-XXXXXX";
        if (const char* made = mkdtemp(&tmpl[0])) scratch = std::string(made) + "/";
        eng::LogCapture::setEchoToStderr(false);
    }
    startDirector();
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    fu->setAssetRoot(assetRoot);
    fu->setSearchPaths({scratch});
    return scratch;
}

// One frame of the loop, dt seconds of virtual time later.
inline void frame(double dt = 1.0 / 60) {
    eng::Clock::advance(dt);
    eng::Director::getInstance()->mainLoop();
}

}  // namespace benchsupport

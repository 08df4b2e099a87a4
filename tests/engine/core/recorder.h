// A node kind for the core tests that writes its life-cycle hooks and draws into a shared log.
#pragma once

#include <string>
#include <vector>

#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"

namespace coretest {

using Log = std::vector<std::string>;

// Wraps a node type so that its life-cycle hooks, cleanup and draws leave a trace in a log the
// test can compare. Each hook writes "label:what" before it calls the base, so whatever the base
// sets off in turn lands later in the log. Drawing replaces the base's own, and opacity updates
// are counted instead of logged.
template <typename Base>
class Recording : public Base {
public:
    static Recording* create(const std::string& name, Log* log) {
        auto* n = new Recording();
        n->init();
        n->_label = name;
        n->_log = log;
        n->autorelease();
        return n;
    }
    void onEnter() override {
        note("enter");
        Base::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        note("didFinish");
        Base::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        note("exitStart");
        Base::onExitTransitionDidStart();
    }
    void onExit() override {
        note("exit");
        Base::onExit();
    }
    void cleanup() override {
        note("cleanup");
        Base::cleanup();
    }
    void draw(eng::Renderer*, const eng::Mat4&, uint32_t) override { note("draw"); }
    void updateDisplayedOpacity(uint8_t parentOpacity) override {
        ++opacityUpdates;
        Base::updateDisplayedOpacity(parentOpacity);
    }
    int opacityUpdates = 0;

private:
    void note(const char* what) {
        if (_log) _log->push_back(_label + ":" + what);
    }
    std::string _label;
    // Borrowed, so the log must outlive the node. It is still null while create() runs init(), and
    // a hook called then writes nothing.
    Log* _log = nullptr;
};

using RecNode = Recording<eng::Node>;
using RecScene = Recording<eng::Scene>;

}  // namespace coretest

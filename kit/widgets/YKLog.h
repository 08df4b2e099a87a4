// The kit's log lines, and the placing of its dialogs.
#pragma once

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"

#define YK_LOG(...) ::eng::logPrint(::eng::LOG_WARN, "YKKit", __VA_ARGS__)

namespace ykkit {
// Adds node to parent, or to the running scene when parent is null; false (one log line) when there is none.
inline bool addToParentOrScene(eng::Node* node, eng::Node* parent, int z, const char* who) {
    if (!parent) parent = eng::Director::getInstance()->getRunningScene();
    if (!parent) {
        YK_LOG("%s: no scene to show the dialog in", who);
        return false;
    }
    parent->addChild(node, z);
    return true;
}
}  // namespace ykkit

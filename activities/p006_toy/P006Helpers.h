// Small node helpers the toy room's source files share.
#pragma once

#include "engine/nodes/Node.h"

namespace p006 {

// A node's position in world space; the origin for a node outside the tree.
inline eng::Vec2 worldOf(eng::Node* n) {
    return n && n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition()) : eng::Vec2();
}

}  // namespace p006

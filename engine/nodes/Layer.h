// The layer: a window-sized node that ignores its anchor for positioning.
#pragma once

#include "engine/nodes/Node.h"

namespace eng {

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

protected:
    Layer() = default;
};

}  // namespace eng

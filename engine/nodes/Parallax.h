// The parallax node: children move by a ratio of the node's position in the world.
#pragma once

#include <vector>

#include "engine/nodes/Node.h"

namespace eng {

class Parallax : public Node {
public:
    static Parallax* create();
    ~Parallax() override;

    // At each visit the child's position is offset + (P + visitOffset) x (ratio - 1) per axis, P the sum
    // of this node's and its ancestors' positions.
    void addChild(Node* child, int z, const Vec2& ratio, const Vec2& offset);
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // Process-wide: a screen capture shifts it by minus the captured node's position, then back to 0.
    static void setVisitOffset(const Vec2& offset);
    static const Vec2& getVisitOffset();

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

protected:
    Parallax() = default;
    using Node::addChild;
    struct Entry {
        Node* child;
        Vec2 ratio, offset;
    };
    std::vector<Entry> _entries;
};

}  // namespace eng

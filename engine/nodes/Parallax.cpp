// Parallax: positions of the children recomputed from the world position before each visit.
#include "engine/nodes/Parallax.h"

#include <algorithm>

#include "engine/platform/Log.h"

namespace eng {

// Keeps each child at an offset plus a ratio of the node's summed position. addChild records
// child, ratio and offset in _entries, the remove methods drop those records along with the child,
// and visit rewrites the positions from them before drawing. s_visitOffset is one value shared by
// all instances.
static Vec2 s_visitOffset;

void Parallax::setVisitOffset(const Vec2& offset) {
    s_visitOffset = offset;
}
const Vec2& Parallax::getVisitOffset() {
    return s_visitOffset;
}

Parallax* Parallax::create() {
    auto* p = new Parallax();
    p->init();
    p->autorelease();
    return p;
}

Parallax::~Parallax() = default;

void Parallax::addChild(Node* child, int z, const Vec2& ratio, const Vec2& offset) {
    if (!child) {
        ENG_LOG("Parallax::addChild: null child");
        return;
    }
    if (child->getParent()) {
        ENG_LOG("Parallax::addChild: the child already has a parent");
        return;
    }
    _entries.push_back({child, ratio, offset});
    Vec2 p = offset;  // as placed before the first visit
    child->setPosition(p);
    Node::addChild(child, z, child->getTag());
}

void Parallax::removeChild(Node* child, bool cleanup) {
    // Entries hold bare pointers, so the record goes before the base class lets go of the child.
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                  [child](const Entry& e) { return e.child == child; }),
                   _entries.end());
    Node::removeChild(child, cleanup);
}

void Parallax::removeAllChildrenWithCleanup(bool cleanup) {
    _entries.clear();
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Parallax::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    Vec2 p;
    for (const Node* n = this; n; n = n->getParent()) p += n->getPosition();
    p += s_visitOffset;
    for (const Entry& e : _entries) {
        // The node itself already carries the child by p, hence ratio - 1. With p.x 100, ratio 0.5
        // and offset 10 the child is set to -40 and appears at 60, which is 10 + 0.5 x 100.
        Vec2 pos(e.offset.x + p.x * (e.ratio.x - 1), e.offset.y + p.y * (e.ratio.y - 1));
        if (e.child->getPosition() != pos) e.child->setPosition(pos);
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

}  // namespace eng

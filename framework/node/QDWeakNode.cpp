// QDWeakNode: watches a framework node through its QDBase, retains a plain engine node.
#include "framework/node/QDWeakNode.h"

#include <algorithm>

#include "engine/nodes/Node.h"
#include "framework/node/QDBase.h"

void QDWeakNode::reset(eng::Node* node) {
    if (node == _node) return;
    if (_node) {
        if (_base) {
            auto& list = _base->weakHolders;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        } else {
            _node->release();
        }
    }
    _node = node;
    _base = QDBase::convertToQDBase(node);
    if (!_node) return;
    if (_base)
        _base->weakHolders.push_back(this);
    else
        _node->retain();
}

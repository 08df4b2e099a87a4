// QDWeakNode: a node pointer that never outlives its node (framework nodes weakly, engine nodes retained).
#pragma once

namespace eng {
class Node;
}  // namespace eng

class QDBase;

// A framework node is held weakly: its QDBase clears every holder when it goes. A plain engine node has no
// way to tell, so it is retained while held. GL thread only.
class QDWeakNode {
public:
    QDWeakNode() = default;
    explicit QDWeakNode(eng::Node* node) { reset(node); }
    ~QDWeakNode() { reset(nullptr); }
    QDWeakNode(const QDWeakNode&) = delete;
    QDWeakNode& operator=(const QDWeakNode&) = delete;

    void reset(eng::Node* node);
    eng::Node* get() const { return _node; }
    explicit operator bool() const { return _node != nullptr; }
    // True when the node is retained rather than watched.
    bool isRetained() const { return _node && !_base; }

private:
    friend class QDBase;
    eng::Node* _node = nullptr;
    QDBase* _base = nullptr;
};

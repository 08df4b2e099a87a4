// QDProtectedHost: the protected node that framework layers and sprites draw between themselves and their
// children.
#pragma once

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"

// Adds a protected node to an engine node kind. The protected node is linked to its owner by the bare parent
// link (world conversions, displayed colour and opacity, life cycle and touch order follow the owner) but is
// not one of its children. Drawing order: children with z < 0, the owner, the protected node, the rest.
template <class Base>
class QDProtectedHost : public Base {
public:
    // Made on the first call: a plain node with cascade colour and opacity on, retained by the owner.
    eng::Node* getProtectedNode() {
        if (!_qdProtectedNode) {
            _qdProtectedNode = eng::Node::create();
            _qdProtectedNode->setCascadeColorEnabled(true);
            _qdProtectedNode->setCascadeOpacityEnabled(true);
            // The engine keeps it in the owner's protected list: retained, linked, told of the life cycle.
            this->addProtectedChild(_qdProtectedNode, 0);
        }
        return _qdProtectedNode;
    }
    bool hasProtectedNode() const { return _qdProtectedNode != nullptr; }

    void visit(eng::Renderer* renderer, const eng::Mat4& parentTransform, uint32_t parentFlags) override {
        if (!_qdProtectedNode) {
            Base::visit(renderer, parentTransform, parentFlags);
            return;
        }
        if (!this->_visible || !this->isVisitableByVisitingCamera()) return;
        uint32_t flags = this->processParentFlags(parentTransform, parentFlags);
        eng::Director* d = eng::Director::getInstance();
        d->pushMatrix(eng::MatrixStackType::MODELVIEW);
        d->loadMatrix(eng::MatrixStackType::MODELVIEW, this->_modelViewTransform);
        bool wasVisiting = this->_visiting;
        this->_visiting = true;
        this->retain();
        this->sortAllChildren();
        const std::vector<eng::Node*>& children = this->_children;
        size_t i = 0, n = children.size();
        for (; i < n && i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
            children[i]->visit(renderer, this->_modelViewTransform, flags);
        this->draw(renderer, this->_modelViewTransform, flags);
        _qdProtectedNode->visit(renderer, this->_modelViewTransform, flags);
        for (; i < n && i < children.size(); ++i) children[i]->visit(renderer, this->_modelViewTransform, flags);
        this->_visiting = wasVisiting;
        d->popMatrix(eng::MatrixStackType::MODELVIEW);
        this->release();
    }

    // The touch order matches the drawing order above.
    void collectDrawOrder(std::vector<eng::Node*>& out, bool includeHidden = false) override {
        if (!_qdProtectedNode) {
            Base::collectDrawOrder(out, includeHidden);
            return;
        }
        if (!this->_visible && !includeHidden) return;
        this->sortAllChildren();
        const std::vector<eng::Node*>& children = this->_children;
        size_t i = 0, n = children.size();
        for (; i < n && children[i]->getLocalZOrder() < 0; ++i) children[i]->collectDrawOrder(out, includeHidden);
        out.push_back(this);
        _qdProtectedNode->collectDrawOrder(out, includeHidden);
        for (; i < n; ++i) children[i]->collectDrawOrder(out, includeHidden);
    }

protected:
    // Owned through the engine's protected list (released with it).
    eng::Node* _qdProtectedNode = nullptr;
};

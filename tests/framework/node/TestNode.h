// A minimal framework node for tests: an engine node with QDBase, a plain content rectangle and a clone.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Mat4.h"
#include "engine/nodes/Node.h"
#include "framework/node/QDBase.h"

// Gives the tests a concrete node that joins the engine's node with QDBase. Entering and leaving
// the scene are passed to both sides, QDBase first. Its content rectangle is simply its size,
// placed at the origin or taken through the world transform. Texture loading does nothing, while
// the suffix calls are recorded for a test to read.
class TestNode : public eng::Node, public QDBase {
public:
    static TestNode* create(const eng::Size& size = eng::Size(100, 100)) {
        auto* n = new TestNode();
        n->init();
        n->setContentSize(size);
        // The caller owns no reference: the node must get a parent or be retained before the pool
        // is emptied.
        n->autorelease();
        return n;
    }

    void onEnter() override {
        doOnEnter();
        eng::Node::onEnter();
    }
    void onExit() override {
        doOnExit();
        eng::Node::onExit();
    }

    void loadSpriteTexture(bool) override {}
    void unloadSpriteTexture() override {}
    eng::Size getContentScaleSize() override { return getContentRectInWorld().size; }
    eng::Rect getContentRectInWorld() override {
        return eng::rectApply(eng::Rect(0, 0, getContentSize().width, getContentSize().height),
                              getNodeToWorldTransform());
    }
    eng::Rect getContentRectInNode() override {
        return eng::Rect(0, 0, getContentSize().width, getContentSize().height);
    }
    QDBase* clone(bool copyTouch, bool cloneOtherChildren) override {
        TestNode* c = TestNode::create(getContentSize());
        copyProperties(this, c, copyTouch);
        cloneSubNodes(this, c, copyTouch, cloneOtherChildren);
        return c;
    }
    void loadSpriteTextureAddSuffix(const char* suffix, const char* file, bool) override {
        // Recorded as "+suffix:file", so "_b" with "x.png" gives "+_b:x.png". A null counts as
        // empty text.
        suffixCalls.push_back(std::string("+") + (suffix ? suffix : "") + ":" + (file ? file : ""));
    }
    void loadSpriteTextureRemoveSuffix(const char* suffix, bool) override {
        suffixCalls.push_back(std::string("-") + (suffix ? suffix : ""));
    }
    QDInstanceType getQDInstanceType() const override { return instanceType; }

    QDInstanceType instanceType = QDInstanceTypeOther;
    std::vector<std::string> suffixCalls;

protected:
    TestNode() = default;
};

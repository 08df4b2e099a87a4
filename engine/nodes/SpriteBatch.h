// The sprite batch: child sprites of one texture drawn in child order as a single batch.
#pragma once

#include <string>
#include <vector>

#include "engine/nodes/Node.h"
#include "engine/render/Vertex.h"

namespace eng {

class Sprite;
class Texture2D;

class SpriteBatch : public Node {
public:
    static constexpr int DEFAULT_CAPACITY = 29;
    // Null (and a log line) when the file cannot be loaded.
    static SpriteBatch* create(const std::string& file, int capacity = DEFAULT_CAPACITY);
    static SpriteBatch* createWithTexture(Texture2D* texture, int capacity = DEFAULT_CAPACITY);
    ~SpriteBatch() override;

    Texture2D* getTexture() const { return _texture; }
    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }

    // Only sprites of the batch's texture; others are refused with a log line.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

protected:
    SpriteBatch() = default;
    bool accepts(Node* child);

    Texture2D* _texture = nullptr;  // retained
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
    std::vector<V3F_C4B_T2F_Quad> _quads;
};

}  // namespace eng

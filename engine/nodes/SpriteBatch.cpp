// Sprite batches: the children's quads transformed on the CPU and queued as one command.
#include "engine/nodes/SpriteBatch.h"

#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Log.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace eng {

// Draws many sprites of one texture with a single command. The addChild overloads pass each node
// through accepts, which checks its kind and texture and marks it as batched, so that Sprite::draw
// stays silent for it. Each visit then sorts the children, copies their quads into _quads with
// vertices already in the batch's view space, queues them together, and afterwards visits the
// nodes below those sprites individually.
SpriteBatch* SpriteBatch::create(const std::string& file, int capacity) {
    Texture2D* tex = TextureCache::getInstance()->addImage(file);
    if (!tex) {
        ENG_LOG("SpriteBatch: cannot load \"%s\"", file.c_str());
        return nullptr;
    }
    return createWithTexture(tex, capacity);
}

SpriteBatch* SpriteBatch::createWithTexture(Texture2D* texture, int capacity) {
    if (!texture) {
        ENG_LOG("SpriteBatch: null texture");
        return nullptr;
    }
    auto* b = new SpriteBatch();
    b->init();
    b->_texture = texture;
    texture->retain();
    b->_blend = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                 : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Capacity only reserves memory; the vector grows past it when more sprites are visible.
    b->_quads.reserve(size_t(capacity > 0 ? capacity : DEFAULT_CAPACITY));
    b->autorelease();
    return b;
}

SpriteBatch::~SpriteBatch() {
    safeRelease(_texture);
}

bool SpriteBatch::accepts(Node* child) {
    auto* s = dynamic_cast<Sprite*>(child);
    if (!s) {
        ENG_LOG("SpriteBatch: only sprites can be added");
        return false;
    }
    if (s->getTexture() != _texture) {
        ENG_LOG("SpriteBatch: a sprite of another texture is refused");
        return false;
    }
    // Marked before Node::addChild makes the batch its parent; Sprite::draw skips itself only when
    // both the mark and the parent match.
    s->setBatchNode(this);
    return true;
}

// Each overload does its own check, because visit casts every child to Sprite without testing it.
void SpriteBatch::addChild(Node* child) {
    if (child && accepts(child)) Node::addChild(child);
}
void SpriteBatch::addChild(Node* child, int z) {
    if (child && accepts(child)) Node::addChild(child, z);
}
void SpriteBatch::addChild(Node* child, int z, int tag) {
    if (child && accepts(child)) Node::addChild(child, z, tag);
}
void SpriteBatch::addChild(Node* child, int z, const std::string& name) {
    if (child && accepts(child)) Node::addChild(child, z, name);
}

void SpriteBatch::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // Sorting comes first, since the order of the quads in the command is the drawing order.
    sortAllChildren();
    _quads.clear();
    for (Node* child : _children) {
        auto* s = static_cast<Sprite*>(child);
        if (!s->isVisible() || !s->getTexture()) continue;
        // One command carries one transform, so each child's own transform is worked into its
        // vertices here. That is why the command below gets the identity matrix.
        Mat4 mv = _modelViewTransform * s->getNodeToParentTransform();
        // A copy, so the sprite's own quad stays in node space and is not transformed again on the
        // next visit.
        V3F_C4B_T2F_Quad q = s->getQuad();
        for (V3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) v->vertices = mv.transformPoint(v->vertices);
        _quads.push_back(q);
    }
    if (!_quads.empty() && isVisitableByVisitingCamera()) {
        if (!_programState)
            setGLProgramState(ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_NOMVP));
        if (_programState) {
            QuadCommand cmd;
            // The quads sit in a member, so the pointer handed over stays valid after this call,
            // until the next visit refills the list.
            cmd.initQuads(_globalZOrder, _texture, _programState, _blend, _quads.data(), int(_quads.size()),
                          Mat4::IDENTITY);
            renderer->addCommand(cmd);
        }
    }
    // Whatever hangs below the batched sprites draws after the batch, the normal way.
    Director* d = Director::getInstance();
    for (Node* child : _children) {
        // A hidden sprite hides everything below it, as in an ordinary visit.
        if (!child->isVisible() || child->getChildrenCount() == 0) continue;
        Mat4 mv = _modelViewTransform * child->getNodeToParentTransform();
        d->pushMatrix(MatrixStackType::MODELVIEW);
        d->loadMatrix(MatrixStackType::MODELVIEW, mv);
        // Loops over a copy of the list, so a visit that adds or removes children cannot
        // invalidate the iteration.
        for (Node* grand : std::vector<Node*>(child->getChildren())) grand->visit(renderer, mv, flags);
        d->popMatrix(MatrixStackType::MODELVIEW);
    }
}

}  // namespace eng

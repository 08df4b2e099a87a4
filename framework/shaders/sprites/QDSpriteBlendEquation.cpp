// QDSpriteBlendEquation: the blend equation set around one sprite's visit.
#include "framework/shaders/QDSpriteBlendEquation.h"

#include <GLES2/gl2.h>

#include "engine/render/Renderer.h"

// Brackets the sprite's own draw commands with two custom ones: the first switches the GL blend
// equation, the second puts add back. They run when the renderer works through its queue, not
// during visit, so the effect depends on the order of queuing and on both commands using the
// sprite's global Z order.
QDSpriteBlendEquation* QDSpriteBlendEquation::create(const char* file) {
    QDSpriteBlendEquation* s = new QDSpriteBlendEquation();
    if (!s->initWithFile(file, true)) {
        s->release();
        return nullptr;
    }
    s->autorelease();
    return s;
}

void QDSpriteBlendEquation::onBeforeVisitScissor() {
    if (blendMode == BlendSubtract)
        glBlendEquation(GL_FUNC_SUBTRACT);
    else if (blendMode == BlendReverseSubtract)
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
}

// BlendAdd needs no reset, because onBeforeVisitScissor leaves the equation alone in that mode.
void QDSpriteBlendEquation::onAfterVisitScissor() {
    // The renderer assumes add for everything drawn after.
    if (blendMode != BlendAdd) glBlendEquation(GL_FUNC_ADD);
}

void QDSpriteBlendEquation::visit(eng::Renderer* renderer, const eng::Mat4& parentTransform, uint32_t parentFlags) {
    if (!isVisible()) return;
    eng::Mat4 mv = parentTransform * getNodeToParentTransform();
    // The callback captures this, so the sprite has to stay alive until the queue has run.
    beforeVisitCommand.init(getGlobalZOrder(), mv, [this](const eng::Mat4&) { onBeforeVisitScissor(); }, this);
    renderer->addCommand(beforeVisitCommand);
    QDSprite::visit(renderer, parentTransform, parentFlags);
    afterVisitCommand.init(getGlobalZOrder(), mv, [this](const eng::Mat4&) { onAfterVisitScissor(); }, this);
    renderer->addCommand(afterVisitCommand);
}

// QDLayer: rectangles, texture forwarding, clone and the scissor clipping of its drawing.
#include "framework/widgets/QDLayer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/render/Renderer.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDWidgetsSupport.h"

using eng::Rect;

namespace {

// The overlap of a and b; false when they do not overlap.
bool overlap(const Rect& a, const Rect& b, Rect& out) {
    float x0 = std::max(a.getMinX(), b.getMinX()), y0 = std::max(a.getMinY(), b.getMinY());
    float x1 = std::min(a.getMaxX(), b.getMaxX()), y1 = std::min(a.getMaxY(), b.getMaxY());
    // Rectangles that only touch do not overlap: 0 to 10 and 10 to 20 give x0 = x1 = 10. out is
    // then left unwritten.
    if (x1 <= x0 || y1 <= y0) return false;
    out = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

template <typename Fn>
void forFrameworkChildren(eng::Node* node, Fn fn) {
    // A copy: a callee may change the child list.
    std::vector<eng::Node*> children = node->getChildren();
    // Children that are not framework nodes convert to null and are skipped.
    for (eng::Node* c : children)
        if (QDBase* b = QDBase::convertToQDBase(c)) fn(b);
}

}  // namespace

QDLayer::QDLayer() {
    qdwidgets::installGrayProgram();
    // With both cascades on, the opacity and colour of the layer also apply to its children.
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
}

QDLayer::~QDLayer() = default;

QDLayer* QDLayer::create() {
    QDLayer* l = new QDLayer();
    if (!l->init()) {
        l->release();
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool QDLayer::init() { return eng::Layer::init(); }

// ---------------------------------------------------------------- rectangles

void QDLayer::initContentRectInWorldEdge(float*, float*, float*, float*) {}

Rect QDLayer::getSelfRectInNode() { return Rect(eng::Vec2(), getContentSize()); }

Rect QDLayer::getSelfRectInWorld() { return eng::rectApply(getSelfRectInNode(), getNodeToWorldTransform()); }

Rect QDLayer::getContentRectInWorld() {
    if (getChildren().empty()) return getSelfRectInWorld();
    // The bounds start inside out, so the first rectangle replaces all four. Children spanning x
    // 10 to 50 and 40 to 90 end as x 10, width 80.
    float minX = 99999, minY = 99999, maxX = -99999, maxY = -99999;
    // A subclass can add an area of its own here; QDLayerTile puts in its grid of tiles.
    initContentRectInWorldEdge(&minX, &minY, &maxX, &maxY);
    forFrameworkChildren(this, [&](QDBase* child) {
        Rect r = child->getContentRectInWorld();
        minX = std::min(minX, r.getMinX());
        minY = std::min(minY, r.getMinY());
        maxX = std::max(maxX, r.getMaxX());
        maxY = std::max(maxY, r.getMaxY());
    });
    // minX still at its start value means that neither the hook nor a framework child gave a
    // rectangle, as when the layer holds plain engine nodes only.
    if (minX == 99999) return getSelfRectInWorld();
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect QDLayer::getContentRectInNode() { return eng::rectApply(getContentRectInWorld(), getWorldToNodeTransform()); }

eng::Size QDLayer::getContentScaleSize() { return getContentRectInWorld().size; }

// ---------------------------------------------------------------- textures

void QDLayer::loadSpriteTexture(bool async) {
    setVisible(true);
    forFrameworkChildren(this, [async](QDBase* c) { c->loadSpriteTexture(async); });
}

void QDLayer::unloadSpriteTexture() {
    setVisible(false);
    forFrameworkChildren(this, [](QDBase* c) { c->unloadSpriteTexture(); });
}

void QDLayer::loadSpriteTextureAddSuffix(const char* suffix, const char* file, bool async) {
    forFrameworkChildren(this, [&](QDBase* c) { c->loadSpriteTextureAddSuffix(suffix, file, async); });
}

void QDLayer::loadSpriteTextureRemoveSuffix(const char* suffix, bool async) {
    forFrameworkChildren(this, [&](QDBase* c) { c->loadSpriteTextureRemoveSuffix(suffix, async); });
}

// ---------------------------------------------------------------- clone

QDBase* QDLayer::clone(bool copyTouch, bool cloneOtherChildren) {
    QDLayer* c = QDLayer::create();
    if (!c) return nullptr;
    c->setContentSize(getContentSize());
    c->setIgnoreAnchorPointForPosition(isIgnoreAnchorPointForPosition());
    QDBase::copyProperties(this, c, copyTouch);
    // Protected nodes and ordinary children are copied in two passes, each into its counterpart in
    // the copy.
    if (hasProtectedNode()) QDBase::cloneSubNodes(_qdProtectedNode, c->getProtectedNode(), copyTouch, cloneOtherChildren);
    QDBase::cloneSubNodes(this, c, copyTouch, cloneOtherChildren);
    return c;
}

// ---------------------------------------------------------------- clipping

void QDLayer::setClipArea(const Rect& rect, bool inParentSpace) {
    clipRect = rect;
    clipInParentSpace = inParentSpace;
    clipEnabled = true;
}

Rect QDLayer::clipBoxOnScreen() {
    eng::Mat4 t = getNodeToWorldTransform();
    // An area in the parent's space is taken as world coordinates when the layer has no parent.
    if (clipInParentSpace) t = getParent() ? getParent()->getNodeToWorldTransform() : eng::Mat4::IDENTITY;
    Rect r = eng::rectApply(clipRect, t);
    eng::View* view = eng::Director::getInstance()->getOpenGLView();
    // Without a view there is no scale or viewport to apply, so the world rectangle is returned as
    // it is.
    if (!view) return r;
    float sx = view->getScaleX(), sy = view->getScaleY();
    const Rect& vp = view->getViewPortRect();
    // The scissor box is in window pixels: with scale 2 and a viewport origin of (0, 60), an area
    // at (10, 20) of 100 by 50 becomes (20, 100) of 200 by 100.
    return Rect(r.origin.x * sx + vp.origin.x, r.origin.y * sy + vp.origin.y, r.size.width * sx, r.size.height * sy);
}

void QDLayer::onBeforeVisitScissor(const eng::Mat4& clipDrawn) {
    // This is read when the command runs, because only then does the GL state show whether an
    // enclosing layer is clipping. Each layer keeps the box it found in its own fields, so nested
    // layers can unwind one by one.
    scissorWasEnabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissorWasEnabled) {
        GLint b[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, b);
        previousScissorBox = Rect(float(b[0]), float(b[1]), float(b[2]), float(b[3]));
    }
    glEnable(GL_SCISSOR_TEST);

    // A capture draws into its own texture, one unit a pixel, with the captured node already scaled to the
    // capture's pixels and moved by its rectangle: the area as drawn is the box, with nothing added.
    bool capture = QDUtils::s_isCaptureScreen;
    Rect box = capture ? eng::rectApply(clipRect, clipDrawn) : clipBoxOnScreen();
    // The box is cut down to the one already in force, so an inner layer cannot draw outside the
    // outer one: 0 to 100 outside and 50 to 150 inside leave 50 to 100. With no overlap the box is
    // empty, and a scissor of zero size lets no pixel through.
    if (scissorWasEnabled) {
        Rect inside;
        box = overlap(box, previousScissorBox, inside) ? inside : Rect();
    }
    // A capture has other pixel units, so getScissorBox keeps the last box worked out for the
    // screen.
    if (!capture) scissorBox = box;
    // The casts drop fractions: an origin of 10.7 becomes 10.
    glScissor(GLint(box.origin.x), GLint(box.origin.y), GLsizei(box.size.width), GLsizei(box.size.height));
}

void QDLayer::onAfterVisitScissor() {
    eng::Director::getInstance()->setViewport();
    // The enclosing layer still has drawing to come, so it gets its box back. If no scissor was on
    // before, the test is turned off, or later drawing would be clipped to this layer.
    if (scissorWasEnabled)
        glScissor(GLint(previousScissorBox.origin.x), GLint(previousScissorBox.origin.y),
                  GLsizei(previousScissorBox.size.width), GLsizei(previousScissorBox.size.height));
    else
        glDisable(GL_SCISSOR_TEST);
}

void QDLayer::visit(eng::Renderer* renderer, const eng::Mat4& parentTransform, uint32_t parentFlags) {
    // A hidden layer has nothing to clip, so it queues no scissor commands.
    if (!clipEnabled || !isVisible()) {
        QDProtectedHost<eng::Layer>::visit(renderer, parentTransform, parentFlags);
        return;
    }
    eng::Mat4 mv = parentTransform * getNodeToParentTransform();
    // The area must be mapped by the transform of the space it was given in: the parent's, or the
    // layer's own.
    eng::Mat4 clipDrawn = clipInParentSpace ? parentTransform : mv;
    // The callback runs after this method has returned, when the renderer works through its queue,
    // so it captures clipDrawn by value.
    beforeVisitCommand.init(
        getGlobalZOrder(), mv, [this, clipDrawn](const eng::Mat4&) { onBeforeVisitScissor(clipDrawn); }, this);
    renderer->addCommand(beforeVisitCommand);
    // This has to stay between the two addCommand calls: what it queues is what the scissor box
    // applies to. Both commands carry the layer's own global z order.
    QDProtectedHost<eng::Layer>::visit(renderer, parentTransform, parentFlags);
    afterVisitCommand.init(getGlobalZOrder(), mv, [this](const eng::Mat4&) { onAfterVisitScissor(); }, this);
    renderer->addCommand(afterVisitCommand);
}

// ---------------------------------------------------------------- stage

void QDLayer::onEnter() {
    doOnEnter();
    eng::Layer::onEnter();
}

void QDLayer::onExit() {
    doOnExit();
    eng::Layer::onExit();
}

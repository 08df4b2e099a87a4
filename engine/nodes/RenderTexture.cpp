// Render textures: passes as render groups or immediate binds, read-back and texture replacement.
#include "engine/nodes/RenderTexture.h"

#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderCommand.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"

namespace eng {

// Draws nodes into an offscreen target and shows the result through a protected child sprite. A
// pass opens in beginPass and closes in end, which must be paired, and the mode must stay the same
// between them because end branches on its current value. In immediate mode the target is bound
// and restored on the spot; in queued mode the same work sits in group callbacks that run when the
// renderer reaches the group. Two counters keep these apart: one for passes still open, one for
// queued passes not yet drawn, which read-back uses to decide whether to render first.
RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat format, DepthStencil ds) {
    if (format != Texture2D::PixelFormat::RGBA8888 && format != Texture2D::PixelFormat::AUTO)
        ENG_LOG("RenderTexture: format %s stored as RGBA8888", Texture2D::formatName(format));
    auto* rt = new RenderTexture();
    if (!rt->init(width, height, ds == DepthStencil::D24S8)) {
        delete rt;
        return nullptr;
    }
    rt->autorelease();
    return rt;
}

RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat format, GLenum dsFormat) {
    // Any non-zero format selects the combined depth and stencil storage; the exact value is not
    // passed on.
    return create(width, height, format, dsFormat ? DepthStencil::D24S8 : DepthStencil::NONE);
}

bool RenderTexture::init(int width, int height, bool depthStencil) {
    if (!Node::init()) return false;
    RenderTarget* t = RenderTarget::create(width, height, depthStencil);
    if (!t) {
        ENG_LOG("RenderTexture: cannot make a %d x %d target", width, height);
        return false;
    }
    safeAssign(_target, t);
    // A fresh target starts transparent.
    t->begin();
    RenderTarget::clear(Color4F(0, 0, 0, 0), depthStencil, depthStencil);
    t->end();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    Sprite* s = Sprite::createWithTexture(t->getTexture());
    if (!s) return false;
    // The target's rows are stored bottom first, so the sprite is flipped to show the picture
    // upright.
    s->setFlippedY(true);
    s->setAnchorPoint(Vec2(0.5f, 0.5f));
    s->setPosition(0, 0);
    setSprite(s);
    return true;
}

RenderTexture::~RenderTexture() {
    safeRelease(_target);
}

void RenderTexture::setSprite(Sprite* sprite) {
    // Setting the current sprite again must do nothing: removing it first would run its cleanup
    // and could drop its last reference.
    if (sprite == _sprite) return;
    if (_sprite) removeProtectedChild(_sprite, true);
    _sprite = sprite;
    if (sprite) addProtectedChild(sprite, 0);
}

Texture2D* RenderTexture::getTexture() const {
    return _target ? _target->getTexture() : nullptr;
}
int RenderTexture::getPixelsWide() const {
    return _target ? _target->getWidth() : 0;
}
int RenderTexture::getPixelsHigh() const {
    return _target ? _target->getHeight() : 0;
}
bool RenderTexture::hasDepthStencil() const {
    return _target && _target->hasDepthStencil();
}

// ---- passes ----

void RenderTexture::bindTarget() {
    // Needs a non-null target, which beginPass checks. What is set up here is undone by
    // unbindTarget in reverse order, so nested passes get back the outer viewport and projection.
    _target->begin();
    Director::getInstance()->pushTargetViewport(0, 0, _target->getWidth(), _target->getHeight());
    MatrixStack* ms = MatrixStack::getInstance();
    ms->push(MatrixStackType::PROJECTION);
    // One unit equals one pixel with the origin at the bottom left, so a 256 x 128 target covers x
    // 0 to 256 and y 0 to 128.
    ms->load(MatrixStackType::PROJECTION,
             Mat4::createOrthographicOffCenter(0, float(_target->getWidth()), 0, float(_target->getHeight()),
                                               -1024, 1024));
}

void RenderTexture::unbindTarget() {
    MatrixStack::getInstance()->pop(MatrixStackType::PROJECTION);
    Director::getInstance()->popTargetViewport();
    _target->end();
}

void RenderTexture::applyClear(const ClearSpec& c) {
    // A plain begin passes an empty spec, so the picture drawn earlier is kept.
    if (!c.color && !c.depth && !c.stencil) return;
    GLbitfield bits = 0;
    if (c.color) {
        glClearColor(c.colorValue.r, c.colorValue.g, c.colorValue.b, c.colorValue.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (c.depth) {
        // glClear obeys the write masks, so depth writes must be on or the clear would have no
        // effect; the stencil mask below is set for the same reason.
        glDepthMask(GL_TRUE);
        glClearDepthf(c.depthValue);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (c.stencil) {
        glStencilMask(0xFF);
        glClearStencil(c.stencilValue);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // The clear covers the whole texture even inside a clipped layer's scissor.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glClear(bits);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void RenderTexture::beginPass(const ClearSpec& clear) {
    if (!_target) return;
    Director* d = Director::getInstance();
    // Counted when the pass is recorded, not when it is drawn, so isInPass describes the calling
    // code's position in both modes.
    ++_passDepth;
    // Nodes visited from here on draw relative to the texture.
    d->pushMatrix(MatrixStackType::MODELVIEW);
    d->loadIdentityMatrix(MatrixStackType::MODELVIEW);
    if (_queued) {
        Renderer* r = d->getRenderer();
        // Stays raised until the group's end callback has run, which can be long after end
        // returned.
        ++_pendingQueued;
        // The renderer retains the owner while the group is queued, so the callbacks may use this node.
        GroupCommand g;
        g.globalZ = _globalZOrder;
        g.queueId = r->createRenderQueue();
        g.owner = this;
        // The spec is captured by value because the caller's object is gone by the time the queue
        // is drawn.
        g.onBegin = [this, clear] {
            bindTarget();
            applyClear(clear);
        };
        g.onEnd = [this] {
            unbindTarget();
            if (_pendingQueued > 0) --_pendingQueued;
        };
        // The group command is added before its queue is pushed, so it belongs to the enclosing
        // queue while later commands go into the group. This is what lets passes nest.
        r->addCommand(g);
        r->pushGroup(g.queueId);
    } else {
        bindTarget();
        applyClear(clear);
    }
}

void RenderTexture::begin() {
    beginPass(ClearSpec());
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    beginPass(ClearSpec().withColor(Color4F(r, g, b, a)));
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth) {
    beginPass(ClearSpec().withColor(Color4F(r, g, b, a)).withDepth(depth));
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depth, int stencil) {
    beginPass(ClearSpec().withColor(Color4F(r, g, b, a)).withDepth(depth).withStencil(stencil));
}

void RenderTexture::end() {
    // An unmatched end stops here, before it could pop a group or matrix that belongs to other
    // code.
    if (_passDepth <= 0) {
        ENG_LOG("RenderTexture::end without begin");
        return;
    }
    --_passDepth;
    Director* d = Director::getInstance();
    if (_queued) {
        d->getRenderer()->popGroup();
    } else {
        unbindTarget();
    }
    d->popMatrix(MatrixStackType::MODELVIEW);
}

void RenderTexture::clearInPass(const ClearSpec& c) {
    if (_queued) {
        CustomCommand cmd;
        // Queued so that the clear keeps its place among the pass's draws; calling GL now would
        // hit whatever target is currently bound.
        cmd.init(_globalZOrder, Mat4::IDENTITY, [c](const Mat4&) { applyClear(c); });
        Director::getInstance()->getRenderer()->addCommand(cmd);
    } else {
        applyClear(c);
    }
}

void RenderTexture::clearInOwnPass(const ClearSpec& c) {
    // Remembers whether the pass was opened here, so that a pass opened by the caller is left
    // open.
    bool own = _passDepth == 0;
    if (own) begin();
    clearInPass(c);
    if (own) end();
}

void RenderTexture::clear(float r, float g, float b, float a) {
    ClearSpec c = ClearSpec().withColor(Color4F(r, g, b, a));
    if (_passDepth == 0) {
        // The colour clear is the pass's own clear, not a command inside it.
        beginPass(c);
        end();
        return;
    }
    clearInPass(c);
}

void RenderTexture::clearDepth(float depth) {
    clearInOwnPass(ClearSpec().withDepth(depth));
}

void RenderTexture::clearStencil(int stencil) {
    clearInOwnPass(ClearSpec().withStencil(stencil));
}

// ---- read-back ----

Image* RenderTexture::newImage(bool flipped) {
    if (!_target) return nullptr;
    Renderer* r = Director::getInstance()->getRenderer();
    // After a queued begin and end the count is 1 and the pixels are not in the texture yet, so
    // the renderer is run first. This draws everything it has queued, not just this pass. It is
    // skipped during rendering to avoid re-entering the renderer.
    if (_pendingQueued > 0 && !r->isRendering()) r->render();
    Image* img = _target->newImage(flipped);
    if (!img) {
        ENG_LOG("RenderTexture::newImage: read-back failed");
        return nullptr;
    }
    // Gives the caller a reference of its own; readToImage and saveToFile release it once they are
    // done.
    img->retain();
    return img;
}

bool RenderTexture::readToImage(Image* image, bool flipped) {
    if (!image) return false;
    Image* img = newImage(flipped);
    if (!img) return false;
    bool ok = image->initWithRawData(img->getData(), img->getDataLen(), img->getWidth(), img->getHeight(), 8,
                                     img->hasPremultipliedAlpha());
    img->release();
    return ok;
}

bool RenderTexture::saveToFile(const std::string& path, bool toRGB) {
    // Image files hold the top row first, hence the flipped read.
    Image* img = newImage(true);
    if (!img) return false;
    bool ok = img->saveToFile(path, toRGB);
    img->release();
    return ok;
}

bool RenderTexture::replaceTextureFromImage(Texture2D* texture, Image* image) {
    if (!texture || !image || image->isNull()) {
        ENG_LOG("RenderTexture::replaceTextureFromImage: null texture or image");
        return false;
    }
    // Read before the update, which may overwrite the flag with the image's own.
    bool premultiplied = texture->hasPremultipliedAlpha();
    bool ok = texture->updateWithImage(image);
    // A render texture's storage stays premultiplied whatever the image says.
    texture->setPremultipliedAlpha(premultiplied || image->hasPremultipliedAlpha());
    return ok;
}

void RenderTexture::renderTextureChanged(RenderTexture* rt) {
    // Call this after the texture's storage was re-created, for instance by
    // replaceTextureFromImage with an image of another size, since the framebuffer may still refer
    // to the old GL texture.
    if (!rt || !rt->_target) return;
    Texture2D* tex = rt->_target->getTexture();
    GLint old = 0;
    // The current binding is saved and put back below, so the call does not redirect drawing that
    // is under way in another framebuffer.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old);
    glBindFramebuffer(GL_FRAMEBUFFER, rt->_target->getFramebuffer());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->getName(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        ENG_LOG("RenderTexture::renderTextureChanged: framebuffer incomplete after the change");
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(old));
    // The sprite's rectangle still has the old size, so it is reset to cover the whole new
    // texture.
    if (rt->_sprite) rt->_sprite->setTextureRect(Rect(Vec2::ZERO, tex->getContentSize()));
}

}  // namespace eng

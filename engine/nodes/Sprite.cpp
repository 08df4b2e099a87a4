// The sprite: quad geometry from rectangle, trim offset and flips; colour into the vertices; one quad
// command.
#include "engine/nodes/Sprite.h"

#include "engine/nodes/SpriteBatch.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/Log.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace eng {

// Builds a node's single textured quad and queues it for drawing. The factories go through make to
// an init, and each init that succeeds has passed through initWithTexture, which resets the
// sprite's look, takes the texture and sets the rectangle. The rectangle, its rotation, the trim
// offset, the flips, the content size and the texture are inputs, and _quad is derived from them:
// updateQuad writes positions and texture coordinates, updateColor the vertex colours. A setter
// that changes an input has to run the matching one, because draw hands _quad over as it stands.
Tex2F frameTexCoord(const Texture2D* texture, const Rect& rect, bool rotated, float px, float py) {
    float w = texture ? float(texture->getPixelsWide()) : 1.f;
    float h = texture ? float(texture->getPixelsHigh()) : 1.f;
    // Keeps the divisions below defined for a texture that reports no size; without a texture the
    // divisor is 1 as well.
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
    float ax, ay;
    // A rotated rectangle still carries the upright picture's width and height. With origin (100,
    // 50) and size 40 x 20, the region in the texture is 20 wide and 40 high: picture point (0, 0)
    // maps to (120, 50) and point (40, 20) to (100, 90).
    if (rotated) {
        // Packed a quarter turn clockwise: the picture's top-left lies at the region's top-right.
        ax = rect.origin.x + (rect.size.height - py);
        ay = rect.origin.y + px;
    } else {
        ax = rect.origin.x + px;
        ay = rect.origin.y + py;
    }
    return Tex2F(ax / w, ay / h);
}

Sprite::Sprite() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Sprite::~Sprite() {
    safeRelease(_texture);
    safeRelease(_spriteFrame);
}

namespace {
// Runs the given init on a fresh sprite. The sprite joins the autorelease pool only after init
// succeeds, so the delete on failure leaves no dead pointer in the pool.
template <class F>
Sprite* make(Sprite* s, F init) {
    if (!init(s)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}
}  // namespace

Sprite* Sprite::create() {
    return make(new Sprite(), [](Sprite* s) { return s->init(); });
}
Sprite* Sprite::create(const std::string& file) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithFile(file); });
}
Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithFile(file, rect); });
}
Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}
Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}
Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    return make(new Sprite(), [&](Sprite* s) { return s->initWithSpriteFrameName(name); });
}

bool Sprite::init() {
    return initWithTexture(nullptr, Rect::ZERO, false);
}

// Must run before the new rectangle is set: a trim offset left from an earlier frame would shift
// the new quad.
void Sprite::resetForInit() {
    _flippedX = _flippedY = false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _realColor = Color3B::WHITE;
    _realOpacity = 255;
    Node* p = getParent();
    _displayedOpacity = 255;
    _displayedColor = Color3B::WHITE;
    // The sprite may already have a parent when it is initialised again. Its own colour is now
    // white at opacity 255, so the displayed values are simply the parent's where cascading is on,
    // and white at 255 where it is off.
    if (p && p->isCascadeOpacityEnabled()) _displayedOpacity = p->getDisplayedOpacity();
    if (p && p->isCascadeColorEnabled()) _displayedColor = p->getDisplayedColor();
    _unflippedOffsetPositionFromCenter = Vec2::ZERO;
    safeRelease(_spriteFrame);
}

bool Sprite::initWithFile(const std::string& file) {
    if (file.empty()) {
        ENG_LOG("Sprite: empty file name");
        return false;
    }
    Texture2D* tex = TextureCache::getInstance()->addImage(file);
    if (!tex) return false;  // logged by the texture cache
    return initWithTexture(tex);
}

bool Sprite::initWithFile(const std::string& file, const Rect& rect) {
    if (file.empty()) {
        ENG_LOG("Sprite: empty file name");
        return false;
    }
    Texture2D* tex = TextureCache::getInstance()->addImage(file);
    if (!tex) return false;  // logged by the texture cache
    return initWithTexture(tex, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) {
        ENG_LOG("Sprite: null texture");
        return false;
    }
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    resetForInit();
    safeAssign(_texture, texture);
    _blend = (!texture || texture->hasPremultipliedAlpha()) ? BlendFunc::ALPHA_PREMULTIPLIED
                                                            : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    if (!texture) _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Decided before setTextureRect, whose updateColor reads this flag to choose plain or
    // premultiplied vertex colours.
    _opacityModifyRGB = texture && texture->hasPremultipliedAlpha();
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame || !frame->getTexture()) {
        ENG_LOG("Sprite: null sprite frame");
        return false;
    }
    frame->retain();  // the init below may drop the last other reference
    bool ok = initWithTexture(frame->getTexture(), frame->getRect(), frame->isRotated());
    // initWithTexture took the rectangle's size as content size and left the offset at zero; this
    // call brings in the frame's trim offset and untrimmed size and remembers the frame.
    if (ok) setSpriteFrame(frame);
    frame->release();
    return ok;
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = FrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) return false;
    return initWithSpriteFrame(f);
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    bool hadNone = _texture == nullptr;
    safeAssign(_texture, texture);
    if (texture) {
        _blend = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                  : BlendFunc::ALPHA_NON_PREMULTIPLIED;
        _opacityModifyRGB = texture->hasPremultipliedAlpha();
    }
    // A kept rectangle still needs updateQuad, since texture coordinates are fractions of the
    // texture's size: x = 64 is 0.5 in a texture 128 wide but 0.25 in one 256 wide. With a null
    // texture the rectangle stays too, and draw skips the sprite.
    if (texture && (hadNone || _rect.size.width <= 0 || _rect.size.height <= 0))
        setTextureRect(Rect(Vec2::ZERO, texture->getContentSize()));
    else
        updateQuad();
    updateColor();
}

void Sprite::setTexture(const std::string& file) {
    Texture2D* tex = TextureCache::getInstance()->addImage(file);
    if (!tex) return;  // logged by the texture cache
    setTexture(tex);
}

void Sprite::setTextureRect(const Rect& rect) {
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rect = rect;
    _rectRotated = rotated;
    // Comes before updateQuad, which centres the rectangle in the content size.
    setContentSize(untrimmedSize);
    updateQuad();
    updateColor();
}

void Sprite::updateQuad() {
    const Size& box = getContentSize();
    float w = _rect.size.width, h = _rect.size.height;
    Vec2 rel = _unflippedOffsetPositionFromCenter;
    // The trim offset is measured from the centre of the box, so negating it mirrors the trimmed
    // rectangle's place within the box.
    if (_flippedX) rel.x = -rel.x;
    if (_flippedY) rel.y = -rel.y;
    // Turns the centre offset into a bottom-left corner. A 60 x 40 rectangle in a 100 x 80 box
    // with offset (10, -5) starts at (30, 15) and ends at (90, 55); flipped in x it starts at 10
    // and ends at 70, the mirror image of 30 to 90.
    _offsetPosition = Vec2(rel.x + (box.width - w) / 2, rel.y + (box.height - h) / 2);
    float x1 = _offsetPosition.x, y1 = _offsetPosition.y, x2 = x1 + w, y2 = y1 + h;
    _quad.bl.vertices = Vec3(x1, y1, 0);
    _quad.br.vertices = Vec3(x2, y1, 0);
    _quad.tl.vertices = Vec3(x1, y2, 0);
    _quad.tr.vertices = Vec3(x2, y2, 0);

    // Picture corners (top-left origin), swapped by the flips.
    float left = 0, right = w, top = 0, bottom = h;
    if (_flippedX) std::swap(left, right);
    if (_flippedY) std::swap(top, bottom);
    // Positions have y pointing up while picture points have y pointing down, so the upper
    // vertices take top. A flip leaves the vertices in place and changes only which picture corner
    // each one shows.
    _quad.tl.texCoords = frameTexCoord(_texture, _rect, _rectRotated, left, top);
    _quad.bl.texCoords = frameTexCoord(_texture, _rect, _rectRotated, left, bottom);
    _quad.tr.texCoords = frameTexCoord(_texture, _rect, _rectRotated, right, top);
    _quad.br.texCoords = frameTexCoord(_texture, _rect, _rectRotated, right, bottom);
}

void Sprite::updateColor() {
    Color4B c(_displayedColor, _displayedOpacity);
    // Premultiplied blending expects colour already scaled by alpha: red 200 at opacity 128
    // becomes 200 * 128 / 255 = 100. The unsigned product cannot overflow, and the result fits a
    // byte.
    if (_opacityModifyRGB) {
        c.r = uint8_t(unsigned(c.r) * _displayedOpacity / 255);
        c.g = uint8_t(unsigned(c.g) * _displayedOpacity / 255);
        c.b = uint8_t(unsigned(c.b) * _displayedOpacity / 255);
    }
    _quad.tl.colors = _quad.bl.colors = _quad.tr.colors = _quad.br.colors = c;
}

void Sprite::setOpacityModifyRGB(bool modify) {
    if (_opacityModifyRGB == modify) return;
    _opacityModifyRGB = modify;
    updateColor();
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        ENG_LOG("Sprite::setSpriteFrame: null frame");
        return;
    }
    // Held for the whole call, so the reads below stay valid whatever the virtual setters do to
    // the stored frame.
    frame->retain();
    safeAssign(_spriteFrame, frame);
    // The offset goes in before setTextureRect, which rebuilds the quad from it. The texture goes
    // in before it too, because setTexture may choose the whole texture as rectangle and the
    // frame's own must win.
    _unflippedOffsetPositionFromCenter = frame->getOffset();
    if (frame->getTexture() != _texture) setTexture(frame->getTexture());
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
    frame->release();
}

void Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* f = FrameCache::getInstance()->getSpriteFrameByName(name);
    if (f) setSpriteFrame(f);
}

// A stored frame goes stale when the texture or rectangle is changed directly. Then a new frame is
// built from the current state and stored, so repeated calls return the same object until the next
// change.
SpriteFrame* Sprite::getSpriteFrame() const {
    if (_spriteFrame && isFrameDisplayed(_spriteFrame)) return _spriteFrame;
    if (!_texture) return nullptr;
    SpriteFrame* f = SpriteFrame::createWithTexture(_texture, _rect, _rectRotated,
                                                    _unflippedOffsetPositionFromCenter, getContentSize());
    safeAssign(_spriteFrame, f);
    return f;
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    // Offset and original size are not compared: two frames cutting the same region count as the
    // same.
    return frame && frame->getTexture() == _texture && frame->getRect() == _rect &&
           frame->isRotated() == _rectRotated;
}

void Sprite::setFlippedX(bool flipped) {
    if (_flippedX == flipped) return;
    _flippedX = flipped;
    updateQuad();
}

void Sprite::setFlippedY(bool flipped) {
    if (_flippedY == flipped) return;
    _flippedY = flipped;
    updateQuad();
}

void Sprite::setDisplayFrameRef(Ref* frame) {
    // An object that is not a sprite frame leaves the sprite as it was.
    if (auto* f = dynamic_cast<SpriteFrame*>(frame)) setSpriteFrame(f);
}

Ref* Sprite::getDisplayFrameRef() const {
    return getSpriteFrame();
}

ProgramState* Sprite::getGLProgramState() const {
    // Filled on first use, hence the const_cast; draw relies on this call to set _programState
    // before reading the member.
    if (!_programState)
        const_cast<Sprite*>(this)->setGLProgramState(
            ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_NOMVP));
    return _programState;
}

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    if (!_texture || _rect.size.width <= 0 || _rect.size.height <= 0) return;
    // The parent is compared as well, so a sprite that has moved from its batch to another node
    // draws itself although _batchNode is still set.
    if (_batchNode && getParent() == static_cast<Node*>(_batchNode)) return;  // drawn by the batch
    if (!getGLProgramState()) return;
    QuadCommand cmd;
    cmd.initQuads(_globalZOrder, _texture, _programState, _blend, &_quad, 1, transform, this);
    renderer->addCommand(cmd);
}

}  // namespace eng

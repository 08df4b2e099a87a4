// Nine-slice geometry: three columns and rows from the cap insets, caps shrunk only when the size is too
// small.
#include "engine/nodes/NineSlice.h"

#include <algorithm>

#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/platform/Log.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"

namespace eng {

// Builds and draws a picture cut into a grid of up to nine quads. The init variants end in one
// init, which makes a private sprite for the texture and records the rectangle and insets. Changes
// to size, insets, slicing or flips go through rebuild, which recomputes positions and texture
// coordinates and then calls updateColor to fill the vertex colours. draw only submits the
// finished quads.
NineSlice::NineSlice() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

NineSlice::~NineSlice() {
    safeRelease(_sprite);
}

namespace {
// Shared end of the factories: a failed init deletes the object and gives null, a good one is
// handed to the autorelease pool.
NineSlice* finish(NineSlice* n, bool ok) {
    if (!ok) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}
}  // namespace

NineSlice* NineSlice::create() {
    NineSlice* n = new NineSlice();
    return finish(n, n->init());
}

NineSlice* NineSlice::create(const std::string& file, const Rect& rect, const Rect& capInsets) {
    NineSlice* n = new NineSlice();
    return finish(n, n->initWithFile(file, rect, capInsets));
}

NineSlice* NineSlice::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    NineSlice* n = new NineSlice();
    return finish(n, n->initWithSpriteFrame(frame, capInsets));
}

NineSlice* NineSlice::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* f = FrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) return nullptr;
    return createWithSpriteFrame(f, capInsets);
}

bool NineSlice::init() {
    return init(nullptr, Rect::ZERO, false, Rect::ZERO);
}

// The sprite passed in only lends its texture; a new one is made over the rectangle. A rectangle
// without positive width and height is replaced by the whole texture, and without a texture the
// node is valid but draws nothing.
bool NineSlice::init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets) {
    Texture2D* tex = sprite ? sprite->getTexture() : nullptr;
    Rect r = rect;
    if (tex && (r.size.width <= 0 || r.size.height <= 0)) r = Rect(Vec2::ZERO, tex->getContentSize());
    Sprite* own = tex ? Sprite::createWithTexture(tex, r, rotated) : Sprite::create();
    if (!own) return false;
    safeAssign(_sprite, own);
    _rect = r;
    _rotated = rotated;
    _capInsets = capInsets;
    _originalSize = r.size;
    _blend = own->getBlendFunc();
    // A premultiplied texture needs vertex colours multiplied by opacity too, which updateColor
    // does.
    _opacityModifyRGB = tex && tex->hasPremultipliedAlpha();
    // The base version, because the override would rebuild as well, and rebuild follows below.
    Node::setContentSize(_originalSize);
    rebuild();
    return true;
}

bool NineSlice::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets) {
    if (file.empty()) {
        ENG_LOG("NineSlice: empty file name");
        return false;
    }
    Texture2D* tex = TextureCache::getInstance()->addImage(file);
    if (!tex) return false;  // logged by the texture cache
    Sprite* s = Sprite::createWithTexture(tex);
    return s && init(s, rect, false, capInsets);
}

bool NineSlice::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame || !frame->getTexture()) {
        ENG_LOG("NineSlice: null sprite frame");
        return false;
    }
    Sprite* s = Sprite::createWithSpriteFrame(frame);
    return s && init(s, frame->getRect(), frame->isRotated(), capInsets);
}

void NineSlice::setSpriteFrame(SpriteFrame* frame) {
    if (!frame || !frame->getTexture()) return;
    // init resets the content size to the frame's own, so the current size is saved here and put
    // back after it. The blend function and opacity mode do change to those of the new frame.
    Size keep = getContentSize();
    Rect insets = _capInsets;
    Sprite* s = Sprite::createWithSpriteFrame(frame);
    if (!s) return;
    init(s, frame->getRect(), frame->isRotated(), insets);
    setContentSize(keep);
}

Texture2D* NineSlice::getTexture() const {
    return _sprite ? _sprite->getTexture() : nullptr;
}

void NineSlice::setCapInsets(const Rect& insets) {
    _capInsets = insets;
    rebuild();
}

void NineSlice::setScale9Enabled(bool on) {
    _scale9 = on;
    rebuild();
}

void NineSlice::setContentSize(const Size& size) {
    Node::setContentSize(size);
    // Runs even when the size is unchanged, as the base class returns early without telling.
    rebuild();
}

void NineSlice::setFlippedX(bool f) {
    _flippedX = f;
    rebuild();
}

void NineSlice::setFlippedY(bool f) {
    _flippedY = f;
    rebuild();
}

void NineSlice::setState(State state) {
    _state = state;
    setGLProgramState(ProgramState::getOrCreateWithName(
        state == State::GRAY ? programs::POS_TEX_COLOR_GRAY : programs::POS_TEX_COLOR_NOMVP));
}

void NineSlice::setOpacityModifyRGB(bool modify) {
    _opacityModifyRGB = modify;
    updateColor();
}

void NineSlice::rebuild() {
    // Reset first, so that an early return leaves nothing to draw.
    _quadCount = 0;
    Texture2D* tex = getTexture();
    if (!tex || _rect.size.width <= 0 || _rect.size.height <= 0) return;
    const float W = _rect.size.width, H = _rect.size.height;
    const Size& cs = getContentSize();

    // Picture boundaries (top-left origin) and node boundaries (bottom-left origin), 4 per axis.
    float px[4], py[4], nx[4], ny[4];
    if (!_scale9) {
        // Without slicing the outer columns and rows have zero width, and the middle cell spans
        // the whole picture.
        px[0] = px[1] = 0;
        px[2] = px[3] = W;
        py[0] = py[1] = 0;
        py[2] = py[3] = H;
    } else {
        Rect c = _capInsets;
        // Insets must be a non-empty rectangle inside the picture. Otherwise a picture 90 wide is
        // cut at 30 and 60; a zero rectangle asks for this and is not logged.
        if (c.size.width <= 0 || c.size.height <= 0 || c.origin.x < 0 || c.origin.y < 0 || c.getMaxX() > W ||
            c.getMaxY() > H) {
            if (!(c.equals(Rect::ZERO)))
                ENG_LOG("NineSlice: cap insets outside the picture; equal thirds used");
            c = Rect(W / 3, H / 3, W / 3, H / 3);
        }
        px[0] = 0;
        px[1] = c.getMinX();
        px[2] = c.getMaxX();
        px[3] = W;
        py[0] = 0;
        py[1] = c.getMinY();
        py[2] = c.getMaxY();
        py[3] = H;
    }
    float left = px[1], right = W - px[2], top = py[1], bottom = H - py[2];
    // Caps shrink in proportion when the size cannot hold them.
    if (left + right > cs.width && left + right > 0) {
        // Caps of 30 and 30 in a width of 30 give k = 0.5, so each becomes 15 and the middle
        // column vanishes. The axes shrink independently.
        float k = cs.width / (left + right);
        left *= k;
        right *= k;
    }
    if (top + bottom > cs.height && top + bottom > 0) {
        float k = cs.height / (top + bottom);
        top *= k;
        bottom *= k;
    }
    // For a picture 90 wide cut in thirds and a content width of 200, the columns end at 0, 30,
    // 170 and 200.
    nx[0] = 0;
    nx[1] = left;
    nx[2] = cs.width - right;
    nx[3] = cs.width;
    ny[0] = cs.height;  // picture top
    ny[1] = cs.height - top;
    ny[2] = bottom;
    ny[3] = 0;
    if (!_scale9) {
        nx[1] = nx[0];
        nx[2] = nx[3];
        ny[1] = ny[0];
        ny[2] = ny[3];
    }
    auto tc = [&](float x, float y) {
        // A flip mirrors only what is sampled, not the vertices: with W = 90, x = 30 reads the
        // picture at 60.
        if (_flippedX) x = W - x;
        if (_flippedY) y = H - y;
        return frameTexCoord(tex, _rect, _rotated, x, y);
    };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (!_scale9 && (row != 1 || col != 1)) continue;
            // Empty cells take no slot, so the quads stay packed from the front and the count may
            // be below nine.
            if (nx[col + 1] - nx[col] <= 0 || ny[row] - ny[row + 1] <= 0) continue;
            V3F_C4B_T2F_Quad& q = _quads[size_t(_quadCount++)];
            q.tl.vertices = Vec3(nx[col], ny[row], 0);
            q.tr.vertices = Vec3(nx[col + 1], ny[row], 0);
            q.bl.vertices = Vec3(nx[col], ny[row + 1], 0);
            q.br.vertices = Vec3(nx[col + 1], ny[row + 1], 0);
            q.tl.texCoords = tc(px[col], py[row]);
            q.tr.texCoords = tc(px[col + 1], py[row]);
            q.bl.texCoords = tc(px[col], py[row + 1]);
            q.br.texCoords = tc(px[col + 1], py[row + 1]);
        }
    }
    // The quads in use may be different ones now, so their colours are written again.
    updateColor();
}

void NineSlice::updateColor() {
    Color4B c(_displayedColor, _displayedOpacity);
    if (_opacityModifyRGB) {
        // Premultiplies: red 200 at opacity 128 becomes 100. Widening to unsigned keeps the
        // product from being cut to a byte.
        c.r = uint8_t(unsigned(c.r) * c.a / 255);
        c.g = uint8_t(unsigned(c.g) * c.a / 255);
        c.b = uint8_t(unsigned(c.b) * c.a / 255);
    }
    for (int i = 0; i < _quadCount; ++i) {
        V3F_C4B_T2F_Quad& q = _quads[size_t(i)];
        q.tl.colors = q.tr.colors = q.bl.colors = q.br.colors = c;
    }
}

void NineSlice::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    if (_quadCount == 0) return;
    // The default program is set at the first draw, unless setState or a caller has already chosen
    // one.
    if (!_programState) setGLProgramState(ProgramState::getOrCreateWithName(programs::POS_TEX_COLOR_NOMVP));
    if (!_programState) return;
    QuadCommand cmd;
    cmd.initQuads(_globalZOrder, getTexture(), _programState, _blend, _quads.data(), _quadCount, transform,
                  this);
    renderer->addCommand(cmd);
}

}  // namespace eng

// Colour and gradient layers: one quad with per-corner colours, drawn with the position-colour program.
#include "engine/nodes/ColorLayer.h"

#include <cmath>

#include "engine/director/Director.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"

namespace eng {

namespace {
// Draws a solid or two-colour rectangle as one quad whose corners carry the colours. The create
// functions go through make, which deletes a layer whose init fails and autoreleases the others.
// Init stores the colour, then setContentSize places the corners and updateColor colours them;
// draw only queues the finished quad. updateColor is virtual, so a gradient must have its own
// fields set before it enters the base init.
template <class T, class F>
T* make(T* l, F init) {
    if (!init(l)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}
}  // namespace

ColorLayer* ColorLayer::create() {
    return make(new ColorLayer(), [](ColorLayer* l) { return l->init(); });
}
ColorLayer* ColorLayer::create(const Color4B& color) {
    return make(new ColorLayer(), [&](ColorLayer* l) { return l->initWithColor(color); });
}
ColorLayer* ColorLayer::create(const Color4B& color, float width, float height) {
    return make(new ColorLayer(), [&](ColorLayer* l) { return l->initWithColor(color, width, height); });
}

bool ColorLayer::init() {
    return initWithColor(Color4B(0, 0, 0, 0));
}

bool ColorLayer::initWithColor(const Color4B& color) {
    Size s = Director::getInstance()->getWinSize();
    return initWithColor(color, s.width, s.height);
}

bool ColorLayer::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Real and displayed values are set together, so updateColor below already sees the final
    // colour.
    _realColor = _displayedColor = Color3B(color.r, color.g, color.b);
    _realOpacity = _displayedOpacity = color.a;
    setContentSize(Size(width, height));
    // Runs the gradient's version when the object is a GradientLayer.
    updateColor();
    return true;
}

void ColorLayer::setContentSize(const Size& size) {
    Layer::setContentSize(size);
    // Corners are in the layer's own space from (0, 0): a size of 200 x 100 puts tr at (200, 100).
    // Changing the size without passing through here would leave the drawn quad at its old size.
    _quad.bl.vertices = Vec3(0, 0, 0);
    _quad.br.vertices = Vec3(size.width, 0, 0);
    _quad.tl.vertices = Vec3(0, size.height, 0);
    _quad.tr.vertices = Vec3(size.width, size.height, 0);
}

void ColorLayer::changeWidth(float w) {
    setContentSize(Size(w, getContentSize().height));
}
void ColorLayer::changeHeight(float h) {
    setContentSize(Size(getContentSize().width, h));
}
void ColorLayer::changeWidthAndHeight(float w, float h) {
    setContentSize(Size(w, h));
}

void ColorLayer::updateColor() {
    Color4B c(_displayedColor, _displayedOpacity);
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = c;
}

void ColorLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t) {
    // Looked up at the first draw unless a program state is already set; with none to be had, the
    // layer draws nothing.
    if (!_programState) setGLProgramState(ProgramState::getOrCreateWithName(programs::POS_COLOR_NOMVP));
    if (!_programState) return;
    renderer->addQuads(_globalZOrder, nullptr, _programState, _blend, &_quad, 1, transform, this);
}

// ---- gradient ----

GradientLayer* GradientLayer::create() {
    return make(new GradientLayer(), [](GradientLayer* l) { return l->init(); });
}
GradientLayer* GradientLayer::create(const Color4B& start, const Color4B& end) {
    return make(new GradientLayer(), [&](GradientLayer* l) { return l->initWithColor(start, end); });
}
GradientLayer* GradientLayer::create(const Color4B& start, const Color4B& end, const Vec2& vector) {
    return make(new GradientLayer(), [&](GradientLayer* l) { return l->initWithColor(start, end, vector); });
}

bool GradientLayer::init() {
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255));
}

bool GradientLayer::initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector) {
    _startColor = Color3B(start.r, start.g, start.b);
    _endColor = Color3B(end.r, end.g, end.b);
    _startOpacity = start.a;
    _endOpacity = end.a;
    _vector = vector;
    _compressed = true;
    // Opaque white is the neutral tint: 255 / 255 = 1 leaves both end colours as given. This call
    // comes last because it reaches updateColor, which reads the fields set above.
    return ColorLayer::initWithColor(Color4B(255, 255, 255, 255));
}

void GradientLayer::setStartColor(const Color3B& c) {
    _startColor = c;
    updateColor();
}
void GradientLayer::setEndColor(const Color3B& c) {
    _endColor = c;
    updateColor();
}
void GradientLayer::setStartOpacity(uint8_t o) {
    _startOpacity = o;
    updateColor();
}
void GradientLayer::setEndOpacity(uint8_t o) {
    _endOpacity = o;
    updateColor();
}
void GradientLayer::setVector(const Vec2& v) {
    _vector = v;
    updateColor();
}
void GradientLayer::setCompressedInterpolation(bool on) {
    _compressed = on;
    updateColor();
}

void GradientLayer::updateColor() {
    float len = _vector.length();
    // A zero vector has no direction and would divide by zero; the corners keep the colours they
    // had.
    if (len <= 0) return;
    const float c = std::sqrt(2.f);
    Vec2 u = _vector / len;
    // Stretches u until |u.x| + |u.y| equals c, so the far corners get exactly the start and end
    // colours. For (0, -1), u becomes (0, -1.414) and the top share is 1, the bottom 0.
    // Uncompressed, the same vector gives about 0.85 and 0.15.
    if (_compressed) u = u * (1.f / (std::fabs(u.x) + std::fabs(u.y))) * c;
    float op = _displayedOpacity / 255.f;
    // Node colour tints both ends.
    auto tint = [&](const Color3B& k, uint8_t a) {
        // Channels are multiplied as fractions: 255 under a displayed 128 gives about 0.5. The
        // alpha is scaled by the displayed opacity alone.
        return Color4F(k.r / 255.f * _displayedColor.r / 255.f, k.g / 255.f * _displayedColor.g / 255.f,
                       k.b / 255.f * _displayedColor.b / 255.f, a / 255.f * op);
    };
    Color4F s = tint(_startColor, _startOpacity), e = tint(_endColor, _endOpacity);
    // Share of the start colour at each corner: 1 at the corner the vector leaves from.
    auto at = [&](float f) {
        // Rounding can push a share slightly past 0 or 1, which would carry the colour beyond its
        // two ends.
        f = std::fmin(1.f, std::fmax(0.f, f));
        return Color4B(Color4F(e.r + (s.r - e.r) * f, e.g + (s.g - e.g) * f, e.b + (s.b - e.b) * f,
                               e.a + (s.a - e.a) * f));
    };
    // For the vector (1, 1), u is (0.707, 0.707): bl gets share 1 (start), tr gets 0 (end), and br
    // and tl get 0.5 each.
    _quad.bl.colors = at((c + u.x + u.y) / (2 * c));
    _quad.br.colors = at((c - u.x + u.y) / (2 * c));
    _quad.tl.colors = at((c + u.x - u.y) / (2 * c));
    _quad.tr.colors = at((c - u.x - u.y) / (2 * c));
}

}  // namespace eng

// QDPen: stamps along lines, Bezier curves and smoothed polylines; colour walks, rotation and size per stamp.
#include "framework/paint/QDPen.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "engine/nodes/RenderTexture.h"
#include "engine/platform/Random.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/ProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/director/Director.h"
#include "framework/paint/QDCanvas.h"
#include "framework/platform/QDUtils.h"

using eng::Color3B;
using eng::Vec2;

// ---------------------------------------------------------------- stamp sprite

QDPenSprite* QDPenSprite::create(const char* file) {
    QDPenSprite* s = new QDPenSprite();
    if (!file || !s->initWithFile(file)) {
        // Drops the reference that new gave. The sprite is not autoreleased yet, so this frees it
        // before null goes back.
        s->release();
        return nullptr;
    }
    s->useImmediateProgram();
    s->autorelease();
    return s;
}

// Used by stampSprite() to make further stamps from the template's texture without going back to a
// file.
QDPenSprite* QDPenSprite::createWithTexture(eng::Texture2D* texture) {
    QDPenSprite* s = new QDPenSprite();
    if (!texture || !s->initWithTexture(texture)) {
        s->release();
        return nullptr;
    }
    s->useImmediateProgram();
    s->autorelease();
    return s;
}

// Only the immediate path of draw() needs this program; in render-queue mode the sprite keeps the
// one it has. The choice is made once, at creation, so the mode should be settled before pens are
// made.
void QDPenSprite::useImmediateProgram() {
    if (QDCanvas::isUseRenderQueueMode()) return;
    setGLProgramState(eng::ProgramState::getOrCreateWithName(eng::programs::POS_TEX_COLOR));
}

void QDPenSprite::draw(eng::Renderer* renderer, const eng::Mat4& transform, uint32_t flags) {
    if (QDCanvas::isUseRenderQueueMode()) {
        eng::Sprite::draw(renderer, transform, flags);
        return;
    }
    if (!_texture) return;
    // At once into the bound framebuffer: one quad as a triangle strip (tl, bl, tr, br).
    eng::ProgramState* state = getGLProgramState();
    // The quad is handed to GL as stored, so the transform has to reach the shader here.
    state->apply(transform);
    eng::gl::enableVertexAttribs(eng::gl::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    eng::gl::bindTexture2D(_texture->getName());
    eng::gl::blendFunc(_blend.src, _blend.dst);
    // With no buffer bound, glVertexAttribPointer reads its last argument as a client memory
    // address. With one still bound, the pointers below would be taken as offsets into that
    // buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const auto* v = reinterpret_cast<const unsigned char*>(&_quad);
    constexpr GLsizei stride = sizeof(eng::V3F_C4B_T2F);
    glVertexAttribPointer(eng::gl::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          v + offsetof(eng::V3F_C4B_T2F, vertices));
    glVertexAttribPointer(eng::gl::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          v + offsetof(eng::V3F_C4B_T2F, texCoords));
    // GL_TRUE normalises the colour bytes, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(eng::gl::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          v + offsetof(eng::V3F_C4B_T2F, colors));
    // Four strip vertices make two triangles: tl, bl, tr and bl, tr, br.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // A direct GL call bypasses the renderer, so its batch and vertex counts are updated by hand.
    if (renderer) renderer->addDrawnBatches(1, 4);
}

// ---------------------------------------------------------------- pen

QDPen* QDPen::create(const char* file) {
    QDPen* p = new QDPen();
    if (!p->init(file)) {
        p->release();
        return nullptr;
    }
    p->autorelease();
    return p;
}

// Creates the template stamp, _stamps[0], which the getters index without a check; a pen is usable
// only after this has returned true. A null file fails in QDPenSprite::create(), before _penFile
// is assigned.
bool QDPen::init(const char* file) {
    if (!eng::Node::init()) return false;
    QDPenSprite* s = QDPenSprite::create(file);
    if (!s) return false;
    // create() returned an autoreleased sprite and stamps are not added as children, so the pen
    // holds its own reference until the destructor releases it.
    s->retain();
    _stamps.push_back(s);
    _penFile = file;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setIgnoreAnchorPointForPosition(false);
    return true;
}

QDPen::~QDPen() {
    for (QDPenSprite* s : _stamps) s->release();
}

void QDPen::setPenSize(float size) {
    // Equal bounds switch off the random scale per stamp in _visitSprite(), so a fixed size also
    // ends an earlier random range.
    _minSize = _maxSize = size;
    for (QDPenSprite* s : _stamps) s->setScale(size);
}

float QDPen::getPenSize() const { return _stamps[0]->getScale(); }

void QDPen::setRandomPenSize(float minimum, float maximum) {
    if (minimum == maximum) {
        setPenSize(minimum);
        return;
    }
    _minSize = minimum;
    _maxSize = maximum;
}

void QDPen::setDrawStep(int step) {
    // A step of 0 would keep t from advancing in _drawLine(), and its loop would not end.
    if (step > 0) _drawStep = step;
}

// Like the other look setters, this changes every stamp made so far; stamps made later copy the
// template in stampSprite().
void QDPen::setPenColor(const Color3B& colour) {
    for (QDPenSprite* s : _stamps) s->setColor(colour);
}
const Color3B& QDPen::getPenColor() const { return _stamps[0]->getColor(); }

void QDPen::setPenOpacity(uint8_t opacity) {
    for (QDPenSprite* s : _stamps) s->setOpacity(opacity);
}
uint8_t QDPen::getPenOpacity() const { return _stamps[0]->getOpacity(); }

void QDPen::setPenRotate(float rotation) {
    for (QDPenSprite* s : _stamps) s->setRotation(rotation);
}
float QDPen::getPenRotation() const { return _stamps[0]->getRotation(); }

void QDPen::setPenBlendMode(const eng::BlendFunc& blend) {
    for (QDPenSprite* s : _stamps) s->setBlendFunc(blend);
}
const eng::BlendFunc& QDPen::getPenBlendMode() const { return _stamps[0]->getBlendFunc(); }

// On gives factors 0 and 771 (GL_ONE_MINUS_SRC_ALPHA): the stamp adds nothing and scales what is
// there by 1 - alpha, so alpha 0.25 leaves 75 percent. Off sets 1 and 771, replacing any blend
// mode set before.
void QDPen::setPenEraserMode(bool on) { setPenBlendMode(eng::BlendFunc{on ? 0u : 1u, 771u}); }

void QDPen::setAntiAliasTexParameters() {
    if (_stamps[0]->getTexture()) _stamps[0]->getTexture()->setAntiAliasTexParameters();
}

// The longer side after scaling: a 32 x 16 image at scale 2 gives 64.
float QDPen::getPenTextureSize() const {
    const QDPenSprite* s = _stamps[0];
    return std::max(s->getContentSize().width * s->getScaleX(), s->getContentSize().height * s->getScaleY());
}

// ---------------------------------------------------------------- colours

void QDPen::setPenColorArray(const std::vector<Color3B>& colours) { _colours = colours; }

Color3B QDPen::getPenRandomColor() {
    if (!_colours.empty()) return _colours[QDUtils::randomInt(static_cast<int>(_colours.size()))];
    return Color3B(static_cast<uint8_t>(QDUtils::randomInt(256)), static_cast<uint8_t>(QDUtils::randomInt(256)),
                   static_cast<uint8_t>(QDUtils::randomInt(256)));
}

// In smooth mode this only moves the walk to a random place; the sprite's colour changes at the
// next stamp. Otherwise the colour is set at once.
void QDPen::randomPenColor() {
    if (_smoothColorEveryPoint)
        randomSmoothPenColor();
    else
        setPenColor(getPenRandomColor());
}

void QDPen::randomSmoothPenColor() {
    if (_colours.empty()) return;
    _smoothIndex = QDUtils::randomInt(static_cast<int>(_colours.size()));
    _smoothCounter = QDUtils::randomInt(_smoothSteps);
}

void QDPen::setSmoothPenColorEveryPoint(bool on, int steps) {
    _smoothColorEveryPoint = on;
    // A walk needs at least one stamp per colour.
    _smoothSteps = std::max(1, steps);
    if (on) randomSmoothPenColor();
}

// Blends from colour index towards the next one, the last leading back to the first. From 100 to
// 200, counter 3 of 10 gives 130. The list must not be empty and index must lie inside it.
Color3B QDPen::smoothColorAt(int index, int counter) const {
    const Color3B& a = _colours[index];
    const Color3B& b = _colours[(index + 1) % _colours.size()];
    auto mix = [&](uint8_t x, uint8_t y) {
        int v = x + (y - x) * counter / _smoothSteps;
        // A negative counter, which setSmoothPenColor() can store, extrapolates: from 0 to 255 at
        // -5 of 10 gives -127, which would wrap in a byte.
        return static_cast<uint8_t>(std::clamp(v, 0, 255));
    };
    return Color3B(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

// Advances the walk by one stamp. The counter runs from 0 to _smoothSteps inclusive, so with 4
// steps an index lasts five stamps before the next takes over.
Color3B QDPen::getNextSmoothPenColor() {
    if (_colours.empty()) return Color3B(255, 255, 255);
    ++_smoothCounter;
    if (_smoothCounter > _smoothSteps) {
        _smoothCounter = 0;
        _smoothIndex = (_smoothIndex + 1) % static_cast<int>(_colours.size());
    }
    return smoothColorAt(_smoothIndex, _smoothCounter);
}

void QDPen::setSmoothPenColor(int index, int counter) {
    int n = static_cast<int>(_colours.size());
    if (n == 0) return;
    // A counter past the step count carries into the index: with 3 colours and 10 steps, index 0
    // and counter 25 become index 2 and counter 5.
    if (std::abs(counter) > _smoothSteps) {
        index = ((index + counter / _smoothSteps) % n + n) % n;
        counter %= _smoothSteps;
        if (counter < 0) counter += _smoothSteps;
    }
    // The second modulo brings a negative index into range: -1 of 3 colours becomes 2.
    index = (index % n + n) % n;
    _smoothIndex = index;
    _smoothCounter = counter;
    setPenColor(smoothColorAt(index, counter));
}

// Saves the walk position with the colour, so restorePenColor() resumes the same gradient. There
// is one slot; a second backup overwrites the first.
void QDPen::backupPenColor() {
    _backupColour = getPenColor();
    _backupIndex = _smoothIndex;
    _backupCounter = _smoothCounter;
}

void QDPen::restorePenColor() {
    setPenColor(_backupColour);
    _smoothIndex = _backupIndex;
    _smoothCounter = _backupCounter;
}

void QDPen::setRandomPenRotate(bool on, int range) {
    _randomRotation = on;
    _randomRotationRange = range;
}

// ---------------------------------------------------------------- drawing frame

void QDPen::beginDrawStep() {
    // Only the outermost frame resets the walk. Inside a continuous line the depth is already 1,
    // so each drawLine() carries on from the last stamp and spacing holds across segments.
    if (_drawDepth == 0) {
        _lastPoint = Vec2(-99999, -99999);
        _firstStamp = true;
    }
    ++_drawDepth;
}

void QDPen::endDrawStep() { --_drawDepth; }

void QDPen::beginDraw() {
    if (_lineRender && _drawingContinuousLine) {
        // The pass must use the same mode as the stamps drawn into it; endDraw() puts the texture
        // back to queue mode.
        _lineRender->setQueueRenderMode(QDCanvas::isUseRenderQueueMode());
        _lineRender->begin();
    }
    beginDrawStep();
}

void QDPen::endDraw() {
    // This test has to come out as it did in beginDraw(), so neither the render texture nor the
    // continuous flag may change between the two calls.
    if (_lineRender && _drawingContinuousLine) {
        _lineRender->end();
        _lineRender->setQueueRenderMode(true);
    }
    endDrawStep();
}

void QDPen::setDrawContinuousLineRender(eng::RenderTexture* texture) { _lineRender = texture; }

void QDPen::beginDrawContinuousLine() {
    _drawingContinuousLine = true;
    _autoRotatePending = _autoRotate;
    // Starts from a clean depth whatever the last line left, so beginDrawStep() is sure to reset
    // the walk.
    _drawDepth = 0;
    beginDrawStep();
}

void QDPen::endDrawContinuousLine() {
    if (_autoRotatePending) {
        // Nothing was stamped: one stamp turned a random way.
        beginDraw();
        // The depth is still 1 here, so beginDraw() did not reset _lastPoint; it holds the start
        // that _drawLine() recorded for a stroke too short to stamp.
        Vec2 towards = _lastPoint + Vec2(static_cast<float>(QDUtils::randomInt(10)),
                                         static_cast<float>(QDUtils::randomInt(10)));
        _visitSprite(_lastPoint, _lastPoint, towards);
        endDraw();
        _autoRotatePending = false;
    }
    // Cleared only after the pending stamp, since beginDraw() and endDraw() use the line render
    // texture only while this flag is set.
    _drawingContinuousLine = false;
    endDrawStep();
}

// ---------------------------------------------------------------- stamps

QDPenSprite* QDPen::stampSprite() {
    // Immediate mode has drawn the sprite by the time visit() returns, so one sprite can be moved
    // and used again.
    if (!QDCanvas::isUseRenderQueueMode()) return _stamps[0];
    // A queued command keeps its sprite, so every stamp of one batch is a sprite of its own.
    size_t index = static_cast<size_t>(_batchIndex + 1);
    if (index >= _stamps.size()) {
        QDPenSprite* first = _stamps[0];
        QDPenSprite* s = QDPenSprite::createWithTexture(first->getTexture());
        if (!s) return first;
        s->setScaleX(first->getScaleX());
        s->setScaleY(first->getScaleY());
        s->setOpacity(first->getOpacity());
        s->setColor(first->getColor());
        s->setRotation(first->getRotation());
        s->setBlendFunc(first->getBlendFunc());
        s->retain();
        _stamps.push_back(s);
        index = _stamps.size() - 1;
    }
    _batchIndex = static_cast<int>(index);
    return _stamps[index];
}

// Dresses one stamp and draws it. Random colour takes precedence over the smooth walk, and random
// rotation over auto-rotation, for which from and to give the direction.
void QDPen::_visitSprite(const Vec2& position, const Vec2& from, const Vec2& to) {
    QDPenSprite* s = stampSprite();
    s->setPosition(position);
    if (_randomColorEveryPoint)
        s->setColor(getPenRandomColor());
    else if (_smoothColorEveryPoint)
        s->setColor(getNextSmoothPenColor());
    if (_randomRotation) {
        long r = lrand48();
        int span = 2 * _randomRotationRange;
        // A range of 30 gives whole degrees from 30 down to -29. A range of 0 would divide by zero
        // in the modulo, so the raw number serves as an angle.
        s->setRotation(static_cast<float>(span == 0 ? r : _randomRotationRange - r % span));
    } else if (_autoRotate) {
        s->setRotation(-QDUtils::radianToDegree(QDUtils::twoPointRadianNormal(from, to)));
    }
    if (_minSize != _maxSize) s->setScale(_minSize + eng::random01() * (_maxSize - _minSize));
    s->visit();
}

bool QDPen::_drawLine(const Vec2& from, const Vec2& to) {
    // Distance is measured from the last stamp, not from the argument, so a remainder is not lost.
    // With step 10, a line from 0 to 25 stamps 0, 10 and 20; continuing to 40 stamps 30 and 40.
    Vec2 start = _lastPoint;
    if (_firstStamp) {
        start = from;
        _lastPoint = from;
    }
    float d = start.distance(to);
    float s = static_cast<float>(_drawStep);
    if (d < s) {
        // Lets a tap, where from equals to, leave a dot. With auto-rotation there is no direction
        // yet, so nothing is stamped and the first-stamp state stays.
        if (_firstStamp && !_autoRotate) {
            _visitSprite(to, start, to);
            _lastPoint = to;
            _firstStamp = false;
            return true;
        }
        return false;
    }
    // t begins at 0 only when the start point still needs its stamp. d is at least one step here,
    // so t / d cannot divide by zero.
    for (float t = (_firstStamp && !_autoRotate) ? 0.f : s; t <= d; t += s) {
        Vec2 p = start + (to - start) * (t / d);
        // The start stamp of an auto-rotated continuous line waits until the first step shows
        // which way to turn it.
        if (_autoRotatePending) {
            _visitSprite(start, start, p);
            _autoRotatePending = false;
        }
        _visitSprite(p, _lastPoint, p);
        _lastPoint = p;
    }
    _firstStamp = false;
    return true;
}

void QDPen::drawLine(const Vec2& from, const Vec2& to) {
    beginDraw();
    _drawLine(from, to);
    endDraw();
}

void QDPen::_drawBezier(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) {
    // One piece per 4 units of control polygon, which is at least as long as the curve: a length
    // of 100 gives 25 pieces. Below 4 the loop is skipped and only the closing line is drawn.
    int n = static_cast<int>(p0.distance(p1) + p1.distance(p2) + p2.distance(p3)) / 4;
    Vec2 previous = p0;
    float t = 0;
    float dt = n > 0 ? 1.0f / n : 0.f;
    for (int i = 0; i < n; ++i, t += dt) {
        float u = 1 - t;
        Vec2 b = p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
        // The start moves on only when something was stamped, so pieces shorter than the step add
        // up until one is due.
        if (_drawLine(previous, b)) previous = b;
    }
    // The loop stops at t = (n - 1) / n, so the end point is reached here.
    _drawLine(previous, p3);
}

void QDPen::drawBezier(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) {
    beginDraw();
    _drawBezier(p0, p1, p2, p3);
    endDraw();
}

// Raises the quadratic to an equal cubic, whose control points lie two thirds of the way from each
// end to c. With 0, 30 and 90 on one axis they are 20 and 50.
void QDPen::_drawQuadraticBezier(const Vec2& p0, const Vec2& c, const Vec2& p2) {
    double c1x = p0.x + (c.x - p0.x) * 2.0 / 3.0, c1y = p0.y + (c.y - p0.y) * 2.0 / 3.0;
    double c2x = c1x + (p2.x - p0.x) / 3.0, c2y = c1y + (p2.y - p0.y) / 3.0;
    _drawBezier(p0, Vec2(static_cast<float>(c1x), static_cast<float>(c1y)),
                Vec2(static_cast<float>(c2x), static_cast<float>(c2y)), p2);
}

void QDPen::drawQuadraticBezier(const Vec2& p0, const Vec2& control, const Vec2& p2) {
    beginDraw();
    _drawQuadraticBezier(p0, control, p2);
    endDraw();
}

// Takes the angle between the two sides meeting at b, so a nearly straight run is wide and a
// hairpin narrow. Up to 15 degrees the result is 0, which keeps the corner sharp; 60 degrees gives
// 1/6.
float QDPen::cornerSmoothness(const Vec2& a, const Vec2& b, const Vec2& c) {
    float angle = std::fabs(QDUtils::subDegree(QDUtils::radianToDegree(QDUtils::twoPointRadianNormal(a, b)),
                                               QDUtils::radianToDegree(QDUtils::twoPointRadianNormal(c, b))));
    if (angle <= 15) return 0;
    if (angle >= 135) return 1.f / 3;
    return (angle - 15) / 90 * (1.f / 3);
}

// Both control points lie on a line through b parallel to a-c, so the curves on either side share
// a tangent. Smoothness is split by side length: sides of 30 and 10 with 0.4 give 0.3 before b and
// 0.1 after.
void QDPen::computeControlPoint(const Vec2& a, const Vec2& b, const Vec2& c, Vec2 out[2], float smoothness) {
    if (smoothness == 0) smoothness = cornerSmoothness(a, b, c);
    double d1 = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    double d2 = std::hypot(double(c.x) - b.x, double(c.y) - b.y);
    double k1 = d1 + d2 > 0 ? smoothness * d1 / (d1 + d2) : 0;
    double k2 = smoothness - k1;
    Vec2 ac = a - c;
    out[0] = b + ac * static_cast<float>(k1);
    out[1] = b - ac * static_cast<float>(k2);
}

// Draws through the virtual drawLine(), drawBezier() and drawQuadraticBezier(), so a double pen
// strokes with both pens without overriding this. Each piece opens its own frame; only within a
// continuous line does spacing carry over between pieces.
void QDPen::drawSmoothLine(const std::vector<Vec2>& input, float smoothness) {
    size_t n = input.size();
    if (n == 0) return;
    if (n == 1) {
        drawLine(input[0], input[0]);
        return;
    }
    if (n == 2) {
        drawLine(input[0], input[1]);
        return;
    }
    bool closed = input.front() == input.back();
    if (!closed) {
        std::vector<std::array<Vec2, 2>> cp(n);
        // The two end points have one neighbour each and get no control points, hence the
        // quadratic first and last pieces. With 3 points those two are the whole curve.
        for (size_t i = 1; i + 1 < n; ++i) computeControlPoint(input[i - 1], input[i], input[i + 1], cp[i].data(), smoothness);
        drawQuadraticBezier(input[0], cp[1][0], input[1]);
        for (size_t i = 1; i + 2 < n; ++i) drawBezier(input[i], cp[i][1], cp[i + 1][0], input[i + 1]);
        drawQuadraticBezier(input[n - 2], cp[n - 2][1], input[n - 1]);
        return;
    }
    // Closed: every point has a corner, the first one's before-point is the point before the last.
    std::vector<std::array<Vec2, 2>> cp(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec2& before = i == 0 ? input[n - 2] : input[i - 1];
        const Vec2& after = i + 1 < n ? input[i + 1] : input[1];
        computeControlPoint(before, input[i], after, cp[i].data(), smoothness);
    }
    // The last point repeats the first, so the final piece arrives at the first point's incoming
    // control point and the loop closes without a kink.
    for (size_t i = 0; i + 1 < n; ++i) drawBezier(input[i], cp[i][1], i + 1 == n - 1 ? cp[0][0] : cp[i + 1][0], input[i + 1]);
}

QDPen* QDPen::clone() {
    QDPen* p = QDPen::create(_penFile.c_str());
    if (!p) return nullptr;
    p->setPenSize(getPenSize());
    // setPenSize() has just made both bounds equal, so a random range must be copied after it. The
    // colour list, colour walk and rotation modes are not copied.
    p->_minSize = _minSize;
    p->_maxSize = _maxSize;
    p->setPenColor(getPenColor());
    p->setPenOpacity(getPenOpacity());
    p->setPenRotate(getPenRotation());
    p->setPenBlendMode(getPenBlendMode());
    p->setDrawStep(_drawStep);
    return p;
}

// ---------------------------------------------------------------- double pen

QDPenDouble* QDPenDouble::create(const char* file, uint8_t opacity, const char* secondFile) {
    QDPenDouble* p = new QDPenDouble();
    if (!p->init(file) || !(p->_second = QDPen::create(secondFile))) {
        p->release();
        return nullptr;
    }
    // Applies to the first pen only. The look setters that are not virtual do not reach the second
    // pen; use getSecondPen() for it.
    p->setPenOpacity(opacity);
    p->addChild(p->_second, 1);
    p->autorelease();
    return p;
}

void QDPenDouble::setDrawStep(int step) {
    QDPen::setDrawStep(step);
    _second->setDrawStep(step);
}
void QDPenDouble::setPenSize(float size) {
    QDPen::setPenSize(size);
    _second->setPenSize(size);
}
void QDPenDouble::beginDrawContinuousLine() {
    QDPen::beginDrawContinuousLine();
    _second->beginDrawContinuousLine();
}
void QDPenDouble::endDrawContinuousLine() {
    QDPen::endDrawContinuousLine();
    _second->endDrawContinuousLine();
}
// The first pen's frame is closed before the second's opens, so the two render passes do not nest.
// Each pen keeps its own last point and spacing.
void QDPenDouble::drawLine(const Vec2& from, const Vec2& to) {
    QDPen::drawLine(from, to);
    _second->drawLine(from, to);
}
void QDPenDouble::drawBezier(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) {
    QDPen::drawBezier(p0, p1, p2, p3);
    _second->drawBezier(p0, p1, p2, p3);
}
void QDPenDouble::drawQuadraticBezier(const Vec2& p0, const Vec2& control, const Vec2& p2) {
    QDPen::drawQuadraticBezier(p0, control, p2);
    _second->drawQuadraticBezier(p0, control, p2);
}
// Each pen needs a texture of its own for a continuous line. With null, a pen opens no pass and
// stamps into whichever one is already open.
void QDPenDouble::setPenRender(eng::RenderTexture* first, eng::RenderTexture* second) {
    setDrawContinuousLineRender(first);
    _second->setDrawContinuousLineRender(second);
}

// The view: frame size in pixels, the design resolution and its no-border policy, touch and key input.
#include "engine/director/View.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/platform/Log.h"
#include "engine/render/GLContext.h"

namespace eng {

namespace {
// Ties a window's pixel frame to a space of design points and feeds input into the event system. A
// change of frame or design size runs through updatePolicy, which derives the scales and the
// viewport rectangle that the pixel and point conversions read. Touch calls meet in handleTouches,
// which keeps the list of fingers down and sends one event per batch to the director's dispatcher
// before it returns. The statics here are shared by all views, so a factory or default frame size
// counts only for views created after it is set.
View::WindowFactory s_windowFactory;
Size s_defaultFrameSize(1363, 768);
GLContextAttrs s_attrs;
}  // namespace

View* View::create(const std::string& title) {
    int w = int(s_defaultFrameSize.width), h = int(s_defaultFrameSize.height);
    if (s_windowFactory) {
        // The view takes ownership of a context made by the factory and deletes it in its
        // destructor.
        if (GLContext* ctx = s_windowFactory(title, w, h)) return createWithContext(ctx, true);
        ENG_LOG("View::create: no window for '%s'; running without drawing", title.c_str());
    } else {
        ENG_LOG("View::create: no window factory; a headless view without drawing");
    }
    return createHeadless(w, h);
}

View* View::createHeadless(int width, int height) {
    if (width <= 0 || height <= 0) {
        ENG_LOG("View::createHeadless: invalid frame size %d x %d", width, height);
        return nullptr;
    }
    View* v = new View();
    v->setFrameSize(float(width), float(height));
    v->autorelease();
    return v;
}

View* View::createWithContext(GLContext* context, bool owns) {
    if (!context) {
        ENG_LOG("View::createWithContext: null context");
        return nullptr;
    }
    View* v = new View();
    v->_context = context;
    v->_ownsContext = owns;
    // A context that reports a zero size still gives a view: setFrameSize logs and returns, and
    // the frame keeps its initial value.
    v->setFrameSize(float(context->width()), float(context->height()));
    v->autorelease();
    return v;
}

// Fingers still down are released without a cancel event; call cancelAllTouches first if listeners
// must hear the end of them. A context passed in with owns false is left to its owner.
View::~View() {
    for (Touch* t : _touches) t->release();
    if (_ownsContext) delete _context;
}

void View::setWindowFactory(WindowFactory factory) {
    s_windowFactory = std::move(factory);
}
void View::setDefaultFrameSize(int width, int height) {
    // A size that is not positive is dropped without a log line, and the earlier default stays.
    if (width > 0 && height > 0) s_defaultFrameSize = Size(float(width), float(height));
}
Size View::getDefaultFrameSize() {
    return s_defaultFrameSize;
}
void View::setGLContextAttrs(const GLContextAttrs& attrs) {
    s_attrs = attrs;
}
GLContextAttrs View::getGLContextAttrs() {
    return s_attrs;
}

void View::swapBuffers() {
    if (_context) _context->swapBuffers();
}

void View::setFrameSize(float width, float height) {
    if (width <= 0 || height <= 0) {
        ENG_LOG("View::setFrameSize: invalid size %g x %g", width, height);
        return;
    }
    _frameSize = Size(width, height);
    // Until a design resolution is set, the design size follows the frame, so one point is one
    // pixel.
    if (_policy == ResolutionPolicy::UNKNOWN) _designSize = _frameSize;
    // Also needed on a plain resize, because the scales, the viewport and one side of the design
    // size under the FIXED policies depend on the frame.
    updatePolicy();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0 || policy == ResolutionPolicy::UNKNOWN) {
        ENG_LOG("View::setDesignResolutionSize: invalid size %g x %g or policy", width, height);
        return;
    }
    _designSize = Size(width, height);
    _policy = policy;
    updatePolicy();
    // The director's projection spans the design size: a projection set before the design size follows it.
    Director* director = Director::getInstance();
    // The projection is set again only for the director's own view; a view not yet attached just
    // keeps its numbers.
    if (director->getOpenGLView() == this) director->setProjection(director->getProjection());
}

// Derives the scales and a centred viewport from the frame, the design size and the policy. With a
// frame of 1363 x 768 and a design of 960 x 640, the ratios are about 1.42 and 1.2. EXACT_FIT
// keeps both and so stretches the picture.
void View::updatePolicy() {
    float fw = _frameSize.width, fh = _frameSize.height;
    if (_policy == ResolutionPolicy::UNKNOWN || _designSize.width <= 0 || _designSize.height <= 0) {
        _scaleX = _scaleY = 1;
        _viewport = Rect(0, 0, fw, fh);
        applyViewport();
        return;
    }
    float sx = fw / _designSize.width, sy = fh / _designSize.height;
    switch (_policy) {
        case ResolutionPolicy::NO_BORDER:
            // The larger ratio covers the frame and crops the other axis: at 1.42 the viewport is
            // 1363 x 908.7 with y origin -70.3.
            sx = sy = std::max(sx, sy);
            break;
        case ResolutionPolicy::SHOW_ALL:
            // The smaller ratio fits the whole design inside the frame: at 1.2 the viewport is
            // 1152 x 768 with x origin 105.5, which leaves bars at the sides.
            sx = sy = std::min(sx, sy);
            break;
        case ResolutionPolicy::FIXED_HEIGHT:
            sx = sy;
            // The requested width is overwritten. In the example 1363 / 1.2 = 1135.8 rounds up to
            // 1136, so the viewport is never narrower than the frame by a part of a point.
            _designSize.width = std::ceil(fw / sx);
            break;
        case ResolutionPolicy::FIXED_WIDTH:
            sy = sx;
            _designSize.height = std::ceil(fh / sy);
            break;
        default:
            break;
    }
    _scaleX = sx;
    _scaleY = sy;
    float vw = _designSize.width * sx, vh = _designSize.height * sy;
    _viewport = Rect((fw - vw) / 2, (fh - vh) / 2, vw, vh);
    applyViewport();
}

void View::applyViewport() {
    // glViewport acts on whichever context is current, so without this check a view could change
    // the viewport of another one.
    if (!_context || GLContext::current() != _context) return;
    // The casts cut toward zero: an origin of -70.3 becomes -70.
    glViewport(GLint(_viewport.origin.x), GLint(_viewport.origin.y), GLsizei(_viewport.size.width),
               GLsizei(_viewport.size.height));
}

// Under NO_BORDER only the uncropped part counts: 768 / 1.42 gives about 540.9 of the 640 design
// points in height. The other policies report the full design size.
Size View::getVisibleSize() const {
    if (_policy == ResolutionPolicy::NO_BORDER)
        return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    return _designSize;
}

// The lower left corner of the visible part, in design points. The crop is shared equally between
// both sides, so the example gives (0, 49.5).
Vec2 View::getVisibleOrigin() const {
    if (_policy == ResolutionPolicy::NO_BORDER) {
        Size v = getVisibleSize();
        return Vec2((_designSize.width - v.width) / 2, (_designSize.height - v.height) / 2);
    }
    return Vec2::ZERO;
}

// Needs updatePolicy's scales and origin: the rectangle is scaled to pixels and then shifted by
// the viewport's origin, which is negative on a cropped axis.
void View::setViewPortInPoints(float x, float y, float w, float h) {
    if (!_context || GLContext::current() != _context) return;
    glViewport(GLint(x * _scaleX + _viewport.origin.x), GLint(y * _scaleY + _viewport.origin.y),
               GLsizei(w * _scaleX), GLsizei(h * _scaleY));
}

Vec2 View::pixelsToPoints(float px, float py) const {
    // Window y grows downward and design y upward, hence the flip by the frame height. In the
    // NO_BORDER example pixel (0, 0) gives y = (768 + 70.3) / 1.42, about 590.5, the top of the
    // visible part.
    return Vec2((px - _viewport.origin.x) / _scaleX, (_frameSize.height - py - _viewport.origin.y) / _scaleY);
}

Vec2 View::pointsToPixels(const Vec2& point) const {
    return Vec2(point.x * _scaleX + _viewport.origin.x,
                _frameSize.height - (point.y * _scaleY + _viewport.origin.y));
}

void View::handleTouches(TouchPhase phase, int num, const intptr_t ids[], const float xs[], const float ys[]) {
    if (num <= 0 || !ids || !xs || !ys) return;
    std::vector<Touch*> batch;
    for (int i = 0; i < num; ++i) {
        int id = int(ids[i]);
        auto it = std::find_if(_touches.begin(), _touches.end(), [id](Touch* t) { return t->getID() == id; });
        Vec2 view(xs[i], ys[i]);
        if (phase == TouchPhase::BEGAN) {
            // This also catches the same id twice in one began batch, since the first one is
            // already in _touches.
            if (it != _touches.end()) continue;  // already down
            Touch* t = new Touch();
            t->setTouchInfo(id, pixelsToPoints(xs[i], ys[i]), view);
            // The reference from new belongs to _touches until the finger ends or the view is
            // destroyed; the batch holds a bare pointer until the retain below.
            _touches.push_back(t);
            batch.push_back(t);
        } else {
            if (it == _touches.end()) continue;  // not down
            // If an id comes twice in one batch, the first position wins and the touch is listed
            // once in the event.
            if (std::find(batch.begin(), batch.end(), *it) != batch.end()) continue;
            (*it)->setTouchInfo(id, pixelsToPoints(xs[i], ys[i]), view);
            batch.push_back(*it);
        }
    }
    // When all ids were ignored, no event goes out.
    if (batch.empty()) return;
    // Keep the batch alive through the handlers; ended fingers leave the view before dispatch so a handler
    // asking for the fingers down no longer sees them.
    for (Touch* t : batch) t->retain();
    if (phase == TouchPhase::ENDED || phase == TouchPhase::CANCELLED) {
        for (Touch* t : batch) {
            auto it = std::find(_touches.begin(), _touches.end(), t);
            if (it != _touches.end()) {
                _touches.erase(it);
                t->release();
            }
        }
    }
    EventTouch::EventCode code = phase == TouchPhase::BEGAN   ? EventTouch::EventCode::BEGAN
                                 : phase == TouchPhase::MOVED ? EventTouch::EventCode::MOVED
                                 : phase == TouchPhase::ENDED ? EventTouch::EventCode::ENDED
                                                         : EventTouch::EventCode::CANCELLED;
    EventTouch event(code, batch);
    if (EventDispatcher* d = Director::getInstance()->getEventDispatcher()) d->dispatchEvent(&event);
    // For an ended finger this may be the last reference, so a handler that keeps a Touch must
    // retain it.
    for (Touch* t : batch) t->release();
}

void View::handleTouch(TouchPhase phase, intptr_t id, float px, float py) {
    handleTouches(phase, 1, &id, &px, &py);
}
void View::handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    handleTouches(TouchPhase::BEGAN, num, ids, xs, ys);
}
void View::handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    handleTouches(TouchPhase::MOVED, num, ids, xs, ys);
}
void View::handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    handleTouches(TouchPhase::ENDED, num, ids, xs, ys);
}
void View::handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    handleTouches(TouchPhase::CANCELLED, num, ids, xs, ys);
}

// The vector is a copy, but its touches are not retained for the caller.
std::vector<Touch*> View::getAllTouches() const {
    return _touches;
}

void View::cancelAllTouches() {
    if (_touches.empty()) return;
    // Ids and positions are copied out first because handleTouches erases from _touches as it ends
    // the fingers.
    std::vector<intptr_t> ids;
    std::vector<float> xs, ys;
    for (Touch* t : _touches) {
        ids.push_back(t->getID());
        xs.push_back(t->getLocationInView().x);
        ys.push_back(t->getLocationInView().y);
    }
    handleTouches(TouchPhase::CANCELLED, int(ids.size()), ids.data(), xs.data(), ys.data());
}

// No key state is kept, so a repeated press is dispatched again each time.
void View::handleKey(KeyCode code, bool pressed) {
    EventKeyboard event(code, pressed);
    if (EventDispatcher* d = Director::getInstance()->getEventDispatcher()) d->dispatchEvent(&event);
}

}  // namespace eng

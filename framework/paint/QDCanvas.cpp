// QDCanvas: render-texture passes for the pen, strokes from touches (offset, flip, smoothing), undo snapshots.
#include "framework/paint/QDCanvas.h"

#include <cmath>

#include "engine/director/Director.h"
#include "engine/events/Touch.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Random.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "framework/paint/QDPen.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"

using eng::RenderTexture;
using eng::Vec2;

// Keeps a picture in a render texture and lets a pen draw on it, by direct calls between beginDraw
// and endDraw or from touches. A touch passes from the touch handlers to the doTouch methods,
// which take an undo snapshot, open a stroke, draw each segment in its own pass and close the
// stroke. Smoothed and temporary strokes collect on a separate texture, which endContinuousLine
// merges into the canvas or merely hides. beginDraw chooses the target that endDraw closes, so the
// two must be paired. Undo holds whole-canvas images, oldest first, up to a limit.
bool QDCanvas::s_useRenderQueueMode = true;

QDCanvas::QDCanvas() { setTouchSwallowsTouches(true); }

QDCanvas::~QDCanvas() { releaseUndoTextures(); }

QDCanvas* QDCanvas::create(float width, float height) {
    QDCanvas* c = new QDCanvas();
    if (!c->init()) {
        c->release();
        return nullptr;
    }
    c->autorelease();
    // Fractions are cut off, so 100.9 becomes 100. This first call also makes the canvas texture.
    c->setCanvasSize(static_cast<int>(width), static_cast<int>(height));
    return c;
}

bool QDCanvas::init() {
    if (!QDLayer::init()) return false;
    QDUtils::randomize();
    return true;
}

void QDCanvas::onEnter() {
    QDLayer::onEnter();
    // Paired with the removal in onExit, so this listener lasts only while the canvas is entered.
    addTouchEventListener(true, false);
}

void QDCanvas::onExit() {
    removeTouchEventListener();
    QDLayer::onExit();
}

void QDCanvas::renderNow() { eng::Director::getInstance()->getRenderer()->render(); }

void QDCanvas::clearRender(RenderTexture* rt, float r, float g, float b, float a) {
    if (!rt) return;
    // The mode applies to this clear alone and goes back to true below, so a pass that needs the
    // static mode must set it again itself.
    rt->setQueueRenderMode(s_useRenderQueueMode);
    rt->clear(r, g, b, a);
    rt->setQueueRenderMode(true);
}

// Makes a cleared texture of the canvas size, centred on the canvas. The node tree holds it as a
// child and the caller's pointer is only borrowed, so it must be set to null or replaced when the
// child is removed.
RenderTexture* QDCanvas::makeRender(int z) {
    RenderTexture* rt = RenderTexture::create(_width, _height);
    if (!rt) return nullptr;
    if (rt->getTexture()) rt->getTexture()->setAntiAliasTexParameters();
    clearRender(rt, 0, 0, 0, 0);
    rt->setAnchorPoint(Vec2(0.5f, 0.5f));
    rt->setIgnoreAnchorPointForPosition(false);
    // Integer division: a width of 101 gives 50, not 50.5.
    rt->setPosition(Vec2(static_cast<float>(_width / 2), static_cast<float>(_height / 2)));
    addChild(rt, z);
    return rt;
}

// Must run between begin and end of the receiving texture. The picture is placed at the middle of
// the given size and is not scaled, so a resize keeps its scale.
void QDCanvas::drawPicture(RenderTexture* from, int width, int height) {
    // Render textures hold their picture upside down.
    eng::Sprite* s = eng::Sprite::createWithTexture(from->getTexture());
    if (!s) return;
    s->setFlippedY(true);
    s->setPosition(Vec2(static_cast<float>(width / 2), static_cast<float>(height / 2)));
    s->visit();
}

void QDCanvas::setCanvasSize(int width, int height) {
    // The texture check lets the first call through even when the size already matches.
    if (width == _width && height == _height && _canvasRender) return;
    _width = width;
    _height = height;
    _canvasRect = eng::Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    setContentSize(eng::Size(static_cast<float>(width), static_cast<float>(height)));

    RenderTexture* old = _canvasRender;
    // Removing the child drops the parent's reference, but the old picture is still needed for the
    // copy below.
    if (old) old->retain();
    if (old) removeChild(old, true);
    _canvasRender = makeRender(0);
    if (old && _canvasRender) {
        _canvasRender->begin();
        drawPicture(old, width, height);
        _canvasRender->end();
        // The queued copy reads the old texture, so it has to be rendered before that texture is
        // released.
        renderNow();
    }
    if (old) old->release();
    // The stroke textures follow the new size.
    if (_tempRender) {
        // The new texture starts out blank and hidden; stroke content on the old one is not
        // carried over.
        removeChild(_tempRender, true);
        _tempRender = makeRender(10);
        if (_tempRender) _tempRender->setVisible(false);
    }
    // Dropped rather than rebuilt: beginContinuousLine makes them again at the new size when a
    // double pen needs them.
    for (RenderTexture** p : {&_penRender1, &_penRender2}) {
        if (!*p) continue;
        removeChild(*p, true);
        *p = nullptr;
    }
}

void QDCanvas::setPen(QDPen* pen) {
    if (pen == _pen) return;
    if (_pen) removeChild(_pen, true);
    // The pen is held as a child, so the one replaced may be destroyed here. Null is allowed and
    // turns the drawing calls into no-ops.
    _pen = pen;
    if (_pen) addChild(_pen, 100);
}

// ---------------------------------------------------------------- clearing and passes

void QDCanvas::clear(float r, float g, float b, float a) {
    // Outside queue mode, whatever is still queued is rendered before the clear, so it cannot land
    // on the cleared canvas afterwards.
    if (!s_useRenderQueueMode) renderNow();
    clearRender(_canvasRender, r, g, b, a);
}

void QDCanvas::clearWithRandomColor() {
    if (!_randomColours.empty()) {
        const eng::Color3B& c = _randomColours[QDUtils::randomInt(static_cast<int>(_randomColours.size()))];
        // Bytes become the 0 to 1 range: 255 gives 1 and 51 gives 0.2.
        clear(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1);
        return;
    }
    float r = eng::random01(), g = eng::random01(), b = eng::random01();
    clear(r, g, b, 1);
}

void QDCanvas::beginDraw() {
    if (!_pen) return;
    // Stays null for a double pen's line, which has no single target.
    _drawTarget = nullptr;
    if (_pen->isDoublePen() && _pen->isDrawContinuousLine()) {
        // Each half of the pen opens a pass on its own texture.
        if (_penRender1) _penRender1->setVisible(true);
        if (_penRender2) _penRender2->setVisible(true);
        return;
    }
    // The temporary texture is used only when the stroke is temporary or smoothed, the pen is
    // inside a continuous line and the texture exists; otherwise drawing goes straight to the
    // canvas.
    bool toTemp = (_tempStroke || _smoothStroke) && _pen->isDrawContinuousLine() && _tempRender;
    _drawTarget = toTemp ? _tempRender : _canvasRender;
    if (!_drawTarget) return;
    _drawTarget->setQueueRenderMode(s_useRenderQueueMode);
    _drawTarget->begin();
}

void QDCanvas::beginDrawWithClear(float r, float g, float b, float a) {
    beginDraw();
    // Has no effect for a double pen's line, where beginDraw leaves the target null.
    if (_drawTarget) _drawTarget->clear(r, g, b, a);
}

void QDCanvas::endDraw() {
    if (!_pen) return;
    if (_pen->isDoublePen() && _pen->isDrawContinuousLine()) {
        if (_tempRender) {
            // The halves keep the whole stroke so far, so the composite is rebuilt at each pass;
            // adding to the last one would blend translucent parts twice.
            clearRender(_tempRender, 0, 0, 0, 0);
            _tempRender->setQueueRenderMode(s_useRenderQueueMode);
            _tempRender->begin();
            if (_penRender1) _penRender1->visit();
            if (_penRender2) _penRender2->visit();
            _tempRender->end();
            _tempRender->setQueueRenderMode(true);
        }
        // beginDraw showed them so that visit would draw them. Hidden again, they do not also
        // appear over the composite on screen.
        if (_penRender1) _penRender1->setVisible(false);
        if (_penRender2) _penRender2->setVisible(false);
    } else if (_drawTarget) {
        // Closes the target beginDraw remembered, so a single pen may leave its continuous line in
        // the middle of the pass.
        _drawTarget->end();
        _drawTarget->setQueueRenderMode(true);
        _drawTarget = nullptr;
    }
    if (s_useRenderQueueMode) {
        // The pass is rendered before the pen's batch index is reset; keep this order.
        renderNow();
        _pen->resetBatchIndex();
    }
}

void QDCanvas::drawPoint(const Vec2& p) {
    if (_pen) _pen->drawLine(p, p);
}
void QDCanvas::drawLine(const Vec2& a, const Vec2& b) {
    if (_pen) _pen->drawLine(a, b);
}
void QDCanvas::drawBezier(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    if (_pen) _pen->drawBezier(a, b, c, d);
}
void QDCanvas::drawSmoothLine(const std::vector<Vec2>& points, float smoothness) {
    if (_pen) _pen->drawSmoothLine(points, smoothness);
}

// ---------------------------------------------------------------- strokes

void QDCanvas::beginContinuousLine(bool fromTouch) {
    if (!_pen) return;
    if (_pen->isDoublePen()) {
        // Made on first use and kept for later strokes, hence the clearing below, without which
        // the previous stroke would show again.
        if (!_penRender1) _penRender1 = makeRender(98);
        if (!_penRender2) _penRender2 = makeRender(99);
        clearRender(_penRender1, 0, 0, 0, 0);
        clearRender(_penRender2, 0, 0, 0, 0);
        if (_penRender1) _penRender1->setVisible(false);
        if (_penRender2) _penRender2->setVisible(false);
        // The cast relies on isDoublePen being true only for a QDPenDouble.
        static_cast<QDPenDouble*>(_pen)->setPenRender(_penRender1, _penRender2);
    }
    // Making the texture visible also marks the stroke as using it, which endContinuousLine tests.
    // A plain touch stroke whose pen is not yet in a line skips this.
    if (_pen->isDrawContinuousLine() || !fromTouch || _tempStroke || _smoothStroke) {
        if (!_tempRender) _tempRender = makeRender(10);
        clearRender(_tempRender, 0, 0, 0, 0);
        if (_tempRender) _tempRender->setVisible(true);
    }
    _pen->beginDrawContinuousLine();
}

void QDCanvas::endContinuousLine(bool fromTouch) {
    if (!_pen) return;
    // Three outcomes: a smoothed stroke is redrawn and merged, a temporary touch stroke is hidden
    // without touching the canvas, and the rest is merged as drawn.
    if (_tempRender && _tempRender->isVisible()) {
        bool merge = true;
        if (fromTouch && _smoothStroke && !_tempStroke) {
            // Brings back the colour saved in doTouchBegan before the curve is drawn.
            _pen->restorePenColor();
            _smoothPoints.clear();
            computeBezierCurveKeyPoint(_touchPoints, _smoothPoints);
            // Ending and restarting the line makes the redraw a new stroke. The raw trace is then
            // wiped from the textures, or it would stay visible beside the curve.
            _pen->endDrawContinuousLine();
            _pen->beginDrawContinuousLine();
            if (_pen->isDoublePen()) {
                clearRender(_penRender1, 0, 0, 0, 0);
                clearRender(_penRender2, 0, 0, 0, 0);
            }
            clearRender(_tempRender, 0, 0, 0, 0);
            beginDraw();
            _pen->drawSmoothLine(_smoothPoints, 0);
            endDraw();
        } else if (fromTouch && _tempStroke) {
            _tempRender->setVisible(false);
            merge = false;
        }
        if (merge) {
            _canvasRender->begin();
            _tempRender->visit();
            _canvasRender->end();
            // Rendered before the texture is hidden, so the merged stroke is on the canvas by the
            // time its preview disappears.
            renderNow();
            _tempRender->setVisible(false);
        }
    }
    if (_pen->isPenAutoRotate()) {
        beginDraw();
        _pen->endDrawContinuousLine();
        endDraw();
    } else {
        _pen->endDrawContinuousLine();
    }
    // Takes back the textures lent in beginContinuousLine, since a later resize may remove them.
    if (_pen->isDoublePen()) static_cast<QDPenDouble*>(_pen)->setPenRender(nullptr, nullptr);
}

// When both stroke flags are set, a touch stroke ends as a temporary one and is not smoothed. With
// noMoveDraw a touch draws just its first point.
void QDCanvas::setTouchDrawEnabled(bool enabled, bool tempStroke, bool smoothStroke, bool noMoveDraw) {
    _touchDrawEnabled = enabled;
    _tempStroke = tempStroke;
    _smoothStroke = smoothStroke;
    _noMoveDraw = noMoveDraw;
}

void QDCanvas::setTouchDrawOffset(const Vec2& offset, bool inNodeSpace) {
    _touchOffset = offset;
    _offsetInNodeSpace = inNodeSpace;
}

void QDCanvas::setCustomizeTouchRect(const eng::Rect& rect) {
    _canvasRect = rect;
    _customTouchRect = rect.size.width > 0;
}

Vec2 QDCanvas::canvasPointOfTouch(eng::Touch* touch) {
    // The choice matters on a scaled canvas: at scale 2, an offset of 50 moves the point 50 canvas
    // units in node space but 25 when added to the world location.
    Vec2 p = _offsetInNodeSpace ? convertToNodeSpace(touch->getLocation()) + _touchOffset
                                : convertToNodeSpace(touch->getLocation() + _touchOffset);
    // At height 600, y = 100 becomes 500.
    if (_flipY) p.y = _height - p.y;
    return p;
}

void QDCanvas::doTouchBegan(eng::Touch* touch) {
    if (!_pen || !touch) return;
    _touchDrawing = true;
    Vec2 p = canvasPointOfTouch(touch);
    if (_onDrawBegan) _onDrawBegan(this, touch);
    // Taken before the stroke draws, so undo brings back the picture without it. Anything
    // _onDrawBegan drew on the canvas is already part of the snapshot.
    if (isEnableUndo()) pushUndo();
    _lastPoint = p;
    if (_smoothStroke) {
        _touchPoints.clear();
        _smoothPoints.clear();
        _touchPoints.push_back(p);
        _pen->backupPenColor();
    }
    beginContinuousLine(true);
    beginDraw();
    // A zero-length line, so a tap without movement still leaves a mark.
    _pen->drawLine(p, p);
    endDraw();
    if (_onDrawBeganAfter) _onDrawBeganAfter(this, touch);
}

void QDCanvas::doTouchMoved(eng::Touch* touch) {
    if (!_pen || !touch || _noMoveDraw) return;
    Vec2 p = canvasPointOfTouch(touch);
    if (_smoothStroke) {
        // _lastPoint is left alone here, so short moves add up: three steps of 2 in one direction
        // reach 6 and the third one draws.
        if (p.distance(_lastPoint) < 5) return;
        _touchPoints.push_back(p);
    }
    beginDraw();
    _pen->drawLine(_lastPoint, p);
    endDraw();
    _lastPoint = p;
    if (_onDrawing) _onDrawing(this, touch);
}

void QDCanvas::doTouchEnded(eng::Touch* touch) {
    if (!_pen) return;
    // The stroke is merged before the callback, which therefore sees the finished canvas.
    endContinuousLine(true);
    if (_onDrawEnd) _onDrawEnd(this, touch);
    _touchDrawing = false;
}

bool QDCanvas::touchBegan(eng::Touch* touch, eng::Event* event) {
    if (!_touchDrawEnabled) return QDBase::touchBegan(touch, event);
    // One touch draws at a time; a second one is refused until the first has ended.
    if (!touch || !isEnabled() || _touchDrawing) return false;
    // The tested point includes offset and flip, so it is where the pen would draw, not where the
    // finger is.
    if (!_touchDrawOutside && !_canvasRect.containsPoint(canvasPointOfTouch(touch))) return false;
    // The base result is ignored: once accepted for drawing, the touch is claimed.
    QDBase::touchBegan(touch, event);
    doTouchBegan(touch);
    return true;
}

void QDCanvas::touchMoved(eng::Touch* touch, eng::Event* event) {
    QDBase::touchMoved(touch, event);
    if (_touchDrawEnabled && _touchDrawing) doTouchMoved(touch);
}

void QDCanvas::touchEnded(eng::Touch* touch, eng::Event* event) {
    QDBase::touchEnded(touch, event);
    if (_touchDrawEnabled && _touchDrawing) doTouchEnded(touch);
}

void QDCanvas::computeBezierCurveKeyPoint(const std::vector<Vec2>& points, std::vector<Vec2>& keyPoints) {
    // Without an inner point there is no corner to look for.
    if (points.size() <= 2) {
        keyPoints.insert(keyPoints.end(), points.begin(), points.end());
        return;
    }
    auto direction = [](const Vec2& a, const Vec2& b) {
        return QDUtils::radianToDegree(QDUtils::twoPointRadianNormal(a, b));
    };
    size_t k = 0;
    keyPoints.push_back(points[0]);
    float length = 0;
    bool hasDirection = false;
    float reference = 0;
    size_t segmentStart = 0;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        length += points[i - 1].distance(points[i]);
        // Measured from the last turn, not from the previous point, so jitter matters less as the
        // segment grows. For (0,0), (10,0), (20,0), (30,10), (40,20) the direction at (30,10) is
        // about 18 degrees off the reference, and the corner kept is (20,0).
        float d = direction(points[k], points[i]);
        if (!hasDirection) {
            // The first point after a turn only sets the reference direction and is not tested
            // itself.
            reference = d;
            hasDirection = true;
            segmentStart = i;
            continue;
        }
        if (std::fabs(QDUtils::subDegree(d, reference)) > 5 && length > 10) {
            // The sharpest corner of the segment.
            size_t best = i;
            // A straight run measures 180 degrees and a sharp turn less, so the smallest angle
            // wins. If no point lies between the segment start and i, i itself is kept.
            float bestAngle = 1e9f;
            for (size_t j = segmentStart + 1; j < i; ++j) {
                float angle = std::fabs(QDUtils::subDegree(direction(points[j], points[j - 1]),
                                                           direction(points[j], points[j + 1])));
                if (angle < bestAngle) {
                    bestAngle = angle;
                    best = j;
                }
            }
            keyPoints.push_back(points[best]);
            // The next segment starts at the point that revealed the turn, which can lie after the
            // corner kept.
            k = i;
            length = 0;
            hasDirection = false;
        }
    }
    keyPoints.push_back(points.back());
}

// ---------------------------------------------------------------- undo

void QDCanvas::setEnableUndo(bool enabled, int limit, std::vector<eng::Image*>* images) {
    if (enabled && limit < 1) {
        // A stack that holds nothing would drop from an empty list at every push.
        QD_LOG("%s: %s %d", "setEnableUndo", "limit below 1, undo stays off:", limit);
        enabled = false;
    }
    // The passed list is consumed in this case too: its images are released and the list is
    // deleted.
    if (!enabled) {
        releaseUndoTextures();
        if (images) {
            for (eng::Image* i : *images) i->release();
            delete images;
        }
        _undoLimit = limit;
        return;
    }
    if (images) {
        releaseUndoTextures();
        // The canvas takes over the list and its image references and deletes it later, so it must
        // come from new and the caller must not free it.
        _undoImages = images;
    } else if (_undoImages) {
        // Enabling again without a list discards the history but keeps the list object.
        for (eng::Image* i : *_undoImages) i->release();
        _undoImages->clear();
    } else {
        _undoImages = new std::vector<eng::Image*>();
        _undoImages->reserve(static_cast<size_t>(limit));
    }
    _undoLimit = limit;
}

void QDCanvas::pushUndo() {
    if (!_undoImages || !_canvasRender) return;
    bool dropped = false;
    // Makes room first: with a limit of 3 and 3 images, the oldest goes, 2 remain and the new one
    // makes 3.
    if (static_cast<int>(_undoImages->size()) >= _undoLimit && !_undoImages->empty()) {
        _undoImages->front()->release();
        _undoImages->erase(_undoImages->begin());
        dropped = true;
        QD_LOG("%s: %s %d", "pushUndo", "pop first:", static_cast<int>(_undoImages->size()));
    }
    eng::Image* image = _canvasRender->newImage(false);
    if (!image) {
        QD_LOG("%s: %s", "pushUndo", "get render image failed.");
        return;
    }
    _undoImages->push_back(image);  // newImage's reference
    doEventUndoChanged(dropped ? CanvasUndoTypePushedAfterDrop : CanvasUndoTypePushed);
    QD_LOG("%s: %s %d", "pushUndo", "push undo:", static_cast<int>(_undoImages->size()));
}

bool QDCanvas::undo() {
    if (!_undoImages || _undoImages->empty() || !_canvasRender) return false;
    QD_LOG("%s: %s %d", "undo", "undo:", static_cast<int>(_undoImages->size()));
    eng::Image* image = _undoImages->back();
    eng::Texture2D* texture = _canvasRender->getTexture();
    // The pixels are replaced inside the existing texture, so the canvas keeps the same render
    // texture node.
    RenderTexture::replaceTextureFromImage(texture, image);
    texture->setAntiAliasTexParameters();
    RenderTexture::renderTextureChanged(_canvasRender);
    // Removed before the event, so a listener already sees the shorter history.
    _undoImages->pop_back();
    image->release();
    doEventUndoChanged(CanvasUndoTypeUndone);
    return true;
}

void QDCanvas::clearUndo(bool notify) {
    if (_undoImages) {
        for (eng::Image* i : *_undoImages) i->release();
        // The list itself stays, so pushUndo goes on recording.
        _undoImages->clear();
    }
    if (notify) doEventUndoChanged(CanvasUndoTypeCleared);
}

void QDCanvas::releaseUndoTextures() {
    // No event here: the destructor comes this way, and a callback would receive a canvas being
    // destroyed.
    clearUndo(false);
    delete _undoImages;
    _undoImages = nullptr;
}

void QDCanvas::doEventUndoChanged(CanvasUndoType type) {
    if (_onUndoChanged) _onUndoChanged(this, type);
}

// ---------------------------------------------------------------- picture access and copies

eng::Sprite* QDCanvas::getCanvasSprite() const { return _canvasRender ? _canvasRender->getSprite() : nullptr; }

// The caller owns the returned image and must release it; null when there is no canvas texture.
eng::Image* QDCanvas::getCanvasImageNew() { return _canvasRender ? _canvasRender->newImage(true) : nullptr; }

bool QDCanvas::readCanvasImage(eng::Image* image) {
    return _canvasRender && _canvasRender->readToImage(image, true);
}

void QDCanvas::drawSprite(eng::Sprite* sprite, const Vec2& position) {
    if (!sprite || !_canvasRender) return;
    sprite->setPosition(position);
    _canvasRender->begin();
    sprite->visit();
    _canvasRender->end();
    // Rendered at once, so the caller may move or drop the sprite afterwards. The sprite keeps the
    // position set here.
    renderNow();
}

void QDCanvas::beginRenderVisit() {
    if (_canvasRender) _canvasRender->begin();
}

void QDCanvas::endRenderVisit() {
    // Nothing is flushed here, so queued drawing reaches the texture at the next render.
    if (_canvasRender) _canvasRender->end();
}

void QDCanvas::cloneTo(QDCanvas* other) {
    if (!other || !other->_canvasRender || !_canvasRender) return;
    // The other canvas keeps its own size; its old picture is wiped and this one is placed in the
    // middle unscaled.
    clearRender(other->_canvasRender, 0, 0, 0, 0);
    other->_canvasRender->begin();
    drawPicture(_canvasRender, other->_width, other->_height);
    other->_canvasRender->end();
    renderNow();
    // Without a pen here, the other canvas loses its pen as well.
    other->setPen(_pen ? _pen->clone() : nullptr);
}

QDBase* QDCanvas::clone(bool copyTouch, bool cloneOtherChildren) {
    QDCanvas* c = QDCanvas::create(static_cast<float>(_width), static_cast<float>(_height));
    if (!c) return nullptr;
    c->setIgnoreAnchorPointForPosition(isIgnoreAnchorPointForPosition());
    QDBase::copyProperties(this, c, copyTouch);
    cloneTo(c);
    c->setTouchDrawEnabled(_touchDrawEnabled, _tempStroke, _smoothStroke, _noMoveDraw);
    c->setTouchDrawOffset(_touchOffset, true);
    c->_flipY = _flipY;
    c->_touchDrawOutside = _touchDrawOutside;
    // The copy gets its own empty history with the same limit; the snapshots are not copied.
    if (isEnableUndo()) c->setEnableUndo(true, _undoLimit);
    // Set after create, whose sizing filled in the full canvas area.
    c->_canvasRect = _canvasRect;
    c->_customTouchRect = _customTouchRect;
    // The copied callbacks receive the copy, not this canvas, as their first argument.
    if (copyTouch) {
        c->_onDrawBegan = _onDrawBegan;
        c->_onDrawBeganAfter = _onDrawBeganAfter;
        c->_onDrawing = _onDrawing;
        c->_onDrawEnd = _onDrawEnd;
        c->_onUndoChanged = _onUndoChanged;
    }
    QDBase::cloneSubNodes(this, c, copyTouch, cloneOtherChildren);
    return c;
}

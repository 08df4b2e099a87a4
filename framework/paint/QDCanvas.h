// QDCanvas: a painting surface (a render texture in a layer) that a pen draws strokes into, with undo.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/Types.h"
#include "framework/widgets/QDLayer.h"

namespace eng {
class Image;
class RenderTexture;
class Sprite;
class Touch;
}  // namespace eng

class QDPen;
class QDCanvas;

// The undo-changed event.
enum CanvasUndoType {
    CanvasUndoTypeCleared = 0,
    CanvasUndoTypePushed = 1,
    CanvasUndoTypeUndone = 2,
    CanvasUndoTypePushedAfterDrop = 3,
};

typedef std::function<void(QDCanvas*, eng::Touch*)> QDCanvasTouchCallback;
typedef std::function<void(QDCanvas*, CanvasUndoType)> QDCanvasUndoCallback;

class QDCanvas : public QDLayer {
public:
    // Process-wide: render-texture passes and stamps go through the render queue (true) or straight to GL.
    static bool s_useRenderQueueMode;
    static void setUseRenderQueueMode(bool on) { s_useRenderQueueMode = on; }
    static bool isUseRenderQueueMode() { return s_useRenderQueueMode; }

    static QDCanvas* create(float width, float height);
    bool init() override;
    ~QDCanvas() override;

    void setCanvasSize(int width, int height);
    eng::Size getCanvasSize() const { return eng::Size(static_cast<float>(_width), static_cast<float>(_height)); }
    void setPen(QDPen* pen);
    QDPen* getPen() const { return _pen; }

    void clear(float r, float g, float b, float a);
    void clearWithRandomColor();
    void setRandomCanvasColorArray(const std::vector<eng::Color3B>& colours) { _randomColours = colours; }

    void beginDraw();
    void beginDrawWithClear(float r, float g, float b, float a);
    void endDraw();
    void drawPoint(const eng::Vec2& p);
    void drawLine(const eng::Vec2& a, const eng::Vec2& b);
    void drawBezier(const eng::Vec2& a, const eng::Vec2& b, const eng::Vec2& c, const eng::Vec2& d);
    void drawSmoothLine(const std::vector<eng::Vec2>& points, float smoothness);
    void beginContinuousLine(bool fromTouch);
    void endContinuousLine(bool fromTouch);

    void setTouchDrawEnabled(bool enabled, bool tempStroke = false, bool smoothStroke = false, bool noMoveDraw = false);
    bool isTouchDrawEnabled() const { return _touchDrawEnabled; }
    bool isTouchDrawing() const { return _touchDrawing; }
    void setTouchDrawOffset(const eng::Vec2& offset, bool inNodeSpace = true);
    const eng::Vec2& getTouchDrawOffset() const { return _touchOffset; }
    void setTouchDrawFlipY(bool flip) { _flipY = flip; }
    bool isTouchDrawFlipY() const { return _flipY; }
    void setTouchDrawOutside(bool outside) { _touchDrawOutside = outside; }
    void setCustomizeTouchRect(const eng::Rect& rect);
    // The point of a touch on the picture (offset, node space, flip applied).
    eng::Vec2 canvasPointOfTouch(eng::Touch* touch);

    void doTouchBegan(eng::Touch* touch);
    void doTouchMoved(eng::Touch* touch);
    void doTouchEnded(eng::Touch* touch);

    void setOnTouchDrawBegan(const QDCanvasTouchCallback& fn) { _onDrawBegan = fn; }
    void setOnTouchDrawBeganAfter(const QDCanvasTouchCallback& fn) { _onDrawBeganAfter = fn; }
    void setOnTouchDrawing(const QDCanvasTouchCallback& fn) { _onDrawing = fn; }
    void setOnTouchDrawEnd(const QDCanvasTouchCallback& fn) { _onDrawEnd = fn; }
    void setOnUndoChanged(const QDCanvasUndoCallback& fn) { _onUndoChanged = fn; }
    const std::vector<eng::Vec2>& getTouchDrawPoints() const { return _touchPoints; }
    const std::vector<eng::Vec2>& getTouchDrawSmoothPoints() const { return _smoothPoints; }
    // The key points a smoothed stroke is redrawn through.
    static void computeBezierCurveKeyPoint(const std::vector<eng::Vec2>& points, std::vector<eng::Vec2>& keyPoints);

    // images (may be null) becomes the canvas's stack and is freed with it. A limit below 1 leaves undo off.
    void setEnableUndo(bool enabled, int limit, std::vector<eng::Image*>* images = nullptr);
    bool isEnableUndo() const { return _undoImages != nullptr; }
    bool isUndoAble() const { return _undoImages && !_undoImages->empty(); }
    int getUndoSize() const { return _undoImages ? static_cast<int>(_undoImages->size()) : 0; }
    void pushUndo();
    bool undo();
    void clearUndo(bool notify);
    void releaseUndoTextures();
    virtual void doEventUndoChanged(CanvasUndoType type);

    eng::RenderTexture* getRender() const { return _canvasRender; }
    eng::Sprite* getCanvasSprite() const;
    // Upright; the caller releases it.
    eng::Image* getCanvasImageNew();
    bool readCanvasImage(eng::Image* image);
    void drawSprite(eng::Sprite* sprite, const eng::Vec2& position);
    void beginRenderVisit();
    void endRenderVisit();
    void cloneTo(QDCanvas* other);
    QDBase* clone(bool copyTouch, bool cloneOtherChildren) override;

    // The stroke-in-progress texture (null until a stroke needs it).
    eng::RenderTexture* getTempRender() const { return _tempRender; }

    void onEnter() override;
    void onExit() override;
    bool touchBegan(eng::Touch* touch, eng::Event* event) override;
    void touchMoved(eng::Touch* touch, eng::Event* event) override;
    void touchEnded(eng::Touch* touch, eng::Event* event) override;

protected:
    QDCanvas();
    eng::RenderTexture* makeRender(int z);
    static void clearRender(eng::RenderTexture* rt, float r, float g, float b, float a);
    // Draws the picture of from into the open pass, upright, centred at (width / 2, height / 2) of to.
    static void drawPicture(eng::RenderTexture* from, int width, int height);
    void renderNow();

    eng::Vec2 _lastPoint;
    int _width = 0, _height = 0;
    eng::RenderTexture* _canvasRender = nullptr;  // children
    eng::RenderTexture* _tempRender = nullptr;
    eng::RenderTexture* _penRender1 = nullptr;
    eng::RenderTexture* _penRender2 = nullptr;
    eng::RenderTexture* _drawTarget = nullptr;  // the pass beginDraw opened
    QDPen* _pen = nullptr;                      // child at z 100
    bool _touchDrawing = false;
    bool _touchDrawEnabled = false;
    bool _smoothStroke = false;
    bool _tempStroke = false;
    bool _noMoveDraw = false;
    bool _touchDrawOutside = false;
    eng::Rect _canvasRect;
    eng::Vec2 _touchOffset;
    bool _offsetInNodeSpace = true;
    bool _flipY = false;
    std::vector<eng::Color3B> _randomColours;
    QDCanvasTouchCallback _onDrawBegan, _onDrawBeganAfter, _onDrawEnd, _onDrawing;
    std::vector<eng::Image*>* _undoImages = nullptr;
    int _undoLimit = 0;
    QDCanvasUndoCallback _onUndoChanged;
    std::vector<eng::Vec2> _touchPoints, _smoothPoints;
    bool _customTouchRect = false;
};

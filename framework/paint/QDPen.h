// QDPen: the canvas's brush, stamping copies of a small image along lines and curves; QDPenSprite, the stamp;
// QDPenDouble, a pen of two pens.
#pragma once

#include <string>
#include <vector>

#include "engine/nodes/Node.h"
#include "engine/nodes/Sprite.h"

namespace eng {
class RenderTexture;
class Texture2D;
}  // namespace eng

// A stamp: queued like any sprite in render-queue mode, else drawn at once with GL into the open pass.
class QDPenSprite : public eng::Sprite {
public:
    static QDPenSprite* create(const char* file);
    static QDPenSprite* createWithTexture(eng::Texture2D* texture);
    void draw(eng::Renderer* renderer, const eng::Mat4& transform, uint32_t flags) override;

protected:
    QDPenSprite() = default;
    void useImmediateProgram();
};

class QDPen : public eng::Node {
public:
    static QDPen* create(const char* file);
    virtual bool init(const char* file);
    ~QDPen() override;

    virtual void beginDrawContinuousLine();
    virtual void endDrawContinuousLine();
    virtual void drawLine(const eng::Vec2& from, const eng::Vec2& to);
    virtual void drawBezier(const eng::Vec2& p0, const eng::Vec2& p1, const eng::Vec2& p2, const eng::Vec2& p3);
    virtual void drawQuadraticBezier(const eng::Vec2& p0, const eng::Vec2& control, const eng::Vec2& p2);
    virtual void drawSmoothLine(const std::vector<eng::Vec2>& points, float smoothness);
    virtual void setPenSize(float size);
    virtual float getPenSize() const;
    virtual void randomPenColor();
    // Only a step above 0 is taken.
    virtual void setDrawStep(int step);
    virtual bool isDoublePen() const { return false; }
    virtual QDPen* clone();
    virtual void backupPenColor();
    virtual void restorePenColor();

    const std::string& getPenImageFileName() const { return _penFile; }
    void setRandomPenSize(float minimum, float maximum);
    int getDrawStep() const { return _drawStep; }
    void setPenColor(const eng::Color3B& colour);
    const eng::Color3B& getPenColor() const;
    void setPenOpacity(uint8_t opacity);
    uint8_t getPenOpacity() const;
    void setPenRotate(float rotation);
    float getPenRotation() const;
    void setPenBlendMode(const eng::BlendFunc& blend);
    const eng::BlendFunc& getPenBlendMode() const;
    // Stamps clear where the pen image is opaque.
    void setPenEraserMode(bool on);
    void setAntiAliasTexParameters();

    void setPenColorArray(const std::vector<eng::Color3B>& colours);
    void setRandomPenColorEveryPoint(bool on) { _randomColorEveryPoint = on; }
    bool isRandomPenColorEveryPoint() const { return _randomColorEveryPoint; }
    // steps below 1 count as 1.
    void setSmoothPenColorEveryPoint(bool on, int steps);
    bool isSmoothPenColorEveryPoint() const { return _smoothColorEveryPoint; }
    void randomSmoothPenColor();
    eng::Color3B getPenRandomColor();
    // White without a colour list.
    eng::Color3B getNextSmoothPenColor();
    void setSmoothPenColor(int index, int counter);
    int getSmoothPenColorIndex() const { return _smoothIndex; }
    int getSmoothPenColorCounter() const { return _smoothCounter; }

    void setRandomPenRotate(bool on, int range);
    void setPenAutoRotate(bool on) { _autoRotate = on; }
    bool isPenAutoRotate() const { return _autoRotate; }
    float getPenTextureSize() const;

    // The drawing frame: a pass on the line render texture (a double pen's half) and the stamp walk state.
    void beginDraw();
    void endDraw();
    void beginDrawStep();
    void endDrawStep();
    // The next queued batch reuses the stamp sprites from the first.
    void resetBatchIndex() { _batchIndex = -1; }
    bool isDrawContinuousLine() const { return _drawingContinuousLine; }
    void setDrawContinuousLineRender(eng::RenderTexture* texture);
    eng::RenderTexture* getDrawContinuousLineRender() const { return _lineRender; }

    // The stamp sprites made so far (the first is the template).
    const std::vector<QDPenSprite*>& getStampSprites() const { return _stamps; }
    const eng::Vec2& getLastPoint() const { return _lastPoint; }

    // The smoothness chosen for the corner at b when smoothness is 0, and the two control points there.
    static void computeControlPoint(const eng::Vec2& a, const eng::Vec2& b, const eng::Vec2& c, eng::Vec2 out[2],
                                    float smoothness);
    static float cornerSmoothness(const eng::Vec2& a, const eng::Vec2& b, const eng::Vec2& c);

protected:
    QDPen() = default;
    // False when nothing was stamped.
    bool _drawLine(const eng::Vec2& from, const eng::Vec2& to);
    void _drawBezier(const eng::Vec2& p0, const eng::Vec2& p1, const eng::Vec2& p2, const eng::Vec2& p3);
    void _drawQuadraticBezier(const eng::Vec2& p0, const eng::Vec2& c, const eng::Vec2& p2);
    void _visitSprite(const eng::Vec2& position, const eng::Vec2& from, const eng::Vec2& to);
    QDPenSprite* stampSprite();
    eng::Color3B smoothColorAt(int index, int counter) const;

    std::string _penFile;
    std::vector<QDPenSprite*> _stamps;  // retained
    int _batchIndex = -1;
    eng::Vec2 _lastPoint;
    bool _firstStamp = false;
    int _drawStep = 1;
    int _drawDepth = 0;
    bool _randomColorEveryPoint = false;
    std::vector<eng::Color3B> _colours;
    bool _smoothColorEveryPoint = false;
    int _smoothSteps = 1;
    int _smoothIndex = 0, _smoothCounter = 0;
    eng::Color3B _backupColour;
    int _backupIndex = 0, _backupCounter = 0;
    bool _drawingContinuousLine = false;
    eng::RenderTexture* _lineRender = nullptr;  // not retained: the canvas owns it
    bool _randomRotation = false;
    int _randomRotationRange = 0;
    bool _autoRotate = false;
    bool _autoRotatePending = false;
    float _minSize = 1, _maxSize = 1;
};

class QDPenDouble : public QDPen {
public:
    static QDPenDouble* create(const char* file, uint8_t opacity, const char* secondFile);

    void setDrawStep(int step) override;
    void setPenSize(float size) override;
    void beginDrawContinuousLine() override;
    void endDrawContinuousLine() override;
    void drawLine(const eng::Vec2& from, const eng::Vec2& to) override;
    void drawBezier(const eng::Vec2& p0, const eng::Vec2& p1, const eng::Vec2& p2, const eng::Vec2& p3) override;
    void drawQuadraticBezier(const eng::Vec2& p0, const eng::Vec2& control, const eng::Vec2& p2) override;
    bool isDoublePen() const override { return true; }
    void setPenRender(eng::RenderTexture* first, eng::RenderTexture* second);
    QDPen* getSecondPen() const { return _second; }

protected:
    QDPenDouble() = default;
    QDPen* _second = nullptr;  // child at z 1
};

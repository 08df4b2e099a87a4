// Key frames of the editor's timelines: the common base and one kind per animated property.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Node;
class Timeline;

// A key frame at an index on its timeline's frame axis. Between this frame (index i) and the next one (index
// j) at frame f, a tweening frame moves its continuous values toward the next frame's by
// tween(type)((f - i) / (j - i)); a frame that does not tween holds its values until the next one.
class Frame : public Ref {
public:
    ~Frame() override;

    void setFrameIndex(int index) { _frameIndex = index; }
    int getFrameIndex() const { return _frameIndex; }
    void setTween(bool tween) { _tween = tween; }
    bool isTween() const { return _tween; }
    // The newer export's numbering (-1 custom bezier, 0 linear, ...), passed through unchanged.
    void setTweenType(int type) { _tweenType = type; }
    int getTweenType() const { return _tweenType; }
    // X0, Y0, X1, Y1, ... of the custom curve.
    void setEasingParams(const std::vector<float>& params) { _easingParams = params; }
    const std::vector<float>& getEasingParams() const { return _easingParams; }

    void setTimeline(Timeline* timeline) { _timeline = timeline; }
    Timeline* getTimeline() const { return _timeline; }
    // Not retained: the timeline holds the node.
    void setNode(Node* node) { _node = node; }
    Node* getNode() const { return _node; }

    // Reached while playing (currentIndex is the frame being shown, this frame's index unless a caller
    // steps a timeline directly). The base remembers the next frame for the tween; events and inner actions
    // act here.
    virtual void onEnter(Frame* nextFrame, int currentIndex);
    // Shows the state at percent (0..1 raw progress toward the next key frame; the tween is applied here).
    virtual void apply(float percent);
    // An autoreleased copy with the common properties and the kind's own values; not bound to a node.
    virtual Frame* clone() const = 0;
    // Index, tween flag, tween type and easing parameters.
    void cloneProperties(const Frame* from);

    // The tween curve of this frame at raw progress t.
    float tweenPercent(float t) const;
    void setNextFrame(Frame* next) { _nextFrame = next; }
    Frame* getNextFrame() const { return _nextFrame; }

protected:
    Frame() = default;
    // Sets the kind's property at eased progress t toward next (null: this frame's own value).
    virtual void onApply(Frame* next, float t);

    int _frameIndex = 0;
    bool _tween = true;
    int _tweenType = 0;
    std::vector<float> _easingParams;
    Timeline* _timeline = nullptr;
    Node* _node = nullptr;
    Frame* _nextFrame = nullptr;  // not retained; refreshed before every use by the timeline
};

class VisibleFrame : public Frame {
public:
    static VisibleFrame* create();
    void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }
    Frame* clone() const override;

protected:
    void onApply(Frame* next, float t) override;
    bool _visible = true;
};

// Anchor, normalised.
class AnchorPointFrame : public Frame {
public:
    static AnchorPointFrame* create();
    void setAnchorPoint(const Vec2& anchor) { _anchor = anchor; }
    const Vec2& getAnchorPoint() const { return _anchor; }
    Frame* clone() const override;

protected:
    void onApply(Frame* next, float t) override;
    Vec2 _anchor;
};

class ZOrderFrame : public Frame {
public:
    static ZOrderFrame* create();
    void setZOrder(int z) { _zOrder = z; }
    int getZOrder() const { return _zOrder; }
    Frame* clone() const override;

protected:
    void onApply(Frame* next, float t) override;
    int _zOrder = 0;
};

// Position in the parent's space.
class PositionFrame : public Frame {
public:
    static PositionFrame* create();
    void setPosition(const Vec2& position) { _position = position; }
    const Vec2& getPosition() const { return _position; }
    float getX() const { return _position.x; }
    float getY() const { return _position.y; }
    Frame* clone() const override;

protected:
    void onApply(Frame* next, float t) override;
    Vec2 _position;
};

class ScaleFrame : public Frame {
public:
    static ScaleFrame* create();
    void setScale(float s) { _scaleX = _scaleY = s; }
    void setScaleX(float s) { _scaleX = s; }
    void setScaleY(float s) { _scaleY = s; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    Frame* clone() const override;

protected:
    void onApply(Frame* next, float t) override;
    float _scaleX = 1, _scaleY = 1;
};

// Rotation skews X and Y, degrees clockwise.
class RotationSkewFrame : public Frame {
public:
    static RotationSkewFrame* create();
    void setSkewX(float degrees) { _skewX = degrees; }
    void setSkewY(float degrees) { _skewY = degrees; }
    float getSkewX() const { return _skewX; }
    float getSkewY() const { return _skewY; }
    Frame* clone() const override;

protected:
    void onApply(Frame* next, float t) override;
    float _skewX = 0, _skewY = 0;
};

class ColorFrame : public Frame {
public:
    static ColorFrame* create();
    void setColor(const Color3B& color) { _color = color; }
    const Color3B& getColor() const { return _color; }
    Frame* clone() const override;

protected:
    void onApply(Frame* next, float t) override;
    Color3B _color = Color3B::WHITE;
};

class AlphaFrame : public Frame {
public:
    static AlphaFrame* create();
    void setAlpha(uint8_t alpha) { _alpha = alpha; }
    uint8_t getAlpha() const { return _alpha; }
    Frame* clone() const override;

protected:
    void onApply(Frame* next, float t) override;
    uint8_t _alpha = 255;
};

// Hands itself to the owning timeline action's frame-event callback when reached.
class EventFrame : public Frame {
public:
    static EventFrame* create();
    void setEvent(const std::string& event) { _event = event; }
    const std::string& getEvent() const { return _event; }
    void onEnter(Frame* nextFrame, int currentIndex) override;
    Frame* clone() const override;

protected:
    std::string _event;
};

// A sprite's picture: the frame of that name from the frame cache, else the file through the texture cache.
// Nodes that are not sprites are left alone.
class TextureFrame : public Frame {
public:
    static TextureFrame* create();
    void setTextureName(const std::string& name);
    const std::string& getTextureName() const { return _textureName; }
    Frame* clone() const override;

protected:
    void onApply(Frame* next, float t) override;
    std::string _textureName;
    bool _failed = false;  // logged once, not every step
};

// Plays a nested animation: the base only carries the data; a subclass acts in onEnter.
class InnerActionFrame : public Frame {
public:
    enum InnerActionType { LoopAction = 0, NoLoopAction = 1, SingleFrame = 2 };

    static InnerActionFrame* create();
    void setInnerActionType(InnerActionType type) { _innerActionType = type; }
    InnerActionType getInnerActionType() const { return _innerActionType; }
    void setStartFrameIndex(int index) { _startFrameIndex = index; }
    int getStartFrameIndex() const { return _startFrameIndex; }
    void setEndFrameIndex(int index) { _endFrameIndex = index; }
    int getEndFrameIndex() const { return _endFrameIndex; }
    void setSingleFrameIndex(int index) { _singleFrameIndex = index; }
    int getSingleFrameIndex() const { return _singleFrameIndex; }
    void setAnimationName(const std::string& name) { _animationName = name; }
    const std::string& getAnimationName() const { return _animationName; }
    void setEnterWithName(bool byName) { _enterWithName = byName; }
    bool isEnterWithName() const { return _enterWithName; }

    void onEnter(Frame* nextFrame, int currentIndex) override;
    Frame* clone() const override;
    // The kind's own values (type, indexes, name, flag), for subclasses' clones.
    void cloneInnerProperties(const InnerActionFrame* from);

protected:
    InnerActionType _innerActionType = LoopAction;
    int _startFrameIndex = 0;
    int _endFrameIndex = 0;
    int _singleFrameIndex = 0;
    std::string _animationName;
    bool _enterWithName = false;
};

}  // namespace eng

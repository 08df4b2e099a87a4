// The sprite: one textured quad from a file, a texture rectangle or a sprite frame, with flips and blending.
#pragma once

#include <string>

#include "engine/actions/ActionTargets.h"
#include "engine/nodes/Node.h"
#include "engine/render/Vertex.h"

namespace eng {

class SpriteFrame;
class Texture2D;
class SpriteBatch;

// Texture coordinates of a point of a frame's picture: (px, py) in points from the rectangle's top-left,
// rect as the frame's (a rotated frame lies a quarter turn clockwise in the texture).
Tex2F frameTexCoord(const Texture2D* texture, const Rect& rect, bool rotated, float px, float py);

class Sprite : public Node, public FrameDisplayTarget {
public:
    // Empty: no texture, zero rectangle, draws nothing.
    static Sprite* create();
    // Null (and a log line) when the file cannot be loaded.
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    ~Sprite() override;

    bool init() override;
    // Re-initialising keeps the node's place, transform, children, actions and timers; it resets texture,
    // rectangle, blend, flips, anchor (0.5, 0.5), colour, opacity and opacity-modifies-RGB.
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithFile(const std::string& file, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name);

    // Keeps the rectangle, or takes the whole texture when there was none.
    virtual void setTexture(Texture2D* texture);
    virtual void setTexture(const std::string& file);
    virtual Texture2D* getTexture() const { return _texture; }
    // Points, origin at the picture's top-left; content size = untrimmed size.
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    // Where the trimmed rectangle sits inside the untrimmed box (points, bottom-left origin).
    const Vec2& getOffsetPosition() const { return _offsetPosition; }

    virtual void setSpriteFrame(SpriteFrame* frame);
    virtual void setSpriteFrame(const std::string& name);
    // The frame shown: the one set, else one made from the texture and rectangle (null without texture).
    virtual SpriteFrame* getSpriteFrame() const;
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;

    // Mirror the picture inside its box; children are not mirrored.
    virtual void setFlippedX(bool flipped);
    virtual void setFlippedY(bool flipped);
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    virtual void setBlendFunc(const BlendFunc& blend) { _blend = blend; }
    virtual const BlendFunc& getBlendFunc() const { return _blend; }

    // Vertices top-left, bottom-left, top-right, bottom-right in node space, with the displayed colour.
    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }

    void setOpacityModifyRGB(bool modify) override;
    // The sprite default ("pos_tex_color_nomvp", shared) until one is set.
    ProgramState* getGLProgramState() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // FrameDisplayTarget (Animate).
    void setDisplayFrameRef(Ref* frame) override;
    Ref* getDisplayFrameRef() const override;

    // Set while a sprite batch draws this sprite as part of its batch.
    SpriteBatch* getBatchNode() const { return _batchNode; }
    void setBatchNode(SpriteBatch* batch) { _batchNode = batch; }

protected:
    Sprite();
    void updateColor() override;
    // Rebuilds vertex positions and texture coordinates from the rectangle, offset and flips.
    void updateQuad();
    void resetForInit();

    // What a draw reads, together: the rectangle's size, texture, batch, blend and the quad fill two cache
    // lines right after the node's fields (the rectangle's origin, not read there, sits before them).
    Rect _rect;
    Texture2D* _texture = nullptr;  // retained
    SpriteBatch* _batchNode = nullptr;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
    V3F_C4B_T2F_Quad _quad;
    bool _rectRotated = false;
    Vec2 _unflippedOffsetPositionFromCenter;
    Vec2 _offsetPosition;
    bool _flippedX = false, _flippedY = false;
    mutable SpriteFrame* _spriteFrame = nullptr;  // retained
};

}  // namespace eng

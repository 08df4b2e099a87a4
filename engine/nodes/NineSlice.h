// The nine-slice sprite: corners keep their size while edges and centre stretch over the content size.
#pragma once

#include <array>
#include <string>

#include "engine/nodes/Node.h"
#include "engine/render/Vertex.h"

namespace eng {

class Sprite;
class SpriteFrame;
class Texture2D;

class NineSlice : public Node {
public:
    enum class State { NORMAL, GRAY };

    static NineSlice* create();
    // Null (and a log line) when the file cannot be loaded. A zero rect takes the whole picture.
    static NineSlice* create(const std::string& file, const Rect& rect = Rect::ZERO,
                             const Rect& capInsets = Rect::ZERO);
    static NineSlice* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    static NineSlice* createWithSpriteFrameName(const std::string& name, const Rect& capInsets = Rect::ZERO);
    ~NineSlice() override;

    bool init() override;
    // Over another sprite's texture: rect in points from the texture's top-left, cap insets in points of the
    // picture (top-left origin; a zero rectangle means equal thirds).
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool initWithFile(const std::string& file, const Rect& rect = Rect::ZERO,
                              const Rect& capInsets = Rect::ZERO);
    virtual bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    // Keeps the content size and insets.
    void setSpriteFrame(SpriteFrame* frame);

    void setCapInsets(const Rect& insets);
    const Rect& getCapInsets() const { return _capInsets; }
    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return _scale9; }
    void setContentSize(const Size& size) override;
    void setPreferredSize(const Size& size) { setContentSize(size); }
    const Size& getOriginalSize() const { return _originalSize; }
    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const;

    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }
    void setState(State state);
    State getState() const { return _state; }
    void setFlippedX(bool f);
    void setFlippedY(bool f);
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    void setOpacityModifyRGB(bool modify) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // Quads drawn now (9 with slicing, 1 without).
    int getQuadCount() const { return _quadCount; }
    const V3F_C4B_T2F_Quad& getQuad(int i) const { return _quads[size_t(i)]; }

protected:
    NineSlice();
    void updateColor() override;
    void rebuild();

    Sprite* _sprite = nullptr;  // retained; holds texture and rectangle
    Rect _rect;
    bool _rotated = false;
    Rect _capInsets;
    Size _originalSize;
    bool _scale9 = true;
    bool _flippedX = false, _flippedY = false;
    State _state = State::NORMAL;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
    std::array<V3F_C4B_T2F_Quad, 9> _quads{};
    int _quadCount = 0;
};

}  // namespace eng

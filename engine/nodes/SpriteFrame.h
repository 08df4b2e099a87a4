// Sprite frames (a texture rectangle with trim data) and the process-wide frame cache of sprite sheets.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/base/Value.h"

namespace eng {

class Texture2D;

// A picture inside a texture: rect in points from the texture's top-left (unrotated width and height; a
// rotated frame occupies height x width in the texture, turned a quarter clockwise), the trim offset of the
// rect's centre from the original picture's centre (y up), and the original (untrimmed) size.
class SpriteFrame : public Ref {
public:
    // Null (and a log line) when the file cannot be loaded or the texture is null.
    static SpriteFrame* create(const std::string& file, const Rect& rect);
    static SpriteFrame* create(const std::string& file, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    const Rect& getRect() const { return _rect; }
    void setRect(const Rect& rect) { _rect = rect; }
    bool isRotated() const { return _rotated; }
    void setRotated(bool rotated) { _rotated = rotated; }
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset) { _offset = offset; }
    const Size& getOriginalSize() const { return _originalSize; }
    void setOriginalSize(const Size& size) { _originalSize = size; }
    // Centre-relative cap insets a nine-slice made from this frame uses (zero: equal thirds).
    const Rect& getCenterRect() const { return _centerRect; }
    void setCenterRect(const Rect& r) { _centerRect = r; }

    SpriteFrame* clone() const;

private:
    SpriteFrame() = default;
    Texture2D* _texture = nullptr;  // retained
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
    Rect _centerRect;
};

// Frames by name from sheet plists (formats 0 to 3). GL thread only.
class FrameCache {
public:
    static FrameCache* getInstance();
    static void destroyInstance();

    // The texture named by the plist's metadata, relative to the plist's folder (or the plist's own name
    // with ".png"). False, a log line and no frames when the plist or its image cannot be read.
    bool addSpriteFramesWithFile(const std::string& plist);
    // With a texture file given: that texture instead of the metadata's.
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    bool addSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    // Null and a log line when unknown.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // Without a log line (lookups that fall back to files).
    SpriteFrame* findSpriteFrame(const std::string& name) const;
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    // Frames only the cache holds.
    void removeUnusedSpriteFrames();
    void removeAll();
    void removeSpriteFrames() { removeAll(); }
    size_t frameCount() const { return _frames.size(); }

private:
    FrameCache();
    ~FrameCache();
    // The frames of a sheet already read, recorded as the sheet's.
    bool addSpriteFramesWithDictionary(const std::string& plist, const ValueMap& dict, Texture2D* texture);
    std::unordered_map<std::string, SpriteFrame*> _frames;  // retained
    std::unordered_map<std::string, std::string> _aliases;  // alias -> frame name
    std::unordered_map<std::string, std::vector<std::string>> _framesByFile;
    int _purgeHook = 0;
};

}  // namespace eng

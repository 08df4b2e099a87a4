// QDSpriteImageView: a QDSprite whose picture is a nine-slice sprite in its protected node, so it stretches
// to any content size; the base of the button.
#pragma once

#include "engine/nodes/NineSlice.h"
#include "framework/widgets/QDSprite.h"

class QDSpriteImageView : public QDSprite {
public:
    static QDSpriteImageView* create();
    static QDSpriteImageView* create(const char* file, bool premultipliedAlpha = true);

    // The empty sprite, a fresh nine-slice, cascade colour and opacity on.
    bool init() override;
    // The view loads only at once: a background request is served synchronously.
    void asyncLoadCallback(eng::Texture2D* texture, bool release) override;
    void loadLazySpriteTexture() override;
    using QDSprite::initWithFile;
    bool initWithFile(const char* file, bool premultipliedAlpha) override;
    bool initWithFile(const char* file, const eng::Rect& rect, bool premultipliedAlpha) override;
    void loadSpriteTexture(bool async) override;
    using QDSprite::loadSpriteTexture;
    QDBase* clone(bool copyTouch, bool cloneOtherChildren) override;
    // Kept when keepContentSize is on and a size was given before; the nine-slice is refreshed either way.
    void setContentSize(const eng::Size& size) override;
    void setBlendFunc(const eng::BlendFunc& blend) override;
    const eng::BlendFunc& getBlendFunc() const override;
    void setGrayEnabled(bool gray, bool recursive) override;

    // The file's picture is shown: marks it loaded and takes its size (or the kept one).
    virtual void loadTextureAfter(const char* file);

    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return scale9Enabled; }
    void setCapInsets(const eng::Rect& insets);
    const eng::Rect& getCapInsets() const { return capInsets; }
    void keepContentSize(bool keep) { keepContentSizeOn = keep; }
    bool isKeepContentSize() const { return keepContentSizeOn; }
    const eng::Size& getKeptContentSize() const { return keptContentSize; }
    eng::NineSlice* getScale9Sprite() const { return scale9Sprite; }

protected:
    QDSpriteImageView() = default;
    // Replaces the nine-slice by slice (a fresh empty one when null), set up with the view's switches.
    void initScale9Sprite(eng::NineSlice* slice = nullptr);
    // The nine-slice over the node's content size: stretched with scale-9 on, scaled with it off.
    void refreshScale9();
    // A nine-slice of file with the view's insets, or null.
    eng::NineSlice* loadSlice(const char* file, const eng::Rect& rect, bool premultipliedAlpha);

    eng::NineSlice* scale9Sprite = nullptr;  // owned by the protected node
    bool scale9Enabled = false;
    eng::Rect capInsets;
    bool keepContentSizeOn = false;
    eng::Size keptContentSize;
};

// QDSprite: the framework's image node, with lazy and background loading and image variants by suffix.
#pragma once

#include <string>
#include <vector>

#include "engine/nodes/Sprite.h"
#include "framework/node/QDBase.h"
#include "framework/widgets/QDProtectedHost.h"

namespace eng {
class SpriteFrame;
class Texture2D;
}  // namespace eng

// The engine sprite with QDBase. It remembers the file of its picture, so the picture can be dropped for the
// shared placeholder and loaded again, at once or in the background.
class QDSprite : public QDProtectedHost<eng::Sprite>, public QDBase {
public:
    // The picture an unloaded sprite shows.
    static constexpr const char* PLACEHOLDER_FILE = "base/none.png";

    // Empty, for content set later.
    static QDSprite* create();
    static QDSprite* create(const char* file, bool premultipliedAlpha = true);
    static QDSprite* spriteWithFile(const char* file);
    // A non-null name is remembered as the file.
    static QDSprite* createWithTexture(eng::Texture2D* texture, const char* name = nullptr);
    static QDSprite* createWithSpriteFrame(eng::SpriteFrame* frame);
    static QDSprite* createWithSpriteFrameName(const char* name);
    // Empty, marked as showing sprite frames.
    static QDSprite* createWithSpriteFrame();
    // Shows the placeholder and remembers file without loading it.
    static QDSprite* spriteWithoutLoad(const char* file);

    ~QDSprite() override;

    // ---- loading ----
    // On the GL thread; release gives back the reference a background load took.
    virtual void asyncLoadCallback(eng::Texture2D* texture, bool release);
    virtual void asyncLoadFailCallback();
    virtual void loadLazySpriteTexture();
    using eng::Sprite::initWithFile;
    virtual bool initWithFile(const char* file, bool premultipliedAlpha);
    virtual bool initWithFile(const char* file, const eng::Rect& rect, bool premultipliedAlpha);
    using eng::Sprite::initWithSpriteFrameName;
    virtual bool initWithSpriteFrameName(const char* name);
    bool initWithSpriteFrame(eng::SpriteFrame* frame) override;
    void loadSpriteTexture(bool async) override;
    virtual void loadSpriteTexture(const char* file, bool async, bool premultipliedAlpha);
    void loadSpriteTextureAddSuffix(const char* suffix, const char* file, bool async) override;
    void loadSpriteTextureRemoveSuffix(const char* suffix, bool async) override;
    void unloadSpriteTexture() override;
    eng::Size getContentScaleSize() override;
    eng::Rect getContentRectInWorld() override;
    eng::Rect getContentRectInNode() override;
    void setEnabled(bool enabled, bool recursive) override;
    QDBase* clone(bool copyTouch, bool cloneOtherChildren) override;

    bool isSpriteLoaded() const { return spriteLoaded; }
    // "" when none.
    const char* getSpriteFileName() const { return spriteFileName.c_str(); }
    // No load.
    void setSpriteFileName(const char* file) { spriteFileName = file ? file : ""; }
    bool isFromSpriteFrame() const { return fromSpriteFrame; }

    QDInstanceType getQDInstanceType() const override { return QDInstanceTypeSprite; }

    // ---- stage ----
    void onEnter() override;
    void onExit() override;

protected:
    QDSprite();
    // Loads file as the picture (the suffix variants); does not forget which suffixes were added.
    void loadVariant(const std::string& file, bool async);
    // The picture from texture (whole texture), keeping anchor, opacity, colour and flips.
    void showTexture(eng::Texture2D* texture);

    std::string spriteFileName;
    bool spriteLoaded = true;
    bool fromSpriteFrame = false;
    // The file of a background load not answered yet (empty when none): a clone made meanwhile loads it too.
    std::string awaitedFile;

    // A suffix added by loadSpriteTextureAddSuffix for one look: the name it gave and the name it was added
    // to, so that removing it returns exactly there.
    struct AddedSuffix {
        QDBase::SuffixLook look;
        std::string suffix;
        std::string variant;
        std::string base;
    };
    std::vector<AddedSuffix> addedSuffixes;
    // The record a removal of suffix for the current look takes off: that look's own, else one that no
    // look owns on either side; -1 when none.
    int findAddedSuffix(const char* suffix) const;
};

// QDSpriteImageView: the nine-slice picture, its sizing rules, loading and clone.
#include "framework/widgets/QDSpriteImageView.h"

#include "framework/platform/QDLog.h"
#include "framework/widgets/QDWidgetsSupport.h"

using eng::NineSlice;
using eng::Rect;
using eng::Size;

namespace {
// Shows a picture through a nine-slice child that is fitted to the view's content size. Each load
// goes through loadSlice, then initScale9Sprite, which swaps the child and reapplies the view's
// switches, then, for a real file, loadTextureAfter, which records the name and settles the size.
// Size and scale-9 changes end in refreshScale9. spriteLoaded tells a shown file from a
// placeholder still waiting for loadSpriteTexture.
bool isZero(const Size& s) { return s.width == 0 && s.height == 0; }
}  // namespace

QDSpriteImageView* QDSpriteImageView::create() {
    QDSpriteImageView* v = new QDSpriteImageView();
    if (!v->init()) {
        v->release();
        return nullptr;
    }
    v->autorelease();
    return v;
}

QDSpriteImageView* QDSpriteImageView::create(const char* file, bool premultipliedAlpha) {
    QDSpriteImageView* v = new QDSpriteImageView();
    if (!v->initWithFile(file, premultipliedAlpha)) {
        v->release();
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool QDSpriteImageView::init() {
    if (!eng::Sprite::init()) return false;
    initScale9Sprite();
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void QDSpriteImageView::initScale9Sprite(NineSlice* slice) {
    // The parent holds the old slice, so scale9Sprite must not be used between this line and its
    // reassignment.
    if (scale9Sprite) scale9Sprite->removeFromParent();
    scale9Sprite = slice ? slice : NineSlice::create();
    if (!scale9Sprite) return;
    // With its anchor in the corner, the slice at position zero covers the view from its lower
    // left corner.
    scale9Sprite->setAnchorPoint(eng::Vec2(0, 0));
    scale9Sprite->setScale9Enabled(scale9Enabled);
    scale9Sprite->setCapInsets(capInsets);
    scale9Sprite->setCascadeColorEnabled(true);
    scale9Sprite->setCascadeOpacityEnabled(true);
    // A new picture (a reload, a pressed or disabled variant) keeps the view's gray look.
    scale9Sprite->setState(isGrayEnabled() ? NineSlice::State::GRAY : NineSlice::State::NORMAL);
    getProtectedNode()->addChild(scale9Sprite);
}

NineSlice* QDSpriteImageView::loadSlice(const char* file, const Rect& rect, bool premultipliedAlpha) {
    if (!file || !*file) return nullptr;
    // The guard lives until the return, so the decode inside create runs under the changed setting
    // and the old one comes back afterwards.
    qdwidgets::PremultiplyOff guard(!premultipliedAlpha);
    return NineSlice::create(file, rect, capInsets);
}

bool QDSpriteImageView::initWithFile(const char* file, bool premultipliedAlpha) {
    return initWithFile(file, Rect::ZERO, premultipliedAlpha);
}

bool QDSpriteImageView::initWithFile(const char* file, const Rect& rect, bool premultipliedAlpha) {
    if (!init()) return false;
    // init has already put in an empty slice, so a failed load still leaves the view with a valid
    // child.
    NineSlice* slice = loadSlice(file, rect, premultipliedAlpha);
    if (!slice) {
        QD_LOG("%s: %s %s", "QDSpriteImageView::initWithFile", "cannot load", file ? file : "(null)");
        return false;
    }
    initScale9Sprite(slice);
    loadTextureAfter(file);
    return true;
}

void QDSpriteImageView::loadTextureAfter(const char* file) {
    spriteLoaded = true;
    spriteFileName = file ? file : "";
    if (!scale9Sprite) return;
    // A kept 200 x 50 stays when a 64 x 64 picture arrives; with keeping off, the view becomes 64
    // x 64.
    if (keepContentSizeOn && !isZero(keptContentSize))
        setContentSize(keptContentSize);
    else
        setContentSize(scale9Sprite->getContentSize());
    scale9Sprite->setColor(eng::Color3B::WHITE);
    scale9Sprite->setOpacity(255);
}

void QDSpriteImageView::asyncLoadCallback(eng::Texture2D*, bool release) {
    if (release) this->release();
}

void QDSpriteImageView::loadSpriteTexture(bool async) {
    (void)async;
    if (spriteLoaded) return;
    NineSlice* slice = loadSlice(spriteFileName.c_str(), Rect::ZERO, true);
    if (!slice) {
        // The current picture stays, as for a sprite.
        QD_LOG("%s: %s %s", "QDSpriteImageView::loadSpriteTexture", "cannot load", spriteFileName.c_str());
        // Marked as loaded so that later calls return early instead of trying the same file again.
        spriteLoaded = true;
        return;
    }
    initScale9Sprite(slice);
    loadTextureAfter(spriteFileName.c_str());
}

void QDSpriteImageView::loadLazySpriteTexture() {
    if (NineSlice* slice = loadSlice(PLACEHOLDER_FILE, Rect::ZERO, true)) initScale9Sprite(slice);
    if (scale9Sprite) setContentSize(scale9Sprite->getContentSize());
    // spriteFileName is left alone, so the next loadSpriteTexture fetches the real file in place
    // of the placeholder.
    spriteLoaded = false;
}

void QDSpriteImageView::setContentSize(const Size& size) {
    // A zero kept size means none was given yet. With keeping on, a first 100 x 40 is taken and a
    // later 200 x 80 is ignored.
    if (!keepContentSizeOn || isZero(keptContentSize)) {
        keptContentSize = size;
        eng::Sprite::setContentSize(size);
    }
    refreshScale9();
}

void QDSpriteImageView::refreshScale9() {
    if (!scale9Sprite) return;
    const Size& cs = getContentSize();
    if (scale9Enabled) {
        // Clears the scale that the other mode may have left, or the stretched size would be
        // scaled again.
        scale9Sprite->setScale(1.f);
        scale9Sprite->setContentSize(cs);
    } else {
        Size picture = scale9Sprite->getOriginalSize();
        scale9Sprite->setContentSize(picture);
        // A 50 x 20 picture in a 100 x 60 view gets scales 2 and 3. An empty picture is skipped,
        // as it would divide by zero.
        if (picture.width != 0 && picture.height != 0)
            scale9Sprite->setScale(cs.width / picture.width, cs.height / picture.height);
    }
}

void QDSpriteImageView::setScale9Enabled(bool on) {
    scale9Enabled = on;
    if (scale9Sprite) scale9Sprite->setScale9Enabled(on);
    refreshScale9();
}

void QDSpriteImageView::setCapInsets(const Rect& insets) {
    capInsets = insets;
    if (scale9Sprite) scale9Sprite->setCapInsets(insets);
}

void QDSpriteImageView::setBlendFunc(const eng::BlendFunc& blend) {
    if (scale9Sprite) scale9Sprite->setBlendFunc(blend);
}

const eng::BlendFunc& QDSpriteImageView::getBlendFunc() const {
    return scale9Sprite ? scale9Sprite->getBlendFunc() : QDSprite::getBlendFunc();
}

void QDSpriteImageView::setGrayEnabled(bool gray, bool recursive) {
    if (scale9Sprite) scale9Sprite->setState(gray ? NineSlice::State::GRAY : NineSlice::State::NORMAL);
    QDBase::setGrayEnabled(gray, recursive);
}

QDBase* QDSpriteImageView::clone(bool copyTouch, bool cloneOtherChildren) {
    QDSpriteImageView* c = QDSpriteImageView::create();
    if (!c) return nullptr;
    if (spriteFileName.empty()) {
        c->keptContentSize = keptContentSize;
    } else if (spriteLoaded) {
        // This gives the clone the file's own size first; the next line replaces it by the
        // source's.
        if (!c->initWithFile(spriteFileName.c_str(), true)) return nullptr;
        c->setContentSize(keptContentSize);
    } else {
        // Not loaded: the clone shows the placeholder and loads the file when asked, like its source.
        c->spriteFileName = spriteFileName;
        c->loadLazySpriteTexture();
        c->keptContentSize = keptContentSize;
        c->setContentSize(keptContentSize);
    }
    // A selected or disabled source's clone shows the variant; taking the suffix off returns to its base.
    c->addedSuffixes = addedSuffixes;
    QDBase::copyProperties(this, c, copyTouch);
    c->setOpacity(getOpacity());
    c->setColor(getColor());
    if (scale9Sprite) c->setBlendFunc(scale9Sprite->getBlendFunc());
    // Switched on only after the sizes are set: earlier, setContentSize would hold on to the
    // picture's own size and ignore the source's.
    c->keepContentSize(keepContentSizeOn);
    c->setCapInsets(capInsets);
    // Follows the insets because this call also refreshes the slice, which setCapInsets does not.
    c->setScale9Enabled(scale9Enabled);
    QDBase::cloneSubNodes(this, c, copyTouch, cloneOtherChildren);
    return c;
}

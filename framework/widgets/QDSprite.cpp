// QDSprite: creation, lazy and background loading, image variants, rectangles and clone.
#include "framework/widgets/QDSprite.h"

#include "engine/nodes/SpriteFrame.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/widgets/QDWidgetsSupport.h"

using eng::Rect;
using eng::Texture2D;

namespace {

// The rectangle starts at (0, 0) and spans the texture's content size, so a sprite initialised
// with it shows the full picture, not a region.
Rect wholeTexture(Texture2D* texture) { return Rect(eng::Vec2(), texture->getContentSize()); }

// What a re-initialisation of the picture resets and the sprite keeps.
struct KeptLook {
    eng::Vec2 anchor;
    uint8_t opacity;
    eng::Color3B color;
    bool flipX, flipY;
    // The values are read here, so the object has to be built before the re-initialisation and
    // restore called after it.
    explicit KeptLook(eng::Sprite* s)
        : anchor(s->getAnchorPoint()),
          opacity(s->getOpacity()),
          color(s->getColor()),
          flipX(s->isFlippedX()),
          flipY(s->isFlippedY()) {}
    void restore(eng::Sprite* s) const {
        s->setAnchorPoint(anchor);
        s->setOpacity(opacity);
        s->setColor(color);
        s->setFlippedX(flipX);
        s->setFlippedY(flipY);
    }
};

}  // namespace

QDSprite::QDSprite() {
    // With both cascades on, the opacity and colour set on the sprite also reach its children.
    qdwidgets::installGrayProgram();
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
}

QDSprite::~QDSprite() = default;

// ---------------------------------------------------------------- creation

QDSprite* QDSprite::create() {
    QDSprite* s = new QDSprite();
    // A failed init gives up the one reference that new created, which deletes the sprite. On
    // success autorelease takes that reference over, so a caller who keeps the sprite must retain
    // it or add it to a parent.
    if (!s->init()) {
        s->release();
        return nullptr;
    }
    s->autorelease();
    return s;
}

QDSprite* QDSprite::create(const char* file, bool premultipliedAlpha) {
    QDSprite* s = new QDSprite();
    if (!s->initWithFile(file, premultipliedAlpha)) {
        s->release();
        return nullptr;
    }
    s->autorelease();
    return s;
}

QDSprite* QDSprite::spriteWithFile(const char* file) { return create(file, true); }

QDSprite* QDSprite::createWithTexture(Texture2D* texture, const char* name) {
    if (!texture) {
        QD_LOG("%s: %s", "QDSprite::createWithTexture", "null texture");
        return nullptr;
    }
    QDSprite* s = new QDSprite();
    if (!s->initWithTexture(texture, wholeTexture(texture), false)) {
        s->release();
        return nullptr;
    }
    // Without a name spriteFileName stays empty, and then suffixes that extend the file name are
    // ignored; only '|' suffixes, which bring a file of their own, still work.
    if (name) s->spriteFileName = name;
    s->autorelease();
    return s;
}

QDSprite* QDSprite::createWithSpriteFrame(eng::SpriteFrame* frame) {
    if (!frame) return nullptr;
    QDSprite* s = new QDSprite();
    if (!s->initWithSpriteFrame(frame)) {
        s->release();
        return nullptr;
    }
    s->autorelease();
    return s;
}

QDSprite* QDSprite::createWithSpriteFrameName(const char* name) {
    if (!name) return nullptr;
    eng::SpriteFrame* frame = eng::FrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        QD_LOG("%s: %s %s", "QDSprite::createWithSpriteFrameName", "no sprite frame", name);
        return nullptr;
    }
    QDSprite* s = createWithSpriteFrame(frame);
    // The frame itself does not tell its name here, so it is stored afterwards; a later
    // loadSpriteTexture looks the frame up by it.
    if (s) s->spriteFileName = name;
    return s;
}

QDSprite* QDSprite::createWithSpriteFrame() {
    QDSprite* s = create();
    // The flag makes later loads treat spriteFileName as the name of a cached frame instead of a
    // file.
    if (s) s->fromSpriteFrame = true;
    return s;
}

QDSprite* QDSprite::spriteWithoutLoad(const char* file) {
    QDSprite* s = create();
    if (!s) return nullptr;
    s->spriteFileName = file ? file : "";
    // The placeholder load leaves spriteFileName alone and clears spriteLoaded, so the next
    // loadSpriteTexture(async) fetches the real file.
    s->loadLazySpriteTexture();
    return s;
}

// ---------------------------------------------------------------- initialisation

bool QDSprite::initWithFile(const char* file, bool premultipliedAlpha) {
    if (!file) {
        QD_LOG("%s: %s", "QDSprite::initWithFile", "null file");
        return false;
    }
    spriteLoaded = true;
    spriteFileName = file;
    // The guard lives until the return and so spans the engine's load; it is switched on just when
    // premultipliedAlpha is false.
    qdwidgets::PremultiplyOff guard(!premultipliedAlpha);
    return eng::Sprite::initWithFile(std::string(file));
}

bool QDSprite::initWithFile(const char* file, const Rect& rect, bool premultipliedAlpha) {
    if (!file) {
        QD_LOG("%s: %s", "QDSprite::initWithFile", "null file");
        return false;
    }
    spriteLoaded = true;
    spriteFileName = file;
    qdwidgets::PremultiplyOff guard(!premultipliedAlpha);
    return eng::Sprite::initWithFile(std::string(file), rect);
}

bool QDSprite::initWithSpriteFrame(eng::SpriteFrame* frame) {
    spriteLoaded = true;
    // Marked here because each way of showing a frame through this method must reload by frame
    // name later. clone calls the engine's version instead and copies the flags itself.
    fromSpriteFrame = true;
    return eng::Sprite::initWithSpriteFrame(frame);
}

bool QDSprite::initWithSpriteFrameName(const char* name) {
    if (!name) return false;
    // The name is stored before the lookup, so it stays even when the cache has no such frame and
    // the method returns false.
    spriteFileName = name;
    eng::SpriteFrame* frame = eng::FrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) return false;
    return initWithSpriteFrame(frame);
}

// ---------------------------------------------------------------- loading

void QDSprite::showTexture(Texture2D* texture) {
    KeptLook look(this);
    initWithTexture(texture, wholeTexture(texture), false);
    look.restore(this);
}

void QDSprite::loadSpriteTexture(bool async) {
    // spriteLoaded is the gate: a repeated call does nothing. Whoever wants another picture clears
    // it first, as loadVariant, the overload with a file and clone do.
    if (spriteLoaded) return;
    awaitedFile.clear();
    if (fromSpriteFrame) {
        eng::SpriteFrame* frame = eng::FrameCache::getInstance()->getSpriteFrameByName(spriteFileName);
        if (frame) {
            KeptLook look(this);
            initWithSpriteFrame(frame);
            look.restore(this);
        } else {
            // The current picture stays rather than an empty sprite.
            QD_LOG("%s: %s %s", "QDSprite::loadSpriteTexture", "no sprite frame", spriteFileName.c_str());
        }
    } else if (async) {
        // Kept alive until the answer; the answer applies only to the picture it was asked for.
        retain();
        // The closures hold their own copy of the name, since spriteFileName can change before the
        // answer. Ask for "a.png", then for "b.png": the answer for "a.png" no longer matches, so
        // it passes null and merely gives back its reference.
        std::string file = spriteFileName;
        awaitedFile = file;
        eng::TextureCache::getInstance()->addImageAsync(
            file,
            [this, file](Texture2D* texture) {
                // Clears just its own mark; an answer for "a.png" must not wipe the note that
                // "b.png" is still awaited.
                if (awaitedFile == file) awaitedFile.clear();
                // unloadSpriteTexture clears spriteLoaded, so an answer that arrives after it does
                // not replace the placeholder.
                bool current = spriteLoaded && file == spriteFileName;
                asyncLoadCallback(current ? texture : nullptr, true);
            },
            [this, file](const std::string&) {
                if (awaitedFile == file) awaitedFile.clear();
                asyncLoadFailCallback();
            });
    } else {
        Texture2D* texture = eng::TextureCache::getInstance()->addImage(spriteFileName);
        if (!texture)
            QD_LOG("%s: %s %s", "QDSprite::loadSpriteTexture", "cannot load", spriteFileName.c_str());
        // No reference was taken on this path, hence false. A null texture leaves the current
        // picture in place.
        asyncLoadCallback(texture, false);
    }
    // Set without waiting for a background answer, so that a second call does not start the same
    // load again.
    spriteLoaded = true;
}

void QDSprite::loadSpriteTexture(const char* file, bool async, bool premultipliedAlpha) {
    // A new picture from outside: earlier suffix variants no longer describe it.
    addedSuffixes.clear();
    spriteFileName = file ? file : "";
    spriteLoaded = false;
    // premultipliedAlpha counts only for a load made at once; with async the guard gets false
    // whatever the caller passed.
    qdwidgets::PremultiplyOff guard(!async && !premultipliedAlpha);
    loadSpriteTexture(async);
}

void QDSprite::asyncLoadCallback(Texture2D* texture, bool release) {
    if (texture) showTexture(texture);
    // Last: the release may delete the sprite.
    if (release) this->release();
}

void QDSprite::asyncLoadFailCallback() {
    QD_LOG("%s: %s %s", "QDSprite::asyncLoadFailCallback", "cannot load", spriteFileName.c_str());
    // Balances the retain of the background load. It may be the last reference, so nothing may
    // touch the sprite after it.
    release();
}

void QDSprite::loadLazySpriteTexture() {
    // Goes straight to the engine's version: the overload of this class would record the
    // placeholder as spriteFileName and mark the sprite as loaded.
    eng::Sprite::initWithFile(std::string(PLACEHOLDER_FILE));
    spriteLoaded = false;
}

void QDSprite::unloadSpriteTexture() {
    if (!spriteLoaded) return;
    // A load on its way is no longer wanted, and a clone made from now on must not ask for it
    // either.
    awaitedFile.clear();
    eng::Vec2 anchor = getAnchorPoint();
    loadLazySpriteTexture();
    setAnchorPoint(anchor);
}

// ---------------------------------------------------------------- variants

void QDSprite::loadVariant(const std::string& file, bool async) {
    spriteFileName = file;
    // Needed to pass the gate in loadSpriteTexture. Unlike the overload with a file, addedSuffixes
    // is kept, because the records are what leads back from the variant.
    spriteLoaded = false;
    loadSpriteTexture(async);
}

int QDSprite::findAddedSuffix(const char* suffix) const {
    const SuffixLook look = currentSuffixLook();
    // Holds the first record usable as a fallback while the loop goes on looking for an exact
    // match. With an Other record at 0 and a Disabled one at 1, a search for Disabled returns 1;
    // without the second it returns 0. Two different looks, neither of them Other, never match.
    int shared = -1;
    for (size_t i = 0; i < addedSuffixes.size(); ++i) {
        const AddedSuffix& r = addedSuffixes[i];
        if (r.suffix != suffix) continue;
        if (r.look == look) return int(i);
        if (shared < 0 && (r.look == SuffixLook::Other || look == SuffixLook::Other)) shared = int(i);
    }
    return shared;
}

void QDSprite::loadSpriteTextureAddSuffix(const char* suffix, const char* file, bool async) {
    if (!suffix) return;
    std::string target;
    // A leading '|' means that file replaces the picture as a whole; any other suffix is worked
    // into the name currently shown.
    if (suffix[0] == '|') {
        if (!file || !*file) return;
        target = file;
    } else {
        if (spriteFileName.empty()) return;
        target = spriteFileName;
        QDUtils::addFileSuffix(target, suffix, file ? file : "");
    }
    // The variant is already showing, so no record is made; it would name the same file as variant
    // and base.
    if (target == spriteFileName) return;
    // Remember where this suffix was added for this look, replacing an older record of it.
    const SuffixLook look = currentSuffixLook();
    for (size_t i = 0; i < addedSuffixes.size(); ++i)
        if (addedSuffixes[i].suffix == suffix && addedSuffixes[i].look == look) {
            addedSuffixes.erase(addedSuffixes.begin() + long(i));
            break;
        }
    // Has to come before loadVariant, which overwrites spriteFileName: the old name is the base a
    // removal returns to.
    addedSuffixes.push_back(AddedSuffix{look, suffix, target, spriteFileName});
    loadVariant(target, async);
}

void QDSprite::loadSpriteTextureRemoveSuffix(const char* suffix, bool async) {
    if (!suffix) return;
    AddedSuffix record;
    const int at = findAddedSuffix(suffix);
    const bool found = at >= 0;
    if (found) {
        // Copied before the erase, because the rest of the method still needs its variant and
        // base.
        record = addedSuffixes[size_t(at)];
        addedSuffixes.erase(addedSuffixes.begin() + at);
    }
    std::string target;
    if (suffix[0] == '|') {
        // The layout's own file first; a sprite made in code returns to the file it showed.
        target = normalFileName;
        if (target.empty() && found) {
            // A look taken off from under another one (disabled while selected): the look on top stays and
            // now returns to where this one began.
            if (record.variant != spriteFileName)
                for (AddedSuffix& above : addedSuffixes)
                    if (above.base == record.variant) {
                        // Say "a.png" got "s.png" for one look and "d.png" on top for another.
                        // Taking off the first finds "d.png" showing, changes that record's base
                        // from "s.png" to "a.png" and loads nothing; removing the second later
                        // leads to "a.png".
                        above.base = record.base;
                        return;
                    }
            target = record.base;
        }
    } else {
        // Only a suffix this sprite added is taken off, so a name that merely contains it stays.
        if (spriteFileName.empty() || !found) return;
        // If the variant is what shows, its base is the exact way back. Otherwise another suffix
        // came on top, and this one is cut out of the shown name instead.
        if (record.variant == spriteFileName) {
            target = record.base;
        } else {
            target = spriteFileName;
            QDUtils::removeFileSuffix(target, suffix);
        }
    }
    if (target.empty() || target == spriteFileName) return;
    loadVariant(target, async);
}

void QDSprite::setEnabled(bool on, bool recursive) {
    QDBase::setEnabled(on, recursive);
    if (!disabledSpriteSuffix) return;
    // The scope makes currentSuffixLook report Disabled for the calls below, which keeps these
    // records apart from those of other looks with the same suffix.
    SuffixLookScope look(SuffixLook::Disabled);
    if (on)
        loadSpriteTextureRemoveSuffix(disabledSpriteSuffix, false);
    else
        loadSpriteTextureAddSuffix(disabledSpriteSuffix, disabledFileName.c_str(), false);
}

// ---------------------------------------------------------------- rectangles

eng::Size QDSprite::getContentScaleSize() {
    // Only the sprite's own scale counts, not that of its parents: 100 x 50 at scales 2 and 0.5
    // gives 200 x 25. A negative scale gives a negative length.
    const eng::Size& s = getContentSize();
    return eng::Size(s.width * getScaleX(), s.height * getScaleY());
}

Rect QDSprite::getContentRectInNode() { return Rect(eng::Vec2(), getContentSize()); }

Rect QDSprite::getContentRectInWorld() { return eng::rectApply(getContentRectInNode(), getNodeToWorldTransform()); }

// ---------------------------------------------------------------- clone

QDBase* QDSprite::clone(bool copyTouch, bool cloneOtherChildren) {
    QDSprite* c = QDSprite::create();
    if (!c) return nullptr;
    if (_texture) {
        // Through the frame: a sheet region or a trimmed frame stays that region, not the whole sheet.
        eng::SpriteFrame* frame = getSpriteFrame();
        if (frame)
            c->eng::Sprite::initWithSpriteFrame(frame);
        else
            c->initWithTexture(_texture, wholeTexture(_texture), false);
    }
    // The loading state is copied after the picture is set, so that nothing done during the
    // initialisation overrides it.
    c->spriteFileName = spriteFileName;
    c->fromSpriteFrame = fromSpriteFrame;
    c->spriteLoaded = spriteLoaded;
    c->addedSuffixes = addedSuffixes;
    // Still showing the placeholder while this sprite's picture is on its way: the clone asks for it too.
    if (spriteLoaded && !awaitedFile.empty() && awaitedFile == spriteFileName) {
        // Reopens the gate, as the copied flag would make the load return at once. The clone takes
        // its own reference and gets its own answer.
        c->spriteLoaded = false;
        c->loadSpriteTexture(true);
    }
    QDBase::copyProperties(this, c, copyTouch);
    c->setOpacity(getOpacity());
    c->setColor(getColor());
    c->setBlendFunc(getBlendFunc());
    c->setFlippedX(isFlippedX());
    c->setFlippedY(isFlippedY());
    // Protected children live under a separate node, so they are cloned in a pass of their own,
    // and only if this sprite has that node.
    if (hasProtectedNode()) QDBase::cloneSubNodes(_qdProtectedNode, c->getProtectedNode(), copyTouch, cloneOtherChildren);
    QDBase::cloneSubNodes(this, c, copyTouch, cloneOtherChildren);
    return c;
}

// ---------------------------------------------------------------- stage

void QDSprite::onEnter() {
    doOnEnter();
    eng::Sprite::onEnter();
}

void QDSprite::onExit() {
    doOnExit();
    eng::Sprite::onExit();
}

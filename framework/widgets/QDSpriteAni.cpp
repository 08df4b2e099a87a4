// QDSpriteAni and QDSpriteTile.
#include "framework/widgets/QDSpriteAni.h"

#include <GLES2/gl2.h>

#include "engine/actions/ActionComposite.h"
#include "engine/actions/Animation.h"
#include "engine/director/Director.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"

// Plays a frame animation on a sprite, and makes sprites whose texture repeats. initAni builds and
// retains the animation from numbered image files, playAni runs it or a given action under one
// tag, and stopAni finds it again by that tag. initAni has to succeed before the playAni that
// takes loop and reverse switches shows anything.
QDSpriteAni* QDSpriteAni::create(const char* file) {
    QDSpriteAni* s = new QDSpriteAni();
    if (!s->initWithFile(file, true)) {
        s->release();
        return nullptr;
    }
    s->autorelease();
    return s;
}

QDSpriteAni::~QDSpriteAni() {
    if (_animation) _animation->release();
}

bool QDSpriteAni::initAni(const char* prefix, int count, float delayPerFrame, unsigned loops,
                          bool restoreOriginalFrame, int firstNumber, int digits) {
    // Stops every action of the sprite, not just the tagged one, before the old animation is
    // released.
    stopAllActions();
    if (_animation) _animation->release();
    _animation = nullptr;
    if (!prefix || count <= 0) return false;
    char** files = QDUtils::createFileList(prefix, count, firstNumber, digits);
    std::vector<eng::Ref*> frames;
    eng::TextureCache* cache = eng::Director::getInstance()->getTextureCache();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        eng::Texture2D* t = cache->addImage(files[i]);
        if (!t) {
            QD_LOG("%s: %s %s", "initAni", "no frame", files[i]);
            ok = false;
            break;
        }
        frames.push_back(eng::SpriteFrame::createWithTexture(t, eng::Rect(eng::Vec2(), t->getContentSize())));
    }
    QDUtils::deleteFileList(files, count);
    // The file list is already freed here, on both outcomes, and _animation stays null after a
    // missing frame.
    if (!ok) return false;
    _animation = eng::Animation::createWithFrames(frames, delayPerFrame, loops);
    _animation->setRestoreOriginalFrame(restoreOriginalFrame);
    // The factory's result is autoreleased, so this reference keeps it alive until the next
    // initAni or the destructor.
    _animation->retain();
    return true;
}

void QDSpriteAni::playAni(bool loop, bool restoreFirst, bool reverse) {
    // Stopping first keeps two animations from running under the one tag, and it happens even when
    // there is nothing to play.
    stopAni(restoreFirst);
    if (!_animation) return;
    eng::ActionInterval* a = eng::Animate::create(_animation);
    if (reverse) a = a->reverse();
    eng::Action* action = loop ? static_cast<eng::Action*>(eng::RepeatForever::create(a)) : a;
    action->setTag(ANI_ACTION_TAG);
    runAction(action);
}

void QDSpriteAni::playAni(eng::Action* action, bool restoreFirst) {
    stopAni(restoreFirst);
    if (!action) return;
    action->setTag(ANI_ACTION_TAG);
    runAction(action);
}

void QDSpriteAni::stopAni(bool restore) {
    stopActionByTag(ANI_ACTION_TAG);
    if (restore) restoreToOriginalFrame();
}

void QDSpriteAni::restoreToOriginalFrame() {
    if (!spriteFileName.empty()) loadSpriteTexture(spriteFileName.c_str(), false, true);
}

QDSpriteTile* QDSpriteTile::create(const char* file, const eng::Rect& rect) {
    QDSpriteTile* s = new QDSpriteTile();
    if (!s->initWithFile(file, rect, true)) {
        s->release();
        return nullptr;
    }
    // GL_REPEAT makes texture coordinates past 1 wrap: a 64-wide image over a 256-wide rect shows
    // four times.
    if (eng::Texture2D* t = s->getTexture()) t->setTexParameters(GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
    s->autorelease();
    return s;
}

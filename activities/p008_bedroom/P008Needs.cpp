// P008: the needs and sleep: the reminders, the sleep bar, the quilt, the bell, the lullaby, the light with
// the sleep lines, and the baby's happy reaction.
#include "activities/p008_bedroom/P008.h"

#include "activities/base/PBaseNodes.h"

#include <algorithm>

#include "activities/windbell/WindbellLayer.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/ProgressBar.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

using pbase::worldOf;

namespace {
eng::FiniteTimeAction* call(const std::function<void()>& fn) {
    return eng::CallFunc::create(fn);
}

eng::FiniteTimeAction* wait(float s) {
    return eng::DelayTime::create(s);
}

eng::Action* tagged(eng::Action* a, int tag) {
    a->setTag(tag);
    return a;
}

// Strictly less than half a unit: 100 and 100.4 are near, 100 and 100.5 are not. It absorbs
// rounding when the quilt's height is compared after a move.
bool near(float a, float b) {
    return std::fabs(a - b) < 0.5f;
}

void hideFingers() {
    XJUtils::setFingerDragTip(false, eng::Vec2(), eng::Vec2(), 1, 0);
    XJUtils::setFingerTouchTip(false, eng::Vec2(), 0, 1, 0);
}
}  // namespace

// Binds the handlers of the bedtime objects, then puts the flying items aside until startBedtime
// brings them in.
void P008::spBindEvent() {
    feedMilk();
    quiltCover();
    playLullaby();
    tellStory();
    playDrop();
    closeLight();
    // Done after the calls above, so that items they add to the list are put aside too. Only x
    // changes here; startBedtime moves each item back to its saved position.
    for (QDSprite* item : items) item->setPositionX(-100);
    for (QDSprite* shadow : shadows) shadow->setVisible(false);
}

void P008::quiltCover() {
    QDSprite* quilt = bedParts[2];
    if (!quilt) return;
    quilt->setMoveAble(true);
    quilt->noClickMoveEffect();
    quilt->setOnTouchAble([this](eng::Node*, QDTouchEvent*) {
        XJUtils::setFingerDragTip(false, eng::Vec2(), eng::Vec2(), 1, 0);
        // Until the baby lies in bed the quilt takes no touches through this handler.
        return babyInBed;
    });
    quilt->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) {
        // The first direction recognised in a touch is kept until the touch ends: 3 is down, 2 is
        // up, -1 is none yet. A finger that turns back does not change it.
        if (quiltSwipe == -1 && e) {
            if (e->isDragOutDown(30, 50, 10))
                quiltSwipe = 3;
            else if (e->isDragOutUp(30, 50, 10))
                quiltSwipe = 2;
        }
        return false;
    });
    quilt->setOnTouchEnded([this, quilt](eng::Node*, QDTouchEvent* e) { quiltTouchEnded(quilt, e); });
}

// A tap changes the design, a swipe moves the quilt. Both ways out reset quiltSwipe, so the next
// touch starts without a direction.
void P008::quiltTouchEnded(QDSprite* quilt, QDTouchEvent* e) {
    if (e && e->isClick()) {
        // The draw is 1, 2 or 3 and is handed to replaceDecoration in the user tag.
        quilt->setUserTag(float(QDUtils::randomInt(3) + 1));
        replaceDecoration(quilt);
        quiltSwipe = -1;
        return;
    }
    // The saved position is the quilt pulled up; folded is 100 lower. With a saved y of 400, a
    // swipe down goes to 300 and a swipe up returns to 400.
    const eng::Vec2 saved = quilt->getSavedPosition();
    bool moved = false;
    if (quiltSwipe == 3)
        moved = moveQuilt(quilt, eng::Vec2(saved.x, saved.y - QUILT_FOLD));
    else if (quiltSwipe == 2)
        moved = moveQuilt(quilt, saved);
    // Either direction meets the need, but only if the quilt really moved. Setting the flag after
    // the call does no harm: monitorSleepProgress does not read it, and the next tip comes a
    // second later.
    if (moved && !needMet[NeedQuilt] && currentNeed == NeedQuilt) {
        monitorSleepProgress();
        needMet[NeedQuilt] = true;
    }
    quiltSwipe = -1;
}

bool P008::moveQuilt(QDSprite* quilt, const eng::Vec2& to) {
    if (near(quilt->getPositionY(), to.y)) return false;
    quilt->setEnabled(false, false);
    quilt->runAction(eng::Sequence::create(eng::MoveTo::create(0.3f, to), call([quilt] {
                                               quilt->setEnabled(true, false);
                                               Common::sound.play("P008:8001");
                                           }),
                                           nullptr));
    return true;
}

void P008::playLullaby() {
    QDSprite* recorder = addFlyingItem("recorder", 4, true);
    if (!recorder) return;
    // Hidden until startBedtime shows it together with the shadows, when the recorder is in its
    // place.
    setVisibleWithNode(node("recorder_particle"), false);
    recorder->noClickMoveEffect();
    recorder->setClickAble(true);
    recorder->setOnClick([this](eng::Node*, QDTouchEvent*) { recorderClicked(); });
}

// The first tap starts the lullaby, and later taps switch it off and on. The visible flag of the
// note particles is the on/off state, so particles and sound must change together.
void P008::recorderClicked() {
    Common::sound.play("Common:button02");
    XJUtils::setFingerTouchTip(false, eng::Vec2(), 0, 1, 0);
    QDSprite* recorder = sprite("recorder");
    if (!babyInBed || !sceneJson || !recorder) return;
    auto* music = dynamic_cast<eng::Particles*>(sceneJson->getChildByTag(TAG_LULLABY));
    if (!music) {
        // The background music gives way while the lullaby loops, and resumes when the lullaby is
        // switched off.
        QDUtils::pauseBackgroundMusic();
        Common::sound.play("P008:8003", 0, 0, true, nullptr, 1);
        music = eng::Particles::create("particles/music.plist");
        if (music) {
            sceneJson->addChild(music, 100, TAG_LULLABY);
            music->setPosition(sceneJson->convertToNodeSpace(
                recorder->getParent()->convertToWorldSpace(recorder->getPosition() + eng::Vec2(30, 12))));
        }
    } else {
        music->setPosition(sceneJson->convertToNodeSpace(
            recorder->getParent()->convertToWorldSpace(recorder->getPosition())));
        music->setVisible(!music->isVisible());
        music->resetSystem();
        if (!music->isVisible()) {
            Common::sound.stop("P008:8003");
            QDUtils::resumeBackgroundMusic();
        } else {
            QDUtils::pauseBackgroundMusic();
            Common::sound.play("P008:8003", 0, 0, true, nullptr, 1);
        }
    }
    // Unlike the other needs, this one does not wait to be the current need: a lullaby started
    // early earns its points and is not asked for later. The flag is set first, so switching it on
    // again adds nothing.
    if (music && music->isVisible() && !needMet[NeedLullaby]) {
        needMet[NeedLullaby] = true;
        monitorSleepProgress();
        if (sleepProgress >= FULL_SLEEP) cancelTip();
    }
}

void P008::playDrop() {
    bell = skeleton("bell_skeleton");
    if (!bell) return;
    bell->noClickMoveEffect();
    bell->setClickAble(true);
    // Transparent until startBedtime fades it in.
    bell->setOpacity(0);
    setVisibleWithNode(node("drop_particle"), false);
    // Made as the toy room makes it, and never shown here.
    windbell = WindbellLayer::createWithDataFile(nullptr, worldOf(bell));
    if (windbell && sceneJson) {
        windbell->setOpacity(0);
        sceneJson->addChild(windbell, 900);
        windbell->setVisible(false);
    }
    bell->setOnClick([this](eng::Node*, QDTouchEvent*) { bellClicked(); });
}

// A tap while the bell is still ringing is ignored, so neither the animation nor the sound starts
// over. Before the baby is in bed the bell only rings.
void P008::bellClicked() {
    if (!bell || !bell->isSkeletonAniCompleted(0)) return;
    XJUtils::setFingerTouchTip(false, eng::Vec2(), 0, 1, 0);
    bell->playAnimation("aniBedbell", false, 0);
    Common::sound.play("P006:6010");
    if (!babyInBed) return;
    babyHappyReaction();
    // currentNeed is set by showTip, so a bell rung before she has asked for it gets a smile but
    // no points.
    if (currentNeed == NeedBell && !needMet[NeedBell]) {
        monitorSleepProgress();
        needMet[NeedBell] = true;
    }
}

void P008::closeLight() {
    QDSprite* light = sprite("light");
    if (!light) return;
    // The layout may give the light a touch area of its own; without that node the light is left
    // with its usual one.
    if (eng::Node* rect = node("light_touchable_rect"))
        light->setCustomizeTouchRect(rect->getBoundingBox(), true);
    light->noClickMoveEffect();
    light->setClickAble(true);
    light->setOnClick([this](eng::Node*, QDTouchEvent*) { lightClicked(); });
}

// Sets the timing of the start: items fly in first, then shadows and touches follow, and the first
// tip comes at 5 s, when all of this is done.
void P008::startBedtime() {
    babyInBed = true;
    scheduleTips(5);
    initProgress();
    Common::sound.play("Common:Propfly");
    for (QDSprite* item : items) {
        item->stopAllActions();
        // Each item waits a fifth of its tag and flies 1.5 s. The third book, tag 6, waits 1.2 s
        // and lands at 2.7 s.
        item->runAction(eng::Sequence::create(
            wait(item->getUserTag() / 5),
            eng::EaseBackOut::create(eng::MoveTo::create(1.5f, item->getSavedPosition())), nullptr));
    }
    // The shadows do not fly, so they appear only at 3.7 s, after the objects they belong to have
    // landed. The layout is enabled at the same moment.
    runAction(eng::Sequence::create(wait(3.7f), call([this] {
                                        for (QDSprite* shadow : shadows) shadow->setVisible(true);
                                        setVisibleWithNode(node("recorder_particle"), true);
                                        if (sceneJson) sceneJson->setEnabled(true, true);
                                    }),
                                    nullptr));
    if (bell)
        bell->runAction(eng::Sequence::create(
            wait(2.5f), eng::FadeIn::create(1.5f),
            call([this] { setVisibleWithNode(node("drop_particle"), true); }), nullptr));
}

// Builds the bar and fades it in. If a picture is missing, sleepBar stays null; the points still
// count, because monitorSleepProgress tests the pointer before drawing.
void P008::initProgress() {
    if (!sceneJson) return;
    auto* holder = QDLayer::create();
    QDSprite* outside = QDSprite::create("game/p008_bedroom/bar_ outside.png", true);
    QDSprite* bottom = QDSprite::create("game/p008_bedroom/bar_bottom.png", true);
    eng::Sprite* inside = eng::Sprite::create("game/p008_bedroom/bar_inside.png");
    if (!holder || !outside || !bottom || !inside) {
        QD_LOG("P008: the sleep bar's pictures are missing");
        return;
    }
    holder->addChild(outside);
    holder->addChild(bottom);
    sleepBar = eng::ProgressBar::create(inside);
    if (sleepBar) {
        sleepBar->setType(eng::ProgressBar::Type::BAR);
        // The rate (1, 0) lets only the width change, and the midpoint's x of 0 fixes the left
        // end, so the bar grows to the right.
        sleepBar->setBarChangeRate(eng::Vec2(1, 0));
        sleepBar->setMidpoint(eng::Vec2(0, 1));
        sleepBar->setPosition(outside->getPosition());
        // A full bar is 100 points, so the points serve directly as the percentage.
        sleepBar->setPercentage(float(sleepProgress));
        holder->addChild(sleepBar, 1);
    }
    // The place is on the visible area: taken into the layout's space through world space.
    const eng::Vec2 onScreen(visibleSize.width / 2 + visibleOrigin.x + 140,
                             visibleSize.height / 2 + visibleOrigin.y + 340);
    holder->setPosition(sceneJson->convertToNodeSpace(convertToWorldSpace(onScreen)));
    sceneJson->addChild(holder, 101);
    holder->setOpacityAndChildren(0);
    holder->runActionFadeIn(1, 0, true, 3);
}

// The first tip comes after the given seconds and the next ones every TIP_INTERVAL: with 1 they
// come at about 1, 11 and 21 s. The key lets cancelTip stop the clock.
void P008::scheduleTips(float first) {
    schedule([this](float dt) { showTip(dt); }, TIP_INTERVAL, eng::REPEAT_FOREVER, first, kShowTipKey);
}

// The enum order is the asking order. With quilt and lullaby met, the result is NeedBell; once
// milk and story are met too, the lullaby is passed over.
int P008::lowestUnmetNeed() const {
    for (int n = 0; n < NeedCount; ++n)
        if (!needMet[n]) return n;
    return NeedCount;
}

// Speaks on every other call, starting with the first, so the voice is heard about every 20 s
// while the tips come every 10. The three spoken reminders share the one toggle.
void P008::spokenReminder(const char* key) {
    if (!voiceToggle) {
        voiceToggle = true;
        return;
    }
    // Flipped before the tests below, so a reminder held back by a playing story still uses up its
    // turn.
    voiceToggle = false;
    if (IS_CHINA_AUDIT) return;
    for (const char* story : {"P008:8005", "P008:8006", "P008:8007"})
        if (Common::sound.isPlaying(story)) return;
    Common::sound.play(key);
}

// Asks for the first unmet need: a hint that fits it, then the thought bubble with its picture. It
// does nothing before the baby is in bed or when every need is met.
void P008::showTip(float) {
    if (!babyInBed) return;
    eng::Node* ideaLayer = node("idea_layer");
    if (ideaLayer) ideaLayer->setOpacity(255);
    const int need = lowestUnmetNeed();
    if (need >= NeedCount) return;
    // The quilt, bell, milk and story handlers compare against this value, so their points can be
    // earned only after the need has been asked for.
    currentNeed = need;
    QDSprite* quilt = bedParts[2];
    switch (need) {
        case NeedQuilt:
            // The finger drags from where the quilt is now to its pulled-up place, with the same
            // offset at both ends so that it lies on the quilt.
            if (quilt)
                XJUtils::setFingerDragTip(true, tipPoint(quilt, quilt->getPosition() + eng::Vec2(100, -50)),
                                          tipPoint(quilt, quilt->getSavedPosition() + eng::Vec2(100, -50)), 1,
                                          3);
            spokenReminder("P008:8009");
            break;
        case NeedBell:
            if (bell)
                XJUtils::setFingerTouchTip(true, tipPoint(bell, bell->getPosition() + eng::Vec2(50, -400)),
                                           -15, 1, 3);
            break;
        case NeedMilk:
            for (const char* name : {"bottle", "bottle_shadow"}) {
                QDSprite* s = sprite(name);
                if (!s) continue;
                // Resets a pulse that may have been cut short. Otherwise an object caught at 1.05
                // would take that as its size, swell to 1.155 and settle at 1.05.
                s->restoreSavedScale();
                const float x = s->getScaleX(), y = s->getScaleY();
                s->runAction(eng::Sequence::create(eng::ScaleTo::create(0.3f, 1.1f * x, 1.1f * y),
                                                   eng::ScaleTo::create(0.3f, x, y),
                                                   eng::ScaleTo::create(0.3f, 1.1f * x, 1.1f * y),
                                                   eng::ScaleTo::create(0.3f, x, y), nullptr));
            }
            break;
        case NeedStory:
            spokenReminder("P008:8012");
            // Drawn once and kept, so repeated tips ask for the same book.
            if (wishedBook == -1) wishedBook = QDUtils::randomInt(3);
            break;
        default:
            if (QDSprite* recorder = sprite("recorder"))
                XJUtils::setFingerTouchTip(
                    true, tipPoint(recorder, recorder->getPosition() + eng::Vec2(0, -100)), -15, 1, 3);
            spokenReminder("P008:8010");
            break;
    }
    const char* picture = babyAllIdeaStr[need];
    if (need == NeedStory) {
        // The clamp keeps the index inside the three pictures; an unset quilt design of -1 uses
        // the first.
        picture = babyBookIdeaStr[std::max(0, std::min(2, wishedBook))];
    } else if (need == NeedQuilt) {
        picture = babyQuiltIdeaStr[std::max(0, std::min(2, quiltVariantIndex))];
        // Already pulled up over the baby: met without a swipe.
        if (quilt && near(quilt->getPositionY(), quilt->getSavedPosition().y)) {
            // This also hides the finger shown above and restarts the clock, so the next need is
            // asked for a second later. The quilt's bubble is still played below.
            monitorSleepProgress();
            needMet[NeedQuilt] = true;
        }
    }
    QDSkeletonAnimation* bubble = skeleton("idea_bg");
    if (!bubble) return;
    bubble->setToSetupPose();
    if (eng::Texture2D* t = eng::Director::getInstance()->getTextureCache()->addImage(picture))
        bubble->setSlotTexture("icon", t, false);
    setVisibleWithNode(ideaLayer, true);
    bubble->setTimeScale(0.5f);
    bubble->playAnimation("aniStart", false, 0);
    Common::sound.play("P008:8013");
    // Each part is queued with the length of the one before it, so the bubble opens, idles for
    // about one round and closes by itself.
    bubble->addAnimation("aniIdle", true, 0, durationOf(bubble, "aniStart"));
    bubble->addAnimation("aniEnd", false, 0, durationOf(bubble, "aniIdle"));
}

// Stops the clock and clears the hints on screen.
void P008::cancelTip() {
    unschedule(kShowTipKey);
    // At a full bar only the clock is stopped; fingers, bottle and bubble are left as they are.
    if (sleepProgress >= FULL_SLEEP) return;
    hideFingers();
    for (const char* name : {"bottle", "bottle_shadow"})
        if (QDSprite* s = sprite(name)) {
            // Stopping alone could leave the bottle at up to 1.1 times its size, so the saved
            // scale is put back.
            s->stopAllActions();
            s->restoreSavedScale();
        }
    if (eng::Node* ideaLayer = node("idea_layer")) {
        ideaLayer->stopAllActions();
        ideaLayer->setVisible(false);
    }
}

// Adds the points of one met need and moves the evening on: the next tip, the drowsy animation,
// and at a full bar the hint to switch off the light. Callers must see to it that each need is
// counted once, as nothing here checks that.
void P008::monitorSleepProgress() {
    // The bar never passes full: the tests of a full bar must hold once it is reached.
    sleepProgress = std::min(FULL_SLEEP, sleepProgress + NEED_POINTS);
    if (sleepBar) sleepBar->setPercentage(float(sleepProgress));
    // A story is still being read when its points arrive, so the clock is not restarted under it;
    // storyReturn does that.
    if (sleepProgress < FULL_SLEEP && currentNeed != NeedStory) {
        cancelTip();
        scheduleTips(1);
    }
    if (sleepBar && sleepBar->getParent())
        XJUtils::playParticle("particles/jindutiao.plist", sleepBar->getParent(), eng::Vec2(0, 0),
                              sleepBar->getLocalZOrder() + 1);
    // With steps of 20 this is first true at 80, after the fourth need. The new idle makes later
    // reactions fall back to sleeping.
    if (sleepProgress > 74) {
        if (baby) baby->playAnimation("aniBabysleep02", true, 0);
        idleAnimation = "aniBabysleep02";
    }
    if (sleepProgress >= FULL_SLEEP) {
        cancelTip();
        // Keeps skipStory and lightClicked from starting the tips again.
        tipsEnabled = false;
        closeLightTip(true);
    }
    // cancelTip has hidden the bubble's layer, either just above or when the book was taken; it is
    // shown again here.
    if (eng::Node* ideaLayer = node("idea_layer")) {
        ideaLayer->stopAllActions();
        ideaLayer->setVisible(true);
    }
}

float P008::sleepLineScale(int draw) {
    // Each draw adds 0.02: draw 0 gives (0.2 + 6) / 10 = 0.62, and draw 9 gives (2 + 6) / 10 =
    // 0.8.
    return ((draw + 1) / 5.0f + 6) / 10.0f;
}

// Repeats one cry followed by the calm idle until the baby's actions are stopped, which
// lightClicked does when the light comes back on.
void P008::startCryLoop() {
    if (!baby) return;
    const float cry = durationOf(baby, "aniBabycry");
    // A round lasts both animations, for example 2 + 3 = 5 s. The floor keeps the loop from
    // restarting on every update if the lengths come back as 0.
    const float rest = std::max(MIN_BABY_STEP, durationOf(baby, "aniIdlebaby") + cry);
    baby->runAction(tagged(eng::RepeatForever::create(eng::Sequence::create(
                               call([this, cry] {
                                   baby->playAnimation("aniBabycry", false, 0);
                                   Common::sound.play("Common:cry", cry, 0, false, nullptr, 1);
                                   baby->addAnimation("aniIdlebaby", true, 0, cry);
                               }),
                               wait(rest), nullptr)),
                           TAG_CRY_LOOP));
}

// Each tap toggles the darkness, whose visible flag is the light's state. With a full bar the day
// ends and the next button appears; with a lower one, darkness makes the baby cry until the light
// is on again.
void P008::lightClicked() {
    Common::sound.play("P008:8002");
    if (!babyInBed || !darkness) return;
    darkness->setVisible(!darkness->isVisible());
    const bool off = darkness->isVisible();
    setVisibleWithNode(node("lamplight"), !off);
    if (sleepProgress >= FULL_SLEEP) {
        if (off) {
            closeLightTip(false);
            if (!IS_CHINA_AUDIT && !Common::sound.isPlaying("P008:8011")) Common::sound.play("P008:8011");
        }
        setNextButton(true, [] {});
        if (baby) baby->playAnimation("aniBabysleep01", true, 0);
        idleAnimation = "aniBabysleep01";
    } else if (!off) {
        // Ends the cry loop. On and off alternate, so a second loop cannot start beside a running
        // one.
        if (baby) baby->stopAllActions();
        Common::sound.stop("Common:cry");
        // The idle must fit the points: at 60 she is awake again, at 80 she goes back to drowsing.
        idleAnimation = sleepProgress < DROWSY_FROM ? "aniIdlebaby" : "aniBabysleep02";
        if (baby) baby->playAnimation(idleAnimation.c_str(), true, 0);
    } else {
        startCryLoop();
    }
    if (eng::Node* bg = node("bg01")) {
        // The two backgrounds swap, so just one of them is shown.
        bg->setVisible(!bg->isVisible());
        setVisibleWithNode(node("bg02"), !bg->isVisible());
    }
    for (const char* name : {"lights01", "lights02", "lights03"}) setVisibleWithNode(node(name), false);
    if (!off) {
        if (tipsEnabled) scheduleTips(1);
        if (sceneJson) sceneJson->setEnabled(true, true);
        return;
    }
    // Must come before the finger below, because with a bar that is not full cancelTip hides the
    // fingers.
    cancelTip();
    QDSprite* light = sprite("light");
    if (sleepProgress < FULL_SLEEP) {
        if (light)
            XJUtils::setFingerTouchTip(true, worldOf(light) + eng::Vec2(80, 0), -15, eng::REPEAT_FOREVER, 3);
    } else if (!getActionByTag(TAG_SLEEP_LINES)) {
        runAction(tagged(eng::RepeatForever::create(
                             eng::Sequence::create(call([this] { startSleepLines(); }), wait(3), nullptr)),
                         TAG_SLEEP_LINES));
    }
    // The order matters: the whole layout is disabled first and the light enabled after it, so in
    // the dark the light still answers a tap.
    if (sceneJson) sceneJson->setEnabled(false, true);
    if (light) light->setEnabled(true, false);
}

// Sends out one batch of up to five drifting copies. Batches start 3 s apart and each lives 10 s,
// so up to four of them overlap.
void P008::startSleepLines() {
    QDSprite* lines[5] = {};
    for (int i = 0; i < 5; ++i) {
        char name[16];
        snprintf(name, sizeof name, "line%02i", i + 1);
        lines[i] = sceneJson ? sceneJson->getSubSprite(name) : nullptr;
    }
    for (int i = 0; i < 5; ++i) {
        QDSprite* line = lines[i];
        // The place comes from line i and the picture from a random one of the five, so a batch
        // may show the same picture twice.
        const int drawn = QDUtils::randomInt(5);
        QDSprite* source = lines[drawn];
        if (!line || !source || !line->getParent()) continue;
        auto* copy = dynamic_cast<QDSprite*>(source->clone(false, false));
        if (!copy) continue;
        // The start is shifted by 200, 140, 80, 20 or -40, so the copies do not set off in a fixed
        // pattern.
        copy->setPosition(line->getPositionX() + 200 - 60 * QDUtils::randomInt(5), line->getPositionY());
        line->getParent()->addChild(copy, 100);
        copy->setOpacity(0);
        copy->setScale(sleepLineScale(QDUtils::randomInt(20)));
        copy->runAction(eng::RepeatForever::create(
            eng::Sequence::create(eng::FadeTo::create(1.5f, 255), eng::FadeTo::create(1.5f, 120), nullptr)));
        // The removal at the end of the drift also ends the endless fade and turn running on the
        // copy.
        copy->runAction(eng::Sequence::create(eng::MoveBy::create(10, eng::Vec2(winSize.width + 500, 0)),
                                              eng::RemoveSelf::create(true), nullptr));
        // The third and fifth pictures also turn, 180 degrees in 3 s.
        if (drawn == 2 || drawn == 4)
            copy->runAction(eng::RepeatForever::create(eng::RotateBy::create(3, 180)));
    }
}

// The finger is found by its tag, so repeated calls reuse one node. Its old actions are stopped
// first, so that hiding does not fight with the endless bobbing.
void P008::closeLightTip(bool show) {
    auto* finger = dynamic_cast<QDSprite*>(getChildByTag(TAG_LIGHT_FINGER));
    if (!finger) {
        finger = QDSprite::create(XJUtils::kFingerFile, true);
        if (!finger) return;
        addChild(finger, 500, TAG_LIGHT_FINGER);
    }
    finger->setScale(0.6f * TO_SCALE_HEIGHT);
    finger->stopAllActions();
    if (!show) {
        finger->runAction(
            eng::Sequence::create(eng::FadeTo::create(0.15f, 0), eng::RemoveSelf::create(true), nullptr));
        return;
    }
    if (QDSprite* light = sprite("light"))
        finger->setPosition(convertToNodeSpace(worldOf(light) + eng::Vec2(80, 0)));
    finger->setOpacity(0);
    // Two bobs of 20 up and 20 down cancel out, so the finger does not wander over the rounds. One
    // round takes 0.1 + 1.2 + 0.1 + 2 = 3.4 s.
    finger->runAction(eng::RepeatForever::create(eng::Sequence::create(
        eng::FadeIn::create(0.1f), eng::MoveBy::create(0.3f, eng::Vec2(0, 20)),
        eng::MoveBy::create(0.3f, eng::Vec2(0, -20)), eng::MoveBy::create(0.3f, eng::Vec2(0, 20)),
        eng::MoveBy::create(0.3f, eng::Vec2(0, -20)), eng::FadeOut::create(0.1f), wait(2), nullptr)));
}

void P008::babyHappyReaction() {
    // Calls during a running smile are dropped, so quick taps do not restart it. Above 74 she is
    // drowsy and no longer reacts.
    if (!babyInBed || !baby || sleepProgress > 74 || baby->getAnimationName(0) == "aniBabyhappy01") return;
    const float d = durationOf(baby, "aniBabyhappy01");
    baby->playAnimation("aniBabyhappy01", false, 0);
    // Falls back to idleAnimation rather than a fixed name, so she returns to the state that fits
    // her sleep bar.
    baby->addAnimation(idleAnimation.c_str(), true, 0, d);
    Common::sound.play("Common:smile", d, 0, false, nullptr, 1);
}

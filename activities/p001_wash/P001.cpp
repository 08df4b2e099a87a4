// P001: the wash activity: set-up, the opening, the baby's moods and the diaper cycle, the tasks and the
// next button, praise, hints and the idle voice, the whole-scene touch watcher and the panels' dialog.
#include "activities/p001_wash/P001.h"

#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "framework/platform/QDLog.h"
#include "engine/render/TextureCache.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/PLoader.h"
#include "shell/talk/TalkDialogLayer.h"
#include "skeleton/Animation.h"

namespace {
constexpr const char* kLayout = "game/json/p001_wash.json";
constexpr const char* kMotherJson = "game/skeleton/princess/princess.json";
constexpr const char* kMotherAtlas = "game/skeleton/princess/princess.atlas";

PLoader s_loader(P001Wash, &P001::createSceneNode, &P001::asyncLoadSceneResource);

eng::Action* tagged(eng::Action* a, int tag) {
    a->setTag(tag);
    return a;
}
}  // namespace

eng::Node* P001::createSceneNode(void* userData) {
    return createPBaseSceneNode<P001>(userData);
}

void P001::asyncLoadSceneResource() {
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
    QDSkeletonDataCache::getInstance()->addSkeletonDataAsync(kMotherJson, kMotherAtlas, nullptr, nullptr);
}

bool P001::init() {
    if (!PBase::init()) return false;
    initScene();
    logMissingNodes({"baby_skeleton", "baby_shadow", "baby_rect", "up_cabinet", "down_cabinet", "diaper", "towel",
                     "toothbrush", "brush_teeth", "tartar", "comb", "puff", "bottle", "production_milk_layer",
                     "cup_skeleton", "scoop_skeleton", "p_jar_skeleton"});
    baby = sceneJson ? sceneJson->getSubSkeleton("baby_skeleton") : nullptr;
    if (baby) {
        baby->setOpacity(0);
        baby->setVisible(false);
    }
    babyShadow = sceneJson ? sceneJson->getSubNode("baby_shadow") : nullptr;
    if (babyShadow) {
        babyShadow->setVisible(false);
        babyShadow->setOpacity(0);
    }
    initCabinet();
    initDiaper();
    initTowel();
    initToothbrush();
    initComb();
    initPuff();
    initBottle();
    initProductionLayer();
    return true;
}

void P001::initScene() {
    initSceneJson(kLayout);
    for (int i = 0; i < 4; ++i) {
        char name[32];
        snprintf(name, sizeof name, "diaper_open_%i", i + 1);
        diaperOpenTabs[i] = layoutSprite(name);
        snprintf(name, sizeof name, "diaper_close_%i", i + 1);
        diaperCloseTabs[i] = layoutSprite(name);
    }
}

// Wraps production_layer in a dialog. The close button obeys canCloseDialog, but the dialog's own
// close event calls closeDialog whatever the flag says, so closeDialog must be able to tidy up
// after a half-done step.
void P001::initProductionLayer() {
    if (!sceneJson) return;
    eng::Node* content = sceneJson->getSubNode("production_layer");
    brushTeethLayer = sceneJson->getSubNode("brush_teeth_layer");
    diaperLayer = sceneJson->getSubNode("diaper_layer");
    if (QDSprite* close = layoutSprite("close"))
        close->setOnClick([this](eng::Node*, QDTouchEvent*) {
            if (canCloseDialog) closeDialog();
        });
    if (content) content->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    productionDialog = dialogFromLayoutNode(content, 1);
    if (!productionDialog) return;
    productionDialog->setOnDialogClose([this](YKModalDialog*) { closeDialog(); });
}

void P001::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    // On a false result the game is started here directly, without waiting for the talk's
    // callback.
    if (!TalkDialogLayer::showAboveSceneJson(sceneJson, P001Wash, [this] { onTalkDone(); })) onTalkDone();
}

// Starts the game after the talk: one tip after a second, the two repeating clocks, then the baby
// and the touch watcher. The clocks use the keys that cancelTip and stopStandbySound unschedule,
// so a touch can silence both.
void P001::onTalkDone() {
    runAction(eng::Sequence::create(eng::DelayTime::create(1), eng::CallFunc::create([this] { showTip(0); }),
                                    nullptr));
    schedule([this](float dt) { showTip(dt); }, HINT_INTERVAL, eng::REPEAT_FOREVER, 0, kShowTipKey);
    schedule([this](float dt) { playStandbySound(dt); }, IDLE_VOICE_INTERVAL, eng::REPEAT_FOREVER,
             IDLE_VOICE_INTERVAL, kStandbyKey);
    showGameAds();
    initBaby();
    addTouchEventListener();
    showCameraButton();
}

void P001::initBaby() {
    for (eng::Node* n : {static_cast<eng::Node*>(baby), babyShadow}) {
        if (!n) continue;
        n->setVisible(true);
        n->runAction(eng::FadeIn::create(0.3f));
    }
    babyRect = sceneJson ? sceneJson->getSubLayer("baby_rect") : nullptr;
    // The game opens with a dirty diaper, which makes the diaper the first tip. The call sits
    // before the return below, so the state is set even without a baby.
    setDiaperIsClean(false);
    if (!baby || !baby->getParent()) return;
    for (int i = 0; i < 3; ++i) {
        char file[64], bone[16];
        snprintf(file, sizeof file, "game/p001_wash/babyhair%02i.png", i + 1);
        snprintf(bone, sizeof bone, "rbl%02i", i + 1);
        babyHairs[i] = QDSprite::create(file, true);
        if (!babyHairs[i]) continue;
        babyHairs[i]->setOpacity(0);
        babyHairs[i]->runAction(eng::FadeIn::create(0.4f));
        // Hair is a sibling of the baby one depth higher, so it is drawn over it. Bone rbl01
        // carries babyhair01, and so on to 03; a picture that fails to load is skipped.
        baby->getParent()->addChild(babyHairs[i], baby->getLocalZOrder() + 1);
        if (!baby->bindNodeToBone(babyHairs[i], bone, eng::Vec2(0, -5), false, 0, false, 1))
            QD_LOG("P001: the baby has no bone %s", bone);
    }
    baby->setCompleteListener([](int, int) {});
}

// ---- moods ----

void P001::cry() {
    if (!baby) return;
    // This length times both the sound and the delay before the looping idle, so voice and
    // movement end together.
    const float d = animationDuration(baby, "aniBabycry");
    baby->playAnimation("aniBabycry", false, 0);
    Common::sound.play("Common:cry", d, 0, false, nullptr, 1);
    baby->addAnimation("aniIdlebaby", true, 0, d);
}

// Turns the diaper cycle. Clean starts the happy animation, checks the tasks and sets the
// countdown that calls back with false; dirty starts the crying. Crying starts at once only if
// babyHappy is set; otherwise startMoodLoop reads diaperIsClean when the happy animation ends and
// picks crying itself.
void P001::setDiaperIsClean(bool clean) {
    diaperIsClean = clean;
    if (!clean) {
        if (babyHappy && baby) {
            // Both loops go first, or moods would play over each other and a repeated call would
            // stack a second cry loop.
            baby->stopActionByTag(TAG_CRY_LOOP);
            baby->stopActionByTag(TAG_MOOD_LOOP);
            // Leaves room for one cry and one idle pass: with a 3 second cry and a 2 second idle,
            // the baby cries every 5 seconds.
            const float wait = std::max(MIN_BABY_STEP, animationDuration(baby, "aniIdlebaby") +
                                                           animationDuration(baby, "aniBabycry"));
            baby->runAction(
                tagged(eng::RepeatForever::create(eng::Sequence::create(
                           eng::CallFunc::create([this] { cry(); }), eng::DelayTime::create(wait), nullptr)),
                       TAG_CRY_LOOP));
        }
        babyAutoAnimation = false;
        Common::sound.play("Common:feces");
    } else {
        babyAutoAnimation = true;
        animationAutoEnabled();
    }
    const char* file =
        clean ? "game/p001_wash/diaper/diaperOn_Clean.png" : "game/p001_wash/diaper/diaperOn_Dirty.png";
    if (baby)
        if (eng::Texture2D* t = eng::Director::getInstance()->getTextureCache()->addImage(file))
            baby->setSlotTexture("dress04", t, false);
    if (!clean) return;
    // Counts the diaper only if its task is already marked, so a caller has to use setTaskDone
    // before reporting a clean diaper.
    checkIsFinishedAll();
    // Keeps one countdown at a time: each fresh diaper gets the full SOIL_TIME again. The dirty
    // path has returned above, so the countdown does not restart itself.
    stopActionByTag(TAG_SOIL);
    runAction(
        tagged(eng::Sequence::create(eng::DelayTime::create(SOIL_TIME),
                                     eng::CallFunc::create([this] { setDiaperIsClean(false); }), nullptr),
               TAG_SOIL));
}

// Uses babyAutoAnimation as a one-time pass: a second call does nothing until the flag is set
// again. The happy animation plays once for d seconds, then startMoodLoop takes over. babyHappy
// stays false in between, so a diaper soiled then starts no cry loop over it.
void P001::animationAutoEnabled() {
    if (!babyAutoAnimation) return;
    babyAutoAnimation = false;
    babyHappy = false;
    if (baby) {
        baby->stopActionByTag(TAG_CRY_LOOP);
        baby->stopActionByTag(TAG_MOOD_LOOP);
    }
    const float d = animationDuration(baby, happyAnimation.c_str());
    runAction(eng::Sequence::create(eng::CallFunc::create([this, d] {
                                        if (baby) baby->playAnimation(happyAnimation.c_str(), false, 0);
                                        Common::sound.stop("Common:cry");
                                        Common::sound.play("Common:smile", d, 0, false, nullptr, 1);
                                    }),
                                    eng::DelayTime::create(d),
                                    eng::CallFunc::create([this] { startMoodLoop(); }), nullptr));
}

void P001::startMoodLoop() {
    babyHappy = true;
    if (!baby) return;
    eng::FiniteTimeAction* step = nullptr;
    float wait = 0;
    if (diaperIsClean) {
        // Drawn once per start, so the loop repeats the same animation until startMoodLoop runs
        // again.
        const std::string n = QDUtils::randomInt(2) == 0 ? "aniBabyhand01" : "aniBabyhappy02";
        const float d = animationDuration(baby, n.c_str());
        wait = animationDuration(baby, "aniIdlebaby") + d;
        step = eng::CallFunc::create([this, n, d] {
            baby->playAnimation(n.c_str(), false, 0);
            baby->addAnimation("aniIdlebaby", true, 0, d);
            Common::sound.play("Common:usually");
        });
    } else {
        wait = animationDuration(baby, "aniIdlebaby") + animationDuration(baby, "aniBabycry");
        step = eng::CallFunc::create([this] { cry(); });
    }
    // An animation the skeleton lacks lasts 0: never a loop without a wait.
    wait = std::max(MIN_BABY_STEP, wait);
    baby->runAction(
        tagged(eng::RepeatForever::create(eng::Sequence::create(step, eng::DelayTime::create(wait), nullptr)),
               TAG_MOOD_LOOP));
}

// Restarts the countdown on every call: 5 seconds asked for at 0 and again at 3 end at 8. Loops
// already running go on; only the pass is withheld, and setDiaperIsClean(true) grants it at once.
void P001::disableBabyAutoAnimation(float seconds) {
    babyAutoAnimation = false;
    stopActionByTag(TAG_AUTO_AGAIN);
    runAction(tagged(eng::Sequence::create(eng::DelayTime::create(seconds), eng::CallFunc::create([this] {
                                               babyAutoAnimation = true;
                                               animationAutoEnabled();
                                           }),
                                           nullptr),
                     TAG_AUTO_AGAIN));
}

// ---- tasks ----

bool P001::setTaskDone(Task task) {
    if (taskDone[task]) return false;
    taskDone[task] = true;
    return true;
}

void P001::checkIsFinishedAll() {
    for (bool done : taskDone)
        if (!done) return;
    setNextButton(true, [] {});
}

// The caller owns the counter, and praise plays on counts 1, 3, 5 and so on. While the idle voice
// speaks the count stays put, so that turn is not lost; the audit build counts but stays silent.
void P001::praise(int& counter) {
    if (Common::sound.isPlaying(kIdleVoice)) return;
    ++counter;
    if (counter % 2 == 1 && !IS_CHINA_AUDIT) Common::sound.play("Common:praise");
}

// ---- hints and the idle voice ----

void P001::showTip(float) {
    if (productionDialog && productionDialog->isVisible()) return;
    stopActionByTag(TAG_DIAPER_HINT);
    // Tips follow a fixed order: the diaper, then a visible milk stain, then hair, which waits for
    // the diaper task. A diaper soiled again later brings no tip, because its task stays done.
    if (!diaperIsClean && !taskDone[TaskDiaper]) return showDiaperTip();
    if (milkStain && milkStain->isVisible() && !taskDone[TaskTowel]) return showTowelTip();
    if (taskDone[TaskDiaper] && !taskDone[TaskHair]) return showHairTip();
    // Collects the tasks that may be done in any order: with teeth done the list is puff and milk,
    // count is 2 and the draw is 0 or 1. A count of 0 returns first, as there is nothing to draw
    // from.
    int open[3], count = 0;
    for (int t : {TaskTeeth, TaskPuff, TaskMilk})
        if (!taskDone[t]) open[count++] = t;
    if (count == 0) return;
    switch (open[QDUtils::randomInt(count)]) {
        case TaskTeeth:
            return showToothTip();
        case TaskPuff:
            return showPuffTip();
        default:
            return showMilkTip();
    }
}

void P001::startHintClocks(float firstHint) {
    schedule([this](float dt) { showTip(dt); }, HINT_INTERVAL, eng::REPEAT_FOREVER, firstHint, kShowTipKey);
    schedule([this](float dt) { playStandbySound(dt); }, IDLE_VOICE_INTERVAL, eng::REPEAT_FOREVER,
             IDLE_VOICE_INTERVAL, kStandbyKey);
}

namespace {
void pulse(QDSprite* s, QDSprite* shadow) {
    if (s) XJUtils::playScalingUpAndDownQEffect(s, 2, shadow);
}

// A hint voice at most once per gap, never over the idle line or in the audit build.
void hintVoice(int64_t& last, const char* key) {
    const int64_t now = QDUtils::millisecond();
    // The caller owns last, so milk and towel have separate gaps. A wait of exactly
    // HINT_VOICE_GAP_MS is still too short. The time is stored before the checks below, so a voice
    // held back by the idle line also uses up its gap.
    if (now - last <= P001::HINT_VOICE_GAP_MS) return;
    last = now;
    if (!IS_CHINA_AUDIT && !Common::sound.isPlaying(P001::kIdleVoice)) Common::sound.play(key);
}
}  // namespace

void P001::showToothTip() {
    pulse(layoutSprite("toothbrush"), layoutSprite("toothbrush_shadow"));
}

void P001::showPuffTip() {
    pulse(layoutSprite("puff"), nullptr);
}

void P001::showMilkTip() {
    pulse(layoutSprite("bottle"), nullptr);
    hintVoice(lastMilkVoice, "P001:1009");
}

void P001::showTowelTip() {
    pulse(layoutSprite("towel"), nullptr);
    hintVoice(lastTowelVoice, "P001:1010");
}

void P001::showHairTip() {
    QDSprite* drawer = layoutSprite("up_cabinet");
    if (!drawer) return;
    // An open drawer sits DRAWER_TRAVEL below its saved place. Within 20 of that it counts as open
    // and the comb pulses; otherwise the finger points 65 below the drawer's position to have it
    // opened.
    const eng::Vec2 open = drawer->getSavedPosition() - eng::Vec2(0, DRAWER_TRAVEL);
    if (drawer->getPosition().distance(open) <= 20)
        return pulse(layoutSprite("comb"), layoutSprite("comb_shadow"));
    const eng::Vec2 w = drawer->getPositionWorld();
    XJUtils::setFingerTouchTip(true, eng::Vec2(w.x, w.y - 65), -15, 1, 3);
}

void P001::showDiaperTip() {
    QDSprite* drawer = layoutSprite("down_cabinet");
    float wait = 0.1f;
    // A shut drawer is opened for the player, and the finger waits 0.3 seconds, the length of the
    // slide in cabinetClicked. Positions are read inside the callback, so they are the ones after
    // that wait and not before the slide.
    if (drawer && drawer->getPosition().distance(drawer->getSavedPosition()) <= 10) {
        cabinetClicked(drawer, drawer->getSavedPosition() - eng::Vec2(0, DRAWER_TRAVEL));
        wait = 0.3f;
    }
    runAction(tagged(eng::Sequence::create(eng::DelayTime::create(wait), eng::CallFunc::create([this] {
                                               if (!diaper || !baby) return;
                                               XJUtils::setFingerDragTip(
                                                   true, QDBase::convertToQDBase(diaper)->getPositionWorld(),
                                                   baby->getBoneWorldPosition("dress04"), 1, 3);
                                           }),
                                           nullptr),
                     TAG_DIAPER_HINT));
}

// Stops the tip clock and a diaper finger still waiting to appear, then hides the fingers;
// keepFingerDragTip spares only the drag finger. The clock stays off until startHintClocks sets it
// again.
void P001::cancelTip() {
    unschedule(kShowTipKey);
    stopActionByTag(TAG_DIAPER_HINT);
    if (!keepFingerDragTip) XJUtils::setFingerDragTip(false, eng::Vec2(), eng::Vec2(), 1, 0);
    XJUtils::setFingerTouchTip(false, eng::Vec2(), 0, 1, 0);
}

// Gives way to the listed voices: if one is playing, this turn is skipped and the next comes an
// interval later.
void P001::playStandbySound(float) {
    for (const char* key : {"P001:1009", "P001:1010", "P001:1012", "Common:praise"})
        if (Common::sound.isPlaying(key)) return;
    if (!IS_CHINA_AUDIT) Common::sound.play(kIdleVoice);
}

void P001::stopStandbySound() {
    Common::sound.stop(kIdleVoice);
    unschedule(kStandbyKey);
}

void P001::addTouchEventListener() {
    if (touchWatcher) return;
    // The first callback silences tips and idle voice, the second starts both clocks again. The
    // tip then waits HINT_AFTER_TOUCH and the voice its full interval.
    touchWatcher = addSceneTouchWatcher(
        [this](eng::Node*, QDTouchEvent*) {
            cancelTip();
            stopStandbySound();
            return true;
        },
        [this](eng::Node*, QDTouchEvent*) { startHintClocks(HINT_AFTER_TOUCH); });
}

// ---- the drawers ----

void P001::initCabinet() {
    // The upper drawer holds the comb, the lower one the diaper; only the handle strip answers.
    struct Drawer {
        const char* name;
        const char* tool;
        int priority;
    };
    for (const Drawer& d : {Drawer{"up_cabinet", "comb", -2}, Drawer{"down_cabinet", "diaper", -1}}) {
        QDSprite* drawer = layoutSprite(d.name);
        if (!drawer) continue;
        // Records the shut position, which the open and shut tests measure from, so it must come
        // before the drawer first moves.
        drawer->saveCurrentPosition();
        drawer->noClickMoveEffect();
        drawer->setClickAble(true);
        drawer->setTouchPriority(d.priority);
        drawer->setCustomizeTouchRect(eng::Rect(0, 0, drawer->getContentSize().width, DRAWER_HANDLE), true);
        // Copied out because the click handler outlives the loop variable; the pointer leads to a
        // string literal, which stays valid.
        const char* tool = d.tool;
        drawer->setOnClick([this, drawer, tool](eng::Node*, QDTouchEvent*) {
            // Not while its tool is dragged (the tool holds its drag copy).
            QDSprite* t = layoutSprite(tool);
            if (t && t->getUserRef()) return;
            // Locked until the last step of the slide in cabinetClicked unlocks it, so a tap
            // cannot turn the drawer round midway.
            drawer->setEnabled(false, true);
            cabinetClicked(drawer, drawer->getSavedPosition() - eng::Vec2(0, DRAWER_TRAVEL));
        });
    }
}

// ---- the dialog ----

void P001::cabinetClicked(QDSprite* drawer, const eng::Vec2& target) {
    if (!drawer) return;
    eng::Vec2 to = drawer->getSavedPosition();
    // Toggles by distance and keeps no open flag. Take a saved y of 500 and a target of 300: shut,
    // the drawer is 200 away and slides to 300; open, it is 0 away and returns to 500. Stopped at
    // 400 it is still 100 away, so it opens.
    if (target.distance(drawer->getPosition()) > 20) {
        to = target;
        Common::sound.play("P001:1004");
    } else {
        Common::sound.play("P001:1005");
    }
    // Drops an older slide together with its unlocking step; the new sequence brings its own, so
    // the drawer still ends unlocked.
    drawer->stopAllActions();
    drawer->runAction(
        eng::Sequence::create(eng::MoveTo::create(0.3f, to),
                              eng::CallFunc::create([drawer] { drawer->setEnabled(true, true); }), nullptr));
}

void P001::cancelDiaperArrowTip() {
    if (!diaperLayer) return;
    diaperLayer->stopAllActions();
    static const _ArrowDirection kDirections[4] = {ArrowRight, ArrowLeft, ArrowRight, ArrowLeft};
    for (int k = 0; k < 4; ++k)
        if (diaperCloseTabs[k])
            XJUtils::setArrowTip(false, kDirections[k], tipPosition(diaperCloseTabs[k]), 1);
}

// Can be reached in the middle of a pour or scoop, so it resets the tools and the flag before
// closing the panel. For the scoop and the cup, actions stop first: a move still running would
// overwrite the restored state.
void P001::closeDialog() {
    Common::sound.play("Common:close");
    cancelDiaperArrowTip();
    if (QDSkeletonAnimation* scoop = sceneJson ? sceneJson->getSubSkeleton("scoop_skeleton") : nullptr) {
        scoop->stopAllActions();
        // A back key mid-scoop leaves it behind the jar's front: back to its own place.
        if (scoopParent && scoop->getParent() != scoopParent) {
            // Holds the scoop across the move, since leaving its parent could drop the last
            // reference and delete it. addChild takes a reference of its own, after which this one
            // is given back.
            scoop->retain();
            scoop->removeFromParentAndCleanup(false);
            scoopParent->addChild(scoop, scoopZ);
            scoop->release();
        }
        scoop->setLocalZOrder(scoopZ);
        scoop->setEnabled(true, true);
        scoop->setRotation(scoop->getSavedRotation());
        scoop->setPosition(scoop->getSavedPosition());
        // Comes after setPosition, because the arrow's point is worked out from the scoop's saved
        // place: an x of 300 gives 240.
        XJUtils::setArrowTip(false, ArrowRight, eng::Vec2(scoop->getPositionX() - 60, scoop->getPositionY()),
                             1);
    }
    if (QDSkeletonAnimation* cup = sceneJson ? sceneJson->getSubSkeleton("cup_skeleton") : nullptr) {
        cup->stopAllActions();
        // A pour cancels its touch, so no release re-enabled the cup: a later panel needs it.
        cup->setEnabled(true, true);
        XJUtils::setFingerDragTip(false, eng::Vec2(), eng::Vec2(), 1, 0);
    }
    // A back key mid-pour or mid-scoop leaves the close buttons working.
    canCloseDialog = true;
    for (const char* tool : {"diaper", "toothbrush"})
        if (QDSprite* s = layoutSprite(tool)) s->setVisible(true);
    if (productionDialog) productionDialog->close(-1);
    // The scene is enabled again 0.6 seconds after closing begins, not at once, so a late tap on
    // the panel does not land on the tools behind it.
    runAction(eng::Sequence::create(eng::DelayTime::create(0.6f), eng::CallFunc::create([this] {
                                        if (sceneJson) sceneJson->setEnabled(true, true);
                                    }),
                                    nullptr));
    // showTip returns early while the dialog is visible, so restarting the clocks here brings no
    // tip over a panel that is still closing.
    startHintClocks(HINT_AFTER_TOUCH);
}

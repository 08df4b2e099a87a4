// P005: the health check-up: set-up, the opening with the mother's hands, the check list and its pop-up,
// the baby's idle and happy animations, the curtain, hints and the mother's line, the whole-scene touch
// watcher and the input lock while a result is shown.
#include "activities/p005_health/P005.h"

#include "activities/base/PBaseNodes.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/config/MessageTemplate.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/PLoader.h"
#include "shell/talk/TalkDialogLayer.h"

using pbase::worldOf;

namespace {
constexpr const char* kLayout = "game/json/p005_health.json";
constexpr const char* kMotherJson = "game/skeleton/princess/princess.json";
constexpr const char* kMotherAtlas = "game/skeleton/princess/princess.atlas";
constexpr int kCheckListZ = 8001;
constexpr int kHandZ = 8010;

// A static object, built at program start, that ties the activity's id to its factory and its
// preloading function.
PLoader s_loader(P005Health, &P005::createSceneNode, &P005::asyncLoadSceneResource);

// The value of each entry's label and its unit's message key (entries 0 to 3 carry a reading).
struct EntryLabel {
    const char* value;
    const char* unit;
};
// The index is the entry's number: entry 0 fills value_label_01 with 97.5 followed by the text
// found under p005:f. A key with no message leaves the bare number.
const EntryLabel kLabels[4] = {
    {"97.5", "p005:f"}, {"60.2", "p005:cm"}, {"15.3", "p005:cm"}, {"5.4", "p005:kg"}};

// The spot bones in the order the spots are drawn from.
const int kSpotBones[12] = {1, 26, 27, 30, 3, 24, 5, 17, 19, 4, 23, 2};
}  // namespace

eng::Node* P005::createSceneNode(void* userData) {
    return createPBaseSceneNode<P005>(userData);
}

// Both loads are started without callbacks, so nothing here is told when they finish.
void P005::asyncLoadSceneResource() {
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
    QDSkeletonDataCache::getInstance()->addSkeletonDataAsync(kMotherJson, kMotherAtlas, nullptr, nullptr);
}

// Gives back the references this scene holds itself: one for each spot in the list, and the one
// initCheckList takes on checkBg.
P005::~P005() {
    for (QDSprite* s : pustules) s->release();
    pustules.clear();
    if (checkBg) checkBg->release();
}

// initScene comes first, since the later steps look their nodes up in the layout it loads. The
// mask starts at opacity 0 but stays visible to the engine until the opening hides it.
bool P005::init() {
    if (!PBase::init()) return false;
    initScene();
    initBaby();
    initCheckList();
    initHealthTools();
    addTouchEventListener();
    if (cameraButton) cameraButton->setVisible(false);
    if (maskLayer) maskLayer->setOpacity(0);
    return true;
}

// Goes through world space, so the layout's own scale and offset are taken into account. Without a
// layout the point comes back unchanged.
eng::Vec2 P005::layoutToScene(const eng::Vec2& design) const {
    if (!sceneJson) return design;
    return convertToNodeSpace(sceneJson->convertToWorldSpace(design));
}

void P005::initScene() {
    initSceneJson(kLayout);
    if (eng::Node* sky = layoutNode("skybg"))
        for (eng::Node* cloud : sky->getChildren()) playCloudMove(cloud);
    curtain = layoutSkeleton("curtain_skeleton");
    if (QDLayer* rect = sceneJson ? sceneJson->getSubLayer("curtain_touch_rect") : nullptr) {
        rect->setClickAble(true);
        rect->setOnClick([this](eng::Node*, QDTouchEvent*) {
            // The user tag holds the curtain's state as a float, hence the cast. An open curtain
            // passes true, which lowers it; any other state passes false, which raises it.
            if (curtain && QDUtils::canClick("click_curtain", 1000))
                setCurtainIsOpen(int(curtain->getUserTag()) == CURTAIN_OPEN);
        });
    }
    maskLayer = sceneJson ? sceneJson->getSubLayer("masklayer") : nullptr;
    // Being clickable, the mask can take touches while it is shown, which disableGameEnable uses
    // as the input lock.
    if (maskLayer) {
        maskLayer->setClickAble(true);
        maskLayer->noClickMoveEffect();
    }
}

void P005::initBaby() {
    baby = layoutSkeleton("baby_skeleton");
    if (baby)
        if (eng::Texture2D* t = eng::Director::getInstance()->getTextureCache()->addImage(
                "game/p001_wash/diaper/diaperOn_Clean.png"))
            baby->setSlotTexture("dress04", t, false);
    snot = QDSprite::create("game/p005_health/snot/snot.png", true);
    if (snot) {
        addChild(snot, kHandZ);
        if (baby) baby->bindNodeToBone(snot, "nose", eng::Vec2(0, 0), false, 0, false, 1);
        // With the anchor at the top middle, the scaling pulls the lower end up and leaves the top
        // at the nose. A sprite 50 high shrinks to 30 in one second and grows back in the next.
        snot->setAnchorPoint(eng::Vec2(0.5f, 1.0f));
        snot->runAction(eng::RepeatForever::create(
            eng::Sequence::create(eng::ScaleTo::create(1, 1, 0.6f), eng::ScaleTo::create(1, 1, 1), nullptr)));
    }
    if (baby) {
        std::vector<std::string> files = {"game/p005_health/jar/pustule.png"};
        std::vector<std::string> bones;
        for (int n : kSpotBones) {
            char name[16];
            // The number is padded to two digits to match the bone names: 1 gives point01 and 26
            // gives point26.
            snprintf(name, sizeof name, "point%02i", n);
            bones.push_back(name);
        }
        // Each comes with a reference of the list's.
        pustules =
            XJUtils::bindSpriteToSkeleton(baby, files, bones, 3 + QDUtils::randomInt(4), eng::Vec2(0, 0));
    }
    handLayer = layoutNode("hand_layer");
    if (handLayer) {
        XJUtils::reorderNodeToOtherParent(handLayer, this, true, -1);
        handLayer->setLocalZOrder(kHandZ);
        // The resting position is saved after the change of parent and before the shift down by a
        // screen height. handEnterWithBaby brings the hands back to it, so saving after the shift
        // would leave them off screen. With y at 400 and a height of 640 they wait at -240.
        if (QDBase* b = QDBase::convertToQDBase(handLayer)) b->saveCurrentProperties();
        handLayer->setPosition(handLayer->getPosition() + eng::Vec2(0, -visibleSize.height));
    }
}

void P005::initCheckList() {
    checkListButton = layoutSprite("checklist");
    if (checkListButton) {
        // The content size ignores the node's scale, so it is multiplied in. The button's centre
        // is put 15 from the right edge and 15 above the strip kept for ads. With an origin of 0,
        // a width of 960 and a button 100 wide, x is 960 - 15 - 50 = 895.
        const eng::Size size = checkListButton->getContentSize() * checkListButton->getScale();
        const eng::Size ads = Common::getAdsSize();
        eng::Vec2 place(visibleOrigin.x + visibleSize.width - 15 - size.width / 2,
                        visibleOrigin.y + ads.height + size.height / 2 + 15);
        if (checkListButton->getParent()) place = checkListButton->getParent()->convertToNodeSpace(place);
        checkListButton->setPosition(place);
        checkListButton->setClickAble(true);
        checkListButton->setOnClick([this](eng::Node*, QDTouchEvent*) {
            if (QDUtils::canClick("click_check", 2000)) showCheckList(-1, 0);
        });
    }
    if (QDSprite* close = layoutSprite("check_close")) {
        close->setClickAble(true);
        close->setOnClick([this](eng::Node*, QDTouchEvent*) {
            if (checkListDialog) checkListDialog->close(-1);
            // The button is revealed only if it is still hidden; otherwise closing ends here. It
            // bounces for 1.5 s and takes touches only once it has settled at scale 1.
            if (!checkListButton || checkListButton->isVisible()) return;
            QDSprite* button = checkListButton;
            button->runAction(eng::Sequence::create(
                eng::Show::create(), eng::ScaleTo::create(0.5f, 1.2f), eng::ScaleTo::create(0.5f, 0.8f),
                eng::ScaleTo::create(0.5f, 1.0f),
                eng::CallFunc::create([button] { button->setEnabled(true, true); }), nullptr));
        });
    }
    // Each entry adds exactly one node to checkTicks, so that the index in the list is the entry's
    // number. Entries from 4 on get an empty label.
    for (int k = 0; k < ENTRY_COUNT; ++k) {
        char name[32];
        snprintf(name, sizeof name, "value_label_%02i", k + 1);
        eng::Label* label = sceneJson ? sceneJson->getSubLabel(name) : nullptr;
        if (label) {
            std::string text;
            if (k < 4) {
                const MessageTemplate* unit = MessageTemplate::Tem(kLabels[k].unit);
                text = std::string(kLabels[k].value) + (unit ? unit->text : std::string());
            }
            label->setString(text);
        }
        snprintf(name, sizeof name, "finish_%02i", k + 1);
        eng::Node* tick = layoutNode(name);
        // Without a picture of its own, the entry uses its label as the tick, so the label stays
        // hidden until the entry is done. Failing that too, an empty node holds the place and
        // keeps the later indexes right.
        if (!tick) tick = label;
        if (!tick) {
            QD_LOG("P005: the check list has no tick %i", k + 1);
            tick = eng::Node::create();
            addChild(tick);
        }
        // Tag and opacity record different things: tag 1 means the entry is done, opacity that its
        // tick has been shown. An entry can thus be done while its tick waits for the list to
        // open.
        tick->setTag(0);
        tick->setOpacity(0);
        checkTicks.push_back(tick);
    }
    checkListCarrier = eng::Node::create();
    addChild(checkListCarrier);
    checkBg = layoutNode("checkbg");
    if (!checkBg) return;
    // This reference keeps the panel alive while it is handed to the dialog, and up to the
    // destructor.
    checkBg->retain();
    checkListDialog = dialogFromLayoutNode(checkBg, kCheckListZ);
    if (!checkListDialog) return;
    checkBg->setPosition(eng::Vec2(winSize.width / 2, winSize.height / 2));
    checkListDialog->setClickOutsideClose(true);
    checkListDialog->setOnDialogShown([this](YKModalDialog*) {
        for (eng::Node* t : checkTicks) {
            // Picks the entries done since the list was last open: tag 1 and still nearly
            // transparent. The fade of 0 s makes the tick opaque at once, so the next opening
            // passes over it and neither bounce nor sound repeats.
            if (t->getTag() == 0 || t->getOpacity() >= 10) continue;
            t->runAction(eng::Sequence::create(eng::FadeTo::create(0, 255), eng::ScaleTo::create(0.3f, 1.2f),
                                               eng::ScaleTo::create(0.3f, 1.0f), nullptr));
            Common::sound.play("Common:finishone");
        }
    });
    checkListDialog->setOnDialogClose([this](YKModalDialog*) {
        Common::sound.play("Common:close");
        // Only the first closing goes on from here. It starts the hint and speech timers, raises
        // the curtain and sets off the baby's idle loop; later closings just play the sound.
        if (!firstCheckList) return;
        // The first hint comes after 2 s and the others at HINT_INTERVAL, while the mother waits a
        // full interval before her first line.
        schedule([this](float dt) { showTip(dt); }, HINT_INTERVAL, eng::REPEAT_FOREVER, 2, kShowTipKey);
        schedule([this](float dt) { motherSayTip(dt); }, MOTHER_INTERVAL, eng::REPEAT_FOREVER,
                 MOTHER_INTERVAL, kMotherSayKey);
        setCurtainIsOpen(false);
        firstCheckList = false;
        QDLayer* rect = sceneJson ? sceneJson->getSubLayer("curtain_touch_rect") : nullptr;
        if (!rect) return babyAnimation();
        // The curtain's touch area has been off since handEnterWithBaby. It comes back when the
        // opening animation is over, so a tap cannot lower the curtain half way. Without that
        // area, the idle loop starts straight away.
        rect->runAction(eng::Sequence::create(eng::DelayTime::create(animationDuration(curtain, "aniOpen")),
                                              eng::CallFunc::create([this, rect] {
                                                  rect->setEnabled(true, true);
                                                  babyAnimation();
                                              }),
                                              nullptr));
    });
}

void P005::initHealthTools() {
    initTape();
    initSteelYard();
    initStethoscope();
    initBlood();
    initHandkerchief();
    initInjection();
    initThermometer();
    initCotton();
}

void P005::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    auto done = [this] {
        handEnterWithBaby(0);
        showGameAds();
        showCameraButton();
    };
    // A false result means that no talk was put up to call done later, so the opening starts at
    // once.
    if (!TalkDialogLayer::showAboveSceneJson(sceneJson, P005Health, done)) done();
}

void P005::onExit() {
    PBase::onExit();
    Common::sound.stopAll();
}

// ---- the opening ----

void P005::handEnterWithBaby(float delay) {
    // Switched off before the check on the hands, and kept off until the first check list has been
    // closed and the curtain is up.
    if (QDLayer* rect = sceneJson ? sceneJson->getSubLayer("curtain_touch_rect") : nullptr)
        rect->setEnabled(false, true);
    QDBase* hand = QDBase::convertToQDBase(handLayer);
    if (!handLayer || !hand) return;
    // With a delay of 0, the hands arrive at 1 s, where the baby is put above them and the mask
    // begins to fade. They have faded by 1.5 s, and at 2 s the check list is asked for and the
    // hands are removed.
    handLayer->runAction(eng::Sequence::create(
        eng::DelayTime::create(delay), eng::MoveTo::create(1, hand->getSavedPosition()),
        eng::CallFunc::create([this] {
            Common::sound.play("Common:Propfly");
            if (baby && handLayer->getParent()) {
                XJUtils::reorderNodeToOtherParent(baby, handLayer->getParent(), true,
                                                  handLayer->getLocalZOrder() + 1);
            }
            if (maskLayer) {
                maskLayer->stopAllActions();
                maskLayer->runAction(eng::FadeOut::create(0.5f));
            }
        }),
        eng::FadeOut::create(0.5f), eng::CallFunc::create([this] {
            eng::Node* view = layoutNode("steelyardview");
            // The baby goes back among the layout's nodes, just above the steelyard's view. The
            // snot has to follow her, as its parent and order are read from her new ones.
            if (baby && view && view->getParent())
                XJUtils::reorderNodeToOtherParent(baby, view->getParent(), true, view->getLocalZOrder() + 1);
            if (snot && baby && baby->getParent())
                XJUtils::reorderNodeToOtherParent(snot, baby->getParent(), true, baby->getLocalZOrder() + 1);
        }),
        eng::DelayTime::create(0.5f), eng::CallFunc::create([this] {
            // Fading out leaves the mask at opacity 0 but still visible to the engine, so it is
            // hidden as well.
            if (maskLayer) maskLayer->setVisible(false);
            showCheckList(-1, 0);
            handLayer = nullptr;  // it goes now
        }),
        eng::RemoveSelf::create(), nullptr));
}

// ---- the baby ----

void P005::babyAnimation() {
    if (!baby) return;
    // One idle loop at a time: a second one would break into the crying and the happy animations.
    baby->stopActionByTag(TAG_BABY_LOOP);
    // The delay comes first, so she idles for 10 s before the first happy animation and 10 s pass
    // between one start and the next.
    eng::Action* loop = eng::RepeatForever::create(
        eng::Sequence::create(eng::DelayTime::create(10), eng::CallFunc::create([this] {
                                  const bool first = QDUtils::randomInt(2) == 0;
                                  const char* name = first ? "aniBabyhappy01" : "aniBabyhappy02";
                                  baby->playAnimation(name, false, 0);
                                  // Idling is queued behind the happy animation, which makes
                                  // aniIdlebaby the playing name again, the one successTobabyAni
                                  // looks for.
                                  baby->addAnimation("aniIdlebaby", true, 0, animationDuration(baby, name));
                                  Common::sound.play(first ? "Common:smile" : "Common:usually");
                              }),
                              nullptr));
    loop->setTag(TAG_BABY_LOOP);
    baby->runAction(loop);
}

void P005::successTobabyAni() {
    // A success is answered only while she idles, so it does not cut off a happy or crying
    // animation that is still playing.
    if (!baby || baby->getPlayingAnimationName(0) != "aniIdlebaby") return;
    baby->stopActionByTag(TAG_BABY_LOOP);
    const float d = animationDuration(baby, "aniBabyhappy01");
    baby->playAnimation("aniBabyhappy01", false, 0);
    Common::sound.play("Common:smile");
    baby->addAnimation("aniIdlebaby", true, 0, d);
    // Tagged as the loop it starts, so that whatever stops the loop stops this call too.
    eng::Action* later = eng::Sequence::create(eng::DelayTime::create(std::max(d, MIN_BABY_STEP)),
                                               eng::CallFunc::create([this] { babyAnimation(); }), nullptr);
    later->setTag(TAG_BABY_LOOP);
    baby->runAction(later);
}

// ---- the curtain ----

void P005::setCurtainIsOpen(bool down) {
    if (!curtain) return;
    curtain->playAnimation(down ? "aniDown" : "aniOpen", false, 0);
    curtain->setUserTag(float(down ? CURTAIN_DOWN : CURTAIN_OPEN));
    Common::sound.play("Common:curtain");
}

// ---- the check list ----

void P005::tick(int entry) {
    if (eng::Node* t = getTick(entry)) t->setTag(1);
}

bool P005::isTicked(int entry) const {
    eng::Node* t = getTick(entry);
    return t && t->getTag() == 1;
}

// An entry of -1 opens the list for no entry in particular. For a given entry, a tick at full
// opacity has already been shown, so repeating that check does not bring the list up again.
void P005::showCheckList(int entry, float delay) {
    if (eng::Node* t = entry >= 0 ? getTick(entry) : nullptr)
        if (t->getOpacity() == 255) return;
    // Called for its effect, not its result: it brings up the next button once the last entry is
    // done, even if there is no dialog to show.
    checkIsAllFinish();
    if (!checkListDialog || !checkListCarrier) return;
    // The pop-up runs on a carrier of its own: the dialog's actions hold the hide of a close under way.
    checkListCarrier->stopAllActions();
    checkListCarrier->runAction(eng::Sequence::create(
        eng::DelayTime::create(delay), eng::CallFunc::create([this] { popCheckList(); }), nullptr));
}

void P005::popCheckList() {
    // A close under way hides the dialog 0.6 s after it began: the show waits for it.
    if (checkListDialog->isVisible() && checkListDialog->isClosing()) {
        // Tries again every 0.1 s, so a close that has just begun takes about six rounds.
        checkListCarrier->runAction(eng::Sequence::create(
            eng::DelayTime::create(0.1f), eng::CallFunc::create([this] { popCheckList(); }), nullptr));
        return;
    }
    Common::sound.play("Common:popup");
    checkListDialog->show(2);
    // The list closes by itself after 5 s unless another call to showCheckList clears the carrier
    // first.
    checkListCarrier->runAction(eng::Sequence::create(
        eng::DelayTime::create(5), eng::CallFunc::create([this] { checkListDialog->close(-1); }), nullptr));
}

bool P005::checkIsAllFinish() {
    // A next button already on screen ends the check here, so the button and the closing line are
    // not set off again on later calls, such as those from showTip.
    if (nextButton && nextButton->isVisible()) return true;
    for (eng::Node* t : checkTicks)
        if (t->getTag() == 0) return false;
    setNextButton(true, [] {});
    if (!IS_CHINA_AUDIT) Common::sound.play("P005:5010");
    return true;
}

// ---- hints and the mother's line ----

void P005::showTip(float) {
    // Both checks protect the draw below. At least one entry is still open, so the loop comes to
    // an end, and the list is long enough for each index drawn.
    if (checkIsAllFinish() || checkTicks.size() < size_t(ENTRY_COUNT)) return;
    int entry = 0;
    do {
        entry = QDUtils::randomInt(ENTRY_COUNT);
    } while (checkTicks[entry]->getTag() == 1);
    // The table is one shorter than the list because the last entry, the injection, has no place
    // in tools and its arrow is animated instead. Entries 1 and 2 share the tape, so either one
    // points at the same tool.
    static const Tool kEntryTool[ENTRY_COUNT - 1] = {Thermometer, Tape,        Tape,         Scale,
                                                     Cuff,        Stethoscope, Handkerchief, Cotton};
    static const char* const kShadows[ENTRY_COUNT] = {
        "thermometer_shadow",  "tape_shadow",   "tape_shadow",
        "steelyard_shadow",    "blood_shadow",  "stethoscope_shadow",
        "handkerchief_shadow", "cotton_shadow", "injection_touch_layer_shadow"};
    QDSprite* tool =
        entry < ENTRY_COUNT - 1 ? tools[kEntryTool[entry]] : layoutSprite("injection_touch_arrow");
    if (tool) XJUtils::playScalingUpAndDownQEffect(tool, 2, layoutSprite(kShadows[entry]));
}

// Stops further hints and hides the finger and arrow tips. A tool already swelling from showTip is
// not stopped here.
void P005::cancelTip() {
    unschedule(kShowTipKey);
    XJUtils::setFingerDragTip(false, eng::Vec2(), eng::Vec2(), 1, 0);
    XJUtils::setFingerTouchTip(false, eng::Vec2(), 0, 1, 0);
    XJUtils::setArrowTip(false, _ArrowDirection(0), eng::Vec2(), 1);
}

void P005::motherSayTip(float) {
    if (!IS_CHINA_AUDIT) Common::sound.play("P005:5009");
}

void P005::stopMotherSayTip() {
    unschedule(kMotherSayKey);
}

// Both timers start again with a full interval of waiting, so the first hint after a touch comes
// later than the 2 s used after the first closing.
void P005::restartClocks() {
    schedule([this](float dt) { showTip(dt); }, HINT_INTERVAL, eng::REPEAT_FOREVER, HINT_INTERVAL,
             kShowTipKey);
    schedule([this](float dt) { motherSayTip(dt); }, MOTHER_INTERVAL, eng::REPEAT_FOREVER, MOTHER_INTERVAL,
             kMotherSayKey);
}

void P005::addTouchEventListener() {
    if (touchWatcher) return;
    touchWatcher = addSceneTouchWatcher(
        [this](eng::Node*, QDTouchEvent* e) {
            if (!e || !e->touch) return false;
            // The list is built anew for each touch, so it holds the current pointers. Entries
            // that are null or do not convert to a QDBase are skipped.
            eng::Node* watched[] = {cameraButton,
                                    checkListButton,
                                    layoutNode("check_close"),
                                    layoutNode("curtain_touch_rect"),
                                    tools[Tape],
                                    tools[Cotton],
                                    tools[Thermometer],
                                    tools[Scale],
                                    tools[Stethoscope],
                                    tools[Cuff],
                                    tools[Handkerchief],
                                    injectionTouchLayer};
            for (eng::Node* n : watched) {
                QDBase* b = QDBase::convertToQDBase(n);
                if (!b || !b->containsTouchLocation(e->touch)) continue;
                // Before the first closing the timers have not been started, so the touch is
                // turned down here and restartClocks is not set off too early.
                if (firstCheckList) return false;
                cancelTip();
                stopMotherSayTip();
                return true;
            }
            return false;
        },
        [this](eng::Node*, QDTouchEvent*) { restartClocks(); });
}

// ---- the input lock ----

void P005::disableGameEnable(float delay, float duration) {
    // The list and its button are locked at once, the rest only when the mask appears. With a
    // delay of 0.5 and a duration of 2, the mask is up from 0.5 s to 2.5 s and the list is usable
    // again at 2.5 s.
    if (checkListDialog) checkListDialog->setEnabled(false, false);
    if (checkListButton) checkListButton->setEnabled(false, true);
    if (!maskLayer) return;
    // A second call drops the first one's sequence together with its unlocking, so the lock lasts
    // as long as the latest call says.
    maskLayer->stopAllActions();
    maskLayer->runAction(eng::Sequence::create(eng::DelayTime::create(delay), eng::Show::create(),
                                               eng::DelayTime::create(duration), eng::Hide::create(),
                                               eng::CallFunc::create([this] {
                                                   if (checkListDialog)
                                                       checkListDialog->setEnabled(true, false);
                                                   if (checkListButton)
                                                       checkListButton->setEnabled(true, true);
                                               }),
                                               nullptr));
}

// The injection works through its own touch layer and is not among the tools, so switching all of
// these off leaves it usable. Passing false turns the tools back on.
void P005::setJustInjectionEnable(bool onlyInjection) {
    for (QDSprite* t : tools)
        if (t) t->setEnabled(!onlyInjection, true);
}

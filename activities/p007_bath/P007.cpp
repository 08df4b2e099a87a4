// P007: set-up, the taps and the water model, the thermometer and its bars, the mother's hand with the
// baby, laying her in, and the hints that guide every stage.
#include "activities/p007_bath/P007.h"

#include <algorithm>
#include <cmath>

#include "activities/p007_bath/P007Helpers.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/director/Director.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/ProgressBar.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/TextureCache.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/layout/QDLayerJsonPreload.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/skeleton/QDSkeletonDataCache.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "shell/scene/PLoader.h"
#include "shell/talk/TalkDialogLayer.h"
#include "skeleton/Animation.h"

using namespace p007;

namespace {
constexpr const char* kLayout = "game/json/p007_bath.json";
constexpr const char* kMotherJson = "game/skeleton/princess/princess.json";
constexpr const char* kMotherAtlas = "game/skeleton/princess/princess.atlas";
// The hand leaves this far to the left.
constexpr float HAND_TRAVEL = 480;

// Constructed when the program loads, which hands PLoader the functions that create the scene and
// preload its resources.
PLoader s_loader(P007Bath, &P007::createSceneNode, &P007::asyncLoadSceneResource);
}  // namespace

// ---- the water model ----

void BathWater::run(int tap, float dt) {
    // Adds the share of the tub that flows in during dt; 1 is the cold tap, 2 the hot one, and 0
    // means both are closed. With a fill time of 10 seconds, 5 seconds of cold water add 0.5. The
    // amounts are not capped here, so a tap left running on a full tub still shifts the mixture.
    if (fillTime <= 0 || (tap != 1 && tap != 2)) return;
    (tap == 1 ? coldAmount : hotAmount) += dt / fillTime;
    const float s = sum();
    // The average of both temperatures, weighted by amount: 0.6 cold and 0.4 hot give 0.6 * COLD +
    // 0.4 * HOT. An almost empty tub keeps its old value, which avoids dividing by nearly zero.
    if (s > 0.01f) temperature = (COLD * coldAmount + HOT * hotAmount) / s;
    temperature = std::min(HOT, std::max(COLD, temperature));
}

// ---- set-up ----

eng::Node* P007::createSceneNode(void* userData) {
    return createPBaseSceneNode<P007>(userData);
}

void P007::asyncLoadSceneResource() {
    QDLayerJsonPreload::getInstance()->asyncPreload(kLayout, nullptr, nullptr);
    QDSkeletonDataCache::getInstance()->addSkeletonDataAsync(kMotherJson, kMotherAtlas, nullptr, nullptr);
}

// Ties the model to the picture: openTap plays aniBath1 at half speed, so filling takes twice its
// duration, for example 6 seconds for an animation of 3. Changing that speed means changing this
// factor. A result of 0 switches off both the model and the rising water.
float P007::fillTimeOf(QDSkeletonAnimation* water) {
    skel::Animation* a = water ? water->getAnimation("aniBath1") : nullptr;
    if (!a || !(a->duration > 0)) {
        QD_LOG("P007: the water skeleton has no aniBath1: the taps fill nothing");
        return 0;
    }
    return 2 * a->duration;
}

P007::~P007() {
    // The scene owns one reference to each node in these three lists. Whatever adds a node must
    // hold a reference for it, or this releases one too many.
    for (QDSprite* s : stains) s->release();
    for (eng::Node* f : foams) f->release();
    for (QDSprite* b : beads) b->release();
}

bool P007::init() {
    if (!PBase::init()) return false;
    // The layout must be loaded first, since the later steps look up their nodes in it. initBaby
    // comes before the hand, because the baby's place in the tub is saved there before the hand
    // takes her.
    initScene();
    initBaby();
    initBathSupplies();
    // Both of the hand's positions are derived from this saved one, so it has to be stored before
    // setHandIsVisible first moves the hand.
    if (QDSprite* hand = sprite("hand")) hand->saveCurrentProperties();
    // Puts the hand out of view without a glide. Being the first call, it also binds the stains
    // and beads and hangs the baby on the hand.
    setHandIsVisible(false, false);
    return true;
}

// Null when the layout did not load, so callers test the result before they use it.
QDSprite* P007::sprite(const char* name) const {
    return sceneJson ? sceneJson->getSubSprite(name) : nullptr;
}

QDSkeletonAnimation* P007::skeleton(const char* name) const {
    return sceneJson ? sceneJson->getSubSkeleton(name) : nullptr;
}

eng::Particles* P007::particle(const char* name) const {
    return sceneJson ? dynamic_cast<eng::Particles*>(sceneJson->getSubNode(name)) : nullptr;
}

void P007::initScene() {
    initSceneJson(kLayout);
    if (!sceneJson) return;
    dressLayer = sceneJson->getSubNode("dress_layer");
    setVisibleWithNode(dressLayer, false);
    // Until this is set from the animation the taps add no water.
    water.fillTime = fillTimeOf(skeleton("water_skeleton"));
}

void P007::initBaby() {
    baby = skeleton("baby_skeleton");
    if (!baby) return;
    // The user tag holds the baby's mood: 2 while she cries about the water, 0 otherwise.
    // babyComplains sets it and updateThermometer sets it back.
    baby->setUserTag(0);
    if (eng::Texture2D* t =
            eng::Director::getInstance()->getTextureCache()->addImage("game/p007_bath/briefs.png"))
        baby->setSlotTexture("dress04", t, false);
    baby->setMoveAble(true);
    baby->noClickMoveEffect();
    // Saves position and z-order from the layout, where she sits in the tub; layBabyIn brings her
    // back to exactly these.
    baby->saveCurrentProperties();
    baby->setOnTouchEnded([this](eng::Node*, QDTouchEvent* e) { layBabyIn(e); });
    addBabyRandomIdle(baby);
}

void P007::initBathSupplies() {
    // Looked up before the tools are set up, as the thermometer's placement and the baby's stage
    // are both recognised by this parent.
    bathLayer = sceneJson ? sceneJson->getSubNode("bath_layer") : nullptr;
    initStopcock();
    initThermometer();
    initSoap();
    initShowergel();
    initShower();
    initToy();
}

// ---- the taps ----

void P007::initStopcock() {
    coldTap = sprite("cold_stopcock");
    hotTap = sprite("hot_stopcock");
    for (int tap = 1; tap <= 2; ++tap) {
        QDSprite* s = tap == 1 ? coldTap : hotTap;
        if (!s) continue;
        // The water starts when the touch is accepted and stops when it ends, so a tap runs for as
        // long as it is held.
        s->setOnTouchAble([this, tap](eng::Node*, QDTouchEvent*) {
            openTap(tap);
            return true;
        });
        // Refuses every move, so the tap stays in place under a sliding finger.
        s->setOnWillMoveTo([](eng::Node*, QDTouchEvent*) { return false; });
        s->setOnTouchEnded([this, tap](eng::Node*, QDTouchEvent*) { closeTap(tap); });
        s->setMoveAble(true);
        s->noClickMoveEffect();
    }
}

// Starts sound, stream and particles, and makes this tap the one the model counts. The rising
// water is touched only while the tub is not yet full.
void P007::openTap(int tap) {
    cancelTip();
    Common::sound.play("P007:7016");
    Common::sound.play("P007:7001");
    if (QDSkeletonAnimation* stream = skeleton(tap == 1 ? "cold_water_skeleton" : "hot_water_skeleton")) {
        stream->setVisible(true);
        stream->playAnimation("aniWater1", false, 0);
        // The opening animation plays once and then passes into the looped stream, which runs
        // until closeTap plays the ending.
        stream->addAnimation("aniWater2", true, 0, 0);
    }
    runningTap = tap;
    // The particle names run opposite to the tap numbers: tap 1 uses water_particle_2 and tap 2
    // uses water_particle_1. closeTap must use the same pairing.
    restartParticle(particle(tap == 1 ? "water_particle_2" : "water_particle_1"));
    if (tap == 2) setVisibleWithNode(skeleton("hot_wu_skeleton"), true);
    QDSkeletonAnimation* w = skeleton("water_skeleton");
    if (!w || water.isFull() || water.fillTime <= 0) return;
    // An empty tub starts the rising animation from its beginning; a partly filled one goes on
    // from the level at which closeTap paused it.
    if (water.sum() <= 0.0001f) {
        w->setTimeScale(0.5f);
        w->playAnimation("aniBath1", false, 0);
    } else {
        w->resumeAllAnimation(0.5f);
    }
    // The still water comes when the model counts the tub full (updateThermometer), not on a clock of
    // its own: the model starts later than the taps.
    w->stopAllActions();
}

// Stops the flow and then offers the baby: the hand is asked for after each closing, and
// setHandIsVisible itself refuses until the bath is ready.
void P007::closeTap(int tap) {
    Common::sound.stop("P007:7001");
    Common::sound.stop("P007:7018");
    if (eng::Particles* p = particle(tap == 1 ? "water_particle_2" : "water_particle_1")) p->stopSystem();
    if (QDSkeletonAnimation* stream = skeleton(tap == 1 ? "cold_water_skeleton" : "hot_water_skeleton"))
        stream->playAnimation("aniWater3", false, 0);
    runningTap = 0;
    if (QDSkeletonAnimation* w = skeleton("water_skeleton")) {
        w->stopAllActions();
        // Freezes the water at its present level for the next openTap. In a full tub there is
        // nothing left to hold.
        if (!water.isFull()) w->pauseAllAnimation();
    }
    setHandIsVisible(true, true);
    setVisibleWithNode(skeleton("hot_wu_skeleton"), false);
    showTip(2);
}

// Swaps the rising water animation for the still water sprites. The flag keeps updateThermometer
// from doing it again on every tick.
void P007::tubFull() {
    tubFullShown = true;
    if (QDSkeletonAnimation* w = skeleton("water_skeleton")) {
        w->setTimeScale(1);
        w->setVisible(false);
    }
    for (const char* name : {"water_behind", "water_front", "bath_behind"})
        setVisibleWithNode(sprite(name), true);
}

// ---- the thermometer ----

void P007::initThermometer() {
    thermometer = sprite("thermometer");
    eng::ProgressBar* bars[2] = {};
    const char* names[2] = {"small_progress", "magnify_progress"};
    for (int i = 0; i < 2; ++i) {
        QDSprite* s = sprite(names[i]);
        // A missing sprite leaves its bar null; the code that uses the bars tests for that.
        if (!s || !s->getParent() || !s->getTexture()) continue;
        eng::ProgressBar* bar = eng::ProgressBar::create(eng::Sprite::createWithTexture(s->getTexture()));
        if (!bar) continue;
        bar->setType(eng::ProgressBar::Type::BAR);
        // Together with the change rate below this lets the bar grow in width alone, starting at
        // its left edge.
        bar->setMidpoint(eng::Vec2(0, 1));
        bar->setBarChangeRate(eng::Vec2(1, 0));
        bar->setAnchorPoint(s->getAnchorPoint());
        bar->setPosition(s->getPosition());
        bar->setPercentage(0);
        // The bar takes over the sprite's place, anchor and z-order. It has to be added before the
        // sprite is removed, since the parent and the z-order are read from the sprite.
        s->getParent()->addChild(bar, s->getLocalZOrder());
        s->removeFromParent();
        bars[i] = bar;
    }
    smallProgress = bars[0];
    magnifyProgress = bars[1];
    // The parent is the enlarged view around the bar; it stays hidden until the thermometer is in
    // the water.
    if (magnifyProgress) setVisibleWithNode(magnifyProgress->getParent(), false);
    if (!thermometer) return;
    thermometer->setUserTag(0);
    initTool(
        thermometer, 1, nullptr,
        [this](eng::Node*, QDTouchEvent* e) {
            // Moves the drag copy; the false result keeps the thermometer itself where it is.
            touchMoveWithDragItem(thermometer, e);
            return false;
        },
        nullptr);
    thermometer->setOnTouchEnded([this](eng::Node*, QDTouchEvent* e) {
        QDSprite* copy = dragCopy(thermometer);
        QDSprite* tub = sprite("bathtub");
        QDSprite* mark = sprite("bath_thermometer");
        clickSound();
        // The finger must be over the tub when it lets go. Otherwise the copy goes back and the
        // hint is scheduled again.
        if (!copy || !tub || !mark || !bathLayer || !e || !e->touch ||
            !tub->containsTouchLocation(e->touch)) {
            touchEndedWithDragItem(thermometer);
            showTip(1.5f);
            return;
        }
        // Keeps the thermometer from being picked up a second time while its copy flies to the
        // mark.
        thermometer->setEnabled(false, false);
        eng::Node* parent = copy->getParent();
        const eng::Vec2 to = parent->convertToNodeSpace(worldOf(mark));
        copy->stopAllActions();
        copy->runAction(eng::Sequence::create(
            eng::Spawn::create(eng::MoveTo::create(0.5f, to), eng::ScaleTo::create(0.5f, mark->getScale()),
                               nullptr),
            eng::CallFunc::create([this, mark] {
                eng::Node* bubbles = skeleton("bubble_skeleton");
                // Becoming a child of the bath layer is what isThermometerPlaced tests. It goes
                // just below the bubbles: a bubble z-order of 5 gives 4, and without bubbles it is
                // 0.
                XJUtils::reorderNodeToOtherParent(thermometer, bathLayer, true,
                                                  bubbles ? bubbles->getLocalZOrder() - 1 : 0);
                thermometer->setVisible(true);
                thermometer->setScale(mark->getScale());
                thermometer->setPosition(bathLayer->convertToNodeSpace(worldOf(mark)));
                // The copy removes itself at the end of this sequence, so the link must not stay.
                thermometer->setUserRef(nullptr);
                thermometer->saveCurrentProperties();
                Common::sound.play("P007:7005");
                mark->setVisible(false);
                if (eng::Node* magnifier = magnifyProgress ? magnifyProgress->getParent() : nullptr) {
                    magnifier->setVisible(true);
                    magnifier->setOpacity(0);
                    magnifier->runAction(eng::FadeIn::create(0.3f));
                }
                showTip(1.5f);
                // Starts the bobbing at once if the tub is already full; otherwise
                // updateThermometer starts it when the water is ready.
                makeThermeterWave();
            }),
            eng::DelayTime::create(0.5f), eng::CallFunc::create([this] { setHandIsVisible(true, true); }),
            eng::RemoveSelf::create(), nullptr));
    });
}

// The parent serves as the state, so there is no separate flag to keep in step.
bool P007::isThermometerPlaced() const {
    return thermometer && bathLayer && thermometer->getParent() == bathLayer;
}

void P007::makeThermeterWave() {
    // Full tub and placed thermometer can come in either order, so this is called after both
    // events and on every tick. The tag test makes the repeated calls harmless: a second wave
    // would add its moves to the first.
    if (!water.isFull() || !isThermometerPlaced() || thermometer->getActionByTag(TAG_WAVE)) return;
    thermometer->runAction(tagged(
        eng::RepeatForever::create(eng::Sequence::create(eng::MoveBy::create(1, eng::Vec2(-15, 0)),
                                                         eng::MoveBy::create(1, eng::Vec2(15, 0)), nullptr)),
        TAG_WAVE));
}

void P007::babyComplains(const char* voice) {
    // Called on every tick with bad water, but the tag lets a crying baby through just once, until
    // good water sets it back to 0. A baby still on the hand does not react.
    if (!baby || baby->getUserTag() == 2 || baby->getParent() != bathLayer || !bathLayer) return;
    if (!IS_CHINA_AUDIT) Common::sound.play(voice);
    baby->setUserTag(2);
    playBabyAnimation(baby, "aniBabycry", true, 0);
}

// The timer step that drives the bath: it runs the water model, shows the full tub, and then sorts
// the temperature into too hot, too cold or right, with particles, baby, hints and sounds to
// match.
void P007::updateThermometer(float dt) {
    water.run(runningTap, dt);
    if (water.isFull() && !tubFullShown) tubFull();
    makeThermeterWave();
    eng::Particles* hot = particle("too_hot_particle");
    if (hot) hot->setVisible(true);
    const float t = water.temperature;
    if (t > BathWater::HIGH) {
        // Restarted only when inactive; a reset on every tick would keep cutting the effect off at
        // its beginning.
        if (hot && !hot->isActive()) hot->resetSystem();
        babyComplains("P007:7012");
        // tipState remembers which warning was given, so the hint comes once and not on each tick.
        // It is shown when a full tub is being made worse by the hot tap still running; cancelTip
        // sets the state back to 0.
        if (tipState != 1 && water.isFull() && runningTap == 2) {
            tipState = 1;
            showTip(0);
        }
        Common::sound.stop("P007:7018");
    } else if (t < BathWater::LOW) {
        if (hot) hot->stopSystem();
        babyComplains("P007:7011");
        if (tipState != 2 && water.isFull() && runningTap == 1) {
            tipState = 2;
            showTip(0);
        }
        Common::sound.stop("P007:7018");
    } else {
        if (hot) hot->stopSystem();
        // The playing sound doubles as the marker that the success has been announced, which keeps
        // sound and particles from starting on every tick. Closing the tap or leaving the range
        // stops the sound and so makes it possible again.
        if (isThermometerPlaced() && runningTap != 0 && water.isFull() &&
            !Common::sound.isPlaying("P007:7018")) {
            Common::sound.play("P007:7018");
            Common::sound.stop("Common:cry");
            if (magnifyProgress) {
                const eng::Size s = magnifyProgress->getContentSize();
                XJUtils::playParticle("particles/wenduji.plist", magnifyProgress,
                                      eng::Vec2(s.width / 2, s.height / 2), 100);
            }
        }
        // Calms a baby in the tub once the water is right; the tag is reset so that babyComplains
        // can act on a later change.
        if (baby && baby->getUserTag() != 0 && baby->getParent() == bathLayer && bathLayer) {
            baby->setUserTag(0);
            playBabyAnimation(baby, "aniIdlebaby", true, 0);
        }
    }
    // The bars follow the water from the moment the thermometer is in the tub; before that they
    // stay at 0.
    if (isThermometerPlaced())
        for (eng::ProgressBar* bar : {smallProgress, magnifyProgress})
            if (bar) bar->setPercentage(water.percentage());
}

// ---- the hand and the baby ----

bool P007::isBabyOnHand() const {
    QDSprite* hand = sprite("hand");
    return baby && hand && baby->getParent() == hand;
}

// Moves the mother's hand in or out and, the first time, prepares the baby and hangs her on it.
// Showing is refused without the baby on the hand, or before the tub is full, in range and
// measured; hiding has no such conditions.
void P007::setHandIsVisible(bool show, bool animated) {
    QDSprite* hand = sprite("hand");
    if (!hand) return;
    const bool ready = water.isFull() && water.isInRange() && isThermometerPlaced();
    if (show && (!isBabyOnHand() || !ready)) return;
    hand->setVisible(true);
    // Hidden means HAND_TRAVEL to the left of the saved place: a saved x of 600 gives 120. Both
    // targets come from the saved position, so repeated calls do not add up.
    const eng::Vec2 target =
        show ? hand->getSavedPosition() : hand->getSavedPosition() - eng::Vec2(HAND_TRAVEL, 0);
    hand->stopAllActions();
    if (animated) {
        hand->runAction(eng::MoveTo::create(1, target));
        if (show) {
            // The taps are locked while the hand offers the baby, so the finished water cannot
            // change; layBabyIn unlocks them.
            for (QDSprite* tap : {coldTap, hotTap})
                if (tap) tap->setEnabled(false, false);
            Common::sound.play("Common:finish");
        }
    } else {
        hand->setPosition(target);
    }
    // The rest is for the first call. Once the baby is in the tub she is no longer on the hand,
    // and it is her disabled state that keeps the hiding hand from taking her back.
    if (!baby || isBabyOnHand() || !baby->isEnabled()) return;
    std::vector<std::string> dust{"game/p007_bath/dust.png"}, bead{"game/p007_bath/bead.png"};
    std::vector<std::string> bones{"stains01", "stains02", "stains03"};
    stains = XJUtils::bindSpriteToSkeleton(baby, dust, bones, 3, eng::Vec2());
    // Filled afresh for the second call, so the beads do not depend on what the first call does to
    // the list.
    bones = {"stains01", "stains02", "stains03"};
    beads = XJUtils::bindSpriteToSkeleton(baby, bead, bones, 3, eng::Vec2());
    // The beads are bound along with the stains but start out transparent.
    for (QDSprite* b : beads) b->setOpacity(0);
    eng::Node* spot = sceneJson ? sceneJson->getSubNode("hand_baby") : nullptr;
    // The z-order of -1 draws the baby behind the hand that holds her. Her position is then set in
    // the hand's own space.
    XJUtils::reorderNodeToOtherParent(baby, hand, false, -1);
    if (spot) baby->setPosition(spot->getPosition());
}

void P007::layBabyIn(QDTouchEvent* e) {
    QDSprite* hand = sprite("hand");
    if (!baby || !hand || !isBabyOnHand()) return;
    eng::Node* spot = sceneJson->getSubNode("hand_baby");
    // She must be dragged to the right by more than LAY_IN_DRAG. A shorter drag, or one exactly
    // that long, lets her slide back to her place on the hand.
    if (!e || e->worldOffsetX <= LAY_IN_DRAG || !bathLayer) {
        if (spot) baby->runAction(eng::MoveTo::create(0.3f, spot->getPosition()));
        return;
    }
    babyRandomIdle = true;
    // Prevents another drag during the move, and later tells setHandIsVisible not to hang her on
    // the hand again.
    baby->setEnabled(false, false);
    // Her saved position belongs to the bath layer, but she is still a child of the hand, so the
    // target is converted through world space.
    const eng::Vec2 to = hand->convertToNodeSpace(bathLayer->convertToWorldSpace(baby->getSavedPosition()));
    baby->runAction(eng::Sequence::create(eng::MoveTo::create(0.5f, to), eng::CallFunc::create([this] {
                                              // The change of parent has to come before the hand
                                              // leaves, or she would travel away with it. From
                                              // here on babyComplains and the washing hints see
                                              // her as bathing.
                                              XJUtils::reorderNodeToOtherParent(baby, bathLayer, true,
                                                                                baby->getSavedZOrder());
                                              setHandIsVisible(false, true);
                                              Common::sound.play("P007:7006");
                                              if (!IS_CHINA_AUDIT) Common::sound.play("P007:7010");
                                              showTip(1.5f);
                                              for (QDSprite* tap : {coldTap, hotTap})
                                                  if (tap) tap->setEnabled(true, false);
                                          }),
                                          nullptr));
}

// ---- the opening ----

void P007::onEnterTransitionDidFinish() {
    PBase::onEnterTransitionDidFinish();
    // Either the dialogue is shown and calls onTalkDone at its end, or there is none and it is
    // called at once, so the game starts in both cases.
    if (!TalkDialogLayer::showAboveSceneJson(sceneJson, P007Bath, [this] { onTalkDone(); })) onTalkDone();
}

void P007::onTalkDone() {
    talkDone = true;
    // The model starts 2 seconds after the talk. A tap opened before that already shows its
    // stream, but no water is counted yet.
    schedule([this](float dt) { updateThermometer(dt); }, UPDATE_INTERVAL, eng::REPEAT_FOREVER, 2,
             kUpdateKey);
    showTip(1.5f);
    showGameAds();
    showCameraButton();
    if (eng::Particles* hot = particle("too_hot_particle")) hot->stopSystem();
}

// ---- hints ----

void P007::showTip(float delay) {
    // One hint waits at a time: a new request replaces the pending one and starts the delay over.
    stopActionByTag(TAG_TIP);
    runAction(tagged(eng::Sequence::create(eng::DelayTime::create(delay),
                                           eng::CallFunc::create([this] { runTip(); }), nullptr),
                     TAG_TIP));
}

// Finds the first stage that is not finished and hints at it: dressing, thermometer, filling,
// temperature, then washing. Each branch relies on the earlier ones having been ruled out, so
// their order matters.
void P007::runTip() {
    if (!sceneJson) return;
    if (dressLayer && dressLayer->isVisible()) {
        for (const char* name : {"washcloth", "scent", "bedgown"}) {
            QDSprite* tool = sprite(name);
            // A tag above 0 marks a tool that is still to be used; the small margin allows for the
            // float. The first such tool pulses, and the hint repeats every 2 seconds.
            if (!tool || tool->getUserTag() <= 0.1f) continue;
            XJUtils::playScaleBigAndSmallAni(tool, nullptr);
            showTip(2);
            return;
        }
        return;
    }
    if (!isThermometerPlaced()) {
        if (!IS_CHINA_AUDIT && !Common::sound.isPlaying("P007:7009") &&
            QDUtils::canClick("tip_temperature", 6000))
            Common::sound.play("P007:7009");
        if (thermometer && sprite("bath_thermometer"))
            XJUtils::setFingerDragTip(true, worldOf(thermometer), worldOf(sprite("bath_thermometer")),
                                      unsigned(-2), 5);
        return;
    }
    auto touchTap = [](QDSprite* tap) {
        if (tap) XJUtils::setFingerTouchTip(true, worldOf(tap) + eng::Vec2(10, -10), 0, unsigned(-2), 3);
    };
    // Suggests cold water up to half a tub and hot water after that, which leads to a mixture.
    // Once the tub is full, the two lines below correct the temperature with the opposite tap.
    if (!water.isFull()) return touchTap(water.coldAmount < 0.5f ? coldTap : hotTap);
    if (water.temperature < BathWater::LOW) return touchTap(hotTap);
    if (water.temperature > BathWater::HIGH) return touchTap(coldTap);
    // The water is right but the baby is not in it yet: no finger hint is given for the hand.
    if (!baby || !bathLayer || baby->getParent() != bathLayer) return;
    QDSprite* gel = sprite("showergel");
    // The 0.1 guards against a float just below 1: a stored 0.95 becomes 1.05 and still counts as
    // 1, where plain truncation would give 0.
    if (gel && int(gel->getUserTag() + 0.1f) == 1) {
        XJUtils::playScaleBigAndSmallAni(gel, nullptr);
        showTip(2);
    } else if (soap && soap->getUserTag() < 0.9f) {
        XJUtils::playScalingUpAndDownQEffect(soap, 1, nullptr);
        showTip(2);
    } else {
        showShowerTip();
    }
}

// Takes back every kind of hint, shown or pending, because it is not known here which one is
// active. Resetting tipState allows the temperature warnings to come again after the next turn of
// a tap.
void P007::cancelTip() {
    tipState = 0;
    stopActionByTag(TAG_TIP);
    XJUtils::setFingerDragTip(false, eng::Vec2(), eng::Vec2(), unsigned(-2), 0);
    XJUtils::setFingerTouchTip(false, eng::Vec2(), 0, unsigned(-2), 0);
    XJUtils::setArrowTip(false, _ArrowDirection(2), eng::Vec2(), unsigned(-2));
    if (QDSprite* head = sprite("showerhead")) {
        // The shower's hint may have left the head scaled and its particles running. Stopping the
        // actions alone would freeze it at an odd size, so it is brought back to scale 1.
        head->stopAllActions();
        head->runAction(eng::ScaleTo::create(0.15f, 1));
        if (auto* p = dynamic_cast<eng::Particles*>(head->getUserRef())) p->stopSystem();
    }
}

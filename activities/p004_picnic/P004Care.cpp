// P004: the baby's care: her needs every 20 s (a soiled diaper, then sweat), the diaper change, the wipes,
// the pacifier, the spray, praise, the swing ride, the mother's idle line, the mosquito and the next button.
#include <algorithm>

#include "activities/p004_picnic/P004.h"
#include "activities/p004_picnic/P004Helpers.h"
#include "engine/nodes/Particles.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

using namespace p004;

namespace {
// The same key must be used to schedule, stop and query the needs timer; a different string would
// leave the old timer running.
constexpr const char* kNeedsKey = "P004.updateBabyBody";
constexpr const char* kMosquitoPaths = "game/p004_picnic/bg/wenzi.plist";
constexpr int kSweatDrops = 5;
}  // namespace

// False from the moment updateBabyBody brings on a need until care for it starts the timer again.
bool P004::isNeedsTimerOn() const {
    return isScheduled(kNeedsKey);
}

void P004::stopGoodHints() {
    if (goodLayer) goodLayer->stopActionByTag(TAG_GOOD_HINT);
}

void P004::cryLoop() {
    playBabyAnimation(baby, "aniBabycry", true, 0);
}

void P004::happy() {
    playBabyAnimation(baby, "aniBabyhappy01", false, 0);
}

// ---- needs ----

void P004::startNeedsTimer(float interval) {
    // Counts every start, so a restart shows even while the timer is already on.
    ++needsTimerStarts;
    schedule([this](float dt) { updateBabyBody(dt); }, interval, kNeedsKey);
}

// Turns the timer's tick into a need, alternating between the soiled diaper and sweat. While the
// baby drinks or sucks the pacifier it returns with the timer still scheduled, so the need is
// tried again one interval later.
void P004::updateBabyBody(float) {
    if (!baby) return;
    const std::string now = baby->getPlayingAnimationName(0);
    if (now == "aniBabydrink" || now == "aniBabymouth") return;
    // One start brings one need: the timer stays off until touchDiaper or touchWipe has dealt with
    // it, so two needs never overlap.
    unschedule(kNeedsKey);
    // Repeats a wait of 4 seconds and a pulse of the named good. The tagged action of an earlier
    // hint is stopped first, so only the good for the current need pulses. The name is kept as a
    // bare pointer, so pass string literals only.
    auto hint = [this](const char* name) {
        if (!goodLayer) return;
        stopGoodHints();
        goodLayer->runAction(tagged(eng::RepeatForever::create(eng::Sequence::create(
                                        wait(4), call([this, name] {
                                            // Looked up again on every round, so a good that can't
                                            // be found just misses its pulse.
                                            if (auto* s = sprite(name))
                                                XJUtils::playScalingUpAndDownQEffect(s, 1, nullptr);
                                        }),
                                        nullptr)),
                                    TAG_GOOD_HINT));
    };
    if (needsStage == 0) {
        needsStage = 1;
        // Entry 0 is the fresh diaper and entry 1 the soiled one; touchDiaper relies on the same
        // order.
        if (diaperPictures.size() >= 2) {
            changeSlotTexture(baby, "dress04", diaperPictures[1].c_str());
            diaperSlotPicture = diaperPictures[1];
        }
        // The tag keeps a second particle from being added and lets touchDiaper find this one to
        // remove it.
        if (!baby->getChildByTag(TAG_STINK))
            if (eng::Particles* p = XJUtils::playParticle("particles/chouchou.plist", baby,
                                                          baby->getSlotPosition("dress04"), 100))
                p->setTag(TAG_STINK);
        // Condition 1 is what touchDiaper waits for; 2, set below, opens the sweat part of
        // touchWipe; 0 means no open need.
        condition = 1;
        hint("good1_1");
    } else {
        needsStage = 0;
        std::vector<int> bones = {10, 11, 7, 12, 8, 13, 14, 9, 15, 16};
        for (int i = 0; i < kSweatDrops && !bones.empty(); ++i) {
            // Each bone is taken out of the list once drawn, so no two drops share one. With ten
            // bones and five drops the list can't run out.
            const int k = QDUtils::randomInt(int(bones.size()));
            const std::string bone = QDUtils::stringAddInt("point", bones[size_t(k)], 2);
            bones.erase(bones.begin() + k);
            const std::string file =
                QDUtils::stringAddInt("game/p004_picnic/sweat", QDUtils::randomInt(2) + 1, 2) + ".png";
            QDSprite* drop = QDSprite::create(file.c_str(), true);
            // A picture that fails to load only means fewer drops. With none at all, the next
            // touchWipe finds the list empty and ends the need.
            if (!drop) continue;
            baby->addChild(drop);
            baby->bindNodeToBone(drop, bone);
            // The list holds its own reference to the drop; touchWipe gives it back with release
            // once the drop is wiped off.
            drop->retain();
            sweatDrops.push_back(drop);
        }
        condition = 2;
        hint("good3_1");
    }
    cryLoop();
}

void P004::playMumIdelSound() {
    // Every third call praises: two calls raise the count to 2, the third plays the line and
    // resets it. In an audit build the count still resets, but silently.
    if (praiseCount == 2) {
        if (!IS_CHINA_AUDIT) Common::sound.play("Common:praise");
        praiseCount = 0;
        return;
    }
    ++praiseCount;
}

// ---- the diaper ----

void P004::touchDiaper(QDSprite* good, QDSprite* copy, QDTouchEvent* event) {
    // Changes the diaper when the dragged copy is over the baby and she has a soiled one. The rest
    // runs as one action sequence on the copy, about 1.8 seconds, or 2.1 on the swing, and its
    // last step ends the need and restarts the timer.
    if (!baby || condition != 1 || swinging || actionInProgress != ActionNone) return;
    if (!insideLayer(worldOf(copy), "babyrectlayer")) return;
    eng::Node* trash = layoutNode("trashlayer");
    QDBase* trashBase = QDBase::convertToQDBase(trash);
    // The first child of the trash layer serves as the bin below, so an empty layer has to be
    // turned away here.
    if (!trash || !trashBase || trash->getChildren().empty()) return;
    // Set before the sequence starts, so further calls return at the guard above until the last
    // step clears it.
    actionInProgress = ActionDiaper;
    cancelTouch(good, event);
    trash->setScale(0.5f);
    copy->stopAllActions();
    const eng::Vec2 bone = baby->getBoneWorldPosition("dress04");
    eng::Node* bin = trash->getChildren().front();
    const float toBin = place == PlaceSwing ? 0.6f : 0.3f;
    copy->runAction(eng::Sequence::create(
        eng::MoveTo::create(0.5f, inParentOf(copy, bone)), eng::ScaleTo::create(0.5f, 0),
        call([this, copy, trash, trashBase] {
            // The copy is at scale 0 here, which hides the exchange: the baby gets the fresh
            // picture and the copy comes back as the soiled diaper.
            if (eng::Node* stink = baby->getChildByTag(TAG_STINK)) {
                if (auto* p = dynamic_cast<eng::Particles*>(stink)) p->stopSystem();
                stink->removeFromParentAndCleanup(true);
            }
            if (!diaperPictures.empty()) {
                changeSlotTexture(baby, "dress04", diaperPictures[0].c_str());
                diaperSlotPicture = diaperPictures[0];
            }
            if (diaperPictures.size() >= 2) replaceSpritePic(copy, diaperPictures[1].c_str());
            copy->setScale(1.2f);
            // Only the height changes from the saved place, so the bin comes up to meet the
            // diaper; the last step sends it back.
            trash->runAction(eng::MoveTo::create(0.3f, eng::Vec2(trashBase->getSavedPosition().x, 150)));
        }),
        eng::MoveTo::create(toBin, inParentOf(copy, eng::Vec2(worldOf(bin).x, bone.y))),
        call([copy, trash, bin] {
            Common::sound.play("Common:diaper");
            // From here the copy's position is in the trash layer's space, which is why the next
            // move can aim at (0, 0). One z above the bin draws it in front.
            XJUtils::reorderNodeToOtherParent(copy, trash, true, bin->getLocalZOrder() + 1);
        }),
        eng::MoveTo::create(0.5f, eng::Vec2(0, 0)), call([this, good, copy, trash, trashBase] {
            trash->runAction(eng::MoveTo::create(0.3f, trashBase->getSavedPosition()));
            copy->removeFromParentAndCleanup(true);
            good->setUserRef(nullptr);
            good->setVisible(true);
            actionInProgress = ActionNone;
            condition = 0;
            enableBabyTouch(true);
            playMumIdelSound();
            Common::sound.stop("Common:cry");
            happy();
            // updateBabyBody took the timer off when the need came, so without this start no
            // further need would follow.
            startNeedsTimer(NEEDS_INTERVAL);
        }),
        nullptr));
}

// ---- the wipes ----

bool P004::wipeMark(eng::Node* mark, const eng::Vec2& world, int loss, const char* key, bool* gone) {
    *gone = false;
    if (!mark) return false;
    const eng::Size s = mark->getContentSize();
    // The area reaches twice the mark's size from its node origin: a 40 by 30 mark takes points
    // from 0 to 80 across and 0 to 60 up.
    if (!eng::Rect(0, 0, 2 * s.width, 2 * s.height).containsPoint(mark->convertToNodeSpace(world)))
        return false;
    // Asked only after the hit test, so a wipe that misses doesn't use up the key's interval.
    if (!QDUtils::canClick(key, 500)) return false;
    if (!Common::sound.isPlaying("Common:face")) Common::sound.play("Common:face");
    // From 255, a loss of 200 leaves 55, which is gone in one wipe; a loss of 80 leaves 175, then
    // 95, so it takes two.
    const int opacity = wipedOpacity(mark->getOpacity(), loss);
    mark->setOpacity(uint8_t(opacity));
    *gone = opacity < 100;
    return true;
}

void P004::touchWipe(QDSprite*, QDSprite* copy, bool wetWipe) {
    if (swinging || !copy) return;
    // The wiping point lies above the copy's position by 0.4 of its height, and is turned into
    // world space because the marks have other parents.
    const eng::Vec2 raised = copy->getPosition() + eng::Vec2(0, 0.4f * copy->getBoundingBox().size.height);
    const eng::Vec2 point = copy->getParent() ? copy->getParent()->convertToWorldSpace(raised) : raised;
    bool gone = false;
    // The milk stain can be wiped whatever the baby's need. The wet wipe is the strong one here
    // (200 against 80), while on sweat the dry one is.
    if (milkStain && milkStain->isVisible() &&
        wipeMark(milkStain, point, wetWipe ? 200 : 80, "milkstain", &gone) && gone) {
        playMumIdelSound();
        if (milkStain->getParent())
            XJUtils::playParticle("particles/mouth.plist", milkStain->getParent(), milkStain->getPosition(),
                                  100);
        Common::sound.play("P005:5011");
        // A fade-in still running would bring a wiped stain back.
        milkStain->stopAllActions();
        milkStain->setOpacity(0);
        milkStain->setVisible(false);
    }
    if (condition != 2) return;
    for (size_t i = 0; i < sweatDrops.size(); ++i) {
        QDSprite* drop = sweatDrops[i];
        // Skips a drop that was missed, held back or only faded. All drops share the "sweat" key,
        // so one throttle covers them together.
        if (!wipeMark(drop, point, wetWipe ? 80 : 200, "sweat", &gone) || !gone) continue;
        if (drop->getParent())
            XJUtils::playParticle("particles/mouth.plist", drop->getParent(), drop->getPosition(), 100);
        Common::sound.play(wetWipe ? "Common:face" : "Common:Effect_2");
        // Erasing shifts the later entries, so the loop ends with the break below; at most one
        // drop goes per call.
        sweatDrops.erase(sweatDrops.begin() + long(i));
        if (baby) baby->removeBindNode(drop);
        drop->removeFromParentAndCleanup(true);
        // Must come last: the list's reference keeps the drop alive while it is unbound and taken
        // off its parent.
        drop->release();
        break;
    }
    if (!sweatDrops.empty()) return;
    condition = 0;
    playMumIdelSound();
    Common::sound.stop("Common:cry");
    happy();
    // The happy animation's length is added so that the full interval counts from its end.
    startNeedsTimer(babyDuration("aniBabyhappy01") + NEEDS_INTERVAL);
}

// ---- the pacifier and the spray ----

void P004::touchNipple(QDSprite* good, QDSprite* copy, QDTouchEvent* event) {
    // The pacifier is taken in any condition but never changes it: it interrupts the crying
    // without meeting the need.
    if (!baby || swinging || actionInProgress != ActionNone) return;
    if (!insideLayer(worldOf(copy), "babyrectlayer")) return;
    actionInProgress = ActionPacifier;
    cancelTouch(good, event);
    copy->stopAllActions();
    const float suck = babyDuration("aniBabymouth");
    copy->runAction(eng::Sequence::create(
        eng::MoveTo::create(0.5f, inParentOf(copy, nearBone(baby, "mouth", eng::Vec2(0, -10)))),
        call([this, copy] {
            Common::sound.play("P004:4008", 0, 0, true, nullptr, 1);
            Common::sound.stop("Common:cry");
            baby->bindNodeToBone(copy, "mouth", eng::Vec2(0, -10));
            playBabyAnimation(baby, "aniBabymouth", false, 0);
        }),
        wait(std::max(suck, MIN_BABY_STEP)), call([this, good, copy] {
            // With a need still open she goes back to crying once the pacifier is done.
            if (condition != 0)
                cryLoop();
            else
                happy();
            Common::sound.stop("P004:4008");
            baby->removeBindNode(copy);
            touchEndedWithDragItem(good);
            enableBabyTouch(true);
            actionInProgress = ActionNone;
        }),
        nullptr));
}

void P004::touchLiquid(QDSprite* copy) {
    // The throttle covers the whole spray, so a call held back restarts neither the particle nor
    // the sound.
    if (!QDUtils::canClick("penwu", 1000)) return;
    // The particle may have finished and gone already.
    if (auto* p = dynamic_cast<eng::Particles*>(copy->getChildByTag(77))) {
        p->setVisible(true);
        p->resetSystem();
    }
    if (!Common::sound.isPlaying("P004:4003")) Common::sound.play("P004:4003");
}

// ---- the swing ----

void P004::startRide() {
    QDSkeletonAnimation* swing = skeleton("swingChairSk");
    if (!swing || swinging) return;
    // While this is set, touchDiaper, touchWipe and touchNipple refuse to act and a second ride
    // can't start.
    swinging = true;
    swing->setEnabled(false, true);
    swing->playAnimation("aniSwing", false, 0);
    const float ride = std::max(durationOf(swing, "aniSwing"), MIN_BABY_STEP);
    swing->runAction(eng::Sequence::create(wait(ride), call([this, swing] {
                                               swing->setEnabled(true, true);
                                               swinging = false;
                                           }),
                                           nullptr));
    // An empty swing still moves; only the baby's reaction is left out.
    if (place != PlaceSwing || !baby) return;
    happy();
    if (condition == 0) return;
    // Drops the pending cry of an earlier ride, so that only the newest one follows the happy
    // animation.
    stopActionByTag(TAG_CRY_AFTER_HAPPY);
    runAction(tagged(
        eng::Sequence::create(wait(babyDuration("aniBabyhappy01")), call([this] { cryLoop(); }), nullptr),
        TAG_CRY_AFTER_HAPPY));
}

// ---- the mother's idle line and the mosquito ----

void P004::playMumMonologueSound() {
    if (!bg) return;
    bg->stopActionByTag(TAG_MUM_MONOLOGUE);
    bg->runAction(
        tagged(eng::RepeatForever::create(eng::Sequence::create(wait(MUM_MONOLOGUE), call([this] {
                                                                    // Checked at each round, so a line that falls while
                                                                    // the mother eats is skipped, not put off; the next
                                                                    // chance is 20 seconds later.
                                                                    if (motherEating == 0 && !IS_CHINA_AUDIT)
                                                                        Common::sound.play("P004:4010");
                                                                }),
                                                                nullptr)),
               TAG_MUM_MONOLOGUE));
}

void P004::startMosquitoTimer() {
    eng::Node* flower = layoutNode("bg_flower");
    if (!flower) return;
    flower->stopActionByTag(TAG_MOSQUITO);
    // The call comes before the wait, so the first flight starts at once and the others follow
    // every 35 seconds.
    flower->runAction(tagged(eng::RepeatForever::create(eng::Sequence::create(
                                 call([this] { startMosquitoMove(); }), wait(MOSQUITO_INTERVAL), nullptr)),
                             TAG_MOSQUITO));
}

void P004::startMosquitoMove() {
    QDSkeletonAnimation* mosquito = skeleton("mosquitoSk");
    if (!mosquito) return;
    std::vector<std::vector<eng::FiniteTimeAction*>> paths =
        QDUtils::readBezierActionPlist(kMosquitoPaths, 5, false);
    // At most the first four paths are used, fewer when the file holds fewer; none ends the call
    // before any sound or state changes.
    const int count = std::min(4, int(paths.size()));
    if (count == 0) {
        QD_LOG("P004: no mosquito paths in %s", kMosquitoPaths);
        return;
    }
    // Saved before the flight moves it, since both the end of the flight and dropMosquitoAni
    // restore these properties.
    mosquito->saveCurrentProperties();
    if (!Common::sound.isPlaying("P004:4001")) Common::sound.play("P004:4001");
    if (!IS_CHINA_AUDIT) Common::sound.play("P004:4011");
    if (QDBase* rect = QDBase::convertToQDBase(layoutNode("mosquitoTouchRect"))) {
        rect->setClickAble(true);
        rect->setOnTouchAble([this](eng::Node*, QDTouchEvent*) {
            Common::sound.play("P004:4002");
            Common::sound.stop("P004:4001");
            dropMosquitoAni();
            return true;
        });
    }
    // Full opacity also marks the mosquito as hittable, because dropMosquitoAni ignores any other
    // value.
    mosquito->setOpacity(255);
    std::vector<eng::FiniteTimeAction*> flight = paths[size_t(QDUtils::randomInt(count))];
    // The restore is part of the flight's own sequence, so stopping the flight cancels it too;
    // dropMosquitoAni therefore ends with a restore of its own.
    flight.push_back(call([mosquito] { XJUtils::restoreNodeToSavedProperty(mosquito, nullptr, 0); }));
    mosquito->stopAllActions();
    mosquito->runAction(eng::Sequence::create(flight));
}

void P004::dropMosquitoAni() {
    QDSkeletonAnimation* mosquito = skeleton("mosquitoSk");
    // The fall fades the mosquito, so another tap during it can't start the fall again.
    if (!mosquito || mosquito->getOpacity() != 255) return;
    mosquito->stopAllActions();
    mosquito->runAction(eng::Sequence::create(
        eng::Spawn::create(eng::FadeOut::create(0.5f), eng::MoveBy::create(0.5f, eng::Vec2(0, -200)),
                           eng::RotateBy::create(0.5f, 90), nullptr),
        call([mosquito] { XJUtils::restoreNodeToSavedProperty(mosquito, nullptr, 0); }), nullptr));
}

// ---- success ----

void P004::updateIsSuccessPass(float) {
    // Polled until the baby is fed and the mother has eaten, in either order; then the poll
    // removes itself and the next button is switched on.
    if (!babyFed || !motherAte) return;
    unschedule("P004.updateIsSuccessPass");
    setNextButton(true, nullptr);
}

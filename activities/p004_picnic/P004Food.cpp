// P004: feeding: the milk bottle and the rice paste for the baby (in the chair), fruit, biscuits, cake and
// the drink for the mother.
#include <algorithm>

#include "activities/p004_picnic/P004.h"
#include "activities/p004_picnic/P004Helpers.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/app/AppMacros.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "skeleton/Skeleton.h"

using namespace p004;

// ---- the milk bottle ----

void P004::touchMilk(QDSkeletonAnimation* good, QDSkeletonAnimation* clone, QDTouchEvent* event) {
    // Called on each move of a dragged bottle, so these guards also turn down the moves that come
    // while a feed or another action is already running.
    if (!baby || swinging || actionInProgress != ActionNone || place != PlaceChair) return;
    // The tested point is the clone's position shifted by 92 along y in the scene's space, not the
    // position itself.
    if (!insideLayer(shiftedIn(sceneJson, worldOf(clone), eng::Vec2(0, 92)), "babyrectlayer")) return;
    actionInProgress = ActionMilk;
    // Ending the touch keeps the later release from reaching sceneGoodTouchEnded, which would
    // start its own restore of the clone in the middle of the feed.
    cancelTouch(good, event);
    clone->stopAllActions();
    // The length is raised to at least MIN_BABY_STEP, so the bottle stays at the mouth for a
    // moment even if the animation reports zero.
    const float drink = std::max(babyDuration("aniBabydrink"), MIN_BABY_STEP);
    clone->runAction(eng::Sequence::create(
        eng::MoveTo::create(0.5f, inParentOf(clone, nearBone(baby, "mouth", eng::Vec2(39, 23)))),
        call([this, clone] {
            // The bound offset is twice the one used for the flight: (39, 23) becomes (78, 46).
            // Change the two together, or the bottle may jump when it is bound.
            baby->bindNodeToBone(clone, "mouth", eng::Vec2(78, 46));
            // sceneGoodTouchAble started the clone's animation and paused it at once; it runs on
            // from there.
            clone->resumeAllAnimation();
            playBabyAnimation(baby, "aniBabydrink", false, 0);
        }),
        wait(drink), call([this, good, clone] {
            if (condition != 0)
                cryLoop();
            else
                happy();
            Common::sound.stop("Common:drink");
            // The clone has to leave the bone before restoreClone takes it back to its saved place
            // and removes it.
            baby->removeBindNode(clone);
            restoreClone(good, clone, [this, good] {
                Common::sound.play("Common:new");
                XJUtils::playParticle("particles/milkfinish.plist", good, eng::Vec2(-1000, -1000), 100);
                playMumIdelSound();
                // The action is released only after the flight back, so no new feed can start
                // while this clone is still on its way.
                actionInProgress = ActionNone;
                enableBabyTouch(true);
                // The stain fades in after a feed that finds it hidden; if it is already showing,
                // it is left as it is.
                if (milkStain && !milkStain->isVisible()) {
                    milkStain->setOpacity(0);
                    milkStain->setVisible(true);
                    milkStain->runAction(eng::FadeIn::create(0.5f));
                }
                babyFed = true;
            });
        }),
        nullptr));
}

// ---- the rice paste ----

void P004::touchRicePaste(QDSkeletonAnimation* good, QDSkeletonAnimation* clone, QDTouchEvent* event) {
    // riceStep is 0 for an empty scoop, 1 for a full one and 2 while scooping. With 2 neither
    // branch runs, so moves made during the scooping do nothing.
    if (riceStep == 0)
        ricePasterStepOne(good, clone, event);
    else if (riceStep == 1)
        ricePasterStepTwo(good, clone, event);
}

// Fills an empty scoop: the clone flies to the scoop point, plays its scooping inside the bowl,
// then returns to the scene either still in the child's hand or on its way home.
void P004::ricePasterStepOne(QDSkeletonAnimation* good, QDSkeletonAnimation* clone, QDTouchEvent*) {
    if (swinging || actionInProgress != ActionNone || !insideLayer(worldOf(clone), "bowltouchlayer")) return;
    eng::Node* point = layoutNode("scoopmovepoint");
    eng::Node* bowl = layoutNode("good11_1");
    eng::Node* front = layoutNode("bowl_font");
    if (!point || !bowl) return;
    actionInProgress = ActionRice;
    riceStep = 2;
    const float scoop = std::max(durationOf(clone, "aniScoop1"), MIN_BABY_STEP);
    clone->stopAllActions();
    // The touch is kept: the child may hold the scoop on through the scooping.
    clone->runAction(eng::Sequence::create(
        eng::Spawn::create(eng::MoveTo::create(0.3f, inParentOf(clone, worldOf(point))),
                           eng::RotateTo::create(0.3f, 0), nullptr),
        call([good, clone, bowl, front] {
            // The clone becomes a child of the bowl, one z order below the bowl's front, so that
            // the front can cover it; without a front node it gets z order 0.
            XJUtils::reorderNodeToOtherParent(clone, bowl, true, front ? front->getLocalZOrder() - 1 : 0);
            clone->playAnimation("aniScoop1", false, 0);
            // The hidden mat scoop plays along, so it also shows rice when it reappears in place
            // of the clone.
            good->playAnimation("aniScoop1", false, 0);
            Common::sound.play("P004:4019");
        }),
        wait(scoop), call([this, good, clone] {
            riceStep = 1;
            // The clone's saved position was taken as a child of this node, so it must be back
            // here before restoreClone can use it.
            XJUtils::reorderNodeToOtherParent(clone, this, true, 10);
            // Still held: the drag goes on with a full scoop and ActionRice stays set. If the
            // child let go during the scooping, sceneGoodTouchEnded left the clone alone, and it
            // is sent home here.
            if (scoopHeld) return;
            restoreClone(good, clone, [this] { actionInProgress = ActionNone; });
        }),
        nullptr));
}

void P004::ricePasterStepTwo(QDSkeletonAnimation* good, QDSkeletonAnimation* clone, QDTouchEvent* event) {
    if (!baby || swinging) return;
    // ActionRice is let through because a scoop held on since step one still has it set.
    if (actionInProgress != ActionNone && actionInProgress != ActionRice) return;
    if (!insideLayer(worldOf(clone), "babyrectlayer")) return;
    if (place != PlaceChair) {
        // A full scoop over the baby on the swing: show the way to the chair.
        eng::Node* host = XJUtils::getTipHost();
        eng::Node* seat = layoutNode("bg_swing_chair");
        eng::Node* chair = layoutNode("bg_babychair");
        // Moves keep arriving over the baby, so a drag tip that is already on the host is not
        // started again.
        if (place == PlaceSwing && host && seat && chair && !host->getChildByTag(XJUtils::kFingerDragTag))
            XJUtils::setFingerDragTip(true, host->convertToNodeSpace(worldOf(seat)),
                                      host->convertToNodeSpace(worldOf(chair)), unsigned(-1), 3);
        return;
    }
    actionInProgress = ActionRice;
    // The scoop counts as empty from here, before the feeding is shown; the next touch starts with
    // scooping again.
    riceStep = 0;
    cancelTouch(good, event);
    clone->stopAllActions();
    const float feed = std::max(durationOf(clone, "aniScoop2"), MIN_BABY_STEP);
    clone->runAction(eng::Sequence::create(
        eng::Spawn::create(
            eng::MoveTo::create(0.3f, inParentOf(clone, nearBone(baby, "mouth", eng::Vec2(22, 15)))),
            eng::RotateTo::create(0.3f, 0), nullptr),
        call([this, good, clone] {
            Common::sound.play("P004:4004");
            baby->bindNodeToBone(clone, "mouth", eng::Vec2(44, 30));
            clone->playAnimation("aniScoop2", false, 0);
            // The mat scoop was left in its full pose by step one; the setup pose makes it empty
            // before it is shown again.
            good->stopAllAnimation();
            if (good->getSkeleton()) good->getSkeleton()->setToSetupPose();
        }),
        wait(feed), call([this, good, clone] {
            baby->removeBindNode(clone);
            babyFed = true;
            restoreClone(good, clone, [this] {
                actionInProgress = ActionNone;
                enableBabyTouch(true);
            });
        }),
        nullptr));
}

// ---- the mother's food and drink ----

void P004::playNotEatMotherFoodSound(eng::Node* copy) {
    // Offering the mother's food to the baby plays the line once per touch: notEat is cleared here
    // and set again by sceneGoodTouchEnded.
    if (!notEat || !insideLayer(shiftedIn(sceneJson, worldOf(copy), eng::Vec2(0, 92)), "babyrectlayer"))
        return;
    Common::sound.play("P004:4017");
    notEat = false;
}

// Food is 1 for fruit, 2 for biscuits and 3 for cake. A nonzero motherEating blocks further food
// and drink until motherFoodEaten clears it, 1.3 seconds after the bite.
void P004::touchMotherFood(QDSprite* good, QDSprite* copy, QDTouchEvent* event, int food) {
    playNotEatMotherFoodSound(copy);
    if (!mother || motherEating != 0 || !insideLayer(worldOf(copy), "mothereatlayer")) return;
    Common::sound.play("P004:4006");
    motherEating = food;
    cancelTouch(good, event);
    copy->stopAllActions();
    mother->playAnimation("aniMummouth", false, 0);
    copy->runAction(eng::Sequence::create(eng::ScaleTo::create(0.3f, 0), wait(1),
                                          call([this, good, food] { motherFoodEaten(good, food); }),
                                          eng::RemoveSelf::create(), nullptr));
}

void P004::motherFoodEaten(QDSprite* good, int food) {
    // The reference to the copy is dropped first, since the sequence removes the copy right after
    // this call.
    good->setUserRef(nullptr);
    good->setVisible(false);
    good->setEnabled(false, true);
    motherAte = true;
    motherEating = 0;
    // The food ends the touch from here: no release comes to give the baby back to the child.
    enableBabyTouch(true);
    if (food == 3 && !IS_CHINA_AUDIT) Common::sound.play("P004:4012");
    // Food must be 1 to 3 here; the drink's value 4 does not come this way. Being a reference,
    // left changes the stored count itself.
    int& left = MotherFoodNum[food - 1];
    // The old value is compared and then lowered: with 3 left, 3 is not 1, so the count becomes 2
    // and the method returns. With 1 left it goes on and refills the plate.
    if (left-- != 1) return;
    Common::sound.play("Common:new");
    if (food == 1) {
        left = fruitCount;
        for (int i = 1; i <= fruitCount; ++i)
            if (QDSprite* s = sprite(QDUtils::stringAddInt("good8_", i, 1).c_str())) {
                s->setVisible(true);
                s->setEnabled(true, true);
            }
        if (good->getParent()) {
            // The box is in the parent's space, so its middle fits the parent that the particle is
            // played on.
            const eng::Rect box = good->getBoundingBox();
            XJUtils::playParticle("particles/changefood.plist", good->getParent(),
                                  eng::Vec2(box.getMidX(), box.getMidY()), 100);
        }
        return;
    }
    left = 5;
    const char* format = food == 2 ? "biscuits_%d" : "cake_%d";
    char name[32];
    for (int i = 1; i <= 5; ++i) {
        snprintf(name, sizeof name, format, i);
        if (QDSprite* s = sprite(name)) {
            s->setVisible(true);
            s->setEnabled(true, true);
        }
    }
    snprintf(name, sizeof name, format, 5);
    // One burst for the whole plate, placed at the fifth piece.
    if (QDSprite* last = sprite(name))
        if (last->getParent())
            XJUtils::playParticle("particles/changefood.plist", last->getParent(), last->getPosition(), 100);
}

void P004::touchDrink(QDSprite* good, QDSprite* copy, QDTouchEvent* event) {
    playNotEatMotherFoodSound(copy);
    const eng::Size size = copy->getContentSize();
    const float w = size.width, h = size.height;
    if (!mother || motherEating != 0 ||
        !insideLayer(shiftedIn(sceneJson, worldOf(copy), eng::Vec2(w, h + 10)), "mothereatlayer"))
        return;
    // Any nonzero value keeps food away while she drinks; 4 is outside the range that
    // motherFoodEaten can index.
    motherEating = 4;
    cancelTouch(good, event);
    copy->stopAllActions();
    const float drink = std::max(durationOf(mother, "aniMumdrink"), MIN_BABY_STEP);
    copy->runAction(eng::Sequence::create(
        eng::MoveTo::create(0.5f,
                            inParentOf(copy, nearBone(mother, "mouth", eng::Vec2(-w / 2, -h / 2 - 20)))),
        call([this, copy, w, h, drink] {
            if (!Common::sound.isPlaying("P004:4007"))
                Common::sound.play("P004:4007", 0, 0, true, nullptr, 1);
            mother->bindNodeToBone(copy, "mouth", eng::Vec2(-w - 5, -h - 30));
            mother->playAnimation("aniMumdrink", false, 0);
            // The liquid shrinks to zero height over the same time as the drinking, so the glass
            // is empty just as she finishes.
            if (eng::Node* color = copy->getChildByName("drink_color"))
                color->runAction(eng::Sequence::create(eng::ScaleTo::create(drink, color->getScaleX(), 0),
                                                       eng::Hide::create(), nullptr));
        }),
        wait(drink), call([this, good, copy] {
            Common::sound.stop("P004:4007");
            mother->removeBindNode(copy);
            // Unlike eaten food, the drink is not hidden or counted here, and the copy goes
            // through the normal end of a drag.
            touchEndedWithDragItem(good);
            motherEating = 0;
            enableBabyTouch(true);
        }),
        nullptr));
}

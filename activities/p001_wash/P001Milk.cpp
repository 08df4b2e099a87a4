// P001: the milk: the bottle on the table, the milk panel (cup, scoop, jar) and the feeding.
#include "activities/p001_wash/P001.h"
#include "activities/p001_wash/P001Helpers.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionEase.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Touch.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/platform/QDLog.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "skeleton/Animation.h"

using namespace p001;

namespace {
// Runs the milk round from an empty bottle on the table to a fed baby. Releasing the empty bottle
// opens the panel, where the cup has to be poured before the scoop becomes movable; the scoop's
// run then fills the bottle and closes the dialog. The full bottle is dragged as a copy, and
// bringing that copy to the baby's mouth starts the feeding, which empties the bottle so the round
// can begin again. bottleHasMilk chooses between the two uses of the bottle, while canCloseDialog
// is lowered during handling of the cup and scoop. Steps are chained as timed action sequences, so
// their waits must agree with the skeleton animations.
constexpr const char* kEmptyBottle = "game/p001_wash/bottle/bottle.png";
constexpr const char* kFullBottle = "game/p001_wash/bottle/bottleMilk.png";
// Design points of the layout: where the scoop scoops and pours (panel space), the height the cup pours
// from (panel space), where the bottle meets the mouth (scene space).
const eng::Vec2 kScoopAtJar(220, 360);
const eng::Vec2 kScoopAtBottle(560, 390);
constexpr float kCupPourY = 440;
const eng::Vec2 kBottleAtMouth(560, 345);

// A missing skeleton or animation counts as 0 seconds, so a sequence that waits on it moves
// straight on to its next step instead of failing.
float durationOf(QDSkeletonAnimation* s, const char* name) {
    skel::Animation* a = s ? s->getAnimation(name) : nullptr;
    return a ? a->duration : 0;
}

eng::FiniteTimeAction* call(const std::function<void()>& fn) {
    return eng::CallFunc::create(fn);
}

eng::FiniteTimeAction* wait(float s) {
    return eng::DelayTime::create(s);
}

}  // namespace

// Wires the table bottle's three touch callbacks. The bottle itself stays where it is; a copy made
// at touch-down follows the finger, and bottleHasMilk decides whether a touch starts a drag or
// leads to the panel.
void P001::initBottle() {
    setVisibleWithNode(layoutSkeleton("botton_menu_skeleton"), false);
    QDSprite* bottle = layoutSprite("bottle");
    if (bottle) {
        bottle->setMoveAble(true);
        bottle->noClickMoveEffect();
        bottle->setOnTouchAble([this, bottle](eng::Node*, QDTouchEvent* e) {
            Common::sound.play("Common:button02");
            // The empty bottle still claims the touch, without a copy, so that its release reaches
            // the ended callback, which opens the milk panel.
            if (!bottleHasMilk) return true;
            hideStar(bottle);
            touchAbleWithDragItem(bottle, e, 1.0f, eng::Vec2(-30, 30));
            // The layout is switched off for the length of the drag; the ended callback or the
            // last step of feed switches it on again. A new way out of the drag must do the same.
            enableLayout(false);
            return true;
        });
        bottle->setOnWillMoveTo([this, bottle](eng::Node*, QDTouchEvent* e) {
            QDSprite* copy = touchMoveWithDragItem(bottle, e);
            if (!copy || !baby) return false;
            const eng::Vec2 w = copy->getPositionWorld();
            // The test point lies 65 above the copy's position and must come within 50 of the
            // mouth bone. With the mouth at (500, 400), a copy at (500, 335) is a perfect hit,
            // while one at (500, 390) tests (500, 455), 55 away, and does not feed.
            if (baby->getBoneWorldPosition("mouth").distance(eng::Vec2(w.x, w.y + 65)) < 50)
                feed(bottle, copy, e);
            // False in both cases: the copy has already been moved by touchMoveWithDragItem, and
            // the bottle must not follow it.
            return false;
        });
        bottle->setOnTouchEnded([this, bottle](eng::Node*, QDTouchEvent*) {
            QDSprite* copy = touchEndedWithDragItem(bottle);
            // No copy and no milk means the empty bottle was tapped. Otherwise a drag ended short
            // of the mouth, and the layout and the star come back after 0.4 s.
            if (!copy && !bottleHasMilk) return showProductionMilk();
            runAction(eng::Sequence::create(wait(0.4f), call([this, bottle] {
                                                Common::sound.play("Common:button02");
                                                enableLayout(true);
                                                showStar(bottle);
                                            }),
                                            nullptr));
        });
    }
    initProductionMilk();
}

// Takes over from the finger once the copy reaches the mouth. The main sequence runs on the copy,
// which therefore has to live until the last step; the work that follows that step runs on the
// scene instead.
void P001::feed(QDSprite* bottle, QDSprite* copy, QDTouchEvent* e) {
    cancelTouch(bottle, e);
    QDSkeletonAnimation* held = layoutSkeleton("botton_menu_skeleton");
    const float drink = animationDuration(baby, "aniBabydrink");
    copy->stopAllActions();
    copy->runAction(eng::Sequence::create(
        call([copy] { copy->runActionMoveTo(0.3f, kBottleAtMouth, 0); }), wait(0.3f),
        call([this, copy, held] {
            // Both loops are stopped before the drinking animation starts, since either could
            // otherwise start another animation over it.
            baby->stopActionByTag(TAG_CRY_LOOP);
            baby->stopActionByTag(TAG_MOOD_LOOP);
            // The copy is swapped for the bottle skeleton, which can play the emptying; the last
            // step swaps them back. Without the skeleton the copy just stays hidden for the waits.
            copy->setVisible(false);
            if (held) {
                held->setVisible(true);
                held->playAnimation("aniMilk", false, 0);
            }
        }),
        wait(0.2f), call([this, drink] {
            babyHappy = false;
            baby->playAnimation("aniBabydrink", false, 0);
            disableBabyAutoAnimation(drink);
            Common::sound.stop("Common:cry");
            Common::sound.play("Common:drink", drink - 0.5f, 0.5f, true, nullptr, 1);
        }),
        wait(durationOf(held, "aniMilk") + 0.2f), call([this, bottle, copy, held] {
            // With an aniMilk of 3 s, this step comes 3.7 s after the feeding began: 0.3 for the
            // move, 0.2 before the baby drinks, then 3.2.
            setVisibleWithNode(held, false);
            copy->setVisible(true);
            if (milkStain) {
                milkStain->setVisible(true);
                milkStain->setOpacity(255);
            }
            // Both textures change, because the copy is visible again at this moment and the
            // bottle on the table is what remains after it.
            copy->loadSpriteTexture(kEmptyBottle, false, true);
            bottle->loadSpriteTexture(kEmptyBottle, false, true);
            bottleHasMilk = false;
            // The drag is ended only now, as the copy was needed to carry the sequence up to this
            // step.
            touchEndedWithDragItem(bottle);
            runAction(eng::Sequence::create(wait(0.4f), call([this, bottle] {
                                                Common::sound.play("Common:button02");
                                                enableLayout(true);
                                                praise(milkPraiseCount);
                                                showStar(bottle);
                                            }),
                                            nullptr));
            // On the first feeding the star is added after 0.3 s, ahead of the showStar at 0.4 s,
            // which looks the star up by its tag and does nothing when there is none.
            if (!taskDone[TaskMilk])
                runAction(eng::Sequence::create(wait(0.3f), call([this] {
                                                    if (QDSprite* b = layoutSprite("bottle"))
                                                        XJUtils::addStepComplteStar(b, nullptr,
                                                                                    eng::Vec2(-1000, -1000));
                                                    Common::sound.play("Common:finish");
                                                    setTaskDone(TaskMilk);
                                                }),
                                                nullptr));
        }),
        nullptr));
}

// One-time set-up of the panel: finds its parts, hangs the milk stain on the baby's bone and
// installs the cup and scoop callbacks. It relies on the baby being there already, or no stain is
// made; feed allows for that.
void P001::initProductionMilk() {
    // The layer pointer doubles as the mark that set-up has run, so a second call cannot add
    // another stain.
    if (productionMilkLayer || !sceneJson) return;
    bottleSkeleton = layoutSkeleton("botton_skeleton");
    productionMilkLayer = sceneJson->getSubNode("production_milk_layer");
    if (baby && baby->getParent()) {
        milkStain = QDSprite::create("game/p001_wash/milk02.png", true);
        if (milkStain) {
            baby->getParent()->addChild(milkStain, baby->getLocalZOrder() + 1);
            baby->bindNodeToBone(milkStain, "drip05", eng::Vec2(), false, 0, false, 1);
            milkStain->setVisible(false);
        }
    }
    QDSkeletonAnimation* cup = layoutSkeleton("cup_skeleton");
    QDSkeletonAnimation* scoop = layoutSkeleton("scoop_skeleton");
    QDSkeletonAnimation* jar = layoutSkeleton("p_jar_skeleton");
    // All four parts are needed, since the callbacks below use them without further checks.
    // Leaving here installs none of them.
    if (!cup || !scoop || !jar || !bottleSkeleton) {
        QD_LOG("P001: the milk panel lacks its cup, scoop, jar or bottle");
        return;
    }
    cup->noClickMoveEffect();
    scoop->noClickMoveEffect();
    // The saved places are what every later return uses, so they have to be taken before anything
    // moves the cup or scoop.
    cup->saveCurrentProperties();
    scoop->saveCurrentProperties();
    // Parent and order are read here because scoopRun changes both; read after a run, they would
    // describe the place behind the jar's front.
    scoopParent = scoop->getParent();
    scoopZ = scoop->getLocalZOrder();
    const eng::Vec2 jw = worldOf(jar);
    // Left of and above the jar's world position: a jar at (300, 200) gives (240, 390).
    jarMark = eng::Vec2(jw.x - 60, jw.y + 190);

    scoop->setOnTouchAble([this, scoop](eng::Node*, QDTouchEvent*) {
        Common::sound.play("Common:button02");
        // The shadow serves as the scoop's "at rest" flag. It is hidden when the scoop is taken
        // and shown again once the scoop is back, so a scoop in mid-run or on its way home is
        // refused.
        QDSprite* shadow = layoutSprite("scoop_skeleton_shadow");
        // Only a scoop lying in its place is taken; nothing else changes for one that is not.
        if (!shadow || !shadow->isVisible()) return false;
        XJUtils::setArrowTip(false, ArrowRight, scoopArrowPoint(), 1);
        if (QDSprite* tip = XJUtils::setArrowTip(true, ArrowRight, jarMark, eng::REPEAT_FOREVER))
            tip->setLocalZOrder(1002);
        setSceneJsonNodeShadowIsVisible(scoop, false);
        canCloseDialog = false;
        scoop->runAction(eng::RotateTo::create(0.5f, 0));
        return true;
    });
    scoop->setOnWillMoveTo([this, scoop, jar](eng::Node*, QDTouchEvent* e) {
        const eng::Vec2 w = worldOf(jar);
        // The target is 100 above the jar's position with a radius of 80. For a jar at (300, 200),
        // a scoop at (250, 350) is about 71 from (300, 300) and starts the run; one at (240, 360)
        // is about 85 away and keeps following the finger.
        if (worldOf(scoop).distance(eng::Vec2(w.x, w.y + 100)) < 80) {
            scoopRun(scoop, e);
            return false;
        }
        return true;
    });
    scoop->setOnTouchEnded([this, scoop](eng::Node*, QDTouchEvent*) {
        // Cuts short the half-second turn begun at touch-down, which would otherwise compete with
        // the rotation being restored.
        scoop->stopAllActions();
        scoop->setEnabled(false, true);
        scoop->restoreSavedPosition(0.3f);
        scoop->restoreSavedRotation(0.3f);
        // Timed on the scene, so that stopping the scoop's own actions cannot drop it. Input
        // returns at 0.4 s, after the 0.3 s way home and the shadow that marks the scoop as
        // takeable.
        runAction(eng::Sequence::create(wait(0.4f), call([scoop] {
                                            scoop->setEnabled(true, true);
                                            Common::sound.play("Common:button02");
                                        }),
                                        nullptr));
        canCloseDialog = true;
        runAction(eng::Sequence::create(
            wait(0.3f), call([this, scoop] { setSceneJsonNodeShadowIsVisible(scoop, true); }), nullptr));
        XJUtils::setArrowTip(false, ArrowRight, jarMark, 1);
    });

    cup->setOnTouchAble([this, cup](eng::Node*, QDTouchEvent*) {
        XJUtils::setFingerDragTip(false, eng::Vec2(), eng::Vec2(), 1, 0);
        Common::sound.play("Common:button02");
        cup->runAction(eng::MoveBy::create(0.15f, eng::Vec2(-40, 40)));
        setSceneJsonNodeShadowIsVisible(cup, false);
        // showProductionMilk raises this flag with the drag tip; taking the cup shows that the tip
        // has been understood, so both go.
        keepFingerDragTip = false;
        canCloseDialog = false;
        return true;
    });
    cup->setOnWillMoveTo([this, cup, scoop](eng::Node*, QDTouchEvent* e) {
        // From 100 on the cup follows the finger freely; any closer, pour takes over and the
        // finger's move is refused.
        if (worldOf(cup).distance(worldOf(bottleSkeleton)) >= 100) return true;
        pour(cup, scoop, e);
        return false;
    });
    cup->setOnTouchEnded([this, cup](eng::Node*, QDTouchEvent*) {
        // Stops the lift from touch-down, which could still be running and would push the cup off
        // its way back.
        cup->stopAllActions();
        cup->setEnabled(false, true);
        canCloseDialog = true;
        cup->runAction(eng::MoveTo::create(0.5f, cup->getSavedPosition()));
        runAction(eng::Sequence::create(wait(0.5f), call([this, cup] {
                                            setSceneJsonNodeShadowIsVisible(cup, true);
                                            cup->setEnabled(true, true);
                                            Common::sound.play("Common:button02");
                                        }),
                                        nullptr));
    });
}

// Gives a point in the scoop's parent space, 60 to its left, unlike jarMark, which is built from
// world space. A scoop at (600, 200) gives (540, 200); with no scoop it is the zero point.
eng::Vec2 P001::scoopArrowPoint() const {
    QDSkeletonAnimation* scoop = layoutSkeleton("scoop_skeleton");
    return scoop ? eng::Vec2(scoop->getPositionX() - 60, scoop->getPositionY()) : eng::Vec2();
}

// Plays the pouring without the finger and then hands the turn to the scoop. Two sequences start
// together, one on the cup and one on the scoop, and neither waits for the other.
void P001::pour(QDSkeletonAnimation* cup, QDSkeletonAnimation* scoop, QDTouchEvent* e) {
    cancelTouch(cup, e);
    cup->setEnabled(false, true);
    cup->stopAllActions();
    // More than the screen's width, so the emptied cup leaves past the right edge: with an origin
    // of 0 and a width of 960 it travels 1060.
    const float width = visibleOrigin.x + visibleSize.width + 100;
    cup->runAction(eng::Sequence::create(
        eng::MoveTo::create(0.5f, eng::Vec2(cup->getSavedPosition().x - 70, kCupPourY)),
        call([cup] { cup->playAnimation("animation", false, 0); }), wait(0.5f), call([this] {
            Common::sound.play("Common:water");
            bottleSkeleton->playAnimation("aniLiquid", false, 0);
        }),
        wait(durationOf(cup, "animation")), eng::MoveBy::create(1, eng::Vec2(width, 0)), nullptr));
    // The scoop is released after a fixed 3 s. The cup needs 2 s plus its animation, so the two
    // finish together only for an animation of 1 s; a longer one leaves the cup still moving when
    // the scoop can be taken.
    scoop->runAction(eng::Sequence::create(
        wait(3), call([this, scoop] {
            canCloseDialog = true;
            scoop->setMoveAble(true);
            if (QDSprite* tip =
                    XJUtils::setArrowTip(true, ArrowRight, scoopArrowPoint(), eng::REPEAT_FOREVER))
                tip->setLocalZOrder(1002);
        }),
        nullptr));
}

// Runs the rest of the recipe as one sequence on the scoop: dip, carry, tip out, close the lid,
// show the finished bottle, close the dialog. The waits are read from the skeletons when the
// sequence is built.
void P001::scoopRun(QDSkeletonAnimation* scoop, QDTouchEvent* e) {
    cancelTouch(scoop, e);
    scoop->setEnabled(false, true);
    XJUtils::setArrowTip(false, ArrowRight, jarMark, 1);
    eng::Node* front = sceneJson->getSubNode("p_jar_front");
    const float coverClose = durationOf(bottleSkeleton, "aniCoverclose");
    scoop->runAction(eng::Sequence::create(
        eng::MoveTo::create(0.8f, kScoopAtJar), call([scoop, front] {
            scoop->playAnimation("aniSpoon02", false, 0);
            Common::sound.play("P001:1001");
            // The scoop joins the front's parent, one step below the front, so that the front is
            // drawn over it while it dips. Order values compare only between siblings, hence the
            // change of parent. Afterwards 999 lifts it out again.
            if (front && front->getParent()) {
                XJUtils::reorderNodeToOtherParent(scoop, front->getParent(), true, -1);
                scoop->setLocalZOrder(front->getLocalZOrder() - 1);
            }
        }),
        wait(durationOf(scoop, "aniSpoon02")), call([scoop] { scoop->setLocalZOrder(999); }),
        eng::MoveTo::create(1.5f, kScoopAtBottle), call([scoop] {
            scoop->playAnimation("aniSpoon", false, 0);
            Common::sound.play("Common:powder");
        }),
        wait(durationOf(scoop, "aniSpoon")), call([this, scoop] {
            scoop->restoreSavedPosition(0.3f);
            scoop->restoreSavedRotation(0.3f);
            runAction(eng::Sequence::create(wait(0.4f), call([] { Common::sound.play("Common:button02"); }),
                                            nullptr));
            runAction(eng::Sequence::create(
                wait(0.3f), call([this, scoop] { setSceneJsonNodeShadowIsVisible(scoop, true); }), nullptr));
            bottleSkeleton->playAnimation("aniCoverclose", false, 0);
            Common::sound.play("Common:putlid");
        }),
        wait(coverClose), call([this] {
            bottleSkeleton->playAnimation("aniBottle", false, 0);
            setSceneJsonNodeShadowIsVisible(bottleSkeleton, false);
            QDSkeletonAnimation* cup = layoutSkeleton("cup_skeleton");
            if (cup && cup->getParent())
                if (eng::Node* tagged = cup->getParent()->getChildByTag(10)) tagged->setVisible(false);
            Common::sound.play("P001:1013");
        }),
        wait(durationOf(bottleSkeleton, "aniBottle") + 1), call([this] {
            setSceneJsonNodeShadowIsVisible(bottleSkeleton, true);
            // Set after the closing animations have played; from here on a touch on the table
            // bottle starts a drag instead of leading to the panel.
            bottleHasMilk = true;
            if (QDSprite* bottle = layoutSprite("bottle")) {
                bottle->loadSpriteTexture(kFullBottle, false, true);
                // Run on the table bottle rather than the scoop, so the sparkle comes half a
                // second later, while the dialog is already being closed.
                bottle->runAction(eng::Sequence::create(
                    wait(0.5f), call([bottle] {
                        XJUtils::playParticle("particles/milkfinish.plist", bottle->getParent(),
                                              bottle->getSavedPosition(), 100);
                        Common::sound.play("Common:Effect_1");
                    }),
                    nullptr));
            }
        }),
        call([this] {
            // Closing is allowed again before it is asked for.
            canCloseDialog = true;
            closeDialog();
        }),
        nullptr));
}

// Resets the panel to its opening state and starts its entrance on several parallel timelines, all
// counted from this call. The cup and then the scoop are made movable in turn, which keeps the
// order of the recipe.
void P001::showProductionMilk() {
    Common::sound.play("Common:popup");
    if (productionDialog) productionDialog->setClickOutsideClose(false);
    if (QDSprite* close = layoutSprite("close")) {
        close->setPosition(close->getSavedPosition());
        close->setVisible(true);
    }
    QDSprite* front = layoutSprite("p_jar_front");
    QDSprite* pot = layoutSprite("p_pot_milk");
    // Both stay hidden until 1.2 s, shortly after the jar's cover starts to open at 1 s.
    for (QDSprite* s : {front, pot})
        if (s) s->setVisible(false);
    if (front) front->setPositionY(front->getSavedPosition().y + 1);
    if (pot) pot->setPositionY(pot->getSavedPosition().y - 2);
    QDSkeletonAnimation* jar = layoutSkeleton("p_jar_skeleton");
    QDSkeletonAnimation* cup = layoutSkeleton("cup_skeleton");
    QDSkeletonAnimation* scoop = layoutSkeleton("scoop_skeleton");
    if (jar) {
        jar->stopAllActions();
        jar->setToSetupPose();
        jar->runAction(eng::Sequence::create(wait(1),
                                             call([jar] { jar->playAnimation("anicover01", false, 0); }),
                                             wait(0.2f), call([front, pot] {
                                                 if (front) front->setVisible(true);
                                                 if (pot) pot->setVisible(true);
                                             }),
                                             nullptr));
    }
    // The length of the bottle's lid animation sets the timing of the lid sound and of the cup's
    // entrance.
    const float cover = durationOf(bottleSkeleton, "aniCover02");
    if (bottleSkeleton) {
        bottleSkeleton->stopAllActions();
        bottleSkeleton->setToSetupPose();
        bottleSkeleton->runAction(eng::Sequence::create(
            wait(1), call([this] { bottleSkeleton->playAnimation("aniCover02", false, 0); }), nullptr));
    }
    // The second sound falls on the end of the lid animation, which starts at 1 s: with a cover of
    // 1.5 s it plays at 1.2 + 1.3 = 2.5 s. The max keeps the wait from going negative for a cover
    // under 0.2 s.
    runAction(eng::Sequence::create(wait(1.2f), call([] { Common::sound.play("Common:openlid"); }),
                                    wait(std::max(0.0f, cover - 0.2f)),
                                    call([] { Common::sound.play("Common:putlid"); }), nullptr));
    if (cup) setSceneJsonNodeShadowIsVisible(cup, false);
    if (scoop) {
        scoop->setToSetupPose();
        // Stays locked until pour releases it, so powder cannot go in before water.
        scoop->setMoveAble(false);
    }
    if (cup) {
        cup->setToSetupPose();
        cup->setMoveAble(false);
        cup->stopAllActions();
        cup->setVisible(false);
        // Parked 15 past the right edge for the flight in. With a cover of 1.5 s the cup appears
        // at 4 s, lands at 6 s, gets its drag tip at 6.5 s and can be moved at 6.7 s.
        cup->setPosition(visibleOrigin.x + visibleSize.width + 15, cup->getSavedPosition().y);
        cup->runAction(
            eng::Sequence::create(wait(2 * cover + 1), call([cup] {
                                      cup->setVisible(true);
                                      Common::sound.play("Common:Propfly");
                                  }),
                                  eng::EaseBackOut::create(eng::MoveTo::create(2, cup->getSavedPosition())),
                                  wait(0.5f), call([this, cup] {
                                      XJUtils::setFingerDragTip(true, worldOf(cup), worldOf(bottleSkeleton),
                                                                eng::REPEAT_FOREVER, 3);
                                      setSceneJsonNodeShadowIsVisible(cup, true);
                                      keepFingerDragTip = true;
                                  }),
                                  wait(0.2f), call([cup] { cup->setMoveAble(true); }), nullptr));
    }
    if (QDSprite* bg = layoutSprite("production_bg")) bg->setVisible(true);
    // The three panels share one dialog, so the other two are hidden before it is shown.
    setVisibleWithNode(brushTeethLayer, false);
    setVisibleWithNode(productionMilkLayer, true);
    setVisibleWithNode(diaperLayer, false);
    if (productionDialog) productionDialog->show(2);
    enableLayout(false);
}

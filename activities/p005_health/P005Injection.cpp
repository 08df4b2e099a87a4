// P005: the syringe in four drags: to the vial, the plunger pulled, to the baby's arm, the plunger pushed.
// While it sits in the vial or in the baby the other tools are off.
#include <algorithm>

#include "activities/base/PBaseNodes.h"
#include "activities/p005_health/P005.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Touch.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/node/QDTouchEvent.h"
#include "framework/platform/QDLog.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"

using pbase::cancelTouch;
using pbase::worldOf;

namespace {
// One below the largest 32-bit unsigned number. Used as a repeat count it outlasts a session: at
// one second a round it would run for about 136 years.
constexpr unsigned kForever = 4294967294u;

// Showing and removing the arrow go through the same helper; false as the first argument asks for
// removal, so no direction or point has to be remembered here.
void removeLastArrow() {
    XJUtils::setArrowTip(false, ArrowLeft, eng::Vec2(), 1);
}

// Turns a world point into the space in which the node's own position is expressed. Without a node
// or a parent the world point comes back unchanged.
eng::Vec2 inParentOf(eng::Node* node, const eng::Vec2& world) {
    return node && node->getParent() ? node->getParent()->convertToNodeSpace(world) : world;
}
}  // namespace

// Two nodes play the syringe. The touch layer takes the finger and is the syringe seen on the
// table; the show layer is the one that is carried and animated. While the plunger is worked, the
// touch layer lies over the show layer at opacity 0, so the finger still meets it. injectionState
// says which drag is next: 0 to the vial, 1 pull, 2 to the arm, 3 push, 4 done.
void P005::initInjection() {
    injectionTouchLayer = sceneJson ? sceneJson->getSubLayer("injection_touch_layer") : nullptr;
    injectionShowLayer = layoutNode("injection_show_layer");
    pushArrow = QDSprite::create(XJUtils::kArrowFile, true);
    if (pushArrow) {
        pushArrow->setScale(0.7f);
        pushArrow->setVisible(false);
        addChild(pushArrow, 1100);
    }
    if (!injectionTouchLayer) return;
    injectionTouchLayer->setMoveAble(true);
    injectionTouchLayer->noClickMoveEffect();
    // Taking the syringe up gives up a tape measurement in progress, so the two tools do not run
    // at once.
    injectionTouchLayer->setOnTouchAble([this](eng::Node*, QDTouchEvent* e) {
        cancelTip();
        cancelTape();
        injectionTouched(e);
        return true;
    });
    // Returns false in every state, because injectionMoved itself places the show layer, the
    // plunger or the touch layer by the finger's deltas.
    injectionTouchLayer->setOnWillMoveTo([this](eng::Node*, QDTouchEvent* e) {
        injectionMoved(e);
        return false;
    });
    injectionTouchLayer->setOnTouchEnded([this](eng::Node*, QDTouchEvent*) { injectionReleased(); });
}

// The show layer's saved position is read as a point in the vial layer's space and brought into
// the scene's space. The result is therefore the same wherever the show layer is at the moment. It
// is (0, 0) when either node is missing.
eng::Vec2 P005::vialPoint() const {
    eng::Node* vial = layoutNode("extract_layer");
    QDBase* show = QDBase::convertToQDBase(injectionShowLayer);
    if (!vial || !show) return eng::Vec2();
    return convertToNodeSpace(vial->convertToWorldSpace(show->getSavedPosition()));
}

// Goes by the saved position and not the present one, because the touch layer is moved onto the
// vial and onto the baby during states 1 and 3.
eng::Vec2 P005::tableSyringePlace() const {
    if (!injectionTouchLayer || !injectionTouchLayer->getParent()) return eng::Vec2();
    const eng::Vec2 world =
        injectionTouchLayer->getParent()->convertToWorldSpace(injectionTouchLayer->getSavedPosition());
    return inParentOf(injectionShowLayer, world);
}

// States 0 and 2 begin a carry from the table; states 1 and 3 only begin a plunger drag, with the
// syringe staying where it is. In state 4 a touch does nothing here.
void P005::injectionTouched(QDTouchEvent* e) {
    if (!injectionShowLayer) return;
    if (injectionState == 0 || injectionState == 2) {
        // The show layer becomes a child of the scene before it is placed, since the positions
        // given to it from here on are in the scene's space.
        XJUtils::reorderNodeToOtherParent(injectionShowLayer, this, false, 10);
        setSceneJsonNodeShadowIsVisible(injectionTouchLayer, false);
        injectionTouchLayer->setVisible(false);
        // Starts exactly where the table syringe stands, so hiding one and showing the other does
        // not make the syringe jump.
        injectionShowLayer->setPosition(convertToNodeSpace(worldOf(injectionTouchLayer)));
        injectionShowLayer->setRotation(0);
        injectionShowLayer->setVisible(true);
        injectionShowLayer->stopAllActions();
        eng::Vec2 touch = injectionShowLayer->getPosition();
        if (e && e->touch) touch = convertToNodeSpace(e->touch->getLocation());
        // In 0.15 s the syringe turns to 90 degrees for the vial or -30 for the arm, grows to 1.1
        // and settles 30 above the finger, so that the hand does not cover it: a finger at (400,
        // 200) gives (400, 230).
        injectionShowLayer->runAction(
            eng::Spawn::create(eng::RotateTo::create(0.15f, injectionState == 0 ? 90.0f : -30.0f),
                               eng::ScaleTo::create(0.15f, 1.1f),
                               eng::MoveTo::create(0.15f, touch + eng::Vec2(0, 30)), nullptr));
        if (injectionState == 0) {
            if (eng::Node* vial = layoutNode("extract_layer")) {
                vial->setVisible(true);
                // Ends the pulse of an earlier attempt, so that two endless scalings do not run on
                // the vial together.
                vial->stopAllActions();
                vial->runAction(eng::RepeatForever::create(eng::Sequence::create(
                    eng::ScaleTo::create(1, 1.1f), eng::ScaleTo::create(1, 1.0f), nullptr)));
            }
            XJUtils::setArrowTip(true, ArrowUp, vialPoint() + eng::Vec2(-13, 50), kForever);
            Common::sound.play("Common:button02");
        } else {
            // The same bone that the arrival test of state 2 uses, so the arrow points at the spot
            // that counts.
            const eng::Vec2 arm = baby ? baby->getBoneWorldPosition("point28") : eng::Vec2();
            XJUtils::setArrowTip(true, ArrowUp, arm + eng::Vec2(0, -50), kForever);
        }
        return;
    }
    if (injectionState == 1 || injectionState == 3) {
        if (!Common::sound.isPlaying("P005:5006")) Common::sound.play("P005:5006");
        // The first push fades the hint arrow out; once its opacity is 0, later touches leave it
        // alone.
        if (injectionState == 3 && pushArrow && pushArrow->getOpacity() != 0) {
            pushArrow->stopAllActions();
            pushArrow->runAction(eng::FadeTo::create(0.15f, 0));
        }
    }
}

// Each state reads the same drag differently: 0 and 2 shift the whole show layer, 1 and 3 shift
// only the plunger. The state does not change here directly but in the callbacks at the end of the
// animations, together with the layers it goes with.
void P005::injectionMoved(QDTouchEvent* e) {
    if (!e || !injectionShowLayer) return;
    QDSprite* begin = layoutSprite("injection_show_begin");
    QDSprite* end = layoutSprite("injection_show_end");
    switch (injectionState) {
        case 0: {
            injectionShowLayer->setPosition(injectionShowLayer->getPosition() +
                                            eng::Vec2(e->deltaX, e->deltaY));
            if (worldOf(injectionShowLayer).distance(vialPoint()) >= 50) return;
            cancelTouch(injectionTouchLayer, e);
            // The other tools stay off from the arrival at the vial until the filled syringe is
            // back on the table.
            setJustInjectionEnable(true);
            if (eng::Node* vial = layoutNode("extract_layer")) {
                vial->stopAllActions();
                vial->runAction(eng::ScaleTo::create(0.2f, 1.0f));
            }
            removeLastArrow();
            // Design points of the layout: wherever the layout stands and however it is scaled.
            const eng::Vec2 above = layoutToScene(eng::Vec2(VIAL_X, VIAL_ABOVE_Y));
            const eng::Vec2 in = layoutToScene(eng::Vec2(VIAL_X, VIAL_IN_Y));
            // The pick-up's move and turn may still be running; left alone they would pull against
            // the sequence that follows.
            injectionShowLayer->stopAllActions();
            // Half a second to get over the vial and one second to go in, so state 1 begins after
            // 1.5 s. The arrow for pulling follows one second later.
            injectionShowLayer->runAction(eng::Sequence::create(
                eng::Spawn::create(eng::RotateTo::create(0.5f, 90), eng::MoveTo::create(0.5f, above),
                                   nullptr),
                eng::CallFunc::create([] { Common::sound.play("P005:5007"); }), eng::MoveTo::create(1, in),
                eng::CallFunc::create([this, in] {
                    // Lays the unseen touch layer over the syringe in the vial, with the same
                    // place, scale and turn, so that the finger finds it where the syringe is
                    // seen.
                    injectionTouchLayer->setPosition(
                        inParentOf(injectionTouchLayer, convertToWorldSpace(in)));
                    injectionTouchLayer->setOpacity(0);
                    injectionTouchLayer->setScale(injectionShowLayer->getScaleX(),
                                                  injectionShowLayer->getScaleY());
                    injectionTouchLayer->setRotation(injectionShowLayer->getRotation());
                    injectionState = 1;
                    injectionTouchLayer->setVisible(true);
                }),
                eng::DelayTime::create(1), eng::CallFunc::create([this] {
                    XJUtils::setArrowTip(true, ArrowDown, worldOf(injectionTouchLayer) + eng::Vec2(-15, 40),
                                         kForever);
                }),
                nullptr));
            return;
        }
        case 1: {
            // Only a downward drag pulls the plunger; an upward or level one is ignored.
            if (e->deltaY >= 0 || !begin || !end) return;
            // The syringe stands turned by 90 degrees, so the finger's vertical way becomes the
            // plunger's own x. A tenth of it is used: a deltaY of -50 takes x from 100 to 105.
            float newX = begin->getPositionX() - 0.1f * e->deltaY;
            QDSprite* water = layoutSprite("bottlewater");
            if (newX >= end->getPositionX()) {
                // Held at the end mark, so that a fast drag does not pull the plunger out of the
                // barrel.
                newX = end->getPositionX();
                cancelTouch(injectionTouchLayer, e);
                removeLastArrow();
                injectionShowLayer->stopAllActions();
                injectionShowLayer->runAction(eng::Sequence::create(
                    eng::Spawn::create(eng::MoveTo::create(0.5f, tableSyringePlace()),
                                       eng::ScaleTo::create(0.5f, 1.0f), eng::RotateTo::create(0.5f, 0),
                                       nullptr),
                    eng::CallFunc::create([this] {
                        setVisibleWithNode(layoutNode("extract_layer"), false);
                        QDSprite* tableBegin = layoutSprite("injection_touch_begin");
                        QDSprite* tableEnd = layoutSprite("injection_touch_end");
                        // The table syringe has its own plunger. It is drawn out to its end here,
                        // so that it matches the filled syringe about to be hidden.
                        if (tableBegin && tableEnd) tableBegin->setPosition(tableEnd->getPosition());
                        injectionShowLayer->setVisible(false);
                        injectionTouchLayer->setOpacity(255);
                        injectionTouchLayer->setVisible(true);
                        if (QDSprite* shadow = layoutSprite("injection_touch_layer_shadow"))
                            shadow->loadSpriteTexture("game/p005_health/injection/injection01_shadow.png",
                                                      false, true);
                        // Brings the touch layer back from the vial to its saved place on the
                        // table, where the next carry starts.
                        XJUtils::restoreNodeToSavedProperty(injectionTouchLayer, nullptr, 0);
                        setSceneJsonNodeShadowIsVisible(injectionTouchLayer, true);
                        setJustInjectionEnable(false);
                        injectionState = 2;
                    }),
                    nullptr));
                // The level of a finished draw, which is what the steps below add up to when the
                // water starts at a scale of 1.
                if (water) water->setScaleY(0.2f);
            } else if (water) {
                const double span = double(begin->getSavedPosition().x) - double(end->getSavedPosition().x);
                if (span == 0) {
                    QD_LOG("P005: the syringe's plunger and its end coincide; the vial keeps its level");
                } else {
                    // The water falls in step with the plunger, 0.8 over its whole way. With begin
                    // saved at 100 and end at 150 the span is -50; a deltaY of -50 gives 0.8 * -5
                    // / -50 = 0.08, so the scale goes from 1 to 0.92.
                    water->setScaleY(
                        float(double(water->getScaleY()) - 0.8 * (0.1 * double(e->deltaY)) / span));
                }
            }
            // Reached after the last step too, with newX already held at the end mark.
            begin->setPositionX(newX);
            injectionTouchLayer->setPositionY(injectionTouchLayer->getPositionY() + 0.1f * e->deltaY);
            return;
        }
        case 2: {
            injectionShowLayer->setPosition(injectionShowLayer->getPosition() +
                                            eng::Vec2(e->deltaX, e->deltaY));
            const eng::Vec2 arm = baby ? baby->getBoneWorldPosition("point28") : eng::Vec2();
            // Both points are compared in the scene's space; the bone's place arrives in world
            // space and is converted first.
            if (injectionShowLayer->getPosition().distance(convertToNodeSpace(arm)) >= 100) return;
            setJustInjectionEnable(true);
            // The state stays 2 until the needle is in, so the layer is switched off meanwhile;
            // otherwise a new touch would start a second carry in the middle of the animation.
            injectionTouchLayer->setEnabled(false, true);
            cancelTouch(injectionTouchLayer, e);
            removeLastArrow();
            const eng::Size box = injectionShowLayer->getBoundingBox().size;
            // Sets the node off from the arm by a share of its own box, since its position is not
            // the point that has to meet the arm. A box of 200 by 100 gives an offset of (110,
            // 45).
            const eng::Vec2 to = convertToNodeSpace(arm) + eng::Vec2(0.55f * box.width, 0.45f * box.height);
            injectionShowLayer->stopAllActions();
            injectionShowLayer->runAction(eng::Sequence::create(
                eng::Spawn::create(eng::RotateTo::create(0.5f, -30), eng::MoveTo::create(0.5f, to), nullptr),
                eng::DelayTime::create(0.3f), eng::CallFunc::create([this] {
                    // Only the first child moves, so the show layer keeps its place for the touch
                    // layer to be laid over. The check for children comes first because front() of
                    // an empty list is undefined.
                    if (!injectionShowLayer->getChildren().empty())
                        injectionShowLayer->getChildren().front()->runAction(
                            eng::MoveBy::create(1, eng::Vec2(-60, 0)));
                    if (!baby) return;
                    baby->runAction(
                        eng::Sequence::create(eng::DelayTime::create(0.7f), eng::CallFunc::create([this] {
                                                  // The tagged idle action has to go before the crying
                                                  // starts, or it could put the idle animation back
                                                  // over it.
                                                  baby->stopActionByTag(TAG_BABY_LOOP);
                                                  baby->playAnimation("aniBabycry", true, 0);
                                                  Common::sound.play("Common:cry", 0, 0, true, nullptr, 1);
                                              }),
                                              nullptr));
                }),
                eng::DelayTime::create(1), eng::CallFunc::create([this] {
                    injectionTouchLayer->setEnabled(true, true);
                    // Comes 1.8 s after the arrival: 0.5 s to the arm, 0.3 s of rest and 1 s for
                    // the needle. From here on drags push the plunger.
                    injectionState = 3;
                    injectionTouchLayer->setRotation(injectionShowLayer->getRotation());
                    injectionTouchLayer->setPosition(
                        inParentOf(injectionTouchLayer, worldOf(injectionShowLayer)));
                    injectionTouchLayer->setVisible(true);
                    injectionTouchLayer->setOpacity(0);
                    if (!pushArrow) return;
                    const eng::Vec2 at = convertToNodeSpace(worldOf(injectionTouchLayer));
                    pushArrow->setRotation(-30);
                    pushArrow->setPosition(at);
                    pushArrow->setVisible(true);
                    pushArrow->stopAllActions();
                    pushArrow->runAction(eng::Repeat::create(
                        eng::Sequence::create(eng::MoveTo::create(0.5f, at + eng::Vec2(-20, -10)),
                                              eng::MoveTo::create(0.5f, at), nullptr),
                        kForever));
                }),
                nullptr));
            return;
        }
        case 3: {
            // The drag counts only while it goes to the left, but its vertical part sets the
            // distance: (-10, -20) moves the plunger by -4, and (-10, 0) leaves it where it is.
            if (e->deltaX >= 0 || !begin) return;
            float newX = begin->getPositionX() + 0.2f * e->deltaY;
            // An upward drag draws the plunger out: never past its end.
            if (end) newX = std::min(newX, end->getPositionX());
            // The plunger's saved place is its pushed-in end, so reaching it finishes the
            // injection.
            if (newX <= begin->getSavedPosition().x) {
                newX = begin->getSavedPosition().x;
                cancelTouch(injectionTouchLayer, e);
                // Switched off at once, so that a further drag does not run the ending a second
                // time.
                injectionTouchLayer->setEnabled(false, true);
                if (baby) {
                    // One more cry is played without looping, and the idle animation is queued
                    // behind it. The sound is stopped after the same length, so picture and sound
                    // end together.
                    const float cry = animationDuration(baby, "aniBabycry");
                    baby->playAnimation("aniBabycry", false, 0);
                    baby->addAnimation("aniIdlebaby", true, 0, cry);
                    babyAnimation();
                    baby->runAction(eng::Sequence::create(
                        eng::DelayTime::create(cry),
                        eng::CallFunc::create([] { Common::sound.stop("Common:cry"); }), nullptr));
                }
                injectionShowLayer->stopAllActions();
                injectionShowLayer->runAction(eng::Sequence::create(
                    eng::CallFunc::create([this] {
                        if (!injectionShowLayer->getChildren().empty())
                            injectionShowLayer->getChildren().front()->runAction(
                                eng::MoveBy::create(0.5f, eng::Vec2(30, 0)));
                        if (QDSprite* shadow = layoutSprite("injection_touch_layer_shadow"))
                            shadow->loadSpriteTexture("game/p005_health/injection/injection02_shadow.png",
                                                      false, true);
                        // Undoes the drawn-out plunger set after the vial, so the syringe lies on
                        // the table empty.
                        if (QDSprite* tableBegin = layoutSprite("injection_touch_begin"))
                            tableBegin->setPosition(tableBegin->getSavedPosition());
                    }),
                    eng::DelayTime::create(0.5f), eng::MoveTo::create(0.5f, tableSyringePlace()),
                    eng::CallFunc::create([this] {
                        injectionShowLayer->setVisible(false);
                        injectionTouchLayer->setOpacity(255);
                        injectionTouchLayer->setVisible(true);
                        XJUtils::restoreNodeToSavedProperty(injectionTouchLayer, nullptr, 0);
                        setSceneJsonNodeShadowIsVisible(injectionTouchLayer, true);
                        // Neither the touch, the move nor the release handler acts on 4, so the
                        // injection is not given twice.
                        injectionState = 4;
                        // The syringe ticks the last entry, index 8 of the nine, and the list
                        // follows half a second later.
                        tick(ENTRY_COUNT - 1);
                        showCheckList(ENTRY_COUNT - 1, 0.5f);
                        setJustInjectionEnable(false);
                        successTobabyAni();
                    }),
                    nullptr));
            }
            begin->setPositionX(newX);
            return;
        }
        default:
            return;
    }
}

// Letting go matters only during a carry. In states 1 and 3 the syringe stays put and the next
// drag goes on from where the plunger stands. The state is not changed, so a dropped syringe has
// to be carried again from the table.
void P005::injectionReleased() {
    if (injectionState != 0 && injectionState != 2) return;
    setVisibleWithNode(layoutNode("extract_layer"), false);
    removeLastArrow();
    if (injectionState == 0) setJustInjectionEnable(false);
    // No touches until the syringe is back on the table; the callback at the end of the way back
    // switches them on again.
    injectionTouchLayer->setEnabled(false, true);
    if (injectionShowLayer) {
        injectionShowLayer->stopAllActions();
        // During a carry the hidden touch layer has not left the table, so its present place is
        // where the show layer has to return.
        injectionShowLayer->runAction(eng::Sequence::create(
            eng::Spawn::create(
                eng::MoveTo::create(0.5f, inParentOf(injectionShowLayer, worldOf(injectionTouchLayer))),
                eng::ScaleTo::create(0.5f, 1.0f), eng::RotateTo::create(0.15f, 0), nullptr),
            eng::CallFunc::create([this] {
                injectionShowLayer->setVisible(false);
                injectionTouchLayer->setVisible(true);
                injectionTouchLayer->setEnabled(true, true);
                setSceneJsonNodeShadowIsVisible(injectionTouchLayer, true);
            }),
            nullptr));
    }
    if (!Common::sound.isPlaying("Common:button02")) Common::sound.play("Common:button02");
}

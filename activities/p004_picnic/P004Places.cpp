// P004: the baby's places: lifted out of the stroller, the chair or the swing, and put into the chair or
// onto the swing; let go elsewhere she goes back to where she was.
#include "activities/p004_picnic/P004.h"
#include "activities/p004_picnic/P004Helpers.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/helpers/XJUtils.h"

using namespace p004;

namespace {
// The baby's moves between places: a new one replaces the last.
void placeMove(eng::Node* baby, eng::FiniteTimeAction* action) {
    // Stopping by tag leaves the baby's other actions running. The closing callback of a stopped
    // move never fires, so a move broken off half way changes neither her parent nor her recorded
    // place.
    baby->stopActionByTag(P004::TAG_PLACE_MOVE);
    baby->runAction(tagged(action, P004::TAG_PLACE_MOVE));
}
}  // namespace

// The result is in the coordinates of the place's parent, so a point has to go through inParentOf
// before it is tested. The position counts as the middle: at scale 1, a place of 100 by 80 at
// (300, 200) covers x 250 to 350 and y 160 to 240. A null place gives an empty rectangle.
eng::Rect P004::placeArea(eng::Node* place) {
    if (!place) return eng::Rect();
    const eng::Rect box = place->getBoundingBox();
    const eng::Size size = place->getContentSize();
    return eng::Rect(place->getPositionX() - box.size.width / 2, place->getPositionY() - box.size.height / 2,
                     size.width, size.height);
}

bool P004::babyTouchAble(QDTouchEvent* event) {
    // This comes before the checks, so even a touch that misses the baby puts the drag hint away.
    XJUtils::setFingerDragTip(false, eng::Vec2(), eng::Vec2(), 1, 0);
    if (!baby || !event || !event->touch) return false;
    eng::Node* rect = layoutNode("babyrectlayer");
    if (!rect) return false;
    // The touch is tested in the layer's own space, where the layer starts at (0, 0) whatever its
    // position or scale on screen.
    const eng::Size s = rect->getContentSize();
    if (!eng::Rect(0, 0, s.width, s.height)
             .containsPoint(rect->convertToNodeSpace(event->touch->getLocation())))
        return false;
    // A swing still in motion keeps her. Otherwise she is unbound from its bone before she changes
    // parent. The recorded place stays PlaceSwing during the drag, which is how babyTouchEnded
    // knows to bind her again.
    if (place == PlaceSwing) {
        QDSkeletonAnimation* swing = skeleton("swingChairSk");
        if (swing && !swing->isSkeletonAniCompleted(0)) return false;
        if (swing) swing->removeBindNode(baby);
    }
    // The new parent comes first because the move's target below is worked out in this scene's
    // space. She glides to 40 units under the finger, so that the finger does not cover her.
    XJUtils::reorderNodeToOtherParent(baby, this, true, 10);
    placeMove(baby, eng::MoveTo::create(0.15f,
                                        convertToNodeSpace(event->touch->getLocation()) + eng::Vec2(0, -40)));
    return true;
}

bool P004::babyTouchWillMoveTo(QDTouchEvent* event) {
    if (!baby || !event || !event->touch || !baby->getParent()) return false;
    // The pick-up glide has to end here, or its next step would overwrite the position set from
    // the finger.
    baby->stopActionByTag(TAG_PLACE_MOVE);
    baby->setPosition(inParentOf(baby, event->touch->getLocation()) + eng::Vec2(0, -40));
    // The baby's own position decides which place she has reached, not the finger's, which is 40
    // units higher.
    const eng::Vec2 world = worldOf(baby);
    eng::Node* chair = layoutNode("bg_babychair");
    eng::Node* seat = layoutNode("bg_swing_chair");
    QDSkeletonAnimation* swing = skeleton("swingChairSk");
    const bool inChair = chair && placeArea(chair).containsPoint(inParentOf(chair, world));
    const bool onSeat = seat && placeArea(seat).containsPoint(inParentOf(seat, world));
    // The allowed steps are stroller to chair, chair to swing and swing to chair. Dragged from the
    // stroller over the swing, she matches no branch and just follows the finger.
    if (inChair && place == PlaceStroller) {
        // The touch is cancelled before the glide starts. A later babyTouchEnded would replace
        // that glide with the one back to her old place.
        cancelTouch(babyTouchLayer, event);
        sitInChair(true);
    } else if (onSeat && place == PlaceChair && swing && swing->isSkeletonAniCompleted(0)) {
        cancelTouch(babyTouchLayer, event);
        sitOnSwing();
    } else if (inChair && place == PlaceSwing) {
        cancelTouch(babyTouchLayer, event);
        sitInChair(false);
    }
    return false;
}

// She glides for 0.5 s and only on arrival becomes a child of the chair's layer with PlaceChair
// recorded. Until then her old place holds, so picking her up in mid-glide and letting go takes
// her back there.
void P004::sitInChair(bool fromStroller) {
    eng::Node* chair = layoutNode("bg_babychair");
    eng::Node* layer = layoutNode("babylayer");
    eng::Node* band = layoutNode("bg_babychair_crossband");
    if (!chair || !layer) return;
    // The 30 units are added in the space of the chair's parent, then the point goes through world
    // space into that of the baby's present parent, as the two parents may differ in scale.
    const eng::Vec2 target =
        inParentOf(baby, chair->getParent()->convertToWorldSpace(chair->getPosition() + eng::Vec2(0, 30)));
    const bool moveCar = fromStroller && !carMovedAside;
    // The flag is set at the start, not on arrival. If the first glide is broken off, her place is
    // still the stroller and the next try passes fromStroller again, but the car is not sent off
    // twice.
    if (moveCar) carMovedAside = true;
    placeMove(baby, eng::Sequence::create(eng::MoveTo::create(0.5f, target), call([this, layer, band] {
                                              XJUtils::reorderNodeToOtherParent(
                                                  baby, layer, true, band ? band->getLocalZOrder() - 1 : 0);
                                              // Saved after the change of parent, so the position
                                              // is in the layer's space, where babyTouchEnded
                                              // reads it. The order just under the crossband lets
                                              // the band cover her.
                                              baby->saveCurrentProperties();
                                              place = PlaceChair;
                                          }),
                                          nullptr));
    if (!moveCar || !carLayer) return;
    carLayer->stopAllActions();
    // The car moves and shrinks for 1 s on its own, whatever happens to the baby's glide. The
    // goods and the needs timer start only once it has arrived.
    carLayer->runAction(
        eng::Sequence::create(eng::Spawn::create(eng::MoveTo::create(1, eng::Vec2(CAR_ASIDE_X, CAR_ASIDE_Y)),
                                                 eng::ScaleTo::create(1, 0.4f), nullptr),
                              call([this] {
                                  eng::Node* bgLayer = layoutNode("bglayer");
                                  eng::Node* play = layoutNode("bgplaylayer");
                                  if (bgLayer)
                                      XJUtils::reorderNodeToOtherParent(
                                          carLayer, bgLayer, true, play ? play->getLocalZOrder() - 1 : 0);
                                  if (QDBase* g = QDBase::convertToQDBase(goodLayer))
                                      g->setEnabled(true, true);
                                  startNeedsTimer(NEEDS_INTERVAL);
                              }),
                              nullptr));
}

void P004::sitOnSwing() {
    QDSkeletonAnimation* swing = skeleton("swingChairSk");
    eng::Node* layer = layoutNode("bgplaylayer");
    if (!swing || !layer) return;
    // Unlike the chair's 30 units, these 40 are taken off after the conversion, so they are
    // measured in the space of the baby's present parent.
    const eng::Vec2 target = inParentOf(baby, worldOf(swing)) - eng::Vec2(0, 40);
    placeMove(baby, eng::Sequence::create(eng::MoveTo::create(0.5f, target), call([this, swing, layer] {
                                              XJUtils::reorderNodeToOtherParent(baby, layer, true,
                                                                                swing->getLocalZOrder() + 1);
                                              // Binding follows the change of parent, and the save
                                              // follows both, so the saved position is the one she
                                              // has on the swing.
                                              swing->bindNodeToBone(baby, "baby");
                                              baby->saveCurrentProperties();
                                              place = PlaceSwing;
                                          }),
                                          nullptr));
}

// Reached when she is let go without having arrived at a new place. The recorded place picks the
// home layer, with the stroller's carLayer as the remaining case.
void P004::babyTouchEnded(QDTouchEvent*) {
    if (!baby) return;
    eng::Node* home = place == PlaceChair   ? layoutNode("babylayer")
                      : place == PlaceSwing ? layoutNode("bgplaylayer")
                                            : carLayer;
    if (!home) return;
    // The saved position belongs to the home layer's space, while she is still a child of the
    // scene, so it is converted by way of world space.
    const eng::Vec2 target = inParentOf(baby, home->convertToWorldSpace(baby->getSavedPosition()));
    placeMove(baby, eng::Sequence::create(eng::MoveTo::create(0.3f, target), call([this, home] {
                                              // The drawing order is worked out on arrival, from
                                              // the neighbours' order at that moment: under the
                                              // crossband in the chair, above the swing on the
                                              // swing, and babyStrollerZ in the stroller.
                                              int z = babyStrollerZ;
                                              QDSkeletonAnimation* swing = skeleton("swingChairSk");
                                              if (place == PlaceChair) {
                                                  eng::Node* band = layoutNode("bg_babychair_crossband");
                                                  z = band ? band->getLocalZOrder() - 1 : 0;
                                              } else if (place == PlaceSwing && swing) {
                                                  z = swing->getLocalZOrder() + 1;
                                              }
                                              XJUtils::reorderNodeToOtherParent(baby, home, true, z);
                                              // Back under the home layer, the saved position
                                              // applies as it is, without conversion. On the swing
                                              // she is then bound again, which makes up for the
                                              // unbinding in babyTouchAble.
                                              baby->setPosition(baby->getSavedPosition());
                                              if (place == PlaceSwing && swing)
                                                  swing->bindNodeToBone(baby, "baby");
                                          }),
                                          nullptr));
}

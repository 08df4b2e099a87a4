// P006: the toys under the finger: the doll's spring joint, the bubble toy, the bell, pig, box, crystal and
// balloon reactions, the paper toy box and the soap bubbles.
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>

#include "activities/p006_toy/P006.h"
#include "activities/base/PBaseNodes.h"
#include "activities/physics/Box2DAdapter.h"
#include "engine/actions/ActionComposite.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/events/Touch.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "shell/helpers/XJUtils.h"
#include "skeleton/Animation.h"
#include "skeleton/AnimationState.h"

namespace {
// Process-wide: re-entering the room goes on with the next direction.
int s_bubbleCounter = 0;

using pbase::worldOf;

// The kind travels in the widget's float user tag and is cast back to the enum here. A node that
// is no QDBase counts as ToyBalloon, so a caller cannot tell that case from a real balloon.
_eToyKind kindOf(eng::Node* n) {
    QDBase* b = QDBase::convertToQDBase(n);
    return b ? static_cast<_eToyKind>(static_cast<int>(b->getUserTag())) : ToyBalloon;
}

// While a toy lies in the box its user ref points to the copy that is shown there. Null means that
// the toy is out of the box: tryPutToyInBox sets the link and takeOutOfBox clears it.
QDBase* boxCopyOf(eng::Node* toy) {
    QDBase* b = QDBase::convertToQDBase(toy);
    return b ? QDBase::convertToQDBase(dynamic_cast<eng::Node*>(b->getUserRef())) : nullptr;
}

QDSkeletonAnimation* skeletonOf(eng::Node* n) {
    return dynamic_cast<QDSkeletonAnimation*>(n);
}

float animationLength(eng::Node* n, const char* name) {
    return PBase::animationDuration(skeletonOf(n), name);
}

// A sound that is still playing is left to finish, so quick repeated touches do not start it over
// or stack it.
void playSoundOnce(const char* key) {
    if (!Common::sound.isPlaying(key)) Common::sound.play(key);
}
}  // namespace

int P006::getBubbleCounter() {
    return s_bubbleCounter;
}

// Gives the whole number of plays whose total comes nearest to 8 seconds. A length of 3 gives 8 /
// 3 + 0.5 = 3.17, so 3 plays; a length of 20 gives 0.9, so 0. The negated test also catches NaN,
// and zero, negative and infinite lengths end in 0 as well.
int P006::crystalPlays(float length) {
    if (!(length > 0) || !std::isfinite(length)) return 0;
    return static_cast<int>(8 / length + 0.5f);
}

// Gives a toy its whole gesture: toyTouchAble accepts the touch and queues the grab, toyWillMoveTo
// decides who moves the toy, and toyTouchEnded lets go. The callbacks hold a bare pointer to the
// room, so a toy must not receive touches after the room is gone.
void P006::registerToyTouch(QDBase* toy) {
    if (!toy) return;
    toy->setMoveAble(true);
    toy->noClickMoveEffect();
    toy->setOnTouchAble([this](eng::Node* n, QDTouchEvent* e) { return toyTouchAble(n, e); });
    toy->setOnWillMoveTo([this](eng::Node* n, QDTouchEvent* e) { return toyWillMoveTo(n, e); });
    toy->setOnTouchEnded([this](eng::Node* n, QDTouchEvent* e) { toyTouchEnded(n, e); });
}

// Builds a list of steps and runs it as one sequence on the toy: a toy from the box is first
// lifted and swapped for its copy, then grab starts the reaction. Since the grab is an action of
// the toy, a release before its turn cancels it through stopAllActions in toyTouchEnded. False
// refuses the touch.
bool P006::toyTouchAble(eng::Node* toy, QDTouchEvent* event) {
    if (!toy || !event || !event->touch) return false;
    const _eToyKind kind = kindOf(toy);
    // Ends the drop to the ground that toyTouchEnded may still be running, which would pull the
    // toy away from the finger.
    toy->stopAllActions();
    if (kind == ToyDoll)
        playSoundOnce("P006:6022");
    else if (kind == ToyBalloon || kind == ToyPapaw || kind == ToyBell)
        playSoundOnce("Common:click");
    std::vector<eng::FiniteTimeAction*> steps;
    if (QDBase* copy = boxCopyOf(toy)) {
        eng::Node* copyNode = copy->nodeInstance();
        copyNode->stopAllActions();
        if (kind == ToyBalloon) {
            Common::sound.play("P006:6015");
            copyNode->runAction(eng::MoveBy::create(0.15f, eng::Vec2(0, 100)));
            // The toy is still transparent at this point. Starting the same animation on toy and
            // copy together lets the toy take over in takeOutOfBox without a jump in the picture.
            steps.push_back(eng::CallFunc::create([toy, copyNode] {
                if (QDSkeletonAnimation* s = skeletonOf(toy)) s->playAnimation("aniBalloon02", false, 0);
                if (QDSkeletonAnimation* s = skeletonOf(copyNode)) s->playAnimation("aniBalloon02", false, 0);
            }));
        } else {
            // Other toys lie in the box at half size, so their copy grows back to scale 1 while it
            // rises. The balloon keeps its size and needs the move alone.
            steps.push_back(eng::CallFunc::create([copyNode] {
                copyNode->runAction(eng::Spawn::create(eng::MoveBy::create(0.15f, eng::Vec2(0, 100)),
                                                       eng::ScaleTo::create(0.15f, 1), nullptr));
            }));
        }
        // Waits as long as the lift above takes, because takeOutOfBox puts the toy where the copy
        // stands at that moment.
        steps.push_back(eng::DelayTime::create(0.15f));
        steps.push_back(eng::CallFunc::create([this, toy] { takeOutOfBox(toy, boxCopyOf(toy)); }));
    }
    // Kept in world coordinates for grab, which runs later and uses it as the doll joint's first
    // target and as the place the papaw toy moves to.
    touchStart = event->touch->getLocation();
    eng::Touch* touch = event->touch;
    // Queued after the swap, so that grab finds the toy at its full scale and in its real place.
    steps.push_back(eng::CallFunc::create([this, toy, touch] { grab(toy, touch); }));
    // The bell hangs up and to the left of the finger: a touch at (400, 300) brings it to (340,
    // 360) in world space.
    if (kind == ToyBell && toy->getParent())
        steps.push_back(eng::MoveTo::create(
            0.15f, toy->getParent()->convertToNodeSpace(touchStart + eng::Vec2(-60, 60))));
    toy->runAction(eng::Sequence::create(steps));
    return true;
}

// The reverse of tryPutToyInBox: the real toy takes the copy's place at full scale, and the copy
// is destroyed. Without a copy nothing happens.
void P006::takeOutOfBox(eng::Node* toy, QDBase* copy) {
    if (!toy || !copy) return;
    eng::Node* copyNode = copy->nodeInstance();
    toy->setScale(1);
    // Must come before the copy is removed, since worldOf needs the copy's parent to work out its
    // place.
    if (toy->getParent()) toy->setPosition(toy->getParent()->convertToNodeSpace(worldOf(copyNode)));
    copyNode->removeFromParentAndCleanup(true);
    // Clears the link to the removed copy; otherwise boxCopyOf would hand out a dead node at the
    // next touch or release.
    if (QDBase* b = QDBase::convertToQDBase(toy)) b->setUserRef(nullptr);
    toy->setOpacity(255);
}

// Runs once the toy is really in the hand: marks it as in the room, raises it and starts the
// reaction of its kind. What keeps running from here (joint, bubbles, ringing) is ended by
// toyTouchEnded.
void P006::grab(eng::Node* toy, eng::Touch* touch) {
    setToyPosKind(toy, PosInRoom);
    toy->setLocalZOrder(100);
    QDBase* base = QDBase::convertToQDBase(toy);
    switch (kindOf(toy)) {
        case ToyDoll: {
            // The physics body hangs on the node's user data. A doll without one gets it now, and
            // the pointer is read again afterwards because adding it may have failed.
            if (!toy->getUserData() && base) addSpriteToBox2d(toy, base->getUserString().c_str());
            b2Body* body = static_cast<b2Body*>(toy->getUserData());
            if (!body || !world) break;
            // One joint: a doll already held by another finger stays with it.
            if (mouseJoint) break;
            b2MouseJointDef def;
            def.bodyA = groundBody;
            def.bodyB = body;
            // Box2D by default stops two jointed bodies from colliding, and the held doll could
            // then pass through the shapes of the ground body.
            def.collideConnected = true;
            // Box2D works in metres, and it takes the first target as the grip point on the body,
            // so the doll hangs from the spot that was touched.
            def.target = physics::toMetres(touchStart, PTM_RATIO);
            // Scaling by mass gives light and heavy dolls the same top acceleration: a mass of 2
            // allows a force of 1000, and both work out at 500.
            def.maxForce = 500 * body->GetMass();
            // Turns a frequency of 5 Hz and a damping ratio of 0.7 into the spring values the
            // joint needs. A ratio below 1 lets the doll swing slightly past the finger before it
            // settles.
            b2LinearStiffness(def.stiffness, def.damping, 5.0f, 0.7f, groundBody, body);
            mouseJoint = static_cast<b2MouseJoint*>(world->CreateJoint(&def));
            jointTouch = touch;
            // Creating a joint does not wake a body, so a doll that had come to rest would ignore
            // the pull.
            body->SetAwake(true);
            break;
        }
        case ToyPapaw: {
            bubbleToy = toy;
            bubbleTouch = touch;
            // The anchor is the pivot of the wobble below and also the point that the move places
            // under the finger.
            toy->setAnchorPoint(eng::Vec2(0.8f, 0.3f));
            Common::sound.play("P006:6019", 0, 0.5f, true, nullptr, 1.0f);
            // Drops an earlier timer under the same key before a new one starts: the first bubble
            // comes after half a second, then one every 0.2 seconds until endBubbles.
            unschedule(kBubbleKey);
            schedule([this](float dt) { createNewBubble(dt); }, 0.2f, eng::REPEAT_FOREVER, 0.5f, kBubbleKey);
            toy->runAction(eng::RepeatForever::create(eng::Sequence::create(
                eng::RotateTo::create(0.15f, 10), eng::RotateTo::create(0.15f, 0), nullptr)));
            if (toy->getParent())
                toy->runAction(eng::MoveTo::create(0.15f, toy->getParent()->convertToNodeSpace(touchStart)));
            makeBabyHappyOrCry(true, 2.0f);
            break;
        }
        case ToyBell: {
            const float length = animationLength(toy, "aniBell");
            // One round is 0.3 seconds of waiting plus 3.5 animation lengths; with a length of 1
            // second the bell starts over every 3.8 seconds. The second play is queued three
            // lengths on, so the sound comes once a round.
            toy->runAction(eng::RepeatForever::create(
                eng::Sequence::create(eng::DelayTime::create(0.3f), eng::CallFunc::create([toy, length] {
                                          Common::sound.play("P006:6008");
                                          if (QDSkeletonAnimation* s = skeletonOf(toy)) {
                                              s->playAnimation("aniBell", false, 0);
                                              s->addAnimation("aniBell", false, 0, 3 * length);
                                          }
                                      }),
                                      eng::DelayTime::create(3.5f * length), nullptr)));
            makeBabyHappyOrCry(true, 2.0f);
            break;
        }
        case ToyPig: {
            // While one of the pig's two sounds is playing, a new grab gives no reaction, so voice
            // and animation stay a matching pair.
            if (Common::sound.isPlaying("P006:6007") || Common::sound.isPlaying("P006:6006")) break;
            // The draw decides everything together: 1 gives aniPig02, a happy baby and sound 6007,
            // any other value the crying baby and sound 6006.
            const int c = QDUtils::randomInt(2);
            char name[24];
            std::snprintf(name, sizeof name, "aniPig%02i", c + 1);
            if (QDSkeletonAnimation* s = skeletonOf(toy)) s->playAnimation(name, false, 0);
            makeBabyHappyOrCry(c == 1, 0.5f);
            Common::sound.play(c == 1 ? "P006:6007" : "P006:6006");
            break;
        }
        case ToyBox: {
            Common::sound.play("P006:6004");
            const int c = QDUtils::randomInt(2);
            char name[24];
            std::snprintf(name, sizeof name, "aniBox%02i", c + 1);
            // The animation left on track 0 matters later: tryPutToyInBox reads its name to give
            // the copy the same look.
            if (QDSkeletonAnimation* s = skeletonOf(toy)) s->playAnimation(name, false, 0);
            makeBabyHappyOrCry(c == 1, 0.5f);
            break;
        }
        case ToyCrystal: {
            QDSkeletonAnimation* s = skeletonOf(toy);
            // A grab while the crystal plays switches it off, so the toy works as a toggle.
            if (Common::sound.isPlaying("P006:6005")) {
                Common::sound.stop("P006:6005");
                if (s) s->clearTrack(0);
                break;
            }
            makeBabyHappyOrCry(true, 0.5f);
            Common::sound.play("P006:6005");
            const float length = animationLength(toy, "aniCrystal");
            const int n = crystalPlays(length);
            // The sound and the baby's reaction have already started here; a count of 0 leaves out
            // just the animation.
            if (n < 1) {
                QD_LOG("P006: the crystal's animation has no length: it does not play");
                break;
            }
            if (s) {
                // Loops first, then queues one last play without a loop that ends the series. With
                // a length of 3 seconds, n is 3: the loop runs for 6 seconds and the final play
                // follows.
                s->playAnimation("aniCrystal", true, 0);
                s->addAnimation("aniCrystal", false, 0, static_cast<float>(n - 1) * length);
            }
            break;
        }
        default:
            break;
    }
}

// False tells the widget not to move the toy, because the physics does it through the joint; true
// lets the toy follow the finger directly.
bool P006::toyWillMoveTo(eng::Node*, QDTouchEvent* event) {
    // Only the finger that holds the doll steers its joint; another finger's toy follows that finger.
    if (mouseJoint && event && event->touch && event->touch == jointTouch) {
        mouseJoint->SetTarget(physics::toMetres(event->touch->getLocation(), PTM_RATIO));
        return false;
    }
    return true;
}

// Clears joint and touch together, so that a later touch cannot be taken for the joint's owner.
// Calling it without a joint does no harm.
void P006::destroyMouseJoint() {
    if (mouseJoint && world) world->DestroyJoint(mouseJoint);
    mouseJoint = nullptr;
    jointTouch = nullptr;
}

// Undoes what grab started for the bubble toy. With bubbleToy null, createNewBubble makes nothing
// more; the wobble is an action of the toy and ends with stopAllActions in toyTouchEnded.
void P006::endBubbles() {
    Common::sound.stop("P006:6019");
    unschedule(kBubbleKey);
    bubbleToy = nullptr;
    bubbleTouch = nullptr;
}

void P006::toyTouchEnded(eng::Node* toy, QDTouchEvent* event) {
    if (!toy) return;
    // Cancels a grab still waiting in the sequence and ends the endless actions of the bell and
    // the bubble toy.
    toy->stopAllActions();
    eng::Touch* touch = event ? event->touch : nullptr;
    // The joint and the bubbles belong to the touch that started them.
    if (mouseJoint && touch == jointTouch) destroyMouseJoint();
    if (bubbleToy && touch == bubbleTouch) endBubbles();
    // The joint has to be released before this call: tryPutToyInBox takes the physics off the toy,
    // and Box2D destroys a body's joints along with the body, which would leave mouseJoint
    // dangling.
    if (tryPutToyInBox(toy)) return;
    XJUtils::reorderNodeToOtherParent(toy, this, true, 100);
    const _eToyKind kind = kindOf(toy);
    const bool click = event && event->isClick();
    if (kind != ToyBalloon) {
        if (kind == ToyBell)
            if (QDSkeletonAnimation* s = skeletonOf(toy)) s->clearTrack(0);
        if (kind == ToyDoll && !click) makeBabyHappyOrCry(true, 0.3f);
        toy->stopAllActions();
        // The toy falls straight down, keeping its x, and turns upright on the way. The position
        // is read after the change of parent, so it is in the room's coordinates.
        toy->runAction(eng::Spawn::create(
            eng::MoveTo::create(0.5f, eng::Vec2(toy->getPositionX(), getToyGroundY(toy, kind))),
            eng::RotateTo::create(0.5f, 0), nullptr));
        return;
    }
    if (!click) {
        makeBabyHappyOrCry(true, 1.0f);
        ballonTouchEnded(toy);
        return;
    }
    Common::sound.play("P006:6003");
    makeBabyHappyOrCry(false, 0.3f);
    // A tap bursts the balloon. It is disabled first, so that no second touch can interrupt the
    // sequence that removes it.
    if (QDBase* b = QDBase::convertToQDBase(toy)) b->setEnabled(false, true);
    const float length = animationLength(toy, "aniBalloon03");
    if (QDSkeletonAnimation* s = skeletonOf(toy)) s->playAnimation("aniBalloon03", false, 0);
    toy->runAction(eng::Sequence::create(eng::DelayTime::create(length), eng::FadeOut::create(0.1f),
                                         eng::RemoveSelf::create(true), nullptr));
    // The entry leaves the list at once, while the node lives on until its burst has been shown.
    // Later entries move down by one, so an index from getToyInfoWithToy does not outlast this
    // erase.
    const int at = getToyInfoWithToy(toy);
    if (at >= 0) toys.erase(toys.begin() + at);
}

// True means the toy is on its way into the box and the caller is done; false leaves the caller to
// drop it. The real toy stays in the room as a transparent touch target while a copy is what the
// player sees.
bool P006::tryPutToyInBox(eng::Node* toy) {
    if (!toy || !toyBox || !toyBox->getParent()) return false;
    const _eToyKind kind = kindOf(toy);
    QDBase* base = QDBase::convertToQDBase(toy);
    if (!base) return false;
    eng::Vec2 p = toyBox->convertToNodeSpace(worldOf(toy));
    // The balloon is judged by a point 200 above its position, so it counts as inside while its
    // own position is still that much lower.
    if (kind == ToyBalloon) p.y += 200;
    const eng::Size box = toyBox->getContentSize();
    // The zone is a band from the box's top edge to 220 above it, less than 150 from the middle. A
    // box 400 wide and 100 high accepts y from 100 to 320 and x between 50 and 350.
    const bool inside = p.y >= box.height && p.y <= box.height + 220 && std::fabs(p.x - box.width / 2) < 150;
    QDBase* copy = boxCopyOf(toy);
    // A toy that still has its copy was released before takeOutOfBox ran, so it goes back into the
    // box wherever the finger was.
    if (!inside && !copy) return false;
    base->setEnabled(false, true);
    removeBox2dInSprite(toy);
    if (!copy) copy = base->cloneToNode(toyBox->getParent(), toyBox->getLocalZOrder() + 1, false, true);
    if (!copy) {
        base->setEnabled(true, true);
        return false;
    }
    eng::Node* copyNode = copy->nodeInstance();
    // A reused copy may still be rising from toyTouchAble, and that move would work against the
    // flight below.
    copyNode->stopAllActions();
    base->setUserRef(copyNode);
    toy->setOpacity(0);
    const eng::Vec2 boxWorld = worldOf(toyBox);
    if (toy->getParent()) toy->setPosition(toy->getParent()->convertToNodeSpace(boxWorld));
    XJUtils::reorderNodeToOtherParent(toy, this, true, 100);
    setToyPosKind(toy, PosInBox);
    const eng::Vec2 boxPlace = toyBox->getPosition();
    // Makes the last step of the flight: the toy becomes touchable again and moves onto the copy,
    // so touching the picture hits the toy. A scale of 0 leaves the toy's size alone, as the
    // balloon needs.
    auto settle = [toy, copyNode, base](float scale) {
        return eng::CallFunc::create([toy, copyNode, base, scale] {
            if (scale > 0) toy->setScale(scale);
            base->setEnabled(true, true);
            if (toy->getParent()) toy->setPosition(toy->getParent()->convertToNodeSpace(worldOf(copyNode)));
        });
    };
    if (kind == ToyBalloon) {
        Common::sound.play("P006:6014");
        if (QDSkeletonAnimation* s = skeletonOf(toy)) s->playAnimation("aniBalloon01", false, 0);
        if (QDSkeletonAnimation* c = skeletonOf(copyNode)) {
            // The copy gets the balloon's own colour from its list entry: variant 3 gives
            // "skin03". A balloon without an entry gets "skin01".
            const int at = getToyInfoWithToy(toy);
            char skin[16];
            std::snprintf(skin, sizeof skin, "skin%02i", at >= 0 ? toys[static_cast<size_t>(at)].variant : 1);
            c->setSkin(skin);
            c->playAnimation("aniBalloon01", false, 0);
        }
        copyNode->runAction(eng::Sequence::create(eng::MoveTo::create(0.5f, boxPlace),
                                                  eng::DelayTime::create(1), settle(0), nullptr));
        return true;
    }
    eng::Vec2 offset;
    if (kind == ToyPapaw)
        offset = eng::Vec2(30, -40);
    else if (kind == ToyPig)
        offset = eng::Vec2(0, -20);
    else if (kind == ToyBell)
        offset = eng::Vec2(0, -30);
    if (kind == ToyBox) {
        QDSkeletonAnimation* from = skeletonOf(toy);
        QDSkeletonAnimation* to = skeletonOf(copyNode);
        const std::string name = from ? from->getAnimationName(0) : std::string();
        // Starts the toy's animation on the copy and jumps to its end, so the copy shows the final
        // pose instead of playing it again. An empty name, as when there is no skeleton, starts
        // nothing.
        if (to && name.size() > 2)
            if (skel::TrackEntry* e = to->playAnimation(name.c_str(), false, 0)) e->time = e->endTime;
    }
    // The copy shrinks to half size in flight, and settle gives the hidden toy the same scale,
    // which keeps its touch area in step with the picture.
    copyNode->runAction(
        eng::Sequence::create(eng::Spawn::create(eng::ScaleTo::create(0.5f, 0.5f),
                                                 eng::MoveTo::create(0.5f, boxPlace + offset), nullptr),
                              settle(0.5f), nullptr));
    return true;
}

// Timer step of the bubble toy: places a bubble at the toy's opening, sends it off on a slant and
// lets it remove itself after about 20 seconds unless it is tapped.
void P006::createNewBubble(float) {
    if (!bubbleToy) return;
    QDSprite* bubble = QDSprite::create("game/p006_toy/toy/bubble.png", true);
    if (!bubble) return;
    bubble->noClickMoveEffect();
    bubble->setClickAble(true);
    const eng::Size s = bubbleToy->getContentSize();
    // A point in the toy's own space, 10% across and 83% up, so it follows the wobble. A toy of
    // 100 by 200 gives (10, 166).
    bubble->setPosition(
        convertToNodeSpace(bubbleToy->convertToWorldSpace(eng::Vec2(s.width * 0.1f, s.height * 0.83f))));
    addChild(bubble, 1);
    // Steps through the four sign pairs below, so that successive bubbles leave for different
    // quarters of the screen.
    s_bubbleCounter = (s_bubbleCounter + 1) % 4;
    const int c = QDUtils::randomInt(30) + 30;
    const double pi = 3.14159265358979323846;
    // A larger c makes the path flatter. With c = 45 both parts are about 748; with c = 30 the
    // bubble goes about 512 sideways and 965 up or down.
    const float dx = static_cast<float>(2000 * std::atan(c * pi / 360));
    const float dy = static_cast<float>(2000 * std::atan((90 - c) * pi / 360));
    static const float kSigns[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    const eng::Vec2 by(kSigns[s_bubbleCounter][0] * dx, kSigns[s_bubbleCounter][1] * dy);
    bubble->setScale(0);
    bubble->setUserTag(static_cast<float>(s_bubbleCounter));
    bubble->runAction(eng::Sequence::create(
        eng::Spawn::create(eng::ScaleTo::create(0.5f, 1), eng::MoveBy::create(0.5f, eng::Vec2(-80, 20)),
                           nullptr),
        eng::MoveBy::create(20, by), eng::FadeOut::create(0.1f), eng::RemoveSelf::create(true), nullptr));
    bubble->setOnClick([this, bubble](eng::Node*, QDTouchEvent*) {
        Common::sound.play("P007:7003");
        XJUtils::playParticle("particles/clickpaopao.plist", this, convertToNodeSpace(worldOf(bubble)), 100);
        bubble->setEnabled(false, true);
        // This also cancels the RemoveSelf at the end of the flight, so the sequence below has to
        // bring its own or the bubble would stay in the room.
        bubble->stopAllActions();
        bubble->runAction(eng::Sequence::create(eng::FadeOut::create(0.1f), eng::DelayTime::create(1),
                                                eng::RemoveSelf::create(true), nullptr));
    });
}

void P006::setToyPosKind(eng::Node* toy, _ePosKind kind) {
    const int at = getToyInfoWithToy(toy);
    if (at >= 0) toys[static_cast<size_t>(at)].posKind = kind;
}

// Returns -1 for a node that is not in the list; callers test this before they index. The index
// holds until the list changes.
int P006::getToyInfoWithToy(eng::Node* toy) const {
    for (size_t i = 0; i < toys.size(); ++i)
        if (toys[i].node == toy) return static_cast<int>(i);
    return -1;
}

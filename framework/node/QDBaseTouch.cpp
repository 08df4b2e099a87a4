// QDBase: the touch model (listeners, hit test, click, double click, drag, pinch and turn, ending from code).
#include <algorithm>
#include <cmath>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/platform/Clock.h"
#include "engine/nodes/Node.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/node/QDBase.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"

using eng::Director;
using eng::Node;
using eng::Touch;
using eng::Vec2;

// The finger that last claimed a QDBase node, shared by all of them; -1 means none. Nodes with
// touchOneNodeOnce refuse other fingers while it is set.
int QDBase::globalMovingTouchId = -1;
// Makes the scheduler key of each end from code different, so one pending end cannot be taken for
// another.
int QDBase::s_endTouchCounter = 0;

namespace {

// Keeps the node alive for the length of a handler: a callback may remove (and free) it.
class NodeHold {
public:
    explicit NodeHold(Node* node) : _node(node) {
        if (_node) _node->retain();
    }
    ~NodeHold() {
        if (_node) _node->release();
    }
    // A copy would release the node a second time without a retain of its own.
    NodeHold(const NodeHold&) = delete;
    NodeHold& operator=(const NodeHold&) = delete;

private:
    Node* _node;
};

// Drag points are kept in the parent's space, the space of the node's position, so their
// differences can be added to it directly. Without a parent the fallback is returned.
Vec2 parentPointOf(Node* node, const Vec2& world, const Vec2& fallback) {
    Node* parent = node ? node->getParent() : nullptr;
    return parent ? parent->convertToNodeSpace(world) : fallback;
}

}  // namespace

// ---------------------------------------------------------------- listeners

void QDBase::autoAddTouchEventListener() {
    if (!autoRegisterTouchEventListener) return;
    // Clicks and drags need the listener for single touches, zoom and rotation the one for
    // several. The flags are read here, so set them before calling.
    addTouchEventListener(clickAble || moveAble, zoomAble || rotateAble);
}

// A hidden node that takes touches needs the dispatcher to order it too.
void QDBase::setInvisibleTouchAble(bool on) {
    // The value is stored for a listener created later and passed on to one that already exists.
    invisibleTouchAble = on;
    if (oneByOneListener) oneByOneListener->setReceivesWhileHidden(on);
}

// Can be called repeatedly: a listener that exists is kept and just the missing one is added. The
// callbacks capture a bare `this`, so removeTouchEventListener has to run before this object goes
// away.
void QDBase::addTouchEventListener(bool oneByOne, bool allAtOnce) {
    Node* node = nodeInstance();
    if (!node) return;
    eng::EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!dispatcher) return;

    if (oneByOne && !oneByOneListener) {
        eng::TouchListener* l = eng::TouchListener::create();
        l->setSwallowTouches(touchSwallowsTouches);
        l->setReceivesWhileHidden(invisibleTouchAble);
        l->onTouchBegan = [this](Touch* t, eng::Event* e) { return touchBegan(t, e); };
        l->onTouchMoved = [this](Touch* t, eng::Event* e) { touchMoved(t, e); };
        l->onTouchEnded = [this](Touch* t, eng::Event* e) { touchEnded(t, e); };
        l->onTouchCancelled = [this](Touch* t, eng::Event* e) { touchCancelled(t, e); };
        // This object's own reference, given back in removeTouchEventListener; it keeps the
        // pointer valid for the removal whatever the dispatcher does with its own.
        l->retain();
        oneByOneListener = l;
        // Priority 0 means ordering by the scene graph; other values give a fixed priority. It is
        // read at registration, so a change takes effect after removing and adding again.
        if (touchPriority != 0)
            dispatcher->addListenerWithFixedPriority(l, touchPriority);
        else
            dispatcher->addListenerWithSceneGraphPriority(l, node);

        // When full screen starts, the touch in progress is ended from code, since its own end may
        // not arrive as usual.
        if (!touchEndListener) {
            eng::CustomListener* c = dispatcher->addCustomListener(QDBASE_FULL_SCREEN_STARTED_EVENT, [this](eng::EventCustom*) {
                // touchWasCancelled is already set while an end is pending, so a repeated event
                // does not queue a second one.
                if (!touching || touchWasCancelled) return;
                eng::View* view = Director::getInstance()->getOpenGLView();
                if (!view) return;
                // The node's own finger, not whichever finger went down first.
                for (Touch* t : view->getAllTouches()) {
                    if (t && t->getID() == touchId) {
                        endThisTouch(t);
                        return;
                    }
                }
            });
            if (c) {
                c->retain();
                touchEndListener = c;
            }
        }
    }
    if (allAtOnce && !allAtOnceListener) {
        eng::MultiTouchListener* l = eng::MultiTouchListener::create();
        l->onTouchesBegan = [this](const std::vector<Touch*>& t, eng::Event* e) { touchesBegan(t, e); };
        l->onTouchesMoved = [this](const std::vector<Touch*>& t, eng::Event* e) { touchesMoved(t, e); };
        l->onTouchesEnded = [this](const std::vector<Touch*>& t, eng::Event* e) { touchesEnded(t, e); };
        l->onTouchesCancelled = [this](const std::vector<Touch*>& t, eng::Event* e) { touchesCancelled(t, e); };
        l->retain();
        allAtOnceListener = l;
        if (touchPriority != 0)
            dispatcher->addListenerWithFixedPriority(l, touchPriority);
        else
            dispatcher->addListenerWithSceneGraphPriority(l, node);
    }
}

void QDBase::removeTouchEventListener() {
    eng::EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // Takes the pointer by reference so it can be set to null, which lets addTouchEventListener
    // create the listener anew. The listener leaves the dispatcher before the reference is
    // released, and the reference is released even if there is no dispatcher.
    auto drop = [dispatcher](auto*& l) {
        if (!l) return;
        if (dispatcher) dispatcher->removeListener(l);
        l->release();
        l = nullptr;
    };
    drop(touchEndListener);
    drop(oneByOneListener);
    drop(allAtOnceListener);
}

// ---------------------------------------------------------------- hit test and record

bool QDBase::containsTouchLocation(Touch* touch) {
    Node* node = nodeInstance();
    if (!node || !touch) return false;
    if (hasCustomTouchRect) {
        // A custom rectangle is either in the node's space, where it follows the node's movement,
        // scale and rotation, or in world coordinates, where it stays put.
        Vec2 p = customTouchRectInNode ? node->convertTouchToNodeSpace(touch) : touch->getLocation();
        return customTouchRect.containsPoint(p);
    }
    return getContentRectInNode().containsPoint(node->convertTouchToNodeSpace(touch));
}

// Not a plain getter: it also raises maxWorldOffset. Call it before lastWorldPoint is moved on, or
// the deltas come out as 0. With a null touch it reports the finger's last known point.
QDTouchEvent QDBase::newTouchEvent(Touch* touch) {
    QDTouchEvent e;
    Vec2 world = touch ? touch->getLocation() : lastWorldPoint;
    Vec2 parent = parentPointOf(nodeInstance(), world, lastPoint);
    e.x = parent.x;
    e.y = parent.y;
    e.offsetX = parent.x - touchStartPoint.x;
    e.offsetY = parent.y - touchStartPoint.y;
    e.worldOffsetX = world.x - touchStartWorldPoint.x;
    e.worldOffsetY = world.y - touchStartWorldPoint.y;
    // The maximum remembers the farthest point: a finger that goes 80 to the right and returns to
    // 10 has offset 10 and maximum 80.
    maxWorldOffset.x = std::max(maxWorldOffset.x, std::fabs(e.worldOffsetX));
    maxWorldOffset.y = std::max(maxWorldOffset.y, std::fabs(e.worldOffsetY));
    e.maxWorldOffsetX = maxWorldOffset.x;
    e.maxWorldOffsetY = maxWorldOffset.y;
    e.elapsed = QDUtils::millisecond() - touchStartTime;
    e.deltaX = world.x - lastWorldPoint.x;
    e.deltaY = world.y - lastWorldPoint.y;
    // Measured from the last turn of direction rather than from the start; touchMoved moves
    // turnWorldPoint.
    e.directionOffsetX = world.x - turnWorldPoint.x;
    e.directionOffsetY = world.y - turnWorldPoint.y;
    e.touch = touch;
    e.target = this;
    return e;
}

// A sprite suffix serves clicks and drags alike, while clickEffect and moveEffect count just for
// their own kind of touch.
bool QDBase::pressedEffectApplies() const {
    return (clickAble && (clickEffect || selectedSpriteSuffix)) || (moveAble && (moveEffect || selectedSpriteSuffix));
}

// ---------------------------------------------------------------- touch lock

void QDBase::lockTouches(float seconds) {
    // Written this way round so that NaN is rejected along with 0 and negative values.
    if (!(seconds > 0)) return;
    // Rounded to the nearest millisecond: 0.25 seconds gives 250.
    const int64_t until = eng::Clock::nowMillis() + int64_t(double(seconds) * 1000.0 + 0.5);
    // A lock can be lengthened but not shortened: after a lock of 2 seconds, one of 0.5 changes
    // nothing.
    if (until > touchLockUntil) touchLockUntil = until;
}

bool QDBase::isTouchLocked() const {
    // 0 means no lock was set. The lock ends on reaching touchLockUntil, without any timer to
    // clear it.
    return touchLockUntil != 0 && eng::Clock::nowMillis() < touchLockUntil;
}

bool QDBase::isTouchLockedInTree(Node* node) {
    // A lock on a QDBase holds for everything below it. Plain nodes on the way up are passed over,
    // and a null node counts as unlocked.
    for (Node* n = node; n; n = n->getParent())
        if (QDBase* b = convertToQDBase(n); b && b->isTouchLocked()) return true;
    return false;
}

// ---------------------------------------------------------------- one finger

bool QDBase::touchBegan(Touch* touch, eng::Event*) {
    Node* node = nodeInstance();
    if (!node || !touch) return false;
    NodeHold hold(node);

    // The checks run before any state is written, so a refused touch leaves the node as it was.
    // Returning false leaves the finger unclaimed.
    if (!clickAble && !moveAble) return false;
    if (!enabled) return false;
    if (isTouchLockedInTree(node)) return false;
    if (!invisibleTouchAble && !QDUtils::isVisibleInParent(node)) return false;
    const int id = touch->getID();
    if (touchOneNodeOnce && globalMovingTouchId != -1 && globalMovingTouchId != id) return false;
    // One finger drives the node at a time; a second one reaches it through touchesBegan.
    if (touching || secondFingerUsed) return false;
    if (!containsTouchLocation(touch)) return false;

    touchId = id;
    // Claimed even without touchOneNodeOnce on this node, so that other nodes which have it see
    // the finger as taken.
    globalMovingTouchId = id;
    // Unlike touchId, this survives the end of the touch, so touchesEnded can still recognise the
    // finger if the single-touch listener ran first.
    firstTouchId = id;
    secondTouchId = -1;
    touchWasCancelled = false;
    touching = true;

    Vec2 world = touch->getLocation();
    // All start values are set before the callback below, because its record is computed from them
    // and the callback may already cancel the touch.
    touchStartNodePosition = node->getPosition();
    touchStartPoint = lastPoint = parentPointOf(node, world, node->getPosition());
    touchStartWorldPoint = lastWorldPoint = turnWorldPoint = world;
    maxWorldOffset = Vec2();
    touchStartTime = QDUtils::millisecond();
    pinchDistance = pinchAngle = 0;
    hasPinchDistance = hasPinchAngle = false;
    gestureActive = false;
    // The direction flags still hold values from an earlier touch, so the first move sets them
    // without counting as a turn.
    firstMove = true;
    clickPending = true;

    bool answer;
    {
        QDTouchEvent record = newTouchEvent(touch);
        answer = doEventTouchAble(node, &record);
    }
    if (!answer || touchWasCancelled) {
        // A callback that answered true but cancelled leaves the touch claimed by the listener, with no state.
        if (globalMovingTouchId == id) globalMovingTouchId = -1;
        touchId = -1;
        touching = false;
        secondFingerUsed = false;
        return answer;
    }
    // The pressed look comes after the callback, so a refused or cancelled press does not flash.
    if (pressedEffectApplies()) setEffect(true);
    return true;
}

void QDBase::touchMoved(Touch* touch, eng::Event*) {
    Node* node = nodeInstance();
    if (!node || !touch) return;
    // Only the tracked finger drives the node.
    if (!touching || touch->getID() != touchId) return;
    NodeHold hold(node);

    Vec2 world = touch->getLocation();
    Vec2 parent = parentPointOf(node, world, lastPoint);

    // While two fingers zoom or rotate, the drag is paused; just the last points at the bottom go
    // on being updated.
    if (!gestureActive && !touchWasCancelled) {
        if (clickPending) {
            // Once false it stays false for this touch, so coming back to the start does not bring
            // the click back. The limit is per axis: an offset of (14, 14) is still a click, (15,
            // 0) is not.
            clickPending = !secondFingerUsed && std::fabs(world.x - touchStartWorldPoint.x) < 15.f &&
                           std::fabs(world.y - touchStartWorldPoint.y) < 15.f;
        }
        if (moveAble) {
            // Built before the turn check, so a turn found below shows in directionOffset from the
            // next record on.
            QDTouchEvent record = newTouchEvent(touch);
            Vec2 step = world - lastWorldPoint;
            // A direction flips on a single step of more than 20; smaller steps keep the old one,
            // so jitter is not a turn. Facing right with the last x at 300, a move to 270 is a
            // step of -30, and the turn point becomes the last point, x 300.
            bool right = movingRight, up = movingUp;
            if (step.x > 20.f) right = true;
            else if (step.x < -20.f) right = false;
            if (step.y > 20.f) up = true;
            else if (step.y < -20.f) up = false;
            if (!firstMove && (right != movingRight || up != movingUp)) turnWorldPoint = lastWorldPoint;
            movingRight = right;
            movingUp = up;
            firstMove = false;

            bool moved = true;
            // With neither axis enabled the node stays put, but doEventMoving still reports the
            // finger.
            if (horizontalMove || verticalMove) {
                Vec2 proposal;
                // Relative mode adds the last step to the current position, absolute mode adds the
                // whole way to the starting one. Node at 50, finger from 100 to 130, limit 60:
                // both stop at 60. With the finger back at 105, relative gives 60 - 25 = 35 and
                // absolute 50 + 5 = 55, under the finger again.
                if (relativeMove) {
                    proposal = node->getPosition();
                    if (horizontalMove) proposal.x += parent.x - lastPoint.x;
                    if (verticalMove) proposal.y += parent.y - lastPoint.y;
                } else {
                    proposal = touchStartNodePosition;
                    if (horizontalMove) proposal.x += parent.x - touchStartPoint.x;
                    if (verticalMove) proposal.y += parent.y - touchStartPoint.y;
                }
                // A rectangle with both sizes 0 means no limit. With just one size 0, that axis is
                // pinned to the origin.
                if (moveAbleRect.size.width != 0 || moveAbleRect.size.height != 0) {
                    proposal.x = std::min(std::max(proposal.x, moveAbleRect.origin.x),
                                          moveAbleRect.origin.x + moveAbleRect.size.width);
                    proposal.y = std::min(std::max(proposal.y, moveAbleRect.origin.y),
                                          moveAbleRect.origin.y + moveAbleRect.size.height);
                }
                record.x = proposal.x;
                record.y = proposal.y;
                bool allowed = doEventWillMoveTo(node, &record);
                // moveAble and touchWasCancelled are read again because the callback may have
                // changed them. A refused step also skips doEventMoving.
                if (!allowed || !moveAble || touchWasCancelled) {
                    moved = false;
                } else {
                    // The callback may have adjusted the proposal (a scroll layer's rubber band).
                    node->setPosition(Vec2(record.x, record.y));
                }
            }
            if (moved) doEventMoving(node, &record);
        }
        // A node that just takes clicks drops its pressed look once the finger has strayed too far
        // for a click.
        if (clickAble && !moveAble && !clickPending && (clickEffect || selectedSpriteSuffix)) setEffect(selected);
    }
    // Updated even during a gesture: touchesMoved takes the first finger's place from
    // lastWorldPoint, and a relative drag can go on afterwards without a jump.
    lastPoint = parent;
    lastWorldPoint = world;
}

// Shared end for a lifted finger, a cancel and an end from code; in the last case touch may be
// null.
void QDBase::handleTouchEnd(Touch* touch) {
    Node* node = nodeInstance();
    if (!node) return;
    // Lets each touch end once: after a cancel, or with an end from code pending, a lifted finger
    // does nothing here.
    if (touchWasCancelled || !touching) return;
    NodeHold hold(node);

    if (pressedEffectApplies()) setEffect(selected);
    QDTouchEvent record = newTouchEvent(touch);
    // enabled and the lock are checked again, so a node disabled or locked during the press gives
    // no click.
    if (clickAble && clickPending && !secondFingerUsed && enabled && !isTouchLockedInTree(node)) {
        int64_t now = eng::Clock::nowMillis();  // monotonic: a clock set back cannot make a double click
        // With doubleClickSpeed 300, clicks at 1000 and 1200 are 200 apart, so the second is a
        // double click; the first was already reported as a click. Without onDoubleClick, both are
        // plain clicks.
        if (now - lastClickTime > doubleClickSpeed || !onDoubleClick)
            doEventClick(node, &record);
        else
            doEventDblClick(node, &record);
        lastClickTime = now;
    }
    // A node that takes both clicks and drags reports a move end just when the touch stopped being
    // a click; a node that is only dragged reports it after a mere tap too.
    if (moveAble && (!clickPending || !clickAble)) doEventMoveEnded(node, &record);
    // The state is cleared before doEventTouchEnded, so that handler finds the node free for a new
    // touch. The click and move handlers above still run with the touch active.
    if (touchId != -1 && globalMovingTouchId == touchId) globalMovingTouchId = -1;
    touchId = -1;
    touching = false;
    secondFingerUsed = false;
    // A gesture cannot outlive its first finger; the next touch starts clean.
    gestureActive = false;
    pinchDistance = pinchAngle = 0;
    hasPinchDistance = hasPinchAngle = false;
    doEventTouchEnded(node, &record);
}

void QDBase::touchEnded(Touch* touch, eng::Event*) {
    // After a cancel touchId is -1, so the late end of that finger is ignored.
    if (!touch || touch->getID() != touchId) return;
    handleTouchEnd(touch);
}

void QDBase::touchCancelled(Touch* touch, eng::Event*) {
    Node* node = nodeInstance();
    if (!node || !touch) return;
    // An end from code may be pending (touchCancelled is set until its tick): the cancel is still reported.
    if (!touching || touch->getID() != touchId) return;
    NodeHold hold(node);
    QD_LOG("%s: %s", "touchCancelled", "touch cancelled");
    {
        QDTouchEvent record = newTouchEvent(touch);
        // A cancelled touch is reported twice: first as cancelled, then as ended through
        // handleTouchEnd.
        doEventTouchCancelled(node, &record);
    }
    // The finger did not lift: a cancel (a scene change, an advertisement) is never a click.
    clickPending = false;
    // With an end from code pending this returns at once, and the scheduled end finishes the
    // touch, without a click because clickPending is now false.
    handleTouchEnd(touch);
}

// ---------------------------------------------------------------- two fingers

void QDBase::touchesBegan(const std::vector<Touch*>& touches, eng::Event*) {
    // A gesture needs a first finger already accepted by touchBegan. secondTouchId is not reset
    // until the next touchBegan, so there is one second finger per touch, even after it lifts.
    if (!touching || !(zoomAble || rotateAble) || secondTouchId != -1) return;
    Node* node = nodeInstance();
    if (!node) return;
    for (Touch* t : touches) {
        if (!t || t->getID() == firstTouchId) continue;
        gestureActive = true;
        // Stays set until the touch ends, so lifting the second finger does not turn the rest into
        // a click.
        secondFingerUsed = true;
        secondTouchId = t->getID();
        clickPending = false;
        const eng::Size& size = node->getContentSize();
        // A zero size has no anchor to move to.
        if (gesturePivotAtFingers && !node->isIgnoreAnchorPointForPosition() && size.width != 0 &&
            size.height != 0) {
            // Puts the anchor midway between the fingers, so that zoom and rotation turn around
            // that point. Fingers at (20, 40) and (60, 80) in a 200 by 100 node have their middle
            // at (40, 60), giving the anchor (0.2, 0.6).
            Vec2 a = node->convertToNodeSpace(lastWorldPoint);
            Vec2 b = node->convertToNodeSpace(t->getLocation());
            Vec2 mid((a.x + b.x) / 2, (a.y + b.y) / 2);
            // Taken before the anchor changes, since that shifts the node. Placing the new anchor
            // at this world point keeps the node where it was on screen.
            Vec2 midWorld = node->convertToWorldSpace(mid);
            node->setAnchorPoint(Vec2(mid.x / size.width, mid.y / size.height));
            node->setPosition(parentPointOf(node, midWorld, midWorld));
        }
        break;
    }
}

void QDBase::touchesMoved(const std::vector<Touch*>& touches, eng::Event*) {
    if (!touching || !gestureActive || touchWasCancelled) return;
    Node* node = nodeInstance();
    if (!node) return;
    for (Touch* t : touches) {
        // The zoom is computed when the second finger reports a move; the first finger counts with
        // the last point touchMoved stored.
        if (!t || t->getID() != secondTouchId) continue;
        Vec2 w = t->getLocation();
        double dx = double(w.x) - lastWorldPoint.x;
        double dy = double(w.y) - lastWorldPoint.y;
        double distance = std::sqrt(dx * dx + dy * dy);
        // The first move just records the distance, since there is nothing yet to compare it with.
        if (hasPinchDistance) {
            if (zoomAble) {
                float winWidth = Director::getInstance()->getWinSize().width;
                // Spreading the fingers by 100 in a window 800 wide gives 1 + 2 * 100 / 800 =
                // 1.25. The factor covers this step alone, as pinchDistance is renewed after each
                // one.
                double factor = winWidth > 0 ? 1 + 2 * (distance - pinchDistance) / winWidth : 1;
                // Limits the size and keeps the sign, so a mirrored node stays mirrored: with a
                // maximum of 2, -3 becomes -2.
                auto hold = [this](double s) {
                    double m = std::min(std::max(std::fabs(s), double(zoomMinScale)), double(zoomMaxScale));
                    return float(s < 0 ? -m : m);
                };
                float sx = node->getScaleX(), sy = node->getScaleY();
                float nx = hold(sx * factor);
                if (sx == sy) {
                    node->setScale(nx);
                } else {
                    // The axes are limited separately, so at a limit their ratio can change.
                    node->setScale(nx, hold(sy * factor));
                }
            }
            // Coincident fingers have no line, hence no angle.
            if (rotateAble && distance > 0) {
                // Radians to degrees, then moved from -180..180 into 0..360.
                double angle = std::atan2(dy, dx) * 57.29578;
                if (angle < 0) angle += 360;
                if (hasPinchAngle) {
                    // An angle going from 350 to 10 differs by -340; a rotation of 100 becomes 440
                    // and, less 360, 80. So crossing zero counts as the 20 degrees really turned.
                    double r = node->getRotation() - (angle - pinchAngle);
                    if (r > 360) r -= 360;
                    else if (r < 0) r += 360;
                    node->setRotation(float(r));
                }
                pinchAngle = angle;
                hasPinchAngle = true;
            }
        }
        pinchDistance = distance;
        hasPinchDistance = true;
        break;
    }
}

void QDBase::touchesEnded(const std::vector<Touch*>& touches, eng::Event*) {
    // Only the gesture's own fingers end it; a third finger elsewhere does not.
    bool own = false;
    for (Touch* t : touches) {
        if (!t) continue;
        int id = t->getID();
        // The -1 checks keep an unset id from matching.
        if ((secondTouchId != -1 && id == secondTouchId) || (firstTouchId != -1 && id == firstTouchId)) own = true;
    }
    if (!own) return;
    // touching stays as it is, so if the second finger lifts, the first can go on dragging.
    gestureActive = false;
    pinchDistance = pinchAngle = 0;
    hasPinchDistance = hasPinchAngle = false;
}

void QDBase::touchesCancelled(const std::vector<Touch*>& touches, eng::Event* event) {
    QD_LOG("%s: %s", "touchesCancelled", "touches cancelled");
    touchesEnded(touches, event);
}

// ---------------------------------------------------------------- ending from code

void QDBase::resetVariable() {
    // The shared claim is given up just when it is this node's; another node may hold it by now.
    if (touchId != -1 && globalMovingTouchId == touchId) globalMovingTouchId = -1;
    touchId = -1;
    touching = false;
    secondFingerUsed = false;
    gestureActive = false;
    pinchDistance = pinchAngle = 0;
    hasPinchDistance = hasPinchAngle = false;
}

// Drops the touch at once and without an event. touchWasCancelled stays set until the next
// touchBegan, so the real end of the finger gives neither a click nor an end.
void QDBase::cancelThisTouch(Touch*) {
    if (pressedEffectApplies()) setEffect(selected);
    touchWasCancelled = true;
    resetVariable();
}

void QDBase::endThisTouch(Touch* touch) {
    // Set now so that moves stop at once, while touching stays true until the scheduled call and
    // keeps new fingers out.
    touchWasCancelled = true;
    eng::Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (!scheduler) return;
    // Without a touch the end comes at the finger's last point, so the node is not left claimed for ever.
    Touch* copy = touch ? new Touch(*touch) : nullptr;
    std::string key = QDUtils::stringAddInt("EndTouchId", ++s_endTouchCounter, 1);
    // The entry owns the copied touch until the scheduled call takes it out. The copy is needed
    // because the engine's own touch need not last that long.
    pendingEnds.push_back(PendingEnd{key, copy});
    scheduler->schedule(
        [this, key](float) {
            Touch* t = nullptr;
            bool found = false;
            for (size_t i = 0; i < pendingEnds.size(); ++i) {
                if (pendingEnds[i].key == key) {
                    t = pendingEnds[i].touch;
                    // Removed before the handlers run, so a handler that ends another touch can
                    // add to the list freely.
                    pendingEnds.erase(pendingEnds.begin() + long(i));
                    found = true;
                    break;
                }
            }
            // An entry that is gone means this end was dropped in the meantime, so nothing is
            // reported.
            if (!found) return;
            Node* node = nodeInstance();
            NodeHold hold(node);
            // handleTouchEnd refuses a cancelled touch, so the flag is lifted for this one call.
            // Setting it again afterwards makes a late end of the real finger count for nothing.
            touchWasCancelled = false;
            handleTouchEnd(t);
            touchWasCancelled = true;
            if (t) t->release();
        },
        this, 0, 0, 0, false, key);
}

// QDBase: the pressed look, opacity and colour with children, ready-made actions, timed restores and following.
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/node/QDBase.h"

using eng::Node;
using eng::Vec2;

namespace {

// Such a layer's own opacity does not reach its children, so the fades below leave the layer
// itself alone, fade its children instead and just switch its visibility.
bool isLayerWithoutCascade(QDBase* b, Node* n) {
    return b->getQDInstanceType() == QDInstanceTypeLayer && !n->isCascadeOpacityEnabled();
}

// Also used as a filler of length 0: Sequence::create reads its arguments up to the first nullptr,
// so an optional step has to be a real action. A negative delay becomes 0.
eng::FiniteTimeAction* waitOrNothing(float delay) { return eng::DelayTime::create(delay > 0 ? delay : 0); }

}  // namespace

// ---------------------------------------------------------------- pressed look

QDBase::SuffixLook QDBase::s_suffixLook = QDBase::SuffixLook::Other;

// The touch code passes `selected` rather than false when a press ends, so a node that is selected
// keeps its pressed look. The sprite suffix, the colour and the opacity are independent and can be
// combined.
void QDBase::setEffect(bool pressed) {
    if (selectedSpriteSuffix) {
        SuffixLookScope look(SuffixLook::Selected);
        if (pressed)
            loadSpriteTextureAddSuffix(selectedSpriteSuffix, selectedFileName.c_str(), selectedLoadAsync);
        else
            loadSpriteTextureRemoveSuffix(selectedSpriteSuffix, selectedLoadAsync);
    }
    // Releasing sets white and 255, not what the node had before it was pressed.
    if (effectColorEnabled) setColorAndChildren(pressed ? effectColor : eng::Color3B::WHITE);
    if (effectOpacityEnabled) setOpacityAndChildren(pressed ? effectOpacity : 255);
}

// Recursion stops at a node that cascades, because the engine carries its opacity down; setting
// the children as well would dim them twice. A child that is not a QDBase gets the value itself,
// but its own children are not visited.
void QDBase::setOpacityAndChildren(uint8_t opacity) {
    Node* n = nodeInstance();
    if (!n) return;
    n->setOpacity(opacity);
    if (n->isCascadeOpacityEnabled()) return;
    // Walks a copy of the list, so a change to the real list cannot break the iteration. The copy
    // holds bare pointers and keeps no child alive.
    std::vector<Node*> children = n->getChildren();
    for (Node* c : children) {
        if (QDBase* b = convertToQDBase(c))
            b->setOpacityAndChildren(opacity);
        else
            c->setOpacity(opacity);
    }
}

// Same walk as setOpacityAndChildren, but it is the colour cascade flag that ends it; a node may
// cascade one and not the other.
void QDBase::setColorAndChildren(const eng::Color3B& color) {
    Node* n = nodeInstance();
    if (!n) return;
    n->setColor(color);
    if (n->isCascadeColorEnabled()) return;
    std::vector<Node*> children = n->getChildren();
    for (Node* c : children) {
        if (QDBase* b = convertToQDBase(c))
            b->setColorAndChildren(color);
        else
            c->setColor(color);
    }
}

// ---------------------------------------------------------------- fades

void QDBase::fadeNodeTo(Node* node, float duration, int opacity, float delay, bool show, bool stopActions,
                        bool savedIsFull) {
    // Stops everything on the node, including moves, repeats and delayed calls started by the
    // other runAction methods.
    if (stopActions) node->stopAllActions();
    uint8_t target;
    // -1 fades from 0 up to the opacity the node has at this moment. At 180, the target becomes
    // 180, the node drops to 0 at once, before the delay, and then climbs back to 180.
    if (opacity == -1) {
        target = node->getOpacity();
        node->setOpacity(0);
    } else if (opacity == -2) {
        // savedOpacity belongs to this QDBase, not to `node`. For a plain child the caller sets
        // savedIsFull, and the child goes to 255 instead of borrowing its parent's saved value.
        target = savedIsFull ? 255 : savedOpacity;
        node->setOpacity(0);
    } else if (opacity < 0) {
        // Other negative values also start from 0 and use their low byte as the target: -56 gives
        // 200.
        node->setOpacity(0);
        target = uint8_t(opacity & 0xFF);
    } else {
        // A value of 0 or more keeps the present opacity as the start of the fade; 300 is cut to
        // 255.
        target = uint8_t(opacity > 255 ? 255 : opacity);
    }
    // Show comes after the delay, so a hidden node stays hidden while it waits.
    eng::FiniteTimeAction* middle = show ? static_cast<eng::FiniteTimeAction*>(eng::Show::create()) : waitOrNothing(0);
    node->runAction(eng::Sequence::create(waitOrNothing(delay), middle, eng::FadeTo::create(duration, target), nullptr));
}

// -1 and -2 are passed down unresolved, so each node reached works out its own target. `depth`
// limits how far down nodes are shown, not how far the fade goes.
void QDBase::runActionFadeTo(float duration, int opacity, float delay, bool show, int depth, bool stopActions) {
    Node* n = nodeInstance();
    if (!n) return;
    if (!isLayerWithoutCascade(this, n)) {
        fadeNodeTo(n, duration, opacity, delay, show, stopActions, false);
    } else if (show && !n->isVisible()) {
        // The layer has no fade of its own here, so it just has to become visible for its
        // children's fades to be seen. Its running actions are left alone, even with stopActions.
        n->runAction(eng::Sequence::create(waitOrNothing(delay), eng::Show::create(), nullptr));
    }
    if (n->isCascadeOpacityEnabled()) return;
    // With depth 1 the children are shown and get depth 0, so the grandchildren fade without being
    // shown.
    bool childShow = show && depth > 0;
    std::vector<Node*> children = n->getChildren();
    for (Node* c : children) {
        if (QDBase* b = convertToQDBase(c))
            b->runActionFadeTo(duration, opacity, delay, childShow, depth - 1, stopActions);
        else
            fadeNodeTo(c, duration, opacity, delay, childShow, stopActions, true);
    }
}

// A target of 0 or more does not reset the starting opacity, so it is zeroed first. That happens
// at once, even if the fade itself waits for `delay`.
void QDBase::runActionFadeIn(float duration, float delay, bool show, int depth, bool stopActions) {
    setOpacityAndChildren(0);
    runActionFadeTo(duration, 255, delay, show, depth, stopActions);
}

// -1 makes the opacity at the time of the call the target, so call it while the node has its
// resting opacity.
void QDBase::runActionFadeInCurrentOpacity(float duration, float delay, bool show, int depth, bool stopActions) {
    runActionFadeTo(duration, -1, delay, show, depth, stopActions);
}

// -2 selects savedOpacity, so a value must have been saved before; plain children fade to 255.
void QDBase::runActionFadeInSavedOpacity(float duration, float delay, bool show, int depth, bool stopActions) {
    runActionFadeTo(duration, -2, delay, show, depth, stopActions);
}

void QDBase::fadeNodeOut(Node* node, float duration, float delay, bool hide, bool stopActions) {
    if (stopActions) node->stopAllActions();
    // Hide comes last, or the fade would not be seen.
    eng::FiniteTimeAction* tail = hide ? static_cast<eng::FiniteTimeAction*>(eng::Hide::create()) : waitOrNothing(0);
    node->runAction(eng::Sequence::create(waitOrNothing(delay), eng::FadeOut::create(duration), tail, nullptr));
}

void QDBase::runActionFadeOut(float duration, float delay, bool hide, int depth, bool stopActions) {
    Node* n = nodeInstance();
    if (!n) return;
    if (!isLayerWithoutCascade(this, n)) {
        fadeNodeOut(n, duration, delay, hide, stopActions);
    } else if (hide) {
        // Waits for the children's fades to finish before hiding the layer over them: delay 0.5
        // and duration 1 hide it after 1.5 seconds.
        n->runAction(eng::Sequence::create(waitOrNothing(delay + duration), eng::Hide::create(), nullptr));
    }
    if (n->isCascadeOpacityEnabled()) return;
    // For QDBase children `depth` limits the hiding while the fade goes on down: with depth 0 they
    // fade out but stay flagged visible. Plain children that are already invisible are skipped.
    std::vector<Node*> children = n->getChildren();
    for (Node* c : children) {
        if (QDBase* b = convertToQDBase(c))
            b->runActionFadeOut(duration, delay, hide && depth >= 1, depth - 1, stopActions);
        else if (c->isVisible())
            fadeNodeOut(c, duration, delay, hide, stopActions);
    }
}

// ---------------------------------------------------------------- moves, delays, repeats

eng::Action* QDBase::runActionMoveTo(float duration, const Vec2& point, float delay) {
    Node* n = nodeInstance();
    if (!n) return nullptr;
    // The returned action is the whole sequence when there is a delay and the bare move otherwise;
    // a caller can use it to stop either.
    if (delay > 0)
        return n->runAction(eng::Sequence::create(eng::DelayTime::create(delay), eng::MoveTo::create(duration, point), nullptr));
    return n->runAction(eng::MoveTo::create(duration, point));
}

eng::Action* QDBase::runActionMoveIn(float duration, const Vec2& offset, float delay) {
    Node* n = nodeInstance();
    if (!n) return nullptr;
    // The position at the time of the call is where the move ends, so the node should be at rest.
    // With home (100, 50) and offset (0, -200) it jumps to (100, -150) and slides back to (100,
    // 50).
    Vec2 home = n->getPosition();
    n->setPosition(home + offset);
    // Hidden until the delay is over, so the jump to the starting point is not seen.
    n->setVisible(false);
    return n->runAction(eng::Sequence::create(waitOrNothing(delay), eng::Show::create(),
                                              eng::MoveTo::create(duration, home), nullptr));
}

eng::Action* QDBase::runActionMoveOut(float duration, const Vec2& offset, float delay) {
    Node* n = nodeInstance();
    if (!n) return nullptr;
    Vec2 home = n->getPosition();
    // Hide precedes Place, so the node is not seen jumping back. Ending at home means a later show
    // finds it in its usual place, and a second move out starts from there.
    return n->runAction(eng::Sequence::create(waitOrNothing(delay), eng::MoveTo::create(duration, home + offset),
                                              eng::Hide::create(), eng::Place::create(home), nullptr));
}

eng::Action* QDBase::runActionDelayRemoveSelf(float delay) {
    Node* n = nodeInstance();
    if (!n) return nullptr;
    // The removal is an action of the node itself, so stopping the node's actions before the delay
    // ends, as a fade with stopActions does, cancels it.
    return n->runAction(eng::Sequence::create(waitOrNothing(delay), eng::RemoveSelf::create(true), nullptr));
}

// fn depends on the node's own action: stop that action early and fn is not called.
eng::Action* QDBase::runActionDelay(float delay, const std::function<void()>& fn) {
    Node* n = nodeInstance();
    if (!n) return nullptr;
    return n->runAction(eng::Sequence::create(waitOrNothing(delay), eng::CallFunc::create(fn), nullptr));
}

eng::Action* QDBase::runActionRepeat(float interval, unsigned times, const std::function<void()>& fn) {
    Node* n = nodeInstance();
    if (!n) return nullptr;
    // The wait comes before the call, so interval 0.5 and 3 times call fn at about 0.5, 1.0 and
    // 1.5 seconds, not at 0.
    auto* pass = eng::Sequence::create(waitOrNothing(interval), eng::CallFunc::create(fn), nullptr);
    return n->runAction(eng::Repeat::create(pass, times));
}

// Runs until the returned action or the node's actions are stopped; the first call comes after one
// interval.
eng::Action* QDBase::runActionRepeatForever(float interval, const std::function<void()>& fn) {
    Node* n = nodeInstance();
    if (!n) return nullptr;
    auto* pass = eng::Sequence::create(waitOrNothing(interval), eng::CallFunc::create(fn), nullptr);
    return n->runAction(eng::RepeatForever::create(pass));
}

// ---------------------------------------------------------------- timed restores

void QDBase::restoreSavedPosition(float duration) {
    Node* n = nodeInstance();
    if (!n) return;
    // A duration of 0 or less sets the value at once without an action. The other restores follow
    // the same rule, apart from the overload with a delay.
    if (duration > 0)
        n->runAction(eng::MoveTo::create(duration, savedPosition));
    else
        n->setPosition(savedPosition);
}

void QDBase::restoreSavedPosition(float duration, bool enabledDuring, bool enabledAfter, bool recursive, float delay,
                                  const std::function<void()>& fn) {
    Node* n = nodeInstance();
    if (!n) return;
    // The calls reach this node through its own action, so they never outlive it.
    auto* during = eng::CallFunc::create([this, enabledDuring, recursive] { setEnabled(enabledDuring, recursive); });
    auto* after = eng::CallFunc::create([this, enabledAfter, recursive] { setEnabled(enabledAfter, recursive); });
    // fn is captured by value, because the caller's function may be gone when the action gets
    // here; an empty one is skipped.
    auto* call = eng::CallFunc::create([fn] {
        if (fn) fn();
    });
    // enabledDuring takes effect before the delay, enabledAfter once the move has finished, and fn
    // runs last, so it sees the final state. If the node's actions are stopped halfway, the last
    // two steps do not happen and the node keeps enabledDuring.
    n->runAction(eng::Sequence::create(during, waitOrNothing(delay), eng::MoveTo::create(duration, savedPosition),
                                       after, call, nullptr));
}

void QDBase::restoreSavedScale(float duration) {
    Node* n = nodeInstance();
    if (!n) return;
    if (duration > 0) {
        // Both axes are restored separately, so a node stretched or mirrored on one axis gets its
        // shape back.
        n->runAction(eng::ScaleTo::create(duration, savedScaleX, savedScaleY));
    } else {
        n->setScaleX(savedScaleX);
        n->setScaleY(savedScaleY);
    }
}

void QDBase::restoreSavedRotation(float duration) {
    Node* n = nodeInstance();
    if (!n) return;
    if (duration > 0)
        n->runAction(eng::RotateTo::create(duration, savedRotation));
    else
        n->setRotation(savedRotation);
}

// Touches this node's own opacity alone, without the walk over children that setOpacityAndChildren
// makes.
void QDBase::restoreSavedOpacity(float duration) {
    Node* n = nodeInstance();
    if (!n) return;
    if (duration > 0)
        n->runAction(eng::FadeTo::create(duration, savedOpacity));
    else
        n->setOpacity(savedOpacity);
}

// ---------------------------------------------------------------- following

void QDBase::followNode(Node* target, const Vec2& offset, bool scale, bool rotation) {
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    // A null target is how following is stopped: the update is unscheduled before the target is
    // dropped.
    if (!target) {
        if (following && scheduler) scheduler->unscheduleUpdate(this);
        following = false;
        followingNode.reset(nullptr);
        return;
    }
    // The update is registered once. Calling again while following just swaps the target and the
    // options, with no second registration.
    if (!following && scheduler) {
        scheduler->scheduleUpdate(this, 0, false, [this](float dt) { followUpdate(dt); });
        following = true;
    }
    followingNode.reset(target);
    followOffset = offset;
    followScale = scale;
    followRotation = rotation;
}

void QDBase::followUpdate(float) {
    Node* target = followingNode.get();
    Node* self = nodeInstance();
    // Does nothing while either node is off the running scene. The update stays scheduled, so
    // following resumes when both run again.
    if (!target || !self || !target->isRunning() || !self->isRunning()) return;

    // A position is in its parent's space, so it goes through the target's parent to world space
    // and then into this node's parent. With unscaled, unrotated parents at (100, 0) and (50, 0),
    // a target at (10, 0) becomes (110, 0), then (60, 0). The offset is added last, in the units
    // of this node's parent.
    Vec2 world = target->getParent() ? target->getParent()->convertToWorldSpace(target->getPosition())
                                     : target->getPosition();
    Vec2 pos = (self->getParent() ? self->getParent()->convertToNodeSpace(world) : world) + followOffset;
    // Writes on a difference alone, so a target that stands still causes no position changes frame
    // after frame. Scale and rotation below do the same.
    if (pos.x != self->getPositionX() || pos.y != self->getPositionY()) self->setPosition(pos);

    if (followScale) {
        Vec2 s = getScaleFromNode(target);
        if (s.x != self->getScaleX() || s.y != self->getScaleY()) self->setScale(s.x, s.y);
    }
    if (followRotation) {
        Vec2 r = getRotationFromNodeXY(target);
        if (r.x != self->getRotationSkewX()) self->setRotationSkewX(r.x);
        if (r.y != self->getRotationSkewY()) self->setRotationSkewY(r.y);
    }
}

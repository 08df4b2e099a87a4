// Listeners: one-by-one touches, all-at-once touches, keys and custom events.
#include "engine/events/EventListener.h"

#include <algorithm>

namespace eng {

// Builds, copies and checks the listeners that the dispatcher registers. Each create returns an
// autoreleased object, so a caller that keeps one must retain or register it. Each clone goes
// through create and carries over the callbacks and the enabled flag, while registration, pause
// state and claimed touches start afresh. checkAvailable then tells registration whether the copy
// or the original has a callback to run.
TouchListener* TouchListener::create() {
    auto* l = new TouchListener();
    l->autorelease();
    return l;
}

bool TouchListener::claims(int touchId) const {
    return std::find(_claimed.begin(), _claimed.end(), touchId) != _claimed.end();
}

// Takes out every entry with this id; an id that was not claimed leaves the list as it was.
void TouchListener::dropClaim(int touchId) {
    _claimed.erase(std::remove(_claimed.begin(), _claimed.end(), touchId), _claimed.end());
}

TouchListener* TouchListener::clone() {
    TouchListener* l = create();
    l->onTouchBegan = onTouchBegan;
    l->onTouchMoved = onTouchMoved;
    l->onTouchEnded = onTouchEnded;
    l->onTouchCancelled = onTouchCancelled;
    l->_swallow = _swallow;
    l->_whileHidden = _whileHidden;
    l->setEnabled(isEnabled());
    return l;
}

// Only onTouchBegan counts, because a touch is claimed by its answer: with onTouchMoved alone no
// touch would ever be claimed.
bool TouchListener::checkAvailable() {
    return bool(onTouchBegan);
}

MultiTouchListener* MultiTouchListener::create() {
    auto* l = new MultiTouchListener();
    l->autorelease();
    return l;
}

MultiTouchListener* MultiTouchListener::clone() {
    MultiTouchListener* l = create();
    l->onTouchesBegan = onTouchesBegan;
    l->onTouchesMoved = onTouchesMoved;
    l->onTouchesEnded = onTouchesEnded;
    l->onTouchesCancelled = onTouchesCancelled;
    l->setEnabled(isEnabled());
    return l;
}

bool MultiTouchListener::checkAvailable() {
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

KeyListener* KeyListener::create() {
    auto* l = new KeyListener();
    l->autorelease();
    return l;
}

KeyListener* KeyListener::clone() {
    KeyListener* l = create();
    l->onKeyPressed = onKeyPressed;
    l->onKeyReleased = onKeyReleased;
    l->setEnabled(isEnabled());
    return l;
}

bool KeyListener::checkAvailable() {
    return onKeyPressed || onKeyReleased;
}

CustomListener* CustomListener::create(const std::string& eventName, std::function<void(EventCustom*)> fn) {
    auto* l = new CustomListener();
    l->_eventName = eventName;
    l->_fn = std::move(fn);
    l->autorelease();
    return l;
}

CustomListener* CustomListener::clone() {
    // create takes the function by value, so the original keeps its own callback.
    CustomListener* l = create(_eventName, _fn);
    l->setEnabled(isEnabled());
    return l;
}

bool CustomListener::checkAvailable() {
    return !_eventName.empty() && bool(_fn);
}

}  // namespace eng

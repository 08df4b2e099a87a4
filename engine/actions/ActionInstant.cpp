// Instant actions.
#include "engine/actions/ActionInstant.h"

#include "engine/nodes/Node.h"

namespace eng {

namespace {
// Carries out actions that take no time: the whole effect of each sits in update(), which ignores
// its progress argument. Node changes are skipped when there is no target. The create functions
// fill in the parameters and return autoreleased objects through this helper. Reverse gives the
// opposite action where one exists, and otherwise a plain copy.
template <typename T>
T* made(T* a) {
    a->autorelease();
    return a;
}
}  // namespace

Show* Show::create() {
    return made(new Show());
}
void Show::update(float) {
    if (_target) _target->setVisible(true);
}
Show* Show::clone() const {
    return Show::create();
}
ActionInstant* Show::reverse() const {
    return Hide::create();
}

Hide* Hide::create() {
    return made(new Hide());
}
void Hide::update(float) {
    if (_target) _target->setVisible(false);
}
Hide* Hide::clone() const {
    return Hide::create();
}
ActionInstant* Hide::reverse() const {
    return Show::create();
}

ToggleVisibility* ToggleVisibility::create() {
    return made(new ToggleVisibility());
}
void ToggleVisibility::update(float) {
    // Reads the visibility at the moment it runs, so two toggles in a row cancel out, which is why
    // reverse() is another toggle.
    if (_target) _target->setVisible(!_target->isVisible());
}
ToggleVisibility* ToggleVisibility::clone() const {
    return ToggleVisibility::create();
}
ToggleVisibility* ToggleVisibility::reverse() const {
    return ToggleVisibility::create();
}

Place* Place::create(const Vec2& position) {
    Place* a = new Place();
    a->_position = position;
    return made(a);
}
void Place::update(float) {
    if (_target) _target->setPosition(_position);
}
Place* Place::clone() const {
    return Place::create(_position);
}
// The position before the placement is not recorded, so the reverse places the node at the same
// spot.
Place* Place::reverse() const {
    return clone();
}

CallFunc* CallFunc::create(const std::function<void()>& fn) {
    CallFunc* a = new CallFunc();
    a->_fn = fn;
    return made(a);
}
void CallFunc::update(float) {
    // Goes through the virtual execute(), so CallFuncN needs no update() of its own.
    execute();
}
void CallFunc::execute() {
    // Calling an empty std::function would throw; an empty one is skipped instead.
    if (_fn) _fn();
}
CallFunc* CallFunc::clone() const {
    return CallFunc::create(_fn);
}
CallFunc* CallFunc::reverse() const {
    return clone();
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& fn) {
    CallFuncN* a = new CallFuncN();
    a->_fnN = fn;
    return made(a);
}
void CallFuncN::execute() {
    // Unlike the node changes above, the call is made even when _target is null.
    if (_fnN) _fnN(_target);
}
CallFuncN* CallFuncN::clone() const {
    return CallFuncN::create(_fnN);
}
CallFuncN* CallFuncN::reverse() const {
    return clone();
}

RemoveSelf* RemoveSelf::create(bool cleanup) {
    RemoveSelf* a = new RemoveSelf();
    a->_cleanup = cleanup;
    return made(a);
}
void RemoveSelf::update(float) {
    if (_target) _target->removeFromParentAndCleanup(_cleanup);
}
RemoveSelf* RemoveSelf::clone() const {
    return RemoveSelf::create(_cleanup);
}
RemoveSelf* RemoveSelf::reverse() const {
    return clone();
}

}  // namespace eng

// The action bases and the clock of timed actions.
#include "engine/actions/Action.h"

#include <algorithm>

namespace eng {

namespace {
// Float frame steps sum to a hair under round durations; within this much the action counts as finished.
constexpr double kEndSlack = 1e-6;
}  // namespace

Action::~Action() = default;

bool Action::isDone() const {
    return true;
}

void Action::startWithTarget(Node* target) {
    _originalTarget = _target = target;
    ++_runId;
}

void Action::stop() {
    // The original target is kept; a null _target is what makes a composite's step() and update()
    // return early.
    _target = nullptr;
    ++_runId;
}

void Action::step(float) {}
void Action::update(float) {}

bool ActionInterval::initWithDuration(double d) {
    _duration = std::max(0.0, d);
    _elapsed = 0;
    _firstTick = true;
    _done = false;
    return true;
}

bool ActionInterval::isDone() const {
    return _done;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0;
    _firstTick = true;
    _done = false;
}

double ActionInterval::advanceClock(float dt) {
    if (_firstTick) {
        // The first step's dt is dropped, so a long frame before the start does not eat into the
        // action.
        _firstTick = false;
        _elapsed = 0;
        return 0;
    }
    _elapsed += dt;
    return dt;
}

void ActionInterval::step(float dt) {
    advanceClock(dt);
    float t;
    // With a duration of 1, an elapsed time of 0.9999995 already finishes, and t is set to exactly
    // 1.
    if (_duration <= 0 || _elapsed + kEndSlack >= _duration) {
        t = 1;
        _done = true;
    } else {
        t = static_cast<float>(_elapsed / _duration);
    }
    update(t);
}

double ActionInterval::getOvershoot() const {
    // Clamped because the slack can finish an action just before its full duration.
    return std::max(0.0, _elapsed - _duration);
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float) {
    _done = true;
    update(1);
}

double stepMember(FiniteTimeAction* m, bool first, double avail) {
    if (first) {
        // The opening step discards its dt, so it gets 0 and the real time follows in a second
        // step.
        m->step(0);
        if (m->isDone()) return avail;
        if (avail <= 0) return -1;
    }
    m->step(static_cast<float>(avail));
    // A member with 0.1 s to go that is given 0.25 s returns 0.15.
    if (m->isDone()) return std::min(avail, m->getOvershoot());
    return -1;
}

}  // namespace eng

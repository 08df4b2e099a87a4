// Composite actions: members driven on the composite's clock, with leftover time carried on.
#include "engine/actions/ActionComposite.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <limits>

#include "engine/platform/Log.h"

namespace eng {

namespace {
// Builds actions out of other actions: members played one after another, members played together,
// or one member played repeatedly. Creation goes through the helpers here, which hand the members
// to the type's init and autorelease the result. Starting resets the progress fields; step() then
// feeds members through stepMember() and carries on the time a finished member did not use, while
// update() places them by progress instead. A member's call may stop or restart the composite, so
// both paths compare _runId after such calls and leave at once when it has changed.
std::vector<FiniteTimeAction*> collect(FiniteTimeAction* first, va_list args) {
    std::vector<FiniteTimeAction*> out;
    // The first null ends the list, so callers must close it with one, and a null member in the
    // middle cuts off those after it.
    for (FiniteTimeAction* a = first; a; a = va_arg(args, FiniteTimeAction*)) out.push_back(a);
    return out;
}

// A new T after init(a) accepted it, autoreleased; null (and deleted) when init refused.
template <typename T, typename Init>
T* createWith(Init init) {
    T* a = new T();
    if (!init(a)) {
        // A plain delete is enough, as the inits check their members before retaining them.
        delete a;
        return nullptr;
    }
    a->autorelease();
    return a;
}

template <typename T>
T* createFrom(const std::vector<FiniteTimeAction*>& actions) {
    return createWith<T>([&](T* a) { return a->init(actions); });
}

template <typename T>
T* createPair(const char* kind, FiniteTimeAction* one, FiniteTimeAction* two) {
    if (!one || !two) {
        ENG_LOG("%s: refused (null member)", kind);
        return nullptr;
    }
    return createFrom<T>(std::vector<FiniteTimeAction*>{one, two});
}

std::vector<FiniteTimeAction*> cloneAll(const std::vector<FiniteTimeAction*>& in) {
    std::vector<FiniteTimeAction*> out;
    out.reserve(in.size());
    // The clones are autoreleased; the composite built from this list takes its own references in
    // init.
    for (FiniteTimeAction* a : in) out.push_back(a->clone());
    return out;
}
}  // namespace

// ---- Sequence ----

Sequence* Sequence::create(FiniteTimeAction* first, ...) {
    va_list args;
    va_start(args, first);
    std::vector<FiniteTimeAction*> actions = collect(first, args);
    va_end(args);
    return create(actions);
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return createFrom<Sequence>(actions);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    return createPair<Sequence>("Sequence", one, two);
}

Sequence::~Sequence() {
    for (FiniteTimeAction* a : _actions) a->release();
}

bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
    double total = 0;
    for (size_t i = 0; i < actions.size(); ++i) {
        if (!actions[i]) {
            ENG_LOG("Sequence: refused (null member)");
            return false;
        }
        // Members after an endless one would not get their turn.
        if (actions[i]->isEndless() && i + 1 != actions.size()) {
            ENG_LOG("Sequence: refused (an endless member can only be the last)");
            return false;
        }
        total += actions[i]->getDuration();
    }
    ActionInterval::initWithDuration(total);
    _actions = actions;
    // Retained only after the whole list has passed the checks, and balanced by the releases in
    // the destructor.
    for (FiniteTimeAction* a : _actions) a->retain();
    return true;
}

Sequence* Sequence::clone() const {
    return create(cloneAll(_actions));
}

Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> r;
    // Both the order and the members are turned round: A then B becomes B reversed, then A
    // reversed.
    for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) r.push_back((*it)->reverse());
    return create(r);
}

bool Sequence::isEndless() const {
    return !_actions.empty() && _actions.back()->isEndless();
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _index = 0;
    _memberStarted = false;
    _memberOffset = 0;
    _overshoot = 0;
    double total = 0;
    for (FiniteTimeAction* a : _actions) total += a->getDuration();
    // Summed again on each start, since a member's duration may have been changed after init.
    _duration = total;
}

void Sequence::stop() {
    if (_memberStarted && _index < _actions.size()) {
        // Cleared before the call, so a nested stop() from the member does not stop it a second
        // time.
        _memberStarted = false;
        _actions[_index]->stop();
    }
    ActionInterval::stop();
}

void Sequence::step(float dt) {
    if (!_target) return;
    double avail = advanceClock(dt);
    // Kept to detect a stop or restart made from inside a member's call; going on after one would
    // use the index and flags of another run.
    const uint32_t run = _runId;
    Node* target = _target;
    while (_index < _actions.size()) {
        FiniteTimeAction* m = _actions[_index];
        bool first = !_memberStarted;
        if (first) {
            _memberStarted = true;
            m->startWithTarget(target);
            if (run != _runId) return;
        }
        // With members of 0.5 s and 1 s, a step of 0.2 s from 0.4 s finishes the first with 0.1 s
        // left, and the second starts and receives that 0.1 s in the same step.
        double left = stepMember(m, first, avail);
        if (run != _runId || left < 0) return;  // stopped or restarted from a call body, or still running
        _memberStarted = false;
        m->stop();
        if (run != _runId) return;
        ++_index;
        avail = left;
    }
    // Completion comes from the members finishing, not from comparing the clock with _duration. An
    // empty sequence is done on its first step.
    _done = true;
    _overshoot = avail;
}

void Sequence::update(float t) {
    if (!_target) return;
    const double tau = t * _duration;
    const uint32_t run = _runId;
    while (_index < _actions.size()) {
        FiniteTimeAction* m = _actions[_index];
        if (!_memberStarted) {
            _memberStarted = true;
            m->startWithTarget(_target);
            if (run != _runId) return;
        }
        const double d = m->getDuration();
        const bool last = _index + 1 == _actions.size();
        const double local = tau - _memberOffset;
        // A jump in progress finishes the members it passes in order. With members of 1 s and 3 s,
        // t = 0.5 gives tau = 2: the first gets update(1) and stop(), and the second gets 1/3.
        if (d <= 0 || (!last && local >= d)) {
            if (d <= 0 && last && t < 1 && local < 0) return;
            m->update(1);
            if (run != _runId) return;
            _memberStarted = false;
            m->stop();
            if (run != _runId) return;
            _memberOffset += d;
            ++_index;
            continue;
        }
        // The last member with a length is not clamped or stopped here, so progress beyond 1
        // reaches it. The index does not move back, so a falling t can also give the current
        // member a negative value.
        m->update(static_cast<float>(local / d));
        return;
    }
}

// ---- Spawn ----

Spawn* Spawn::create(FiniteTimeAction* first, ...) {
    va_list args;
    va_start(args, first);
    std::vector<FiniteTimeAction*> actions = collect(first, args);
    va_end(args);
    return create(actions);
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    return createFrom<Spawn>(actions);
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    return createPair<Spawn>("Spawn", one, two);
}

Spawn::~Spawn() {
    for (FiniteTimeAction* a : _actions) a->release();
}

bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
    double longest = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) {
            ENG_LOG("Spawn: refused (null member)");
            return false;
        }
        // Members run side by side, so the longest one sets the length.
        longest = std::max(longest, a->getDuration());
    }
    ActionInterval::initWithDuration(longest);
    _actions = actions;
    for (FiniteTimeAction* a : _actions) a->retain();
    return true;
}

Spawn* Spawn::clone() const {
    return create(cloneAll(_actions));
}

Spawn* Spawn::reverse() const {
    std::vector<FiniteTimeAction*> r;
    for (FiniteTimeAction* a : _actions) r.push_back(a->reverse());
    return create(r);
}

bool Spawn::isEndless() const {
    for (FiniteTimeAction* a : _actions)
        if (a->isEndless()) return true;
    return false;
}

namespace {
// The states kept in _finished. step() needs kNotStepped to give a member its zero-time opening
// step, and kFinished also marks a member that stop() cut short, so it is not stopped twice.
enum : uint8_t { kNotStepped = 0, kRunning = 1, kFinished = 2 };
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _overshoot = 0;
    _finished.assign(_actions.size(), kNotStepped);
    double longest = 0;
    for (FiniteTimeAction* a : _actions) {
        a->startWithTarget(target);
        longest = std::max(longest, a->getDuration());
    }
    _duration = longest;
}

void Spawn::stop() {
    // The second bound keeps the index in range when the spawn is stopped without having been
    // started.
    for (size_t i = 0; i < _actions.size() && i < _finished.size(); ++i) {
        if (_finished[i] != kFinished) {
            _finished[i] = kFinished;
            _actions[i]->stop();
        }
    }
    ActionInterval::stop();
}

void Spawn::step(float dt) {
    if (!_target) return;
    double avail = advanceClock(dt);
    const uint32_t run = _runId;
    bool all = true;
    // The leftover is the smallest one, because the spawn ends with its slowest member. If members
    // have 0.1 s and 0.2 s to go, a step of 0.3 s leaves them 0.2 s and 0.1 s, and the spawn
    // carries on 0.1 s.
    double minLeft = avail;
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i] == kFinished) continue;
        bool first = _finished[i] == kNotStepped;
        _finished[i] = kRunning;
        double left = stepMember(_actions[i], first, avail);
        if (run != _runId) return;
        if (left < 0) {
            all = false;
            continue;
        }
        _finished[i] = kFinished;
        _actions[i]->stop();
        if (run != _runId) return;
        minLeft = std::min(minLeft, left);
    }
    if (all) {
        _done = true;
        _overshoot = minLeft;
    }
}

void Spawn::update(float t) {
    if (!_target) return;
    const double tau = t * _duration;
    const uint32_t run = _runId;
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i] == kFinished) continue;
        FiniteTimeAction* m = _actions[i];
        const double d = m->getDuration();
        double lt = d > 0 ? tau / d : 1;
        // Shorter members stop at 1, while those as long as the spawn may go beyond it under an
        // ease. With members of 1 s and 2 s, t = 0.75 gives tau = 1.5: the first is capped at 1
        // and finished, the second gets 0.75.
        if (d < _duration) lt = std::min(lt, 1.0);
        m->update(static_cast<float>(lt));
        if (run != _runId) return;
        if (lt >= 1 && d < _duration) {
            _finished[i] = kFinished;
            m->stop();
            if (run != _runId) return;
        }
    }
}

// ---- Repeat / RepeatForever ----

Repeat* Repeat::create(FiniteTimeAction* action, uint64_t times) {
    return createWith<Repeat>([&](Repeat* a) { return a->initWithAction(action, times); });
}

Repeat::~Repeat() {
    safeRelease(_inner);
}

bool Repeat::initWithAction(FiniteTimeAction* action, uint64_t times) {
    if (!action) {
        ENG_LOG("Repeat: refused (null action)");
        return false;
    }
    ActionInterval::initWithDuration(action->getDuration() * static_cast<double>(times));
    safeAssign(_inner, action);
    _times = times;
    return true;
}

Repeat* Repeat::clone() const {
    return Repeat::create(_inner->clone(), _times);
}
Repeat* Repeat::reverse() const {
    return Repeat::create(_inner->reverse(), _times);
}
bool Repeat::isEndless() const {
    return _forever || _inner->isEndless();
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _pass = 0;
    _overshoot = 0;
    _innerFirst = true;
    _innerRunning = true;
    _inner->startWithTarget(target);
    const double d = _inner->getDuration();
    // An endless repeat reports the length of one pass, so t in update() spans a single pass.
    _duration = _forever ? d : d * static_cast<double>(_times);
}

void Repeat::stop() {
    if (_innerRunning) {
        _innerRunning = false;
        _inner->stop();
    }
    ActionInterval::stop();
}

void Repeat::step(float dt) {
    if (!_target) return;
    double avail = advanceClock(dt);
    const uint32_t run = _runId;
    // The inner action was started along with the repeat, so with zero passes it still has to be
    // stopped, and the step's time is passed on whole.
    if (!_forever && _times == 0) {
        if (_innerRunning) {
            _innerRunning = false;
            _inner->stop();
        }
        _done = true;
        _overshoot = avail;
        return;
    }
    for (;;) {
        bool first = _innerFirst;
        _innerFirst = false;
        // One step may cover several passes. With a 0.1 s inner action at 0.05 s, a step of 0.22 s
        // finishes that pass with 0.17 s left, finishes the next with 0.07 s left, and leaves the
        // third at 0.07 s.
        double left = stepMember(_inner, first, avail);
        if (run != _runId || left < 0) return;
        _innerRunning = false;
        _inner->stop();
        if (run != _runId) return;
        ++_pass;
        if (!_forever && _pass >= _times) {
            _done = true;
            _overshoot = left;
            return;
        }
        // The next pass is started before the check below, so returning there leaves it ready for
        // the next step to open.
        _innerRunning = true;
        _innerFirst = true;
        _inner->startWithTarget(_target);
        if (run != _runId) return;
        // A pass that took no time: an endless repeat waits for the next step, so a zero-length body never
        // spins; a finite one runs its passes on, as zero-length members in a row do.
        if (_forever && left >= avail) return;
        avail = left;
    }
}

void Repeat::update(float t) {
    // The _innerRunning test keeps a finished run of zero-length passes from playing again on a
    // later update.
    if (!_target || (!_forever && _times == 0) || !_innerRunning) return;
    const uint32_t run = _runId;
    const double d = _inner->getDuration();
    if (d <= 0) {
        // Every pass at the end (a finite repeat only: an endless one never reaches t = 1 here).
        if (t < 1) return;
        for (;;) {
            _inner->update(1);
            if (run != _runId) return;
            _innerRunning = false;
            _inner->stop();
            if (run != _runId) return;
            ++_pass;
            if (_forever || _pass >= _times) return;
            _innerRunning = true;
            _inner->startWithTarget(_target);
            if (run != _runId) return;
        }
    }
    const double tau = t * _duration;
    double passD = std::floor(std::max(0.0, tau) / d);
    // Converting a double too large for the integer type is undefined, so values close to 2^64 are
    // replaced by the maximum first.
    uint64_t want = passD >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(passD);
    // Keeps t = 1 at the end of the last pass. With four passes of 0.5 s, t = 0.8 gives tau = 1.6,
    // pass 3 and progress 0.2; t = 1 gives pass 4, capped to 3, and progress 1. The guard at the
    // top rules out _times being 0, so the subtraction cannot wrap.
    if (!_forever) want = std::min(want, _times - 1);
    // Passes that were jumped over are still brought to their end, stopped and restarted one at a
    // time, so their effects on the target are not lost.
    while (_pass < want) {
        _inner->update(1);
        if (run != _runId) return;
        _inner->stop();
        if (run != _runId) return;
        ++_pass;
        _inner->startWithTarget(_target);
        if (run != _runId) return;
    }
    _inner->update(static_cast<float>((tau - static_cast<double>(_pass) * d) / d));
}

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    return createWith<RepeatForever>([&](RepeatForever* a) { return a->initWithAction(action); });
}

bool RepeatForever::initWithAction(FiniteTimeAction* action) {
    // The base init does the null check and stores the action; the count is only a filler, since
    // _forever skips the pass limit.
    if (!Repeat::initWithAction(action, std::numeric_limits<uint64_t>::max())) return false;
    _forever = true;
    // Replaces the huge product of duration and count that the base init stored.
    _duration = action->getDuration();
    return true;
}

RepeatForever* RepeatForever::clone() const {
    // The inner action is cloned too, because it holds its own target and progress and cannot
    // serve two repeats at once.
    return RepeatForever::create(_inner->clone());
}
RepeatForever* RepeatForever::reverse() const {
    return RepeatForever::create(_inner->reverse());
}

}  // namespace eng

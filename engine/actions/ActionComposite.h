// Composite actions: Sequence, Spawn, Repeat and RepeatForever.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actions/Action.h"

namespace eng {

// Members end to end on the sequence's clock. A member is started when reached (on every pass of an
// enclosing repeat) and its duration is read after that start. Instant and zero-length members in a row run
// in one step; leftover time carries on to the next member. An endless member may only be the last.
// Stopping the sequence stops its running member and runs none of the remaining ones.
class Sequence : public ActionInterval {
public:
    // Null-terminated list: Sequence::create(a, b, c, nullptr).
    static Sequence* create(FiniteTimeAction* first, ...);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    ~Sequence() override;

    bool init(const std::vector<FiniteTimeAction*>& actions);
    Sequence* clone() const override;
    Sequence* reverse() const override;
    bool isEndless() const override;
    bool isDone() const override { return _done; }
    double getOvershoot() const override { return _overshoot; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    // Under an ease: t maps onto the members by their durations at start.
    void update(float t) override;

    const std::vector<FiniteTimeAction*>& getActions() const { return _actions; }

protected:
    std::vector<FiniteTimeAction*> _actions;
    size_t _index = 0;            // current member
    bool _memberStarted = false;  // current member started on this pass
    double _memberOffset = 0;     // update(t) path: start time of the current member
    double _overshoot = 0;
};

// All members start together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Spawn* create(FiniteTimeAction* first, ...);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    static Spawn* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    ~Spawn() override;

    bool init(const std::vector<FiniteTimeAction*>& actions);
    Spawn* clone() const override;
    Spawn* reverse() const override;
    bool isEndless() const override;
    bool isDone() const override { return _done; }
    double getOvershoot() const override { return _overshoot; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;

protected:
    std::vector<FiniteTimeAction*> _actions;
    std::vector<uint8_t> _finished;
    double _overshoot = 0;
};

// n passes of the inner action, each restarting it with the carried time. Counts are 64-bit and durations
// double, so n up to 4294967294 works. A pass that takes no time ends the step (at most one such pass per
// step), so a zero-length body never spins.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, uint64_t times);
    ~Repeat() override;

    bool initWithAction(FiniteTimeAction* action, uint64_t times);
    Repeat* clone() const override;
    Repeat* reverse() const override;
    bool isEndless() const override;
    bool isDone() const override { return _done; }
    double getOvershoot() const override { return _overshoot; }
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;

    FiniteTimeAction* getInnerAction() const { return _inner; }
    uint64_t getTimes() const { return _times; }
    // Passes finished so far.
    uint64_t getPassesDone() const { return _pass; }

protected:
    FiniteTimeAction* _inner = nullptr;
    uint64_t _times = 1;
    uint64_t _pass = 0;
    bool _innerFirst = true;  // the inner action has not been stepped on this pass yet
    bool _innerRunning = false;
    bool _forever = false;
    double _overshoot = 0;
};

// Repeats the inner action until removed; never done.
class RepeatForever : public Repeat {
public:
    static RepeatForever* create(FiniteTimeAction* action);
    bool initWithAction(FiniteTimeAction* action);
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    bool isEndless() const override { return true; }
    bool isDone() const override { return false; }
};

}  // namespace eng

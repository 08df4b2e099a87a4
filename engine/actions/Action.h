// Action bases: Action, FiniteTimeAction, ActionInterval (the clock of timed actions) and ActionInstant.
#pragma once

#include <cstdint>

#include "engine/base/Ref.h"

namespace eng {

class Node;

// An action changes its target over time. The action manager starts it (startWithTarget), steps it once a
// tick (step(dt)) and, once isDone(), stops it (stop()) and drops it. Starting resets it, so a finished or
// stopped action may be run again. update(t) applies progress t in [0, 1] (eases may go beyond).
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    ~Action() override;

    // Returns an autoreleased copy of the action as made, not started.
    virtual Action* clone() const = 0;
    // Returns an autoreleased action that plays this one backwards (a copy where it has no direction).
    virtual Action* reverse() const = 0;

    virtual bool isDone() const;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual void step(float dt);
    virtual void update(float t);

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* target) { _originalTarget = target; }

    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned getFlags() const { return _flags; }
    void setFlags(unsigned flags) { _flags = flags; }

    // Changes whenever the action is started or stopped; composites compare it around a member's call to
    // notice that a call body stopped or restarted them.
    uint32_t getRunId() const { return _runId; }

protected:
    Action() = default;

    Node* _originalTarget = nullptr;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
    unsigned _flags = 0;
    uint32_t _runId = 0;
};

// An action with a length in seconds (double, so long repeats keep their precision).
class FiniteTimeAction : public Action {
public:
    double getDuration() const { return _duration; }
    void setDuration(double d) { _duration = d; }

    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override = 0;

    // True for actions that never finish (RepeatForever and wrappers of it).
    virtual bool isEndless() const { return false; }
    // Time of the last step that lay beyond the finish (the part an enclosing composite carries on).
    virtual double getOvershoot() const { return 0; }
    // Seconds since the first step.
    virtual double getElapsed() const { return 0; }

protected:
    double _duration = 0;
};

// The clock of timed actions: the first step applies t = 0 (a zero-length action applies t = 1 and is done),
// later steps add dt; done once the elapsed time reaches the duration (t = 1 applied).
class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(double d);

    double getElapsed() const override { return _elapsed; }
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    double getOvershoot() const override;

    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override = 0;

protected:
    // Moves the clock by one step: the time this step brings (0 on the first step, dt after).
    double advanceClock(float dt);

    double _elapsed = 0;
    bool _firstTick = true;
    bool _done = false;
};

// Acts once, in its first step (update(1)).
class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return _done; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;

    ActionInstant* clone() const override = 0;
    ActionInstant* reverse() const override = 0;

protected:
    bool _done = false;
};

// Steps a member of a composite (whose first step is first) with the time avail: returns the time left
// over when the member finished, or -1 while it runs. A member's first step applies t = 0 and takes no time.
double stepMember(FiniteTimeAction* member, bool first, double avail);

}  // namespace eng

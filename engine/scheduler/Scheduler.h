// The scheduler: per-frame updates, timers and posted functions, ticked once a frame.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace eng {

class ActionManager;

using SchedulerFunc = std::function<void(float)>;
// Member timer on a Ref target.
typedef void (Ref::*SEL_SCHEDULE)(float);
#define ENG_SCHEDULE_SELECTOR(sel) static_cast<::eng::SEL_SCHEDULE>(&sel)

// Repeat count meaning "until unscheduled".
constexpr unsigned REPEAT_FOREVER = UINT_MAX - 1;

// One tick (update(dt)) runs, in order: (1) functions given to post(), (2) the action manager's step,
// (3) per-frame updates by priority (negative, 0, positive; ties in registration order), (4) due timers in
// scheduling order. The scheduler holds (retains) the action manager set with setActionManager(); the
// director makes both and connects them. Targets are raw pointers and are not retained.
//
// Pausing: every job has its own paused flag, given when it is scheduled; pauseTarget/resumeTarget switch
// all the target's current jobs. isTargetPaused is true when the target has jobs and all are paused.
class Scheduler : public Ref {
public:
    Scheduler();
    ~Scheduler() override;

    void setActionManager(ActionManager* manager);
    ActionManager* getActionManager() const { return _actionManager; }

    // dt is multiplied by the time scale before anything sees it (default 1).
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }

    // One tick.
    void update(float dt);

    // Timer with a callable, keyed by (target, key). repeat n gives n + 1 runs; REPEAT_FOREVER never ends.
    // The first run comes when the accumulated time reaches delay if delay > 0, else the interval.
    // Scheduling a (target, key) that is already scheduled only sets the new interval and keeps its clock.
    void schedule(const SchedulerFunc& fn, void* target, float interval, unsigned repeat, float delay,
                  bool paused, const std::string& key);
    // Repeats for ever, no delay.
    void schedule(const SchedulerFunc& fn, void* target, float interval, bool paused, const std::string& key);
    // Member timers, keyed by (target, selector); same rules.
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned repeat, float delay,
                  bool paused);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused);

    // Per-frame update of a target; a target has at most one (a second call changes nothing).
    void scheduleUpdate(void* target, int priority, bool paused, const SchedulerFunc& fn);

    void unschedule(const std::string& key, void* target);
    void unschedule(SEL_SCHEDULE selector, Ref* target);
    void unscheduleUpdate(void* target);
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    bool isScheduled(const std::string& key, const void* target) const;
    bool isScheduled(SEL_SCHEDULE selector, const Ref* target) const;
    bool isUpdateScheduled(const void* target) const;

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;

    // Thread-safe: fn runs on the frame thread at the start of the next tick, in posting order.
    void post(std::function<void()> fn);

    // Ticks run so far (a job made during tick k first runs in tick k + 1).
    uint64_t getTickCount() const { return _tick; }
    // Live timers and per-frame updates (leak checks).
    size_t getJobCount() const;

private:
    struct Job;
    struct TargetJobs {
        std::vector<Job*> timers;  // live timers of the target, in scheduling order
        Job* update = nullptr;
    };

    Job* findTimer(const void* target, const std::string* key, SEL_SCHEDULE selector) const;
    // Sets the new timer's timing (negative interval and delay count as 0) and adds it.
    void addTimer(Job* job, float interval, unsigned repeat, float delay, bool paused);
    void kill(Job* job);
    void forgetTarget(const void* target);
    void purge();
    void runTimer(Job* job, float dt);

    ActionManager* _actionManager = nullptr;
    float _timeScale = 1.f;
    uint64_t _tick = 0;  // number of the tick running or last run
    bool _ticking = false;
    bool _needPurge = false;  // dead jobs wait in the lists until the next purge
    uint64_t _nextSeq = 0;

    std::vector<Job*> _updates;     // sorted by (priority, seq)
    std::vector<Job*> _timers;      // in scheduling order
    std::vector<Job*> _newUpdates;  // made during a tick, merged at its end
    std::unordered_map<const void*, TargetJobs> _byTarget;

    std::mutex _postMutex;
    std::vector<std::function<void()>> _posted;
};

}  // namespace eng

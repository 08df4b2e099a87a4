// The scheduler's jobs and its tick.
#include "engine/scheduler/Scheduler.h"

#include <algorithm>

#include "engine/actions/ActionManager.h"
#include "engine/platform/FrameThread.h"
#include "engine/platform/Log.h"

namespace eng {

namespace {
// Sums of float frame steps fall a hair short of round numbers (six 1/60 steps < 0.1); a job due within
// this much of its time runs now instead of a frame late.
constexpr double kDueSlack = 1e-6;
}  // namespace

// Each job sits in exactly one of _updates, _timers or _newUpdates, and that list owns it. The
// pointers in _byTarget are borrowed and cover live jobs only. A dead job keeps its place in its
// list until purge() deletes it, so code that walks the lists has to test dead first.
struct Scheduler::Job {
    enum Kind { UPDATE, TIMER, MEMBER } kind;
    explicit Job(Kind k) : kind(k) {}
    void* target = nullptr;
    SchedulerFunc fn;
    std::string key;
    SEL_SCHEDULE selector = nullptr;
    int priority = 0;
    uint64_t seq = 0;
    double interval = 0;
    double delay = 0;
    bool useDelay = false;
    unsigned repeat = 0;
    uint64_t runs = 0;
    double elapsed = 0;
    uint64_t bornTick = 0;  // made during this tick: first run in the next
    bool paused = false;
    bool dead = false;
};

Scheduler::Scheduler() = default;

// Dead jobs that no purge has reached are still in these lists, so the three loops free every job
// once. _byTarget owns nothing and needs no loop.
Scheduler::~Scheduler() {
    for (Job* j : _updates) delete j;
    for (Job* j : _timers) delete j;
    for (Job* j : _newUpdates) delete j;
    safeRelease(_actionManager);
}

void Scheduler::setActionManager(ActionManager* manager) {
    safeAssign(_actionManager, manager);
}

// A non-null key looks for a callable timer with that key; a null key looks for a member timer
// with that selector. The two kinds never match each other, even on the same target. kill() takes
// jobs out of the record at once, so a timer unscheduled a moment ago is not found and scheduling
// it again makes a new job.
Scheduler::Job* Scheduler::findTimer(const void* target, const std::string* key,
                                     SEL_SCHEDULE selector) const {
    auto it = _byTarget.find(target);
    if (it == _byTarget.end()) return nullptr;
    for (Job* j : it->second.timers) {
        if (key ? (j->kind == Job::TIMER && j->key == *key)
                : (j->kind == Job::MEMBER && j->selector == selector))
            return j;
    }
    return nullptr;
}

void Scheduler::addTimer(Job* job, float interval, unsigned repeat, float delay, bool paused) {
    job->interval = std::max(0.f, interval);
    job->delay = std::max(0.f, delay);
    job->useDelay = delay > 0;
    job->repeat = repeat;
    job->paused = paused;
    job->seq = _nextSeq++;
    // Outside a tick the value is 0, which no running tick can equal because update() raises _tick
    // to at least 1 first. A timer made during tick 5 gets 5, is skipped for the rest of that tick
    // and starts to accumulate time in tick 6.
    job->bornTick = _ticking ? _tick : 0;
    _timers.push_back(job);
    _byTarget[job->target].timers.push_back(job);
}

void Scheduler::schedule(const SchedulerFunc& fn, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    if (refusedOffFrameThread("Scheduler::schedule")) return;
    if (!fn || !target || key.empty()) {
        ENG_LOG("Scheduler::schedule: refused (callable, target and key are needed)");
        return;
    }
    // For an existing timer, the new callable, repeat count, delay and paused flag are all
    // ignored. To change any of them, unschedule first.
    if (Job* j = findTimer(target, &key, nullptr)) {
        j->interval = std::max(0.f, interval);
        return;
    }
    Job* j = new Job(Job::TIMER);
    j->target = target;
    j->fn = fn;
    j->key = key;
    addTimer(j, interval, repeat, delay, paused);
}

void Scheduler::schedule(const SchedulerFunc& fn, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(fn, target, interval, REPEAT_FOREVER, 0.f, paused, key);
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned repeat, float delay,
                         bool paused) {
    if (refusedOffFrameThread("Scheduler::schedule")) return;
    if (!selector || !target) {
        ENG_LOG("Scheduler::schedule: refused (member and target are needed)");
        return;
    }
    if (Job* j = findTimer(target, nullptr, selector)) {
        j->interval = std::max(0.f, interval);
        return;
    }
    Job* j = new Job(Job::MEMBER);
    // The Ref* is stored as void* and runTimer casts it back to Ref*, so it must be stored from a
    // Ref* and not from a derived pointer, whose address may differ.
    j->target = target;
    j->selector = selector;
    addTimer(j, interval, repeat, delay, paused);
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused) {
    schedule(selector, target, interval, REPEAT_FOREVER, 0.f, paused);
}

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, const SchedulerFunc& fn) {
    if (refusedOffFrameThread("Scheduler::scheduleUpdate")) return;
    if (!target || !fn) {
        ENG_LOG("Scheduler::scheduleUpdate: refused (target and callable are needed)");
        return;
    }
    // The lookup creates the record if needed. It is never left empty, because the target either
    // has an update already or gets one below.
    TargetJobs& tj = _byTarget[target];
    if (tj.update) return;
    Job* j = new Job(Job::UPDATE);
    j->target = target;
    j->fn = fn;
    j->priority = priority;
    j->paused = paused;
    j->seq = _nextSeq++;
    tj.update = j;
    // Inserting into the sorted list during a tick would shift the entries the update loop is
    // indexing, and the current job could run twice. The job waits in _newUpdates instead, and
    // update() merges it at the end.
    if (_ticking) {
        j->bornTick = _tick;
        _newUpdates.push_back(j);
        return;
    }
    // The new job goes after all jobs of equal priority, since its seq is the highest so far. With
    // priorities -1, 0, 0, 5 a new 0 lands at index 3, just before the 5.
    auto pos = std::upper_bound(_updates.begin(), _updates.end(), j, [](const Job* a, const Job* b) {
        return a->priority != b->priority ? a->priority < b->priority : a->seq < b->seq;
    });
    _updates.insert(pos, j);
}

// Marks the job dead and removes it from its target's record, but leaves the lists alone, so it
// may be called from inside a callable or while a list is being walked. The job's memory,
// including the callable that may be executing, stays valid until purge().
void Scheduler::kill(Job* job) {
    if (job->dead) return;
    job->dead = true;
    _needPurge = true;
    auto it = _byTarget.find(job->target);
    if (it != _byTarget.end()) {
        TargetJobs& tj = it->second;
        if (tj.update == job) tj.update = nullptr;
        tj.timers.erase(std::remove(tj.timers.begin(), tj.timers.end(), job), tj.timers.end());
        // Erasing the empty record invalidates references into it, so callers must not use a
        // TargetJobs reference after a kill.
        if (!tj.update && tj.timers.empty()) _byTarget.erase(it);
    }
    // Freed at the next tick's edge (a scene's cleanup unschedules many targets; one purge serves them all).
}

// Deletes dead jobs and closes the gaps, keeping the order of the rest. It moves entries, so it
// must not run while update() is indexing the lists; update() calls it only at the edges of the
// outermost tick.
void Scheduler::purge() {
    if (!_needPurge) return;
    _needPurge = false;
    auto sweep = [](std::vector<Job*>& v) {
        v.erase(std::remove_if(v.begin(), v.end(),
                               [](Job* j) {
                                   if (!j->dead) return false;
                                   delete j;
                                   return true;
                               }),
                v.end());
    };
    sweep(_updates);
    sweep(_timers);
    sweep(_newUpdates);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    if (refusedOffFrameThread("Scheduler::unschedule")) return;
    if (Job* j = findTimer(target, &key, nullptr)) kill(j);
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target) {
    if (refusedOffFrameThread("Scheduler::unschedule")) return;
    if (Job* j = findTimer(target, nullptr, selector)) kill(j);
}

void Scheduler::unscheduleUpdate(void* target) {
    if (refusedOffFrameThread("Scheduler::unscheduleUpdate")) return;
    auto it = _byTarget.find(target);
    if (it != _byTarget.end() && it->second.update) kill(it->second.update);
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (refusedOffFrameThread("Scheduler::unscheduleAllForTarget")) return;
    auto it = _byTarget.find(target);
    if (it == _byTarget.end()) return;
    TargetJobs tj = it->second;  // kill() edits the record
    if (tj.update) kill(tj.update);
    for (Job* j : tj.timers) kill(j);
}

// kill() changes flags and target records but not these vectors, so the loops stay valid. Called
// during a tick, it also stops the jobs that have not had their turn, because the loops in
// update() skip dead ones.
void Scheduler::unscheduleAll() {
    for (Job* j : _updates) kill(j);
    for (Job* j : _newUpdates) kill(j);
    for (Job* j : _timers) kill(j);
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return findTimer(target, &key, nullptr) != nullptr;
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, const Ref* target) const {
    return findTimer(target, nullptr, selector) != nullptr;
}

bool Scheduler::isUpdateScheduled(const void* target) const {
    auto it = _byTarget.find(target);
    return it != _byTarget.end() && it->second.update;
}

// Reaches only the jobs that exist now; one scheduled later takes the paused flag passed with it.
// An unknown target is ignored.
void Scheduler::pauseTarget(void* target) {
    auto it = _byTarget.find(target);
    if (it == _byTarget.end()) return;
    if (it->second.update) it->second.update->paused = true;
    for (Job* j : it->second.timers) j->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    auto it = _byTarget.find(target);
    if (it == _byTarget.end()) return;
    if (it->second.update) it->second.update->paused = false;
    for (Job* j : it->second.timers) j->paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const {
    auto it = _byTarget.find(target);
    if (it == _byTarget.end()) return false;
    const TargetJobs& tj = it->second;
    if (tj.update && !tj.update->paused) return false;
    for (const Job* j : tj.timers)
        if (!j->paused) return false;
    return true;
}

// Dead jobs stay in the lists until the next purge, so they are left out of the count.
size_t Scheduler::getJobCount() const {
    size_t n = 0;
    for (const std::vector<Job*>* list : {&_updates, &_timers, &_newUpdates})
        for (const Job* j : *list) n += !j->dead;
    return n;
}

void Scheduler::post(std::function<void()> fn) {
    // An empty function is dropped here, since calling it during the tick would throw.
    if (!fn) return;
    std::lock_guard<std::mutex> lock(_postMutex);
    _posted.push_back(std::move(fn));
}

void Scheduler::runTimer(Job* j, float dt) {
    j->elapsed += dt;
    // The delay replaces the interval for the first run only. With delay 2 and interval 0.5 the
    // runs come at about 2, 2.5 and 3 seconds. An interval of 0 is due on every tick.
    double due = (j->runs == 0 && j->useDelay) ? j->delay : j->interval;
    if (j->elapsed + kDueSlack < due) return;
    float since = static_cast<float>(j->elapsed);
    // The surplus is not carried over; the callable learns of it through its argument. With
    // interval 0.1 and steps of 0.04, the third step fires with 0.12 and the count restarts from
    // 0. A timer runs at most once per tick, however long the step.
    j->elapsed = 0;
    ++j->runs;
    // Decide before the call whether this is the last run, so a re-schedule inside it (which keeps the job)
    // does not extend it and an unschedule inside it is not undone.
    bool last = j->repeat != REPEAT_FOREVER && j->runs > static_cast<uint64_t>(j->repeat);
    if (j->kind == Job::MEMBER)
        (static_cast<Ref*>(j->target)->*(j->selector))(since);
    else
        j->fn(since);
    // If the callable has already unscheduled this job, kill() returns at once. The pointer is
    // still valid because nothing is freed before the tick ends.
    if (last) kill(j);
}

void Scheduler::update(float dt) {
    dt *= _timeScale;
    ++_tick;
    bool outer = !_ticking;  // a tick run from inside a tick (never expected) must not purge under it
    if (outer) purge();
    _ticking = true;

    std::vector<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> lock(_postMutex);
        // Swapping under the lock lets the functions run without it, so they can call post()
        // themselves without a deadlock. What they post waits for the next tick.
        posted.swap(_posted);
    }
    for (auto& fn : posted) fn();

    if (_actionManager) {
        ActionManager* am = _actionManager;
        // The extra reference keeps the manager alive if something it runs replaces it through
        // setActionManager().
        am->retain();
        am->update(dt);
        am->release();
    }

    // Both lists only grow at their ends during the tick (new updates wait in _newUpdates), and entries are
    // freed only after it, so indices stay valid while callables change the schedule.
    for (size_t i = 0; i < _updates.size(); ++i) {
        Job* j = _updates[i];
        if (j->dead || j->paused || j->bornTick == _tick) continue;
        j->fn(dt);
    }
    // Timers added during the loop lie beyond n and are not visited.
    size_t n = _timers.size();
    for (size_t i = 0; i < n && i < _timers.size(); ++i) {
        Job* j = _timers[i];
        // A paused timer is skipped before its time is added, so it resumes with the time it had
        // left.
        if (j->dead || j->paused || j->bornTick == _tick) continue;
        runTimer(j, dt);
    }

    if (!outer) return;
    _ticking = false;
    // Purging before the merge frees new updates that were killed in the same tick, so only live
    // ones reach _updates.
    purge();
    if (!_newUpdates.empty()) {
        for (Job* j : _newUpdates) {
            auto pos = std::upper_bound(_updates.begin(), _updates.end(), j, [](const Job* a, const Job* b) {
                return a->priority != b->priority ? a->priority < b->priority : a->seq < b->seq;
            });
            _updates.insert(pos, j);
        }
        _newUpdates.clear();
    }
}

}  // namespace eng

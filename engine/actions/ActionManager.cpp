// The action manager's registry and its step.
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/nodes/Node.h"
#include "engine/platform/FrameThread.h"
#include "engine/platform/Log.h"

namespace eng {

// Keeps one record per target node, holding that target's actions, and advances them once per
// tick. addAction fills the records, update walks them in order and retires actions that report
// done, and the remove calls work on the same records. Since an action's step or stop may call
// back into the manager, removal only blanks an entry or marks a record dead; compact erases them
// once the step is over, so indices and record pointers held by the loops stay valid. The lookup
// map holds live records, while the ordered list may also hold dead ones until then.
ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    // compact deletes only records marked dead, and this call is what marks them and releases
    // their nodes, so it has to come first.
    removeAllActions();
    compact();
}

ActionManager::TargetRec* ActionManager::find(const Node* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (refusedOffFrameThread("ActionManager::addAction")) return;
    if (!action || !target) {
        ENG_LOG("ActionManager::addAction: refused (null %s)", action ? "target" : "action");
        return;
    }
    // An action counts as running while the record of its original target still lists it, so the
    // check looks there and not under the new target. The pointer serves only as a map key here.
    if (TargetRec* other = find(action->getOriginalTarget())) {
        for (const Entry& e : other->actions) {
            if (e.action == action) {
                ENG_LOG("ActionManager::addAction: refused (the action is already running)");
                return;
            }
        }
    }
    TargetRec* rec = find(target);
    if (!rec) {
        rec = new TargetRec();
        rec->target = target;
        rec->paused = paused;
        target->retain();
        _targets.push_back(rec);
        _byTarget[target] = rec;
    }
    action->retain();
    // The step number lets update skip an action added while that step runs, even on a target it
    // has not reached yet. Outside a step 0 is stored, which matches no step because the first one
    // is numbered 1.
    rec->actions.push_back(Entry{action, _inStep ? _stepId : 0});
    ++rec->live;
    // Starting comes after registration, so code run by the start already finds the action in the
    // manager.
    action->startWithTarget(target);
}

void ActionManager::dropIfEmpty(TargetRec* rec) {
    if (rec->dead || rec->live > 0) return;
    // The flag also makes a second call on the same record return early, so the target is released
    // once.
    rec->dead = true;
    _needCompact = true;
    _byTarget.erase(rec->target);
    // The record itself goes at the next compaction (after a step), so callers may still read it.
    rec->target->release();  // may destroy the node, whose destructor calls back here: nothing is found
}

void ActionManager::removeEntry(TargetRec* rec, size_t index, bool stopIt) {
    Action* a = rec->actions[index].action;
    if (!a) return;
    // The entry is blanked and the count lowered before stop, so a callback that removes the same
    // action finds nothing and cannot release it twice. If stop adds an action to this target,
    // live rises again and dropIfEmpty keeps the record.
    rec->actions[index].action = nullptr;
    --rec->live;
    _needCompact = true;
    if (stopIt) a->stop();
    a->release();
    dropIfEmpty(rec);
}

void ActionManager::compact() {
    if (!_needCompact) return;
    _needCompact = false;
    // remove_if keeps the order of what remains, so targets go on stepping in the same sequence.
    // It calls the predicate once per element, so a dead record is deleted once.
    _targets.erase(std::remove_if(_targets.begin(), _targets.end(),
                                  [](TargetRec* r) {
                                      if (!r->dead) {
                                          r->actions.erase(
                                              std::remove_if(r->actions.begin(), r->actions.end(),
                                                             [](const Entry& e) { return !e.action; }),
                                              r->actions.end());
                                          return false;
                                      }
                                      delete r;
                                      return true;
                                  }),
                   _targets.end());
}

void ActionManager::removeAllActions() {
    // Works on a copy, because stopping actions may add records to the list. A node that has lost
    // its record by its turn is simply not found.
    std::vector<Node*> targets;
    for (TargetRec* r : _targets)
        if (!r->dead) targets.push_back(r->target);
    for (Node* t : targets) removeAllActionsFromTarget(t);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    TargetRec* rec = find(target);
    if (!rec) return;
    // The entries are all emptied before the first stop, so stop code sees a target without
    // actions. An action started from there goes into a fresh record and is not swept up by this
    // call.
    std::vector<Action*> actions;
    for (Entry& e : rec->actions) {
        if (e.action) actions.push_back(e.action);
        e.action = nullptr;
    }
    rec->live = 0;
    // Keep the target alive while its actions stop; then drop the record.
    target->retain();
    dropIfEmpty(rec);
    for (Action* a : actions) a->stop();
    for (Action* a : actions) a->release();
    target->release();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    TargetRec* rec = find(action->getOriginalTarget());
    if (!rec) return;
    for (size_t i = 0; i < rec->actions.size(); ++i) {
        if (rec->actions[i].action == action) {
            removeEntry(rec, i, true);
            return;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    TargetRec* rec = find(target);
    if (!rec) return;
    for (size_t i = 0; i < rec->actions.size(); ++i) {
        Action* a = rec->actions[i].action;
        if (a && a->getTag() == tag) {
            removeEntry(rec, i, true);
            return;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    TargetRec* rec = find(target);
    if (!rec) return;
    // Removing the last action gives up the manager's hold on the target; this one keeps it alive
    // until the loop ends.
    target->retain();
    // removeEntry blanks entries without shifting them, so the index can simply move on. The
    // record stays readable after it dies, since it is freed only at compaction.
    for (size_t i = 0; i < rec->actions.size() && !rec->dead; ++i) {
        Action* a = rec->actions[i].action;
        if (a && a->getTag() == tag) removeEntry(rec, i, true);
    }
    target->release();
}

void ActionManager::removeActionsByFlags(unsigned flags, Node* target) {
    TargetRec* rec = find(target);
    if (!rec || !flags) return;
    target->retain();
    for (size_t i = 0; i < rec->actions.size() && !rec->dead; ++i) {
        Action* a = rec->actions[i].action;
        if (a && (a->getFlags() & flags)) removeEntry(rec, i, true);
    }
    target->release();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    TargetRec* rec = find(target);
    if (!rec) return nullptr;
    for (const Entry& e : rec->actions)
        if (e.action && e.action->getTag() == tag) return e.action;
    return nullptr;
}

int ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    TargetRec* rec = find(target);
    return rec ? rec->live : 0;
}

int ActionManager::getNumberOfRunningActions() const {
    int n = 0;
    for (const TargetRec* r : _targets)
        if (!r->dead) n += r->live;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (TargetRec* rec = find(target)) rec->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (TargetRec* rec = find(target)) rec->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    TargetRec* rec = find(target);
    return rec && rec->paused;
}

std::vector<Node*> ActionManager::pauseAllRunningActions() {
    std::vector<Node*> out;
    for (TargetRec* r : _targets) {
        // Targets that were already paused are left out, so passing the list to resumeTargets does
        // not wake them.
        if (r->dead || r->paused) continue;
        r->paused = true;
        out.push_back(r->target);
    }
    return out;
}

void ActionManager::resumeTargets(const std::vector<Node*>& targets) {
    for (Node* t : targets) resumeTarget(t);
}

void ActionManager::update(float dt) {
    if (_inStep) return;  // a step inside a step would step actions twice
    _inStep = true;
    ++_stepId;
    // The counts are taken up front, so records and entries appended during the step wait for the
    // next one. Access is by index because a callback may grow the vectors and move their storage.
    const size_t n = _targets.size();
    for (size_t i = 0; i < n; ++i) {
        TargetRec* rec = _targets[i];
        if (rec->dead || rec->paused) continue;
        Node* target = rec->target;
        target->retain();
        const size_t m = rec->actions.size();
        for (size_t k = 0; k < m && !rec->dead && !rec->paused; ++k) {
            Action* a = rec->actions[k].action;
            if (!a || rec->actions[k].addedInStep == _stepId) continue;
            // Keeps the action readable after step, even if the step removed it from the manager.
            a->retain();
            uint32_t run = a->getRunId();
            a->step(dt);
            // Finished, unless its own call body already removed or restarted it.
            if (rec->actions[k].action == a && a->getRunId() == run && a->isDone()) {
                rec->actions[k].action = nullptr;
                --rec->live;
                _needCompact = true;
                a->stop();
                a->release();
            }
            a->release();
        }
        // A record emptied by finished actions is dropped here, after its entries have been
        // walked; one that died during the walk is passed over.
        dropIfEmpty(rec);
        target->release();
    }
    _inStep = false;
    compact();
}

}  // namespace eng

// The action manager: runs actions on their targets, one step per tick.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace eng {

class Action;
class Node;

// Retains its actions and their targets. Targets step in the order they first got an action, their actions
// in run order; both are retained during the step. Call bodies may stop or run actions on any node and
// remove any node; actions added during the step are first stepped in the next one. A finished action is
// stopped and removed in its finishing step; removing an unfinished action stops it. A target with no
// actions left is dropped (and released).
class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    // Registers and starts the action. paused applies when the target has no actions yet; otherwise the
    // target keeps its paused state. Null arguments and an action already running are refused (log line).
    void addAction(Action* action, Node* target, bool paused);

    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    // First action with the tag.
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    // Actions whose flags share a bit with the mask.
    void removeActionsByFlags(unsigned flags, Node* target);

    // First running action with the tag, or null.
    Action* getActionByTag(int tag, const Node* target) const;
    int getNumberOfRunningActionsInTarget(const Node* target) const;
    int getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;
    // Pauses every running target and returns them (not retained), for resumeTargets.
    std::vector<Node*> pauseAllRunningActions();
    void resumeTargets(const std::vector<Node*>& targets);

    // One step of every running action.
    void update(float dt);

private:
    struct Entry {
        Action* action;  // null once removed (compacted after the step)
        uint64_t addedInStep;
    };
    struct TargetRec {
        Node* target = nullptr;
        bool paused = false;
        bool dead = false;
        std::vector<Entry> actions;
        int live = 0;
    };

    TargetRec* find(const Node* target) const;
    void removeEntry(TargetRec* rec, size_t index, bool stopIt);
    void dropIfEmpty(TargetRec* rec);
    void compact();

    std::vector<TargetRec*> _targets;  // first-got-an-action order
    std::unordered_map<const Node*, TargetRec*> _byTarget;
    uint64_t _stepId = 0;
    bool _inStep = false;
    bool _needCompact = false;  // removed entries or records wait for the next compaction
};

}  // namespace eng

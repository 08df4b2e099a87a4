// The event dispatcher: listener registration, priorities, touch claiming and swallowing, keys, custom
// events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/EventListener.h"

namespace eng {

class Node;

// GL thread only.
//
// Order: fixed priorities < 0 ascending, scene-graph listeners topmost first (reverse draw order over the
// running scene: higher global z first, then the node drawn last), fixed > 0 ascending; equal fixed
// priorities in registration order. Scene-graph listeners of nodes off stage, invisible or outside the
// running scene are skipped; a touch claimant hidden after its began still gets that touch's moves and
// end. During a dispatch a removed listener gets nothing more, an added one and a priority change count
// from the next event. During a scene transition touch and key events are dropped.
class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    // The listener is retained; it starts paused when the node is not running. A listener registers once.
    void addListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority != 0.
    void addListenerWithFixedPriority(EventListener* listener, int priority);
    // Fixed priority 1; returns the listener.
    CustomListener* addCustomListener(const std::string& eventName, std::function<void(EventCustom*)> fn);

    void removeListener(EventListener* listener);
    void removeCustomListeners(const std::string& eventName);
    void removeListenersForTarget(Node* node, bool recursive = false);
    void removeAllListeners();
    // Fixed-priority listeners only.
    void setPriority(EventListener* listener, int priority);
    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);
    // The whole dispatcher.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    void dispatchEvent(Event* event);
    // Synchronous: listeners of the name in registration order inside the call.
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    // Registered listeners of a node (tests, the framework's checks).
    std::vector<EventListener*> getListenersForTarget(Node* node) const;
    size_t getListenerCount() const { return _listeners.size(); }
    // True while a dispatch is under way.
    bool isDispatching() const { return _dispatchDepth > 0; }

private:
    bool registerListener(EventListener* listener);
    // Active listeners of the given types in dispatch order (retained; release with releaseSnapshot).
    // Touch order leaves invisible subtrees out; key order keeps them.
    std::vector<EventListener*> orderedSnapshot(EventListener::Type a, EventListener::Type b,
                                                bool includeHidden);
    void releaseSnapshot(std::vector<EventListener*>& list);
    bool canReceive(EventListener* l) const;
    void dispatchTouchEvent(EventTouch* event);
    void dispatchKeyEvent(EventKeyboard* event);
    void dispatchCustom(EventCustom* event);
    void forTargets(Node* node, bool recursive, const std::function<void(Node*)>& fn);

    std::vector<EventListener*> _listeners;  // registration order, retained
    std::unordered_map<Node*, std::vector<EventListener*>> _byNode;
    uint64_t _nextRegistration = 1;
    int _dispatchDepth = 0;
    bool _enabled = true;
    // Scene-graph listeners topmost first, kept while the scene graph, the listeners and the running scene
    // stay as they were; [0] for touches (visible nodes), [1] for keys (hidden ones too).
    struct GraphOrder {
        std::vector<EventListener*> listeners;  // not retained: any removal invalidates the cache
        uint64_t graphVersion = 0;
        uint64_t listenerVersion = 0;
        const void* scene = nullptr;
        bool valid = false;
    };
    const std::vector<EventListener*>& graphOrder(bool includeHidden);
    GraphOrder _graphOrder[2];
    uint64_t _listenerVersion = 1;
    std::vector<Node*> _drawOrder;
};

}  // namespace eng

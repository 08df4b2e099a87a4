// The event dispatcher: listener registration, priorities, touch claiming and swallowing, keys, custom
// events.
#include "engine/events/EventDispatcher.h"

#include <algorithm>
#include <unordered_set>

#include "engine/director/Director.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FrameThread.h"
#include "engine/platform/Log.h"

namespace eng {

// Keeps registered listeners and passes touch, key and custom events to them. Each listener sits
// in _listeners in registration order, and those bound to a node also in _byNode; the two must
// change together. Touch and key events go to negative fixed priorities first, then to scene
// listeners from the topmost node down, then to positive priorities, while custom events follow
// registration order. Each dispatch works on a retained snapshot and asks canReceive before a
// call, so handlers may add, remove or pause listeners while it runs. Changes to the listener set
// raise _listenerVersion, which makes the cached scene order stale.
EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    removeAllListeners();
}

// The common first half of both add methods. It checks the listener, takes one reference and
// enters it in _listeners; the caller sets node, priority and pause state only after it returns
// true. A refused listener is left unchanged.
bool EventDispatcher::registerListener(EventListener* listener) {
    if (!listener) {
        ENG_LOG("EventDispatcher: null listener");
        return false;
    }
    // A listener has a single node, priority and pause flag, so a second registration would
    // overwrite those of the first.
    if (listener->_registered) {
        ENG_LOG("EventDispatcher: a listener registers once (clone it for more)");
        return false;
    }
    if (!listener->checkAvailable()) {
        ENG_LOG("EventDispatcher: listener has no callback to call");
        return false;
    }
    listener->retain();
    listener->_registered = true;
    listener->_registrationOrder = _nextRegistration++;
    _listeners.push_back(listener);
    ++_listenerVersion;
    return true;
}

void EventDispatcher::addListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (refusedOffFrameThread("EventDispatcher::addListenerWithSceneGraphPriority")) return;
    if (!node) {
        ENG_LOG("EventDispatcher::addListenerWithSceneGraphPriority: null node");
        return;
    }
    // Null listeners are refused in there, so the writes below need no check of their own.
    if (!registerListener(listener)) return;
    listener->_node = node;
    listener->_fixedPriority = 0;
    // Registered before the node's base onEnter: paused until it runs.
    listener->_paused = !node->isRunning();
    // Appending keeps a node's listeners in registration order, which graphOrder passes on.
    _byNode[node].push_back(listener);
}

void EventDispatcher::addListenerWithFixedPriority(EventListener* listener, int priority) {
    if (refusedOffFrameThread("EventDispatcher::addListenerWithFixedPriority")) return;
    // Zero is the value stored for scene listeners. Fixed listeners must be below it to run before
    // the scene or above it to run after.
    if (priority == 0) {
        ENG_LOG("EventDispatcher::addListenerWithFixedPriority: priority 0 is the scene graph's");
        return;
    }
    if (!registerListener(listener)) return;
    listener->_node = nullptr;
    listener->_fixedPriority = priority;
    listener->_paused = false;
}

CustomListener* EventDispatcher::addCustomListener(const std::string& eventName,
                                                   std::function<void(EventCustom*)> fn) {
    CustomListener* l = CustomListener::create(eventName, std::move(fn));
    addListenerWithFixedPriority(l, 1);
    // The add method returns nothing, so the flag tells whether it was refused, for instance off
    // the frame thread.
    return l->isRegistered() ? l : nullptr;
}

// Undoes a registration; a null or already removed listener is ignored. Clearing the flag first
// makes a running dispatch skip the listener, because canReceive tests it on the snapshot.
void EventDispatcher::removeListener(EventListener* listener) {
    if (!listener || !listener->_registered) return;
    listener->_registered = false;
    ++_listenerVersion;
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it != _listeners.end()) _listeners.erase(it);
    if (listener->_node) {
        auto n = _byNode.find(listener->_node);
        if (n != _byNode.end()) {
            auto& v = n->second;
            v.erase(std::remove(v.begin(), v.end(), listener), v.end());
            // An empty entry must go, or the map would keep a node pointer as key after the node's
            // last listener has left.
            if (v.empty()) _byNode.erase(n);
        }
        listener->_node = nullptr;
    }
    // Without this, a listener registered again later would still hold claims on old touch ids.
    if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE)
        static_cast<TouchListener*>(listener)->_claimed.clear();
    // Gives back the reference from registerListener. It comes last because it may destroy the
    // listener.
    listener->release();
}

void EventDispatcher::removeCustomListeners(const std::string& eventName) {
    // removeListener erases from _listeners, so the loop needs its own copy.
    std::vector<EventListener*> copy(_listeners);
    for (EventListener* l : copy)
        if (l->getType() == EventListener::Type::CUSTOM &&
            static_cast<CustomListener*>(l)->getEventName() == eventName)
            removeListener(l);
}

// Calls fn on the node first, then goes down through children and protected children. The child
// lists are copied, so a change to them by fn does not upset the loops.
void EventDispatcher::forTargets(Node* node, bool recursive, const std::function<void(Node*)>& fn) {
    if (!node) return;
    fn(node);
    if (!recursive) return;
    for (Node* c : std::vector<Node*>(node->getChildren())) forTargets(c, true, fn);
    for (Node* c : std::vector<Node*>(node->getProtectedChildren())) forTargets(c, true, fn);
}

void EventDispatcher::removeListenersForTarget(Node* node, bool recursive) {
    forTargets(node, recursive, [this](Node* n) {
        auto it = _byNode.find(n);
        if (it == _byNode.end()) return;
        // The copy is needed because removeListener shrinks this vector and, with the last
        // listener, erases the map entry that it points to.
        std::vector<EventListener*> copy(it->second);
        for (EventListener* l : copy) removeListener(l);
    });
}

void EventDispatcher::removeAllListeners() {
    std::vector<EventListener*> copy(_listeners);
    for (EventListener* l : copy) removeListener(l);
    _byNode.clear();
}

// Only for fixed listeners. The new value counts from the next snapshot; a dispatch already
// running keeps its order.
void EventDispatcher::setPriority(EventListener* listener, int priority) {
    if (!listener || !listener->_registered) return;
    if (listener->_node) {
        ENG_LOG("EventDispatcher::setPriority: scene-graph listeners take their order from the scene");
        return;
    }
    if (priority == 0) {
        ENG_LOG("EventDispatcher::setPriority: priority 0 is the scene graph's");
        return;
    }
    listener->_fixedPriority = priority;
    ++_listenerVersion;
}

// Marks only listeners registered now; one added later takes its pause state from whether its node
// is running. No version is raised because the cached order also contains paused listeners, and
// canReceive filters them at call time.
void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive) {
    forTargets(node, recursive, [this](Node* n) {
        auto it = _byNode.find(n);
        if (it == _byNode.end()) return;
        for (EventListener* l : it->second) l->_paused = true;
    });
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive) {
    forTargets(node, recursive, [this](Node* n) {
        auto it = _byNode.find(n);
        if (it == _byNode.end()) return;
        for (EventListener* l : it->second) l->_paused = false;
    });
}

std::vector<EventListener*> EventDispatcher::getListenersForTarget(Node* node) const {
    auto it = _byNode.find(node);
    return it == _byNode.end() ? std::vector<EventListener*>() : it->second;
}

// Asked just before a call and not when the snapshot is built, so a listener that an earlier
// handler removed, disabled or paused is skipped in the same dispatch.
bool EventDispatcher::canReceive(EventListener* l) const {
    if (!l->_registered || !l->_enabled || l->_paused) return false;
    if (l->_node && !l->_node->isRunning()) return false;
    return true;
}

// Returns the scene listeners, topmost node first, from one of two caches: with or without hidden
// nodes. A cache holds while the graph version, the listener version and the running scene are
// unchanged. The reference points into the cache, and a later call may rebuild it, so copy the
// list before running handlers.
const std::vector<EventListener*>& EventDispatcher::graphOrder(bool includeHidden) {
    GraphOrder& cache = _graphOrder[includeHidden ? 1 : 0];
    Scene* scene = Director::getInstance()->getRunningScene();
    if (cache.valid && cache.graphVersion == Node::graphVersion() &&
        cache.listenerVersion == _listenerVersion && cache.scene == scene)
        return cache.listeners;
    cache.listeners.clear();
    // Draw order over the running scene (children sorted on the way), then by global z as the renderer orders
    // commands; topmost is drawn last.
    _drawOrder.clear();
    // With no running scene the draw order stays empty, and so does the result.
    if (scene) scene->collectDrawOrder(_drawOrder, includeHidden);
    bool anyGlobalZ = false;
    for (Node* n : _drawOrder)
        if (n->getGlobalZOrder() != 0) {
            anyGlobalZ = true;
            break;
        }
    // The sort must be stable so that nodes of equal global z keep their draw order. Drawn as
    // A(0), B(5), C(0), they become A, C, B, and the reverse walk gives B, C, A.
    if (anyGlobalZ)
        std::stable_sort(_drawOrder.begin(), _drawOrder.end(),
                         [](Node* x, Node* y) { return x->getGlobalZOrder() < y->getGlobalZOrder(); });
    // Walk topmost first; a node's own listeners keep their registration order.
    for (auto it = _drawOrder.rbegin(); it != _drawOrder.rend(); ++it) {
        auto found = _byNode.find(*it);
        if (found == _byNode.end()) continue;
        cache.listeners.insert(cache.listeners.end(), found->second.begin(), found->second.end());
    }
    // Read after the walk, so a version raised while collecting would not make the fresh cache
    // stale at once.
    cache.graphVersion = Node::graphVersion();
    cache.listenerVersion = _listenerVersion;
    cache.scene = scene;
    cache.valid = true;
    return cache.listeners;
}

// Builds the call order for listeners of type a or b; pass the same type twice for just one. Fixed
// priorities 5, -1, -2 and 1 plus scene listeners come out as -2, -1, scene, 1, 5. Each entry is
// retained, so the caller must hand the list to releaseSnapshot.
std::vector<EventListener*> EventDispatcher::orderedSnapshot(EventListener::Type a, EventListener::Type b,
                                                             bool includeHidden) {
    std::vector<EventListener*> neg, pos;
    // Lets the scene walk be skipped when no listener of these types is bound to a node.
    bool anyGraph = false;
    for (EventListener* l : _listeners) {
        if (l->getType() != a && l->getType() != b) continue;
        if (l->_node)
            anyGraph = true;
        else
            (l->_fixedPriority < 0 ? neg : pos).push_back(l);
    }
    auto byPriority = [](EventListener* x, EventListener* y) {
        return x->_fixedPriority < y->_fixedPriority;
    };
    // Equal priorities keep registration order, as _listeners is in that order and the sort is
    // stable.
    std::stable_sort(neg.begin(), neg.end(), byPriority);
    std::stable_sort(pos.begin(), pos.end(), byPriority);

    std::vector<EventListener*> out;
    // Only an estimate, since it counts nodes and a node may have several listeners.
    out.reserve(neg.size() + pos.size() + (anyGraph ? _byNode.size() : 0));
    out.insert(out.end(), neg.begin(), neg.end());
    // Listeners whose node is not in the running scene's draw order drop out here.
    if (anyGraph)
        for (EventListener* l : graphOrder(includeHidden))
            if (l->getType() == a || l->getType() == b) out.push_back(l);
    out.insert(out.end(), pos.begin(), pos.end());
    // Keeps a listener alive even if a handler removes it before its turn.
    for (EventListener* l : out) l->retain();
    return out;
}

void EventDispatcher::releaseSnapshot(std::vector<EventListener*>& list) {
    for (EventListener* l : list) l->release();
    list.clear();
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (refusedOffFrameThread("EventDispatcher::dispatchEvent")) return;
    if (!event || !_enabled) return;
    Director* director = Director::getInstance();
    // Custom events still go through during a transition; only touches and keys are held back. The
    // claims below end without a call to onTouchEnded or onTouchCancelled.
    if (event->getType() != Event::Type::CUSTOM && director->isInTransition()) {
        // Dropped; a finger lifted meanwhile still ends its claims so nothing stale is left.
        if (event->getType() == Event::Type::TOUCH) {
            auto* te = static_cast<EventTouch*>(event);
            if (te->getEventCode() == EventTouch::EventCode::ENDED ||
                te->getEventCode() == EventTouch::EventCode::CANCELLED)
                for (EventListener* l : _listeners)
                    if (l->getType() == EventListener::Type::TOUCH_ONE_BY_ONE)
                        for (Touch* t : te->getTouches())
                            static_cast<TouchListener*>(l)->dropClaim(t->getID());
        }
        return;
    }
    // Handlers may dispatch further events, so this counts nested calls.
    ++_dispatchDepth;
    switch (event->getType()) {
        case Event::Type::TOUCH:
            dispatchTouchEvent(static_cast<EventTouch*>(event));
            break;
        case Event::Type::KEYBOARD:
            dispatchKeyEvent(static_cast<EventKeyboard*>(event));
            break;
        case Event::Type::CUSTOM:
            dispatchCustom(static_cast<EventCustom*>(event));
            break;
    }
    --_dispatchDepth;
}

// Handlers have finished when this returns, so userData may point to a local of the caller,
// provided no handler keeps the pointer.
void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    EventCustom event(eventName, userData);
    dispatchEvent(&event);
}

// Works in two passes. One-by-one listeners see each touch separately and may claim it on began;
// only claimants hear its later phases. All-at-once listeners then get the touches that nobody
// swallowed, as one group. If touches 1 and 2 begin and a swallowing listener claims 1, the second
// pass delivers only 2.
void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    std::vector<EventListener*> list =
        orderedSnapshot(EventListener::Type::TOUCH_ONE_BY_ONE, EventListener::Type::TOUCH_ALL_AT_ONCE, false);
    const EventTouch::EventCode code = event->getEventCode();
    const bool ending = code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED;
    // Hidden subtrees cannot claim, but a claimant hidden after its began still hears the rest of its
    // touch, so a claim always ends with ended or cancelled; the visible order is a subsequence of this one.
    // A began reaches listeners of hidden nodes only when they asked for it.
    bool anyWhileHidden = false;
    if (code == EventTouch::EventCode::BEGAN)
        for (EventListener* l : _listeners)
            if (l->getType() == EventListener::Type::TOUCH_ONE_BY_ONE &&
                static_cast<TouchListener*>(l)->_whileHidden) {
                anyWhileHidden = true;
                break;
            }
    std::vector<EventListener*> claimants;
    std::unordered_set<EventListener*> visible;
    // The order with hidden nodes is built for later phases and for a began that some listener
    // wants while hidden; a plain began saves the extra work.
    if (code != EventTouch::EventCode::BEGAN || anyWhileHidden) {
        claimants = orderedSnapshot(EventListener::Type::TOUCH_ONE_BY_ONE, EventListener::Type::TOUCH_ONE_BY_ONE,
                                    true);
        if (anyWhileHidden) visible.insert(list.begin(), list.end());
    }
    const std::vector<EventListener*>& oneByOne =
        code == EventTouch::EventCode::BEGAN && !anyWhileHidden ? list : claimants;

    std::vector<Touch*> unswallowed;
    for (Touch* t : event->getTouches()) {
        if (event->isStopped()) break;
        const int id = t->getID();
        bool swallowed = false;
        for (EventListener* l : oneByOne) {
            // For a plain began oneByOne is the mixed list, so all-at-once listeners must be
            // sorted out here.
            if (l->getType() != EventListener::Type::TOUCH_ONE_BY_ONE || !canReceive(l)) continue;
            auto* tl = static_cast<TouchListener*>(l);
            event->setCurrentTarget(tl->_node);
            if (code == EventTouch::EventCode::BEGAN) {
                // A listener that already claims this id gets no second began for it.
                if (tl->claims(id)) continue;
                // Drops listeners of hidden nodes that did not ask for began while hidden. Fixed
                // listeners pass, as they are part of the visible list too.
                if (anyWhileHidden && !tl->_whileHidden && !visible.count(l)) continue;
                bool claimed = tl->onTouchBegan(t, event);
                // The handler may have removed its own listener; a claim added after that would
                // outlive the cleanup in removeListener.
                if (claimed && tl->_registered) {
                    tl->_claimed.push_back(id);
                    if (tl->_swallow) swallowed = true;
                }
            } else if (tl->claims(id)) {
                switch (code) {
                    case EventTouch::EventCode::MOVED:
                        if (tl->onTouchMoved) tl->onTouchMoved(t, event);
                        break;
                    case EventTouch::EventCode::ENDED:
                        // The claim goes before the callback, so anything the handler sets off
                        // already finds the touch ended for this listener.
                        tl->dropClaim(id);
                        if (tl->onTouchEnded) tl->onTouchEnded(t, event);
                        break;
                    case EventTouch::EventCode::CANCELLED:
                        tl->dropClaim(id);
                        if (tl->onTouchCancelled) tl->onTouchCancelled(t, event);
                        break;
                    default:
                        break;
                }
                // A swallowing claimant keeps moves and ends from listeners further down as well,
                // just as it did with the began.
                if (tl->_swallow) swallowed = true;
            }
            if (swallowed || event->isStopped()) break;
        }
        if (!swallowed) unswallowed.push_back(t);
    }

    // A stopped event skips the second pass altogether, even for touches that were not swallowed.
    if (!unswallowed.empty() && !event->isStopped()) {
        // This list leaves out hidden nodes in all phases, so an all-at-once listener whose node
        // is hidden in mid-touch does not hear the end.
        for (EventListener* l : list) {
            if (l->getType() != EventListener::Type::TOUCH_ALL_AT_ONCE || !canReceive(l)) continue;
            auto* ml = static_cast<MultiTouchListener*>(l);
            event->setCurrentTarget(ml->_node);
            switch (code) {
                case EventTouch::EventCode::BEGAN:
                    if (ml->onTouchesBegan) ml->onTouchesBegan(unswallowed, event);
                    break;
                case EventTouch::EventCode::MOVED:
                    if (ml->onTouchesMoved) ml->onTouchesMoved(unswallowed, event);
                    break;
                case EventTouch::EventCode::ENDED:
                    if (ml->onTouchesEnded) ml->onTouchesEnded(unswallowed, event);
                    break;
                case EventTouch::EventCode::CANCELLED:
                    if (ml->onTouchesCancelled) ml->onTouchesCancelled(unswallowed, event);
                    break;
            }
            if (event->isStopped()) break;
        }
    }

    // A finger that is up ends every claim on it, also those of listeners skipped this time.
    if (ending)
        for (EventListener* l : _listeners)
            if (l->getType() == EventListener::Type::TOUCH_ONE_BY_ONE)
                for (Touch* t : event->getTouches()) static_cast<TouchListener*>(l)->dropClaim(t->getID());
    event->setCurrentTarget(nullptr);
    releaseSnapshot(claimants);
    releaseSnapshot(list);
}

// Keys have no claims: each listener in the snapshot that can receive is called until one stops
// the event. Hidden nodes are included, so hiding a node does not silence its key listeners;
// pausing them does.
void EventDispatcher::dispatchKeyEvent(EventKeyboard* event) {
    std::vector<EventListener*> list =
        orderedSnapshot(EventListener::Type::KEYBOARD, EventListener::Type::KEYBOARD, true);
    for (EventListener* l : list) {
        if (!canReceive(l)) continue;
        auto* kl = static_cast<KeyListener*>(l);
        event->setCurrentTarget(kl->_node);
        if (event->isPressed()) {
            if (kl->onKeyPressed) kl->onKeyPressed(event->getKeyCode(), event);
        } else {
            if (kl->onKeyReleased) kl->onKeyReleased(event->getKeyCode(), event);
        }
        if (event->isStopped()) break;
    }
    event->setCurrentTarget(nullptr);
    releaseSnapshot(list);
}

// Matches by exact event name and calls in registration order, ignoring fixed priorities and the
// scene order. The matches are collected before the first call, so a listener added by a handler
// waits for the next event of that name.
void EventDispatcher::dispatchCustom(EventCustom* event) {
    std::vector<EventListener*> list;
    for (EventListener* l : _listeners)
        if (l->getType() == EventListener::Type::CUSTOM &&
            static_cast<CustomListener*>(l)->getEventName() == event->getEventName()) {
            l->retain();
            list.push_back(l);
        }
    for (EventListener* l : list) {
        if (!canReceive(l)) continue;
        auto* cl = static_cast<CustomListener*>(l);
        event->setCurrentTarget(cl->_node);
        cl->_fn(event);
        if (event->isStopped()) break;
    }
    // The event may live on after the dispatch, so it must not keep pointing to the last
    // listener's node.
    event->setCurrentTarget(nullptr);
    releaseSnapshot(list);
}

}  // namespace eng

// Listeners: one-by-one touches, all-at-once touches, keys and custom events.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/events/Event.h"

namespace eng {

class EventDispatcher;
class Node;
class Touch;

class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, TOUCH_ALL_AT_ONCE, KEYBOARD, CUSTOM };

    Type getType() const { return _type; }
    // A fresh, unregistered copy with the same callbacks.
    virtual EventListener* clone() = 0;
    // False when it could never be called (no callback set); registration refuses it.
    virtual bool checkAvailable() = 0;

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isPaused() const { return _paused; }
    bool isRegistered() const { return _registered; }
    // The node of a scene-graph listener, else null.
    Node* getAssociatedNode() const { return _node; }
    // 0 for scene-graph listeners.
    int getFixedPriority() const { return _fixedPriority; }

protected:
    explicit EventListener(Type type) : _type(type) {}

private:
    friend class EventDispatcher;
    Type _type;
    bool _enabled = true;
    bool _paused = false;
    bool _registered = false;
    Node* _node = nullptr;
    int _fixedPriority = 0;
    uint64_t _registrationOrder = 0;
};

// One touch at a time; a true answer from onTouchBegan claims the touch.
class TouchListener : public EventListener {
public:
    static TouchListener* create();

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    // Effective at once: a swallowing claimant hides its touches from every later listener.
    void setSwallowTouches(bool swallow) { _swallow = swallow; }
    bool isSwallowTouches() const { return _swallow; }
    // Ids of the touches this listener claimed and that are still down.
    const std::vector<int>& getClaimedTouchIds() const { return _claimed; }
    bool claims(int touchId) const;
    // Off by default: a hidden subtree is not ordered for touch. On, the listener may also claim while its
    // node or an ancestor is hidden (its handler decides), at the place the node would be drawn.
    void setReceivesWhileHidden(bool on) { _whileHidden = on; }
    bool isReceivingWhileHidden() const { return _whileHidden; }

    TouchListener* clone() override;
    bool checkAvailable() override;

private:
    friend class EventDispatcher;
    TouchListener() : EventListener(Type::TOUCH_ONE_BY_ONE) {}
    void dropClaim(int touchId);
    bool _swallow = false;
    bool _whileHidden = false;
    std::vector<int> _claimed;
};

// Every touch of an event that no swallowing listener claimed.
class MultiTouchListener : public EventListener {
public:
    static MultiTouchListener* create();

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

    MultiTouchListener* clone() override;
    bool checkAvailable() override;

private:
    MultiTouchListener() : EventListener(Type::TOUCH_ALL_AT_ONCE) {}
};

class KeyListener : public EventListener {
public:
    static KeyListener* create();

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

    KeyListener* clone() override;
    bool checkAvailable() override;

private:
    KeyListener() : EventListener(Type::KEYBOARD) {}
};

class CustomListener : public EventListener {
public:
    static CustomListener* create(const std::string& eventName, std::function<void(EventCustom*)> fn);

    const std::string& getEventName() const { return _eventName; }

    CustomListener* clone() override;
    bool checkAvailable() override;

private:
    friend class EventDispatcher;
    CustomListener() : EventListener(Type::CUSTOM) {}
    std::string _eventName;
    std::function<void(EventCustom*)> _fn;
};

}  // namespace eng

// Reference counting and the autorelease pools every engine object lives by.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace eng {

class Ref {
public:
    // Inline: the renderer retains and releases several objects per queued command.
    void retain() {
        assert(_refCount > 0);
        ++_refCount;
    }
    void release() {
        assert(_refCount > 0);
        if (--_refCount == 0) delete this;
    }
    // One deferred release per call, taken by the innermost pool.
    Ref* autorelease();
    unsigned getReferenceCount() const { return _refCount; }

protected:
    Ref() = default;
    Ref(const Ref&) : _refCount(1) {}
    Ref& operator=(const Ref&) { return *this; }

public:
    virtual ~Ref();

private:
    unsigned _refCount = 1;
};

class AutoreleasePool {
public:
    AutoreleasePool();  // pushes itself onto the pool stack
    ~AutoreleasePool(); // drains and pops
    void addObject(Ref* obj) { _objects.push_back(obj); }
    void clear();
    bool contains(const Ref* obj) const;
    size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

class PoolManager {
public:
    static PoolManager* getInstance();
    AutoreleasePool* getCurrentPool() const;
    // The director's pool, drained at the end of every frame.
    AutoreleasePool* getMainPool();
    void push(AutoreleasePool* pool);
    void pop();

private:
    std::vector<AutoreleasePool*> _pools;
};

// Set a retained pointer: the new value is retained before the old one is released.
template <typename T>
inline void safeAssign(T*& slot, T* value) {
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

template <typename T>
inline void safeRelease(T*& slot) {
    if (slot) slot->release();
    slot = nullptr;
}

}  // namespace eng

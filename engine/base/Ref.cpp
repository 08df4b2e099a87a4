// Reference counting and the autorelease pool stack.
#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace eng {

Ref::~Ref() = default;

Ref* Ref::autorelease() {
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

AutoreleasePool::AutoreleasePool() { PoolManager::getInstance()->push(this); }

AutoreleasePool::~AutoreleasePool() {
    clear();
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::clear() {
    // Releases may autorelease more objects into this pool: drain until empty.
    while (!_objects.empty()) {
        std::vector<Ref*> objs;
        objs.swap(_objects);
        for (Ref* o : objs) o->release();
    }
}

bool AutoreleasePool::contains(const Ref* obj) const {
    return std::find(_objects.begin(), _objects.end(), obj) != _objects.end();
}

static PoolManager* s_poolManager = nullptr;

PoolManager* PoolManager::getInstance() {
    // GL thread only; the main pool is created on first use and never destroyed.
    if (!s_poolManager) {
        s_poolManager = new PoolManager();
        new AutoreleasePool();
    }
    return s_poolManager;
}

AutoreleasePool* PoolManager::getCurrentPool() const { return _pools.back(); }

AutoreleasePool* PoolManager::getMainPool() { return _pools.front(); }

void PoolManager::push(AutoreleasePool* pool) { _pools.push_back(pool); }

void PoolManager::pop() {
    if (_pools.size() > 1) _pools.pop_back();
}

}  // namespace eng

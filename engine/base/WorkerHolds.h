// WorkerHolds: holds that worker threads take on objects an owner keeps, so the owner cannot free them
// before the GL thread takes its own reference.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace eng {

// Reference counts change on the GL thread only, so a worker that finds an object in an owner (the texture
// cache, the slot-texture registry) takes a hold instead, under the owner's lock in the same step as the
// lookup. While an object is held, the owner's release of it waits for the last hold to end; holds end on
// the GL thread. The owner's mutex guards every call.
class WorkerHolds {
public:
    void hold(Ref* object) { ++_entries[object].holds; }
    bool isHeld(const Ref* object) const { return _entries.count(object) != 0; }

    // The owner gives up its reference: true when the caller releases it now (outside the lock), false when
    // the release waits for the holds to end.
    bool releaseNow(Ref* object) {
        auto it = _entries.find(object);
        if (it == _entries.end()) return true;
        ++it->second.waitingReleases;
        return false;
    }

    // One hold ends: the owner's releases now due, which the caller makes outside the lock.
    unsigned endHold(Ref* object) {
        auto it = _entries.find(object);
        if (it == _entries.end()) return 0;
        if (--it->second.holds > 0) return 0;
        unsigned due = it->second.waitingReleases;
        _entries.erase(it);
        return due;
    }

    // Forgets every hold (the owner goes away): the releases that waited, for the caller to make.
    std::vector<Ref*> clear() {
        std::vector<Ref*> due;
        for (auto& e : _entries)
            for (unsigned i = 0; i < e.second.waitingReleases; ++i) due.push_back(const_cast<Ref*>(e.first));
        _entries.clear();
        return due;
    }

private:
    struct Entry {
        unsigned holds = 0;
        unsigned waitingReleases = 0;
    };
    std::unordered_map<const Ref*, Entry> _entries;
};

}  // namespace eng

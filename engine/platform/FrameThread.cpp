// The frame thread's identity, set once by the director.
#include "engine/platform/FrameThread.h"

#include <atomic>
#include <thread>

#include "engine/platform/Log.h"

namespace eng {

namespace {
// Remembers one thread and tells callers whether they are on it; the id is written before the
// flag's release store, so a thread that sees the flag set also sees the id.
std::atomic<bool> s_set{false};
std::thread::id s_frameThread;
}  // namespace

void setFrameThread() {
    s_frameThread = std::this_thread::get_id();
    s_set.store(true, std::memory_order_release);
}

bool isFrameThread() {
    return !s_set.load(std::memory_order_acquire) || std::this_thread::get_id() == s_frameThread;
}

bool refusedOffFrameThread(const char* call) {
    if (isFrameThread()) return false;
    ENG_LOG("%s: refused off the frame thread", call);
    return true;
}

}  // namespace eng

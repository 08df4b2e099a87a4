// The pools' waits in the order they were added, and the random delay of the test hook.
#include "engine/platform/WorkerJobs.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/Log.h"

namespace eng {

namespace {

// Keeps a list of wait callbacks that a caller runs through under one shared deadline, and a
// separate random sleep for jobs. Adding and removing change the list under its mutex, while
// waitForWorkerJobs copies the list and calls the copies with the mutex released. The delay
// setting is an atomic of its own, read afresh by each job.
struct Pool {
    int id;
    std::string name;
    WorkerJobsWait wait;
};

// Never destroyed: pools may remove their wait from static destructors.
std::mutex& poolsMutex() {
    static auto* m = new std::mutex();
    return *m;
}
std::vector<Pool>& pools() {
    static auto* v = new std::vector<Pool>();
    return *v;
}
// Guarded by poolsMutex; starting at 1 keeps 0 free as a "no wait" id.
int s_nextId = 1;

std::atomic<double> s_delayMax{0};
std::mutex s_delayMutex;

}  // namespace

int addWorkerJobsWait(const std::string& pool, WorkerJobsWait wait) {
    std::lock_guard<std::mutex> lock(poolsMutex());
    int id = s_nextId++;
    pools().push_back(Pool{id, pool, std::move(wait)});
    return id;
}

// An id that is not in the list, such as one already removed, changes nothing.
void removeWorkerJobsWait(int id) {
    std::lock_guard<std::mutex> lock(poolsMutex());
    auto& v = pools();
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->id == id) {
            v.erase(it);
            return;
        }
    }
}

bool waitForWorkerJobs(double boundSeconds) {
    std::vector<Pool> copy;
    {
        // Held for the copy alone, so a slow wait does not block other threads from adding or
        // removing, and a wait may do either itself without deadlock.
        std::lock_guard<std::mutex> lock(poolsMutex());
        copy = pools();
    }
    using clock = std::chrono::steady_clock;
    const clock::time_point end = clock::now() + std::chrono::duration_cast<clock::duration>(
                                                     std::chrono::duration<double>(boundSeconds));
    bool all = true;
    for (const Pool& p : copy) {
        // Each pool gets what the earlier ones left: with a bound of 2 s and a first wait of 1.5
        // s, the second gets 0.5 s. Once the time is gone the rest are still asked, with 0, so a
        // pool that has finished can say so.
        double left = std::chrono::duration<double>(end - clock::now()).count();
        if (p.wait(left > 0 ? left : 0)) continue;
        ENG_LOG("worker jobs of the %s still running after %.1f s; the frame goes on without them",
                p.name.c_str(), boundSeconds);
        all = false;
    }
    return all;
}

void setWorkerJobDelay(double maxSeconds) {
    s_delayMax = maxSeconds > 0 ? maxSeconds : 0;
}

double workerJobDelayMax() {
    return s_delayMax;
}

void workerJobDelay() {
    const double max = s_delayMax;
    if (max <= 0) return;
    double seconds;
    {
        // The generator is shared by the workers, so the draw is locked; the sleep comes after the
        // block, so that delays overlap instead of queueing.
        std::lock_guard<std::mutex> lock(s_delayMutex);
        static std::minstd_rand gen(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
        seconds = std::uniform_real_distribution<double>(0, max)(gen);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace eng

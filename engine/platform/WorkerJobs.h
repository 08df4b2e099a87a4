// Waiting for the worker pools' jobs between frames, and a test hook that delays each job at random.
#pragma once

#include <functional>
#include <string>

namespace eng {

// Blocks until the pool's jobs asked so far are finished, at most the seconds given; true when they are.
using WorkerJobsWait = std::function<bool(double seconds)>;

// A pool adds its wait once (any thread) and removes it before it goes; ids are never 0.
int addWorkerJobsWait(const std::string& pool, WorkerJobsWait wait);
void removeWorkerJobsWait(int id);

// Every pool's wait in the order they were added, within boundSeconds in all. A pool still busy past the
// bound gets one log line and the caller goes on: false.
bool waitForWorkerJobs(double boundSeconds);

// Test hook: each worker job first sleeps a random 0..maxSeconds (0: off), from a generator of its own, so
// the game's random draws are untouched. Workers call workerJobDelay() before each job.
void setWorkerJobDelay(double maxSeconds);
double workerJobDelayMax();
void workerJobDelay();

}  // namespace eng

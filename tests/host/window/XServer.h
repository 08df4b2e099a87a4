// Test support for window tests: an X display (a private Xvfb when DISPLAY is unset) and reading an X
// window's pixels.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace xtest {

// Set once the test environment is up. Empty reason: DISPLAY is usable (it was set, or our Xvfb runs).
// Otherwise why window tests must skip.
const std::string& displayUnavailableReason();

// Top-level window of the given process (by _NET_WM_PID) that is mapped; 0 when none (yet).
unsigned long findWindowOfProcess(pid_t pid);

// The window's pixels as RGB, top row first; false (with a reason) when the window cannot be read.
bool captureWindowRGB(unsigned long window, int& width, int& height, std::vector<unsigned char>& rgb,
                      std::string& why);

}  // namespace xtest

// The frame thread: nodes, actions, the scheduler and the dispatcher are used from it alone.
#pragma once

namespace eng {

// The calling thread becomes the frame thread (the director does this when it is made).
void setFrameThread();
// True on the frame thread, and on any thread before one was set.
bool isFrameThread();
// Off the frame thread: one log line naming the call, and true (the caller refuses the call).
bool refusedOffFrameThread(const char* call);

}  // namespace eng

// Internal: the bridge's and the sound manager's static state, put back to launch for tests.
#pragma once

namespace qdutils_detail {
void resetBridgeState();
void resetSoundState();
void resetDeviceState();
void resetGeneralState();
void resetScreenshotState();
}  // namespace qdutils_detail

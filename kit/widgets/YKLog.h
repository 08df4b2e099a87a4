// The kit's log lines.
#pragma once

#include "engine/platform/Log.h"

#define YK_LOG(...) ::eng::logPrint(::eng::LOG_WARN, "YKKit", __VA_ARGS__)

// The framework's log line: debug priority, tag "QDUtils".
#pragma once

#include "engine/platform/Log.h"

#define QD_LOG(...) ::eng::logPrint(::eng::LOG_DEBUG, "QDUtils", __VA_ARGS__)

// The log in the Android log's shape: priority, tag, text; to standard error and a capture tests read.
#pragma once

#include <string>
#include <vector>

namespace eng {

enum LogPriority { LOG_VERBOSE = 2, LOG_DEBUG = 3, LOG_INFO = 4, LOG_WARN = 5, LOG_ERROR = 6 };

// printf-style; never truncates. Thread-safe.
void logPrint(int priority, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Engine lines: debug priority, tag "engine".
#define ENG_LOG(...) ::eng::logPrint(::eng::LOG_DEBUG, "engine", __VA_ARGS__)

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

// Thread-safe capture of every line logged since the last clear.
class LogCapture {
public:
    static std::vector<LogLine> lines();
    static void clear();
    // True when some captured line's text contains the fragment (and, if given, has the tag).
    static bool contains(const std::string& fragment, const char* tag = nullptr);
    static size_t count(const std::string& fragment, const char* tag = nullptr);
    // Standard error output on or off (tests may silence it); the capture always runs.
    static void setEchoToStderr(bool on);
    // The capture keeps at most this many lines, the newest (a long run must not grow without bound).
    static void setCapacity(size_t lines);
    static size_t getCapacity();
};

}  // namespace eng

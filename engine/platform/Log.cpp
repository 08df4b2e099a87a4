// The log: "P/tag: text" lines to standard error plus a capture.
#include "engine/platform/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace eng {

namespace {
std::mutex& logMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<LogLine>& captured() {
    static auto* v = new std::vector<LogLine>;
    return *v;
}
std::atomic<bool> s_echo{true};

char priorityLetter(int p) {
    switch (p) {
        case LOG_VERBOSE: return 'V';
        case LOG_DEBUG: return 'D';
        case LOG_INFO: return 'I';
        case LOG_WARN: return 'W';
        case LOG_ERROR: return 'E';
        default: return 'D';
    }
}
}  // namespace

void logPrint(int priority, const char* tag, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text;
    if (n > 0) {
        text.resize(size_t(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, ap2);
        text.resize(size_t(n));
    }
    va_end(ap2);
    std::lock_guard<std::mutex> lock(logMutex());
    if (s_echo) std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(priority), tag ? tag : "", text.c_str());
    captured().push_back({priority, tag ? tag : "", std::move(text)});
}

std::vector<LogLine> LogCapture::lines() {
    std::lock_guard<std::mutex> lock(logMutex());
    return captured();
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(logMutex());
    captured().clear();
}

size_t LogCapture::count(const std::string& fragment, const char* tag) {
    std::lock_guard<std::mutex> lock(logMutex());
    size_t n = 0;
    for (auto& l : captured())
        if ((!tag || l.tag == tag) && l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

bool LogCapture::contains(const std::string& fragment, const char* tag) { return count(fragment, tag) > 0; }

void LogCapture::setEchoToStderr(bool on) { s_echo = on; }

}  // namespace eng

// The log: "P/tag: text" lines to standard error plus a capture.
#include "engine/platform/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace eng {

namespace {
// Formats each message before taking the lock, then, under one mutex, echoes it to standard error
// and appends it to an in-memory list that the capture queries read. The mutex and the list are
// allocated on first use and never deleted, so logging still works while static objects are
// destroyed. A capacity bounds the list; at zero no line is kept.
std::mutex& logMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::vector<LogLine>& captured() {
    static auto* v = new std::vector<LogLine>;
    return *v;
}
std::atomic<bool> s_echo{true};
size_t s_capacity = 100000;  // guarded by logMutex()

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
    // The first pass only measures: "%d" with 42 gives 2. It uses up ap, so the second pass needs
    // the copy in ap2.
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text;
    if (n > 0) {
        // One extra byte for the terminator that vsnprintf writes; the second resize drops it.
        text.resize(size_t(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, ap2);
        text.resize(size_t(n));
    }
    va_end(ap2);
    std::lock_guard<std::mutex> lock(logMutex());
    if (s_echo) std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(priority), tag ? tag : "", text.c_str());
    std::vector<LogLine>& lines = captured();
    if (lines.size() >= s_capacity && s_capacity > 0) {
        // Drop the oldest half at once, so a full capture costs a copy only now and then.
        size_t keep = s_capacity / 2;
        // With a capacity of 5 and 5 lines held, keep is 2: the oldest three go.
        lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(std::min(keep, lines.size())));
    }
    if (s_capacity > 0) lines.push_back({priority, tag ? tag : "", std::move(text)});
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

// Takes no lock here, because count takes it and the mutex is not recursive.
bool LogCapture::contains(const std::string& fragment, const char* tag) { return count(fragment, tag) > 0; }

void LogCapture::setEchoToStderr(bool on) { s_echo = on; }

void LogCapture::setCapacity(size_t lines) {
    std::lock_guard<std::mutex> lock(logMutex());
    s_capacity = lines;
    std::vector<LogLine>& all = captured();
    // The size test keeps end() - lines from pointing before begin().
    if (all.size() > lines) all.erase(all.begin(), all.end() - std::ptrdiff_t(lines));
}

size_t LogCapture::getCapacity() {
    std::lock_guard<std::mutex> lock(logMutex());
    return s_capacity;
}

}  // namespace eng

// libxml2's error reports kept for the caller instead of printed to standard error.
#pragma once

#include <string>

namespace eng {

// While it lives, every error libxml2 reports on this thread (the parser's, and the encoding and I/O errors it
// raises past the parser context) is collected here, so a bad document is one failure with one log line,
// written by the reader that found it. Nests; the previous handlers come back when it goes.
class XmlErrorScope {
public:
    XmlErrorScope();
    ~XmlErrorScope();
    XmlErrorScope(const XmlErrorScope&) = delete;
    XmlErrorScope& operator=(const XmlErrorScope&) = delete;

    // The first error reported ("" when none), without its line break; with its line when libxml2 gave one.
    const std::string& firstError() const { return _first; }
    int count() const { return _count; }

    // Called by libxml2.
    void add(const char* message, int line);

private:
    std::string _first;
    int _count = 0;
    void* _oldStructured;
    void* _oldStructuredContext;
    void* _oldGeneric;
    void* _oldGenericContext;
};

}  // namespace eng

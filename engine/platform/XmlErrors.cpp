// libxml2's error reports kept for the caller instead of printed to standard error.
#include "engine/platform/XmlErrors.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <cstdio>

namespace eng {

namespace {

// Routes libxml2's structured and generic error callbacks into an XmlErrorScope, which keeps the
// first message and a count. The scope passes itself as the callback context, so both handlers
// cast that context back and call add. Scopes must end in the reverse order of their creation,
// since each puts back the handlers it found.
void structured(void* ctx, xmlErrorPtr e) {
    if (ctx && e) static_cast<XmlErrorScope*>(ctx)->add(e->message, e->line);
}

// Generic reports come in pieces; each piece counts as part of one report.
void generic(void* ctx, const char* format, ...) {
    if (!ctx || !format) return;
    char buf[512];
    va_list ap;
    va_start(ap, format);
    // Bounded by the buffer: a piece longer than 511 characters is cut, not overrun.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    static_cast<XmlErrorScope*>(ctx)->add(buf, 0);
}

}  // namespace

XmlErrorScope::XmlErrorScope()
    : _oldStructured(reinterpret_cast<void*>(xmlStructuredError)),
      _oldStructuredContext(xmlStructuredErrorContext),
      _oldGeneric(reinterpret_cast<void*>(xmlGenericError)),
      _oldGenericContext(xmlGenericErrorContext) {
    // The initialisers above have already saved the old handlers by now; installing first would
    // save this scope's own.
    xmlSetStructuredErrorFunc(this, structured);
    xmlSetGenericErrorFunc(this, generic);
}

XmlErrorScope::~XmlErrorScope() {
    xmlSetStructuredErrorFunc(_oldStructuredContext, reinterpret_cast<xmlStructuredErrorFunc>(_oldStructured));
    xmlSetGenericErrorFunc(_oldGenericContext, reinterpret_cast<xmlGenericErrorFunc>(_oldGeneric));
}

void XmlErrorScope::add(const char* message, int line) {
    ++_count;
    // Later reports raise the count but leave the first text alone.
    if (!_first.empty() || !message) return;
    std::string m = message;
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
    size_t nl;
    while ((nl = m.find('\n')) != std::string::npos) m[nl] = ' ';
    if (m.empty()) return;
    _first = line > 0 ? m + " at line " + std::to_string(line) : m;
}

}  // namespace eng

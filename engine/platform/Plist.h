// XML property lists: reading (libxml2, hostile input refused cleanly) and writing Value trees.
#pragma once

#include <cstddef>
#include <string>

#include "engine/base/Value.h"

namespace eng {
namespace plist {

// Deepest nesting of dicts and arrays read or written; deeper documents are refused.
constexpr int kMaxDepth = 128;

// Parses an XML plist into out (a map, a vector or a scalar, as the root holds). False, with the
// reason in error, on malformed XML, a structure that is not a plist, or nesting beyond kMaxDepth.
// Thread-safe; no network access and no entity expansion.
bool parse(const char* bytes, size_t size, Value* out, std::string* error = nullptr);

// Writes value as a whole plist document, dict keys sorted. Bytes that are not valid UTF-8 or not
// allowed in XML are written as U+FFFD and counted in replaced. None values in a dict are left out,
// in an array written as empty strings; an int-key map becomes a dict with decimal keys. False
// (out untouched) when the tree is nested beyond kMaxDepth.
bool serialize(const Value& value, std::string* out, size_t* replaced = nullptr);

}  // namespace plist
}  // namespace eng

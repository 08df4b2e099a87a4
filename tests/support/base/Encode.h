// Test support for building encoded fixtures: base64 text and zlib or gzip streams.
#pragma once

#include <string>

namespace testsupport {

// Standard base64 with '=' padding, no line breaks.
std::string base64Encode(const std::string& in);
// in deflated at level 9 in a zlib stream (or a gzip one).
std::string deflated(const std::string& in, bool gzip = false);

}  // namespace testsupport

// Internal: the two file calls the render layer needs (whole-file read through the delegate, full path).
#pragma once

#include <string>
#include <vector>

namespace eng {
namespace render_detail {

// The whole file through FileUtils' data read (empty on failure, after one log line). Any thread.
std::vector<unsigned char> readAsset(const std::string& file);
// The full path ("" when missing, without a log line: callers say what was missing). Any thread.
std::string fullPathFor(const std::string& file);

}  // namespace render_detail
}  // namespace eng

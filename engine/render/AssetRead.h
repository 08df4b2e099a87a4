// Internal: the two file calls the render layer needs (whole-file read through the delegate, full path).
#pragma once

#include <string>
#include <vector>

namespace eng {
namespace render_detail {

// The whole file through FileUtils' data read (empty on failure). Any thread.
std::vector<unsigned char> readAsset(const std::string& file);
// FileUtils::fullPathForFilename ("" when missing). Any thread.
std::string fullPathFor(const std::string& file);

}  // namespace render_detail
}  // namespace eng

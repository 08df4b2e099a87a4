// Internal: file access for images and the texture cache, through the engine's file utilities.
#include "engine/render/AssetRead.h"

#include "engine/platform/FileUtils.h"

namespace eng {
namespace render_detail {

std::vector<unsigned char> readAsset(const std::string& file) {
    Data data = FileUtils::getInstance()->getAssetData(file, "Image");
    if (data.isNull()) return {};
    const unsigned char* b = data.getBytes();
    return std::vector<unsigned char>(b, b + data.getSize());
}

std::string fullPathFor(const std::string& file) {
    if (file.empty()) return "";
    return FileUtils::getInstance()->findFullPath(file);
}

}  // namespace render_detail
}  // namespace eng

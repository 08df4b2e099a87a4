// Feeds arbitrary bytes to the PNG and JPEG decoders: a picture of the size it says, or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/platform/Log.h"
#include "engine/render/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool quiet = (eng::LogCapture::setEchoToStderr(false), true);
    (void)quiet;
    for (bool premultiply : {false, true}) {
        eng::Image image;
        if (image.initWithImageData(bytes, size, premultiply) &&
            image.getDataLen() != size_t(image.getWidth()) * size_t(image.getHeight()) * 4)
            std::abort();
    }
    eng::LogCapture::clear();
    return 0;
}

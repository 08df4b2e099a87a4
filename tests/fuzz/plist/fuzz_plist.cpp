// Feeds arbitrary bytes to the plist reader; whatever it accepts must write back and read again stably.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/Value.h"
#include "engine/platform/Log.h"
#include "engine/platform/Plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool quiet = [] {
        eng::LogCapture::setEchoToStderr(false);
        return true;
    }();
    (void)quiet;
    eng::Value value;
    std::string error;
    if (!eng::plist::parse(reinterpret_cast<const char*>(bytes), size, &value, &error)) {
        // A refusal always says why.
        if (error.empty()) std::abort();
        eng::LogCapture::clear();
        return 0;
    }
    // Anything read is within the depth the writer accepts, and the writer's output is a plist the
    // reader takes back; after one pass through the writer the text is a fixed point.
    std::string first, second;
    if (!eng::plist::serialize(value, &first)) std::abort();
    eng::Value again;
    if (!eng::plist::parse(first.data(), first.size(), &again, &error)) std::abort();
    if (!eng::plist::serialize(again, &second)) std::abort();
    if (first != second) std::abort();
    eng::LogCapture::clear();
    return 0;
}

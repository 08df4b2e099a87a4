// Feeds arbitrary text to the saved-arrangement reader: every pair it gives is safe to load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "activities/base/PBase.h"

// Reads the input as a flat list that alternates key and value, and aborts, which the fuzzer
// records as a crash, on a pair that breaks the rules.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string text(reinterpret_cast<const char*>(bytes), size);
    // Starts negative, so a parser that leaves the count unset fails the next check.
    int refused = -1;
    std::vector<std::string> pairs = PBase::parseSceneData(text, &refused);
    if (pairs.size() % 2 != 0 || refused < 0) std::abort();
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const std::string& k = pairs[i];
        const std::string& v = pairs[i + 1];
        if (k.empty() || k.find_first_of(":#") != std::string::npos) std::abort();
        if (v.find_first_of(":#") != std::string::npos || v.find("..") != std::string::npos) std::abort();
        if (!v.empty() && (v[0] == '/' || v[0] == '\\')) std::abort();
    }
    return 0;
}

// Encoders for test fixtures: base64 and zlib or gzip streams.
#include "tests/support/base/Encode.h"

#include <zlib.h>

namespace testsupport {

std::string base64Encode(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (unsigned char c : in) {
        v = (v << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += t[(v >> bits) & 63];
        }
    }
    if (bits) out += t[(v << (6 - bits)) & 63];
    while (out.size() % 4) out += '=';
    return out;
}

std::string deflated(const std::string& in, bool gzip) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
    // The bound plus room for the gzip header and trailer, so one Z_FINISH call always completes.
    std::string out(deflateBound(&z, uLong(in.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace testsupport

// One way of opening MPEG audio bytes with libmpg123, shared by the length reader and the decoder, so both
// count the same samples (gapless trimming included).
#pragma once

#include <cstddef>

typedef struct mpg123_handle_struct mpg123_handle;

namespace eng {

// The bytes a handle reads; must outlive the handle.
struct MpegBytes {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

// An open handle reading from `source` with signed 16-bit output at the file's own rate, or null (then
// *problem says why). Free it with closeMpeg.
mpg123_handle* openMpeg(MpegBytes* source, const char** problem);
void closeMpeg(mpg123_handle* mh);

}  // namespace eng

// Image decoding (libpng, libjpeg) into RGBA8888 and encoding back to PNG or JPEG files.
#include "engine/render/Image.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// libjpeg's header needs FILE and size_t first.
#include <jpeglib.h>

#include "engine/platform/Log.h"
#include "engine/render/AssetRead.h"
#include "engine/render/GLStateCache.h"

namespace eng {

namespace {

// Turns PNG or JPEG bytes into a malloc'd block of 4-byte pixels, and writes such a block back to
// disk. The file and memory init calls go through decode, which picks a codec by signature and
// leaves the reason for a failure in a thread-local string for the init call to log. Both
// libraries leave on error by longjmp, so the codec functions hold raw pointers and free them at
// their setjmp point. Saving repacks the pixels with encodeRows, then runs one of two writers on a
// temporary file.
std::atomic<bool> s_premultiplyOnDecode{true};
// Why the last decode on this thread failed; the caller logs it once.
thread_local std::string t_decodeError;

// Decoded pictures are refused beyond these before their pixels are allocated: 8192 a side, 16 million
// pixels (64 MB) in all; no texture of the game comes near, and a hostile header cannot ask for a gigabyte.
const unsigned kMaxDecodedSide = 8192;
const size_t kMaxDecodedPixels = size_t(4096) * 4096;

bool decodedSizeAllowed(size_t w, size_t h) {
    // The sides are checked before the product, so w * h stays at or below 8192 * 8192 and cannot
    // overflow. 8192 x 2048 is exactly the 16777216 pixels allowed; 8192 x 2049 is refused, and so
    // is a zero side.
    if (w > 0 && h > 0 && w <= kMaxDecodedSide && h <= kMaxDecodedSide && w * h <= kMaxDecodedPixels) return true;
    t_decodeError = std::to_string(w) + " x " + std::to_string(h) + " pixels is beyond the decoder's limit (" +
                    std::to_string(kMaxDecodedSide) + " a side, " + std::to_string(kMaxDecodedPixels) + " in all)";
    return false;
}
// Makes temporary names differ between saves in this process, including saves to one path from
// several threads.
std::atomic<unsigned> s_tempCounter{0};

bool isPng(const unsigned char* d, size_t n) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return n >= 8 && std::memcmp(d, sig, 8) == 0;
}
bool isJpeg(const unsigned char* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// Scales colour by alpha in place, four bytes a pixel. Adding 127 rounds to nearest: 200 at alpha
// 128 gives (25600 + 127) / 255 = 100. Alpha 255 would change nothing and is skipped; alpha 0
// gives black. Running it twice would darken the picture, hence the _premultiplied flag.
void premultiplyPixels(unsigned char* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4) {
        unsigned a = p[3];
        if (a == 255) continue;
        p[0] = (unsigned char)((p[0] * a + 127) / 255);
        p[1] = (unsigned char)((p[1] * a + 127) / 255);
        p[2] = (unsigned char)((p[2] * a + 127) / 255);
    }
}

std::string lowerExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/c" has no extension, while
    // "out/Pic.PNG" gives ".png", dot included.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    for (auto& c : ext) c = (char)std::tolower((unsigned char)c);
    return ext;
}

// ---- PNG ----
struct PngSource {
    const unsigned char* data;
    size_t len;
    size_t pos;
};

void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // pos never passes len, so the subtraction cannot wrap. png_error does not return, so the copy
    // is reached only with n bytes left.
    if (src->len - src->pos < n) png_error(png, "truncated data");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

// libpng requires that its error handler not return. The jump lands at the setjmp of the decodePng
// or writePng call that is running, which does the cleanup.
void pngError(png_structp png, png_const_charp msg) {
    t_decodeError = std::string("PNG: ") + msg;
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// ---- JPEG ----
struct JpegError {
    // Must stay the first member: jpegErrorExit gets a pointer to mgr and casts it to the whole
    // JpegError to reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
    char msg[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, msg);
    t_decodeError = std::string("JPEG: ") + msg;
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Warnings (premature end of data, corrupt segments) count as failures: a truncated file must not decode.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped.
    if (level < 0) jpegErrorExit(cinfo);
}

}  // namespace

Image::Image() = default;

Image::~Image() { reset(); }

Image* Image::create() {
    auto* img = new Image();
    img->autorelease();
    return img;
}

// Back to the null image. The pixels are released with free, so whatever is stored in _data must
// come from malloc.
void Image::reset() {
    std::free(_data);
    _data = nullptr;
    _dataLen = 0;
    _width = _height = 0;
    _hasAlpha = false;
    _premultiplied = false;
}

void Image::setPremultiplyOnDecode(bool on) { s_premultiplyOnDecode.store(on); }
bool Image::getPremultiplyOnDecode() { return s_premultiplyOnDecode.load(); }

bool Image::initWithImageFile(const std::string& file) {
    // Off the GL thread the process-wide switch is not consulted, so changing it does not affect
    // decodes running there.
    bool premultiply = (gl::hasGLThread() && !gl::isGLThread()) ? true : getPremultiplyOnDecode();
    return initWithImageFile(file, premultiply);
}

bool Image::initWithImageFile(const std::string& file, bool premultiply) {
    // Done before the read, so a missing file leaves a null image and not the previous picture.
    reset();
    std::vector<unsigned char> bytes = render_detail::readAsset(file);
    if (bytes.empty()) return false;  // logged by the read
    if (!decode(bytes.data(), bytes.size(), premultiply)) {
        ENG_LOG("Image: cannot decode \"%s\": %s", file.c_str(), t_decodeError.c_str());
        return false;
    }
    return true;
}

bool Image::initWithImageData(const unsigned char* data, size_t len) {
    bool premultiply = (gl::hasGLThread() && !gl::isGLThread()) ? true : getPremultiplyOnDecode();
    return initWithImageData(data, len, premultiply);
}

bool Image::initWithImageData(const unsigned char* data, size_t len, bool premultiply) {
    if (!decode(data, len, premultiply)) {
        ENG_LOG("Image: cannot decode: %s", t_decodeError.c_str());
        return false;
    }
    return true;
}

bool Image::decode(const unsigned char* data, size_t len, bool premultiply) {
    // Frees the old pixels before data is looked at, so data must not point into this image's own
    // buffer.
    reset();
    t_decodeError.clear();
    if (!data || len == 0) {
        t_decodeError = "no data";
        return false;
    }
    bool ok;
    if (isPng(data, len)) {
        ok = decodePng(data, len, premultiply);
    } else if (isJpeg(data, len)) {
        ok = decodeJpeg(data, len);
    } else {
        t_decodeError = "neither PNG nor JPEG";
        return false;
    }
    if (!ok) {
        reset();
        // The codecs return false without a reason when a create call or the JPEG buffers get no
        // memory; this fills it in.
        if (t_decodeError.empty()) t_decodeError = "out of memory";
    }
    return ok;
}

bool Image::decodePng(const unsigned char* data, size_t len, bool premultiply) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource src{data, len, 0};
    // Raw pointers only between setjmp and the jump: no destructors are skipped.
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    // Errors raised by libpng from here on come back to this branch. Null pointers are fine for
    // free, so it serves a failure before, between or after the allocations.
    if (setjmp(png_jmpbuf(png))) {
        std::free(pixels);
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, pngRead);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    // Taken from the file's format, not its pixels: an RGBA file that is opaque throughout still
    // counts as having alpha. It is read before the transforms below change the layout.
    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (!decodedSizeAllowed(w, h)) {
        // A local string would have its destructor skipped by the jump, so the text is copied into
        // thread-local storage. Going through png_error also adds the "PNG: " prefix and shares
        // the cleanup.
        static thread_local std::string why;  // outlives the jump
        why = t_decodeError;
        png_error(png, why.c_str());
    }

    // These transforms bring every colour type to 8-bit RGBA: palette and grey become RGB, a tRNS
    // chunk becomes an alpha channel, 16 bits drop to 8, and the filler adds 255 where there is no
    // alpha. They must all be requested before png_read_update_info, which fixes the output
    // layout.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The buffer and row pointers below assume w * 4 bytes a row; a wider row would write past
    // them.
    if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row layout");

    size_t bytes = size_t(w) * h * 4;
    pixels = static_cast<unsigned char*>(std::malloc(bytes));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!pixels || !rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + size_t(y) * w * 4;
    // Fills all rows, running the repeated passes of an interlaced file itself, which is why the
    // whole row table is needed.
    png_read_image(png, rows);
    // Reads on to the end chunk, so a file cut after its pixel data fails as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // rows and pixels are kept until no libpng call that can jump remains, since the error branch
    // frees them too.
    std::free(rows);

    // Ownership passes to the image here; reset frees it.
    _data = pixels;
    _dataLen = bytes;
    _width = int(w);
    _height = int(h);
    _hasAlpha = alpha;
    _premultiplied = false;
    if (alpha && premultiply) {
        premultiplyPixels(_data, size_t(w) * h);
        _premultiplied = true;
    }
    return true;
}

bool Image::decodeJpeg(const unsigned char* data, size_t len) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    // Replaces the default handler, which would count warnings and carry on with a damaged
    // picture.
    err.mgr.emit_message = jpegEmitMessage;
    unsigned char* volatile pixels = nullptr;
    unsigned char* volatile row = nullptr;
    if (setjmp(err.jump)) {
        std::free(pixels);
        std::free(row);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), (unsigned long)len);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    // Checked from the header, before jpeg_start_decompress sets up its working buffers. This path
    // returns without a jump, so it adds the "JPEG: " prefix and destroys cinfo itself.
    if (!decodedSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        t_decodeError = "JPEG: " + t_decodeError;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    unsigned w = cinfo.output_width, h = cinfo.output_height;
    if (w == 0 || h == 0 || cinfo.output_components != 3) {
        t_decodeError = "JPEG: unsupported layout";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    size_t bytes = size_t(w) * h * 4;
    pixels = static_cast<unsigned char*>(std::malloc(bytes));
    row = static_cast<unsigned char*>(std::malloc(size_t(w) * 3));
    // No reason is set here; decode reports it as out of memory.
    if (!pixels || !row) {
        std::free(pixels);
        std::free(row);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < h) {
        // Read before the call below, which advances output_scanline.
        unsigned y = cinfo.output_scanline;
        JSAMPROW rp = row;
        jpeg_read_scanlines(&cinfo, &rp, 1);
        unsigned char* out = pixels + size_t(y) * w * 4;
        // Widens 3-byte pixels to 4 with opaque alpha: pixel 2 is read from row bytes 6 to 8 and
        // written to bytes 8 to 11.
        for (unsigned x = 0; x < w; ++x) {
            out[x * 4 + 0] = row[x * 3 + 0];
            out[x * 4 + 1] = row[x * 3 + 1];
            out[x * 4 + 2] = row[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    // Can still raise a warning and jump, so row is freed after it; freeing earlier would free it
    // twice.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    _data = pixels;
    _dataLen = bytes;
    _width = int(w);
    _height = int(h);
    _hasAlpha = false;
    _premultiplied = false;
    return true;
}

bool Image::initWithRawData(const unsigned char* data, size_t len, int width, int height, int bitsPerComponent,
                            bool premultiplied) {
    reset();
    // With sides of at most 16384 the size below is at most 1 GiB, which fits size_t even at 32
    // bits.
    if (!data || width <= 0 || height <= 0 || bitsPerComponent != 8 || width > 16384 || height > 16384) {
        ENG_LOG("Image: invalid raw data (%dx%d, %d bits)", width, height, bitsPerComponent);
        return false;
    }
    size_t need = size_t(width) * size_t(height) * 4;
    // A 2 x 2 image needs 16 bytes; anything after those is ignored.
    if (len < need) {
        ENG_LOG("Image: raw data of %zu bytes is short of %zu", len, need);
        return false;
    }
    _data = static_cast<unsigned char*>(std::malloc(need));
    if (!_data) return false;
    std::memcpy(_data, data, need);
    _dataLen = need;
    _width = width;
    _height = height;
    // Assumed, not checked: raw pixels count as having alpha even when all are 255. Whether they
    // are premultiplied is the caller's word, and saveToFile relies on it.
    _hasAlpha = true;
    _premultiplied = premultiplied;
    return true;
}

void Image::flipRows(unsigned char* data, int width, int height, int bytesPerPixel) {
    if (!data || width <= 0 || height <= 1) return;
    size_t stride = size_t(width) * bytesPerPixel;
    std::vector<unsigned char> tmp(stride);
    // Swaps row pairs from the outside in: with 5 rows, 0 and 4, then 1 and 3, and the middle one
    // stays.
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* a = data + size_t(y) * stride;
        unsigned char* b = data + size_t(height - 1 - y) * stride;
        std::memcpy(tmp.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, tmp.data(), stride);
    }
}

void Image::flipVertical() { flipRows(_data, _width, _height, 4); }

namespace {

// Rows to write: RGB or RGBA, straight alpha.
std::vector<unsigned char> encodeRows(const unsigned char* src, int w, int h, bool keepAlpha, bool unpremultiply) {
    int comps = keepAlpha ? 4 : 3;
    std::vector<unsigned char> out(size_t(w) * h * comps);
    size_t n = size_t(w) * h;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = src + i * 4;
        unsigned char* o = out.data() + i * comps;
        unsigned a = p[3];
        for (int c = 0; c < 3; ++c) {
            unsigned v = p[c];
            // Undoes premultiplication with rounding: 100 at alpha 128 gives (25500 + 64) / 128 =
            // 199. The cap covers colour above its alpha, which would pass 255, and alpha 0 gives
            // 0 instead of dividing by zero. When alpha is dropped, colours are copied as stored.
            if (keepAlpha && unpremultiply && a != 255) v = a ? std::min(255u, (v * 255 + a / 2) / a) : 0;
            o[c] = (unsigned char)v;
        }
        if (keepAlpha) o[3] = (unsigned char)a;
    }
    return out;
}

// rowsData must be tightly packed, with 4 bytes a pixel when alpha is set and 3 otherwise, as
// encodeRows makes it. The caller keeps ownership of fp, also on failure.
bool writePng(FILE* fp, const unsigned char* rowsData, int w, int h, bool alpha) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t stride = size_t(w) * (alpha ? 4 : 3);
    for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rowsData + size_t(y) * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writeJpeg(FILE* fp, const unsigned char* rgb, int w, int h) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, fp);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    size_t stride = size_t(w) * 3;
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rp = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool Image::saveToFile(const std::string& path, bool toRGB) const {
    if (!_data || _width <= 0 || _height <= 0) {
        ENG_LOG("Image: nothing to save to \"%s\"", path.c_str());
        return false;
    }
    std::string ext = lowerExtension(path);
    bool png = ext == ".png";
    bool jpeg = ext == ".jpg" || ext == ".jpeg";
    if (!png && !jpeg) {
        ENG_LOG("Image: unsupported extension for \"%s\"", path.c_str());
        return false;
    }
    // JPEG always gets 3-byte rows, which writeJpeg requires.
    bool keepAlpha = png && !toRGB;
    std::vector<unsigned char> rows = encodeRows(_data, _width, _height, keepAlpha, _premultiplied);

    // Placed beside the target so that the rename stays within one file system and replaces the
    // old file in one step. The process id and counter keep concurrent saves apart, as in
    // "a.png.tmp812_0".
    std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(s_tempCounter++);
    FILE* fp = std::fopen(tmp.c_str(), "wb");
    if (!fp) {
        ENG_LOG("Image: cannot write \"%s\"", path.c_str());
        return false;
    }
    bool ok = png ? writePng(fp, rows.data(), _width, _height, keepAlpha) : writeJpeg(fp, rows.data(), _width, _height);
    // Flushed and synced before the rename, so the final name is not given to data still waiting
    // in buffers. A full disk may show up as late as here, hence the check at each step.
    if (std::fflush(fp) != 0) ok = false;
    if (ok && ::fsync(::fileno(fp)) != 0) ok = false;
    // Runs whatever happened before, so the handle is not leaked.
    if (std::fclose(fp) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        // The target has not been touched at this point, so an earlier file at that path survives
        // a failed save.
        std::remove(tmp.c_str());
        ENG_LOG("Image: saving \"%s\" failed", path.c_str());
    }
    return ok;
}

}  // namespace eng

// GL textures from images or raw pixels, in the formats the engine uploads.
#include "engine/render/Texture2D.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"

namespace eng {

namespace {

// Keeps one GL texture per object and fills its storage from images or raw pixels. Both init calls
// check the thread and arguments, settle the format (AUTO becomes RGBA8888) and end in upload,
// which creates the GL name and records size, format and byte count; images meant for another
// format pass through convertFromRGBA first. Image updates write into the existing storage when
// size and format fit, and otherwise upload again. The format table is the shared source of GL
// enums and bits per pixel, so a new format needs a row there, a conversion case and a name.
struct FormatInfo {
    GLenum internal;
    GLenum format;
    GLenum type;
    int bpp;
};

// Returns false and leaves out untouched for AUTO and NONE, so callers must settle AUTO first.
// Internal and client format are equal in each row because GLES2 requires it.
bool formatInfo(Texture2D::PixelFormat f, FormatInfo& out) {
    using PF = Texture2D::PixelFormat;
    switch (f) {
        case PF::RGBA8888: out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32}; return true;
        case PF::RGB888: out = {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24}; return true;
        case PF::RGB565: out = {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16}; return true;
        case PF::RGBA4444: out = {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16}; return true;
        case PF::A8: out = {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8}; return true;
        case PF::I8: out = {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8}; return true;
        case PF::AI88: out = {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16}; return true;
        default: return false;
    }
}

// RGBA8888 pixels converted to another format's layout.
std::vector<unsigned char> convertFromRGBA(const unsigned char* src, size_t pixels, Texture2D::PixelFormat f) {
    using PF = Texture2D::PixelFormat;
    // Stays empty for a format without a case below. RGBA8888 is one of these: initWithImage
    // uploads it straight from the image without a copy.
    std::vector<unsigned char> out;
    switch (f) {
        case PF::RGB888:
            out.resize(pixels * 3);
            for (size_t i = 0; i < pixels; ++i) std::memcpy(&out[i * 3], src + i * 4, 3);
            break;
        case PF::A8:
            out.resize(pixels);
            for (size_t i = 0; i < pixels; ++i) out[i] = src[i * 4 + 3];
            break;
        // Luminance is the red channel alone, here and in AI88, not a weighted sum: a grey source
        // keeps its value, while pure green becomes 0.
        case PF::I8:
            out.resize(pixels);
            for (size_t i = 0; i < pixels; ++i) out[i] = src[i * 4];
            break;
        case PF::AI88:
            out.resize(pixels * 2);
            for (size_t i = 0; i < pixels; ++i) {
                out[i * 2] = src[i * 4];
                out[i * 2 + 1] = src[i * 4 + 3];
            }
            break;
        case PF::RGB565:
            out.resize(pixels * 2);
            for (size_t i = 0; i < pixels; ++i) {
                const unsigned char* p = src + i * 4;
                // Low bits are cut off, not rounded: (255, 128, 0) gives 31, 32 and 0, packed as
                // 0xFC00. The memcpy keeps native byte order, which GL expects of packed 16-bit
                // types.
                uint16_t v = uint16_t(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
                std::memcpy(&out[i * 2], &v, 2);
            }
            break;
        case PF::RGBA4444:
            out.resize(pixels * 2);
            for (size_t i = 0; i < pixels; ++i) {
                const unsigned char* p = src + i * 4;
                // The top four bits of each channel, red highest: (255, 128, 0, 255) packs to
                // 0xF80F.
                uint16_t v = uint16_t(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) | ((p[2] >> 4) << 4) | (p[3] >> 4));
                std::memcpy(&out[i * 2], &v, 2);
            }
            break;
        default: break;
    }
    return out;
}

bool onGLThread(const char* what) {
    if (gl::isGLThread()) return true;
    ENG_LOG("Texture2D: %s refused off the GL thread", what);
    return false;
}

}  // namespace

namespace {
// Atomic because a texture's last release may come from another thread, a case releaseName allows
// for.
std::atomic<size_t> s_liveTextures{0};
std::atomic<size_t> s_liveBytes{0};
}  // namespace

Texture2D::Texture2D() {
    ++s_liveTextures;
}

// _bytes is 0 if nothing was uploaded or the last upload failed, so the live total loses exactly
// what this texture had added.
Texture2D::~Texture2D() {
    releaseName();
    s_liveBytes -= _bytes;
    --s_liveTextures;
}

size_t Texture2D::getLiveCount() {
    return s_liveTextures;
}
size_t Texture2D::getLiveBytes() {
    return s_liveBytes;
}

Texture2D* Texture2D::create() {
    auto* t = new Texture2D();
    t->autorelease();
    return t;
}

// Deleting a GL name needs the GL thread's context, so elsewhere the name is given up and logged.
// Zeroing _name makes a second call do nothing.
void Texture2D::releaseName() {
    if (_name == 0) return;
    if (gl::isGLThread()) {
        gl::deleteTexture(_name);
    } else {
        ENG_LOG("Texture2D: texture %u released off the GL thread; its GL name is leaked", _name);
    }
    _name = 0;
}

const char* Texture2D::formatName(PixelFormat f) {
    switch (f) {
        case PixelFormat::RGBA8888: return "RGBA8888";
        case PixelFormat::RGB888: return "RGB888";
        case PixelFormat::RGB565: return "RGB565";
        case PixelFormat::RGBA4444: return "RGBA4444";
        case PixelFormat::A8: return "A8";
        case PixelFormat::I8: return "I8";
        case PixelFormat::AI88: return "AI88";
        case PixelFormat::AUTO: return "AUTO";
        default: return "NONE";
    }
}

// 0 means the format has no storage layout; both init calls use that as their test for an
// unsupported format.
int Texture2D::bitsPerPixel(PixelFormat f) {
    FormatInfo fi;
    return formatInfo(f, fi) ? fi.bpp : 0;
}

bool Texture2D::upload(const void* data, PixelFormat format, int w, int h) {
    FormatInfo fi;
    if (!formatInfo(format, fi)) return false;
    // Clears older errors, since the glGetError below decides whether this upload succeeded.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // A repeated upload reuses the name, so a name obtained through getName stays valid across a
    // change of size.
    if (_name == 0) glGenTextures(1, &_name);
    gl::bindTexture2D(_name);
    // Rows are tightly packed. With GL's default alignment of 4, an RGB888 row 5 pixels wide would
    // be read as 16 bytes instead of 15, skewing the picture and running past the buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(fi.internal), w, h, 0, fi.format, fi.type, data);
    // GL's default minification filter expects mipmaps, and without them the texture would be
    // incomplete and sample black. Clamping is also what GLES2 requires for sizes that are not
    // powers of two. Each upload sets these again, replacing values given through
    // setTexParameters.
    GLenum filter = _antiAlias ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLenum err = glGetError();
    // A failed upload returns the object to its empty state, even if it held a good texture
    // before, so size, format and live bytes never describe missing storage.
    if (err != GL_NO_ERROR) {
        ENG_LOG("Texture2D: glTexImage2D %dx%d %s failed (0x%x)", w, h, formatName(format), err);
        releaseName();
        _pixelsWide = _pixelsHigh = 0;
        _format = PixelFormat::NONE;
        s_liveBytes -= _bytes;
        _bytes = 0;
        return false;
    }
    // For example, 64 x 32 in RGB565 is 2048 pixels * 16 bits / 8 = 4096 bytes.
    const size_t bytes = size_t(w) * size_t(h) * size_t(fi.bpp) / 8;
    s_liveBytes += bytes;
    s_liveBytes -= _bytes;
    _bytes = bytes;
    _pixelsWide = w;
    _pixelsHigh = h;
    _format = format;
    return true;
}

bool Texture2D::initWithData(const void* data, size_t len, PixelFormat format, int w, int h) {
    if (!onGLThread("initWithData")) return false;
    if (format == PixelFormat::AUTO) format = PixelFormat::RGBA8888;
    int bpp = bitsPerPixel(format);
    if (w <= 0 || h <= 0 || bpp == 0) {
        ENG_LOG("Texture2D: invalid texture %dx%d %s", w, h, formatName(format));
        return false;
    }
    size_t need = size_t(w) * size_t(h) * size_t(bpp) / 8;
    // Null data skips the length check: glTexImage2D then reserves storage with undefined
    // contents, to be filled through updateWithData.
    if (data && len < need) {
        ENG_LOG("Texture2D: %zu bytes are short of %zu for %dx%d %s", len, need, w, h, formatName(format));
        return false;
    }
    // Raw pixels do not say whether their alpha is premultiplied; a caller who knows must call
    // setPremultipliedAlpha after this.
    _premultiplied = false;
    return upload(data, format, w, h);
}

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
    if (!onGLThread("initWithImage")) return false;
    if (!image || image->isNull()) {
        ENG_LOG("Texture2D: initWithImage without an image");
        return false;
    }
    if (format == PixelFormat::AUTO) format = PixelFormat::RGBA8888;
    int w = image->getWidth(), h = image->getHeight();
    bool ok;
    if (format == PixelFormat::RGBA8888) {
        ok = upload(image->getData(), format, w, h);
    } else {
        if (bitsPerPixel(format) == 0) {
            ENG_LOG("Texture2D: unsupported format %s", formatName(format));
            return false;
        }
        std::vector<unsigned char> conv = convertFromRGBA(image->getData(), size_t(w) * h, format);
        ok = upload(conv.data(), format, w, h);
    }
    if (ok) _premultiplied = image->hasPremultipliedAlpha();
    return ok;
}

bool Texture2D::updateWithData(const void* data, int x, int y, int w, int h) {
    if (!onGLThread("updateWithData")) return false;
    FormatInfo fi;
    // Unlike initWithData, null data is refused. No length is passed, so data must hold w * h
    // tightly packed pixels in the texture's current format.
    if (_name == 0 || !data || !formatInfo(_format, fi) || w <= 0 || h <= 0 || x < 0 || y < 0 ||
        x + w > _pixelsWide || y + h > _pixelsHigh) {
        ENG_LOG("Texture2D: updateWithData %d,%d %dx%d outside %dx%d", x, y, w, h, _pixelsWide, _pixelsHigh);
        return false;
    }
    gl::bindTexture2D(_name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, fi.format, fi.type, data);
    return glGetError() == GL_NO_ERROR;
}

bool Texture2D::updateWithImage(Image* image) {
    if (!onGLThread("updateWithImage")) return false;
    if (!image || image->isNull()) return false;
    // Only RGBA8888 of equal size can take the image's pixels as they are. Other formats go
    // through initWithImage to be converted again, keeping the format the texture already had.
    if (_name == 0 || image->getWidth() != _pixelsWide || image->getHeight() != _pixelsHigh ||
        _format != PixelFormat::RGBA8888) {
        PixelFormat f = _format == PixelFormat::NONE ? PixelFormat::RGBA8888 : _format;
        return initWithImage(image, f);
    }
    _premultiplied = image->hasPremultipliedAlpha();
    return updateWithData(image->getData(), 0, 0, _pixelsWide, _pixelsHigh);
}

void Texture2D::setTexParameters(GLenum minFilter, GLenum magFilter, GLenum wrapS, GLenum wrapT) {
    if (_name == 0 || !onGLThread("setTexParameters")) return;
    gl::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrapT));
}

// The choice is stored before the GL call, so on a texture with no name yet it still takes effect
// at the first upload.
void Texture2D::setAntiAliasTexParameters() {
    _antiAlias = true;
    setTexParameters(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

void Texture2D::setAliasTexParameters() {
    _antiAlias = false;
    setTexParameters(GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

}  // namespace eng

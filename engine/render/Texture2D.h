// A GL texture made from an image or raw pixels; made, changed and deleted on the GL thread only.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Image;

class Texture2D : public Ref {
public:
    enum class PixelFormat { AUTO, RGBA8888, RGB888, RGB565, RGBA4444, A8, I8, AI88, NONE };

    Texture2D();
    ~Texture2D() override;
    static Texture2D* create();  // autoreleased, empty

    // AUTO keeps RGBA8888. Other formats convert the image's RGBA pixels.
    bool initWithImage(Image* image, PixelFormat format = PixelFormat::AUTO);
    // Pixels already in the format's layout, rows top-down; len must cover w * h at that format.
    bool initWithData(const void* data, size_t len, PixelFormat format, int pixelsWide, int pixelsHigh);
    // Replaces a rectangle (x, y from the top-left row as uploaded), unpack alignment 1, same format.
    bool updateWithData(const void* data, int x, int y, int width, int height);
    // Replaces all pixels from the image; re-creates the storage when the size differs.
    bool updateWithImage(Image* image);

    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    Size getContentSize() const { return Size(float(_pixelsWide), float(_pixelsHigh)); }
    Size getContentSizeInPixels() const { return getContentSize(); }
    GLuint getName() const { return _name; }
    PixelFormat getPixelFormat() const { return _format; }
    const char* getStringForFormat() const { return formatName(_format); }
    bool hasPremultipliedAlpha() const { return _premultiplied; }
    void setPremultipliedAlpha(bool on) { _premultiplied = on; }
    bool hasMipmaps() const { return false; }

    void setAntiAliasTexParameters();  // linear, clamp
    void setAliasTexParameters();      // nearest, clamp
    void setTexParameters(GLenum minFilter, GLenum magFilter, GLenum wrapS, GLenum wrapT);

    static const char* formatName(PixelFormat format);
    static int bitsPerPixel(PixelFormat format);
    // Textures alive in the process and the bytes of their pixel storage (leak checks).
    static size_t getLiveCount();
    static size_t getLiveBytes();

    // Set by the texture cache (its key), for its info listing.
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& path) { _path = path; }

private:
    bool upload(const void* data, PixelFormat format, int w, int h);
    void releaseName();

    GLuint _name = 0;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    PixelFormat _format = PixelFormat::NONE;
    bool _premultiplied = false;
    bool _antiAlias = true;
    std::string _path;
    size_t _bytes = 0;  // of the storage uploaded, counted in the live bytes
};

}  // namespace eng

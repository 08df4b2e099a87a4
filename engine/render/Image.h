// A decoded image: always RGBA8888, rows top-down; PNG and JPEG decoding and encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Ref.h"

namespace eng {

class Image : public Ref {
public:
    Image();
    ~Image() override;
    // Autoreleased empty image (use one of the init calls next). Any thread.
    static Image* create();

    // Reads the file through FileUtils (so enciphered assets arrive deciphered) and decodes it.
    bool initWithImageFile(const std::string& file);
    bool initWithImageFile(const std::string& file, bool premultiply);
    // PNG or JPEG by signature. Premultiplies per setPremultiplyOnDecode on the GL thread (or before any GL
    // thread exists); decodes on other threads always premultiply.
    bool initWithImageData(const unsigned char* data, size_t len);
    // The same with an explicit premultiplication choice (the background loader passes true).
    bool initWithImageData(const unsigned char* data, size_t len, bool premultiply);
    // RGBA8888 pixels, rows top-down, copied. len must be at least w * h * 4; only 8 bits per component.
    bool initWithRawData(const unsigned char* data, size_t len, int width, int height,
                         int bitsPerComponent = 8, bool premultiplied = false);

    unsigned char* getData() { return _data; }
    const unsigned char* getData() const { return _data; }
    size_t getDataLen() const { return _dataLen; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    bool hasAlpha() const { return _hasAlpha; }
    bool hasPremultipliedAlpha() const { return _premultiplied; }
    bool isNull() const { return _data == nullptr; }

    // By extension: ".png" or ".jpg"/".jpeg" (case-insensitive). toRGB drops alpha (PNG; JPEG never has
    // it). Premultiplied pixels are written straight. Written to a temporary file and renamed into place;
    // false (and no file) on failure.
    bool saveToFile(const std::string& path, bool toRGB = false) const;

    // Turns the rows upside down in place.
    void flipVertical();

    // Process-wide switch for GL-thread decodes (default true).
    static void setPremultiplyOnDecode(bool on);
    static bool getPremultiplyOnDecode();

    // Row flip of any tightly packed pixel block.
    static void flipRows(unsigned char* data, int width, int height, int bytesPerPixel);

private:
    bool decode(const unsigned char* data, size_t len, bool premultiply);  // no log line
    bool decodePng(const unsigned char* data, size_t len, bool premultiply);
    bool decodeJpeg(const unsigned char* data, size_t len);
    void reset();

    unsigned char* _data = nullptr;
    size_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    bool _hasAlpha = false;
    bool _premultiplied = false;
};

}  // namespace eng

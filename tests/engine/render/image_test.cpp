// Image decoding and encoding: PNG/JPEG round trips, premultiplication, bad input, atomic saves.
#include <gtest/gtest.h>

#include <zlib.h>

#include <thread>

#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "tests/engine/render/render_test_util.h"
#include "tests/support/gl/GLTestSupport.h"

using eng::Color4B;
using eng::Image;

namespace {

// A 3x2 image whose pixels differ in every channel, with alpha 255, 128 and 0.
Image* patternImage() {
    // The last pixel of the top row is blue with alpha 0. Straight decoding must keep that hidden
    // blue, while premultiplying turns it into 0, so it tells the two apart.
    const unsigned char px[] = {
        255, 0,   0,   255, 0,  255, 0,  128, 0,   0,  255, 0,    // top row
        10,  20,  30,  255, 200, 100, 50, 64, 255, 255, 255, 128, // bottom row
    };
    // The caller gets the image with its reference and has to call release() when done.
    auto* img = new Image();
    EXPECT_TRUE(img->initWithRawData(px, sizeof px, 3, 2));
    return img;
}

// Reads four bytes at (y * width + x) * 4. In the 3-pixel-wide pattern, (1, 1) starts at byte 16,
// which is 200, 100, 50, 64. Nothing is checked, so the image must hold pixels and x and y must
// lie inside it.
Color4B pixelOf(const Image* img, int x, int y) {
    const unsigned char* p = img->getData() + (size_t(y) * img->getWidth() + x) * 4;
    return Color4B(p[0], p[1], p[2], p[3]);
}

// The premultiply switch is static and outlives a test. Its value is saved when the guard is built
// and put back by the destructor, also when an ASSERT leaves the test early.
struct PremultiplyGuard {
    bool saved = Image::getPremultiplyOnDecode();
    ~PremultiplyGuard() { Image::setPremultiplyOnDecode(saved); }
};

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::LogCapture::clear();
        // The echo to stderr is also shared by all tests, so TearDown has to turn it on again.
        eng::LogCapture::setEchoToStderr(false);
    }
    void TearDown() override { eng::LogCapture::setEchoToStderr(true); }
    rtest::TempDir dir;
    PremultiplyGuard guard;
};

TEST_F(ImageTest, PngRoundTripKeepsEveryPixelStraightOrPremultiplied) {
    Image* src = patternImage();
    std::string path = dir.file("p.png");
    ASSERT_TRUE(src->saveToFile(path));
    auto bytes = rtest::readBytes(path);

    // The same PNG bytes are decoded twice, once for each position of the switch, so any
    // difference between the two results comes from the decoder and not from the file.
    Image::setPremultiplyOnDecode(false);
    Image straight;
    ASSERT_TRUE(straight.initWithImageData(bytes.data(), bytes.size()));
    EXPECT_EQ(straight.getWidth(), 3);
    EXPECT_EQ(straight.getHeight(), 2);
    EXPECT_EQ(straight.getDataLen(), 3u * 2 * 4);
    EXPECT_TRUE(straight.hasAlpha());
    EXPECT_FALSE(straight.hasPremultipliedAlpha());
    // All 24 bytes are compared, including the colour under the fully transparent pixel.
    EXPECT_EQ(0, memcmp(straight.getData(), src->getData(), src->getDataLen()));

    Image::setPremultiplyOnDecode(true);
    Image pre;
    ASSERT_TRUE(pre.initWithImageData(bytes.data(), bytes.size()));
    EXPECT_TRUE(pre.hasPremultipliedAlpha());
    EXPECT_EQ(pixelOf(&pre, 0, 0), Color4B(255, 0, 0, 255));  // opaque unchanged
    // Premultiplied green is 255 * 128 / 255 = 128.
    EXPECT_TRUE(rtest::near(pixelOf(&pre, 1, 0), Color4B(0, 128, 0, 128)));
    EXPECT_EQ(pixelOf(&pre, 2, 0), Color4B(0, 0, 0, 0));
    // The pixel 200, 100, 50 with alpha 64 gives 50.2, 25.1 and 12.5 after multiplying by 64 /
    // 255. The comparison allows a small difference because of the rounding.
    EXPECT_TRUE(rtest::near(pixelOf(&pre, 1, 1), Color4B(50, 25, 13, 64)));
    src->release();
}

TEST_F(ImageTest, RgbPngHasNoAlphaAndIsOpaque) {
    Image* src = patternImage();
    std::string path = dir.file("rgb.png");
    // The second argument leaves the alpha channel out of the file, and the image read back
    // reports no alpha.
    ASSERT_TRUE(src->saveToFile(path, true));
    Image img;
    ASSERT_TRUE(img.initWithImageFile(path));
    EXPECT_FALSE(img.hasAlpha());
    EXPECT_FALSE(img.hasPremultipliedAlpha());
    EXPECT_EQ(pixelOf(&img, 0, 1), Color4B(10, 20, 30, 255));
    // This pixel had alpha 0 in the source. With no alpha in the file it comes back fully opaque.
    EXPECT_EQ(pixelOf(&img, 2, 0).a, 255);
    src->release();
}

TEST_F(ImageTest, PremultipliedPixelsAreSavedStraight) {
    const unsigned char px[] = {64, 0, 32, 128};
    Image img;
    // The last argument declares the pixels as already premultiplied, so saving has to divide by
    // alpha: 64 * 255 / 128 = 127.5 and 32 * 255 / 128 = 63.75, which round to the 128 and 64
    // expected below.
    ASSERT_TRUE(img.initWithRawData(px, 4, 1, 1, 8, true));
    std::string path = dir.file("pm.png");
    ASSERT_TRUE(img.saveToFile(path));
    // With the switch on, the decoder would multiply by alpha again and hide whether the file
    // holds straight colours.
    Image::setPremultiplyOnDecode(false);
    Image back;
    ASSERT_TRUE(back.initWithImageFile(path));
    EXPECT_TRUE(rtest::near(pixelOf(&back, 0, 0), Color4B(128, 0, 64, 128))) << rtest::str(pixelOf(&back, 0, 0));
}

TEST_F(ImageTest, JpegRoundTripIsCloseAndOpaque) {
    // Blocks of flat colour survive JPEG within a small tolerance.
    const int w = 16, h = 16;
    std::vector<unsigned char> px(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(y * w + x) * 4];
            // The colour changes at row 8, on the edge of an 8x8 JPEG block. The pixels checked
            // later, (3, 3) and (12, 12), lie some rows away from it, one in each half.
            bool top = y < 8;
            p[0] = top ? 200 : 20;
            p[1] = top ? 40 : 180;
            p[2] = 90;
            p[3] = 100;  // dropped by JPEG
        }
    Image src;
    ASSERT_TRUE(src.initWithRawData(px.data(), px.size(), w, h));
    // The two names cover both spellings of the extension and show that upper case is accepted.
    for (const char* name : {"a.jpg", "b.JPEG"}) {
        std::string path = dir.file(name);
        ASSERT_TRUE(src.saveToFile(path)) << name;
        Image back;
        ASSERT_TRUE(back.initWithImageFile(path)) << name;
        EXPECT_FALSE(back.hasAlpha());
        EXPECT_EQ(back.getWidth(), w);
        EXPECT_TRUE(rtest::near(pixelOf(&back, 3, 3), Color4B(200, 40, 90, 255), 6)) << rtest::str(pixelOf(&back, 3, 3));
        EXPECT_TRUE(rtest::near(pixelOf(&back, 12, 12), Color4B(20, 180, 90, 255), 6))
            << rtest::str(pixelOf(&back, 12, 12));
    }
}

TEST_F(ImageTest, BrokenDataFailsCleanlyWithALogLine) {
    Image* src = patternImage();
    ASSERT_TRUE(src->saveToFile(dir.file("ok.png")));
    ASSERT_TRUE(src->saveToFile(dir.file("ok.jpg")));
    auto png = rtest::readBytes(dir.file("ok.png"));
    auto jpg = rtest::readBytes(dir.file("ok.jpg"));
    src->release();

    // The vector is taken by value, so the full file stays usable for the next case, and the
    // minimum keeps resize from padding a short file with zeros.
    auto cut = [](std::vector<unsigned char> v, size_t n) {
        v.resize(std::min(n, v.size()));
        return v;
    };
    auto corruptPngData = png;
    corruptPngData[png.size() / 2] ^= 0x5A;  // breaks a CRC or the compressed stream
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // The signature is 8 bytes long, so a cut at 20 ends after the width and before the height.
    // Taking 20 bytes off the end removes the 12-byte end chunk and 8 bytes of what precedes it.
    // The last JPEG case lacks only its two-byte end marker and must still be refused, not
    // accepted with a warning.
    const Case cases[] = {
        {"not an image", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"PNG signature only", cut(png, 8)},
        {"PNG cut in the header", cut(png, 20)},
        {"PNG cut in the data", cut(png, png.size() - 20)},
        {"PNG corrupted", corruptPngData},
        {"JPEG marker only", cut(jpg, 3)},
        {"JPEG cut in half", cut(jpg, jpg.size() / 2)},
        {"JPEG without its end", cut(jpg, jpg.size() - 2)},
    };
    for (const auto& c : cases) {
        eng::LogCapture::clear();
        Image img;
        EXPECT_FALSE(img.initWithImageData(c.bytes.data(), c.bytes.size())) << c.name;
        // After a failure the image must be empty, with no partly decoded rows and no width left
        // over from the header.
        EXPECT_TRUE(img.isNull()) << c.name;
        EXPECT_EQ(img.getWidth(), 0) << c.name;
        EXPECT_TRUE(eng::LogCapture::contains("Image", "engine")) << c.name;
    }
    Image img;
    EXPECT_FALSE(img.initWithImageData(nullptr, 0));
    EXPECT_FALSE(img.initWithImageFile(dir.file("missing.png")));
}

// Headers that ask for more pixels than any texture of the game are refused before the pixels are allocated.
TEST_F(ImageTest, HugeImagesAreRefusedBeforeDecoding) {
    Image* src = patternImage();
    ASSERT_TRUE(src->saveToFile(dir.file("ok.png")));
    ASSERT_TRUE(src->saveToFile(dir.file("ok.jpg")));
    src->release();
    const auto png = rtest::readBytes(dir.file("ok.png"));
    const auto jpg = rtest::readBytes(dir.file("ok.jpg"));
    // Writes a 32-bit number with the high byte first, as PNG stores it: 16384, or 0x4000, becomes
    // 00 00 40 00. The vector must already reach 4 bytes past the offset.
    auto put32 = [](std::vector<unsigned char>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + size_t(i)] = (unsigned char)(x >> (24 - 8 * i));
    };
    // IHDR follows the signature: length, type, width, height, ..., then its CRC over type and data.
    auto pngOf = [&](uint32_t w, uint32_t h) {
        std::vector<unsigned char> v = png;
        // The width sits at byte 16, after the 8-byte signature, the 4-byte length and the 4-byte
        // type. The height follows at 20, and the CRC at 29, behind the 13 bytes of header data.
        put32(v, 16, w);
        put32(v, 20, h);
        // The sum covers 17 bytes, the type and the header data. Left at its old value, it would
        // get the file refused for a bad CRC and the size limit would not be tested.
        put32(v, 29, uint32_t(crc32(0, v.data() + 12, 17)));
        return v;
    };
    // The baseline frame header: marker, length, precision, height, width.
    auto jpgOf = [&](uint16_t w, uint16_t h) {
        std::vector<unsigned char> v = jpg;
        // The search starts behind the two-byte start marker, and the bound keeps the eight bytes
        // read and written past i inside the file.
        for (size_t i = 2; i + 8 < v.size(); ++i)
            if (v[i] == 0xFF && v[i + 1] == 0xC0) {
                // The frame header has the height before the width, each as two bytes with the
                // high one first: 5000 is 0x13, 0x88.
                v[i + 5] = (unsigned char)(h >> 8);
                v[i + 6] = (unsigned char)h;
                v[i + 7] = (unsigned char)(w >> 8);
                v[i + 8] = (unsigned char)w;
                break;
            }
        return v;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Sides and area are limited separately. At 8193 x 1 there are few pixels but the width is too
    // large, while at 5000 x 5000 each side is shorter than that and the 25,000,000 pixels are too
    // many.
    const Case cases[] = {
        {"PNG 16384 x 16384", pngOf(16384, 16384)},
        {"PNG too wide", pngOf(8193, 1)},
        {"PNG too many pixels", pngOf(5000, 5000)},
        {"JPEG 16384 x 16384", jpgOf(16384, 16384)},
        {"JPEG too many pixels", jpgOf(5000, 5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::LogCapture::clear();
        Image img;
        EXPECT_FALSE(img.initWithImageData(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(eng::LogCapture::count("", "engine"), 1u);
        // The patched files still carry the data of a 3x2 picture and would fail to decode anyway.
        // Only this message shows that the size was the reason.
        EXPECT_TRUE(eng::LogCapture::contains("beyond the decoder's limit", "engine"));
    }
    // The limits themselves still decode (the header's size is what counts, so a real picture is needed).
    std::vector<unsigned char> big(size_t(4096) * 16 * 4, 200);
    Image* wide = new Image();
    ASSERT_TRUE(wide->initWithRawData(big.data(), big.size(), 4096, 16));
    ASSERT_TRUE(wide->saveToFile(dir.file("wide.png")));
    wide->release();
    const auto widePng = rtest::readBytes(dir.file("wide.png"));
    Image img;
    EXPECT_TRUE(img.initWithImageData(widePng.data(), widePng.size()));
}

TEST_F(ImageTest, FailedDecodeDropsTheEarlierPixels) {
    Image* img = patternImage();
    // The bytes begin like a PNG but stop being one after the fourth, and at 7 bytes they are
    // shorter than the 8-byte signature.
    const unsigned char junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(img->initWithImageData(junk, sizeof junk));
    // The image held 24 bytes of valid pixels before the call. A failed decode must not leave them
    // there, or a caller could take the old picture for the new one.
    EXPECT_TRUE(img->isNull());
    EXPECT_EQ(img->getDataLen(), 0u);
    img->release();
}

TEST_F(ImageTest, SaveFailuresWriteNothing) {
    Image* src = patternImage();
    Image empty;
    struct Case {
        const char* name;
        const Image* img;
        std::string path;
    };
    // The format follows from the file name, so an unknown or absent extension fails even with
    // good pixels. A missing folder is an error too and is not created.
    const Case cases[] = {
        {"unknown extension", src, dir.file("x.bmp")},
        {"no extension", src, dir.file("x")},
        {"empty image", &empty, dir.file("e.png")},
        {"missing folder", src, dir.file("no/such/dir/x.png")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.img->saveToFile(c.path)) << c.name;
        EXPECT_FALSE(rtest::fileExists(c.path)) << c.name;
    }
    // The cases above look only for the final name; counting the files in the folder also catches
    // a temporary file under another name.
    EXPECT_EQ(rtest::filesIn(dir.path()), 0u) << "no temporary file left behind";
    src->release();
}

TEST_F(ImageTest, SaveReplacesAnExistingFileWhole) {
    Image* src = patternImage();
    std::string path = dir.file("r.png");
    // The old content is three bytes that are no image, so a successful decode below proves that
    // they were replaced.
    rtest::writeBytes(path, {'o', 'l', 'd'});
    ASSERT_TRUE(src->saveToFile(path));
    Image back;
    EXPECT_TRUE(back.initWithImageFile(path));
    // One file means that the save took over the existing name and left no temporary beside it.
    EXPECT_EQ(rtest::filesIn(dir.path()), 1u);
    src->release();
}

TEST_F(ImageTest, RawDataValidation) {
    const unsigned char px[16] = {};
    struct Case {
        const char* name;
        size_t len;
        int w, h, bits;
        bool ok;
    };
    // A 2 x 2 image needs 2 * 2 * 4 = 16 bytes, so 15 are refused, while 1 x 2 needs 8 and ignores
    // the rest. The 16-bit case has more than enough bytes, which leaves the depth as the reason
    // for its failure.
    const Case cases[] = {
        {"exact", 16, 2, 2, 8, true},   {"longer buffer", 16, 1, 2, 8, true}, {"short buffer", 15, 2, 2, 8, false},
        {"zero width", 16, 0, 2, 8, false}, {"negative", 16, 2, -2, 8, false}, {"16 bits", 16, 1, 1, 16, false},
    };
    for (const auto& c : cases) {
        Image img;
        EXPECT_EQ(img.initWithRawData(px, c.len, c.w, c.h, c.bits), c.ok) << c.name;
    }
}

TEST_F(ImageTest, FlipVerticalSwapsRows) {
    Image* img = patternImage();
    // Both pixels are copied out first, since the flip changes the buffer they are read from. They
    // come from the same column, so a flip that also mirrored left and right would not show here.
    Color4B top = pixelOf(img, 1, 0), bottom = pixelOf(img, 1, 1);
    img->flipVertical();
    EXPECT_EQ(pixelOf(img, 1, 0), bottom);
    EXPECT_EQ(pixelOf(img, 1, 1), top);
    img->release();
}

// Once a GL thread exists, decodes on other threads premultiply whatever the switch says.
class ImageThreadTest : public testgl::GLTest {};

TEST_F(ImageThreadTest, WorkerDecodesAlwaysPremultiply) {
    // This fixture is not ImageTest, so the test needs its own guard and folder.
    PremultiplyGuard guard;
    rtest::TempDir dir;
    Image* src = patternImage();
    ASSERT_TRUE(src->saveToFile(dir.file("w.png")));
    src->release();
    auto bytes = rtest::readBytes(dir.file("w.png"));

    // The switch stays off for both decodes below. The one on the test's own thread obeys it,
    // which shows that the different result of the worker comes from its thread.
    Image::setPremultiplyOnDecode(false);
    Image onGL;
    ASSERT_TRUE(onGL.initWithImageData(bytes.data(), bytes.size()));
    EXPECT_FALSE(onGL.hasPremultipliedAlpha());

    // The worker's image is destroyed with its thread, so the results are copied out to these
    // variables. They are read only after join, and a failed decode leaves the flag false, which
    // fails the check.
    bool workerPremultiplied = false;
    Color4B workerPixel;
    std::thread([&] {
        Image img;
        if (img.initWithImageData(bytes.data(), bytes.size())) {
            workerPremultiplied = img.hasPremultipliedAlpha();
            workerPixel = pixelOf(&img, 1, 0);
        }
    }).join();
    EXPECT_TRUE(workerPremultiplied);
    EXPECT_TRUE(rtest::near(workerPixel, Color4B(0, 128, 0, 128)));
}

}  // namespace

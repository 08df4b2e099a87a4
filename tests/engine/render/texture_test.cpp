// Textures: upload, formats, sub-rectangle updates and replacement, read back through a framebuffer.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "engine/platform/Log.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Image.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Texture2D.h"
#include "tests/engine/render/render_test_util.h"
#include "tests/support/gl/GLTestSupport.h"

using eng::Color4B;
using eng::Texture2D;
using PF = eng::Texture2D::PixelFormat;

namespace {

// The texture's RGBA pixels in upload order (first uploaded row first), read through a framebuffer.
std::vector<unsigned char> readTexture(const Texture2D* tex) {
    // Four bytes a pixel whatever the texture's own format, as the read below asks for RGBA: 4 x 3
    // pixels take 48 bytes. The cast makes the product size_t from the start.
    std::vector<unsigned char> px(size_t(tex->getPixelsWide()) * tex->getPixelsHigh() * 4);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->getName(), 0);
    // GLES2 can't render to every texture format, so callers must pass a texture that can be a
    // colour attachment, as the RGBA8888 and RGB888 ones here.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, tex->getPixelsWide(), tex->getPixelsHigh(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // Leaves framebuffer 0 bound whatever was bound before, so a caller drawing into another one
    // must bind it again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return px;
}

Color4B at(const std::vector<unsigned char>& px, int w, int x, int y) {
    // w must be the width the pixels were read with, and x and y are not checked. With w 8, pixel
    // (2, 5) starts at byte (5 * 8 + 2) * 4 = 168.
    const unsigned char* p = &px[(size_t(y) * w + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

class TextureTest : public testgl::GLTest {};

TEST_F(TextureTest, ImageUploadsAndReadsBackUnchanged) {
    std::vector<unsigned char> px(4 * 3 * 4);
    // The bytes run 1, 6, 11 up to 47 * 5 + 1 = 236 without wrapping, so all differ and a swapped
    // channel, shifted row or flipped image would show.
    for (size_t i = 0; i < px.size(); ++i) px[i] = (unsigned char)(i * 5 + 1);
    auto* img = new eng::Image();
    ASSERT_TRUE(img->initWithRawData(px.data(), px.size(), 4, 3, 8, true));
    auto* tex = new Texture2D();
    ASSERT_TRUE(tex->initWithImage(img));
    EXPECT_NE(tex->getName(), 0u);
    EXPECT_EQ(tex->getPixelsWide(), 4);
    EXPECT_EQ(tex->getPixelsHigh(), 3);
    EXPECT_EQ(tex->getContentSize(), eng::Size(4, 3));
    EXPECT_EQ(tex->getPixelFormat(), PF::RGBA8888);
    EXPECT_TRUE(tex->hasPremultipliedAlpha());
    EXPECT_EQ(readTexture(tex), px);
    tex->release();
    img->release();
}

TEST_F(TextureTest, UpdateWithDataReplacesOnlyTheRectangle) {
    eng::Image* img = rtest::solidImage(8, 8, Color4B(10, 20, 30, 255));
    auto* tex = new Texture2D();
    ASSERT_TRUE(tex->initWithImage(img));
    // 3 x 2 pixels: an odd row length checks the unpack alignment of 1.
    std::vector<unsigned char> patch(3 * 2 * 4);
    // Blue holds the pixel's byte offset, 0 to 20 in steps of 4, so each patch pixel can be
    // recognised by where it lands.
    for (size_t i = 0; i < patch.size(); i += 4) {
        patch[i] = 255;
        patch[i + 1] = 0;
        patch[i + 2] = (unsigned char)i;
        patch[i + 3] = 255;
    }
    ASSERT_TRUE(tex->updateWithData(patch.data(), 2, 5, 3, 2));
    auto px = readTexture(tex);
    EXPECT_EQ(at(px, 8, 2, 5), Color4B(255, 0, 0, 255));
    // The patch's last pixel, column 2 of row 1, has index 1 * 3 + 2 = 5 and so blue 5 * 4 = 20.
    EXPECT_EQ(at(px, 8, 4, 6), Color4B(255, 0, 20, 255));
    // The rectangle covers x 2 to 4 and y 5 to 6; these three pixels lie just left of it, just
    // right of it and in the row after it.
    EXPECT_EQ(at(px, 8, 1, 5), Color4B(10, 20, 30, 255));
    EXPECT_EQ(at(px, 8, 5, 5), Color4B(10, 20, 30, 255));
    EXPECT_EQ(at(px, 8, 2, 7), Color4B(10, 20, 30, 255));

    eng::LogCapture::setEchoToStderr(false);
    // Against the 8 x 8 texture: 6 + 3 = 9 passes the width, 7 + 2 = 9 passes the height, then a
    // negative x and a zero width. Each must be refused with a log line.
    for (auto r : {std::array<int, 4>{6, 0, 3, 1}, {0, 7, 1, 2}, {-1, 0, 1, 1}, {0, 0, 0, 1}}) {
        eng::LogCapture::clear();
        EXPECT_FALSE(tex->updateWithData(patch.data(), r[0], r[1], r[2], r[3]));
        EXPECT_TRUE(eng::LogCapture::contains("updateWithData", "engine"));
    }
    eng::LogCapture::setEchoToStderr(true);
    tex->release();
    img->release();
}

TEST_F(TextureTest, UpdateWithImageReplacesPixelsAndResizes) {
    eng::Image* a = rtest::solidImage(4, 4, Color4B(255, 0, 0, 255));
    eng::Image* b = rtest::solidImage(4, 4, Color4B(0, 255, 0, 255));
    eng::Image* c = rtest::solidImage(6, 2, Color4B(0, 0, 255, 255));
    auto* tex = new Texture2D();
    ASSERT_TRUE(tex->initWithImage(a));
    GLuint name = tex->getName();
    ASSERT_TRUE(tex->updateWithImage(b));
    // An update of the same size keeps the GL name, so whoever holds that name sees the new
    // pixels. For the resize below only size and pixels are checked.
    EXPECT_EQ(tex->getName(), name);
    EXPECT_EQ(at(readTexture(tex), 4, 3, 3), Color4B(0, 255, 0, 255));
    ASSERT_TRUE(tex->updateWithImage(c));
    EXPECT_EQ(tex->getPixelsWide(), 6);
    EXPECT_EQ(tex->getPixelsHigh(), 2);
    EXPECT_EQ(at(readTexture(tex), 6, 5, 1), Color4B(0, 0, 255, 255));
    tex->release();
    a->release();
    b->release();
    c->release();
}

// The live count and bytes a soak reads: storage counted once per texture, replaced on a new upload, gone
// with the texture or a failed upload.
TEST_F(TextureTest, LiveCountAndBytesFollowTheStorage) {
    // The totals are static and may include textures made elsewhere, so everything below is
    // compared with these starting values.
    const size_t count0 = Texture2D::getLiveCount(), bytes0 = Texture2D::getLiveBytes();
    auto* t = new Texture2D();
    // The count follows the object, before it has any storage; the bytes follow the storage.
    EXPECT_EQ(Texture2D::getLiveCount(), count0 + 1);
    // Null data with length 0 reserves storage without filling it: 4 * 2 pixels of 4 bytes make
    // 32.
    ASSERT_TRUE(t->initWithData(nullptr, 0, PF::RGBA8888, 4, 2));
    EXPECT_EQ(Texture2D::getLiveBytes(), bytes0 + 32);
    // 8 * 8 pixels of 2 bytes make 128. The 32 bytes from before are replaced, not added to.
    ASSERT_TRUE(t->initWithData(nullptr, 0, PF::RGB565, 8, 8));
    EXPECT_EQ(Texture2D::getLiveBytes(), bytes0 + 128);
    // The failed upload also gives up the old storage, so the bytes fall back to the start while
    // the object lives on and can be initialised again.
    EXPECT_FALSE(t->initWithData(nullptr, 0, PF::RGBA8888, 1 << 15, 1 << 15));  // beyond the driver's limit
    EXPECT_EQ(Texture2D::getLiveBytes(), bytes0);
    ASSERT_TRUE(t->initWithData(nullptr, 0, PF::A8, 4, 4));
    t->release();
    EXPECT_EQ(Texture2D::getLiveCount(), count0);
    EXPECT_EQ(Texture2D::getLiveBytes(), bytes0);
}

TEST_F(TextureTest, FormatsAndTheirNames) {
    struct Case {
        PF format;
        const char* name;
        int bpp;
        bool uploads;
    };
    const Case cases[] = {
        {PF::RGBA8888, "RGBA8888", 32, true}, {PF::RGB888, "RGB888", 24, true}, {PF::RGB565, "RGB565", 16, true},
        {PF::RGBA4444, "RGBA4444", 16, true}, {PF::A8, "A8", 8, true},         {PF::I8, "I8", 8, true},
        {PF::AI88, "AI88", 16, true},
    };
    // Three pixels wide, so rows of the smaller formats are not multiples of four bytes: 9 for
    // RGB888, 6 for the 16-bit ones, 3 for A8 and I8. An upload with GL's default row alignment of
    // 4 would misread them.
    eng::Image* img = rtest::solidImage(3, 3, Color4B(200, 100, 50, 25));
    for (const auto& c : cases) {
        EXPECT_STREQ(Texture2D::formatName(c.format), c.name);
        EXPECT_EQ(Texture2D::bitsPerPixel(c.format), c.bpp) << c.name;
        auto* tex = new Texture2D();
        EXPECT_EQ(tex->initWithImage(img, c.format), c.uploads) << c.name;
        EXPECT_EQ(tex->getPixelFormat(), c.format) << c.name;
        EXPECT_STREQ(tex->getStringForFormat(), c.name);
        // Asked after every format, so that an error is blamed on the one that raised it.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
        tex->release();
    }
    // RGB888 keeps colour, drops alpha: read back opaque.
    auto* rgb = new Texture2D();
    ASSERT_TRUE(rgb->initWithImage(img, PF::RGB888));
    // The colour comes back as it went in, not scaled by the alpha of 25.
    EXPECT_EQ(at(readTexture(rgb), 3, 1, 1), Color4B(200, 100, 50, 255));
    rgb->release();
    img->release();
}

TEST_F(TextureTest, InvalidDataIsRefused) {
    eng::LogCapture::setEchoToStderr(false);
    // Twelve bytes are 4 short of the 16 that 2 x 2 RGBA needs and exactly enough for 2 x 2 RGB,
    // so the second case claims one byte fewer.
    const unsigned char px[12] = {};
    struct Case {
        const char* name;
        size_t len;
        PF format;
        int w, h;
    };
    const Case cases[] = {
        {"short for RGBA", 12, PF::RGBA8888, 2, 2},
        {"short for RGB", 11, PF::RGB888, 2, 2},
        {"zero size", 12, PF::A8, 0, 4},
        {"no format", 12, PF::NONE, 1, 1},
        {"beyond GL's limit", 12, PF::A8, 1 << 20, 1},
    };
    for (const auto& c : cases) {
        eng::LogCapture::clear();
        auto* tex = new Texture2D();
        EXPECT_FALSE(tex->initWithData(px, c.len, c.format, c.w, c.h)) << c.name;
        EXPECT_EQ(tex->getName(), 0u) << c.name;
        EXPECT_TRUE(eng::LogCapture::contains("Texture2D", "engine")) << c.name;
        tex->release();
        // GL may hold several error flags and returns one per call. They are drained here so that
        // a refused upload's error doesn't surface in a later check.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    auto* tex = new Texture2D();
    EXPECT_FALSE(tex->initWithImage(nullptr));
    tex->release();
    eng::LogCapture::setEchoToStderr(true);
}

TEST_F(TextureTest, OffTheGLThreadNothingIsMade) {
    eng::LogCapture::setEchoToStderr(false);
    eng::LogCapture::clear();
    eng::Image* img = rtest::solidImage(2, 2, Color4B::WHITE);
    // Starts as true, so false can only come from the refused call on the other thread.
    bool made = true;
    std::thread([&] {
        Texture2D tex;
        made = tex.initWithImage(img);
    }).join();
    EXPECT_FALSE(made);
    EXPECT_TRUE(eng::LogCapture::contains("off the GL thread", "engine"));
    img->release();
    eng::LogCapture::setEchoToStderr(true);
}

TEST_F(TextureTest, TexParametersReachGL) {
    auto* tex = rtest::whiteTexture();
    // The order is minifying filter, magnifying filter, wrap S, wrap T. Each pair holds two
    // different values, so swapped arguments would show in the queries.
    tex->setTexParameters(GL_LINEAR, GL_NEAREST, GL_REPEAT, GL_MIRRORED_REPEAT);
    GLint v = 0;
    // The query reads whichever texture is bound, so the texture is bound directly before each
    // group of queries, as the setters needn't leave it bound.
    glBindTexture(GL_TEXTURE_2D, tex->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(v, GL_MIRRORED_REPEAT);
    tex->setAntiAliasTexParameters();
    glBindTexture(GL_TEXTURE_2D, tex->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR);
    tex->setAliasTexParameters();
    glBindTexture(GL_TEXTURE_2D, tex->getName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    // S was set to GL_REPEAT above, so the two filter helpers between them also reset the
    // wrapping.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
    EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
    // The direct glBindTexture calls went past the state cache. Without this it could trust an
    // outdated binding and skip a bind that is needed.
    eng::gl::invalidateState();
    tex->release();
}

}  // namespace

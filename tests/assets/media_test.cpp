// The silent MP3 writer (checked by decoding with libmpg123), the picture renderer, PNG encoding
// and the rectangle packer.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/assetgen/Image.h"
#include "tools/assetgen/Mp3.h"
#include "tools/assetgen/Pack.h"

namespace fs = std::filesystem;

namespace {

struct Decoded {
    bool ok = false;
    long rate = 0;
    int channels = 0;
    long samples = 0;  // per channel
    bool silent = true;
    mpg123_frameinfo info{};
};

// Decodes a whole MP3 file to 16-bit samples.
Decoded decodeMp3(const std::string& file) {
    // The static runs mpg123_init once for the whole program, and a failed start is remembered, so
    // each later call also returns with ok still false.
    static const bool ready = mpg123_init() == MPG123_OK;
    Decoded d;
    if (!ready) return d;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return d;
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0);
    if (mpg123_open(mh, file.c_str()) != MPG123_OK) {
        mpg123_delete(mh);
        return d;
    }
    int enc = 0;
    // The format is asked for before the first read. This takes up the decoder's new-format
    // notice, which the loop below would otherwise count as a failure. Requiring 16-bit samples is
    // what lets the byte count be halved later.
    if (mpg123_getformat(mh, &d.rate, &d.channels, &enc) != MPG123_OK || enc != MPG123_ENC_SIGNED_16) {
        mpg123_close(mh);
        mpg123_delete(mh);
        return d;
    }
    mpg123_info(mh, &d.info);
    std::vector<unsigned char> buf(65536);
    long bytes = 0;
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(mh, buf.data(), buf.size(), &done);
        // A 16-bit sample is 0 exactly when both its bytes are 0, so the bytes can be tested
        // without joining them. With no bytes at all silent stays true, so it means something only
        // together with ok and samples.
        for (size_t i = 0; i < done; ++i) d.silent = d.silent && buf[i] == 0;
        // Counted before r is looked at, because the call that reports the end may still deliver
        // data.
        bytes += static_cast<long>(done);
        if (r == MPG123_DONE) {
            d.ok = true;
            break;
        }
        if (r != MPG123_OK) break;
    }
    // Bytes to samples per channel: 38 stereo frames give 175104 bytes, halved to 87552 samples,
    // then 43776 for each channel, which is 38 * 1152.
    d.samples = bytes / 2 / std::max(1, d.channels);
    mpg123_close(mh);
    mpg123_delete(mh);
    return d;
}

// The process id keeps test programs running side by side from sharing a file. The caller removes
// the file when done with it.
std::string tempFile(const std::string& name, const std::string& bytes) {
    fs::path p = fs::temp_directory_path() / ("cradle_assets_" + std::to_string(::getpid()) + "_" + name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // decoder can open a complete file.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
}

}  // namespace

TEST(SilentMp3, FrameCountIsTheRoundedLength) {
    struct Case {
        double seconds;
        long frames;
    } cases[] = {
        {0.5, 19},      // 19.14
        {1.0, 38},      // 38.28
        {0.0392, 2},    // 1.5006 rounds up
        {29.5, 1129},   // 1129.3
        {36.5, 1397},   // 1397.3
        {0.001, 2},     // never shorter than two frames
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assetgen::mp3FramesFor(c.seconds), c.frames) << c.seconds;
        // The length comes back from the frames, not from the seconds asked for: 1.0 s becomes 38
        // frames, which last only about 0.9927 s.
        EXPECT_NEAR(assetgen::mp3SecondsOf(c.frames), c.frames * 1152.0 / 44100.0, 1e-12);
    }
}

TEST(SilentMp3, DecodesToExactlyItsFramesOfSilence) {
    struct Case {
        long frames;
        bool stereo;
    } cases[] = {{2, false}, {19, false}, {38, true}, {1129, false}};
    for (const auto& c : cases) {
        ASSERT_GE(c.frames, assetgen::mp3FramesFor(0));
        std::string bytes = assetgen::silentMp3(c.frames, c.stereo);
        // Frames have one fixed size, mono or stereo. Other tests rely on this to get a frame
        // count by dividing a file's size.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(c.frames) * assetgen::kMp3FrameBytes);
        std::string file = tempFile("s" + std::to_string(c.frames) + ".mp3", bytes);
        Decoded d = decodeMp3(file);
        // Removed before the checks, since a failing ASSERT leaves the test at once.
        fs::remove(file);
        ASSERT_TRUE(d.ok) << c.frames;
        EXPECT_EQ(d.rate, 44100);
        EXPECT_EQ(d.channels, c.stereo ? 2 : 1);
        EXPECT_EQ(d.samples, c.frames * 1152) << c.frames;
        EXPECT_TRUE(d.silent);
        // Version 1, layer 3 is what fixes 1152 samples to a frame; another version or layer would
        // upset the arithmetic above.
        EXPECT_EQ(d.info.version, MPG123_1_0);
        EXPECT_EQ(d.info.layer, 3);
        EXPECT_EQ(d.info.bitrate, 32);
        EXPECT_EQ(d.info.mode, c.stereo ? MPG123_M_STEREO : MPG123_M_MONO);
    }
}

namespace {

const uint8_t* px(const assetgen::Canvas& c, int x, int y) { return c.at(x, y); }

bool sameColor(const uint8_t* p, assetgen::Rgba c) {
    return p[0] == c.r && p[1] == c.g && p[2] == c.b && p[3] == c.a;
}

}  // namespace

// Shapes whose outline matters (hit tests, masks) are transparent outside it.
TEST(Pictures, ShapesAreOpaqueInsideAndClearOutside) {
    assetgen::ImageStyle st;
    st.fill = {200, 100, 50, 255};
    st.outline = {0, 0, 255, 255};
    struct Case {
        assetgen::Shape shape;
        int radius;
        // Points are grouped by the colour expected there. In the 40x40 circle (4,4) lies about 22
        // pixels from the centre, beyond the radius of 20, so it is clear; the rectangle reaches
        // its corners and has no clear points.
        std::vector<std::pair<int, int>> clear, fill, edge;
    } cases[] = {
        {assetgen::Shape::Circle, 0, {{0, 0}, {39, 39}, {4, 4}}, {{20, 20}, {10, 20}}, {{20, 0}, {0, 20}, {39, 20}}},
        {assetgen::Shape::Round, 10, {{0, 0}, {39, 0}, {1, 38}}, {{20, 20}, {5, 20}}, {{20, 0}, {0, 20}, {10, 1}}},
        {assetgen::Shape::Rect, 0, {}, {{20, 20}, {2, 2}}, {{0, 0}, {39, 39}, {20, 1}}},
    };
    for (const auto& c : cases) {
        st.shape = c.shape;
        st.radius = c.radius;
        assetgen::Canvas img = assetgen::renderImage(40, 40, st, nullptr);
        // Only alpha is checked, as the colour under a transparent pixel does not show.
        for (auto [x, y] : c.clear) EXPECT_EQ(px(img, x, y)[3], 0) << int(c.shape) << " at " << x << "," << y;
        for (auto [x, y] : c.fill) EXPECT_TRUE(sameColor(px(img, x, y), st.fill)) << int(c.shape) << " " << x << "," << y;
        for (auto [x, y] : c.edge) EXPECT_TRUE(sameColor(px(img, x, y), st.outline)) << int(c.shape) << " " << x << "," << y;
    }
}

TEST(Pictures, TheNameIsWrittenInsideTheImage) {
    assetgen::Font font(assetgen::kDefaultFont);
    ASSERT_TRUE(font.ok()) << font.error();
    assetgen::ImageStyle st;
    st.fill = {240, 240, 240, 255};
    // Without an outline, a pixel that differs from the fill can only be text.
    st.hasOutline = false;
    // The second label has 42 characters for 120 pixels, under 3 pixels each, so it fits only if
    // the text is scaled down.
    for (const char* label : {"menu", "a_rather_long_button_name_that_must_shrink"}) {
        st.label = label;
        assetgen::Canvas img = assetgen::renderImage(120, 40, st, &font);
        int ink = 0, outside = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                if (!sameColor(px(img, x, y), st.fill)) {
                    ++ink;
                    if (x < 2 || x >= img.w - 2) ++outside;  // the margin stays clear
                }
        EXPECT_GT(ink, 20) << label;
        EXPECT_EQ(outside, 0) << label;
    }
    // White ink on a dark fill, so the name stays readable.
    st.fill = {20, 20, 60, 255};
    // The fill's red is 20, so a red above 200 can come only from the ink.
    st.label = "dark";
    assetgen::Canvas dark = assetgen::renderImage(80, 40, st, &font);
    int white = 0;
    for (int y = 0; y < dark.h; ++y)
        for (int x = 0; x < dark.w; ++x) white += px(dark, x, y)[0] > 200;
    EXPECT_GT(white, 5);
}

TEST(Pictures, AMissingFontLeavesTheLabelOut) {
    assetgen::Font font("/nonexistent/font.ttf");
    EXPECT_FALSE(font.ok());
    EXPECT_NE(font.error().find("not a font"), std::string::npos);
    assetgen::ImageStyle st;
    st.fill = {10, 200, 10, 255};
    st.hasOutline = false;
    st.label = "x";
    assetgen::Canvas img = assetgen::renderImage(40, 40, st, &font);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_TRUE(sameColor(px(img, x, y), st.fill));
}

TEST(Pictures, PngRoundTripsAndIsStable) {
    assetgen::ImageStyle st;
    st.fill = {1, 2, 3, 128};  // straight alpha kept as is
    st.shape = assetgen::Shape::Circle;
    assetgen::Canvas img = assetgen::renderImage(33, 17, st, nullptr);
    std::string a, b, err;
    ASSERT_TRUE(assetgen::encodePng(img, a, err)) << err;
    ASSERT_TRUE(assetgen::encodePng(img, b, err));
    // Equal bytes for equal pixels are needed by the pack test that generates everything twice.
    EXPECT_EQ(a, b);
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&pi, a.data(), a.size()));
    pi.format = PNG_FORMAT_RGBA;
    // The size depends on pi.format, so the format is set first: 33 * 17 * 4 = 2244 bytes.
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(pi));
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, out.data(), 0, nullptr));
    EXPECT_EQ(pi.width, 33u);
    EXPECT_EQ(pi.height, 17u);
    EXPECT_EQ(out, img.px);
}

TEST(Packing, RectanglesDoNotOverlapAndFitAPowerOfTwoPage) {
    std::vector<std::vector<assetgen::PackRect>> sets = {
        {{10, 10}},
        {{48, 48}, {48, 48}, {48, 48}, {160, 40}},
        {{100, 120}, {80, 80}, {80, 80}, {7, 300}, {300, 7}, {1, 1}},
    };
    // Each set is copied, because packRects writes the positions into the rectangles it is given.
    for (auto rects : sets) {
        int W = 0, H = 0;
        ASSERT_TRUE(assetgen::packRects(rects, 2, W, H));
        // A power of two shares no bit with the number below it: 256 & 255 is 0, while 192 & 191
        // is 128. Zero would pass here but fail the fit checks below.
        EXPECT_EQ(W & (W - 1), 0);
        EXPECT_EQ(H & (H - 1), 0);
        for (size_t i = 0; i < rects.size(); ++i) {
            const auto& r = rects[i];
            EXPECT_GE(r.x, 2);
            EXPECT_GE(r.y, 2);
            EXPECT_LE(r.x + r.w + 2, W);
            EXPECT_LE(r.y + r.h + 2, H);
            for (size_t j = 0; j < i; ++j) {
                const auto& o = rects[j];
                // One free gap of 2 pixels on either axis is enough. A 48 wide rectangle at x = 2
                // ends at 50, so its right neighbour may start at 52.
                bool apart = r.x + r.w + 2 <= o.x || o.x + o.w + 2 <= r.x || r.y + r.h + 2 <= o.y || o.y + o.h + 2 <= r.y;
                EXPECT_TRUE(apart) << i << " and " << j;
            }
        }
    }
    // Too wide for the packer's page, so it must report failure; W and H are not read afterwards.
    std::vector<assetgen::PackRect> huge = {{5000, 10}};
    int W, H;
    EXPECT_FALSE(assetgen::packRects(huge, 2, W, H));
}

// QDGraphics on plain images: one pixel, premultiplied alpha both ways, colour match, flood fill.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/Image.h"
#include "framework/paint/pixels/QDGraphics.h"

using eng::Color4B;

namespace {

// Tests the pixel helpers on small images held in memory, without a canvas or a scene. The holder
// fills an image with one colour and owns it for the length of a test; its conversions let it
// stand wherever an image pointer is wanted. The tests change pixels through the helpers and read
// them back with exact comparison, so rounding counts too. A holder must not be copied, since both
// copies would release the same reference.
struct ImageHolder {
    eng::Image* image = new eng::Image();
    ImageHolder(int w, int h, const Color4B& c) {
        // The cast comes first so that the whole product is computed as size_t and not as int.
        std::vector<unsigned char> px(size_t(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = c.r;
            px[i + 1] = c.g;
            px[i + 2] = c.b;
            px[i + 3] = c.a;
        }
        image->initWithRawData(px.data(), px.size(), w, h);
    }
    ~ImageHolder() { image->release(); }
    eng::Image* operator->() const { return image; }
    operator eng::Image*() const { return image; }
};

bool same(const Color4B& a, const Color4B& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

std::string str(const Color4B& c) {
    // The channels are bytes, which a stream would print as characters; to_string gives their
    // numbers.
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

}  // namespace

TEST(PixelHelpers, UnblendAlphaDividesByAlphaKeepsClearPixelsAndClampsAdditiveColour) {
    struct {
        Color4B in, out;
    } cases[] = {
        {{64, 32, 0, 128}, {127, 63, 0, 128}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{9, 9, 9, 0}, {9, 9, 9, 0}},
        {{255, 255, 255, 255}, {255, 255, 255, 255}},
        // A colour above its alpha (additive drawing) would wrap the byte.
        {{200, 10, 0, 100}, {255, 25, 0, 100}},
    };
    for (const auto& c : cases) {
        ImageHolder img(1, 1, c.in);
        // Each channel becomes value * 255 / alpha, cut to a whole number: 64 * 255 / 128 = 127.5
        // gives 127. With alpha 0 there is nothing to divide by and the colour stays. 200 * 255 /
        // 100 = 510 is held at 255.
        QDGraphics::unblendAlpha(img);
        EXPECT_TRUE(same(QDGraphics::getImagePointColor(img, 0, 0), c.out))
            << str(c.in) << " gave " << str(QDGraphics::getImagePointColor(img, 0, 0));
    }
    ImageHolder img(1, 1, {255, 128, 0, 128});
    // The way back multiplies by alpha / 255: 128 * 128 / 255 = 64.25 gives 64.
    QDGraphics::blendAlpha(img);
    EXPECT_TRUE(same(QDGraphics::getImagePointColor(img, 0, 0), {128, 64, 0, 128}));
}

TEST(PixelHelpers, ColourMatchSumsTheDifferencesUpToTheTolerance) {
    std::vector<Color4B> list{{200, 0, 0, 255}, {12, 9, 10, 255}};
    // Against the second colour the differences are 2 + 1 + 0 + 0 = 3, so a tolerance equal to the
    // sum still matches. One matching entry is enough.
    EXPECT_TRUE(QDGraphics::ccc4BEqual({10, 10, 10, 255}, list, 3));
    EXPECT_FALSE(QDGraphics::ccc4BEqual({10, 10, 10, 255}, list, 2));
    // An empty list matches nothing, however large the tolerance.
    EXPECT_FALSE(QDGraphics::ccc4BEqual({10, 10, 10, 255}, {}, 1000));
}

TEST(PixelHelpers, OnePixelReadsAndWritesStayInsideTheImage) {
    ImageHolder img(3, 2, {1, 2, 3, 4});
    img->getData()[0] = 9;
    EXPECT_TRUE(same(QDGraphics::getImagePointColor(img, 0, 0), {9, 2, 3, 4})) << "the first four bytes";
    QDGraphics::setImagePointColor(img, 2, 1, {5, 6, 7, 8});
    // Pixel (2, 1) is the last of six, and its alpha is byte 23 of 24.
    EXPECT_EQ(img->getData()[(2 + 1 * 3) * 4 + 3], 8);
    Color4B out;
    QDGraphics::getPointColor(img, 2, 1, out);
    EXPECT_TRUE(same(out, {5, 6, 7, 8}));
    std::vector<unsigned char> before(img->getData(), img->getData() + img->getDataLen());
    // Each coordinate needs its own check: (3, 0) is outside a row of three, yet its offset would
    // still lie in the buffer and hit pixel (0, 1).
    for (auto p : {std::pair<int, int>{-1, 0}, {3, 0}, {0, 2}, {0, -1}, {100000, 100000}}) {
        EXPECT_TRUE(same(QDGraphics::getImagePointColor(img, p.first, p.second), {0, 0, 0, 0}));
        QDGraphics::setPointColor(img, p.first, p.second, {255, 255, 255, 255});
    }
    EXPECT_EQ(before, std::vector<unsigned char>(img->getData(), img->getData() + img->getDataLen()));
}

TEST(PixelHelpers, FloodFillStaysInsideARingAndReachesTheImageEdges) {
    const Color4B white{255, 255, 255, 255}, black{0, 0, 0, 255}, red{255, 0, 0, 255};
    ImageHolder img(20, 20, white);
    // A square ring from 5 to 14.
    for (int i = 5; i <= 14; ++i) {
        QDGraphics::setPointColor(img, i, 5, black);
        QDGraphics::setPointColor(img, i, 14, black);
        QDGraphics::setPointColor(img, 5, i, black);
        QDGraphics::setPointColor(img, 14, i, black);
    }
    // The fill spreads from the centre and stops at the border colour, black; with tolerance 0
    // only exact black is a border.
    QDGraphics::fillColor(img, eng::Vec2(10, 10), red, black, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // Each side is limited to 5 to 14, so the lines do not run on past the corners. The
            // inside is 6 to 13 in both directions.
            bool ring = (x >= 5 && x <= 14 && (y == 5 || y == 14)) || (y >= 5 && y <= 14 && (x == 5 || x == 14));
            bool inside = x > 5 && x < 14 && y > 5 && y < 14;
            Color4B want = ring ? black : inside ? red : white;
            ASSERT_TRUE(same(QDGraphics::getImagePointColor(img, x, y), want)) << x << "," << y;
        }
    // Outside the ring, from a seed past the corner (clamped): every outer pixel up to the edges.
    Color4B blue{0, 0, 255, 255};
    // The seed is brought to the nearest pixel, (0, 19). This call passes the border colours as a
    // list instead of a single one.
    QDGraphics::fillColor(img, eng::Vec2(-3, 40), blue, std::vector<Color4B>{black}, 0);
    // Takes in the four image corners, two edges and (4, 4), which touches the ring's corner from
    // outside.
    for (auto p : {std::pair<int, int>{0, 0}, {19, 0}, {0, 19}, {19, 19}, {10, 0}, {0, 10}, {4, 4}})
        EXPECT_TRUE(same(QDGraphics::getImagePointColor(img, p.first, p.second), blue)) << p.first << "," << p.second;
    // The second fill must not cross the ring, so the first one's red remains.
    EXPECT_TRUE(same(QDGraphics::getImagePointColor(img, 10, 10), red));
}

// Nine-slice sprites at two sizes and the progress bar's bar and radial shapes, read from pixels.
#include "engine/actions/ActionInterval.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/ProgressBar.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "tests/engine/nodes/NodesFixture.h"

using namespace eng;
using ntest::near;
using ntest::Picture;
using ntest::px;
using ntest::str;

namespace {

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), BLACK(0, 0, 0, 255),
    WHITE(255, 255, 255, 255);

// Fixture whose picture makes stretching visible: red may appear only in the frame, so a probe a
// pixel or two from a border tells whether the frame kept its width.
class NineSliceTest : public ntest::NodesTest {
protected:
    // 12 x 12: a 4-pixel red frame around a green centre; nearest sampling keeps the borders exact.
    std::string framed() {
        Picture p(12, 12, RED);
        p.fill(4, 4, 8, 8, GREEN);
        std::string f = asset("framed.png", p);
        // The setting sits on the cached texture, which the sprite then gets by the same file
        // name. Blended sampling would mix red and green along the stretched borders and upset the
        // exact comparisons.
        TextureCache::getInstance()->addImage(f)->setAliasTexParameters();
        return f;
    }
};

TEST_F(NineSliceTest, CornersKeepTheirSizeAtTwoSizes) {
    struct Case {
        Size size;
    } cases[] = {{Size(40, 20)}, {Size(100, 60)}};
    for (const Case& c : cases) {
        // The last rectangle is the centre cell in the 12 x 12 picture, which leaves 4 pixels of
        // border on each side.
        NineSlice* n = NineSlice::create(framed(), Rect::ZERO, Rect(4, 4, 4, 4));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getOriginalSize(), Size(12, 12));
        n->setAnchorPoint(Vec2(0, 0));
        n->setPosition(10, 10);
        n->setContentSize(c.size);
        EXPECT_EQ(n->getQuadCount(), 9);
        drawNode(n);
        // Far edges of the box: 40 x 20 placed at (10, 10) ends at x 50 and y 30. The right border
        // is then 46 to 49, so x1 - 3 = 47 is red and x1 - 5 = 45 is the last green column.
        int x1 = 10 + int(c.size.width), y1 = 10 + int(c.size.height);
        // The frame stays 4 wide on every side; the centre stretches.
        EXPECT_EQ(px(11, 11), RED) << c.size.width;
        EXPECT_EQ(px(13, y1 - 2), RED);
        EXPECT_EQ(px(x1 - 3, 12), RED);
        EXPECT_EQ(px(15, 15), GREEN) << "inside the 4-pixel frame";
        EXPECT_EQ(px(x1 - 5, y1 - 5), GREEN);
        // Halfway along the bottom edge, where the red strip is stretched sideways but must still
        // be 4 high, rows 10 to 13.
        EXPECT_EQ(px((10 + x1) / 2, 12), RED) << "the bottom edge stays 4 high";
        EXPECT_EQ(px(x1 + 1, y1 + 1), BLACK);
    }
}

TEST_F(NineSliceTest, ZeroInsetsAreEqualThirdsAndScale9OffStretchesOneQuad) {
    // Without insets the 12-pixel picture is cut into thirds of 4, which match the painted frame.
    NineSlice* n = NineSlice::create(framed());
    n->setAnchorPoint(Vec2(0, 0));
    n->setContentSize(Size(60, 60));
    drawNode(n);
    EXPECT_EQ(px(2, 2), RED);
    EXPECT_EQ(px(5, 30), GREEN) << "thirds: the left column is 4 wide";
    n->setScale9Enabled(false);
    EXPECT_EQ(n->getQuadCount(), 1);
    drawNode(n);
    // A single quad scales the whole picture by 60 / 12 = 5, so the frame grows from 4 to 20
    // pixels and the probe that read green above now reads red.
    EXPECT_EQ(px(5, 30), RED) << "one quad: the 4-pixel frame is now 20 wide";
    EXPECT_EQ(px(30, 30), GREEN);
}

TEST_F(NineSliceTest, GrayStateColourAndBadFile) {
    NineSlice* n = NineSlice::create(framed(), Rect::ZERO, Rect(4, 4, 4, 4));
    n->setAnchorPoint(Vec2(0, 0));
    n->setContentSize(Size(30, 30));
    n->setState(NineSlice::State::GRAY);
    drawNode(n);
    // Red 255 -> 76, green 255 -> 150.
    EXPECT_TRUE(near(px(1, 1), Color4B(76, 76, 76, 255), 2)) << str(px(1, 1));
    EXPECT_TRUE(near(px(15, 15), Color4B(150, 150, 150, 255), 2)) << str(px(15, 15));
    // Back to normal before the opacity check, so that the pixel shows red at half strength over
    // black, 128, and not a dimmed grey.
    n->setState(NineSlice::State::NORMAL);
    n->setOpacity(128);
    drawNode(n);
    EXPECT_TRUE(near(px(1, 1), Color4B(128, 0, 0, 255), 2)) << str(px(1, 1));
    LogCapture::clear();
    EXPECT_EQ(NineSlice::create("nothing.png"), nullptr);
    EXPECT_TRUE(LogCapture::contains("nothing.png", "engine"));
}

TEST_F(NineSliceTest, StraightAlphaFileKeepsTheSwitch) {
    std::string f = asset("half.png", Picture(6, 6, Color4B(255, 0, 0, 128)));
    Image::setPremultiplyOnDecode(false);
    NineSlice* n = NineSlice::create(f);
    // The switch is global, so it goes back on before the first assertion; a failing ASSERT leaves
    // the test early and would carry the setting into later tests.
    Image::setPremultiplyOnDecode(true);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->getTexture()->hasPremultipliedAlpha());
    EXPECT_EQ(n->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

// ---- progress bar ----

class ProgressTest : public ntest::NodesTest {
protected:
    // A white 100 x 100 picture with its lower-left corner at (10, 10), so a point of the picture
    // is at its own coordinates plus 10 on screen.
    ProgressBar* bar() {
        Sprite* s = Sprite::create(asset("white.png", Picture(100, 100, WHITE)));
        ProgressBar* p = ProgressBar::create(s);
        p->setAnchorPoint(Vec2(0, 0));
        p->setPosition(10, 10);
        return p;
    }
    // White on black leaves the red channel near 255 or 0, so the halfway mark decides between
    // them.
    bool lit(int x, int y) { return px(x, y).r > 128; }
};

TEST_F(ProgressTest, BarFillsFromTheMidpointByTheChangeRate) {
    // The midpoint is where the fill starts and the rate picks the axis that grows; an axis with
    // rate 0 stays full. From the right, 30% covers 70 to 100, so 75 is lit and 65 is not. From
    // the middle, 50% covers 25 to 75, so 20 stays dark.
    struct Case {
        Vec2 midpoint, rate;
        float pct;
        // probe points inside the 100 x 100 picture (relative), lit or not
        int lx, ly, dx, dy;
    } cases[] = {
        {Vec2(0, 0), Vec2(1, 0), 30, 25, 50, 35, 50},        // from the left: x < 30 lit
        {Vec2(1, 0), Vec2(1, 0), 30, 75, 50, 65, 50},        // from the right
        {Vec2(0, 0), Vec2(0, 1), 50, 50, 45, 50, 55},        // from the bottom
        {Vec2(0.5f, 0.5f), Vec2(1, 0), 50, 50, 50, 20, 50},  // from the middle out
    };
    for (const Case& c : cases) {
        ProgressBar* p = bar();
        p->setType(ProgressBar::Type::BAR);
        p->setMidpoint(c.midpoint);
        p->setBarChangeRate(c.rate);
        p->setPercentage(c.pct);
        drawNode(p);
        EXPECT_TRUE(lit(10 + c.lx, 10 + c.ly)) << c.midpoint.x << "," << c.rate.y << " " << c.pct;
        EXPECT_FALSE(lit(10 + c.dx, 10 + c.dy)) << c.midpoint.x << "," << c.rate.y << " " << c.pct;
    }
}

TEST_F(ProgressTest, RadialSweepsClockwiseFromTwelve) {
    ProgressBar* p = bar();
    EXPECT_EQ(p->getType(), ProgressBar::Type::RADIAL);
    EXPECT_EQ(p->getContentSize(), Size(100, 100));
    // A quarter of the percentage is one quadrant: 25 lights the top right, or the top left when
    // reversed.
    struct Case {
        float pct;
        bool reverse;
        bool topRight, bottomRight, bottomLeft, topLeft;
    } cases[] = {
        {25, false, true, false, false, false}, {50, false, true, true, false, false},
        {75, false, true, true, true, false},   {100, false, true, true, true, true},
        {25, true, false, false, false, true},  {0, false, false, false, false, false},
    };
    // One bar goes through all the cases, down from 100 to 25 and 0 as well as up, so a change of
    // percentage must also take away what was lit before.
    for (const Case& c : cases) {
        p->setReverseDirection(c.reverse);
        p->setPercentage(c.pct);
        drawNode(p);
        // The bar's centre is at (60, 60), and the probes lie 25 pixels from it on both axes, in
        // the middle of each quadrant.
        EXPECT_EQ(lit(85, 85), c.topRight) << c.pct << c.reverse;
        EXPECT_EQ(lit(85, 35), c.bottomRight) << c.pct << c.reverse;
        EXPECT_EQ(lit(35, 35), c.bottomLeft) << c.pct << c.reverse;
        EXPECT_EQ(lit(35, 85), c.topLeft) << c.pct << c.reverse;
    }
}

TEST_F(ProgressTest, PercentageClampsAndProgressToDrivesIt) {
    ProgressBar* p = bar();
    // Values outside 0 to 100 are held at the nearer end.
    p->setPercentage(150);
    EXPECT_EQ(p->getPercentage(), 100);
    p->setPercentage(-5);
    EXPECT_EQ(p->getPercentage(), 0);
    auto* act = ProgressFromTo::create(1.f, 20, 80);
    act->startWithTarget(p);
    // update() takes the fraction of the action, not seconds: halfway from 20 to 80 is 20 + 60 x
    // 0.5 = 50. The action is driven by hand, so no frame has to be pumped.
    act->update(0.5f);
    EXPECT_FLOAT_EQ(p->getPercentage(), 50);
    EXPECT_EQ(ProgressBar::create(nullptr), nullptr);
}

}  // namespace

// QDPen: stamp spacing across segments, curves, colour walks, size and rotation, queued stamp sprites, eraser.
#include <cmath>

#include "engine/render/Image.h"
#include "tests/framework/paint/PaintFixture.h"

using eng::Color3B;
using eng::Vec2;
using painttest::PaintTest;

// Checks where a pen puts its stamps and what colour, size and blending they have. Lines are drawn
// on a canvas in batches, and a continuous line spans several batches: it carries the stamp
// distance from one segment to the next and is merged into the picture when it ends. The queued
// and immediate render modes must give the same pixels, though they use different numbers of stamp
// sprites. Pens are also tested alone, for their setters, corner geometry and colour walk.
class Pen : public PaintTest {};

TEST_F(Pen, StampsKeepTheirStepAcrossSegmentsQueuedAndImmediate) {
    for (bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "queued" : "immediate");
        QDCanvas::setUseRenderQueueMode(queued);
        QDCanvas* c = canvas(260, 20, 30);
        c->beginContinuousLine(false);
        // Stamps fall at 10, 40, 70 and 100. The 10 left over up to 110 is carried on, so the next
        // segment sets its first stamp 20 after its start, at 130.
        line(c, Vec2(10, 10), Vec2(110, 10));
        for (int x : {10, 40, 70, 100}) EXPECT_TRUE(painted(c, x, 10)) << x;
        for (int x : {25, 55, 85, 110}) EXPECT_FALSE(painted(c, x, 10)) << x;
        // The next line goes on from the last stamp (100), not from its own start.
        line(c, Vec2(110, 10), Vec2(200, 10));
        for (int x : {130, 160, 190}) EXPECT_TRUE(painted(c, x, 10)) << x;
        for (int x : {110, 120, 145, 200}) EXPECT_FALSE(painted(c, x, 10)) << x;
        c->endContinuousLine(false);
        EXPECT_TRUE(painted(c, 190, 10)) << "merged into the picture";
    }
}

TEST_F(Pen, StepAndSizeSettersTakeOnlyWhatTheyMean) {
    QDPen* p = QDPen::create(stamp.c_str());
    p->setDrawStep(7);
    p->setDrawStep(0);
    p->setDrawStep(-5);
    // Zero and negative steps are ignored and the 7 stays, so a line cannot be walked without
    // progress.
    EXPECT_EQ(p->getDrawStep(), 7);
    // Equal bounds make the random size fixed. At size 2 the stamp, 3 pixels wide, measures 6.
    p->setRandomPenSize(2, 2);
    EXPECT_FLOAT_EQ(p->getPenSize(), 2);
    EXPECT_FLOAT_EQ(p->getPenTextureSize(), 6);
    EXPECT_EQ(QDPen::create("missing.png"), nullptr);
}

TEST_F(Pen, RandomSizeScalesEachStampBetweenTheBounds) {
    QDCanvas* c = canvas(200, 20, 20);
    c->getPen()->setRandomPenSize(1, 3);
    c->beginContinuousLine(false);
    c->beginDraw();
    c->getPen()->drawLine(Vec2(10, 10), Vec2(190, 10));
    // Read while the batch is open, when each stamp still has its own sprite. A length of 180 at
    // step 20 gives up to 10 stamps; asking for 9 leaves room for rounding at the end.
    const auto& stamps = c->getPen()->getStampSprites();
    ASSERT_GE(stamps.size(), 9u);
    bool varied = false;
    for (auto* s : stamps) {
        EXPECT_GE(s->getScale(), 1.f);
        // The range includes the lower bound and excludes the upper one.
        EXPECT_LT(s->getScale(), 3.f);
        varied = varied || std::fabs(s->getScale() - stamps[0]->getScale()) > 1e-3f;
    }
    EXPECT_TRUE(varied);
    c->endDraw();
    c->endContinuousLine(false);
}

TEST_F(Pen, CornerSmoothnessFollowsTheAngle) {
    // The angle is the one at the middle point between its two arms, so 180 degrees would be a
    // straight line. A sharp corner of 10 degrees gets no smoothing.
    struct {
        Vec2 a, c;
        float want;
    } cases[] = {
        {Vec2(-10, 0), Vec2(0, 10), 5.f / 18},  // 90 degrees
        {Vec2(-10, 0), Vec2(-10 * std::cos(0.17453f), 10 * std::sin(0.17453f)), 0},  // 10 degrees
        {Vec2(-10, 0), Vec2(10 * std::cos(0.5236f), 10 * std::sin(0.5236f)), 1.f / 3},  // 150 degrees
    };
    for (const auto& c : cases) EXPECT_NEAR(QDPen::cornerSmoothness(c.a, Vec2(0, 0), c.c), c.want, 1e-3);
    Vec2 out[2];
    // The two control points lie on either side of the middle point, the first towards the point
    // before and the second towards the point after: 10 * 0.5 = 5 away on each side.
    QDPen::computeControlPoint(Vec2(-10, 0), Vec2(0, 0), Vec2(10, 0), out, 0.5f);
    EXPECT_NEAR(out[0].x, -5, 1e-4);
    EXPECT_NEAR(out[1].x, 5, 1e-4);
}

TEST_F(Pen, SmoothColourWalksThroughTheListAndSurvivesEmptyInput) {
    QDPen* p = QDPen::create(stamp.c_str());
    // Neither list nor steps: white, no division.
    p->setSmoothPenColorEveryPoint(true, 0);
    EXPECT_EQ(p->getNextSmoothPenColor(), Color3B(255, 255, 255));
    // With an empty list there is no index to bring into range, so these two calls only have to
    // return without harm.
    p->setSmoothPenColor(3, 7);
    p->randomSmoothPenColor();
    p->setPenColorArray({Color3B(255, 0, 0), Color3B(0, 0, 255)});
    EXPECT_EQ(p->getNextSmoothPenColor(), Color3B(0, 0, 255)) << "steps 0 counts as 1";
    p->setSmoothPenColorEveryPoint(true, 4);
    // Setting index and counter also sets the pen's colour at once, here to the first entry.
    p->setSmoothPenColor(0, 0);
    EXPECT_EQ(p->getPenColor(), Color3B(255, 0, 0));
    // Each of the 4 steps adds a quarter of the difference, cut to a whole number: 255 / 4 = 63,
    // so red falls to 192 and blue rises to 63. Blue appears twice, as the end of one walk and the
    // start of the next, which leads back to the first entry.
    std::vector<Color3B> want{{192, 0, 63}, {128, 0, 127}, {64, 0, 191}, {0, 0, 255}, {0, 0, 255}, {63, 0, 192}};
    for (size_t i = 0; i < want.size(); ++i) {
        Color3B got = p->getNextSmoothPenColor();
        EXPECT_EQ(got, want[i]) << i << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
    // Counters past the steps move the index on.
    p->setSmoothPenColor(0, 9);
    EXPECT_EQ(p->getSmoothPenColorIndex(), 0);
    // 9 is 2 * 4 + 1: the index moves on by two, which in a list of two comes back to 0, and 1 is
    // left on the counter.
    EXPECT_EQ(p->getSmoothPenColorCounter(), 1);
    p->setSmoothPenColor(0, -5);
    EXPECT_EQ(p->getSmoothPenColorIndex(), 1);
    EXPECT_EQ(p->getSmoothPenColorCounter(), 3);
}

TEST_F(Pen, QueuedStampsEachHaveASpriteReusedAfterTheBatch) {
    QDCanvas* c = canvas(200, 20, 30);
    QDPen* p = c->getPen();
    c->beginContinuousLine(false);
    line(c, Vec2(10, 10), Vec2(100, 10));  // 10, 40, 70, 100
    EXPECT_EQ(p->getStampSprites().size(), 4u);
    line(c, Vec2(100, 10), Vec2(160, 10));  // 130, 160: the batch starts again at the first sprite
    EXPECT_EQ(p->getStampSprites().size(), 4u);
    // The second batch placed its stamps 130 and 160 with the first two sprites. The other two are
    // kept for a longer batch, so the size stays at 4.
    EXPECT_EQ(p->getStampSprites()[1]->getPosition(), Vec2(160, 10));
    c->endContinuousLine(false);
    for (int x : {10, 40, 70, 100, 130, 160}) EXPECT_TRUE(painted(c, x, 10)) << x;

    // A queued stamp is drawn later and needs its sprite until then; an immediate one is finished
    // at once, so a single sprite can move from stamp to stamp.
    QDCanvas::setUseRenderQueueMode(false);
    QDCanvas* d = canvas(200, 20, 30);
    d->beginContinuousLine(false);
    line(d, Vec2(10, 10), Vec2(100, 10));
    d->endContinuousLine(false);
    EXPECT_EQ(d->getPen()->getStampSprites().size(), 1u) << "immediate stamps draw at once";
    EXPECT_TRUE(painted(d, 70, 10));
}

TEST_F(Pen, EraserClearsWhereTheStampIsOpaque) {
    for (bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "queued" : "immediate");
        QDCanvas::setUseRenderQueueMode(queued);
        QDCanvas* c = canvas(40, 40);
        c->clear(1, 0, 0, 1);
        c->getPen()->setPenEraserMode(true);
        // A source factor of 0 adds nothing of the stamp's own colour, so the stamp can only take
        // away from the picture.
        EXPECT_EQ(c->getPen()->getPenBlendMode().src, 0u);
        pass(c, [&] { c->drawPoint(Vec2(20, 20)); });
        EXPECT_EQ(at(c, 20, 20).a, 0);
        // This pixel is 10 away from the stamp in both directions and must keep the red.
        EXPECT_TRUE(wtest::near(at(c, 30, 30), eng::Color4B(255, 0, 0, 255)));
        c->getPen()->setPenEraserMode(false);
        EXPECT_EQ(c->getPen()->getPenBlendMode(), eng::BlendFunc::ALPHA_PREMULTIPLIED);
    }
}

TEST_F(Pen, CurvesAndSmoothLinesStampAlongTheirPath) {
    QDCanvas* c = canvas(120, 120, 2);
    // Half-way the curve is at x = (10 + 3*10 + 3*100 + 100) / 8 = 55 and y = (10 + 3*100 + 3*100
    // + 10) / 8 = 77.5, which is the arch's highest point.
    pass(c, [&] { c->drawBezier(Vec2(10, 10), Vec2(10, 100), Vec2(100, 100), Vec2(100, 10)); });
    EXPECT_TRUE(painted(c, 10, 10));
    EXPECT_TRUE(painted(c, 100, 10)) << "the end point";
    EXPECT_TRUE(painted(c, 55, 77)) << "the top of the arch";
    EXPECT_FALSE(painted(c, 55, 40));
    QDCanvas* d = canvas(120, 120, 2);
    pass(d, [&] { d->drawSmoothLine({Vec2(10, 10), Vec2(60, 60), Vec2(110, 10)}, 0); });
    EXPECT_TRUE(painted(d, 10, 10));
    EXPECT_TRUE(paintedNear(d, 110, 10));
    EXPECT_TRUE(paintedNear(d, 60, 60, 1)) << "through the middle point";
    // A closed polyline comes back to its start.
    QDCanvas* e = canvas(120, 120, 2);
    pass(e, [&] { e->drawSmoothLine({Vec2(20, 20), Vec2(100, 20), Vec2(60, 100), Vec2(20, 20)}, 0); });
    for (auto p : {Vec2(20, 20), Vec2(100, 20), Vec2(60, 100)}) EXPECT_TRUE(paintedNear(e, int(p.x), int(p.y)));
}

TEST_F(Pen, DoublePenDrawsBothHalvesIntoTheStroke) {
    std::string second = asset("second.png", 3, 3, eng::Color4B(0, 0, 255, 255));
    QDCanvas* c = QDCanvas::create(60, 20);
    QDPenDouble* p = QDPenDouble::create(stamp.c_str(), 255, second.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isDoublePen());
    p->setDrawStep(10);
    c->setPen(p);
    c->beginContinuousLine(false);
    // The batch lies inside the continuous line: it has to be closed before the line ends and is
    // merged.
    c->beginDraw();
    p->drawLine(Vec2(10, 10), Vec2(50, 10));
    c->endDraw();
    c->endContinuousLine(false);
    // At step 10 a stamp falls on x = 30, and there the second texture's blue is what shows.
    EXPECT_TRUE(wtest::near(at(c, 30, 10), eng::Color4B(0, 0, 255, 255))) << wtest::str(at(c, 30, 10));
    // The texture that held the stroke is given up once the line has ended.
    EXPECT_EQ(p->getDrawContinuousLineRender(), nullptr);
}

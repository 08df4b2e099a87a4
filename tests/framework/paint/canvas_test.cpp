// QDCanvas: strokes from forwarded and real touches, smoothing, mapping, resizing, undo, copies.
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/render/Image.h"
#include "tests/framework/paint/PaintFixture.h"
#include "tests/support/EngineTest.h"

using eng::Color4B;
using eng::Vec2;
using painttest::PaintTest;

namespace {
// Drives a drawing canvas through whole touch strokes and direct draw calls, then reads single
// pixels back to see where the pen has left its mark. Touches reach the canvas in two ways: handed
// over by the test with doTouchBegan, doTouchMoved and doTouchEnded, or sent through the engine's
// input, which needs the canvas in a running scene. Both end in the same picture, which the later
// tests resize, undo, clone or export as an image. The third argument of the canvas helper is the
// pen's draw step, so it decides which pixels along a stroke carry a stamp.
const Color4B kRed(255, 0, 0, 255);
}

class Canvas : public PaintTest {
protected:
    // A stroke through forwarded touches.
    void stroke(QDCanvas* c, std::initializer_list<Vec2> points) {
        // One touch object serves the whole stroke, so the began, moved and ended calls all refer
        // to the same touch.
        eng::Touch t;
        auto it = points.begin();
        // The first point begins the stroke and the others are moves, so a list of one point gives
        // a dot without a move. The list must not be empty, because the iterator is read before it
        // is compared with end().
        c->doTouchBegan(touchAt(t, *it));
        for (++it; it != points.end(); ++it) c->doTouchMoved(touchAt(t, *it));
        // The touch is not moved before it ends, so the stroke stops at the last point of the
        // list.
        c->doTouchEnded(&t);
    }
};

TEST_F(Canvas, ForwardedTouchesDrawWithANodeSpaceOffset) {
    // The doodle board forwards its touches and shifts them in the canvas's own space.
    eng::Scene* scene = eng::Scene::create();
    QDCanvas* c = canvas(60, 60, 2);
    c->setPosition(Vec2(20, 20));
    scene->addChild(c);
    runSceneFrame(scene);
    // With true the offset is added after the conversion to the canvas's space. The touch at (30,
    // 30) becomes (10, 10) there, as the canvas stands at (20, 20), and then (15, 10). The one at
    // (50, 30) becomes (35, 10).
    c->setTouchDrawOffset(Vec2(5, 0), true);
    std::vector<std::string> calls;
    c->setOnTouchDrawBegan([&](QDCanvas*, eng::Touch*) { calls.push_back("began"); });
    // Records "?" if the canvas is not yet drawing, so the expected list below checks the flag as
    // well as the order of the callbacks.
    c->setOnTouchDrawBeganAfter([&](QDCanvas* cv, eng::Touch*) { calls.push_back(cv->isTouchDrawing() ? "after" : "?"); });
    c->setOnTouchDrawing([&](QDCanvas*, eng::Touch*) { calls.push_back("drawing"); });
    c->setOnTouchDrawEnd([&](QDCanvas*, eng::Touch*) { calls.push_back("end"); });
    stroke(c, {Vec2(30, 30), Vec2(50, 30)});
    EXPECT_EQ(calls, (std::vector<std::string>{"began", "after", "drawing", "end"}));
    EXPECT_FALSE(c->isTouchDrawing());
    for (int x : {15, 25, 35}) EXPECT_TRUE(painted(c, x, 10)) << x;
    EXPECT_FALSE(painted(c, 10, 10)) << "offset by 5";
    // Offset added before the conversion: the same points land at the same place for a canvas not scaled.
    c->setTouchDrawOffset(Vec2(0, 20), false);
    eng::Touch t;
    // With false the shift comes first: (30, 30) becomes (30, 50), and taking off the canvas's
    // position (20, 20) leaves (10, 30).
    EXPECT_EQ(c->canvasPointOfTouch(touchAt(t, Vec2(30, 30))), Vec2(10, 30));
}

TEST_F(Canvas, FlipYMapsFromTheTop) {
    QDCanvas* c = canvas(300, 300);
    c->setTouchDrawFlipY(true);
    eng::Touch t;
    // The flip measures from the top edge of a canvas 300 high: 300 - 100 = 200. The x value is
    // untouched.
    EXPECT_EQ(c->canvasPointOfTouch(touchAt(t, Vec2(40, 100))), Vec2(40, 200));
    c->setTouchDrawFlipY(false);
    EXPECT_EQ(c->canvasPointOfTouch(touchAt(t, Vec2(40, 100))), Vec2(40, 100));
}

TEST_F(Canvas, RealTouchesOutsideTheRectangleStartNothingUnlessAllowed) {
    eng::Scene* scene = eng::Scene::create();
    QDCanvas* c = canvas(100, 100, 2);
    c->setTouchDrawEnabled(true);
    scene->addChild(c);
    runSceneFrame(scene);
    // The touch begins 10 to the right of a canvas 100 wide. A touch refused at its beginning
    // stays refused, so moving to (90, 50) inside must not start a stroke later.
    testsupport::input::touchBegin(1, Vec2(110, 50));
    EXPECT_FALSE(c->isTouchDrawing());
    testsupport::input::touchMove(1, Vec2(90, 50));
    testsupport::input::touchEnd(1, Vec2(90, 50));
    EXPECT_FALSE(painted(c, 90, 50));

    c->setTouchDrawOutside(true);
    // The same beginning is now accepted. The stroke runs from x = 110 to 80 in steps of 2 and so
    // puts a stamp on 90, the pixel that stayed empty before.
    testsupport::input::touchBegin(2, Vec2(110, 50));
    EXPECT_TRUE(c->isTouchDrawing());
    testsupport::input::touchMove(2, Vec2(80, 50));
    testsupport::input::touchEnd(2, Vec2(80, 50));
    EXPECT_FALSE(c->isTouchDrawing());
    EXPECT_TRUE(painted(c, 90, 50));

    // Inside, through the real dispatcher, with a custom rectangle that excludes the left half.
    c->setTouchDrawOutside(false);
    c->setCustomizeTouchRect(eng::Rect(50, 0, 50, 100));
    // This point lies inside the canvas but left of the rectangle, which covers x from 50 to 100,
    // so only the custom rectangle can turn it away.
    testsupport::input::touchBegin(3, Vec2(20, 20));
    EXPECT_FALSE(c->isTouchDrawing());
    testsupport::input::touchEnd(3, Vec2(20, 20));
    testsupport::input::touchBegin(4, Vec2(70, 20));
    EXPECT_TRUE(c->isTouchDrawing());
    testsupport::input::touchEnd(4, Vec2(70, 20));
    EXPECT_TRUE(painted(c, 70, 20));
}

TEST_F(Canvas, SmoothStrokeSkipsShortMovesAndRedrawsThroughKeyPoints) {
    QDCanvas* c = canvas(120, 60, 2);
    // The third switch turns smoothing on. The first one, for real touches, can stay off because
    // forwarded touches draw without it.
    c->setTouchDrawEnabled(false, false, true);
    eng::Touch t;
    c->doTouchBegan(touchAt(t, Vec2(10, 10)));
    c->doTouchMoved(touchAt(t, Vec2(14.9f, 10)));
    EXPECT_EQ(c->getTouchDrawPoints().size(), 1u) << "a move of 4.9 is neither drawn nor collected";
    EXPECT_FALSE(painted(c, 14, 10));
    // The distance is taken from the last collected point, (10, 10), and not from the skipped one:
    // 5 is just enough, while 0.1 from (14.9, 10) would be skipped again.
    c->doTouchMoved(touchAt(t, Vec2(15, 10)));
    EXPECT_EQ(c->getTouchDrawPoints().size(), 2u);
    c->doTouchMoved(touchAt(t, Vec2(60, 10)));
    c->doTouchMoved(touchAt(t, Vec2(60, 50)));
    c->doTouchMoved(touchAt(t, Vec2(100, 50)));
    // The raw stroke went straight down through this pixel, so an empty picture here shows that
    // nothing is merged before the end.
    EXPECT_FALSE(painted(c, 60, 30)) << "the stroke is on the temporary texture until it ends";
    c->doTouchEnded(&t);
    // The ending reduces the collected points to key points and redraws the stroke through them.
    // First and last point are kept exactly; the curve between them may stray a little, hence the
    // checks with paintedNear.
    const auto& keys = c->getTouchDrawSmoothPoints();
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys.front(), Vec2(10, 10));
    EXPECT_EQ(keys.back(), Vec2(100, 50));
    EXPECT_TRUE(painted(c, 10, 10));
    EXPECT_TRUE(paintedNear(c, 100, 50));
    EXPECT_TRUE(paintedNear(c, 60, 10)) << "the redrawn stroke passes the corner";
    EXPECT_FALSE(c->getTempRender()->isVisible());
}

TEST_F(Canvas, KeyPointsKeepTheCornersOfAPolyline) {
    std::vector<Vec2> points;
    for (int x = 0; x <= 50; x += 5) points.emplace_back(float(x), 0.f);
    // Starts at 5 so that the corner (50, 0) is in the list once. The 21 points shrink to 3, as
    // those on a straight run add nothing to the shape.
    for (int y = 5; y <= 50; y += 5) points.emplace_back(50.f, float(y));
    std::vector<Vec2> keys;
    QDCanvas::computeBezierCurveKeyPoint(points, keys);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], Vec2(0, 0));
    EXPECT_EQ(keys[1], Vec2(50, 0)) << "the corner";
    EXPECT_EQ(keys[2], Vec2(50, 50));
    keys.clear();
    // Two points have no corner between them, so both come back as they are.
    QDCanvas::computeBezierCurveKeyPoint({Vec2(1, 1), Vec2(2, 2)}, keys);
    EXPECT_EQ(keys.size(), 2u);
}

TEST_F(Canvas, TemporaryStrokeIsDroppedAtTheEnd) {
    QDCanvas* c = canvas(60, 60, 2);
    // The second switch keeps the stroke on the temporary texture, which is hidden at the end
    // without being merged.
    c->setTouchDrawEnabled(false, true, false);
    stroke(c, {Vec2(10, 10), Vec2(50, 10)});
    EXPECT_FALSE(painted(c, 30, 10));
    EXPECT_FALSE(c->getTempRender()->isVisible());
}

TEST_F(Canvas, NoMoveDrawOnlyDrawsTheFirstDot) {
    QDCanvas* c = canvas(60, 60, 2);
    // The fourth switch leaves out drawing on moves, so the dot of the beginning is all that
    // remains.
    c->setTouchDrawEnabled(false, false, false, true);
    stroke(c, {Vec2(10, 10), Vec2(50, 10)});
    EXPECT_TRUE(painted(c, 10, 10));
    EXPECT_FALSE(painted(c, 30, 10));
}

TEST_F(Canvas, ResizingKeepsThePictureCentredAndUpright) {
    QDCanvas* c = canvas(40, 40);
    pass(c, [&] { c->drawPoint(Vec2(5, 35)); });  // near the top-left
    ASSERT_TRUE(painted(c, 5, 35));
    // Growing from 40 to 80 adds (80 - 40) / 2 = 20 on each side, so the dot at (5, 35) moves to
    // (25, 55). A copy turned upside down would put it at y = 20 + (40 - 35) = 25, which the check
    // at (25, 25) rules out.
    c->setCanvasSize(80, 80);
    EXPECT_EQ(c->getCanvasSize(), eng::Size(80, 80));
    EXPECT_EQ(c->getContentSize(), eng::Size(80, 80));
    EXPECT_TRUE(painted(c, 25, 55));
    EXPECT_FALSE(painted(c, 25, 25)) << "not flipped";
    EXPECT_FALSE(painted(c, 5, 35));
}

TEST_F(Canvas, UndoAtLimitThreeDropsTheOldestAndRestoresEarlierPictures) {
    QDCanvas* c = canvas(100, 20, 2);
    std::vector<int> events;
    c->setOnUndoChanged([&](QDCanvas*, CanvasUndoType type) { events.push_back(type); });
    c->setEnableUndo(true, 3);
    EXPECT_TRUE(c->isEnableUndo());
    EXPECT_FALSE(c->isUndoAble());
    eng::LogCapture::clear();
    // Strokes begin at x = 10, 30, 50 and 70. Each saves the picture from before it, so the fourth
    // finds the limit of three reached and pushes out the oldest entry, the empty picture.
    for (int i = 0; i < 4; ++i) stroke(c, {Vec2(10.f + 20 * i, 10), Vec2(14.f + 20 * i, 10)});
    EXPECT_EQ(c->getUndoSize(), 3);
    EXPECT_TRUE(eng::LogCapture::contains("pushUndo: pop first: 2", "QDUtils"));
    EXPECT_TRUE(eng::LogCapture::contains("pushUndo: push undo: 3", "QDUtils"));
    for (int x : {10, 30, 50, 70}) EXPECT_TRUE(painted(c, x, 10)) << x;
    EXPECT_TRUE(c->undo());
    EXPECT_TRUE(c->undo());
    EXPECT_TRUE(c->undo());
    EXPECT_TRUE(eng::LogCapture::contains("undo: undo: 1", "QDUtils"));
    // Back to the picture before the second stroke.
    EXPECT_TRUE(painted(c, 10, 10));
    for (int x : {30, 50, 70}) EXPECT_FALSE(painted(c, x, 10)) << x;
    EXPECT_FALSE(c->undo());
    // Three pushes report 1, the push that drops an entry reports 3 alone, and each successful
    // undo reports 2. The refused fourth undo reports nothing.
    EXPECT_EQ(events, (std::vector<int>{1, 1, 1, 3, 2, 2, 2}));
    // The canvas draws on after an undo.
    stroke(c, {Vec2(90, 10), Vec2(92, 10)});
    EXPECT_TRUE(painted(c, 90, 10));
    c->clearUndo(true);
    EXPECT_EQ(events.back(), 0);
    c->setEnableUndo(false, 3);
    EXPECT_FALSE(c->isEnableUndo());
    EXPECT_FALSE(c->undo());
}

TEST_F(Canvas, UndoLimitBelowOneLeavesUndoOff) {
    QDCanvas* c = canvas(40, 20, 2);
    int events = 0;
    c->setOnUndoChanged([&](QDCanvas*, CanvasUndoType) { ++events; });
    for (int limit : {0, -2}) {
        eng::LogCapture::clear();
        c->setEnableUndo(true, limit);
        EXPECT_EQ(eng::LogCapture::count("limit below 1", "QDUtils"), 1u);
        EXPECT_FALSE(c->isEnableUndo());
        // Neither an explicit push nor the one a stroke would make may add an entry while undo is
        // off.
        c->pushUndo();
        stroke(c, {Vec2(10, 10), Vec2(12, 10)});
        EXPECT_EQ(c->getUndoSize(), 0);
        EXPECT_FALSE(c->undo());
    }
    EXPECT_EQ(events, 0);
}

TEST_F(Canvas, UndoTakesAGivenImageStack) {
    QDCanvas* c = canvas(20, 20);
    auto* images = new std::vector<eng::Image*>();
    QDCanvas* other = canvas(20, 20);
    other->clear(1, 0, 0, 1);
    // The vector and the image in it go over to the canvas with setEnableUndo; the test neither
    // deletes nor releases them. The picture has one colour, so its orientation does not matter.
    images->push_back(other->getRender()->newImage(false));
    c->setEnableUndo(true, 2, images);
    EXPECT_EQ(c->getUndoSize(), 1);
    EXPECT_TRUE(c->undo());
    EXPECT_TRUE(wtest::near(at(c, 10, 10), kRed));
}

TEST_F(Canvas, ClearsAndRandomColours) {
    for (bool queued : {true, false}) {
        QDCanvas::setUseRenderQueueMode(queued);
        QDCanvas* c = canvas(20, 20);
        // A list of one colour leaves the random choice a single result, which makes it testable.
        c->setRandomCanvasColorArray({eng::Color3B(255, 0, 0)});
        c->clearWithRandomColor();
        EXPECT_TRUE(wtest::near(at(c, 3, 3), kRed)) << queued;
        c->clear(0, 0, 0, 0);
        EXPECT_EQ(at(c, 3, 3).a, 0);
        c->setRandomCanvasColorArray({});
        // With an empty list the colour is not fixed, but it must still be opaque, so only the
        // alpha is checked.
        c->clearWithRandomColor();
        EXPECT_EQ(at(c, 3, 3).a, 255);
    }
}

TEST_F(Canvas, ClonesCopyThePictureThePenAndTheSwitches) {
    QDCanvas* c = canvas(40, 40, 3);
    c->getPen()->setPenColor(eng::Color3B(0, 255, 0));
    pass(c, [&] { c->drawPoint(Vec2(8, 30)); });
    c->setTouchDrawEnabled(true, false, true);
    c->setTouchDrawFlipY(true);
    c->setEnableUndo(true, 4);
    int drawn = 0;
    c->setOnTouchDrawEnd([&](QDCanvas*, eng::Touch*) { ++drawn; });
    auto* copy = dynamic_cast<QDCanvas*>(c->clone(true, false));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(wtest::near(at(copy, 8, 30), Color4B(0, 255, 0, 255))) << wtest::str(at(copy, 8, 30));
    ASSERT_NE(copy->getPen(), nullptr);
    // The copy needs a pen of its own, with the step and colour taken over; with a shared one, a
    // change on either canvas would show on the other.
    EXPECT_NE(copy->getPen(), c->getPen());
    EXPECT_EQ(copy->getPen()->getDrawStep(), 3);
    EXPECT_EQ(copy->getPen()->getPenColor(), eng::Color3B(0, 255, 0));
    EXPECT_TRUE(copy->isTouchDrawEnabled());
    EXPECT_TRUE(copy->isTouchDrawFlipY());
    EXPECT_TRUE(copy->isEnableUndo());
    EXPECT_EQ(copy->getUndoSize(), 0);
    eng::Touch t;
    copy->doTouchBegan(touchAt(t, Vec2(20, 20)));
    copy->doTouchEnded(&t);
    // The callback was set on the original, so a count of 1 after a stroke on the copy shows that
    // callbacks are copied too.
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(copy->getUndoSize(), 1);
}

TEST_F(Canvas, NoPenDrawsNothing) {
    // Made directly, without the fixture's helper, so that the canvas has no pen.
    QDCanvas* c = QDCanvas::create(20, 20);
    eng::Touch t;
    c->doTouchBegan(touchAt(t, Vec2(5, 5)));
    c->doTouchMoved(touchAt(t, Vec2(10, 5)));
    c->doTouchEnded(&t);
    c->beginDraw();
    c->drawLine(Vec2(0, 0), Vec2(10, 10));
    c->endDraw();
    EXPECT_FALSE(c->isTouchDrawing());
    // Both the touch stroke from (5, 5) and the diagonal line would cross this pixel.
    EXPECT_EQ(at(c, 5, 5).a, 0);
}

TEST_F(Canvas, SpritesDrawIntoThePicture) {
    QDCanvas* c = canvas(40, 40);
    eng::Sprite* s = eng::Sprite::create(asset("red.png", 4, 4, kRed));
    c->drawSprite(s, Vec2(30, 10));
    EXPECT_TRUE(wtest::near(at(c, 30, 10), kRed));
    eng::Image* img = c->getCanvasImageNew();
    ASSERT_NE(img, nullptr);
    // Image rows count from the top, canvas positions from the bottom: y = 10 of 40 is row 40 - 1
    // - 10 = 29.
    EXPECT_TRUE(wtest::near(testgl::imagePixel(img, 30, 29), kRed)) << "upright";
    // getCanvasImageNew hands its image to the caller, who must release it; readCanvasImage fills
    // an image the caller already has.
    img->release();
    eng::Image* read = eng::Image::create();
    EXPECT_TRUE(c->readCanvasImage(read));
    EXPECT_EQ(read->getWidth(), 40);
}

// The view: the no-border policy's numbers, touch mapping through the viewport, fingers down.
#include <gtest/gtest.h>

#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/render/MatrixStack.h"
#include "tests/support/EngineTest.h"

using namespace eng;
namespace input = testsupport::input;

namespace {

// Checks how a 1363 x 768 design fills frames of other shapes without borders, and how touches and
// the projection follow from that. The table builds headless views and compares scale, visible
// area and viewport with worked numbers. The wide-frame fixture runs a 2160 x 1080 frame under the
// director, sends pixels and design points through the view and reads back what listeners receive.
// Both rest on the same mapping, so the figures of the first table row return in the touch tests.
struct PolicyCase {
    float frameW, frameH;
    float scale;
    Size visible;
    Vec2 origin;
    Rect viewport;
};

class NoBorderPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(NoBorderPolicy, Numbers) {
    const PolicyCase& c = GetParam();
    View* v = View::createHeadless(int(c.frameW), int(c.frameH));
    v->setDesignResolutionSize(1363, 768, ResolutionPolicy::NO_BORDER);
    // The larger of the two frame-to-design ratios wins, so that the design covers the whole
    // frame. For 2160 x 1080 they are 2160 / 1363 = 1.58474 and 1080 / 768 = 1.40625, so the width
    // decides.
    EXPECT_NEAR(v->getScaleX(), c.scale, 1e-3);
    EXPECT_EQ(v->getScaleX(), v->getScaleY());
    EXPECT_NEAR(v->getVisibleSize().width, c.visible.width, 0.05);
    // Frame size divided by scale: 1080 / 1.58474 = 681.5 of the 768 design units stay visible.
    EXPECT_NEAR(v->getVisibleSize().height, c.visible.height, 0.05);
    EXPECT_NEAR(v->getVisibleOrigin().x, c.origin.x, 0.05);
    // The cropped part is split evenly between both sides: (768 - 681.5) / 2 = 43.25.
    EXPECT_NEAR(v->getVisibleOrigin().y, c.origin.y, 0.05);
    const Rect& vp = v->getViewPortRect();
    EXPECT_NEAR(vp.origin.x, c.viewport.origin.x, 0.05);
    // The viewport is the whole scaled design centred on the frame, so it starts outside it: 768 *
    // 1.58474 = 1217.08 high, and (1080 - 1217.08) / 2 = -68.54.
    EXPECT_NEAR(vp.origin.y, c.viewport.origin.y, 0.05);
    EXPECT_NEAR(vp.size.width, c.viewport.size.width, 0.05);
    EXPECT_NEAR(vp.size.height, c.viewport.size.height, 0.05);
    EXPECT_EQ(v->getDesignResolutionSize(), Size(1363, 768));
    // Visible area corners in pixels are the frame's corners.
    Vec2 topLeft = v->pixelsToPoints(0, 0);
    EXPECT_NEAR(topLeft.x, c.origin.x, 0.05);
    // Pixel y runs down and point y runs up, so pixel row 0 is the top of the visible area: 43.25
    // + 681.5 = 724.75 in the first row of the table.
    EXPECT_NEAR(topLeft.y, c.origin.y + c.visible.height, 0.05);
    Vec2 bottomRight = v->pixelsToPoints(c.frameW, c.frameH);
    EXPECT_NEAR(bottomRight.x, c.origin.x + c.visible.width, 0.05);
    EXPECT_NEAR(bottomRight.y, c.origin.y, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, NoBorderPolicy,
    ::testing::Values(
        // Wider than the design: cropped top and bottom.
        PolicyCase{2160, 1080, 1.58474f, {1363, 681.5f}, {0, 43.25f}, {0, -68.54f, 2160, 1217.08f}},
        // Narrower: cropped left and right.
        PolicyCase{1024, 768, 1.0f, {1024, 768}, {169.5f, 0}, {-169.5f, 0, 1363, 768}},
        PolicyCase{1363, 768, 1.0f, {1363, 768}, {0, 0}, {0, 0, 1363, 768}},
        PolicyCase{2726, 1536, 2.0f, {1363, 768}, {0, 0}, {0, 0, 2726, 1536}}));

TEST(ViewTest, InvalidSizesAreRefused) {
    LogCapture::clear();
    EXPECT_EQ(View::createHeadless(0, 10), nullptr);
    View* v = View::createHeadless(100, 100);
    v->setDesignResolutionSize(-1, 10, ResolutionPolicy::NO_BORDER);
    v->setFrameSize(0, 0);
    EXPECT_EQ(v->getFrameSize(), Size(100, 100));
    EXPECT_EQ(v->getDesignResolutionSize(), Size(100, 100))
        << "without a policy the design size is the frame";
    // One line for each refused call: the view of width 0, the negative design width and the 0 x 0
    // frame size.
    EXPECT_EQ(LogCapture::count("invalid", "engine"), 3u);
}

class WideFrameTouch : public testsupport::EngineTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which creates the view from it.
        frameSize = Size(2160, 1080);
        EngineTest::SetUp();
    }
};

TEST_F(WideFrameTouch, PixelsMapThroughTheViewport) {
    Director* d = Director::getInstance();
    EXPECT_NEAR(d->getVisibleSize().height, 681.5, 0.05);
    EXPECT_NEAR(d->getVisibleOrigin().y, 43.25, 0.05);
    EXPECT_EQ(d->getWinSize(), Size(1363, 768));

    Scene* scene = Scene::create();
    runScene(scene);
    std::vector<Vec2> seen;
    auto* l = TouchListener::create();
    l->onTouchBegan = [&seen](Touch* t, Event*) {
        // Began and ended both append a location, so one complete touch adds two entries.
        seen.push_back(t->getLocation());
        return true;
    };
    l->onTouchEnded = [&seen](Touch* t, Event*) { seen.push_back(t->getLocation()); };
    d->getEventDispatcher()->addListenerWithFixedPriority(l, 1);
    input::touchBeginPixels(7, 1080, 540);  // frame centre
    input::touchEndPixels(7, 0, 0);         // top-left pixel
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0].x, 681.5, 0.05);
    // The centre pixel is 540 / 1.58474 = 340.75 points below the visible top at 724.75, which
    // gives 384, half the design height.
    EXPECT_NEAR(seen[0].y, 384, 0.05);
    EXPECT_NEAR(seen[1].x, 0, 0.05);
    EXPECT_NEAR(seen[1].y, 724.75, 0.05);

    // Design points go out through the same policy and come back unchanged.
    seen.clear();
    input::tap(Vec2(100, 200), 8);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0].x, 100, 0.01);
    EXPECT_NEAR(seen[0].y, 200, 0.01);
}

TEST_F(WideFrameTouch, FingersDownInBeginOrder) {
    View* v = Director::getInstance()->getOpenGLView();
    // Neither sorted nor equal to their positions, so a list ordered by id would fail the checks
    // below.
    intptr_t ids[3] = {5, 2, 9};
    float xs[3] = {1, 2, 3}, ys[3] = {4, 5, 6};
    v->handleTouchesBegin(3, ids, xs, ys);
    auto down = v->getAllTouches();
    ASSERT_EQ(down.size(), 3u);
    EXPECT_EQ(down[0]->getID(), 5);
    EXPECT_EQ(down[1]->getID(), 2);
    EXPECT_EQ(down[2]->getID(), 9);
    intptr_t endOne[1] = {2};
    // With a count of 1 only the first coordinates are used; the id alone picks the finger to
    // lift.
    v->handleTouchesEnd(1, endOne, xs, ys);
    // The earlier list is a copy taken before the lift, so it has to be fetched again. The
    // remaining fingers keep their begin order.
    down = v->getAllTouches();
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[0]->getID(), 5);
    EXPECT_EQ(down[1]->getID(), 9);
    v->cancelAllTouches();
    EXPECT_TRUE(v->getAllTouches().empty());
}

}  // namespace

// Start-up sets the projection before the design size; the projection must still span the design size.
TEST_F(WideFrameTouch, ProjectionSetBeforeTheDesignSizeFollowsIt) {
    Director* d = Director::getInstance();
    View* view = d->getOpenGLView();
    // Makes the design as large as the frame first, so the projection set next is built for a size
    // that the following call replaces.
    view->setDesignResolutionSize(2160, 1080, ResolutionPolicy::NO_BORDER);
    d->setProjection(Director::Projection::_2D);
    view->setDesignResolutionSize(1363, 768, ResolutionPolicy::NO_BORDER);
    const Mat4& p = MatrixStack::getInstance()->get(MatrixStackType::PROJECTION);
    // The design's top-right corner maps to clip (1, 1).
    Vec3 corner = p.transformPoint(Vec3(1363, 768, 0));
    // A projection left at 2160 x 1080 would put this corner at x = 2 * 1363 / 2160 - 1 = 0.26
    // instead of 1.
    EXPECT_NEAR(corner.x, 1, 1e-5);
    EXPECT_NEAR(corner.y, 1, 1e-5);
}

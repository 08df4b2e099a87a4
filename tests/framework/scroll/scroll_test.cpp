// Scroll layers by real touches through the view and dispatcher, frame by frame on both axes: the rubber
// band, releases and flicks, paging, pages and lazy loading, pause and resume, item clicks, the page dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/nodes/Scene.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "framework/widgets/QDTrackBar.h"
#include "tests/framework/layout/LayoutFixture.h"
#include "tests/support/EngineTest.h"

using eng::Rect;
using eng::Vec2;
using testsupport::pump;
using testsupport::pumpFrames;
namespace input = testsupport::input;

namespace {

// Drives strips of equal items with simulated touches and compares where they end up and what they
// report. strip() builds a layer, puts it on the scene made in SetUp and hooks its stop callback
// to the shared counter; drag() then plays a finger, and the test pumps frames until the movement
// is over. A sign s maps distances onto the axis, since horizontal content is revealed at negative
// positions and vertical content at positive ones. Loops over both directions remove their layers
// at the end of a pass, so the next strip gets the touches alone.
class ScrollTest : public ltest::LayoutTest {
protected:
    eng::Scene* scene = nullptr;
    // Shared by the strips of one test. strip() sets it back to zero, so with two strips alive it
    // counts from the moment the later one was built.
    int stopped = 0;

    void SetUp() override {
        LayoutTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here; otherwise the scene would be built on a fixture that is not ready.
        if (HasFatalFailure()) return;
        asset("pics/item.png", 20, 20, eng::Color4B(255, 255, 255, 255));
        scene = eng::Scene::create();
        runSceneFrame(scene);
    }

    // Filled by position in the tests: {3, 200, 200} is three items of length 200 in a window of
    // 200. The defaults give 10 x 100 = 1000 points of content in a window of 200, so the strip
    // can scroll by 800.
    struct Strip {
        int count = 10;
        float length = 100;
        float window = 200;
        bool lazy = false;
        bool clickAble = false;
    };

    // Items of the given length in a window (0, 0, window x 100) or (0, 0, 100 x window), on the stage.
    QDScrollLayer* strip(bool h, const Strip& s) {
        QDScrollLayer* layer = h ? static_cast<QDScrollLayer*>(QDHScrollLayer::create())
                                 : static_cast<QDScrollLayer*>(QDVScrollLayer::create());
        std::vector<QDScrollItem*> items;
        for (int i = 0; i < s.count; ++i) {
            QDSprite* sprite = QDSprite::create("pics/item.png");
            sprite->setPosition(50, 50);
            items.push_back(QDScrollItem::create(sprite, h ? s.length : 100, h ? 100 : s.length));
        }
        const Rect window = h ? Rect(0, 0, s.window, 100) : Rect(0, 0, 100, s.window);
        layer->initWithItems(items, window, nullptr, s.lazy, 255, eng::Color3B::WHITE, s.clickAble, false,
                             false, 0, 0);
        // The callback is in place before the layer enters the scene, but the counter is cleared
        // only after one frame, so a stop reported while entering does not count.
        layer->setOnScrollStoped([this](QDScrollLayer*) { ++stopped; });
        scene->addChild(layer);
        pumpFrames(1);
        stopped = 0;
        return layer;
    }

    static float axis(QDScrollLayer* l) { return l->isHScrollbox() ? l->getPositionX() : l->getPositionY(); }
    static Vec2 along(bool h, float d) { return h ? Vec2(d, 0) : Vec2(0, d); }

    // A finger from (50, 50) moving by each step after the given time, then lifted where it is.
    void drag(bool h, const std::vector<float>& steps, double seconds) {
        // The wait happens once, before the first step. The moves and the release follow with no
        // frame between them, so the whole gesture lasts just the given seconds; with 0 no frame
        // runs at all.
        Vec2 p(50, 50);
        input::touchBegin(1, p);
        // One frame of exactly that time, so the release's elapsed milliseconds are exact.
        if (seconds > 0) pumpFrames(1, seconds);
        for (float s : steps) {
            p = p + along(h, s);
            input::touchMove(1, p);
        }
        input::touchEnd(1, p);
    }
};

TEST_F(ScrollTest, RubberBandPastTheEnds) {
    for (bool h : {true, false}) {
        SCOPED_TRACE(h ? "horizontal" : "vertical");
        QDScrollLayer* l = strip(h, {});
        // Past the start: the first 20 points move freely (still inside), the next 10 only 10 x 50 / 70.
        const float s = h ? 1 : -1;
        Vec2 p(50, 50);
        input::touchBegin(1, p);
        input::touchMove(1, p + along(h, 20 * s));
        EXPECT_FLOAT_EQ(axis(l), 20 * s);
        // Damping depends on where the strip stands before a move. From 0 it is still on the
        // bound, so the whole step of 20 counted; from 20 the next 10 are worth about 7.14, which
        // gives 27.14.
        input::touchMove(1, p + along(h, 30 * s));
        EXPECT_NEAR(axis(l), (20 + 10 * 50.0f / 70) * s, 1e-3);
        input::touchEnd(1, p + along(h, 30 * s));
        // Released outside: back to the bound in 0.2 s.
        pump(0.25);
        EXPECT_FLOAT_EQ(axis(l), 0);
        EXPECT_EQ(stopped, 1);
        l->removeFromParent();
    }
}

TEST_F(ScrollTest, ReleasesFlickSettleOrStop) {
    // Bounds: horizontal [-800, 0], vertical [0, 800]; s points into the content.
    struct Case {
        const char* what;
        float start, drag;
        double seconds;
        float end;
        int stoppedAtOnce;
    } cases[] = {
        {"-60 after 100 ms: factor 2, 120 further", 300, 60, 0.1, 480, 0},
        {"after 250 ms: factor 0, only a settle in place", 300, 60, 0.25, 360, 0},
        {"25 after 50 ms: no flick, stopped at once", 300, 25, 0.05, 325, 1},
    };
    for (bool h : {true, false}) {
        const float s = h ? -1 : 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(h ? "horizontal: " : "vertical: ") + c.what);
            QDScrollLayer* l = strip(h, {});
            l->setPosition(along(h, c.start * s));
            drag(h, {c.drag * s}, c.seconds);
            // Read before any frame runs: a release with nothing left to move reports its stop
            // during the touch itself, while a flick or settle must still be silent. After the
            // pump below, each case has reported exactly once.
            EXPECT_EQ(stopped, c.stoppedAtOnce);
            pump(0.5);
            EXPECT_NEAR(axis(l), c.end * s, 1e-3);
            EXPECT_EQ(stopped, 1);
            l->removeFromParent();
        }
    }
}

TEST_F(ScrollTest, AFlickPastTheEndOvershootsUnlessLimited) {
    for (bool h : {true, false}) {
        for (bool limited : {false, true}) {
            SCOPED_TRACE(std::string(h ? "horizontal" : "vertical") + (limited ? ", limited" : ""));
            QDScrollLayer* l = strip(h, {});
            const float s = h ? -1 : 1;
            if (limited) l->setLimitScroll(true, 0, 0);
            l->setPosition(along(h, 700 * s));
            // Far past the end: clamped to one window (128 points) beyond it, first 50 past, then back.
            l->updateScrollPosition(1000 * s, 10);
            float furthest = 0;
            // Single frames with a reading after each are needed to see the peak, 800 + 50 = 850
            // without the limit; after one long pump the strip would already be back at 800.
            // Multiplying by s makes the distance positive in both directions.
            for (int i = 0; i < 40; ++i) {
                pumpFrames(1);
                furthest = std::max(furthest, axis(l) * s);
            }
            EXPECT_NEAR(furthest, limited ? 800 : 850, 1e-3);
            EXPECT_FLOAT_EQ(axis(l), 800 * s);
            EXPECT_EQ(stopped, 1);
            l->removeFromParent();
        }
    }
}

TEST_F(ScrollTest, PagingTurnsPagesPastOneHundredPoints) {
    for (bool h : {true, false}) {
        SCOPED_TRACE(h ? "horizontal" : "vertical");
        QDScrollLayer* l = strip(h, {3, 200, 200});
        l->setPagingEnabled(true);
        std::vector<std::pair<int, int>> changes;
        l->setOnPageChange([&](eng::Node*, int now, int before) { changes.emplace_back(now, before); });
        const float s = h ? -1 : 1;
        // A drag of 150 into the content turns to the next page; a drag of 80 back returns.
        drag(h, {50 * s, 50 * s, 50 * s}, 0.4);
        // The strip was let go at 150, past the 100-point threshold, and travels the remaining 50
        // to page 1 at 200.
        pump(0.4);
        EXPECT_FLOAT_EQ(l->getCurrentPage(), 1);
        EXPECT_FLOAT_EQ(axis(l), 200 * s);
        // From 200 this leads to 120, only 80 away, so the release goes back to 200. The page is
        // the same as before, so the change callback stays silent and the list holds the first
        // turn alone.
        drag(h, {-40 * s, -40 * s}, 0.4);
        pump(0.4);
        EXPECT_FLOAT_EQ(l->getCurrentPage(), 1);
        EXPECT_FLOAT_EQ(axis(l), 200 * s);
        EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 0}}));
        l->removeFromParent();
    }
}

TEST_F(ScrollTest, ShowPageOutsideTheRangeWrapsOnlyWithoutTouchScrolling) {
    for (bool h : {true, false}) {
        SCOPED_TRACE(h ? "horizontal" : "vertical");
        QDScrollLayer* l = strip(h, {6, 100, 200});
        l->setPagingEnabled(true);
        // Six items of 100 in a window of 200 make pages 0 to 2. At first a number outside is held
        // at the nearest end: -1 gives 0 and 7 gives 2.
        l->showPage(-1, false, false);
        EXPECT_FLOAT_EQ(l->getCurrentPage(), 0);
        l->showPage(7, false, false);
        EXPECT_FLOAT_EQ(l->getCurrentPage(), 2);
        // From here on such numbers wrap: -1 becomes the last page, 2, at 2 x 200 = 400, and 3
        // becomes page 0. No frame runs in between, so the position must change within the call.
        l->setIsPageScrollAni(false);
        l->showPage(-1, false, true);
        EXPECT_FLOAT_EQ(l->getCurrentPage(), 2) << "the last page";
        EXPECT_FLOAT_EQ(axis(l), (h ? -1 : 1) * 400) << "set at once";
        l->showPage(3, false, false);
        EXPECT_FLOAT_EQ(l->getCurrentPage(), 0);
        l->removeFromParent();
    }
}

TEST_F(ScrollTest, PageCountRoundsUpPastFivePercent) {
    for (bool h : {true, false})
        for (auto [length, pages] : {std::pair<float, float>{204, 2}, {206, 3}, {200, 2}}) {
            SCOPED_TRACE(std::to_string(length));
            // With a window of 100, 204 is 2.04 windows and the spare 4 percent is dropped, while
            // 206 leaves 6 percent and opens a third page.
            QDScrollLayer* l = strip(h, {1, length, 100});
            EXPECT_FLOAT_EQ(l->getPageCount(), pages);
            l->removeFromParent();
        }
}

TEST_F(ScrollTest, LazyLoadingShowsTheNeighbourPagesOnly) {
    for (bool h : {true, false}) {
        SCOPED_TRACE(h ? "horizontal" : "vertical");
        // Two items of 100 fill the window, so page n holds items 2n and 2n + 1.
        Strip s{12, 100, 200};
        s.lazy = true;
        QDScrollLayer* l = strip(h, s);
        ASSERT_FLOAT_EQ(l->getPageCount(), 6);
        auto shown = [l] {
            std::vector<int> v;
            for (int i = 0; i < l->getItemCount(); ++i)
                if (l->getItem(i)->getContentNode()->isVisible()) v.push_back(i);
            return v;
        };
        EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3})) << "entering the stage shows page 0 and 1";
        // Page 3 brings its neighbours 2 and 4 along, items 4 to 9, and the items of pages 0 and 1
        // are hidden again. Page 5 is the last and has a neighbour on one side only: pages 4 and
        // 5, items 8 to 11.
        l->showPage(3, false, false);
        EXPECT_EQ(shown(), (std::vector<int>{4, 5, 6, 7, 8, 9}));
        l->showPage(5, false, false);
        EXPECT_EQ(shown(), (std::vector<int>{8, 9, 10, 11}));
        l->removeFromParent();
    }
}

TEST_F(ScrollTest, NoItemsOrNoWindowShowNothing) {
    for (bool h : {true, false}) {
        SCOPED_TRACE(h ? "horizontal" : "vertical");
        // Zero items in a normal window here, three items in a window of length 0 further down.
        // Either way there is no page, and the count must come out as 0 where a plain division by
        // the window length would fail.
        Strip empty{0};
        empty.lazy = true;
        QDScrollLayer* none = strip(h, empty);
        EXPECT_FLOAT_EQ(none->getPageCount(), 0);
        none->showPage(0, false, false);
        none->lazyLoadPage(0, false);
        EXPECT_EQ(none->getPosition(), Vec2());
        Strip flat{3, 100, 0};
        flat.lazy = true;
        QDScrollLayer* l = strip(h, flat);
        EXPECT_FLOAT_EQ(l->getPageCount(), 0);
        // A position other than the origin shows that showPage leaves the layer alone; at (0, 0) a
        // reset would go unnoticed.
        l->setPosition(7, 7);
        l->showPage(1, false, false);
        EXPECT_EQ(l->getPosition(), Vec2(7, 7));
        EXPECT_EQ(stopped, 0);
        EXPECT_FLOAT_EQ(l->getPageFromPosition(-300), 0);
        none->removeFromParent();
        l->removeFromParent();
    }
}

TEST_F(ScrollTest, PagesOfPositionsStayWithinThePages) {
    for (bool h : {true, false}) {
        QDScrollLayer* l = strip(h, {6, 100, 200});
        const float s = h ? -1 : 1;
        // Pulled 30 past the start by the rubber band: still page 0.
        EXPECT_FLOAT_EQ(l->getPageFromPosition(-30 * s), 0);
        // The result keeps its fraction: 300 / 200 = 1.5. At 900 the quotient would be 4.5, which
        // is held at the last page, 2.
        EXPECT_FLOAT_EQ(l->getPageFromPosition(300 * s), 1.5f);
        EXPECT_FLOAT_EQ(l->getPageFromPosition(900 * s), 2);
        l->setPosition(along(h, -30 * s));
        EXPECT_FLOAT_EQ(l->getCurrentPage(), 0);
        l->removeFromParent();
    }
}

TEST_F(ScrollTest, ResumeTakesATenthOfASecondAndAPauseCancelsIt) {
    for (bool h : {true, false}) {
        SCOPED_TRACE(h ? "horizontal" : "vertical");
        QDScrollLayer* l = strip(h, {});
        const float s = h ? -1 : 1;
        l->pauseScroll();
        drag(h, {40 * s}, 0.4);
        EXPECT_FLOAT_EQ(axis(l), 0);
        l->resumeScroll();
        // No time passes in this drag, so the resume is still pending and the strip must not
        // follow.
        drag(h, {40 * s}, 0);
        EXPECT_FLOAT_EQ(axis(l), 0) << "not yet resumed";
        pump(0.12);
        EXPECT_FALSE(l->isScrollPaused());
        drag(h, {40 * s}, 0.4);
        EXPECT_FLOAT_EQ(axis(l), 40 * s);
        // A pause right after a resume stays.
        l->resumeScroll();
        l->pauseScroll();
        // Twice the resume delay: a pending resume that the pause had not cancelled would have
        // taken effect by now.
        pump(0.2);
        EXPECT_TRUE(l->isScrollPaused());
        drag(h, {40 * s}, 0.4);
        EXPECT_FLOAT_EQ(axis(l), 40 * s);
        l->removeFromParent();
    }
}

TEST_F(ScrollTest, ItemClicksCountOnlyInsideTheTouchRectangle) {
    for (bool h : {true, false}) {
        SCOPED_TRACE(h ? "horizontal" : "vertical");
        Strip s{4, 60, 100};
        s.clickAble = true;
        QDScrollLayer* l = strip(h, s);
        std::vector<int> clicks;
        l->setOnItemClick([&](eng::Node* n, QDTouchEvent*) { clicks.push_back(n->getTag()); });
        input::tap(l->getItem(1)->getContentNode()->getPosition());
        // An item under the finger outside the window (0, 0, 100, 100) takes the tap, the layer refuses it.
        const Vec2 beyond = h ? Vec2(115, 50) : Vec2(50, 115);
        l->getItem(2)->getContentNode()->setPosition(beyond);
        input::tap(beyond);
        EXPECT_EQ(clicks, (std::vector<int>{1}));
        // An item kept after its layer is gone: its click reaches nothing.
        eng::Node* kept = l->getItem(0)->getContentNode();
        kept->retain();
        // The retain above keeps the node alive when the layer lets go of its children. Clearing
        // the pool drops references still waiting there, so the layer is gone before the tap and
        // not merely off the stage.
        l->removeFromParent();
        eng::PoolManager::getInstance()->getCurrentPool()->clear();
        // The node leaves its old parent before the scene takes it; from then on the scene holds
        // it and the extra reference can go.
        kept->removeFromParent();
        scene->addChild(kept);
        kept->release();
        kept->setPosition(50, 50);
        input::tap({50, 50});
        EXPECT_EQ(clicks, (std::vector<int>{1}));
        kept->removeFromParent();
    }
}

TEST_F(ScrollTest, PageDotsFollowThePages) {
    asset("pics/dot.png", 10, 10, eng::Color4B(255, 255, 255, 255));
    asset("pics/dot_on.png", 10, 10, eng::Color4B(255, 0, 0, 255));
    for (bool h : {true, false}) {
        QDScrollLayer* l = strip(h, {6, 100, 200});
        l->setPagingEnabled(true);
        QDTrackBar* bar = QDTrackBar::create();
        bar->setSpriteFile("pics/dot.png", "pics/dot_on.png", 1, 4);
        scene->addChild(bar);
        // Linking the bar fills it at once: 600 / 200 = 3 dots with page 0 selected, without
        // waiting for a page change.
        l->setPageChangedTrackbar(bar);
        EXPECT_EQ(bar->getCount(), 3);
        EXPECT_EQ(bar->getSelectedIndex(), 0);
        EXPECT_TRUE(bar->isVisible());
        // No frame follows the release, so the dot has to change when the target page is chosen,
        // not when the strip arrives there.
        drag(h, {h ? -150.0f : 150.0f}, 0.4);
        EXPECT_EQ(bar->getSelectedIndex(), 1);
        l->showPage(2, false, false);
        EXPECT_EQ(bar->getSelectedIndex(), 2);
        QDScrollLayer* one = strip(h, {2, 100, 200});
        one->setPageChangedTrackbar(bar);
        EXPECT_FALSE(bar->isVisible()) << "one page: no dots";
        bar->removeFromParent();
        l->removeFromParent();
        one->removeFromParent();
    }
}

TEST_F(ScrollTest, AnimatedRemovalAndInsertionShiftTheLaterItems) {
    for (bool h : {true, false}) {
        SCOPED_TRACE(h ? "horizontal" : "vertical");
        QDScrollLayer* l = strip(h, {4, 100, 200});
        // Items follow each other to the right or downwards, so this sign is the reverse of the
        // one for scroll positions.
        const float s = h ? 1 : -1;
        eng::Node* third = l->getItem(2)->getContentNode();
        const float before = h ? third->getPositionX() : third->getPositionY();
        int done = 0;
        eng::Node* second = l->getItem(1)->getContentNode();
        l->removeItem(1, 0.2f, true, [&](QDScrollLayer*) { ++done; });
        // The bookkeeping is done before any frame runs: the node is off the layer and the item
        // after it already has its new index and tag. Only the sliding takes the 0.2 s.
        EXPECT_EQ(second->getParent(), nullptr);
        ASSERT_EQ(l->getItemCount(), 3);
        EXPECT_EQ(third->getTag(), 1);
        EXPECT_EQ(l->getItem(1)->getContentNode(), third);
        pump(0.3);
        EXPECT_EQ(done, 1);
        EXPECT_NEAR(h ? third->getPositionX() : third->getPositionY(), before - 100 * s, 1e-3);
        EXPECT_FLOAT_EQ(h ? l->getContentWidth() : l->getContentHeight(), 300);
        // Back in at index 1: the later items move by its length after the delay; the item lands centred.
        QDSprite* sprite = QDSprite::create("pics/item.png");
        const float place = l->insertItem(
            1, QDScrollItem::create(sprite, 100, 100), 0.2f, [&](QDScrollLayer*) { ++done; }, 0.1f);
        // The centre of the new item is one item length plus half its own from the start, 100 + 50
        // = 150. Vertically the strip starts at the top of the window, so this is 200 - 150 = 50.
        EXPECT_FLOAT_EQ(place, h ? 150 : 200 - 150);
        EXPECT_EQ(third->getTag(), 2);
        EXPECT_EQ(sprite->getParent(), nullptr) << "added when the move is over";
        // The 0.1 s delay and the 0.2 s move add up to 0.3 s, so both are over after this.
        pump(0.4);
        EXPECT_EQ(done, 2);
        EXPECT_EQ(sprite->getParent(), l);
        EXPECT_FLOAT_EQ(h ? sprite->getPositionX() : sprite->getPositionY(), place);
        EXPECT_NEAR(h ? third->getPositionX() : third->getPositionY(), before, 1e-3);
        EXPECT_EQ(l->getItemCount(), 4);
        l->removeItem(9, 0.1f, true, nullptr);
        EXPECT_EQ(l->getItemCount(), 4) << "outside the items: nothing";
        l->removeFromParent();
    }
}

TEST_F(ScrollTest, WindowLimitsLastPageAndBackground) {
    for (bool h : {true, false}) {
        SCOPED_TRACE(h ? "horizontal" : "vertical");
        QDScrollLayer* l = strip(h, {});
        const float s = h ? -1 : 1;
        // Not paging: the last position is the far bound, settled at once.
        l->showLast(false, false);
        EXPECT_FLOAT_EQ(axis(l), 800 * s);
        EXPECT_EQ(l->getLastPagePosition(), along(h, 800 * s));
        // The item's own length is included: items 0, 1 and 2 give 3 x 100 = 300.
        EXPECT_FLOAT_EQ(l->getItemScrollPosition(2), h ? -300 : 300) << "the sum up to the item";
        // A limited drag stops at the bound plus the allowance: no rubber band.
        l->setPosition(along(h, 0));
        l->setLimitScroll(true, 30, 30);
        // A single step of 60 from the bound would move a free strip by the full 60; the allowance
        // holds it at 30.
        drag(h, {60 * -s}, 0.4);
        EXPECT_FLOAT_EQ(axis(l), 30 * -s);
        l->setLimitScroll(false, 0, 0);
        EXPECT_EQ(l->getMoveAbleRect(), Rect());
        // First and last space widen the bounds.
        l->setScrollFirstLastSpace(10, 20);
        // The first space goes to the side of the start and the last to the end: horizontally
        // [-800, 0] becomes [-820, 10], vertically [0, 800] becomes [-10, 820].
        EXPECT_FLOAT_EQ(h ? l->getMaxPosition() : l->getMinPosition(), h ? 10 : -10);
        EXPECT_FLOAT_EQ(h ? l->getMinPosition() : l->getMaxPosition(), h ? -820 : 820);
        // A new window: clipping on in the layer's own space (it was off), touches taken there.
        l->setScrollRect(Rect(0, 0, 50, 50));
        EXPECT_TRUE(l->isClipAreaEnabled());
        EXPECT_FALSE(l->isClipInParentSpace());
        EXPECT_EQ(l->getTouchRect(), Rect(0, 0, 50, 50));
        QDSprite* bg = QDSprite::create("pics/item.png");
        l->setBackground(bg, 5, 6);
        EXPECT_EQ(bg->getParent(), l);
        EXPECT_EQ(bg->getLocalZOrder(), -1000);
        l->setBackground(QDSprite::create("pics/item.png"), 0, 0);
        EXPECT_EQ(bg->getParent(), nullptr) << "the previous background goes";
        l->removeFromParent();
    }
}

TEST_F(ScrollTest, TheClipStaysOnTheWindowWhileTheItemsMove) {
    // Ten white 20-point squares from x = 20 in the window (20, 20, 60 x 60), clipped, scrolled by 30.
    QDHScrollLayer* l = QDHScrollLayer::create();
    std::vector<QDScrollItem*> items;
    for (int i = 0; i < 10; ++i) {
        QDSprite* sprite = QDSprite::create("pics/item.png");
        sprite->setPosition(0, 50);
        items.push_back(QDScrollItem::create(sprite, 20, 20));
    }
    l->initWithItems(items, Rect(20, 20, 60, 60), nullptr, false, 255, eng::Color3B::WHITE, false, false,
                     true, 0, 0);
    scene->addChild(l);
    // Shifted by -30, the unbroken row of squares reaches from -10 to 190, so all three points
    // below would be white without the clip.
    l->setPosition(-30, 0);
    drawFrame();
    const eng::Color4B white(255, 255, 255, 255), black(0, 0, 0, 255);
    EXPECT_PX(40, 50, white);
    EXPECT_PX(15, 50, black) << "an item left of the window is cut";
    EXPECT_PX(85, 50, black) << "an item right of the window is cut";
}

TEST_F(ScrollTest, ItemsFromFilesAreScaledSpritesTaggedByIndex) {
    const std::vector<QDScrollItem*> items =
        QDScrollItem::create({"pics/item.png", "pics/item.png"}, 5, 6, 1.5f);
    ASSERT_EQ(items.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        eng::Node* n = items[static_cast<size_t>(i)]->getContentNode();
        EXPECT_EQ(n->getTag(), i);
        EXPECT_EQ(n->getPosition(), Vec2(5, 6));
        EXPECT_FLOAT_EQ(n->getScale(), 1.5f);
        EXPECT_FLOAT_EQ(items[static_cast<size_t>(i)]->getWidth(), 30);
        EXPECT_FLOAT_EQ(items[static_cast<size_t>(i)]->getHeight(), 30);
        EXPECT_NE(dynamic_cast<QDSprite*>(n), nullptr);
    }
}

TEST_F(ScrollTest, TrackBarSelectionMovesTheSelectedDot) {
    asset("pics/dot.png", 10, 10, eng::Color4B(255, 255, 255, 255));
    asset("pics/dot_on.png", 10, 10, eng::Color4B(255, 0, 0, 255));
    QDTrackBar* bar = QDTrackBar::create();
    bar->setSpriteFile("pics/dot.png", "pics/dot_on.png", 2, 5);
    bar->setCount(0);
    EXPECT_EQ(bar->getCount(), 0) << "ignored";
    bar->setCount(3);
    // A dot is 10 points times the scale of 2, with gaps of 5: 3 x 20 + 2 x 5 = 70 wide.
    EXPECT_EQ(bar->getContentSize(), eng::Size(3 * 20 + 2 * 5, 20));
    EXPECT_EQ(bar->getSelectedIndex(), 1) << "a new count selects the second dot";
    // The highlighted dot is a child of its own with tag -1, while the plain dots carry their
    // index. It stands in for the plain dot at its place, 1 x (20 + 5) = 25, which is therefore
    // hidden.
    eng::Node* selected = bar->getChildByTag(-1);
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->isVisible());
    EXPECT_EQ(selected->getPosition(), Vec2(25, 0));
    EXPECT_FALSE(bar->getChildByTag(1)->isVisible());
    bar->setSelectIndex(2);
    EXPECT_TRUE(bar->getChildByTag(1)->isVisible());
    EXPECT_FALSE(bar->getChildByTag(2)->isVisible());
    EXPECT_EQ(selected->getPosition(), Vec2(50, 0));
    for (int outside : {-1, 3}) {
        bar->setSelectIndex(outside);
        EXPECT_EQ(bar->getSelectedIndex(), 2);
    }
    // The copy must take over the selection as well, since setting a count of 3 alone would leave
    // index 1 selected.
    auto* copy = dynamic_cast<QDTrackBar*>(bar->clone(true, false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getCount(), 3);
    EXPECT_EQ(copy->getSelectedIndex(), 2);
    bar->setCount(1);
    EXPECT_EQ(bar->getSelectedIndex(), -1) << "one dot: index 1 does not exist, nothing is selected";
    EXPECT_FALSE(bar->getChildByTag(-1)->isVisible());
}

}  // namespace

// Scroll, list and page views of both layout exports: the items the layers collect, their extents, the
// list's top fix, paging, clipping and the still background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nodes/Scene.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/widgets/QDScrollLayer.h"
#include "tests/framework/layout/LayoutFixture.h"
#include "tests/support/EngineTest.h"

using eng::Rect;
using eng::Vec2;
using testsupport::pump;
using testsupport::pumpFrames;
namespace input = testsupport::input;

namespace {

// Builds layouts from sample JSON files, or from text written in the test, and asks the resulting
// scroll layers and nodes what the loader made of them. The tests on collected items and on the
// downward shift read their values right after creation and need no scene. The background test
// puts its layout into a running scene, sends touches through the input helpers and steps the
// frames itself.
class LayoutScrollTest : public ltest::LayoutTest {};

TEST_F(LayoutScrollTest, ScrollViewsOfBothExportsCollectTheirItems) {
    struct Case {
        const char* file;
        const char* name;
        bool horizontal, paging, clip;
        std::vector<float> lengths;  // of the items, in strip order
        float content, pages;
        Rect window;
    } cases[] = {
        {"samples/json/scroll_views.json",
         "lstItems",
         false,
         false,
         true,
         {111, 220, 169},
         500,
         2,
         Rect(20, 10, 200, 300)},
        {"samples/json/scroll_views.json",
         "scrRow",
         true,
         false,
         true,
         {80, 130, 130},
         340,
         2,
         Rect(240, 10, 200, 100)},
        {"samples/json/scroll_views.json",
         "pgPages",
         true,
         true,
         false,
         {200, 200, 140},
         540,
         3,
         Rect(240, 150, 200, 100)},
        {"samples/old/old_kinds.json",
         "scrOld",
         true,
         false,
         true,
         {90, 100, 90},
         280,
         2,
         Rect(240, 120, 200, 100)},
        {"samples/old/old_kinds.json",
         "lstOld",
         false,
         false,
         false,
         {66, 66},
         132,
         2,
         Rect(20, 20, 100, 100)},
        {"samples/old/old_kinds.json", "pgOld", true, true, false, {58}, 58, 1, Rect(0, 0, 100, 50)},
    };
    // Page counts follow from content length over window length, rounded up here: lstItems holds
    // 111 + 220 + 169 = 500 points in a window 300 high, about 1.67 windows and so 2 pages, while
    // pgOld has 58 points in a window 100 wide and gets 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.name);
        QDLayerJson* l = QDLayerJson::create(c.file);
        ASSERT_NE(l, nullptr);
        QDScrollLayer* s = l->getSubScrollLayer(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->isHScrollbox(), c.horizontal);
        EXPECT_EQ(s->isPagingEnabled(), c.paging);
        EXPECT_TRUE(s->isBuiltFromSubNodes());
        EXPECT_EQ(s->getScrollRect(), c.window);
        EXPECT_EQ(s->getTouchRect(), c.window);
        // A mismatch has to end the test here, because the loop below uses the item index to read
        // the expected lengths and would run past them if the layer held more items.
        ASSERT_EQ(s->getItemCount(), static_cast<int>(c.lengths.size()));
        for (int i = 0; i < s->getItemCount(); ++i) {
            QDScrollItem* item = s->getItem(i);
            EXPECT_FLOAT_EQ(c.horizontal ? item->getWidth() : item->getHeight(),
                            c.lengths[static_cast<size_t>(i)])
                << "item " << i;
            EXPECT_EQ(item->getContentNode()->getTag(), i) << "items take their index as tag";
        }
        EXPECT_FLOAT_EQ(c.horizontal ? s->getContentWidth() : s->getContentHeight(), c.content);
        EXPECT_FLOAT_EQ(s->getPageCount(), c.pages);
        EXPECT_EQ(s->isClipAreaEnabled(), c.clip);
        if (c.clip) {
            EXPECT_EQ(s->getClipArea(), c.window);
            EXPECT_TRUE(s->isClipInParentSpace());
        }
    }
}

TEST_F(LayoutScrollTest, AListStickingOutAboveItsTopMovesItsItemsDown) {
    QDLayerJson* l = QDLayerJson::create("samples/json/scroll_views.json");
    ASSERT_NE(l, nullptr);
    // 12 points out in the newer sample, the older sample's list likewise.
    EXPECT_FLOAT_EQ(l->getSubNode("itemA")->getPositionY(), 270);
    EXPECT_FLOAT_EQ(l->getSubNode("itemC")->getPositionY(), -170);
    // The middle item is checked through its saved position, so a shift that moved the node but
    // not the remembered place would show up here.
    EXPECT_FLOAT_EQ(l->getSubBase("itemB")->getSavedPosition().y, 108);
    EXPECT_EQ(l->getSubNode("itemA")->getTag(), 0) << "the layout's tag 77 gives way to the index";
    QDLayerJson* old = QDLayerJson::create("samples/old/old_kinds.json");
    ASSERT_NE(old, nullptr);
    EXPECT_FLOAT_EQ(old->getSubNode("lstA")->getPositionY(), 70);
    EXPECT_FLOAT_EQ(old->getSubNode("lstB")->getPositionY(), -2);
    // A horizontal list or one that fits is left alone.
    QDLayerJson* fits = buildText("fits.json", ltest::layoutText(R"(
        {"ctype":"ListViewObjectData","Name":"lst","DirectionType":"Vertical","Size":{"X":100,"Y":100},
         "Children":[{"ctype":"SpriteObjectData","Name":"a","Position":{"X":0,"Y":100}}]},
        {"ctype":"ListViewObjectData","Name":"row","DirectionType":"Horizontal","Size":{"X":100,"Y":100},
         "Children":[{"ctype":"SpriteObjectData","Name":"b","Position":{"X":0,"Y":150}}]})"));
    ASSERT_NE(fits, nullptr);
    // The item at 100 reaches the list's height exactly, the boundary case. The row's item is at
    // 150, 50 points above its list's height, so only the direction can be what spares it.
    EXPECT_FLOAT_EQ(fits->getSubNode("a")->getPositionY(), 100);
    EXPECT_FLOAT_EQ(fits->getSubNode("b")->getPositionY(), 150);
}

TEST_F(LayoutScrollTest, TheLayoutBackgroundStaysStillWhileTheListScrolls) {
    QDLayerJson* l = QDLayerJson::create("samples/json/scroll_views.json");
    ASSERT_NE(l, nullptr);
    eng::Scene* scene = eng::Scene::create();
    scene->addChild(l);
    runSceneFrame(scene);
    QDScrollLayer* list = l->getSubScrollLayer("lstItems");
    ASSERT_NE(list, nullptr);
    // The list itself moves, so a background that is fixed on screen needs an equal and opposite
    // shift somewhere below the list. That is why both readings are taken in world space.
    eng::Node* bg = list->getProtectedNode()->getChildByTag(32020);
    ASSERT_NE(bg, nullptr);
    const Vec2 before = bg->convertToWorldSpace(Vec2());
    // A real drag of 50 points up, released slowly.
    input::touchBegin(1, {60, 60});
    // One long frame between the press and the move makes the gesture too slow for a flick, so the
    // list stays where the finger left it.
    pumpFrames(1, 0.4);
    input::touchMove(1, {60, 110});
    input::touchEnd(1, {60, 110});
    pumpFrames(2);
    // 60 is the 50 points of the drag on top of 10, the y of the list's window. The content is 200
    // points longer than the window, so no rubber band shortens the move.
    EXPECT_FLOAT_EQ(list->getPositionY(), 60);
    const Vec2 after = bg->convertToWorldSpace(Vec2());
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
    // The row has no background: nothing to hold.
    EXPECT_FALSE(l->getSubScrollLayer("scrRow")->hasProtectedNode() &&
                 l->getSubScrollLayer("scrRow")->getProtectedNode()->getChildByTag(32020));
}

}  // namespace

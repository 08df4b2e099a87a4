// The scene base's two-level item list: selection memory, the drag-out threshold, drops, the demonstration.
#include <gtest/gtest.h>

#include "activities/base/PBase.h"
#include "engine/nodes/Scene.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/paint/QDCanvas.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/DataManager.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

constexpr const char* ITEM = "samples/scroll/item.png";

class ListScene : public PBase {
public:
    GameNumber getGameNumber() override { return P006Toy; }
    // Category 0: five items, the third file missing; category 1: three; category 2: none.
    std::vector<std::string> getLevel2ListItemsFile(QDSprite* level1Item) override {
        switch (static_cast<int>(level1Item->getUserTag())) {
            case 0: return {ITEM, ITEM, "samples/scroll/missing.png", ITEM, ITEM, ITEM};
            case 1: return {ITEM, ITEM, ITEM};
            default: return {};
        }
    }
    bool isDealAsClickWhenList2ItemDragout(QDSprite*, float* x, float* y) override {
        *x = 100;
        *y = 100;
        return takeDrops;
    }
    static ListScene* make() {
        auto* s = new ListScene();
        s->autorelease();
        if (!s->init()) return nullptr;
        s->initSceneJson("samples/json/two_level_list.json");
        return s;
    }
    bool takeDrops = true;
};

class ItemListTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        DataManager::sharedInstance()->resetForTests();
        startScene();
        s = ListScene::make();
        ASSERT_NE(s, nullptr);
        scene->addChild(s);
        waitMs(16);
        s->initLevel1List("category_list", {"cat_a", "cat_b", "cat_c"});
        s->initLevel2List("item_list", [this](eng::Node*, QDTouchEvent*) { ++chosen; }, false);
        ASSERT_NE(s->getLevel1List(), nullptr);
        ASSERT_NE(s->getLevel2List(), nullptr);
    }
    QDSprite* category(const char* name) { return s->getSceneJson()->getSubSprite(name); }
    // Opens (or closes) a category and lets the panel grow.
    void tap(const char* name) {
        s->level1ListItemClicked(category(name));
        kittest::pumpFrames(20, 0.05);
    }
    QDSprite* item(int index) {
        return dynamic_cast<QDSprite*>(s->getLevel2List()->getItem(index)->getContentNode());
    }
    // The marker sits behind the item at z -1.
    static bool marked(QDSprite* item) {
        for (eng::Node* c : item->getChildren())
            if (c->getLocalZOrder() == -1) return true;
        return false;
    }
    int markedCount() {
        int n = 0;
        for (int i = 0; i < s->getLevel2List()->getItemCount(); ++i) n += marked(item(i)) ? 1 : 0;
        return n;
    }
    void clickItem(QDSprite* it) {
        it->setIsClick(true);
        QDTouchEvent click;
        click.target = it;
        s->list2ItemTouchEnded(it, &click);
    }
    // A drag step left by dx, with the given cross-axis travel.
    bool dragOut(QDSprite* it, float dx, float dy) {
        it->setIsClick(false);
        QDTouchEvent step;
        step.target = it;
        step.worldOffsetX = dx;
        step.worldOffsetY = dy;
        step.maxWorldOffsetY = std::fabs(dy);
        s->list2ItemTouchWillMoveTo(it, &step);
        return it->getUserRef() != nullptr;
    }
    void drop(QDSprite* it) {
        QDTouchEvent end;
        end.target = it;
        s->list2ItemTouchEnded(it, &end);
    }
    ListScene* s = nullptr;
    int chosen = 0;
};

TEST_F(ItemListTest, SelectionIsRememberedPerCategory) {
    EXPECT_EQ(s->getSelectedIndices().at("6_0"), -1);
    tap("cat_a");
    EXPECT_EQ(s->getSelectedLevel1Item(), category("cat_a"));
    // The missing picture makes no item.
    ASSERT_EQ(s->getLevel2List()->getItemCount(), 5);
    EXPECT_EQ(markedCount(), 0);

    clickItem(item(3));
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(marked(item(3)));
    EXPECT_EQ(s->getSelectedIndices().at("6_0"), 3);

    tap("cat_b");  // another category: nothing chosen there
    ASSERT_EQ(s->getLevel2List()->getItemCount(), 3);
    EXPECT_EQ(markedCount(), 0);
    EXPECT_EQ(s->getSelectedIndices().at("6_1"), -1);

    tap("cat_a");  // back: item 3 is marked again
    ASSERT_EQ(s->getLevel2List()->getItemCount(), 5);
    EXPECT_TRUE(marked(item(3)));
    EXPECT_EQ(markedCount(), 1);

    tap("cat_a");  // the open category again closes the panel
    EXPECT_EQ(s->getSelectedLevel1Item(), nullptr);
    EXPECT_FLOAT_EQ(s->getLevel2List()->getParent()->getScale(), 0);

    // An index outside the list marks nothing and stores -1.
    tap("cat_b");
    s->setMenuSelectedEffect(1, 3);
    EXPECT_EQ(markedCount(), 0);
    EXPECT_EQ(s->getSelectedIndices().at("6_1"), -1);
}

TEST_F(ItemListTest, OnlyADragOutToTheLeftMakesACopy) {
    tap("cat_b");
    struct Case {
        float dx, dy;
        bool copy;
    } cases[] = {
        {-12, 0, true},    // past the least travel
        {-8, 0, false},    // too short: the list scrolls
        {12, 0, false},    // to the right
        {-30, 55, false},  // too far up or down
        {-10.5f, 30, false},  // too steep
        {-30, 10, true},
    };
    for (const Case& c : cases) {
        QDSprite* it = item(0);
        EXPECT_EQ(dragOut(it, c.dx, c.dy), c.copy) << c.dx << "," << c.dy;
        if (it->getUserRef()) {
            EXPECT_TRUE(s->getLevel2List()->isScrollPaused());
            // A second touch of an item with a copy is refused.
            EXPECT_FALSE(s->list2ItemTouchAble(it, nullptr));
            s->takeDrops = false;
            drop(it);
            kittest::pumpFrames(12, 0.05);
            EXPECT_EQ(it->getUserRef(), nullptr);
        }
    }
    EXPECT_EQ(chosen, 0);
}

TEST_F(ItemListTest, TakenAndRefusedDrops) {
    tap("cat_a");
    QDSprite* it = item(1);
    // Refused: the copy flies back, nothing is chosen.
    s->takeDrops = false;
    ASSERT_TRUE(dragOut(it, -30, 0));
    auto* copy = dynamic_cast<QDSprite*>(it->getUserRef());
    copy->retain();
    EXPECT_EQ(copy->getParent(), s);
    EXPECT_EQ(copy->getLocalZOrder(), 8010);
    drop(it);
    kittest::pumpFrames(20, 0.05);
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(it->getUserRef(), nullptr);
    EXPECT_FALSE(s->getLevel2List()->isScrollPaused());
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(markedCount(), 0);
    copy->release();

    // Taken: chosen and marked once the copy has flown.
    s->takeDrops = true;
    ASSERT_TRUE(dragOut(it, -30, 0));
    drop(it);
    EXPECT_EQ(chosen, 0);
    kittest::pumpFrames(12, 0.05);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(it->getUserRef(), nullptr);
    EXPECT_TRUE(marked(item(1)));
    EXPECT_EQ(s->getSelectedIndices().at("6_0"), 1);
}

TEST_F(ItemListTest, ADropFlightSurvivesACategorySwitch) {
    tap("cat_a");
    QDSprite* it = item(4);
    ASSERT_TRUE(dragOut(it, -30, 0));
    drop(it);
    // The list is rebuilt with another category's items while the copy flies.
    s->level1ListItemClicked(category("cat_b"));
    kittest::pumpFrames(20, 0.05);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(s->getSelectedIndices().at("6_0"), 4);
    // The open category keeps its own (empty) marking.
    EXPECT_EQ(markedCount(), 0);
    tap("cat_a");
    EXPECT_TRUE(marked(item(4)));
}

// The scene leaves while copies fly (taken and refused): the held items go with it (LeakSanitizer).
TEST_F(ItemListTest, ASceneLeavingMidFlightLetsTheItemsGo) {
    tap("cat_a");
    ASSERT_TRUE(dragOut(item(0), -30, 0));
    drop(item(0));
    s->takeDrops = false;
    ASSERT_TRUE(dragOut(item(1), -30, 0));
    drop(item(1));
    kittest::pumpFrames(2, 0.05);
    s->removeFromParentAndCleanup(true);
    kittest::pumpFrames(20, 0.05);
    EXPECT_EQ(chosen, 0);
}

TEST_F(ItemListTest, TheDemonstrationRunsOncePerKey) {
    QDScrollLayer* list = s->getLevel1List();
    EXPECT_TRUE(PBase::isScrollMenuDemoed("p006_menu"));
    kittest::pumpFrames(40, 0.05);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_FALSE(list->isScrollPaused());
    const char* key = "p006_menu_test_once";
    EXPECT_FALSE(PBase::isScrollMenuDemoed(key));
    s->showScrollMenuDemo(list, 0.2f, key);
    EXPECT_TRUE(PBase::isScrollMenuDemoed(key));
    EXPECT_FALSE(list->isEnabled());
    EXPECT_TRUE(list->isScrollPaused());
    kittest::pumpFrames(40, 0.05);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_FALSE(list->isScrollPaused());
    EXPECT_FLOAT_EQ(list->getPositionY(), list->getMinPosition());
    // Later calls only put the list at its start.
    list->setPositionY(list->getMinPosition() + 40);
    s->showScrollMenuDemo(list, 0, key);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->getNumberOfRunningActions(), 0);
    EXPECT_FLOAT_EQ(list->getPositionY(), list->getMinPosition());
}

}  // namespace

namespace {

// The clean measure over a real dirt sprite, wiped with the eraser pen in real strokes and read back.
TEST_F(ItemListTest, CleanMeasureOfACanvasWipedByStrokes) {
    QDSprite* dirt = QDSprite::create(ITEM);  // 80 x 60, opaque
    ASSERT_NE(dirt, nullptr);
    dirt->setPosition(300, 300);
    s->addChild(dirt, 5);
    QDCanvas* canvas = s->createCanvas(dirt, 4, eng::Vec2(10, 10));
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->getParent(), s);
    EXPECT_EQ(canvas->getLocalZOrder(), 5);
    CanvasCleanInfo* info = s->getCanvasInfo(canvas);
    EXPECT_EQ(s->getCanvasCleanInfos().size(), 1u);
    EXPECT_EQ(info->getInitialCellCount(), 48);  // every cell of the opaque picture is dirt
    EXPECT_FALSE(s->isCanvasCleanedAll(canvas, 0.95f));

    // Wipe the left half, one stroke through each row of cell centres.
    auto wipe = [&](float fromX, float toX) {
        canvas->beginDraw();
        for (float y = -5; y <= 65; y += 10) canvas->drawLine(eng::Vec2(fromX, y), eng::Vec2(toX, y));
        canvas->endDraw();
    };
    wipe(-10, 30);
    waitMs(1100);
    EXPECT_FALSE(s->isCanvasCleanedAll(canvas, 0.95f));
    // Row by row from the bottom: the clean cells before the first dirt past the allowance go; the measure
    // stops there and keeps the rest for later.
    const size_t half = info->getCells().size();
    EXPECT_GT(half, 24u);
    EXPECT_LT(half, 48u);

    // Right after a measure the throttle answers false without reading.
    wipe(-10, 90);
    EXPECT_FALSE(s->isCanvasCleanedAll(canvas, 0.95f));
    EXPECT_EQ(info->getCells().size(), half);
    waitMs(1100);
    EXPECT_TRUE(s->isCanvasCleanedAll(canvas, 0.95f));
    EXPECT_LE(info->getCells().size(), 2u);
    // Once clean it stays so, at once.
    EXPECT_TRUE(s->isCanvasCleanedAll(canvas, 0.95f));
}

}  // namespace

// The item drawer with a stand-in delegate, driven by real touches: tab places, the tabs' entry, opening
// and closing, scrolling against dragging out, drops accepted and declined, clicks, an empty list, and a
// close refused while a drag copy is out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/nodes/Scene.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/drawer/MenuLayer.h"
#include "tests/shell/ShellGLFixture.h"
#include "tests/support/EngineTest.h"

using eng::Vec2;
using testsupport::pump;
using testsupport::pumpFrames;
namespace input = testsupport::input;

namespace {

// Tabs of the pack's sample images, items made on request; the drop answer and target are set by the test.
class StandIn : public MenuLayerDelegate {
public:
    // The tab count is read when the drawer is made, so a test sets it before make(); the item
    // count must be set before a tab is opened.
    int tabs = 2;
    int items = 6;
    bool accept = true;
    // While this is false the delegate leaves the point it is handed untouched.
    bool moveTarget = false;
    Vec2 target;
    // Counts the drops put to the delegate, so a test can tell that one release asks once.
    int asked = 0;

    std::vector<std::string> getSpriteFilesInLevel1List() override {
        return std::vector<std::string>(size_t(tabs), "samples/images/star.png");
    }
    // The tab index is ignored, so each tab offers the same number of items, and each request
    // creates new sprites. A test must therefore fetch item pointers again after a list has been
    // reopened.
    std::vector<QDSprite*> getSpritesInLevel2List(int) override {
        std::vector<QDSprite*> v;
        for (int i = 0; i < items; ++i) v.push_back(QDSprite::create("samples/images/ok.png"));
        return v;
    }
    bool isDealAsClickWhenList2ItemDragout(QDSprite*, float* x, float* y) override {
        ++asked;
        if (moveTarget) {
            *x = target.x;
            *y = target.y;
        }
        return accept;
    }
};

// Only the tab icons; the other answers are the defaults.
class Plain : public MenuLayerDelegate {
public:
    std::vector<std::string> getSpriteFilesInLevel1List() override { return {"samples/images/star.png"}; }
};

class Drawer : public shelltest::ShellGLTest {
protected:
    void SetUp() override {
        shelltest::ShellGLTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked here
        // before a scene is created and run.
        if (IsSkipped()) return;
        scene = eng::Scene::create();
        runScene(scene);
    }
    // Adds a drawer to the scene and runs one frame. The callback records the chosen nodes in
    // order and counts the calls that came with a touch event, which is how the tests tell how
    // often and by what an item was chosen.
    MenuLayer* make() {
        MenuLayer* m = MenuLayer::createWithDelegate(&delegate, [this](eng::Node* n, QDTouchEvent* e) {
            chosen.push_back(n);
            chosenWithEvent += e ? 1 : 0;
        });
        EXPECT_NE(m, nullptr);
        scene->addChild(m);
        pumpFrames(1);
        return m;
    }
    // The middle of a node in world coordinates, which is where the touches are aimed. It is
    // worked out anew on each call, so it follows an item that has scrolled.
    static Vec2 centreOf(eng::Node* n) {
        eng::Size s = n->getContentSize();
        return n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
    }
    // Opens tab i by a tap and waits until the list is ready.
    void open(MenuLayer* m, int i) {
        // The drawer must be idle with its tabs in place. A failed ASSERT leaves this helper and
        // not the calling test.
        input::tap(centreOf(m->getTabs()[size_t(i)]));
        ASSERT_EQ(m->getOpenTab(), m->getTabs()[size_t(i)]);
        ASSERT_TRUE(testsupport::pumpUntil([m] { return m->isReady(); }, 5));
        pumpFrames(1);
    }
    // The item sprites of the open list, top first.
    static std::vector<QDSprite*> items(MenuLayer* m) {
        std::vector<QDSprite*> out;
        // There is no list content while no tab is open, and the result is then empty.
        if (!m->getListContent()) return out;
        // The sprites sit two levels down, each inside a frame node; children of other types are
        // passed over. Sorting by user tag makes the order independent of the order of the
        // children.
        for (eng::Node* frame : m->getListContent()->getChildren())
            for (eng::Node* c : frame->getChildren())
                if (auto* s = dynamic_cast<QDSprite*>(c)) out.push_back(s);
        std::sort(out.begin(), out.end(),
                  [](QDSprite* a, QDSprite* b) { return a->getUserTag() < b->getUserTag(); });
        return out;
    }
    // A drag by (dx, dy) in steps of a frame each, the finger left down.
    static void drag(int id, Vec2 from, Vec2 by, int steps = 8) {
        // The moves are even parts of the way: by (-40, 10) in 8 steps is -5 and 1.25 a frame. The
        // caller must end the touch with the same id.
        input::touchBegin(id, from);
        for (int i = 1; i <= steps; ++i) {
            pumpFrames(1);
            input::touchMove(id, Vec2(from.x + by.x * i / steps, from.y + by.y * i / steps));
        }
    }
    // Returns -1 if the key has no record. A change from one id to another is taken as a new start
    // of the sound.
    static int effectOf(const std::string& key) {
        auto it = Common::sound.records().find(key);
        return it == Common::sound.records().end() ? -1 : it->second->effectId;
    }

    StandIn delegate;
    std::vector<eng::Node*> chosen;
    int chosenWithEvent = 0;
};

TEST_F(Drawer, TabsStandInAColumnOfTheirCount) {
    struct Case {
        int n;
        std::vector<float> tops;
    };
    // The column runs from 500 down to 100 in equal steps. Four tabs are (500 - 100) / 3 = 133.333
    // apart, and a single tab stands at the top.
    const Case cases[] = {{1, {500}}, {2, {500, 100}}, {4, {500, 366.667f, 233.333f, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        delegate.tabs = c.n;
        MenuLayer* m = make();
        ASSERT_EQ(m->getTabs().size(), size_t(c.n));
        for (int i = 0; i < c.n; ++i) {
            QDSprite* tab = m->getTabs()[size_t(i)];
            EXPECT_NEAR(tab->getSavedPosition().y, c.tops[size_t(i)], 0.01);
            EXPECT_FLOAT_EQ(tab->getSavedPosition().x, 70);
            EXPECT_FLOAT_EQ(tab->getPositionX(), 270) << "hidden to the right";
            EXPECT_EQ(tab->getUserTag(), float(i));
            EXPECT_NE(tab->getUserRef(), nullptr) << "its shade";
        }
        // Without animation the tabs are in place at once, with no frame run in between.
        m->showLevel1List(false);
        for (QDSprite* tab : m->getTabs()) EXPECT_EQ(tab->getPosition(), tab->getSavedPosition());
        m->removeFromParent();
    }
    EXPECT_EQ(MenuLayer::createWithDelegate(nullptr, nullptr), nullptr);
}

TEST_F(Drawer, TabsComeInOneAfterAnotherWithASoundEach) {
    delegate.tabs = 4;
    MenuLayer* m = make();
    QDSprite* last = m->getTabs()[3];
    const Vec2 hidden = last->getPosition();
    m->showLevel1List(true);
    std::vector<double> opens;
    int lastId = -1;
    double now = 0, moved = -1, enabled = -1;
    // Each round samples first and then runs a frame, so the sound started by showLevel1List
    // itself is recorded at time 0.
    for (int f = 0; f < 120; ++f) {
        int id = effectOf("Common:Open");
        if (id != lastId && id != -1) opens.push_back(now);
        lastId = id;
        if (moved < 0 && last->getPosition() != hidden) moved = now;
        if (enabled < 0 && last->isEnabled()) enabled = now;
        pumpFrames(1);
        now += testsupport::kFrameSeconds;
    }
    ASSERT_EQ(opens.size(), 4u);
    // The sounds are due at 0, 0.3, 0.6 and 0.9 seconds. The fourth tab starts to move with its
    // own sound at 0.9 and takes clicks 0.5 seconds later, at 1.4.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(opens[i], 0.3 * double(i), 0.02);
    EXPECT_NEAR(moved, 0.9, 0.04);
    EXPECT_NEAR(enabled, 1.4, 0.04);
    EXPECT_EQ(last->getPosition(), last->getSavedPosition());
}

TEST_F(Drawer, TabClicksWhileOpeningOrClosingAreIgnored) {
    MenuLayer* m = make();
    m->showLevel1List(false);
    QDSprite* tab = m->getTabs()[1];
    input::tap(centreOf(tab));
    EXPECT_EQ(m->getOpenTab(), tab);
    EXPECT_FALSE(m->isReady());
    pump(0.5);
    // Half a second into the opening, neither the open tab nor another one may change anything.
    m->level1ListItemClicked(tab);
    m->level1ListItemClicked(m->getTabs()[0]);
    EXPECT_EQ(m->getOpenTab(), tab) << "opening goes on";
    ASSERT_TRUE(testsupport::pumpUntil([m] { return m->isReady(); }, 5));
    EXPECT_TRUE(m->getList()->isEnabled());
    EXPECT_TRUE(m->getList()->isVisible());
    ASSERT_NE(m->getListContent(), nullptr);
    EXPECT_EQ(items(m).size(), 6u);

    m->level1ListItemClicked(tab);  // closes
    EXPECT_FALSE(m->isReady());
    EXPECT_FALSE(m->getList()->isEnabled());
    // The click at 0.3 seconds falls into the closing and is ignored. At 0.6 the list is gone but
    // the tabs are still on their way back, so the next click is ignored as well.
    pump(0.3);
    m->level1ListItemClicked(tab);
    pump(0.3);
    EXPECT_EQ(m->getOpenTab(), nullptr) << "the list went after 0.5 s";
    EXPECT_EQ(m->getListContent(), nullptr);
    m->level1ListItemClicked(tab);
    EXPECT_EQ(m->getOpenTab(), nullptr) << "tabs still returning";
    ASSERT_TRUE(testsupport::pumpUntil([m] { return m->isReady(); }, 3));
    EXPECT_FALSE(m->getList()->isVisible());
    for (QDSprite* t : m->getTabs()) EXPECT_EQ(t->getPosition(), t->getSavedPosition());
}

TEST_F(Drawer, AVerticalDragScrollsALeftDragMakesACopy) {
    delegate.items = 12;  // taller than the list's window
    MenuLayer* m = make();
    m->showLevel1List(false);
    open(m, 0);
    std::vector<QDSprite*> list = items(m);
    ASSERT_EQ(list.size(), 12u);
    // Scrolling needs content taller than the window, so this is a condition for the rest of the
    // test.
    ASSERT_GT(m->getListContent()->getContentSize().height, m->getList()->getScrollRect().size.height);
    QDSprite* item = list[2];
    const Vec2 before = centreOf(item);
    drag(0, before, Vec2(0, 120));
    EXPECT_EQ(m->getCopyCount(), 0);
    EXPECT_GT(centreOf(item).y, before.y + 60) << "the list scrolled";
    input::touchEnd(0, centreOf(item));
    pump(1);
    EXPECT_TRUE(chosen.empty());

    // One well inside the list's window after the scroll.
    const eng::Rect window = m->getList()->getScrollRect();
    // Takes the topmost item whose centre is at least 80 inside both edges of the window, so the
    // touch is sure to land on the visible part of the list.
    item = nullptr;
    for (QDSprite* s : items(m)) {
        const float y = m->convertToNodeSpace(centreOf(s)).y;
        if (!item && y > window.getMinY() + 80 && y < window.getMaxY() - 80) item = s;
    }
    ASSERT_NE(item, nullptr);
    drag(1, centreOf(item), Vec2(-40, 10));
    EXPECT_EQ(m->getCopyCount(), 1);
    // While a copy is out, the item's user ref points to it, and it is cleared when the copy goes.
    ASSERT_NE(item->getUserRef(), nullptr);
    EXPECT_TRUE(m->getList()->isScrollPaused());
    // A second finger on the same item is refused: no second copy.
    drag(5, centreOf(item), Vec2(-40, 0));
    EXPECT_EQ(m->getCopyCount(), 1);
    input::touchEnd(5, centreOf(item) + Vec2(-40, 0));
    input::touchEnd(1, centreOf(item) + Vec2(-40, 10));
    pump(0.6);
    EXPECT_EQ(m->getCopyCount(), 0);
}

TEST_F(Drawer, AnAcceptedDropFliesToTheDelegatesPointAndChoosesOnce) {
    delegate.moveTarget = true;
    delegate.target = Vec2(300, 300);
    MenuLayer* m = make();
    m->showLevel1List(false);
    open(m, 1);
    QDSprite* item = items(m)[0];
    const Vec2 start = centreOf(item);
    drag(0, start, Vec2(-200, -20), 12);
    ASSERT_EQ(m->getCopyCount(), 1);
    eng::Node* copy = dynamic_cast<eng::Node*>(item->getUserRef());
    ASSERT_NE(copy, nullptr);
    input::touchEnd(0, start + Vec2(-200, -20));
    EXPECT_EQ(delegate.asked, 1);
    // Followed frame by frame until it goes: its last place is the delegate's point.
    copy->retain();
    Vec2 last;
    double flight = 0;
    // The limit of one second makes a copy that never lands fail the checks below and not hang the
    // test. The position is read before each frame, so the last one seen is a frame short of the
    // target, hence the tolerance of 25.
    while (m->getCopyCount() == 1 && flight < 1) {
        last = m->convertToWorldSpace(copy->getPosition());
        EXPECT_TRUE(chosen.empty());
        pumpFrames(1);
        flight += testsupport::kFrameSeconds;
    }
    copy->release();
    EXPECT_NEAR(flight, 0.5, 0.04);
    EXPECT_NEAR(last.x, 300, 25);
    EXPECT_NEAR(last.y, 300, 25);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], item);
    EXPECT_EQ(chosenWithEvent, 1);
    EXPECT_EQ(item->getUserRef(), nullptr);
    EXPECT_EQ(m->getCopyCount(), 0);
    pump(0.15);
    EXPECT_FALSE(m->getList()->isScrollPaused()) << "resumed a moment later";
}

TEST_F(Drawer, ADeclinedDropSlidesBackAndTheItemCanBeDraggedAgain) {
    delegate.accept = false;
    MenuLayer* m = make();
    m->showLevel1List(false);
    open(m, 0);
    QDSprite* item = items(m)[0];
    const Vec2 start = centreOf(item);
    // The second round repeats the same drag from the same point, which shows that a declined item
    // is back in its place and usable. The copy is still there 0.45 seconds after the release and
    // gone at 0.55.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        drag(0, start, Vec2(-150, 0));
        ASSERT_EQ(m->getCopyCount(), 1);
        input::touchEnd(0, start + Vec2(-150, 0));
        pump(0.45);
        EXPECT_EQ(m->getCopyCount(), 1) << "still sliding back";
        pump(0.1);
        EXPECT_EQ(m->getCopyCount(), 0);
        EXPECT_EQ(item->getUserRef(), nullptr);
    }
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(delegate.asked, 2);
}

TEST_F(Drawer, AClickChoosesAtOnceAndTheDefaultsAcceptADrop) {
    MenuLayer* m = make();
    m->showLevel1List(false);
    open(m, 0);
    QDSprite* item = items(m)[1];
    input::tap(centreOf(item));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], item);
    pump(0.2);
    EXPECT_GT(item->getScaleX(), 1.0f) << "it pulses";
    pump(1.2);
    EXPECT_FLOAT_EQ(item->getScaleX(), 1.0f);

    // The defaults give an empty list, accept a drop and leave the point as it was.
    Plain plain;
    EXPECT_TRUE(plain.getSpritesInLevel2List(0).empty());
    float x = 1, y = 2;
    EXPECT_TRUE(plain.isDealAsClickWhenList2ItemDragout(nullptr, &x, &y));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
}

TEST_F(Drawer, AnEmptyListOpensAndCloses) {
    delegate.items = 0;
    MenuLayer* m = make();
    m->showLevel1List(false);
    open(m, 0);
    // An empty list still has a content node, just without children, so it opens and closes like a
    // filled one.
    ASSERT_NE(m->getListContent(), nullptr);
    EXPECT_TRUE(m->getListContent()->getChildren().empty());
    m->level1ListItemClicked(m->getOpenTab());
    ASSERT_TRUE(testsupport::pumpUntil([m] { return m->isReady() && !m->getOpenTab(); }, 3));
    EXPECT_EQ(m->getListContent(), nullptr);
}

// A second finger's click would close the list, and free its items, under a copy that still refers to one.
TEST_F(Drawer, NoCloseWhileADragCopyIsOut) {
    MenuLayer* m = make();
    m->showLevel1List(false);
    open(m, 0);
    QDSprite* tab = m->getOpenTab();
    QDSprite* item = items(m)[0];
    const Vec2 start = centreOf(item);
    drag(0, start, Vec2(-150, 0));
    ASSERT_EQ(m->getCopyCount(), 1);
    // Three ways to close are tried while the first finger holds the copy: a tap on the tab, a tap
    // elsewhere on the drawer, and a direct call. None may take effect.
    input::tap(centreOf(tab), 1);
    input::tap(Vec2(200, 600), 2);
    m->level1ListItemClicked(tab);
    pump(0.6);
    EXPECT_EQ(m->getOpenTab(), tab);
    ASSERT_NE(m->getListContent(), nullptr);
    EXPECT_TRUE(m->isReady());
    // Releasing starts the flight, and the copy refers to the item until it lands, so closing
    // stays refused during that time too.
    input::touchEnd(0, start + Vec2(-150, 0));
    EXPECT_EQ(m->getCopyCount(), 1) << "flying";
    m->level1ListItemClicked(tab);
    EXPECT_EQ(m->getOpenTab(), tab);
    pump(0.6);
    ASSERT_EQ(chosen.size(), 1u);
    input::tap(Vec2(200, 600), 2);  // the drawer-wide click closes now
    EXPECT_FALSE(m->isReady());
    ASSERT_TRUE(testsupport::pumpUntil([m] { return m->isReady() && !m->getOpenTab(); }, 3));
}

}  // namespace

// The test menu: its entries, a change through the loading scene, an unregistered entry, "Back".
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "kit/widgets/YKModalDialog.h"
#include "shell/menu/TestGameMenu.h"
#include "shell/scene/Loading.h"
#include "shell/scene/PLoader.h"
#include "tests/framework/layout/LayoutFixture.h"
#include "tests/shell/scene/StandInScenes.h"
#include "tests/support/EngineTest.h"

using scenetest::runningStandIn;
using scenetest::StandInLayer;

namespace {

eng::Node* buildPrepare(void*) {
    return StandInLayer::create(P003Prepare);
}
// Only the prepare activity is registered in this program.
const PLoader kPrepare(P003Prepare, &buildPrepare, nullptr);

class TestMenuTest : public ltest::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        if (HasFatalFailure()) return;
        setDesign(1363, 768, int(eng::ResolutionPolicy::NO_BORDER));
        // The flag is static and outlives a test. A scene change begun by one test could leave it
        // set, and the next one would start as if still loading.
        Loading::s_isLoading = false;
        start = eng::Scene::create();
        runSceneFrame(start);
    }
    // Checks the condition before the first frame, so a condition that already holds costs no
    // time. The limit is in simulated seconds, and running past it returns false. With a condition
    // that is never true it serves as a plain wait, and the result is then ignored.
    bool pumpFor(const std::function<bool()>& done, double limit = 6) {
        for (double t = 0; !done(); t += testsupport::kFrameSeconds) {
            if (t > limit) return false;
            testsupport::pumpFrames(1);
            eng::PoolManager::getInstance()->getCurrentPool()->clear();
        }
        return true;
    }
    // The menu in its dialog, the show animation over.
    TestGameMenu* showMenu() {
        TestGameMenu* menu = TestGameMenu::show();
        if (!menu) return nullptr;
        pumpFor([] { return false; }, 1);
        return menu;
    }
    // Gives null for a null node and also when the parent is of another type, so the tests can
    // assert on the dialog directly.
    static YKModalDialog* dialogOf(eng::Node* n) {
        return n ? dynamic_cast<YKModalDialog*>(n->getParent()) : nullptr;
    }
    // Taps the entry by its world centre.
    void tapEntry(TestGameMenu* menu, const std::string& name) {
        eng::Node* item = menu->getMenu()->getChildByName(name);
        ASSERT_NE(item, nullptr) << name;
        // An item's position is in its parent's space, so the parent has to do the conversion. A
        // failed assert above only leaves this helper; the calling test goes on.
        testsupport::input::tap(item->getParent()->convertToWorldSpace(item->getPosition()));
    }
    eng::Scene* start = nullptr;
};

TEST_F(TestMenuTest, ShowsTenScenesAndBackInTheirPlaces) {
    TestGameMenu* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(dialogOf(menu), nullptr);
    EXPECT_EQ(dialogOf(menu)->getParent(), start);
    EXPECT_EQ(dialogOf(menu)->getShowType(), 2);
    ASSERT_EQ(menu->getMenu()->getChildrenCount(), 11u);
    // Four columns of 250 make a block 1000 wide, centred in the design. The first centre is at
    // 181.5 + 125 = 306.5, and the top row at 768 - 294 = 474. P005Health has index 5, so it sits
    // in column 1 and row 1, at (556.5, 414).
    const float left = (1363 - 1000) / 2.0f + 125, top = 768 - (768 - 180) / 2.0f;
    const char* names[] = {"P000Main",   "P001Wash", "P002Dress", "P003Prepare", "P004Picnic",
                           "P005Health", "P006Toy",  "P007Bath",  "P008Bedroom", "P009Welcome"};
    for (int i = 0; i < 10; ++i) {
        eng::Node* item = menu->getMenu()->getChildByName(names[i]);
        ASSERT_NE(item, nullptr) << names[i];
        EXPECT_FLOAT_EQ(item->getPositionX(), left + float(i % 4) * 250) << names[i];
        EXPECT_FLOAT_EQ(item->getPositionY(), top - float(i / 4) * 60) << names[i];
    }
    eng::Node* back = menu->getMenu()->getChildByName("Back");
    ASSERT_NE(back, nullptr);
    // The third row lies 120 below the first, and "Back" another 100 below that, at 254.
    EXPECT_FLOAT_EQ(back->getPositionY(), top - 120 - 100);
}

TEST_F(TestMenuTest, AnEntryChangesSceneThroughTheLoadingScene) {
    TestGameMenu* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    tapEntry(menu, "P003Prepare");
    EXPECT_TRUE(Loading::s_isLoading);
    bool sawLoading = false;
    ASSERT_TRUE(pumpFor([&] {
        eng::Scene* s = eng::Director::getInstance()->getRunningScene();
        for (eng::Node* c : s->getChildren()) sawLoading |= dynamic_cast<Loading*>(c) != nullptr;
        return runningStandIn() != nullptr;
    }));
    EXPECT_TRUE(sawLoading);
    EXPECT_EQ(runningStandIn()->number(), P003Prepare);
}

TEST_F(TestMenuTest, AnUnregisteredEntryDoesNothing) {
    TestGameMenu* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    tapEntry(menu, "P001Wash");
    EXPECT_FALSE(Loading::s_isLoading);
    // Gives a wrongly started change time to show itself before the scene is compared.
    testsupport::pumpFrames(30);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), start);
    ASSERT_NE(dialogOf(menu), nullptr);
    EXPECT_EQ(dialogOf(menu)->getParent(), start) << "the menu stays open";
}

TEST_F(TestMenuTest, BackOnlyCloses) {
    TestGameMenu* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    tapEntry(menu, "Back");
    EXPECT_FALSE(Loading::s_isLoading);
    // Time for the closing animation. After it the menu may be freed, so only the start scene is
    // looked at.
    pumpFor([] { return false; }, 1.5);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), start);
    EXPECT_TRUE(start->getChildren().empty()) << "the dialog closed and left";
}

}  // namespace

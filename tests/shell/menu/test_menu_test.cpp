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
#include "shell/menu/TestGameMenu.h"
#include "shell/scene/Loading.h"
#include "shell/scene/PLoader.h"
#include "tests/framework/layout/LayoutFixture.h"
#include "tests/shell/scene/StandInScenes.h"
#include "tests/support/EngineTest.h"

using scenetest::StandInLayer;
using scenetest::runningStandIn;

namespace {

eng::Node* buildPrepare(void*) { return StandInLayer::create(P003Prepare); }
// Only the prepare activity is registered in this program.
const PLoader kPrepare(P003Prepare, &buildPrepare, nullptr);

// The dialog stand-in: the menu goes straight onto the running scene and leaves it when closed.
int s_closed = 0;
bool present(TestGameMenu* menu) {
    eng::Scene* s = eng::Director::getInstance()->getRunningScene();
    if (!s) return false;
    s->addChild(menu, 100);
    return true;
}
void closeMenu(TestGameMenu* menu) {
    ++s_closed;
    menu->removeFromParentAndCleanup(true);
}

class TestMenuTest : public ltest::LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        if (HasFatalFailure()) return;
        setDesign(1363, 768, int(eng::ResolutionPolicy::NO_BORDER));
        Loading::s_isLoading = false;
        TestGameMenu::setDialogHooks(&present, &closeMenu);
        s_closed = 0;
        start = eng::Scene::create();
        runSceneFrame(start);
    }
    void TearDown() override {
        TestGameMenu::setDialogHooks(nullptr, nullptr);
        LayoutTest::TearDown();
    }
    bool pumpFor(const std::function<bool()>& done, double limit = 6) {
        for (double t = 0; !done(); t += testsupport::kFrameSeconds) {
            if (t > limit) return false;
            testsupport::pumpFrames(1);
            eng::PoolManager::getInstance()->getCurrentPool()->clear();
        }
        return true;
    }
    // Taps the entry by its world centre.
    void tapEntry(TestGameMenu* menu, const std::string& name) {
        eng::Node* item = menu->getMenu()->getChildByName(name);
        ASSERT_NE(item, nullptr) << name;
        testsupport::input::tap(item->getParent()->convertToWorldSpace(item->getPosition()));
    }
    eng::Scene* start = nullptr;
};

TEST_F(TestMenuTest, ShowsTenScenesAndBackInTheirPlaces) {
    TestGameMenu* menu = TestGameMenu::show();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getParent(), start);
    ASSERT_EQ(menu->getMenu()->getChildrenCount(), 11u);
    const float left = (1363 - 1000) / 2.0f + 125, top = 768 - (768 - 180) / 2.0f;
    const char* names[] = {"P000Main",  "P001Wash", "P002Dress", "P003Prepare", "P004Picnic",
                           "P005Health", "P006Toy",  "P007Bath",  "P008Bedroom", "P009Welcome"};
    for (int i = 0; i < 10; ++i) {
        eng::Node* item = menu->getMenu()->getChildByName(names[i]);
        ASSERT_NE(item, nullptr) << names[i];
        EXPECT_FLOAT_EQ(item->getPositionX(), left + float(i % 4) * 250) << names[i];
        EXPECT_FLOAT_EQ(item->getPositionY(), top - float(i / 4) * 60) << names[i];
    }
    eng::Node* back = menu->getMenu()->getChildByName("Back");
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->getPositionY(), top - 120 - 100);
}

TEST_F(TestMenuTest, AnEntryChangesSceneThroughTheLoadingScene) {
    TestGameMenu* menu = TestGameMenu::show();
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
    TestGameMenu* menu = TestGameMenu::show();
    ASSERT_NE(menu, nullptr);
    tapEntry(menu, "P001Wash");
    EXPECT_FALSE(Loading::s_isLoading);
    testsupport::pumpFrames(30);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), start);
    EXPECT_EQ(menu->getParent(), start) << "the menu stays open";
}

TEST_F(TestMenuTest, BackOnlyCloses) {
    TestGameMenu* menu = TestGameMenu::show();
    ASSERT_NE(menu, nullptr);
    menu->retain();
    tapEntry(menu, "Back");
    EXPECT_EQ(s_closed, 1);
    EXPECT_EQ(menu->getParent(), nullptr);
    EXPECT_FALSE(Loading::s_isLoading);
    testsupport::pumpFrames(30);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), start);
    menu->release();
}

TEST_F(TestMenuTest, WithoutTheDialogKitNothingIsShown) {
    TestGameMenu::setDialogHooks(nullptr, nullptr);
    eng::LogCapture::clear();
    EXPECT_EQ(TestGameMenu::show(), nullptr);
    EXPECT_EQ(eng::LogCapture::count("no modal dialog"), 1u);
    EXPECT_TRUE(start->getChildren().empty());
}

}  // namespace

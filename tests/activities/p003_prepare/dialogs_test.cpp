// The prepare scene's rice and drink dialogs: colours, the rice steps and their order, the juicer, and
// closing at each step.
#include "tests/activities/p003_prepare/PrepareFixture.h"

#include "shell/helpers/XJUtils.h"

namespace preparetest {
namespace {

class DialogsTest : public PrepareTest {
protected:
    P003* rice() {
        P003* s = packing();
        if (!s) return nullptr;
        s->showRiceMade();
        kittest::pump(1.5);
        return s;
    }
    void into(P003* s, const char* item, const char* area) {
        drag(world(node(s, item)), centre(any(s, area)));
    }
};

TEST_F(DialogsTest, RiceThenAVegetableBringsTheJug) {
    P003* s = rice();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->getRiceDialog()->isShown());
    into(s, "rice1", "ricetouchlayer");
    EXPECT_TRUE(s->isRicePoured());
    kittest::pump(2);
    EXPECT_FALSE(skel(s, "water_skeleton")->isVisible());
    EXPECT_TRUE(node(s, "riceinbowl")->isVisible());
    into(s, "food3", "ricetouchlayer");
    EXPECT_EQ(s->getBowlList().size(), 1u);
    kittest::pump(3);
    EXPECT_TRUE(skel(s, "water_skeleton")->isVisible());
}

}  // namespace
}  // namespace preparetest

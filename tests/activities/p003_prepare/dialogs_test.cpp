// The prepare scene's rice and drink dialogs: colours, the rice steps and their order, the juicer, and
// closing at each step.
#include "tests/activities/p003_prepare/PrepareFixture.h"

#include "shell/helpers/XJUtils.h"

namespace preparetest {
namespace {

// Drives the rice and drink dialogs with real drags and taps, then reads back visibility, running
// actions, sounds and the goods' pictures. The tests that need a scene start from packing(), so
// the good list has been closed once before a dialog opens. The rice steps build on each other:
// rice and a vegetable bring the jug, its water brings the blender, and the blender changes the
// picture of the bowl on the shelf. The pumps between drags give each step time to finish, so
// shortening one can leave the next drag without a visible node to grab.
class DialogsTest : public PrepareTest {
protected:
    // Gives null when packing() got no scene, so callers assert first; the 1.5 s pump covers the
    // dialog's opening.
    P003* rice() {
        P003* s = packing();
        if (!s) return nullptr;
        s->showRiceMade();
        kittest::pump(1.5);
        return s;
    }
    // Starts at the item's current position and ends in the middle of the area. Neither lookup is
    // checked, so both names must exist in the layout. With drag()'s defaults the finger is down
    // for 0.2 + 10 * 0.05 = 0.7 s.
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
    // Rice alone is not enough: the bowl already shows it, yet the jug stays hidden until a
    // vegetable follows.
    EXPECT_FALSE(skel(s, "water_skeleton")->isVisible());
    EXPECT_TRUE(node(s, "riceinbowl")->isVisible());
    into(s, "food3", "ricetouchlayer");
    // Counted as soon as the finger is up, without waiting for the jug.
    EXPECT_EQ(s->getBowlList().size(), 1u);
    kittest::pump(3);
    EXPECT_TRUE(skel(s, "water_skeleton")->isVisible());
}

TEST_F(DialogsTest, ColourTables) {
    // Tags 4, 5 and 6 have a skin and a colour name of their own; tag 3 lies just below them and
    // has no colour.
    struct Rice {
        int tag;
        const char *skin, *name;
    } rice[] = {{4, "skin03", "green"}, {5, "skin01", "yellow"}, {6, "skin02", "red"}, {3, "", ""}};
    for (const Rice& r : rice) {
        EXPECT_STREQ(P003::riceSkin(r.tag), r.skin) << r.tag;
        EXPECT_STREQ(P003::riceColorName(r.tag), r.name) << r.tag;
    }
    // Six fruits share three colours: 1, 3 and 5 are red, 2 and 4 yellow, 6 green. Skin and
    // picture are looked up from the colour and not from the tag.
    struct Drink {
        int tag;
        P003::JuicerColor colour;
        const char *skin, *picture;
    } drink[] = {
        {1, P003::JuicerRed, "skin01", "game/p003_prepare/reddrink_small.png"},
        {2, P003::JuicerYellow, "skin02", "game/p003_prepare/yellowdrink_small.png"},
        {3, P003::JuicerRed, "skin01", "game/p003_prepare/reddrink_small.png"},
        {4, P003::JuicerYellow, "skin02", "game/p003_prepare/yellowdrink_small.png"},
        {5, P003::JuicerRed, "skin01", "game/p003_prepare/reddrink_small.png"},
        {6, P003::JuicerGreen, "skin03", "game/p003_prepare/greendrink_small.png"},
    };
    for (const Drink& d : drink) {
        EXPECT_EQ(P003::juicerColorForFruit(d.tag), d.colour) << d.tag;
        EXPECT_STREQ(P003::juicerSkin(d.colour), d.skin);
        EXPECT_STREQ(P003::juicerPicture(d.colour), d.picture);
    }
}

// A vegetable alone, without rice, brings no jug.
TEST_F(DialogsTest, AVegetableWithoutRiceBringsNoJug) {
    P003* s = rice();
    ASSERT_NE(s, nullptr);
    into(s, "food1", "ricetouchlayer");
    // The vegetable does land in the bowl, so it is the missing rice that holds the jug back and
    // not a refused drop.
    EXPECT_EQ(s->getBowlList().size(), 1u);
    EXPECT_FALSE(s->isRicePoured());
    // The same 3 s bring the jug when there is rice, so a jug still hidden here is not merely
    // late.
    kittest::pump(3);
    EXPECT_FALSE(skel(s, "water_skeleton")->isVisible());
}

// Greens then carrot: the carrot decides; water locks the ingredients, then the blender makes the paste.
TEST_F(DialogsTest, TheLastVegetableColoursThePaste) {
    P003* s = rice();
    ASSERT_NE(s, nullptr);
    into(s, "rice2", "ricetouchlayer");
    kittest::pump(2.5);
    into(s, "food1", "ricetouchlayer");
    kittest::pump(0.5);
    into(s, "food3", "ricetouchlayer");
    kittest::pump(3);
    QDSkeletonAnimation* jug = skel(s, "water_skeleton");
    ASSERT_TRUE(jug->isVisible());
    drag(world(jug), centre(any(s, "ricetouchlayer")));
    kittest::pump(3.5);
    EXPECT_FALSE(QDBase::convertToQDBase(any(s, "ricelayer"))->isEnabled()) << "no more ingredients";
    QDSprite* beater = node(s, "ricebeater");
    ASSERT_TRUE(beater->isVisible());
    drag(world(beater), centre(any(s, "ricetouchlayer")));
    kittest::pump(1);
    EXPECT_NE(node(s, "good11_1"), nullptr);
    // The shelf's bowl must have its new picture 1 s after the blender's drop; the dialog gets 6 s
    // more to close itself.
    EXPECT_EQ(std::string(s->good("good11_1")->getSpriteFileName()), "game/p003_prepare/good/good11_red.png");
    kittest::pump(6);
    EXPECT_FALSE(s->getRiceDialog()->isVisible()) << "the dialog closes itself";
    EXPECT_FALSE(Common::sound.isPlaying("P003:3002"));
}

// The second pack lands on a bowl that already shows rice at full opacity. A fade started again
// would read below 255 shortly after the drop.
TEST_F(DialogsTest, ASecondRicePackDoesNotFadeTheRiceAgain) {
    P003* s = rice();
    ASSERT_NE(s, nullptr);
    into(s, "rice1", "ricetouchlayer");
    kittest::pump(2.5);
    QDSprite* rice = node(s, "riceinbowl");
    ASSERT_TRUE(rice->isVisible());
    EXPECT_EQ(rice->getOpacity(), 255);
    into(s, "rice2", "ricetouchlayer");
    kittest::pump(0.8);
    EXPECT_EQ(rice->getOpacity(), 255);
    // The pack's user reference is still set 0.8 s after the drop and must be gone at 0.8 + 1.8 =
    // 2.6 s.
    EXPECT_NE(node(s, "rice2")->getUserRef(), nullptr) << "the pack waits aniBox + 0.6 s";
    kittest::pump(1.8);
    EXPECT_EQ(node(s, "rice2")->getUserRef(), nullptr);
}

// Closing at each step of the rice leaves no sound, track or action behind.
TEST_F(DialogsTest, ClosingTheRiceAtEachStepStopsEverything) {
    // The steps add up: with upTo 2 a round pours rice, drops food2 and drags the jug before its
    // own wait. The two rows with upTo 3 close at different moments after the same blender drag.
    struct Step {
        const char* name;
        double wait;  // after the step's drag
        int upTo;     // 0 rice, 1 + vegetable, 2 + water, 3 + blender
    } steps[] = {{"pouring rice", 0.5, 0}, {"jug fading in", 0.3, 1}, {"pouring water", 0.8, 2},
                 {"blending in", 0.8, 3}, {"blending", 1.8, 3}};
    for (const Step& st : steps) {
        P003* s = rice();
        ASSERT_NE(s, nullptr);
        into(s, "rice1", "ricetouchlayer");
        if (st.upTo >= 1) {
            kittest::pump(2.5);
            into(s, "food2", "ricetouchlayer");
        }
        if (st.upTo >= 2) {
            kittest::pump(3);
            drag(world(skel(s, "water_skeleton")), centre(any(s, "ricetouchlayer")));
        }
        if (st.upTo >= 3) {
            kittest::pump(3.5);
            drag(world(node(s, "ricebeater")), centre(any(s, "ricetouchlayer")));
        }
        kittest::pump(st.wait);
        kittest::input::key(eng::KeyCode::KEY_BACK);
        kittest::pump(0.1);
        // The dialog may still be animating out 0.1 s after the key, so showing is accepted as
        // long as it is also closing.
        EXPECT_FALSE(s->getRiceDialog()->isShowing() && !s->getRiceDialog()->isClosing()) << st.name;
        for (const char* n : {"water_skeleton", "beater_skeleton", "box_skeleton"}) {
            QDSkeletonAnimation* k = skel(s, n);
            // Node actions and skeleton tracks run separately, so stopping one does not show that
            // the other has stopped.
            EXPECT_EQ(k->getNumberOfRunningActions(), 0) << st.name << " " << n;
            EXPECT_TRUE(k->getPlayingAnimationName(0).empty()) << st.name << " " << n;
        }
        for (const char* n : {"ricebeater", "maskinbowl", "riceinbowl"})
            EXPECT_EQ(node(s, n)->getNumberOfRunningActions(), 0) << st.name << " " << n;
        // A delayed call that outlived the close gets 6 s to start the sound; a check right after
        // the key would miss it.
        kittest::pump(6);
        EXPECT_FALSE(Common::sound.isPlaying("P003:3002")) << st.name;
        s->removeFromParent();
    }
}

TEST_F(DialogsTest, TheJuicerWithAndWithoutFruit) {
    P003* s = packing();
    ASSERT_NE(s, nullptr);
    s->showDrinkMade();
    kittest::pump(1.5);
    QDSprite* front = node(s, "juicerFront");
    QDSprite* button = node(s, "juicerbtn");
    kittest::input::tap(button->getPositionWorld());
    kittest::pump(0.5);
    EXPECT_FALSE(front->isVisible()) << "the press hides the front only";
    // Without fruit the press must not start the juicer's animation.
    EXPECT_TRUE(skel(s, "juicer")->getPlayingAnimationName(0).empty());
    // Fruit 2 then fruit 5: red.
    for (const char* f : {"fruit2", "fruit5"}) {
        // By the colour table fruit 2 is yellow and fruit 5 red, so the red bottle at the end
        // shows that the last fruit decides.
        drag(world(node(s, f)), centre(any(s, "drinktouchlayer")));
        kittest::pump(0.8);
    }
    ASSERT_EQ(s->getDrinkList().size(), 2u);
    eng::Node* host = XJUtils::getTipHost();
    // The tip hangs on a shared host and not in the dialog, so it is found by tag; a missing host
    // gives null and fails the assertion below.
    eng::Node* tip = host ? host->getChildByTag(XJUtils::kFingerTouchTag) : nullptr;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->getLocalZOrder(), P003::DIALOG_Z) << "over the dialog";
    kittest::input::tap(button->getPositionWorld());
    kittest::pump(0.5);
    EXPECT_EQ(skel(s, "juicer")->getPlayingAnimationName(0), "aniJuicer");
    kittest::pump(8);
    EXPECT_FALSE(s->getDrinkDialog()->isVisible());
    EXPECT_EQ(std::string(s->good("good12_1")->getSpriteFileName()), "game/p003_prepare/reddrink_small.png");
    // Open again: the fruits pop back and the front shows again.
    s->showDrinkMade();
    kittest::pump(1.5);
    EXPECT_TRUE(front->isVisible());
    // Back at the saved scale, the fruit can be used for another drink.
    EXPECT_FLOAT_EQ(node(s, "fruit2")->getScaleX(), node(s, "fruit2")->getSavedScaleX());
    kittest::input::key(eng::KeyCode::KEY_BACK);
    kittest::pump(0.2);
    EXPECT_EQ(node(s, "fruit3")->getNumberOfRunningActions(), 0);
    EXPECT_EQ(skel(s, "juicer")->getNumberOfRunningActions(), 0);
    EXPECT_FALSE(Common::sound.isPlaying("P003:3003"));
}

}  // namespace
}  // namespace preparetest

// The prepare scene's room: registration, the stroller's parts and their saved text, the drop test, the
// offer of the next button, leaving the room (and choices landing after it), the change to the carry
// scene, the wheels, praise, and bad saved values.
#include "tests/activities/p003_prepare/PrepareFixture.h"

#include "engine/platform/Log.h"
#include "shell/drawer/MenuLayer.h"
#include "shell/scene/PLoader.h"

namespace preparetest {
namespace {

// The car text expected when item 0 of all four categories was chosen: "node:picture#" for each of
// the seven parts. It is compared as one string, so the order of the entries counts as much as the
// pictures. Wheels 01 and 03 share one picture, 02 and 04 the other.
const char* const kDefaultCar =
    "carwheel01:game/p003_prepare/car/wheel01_01.png#carwheel03:game/p003_prepare/car/wheel01_01.png#"
    "carbody:game/p003_prepare/car/pram01.png#carwheel02:game/p003_prepare/car/wheel01.png#"
    "carwheel04:game/p003_prepare/car/wheel01.png#cartop:game/p003_prepare/car/gobo01.png#"
    "carrail:game/p003_prepare/car/handlebar01.png#";

// A drawer item as the drawer makes it: category in the tag, 0-based index in the user tag.
QDSprite* item(int category, int index) {
    // The same picture serves every category, so what a choice changes must come from the two tags
    // alone.
    QDSprite* s = QDSprite::create("game/p003_prepare/ui/gobo/gobo01.png", true);
    s->setTag(category);
    s->setUserTag(float(index));
    return s;
}

std::string picture(P003* s, const char* name) {
    return PrepareTest::node(s, name)->getSpriteFileName();
}

TEST_F(PrepareTest, RegistersAsSceneThreeAndStartsOffToTheLeft) {
    const PLoader* entry = PLoader::getLoader(P003Prepare);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getCreateSceneSelector(), &P003::createSceneNode);
    P003* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_LT(s->getCarLayer()->getPositionX(), 0);
    EXPECT_FALSE(skel(s, "baby_skeleton")->isVisible());
    EXPECT_FALSE(s->getStrollerNextButton()->isVisible());
    EXPECT_EQ(s->getGoods().size(), 41u);
    ASSERT_NE(s->getDrawer(), nullptr);
    // Index 3 of the first level is the wheels, the same number as the category tag that changes
    // the wheels below.
    EXPECT_EQ(s->getSpriteFilesInLevel1List()[3], "game/p003_prepare/ui/wheel.png");
}

// One drawer choice and every node it must change, each with the picture it shows afterwards.
struct ChangeCase {
    int category, index;
    std::vector<std::pair<const char*, const char*>> pictures;
};

TEST_F(PrepareTest, DressItemChangeByCategory) {
    // The index is 0-based and the picture numbers start at 1, so index 2 gives wheel03, index 4
    // gives gobo05 and index 5 gives pram06.
    const ChangeCase cases[] = {
        {3, 2,
         {{"carwheel01", "game/p003_prepare/car/wheel03_01.png"},
          {"carwheel03", "game/p003_prepare/car/wheel03_01.png"},
          {"carwheel02", "game/p003_prepare/car/wheel03.png"},
          {"carwheel04", "game/p003_prepare/car/wheel03.png"}}},
        {0, 4, {{"cartop", "game/p003_prepare/car/gobo05.png"}}},
        {1, 0, {{"carrail", "game/p003_prepare/car/handlebar01.png"}}},
        {2, 5, {{"carbody", "game/p003_prepare/car/pram06.png"}}},
    };
    P003* s = show();
    ASSERT_NE(s, nullptr);
    for (const ChangeCase& c : cases) {
        // All cases run on one scene, so the choices pile up; the check after the loop relies on
        // this to see that the later categories left the wheels alone.
        s->dressItemChange(item(c.category, c.index));
        for (auto& p : c.pictures) EXPECT_EQ(picture(s, p.first), p.second) << p.first;
    }
    // The wheels went in pairs; the others kept theirs. A null item changes nothing.
    EXPECT_EQ(picture(s, "carwheel01"), "game/p003_prepare/car/wheel03_01.png");
    s->dressItemChange(nullptr);
    EXPECT_EQ(picture(s, "cartop"), "game/p003_prepare/car/gobo05.png");
}

TEST_F(PrepareTest, DropTestOnTheCategorysLayer) {
    P003* s = show();
    ASSERT_NE(s, nullptr);
    kittest::pumpFrames(1);
    eng::Node* drop = any(s, "toptouchlayer");
    QDSprite* copy = QDSprite::create("game/p003_prepare/ui/gobo/gobo01.png", true);
    // The copy is a child of the scene, so the world points of the cases are converted to the
    // scene's space before it is placed.
    s->addChild(copy);
    struct Case {
        int category;
        bool withCopy;
        eng::Vec2 at;
        bool answer;
    } cases[] = {
        {0, true, centre(drop), true},                  // inside
        {0, true, eng::Vec2(5, 5), false},              // outside
        {7, true, eng::Vec2(5, 5), true},               // no such layer
        {0, false, eng::Vec2(5, 5), true},              // no drag copy
    };
    for (const Case& c : cases) {
        QDSprite* it = item(c.category, 0);
        // The drop test finds the dragged copy through the item's user reference. An item without
        // one is answered true, even at a point outside the layer.
        if (c.withCopy) it->setUserRef(copy);
        copy->setPosition(s->convertToNodeSpace(c.at));
        float x = 1, y = 1;
        EXPECT_EQ(s->isDealAsClickWhenList2ItemDragout(it, &x, &y), c.answer) << c.category << " " << c.withCopy;
        // The layer's centre is handed back for the outside case too, so x and y are filled
        // whatever the answer. They start at 1 so that values left untouched do not pass for the
        // centre.
        if (c.category == 0 && c.withCopy) {
            EXPECT_LT(eng::Vec2(x, y).distance(centre(drop)), 0.5f);
        }
    }
}

TEST_F(PrepareTest, FirstItemsSaveThePicnicsDefaultCar) {
    P003* s = dressing();
    ASSERT_NE(s, nullptr);
    for (int c = 0; c < 4; ++c) s->dressItemChange(item(c, 0));
    // The tap saves the car at once: the setting is read with no frame run in between.
    s->firstSceneNextButtonOnClickEvent();
    EXPECT_EQ(setting("P003_cardata"), kDefaultCar);
}

TEST_F(PrepareTest, AFreshSceneRestoresTheSavedCar) {
    // The text must be stored before the scene is shown, since the scene restores it while it is
    // being set up. It names only two parts; carbody is left out and has to keep the layout's
    // picture.
    eng::Settings::getInstance()->setStringForKey(
        "P003_cardata", "cartop:game/p003_prepare/car/gobo04.png#carwheel02:game/p003_prepare/car/wheel06.png#");
    P003* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(picture(s, "cartop"), "game/p003_prepare/car/gobo04.png");
    EXPECT_EQ(picture(s, "carwheel02"), "game/p003_prepare/car/wheel06.png");
    EXPECT_EQ(picture(s, "carbody"), "game/p003_prepare/car/pram01.png");
}

TEST_F(PrepareTest, BadSavedCarValuesKeepTheLayoutsPictures) {
    // The node doll01 exists in the layout, as its picture is read below, so being a layout node
    // is not enough for a saved name to be accepted.
    const char* const cases[] = {
        "doll01:game/p003_prepare/car/gobo04.png#nosuch:game/p003_prepare/car/gobo04.png#",  // unknown names
        "cartop:/etc/passwd#carbody:../car/pram02.png#",                                    // refused paths
        "cartop:#carbody:#",                                                                 // empty
        "cartop:game/p003_prepare/car/missing.png#",                                         // no such file
    };
    for (const char* text : cases) {
        eng::Settings::getInstance()->setStringForKey("P003_cardata", text);
        // Cleared for each case, so that a line logged for an earlier text cannot satisfy the
        // check for this one.
        eng::LogCapture::clear();
        P003* s = show();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(picture(s, "cartop"), "game/p003_prepare/car/gobo01.png") << text;
        EXPECT_EQ(picture(s, "carbody"), "game/p003_prepare/car/pram01.png") << text;
        EXPECT_EQ(picture(s, "doll01"), "game/p003_prepare/doll01.png") << text;
        EXPECT_TRUE(eng::LogCapture::contains("P003: saved car") || eng::LogCapture::contains("P003_cardata")) << text;
        s->removeFromParent();
    }
}

TEST_F(PrepareTest, TheOfferComesOnceAndMovesTheCameraOnce) {
    P003* s = dressing();
    ASSERT_NE(s, nullptr);
    QDButton* camera = s->getCameraButton();
    const eng::Vec2 before = camera->getPosition();
    s->dressItemChange(item(0, 1));
    // Half a second lets the camera button's move finish, so the position read next is its final
    // one. The second choice is then held to exactly that position, with no tolerance.
    kittest::pump(0.5);
    EXPECT_TRUE(s->getStrollerNextButton()->isVisible());
    EXPECT_EQ(int(s->getStrollerNextButton()->getUserTag()), 1);
    const eng::Vec2 moved = camera->getPosition();
    EXPECT_LT(moved.x, before.x - 10);
    s->dressItemChange(item(1, 1));
    kittest::pump(0.5);
    EXPECT_EQ(camera->getPosition(), moved);
}

TEST_F(PrepareTest, DriveInTakesHalfASecondAndOneAndAHalfWithTheWheelsTurningOnlyThen) {
    P003* s = show();
    ASSERT_NE(s, nullptr);
    QDSprite* wheel = node(s, "carwheel02");
    // The talk first: no turning until it ends.
    kittest::pump(1);
    EXPECT_EQ(wheel->getRotation(), 0);
    // The first turn of the wheel marks the end of the talk, so the test needs no fixed length for
    // it.
    ASSERT_TRUE(testsupport::pumpUntil([wheel] { return wheel->getRotation() != 0; }, 40));
    const float start = wheel->getRotation();
    kittest::pumpFrames(10);
    EXPECT_FLOAT_EQ(wheel->getRotation() - start, 80);  // 8 degrees a frame, whatever the frame time
    // Ten longer frames must add the same 80 degrees, 160 in all. A turn measured by time would go
    // further in them than in the ten before.
    kittest::pumpFrames(10, 1.0 / 20);
    EXPECT_FLOAT_EQ(wheel->getRotation() - start, 160);
    ASSERT_TRUE(testsupport::pumpUntil(
        [s] { return s->getCarLayer()->getPosition().distance(s->getCarLayer()->getSavedPosition()) < 0.5f; }, 3));
    // Two more frames let the turning stop after the car has arrived; only then is the parked
    // angle a fixed value to compare with.
    kittest::pumpFrames(2);
    const float parked = wheel->getRotation();
    kittest::pump(1);
    EXPECT_EQ(wheel->getRotation(), parked);
    EXPECT_FALSE(Common::sound.isPlaying("P003:3001"));
}

// A choice whose copy is still flying when the next button is tapped lands after the room was left.
TEST_F(PrepareTest, ChoicesAfterLeavingTheRoomDoNothing) {
    P003* s = dressing();
    ASSERT_NE(s, nullptr);
    s->dressItemChange(item(0, 1));
    kittest::pump(0.5);
    s->firstSceneNextButtonOnClickEvent();
    // Taken right after the tap, so any later write by the late choice shows as a difference.
    const std::string saved = setting("P003_cardata");
    // Index 3 would put gobo04 on the car; gobo02 from the earlier choice has to stay.
    s->onDrawerItem(item(0, 3), nullptr);
    EXPECT_EQ(picture(s, "cartop"), "game/p003_prepare/car/gobo02.png");
    kittest::pump(0.5);
    EXPECT_FALSE(s->getStrollerNextButton()->isVisible()) << "offered again";
    EXPECT_EQ(setting("P003_cardata"), saved);
    kittest::pump(1);
    EXPECT_EQ(s->getDrawer(), nullptr);
}

TEST_F(PrepareTest, TheChangeFadesDrivesOutAndBackWithTheBabyThenTheList) {
    P003* s = dressing();
    ASSERT_NE(s, nullptr);
    eng::Node* room = any(s, "dresslayer");
    eng::Node* carry = any(s, "carrylayer");
    // The scene takes the room out of the tree after its fade. The extra reference keeps the node
    // alive so its parent can still be read at the end, and it must be paired with the release
    // there.
    room->retain();
    s->firstSceneNextButtonOnClickEvent();
    // Two seconds after the slide both fades are about half way, hence the wide opacity bounds.
    // The drive out (1.5 s) is over and the car is half a second into its way back, already scaled
    // and with the baby.
    kittest::pump(0.5 + 2.0);  // the drawer's slide, then half the fades
    EXPECT_TRUE(carry->isVisible());
    EXPECT_GT(carry->getOpacity(), 60);
    EXPECT_LT(carry->getOpacity(), 200);
    EXPECT_GT(room->getOpacity(), 60);
    EXPECT_LT(room->getOpacity(), 200);
    // The drive: out in 1.5 s, back in 1.5 s at 0.7 with the baby.
    EXPECT_TRUE(skel(s, "baby_skeleton")->isVisible());
    EXPECT_FLOAT_EQ(s->getCarLayer()->getScale(), 0.7f);
    EXPECT_TRUE(s->isBabyRandomIdle());
    kittest::pump(1.1);  // 3 s after the drawer: the bag pops up
    QDSprite* bag = node(s, "backage");
    EXPECT_TRUE(bag->isVisible());
    EXPECT_EQ(s->getGoodListDialog(), nullptr);
    // Now 3.7 s after the slide: the bag came at 3 s, and the list follows it instead of opening
    // together with it.
    kittest::pump(0.6);
    ASSERT_NE(s->getGoodListDialog(), nullptr);
    EXPECT_TRUE(s->getGoodListDialog()->isVisible());
    // The total is 5.2 s after the tap, past the slide and the whole fade, so the room has been
    // removed. The car hangs on the carry layer and stays.
    kittest::pump(1);
    EXPECT_EQ(room->getParent(), nullptr) << "the room goes after its fade";
    EXPECT_EQ(s->getCarLayer()->getParent(), carry);
    room->release();
}

TEST_F(PrepareTest, PraiseAlternatesAndSkipsWithinThreeSeconds) {
    P003* s = dressing();
    ASSERT_NE(s, nullptr);
    // The count is static and outlives a scene, so it is reset here; otherwise an earlier test
    // would decide which of the two praises comes first.
    P003::setDressPraiseCount(0);
    s->onDrawerItem(item(0, 1), nullptr);
    EXPECT_TRUE(Common::sound.isPlaying("Common:praise"));
    EXPECT_EQ(P003::getDressPraiseCount(), 1);
    kittest::pump(1);
    s->onDrawerItem(item(1, 1), nullptr);
    EXPECT_EQ(P003::getDressPraiseCount(), 1) << "within 3000 ms";
    // This is 4.1 s after the first praise and 3.1 s after the skipped choice, so the next one is
    // due from either moment. The count goes from 1 to 2 and the other sound plays.
    kittest::pump(3.1);
    s->onDrawerItem(item(2, 1), nullptr);
    EXPECT_EQ(P003::getDressPraiseCount(), 2);
    EXPECT_TRUE(Common::sound.isPlaying("P003:3006"));
}

TEST_F(PrepareTest, PhotoHooksShowTheNextButtonOnlyWhileOffered) {
    P003* s = dressing();
    ASSERT_NE(s, nullptr);
    s->onSnapshotBefore();
    s->onSnapshotClosed();
    EXPECT_FALSE(s->getStrollerNextButton()->isVisible()) << "nothing changed yet";
    s->dressItemChange(item(0, 1));
    kittest::pump(0.5);
    s->onSnapshotBefore();
    EXPECT_FALSE(s->getStrollerNextButton()->isVisible());
    EXPECT_FALSE(s->getDrawer()->isVisible());
    s->onSnapshotClosed();
    EXPECT_TRUE(s->getStrollerNextButton()->isVisible());
    s->firstSceneNextButtonOnClickEvent();
    // Still inside the drawer's half second slide, so the photo closes while the room is being
    // left. The button was offered before, but the tap has ended the offer.
    kittest::pump(0.4);
    s->onSnapshotBefore();
    s->onSnapshotClosed();
    EXPECT_FALSE(s->getStrollerNextButton()->isVisible()) << "tapped";
}

TEST_F(PrepareTest, TheWindowLightEndsClippedToItsLayer) {
    P003* s = show();
    ASSERT_NE(s, nullptr);
    QDLayer* rect = s->getSceneJson()->getSubLayer("winLightRect");
    EXPECT_TRUE(rect->isClipAreaEnabled());
    EXPECT_EQ(rect->getClipArea().size.width, rect->getContentSize().width);
}

// A layout without the room, the dialogs' contents and the icons: the scene plays on and exits, with a line
// for what is missing.
TEST_F(PrepareTest, MissingNodesLeaveTheSceneWorking) {
    P003* s = dressing();
    ASSERT_NE(s, nullptr);
    // The nodes go after the scene was set up, so the later steps are the ones that have to cope
    // with finding them gone.
    for (const char* name : {"dresslayer", "ricemadelayer", "drinkmadelayer", "goodlistlayer", "sucessicon", "failIcon"})
        s->getSceneJson()->removeSubNode(name, true);
    eng::LogCapture::clear();
    s->dressItemChange(item(3, 1));
    s->firstSceneNextButtonOnClickEvent();
    // Long enough to pass the moment when the list would open, about 4.2 s after the tap at the
    // latest in the test of the change.
    kittest::pump(5);
    EXPECT_EQ(s->getGoodListDialog(), nullptr);
    EXPECT_TRUE(eng::LogCapture::contains("P003: the layout has no goodlistlayer"));
    s->showRiceMade();
    s->showDrinkMade();
    EXPECT_EQ(s->getRiceDialog(), nullptr);
    EXPECT_EQ(s->getDrinkDialog(), nullptr);
    s->carrySuccess(s->good("good9_1"));
    s->showGoodTrueOrFalseAni(true);
    s->showGoodTrueOrFalseAni(false);
    kittest::pump(2);
    s->removeFromParent();
    // Frames after the removal give anything still scheduled a chance to run without the scene.
    // The scene pointer is not used from here on.
    kittest::pump(0.5);
}

}  // namespace
}  // namespace preparetest

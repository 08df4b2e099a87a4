// The scene base: chrome by scene, music, purge, clouds, next button, photo, ads, drag, baby, arrangements.
#include <gtest/gtest.h>

#include <algorithm>

#include "activities/base/PBase.h"
#include "engine/director/Director.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDSprite.h"
#include "kit/widgets/YKPopupMenu.h"
#include "kit/widgets/YKSnapshotLayer.h"
#include "kit/widgets/YKModalDialog.h"
#include "kit/widgets/YKToolbar.h"
#include "framework/layout/QDLayerJson.h"
#include "shell/config/CommonTemplate.h"
#include "shell/config/SoundTemplate.h"
#include "shell/common/DataManager.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

// A PBase with no play of its own: its game number comes in through the constructor, so one class
// can be built as whichever scene a test wants to examine. The tests then drive PBase's handlers
// directly on it.
class TestScene : public PBase {
public:
    explicit TestScene(GameNumber n) : number(n) {}
    GameNumber getGameNumber() override { return number; }
    // Counts each photo pass and then forwards to PBase, so the hiding of the chrome still runs
    // and can be checked on the same object.
    void onSnapshotBefore() override {
        ++photos;
        PBase::onSnapshotBefore();
    }
    int photos = 0;
    // Two-step creation: the number is set by the constructor before init() runs, so set-up that
    // asks getGameNumber() already gets the right one. autorelease() comes before init(), so a
    // failed init needs no delete. A caller must give the scene a parent before the pool lets it
    // go.
    static TestScene* make(GameNumber n) {
        auto* s = new TestScene(n);
        s->autorelease();
        return s->init() ? s : nullptr;
    }
    GameNumber number;
};

class PBaseTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // A skip or a fatal failure inside KitTest::SetUp() leaves only that function, so it has
        // to be asked for here before shared data is touched.
        if (IsSkipped() || HasFatalFailure()) return;
        // Progress lives in a singleton that outlasts a test; without the reset, games finished in
        // one test would still count in the next.
        DataManager::sharedInstance()->resetForTests();
    }
    // The scene on the stage, its entry finished.
    TestScene* show(GameNumber n) {
        startScene();
        TestScene* s = TestScene::make(n);
        // EXPECT with a manual return, because gtest's ASSERT macros can't be used in a function
        // that returns a value. Callers therefore check for null themselves.
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        scene->addChild(s);  // on a running scene: entry and its end
        waitMs(16);
        return s;
    }
    // Looks at direct children only and leaves out popup menus, which would otherwise be counted
    // as back-key toolbars when they pass the first cast.
    static int countToolbars(eng::Node* n) {
        int c = 0;
        for (eng::Node* child : n->getChildren())
            if (dynamic_cast<YKToolbar*>(child) && !dynamic_cast<YKPopupMenu*>(child)) ++c;
        return c;
    }
};

TEST_F(PBaseTest, ChromeByGameNumber) {
    struct Case {
        GameNumber game;
        bool popup, snapshot, backdrop, home, camera;
        int backKeys;
    };
    const Case cases[] = {
        {P009Welcome, false, false, false, false, false, 1},
        {P000Main, true, true, false, false, false, 0},
        {P001Wash, false, true, true, true, true, 1},
        {P008Bedroom, false, true, true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.game));
        TestScene* s = show(c.game);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getPopupMenu() != nullptr, c.popup);
        EXPECT_EQ(s->getSnapshotLayer() != nullptr, c.snapshot);
        EXPECT_EQ(s->getAdBackdrop() != nullptr, c.backdrop);
        EXPECT_EQ(s->getUILayer()->getChildByTag(PBase::TAG_HOME) != nullptr, c.home);
        // An ASSERT rather than an EXPECT, since the next line dereferences the button whenever
        // the row expects one. Where it exists it starts hidden.
        ASSERT_EQ(s->getCameraButton() != nullptr, c.camera);
        if (c.camera) EXPECT_FALSE(s->getCameraButton()->isVisible());
        EXPECT_EQ(countToolbars(s), c.backKeys);
        EXPECT_EQ(s->getSelectedIndices().size(), 20u);
        // Clears the stage so that the next row's scene is not sharing it with this one.
        scene->removeAllChildren();
    }
}

TEST_F(PBaseTest, TitleBackKeySendsExit) {
    TestScene* s = show(P009Welcome);
    ASSERT_NE(s, nullptr);
    // Drops whatever the scene's entry sent, so a matching request found below can only come from
    // the key.
    clearRequests();
    YKToolbar* back = nullptr;
    for (eng::Node* c : s->getChildren())
        if (auto* t = dynamic_cast<YKToolbar*>(c)) back = t;
    ASSERT_NE(back, nullptr);
    // Calls the handler directly, with no event, so the test depends on the toolbar's reaction and
    // not on how keys are routed to it.
    back->onKeyReleased(eng::KeyCode::KEY_BACK, nullptr);
    bool exit = false;
    for (const auto& r : requests()) exit |= r.action == PBase::ACTION_EXIT && r.text.empty();
    EXPECT_TRUE(exit);
}

TEST_F(PBaseTest, PopupEntriesByStoreName) {
    struct Case {
        const char* store;
        const char* moreGame;
        bool rate, more;
    };
    // The two optional entries vary independently: the second row has more games without rating,
    // the last has rating without more games. The more-games entry goes with the setting "1", the
    // rating entry with the store name.
    const Case cases[] = {{"GOOGLE_PLAY", "1", true, true},
                          {"Huawei_InTouch", "1", false, true},
                          {"China_Telecom", "0", false, false},
                          {"Amazon", "0", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        // State left by the previous row is dropped first, and both settings are written before
        // show(), because the popup menu is built along with the scene.
        QDUtils::resetForTests();
        ASSERT_TRUE(cradle::jvm::setSetting("store", c.store));
        ASSERT_TRUE(cradle::jvm::setSetting("moreGame", c.moreGame));
        TestScene* s = show(P000Main);
        ASSERT_NE(s, nullptr);
        YKPopupMenu* m = s->getPopupMenu();
        EXPECT_NE(m->getButtonByTag(PBase::TAG_MENU_MUSIC), nullptr);
        EXPECT_NE(m->getButtonByTag(PBase::TAG_MENU_CAMERA), nullptr);
        EXPECT_NE(m->getButtonByTag(PBase::TAG_HOME), nullptr);
        EXPECT_EQ(m->getButtonByTag(PBase::TAG_MENU_RATE) != nullptr, c.rate);
        EXPECT_EQ(m->getButtonByTag(PBase::TAG_MENU_MOREGAME) != nullptr, c.more);
        scene->removeAllChildren();
    }
}

TEST_F(PBaseTest, MusicKeyByGameNumber) {
    // Several games share one track, and 9 has an empty key, meaning no music. The numbers are
    // plain ints, so 12 can be tested without a scene for it.
    const std::pair<int, const char*> rows[] = {{1, "BGM:bg001"},  {2, "BGM:bg001"}, {8, "BGM:bg001"},
                                                {5, "BGM:bg002"},  {7, "BGM:bg002"}, {3, "BGM:bg003"},
                                                {4, "BGM:bg003"},  {6, "BGM:bg003"}, {0, "BGM:bg004"},
                                                {12, "BGM:bg004"}, {9, ""}};
    for (const auto& r : rows) EXPECT_EQ(PBase::musicKeyForGame(r.first), r.second) << r.first;
}

// The music starts at the end of the entry only when the sound table has a row for the scene's key.
TEST_F(PBaseTest, MusicPlaysOnlyWithARowInTheSoundTable) {
    auto& rows = ConfigDataTemplate<SoundTemplate>::mapdata;
    // Guards the test itself: if this row were absent from the loaded table, removing it below
    // would prove nothing.
    ASSERT_NE(ConfigDataTemplate<SoundTemplate>::Tem("BGM:bg004"), nullptr);
    struct Case {
        GameNumber game;
        bool row;
    };
    const Case cases[] = {{P001Wash, true}, {P000Main, true}, {P000Main, false}, {P005Health, false}};
    for (const Case& c : cases) {
        const std::string key = PBase::musicKeyForGame(c.game);
        SCOPED_TRACE(key + (c.row ? "" : " without its row"));
        // Silences the previous row's track, so the playing flag checked below can only have been
        // set by this scene.
        QDUtils::stopBackgroundMusic();
        // A map node handle takes the row out of the table without copying or deleting it. It
        // stays empty when nothing is extracted, which is what the check before the insert relies
        // on.
        std::map<std::string, SoundTemplate*>::node_type held;
        if (!c.row) held = rows.extract(key);
        eng::LogCapture::clear();
        TestScene* s = show(c.game);
        // Put back before the ASSERT below, which may return early. The table is shared by the
        // whole program, so a lost row would silence later tests too.
        if (held) rows.insert(std::move(held));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(QDUtils::s_bgMusicIsPlaying, c.row);
        EXPECT_EQ(QDUtils::s_currentBGMusic.empty(), !c.row);
        // A missing row is an ordinary case: the key must not turn up in the log.
        if (!c.row) EXPECT_EQ(eng::LogCapture::count(key), 0u);
        scene->removeAllChildren();
    }
}

TEST_F(PBaseTest, PurgeLineLoggedOnceAfterATenthOfASecond) {
    const std::string line = "operator(): ------------- PBase: release unused resource.------------- ";
    startScene();
    // Built by hand instead of through show(), which would already pump time after adding the
    // scene. Here the clock starts at addChild: 8 frames of 0.01 s reach 0.08 s, too early for the
    // line, and 6 more reach 0.14 s. The last wait shows that it does not repeat.
    TestScene* s = TestScene::make(P001Wash);
    ASSERT_NE(s, nullptr);
    eng::LogCapture::clear();
    scene->addChild(s);
    kittest::pumpFrames(8, 0.01);
    EXPECT_EQ(eng::LogCapture::count(line, "QDUtils"), 0u);
    kittest::pumpFrames(6, 0.01);
    EXPECT_EQ(eng::LogCapture::count(line, "QDUtils"), 1u);
    waitMs(500);
    EXPECT_EQ(eng::LogCapture::count(line, "QDUtils"), 1u);
}

TEST_F(PBaseTest, CloudLegs) {
    TestScene* s = show(P000Main);
    ASSERT_NE(s, nullptr);
    // The clouds' range reaches 300 points past the visible area on both sides; the 600 added to
    // the width covers both margins.
    const float left = eng::Director::getInstance()->getVisibleOrigin().x - 300;
    const float right = left + eng::Director::getInstance()->getVisibleSize().width + 600;
    // In the middle of the range either direction is accepted, so each position is tried twenty
    // times rather than trusted after one answer. The result is a signed distance of at least 400
    // points: at right - 300 only 300 points remain on that side, so the leg has to be negative.
    for (int i = 0; i < 20; ++i) {
        // No room on the left but room on the right: the cloud goes right (it used to stay for ever).
        EXPECT_GE(s->planCloudLeg(left + 400), 400);
        EXPECT_GE(s->planCloudLeg(left + 100), 400);
        // Room only on the left: leftwards.
        EXPECT_LE(s->planCloudLeg(right - 300), -400);
        float f = s->planCloudLeg((left + right) / 2);
        EXPECT_TRUE(f >= 400 || f <= -400) << f;
    }
    // Each leg chains the next.
    eng::Node* cloud = eng::Node::create();
    s->addChild(cloud);
    cloud->setPosition(left + 400, 300);
    s->playCloudMove(cloud);
    // Five seconds of frames. One running action at the end means that legs follow one another and
    // do not pile up, and the unchanged y shows that they are purely horizontal.
    kittest::pumpFrames(10, 0.5);
    EXPECT_NE(cloud->getPositionX(), left + 400);
    EXPECT_EQ(cloud->getNumberOfRunningActions(), 1u);
    EXPECT_FLOAT_EQ(cloud->getPositionY(), 300);
}

TEST_F(PBaseTest, NextButtonTwoShowsOneButtonFirstCallbackKept) {
    TestScene* s = show(P002Dress);
    ASSERT_NE(s, nullptr);
    int first = 0, second = 0;
    s->setNextButton(true, [&] { ++first; });
    s->setNextButton(true, [&] { ++second; });
    // Longer than the 0.5 s after which the second particle effect appears, so a repeated show
    // would have had time to add extra ones before the count.
    waitMs(600);
    s->setNextButton(false, [&] { ++second; });
    int buttons = 0;
    for (eng::Node* c : s->getUILayer()->getChildren())
        if (c == s->getNextButton()) ++buttons;
    EXPECT_EQ(buttons, 1);
    int particles = 0;
    for (eng::Node* c : s->getNextButton()->getChildren())
        if (dynamic_cast<eng::Particles*>(c)) ++particles;
    EXPECT_EQ(particles, 2);  // reward01 and, 0.5 s later, reward02: once
    // Hidden again: the camera goes to the button's corner and stops bobbing.
    kittest::pumpFrames(5, 0.1);
    EXPECT_EQ(s->getCameraButton()->getPosition().x, s->getNextButton()->getPosition().x);
}

TEST_F(PBaseTest, FinishRunsCallbackRecordsAndDisablesTheScene) {
    TestScene* s = show(P001Wash);
    ASSERT_NE(s, nullptr);
    std::vector<std::string> order;
    // The check inside the callback fixes the order: the scene's own callback runs first and the
    // game is recorded as finished only afterwards.
    s->setNextButton(true, [&] {
        order.push_back("callback");
        EXPECT_FALSE(DataManager::sharedInstance()->isGameFinished(1));
    });
    waitMs(400);
    // Cleared right before the click, so the single refused scene change counted below belongs to
    // it.
    eng::LogCapture::clear();
    s->getNextButton()->getOnClick()(s->getNextButton(), nullptr);
    EXPECT_EQ(order.size(), 1u);
    EXPECT_TRUE(DataManager::sharedInstance()->isGameFinished(1));
    EXPECT_FALSE(s->isEnabled());
    // The change to the house was asked for (no house is registered in this program).
    EXPECT_EQ(eng::LogCapture::count("Loading: scene 0 is not registered"), 1u);
}

TEST_F(PBaseTest, SnapshotHidesAndShowsTheChrome) {
    TestScene* s = show(P003Prepare);
    ASSERT_NE(s, nullptr);
    s->onSnapshotBefore();
    EXPECT_FALSE(s->getUILayer()->isVisible());
    EXPECT_FALSE(s->getAdBackdrop()->isVisible());
    s->onSnapshotClosed();
    EXPECT_TRUE(s->getUILayer()->isVisible());
    EXPECT_TRUE(s->getAdBackdrop()->isVisible());
}

// A layout's side menu goes with the chrome.
TEST_F(PBaseTest, SnapshotHidesAndShowsTheLayoutsMenuLayer) {
    TestScene* s = show(P003Prepare);
    ASSERT_NE(s, nullptr);
    s->initSceneJson("samples/json/scene_menu.json");
    ASSERT_NE(s->getSceneJson(), nullptr);
    QDLayer* menu = s->getSceneJson()->getSubLayer("scroll_menu_layer");
    ASSERT_NE(menu, nullptr);
    // Checked before the photo as well, or a menu that had been hidden from the start would pass
    // the next check.
    EXPECT_TRUE(menu->isVisible());
    s->onSnapshotBefore();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(s->getUILayer()->isVisible());
    s->onSnapshotClosed();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(s->getUILayer()->isVisible());
}

TEST_F(PBaseTest, AdBackdropFollowsTheBannerWithinAPoll) {
    TestScene* s = show(P004Picnic);
    ASSERT_NE(s, nullptr);
    EXPECT_LT(s->getAdBackdrop()->getPositionY(), 0);
    ASSERT_TRUE(cradle::jvm::setSetting("adsReallyVisible", "Y"));
    // 0.8 s has to cover both the next poll of the setting and the slide that follows it. The
    // backdrop rests at y 0 when shown and below 0 when hidden.
    kittest::pumpFrames(8, 0.1);
    EXPECT_TRUE(s->isAdBackdropShown());
    EXPECT_FLOAT_EQ(s->getAdBackdrop()->getPositionY(), 0);
    ASSERT_TRUE(cradle::jvm::setSetting("adsReallyVisible", "N"));
    kittest::pumpFrames(8, 0.1);
    EXPECT_FALSE(s->isAdBackdropShown());
    EXPECT_LT(s->getAdBackdrop()->getPositionY(), 0);
}

// The text is not treated as a printf format: the first %s becomes the link, while a lone percent
// sign and %d stay as they are. The path is appended with no separator, and a text without the
// placeholder simply loses the link.
TEST_F(PBaseTest, PhotoEmailTextReplacesOnlyItsPlaceholder) {
    EXPECT_EQ(PBase::photoEmailText("Get it: %s at 100% %d", "LINK", "/tmp/a.jpg"),
              "Get it: LINK at 100% %d/tmp/a.jpg");
    EXPECT_EQ(PBase::photoEmailText("no placeholder ", "LINK", "p.jpg"), "no placeholder p.jpg");
}

// The e-mail texts as the Java side receives them.
TEST_F(PBaseTest, PhotoMailThroughTheBridge) {
    TestScene* s = show(P001Wash);
    ASSERT_NE(s, nullptr);
    // Only the tag matters, as the click handler chooses its action by it. The node has no parent,
    // so it must be used before the frames move on.
    eng::Node* email = eng::Node::create();
    email->setTag(PBase::TAG_SNAPSHOT_EMAIL);
    // No photo taken: nothing is mailed.
    QDUtils::releaseLastScreenShot();
    clearRequests();
    s->onSnapshotClick(email, nullptr);
    EXPECT_TRUE(requestTexts(PBase::ACTION_EMAIL).empty());

    ASSERT_NE(QDUtils::captureScreen(s, false), nullptr);
    clearRequests();
    s->onSnapshotClick(email, nullptr);
    // Copied into a local string, so the replacement below leaves the shared template untouched.
    // The template must contain %s, otherwise replace() would throw.
    std::string format = CommonTemplate::Tem("Google:EMAIL_SHARE")->value;
    const std::string link = CommonTemplate::Tem("Google:THIS_APP_STORE_URL_LONG")->value;
    format.replace(format.find("%s"), 2, link);
    const std::string path = QDUtils::getTemporaryFolderPath() + "screenshot.jpg";
    EXPECT_EQ(requestTexts(PBase::ACTION_EMAIL), (std::vector<std::string>{format + path}));
}

TEST_F(PBaseTest, FeedbackMailThroughTheBridge) {
    ASSERT_TRUE(cradle::jvm::setSetting("deviceInfo", "\n\nDevice: Tab|let"));
    TestScene* s = show(P001Wash);
    ASSERT_NE(s, nullptr);
    s->showInfoDialog();
    // The dialog is looked for under the fixture's scene and not under the activity, which is
    // where showInfoDialog() puts it.
    QDLayerJson* layout = nullptr;
    for (eng::Node* c : scene->getChildren())
        if (auto* d = dynamic_cast<YKModalDialog*>(c))
            layout = dynamic_cast<QDLayerJson*>(d->getContentNode());
    ASSERT_NE(layout, nullptr);
    eng::Node* contact = layout->getSubNode("contactUs");
    ASSERT_NE(contact, nullptr);
    clearRequests();
    QDBase::convertToQDBase(contact)->getOnClick()(contact, nullptr);
    std::string device = QDUtils::callaction_retstr(PBase::ACTION_DEVICE_TEXT, "");
    // The expected text is made the same way as the mail's: "Tab|let" has to arrive as "Tablet".
    device.erase(std::remove(device.begin(), device.end(), '|'), device.end());
    // The device text's separator would have split the mail's fields.
    EXPECT_EQ(requestTexts(PBase::ACTION_EMAIL),
              (std::vector<std::string>{CommonTemplate::Tem("Google:EMAIL_FEEDBACK")->value + device}));
    EXPECT_EQ(layout->getSubNode("close")->getTag(), PBase::TAG_HOME);
}

TEST_F(PBaseTest, CameraAndAlbumThrottles) {
    TestScene* s = show(P000Main);
    ASSERT_NE(s, nullptr);
    eng::Node* camera = eng::Node::create();
    camera->setTag(PBase::TAG_MENU_CAMERA);
    s->addChild(camera);  // kept across frames
    s->onPopupMenuClick(camera, nullptr);
    // The second click comes 1.5 s after the first and is refused; the third, at about 2.1 s, is
    // accepted. The throttle's period therefore lies between the two.
    waitMs(1500);
    s->onPopupMenuClick(camera, nullptr);
    EXPECT_EQ(s->photos, 1);
    waitMs(600);
    s->onPopupMenuClick(camera, nullptr);
    EXPECT_EQ(s->photos, 2);

    eng::Node* album = eng::Node::create();
    album->setTag(PBase::TAG_SNAPSHOT_PHOTOS);
    s->addChild(album);
    clearRequests();
    s->onSnapshotClick(album, nullptr);
    waitMs(1000);
    s->onSnapshotClick(album, nullptr);
    EXPECT_EQ(requestTexts(5), (std::vector<std::string>{"Cradlewick"}));
}

TEST_F(PBaseTest, DragHelpers) {
    TestScene* s = show(P001Wash);
    ASSERT_NE(s, nullptr);
    QDSprite* item = QDSprite::create("button/home.png");
    ASSERT_NE(item, nullptr);
    s->addChild(item);
    item->setPosition(200, 200);
    // Stores (200, 200) as the place to which the item must return at the end.
    item->saveCurrentProperties();
    // With no copy picked up yet, moving and ending are harmless and return null, even without a
    // touch event.
    EXPECT_EQ(s->touchMoveWithDragItem(item, nullptr), nullptr);
    EXPECT_EQ(s->touchEndedWithDragItem(item), nullptr);
    QDSprite* copy = s->touchAbleWithDragItem(item, nullptr, 1.2f, eng::Vec2(0, 0));
    ASSERT_NE(copy, nullptr);
    // The copy leaves its parent when the drag is over; this reference keeps it alive for the last
    // checks and is paired with the release at the end.
    copy->retain();
    EXPECT_FALSE(item->isVisible());
    // An item whose copy is still out can't be picked up a second time.
    EXPECT_EQ(s->touchAbleWithDragItem(item, nullptr, 1.2f, eng::Vec2(0, 0)), nullptr);
    QDTouchEvent step;
    step.deltaX = 30;
    step.deltaY = -10;
    waitMs(200);
    // Read after the wait, so that the comparison measures the step's 30 points and not any
    // movement from the pick-up.
    eng::Vec2 before = copy->getPosition();
    // The item is the handle for the whole drag: callers pass it and get back the copy that really
    // moves.
    EXPECT_EQ(s->touchMoveWithDragItem(item, &step), copy);
    EXPECT_FLOAT_EQ(copy->getPositionX(), before.x + 30);
    EXPECT_EQ(s->touchEndedWithDragItem(item), copy);
    EXPECT_FALSE(item->isVisible());  // the copy flies back first
    kittest::pumpFrames(8, 0.1);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->getUserRef(), nullptr);
    EXPECT_FLOAT_EQ(item->getPositionX(), 200);
    EXPECT_EQ(copy->getParent(), nullptr);
    copy->release();
}

TEST_F(PBaseTest, BabyAnimationSoundMoodAndReplacement) {
    TestScene* s = show(P002Dress);
    ASSERT_NE(s, nullptr);
    QDSkeletonAnimation* baby = QDSkeletonAnimation::createWithFile("game/skeleton/baby/baby", 1);
    ASSERT_NE(baby, nullptr);
    s->addChild(baby);
    EXPECT_EQ(PBase::babySoundForAnimation("aniBabycry01"), "Common:cry");
    EXPECT_EQ(PBase::babySoundForAnimation("aniBabyhead02"), "P004:4017");
    EXPECT_EQ(PBase::babySoundForAnimation("aniBabywave"), "");

    s->playBabyAnimation(baby, "aniBabyhappy01", false, 0);
    EXPECT_EQ(baby->getUserString(), "baby_smile");
    EXPECT_FALSE(s->isBabyRandomIdle());
    // The animation shows on track 0 only after a frame has run, while the mood string and the
    // busy state are set at once.
    waitMs(16);
    EXPECT_EQ(baby->getAnimationName(0), "aniBabyhappy01");
    // A second call replaces the first: its end step never runs.
    s->playBabyAnimation(baby, "aniBabywave", false, 0);
    EXPECT_EQ(baby->getUserString(), "baby_idle");
    EXPECT_EQ(s->getBabyActionNode()->getNumberOfRunningActions(), 1u);
    // Looping: the sequence repeats and the baby stays busy.
    s->playBabyAnimation(baby, "aniBabyhappy01", true, 0);
    kittest::pumpFrames(30, 0.1);
    EXPECT_EQ(s->getBabyActionNode()->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(baby->getUserString(), "baby_smile");
    // A skeleton without either animation: a short wait, no endless zero-length loop.
    QDSkeletonAnimation* other = QDSkeletonAnimation::createWithFile("samples/skeleton/sample", 1);
    ASSERT_NE(other, nullptr);
    s->addChild(other);
    s->playBabyAnimation(other, "aniMissing", true, 0);
    kittest::pumpFrames(6, 0.05);
    EXPECT_EQ(s->getBabyActionNode()->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(s->isBabyRandomIdle());
}

// A random idle follows a finished loop on track 0 only, while the baby is idle in mood and the
// scene lets it, at most once per throttle period.
TEST_F(PBaseTest, BabyRandomIdlesGatedByMoodTrackAndThrottle) {
    struct Case {
        GameNumber game;
        int everySeconds;
    };
    for (const Case& c : {Case{P001Wash, 20}, Case{P003Prepare, 8}}) {
        SCOPED_TRACE(int(c.game));
        // The throttle's time stamps are static and outlive a scene; without this, a stamp from an
        // earlier scene could hold back the first random idle.
        QDUtils::s_canClickLastTimeMap.erase("baby_random_ani");
        TestScene* s = show(c.game);
        ASSERT_NE(s, nullptr);
        QDSkeletonAnimation* baby = QDSkeletonAnimation::createWithFile("game/skeleton/baby/baby", 1);
        ASSERT_NE(baby, nullptr);
        s->addChild(baby);
        s->addBabyRandomIdle(baby);
        // Whether anything but the idle shows on track 0 within the time, sampled every frame.
        auto randomWithin = [&](double seconds) {
            // The sampling runs for the full time even after a hit, so the time that has passed is
            // the same whatever was seen. The timings below depend on that.
            bool seen = false;
            for (double t = 0; t < seconds; t += 0.05) {
                kittest::pumpFrames(1, 0.05);
                const std::string name = baby->getAnimationName(0);
                seen |= !name.empty() && name != "aniIdlebaby";
            }
            return seen;
        };
        s->setBabyRandomIdle(true);
        // The idle looping on another track: its loops do not count.
        baby->playAnimation("aniIdlebaby", true, 1);
        EXPECT_FALSE(randomWithin(2.5));
        baby->clearTracks();
        baby->playAnimation("aniIdlebaby", true, 0);
        // The scene's own sequence is busy, or the baby is in a mood: no random idle.
        s->setBabyRandomIdle(false);
        EXPECT_FALSE(randomWithin(2.5));
        s->setBabyRandomIdle(true);
        baby->setUserString("baby_smile");
        EXPECT_FALSE(randomWithin(2.5));
        baby->setUserString("baby_idle");
        EXPECT_TRUE(randomWithin(1.5));
        kittest::pumpFrames(30, 0.05);  // the random one ends
        // Back on the idle, the next one waits for the throttle.
        EXPECT_FALSE(randomWithin(c.everySeconds - 4));
        EXPECT_TRUE(randomWithin(5));
        scene->removeAllChildren();
    }
}

TEST_F(PBaseTest, SavedArrangementsRoundTrip) {
    TestScene* s = show(P003Prepare);
    ASSERT_NE(s, nullptr);
    eng::Node* group = eng::Node::create();
    s->addChild(group);
    QDSprite* a = QDSprite::create("button/home.png");
    QDSprite* b = QDSprite::create("button/menu.png");
    ASSERT_TRUE(a && b);
    // The user string is the key under which a child is saved, so it has to be set before saving.
    a->setUserString("a");
    b->setUserString("b");
    // Fractions chosen to show truncation towards zero: 12.9 is stored as 12 and -3.5 as -3, where
    // rounding down would give -4.
    a->setPositionX(12.9f);
    b->setPositionX(-3.5f);
    group->addChild(a);
    group->addChild(b);
    // The last argument picks the value: false stores each sprite's file name, true its x
    // position. A colon ends the key, a hash ends the pair, and the settings key is built from the
    // game and the name given.
    ASSERT_TRUE(s->saveSceneDate(group, P003Prepare, "car", false));
    EXPECT_EQ(eng::Settings::getInstance()->getStringForKey("P003_cardata"),
              "a:button/home.png#b:button/menu.png#");
    EXPECT_EQ(s->readSceneData(P003Prepare, "car"),
              (std::vector<std::string>{"a", "button/home.png", "b", "button/menu.png"}));
    ASSERT_TRUE(s->saveSceneDate(group, P003Prepare, "pos", true));
    EXPECT_EQ(eng::Settings::getInstance()->getStringForKey("P003_posdata"), "a:12#b:-3#");
    // A separator in a key is refused: nothing is stored.
    a->setUserString("a:x");
    EXPECT_FALSE(s->saveSceneDate(group, P003Prepare, "car", false));
    EXPECT_EQ(eng::Settings::getInstance()->getStringForKey("P003_cardata"),
              "a:button/home.png#b:button/menu.png#");
    // A name that was never saved reads as an empty list, not as an error.
    EXPECT_TRUE(s->readSceneData(P003Prepare, "never").empty());
}

TEST_F(PBaseTest, SavedArrangementsReadBackSafely) {
    TestScene* s = show(P004Picnic);
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* text;
        // Keys and values alternate in one flat list, so readers step through it in twos and a
        // dropped pair must lose both halves.
        std::vector<std::string> pairs;
    };
    // Malformed pairs are dropped one by one and their neighbours survive: a part without a colon,
    // an empty key, a path that climbs out, an absolute path, a web address, and a number too
    // large for a 32-bit int. Negative numbers are kept.
    const Case cases[] = {
        // An empty value keeps its place: later pairs do not shift.
        {"a:#b:y.png#", {"a", "", "b", "y.png"}},
        {"a:x.png##b:y.png#", {"a", "x.png", "b", "y.png"}},
        {"broken#b:y.png#", {"b", "y.png"}},
        {"a:../../etc/passwd#b:/abs.png#c:http://x/y.png#d:ok/pic.png#", {"d", "ok/pic.png"}},
        {"a:12#b:-40#c:99999999999#", {"a", "12", "b", "-40"}},
        {":x.png#", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Written straight into the settings, because saveSceneDate() would not produce such
        // texts. The key has to follow the saver's pattern for the reader to find it.
        eng::Settings::getInstance()->setStringForKey("P004_gooddata", c.text);
        EXPECT_EQ(s->readSceneData(P004Picnic, "good"), c.pairs);
    }
}

}  // namespace

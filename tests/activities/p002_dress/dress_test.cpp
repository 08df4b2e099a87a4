// The dress scene: registration and set-up, the opening, the drawer's drop test and real drags, the sparkle,
// praise over visits, the next button, the camera's jumps, the glass door, the racks, the photo layer's
// hooks and the photo wall read back as pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "activities/p002_dress/P002.h"
#include "engine/nodes/Particles.h"
#include "engine/nodes/Scene.h"
#include "engine/render/Image.h"
#include "engine/render/Texture2D.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "framework/widgets/QDButton.h"
#include "framework/widgets/QDScrollLayer.h"
#include "framework/widgets/QDSprite.h"
#include "shell/common/Common.h"
#include "shell/common/DataManager.h"
#include "shell/outfit/BabyLayer.h"
#include "shell/scene/PLoader.h"
#include "tests/activities/ActivityTest.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

// Fixture of helpers shared by the tests. show() puts the scene up, play() also waits out the
// talk, openTab(), shownItem() and drag() feed it touches, and outfit() and particles() read the
// result back.
class DressTest : public activitytest::ActivityTest<P002> {
protected:
    P002* show() { return showScene(true); }
    // The scene after the mother's talk, pumped a frame at a time so talkDone is the moment it ended.
    P002* play() {
        // show() may give null, which goes on to the caller, so a test checks the pointer before
        // using it. The baby layer turning visible marks the end of the talk. A timeout here
        // records a failure but still returns the scene.
        P002* s = show();
        if (!s) return nullptr;
        EXPECT_TRUE(testsupport::pumpUntil([s] { return s->getBabyLayer()->isVisible(); }, 30));
        talkDone = QDUtils::millisecond();
        return s;
    }
    static QDSprite* node(P002* s, const char* name) { return s->getSceneJson()->getSubSprite(name); }
    static eng::Vec2 world(eng::Node* n) { return QDBase::convertToQDBase(n)->getPositionWorld(); }
    // Half the content size taken through convertToWorldSpace gives the middle whatever the node's
    // anchor point is. world() gives the node's own position instead, so the two differ for a node
    // that is not anchored at its centre.
    static eng::Vec2 centre(eng::Node* n) {
        const eng::Size c = n->getContentSize();
        return n->convertToWorldSpace(eng::Vec2(c.width / 2, c.height / 2));
    }
    // The current outfit is a map of maps with the category name as the key on both levels, so the
    // top is found under current["dress03"]["dress03"]. A missing entry on either level gives an
    // empty string.
    static std::string outfit(P002* s, const char* category) {
        const eng::ValueMap& current = s->getBabyLayer()->getBabyData()->getCurrent();
        auto it = current.find(category);
        if (it == current.end()) return "";
        auto slot = it->second.asValueMap().find(category);
        return slot == it->second.asValueMap().end() ? "" : slot->second.asString();
    }
    // Counts direct children only, and the z order must match exactly. That keeps effects drawn at
    // another depth out of the count.
    static int particles(eng::Node* parent, int z) {
        int n = 0;
        for (eng::Node* c : parent->getChildren())
            if (dynamic_cast<eng::Particles*>(c) && c->getLocalZOrder() == z) ++n;
        return n;
    }
    // Opens a category's list with a real tap on its tab and waits for the list to settle.
    static bool openTab(P002* s, int category) {
        // The category is used as an index into the tabs without a check. The result is false when
        // the list has not appeared and settled in time, so callers assert it.
        MenuLayer* m = s->getMenuLayer();
        kittest::input::tap(centre(m->getTabs()[size_t(category)]));
        return testsupport::pumpUntil([m] { return m->getListContent() && m->isReady(); }, 5);
    }
    // An item of the open list whose centre lies well inside the list's visible rectangle.
    static QDSprite* shownItem(P002* s, QDSprite* except = nullptr) {
        MenuLayer* m = s->getMenuLayer();
        // The rectangle is compared with world centres, y growing upwards. For a list from y 100
        // to 600, a centre has to lie between 160 and 480 to be taken. The margins keep a touch
        // away from the list's edges.
        const eng::Rect r = m->getList()->getScrollRect();
        // Items sit two levels down, inside the frames of the list content. The first match is
        // returned, `except` skips one already used, and null means that nothing suitable is in
        // view.
        for (eng::Node* frame : m->getListContent()->getChildren())
            for (eng::Node* c : frame->getChildren()) {
                auto* item = dynamic_cast<QDSprite*>(c);
                if (!item || item == except) continue;
                const eng::Vec2 w = centre(item);
                if (w.y > r.getMinY() + 60 && w.y < r.getMaxY() - 120) return item;
            }
        return nullptr;
    }
    // A real drag out of the list: a short pull to the left, the copy's 0.15 s lift to the finger, then the
    // way to the target.
    static void drag(const eng::Vec2& from, const eng::Vec2& to, int steps = 12) {
        kittest::input::touchBegin(0, from);
        kittest::pumpFrames(1);
        // The pull starts the drag, and the 0.2 s that follow outlast the lift, so the copy is at
        // the finger before the long way begins.
        kittest::input::touchMove(0, from - eng::Vec2(30, 0));
        kittest::pump(0.2);
        for (int i = 1; i <= steps; ++i) {
            // The path is measured from `from`, not from the pulled point. With 12 steps the first
            // move covers 1/12 of the way and the last lands exactly on `to`. The cast to float
            // matters: integer division would give 0 until the final step.
            kittest::input::touchMove(0, from + (to - from) * (float(i) / steps));
            kittest::pump(0.05);
        }
        kittest::input::touchEnd(0, to);
        kittest::pumpFrames(1);
    }
    // In milliseconds of QDUtils::millisecond(). Set by play() alone, so it stays 0 in a test that
    // only calls show().
    int64_t talkDone = 0;
};

TEST_F(DressTest, RegistersAsSceneTwoAndSetsUpHidden) {
    const PLoader* entry = PLoader::getLoader(P002Dress);
    ASSERT_NE(entry, nullptr);
    // The loader entry is checked by function address, so it has to name these very functions of
    // P002.
    EXPECT_EQ(entry->getCreateSceneSelector(), &P002::createSceneNode);
    EXPECT_EQ(entry->getAsyncLoadSceneSelector(), &P002::asyncLoadSceneResource);
    P002* s = show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getGameNumber(), 2);
    ASSERT_NE(s->getBabyLayer(), nullptr);
    EXPECT_FALSE(s->getBabyLayer()->isVisible());
    ASSERT_NE(s->getMenuLayer(), nullptr);
    EXPECT_EQ(s->getMenuLayer()->getParent(), s);
    EXPECT_EQ(s->getMenuLayer()->getLocalZOrder(), P002::kDrawerZ);
    ASSERT_EQ(s->getMenuLayer()->getTabs().size(), 4u);
    for (int i = 1; i <= 10; ++i) {
        char name[16];
        // Names run from clothes01 to clothes10 while the user tags count from 0, so clothes01
        // carries 0 and clothes10 carries 9.
        snprintf(name, sizeof name, "clothes%02i", i);
        ASSERT_NE(node(s, name), nullptr) << name;
        EXPECT_EQ(node(s, name)->getUserTag(), float(i - 1)) << name;
    }
    // The first items of every category but the first are clicked, never dragged.
    for (int c = 0; c < P002::kCategoryCount; ++c) {
        std::vector<QDSprite*> items = s->getSpritesInLevel2List(c);
        // Asserted rather than expected, so a wrong number of items ends the test before the flags
        // are compared.
        ASSERT_EQ(int(items.size()), P002::c_itemCounts[c]) << c;
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]->isClickAble(), c > 0 && i == 0) << c << " " << i;
    }
}

TEST_F(DressTest, AfterTheTalkTheRoomPlays) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->getBabyLayer()->isAutoAnimationEnable());
    ASSERT_NE(s->getCameraButton(), nullptr);
    EXPECT_TRUE(s->getCameraButton()->isVisible());
    kittest::pump(2);
    // By two seconds after the talk the tabs have to rest at their saved places. Tests that tap a
    // tab wait this long first.
    for (QDSprite* tab : s->getMenuLayer()->getTabs()) EXPECT_EQ(tab->getPosition(), tab->getSavedPosition());
    // No item has been chosen yet, and the button is created by the first choice.
    EXPECT_EQ(s->getNextButton(), nullptr);
}

// x, y start as the window centre; an answer without an area or a copy leaves them so.
TEST_F(DressTest, DropTest) {
    P002* s = show();
    ASSERT_NE(s, nullptr);
    const eng::Vec2 top = centre(s->getSceneJson()->getSubLayer("dress03_rect"));
    const eng::Vec2 start(681.5f, 384);
    // `at` is where the copy is dropped, `dealt` the expected answer and `flight` the expected x
    // and y after the call.
    struct Case {
        const char* name;
        int category;
        bool copy;
        eng::Vec2 at;
        bool dealt;
        eng::Vec2 flight;
    };
    // x and y are filled in even when the answer is false. In the third case category 1 is dropped
    // on the dress03 area: the answer is false, yet x and y move from (681.5, 384) to the centre
    // of dress02_rect, the area of its own category.
    const Case cases[] = {
        {"inside its area", 0, true, top + eng::Vec2(20, -20), true, top},
        {"outside", 0, true, eng::Vec2(100, 100), false, top},
        {"in another category's area", 1, true, top, false,
         centre(s->getSceneJson()->getSubLayer("dress02_rect"))},
        {"no area", 4, true, top, true, start},
        {"no copy", 0, false, top, true, start},
    };
    for (const Case& c : cases) {
        QDSprite* item = QDSprite::create();
        item->setTag(c.category);
        QDSprite* copy = QDSprite::create();
        scene->addChild(copy);
        copy->setPosition(c.at);
        // The drop test finds the copy through the item's user reference. In the last case the
        // sprite exists in the scene but is not linked, which is what having no copy means here.
        if (c.copy) item->setUserRef(copy);
        // One answer for the scene base and the drawer.
        float x = start.x, y = start.y, bx = start.x, by = start.y;
        // Both base classes declare this method, so it is called once through each, with separate
        // outputs. The answers and the coordinates must agree, whichever side asks.
        EXPECT_EQ(static_cast<MenuLayerDelegate*>(s)->isDealAsClickWhenList2ItemDragout(item, &x, &y),
                  c.dealt)
            << c.name;
        EXPECT_EQ(static_cast<PBase*>(s)->isDealAsClickWhenList2ItemDragout(item, &bx, &by), c.dealt)
            << c.name;
        EXPECT_NEAR(x, c.flight.x, 0.5) << c.name;
        EXPECT_NEAR(y, c.flight.y, 0.5) << c.name;
        EXPECT_EQ(eng::Vec2(bx, by), eng::Vec2(x, y)) << c.name;
        // The link is cut before the copy leaves the scene, so the item does not go on referring
        // to a removed sprite.
        item->setUserRef(nullptr);
        copy->removeFromParent();
    }
}

TEST_F(DressTest, ARealDragOntoTheAreaDressesTheBabyOneOutsideChangesNothing) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    kittest::pump(2);
    ASSERT_TRUE(openTab(s, 0));
    QDSprite* item = shownItem(s);
    ASSERT_NE(item, nullptr);
    // The user tag counts from 0 and the pictures from 1, hence the index + 1 below.
    const int index = int(item->getUserTag());
    const eng::Vec2 area = centre(s->getSceneJson()->getSubLayer("dress03_rect"));
    drag(centre(item), area);
    kittest::pump(1);
    EXPECT_EQ(outfit(s, "dress03"),
              BabyData::itemPicture("game/skeleton/baby/dress03/clothes", index + 1, "dress03"));
    EXPECT_NE(s->getNextButton(), nullptr);
    // The saved outfit is what a later scene puts on.
    EXPECT_EQ(s->getBabyLayer()->getBabyData()->readSavedFile(),
              s->getBabyLayer()->getBabyData()->getCurrent());
    const std::string before = outfit(s, "dress03");
    // A different item is needed here: if the first were dropped again, a wrongly accepted drop
    // would leave the outfit looking the same.
    QDSprite* other = shownItem(s, item);
    ASSERT_NE(other, nullptr);
    drag(centre(other), eng::Vec2(300, 420));
    kittest::pump(1);
    EXPECT_EQ(outfit(s, "dress03"), before);
    // A refused drop must also clear away its dragged copy.
    EXPECT_EQ(s->getMenuLayer()->getCopyCount(), 0);
}

TEST_F(DressTest, SparkleForEveryItemButTheFirstOfTheLastThreeCategoriesOnceASecond) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    struct Case {
        int category, index;
        bool sparkle;
    };
    // Index 0 sparkles in category 0 but not in categories 1 to 3, where later items do.
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {2, 0, false}, {3, 0, false},
                          {1, 3, true}, {2, 16, true}, {3, 1, true}};
    for (const Case& c : cases) {
        // Longer than the one-second limit, so a sparkle from one case cannot suppress the next.
        waitMs(1100);
        // Older sparkles may still be alive, so the test looks at the difference across one frame
        // rather than at the total.
        const int before = particles(s, P002::kSparkleZ);
        // Silences what the previous case started, otherwise its sound could be taken for this
        // one's.
        Common::sound.stopAll();
        s->onItemChosen(c.category, c.index);
        kittest::pumpFrames(1);
        EXPECT_EQ(particles(s, P002::kSparkleZ) - before, c.sparkle ? 1 : 0) << c.category << " " << c.index;
        EXPECT_EQ(Common::sound.isPlaying("Common:new"), c.sparkle) << c.category << " " << c.index;
        // The outfit changes either way.
        EXPECT_NE(outfit(s, P002::c_categories[c.category])
                      .find(BabyData::itemPicture("clothes", c.index + 1, P002::c_categories[c.category])),
                  std::string::npos);
    }
    // The choice at 229 starts the limit afresh. The next one comes about 900 ms later, inside the
    // second, so it must add neither particle nor sound.
    waitMs(1100);
    s->onItemChosen(0, 3);
    waitMs(900);
    Common::sound.stopAll();
    const int before = particles(s, P002::kSparkleZ);
    s->onItemChosen(0, 4);
    kittest::pumpFrames(1);
    EXPECT_EQ(particles(s, P002::kSparkleZ), before) << "two choices within a second";
    EXPECT_FALSE(Common::sound.isPlaying("Common:new"));
}

// The counter is the process's: a new visit goes on where the last one stopped.
TEST_F(DressTest, PraiseAlternatesAtMostEveryThreeSecondsAcrossVisits) {
    struct Step {
        int waitMs;
        bool newVisit;
        bool praised;
    };
    // A choice without praise does not restart the clock: 1000 ms after the first praise is too
    // soon, and another 2100 ms makes 3100, which is enough. Likewise 2900 fails and 200 more
    // succeeds. The opening 3100 outlasts a praise left by an earlier test.
    const Step steps[] = {{3100, false, true}, {1000, false, false}, {2100, false, true},
                          {3100, true, true},  {2900, false, false}, {200, false, true}};
    P002* s = play();
    ASSERT_NE(s, nullptr);
    // Read instead of assumed to be 0, because tests run earlier in the same process may have
    // raised it.
    int expected = P002::getPraiseCount();
    for (const Step& st : steps) {
        if (st.newVisit) {
            // The old scene gets two frames to go before the new one is shown. The new visit skips
            // the talk, since choices are made by direct call.
            s->removeFromParent();
            kittest::pumpFrames(2);
            s = show();
            ASSERT_NE(s, nullptr);
        }
        waitMs(st.waitMs);
        Common::sound.stopAll();
        kittest::pumpFrames(1);
        s->onItemChosen(1, 2);
        if (st.praised) ++expected;
        EXPECT_EQ(P002::getPraiseCount(), expected);
        // The count after the increase picks the sound: coming from 4, the next praise is number 5
        // and plays Common:praise, and number 6 plays P002:2002.
        const bool odd = expected % 2 == 1;
        EXPECT_EQ(Common::sound.isPlaying("Common:praise"), st.praised && odd) << expected;
        EXPECT_EQ(Common::sound.isPlaying("P002:2002"), st.praised && !odd) << expected;
    }
}

TEST_F(DressTest, TheFirstChoiceShowsTheNextButtonOnce) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    s->onItemChosen(0, 1);
    ASSERT_NE(s->getNextButton(), nullptr);
    kittest::pump(0.5);
    EXPECT_TRUE(s->getNextButton()->isVisible());
    // Taken once the button is up, as the baseline that the second choice must not exceed.
    const size_t children = s->getUILayer()->getChildrenCount();
    const size_t onButton = s->getNextButton()->getChildrenCount();
    // Past the limits for sparkle and praise, so the second choice is not quiet merely because it
    // came too early.
    waitMs(3100);
    Common::sound.stopAll();
    s->onItemChosen(2, 4);
    EXPECT_FALSE(Common::sound.isPlaying("Common:reward"));
    EXPECT_EQ(s->getUILayer()->getChildrenCount(), children);
    // At most, not equal: the first reward particle may have finished and left in the meantime.
    EXPECT_LE(s->getNextButton()->getChildrenCount(), onButton) << "no second reward particle";
}

// The camera jumps (an action starts on it) every 3 to 5.5 s; a click jumps at once and the next comes 10 s
// later.
TEST_F(DressTest, TheCameraJumpsEveryThreeToFiveAndAHalfSecondsTenAfterAClick) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    QDSprite* camera = node(s, "camera");
    ASSERT_NE(camera, nullptr);
    // Notes the time at which the camera goes from still to moving. An action already running at
    // the start is not counted, and one jump gives one entry however many frames it lasts. 30
    // seconds are stepped as 1800 frames.
    auto jumps = [camera](double seconds) {
        std::vector<int64_t> at;
        bool was = camera->getNumberOfRunningActions() > 0;
        const int frames = int(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            kittest::pumpFrames(1);
            const bool now = camera->getNumberOfRunningActions() > 0;
            if (now && !was) at.push_back(QDUtils::millisecond());
            was = now;
        }
        return at;
    };
    std::vector<int64_t> at = jumps(30);
    // Even at the longest gap, 30 / 5.5 leaves room for five jumps.
    ASSERT_GE(at.size(), 5u);
    // The first gap is measured from the end of the talk, so the opening delay must keep to the
    // same range. The slack of 20 and 40 ms allows for times being seen only at frame steps.
    int64_t last = talkDone;
    for (int64_t t : at) {
        EXPECT_GE(t - last, 3000 - 20);
        EXPECT_LE(t - last, 5500 + 40);
        last = t;
    }
    // The camera must be at rest before the tap, or an action seen afterwards could belong to a
    // timed jump.
    ASSERT_TRUE(testsupport::pumpUntil([camera] { return camera->getNumberOfRunningActions() == 0; }, 3));
    kittest::input::tap(world(camera));
    kittest::pumpFrames(1);
    const int64_t click = QDUtils::millisecond();
    EXPECT_GT(camera->getNumberOfRunningActions(), 0u) << "the click's own jump";
    EXPECT_TRUE(Common::sound.isPlaying("Common:camera"));
    // The same click takes a photo, which goes to frame 1.
    EXPECT_EQ(s->getPhotoWallIndex(), 1);
    // Lets the click's own jump end so that it is not counted. The watch then runs from 1.5 to
    // 13.5 s after the click, which covers the jump due at 10 s.
    kittest::pump(1.5);
    at = jumps(12);
    ASSERT_GE(at.size(), 1u);
    EXPECT_NEAR(double(at[0] - click), 10000, 60);
}

TEST_F(DressTest, TheGlassDoorSlidesShutAndOpenOnClicksASecondApart) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    QDSprite* left = node(s, "glassdoor_left");
    QDSprite* right = node(s, "glassdoor_right");
    kittest::pump(0.6);
    EXPECT_EQ(left->getPosition(), right->getPosition()) << "slid over at the start";
    // The user tag tells the state: 1 while the left door is slid over to the right one, 0 at its
    // saved place.
    EXPECT_EQ(left->getUserTag(), 1);
    struct Step {
        int waitMs;
        bool moves;
        bool toSaved;
    };
    // The 0.6 s watched after a tap counts towards the second too. The second tap comes about 0.9
    // s after the first and is ignored, so the door stays at its saved place. The third comes well
    // over a second after the accepted one and slides it back.
    const Step steps[] = {{1100, true, true}, {300, false, true}, {800, true, false}};
    for (const Step& st : steps) {
        waitMs(st.waitMs);
        Common::sound.stopAll();
        // The position is read again for each tap because the door has moved in between.
        kittest::input::tap(world(left));
        kittest::pumpFrames(1);
        kittest::pump(0.6);
        EXPECT_EQ(Common::sound.isPlaying("P002:2004"), st.moves);
        EXPECT_EQ(left->getPosition(), st.toSaved ? left->getSavedPosition() : right->getPosition());
        EXPECT_EQ(left->getUserTag(), st.toSaved ? 0 : 1);
    }
}

TEST_F(DressTest, ARackSwaysWholeAndOnlyOnceInTwoPointEightSeconds) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    kittest::input::tap(centre(node(s, "clothes02")));
    kittest::pumpFrames(1);
    EXPECT_TRUE(Common::sound.isPlaying("P002:2003"));
    // A quarter of the 2.8 s sway, where the rotation peaks at 10 degrees. One tap on clothes02
    // has to carry clothes01 to clothes04 along and leave the other rack still.
    kittest::pump(0.7);
    for (const char* n : {"clothes01", "clothes02", "clothes03", "clothes04"})
        EXPECT_NEAR(node(s, n)->getRotation(), 10, 0.6) << n;
    EXPECT_EQ(node(s, "clothes05")->getRotation(), 0);
    // Tapped again mid-sway: it goes on, not from the start.
    kittest::input::tap(centre(node(s, "clothes04")));
    // 0.7 + 1.4 = 2.1 s is three quarters of the sway, the opposite peak at -10. Had the second
    // tap restarted it, the rack would be only halfway through now.
    kittest::pump(1.4);
    EXPECT_NEAR(node(s, "clothes01")->getRotation(), -10, 0.6);
    // The other rack on its own clock.
    kittest::input::tap(centre(node(s, "clothes09")));
    kittest::pumpFrames(1);
    kittest::pump(0.7);
    for (const char* n : {"clothes05", "clothes07", "clothes10"})
        EXPECT_NEAR(node(s, n)->getRotation(), 10, 0.6) << n;
    // The second rack is now 2.9 s past its tap and the first further still, so both sways are
    // over and the rotation must be exactly 0.
    kittest::pump(2.2);
    EXPECT_EQ(node(s, "clothes01")->getRotation(), 0);
    EXPECT_EQ(node(s, "clothes10")->getRotation(), 0);
}

TEST_F(DressTest, APhotoOfTheSceneHidesTheDrawerAndTheWallCamera) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    kittest::pump(0.5);
    // The hooks are called directly, in the order of a real photo: before hides, closed brings
    // back. The UI layer is hidden along with the drawer and both camera sprites.
    s->onSnapshotBefore();
    EXPECT_FALSE(s->getMenuLayer()->isVisible());
    EXPECT_FALSE(node(s, "camera")->isVisible());
    EXPECT_FALSE(node(s, "camera_s")->isVisible());
    EXPECT_FALSE(s->getUILayer()->isVisible());
    s->onSnapshotClosed();
    EXPECT_TRUE(s->getMenuLayer()->isVisible());
    EXPECT_TRUE(node(s, "camera")->isVisible());
    EXPECT_TRUE(node(s, "camera_s")->isVisible());
    EXPECT_TRUE(s->getUILayer()->isVisible());
}

// Adds pixel reading to the scene helpers, so that what is drawn on the photo wall can be compared
// with the live scene.
class PhotoWallTest : public DressTest {
protected:
    // Pixel at design point (x, y), y up, of an upright design-size capture.
    static eng::Color4B at(eng::Image* img, float x, float y) {
        // Rows are stored from the top while y runs up: in a 768 high image y 0 reads row 767.
        // Four bytes make a pixel. There is no bounds check, so the point must lie inside the
        // image.
        const int px = int(x), py = img->getHeight() - 1 - int(y);
        const unsigned char* p = img->getData() + (size_t(py) * img->getWidth() + px) * 4;
        return eng::Color4B(p[0], p[1], p[2], p[3]);
    }
    static bool near(const eng::Color4B& a, const eng::Color4B& b) {
        // Up to 12 per channel is accepted because the photo is a scaled copy: 200 against 212 is
        // near, 213 is not. Alpha is left out.
        return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
    }
};

// Points of the baby, seen live, come back in the frame where a fitted, centred copy of the capture area
// puts them; the strips the photo leaves show the frame.
TEST_F(PhotoWallTest, TheBabyIsFittedAndCentredInTheFrame) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    kittest::pump(0.5);
    QDLayer* area = s->getSceneJson()->getSubLayer("photowall_capture_layer");
    s->onWallCameraClick();
    // The same pose drawn again: the scene as it stands, photo and all.
    ASSERT_NE(QDUtils::captureScreen(scene, false), nullptr);
    eng::Image* shot = QDUtils::getLastScreenShotImage();
    ASSERT_NE(shot, nullptr);
    QDLayer* frame = s->getFrame(1);
    QDSprite* photo = s->getPhoto(1);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->getParent(), frame);
    EXPECT_EQ(s->frameOfPhoto(photo), frame);
    EXPECT_TRUE(frame->isClipAreaEnabled()) << "clipping off, then the clip area: clipped";

    const eng::Rect a(area->convertToWorldSpace(eng::Vec2()), area->getContentSize());
    const eng::Size fs = frame->getContentSize();
    // The smaller ratio makes both sides fit. A 400 x 500 area in a 200 x 150 frame gives min(0.5,
    // 0.3) = 0.3, a photo of 120 x 150, and offsets of 40 and 0.
    const float k = std::min(fs.width / a.size.width, fs.height / a.size.height);
    const eng::Vec2 offset((fs.width - a.size.width * k) / 2, (fs.height - a.size.height * k) / 2);
    EXPECT_NEAR(photo->getScale(), k, 1e-4);
    EXPECT_NEAR(photo->getPositionX(), offset.x, 0.5);
    EXPECT_NEAR(photo->getPositionY(), offset.y, 0.5);
    // Maps a live world point to its place in the photo: relative to the area's corner, shrunk by
    // k, shifted by the margin, then back to world. With the numbers above, a point (100, 100)
    // from the corner lands at (70, 30) in the frame.
    auto inFrame = [&](const eng::Vec2& p) {
        return frame->convertToWorldSpace(offset + (p - a.origin) * k);
    };
    // Inset corners of the top and the trousers, in flat colour away from outline and name.
    QDSkeletonAnimation* baby = s->getBabyLayer()->getBaby();
    const eng::Vec2 b = baby->convertToWorldSpace(eng::Vec2());
    const eng::Vec2 points[] = {b + eng::Vec2(-48, 138), b + eng::Vec2(48, 138), b + eng::Vec2(-48, 62),
                                b + eng::Vec2(48, 62),   b + eng::Vec2(-38, 20), b + eng::Vec2(38, 20)};
    for (const eng::Vec2& p : points) {
        const eng::Color4B live = at(shot, p.x, p.y), copy = at(shot, inFrame(p).x, inFrame(p).y);
        EXPECT_TRUE(near(live, copy))
            << p.x << "," << p.y << ": " << int(live.r) << " " << int(live.g) << " " << int(live.b)
            << " against " << int(copy.r) << " " << int(copy.g) << " " << int(copy.b);
    }
    // Two units above the frame's bottom edge, where the photo leaves a strip. This is the frame's
    // own flat colour, not a scaled picture, so it is compared exactly.
    const eng::Color4B bg = at(shot, centre(frame).x, frame->convertToWorldSpace(eng::Vec2(0, 2)).y);
    EXPECT_EQ(bg.r, 0xff);
    EXPECT_EQ(bg.g, 0xf8);
    EXPECT_EQ(bg.b, 0xe1);
}

TEST_F(PhotoWallTest, SevenFramesInTurnTheEighthReplacesTheFirstBigParticlesForOneThreeSeven) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    // Loaded just for their particle totals, which serve to tell the two effects apart. The test
    // means nothing if the totals are equal, hence the assertion below.
    eng::Particles* bigSystem = eng::Particles::create("particles/photobig.plist");
    eng::Particles* smallSystem = eng::Particles::create("particles/photosmall.plist");
    ASSERT_TRUE(bigSystem && smallSystem);
    const int big = bigSystem->getTotalParticles(), small = smallSystem->getTotalParticles();
    ASSERT_NE(big, small);
    QDSprite* first = nullptr;
    for (int n = 1; n <= 8; ++n) {
        s->onWallCameraClick();
        // Frames count from 1 and wrap after 7: n = 7 gives 7, and n = 8 gives 7 % 7 + 1 = 1.
        const int frame = (n - 1) % 7 + 1;
        EXPECT_EQ(s->getPhotoWallIndex(), frame);
        QDSprite* photo = s->getPhoto(frame);
        ASSERT_NE(photo, nullptr) << n;
        EXPECT_EQ(photo->getTag(), frame - 1);
        eng::Particles* p = nullptr;
        // The last match wins, so if an older effect is still in the frame, the newer one added
        // after it is examined.
        for (eng::Node* c : s->getFrame(frame)->getChildren())
            if (auto* q = dynamic_cast<eng::Particles*>(c)) p = q;
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(p->getLocalZOrder(), P002::kPhotoParticleZ);
        const bool isBig = frame == 1 || frame == 3 || frame == 7;
        EXPECT_EQ(p->getTotalParticles(), isBig ? big : small) << frame;
        if (n == 1) {
            first = photo;
            // Held so that the pointer stays valid once the frame drops the photo. It also stops
            // the new photo from being created at the same address, which would upset the
            // comparison.
            first->retain();
        }
        kittest::pump(1);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_NE(s->getPhoto(1), first);
    EXPECT_EQ(first->getParent(), nullptr) << "the first photo left its frame";
    int photos = 0;
    for (eng::Node* c : s->getFrame(1)->getChildren()) photos += dynamic_cast<QDSprite*>(c) ? 1 : 0;
    EXPECT_EQ(photos, 1);
    first->release();
}

// Frames and photos go with the scene: nothing but the test holds them after it has left.
TEST_F(PhotoWallTest, NoPhotoOrItsPictureOutlivesTheScene) {
    P002* s = play();
    ASSERT_NE(s, nullptr);
    std::vector<eng::Ref*> photos, pictures;
    for (int n = 1; n <= 7; ++n) {
        s->onWallCameraClick();
        QDSprite* photo = s->getPhoto(n);
        ASSERT_NE(photo, nullptr);
        photos.push_back(photo);
        // The last picture stays in the screenshot cache; the earlier ones only with their photos.
        if (n < 7) pictures.push_back(photo->getTexture());
    }
    // Seven clicks fill seven frames without replacing a photo, so the pointers are still valid
    // here. The references taken now are the ones expected to remain at the end.
    for (eng::Ref* r : photos) r->retain();
    for (eng::Ref* r : pictures) r->retain();
    s->removeFromParent();
    // A few frames let pending autoreleases run out before the counts are read.
    kittest::pumpFrames(3);
    for (eng::Ref* r : photos) EXPECT_EQ(r->getReferenceCount(), 1u) << "a photo kept alive";
    // Photos are released before the pictures are checked, because a living photo holds its
    // texture and would raise that count above 1.
    for (eng::Ref* r : photos) r->release();
    for (eng::Ref* r : pictures) EXPECT_EQ(r->getReferenceCount(), 1u) << "a picture kept alive";
    for (eng::Ref* r : pictures) r->release();
}

}  // namespace

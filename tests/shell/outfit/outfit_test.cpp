// The baby's outfit on the pack's baby skeleton: first run, changes with their side pieces, the saved file,
// bad saved files, a failed write, and the random idle's throttle.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "engine/nodes/Scene.h"
#include "engine/render/Image.h"
#include "framework/skeleton/QDSkeletonAnimation.h"
#include "shell/outfit/BabyLayer.h"
#include "skeleton/AnimationState.h"
#include "tests/shell/ShellGLFixture.h"
#include "tests/support/EngineTest.h"

using eng::Color4B;
using eng::Vec2;

namespace {

// The slot offsets in the table below are relative to this point, so every baby whose pixels are
// read has to stand here.
constexpr float kBabyX = 600, kBabyY = 300;
const Color4B kClear(0, 0, 0, 0);

// Where each slot's picture sits on screen (centre) with the baby at (kBabyX, kBabyY), and its size.
struct SlotPlace {
    const char* slot;
    float x, y;
    int w, h;
};
const SlotPlace kPlaces[] = {
    {"dress03", 0, 100, 120, 100}, {"dress06", -90, 110, 40, 40}, {"dress07", 90, 110, 40, 40},
    {"dress08", 0, 160, 40, 20},   {"dress09", 0, 40, 120, 20},
};
// An unknown name falls back to the first entry, dress03, so callers pass only names from the
// table.
const SlotPlace& place(const char* slot) {
    for (const SlotPlace& p : kPlaces)
        if (std::string(p.slot) == slot) return p;
    return kPlaces[0];
}

class Outfit : public shelltest::ShellGLTest {
protected:
    // The z-order 7 and the tag 70 are unusual on purpose: a later test checks that the layer
    // takes both over from the skeleton.
    QDSkeletonAnimation* newBaby(eng::Node* parent = nullptr) {
        QDSkeletonAnimation* b = QDSkeletonAnimation::createWithFile("game/skeleton/baby/baby", 1.0f);
        EXPECT_NE(b, nullptr);
        if (!b) return nullptr;
        b->setPosition(Vec2(kBabyX, kBabyY));
        (parent ? parent : scene)->addChild(b, 7, 70);
        return b;
    }
    BabyLayer* newLayer(bool dressNow = true) {
        BabyLayer* l = BabyLayer::create(newBaby(), dressNow);
        EXPECT_NE(l, nullptr);
        return l;
    }

    // A pixel of the picture file, 20 points in from its top-left corner (clear of outline and label).
    static Color4B pictureCorner(const std::string& file) {
        eng::Image* img = eng::Image::create();
        EXPECT_TRUE(img->initWithImageFile(file)) << file;
        Color4B c = testgl::imagePixel(img, 20, 20);
        return c;
    }
    // The same corner of the slot as drawn.
    Color4B slotCorner(const char* slot) {
        const SlotPlace& p = place(slot);
        // The screen's y grows upwards while the picture's rows go down, so the top edge is at
        // plus half the height. For dress03 this gives x = 600 - 60 + 20 = 560 and y = 300 + 100 +
        // 50 - 20 = 430, which matches pixel (20, 20) of the file.
        return pixel(kBabyX + p.x - p.w / 2 + 20, kBabyY + p.y + p.h / 2 - 20);
    }
    Color4B slotCentre(const char* slot) {
        const SlotPlace& p = place(slot);
        return pixel(kBabyX + p.x, kBabyY + p.y);
    }
    Color4B pixel(float x, float y) {
        // A frame runs first so that a change made just before is drawn. Each reading therefore
        // also moves the animations on by one frame.
        testsupport::pumpFrames(1);
        eng::Image* img = snapshot(scene);
        EXPECT_NE(img, nullptr);
        if (!img) return kClear;
        Color4B c = at(img, int(x), int(y));
        // The snapshot belongs to the caller, so it is released here once the one pixel has been
        // copied.
        img->release();
        return c;
    }
    void expectTop(int item) {
        char file[96];
        // The number is padded to two digits, so item 1 becomes clothes01. The drawn corner is
        // then compared with the same corner of that file, and no colour has to be written down
        // for the tops.
        std::snprintf(file, sizeof file, "game/skeleton/baby/dress03/clothes%02i_dress03.png", item);
        Color4B want = pictureCorner(file), got = slotCorner("dress03");
        EXPECT_TRUE(testgl::near(got, want, 6))
            << "top " << item << ": " << testgl::str(got) << " want " << testgl::str(want);
    }
    // Side slots: their colour, or clear.
    void expectSides(const Color4B& s06, const Color4B& s07, const Color4B& s08, const Color4B& s09) {
        const char* names[4] = {"dress06", "dress07", "dress08", "dress09"};
        const Color4B want[4] = {s06, s07, s08, s09};
        for (int i = 0; i < 4; ++i) {
            // Side pieces are read at their centre and compared with a plain colour. An empty slot
            // must show the clear background, transparent black.
            Color4B got = slotCentre(names[i]);
            EXPECT_TRUE(testgl::near(got, want[i], 6)) << names[i] << ": " << testgl::str(got);
        }
    }
    std::string savedBytes() const { return _dir.read(BabyData::kSavedFile); }
};

const Color4B RED(255, 0, 0, 255), GREEN(0, 255, 0, 255), BLUE(0, 0, 255, 255), YELLOW(255, 255, 0, 255),
    MAGENTA(255, 0, 255, 255), CYAN(0, 255, 255, 255);

TEST_F(Outfit, FirstRunWearsTheDefaultTopWithEmptySidePieces) {
    BabyLayer* l = newLayer();
    ASSERT_NE(l, nullptr);
    expectTop(17);
    expectSides(kClear, kClear, kClear, kClear);
    // Wearing the default is not a choice to keep, so the file appears only after a change that
    // asks to be saved.
    EXPECT_FALSE(_dir.exists(BabyData::kSavedFile)) << "dressing alone writes nothing";
    EXPECT_FALSE(l->isAutoAnimationEnable());
    const eng::ValueMap& saved = l->getBabyData()->getSaved();
    // The map has two levels, category and then slot, with the picture's path as the value. For
    // the top both keys are dress03, which is why the key appears twice below.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.at("dress03").asValueMap().at("dress03").asString(),
              "game/skeleton/baby/dress03/clothes17_dress03.png");
}

TEST_F(Outfit, TheLayerTakesTheSkeletonsPlaceZAndTag) {
    eng::Node* holder = eng::Node::create();
    holder->setPosition(Vec2(100, 50));
    holder->setScale(2);
    scene->addChild(holder);
    QDSkeletonAnimation* b = newBaby(holder);
    // With the holder at (100, 50) and scaled by 2, the baby's (600, 300) works out at (1300, 650)
    // in the world. Putting the layer in between must not shift it.
    Vec2 before = b->convertToWorldSpace(Vec2());
    BabyLayer* l = BabyLayer::create(b, false);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getParent(), holder);
    EXPECT_EQ(l->getLocalZOrder(), 7);
    EXPECT_EQ(l->getTag(), 70);
    EXPECT_EQ(b->getParent(), l);
    Vec2 after = b->convertToWorldSpace(Vec2());
    EXPECT_NEAR(after.x, before.x, 0.01f);
    EXPECT_NEAR(after.y, before.y, 0.01f);
    // The baby's own scale must stay 1, since the holder already scales the layer and with it the
    // baby; taking the 2 over again would double it twice.
    EXPECT_FLOAT_EQ(b->getScaleX(), 1.0f) << "the layer is under the scaled holder";
    EXPECT_EQ(BabyLayer::create(nullptr, true), nullptr);
}

TEST_F(Outfit, ChangingTheTopShowsItsSidePiecesAndSavesIt) {
    struct Case {
        int item;
        Color4B s06, s07, s08, s09;
    };
    // The order matters, as all cases run on one layer. Item 14 after item 1 shows that the old
    // side pieces come off when the new top has none for those slots, and 17 clears everything
    // again.
    const Case cases[] = {
        {1, RED, GREEN, BLUE, kClear},
        {14, kClear, kClear, kClear, YELLOW},
        {15, MAGENTA, CYAN, kClear, kClear},
        {17, kClear, kClear, kClear, kClear},
    };
    BabyLayer* l = newLayer();
    ASSERT_NE(l, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        l->changeDressItem("dress03", c.item, true);
        expectTop(c.item);
        expectSides(c.s06, c.s07, c.s08, c.s09);
        // Starts as true, so the check below passes only if the reader has really set it to false.
        bool failed = true;
        eng::ValueMap file =
            eng::FileUtils::getInstance()->getValueMapFromFile(_dir.file(BabyData::kSavedFile), &failed);
        ASSERT_FALSE(failed);
        char want[96];
        std::snprintf(want, sizeof want, "game/skeleton/baby/dress03/clothes%02i_dress03.png", c.item);
        EXPECT_EQ(file["dress03"].asValueMap()["dress03"].asString(), want);
    }
}

TEST_F(Outfit, APictureThatIsNotThereShowsNothingAndAnUnknownCategoryIsTakenOff) {
    BabyLayer* l = newLayer();
    ASSERT_NE(l, nullptr);
    l->changeDressItem("dress03", 1, false);
    // Item 99 follows a real top, so a slot that simply kept its last picture would show up here.
    // The side pieces of item 1 have to go as well.
    l->changeDressItem("dress03", 99, false);
    EXPECT_EQ(slotCorner("dress03"), kClear) << "the empty picture, not the last one";
    expectSides(kClear, kClear, kClear, kClear);
    // Even with saving asked for, an unknown category must enter neither the current outfit nor
    // the saved one. The saved top is still 17, as both changes above were only tried on.
    l->changeDressItem("dress99", 1, true);
    EXPECT_EQ(l->getBabyData()->getCurrent().count("dress99"), 0u);
    EXPECT_EQ(l->getBabyData()->getSaved().count("dress99"), 0u);
    EXPECT_EQ(l->getBabyData()->getSaved().at("dress03").asValueMap().at("dress03").asString(),
              "game/skeleton/baby/dress03/clothes17_dress03.png");
}

TEST_F(Outfit, ATryOnLeavesTheFileAndAFreshLayerWearsTheSavedOutfit) {
    BabyLayer* l = newLayer();
    ASSERT_NE(l, nullptr);
    l->changeDressItem("dress03", 14, true);
    l->changeDressItem("dress01", 3, true);
    // The whole file is kept as bytes, so the later comparisons notice any rewrite that changes
    // its content.
    const std::string bytes = savedBytes();
    ASSERT_FALSE(bytes.empty());
    l->changeDressItem("dress03", 1, false);
    expectSides(RED, GREEN, BLUE, kClear);
    EXPECT_EQ(savedBytes(), bytes);
    // The old baby must go first. The new one stands at the same place, and a picture left from
    // the old one would be read in its slots.
    l->removeFromParent();

    BabyLayer* fresh = newLayer();
    ASSERT_NE(fresh, nullptr);
    expectTop(14);
    expectSides(kClear, kClear, kClear, YELLOW);
    EXPECT_EQ(fresh->getBabyData()->getCurrent().at("dress01").asValueMap().at("dress01").asString(),
              "game/skeleton/baby/dress01/clothes03_dress01.png");
    EXPECT_EQ(savedBytes(), bytes) << "reading back writes nothing";
}

TEST_F(Outfit, NotDressedNowKeepsTheModelButKnowsTheSavedOutfit) {
    // This first layer is only there to write the file. The second one, made with dressNow false,
    // has to read it without putting the outfit on.
    newLayer()->changeDressItem("dress03", 15, true);
    BabyLayer* l = newLayer(false);
    ASSERT_NE(l, nullptr);
    const Color4B model = slotCentre("dress06");
    EXPECT_EQ(model.a, 255) << "the skeleton's own picture";
    EXPECT_EQ(l->getBabyData()->getSaved().at("dress03").asValueMap().at("dress03").asString(),
              "game/skeleton/baby/dress03/clothes15_dress03.png");
}

TEST_F(Outfit, ASceneThatOnlyShowsTheBabyDressesItFromTheFile) {
    // Without a file only the default top is put on; the side slots keep the skeleton's own pictures.
    QDSkeletonAnimation* b = newBaby();
    // Works on a bare skeleton without a layer, for scenes that show the baby but offer no
    // changing.
    BabyLayer::refreshBabyWithSavedData(b);
    expectTop(17);
    EXPECT_EQ(slotCentre("dress06").a, 255);
    EXPECT_NE(slotCentre("dress06"), kClear);

    // The file now exists, so this time the side pieces come from the saved top as well, and not
    // only the top itself.
    newLayer()->changeDressItem("dress03", 1, true);
    QDSkeletonAnimation* other = newBaby();
    scene->removeChild(b);
    BabyLayer::refreshBabyWithSavedData(other);
    expectTop(1);
    expectSides(RED, GREEN, BLUE, kClear);
}

// ---------------------------------------------------------------- the saved file is outside input

TEST_F(Outfit, BadSavedOutfitsShowOnlyPicturesOfTheConfiguration) {
    const char* head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    const char* tail = "</dict>\n</plist>\n";
    // Builds the dress03 category with a single slot entry, so a case can get the slot name, the
    // value's type or the path wrong while the rest stays well formed.
    auto top = [](const std::string& slot, const std::string& value) {
        return "<key>dress03</key><dict><key>" + slot + "</key>" + value + "</dict>\n";
    };
    struct Case {
        const char* name;
        std::string body;  // inside the root dict; whole file when raw
        bool raw;
        int shownTop;  // the top that must show
    };
    // A refused entry falls back to the default top, 17. The path that climbs out begins with the
    // right folder and ends with the right slot name, so comparing only its start and end would
    // let it through. The last case shows that entries are judged one by one: the bad dress01 is
    // dropped and top 14 is still worn.
    const Case cases[] = {
        {"not a plist", "\x01\x02 this is no plist", true, 17},
        {"a category that is no dictionary", "<key>dress03</key><string>clothes01</string>\n", false, 17},
        {"a number for a path", top("dress03", "<integer>14</integer>"), false, 17},
        {"a climb out of the folder",
         top("dress03",
             "<string>game/skeleton/baby/dress03/clothes/../../../../../etc/x01_dress03.png</string>"),
         false, 17},
        {"an absolute path", top("dress03", "<string>/tmp/clothes01_dress03.png</string>"), false, 17},
        {"another slot's picture",
         top("dress03", "<string>game/skeleton/baby/dress01/clothes01_dress01.png</string>"), false, 17},
        {"a slot outside the category",
         top("dress06", "<string>game/skeleton/baby/dress06/clothes01_dress06.png</string>"), false, 17},
        {"no item number", top("dress03", "<string>game/skeleton/baby/dress03/clothes_dress03.png</string>"),
         false, 17},
        {"one good entry beside a bad one",
         top("dress03", "<string>game/skeleton/baby/dress03/clothes14_dress03.png</string>") +
             "<key>dress01</key><dict><key>dress01</key><real>1.5</real></dict>\n",
         false, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.raw ? c.body : std::string(head) + c.body + tail;
        // Written before the layer is made, because creating the layer is what reads the file.
        ASSERT_TRUE(_dir.write(BabyData::kSavedFile, bytes));
        eng::LogCapture::clear();
        BabyLayer* l = newLayer();
        ASSERT_NE(l, nullptr);
        // Exactly one line for each file: a bad file must be reported, but not once more for every
        // later step that uses the outfit.
        EXPECT_EQ(eng::LogCapture::lines().size(), 1u) << "one log line";
        expectTop(c.shownTop);
        // Goes over all that is worn, not just the top, so a refused path cannot remain in a slot
        // that is not drawn or checked by colour.
        for (const auto& category : l->getBabyData()->getCurrent())
            for (const auto& slot : category.second.asValueMap())
                EXPECT_TRUE(
                    l->getBabyData()->isConfiguredPicture(category.first, slot.first, slot.second.asString()))
                    << slot.second.asString();
        QDSkeletonAnimation* other = newBaby();
        BabyLayer::refreshBabyWithSavedData(other);
        EXPECT_EQ(_dir.read(BabyData::kSavedFile), bytes) << "reading never rewrites the file";
        // Both babies leave the scene, otherwise the next case would read pixels with the old
        // pictures still behind the new ones.
        l->removeFromParent();
        other->removeFromParent();
    }
}

TEST_F(Outfit, AFailedWriteLeavesTheOldFileAsItWas) {
    BabyLayer* l = newLayer();
    ASSERT_NE(l, nullptr);
    l->changeDressItem("dress03", 14, true);
    const std::string bytes = savedBytes();
    ASSERT_FALSE(bytes.empty());

    // Files may not grow beyond a few bytes: the write of the new outfit fails part way.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead, and that is the path to be tested.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
    // afterwards without special rights.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    eng::LogCapture::clear();
    l->changeDressItem("dress03", 1, true);
    const bool saved = l->saveDataToFile();
    // The limit holds for the whole process, so it is lifted before the checks below, whose output
    // might itself go to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_GE(countLog("cannot write"), 1);
    EXPECT_EQ(savedBytes(), bytes);
    // Only the saved file may be in the folder. Together with the unchanged bytes this shows that
    // a failed save neither damages the old outfit nor leaves a partial file.
    EXPECT_EQ(_dir.list().size(), 1u) << "no temporary file left behind";
}

// ---------------------------------------------------------------- random idle

TEST_F(Outfit, TheRandomIdleStartsAtMostOnceIn20Seconds) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        // Both rounds have to start from the same shared state, so that what the first one did
        // cannot hold back or allow a start in the second.
        QDUtils::resetForTests();
        BabyLayer* l = newLayer();
        ASSERT_NE(l, nullptr);
        l->setAutoAnimationEnable(on);
        std::vector<double> starts;
        double now = 0;
        QDSkeletonAnimation* b = l->getBaby();
        // The listener refers to locals of this round, the list of starts, the clock and the baby,
        // so it must be taken off before they go out of scope.
        b->setStartListener([&](int track) {
            std::string name = b->getPlayingAnimationName(track);
            // rfind with position 0 tests for a prefix. The loop "aniIdlebaby" does not begin with
            // "aniBaby", so only the random idles are noted.
            if (name.rfind("aniBaby", 0) == 0) starts.push_back(now);
        });
        // The idle loops: track 0 completes every second.
        b->playAnimation("aniIdlebaby", true, 0);
        // 45 s at 60 frames a second. Starts at least 20 s apart fit in at most three times, for
        // example at 1, 21 and 41 s, and two are required so that the gap check has something to
        // compare.
        for (int i = 0; i < 60 * 45; ++i) {
            testsupport::pumpFrames(1);
            now += testsupport::kFrameSeconds;
        }
        if (!on) {
            EXPECT_TRUE(starts.empty());
        } else {
            ASSERT_GE(starts.size(), 2u);
            EXPECT_LE(starts.size(), 3u);
            // Slightly under 20, because the clock is a sum of many frame times and carries some
            // rounding error.
            for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 19.99);
        }
        b->setStartListener(nullptr);
        l->removeFromParent();
    }
}

}  // namespace

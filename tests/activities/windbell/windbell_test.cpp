// The wind bell: the tree of the pack's configuration, variants and their children, arrangements, drop
// targets, and a configuration whose counts and indices are out of range.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "activities/windbell/WindbellLayer.h"
#include "activities/windbell/WindbellWorkshop.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "framework/widgets/QDSprite.h"
#include "tests/kit/widgets/KitFixture.h"

namespace {

class WindbellTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startScene();
    }
    WindbellLayer* make(const char* arrangement = nullptr) {
        WindbellLayer* bell = WindbellLayer::createWithDataFile(arrangement, eng::Vec2(480, 600));
        EXPECT_NE(bell, nullptr);
        if (bell) scene->addChild(bell);
        return bell;
    }
    static QDSprite* sprite(WindbellLayer* bell, int part) {
        _PartInfo* p = bell->getPart(part);
        return p ? p->sprite : nullptr;
    }
};

TEST_F(WindbellTest, ThePacksBellHasEveryPart) {
    WindbellLayer* bell = make();
    ASSERT_NE(bell, nullptr);
    const std::pair<const char*, int> counts[] = {
        {"category_a", 7}, {"category_b", 7}, {"category_c", 7}, {"category_d", 32}, {"category_e", 33}};
    for (const auto& c : counts) {
        _CategoryInfo* info = bell->getCategoryInfo(c.first);
        ASSERT_NE(info, nullptr) << c.first;
        EXPECT_EQ(info->count, c.second) << c.first;
        EXPECT_EQ(info->contactPoints.size() % static_cast<size_t>(info->count), 0u) << c.first;
    }
    EXPECT_EQ(bell->getParts().size(), 19u);
    for (int part = 1; part <= 19; ++part) EXPECT_NE(sprite(bell, part), nullptr) << part;
    // The top hangs at the root position, and the layer turns about it.
    EXPECT_EQ(sprite(bell, 1)->getParent(), bell);
    EXPECT_FLOAT_EQ(sprite(bell, 1)->getPositionX(), 480);
    EXPECT_FLOAT_EQ(sprite(bell, 1)->getPositionY(), 600);
    // Children by category: b in front, c behind b's parent's front, the others behind.
    EXPECT_EQ(sprite(bell, 2)->getParent(), sprite(bell, 1));
    EXPECT_EQ(sprite(bell, 2)->getLocalZOrder(), 2);
    EXPECT_EQ(sprite(bell, 3)->getLocalZOrder(), 1);
    EXPECT_EQ(sprite(bell, 4)->getLocalZOrder(), -1);
    EXPECT_EQ(sprite(bell, 5)->getParent(), sprite(bell, 4));
}

TEST_F(WindbellTest, AParentsNewVariantMovesItsChildrenAndKeepsItsAnchor) {
    WindbellLayer* bell = make();
    ASSERT_NE(bell, nullptr);
    QDSprite* top = sprite(bell, 1);
    const eng::Vec2 anchor = top->getAnchorPoint();
    const eng::Vec2 cord = sprite(bell, 6)->getPosition();
    const eng::Vec2 middle = sprite(bell, 2)->getPosition();
    bell->switchWinbellPart(1, 3);
    EXPECT_EQ(bell->getPart(1)->index, 3);
    _CategoryInfo* a = bell->getCategoryInfo("category_a");
    const eng::Size size = top->getContentSize();
    // Nine contact points a variant: the middle one, then one per cord (contact index 2 for part 6 is the
    // second cord's, index 3).
    const eng::Vec2 expected = a->contactPoints[9 * 2 + 2];
    EXPECT_FLOAT_EQ(sprite(bell, 6)->getPositionX(), expected.x * size.width);
    EXPECT_FLOAT_EQ(sprite(bell, 6)->getPositionY(), expected.y * size.height);
    EXPECT_NE(sprite(bell, 6)->getPosition(), cord);
    EXPECT_NE(sprite(bell, 2)->getPosition(), middle);
    EXPECT_EQ(top->getAnchorPoint(), anchor);
}

TEST_F(WindbellTest, VariantsOutOfRangeAreSkipped) {
    WindbellLayer* bell = make();
    ASSERT_NE(bell, nullptr);
    struct Case {
        int part, variant, index;
    } cases[] = {
        {4, 33, 33},  // the last cord variant
        {4, 34, 33},  // past the count: unchanged
        {4, 0, 33},
        {5, -1, 1},
        {1, 8, 1},
    };
    for (const Case& c : cases) {
        bell->switchWinbellPart(c.part, c.variant);
        EXPECT_EQ(bell->getPart(c.part)->index, c.index) << c.part << " " << c.variant;
    }
    // A part the configuration lacks makes an empty entry and no change.
    bell->switchWinbellPart(42, 1);
    EXPECT_EQ(bell->getPartSprites().count(42), 1u);
    EXPECT_EQ(bell->getPartSprites().at(42), nullptr);
    EXPECT_EQ(bell->getPart(42), nullptr);
}

TEST_F(WindbellTest, ArrangementTexts) {
    struct Case {
        const char* text;
        int part4, part6;
    } cases[] = {
        {"4-5#6-7", 1, 1},           // ten characters or fewer: ignored
        {"4-5#6-7#7#x-y", 5, 7},     // one field and bad numbers skipped
        {"4-5-1#6-7#9-2", 1, 7},     // three fields skipped
    };
    for (const Case& c : cases) {
        WindbellLayer* bell = make(c.text);
        ASSERT_NE(bell, nullptr);
        EXPECT_EQ(bell->getPart(4)->index, c.part4) << c.text;
        EXPECT_EQ(bell->getPart(6)->index, c.part6) << c.text;
    }
}

TEST_F(WindbellTest, DropTargetsCloserThanTheLimit) {
    WindbellLayer* bell = make();
    ASSERT_NE(bell, nullptr);
    const eng::Vec2 cord = sprite(bell, 4)->getPositionWorld();
    _PartInfo* taken = bell->dragEndWithPart(cord + eng::Vec2(0, 399), "category_e", 400);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->part, 4);
    EXPECT_EQ(bell->dragEndWithPart(cord + eng::Vec2(0, 400), "category_e", 400), nullptr);
    EXPECT_EQ(bell->dragEndWithPart(cord, "category_x", 400), nullptr);
}

TEST_F(WindbellTest, SwingTurnsTheLayerAndTheTopsChildren) {
    WindbellLayer* bell = make();
    ASSERT_NE(bell, nullptr);
    bell->makeWindbellShake();
    // About one second in: near the first turn (the layer 3 degrees, each child of the top 2 to 5).
    kittest::pumpFrames(10, 0.1);
    EXPECT_NEAR(bell->getRotation(), 3, 0.3);
    for (int part : {2, 4, 18}) {
        const float r = sprite(bell, part)->getRotation();
        EXPECT_GE(r, 1.5) << part;
        EXPECT_LE(r, 5 + 0.01) << part;
    }
    kittest::pumpFrames(40, 0.1);
    EXPECT_NEAR(bell->getRotation(), 0, 0.01);
}

// A configuration with a count of 0, too few contact points, a variant past its count, a bad child list and
// a cycle: the bell is made from what is sound, with log lines.
TEST_F(WindbellTest, BrokenCountsAndIndicesSkipThePart) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "windbell_broken";
    fs::create_directories(dir / "game/p006_toy");
    {
        std::ofstream f(dir / "game/p006_toy/windbell_config.plist");
        auto cat = [&](const char* key, const char* count, const char* dirName, const char* contacts) {
            f << "<key>" << key << "</key><dict><key>count</key><string>" << count
              << "</string><key>directory</key><string>game/p006_toy/windbell/" << dirName
              << "</string><key>anchorpoints</key><string>{0.5,1}</string><key>contactPoints</key><string>"
              << contacts << "</string></dict>";
        };
        auto part = [&](int n, const char* category, const char* index, int parent, const char* children,
                        int contact) {
            f << "<key>part_" << n << "</key><dict><key>category</key><string>" << category
              << "</string><key>index</key><string>" << index << "</string><key>contact_index</key><string>"
              << contact << "</string><key>parent_part</key><string>" << parent
              << "</string><key>child_parts</key><string>" << children << "</string></dict>";
        };
        f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
        // Two points a variant: contact index 9 lies past them at every variant but the first.
        std::string two;
        for (int i = 0; i < 14; ++i) two += std::string(i ? "#" : "") + "{0.5,0.1}";
        cat("category_a", "7", "a", two.c_str());
        cat("category_b", "0", "b", "{0.5,0}");
        cat("category_e", "33", "e", "{0.5,0}#{bad}");
        part(1, "category_a", "1", 0, "2#4#6#x#1", 1);
        part(2, "category_b", "1", 1, "", 1);   // a count of 0: no sprite
        part(4, "category_e", "40", 1, "", 2);  // a variant past the count: no sprite
        part(6, "category_e", "2", 1, "4", 9);  // contact index out of range for the top's later variants
        f << "</dict></plist>";
    }
    auto* files = eng::FileUtils::getInstance();
    const std::vector<std::string> saved = files->getSearchPaths();
    files->addSearchPath(dir.string(), true);
    WindbellLayer* bell = make();
    files->setSearchPaths(saved);
    ASSERT_NE(bell, nullptr);
    EXPECT_NE(sprite(bell, 1), nullptr);
    EXPECT_EQ(sprite(bell, 2), nullptr);
    EXPECT_EQ(sprite(bell, 4), nullptr);
    ASSERT_NE(sprite(bell, 6), nullptr);
    const eng::Vec2 hung = sprite(bell, 6)->getPosition();
    EXPECT_EQ(bell->getCategoryInfo("category_e")->contactPoints.size(), 1u);
    // Changing the top re-places its children without reading past its two contact points.
    bell->switchWinbellPart(1, 7);
    EXPECT_EQ(bell->getPart(1)->index, 7);
    EXPECT_EQ(sprite(bell, 6)->getPosition(), hung);
    bell->switchWinbellPart(6, 33);
    EXPECT_EQ(bell->getPart(6)->index, 33);
    bell->makeWindbellShake();
    kittest::pumpFrames(5, 0.1);
    fs::remove_all(dir);
}

}  // namespace

namespace {

TEST_F(WindbellTest, WorkshopTapsWalkTheCordsAndPendants) {
    // Eight taps of the cords' category change 4, 6 .. 18; the ninth 4 again. The cursor is the process's: a
    // second bell (a re-entry) goes on where the first left off.
    int expected[] = {4, 6, 8, 10, 12, 14, 16, 18, 4};
    for (int part : expected) EXPECT_EQ(windbell_workshop::partForTap(3), part);
    EXPECT_EQ(windbell_workshop::partForTap(4), 5);
    EXPECT_EQ(windbell_workshop::partForTap(4), 7);
    EXPECT_EQ(windbell_workshop::partForTap(3), 6);
    EXPECT_EQ(windbell_workshop::partForTap(0), 1);
    EXPECT_EQ(windbell_workshop::partForTap(2), 3);
    EXPECT_EQ(windbell_workshop::partForTap(5), -1);
    EXPECT_EQ(windbell_workshop::partForTap(-1), -1);
}

TEST_F(WindbellTest, WorkshopItemsAndTheirBellCategoriesAreInThePack) {
    WindbellLayer* bell = make();
    ASSERT_NE(bell, nullptr);
    EXPECT_EQ(windbell_workshop::level1Keys(),
              (std::vector<std::string>{"windbell_a", "windbell_b", "windbell_c", "windbell_e", "windbell_d"}));
    for (int i = 0; i < windbell_workshop::CATEGORY_COUNT; ++i) {
        const WindbellWorkshopCategory* c = windbell_workshop::category(i);
        ASSERT_NE(c, nullptr);
        const std::vector<std::string> files = windbell_workshop::itemFiles(i);
        ASSERT_EQ(static_cast<int>(files.size()), c->items);
        for (const std::string& f : files) EXPECT_TRUE(eng::FileUtils::getInstance()->isFileExist(f)) << f;
        // Every item is a variant of the bell category it drops on.
        _CategoryInfo* target = bell->getCategoryInfo(c->dropCategory);
        ASSERT_NE(target, nullptr) << c->dropCategory;
        EXPECT_EQ(target->count, c->items) << c->dropCategory;
    }
    EXPECT_EQ(windbell_workshop::itemFiles(3)[32], "game/p006_toy/UI/windbell_UI/windbell_e/e33.png");
    EXPECT_TRUE(windbell_workshop::itemFiles(5).empty());
    EXPECT_EQ(windbell_workshop::category(5), nullptr);
}

}  // namespace

// The game's own sound rows through the one controller: the mother's lines, the praise, click, a delay.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/AudioEngine.h"
#include "framework/platform/QDUtils.h"
#include "shell/common/Common.h"
#include "tests/shell/common/ShellTestEnv.h"

namespace {

class SoundRows : public shelltest::ShellTest {
protected:
    void SetUp() override {
        shelltest::ShellTest::SetUp();
        Common::sound.clearRecords();
    }
    void TearDown() override {
        Common::sound.stopAll();
        Common::sound.clearRecords();
        shelltest::ShellTest::TearDown();
    }
    static bool hasRecord(const std::string& key) { return Common::sound.records().count(key) > 0; }
    static const ConParam& rec(const std::string& key) { return *Common::sound.records().at(key); }
};

TEST_F(SoundRows, WashLinesNeverTalkOverEachOtherNorOverThePraise) {
    const int first = Common::sound.play("P001:1009");
    ASSERT_GT(first, 0);
    testsupport::pump(1.0);
    // Inside 1009's 5.5 s hold every other line of the group is refused and left without a record.
    for (const char* key : {"P001:1010", "P001:1011", "P001:1012", "P001:1009"})
        EXPECT_EQ(Common::sound.play(key), -1) << key;
    EXPECT_FALSE(hasRecord("P001:1011"));
    EXPECT_EQ(rec("P001:1009").effectId, first);

    // The hold cuts the 6 s file; afterwards the group is free again.
    testsupport::pump(4.3);
    EXPECT_TRUE(QDUtils::isEffectPlayingOrPaused(first));
    testsupport::pump(0.5);
    EXPECT_FALSE(QDUtils::isEffectPlayingOrPaused(first));
    EXPECT_GT(Common::sound.play("P001:1011"), 0);
    testsupport::pump(3.6);

    // While the praise holds, no line of the wash, prepare or picnic groups starts.
    ASSERT_GT(Common::sound.play("Common:praise"), 0);
    for (const char* key : {"P001:1010", "P003:3006", "P004:4012"}) EXPECT_EQ(Common::sound.play(key), -1) << key;
    EXPECT_EQ(Common::sound.play("Common:praise"), -1);  // it excludes itself too
    testsupport::pump(1.7);
    EXPECT_GT(Common::sound.play("P004:4012"), 0);
}

TEST_F(SoundRows, ClickNeverPlaysTheSameFileTwiceInARow) {
    std::string last;
    for (int i = 0; i < 15; ++i) {
        ASSERT_GT(Common::sound.play("Common:click"), 0);
        const std::string now = rec("Common:click").effectKey;
        EXPECT_TRUE(now == "click_1" || now == "click_2" || now == "click_3") << now;
        if (i > 0) {
            EXPECT_NE(now, last) << "play " << i;
        }
        last = now;
        testsupport::pump(0.1);
    }
}

TEST_F(SoundRows, PicnicDelayedRowStartsAtTheFourthOrFifthTick) {
    EXPECT_EQ(Common::sound.play("P004:4019"), -1);
    EXPECT_EQ(rec("P004:4019").state, 1);
    testsupport::pump(0.35);
    EXPECT_EQ(rec("P004:4019").effectId, -1);
    testsupport::pump(0.2);
    EXPECT_EQ(rec("P004:4019").state, 3);
    EXPECT_TRUE(QDUtils::isEffectPlaying(rec("P004:4019").effectId));
}

}  // namespace

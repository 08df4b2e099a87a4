// The audio controller over a small fixture table: file choice, delay, hold, exclusion, loop, stop.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/platform/Log.h"
#include "framework/platform/QDUtils.h"
#include "shell/common/Common.h"
#include "shell/common/YKAudioControllerT.h"
#include "shell/config/ConfigDataTemplate.h"
#include "tests/shell/common/ShellTestEnv.h"

// A fixture sound table with exactly the rows the cases need; the files come from the placeholder pack.
struct FixtureSound {
    // Rows are found by the whole key, such as "T:plain"; the part before the colon is its scope.
    std::string key;
    // One path, or several joined by ":". A record's effectKey is expected to be the bare file
    // name, so "sound/click_1.mp3" shows up there as "click_1".
    std::string files;
    // Decides which of several files the next play takes; the rows below use "Order",
    // "NoRepetitionRandom", "Random" or an empty string.
    std::string mode;
    // Seconds before the controller's tick cuts the sound; 0 lets it run to its own end.
    float hold = 0.0f;
    // Seconds between play() and the real start; 0 starts inside play() itself.
    float delay = 0.0f;
    bool loop = false;
    // Comma-separated keys that block this one while they hold or sound. A key may list itself,
    // which refuses a replay during its own hold.
    std::string exclusion;
    // The default is silence, so each row has to give its volume.
    float volume = 0.0f;

    // Fills the table. The cases never call it themselves: they rely on the lookup by key to have
    // the rows ready.
    static void InitData();
};

// A static member of a class template needs its own definition for this row type. "None" stands
// for a table that has not been loaded in any language yet.
template <>
std::string ConfigDataTemplate<FixtureSound>::lastLoadLanguage = "None";

void FixtureSound::InitData() {
    // A false result means there is nothing to fill, so no second set of rows is made.
    if (!ConfigDataTemplate<FixtureSound>::beginFill("Fixture")) return;
    // The array lives only for this call, which is why the loop below copies each row to the heap.
    // Keys must differ: a second row with a present key would not be stored.
    const FixtureSound rows[] = {
        // key, files, mode, hold, delay, loop, exclusion, volume
        {"T:plain", "sound/button.mp3", "", 0, 0, false, "", 0.8f},            // 0.5 s
        {"T:held", "sound/cry.mp3", "", 2.5f, 0, false, "T:held", 1.0f},       // 3.0 s file, self-excluding
        {"T:heldFree", "sound/cry.mp3", "", 1.0f, 0, false, "", 1.0f},         // held, no exclusion
        {"T:delayed", "sound/popup.mp3", "", 0, 0.4f, false, "", 1.0f},
        {"T:delayedHeld", "sound/cry.mp3", "", 1.0f, 0.4f, false, "", 1.0f},
        {"T:order", "sound/click_1.mp3:sound/click_2.mp3:sound/click_3.mp3", "Order", 0, 0, false, "", 1.0f},
        {"T:norep2", "sound/curtain_1.mp3:sound/curtain_2.mp3", "NoRepetitionRandom", 0, 0, false, "", 1.0f},
        {"T:norep1", "sound/close.mp3", "NoRepetitionRandom", 0, 0, false, "", 1.0f},
        {"T:random", "sound/click_1.mp3:sound/click_2.mp3:sound/click_3.mp3", "Random", 0, 0, false, "", 1.0f},
        {"T:loop", "sound/drink.mp3", "", 0, 0, true, "", 1.0f},              // 2.0 s file
        {"T:blocked", "sound/new.mp3", "", 0, 0, false, "T:never,T:held", 1.0f},
        {"T:short", "sound/menu.mp3", "", 0, 0, false, "", 1.0f},             // 0.5 s
        {"T:afterShort", "sound/Open.mp3", "", 0, 0, false, "T:short", 1.0f},
        {"T:shares", "sound/button.mp3:sound/close.mp3", "", 0, 0, false, "", 1.0f},
        {"T:missing", "sound/not_in_pack.mp3", "", 0, 0, false, "", 1.0f},
    };
    for (const FixtureSound& r : rows) ConfigDataTemplate<FixtureSound>::insert(new FixtureSound(r));
}

namespace {

using Controller = YKAudioControllerT<FixtureSound>;

// Asks by engine id, not by key, so a case can still check a sound that its record no longer
// tracks. A paused sound counts as alive.
bool alive(int id) { return QDUtils::isEffectPlayingOrPaused(id); }

// Gives each case a controller of its own, so records, the scheduled tick and the place reached in
// an "Order" row never carry over from another case.
class AudioController : public shelltest::ShellTest {
protected:
    void SetUp() override {
        shelltest::ShellTest::SetUp();
        c = new Controller();
    }
    void TearDown() override {
        // Goes before the base tear-down because the tick is scheduled on the director's scheduler
        // with this controller as its target, so the controller must leave while the engine is
        // still up.
        c->release();
        shelltest::ShellTest::TearDown();
    }
    // Returns a default record for an unknown key, so a wrong key shows as a failed expectation
    // instead of a crash. It uses find(), which adds nothing to the map under test.
    const ConParam& rec(const std::string& key) {
        static const ConParam none;
        auto it = c->records().find(key);
        return it == c->records().end() ? none : *it->second;
    }
    Controller* c = nullptr;
};

// A refused play must not create a record, and stop() on such a key must not create one either.
// preloadOne() differs: it does leave a record for an unknown key.
TEST_F(AudioController, UnknownKeyIsRefusedAndLeavesNoRecord) {
    EXPECT_EQ(c->play("T:nope"), -1);
    EXPECT_EQ(c->records().count("T:nope"), 0u);
    EXPECT_FALSE(c->isPlaying("T:nope"));
    c->stop("T:nope");  // ignored
    EXPECT_EQ(c->records().count("T:nope"), 0u);
}

TEST_F(AudioController, PlainKeyStartsAtOnceWithItsRowsValues) {
    int id = c->play("T:plain");
    ASSERT_GT(id, 0);
    // The states seen in these cases are 1 while a delay runs, 2 while a hold runs and 3 when
    // neither does. State 3 therefore says nothing about whether the sound is still audible.
    EXPECT_EQ(rec("T:plain").state, 3);
    EXPECT_EQ(rec("T:plain").effectKey, "button");
    EXPECT_EQ(rec("T:plain").effectId, id);
    EXPECT_TRUE(c->isPlaying("T:plain"));
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(id), 0.8f);
    EXPECT_FALSE(eng::AudioEngine::isLoop(id));
    // The 0.5 s file ends on its own.
    testsupport::pump(0.8);
    // The state was 3 from the start, so this can only turn false by asking the engine about the
    // id.
    EXPECT_FALSE(c->isPlaying("T:plain"));
}

TEST_F(AudioController, FirstPlaySchedulesTheTickWhichRunsWithoutRecords) {
    // Building the controller schedules nothing; the first play does.
    EXPECT_FALSE(c->isTickScheduled());
    c->play("T:plain");
    EXPECT_TRUE(c->isTickScheduled());
    c->clearRecords();
    testsupport::pump(0.5);  // ticks over an empty map
    // Asks the scheduler itself, so the check does not depend on the controller's own idea of its
    // tick.
    EXPECT_TRUE(eng::Director::getInstance()->getScheduler()->isScheduled(Controller::kTickKey, c));
}

// The delay is 0.4 s. The case looks at 0.35 s, when the sound must still wait, and at 0.55 s,
// when it must have started, which leaves room for the start to fall on either of two ticks.
TEST_F(AudioController, DelayedStartComesAtTheFourthOrFifthTick) {
    EXPECT_EQ(c->play("T:delayed"), -1);  // a new record has no earlier id
    EXPECT_EQ(rec("T:delayed").state, 1);
    EXPECT_FALSE(c->isPlaying("T:delayed"));
    testsupport::pump(0.35);
    EXPECT_EQ(rec("T:delayed").state, 1);
    EXPECT_EQ(rec("T:delayed").effectId, -1);
    testsupport::pump(0.2);
    EXPECT_EQ(rec("T:delayed").state, 3);
    int first = rec("T:delayed").effectId;
    EXPECT_GT(first, 0);
    EXPECT_TRUE(c->isPlaying("T:delayed"));

    // A second delayed play hands back the previous id and asks about it meanwhile.
    EXPECT_EQ(c->play("T:delayed"), first);
    EXPECT_TRUE(c->isPlaying("T:delayed"));
    // Longer than the 0.4 s delay, so the second start has replaced the id by now.
    testsupport::pump(0.6);
    EXPECT_NE(rec("T:delayed").effectId, first);
}

TEST_F(AudioController, DelayThenHoldEndsInState2ThenIsCut) {
    c->play("T:delayedHeld");
    // Past the 0.4 s delay but well inside the 1.0 s hold that follows it, so the record has gone
    // from state 1 to 2.
    testsupport::pump(0.55);
    EXPECT_EQ(rec("T:delayedHeld").state, 2);
    int id = rec("T:delayedHeld").effectId;
    EXPECT_TRUE(alive(id));
    // Now 1.75 s after play(). Delay and hold add up to 1.4 s, while the file, started at about
    // 0.4 s, would sound until about 3.4 s; silence here can only come from the cut.
    testsupport::pump(1.2);
    EXPECT_EQ(rec("T:delayedHeld").state, 3);
    EXPECT_FALSE(alive(id));  // cut before the 3 s file ends
}

TEST_F(AudioController, StopDuringTheDelayMeansItNeverStarts) {
    c->play("T:delayed");
    testsupport::pump(0.2);
    c->stop("T:delayed");
    // Stopping moves a waiting record straight from 1 to 3, so later ticks find no delay left to
    // finish.
    EXPECT_EQ(rec("T:delayed").state, 3);
    testsupport::pump(1.0);
    EXPECT_EQ(rec("T:delayed").effectId, -1);
    // An empty engine list also rules out a start under an id that the record did not note.
    EXPECT_TRUE(eng::AudioEngine::getIds().empty());
}

TEST_F(AudioController, SelfExcludingHoldRefusesUntilItIsCut) {
    int first = c->play("T:held");
    ASSERT_GT(first, 0);
    EXPECT_EQ(rec("T:held").state, 2);
    testsupport::pump(0.9);
    // A refusal gives -1 and not the id that is still sounding, unlike a delayed replay, which
    // hands back the earlier id.
    EXPECT_EQ(c->play("T:held"), -1);
    EXPECT_EQ(rec("T:held").effectId, first);  // a refusal changes nothing
    EXPECT_EQ(rec("T:held").state, 2);
    EXPECT_TRUE(c->isPlaying("T:held"));

    // Cut at the first tick with the hold below 0 (about 2.5 s), before the 3 s file ends.
    testsupport::pump(1.5);
    // 0.9 + 1.5 = 2.4 s, just short of the 2.5 s hold.
    EXPECT_TRUE(alive(first));
    // 2.7 s in all: after the hold, yet before the 3.0 s file could end by itself.
    testsupport::pump(0.3);
    EXPECT_EQ(rec("T:held").state, 3);
    EXPECT_FALSE(alive(first));
    int second = c->play("T:held");
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
}

TEST_F(AudioController, ReplayingAHeldKeyCutsTheEarlierSound) {
    int first = c->play("T:heldFree");
    ASSERT_GT(first, 0);
    testsupport::pump(0.5);
    // Still inside the 1.0 s hold, but the row excludes nothing, so the replay is accepted.
    int second = c->play("T:heldFree");
    ASSERT_GT(second, 0);
    ASSERT_NE(second, first);
    // The record now tracks the second id only: the first must not be left to run out its 3 s.
    EXPECT_FALSE(alive(first));
    EXPECT_TRUE(alive(second));
    // Past the second sound's own hold. Only 1.7 s have gone since the first play, so a first
    // sound left behind would still be in the engine list checked below.
    testsupport::pump(1.2);
    EXPECT_FALSE(alive(second));
    EXPECT_TRUE(eng::AudioEngine::getIds().empty());
}

// A looping key played again while it loops (no hold, no self-exclusion) stops its earlier loop, so that
// stop(key) reaches everything the key started; delayed or not.
TEST_F(AudioController, ReplayingALoopingKeyStopsTheEarlierLoop) {
    struct Case {
        const char* name;
        float delay;
    };
    const Case cases[] = {{"at once", 0.f}, {"delayed", 0.3f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int first = c->play("T:loop");
        ASSERT_GT(first, 0);
        testsupport::pump(0.5);
        // The arguments after the key are hold, delay, loop, row and volume. The null row makes
        // the controller look it up by key.
        c->play("T:loop", 0, k.delay, true, nullptr, 1.0f);
        // The earlier loop stops when play() is called, even if the new start is still waiting for
        // its delay.
        EXPECT_FALSE(alive(first));
        testsupport::pump(0.5);
        // Read from the record because a delayed play() does not return the id of the sound it
        // will start.
        int second = rec("T:loop").effectId;
        ASSERT_GT(second, 0);
        EXPECT_NE(second, first);
        EXPECT_TRUE(alive(second));
        // Leaves the engine empty, which the next case needs in order to begin with a first loop
        // of its own.
        c->stop("T:loop");
        EXPECT_TRUE(eng::AudioEngine::getIds().empty());
    }
}

TEST_F(AudioController, ExclusionListBlocksOnlyWhileAListedSoundHoldsOrPlays) {
    // Listed keys without a record do not block.
    int free = c->play("T:blocked");
    EXPECT_GT(free, 0);
    c->play("T:held");
    // The row lists "T:never,T:held". One active entry is enough to block, although the other has
    // no record.
    EXPECT_EQ(c->play("T:blocked"), -1);
    EXPECT_EQ(rec("T:blocked").effectId, free);
    testsupport::pump(2.7);  // the hold has cut "T:held"
    EXPECT_GT(c->play("T:blocked"), 0);

    // A listed key that played and ended (state 3, id gone) does not block either.
    int shortId = c->play("T:short");
    // "T:short" has no hold and is already in state 3; it blocks only because its id is still
    // sounding.
    EXPECT_EQ(c->play("T:afterShort"), -1);
    testsupport::pump(0.8);
    EXPECT_FALSE(alive(shortId));
    EXPECT_GT(c->play("T:afterShort"), 0);
}

TEST_F(AudioController, LoopingRowKeepsPlayingPastItsLength) {
    int id = c->play("T:loop");
    ASSERT_GT(id, 0);
    EXPECT_TRUE(eng::AudioEngine::isLoop(id));
    // Two and a half lengths of the 2.0 s file.
    testsupport::pump(5.0);
    EXPECT_TRUE(c->isPlaying("T:loop"));
    c->stop("T:loop");
    EXPECT_FALSE(c->isPlaying("T:loop"));
}

TEST_F(AudioController, OrderModeCyclesThroughTheFiles) {
    std::vector<std::string> keys;
    // Four plays over three files, so the last one shows the step from the end of the list back to
    // its start.
    for (int i = 0; i < 4; ++i) {
        c->play("T:order");
        keys.push_back(rec("T:order").effectKey);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"click_1", "click_2", "click_3", "click_1"}));
}

TEST_F(AudioController, NoRepetitionRandomAlternatesAndSingleFileRepeats) {
    // Seeds the drand48 family, so that draws from it are the same on each run.
    srand48(7);
    std::string last;
    // With two files and no repeats the plays must alternate. An even draw without that rule would
    // pass all 11 comparisons only once in 2048 times.
    for (int i = 0; i < 12; ++i) {
        c->play("T:norep2");
        const std::string now = rec("T:norep2").effectKey;
        if (i > 0) {
            EXPECT_NE(now, last) << "play " << i;
        }
        last = now;
    }
    // With one file a repeat cannot be avoided; play() must still return and take that file again.
    for (int i = 0; i < 3; ++i) {
        c->play("T:norep1");
        EXPECT_EQ(rec("T:norep1").effectKey, "close");
    }
}

TEST_F(AudioController, PlainRandomModeReachesEveryFile) {
    srand48(11);
    std::set<std::string> seen;
    // Sixty draws from three files: an even choice would miss one of them with a chance far below
    // one in a billion.
    for (int i = 0; i < 60; ++i) seen.insert(c->getSoundFilePath("T:random", nullptr));
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(AudioController, StopAllStopsControllerSoundsButNotTheMusic) {
    // Started through QDUtils and not through the controller, so no record of the controller knows
    // this id.
    int music = QDUtils::playBackgroundMusic("sound/Title.mp3", 1.0f);
    ASSERT_GT(music, 0);
    int a = c->play("T:loop");
    int b = c->play("T:held");
    // Still waiting when stopAll() comes, so the loop below covers a looping, a held and a delayed
    // record.
    c->play("T:delayed");
    c->stopAll();
    for (const auto& entry : c->records()) EXPECT_EQ(entry.second->state, 3) << entry.first;
    EXPECT_FALSE(alive(a));
    EXPECT_FALSE(alive(b));
    EXPECT_TRUE(QDUtils::isEffectPlaying(music));
    testsupport::pump(0.6);
    EXPECT_EQ(rec("T:delayed").effectId, -1);  // the cancelled delay never starts
}

TEST_F(AudioController, PreloadRegistersEachFileOnceAndCountsItsKeys) {
    c->preloadOne("T:plain");
    c->preloadOne("T:shares");
    c->preloadOne("T:plain");  // already has a record: nothing
    // The count is of keys, not of calls: "T:plain" and "T:shares" both list this file, and the
    // repeated preload adds nothing.
    EXPECT_EQ(c->fileCounts().at("sound/button.mp3"), 2);
    EXPECT_EQ(c->fileCounts().at("sound/close.mp3"), 1);
    size_t buttons = 0;
    // Each comparison adds 0 or 1, so the sum is how often the path was registered.
    for (const std::string& path : QDUtils::s_effectVector) buttons += path == "sound/button.mp3";
    EXPECT_EQ(buttons, 1u);

    c->preloadOne("T:nope");  // not in the table: a record, nothing registered
    EXPECT_EQ(c->records().count("T:nope"), 1u);
}

TEST_F(AudioController, MissingFileIsWarnedAndPlaysAsIfItHadPlayed) {
    // Emptied first, so that the warning found below must come from this play.
    eng::LogCapture::clear();
    EXPECT_EQ(c->play("T:missing"), -1);
    EXPECT_TRUE(eng::LogCapture::contains("WARNING addEffect: Not found sound file: sound/not_in_pack.mp3", "QDUtils"));
    EXPECT_EQ(rec("T:missing").state, 3);
    EXPECT_EQ(rec("T:missing").effectKey, "not_in_pack");
}

TEST_F(AudioController, ExplicitArgumentsOverrideTheRow) {
    FixtureSound* row = ConfigDataTemplate<FixtureSound>::Tem("T:plain");
    // Hold 0.3 s, looping and volume 0.5 replace the row's 0, false and 0.8, although the row
    // itself is passed in.
    int id = c->play("T:plain", 0.3f, 0, true, row, 0.5f);
    EXPECT_EQ(rec("T:plain").state, 2);
    EXPECT_TRUE(eng::AudioEngine::isLoop(id));
    EXPECT_FLOAT_EQ(eng::AudioEngine::getVolume(id), 0.5f);
    // A loop would not end on its own, so its silence after 0.5 s shows that the 0.3 s hold also
    // cuts looping sounds.
    testsupport::pump(0.5);
    EXPECT_FALSE(alive(id));
    // A null row is looked up by key; an unknown key with a null row is refused.
    EXPECT_GT(c->play("T:plain", 0, 0, false, nullptr, 1.0f), 0);
    EXPECT_EQ(c->play("T:nope", 0, 0, false, nullptr, 1.0f), -1);
}

TEST(AudioControllerSplit, PiecesBetweenSingleSeparators) {
    struct Case {
        const char* text;
        const char* sep;
        std::vector<std::string> want;
    };
    // Each separator ends a piece, even an empty one, so n separators give n + 1 pieces: "a,,b,"
    // has three and gives four.
    const Case cases[] = {
        {"a:b:c", ":", {"a", "b", "c"}},
        {"", ",", {""}},
        {"a,,b,", ",", {"a", "", "b", ""}},
        {",a", ",", {"", "a"}},
        {"solo", ",", {"solo"}},
    };
    for (const Case& k : cases) {
        // The entry already in the vector must survive, since split() appends and does not clear.
        std::vector<std::string> out{"kept"};
        Controller::split(k.text, k.sep, out);
        std::vector<std::string> want{"kept"};
        want.insert(want.end(), k.want.begin(), k.want.end());
        EXPECT_EQ(out, want) << '"' << k.text << '"';
    }
}

// The real table and the one controller of the game.
class CommonSound : public shelltest::ShellTest {
protected:
    // Common::sound is one object shared by all cases, so its state has to be removed by hand.
    // Sounds are stopped first, while the records still hold their ids.
    void TearDown() override {
        Common::sound.stopAll();
        Common::sound.clearRecords();
        shelltest::ShellTest::TearDown();
    }
};

TEST_F(CommonSound, HasSoundTemplateAndCommonPreload) {
    EXPECT_TRUE(hasSoundTemplate("Common:button"));
    EXPECT_FALSE(hasSoundTemplate("Common:no_such_key"));
    EXPECT_FALSE(hasSoundTemplate(""));

    Common::sound.clearRecords();
    Common::loadCommonEffect();
    // Only the size is kept, because Lis() returns a shared vector that its next call fills again.
    size_t rows = ConfigDataTemplate<SoundTemplate>::Lis("Common").size();
    ASSERT_GT(rows, 0u);
    size_t common = 0;
    // rfind() with position 0 can match only at the start, which makes this a prefix test.
    for (const auto& entry : Common::sound.records()) common += entry.first.rfind("Common:", 0) == 0;
    EXPECT_EQ(common, rows);
    // Together with the check above: each "Common" row has its record, and there is no record
    // besides these.
    EXPECT_EQ(Common::sound.records().size(), rows);  // no other scope
    EXPECT_EQ(Common::sound.fileCounts().count("sound/button.mp3"), 1u);
    EXPECT_GT(Common::sound.play("Common:button"), 0);
}

}  // namespace

// AudioEngine over the null backend: ids, states, timing on the virtual clock, volumes, file failures.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "SoundFiles.h"
#include "engine/audio/AudioEngine.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "tests/support/base/TempDir.h"

namespace {

using eng::AudioEngine;
using namespace soundfiles;

// The very first id of the process, taken before any test runs.
int g_firstId = 0;

// Plays one sound before any test starts, so the id it gets is the process's first whatever order
// the tests run in or which of them are selected. The id is kept in g_firstId for AudioEngineIds
// to check.
class FirstIdEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::FileSandbox sandbox;
        sandbox.writeAsset("first.wav", wavFile({8000, 1, 8, 800}));
        g_firstId = AudioEngine::play("first.wav");
        // Ends the engine while the sandbox still exists, so the tests do not inherit this sound.
        AudioEngine::end();
    }
};
// The variable exists for its initialiser, which registers the environment before main runs.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new FirstIdEnvironment);

// Gives each test an engine that has just been ended, four assets of known length and a clock that
// moves only when told to. Timing is therefore exact and no test waits in real time.
class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Clock::setVirtual(true);
        eng::Clock::setVirtualEpochMillis(1700000000000);
        // Many tests provoke failures on purpose; their log lines are captured but kept off stderr
        // until TearDown turns the echo back on.
        eng::LogCapture::setEchoToStderr(false);
        eng::LogCapture::clear();
        // The tests count on a master volume of 1, an empty length cache and no live ids, whatever
        // the previous test left behind.
        AudioEngine::end();
        // Exact lengths: 1 s and 2 s of WAV, a 38-frame MP3 just under 1 s, a 2 s Ogg.
        ASSERT_TRUE(sandbox.writeAsset("one.wav", wavFile({8000, 1, 16, 8000})));
        ASSERT_TRUE(sandbox.writeAsset("two.wav", wavFile({8000, 1, 16, 16000})));
        ASSERT_TRUE(sandbox.writeAsset("sfx/click.mp3", silentMp3(38)));
        ASSERT_TRUE(sandbox.writeAsset("music.ogg", oggVorbisFile(44100, {44100, 88200})));
    }
    void TearDown() override {
        AudioEngine::end();
        eng::LogCapture::setEchoToStderr(true);
    }
    // One frame: the clock moves, then the frame start updates the states.
    static void frame(double seconds) {
        eng::Clock::advance(seconds);
        AudioEngine::update();
    }

    // As a member it is destroyed only after TearDown, so the assets outlast the engine's last use
    // of them.
    testsupport::FileSandbox sandbox;
};

TEST(AudioEngineIds, FirstIdOfTheProcessIsOne) {
    EXPECT_EQ(g_firstId, 1);
}

// Ids are dropped here by a stop, by uncaching and by ending the engine, and none of these may
// restart the numbering.
TEST_F(AudioEngineTest, IdsArePositiveAndNeverRepeat) {
    std::vector<int> seen;
    for (int round = 0; round < 3; ++round) {
        int a = AudioEngine::play("one.wav");
        int b = AudioEngine::play("sfx/click.mp3", true);
        AudioEngine::stop(a);
        frame(5);
        AudioEngine::uncacheAll();
        AudioEngine::end();
        for (int id : {a, b}) {
            EXPECT_GE(id, 1);
            // Only the very first id has nothing to compare with. All later ones must exceed their
            // predecessor, so ids rise strictly across the rounds too.
            if (!seen.empty()) {
                EXPECT_GT(id, seen.back());
            }
            seen.push_back(id);
        }
    }
}

// The steps form one sequence: each starts in the state the one before it left, so their order is
// part of the test. The clock stands still, so the one-second sound cannot end by itself.
// Repeating an operation changes nothing, and a stopped id cannot be brought back.
TEST_F(AudioEngineTest, StateTransitions) {
    int id = AudioEngine::play("one.wav");
    ASSERT_GE(id, 1);
    struct Step {
        const char* op;
        std::function<void()> run;
        int state;
    } steps[] = {
        {"after play", [] {}, AudioEngine::PLAYING},
        {"pause", [id] { AudioEngine::pause(id); }, AudioEngine::PAUSED},
        {"pause again", [id] { AudioEngine::pause(id); }, AudioEngine::PAUSED},
        {"resume", [id] { AudioEngine::resume(id); }, AudioEngine::PLAYING},
        {"resume again", [id] { AudioEngine::resume(id); }, AudioEngine::PLAYING},
        {"pauseAll", [] { AudioEngine::pauseAll(); }, AudioEngine::PAUSED},
        {"resumeAll", [] { AudioEngine::resumeAll(); }, AudioEngine::PLAYING},
        {"stop", [id] { AudioEngine::stop(id); }, AudioEngine::UNKNOWN},
        {"resume after stop", [id] { AudioEngine::resume(id); }, AudioEngine::UNKNOWN},
        {"stop again", [id] { AudioEngine::stop(id); }, AudioEngine::UNKNOWN},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.op);
        s.run();
        EXPECT_EQ(AudioEngine::getState(id), s.state);
    }
}

TEST_F(AudioEngineTest, UnknownIdsAreIgnored) {
    int live = AudioEngine::play("one.wav", false, 0.5f);
    // live + 1 is the id that the next play would probably get, so it catches code that accepts
    // ids not yet handed out.
    for (int id : {-1, 0, live + 1, 999999}) {
        SCOPED_TRACE(id);
        AudioEngine::stop(id);
        AudioEngine::pause(id);
        AudioEngine::resume(id);
        AudioEngine::setVolume(id, 0.3f);
        EXPECT_EQ(AudioEngine::getState(id), -1);
        EXPECT_EQ(AudioEngine::getVolume(id), -1);
        EXPECT_EQ(AudioEngine::getAppliedVolume(id), -1);
        EXPECT_EQ(AudioEngine::getDuration(id), -1);
        EXPECT_EQ(AudioEngine::getCurrentTime(id), -1);
        EXPECT_FALSE(AudioEngine::isLoop(id));
        EXPECT_EQ(AudioEngine::getFilePath(id), "");
    }
    EXPECT_EQ(AudioEngine::getState(live), AudioEngine::PLAYING);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(live), 0.5f);
    // The calls on unknown ids must not have created entries for them.
    EXPECT_EQ(AudioEngine::getIds(), std::vector<int>{live});
}

// A sound is gone at the first update whose time has reached its length, equality included:
// one.wav in steps of 0.25 still plays at 0.75 and is gone at 1.0. The MP3 lasts 0.9927 s, so
// int(0.9927 / 0.1) = 9 steps still play and the tenth, at 1.0 s, ends it.
TEST_F(AudioEngineTest, EffectEndsAtTheFirstUpdatePastItsLength) {
    const double mp3 = 38.0 * 1152 / 44100;  // 0.9927 s
    struct Case {
        const char* name;
        const char* file;
        double step;
        int framesPlaying;  // frames after which it still plays; it is gone after the next one
    } cases[] = {
        {"1 s in quarter seconds", "one.wav", 0.25, 3},
        {"1 s at 60 frames a second", "one.wav", 1.0 / 60, 59},
        {"1 s in one long frame", "one.wav", 1.0, 0},
        {"mp3 in tenths", "sfx/click.mp3", 0.1, int(mp3 / 0.1)},
        {"2 s in half seconds", "two.wav", 0.5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int id = AudioEngine::play(c.file);
        ASSERT_GE(id, 1);
        // Counting from 1 makes f * step the time elapsed after that frame. With framesPlaying 0
        // the loop is skipped and the first frame ends the sound.
        for (int f = 1; f <= c.framesPlaying; ++f) {
            frame(c.step);
            ASSERT_EQ(AudioEngine::getState(id), AudioEngine::PLAYING) << "frame " << f;
            EXPECT_NEAR(AudioEngine::getCurrentTime(id), f * c.step, 1e-6);
        }
        frame(c.step);
        EXPECT_EQ(AudioEngine::getState(id), AudioEngine::UNKNOWN);
        EXPECT_EQ(AudioEngine::getCurrentTime(id), -1);
    }
}

TEST_F(AudioEngineTest, StatesChangeOnlyAtUpdate) {
    int id = AudioEngine::play("one.wav");
    // Moves the clock directly instead of through frame(), which would also update the states.
    eng::Clock::advance(3);
    // Past its end but no frame has started yet: still playing, time held at the length.
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::PLAYING);
    // The clock is at 3 s, but the reported time never goes past the length.
    EXPECT_DOUBLE_EQ(AudioEngine::getCurrentTime(id), 1.0);
    AudioEngine::update();
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::UNKNOWN);
}

// Only unpaused time adds up: 0.5 + 0.25 + 0.125 + 0.125 = 1.0 s, which ends the sound at the last
// frame. The 10 s and 5 s pauses leave no trace. All steps are exact binary fractions, so the sums
// carry no rounding error.
TEST_F(AudioEngineTest, PausedTimeIsNotCounted) {
    int id = AudioEngine::play("one.wav");
    frame(0.5);
    AudioEngine::pause(id);
    frame(10);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::PAUSED);
    EXPECT_DOUBLE_EQ(AudioEngine::getCurrentTime(id), 0.5);
    AudioEngine::resume(id);
    frame(0.25);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::PLAYING);
    EXPECT_DOUBLE_EQ(AudioEngine::getCurrentTime(id), 0.75);
    // pauseAll has to stop the time of each sound just as pause does for one.
    AudioEngine::pauseAll();
    frame(5);
    AudioEngine::resumeAll();
    frame(0.125);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::PLAYING);
    frame(0.125);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::UNKNOWN);
}

TEST_F(AudioEngineTest, LoopsNeverEnd) {
    int music = AudioEngine::play("music.ogg", true, 1.0f, true);
    ASSERT_GE(music, 1);
    EXPECT_TRUE(AudioEngine::isLoop(music));
    EXPECT_DOUBLE_EQ(AudioEngine::getDuration(music), 2.0);
    // 201 x 0.5 = 100.5 s, which is 50 full turns of the 2 s file and 0.5 s into the next.
    for (int f = 0; f < 201; ++f) frame(0.5);  // 100.5 s
    EXPECT_EQ(AudioEngine::getState(music), AudioEngine::PLAYING);
    EXPECT_NEAR(AudioEngine::getCurrentTime(music), 0.5, 1e-9);
}

TEST_F(AudioEngineTest, DurationsComeFromTheFiles) {
    struct Case {
        const char* file;
        double seconds;
    } cases[] = {
        {"one.wav", 1.0},
        {"two.wav", 2.0},
        {"sfx/click.mp3", 38.0 * 1152 / 44100},
        {"music.ogg", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Nothing is cached before the play, so the cached length checked below must come from
        // that play.
        EXPECT_EQ(AudioEngine::getCachedDuration(c.file), -1);
        int id = AudioEngine::play(c.file);
        EXPECT_DOUBLE_EQ(AudioEngine::getDuration(id), c.seconds);
        EXPECT_DOUBLE_EQ(AudioEngine::getCachedDuration(c.file), c.seconds);
        EXPECT_EQ(AudioEngine::getFilePath(id), c.file);
    }
}

TEST_F(AudioEngineTest, PreloadFillsTheCacheAndUncacheEmptiesIt) {
    EXPECT_TRUE(AudioEngine::preload("two.wav"));
    EXPECT_DOUBLE_EQ(AudioEngine::getCachedDuration("two.wav"), 2.0);
    // The cached length is used from then on, even when the file changes under it.
    ASSERT_TRUE(sandbox.writeAsset("two.wav", wavFile({8000, 1, 16, 4000})));
    EXPECT_DOUBLE_EQ(AudioEngine::getDuration(AudioEngine::play("two.wav")), 2.0);
    // Dropping the entry is what makes the next play read the file again.
    AudioEngine::uncache("two.wav");
    EXPECT_EQ(AudioEngine::getCachedDuration("two.wav"), -1);
    EXPECT_DOUBLE_EQ(AudioEngine::getDuration(AudioEngine::play("two.wav")), 0.5);
    EXPECT_FALSE(AudioEngine::preload("missing.wav"));
}

// Uncaching a file removes its length and also ends its ids, looping ones included, while other
// files keep both.
TEST_F(AudioEngineTest, UncacheStopsTheFilesIds) {
    int a1 = AudioEngine::play("one.wav");
    int a2 = AudioEngine::play("one.wav", true);
    int b = AudioEngine::play("sfx/click.mp3", true);
    // Another spelling of the same file resolves to the same entry.
    AudioEngine::uncache(sandbox.assets() + "one.wav");
    EXPECT_EQ(AudioEngine::getState(a1), -1);
    EXPECT_EQ(AudioEngine::getState(a2), -1);
    EXPECT_EQ(AudioEngine::getState(b), AudioEngine::PLAYING);
    EXPECT_EQ(AudioEngine::getCachedDuration("one.wav"), -1);
    EXPECT_GT(AudioEngine::getCachedDuration("sfx/click.mp3"), 0);

    int c = AudioEngine::play("two.wav");
    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getState(b), -1);
    EXPECT_EQ(AudioEngine::getState(c), -1);
    EXPECT_EQ(AudioEngine::getCachedDuration("sfx/click.mp3"), -1);
    EXPECT_TRUE(AudioEngine::getIds().empty());
}

// Each case runs on three fresh looping sounds and lists the states expected afterwards. An
// exception that matches no live id, such as -1 or 999999, spares nothing, so the call then acts
// on all of them. The same holds for an empty list.
TEST_F(AudioEngineTest, AllExceptForms) {
    const int P = AudioEngine::PLAYING, Z = AudioEngine::PAUSED, U = AudioEngine::UNKNOWN;
    struct Case {
        const char* name;
        std::function<void(int a, int b, int c)> run;
        std::vector<int> states;  // of a, b, c
    } cases[] = {
        {"pauseAllExcept b", [](int, int b, int) { AudioEngine::pauseAllExcept(b); }, {Z, P, Z}},
        {"pauseAllExcept -1", [](int, int, int) { AudioEngine::pauseAllExcept(-1); }, {Z, Z, Z}},
        {"resumeAllExcept an unknown id",
         [](int, int, int) {
             AudioEngine::pauseAll();
             AudioEngine::resumeAllExcept(999999);
         },
         {P, P, P}},
        {"resumeAllExcept a after pauseAll",
         [](int a, int, int) {
             AudioEngine::pauseAll();
             AudioEngine::resumeAllExcept(a);
         },
         {Z, P, P}},
        {"stopAllExcept c", [](int, int, int c) { AudioEngine::stopAllExcept(c); }, {U, U, P}},
        {"stopAllExcept list a c",
         [](int a, int, int c) {
             AudioEngine::stopAllExcept({a, c});
         },
         {P, U, P}},
        {"stopAllExcept empty list",
         [](int, int, int) { AudioEngine::stopAllExcept(std::vector<int>{}); },
         {U, U, U}},
        {"stopAllExcept list with 0 and unknown",
         [](int, int b, int) {
             AudioEngine::stopAllExcept({0, b, 999999});
         },
         {U, P, U}},
        {"stopAll", [](int, int, int) { AudioEngine::stopAll(); }, {U, U, U}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the ids left by the previous case, so the All calls act on this case's three
        // sounds only.
        AudioEngine::stopAll();
        int a = AudioEngine::play("one.wav", true);
        int b = AudioEngine::play("two.wav", true);
        // Named cc because c is already the case; the table's lambdas receive it as their third
        // argument.
        int cc = AudioEngine::play("music.ogg", true, 1, true);
        c.run(a, b, cc);
        EXPECT_EQ(
            (std::vector<int>{AudioEngine::getState(a), AudioEngine::getState(b), AudioEngine::getState(cc)}),
            c.states);
    }
}

// The applied volume is the own volume times the master factor: 0.5 x 0.5 = 0.25 for the plain id.
// Exempt ids stay at their own volume, and the id named in the call is left as it was. Being
// paused does not shield an id, so that one goes to 1.0 x 0.5 = 0.5.
TEST_F(AudioEngineTest, MasterVolumeAppliesToNonExemptIdsExceptOne) {
    int plain = AudioEngine::play("one.wav", true, 0.5f);
    int music = AudioEngine::play("music.ogg", true, 0.8f, true);
    int kept = AudioEngine::play("two.wav", true, 0.6f);
    int paused = AudioEngine::play("sfx/click.mp3", true, 1.0f);
    AudioEngine::pause(paused);

    AudioEngine::setMasterVolume(0.5f, kept);
    EXPECT_FLOAT_EQ(AudioEngine::getMasterVolume(), 0.5f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(plain), 0.25f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(music), 0.8f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(kept), 0.6f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(paused), 0.5f);
    // Own volumes do not change.
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(plain), 0.5f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(kept), 0.6f);

    // The earlier exception held for that one call. Without it, kept follows the master to 0,
    // while the exempt music still does not.
    AudioEngine::setMasterVolume(0.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(kept), 0.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(music), 0.8f);
    // New plays take the master factor too, unless exempt.
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(AudioEngine::play("one.wav", false, 1)), 0.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(AudioEngine::play("one.wav", false, 0.7f, true)), 0.7f);
}

// Values outside 0 to 1 go to the nearer bound and NaN becomes 0. The same rule is checked at each
// entry point: both master setters, setVolume and the volume given to play.
TEST_F(AudioEngineTest, VolumesAreClamped) {
    struct Case {
        float given, stored;
    } cases[] = {{-0.5f, 0}, {0, 0},    {0.3f, 0.3f},
                 {1, 1},     {1.5f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    int id = AudioEngine::play("one.wav", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        AudioEngine::setMasterVolume(c.given);
        EXPECT_FLOAT_EQ(AudioEngine::getMasterVolume(), c.stored);
        AudioEngine::setMasterVolumeNoApply(c.given);
        EXPECT_FLOAT_EQ(AudioEngine::getMasterVolume(), c.stored);
        // The last tested value is still the master factor, so it is set back to 1 before the id
        // volumes are tried.
        AudioEngine::setMasterVolume(1);
        AudioEngine::setVolume(id, c.given);
        EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), c.stored);
        EXPECT_FLOAT_EQ(AudioEngine::getVolume(AudioEngine::play("one.wav", false, c.given)), c.stored);
    }
}

// The factor is stored at once but reaches a playing id only when that id is next changed or the
// master is set with application.
TEST_F(AudioEngineTest, MasterVolumeNoApplyWaitsForTheNextChange) {
    int a = AudioEngine::play("one.wav", true, 0.5f);
    int b = AudioEngine::play("two.wav", true, 1.0f);
    AudioEngine::setMasterVolumeNoApply(0.2f);
    EXPECT_FLOAT_EQ(AudioEngine::getMasterVolume(), 0.2f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(a), 0.5f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(b), 1.0f);
    // The next change of an id applies the stored factor to that id only.
    AudioEngine::setVolume(a, 0.5f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(a), 0.1f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(b), 1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(AudioEngine::play("one.wav", false, 1.0f)), 0.2f);
    // The factor equals the stored one, yet the call must still be carried out, as b has not
    // received it so far.
    AudioEngine::setMasterVolume(0.2f);
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(b), 0.2f);
}

TEST_F(AudioEngineTest, SetVolumeFlagReplacesTheExemption) {
    AudioEngine::setMasterVolume(0.5f);
    int id = AudioEngine::play("music.ogg", true, 0.8f, true);
    EXPECT_TRUE(AudioEngine::isExempt(id));
    EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(id), 0.8f);
    struct Step {
        float volume;
        bool exempt;
        float applied;
    } steps[] = {{0.8f, false, 0.4f}, {0.6f, true, 0.6f}, {0.6f, false, 0.3f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.exempt);
        AudioEngine::setVolume(id, s.volume, s.exempt);
        EXPECT_EQ(AudioEngine::isExempt(id), s.exempt);
        EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), s.volume);
        EXPECT_FLOAT_EQ(AudioEngine::getAppliedVolume(id), s.applied);
    }
}

TEST_F(AudioEngineTest, UnplayableFilesGiveMinusOneAndOneLogLine) {
    ASSERT_TRUE(sandbox.writeAsset("bad.mp3", "ID3 but then nothing an MPEG decoder could use"));
    ASSERT_TRUE(sandbox.writeAsset("noise.mp3", std::string(2000, '\x5a')));
    ASSERT_TRUE(sandbox.writeAsset("empty.mp3", ""));
    // 30 bytes end inside the format chunk, and the 50 bytes of the Ogg file below end inside its
    // first page, so neither file yields a length.
    ASSERT_TRUE(sandbox.writeAsset("cut.wav", wavFile({8000, 1, 16, 8000}).substr(0, 30)));
    ASSERT_TRUE(sandbox.writeAsset("cut.ogg", oggVorbisFile(44100, {44100}).substr(0, 50)));
    for (const char* file : {"bad.mp3", "noise.mp3", "empty.mp3", "cut.wav", "cut.ogg", "missing.mp3", ""}) {
        SCOPED_TRACE(file);
        eng::LogCapture::clear();
        EXPECT_EQ(AudioEngine::play(file, true), -1);
        // Exactly one line: the layers below must not log the same failure a second time.
        EXPECT_EQ(eng::LogCapture::lines().size(), 1u);
        EXPECT_TRUE(eng::LogCapture::contains(std::string("cannot play ") + file, "engine"));
        // A failure leaves no length behind, so preload below has to fail, and log, by itself.
        EXPECT_EQ(AudioEngine::getCachedDuration(file), -1);
        eng::LogCapture::clear();
        EXPECT_FALSE(AudioEngine::preload(file));
        EXPECT_EQ(eng::LogCapture::lines().size(), 1u);
    }
    EXPECT_TRUE(AudioEngine::getIds().empty());
}

// The preloader's workers may fill the cache while the frame thread plays.
TEST_F(AudioEngineTest, PreloadFromSeveralThreads) {
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back("fx" + std::to_string(i) + ".mp3");
        ASSERT_TRUE(sandbox.writeAsset(files.back(), silentMp3(10 + i)));
    }
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&files, w] {
            // Stepping by 2 from w makes workers overlap: worker 0 takes 0, 2, 4, 6 and worker 2
            // takes 2, 4, 6. Files 2 to 7 are thus each preloaded by two workers. The list of
            // files is only read while they run.
            for (size_t i = w; i < files.size(); i += 2) AudioEngine::preload(files[i]);
        });
    std::vector<int> ids;
    // Plays without waiting for the workers, so a file may or may not be cached when its turn
    // comes.
    for (const std::string& f : files) ids.push_back(AudioEngine::play(f, true));
    // Joined before the checks, so no worker still touches the cache or the vector of files.
    for (std::thread& t : workers) t.join();
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        // Frame counts start at 10, so file 0 lasts 11520 / 44100, about 0.261 s.
        double expected = (10.0 + i) * 1152 / 44100;
        EXPECT_DOUBLE_EQ(AudioEngine::getCachedDuration(files[i]), expected);
        EXPECT_DOUBLE_EQ(AudioEngine::getDuration(ids[i]), expected);
    }
}

// Reads go through the installed file delegate, so enciphered sounds work.
class XorFileUtils : public eng::FileUtilsLinux {
public:
    // XOR with the same byte undoes itself, so an asset stored with 0xA5 applied comes out plain.
    // The counter tells the test how often the engine asked for a file.
    eng::Data getDataFromFile(const std::string& filename) override {
        eng::Data d = readWholeFile(filename);
        ++reads;
        for (ssize_t i = 0; i < d.getSize(); ++i) d.getBytes()[i] ^= 0xA5;
        return d;
    }
    int reads = 0;
};

TEST_F(AudioEngineTest, ReadsGoThroughTheFileDelegate) {
    std::string plain = wavFile({8000, 1, 16, 12000});
    std::string ciphered = plain;
    for (char& c : ciphered) c = char(c ^ 0xA5);
    ASSERT_TRUE(sandbox.writeAsset("secret.wav", ciphered));
    XorFileUtils xorUtils;
    xorUtils.init();
    eng::FileUtils::setDelegate(&xorUtils);
    int id = AudioEngine::play("secret.wav");
    // The delegate is a local object and must not stay installed after the test. The length is
    // asked for later, so it has to come from what play already read.
    eng::FileUtils::setDelegate(nullptr);
    // One play costs one read; reading again for the length or the format would make it more.
    EXPECT_EQ(xorUtils.reads, 1);
    EXPECT_DOUBLE_EQ(AudioEngine::getDuration(id), 1.5);
}

// A backend that records calls and can hold voices back or refuse them.
class RecordingBackend : public eng::AudioBackend {
public:
    // Returning false turns the voice down, which play reports as -1. Otherwise the volume is
    // recorded, and the entry stays until stop, so a key in volumes means a voice started and not
    // yet stopped.
    bool start(int id, const std::string&, double, bool, float applied) override {
        if (refuse) return false;
        volumes[id] = applied;
        return true;
    }
    void stop(int id) override { volumes.erase(id); }
    void pause(int) override {}
    void resume(int) override {}
    void setVolume(int id, float applied) override { volumes[id] = applied; }
    bool isReady(int) override { return ready; }
    double position(int) override { return 0; }
    // One flag answers for every id, which is enough as the test keeps a single sound alive.
    bool hasEnded(int) override { return ended; }

    // By default voices are accepted, ready at once and never ended; the test flips one flag at a
    // time.
    bool refuse = false, ready = true, ended = false;
    std::map<int, float> volumes;
};

TEST_F(AudioEngineTest, BackendSeesAppliedVolumesAndReportsReadiness) {
    auto owned = std::make_unique<RecordingBackend>();
    // The raw pointer is taken before ownership moves to the engine, and is valid only as long as
    // this backend stays installed.
    RecordingBackend* backend = owned.get();
    AudioEngine::setBackend(std::move(owned));

    backend->ready = false;
    int id = AudioEngine::play("one.wav", false, 0.5f);
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::INITIALISING);
    backend->ready = true;
    // No update runs in between, so readiness is seen at the next getState and not held until a
    // frame starts.
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::PLAYING);

    AudioEngine::setMasterVolume(0.5f);
    // 0.5 x 0.5 = 0.25: the backend receives the finished product and needs to know nothing of the
    // master factor or of exemptions.
    EXPECT_FLOAT_EQ(backend->volumes[id], 0.25f);
    AudioEngine::setVolume(id, 1.0f, true);
    EXPECT_FLOAT_EQ(backend->volumes[id], 1.0f);

    backend->ended = true;
    // The clock has not moved, so the end comes from the backend's answer and not from the file's
    // length.
    AudioEngine::update();
    EXPECT_EQ(AudioEngine::getState(id), -1);
    // Only stop erases an entry, so the engine must have stopped the voice as it dropped the id.
    EXPECT_EQ(backend->volumes.count(id), 0u);

    backend->refuse = true;
    eng::LogCapture::clear();
    // The file itself is fine and its length known; the refusal alone makes play fail, with a
    // single log line as for a broken file.
    EXPECT_EQ(AudioEngine::play("one.wav"), -1);
    EXPECT_EQ(eng::LogCapture::lines().size(), 1u);
}

}  // namespace

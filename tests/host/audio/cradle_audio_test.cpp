// The cradle program's sound output: --audio auto, sdl and null in a window and headless, a device that
// does not open, and a script run that is the same with and without sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/host/window/XServer.h"
#include "tests/support/base/Program.h"
#include "tests/support/base/TempDir.h"

namespace {

// Runs the built program as a child process and judges it from outside, by its exit code, standard
// output and log. One test walks a table of audio options and drivers; the other plays the same
// script twice, silent and through SDL, and compares the results. Both use runCradle, which sends
// standard error to a file in the test's temporary folder so that the two streams stay apart.
struct RunResult {
    int code = -1;
    std::string out;  // standard output
    std::string err;  // standard error: the log
};

// The strings are joined into a shell command unquoted, so env and args may each hold several
// words, but a path with spaces would be split.
RunResult runCradle(const std::string& env, const std::string& args, const testsupport::TempDir& dir) {
    std::string errFile = dir.file("stderr.txt");
    testsupport::ProgramRun p =
        testsupport::runProgram("env " + env + " " + std::string(CRADLE_EXE) + " " + args + " 2>" + errFile);
    return RunResult{p.code, p.out, dir.read("stderr.txt")};
}

// The log lines ("D/tag: text") of a run's standard error, without what the sanitizers add.
std::string logLines(const std::string& err) {
    std::string out;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        // A last line without a newline still counts; at then passes the end and the loop stops.
        if (end == std::string::npos) end = err.size();
        std::string line = err.substr(at, end - at);
        // Keeps a line such as "D/audio: x" and drops one such as "==12==ERROR", whose second
        // character is not a slash.
        if (line.size() > 2 && line[1] == '/' && line[0] >= 'A' && line[0] <= 'Z') out += line + "\n";
        at = end + 1;
    }
    return out;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CradleAudio, TheOutputFollowsTheOption) {
    struct Case {
        const char* name;
        const char* driver;
        const char* args;
        bool window;
        int code;
        bool sdl;         // the run played through SDL
        size_t noDevice;  // lines saying no device opened
    } cases[] = {
        {"auto in a window", "dummy", "--frames 20", true, 0, true, 0},
        {"auto headless", "dummy", "--headless --frames 20", false, 0, false, 0},
        {"sdl headless", "dummy", "--headless --frames 20 --audio sdl", false, 0, true, 0},
        {"null in a window", "dummy", "--frames 20 --audio null", true, 0, false, 0},
        {"sdl with no usable device", "no-such-driver", "--headless --frames 20 --audio sdl", false, 0, false,
         1},
        {"a bad value", "dummy", "--headless --frames 20 --audio loud", false, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the window cases need a display; the others still run without one.
        if (c.window && !xtest::displayUnavailableReason().empty()) {
            std::printf("skipped (%s): %s\n", c.name, xtest::displayUnavailableReason().c_str());
            continue;
        }
        testsupport::TempDir dir;
        // Empties DISPLAY for headless cases, so they can't lean on a display that happens to be
        // there.
        std::string display = c.window ? "" : " DISPLAY=";
        RunResult r = runCradle(std::string("SDL_AUDIODRIVER=") + c.driver + display,
                                std::string(c.args) + " --size 320x180 --data " + dir.file("data"), dir);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_EQ(r.out.find("audio: sdl") != std::string::npos, c.sdl) << r.out;
        // A missing device is logged exactly once and the run still exits with 0; the other cases
        // must not log it.
        EXPECT_EQ(countOf(r.err, "no audio device"), c.noDevice) << r.err;
        if (c.code == 2) EXPECT_NE(r.err.find("bad --audio 'loud'"), std::string::npos) << r.err;
    }
}

TEST(CradleAudio, AScriptRunIsTheSameWithAndWithoutSound) {
    const char* source = std::getenv("CRADLE_SOURCE_DIR");
    const char* build = std::getenv("CRADLE_BUILD_DIR");
    if (!source || !build) GTEST_SKIP() << "CRADLE_SOURCE_DIR or CRADLE_BUILD_DIR not set";
    testsupport::TempDir dir;
    // The generated pack, so the game finds and plays its sounds.
    std::string script = std::string(source) + "/scripts/example.play";
    // The fixed seed and size keep the two runs comparable; only the audio option differs.
    std::string args = "--headless --quiet --size 320x180 --seed 3 --assets " + std::string(build) +
                       "/assets --data " + dir.file("data") + " --shots " + dir.file("shots") + " --script " +
                       script;
    RunResult silent = runCradle("SDL_AUDIODRIVER=dummy", args + " --audio null", dir);
    ASSERT_EQ(silent.code, 0) << silent.out << silent.err;
    // Read now, because the second run writes its shot to the same path.
    std::string shot = dir.read("shots/example.png");
    // Clears saved data so the second run starts as the first did, and the old shot so it can't
    // pass for a new one.
    ASSERT_EQ(std::system(("rm -rf " + dir.file("data") + " " + dir.file("shots")).c_str()), 0);
    RunResult aloud = runCradle("SDL_AUDIODRIVER=dummy", args + " --audio sdl", dir);
    ASSERT_EQ(aloud.code, 0) << aloud.out << aloud.err;
    EXPECT_EQ(silent.out, aloud.out);
    EXPECT_EQ(logLines(silent.err), logLines(aloud.err));
    // Checking the silent log is enough, as the line above holds the two logs equal.
    EXPECT_EQ(logLines(silent.err).find("Not found sound file"), std::string::npos) << silent.err;
    EXPECT_FALSE(shot.empty());
    // Compares inside EXPECT_TRUE so that a failure doesn't print the PNG bytes.
    EXPECT_TRUE(dir.read("shots/example.png") == shot) << "the shots differ";
}

}  // namespace

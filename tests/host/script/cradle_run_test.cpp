// The cradle program with --script: exit codes and lines for passing, failing and unreadable scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/base/Program.h"
#include "tests/support/base/TempDir.h"

namespace {

// Runs the cradle program as a separate process and judges it from outside, by its exit code and
// printed text. Each test builds a command line from paths in the fixture's temporary folder,
// passes it to runCradle and searches the merged output for the expected message. The codes
// checked are 0 for a script that passes, 1 for one with failed lines and 2 for a run that cannot
// start. In the exit 2 cases the shots folder must also be absent.
struct RunResult {
    int code;
    std::string out;  // standard output and error together
};

// The arguments are joined into one command line without quoting, so a path passed here must hold
// no spaces or shell characters.
RunResult runCradle(const std::string& args) {
    testsupport::ProgramRun p = testsupport::runProgram(std::string(CRADLE_EXE) + " " + args + " 2>&1");
    return RunResult{p.code, p.out};
}

std::string sourceDir() {
    // getenv gives null for an unset variable, and a std::string must not be built from null; the
    // empty result lets the caller skip its test.
    const char* s = std::getenv("CRADLE_SOURCE_DIR");
    return s ? s : "";
}

class CradleRunTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string common() const {
        return "--headless --quiet --size 320x180 --seed 1 --data " + dir.file("data") + " --shots " +
               dir.file("shots");
    }
};

TEST_F(CradleRunTest, ExampleScriptPassesAndWritesItsShot) {
    if (sourceDir().empty()) GTEST_SKIP() << "CRADLE_SOURCE_DIR not set";
    RunResult r = runCradle(common() + " --script " + sourceDir() + "/scripts/example.play");
    EXPECT_EQ(r.code, 0) << r.out;
    // The count belongs to scripts/example.play, so a change in its number of commands has to be
    // matched here.
    EXPECT_NE(r.out.find("example.play: 7 lines, 0 failed"), std::string::npos) << r.out;
    // Without an EGL display the shot is skipped with a note instead.
    if (r.out.find("no GL context") == std::string::npos) {
        EXPECT_TRUE(dir.exists("shots/example.png"));
    }
}

TEST_F(CradleRunTest, FailingLinesMakeTheExitCodeOne) {
    ASSERT_TRUE(dir.write("fail.play", "wait 0.1\nexpect node nothing visible\nexpect scene 2\nwait 0.1\n"));
    RunResult r = runCradle(common() + " --script " + dir.file("fail.play"));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(":2: FAILED 'expect node nothing visible': node 'nothing' not found"),
              std::string::npos)
        << r.out;
    // The splash is up: no scene has been shown yet.
    EXPECT_NE(r.out.find(":3: FAILED 'expect scene 2': the scene is -1, expected 2"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("4 lines, 2 failed"), std::string::npos) << r.out;
}

TEST_F(CradleRunTest, BadOrMissingScriptsStopBeforeTheGameStarts) {
    ASSERT_TRUE(dir.write("bad.play", "wait 1\ntap\n"));
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {dir.file("bad.play"), dir.file("bad.play") + ":2: expected 'tap NODE or tap X,Y'"},
        {dir.file("none.play"), dir.file("none.play") + ": cannot read"},
        {dir.path(), "is a folder, not a script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RunResult r = runCradle(common() + " --script " + c.file);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(dir.exists("shots"));
    }
}

// Folders and Java keys that cannot work end the run at start (exit 2, a clear message), before any frame.
TEST_F(CradleRunTest, UnusableFoldersAndUnknownJavaKeysStopTheRun) {
    ASSERT_TRUE(dir.write("a-file", "x"));
    struct Case {
        const char* name;
        std::string args;
        std::string message;
    } cases[] = {
        {"data is a file", "--data " + dir.file("a-file"), "--data '" + dir.file("a-file") + "': not a folder"},
        {"data under a file", "--data " + dir.file("a-file/sub"), "cannot be created"},
        {"missing assets", "--assets " + dir.file("no-assets"), "--assets '" + dir.file("no-assets") + "': no such folder"},
        {"unknown java key", "--java stroe=YunOS", "unknown --java key 'stroe'; known keys: adsReallyVisible"},
        {"seed beyond 32 bits", "--seed 4294967296", "bad --seed '4294967296'"},
        {"frames beyond long", "--frames 99999999999999999999", "bad --frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // common() is not used because --data and --seed are themselves under test. The row's
        // arguments come last; 4294967296 is 2^32, one more than 32 bits can hold.
        RunResult r = runCradle("--headless --quiet --size 320x180 --frames 2 --shots " + dir.file("shots") + " " +
                                c.args);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(dir.exists("shots"));
    }
}

}  // namespace

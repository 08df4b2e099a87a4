// QDUtils general helpers: clock and throttle, text, file names, folders, geometry, nodes, coordinates.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Particles.h"
#include "engine/render/Image.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Clock.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/platform/QDUtils.h"
#include "framework/platform/QDUtilsTimer.h"
#include "tests/framework/platform/QDTestSupport.h"
#include "tests/support/gl/GLTestSupport.h"

using qdtest::QDUtilsTest;
using testsupport::pump;
using testsupport::pumpFrames;

namespace {

// ---------------------------------------------------------------- time, random, throttle

TEST_F(QDUtilsTest, CanClickWindowIsInclusiveAndDoesNotStretch) {
    // The first call with an unused key is accepted and opens the 3000 ms window of that key.
    EXPECT_TRUE(QDUtils::canClick("k", 3000));
    eng::Clock::advance(1.0);
    EXPECT_FALSE(QDUtils::canClick("k", 3000));  // refused attempts do not move the window
    // The clock now stands 1.0 + 2.0 = 3.0 s past the accepted click. Had the refusal at 1 s
    // restarted the window, the call one millisecond after this point would still be refused,
    // since only 2001 ms would have passed.
    eng::Clock::advance(2.0);
    EXPECT_FALSE(QDUtils::canClick("k", 3000));  // exactly 3000 ms
    // Windows are kept per key, so an unused key is accepted while "k" is still blocked.
    EXPECT_TRUE(QDUtils::canClick("other", 3000));
    // One more millisecond makes 3001 ms, the first whole value beyond the inclusive limit.
    eng::Clock::advance(0.001);
    EXPECT_TRUE(QDUtils::canClick("k", 3000));
    EXPECT_FALSE(QDUtils::canClick("k", 3000));  // the window restarted
}

TEST_F(QDUtilsTest, MillisecondFollowsTheEngineClock) {
    // Only the difference of two readings is checked, so the test does not depend on where the
    // wall clock starts: 1.5 s must add exactly 1500.
    int64_t a = QDUtils::millisecond();
    eng::Clock::advance(1.5);
    EXPECT_EQ(QDUtils::millisecond() - a, 1500);
}

// millisecond() is the wall clock (it sees a sleep and a clock set back); the throttle keeps to the
// monotonic clock, so neither jump opens nor blocks its window.
TEST_F(QDUtilsTest, MillisecondIsTheWallClockAndTheThrottleIsNot) {
    const int64_t shifts[] = {3600 * 1000, -3600 * 1000};
    for (int64_t shift : shifts) {
        SCOPED_TRACE(shift);
        // Each round needs its own key. The throttle's clock stands still in this test, so a
        // window opened in the first round would still be open in the second and its first click
        // would be refused.
        const std::string key = "wall" + std::to_string(shift);
        int64_t a = QDUtils::millisecond();
        ASSERT_TRUE(QDUtils::canClick(key.c_str(), 3000));
        eng::Clock::shiftWall(shift);
        int64_t b = QDUtils::millisecond();
        bool clickable = QDUtils::canClick(key.c_str(), 3000);
        // The shift is taken back before the results are checked, so the next round starts from
        // the unshifted wall clock.
        eng::Clock::shiftWall(-shift);
        EXPECT_EQ(b - a, shift);
        EXPECT_FALSE(clickable);
    }
}

TEST_F(QDUtilsTest, RandomIntOfZeroDrawsNothing) {
    // The first number after seeding with 77 is kept as the reference. After seeding with 77
    // again, randomInt(0) must leave the generator untouched, so that the next lrand48() is that
    // same first number and not the second.
    srand48(77);
    long expected = lrand48();
    srand48(77);
    EXPECT_EQ(QDUtils::randomInt(0), 0);
    EXPECT_EQ(lrand48(), expected);
    // The upper bound is exclusive: randomInt(5) gives 0 to 4. Fifty draws are a sample, enough to
    // show up an off-by-one at either end in practice.
    for (int i = 0; i < 50; ++i) {
        int r = QDUtils::randomInt(5);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 5);
    }
}

// In virtual time the reseed and the shuffles' seed follow the run's seed, not the time it has reached; in
// real time they read the clock.
TEST_F(QDUtilsTest, ReseedAndShuffleSeedFollowTheSeedInVirtualTime) {
    // Collects six numbers in a fixed order: indexes 0 to 2 are draws after the first reseed, 3 is
    // the clock seed, 4 the device seed, and 5 the first draw after a second reseed. The
    // comparison of first[0] with first[5] below relies on this order.
    auto draws = [] {
        std::vector<long> out;
        QDUtils::randomize();
        for (int i = 0; i < 3; ++i) out.push_back(lrand48());
        out.push_back(long(QDUtils::clockSeed()));
        out.push_back(long(QDUtils::randomDeviceSeed()));
        QDUtils::randomize();
        out.push_back(lrand48());
        return out;
    };
    // Seeding with 5 here and again before the second call puts both runs at the same start, so
    // that all six numbers can be compared at once.
    eng::seedEverySource(5);
    std::vector<long> first = draws();
    eng::Clock::advance(3.0);  // another second: the clock's reseed would differ
    eng::seedEverySource(5);
    EXPECT_EQ(draws(), first);
    EXPECT_NE(first[0], first[5]);  // each reseed draws anew

    // In real time the seed cannot be predicted, so it is bracketed instead: not earlier than a
    // millisecond reading taken just before, and at most one second later. Virtual time is
    // switched on again before the checks, so the rest of the run does not stay on the real clock.
    eng::Clock::setVirtual(false);
    int64_t before = QDUtils::millisecond();
    int64_t seed = QDUtils::clockSeed();
    eng::Clock::setVirtual(true);
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, before + 1000);
}

TEST_F(QDUtilsTest, DateHelpersReadTheEngineClock) {
    const char* tz = std::getenv("TZ");
    // The text is copied before setenv() is called, because the pointer from getenv() may become
    // invalid once the environment changes. After that, tz serves only to tell whether the
    // variable was set.
    const std::string savedTz = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    // tzset() makes the C library take up the new TZ, so the expected local times are UTC whatever
    // zone the machine is in.
    tzset();
    eng::Clock::setVirtualEpochMillis(1780304400000LL);  // 2026-06-01 09:00:00 UTC
    // 3661.5 s are 1 h, 1 min and 1.5 s, which takes 09:00:00 to 10:01:01; the half second is
    // dropped.
    eng::Clock::advance(3661.5);
    EXPECT_EQ(QDUtils::getSystemYMDHMS(), "20260601100101");
    EXPECT_EQ(QDUtils::getSystemYMD(), "20260601");
    // -1500 ms is -1.5 s, which must round down to -2 s and so give 23:59:58. Plain integer
    // division would cut towards zero, to -1 s, and give 23:59:59.
    eng::Clock::setVirtualEpochMillis(-1500);  // before the epoch: the second it falls in
    EXPECT_EQ(QDUtils::getSystemYMDHMS(), "19691231235958");
    // A variable that was not set is removed again, not set to an empty text, because the C
    // library treats an empty TZ differently from an unset one.
    if (tz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// ---------------------------------------------------------------- text

TEST(QDUtilsText, StartEndAndEquals) {
    EXPECT_TRUE(QDUtils::endWith("menu.png", ".png"));
    EXPECT_FALSE(QDUtils::endWith("abc", "xabc"));  // a missing suffix one longer than the text
    // Only the very end counts, so ".png" in the middle of a name is no match.
    EXPECT_FALSE(QDUtils::endWith("a.png.x", ".png"));
    EXPECT_TRUE(QDUtils::endWith("abc", ""));
    // A null text answers false and is not read; the cast gives the null the C string type that
    // the call needs.
    EXPECT_FALSE(QDUtils::endWith(static_cast<const char*>(nullptr), "a"));
    EXPECT_TRUE(QDUtils::startWith("P004:4017", "P004"));
    EXPECT_FALSE(QDUtils::startWith("xP004", "P004"));
    EXPECT_FALSE(QDUtils::startWith("P0", "P004"));
    EXPECT_TRUE(QDUtils::equals("a", "a"));
    // A null on either side counts as unequal, also when the other side is a std::string.
    EXPECT_FALSE(QDUtils::equals("a", static_cast<const char*>(nullptr)));
    EXPECT_FALSE(QDUtils::equals(static_cast<const char*>(nullptr), "a"));
    EXPECT_FALSE(QDUtils::equals(std::string("a"), nullptr));
}

// One row of the table: the text, the set of delimiter characters, and the pieces that split()
// must append for it.
struct SplitCase {
    std::string text, delimiters;
    std::vector<std::string> pieces;
};

TEST(QDUtilsText, SplitTable) {
    // The rows fix the rules for empty pieces. A run of delimiters counts as one and a closing one
    // adds nothing, so "a,,b," gives a and b; a leading one does leave an empty first piece, and
    // an empty text gives one empty piece. Each character of the delimiter text splits by itself,
    // and with no delimiters the text stays whole.
    const SplitCase cases[] = {
        {"a,,b,", ",", {"a", "b"}},   {",a", ",", {"", "a"}},         {"", ",", {""}},
        {"a b|c", " |", {"a", "b", "c"}}, {"abc", ",", {"abc"}},      {"a,b", "", {"a,b"}},
    };
    for (const auto& c : cases) {
        // The list starts with an entry so that the test shows split() appending to it and not
        // clearing it.
        std::vector<std::string> out = {"kept"};
        QDUtils::split(c.text, c.delimiters, out);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << "'" << c.text << "'";
    }
}

TEST(QDUtilsText, ReplaceAndReplaceAll) {
    std::string s = "a-b-c";
    // replace() on a std::string changes it in place, takes the first occurrence only, and returns
    // whether there was one.
    EXPECT_TRUE(QDUtils::replace(s, "-", "+"));
    EXPECT_EQ(s, "a+b-c");
    EXPECT_FALSE(QDUtils::replace(s, "x", "y"));
    EXPECT_EQ(QDUtils::replaceAll("a-b-c", "-", ""), "abc");
    // A replacement holding the pattern ends (it would loop for ever if rescanned).
    EXPECT_EQ(QDUtils::replaceAll("aa", "a", "aa"), "aaaa");
    // An empty pattern matches at every position, so it has to be treated as nothing to replace;
    // the text comes back as it was.
    EXPECT_EQ(QDUtils::replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(QDUtils::replace(static_cast<const char*>(nullptr), "a", "b"), "");
}

TEST(QDUtilsText, NumbersPositionsColours) {
    // The last argument is the minimum number of digits, filled with zeros. A minus sign takes up
    // one of those places, so -7 at width 3 becomes -07 and not -007.
    EXPECT_EQ(QDUtils::stringAddInt("_utilsTimer", 7, 1), "_utilsTimer7");
    EXPECT_EQ(QDUtils::stringAddInt("p", 7, 3), "p007");
    EXPECT_EQ(QDUtils::stringAddInt("p", -7, 3), "p-07");

    // An empty text gives no numbers at all, not a single 0, and a closing comma adds none either.
    struct { const char* text; std::vector<int> ints; } lists[] = {
        {"1,2,3", {1, 2, 3}}, {"", {}}, {"42", {42}}, {"1,2,", {1, 2}}, {"-1,20", {-1, 20}}};
    for (const auto& l : lists) {
        std::vector<int> out;
        QDUtils::parseIntString(l.text, out);
        EXPECT_EQ(out, l.ints) << l.text;
    }

    // x is read between the first character and the comma, y between the comma and the last
    // character, and an empty part counts as 0. The outer characters are not checked to be braces,
    // so "12,3" loses its 1 and its 3 and gives (2, 0). A text without a comma, or a comma alone,
    // leaves both values untouched.
    struct { const char* text; float x, y; } positions[] = {
        {"{12.5,-3}", 12.5f, -3}, {"12,3", 2, 0}, {"{1}", 9, 9}, {"", 9, 9}, {",", 9, 9},
        {"1,", 0, 0}, {",1", 0, 0}, {"{,}", 0, 0}, {"{5,", 5, 0}};
    for (const auto& p : positions) {
        // The 9s are markers, set afresh for each row: a result of 9 means that nothing was
        // written, which a start value of 0 could not tell apart from a part read as 0.
        float x = 9, y = 9;
        QDUtils::parsePositionCString(p.text, x, y);
        EXPECT_FLOAT_EQ(x, p.x) << "'" << p.text << "'";
        EXPECT_FLOAT_EQ(y, p.y) << "'" << p.text << "'";
    }
    float x = 9, y = 9;
    QDUtils::parsePositionCString(nullptr, x, y);
    EXPECT_EQ(x, 9);

    // Each number is cut to an 8-bit channel without clamping: 300 becomes 300 - 256 = 44 and -1
    // becomes 255.
    eng::Color3B c = QDUtils::parseColorString("10|300|-1");
    EXPECT_EQ(int(c.r), 10);
    EXPECT_EQ(int(c.g), 300 % 256);
    EXPECT_EQ(int(c.b), 255);
    // With two parts in place of three the whole colour is black, not (10, 20, 0). The channels
    // are unsigned, so a sum of 0 proves that each of them is 0.
    c = QDUtils::parseColorString("10|20");
    EXPECT_EQ(int(c.r) + int(c.g) + int(c.b), 0);
}

// ---------------------------------------------------------------- file names

TEST(QDUtilsFileNames, NamesNumbersAndSuffixes) {
    // The number is filled to two digits and ".png" is the extension unless another is passed.
    EXPECT_EQ(QDUtils::createFileName("a/f", 3, 2), "a/f03.png");
    EXPECT_EQ(QDUtils::createFileName("a/f", 3, 2, ".jpg"), "a/f03.jpg");
    EXPECT_EQ(QDUtils::createFileNameSuffix("s", 1, 12, 2), "s01-12.png");
    // The path keeps its closing slash and is empty when there is no folder, so getFilePath() and
    // getFileName() put together give back the input: "a/b/" + "c.png".
    EXPECT_EQ(QDUtils::getFilePath("a/b/c.png"), "a/b/");
    EXPECT_EQ(QDUtils::getFilePath("c.png"), "");
    EXPECT_EQ(QDUtils::getFileName("a/b/c.png"), "c.png");
    EXPECT_EQ(QDUtils::getFileName("c.png"), "c.png");
    // The number is read between the last slash and the dot after it, and both have to be there.
    // "12.png" has no slash, and the dot in "a.b/12" comes before the slash, so both give -1.
    EXPECT_EQ(QDUtils::getFileNameNo("a/12.png"), 12);
    EXPECT_EQ(QDUtils::getFileNameNo("12.png"), -1);
    EXPECT_EQ(QDUtils::getFileNameNo("a.b/12"), -1);

    // The suffix goes in front of the extension. One that is already there after the separator is
    // replaced, so menu_closed turns into menu_opened and not menu_closed_opened; a name without
    // an extension is left alone.
    struct { const char* in; const char* sep; const char* add; const char* out; } adds[] = {
        {"menu.png", "_", "opened", "menu_opened.png"},
        {"a/b.png", "_", "opened", "a/b_opened.png"},
        {"menu_closed.png", "_", "opened", "menu_opened.png"},
        {"noext", "_", "x", "noext"}};
    for (const auto& a : adds) {
        std::string f = a.in;
        QDUtils::addFileSuffix(f, a.sep, a.add);
        EXPECT_EQ(f, a.out);
    }
    std::string f = "menu_opened.png";
    // Everything from the separator up to the extension is cut out.
    QDUtils::removeFileSuffix(f, "_");
    EXPECT_EQ(f, "menu.png");
    f = "a_b/c.png";  // the occurrence lies in a folder: nothing happens
    QDUtils::removeFileSuffix(f, "_");
    EXPECT_EQ(f, "a_b/c.png");
    f = "m.png";
    // The overload for a number writes it in plain decimal, without filling zeros.
    QDUtils::addFileSuffix(f, "_", 4);
    EXPECT_EQ(f, "m_4.png");
}

TEST(QDUtilsFileNames, FileListIsBoundedToItsBuffers) {
    std::string longPrefix(300, 'x');
    // The prefix alone is 300 characters long, so the entry has to be cut: 99 characters and the
    // closing NUL make 100 bytes.
    char** list = QDUtils::createFileList(longPrefix.c_str(), 2, 9, 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::strlen(list[0]), 99u);
    // The caller owns the list and has to pass the same count that it was created with, since a
    // bare char** does not carry its length.
    QDUtils::deleteFileList(list, 2);

    // The arguments are prefix, count, first number and digits: three names from 9 on give f09,
    // f10 and f11, so the padding also holds across the step to two digits.
    list = QDUtils::createFileList("f", 3, 9, 2);
    EXPECT_STREQ(list[0], "f09.png");
    EXPECT_STREQ(list[2], "f11.png");
    QDUtils::deleteFileList(list, 3);
    // A count of 0 gives null and not an empty list, so callers must check before they use the
    // result.
    EXPECT_EQ(QDUtils::createFileList("f", 0, 0, 1), nullptr);
}

// ---------------------------------------------------------------- files and folders

TEST_F(QDUtilsTest, WritableFolderLevelsAreMadeAndEscapesRefused) {
    std::string root = eng::FileUtils::getInstance()->getWritablePath();
    EXPECT_EQ(QDUtils::getWritableFolderPath(""), root);
    // Both levels are created on the way, and a closing slash is added so that a file name can be
    // appended directly.
    EXPECT_EQ(QDUtils::getWritableFolderPath("a/b"), root + "a/b/");
    struct stat st;
    EXPECT_EQ(::stat((root + "a/b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A name that already ends in a slash does not get a second one. In this setup the caches
    // folder lies under the same root as the writable one.
    EXPECT_EQ(QDUtils::getCachesFolderPath("c/"), root + "c/");

    for (const char* bad : {"../up", "a/../../b", "/etc/x", "a\\b"}) {
        // The log is emptied for each name, so that the message for an earlier one cannot pass for
        // this one. A refused name falls back to the root itself, which means callers still get a
        // usable folder.
        eng::LogCapture::clear();
        EXPECT_EQ(QDUtils::getWritableFolderPath(bad), root) << bad;
        EXPECT_TRUE(eng::LogCapture::contains("refused folder name", "QDUtils")) << bad;
    }
    // "../up" would have been made beside the writable folder, one level above it, so that is the
    // place to look.
    EXPECT_FALSE(sandbox.dir().exists("up"));
}

TEST_F(QDUtilsTest, CopyFileReportsWhetherItWorked) {
    std::string from = sandbox.data() + "from.bin";
    std::string bytes(200000, '\0');
    // As 31 is odd, the pattern runs through all 256 byte values, zeros and line ends included, so
    // a copy that stopped at a NUL or translated line ends would differ.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31);
    ASSERT_TRUE(sandbox.dir().write("data/from.bin", bytes));
    EXPECT_TRUE(QDUtils::copyFile(from.c_str(), (sandbox.data() + "to.bin").c_str()));
    EXPECT_EQ(sandbox.dir().read("data/to.bin"), bytes);

    // An unreadable source, a destination folder that does not exist and a null destination each
    // have to return false.
    EXPECT_FALSE(QDUtils::copyFile((sandbox.data() + "missing").c_str(), (sandbox.data() + "x").c_str()));
    EXPECT_FALSE(QDUtils::copyFile(from.c_str(), (sandbox.data() + "no/such/folder/x").c_str()));
    EXPECT_FALSE(QDUtils::copyFile(from.c_str(), nullptr));
    EXPECT_TRUE(eng::LogCapture::contains("copyFile", "QDUtils"));

    // Onto itself (by any name): refused, the file untouched.
    const std::string sameNames[] = {from, sandbox.data() + "./from.bin", sandbox.data() + "../data/from.bin"};
    for (const std::string& same : sameNames) {
        // Clearing first makes the count of one hold for this name alone.
        eng::LogCapture::clear();
        EXPECT_FALSE(QDUtils::copyFile(from.c_str(), same.c_str())) << same;
        EXPECT_EQ(eng::LogCapture::count("same file", "QDUtils"), 1u) << same;
        EXPECT_EQ(sandbox.dir().read("data/from.bin"), bytes) << same;
    }
    // A copy that fails part-way leaves the old destination whole and no temporary beside it.
    ASSERT_TRUE(sandbox.dir().write("data/old.bin", "old contents"));
    {
        rlimit old{}, lim{};
        // Going over the file size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored, the write fails with an error instead, and that is the failure the
        // copy has to handle.
        sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
        // put back without special rights.
        lim = old;
        // 4096 bytes are far fewer than the 200000 to be copied, so the copy begins and then
        // breaks off. The limit holds for the whole process and is therefore lifted straight after
        // the call.
        lim.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        EXPECT_FALSE(QDUtils::copyFile(from.c_str(), (sandbox.data() + "old.bin").c_str()));
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(sandbox.dir().read("data/old.bin"), "old contents");
    for (const std::string& name : sandbox.dir().list("data")) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;

    // deleteFile() returns 0 on success, so the second call, with the file gone, must return
    // something else.
    EXPECT_EQ(QDUtils::deleteFile((sandbox.data() + "to.bin").c_str()), 0);
    EXPECT_NE(QDUtils::deleteFile((sandbox.data() + "to.bin").c_str()), 0);
}

TEST_F(QDUtilsTest, FolderFilesOfTheWritableFolderAreReadHere) {
    std::string folder = QDUtils::getWritableFolderPath("shots");
    // Two files that match, in unsorted order, stand beside three entries to be left out: a hidden
    // file, another extension and, made below, a folder whose name ends in ".png".
    for (const char* name : {"b.png", "a.png", ".hidden.png", "c.jpg"}) sandbox.dir().write(std::string("data/shots/") + name, "x");
    ::mkdir((folder + "dir.png").c_str(), 0755);
    // The same folder is passed with and without its closing slash; either way the results must
    // have exactly one slash before the name.
    std::string noSlash = folder.substr(0, folder.size() - 1);

    std::vector<std::string> out;
    // The last argument sets the order: 1 sorts by name, 2 reverses the list.
    QDUtils::getFolderFiles(noSlash, out, ".png", 1);
    EXPECT_EQ(out, (std::vector<std::string>{noSlash + "/a.png", noSlash + "/b.png"}));
    // Sorting and reversing apply to the whole list, the entries it held before included.
    out = {noSlash + "/z.png"};
    QDUtils::getFolderFiles(noSlash, out, ".png", 1);
    EXPECT_EQ(out, (std::vector<std::string>{noSlash + "/a.png", noSlash + "/b.png", noSlash + "/z.png"}));
    // The list holds a, b and z, and two more names are appended before the whole of it is turned
    // round. That puts z at index 2 of 5 and the old first entry, a, at the end. A descending sort
    // would have put z at index 0.
    QDUtils::getFolderFiles(noSlash + "/", out, ".png", 2);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out.back(), noSlash + "/a.png");
    EXPECT_EQ(out[2], noSlash + "/z.png");
    EXPECT_TRUE(requests().empty());  // never asked the Java side

    // A folder that does not exist adds nothing and leaves the entries already held in place.
    out = {"kept"};
    QDUtils::getFolderFiles(folder + "missing", out, ".png", 1);
    EXPECT_EQ(out, std::vector<std::string>{"kept"});
}

TEST_F(QDUtilsTest, FolderFilesElsewhereComeFromJavaWithUnsafeNamesDropped) {
    // The setting stands in for the answer of action 28, in which each name is closed by a bar.
    // Names with a slash or a backslash and the empty name must not come through, since each name
    // is joined to the folder; that leaves a.png and e.png.
    cradle::jvm::setSetting("28", "a.png|../up.png|sub/b.png|c\\d.png||e.png|tail");
    std::vector<std::string> out;
    QDUtils::getFolderFiles("game/pics", out, ".png", 0);
    auto r = lastRequest();
    EXPECT_EQ(r.action, 28);
    EXPECT_EQ(r.call, "retstring");
    // Folder and extension travel as one text with a bar between them.
    EXPECT_EQ(r.text, "game/pics|.png");
    // "tail" has no closing bar, so it is not a name.
    EXPECT_EQ(out, (std::vector<std::string>{"game/pics/a.png", "game/pics/e.png"}));

    clearRequests();
    out.clear();
    // A bar in the folder name would shift the fields of that text, so such a folder is refused
    // before any request is made.
    QDUtils::getFolderFiles("game|x", out, ".png", 0);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(requests().empty());
}

TEST_F(QDUtilsTest, FolderFilesOfAnAssetFolderThroughTheJavaListing) {
    sandbox.writeAsset("pics/1.png", "x");
    sandbox.writeAsset("pics/2.png", "x");
    sandbox.writeAsset("pics/3.txt", "x");
    // This points the Java side's asset listing at the sandbox, so the names come from the files
    // written above and not from a fixed answer.
    cradle::jvm::setSetting("assets", sandbox.assets());
    std::vector<std::string> out;
    // Order 2 reverses the listing, so 2.png comes before 1.png, and the .txt file is filtered
    // out.
    QDUtils::getFolderFiles("pics", out, ".png", 2);
    EXPECT_EQ(out, (std::vector<std::string>{"pics/2.png", "pics/1.png"}));
}

// ---------------------------------------------------------------- geometry

TEST(QDUtilsGeometry, AnglesTable) {
    const float pi = float(M_PI);
    // The angle is that of the first point seen from the second, normalised to run from 0 up to 2
    // pi: straight down is 3 pi / 2 and not -pi / 2. Two equal points have no direction, and the
    // fixed answer for them is pi.
    struct { eng::Vec2 a; float expected; } normal[] = {
        {{0, 1}, pi / 2}, {{0, -1}, 3 * pi / 2}, {{-1, 1}, 3 * pi / 4}, {{1, -1}, 7 * pi / 4},
        {{1, 1}, pi / 4}, {{-1, -1}, 5 * pi / 4}, {{1, 0}, 0}, {{-1, 0}, pi}, {{0, 0}, pi}};
    for (const auto& n : normal)
        EXPECT_NEAR(QDUtils::twoPointRadianNormal(n.a, eng::Vec2(0, 0)), n.expected, 1e-5) << n.a.x << "," << n.a.y;
    EXPECT_NEAR(QDUtils::twoPointDegreeNormal(eng::Vec2(0, 1), eng::Vec2(0, 0)), 90, 1e-3);
    EXPECT_FLOAT_EQ(QDUtils::twoPointRadian(eng::Vec2(0, 5), eng::Vec2(0, 0)), pi / 2);
    EXPECT_FLOAT_EQ(QDUtils::radianToDegree(1), 57.29578f);
    EXPECT_FLOAT_EQ(QDUtils::degreeToRadian(180), 180 * 0.017453292f);

    // The difference is the shorter way round the circle and does not depend on the order: 10 and
    // 350 are 20 apart, not 340. The largest possible result is 180.
    struct { float a, b, d; } subs[] = {{10, 350, 20}, {350, 10, 20}, {30, 10, 20}, {10, 30, 20}, {0, 180, 180}};
    for (const auto& s : subs) EXPECT_FLOAT_EQ(QDUtils::subDegree(s.a, s.b), s.d) << s.a << " " << s.b;

    // The rectangle grows about its centre, which stays at (20, 30). The width goes from 20 to 40
    // and the height from 40 to 80, so the origin moves by half the growth: 10 - 10 = 0 and 10 -
    // 20 = -10.
    eng::Rect r(10, 10, 20, 40);
    QDUtils::zoomRect(r, 2);
    EXPECT_FLOAT_EQ(r.origin.x, 0);
    EXPECT_FLOAT_EQ(r.origin.y, -10);
    EXPECT_FLOAT_EQ(r.size.width, 40);
    EXPECT_FLOAT_EQ(r.size.height, 80);
}

TEST(QDUtilsGeometry, PointListsAreDeepCopies) {
    auto* list = new std::vector<eng::Vec2*>{new eng::Vec2(1, 2), new eng::Vec2(3, 4)};
    auto* copy = QDUtils::cloneCcpArray(list);
    ASSERT_EQ(copy->size(), 2u);
    // Different addresses show that the points themselves were copied, so either list can be
    // released without touching the other.
    EXPECT_NE((*copy)[0], (*list)[0]);
    EXPECT_EQ((*copy)[1]->y, 4);
    // After releaseCcpArray() the list must not be used again. clearCcpArray() empties the vector
    // but leaves it to the caller, who still has to delete it.
    QDUtils::releaseCcpArray(list);
    QDUtils::clearCcpArray(copy);
    EXPECT_TRUE(copy->empty());
    delete copy;
}

// ---------------------------------------------------------------- nodes

class QDUtilsNodes : public QDUtilsTest {};

TEST_F(QDUtilsNodes, SearchesVisibilityAndWorldValues) {
    eng::Node* root = eng::Node::create();
    eng::Node* a = eng::Node::create();
    eng::Node* a1 = eng::Node::create();
    eng::Node* b = eng::Node::create();
    // The tree is root with a and b, and a1 under a. Tag 7 is given twice, to the deep a1 and to
    // the direct child b, so the search order decides the result.
    root->addChild(a, 0, 1);
    a->addChild(a1, 0, 7);
    root->addChild(b, 0, 7);
    a->setName("item_a");
    b->setName("item_b");
    a1->setName("deep");
    // A direct child wins over an earlier branch's deeper one.
    EXPECT_EQ(QDUtils::findChildByTag(root, 7), b);
    EXPECT_EQ(QDUtils::findChildByTag(root, 9), nullptr);
    // Both a and b begin with "item", and the earlier child wins. The prefix "de" is found one
    // level further down, so the search does go on below the direct children.
    EXPECT_EQ(QDUtils::findChildByNameStartWith(root, "item"), a);
    EXPECT_EQ(QDUtils::findChildByNameStartWith(root, "de"), a1);
    EXPECT_EQ(QDUtils::findChildByTag(nullptr, 1), nullptr);

    EXPECT_TRUE(QDUtils::isVisibleInParent(a1));
    // Hiding the root does not change the flag of a1, so the answer has to come from walking up
    // the parents.
    root->setVisible(false);
    EXPECT_FALSE(QDUtils::isVisibleInParent(a1));

    root->setScale(2, 3);
    a->setScale(0.5f, 2);
    a->setRotation(30);
    a1->setRotationSkewX(10);
    a1->setRotationSkewY(20);
    // Scales multiply up the chain: 2 x 0.5 x 1 = 1 across and 3 x 2 x 1 = 6 upwards.
    eng::Vec2 s = QDUtils::getNodeToWorldScale(a1);
    EXPECT_FLOAT_EQ(s.x, 1);
    EXPECT_FLOAT_EQ(s.y, 6);
    // Rotations add up: 30 + 10 = 40 for the x skew and 30 + 20 = 50 for the y skew. The version
    // with a single result returns the x one.
    EXPECT_FLOAT_EQ(QDUtils::getNodeToWorldRotation(a1), 40);
    EXPECT_FLOAT_EQ(QDUtils::getNodeToWorldRotationXY(a1).y, 50);
    root->retain();
    root->release();
}

TEST_F(QDUtilsNodes, AnchorChangesKeepTheNodeInPlace) {
    eng::Node* parent = eng::Node::create();
    parent->setPosition(100, 50);
    eng::Node* n = eng::Node::create();
    parent->addChild(n);
    n->setContentSize(eng::Size(40, 20));
    n->setScale(2);
    n->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    n->setPosition(10, 10);
    // The node covers 80 x 40 at scale 2 and hangs by its centre at (10, 10), so its left edge is
    // 100 + 10 - 40 = 70 in the world.
    eng::Rect before = QDUtils::calculateAABBInWorld(n);
    // Changing the anchor alone would move the box by half its scaled size. The helper has to
    // shift the position to make up for it, here from (10, 10) to (-30, -10).
    QDUtils::setNodeAnchorPoint(n, eng::Vec2(0, 0));
    eng::Rect after = QDUtils::calculateAABBInWorld(n);
    EXPECT_NEAR(after.origin.x, before.origin.x, 1e-4);
    EXPECT_NEAR(after.origin.y, before.origin.y, 1e-4);
    EXPECT_FLOAT_EQ(before.origin.x, 100 + 10 - 40);

    n->setRotation(90);
    eng::Rect rotated = QDUtils::calculateAABBInWorld(n);
    // With the node turned by 90 degrees the shift has to be turned as well, since the anchor is
    // given in the node's own axes. The boxes are compared a little more loosely because of the
    // sine and cosine involved.
    QDUtils::setNodeAnchorPoint2(n, eng::Vec2(1, 1));
    eng::Rect rotatedAfter = QDUtils::calculateAABBInWorld(n);
    EXPECT_NEAR(rotatedAfter.origin.x, rotated.origin.x, 1e-3);
    EXPECT_NEAR(rotatedAfter.origin.y, rotated.origin.y, 1e-3);
    EXPECT_EQ(n->getAnchorPoint(), eng::Vec2(1, 1));

    eng::Node* other = eng::Node::create();
    parent->addChild(other);
    other->setContentSize(eng::Size(10, 10));
    other->setPosition(300, 300);
    // The null entry is skipped. The right edge comes from the second node: 100 for the parent,
    // 300 for its position and 10 for its width.
    eng::Rect both = QDUtils::combineAABBInWorld({nullptr, n, other});
    EXPECT_FLOAT_EQ(both.getMaxX(), 410);
    // An empty list gives an empty rectangle and not one stretched from start values.
    EXPECT_EQ(QDUtils::combineAABBInWorld(std::vector<eng::Node*>{}).size.width, 0);
    parent->retain();
    parent->release();
}

TEST_F(QDUtilsNodes, PlayParticleWithAnUnreadablePlistIsNullAtOnce) {
    eng::Node* parent = eng::Node::create();
    // A null result must leave nothing behind: the parent has no child afterwards, and a null
    // parent makes no difference.
    EXPECT_EQ(QDUtils::playParticle("particles/none.plist", parent, 1, true, true, eng::Vec2()), nullptr);
    EXPECT_EQ(QDUtils::playParticle("particles/none.plist", nullptr, 1, true, true, eng::Vec2()), nullptr);
    EXPECT_TRUE(parent->getChildren().empty());
}

TEST_F(QDUtilsNodes, PlayParticleIsPlacedAndAddedUnderItsFileName) {
    // Loading the particle picture needs a GL context, so the test is skipped on a machine without
    // a display connection.
    if (!testgl::sharedContext()) GTEST_SKIP() << "no EGL display";
    ASSERT_TRUE(sandbox.writeAsset("particles/p.plist",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                   "<key>duration</key><real>-1</real><key>maxParticles</key><integer>5</integer>"
                                   "<key>particleLifespan</key><real>1</real>"
                                   "<key>textureFileName</key><string>dot.png</string></dict></plist>"));
    std::vector<unsigned char> pixels(4 * 4 * 4, 255);
    eng::Image* dot = eng::Image::create();
    ASSERT_TRUE(dot->initWithRawData(pixels.data(), pixels.size(), 4, 4, 8, false));
    // The plist names only "dot.png", and the picture is saved in the same folder as the plist,
    // which is where that name has to be looked up.
    ASSERT_TRUE(dot->saveToFile(sandbox.assets() + "particles/dot.png"));
    eng::Node* parent = eng::Node::create();
    parent->setContentSize(eng::Size(200, 100));
    // With the fifth argument true the particles go to the centre of the parent, (200 / 2, 100 /
    // 2), and the position (1, 1) passed along is ignored. The last call of this test passes
    // false, and there the given position counts.
    eng::Particles* p = QDUtils::playParticle("particles/p.plist", parent, 7, true, true, eng::Vec2(1, 1), 2.f, 30.f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getParent(), parent);
    EXPECT_EQ(p->getLocalZOrder(), 7);
    EXPECT_EQ(p->getName(), "particles/p.plist");
    EXPECT_EQ(p->getPosition(), eng::Vec2(100, 50));
    EXPECT_FLOAT_EQ(p->getScale(), 2.f);
    EXPECT_FLOAT_EQ(p->getRotation(), 30.f);

    // A framework node answers with its content rectangle instead.
    QDUtils::setContentRectInNodeHook([](eng::Node*, eng::Rect& r) {
        // The centre of this rectangle is 10 + 20 / 2 = 20 on both axes, which cannot be mistaken
        // for the (100, 50) that the content size would give.
        r = eng::Rect(10, 10, 20, 20);
        return true;
    });
    p = QDUtils::playParticle("particles/p.plist", parent, 0, false, true, eng::Vec2());
    // The hook is shared by all users of QDUtils, so it is removed before an assertion can end the
    // test early.
    QDUtils::setContentRectInNodeHook(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getPosition(), eng::Vec2(20, 20));
    p = QDUtils::playParticle("particles/p.plist", parent, 0, false, false, eng::Vec2(5, 6));
    EXPECT_EQ(p->getPosition(), eng::Vec2(5, 6));
}

TEST_F(QDUtilsNodes, ShowSceneWrapsInAFadeWhenTimed) {
    eng::Scene* first = eng::Scene::create();
    runScene(first);
    eng::Scene* next = eng::Scene::create();
    QDUtils::showScene(next, 0.5f);
    pumpFrames(1);
    // During the fade the running scene is the transition that wraps the new one, so code that
    // asks the director at this point does not get its own scene back.
    EXPECT_NE(dynamic_cast<eng::TransitionScene*>(eng::Director::getInstance()->getRunningScene()), nullptr);
    // 0.6 s is longer than the 0.5 s fade; by then the wrapper has given way to the scene itself.
    pump(0.6);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), next);
    eng::Scene* plain = eng::Scene::create();
    QDUtils::showScene(plain);
    pumpFrames(1);
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), plain);
}

// ---------------------------------------------------------------- coordinates

class QDUtilsWideFrame : public QDUtilsTest {
protected:
    void SetUp() override {
        // The size has to be set before the base SetUp() runs, since the view that the test reads
        // its scale from is made for this frame.
        frameSize = eng::Size(2160, 1080);
        QDUtilsTest::SetUp();
    }
};

TEST_F(QDUtilsWideFrame, DesignToDeviceUsesScaleAndViewportOrigin) {
    eng::View* v = eng::Director::getInstance()->getOpenGLView();
    float s = v->getScaleX();
    float ox = v->getViewPortRect().origin.x, oy = v->getViewPortRect().origin.y;
    ASSERT_NEAR(s, 1.585f, 1e-3);
    // The vertical origin must be clearly below zero for the test to mean anything: at 0 the three
    // alignments would all give the same value.
    ASSERT_LT(oy, -60);
    // The alignment says how often the viewport origin is added: not at all, once or twice. With a
    // scale of 1.585 and an origin of, say, -70, a y of 100 becomes 158.5, 88.5 or 18.5.
    EXPECT_FLOAT_EQ(QDUtils::design2RuntimeY(100, QDAlignmentOnce), 100 * s + oy);
    EXPECT_FLOAT_EQ(QDUtils::design2RuntimeY(100, QDAlignmentNone), 100 * s);
    EXPECT_FLOAT_EQ(QDUtils::design2RuntimeY(100, QDAlignmentTwice), 100 * s + 2 * oy);
    EXPECT_FLOAT_EQ(QDUtils::design2RuntimeX(10, QDAlignmentOnce), 10 * s + ox);
    // Widths and heights are lengths, so they are scaled without the origin. The way back divides
    // by the same scale, which makes 317 pixels about 200 points.
    EXPECT_FLOAT_EQ(QDUtils::design2RuntimeW(100), 100 * s);
    EXPECT_FLOAT_EQ(QDUtils::design2RuntimeH(100), 100 * v->getScaleY());
    EXPECT_FLOAT_EQ(QDUtils::runtime2DesignW(317), 317 / s);
}

// ---------------------------------------------------------------- deferred execution

TEST_F(QDUtilsTest, DelayExecuteRunsOnceAfterTheDelayUnderNumberedKeys) {
    int runs = 0;
    QDUtils::delayExecute(0.5f, [&](float) { ++runs; });
    // The number in the key goes up with every call, so several deferred calls can wait on the one
    // timer object without sharing a key.
    EXPECT_TRUE(eng::Director::getInstance()->getScheduler()->isScheduled("_utilsTimer1", QDUtilsTimer::getInstance()));
    EXPECT_EQ(QDUtilsTimer::delayExecute(0.f, [](float) {}), "_utilsTimer2");
    pump(0.4);
    EXPECT_EQ(runs, 0);
    // 0.4 + 0.2 = 0.6 s is past the delay of 0.5 s, so the function has run by now. The further
    // second below shows that it does not repeat.
    pump(0.2);
    EXPECT_EQ(runs, 1);
    pump(1.0);
    EXPECT_EQ(runs, 1);
}

}  // namespace

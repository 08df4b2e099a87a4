// Settings store: typed reads with defaults, durable flushes, reloads, bad files and failed writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Plist.h"
#include "engine/platform/Settings.h"
#include "tests/support/base/TempDir.h"

using namespace eng;

namespace {

// The tests share the one Settings instance that getInstance returns, while each test gets its own
// sandbox folder. State would leak from test to test if SetUp and TearDown did not both empty the
// store.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        s = Settings::getInstance();
        // The sandbox is a member, so it exists before SetUp runs. Reloading first drops whatever
        // an earlier test left in memory, and the reset that follows also puts the flush count
        // back to 0.
        s->reload();  // from the sandbox's writable folder
        s->resetAll();
    }
    // TearDown runs before the members are destroyed, so the sandbox folder is still there when
    // resetAll deletes the settings file in it.
    void TearDown() override { s->resetAll(); }

    std::string file() const { return sandbox.data() + Settings::fileName(); }
    std::string onDisk() const { return sandbox.dir().read(std::string("data/") + Settings::fileName()); }
    // A failed stat gives 0, so a test has to check for a non-zero result before it compares two
    // of these.
    ino_t inode() const {
        struct stat st;
        return ::stat(file().c_str(), &st) == 0 ? st.st_ino : 0;
    }

    testsupport::FileSandbox sandbox;
    Settings* s = nullptr;
};

// Caps the size of files this process may write, so a write fails part-way as on a full disk.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler = ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        // Only the soft limit is lowered. The hard limit keeps its old value in lim, which lets
        // the destructor raise the soft limit again without special rights.
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The limit is lifted before the signal handler comes back, so no write can meet the low limit
    // while SIGXFSZ has its former effect, which by default ends the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
    }
    rlimit old{};
    sighandler_t oldHandler;
};

}  // namespace

TEST_F(SettingsTest, MissingKeysGiveTheDefault) {
    EXPECT_TRUE(s->getBoolForKey("isFirstRunAfterInstall", true));
    // The read above passed true as its default. Getting false here shows that a default is only
    // returned, not stored under the key.
    EXPECT_FALSE(s->getBoolForKey("isFirstRunAfterInstall"));
    EXPECT_EQ(s->getIntegerForKey("LanguageType", 3), 3);
    EXPECT_EQ(s->getIntegerForKey("LanguageType"), 0);
    EXPECT_FLOAT_EQ(s->getFloatForKey("f", 1.5f), 1.5f);
    EXPECT_DOUBLE_EQ(s->getDoubleForKey("d", 2.25), 2.25);
    EXPECT_EQ(s->getStringForKey("P001_adata", "none"), "none");
    EXPECT_EQ(s->getStringForKey(nullptr, "null key"), "null key");

    // A deleted key has to behave like one that was never set: the read gives the caller's -1,
    // neither the old 4 nor a plain 0.
    s->setIntegerForKey("k", 4);
    s->deleteValueForKey("k");
    EXPECT_EQ(s->getIntegerForKey("k", -1), -1);
}

TEST_F(SettingsTest, FlushedValuesOfEveryTypeSurviveAReload) {
    s->setBoolForKey("isBGMusicMute", true);
    s->setIntegerForKey("LanguageType", -12345);
    s->setFloatForKey("volume", 0.7f);
    // As a double this sum is 0.30000000000000004, not 0.3. The exact comparison after the reload
    // fails if the file holds fewer digits than the value needs.
    s->setDoubleForKey("precise", 0.1 + 0.2);
    // The characters & < > have a meaning in XML and must be escaped in the file, and the newline
    // at the end must not be trimmed when it is read back.
    s->setStringForKey("P004_data", "1,2;3.5,-4|x & <y>\n");
    // A stored empty string is not a missing key: after the reload the read must give the empty
    // text and not the default passed with it.
    s->setStringForKey("empty", "");
    s->setIntegerForKey("gone", 1);
    s->deleteValueForKey("gone");
    ASSERT_TRUE(s->flush());

    s->reload();
    EXPECT_TRUE(s->getBoolForKey("isBGMusicMute"));
    EXPECT_EQ(s->getIntegerForKey("LanguageType"), -12345);
    EXPECT_EQ(s->getFloatForKey("volume"), 0.7f);
    EXPECT_EQ(s->getDoubleForKey("precise"), 0.1 + 0.2);
    EXPECT_EQ(s->getStringForKey("P004_data"), "1,2;3.5,-4|x & <y>\n");
    EXPECT_EQ(s->getStringForKey("empty", "default"), "");
    EXPECT_EQ(s->getIntegerForKey("gone", -1), -1);

    // The file is an ordinary plist of the store.
    ValueMap m = FileUtils::getInstance()->getValueMapFromFile(file());
    // Value equality compares the type first, so these two checks also prove that the integer and
    // the boolean were not written as strings.
    EXPECT_EQ(m["LanguageType"], Value(-12345));
    EXPECT_EQ(m["isBGMusicMute"], Value(true));
}

TEST_F(SettingsTest, ReadsConvertLeniently) {
    s->setStringForKey("n", "12");
    // Any non-zero integer reads as true, so 2 works as well as 1. The other direction is fixed: a
    // stored true reads back as the integer 1.
    s->setIntegerForKey("b", 2);
    s->setBoolForKey("t", true);
    EXPECT_EQ(s->getIntegerForKey("n"), 12);
    EXPECT_TRUE(s->getBoolForKey("b"));
    EXPECT_EQ(s->getStringForKey("t"), "true");
    EXPECT_EQ(s->getIntegerForKey("t"), 1);
}

TEST_F(SettingsTest, UnflushedWritesAreLostOnReload) {
    s->setIntegerForKey("kept", 1);
    ASSERT_TRUE(s->flush());
    s->setIntegerForKey("kept", 2);
    s->setIntegerForKey("fresh", 3);
    EXPECT_EQ(s->getIntegerForKey("kept"), 2);  // applied in memory at once
    // The reload replaces the values in memory with those of the file: kept goes from 2 back to
    // the flushed 1, and fresh, which was never flushed, is gone.
    s->reload();
    EXPECT_EQ(s->getIntegerForKey("kept"), 1);
    EXPECT_EQ(s->getIntegerForKey("fresh", -1), -1);
}

TEST_F(SettingsTest, FlushCountsEveryCallButWritesOnlyChanges) {
    EXPECT_EQ(s->getFlushCount(), 0);
    s->setBoolForKey("isFirstPlay", false);
    ASSERT_TRUE(s->flush());
    // Rewriting the same values would leave the same bytes, so the contents cannot show whether a
    // write took place. The inode number can, because a rewrite puts a new file in place.
    ino_t first = inode();
    ASSERT_NE(first, 0u);

    s->setBoolForKey("isFirstPlay", false);  // same value
    ASSERT_TRUE(s->flush());
    EXPECT_EQ(inode(), first);  // not rewritten

    s->setBoolForKey("isFirstPlay", true);
    ASSERT_TRUE(s->flush());
    EXPECT_NE(inode(), first);  // a new file renamed over the old one
    // Three flushes were called and two of them wrote; the count follows the calls.
    EXPECT_EQ(s->getFlushCount(), 3);
    EXPECT_EQ(sandbox.dir().list("data"), std::vector<std::string>{Settings::fileName()});

    // A reset clears three things at once: the count, the file on disk and the values in memory.
    // The last check passes true as default to show that the stored value is gone.
    s->resetAll();
    EXPECT_EQ(s->getFlushCount(), 0);
    EXPECT_FALSE(sandbox.dir().exists(std::string("data/") + Settings::fileName()));
    EXPECT_TRUE(s->getBoolForKey("isFirstPlay", true));
}

TEST_F(SettingsTest, AnInvalidFileStartsEmptyAndIsKeptAside) {
    std::string valid;
    // This text is only used to be cut in half below, which gives a file that begins as a proper
    // plist and then breaks off.
    ASSERT_TRUE(
        plist::serialize(Value(ValueMap{{"minigame_1", Value(true)}, {"minigame_2", Value(true)}}), &valid));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"garbage", "\x01\x02 not a plist at all"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"array root", "<plist><array><integer>1</integer></array></plist>"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The .bad copy of the previous case is removed too. If it stayed, this case's copy would
        // go under a numbered name, as EachBadFileKeepsItsOwnCopy shows, and the checks below
        // would read the wrong file.
        ASSERT_TRUE(sandbox.dir().write(std::string("data/") + Settings::fileName(), c.bytes));
        ::unlink((file() + ".bad").c_str());
        LogCapture::clear();
        s->reload();
        EXPECT_EQ(LogCapture::count("not a valid settings file", "engine"), 1u);
        // The truncated case comes from a file with minigame_1 set to true, so nothing read before
        // the break may be kept.
        EXPECT_FALSE(s->getBoolForKey("minigame_1"));
        EXPECT_EQ(onDisk(), c.bytes);  // untouched until the first flush
        EXPECT_EQ(sandbox.dir().read(std::string("data/") + Settings::fileName() + ".bad"), c.bytes);

        s->setBoolForKey("minigame_3", true);
        ASSERT_TRUE(s->flush());
        s->reload();
        EXPECT_TRUE(s->getBoolForKey("minigame_3"));
        // The flush has replaced the bad settings file by now, which leaves this copy as the only
        // place where the old bytes survive.
        EXPECT_EQ(sandbox.dir().read(std::string("data/") + Settings::fileName() + ".bad"), c.bytes);
    }
}

TEST_F(SettingsTest, EachBadFileKeepsItsOwnCopy) {
    const std::string bad = std::string("data/") + Settings::fileName() + ".bad";
    const char* const files[] = {"first broken file", "second broken file", "third broken file"};
    for (const char* bytes : files) {
        ASSERT_TRUE(sandbox.dir().write(std::string("data/") + Settings::fileName(), bytes));
        // Each reload finds a new bad file while the earlier copies still exist. The first takes
        // the plain .bad name and the later ones count on from .2, so no copy overwrites another.
        s->reload();
    }
    EXPECT_EQ(sandbox.dir().read(bad), files[0]);
    EXPECT_EQ(sandbox.dir().read(bad + ".2"), files[1]);
    EXPECT_EQ(sandbox.dir().read(bad + ".3"), files[2]);
}

// A relative writable folder is taken from the current directory once, and the settings file in it is
// read where it is, not looked for among the assets.
TEST_F(SettingsTest, ARelativeWritableFolderKeepsTheSavedSettings) {
    std::string saved;
    ASSERT_TRUE(plist::serialize(Value(ValueMap{{"minigame_1", Value(true)}, {"LanguageType", Value(2)}}), &saved));
    ASSERT_TRUE(sandbox.dir().write("mydata/" + std::string(Settings::fileName()), saved));
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(sandbox.dir().path().c_str()), 0);
    // The relative name is set while the sandbox is the current directory, so it must resolve to
    // the sandbox's mydata folder and stay there after the directory is changed back.
    FileUtils::getInstance()->setWritablePath("mydata");
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    LogCapture::clear();
    s->reload();
    ASSERT_EQ(::chdir(cwd), 0);

    EXPECT_EQ(writable, sandbox.dir().path() + "mydata/");
    EXPECT_TRUE(s->getBoolForKey("minigame_1"));
    EXPECT_EQ(s->getIntegerForKey("LanguageType"), 2);
    EXPECT_FALSE(LogCapture::contains("not a valid settings file"));
    EXPECT_FALSE(sandbox.dir().exists("mydata/" + std::string(Settings::fileName()) + ".bad"));
    // The next flush, from another current directory, lands in the same file and keeps what was there.
    s->setBoolForKey("minigame_2", true);
    ASSERT_TRUE(s->flush());
    Value back;
    // The file is read and parsed directly, since asking the store would only show what it holds
    // in memory.
    std::string text = sandbox.dir().read("mydata/" + std::string(Settings::fileName()));
    ASSERT_TRUE(plist::parse(text.data(), text.size(), &back));
    // This key was only in the file saved at the start. Had the reload missed that file, the flush
    // would have written minigame_2 alone and lost it.
    EXPECT_TRUE(back.asValueMap()["minigame_1"].asBool());
    EXPECT_TRUE(back.asValueMap()["minigame_2"].asBool());
}

TEST_F(SettingsTest, AFailedFlushLeavesTheOldFileWhole) {
    s->setStringForKey("progress", "old");
    ASSERT_TRUE(s->flush());
    const std::string before = onDisk();

    s->setStringForKey("progress", "new");
    // The padding alone is 65,536 bytes, far over the 4,096 allowed below, so the write cannot
    // finish. The block around the limit ends before the second flush, which then has room again.
    s->setStringForKey("padding", std::string(64 * 1024, 'x'));
    {
        FileSizeLimit limit(4096);
        LogCapture::clear();
        EXPECT_FALSE(s->flush());
        EXPECT_EQ(LogCapture::count("cannot write", "engine"), 1u);
    }
    EXPECT_EQ(onDisk(), before);
    EXPECT_EQ(sandbox.dir().list("data"),
              std::vector<std::string>{Settings::fileName()});  // no temporary left

    // Still dirty: the next flush, with room again, writes everything.
    ASSERT_TRUE(s->flush());
    s->reload();
    EXPECT_EQ(s->getStringForKey("progress"), "new");
}

TEST_F(SettingsTest, AReadOnlyFolderFailsTheFlushNotTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    s->setIntegerForKey("n", 1);
    ASSERT_TRUE(s->flush());
    // Mode 0555 takes away the right to create or rename files in the folder, but an existing file
    // in it could still be opened for writing. The flush therefore fails only if it goes through a
    // new file.
    ASSERT_EQ(::chmod(sandbox.data().c_str(), 0555), 0);
    s->setIntegerForKey("n", 2);
    // The check does not stop the test on failure, so the next line still gives the folder its
    // write permission back and the sandbox can be cleaned up.
    EXPECT_FALSE(s->flush());
    ::chmod(sandbox.data().c_str(), 0755);
    s->reload();
    EXPECT_EQ(s->getIntegerForKey("n"), 1);
}

TEST_F(SettingsTest, LeftoverTemporaryFilesAreClearedOnLoad) {
    s->setIntegerForKey("n", 7);
    ASSERT_TRUE(s->flush());
    ASSERT_TRUE(
        sandbox.dir().write(std::string("data/") + Settings::fileName() + ".tmp-abc123", "<plist><dict>"));
    // Clearing must go by the settings file's own name: the half-written temporary disappears,
    // while an unrelated file in the same folder stays.
    ASSERT_TRUE(sandbox.dir().write("data/other.txt", "not ours"));
    s->reload();
    EXPECT_EQ(s->getIntegerForKey("n"), 7);
    EXPECT_EQ(sandbox.dir().list("data"), (std::vector<std::string>{"other.txt", Settings::fileName()}));
}

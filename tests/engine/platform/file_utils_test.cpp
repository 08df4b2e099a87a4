// File utilities: search-path resolution and its cache, file operations, the read delegate, threads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "tests/support/base/TempDir.h"

using namespace eng;

namespace {

// Drives the FileUtils singleton against a fresh sandbox folder, covering path lookup, its cache,
// file operations and reads made through a replacement delegate. SetUp writes assets whose text
// names their own path, so a resolved path or a read shows which copy was picked. Search paths and
// roots are state shared between the default instance and a delegate, so a test can set them on
// one and see them through the other. The threaded tests count mismatches in atomics and judge
// them after joining.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three copies of a.txt sit in the root, zh-cn and hd, so search order alone decides which
        // is found; b.txt exists only in hd and c.txt only in the root. A failed ASSERT here keeps
        // the test body from running.
        for (const char* f : {"a.txt", "zh-cn/a.txt", "hd/a.txt", "hd/b.txt", "c.txt", "deep/er/d.txt"})
            ASSERT_TRUE(sandbox.writeAsset(f, std::string("content of ") + f));
    }
    // No separator is added, so sandbox.assets() has to end in a slash; asset("") is then the root
    // itself in the form getSearchPaths() reports it.
    std::string asset(const std::string& rel) const { return sandbox.assets() + rel; }

    testsupport::FileSandbox sandbox;
    // Fetched once, when the fixture is built. A delegate installed later does not change this
    // pointer, so tests that need the delegate call getInstance() again.
    FileUtils* fu = FileUtils::getInstance();
};

// Reverses the bytes of every data read: stands in for a deciphering delegate.
class ReversingFileUtils : public FileUtilsLinux {
public:
    bool init() override {
        ++inits;
        return FileUtilsLinux::init();
    }
    // The count goes up before the base read, so failed reads are counted as well.
    Data getDataFromFile(const std::string& filename) override {
        ++reads;
        Data d = FileUtilsLinux::getDataFromFile(filename);
        // An empty result has size 0, which makes both ends of the range equal, so nothing is
        // swapped.
        std::reverse(d.getBytes(), d.getBytes() + d.getSize());
        return d;
    }
    // Atomic because ManyThreadsReadAndResolveAtOnce enters the override from four threads at
    // once.
    std::atomic<int> reads{0};
    int inits = 0;
};

// Ties the installed delegate to a scope, so that a failing ASSERT, which returns early, also
// takes it out again. Declare it after the delegate object: locals are destroyed in reverse order,
// so the pointer is withdrawn before the object dies.
struct DelegateInstalled {
    explicit DelegateInstalled(FileUtils* d) { FileUtils::setDelegate(d); }
    ~DelegateInstalled() { FileUtils::setDelegate(nullptr); }
};

std::string reversed(std::string s) {
    std::reverse(s.begin(), s.end());
    return s;
}

}  // namespace

TEST_F(FileUtilsTest, SearchPathsSitUnderTheRootWhichComesLast) {
    // Five entries become four. A missing trailing slash is added, relative names are put under
    // the asset root, the absolute folder stays where it is, and both "" and the root itself fold
    // into the single root entry at the end.
    fu->setSearchPaths({"hd", "zh-cn/", sandbox.dir().file("elsewhere"), "", sandbox.assets()});
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{asset("hd/"), asset("zh-cn/"),
                                                              sandbox.dir().file("elsewhere/"), asset("")}));

    // With true the path goes to the front; without it the path goes behind the others, yet still
    // ahead of the root.
    fu->addSearchPath("front", true);
    fu->addSearchPath("back");
    fu->addSearchPath("hd");  // already there: not repeated
    EXPECT_EQ(fu->getSearchPaths(),
              (std::vector<std::string>{asset("front/"), asset("hd/"), asset("zh-cn/"),
                                        sandbox.dir().file("elsewhere/"), asset("back/"), asset("")}));
}

TEST_F(FileUtilsTest, ResolutionTakesTheFirstSearchPathHoldingTheName) {
    struct Case {
        std::vector<std::string> paths;
        const char* name;
        std::string expected;
    };
    // Each row gives the search paths to set, the name to look up and the full path wanted, where
    // an empty string means not found.
    const Case cases[] = {
        {{}, "a.txt", asset("a.txt")},
        {{"hd"}, "a.txt", asset("hd/a.txt")},
        {{"zh-cn", "hd"}, "a.txt", asset("zh-cn/a.txt")},
        {{"zh-cn", "hd"}, "b.txt", asset("hd/b.txt")},
        {{"zh-cn", "hd"}, "c.txt", asset("c.txt")},  // the root, last
        {{"hd"}, "deep/er/d.txt", asset("deep/er/d.txt")},
        {{"hd"}, "missing.txt", ""},
        {{"hd"}, "hd", ""},  // a folder is not a file
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows one to three look up the same a.txt and expect three different files, so this call
        // must also discard the answer cached by the row before.
        fu->setSearchPaths(c.paths);
        EXPECT_EQ(fu->fullPathForFilename(c.name), c.expected);
        // Existence has to agree with resolution: true exactly when a path was expected, so the
        // folder hd and the empty name count as not existing.
        EXPECT_EQ(fu->isFileExist(c.name), !c.expected.empty());
    }
}

TEST_F(FileUtilsTest, AbsolutePathsAndMissingNames) {
    // An absolute path that exists comes back unchanged, without being joined to a search path.
    EXPECT_EQ(fu->fullPathForFilename(asset("hd/b.txt")), asset("hd/b.txt"));
    LogCapture::clear();
    EXPECT_EQ(fu->fullPathForFilename(asset("hd/none.txt")), "");
    EXPECT_EQ(fu->fullPathForFilename("none.txt"), "");
    // One line for each of the two failed lookups above. The log is cleared just before them so
    // that earlier lines do not count.
    EXPECT_EQ(LogCapture::count("file not found", "engine"), 2u);
    EXPECT_TRUE(fu->isAbsolutePath("/x"));
    EXPECT_FALSE(fu->isAbsolutePath("x/y"));
    EXPECT_FALSE(fu->isAbsolutePath(""));
}

TEST_F(FileUtilsTest, CacheHoldsUntilSearchPathsChangeOrAPurge) {
    fu->setSearchPaths({"zh-cn", "hd"});
    // This lookup also fills the cache, which the steps below depend on.
    ASSERT_EQ(fu->fullPathForFilename("a.txt"), asset("zh-cn/a.txt"));

    // Removed behind the utilities' back: the cached answer stands until a purge.
    ASSERT_EQ(::unlink(asset("zh-cn/a.txt").c_str()), 0);
    EXPECT_EQ(fu->fullPathForFilename("a.txt"), asset("zh-cn/a.txt"));
    fu->purgeCachedEntries();
    // With the entry gone the folders are probed again; zh-cn no longer holds the file, so hd,
    // next in order, answers.
    EXPECT_EQ(fu->fullPathForFilename("a.txt"), asset("hd/a.txt"));

    ASSERT_TRUE(sandbox.writeAsset("zh-cn/a.txt", "back"));
    EXPECT_EQ(fu->fullPathForFilename("a.txt"), asset("hd/a.txt"));  // still cached
    // zh-cn already stands first, so the order of lookup stays the same, yet the call still has to
    // drop the cached hd answer.
    fu->addSearchPath("zh-cn", true);
    EXPECT_EQ(fu->fullPathForFilename("a.txt"), asset("zh-cn/a.txt"));
    fu->setSearchPaths({"hd"});
    EXPECT_EQ(fu->fullPathForFilename("a.txt"), asset("hd/a.txt"));

    // A miss is not cached: a file that appears later is found.
    EXPECT_FALSE(fu->isFileExist("late.txt"));
    ASSERT_TRUE(sandbox.writeAsset("late.txt", "x"));
    EXPECT_TRUE(fu->isFileExist("late.txt"));

    // Removing through the utilities drops the stale entry at once.
    ASSERT_EQ(fu->fullPathForFilename("b.txt"), asset("hd/b.txt"));
    // The lookup used the name b.txt and the removal uses the absolute path, so the entry to drop
    // is stored under a different name from the one passed in.
    ASSERT_TRUE(fu->removeFile(asset("hd/b.txt")));
    EXPECT_FALSE(fu->isFileExist("b.txt"));
}

TEST_F(FileUtilsTest, AssetRootChangesMoveEverySearchPath) {
    fu->setSearchPaths({"hd"});
    // Resolves b.txt under the old root first, so the read after the change would expose a cached
    // path that had survived.
    ASSERT_TRUE(fu->isFileExist("b.txt"));
    testsupport::TempDir other;
    ASSERT_TRUE(other.write("hd/b.txt", "other"));
    fu->setAssetRoot(other.path());
    // The search path was given as the relative hd, so it follows the root: both entries now lie
    // under the new folder.
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{other.file("hd/"), other.path()}));
    EXPECT_EQ(fu->getStringFromFile("b.txt"), "other");
    // c.txt was written only under the old root, which must no longer be searched.
    EXPECT_FALSE(fu->isFileExist("c.txt"));
}

TEST_F(FileUtilsTest, FolderAndFileOperations) {
    const std::string base = sandbox.dir().file("ops/");
    // Missing parents are made too, since not even ops/ exists yet.
    EXPECT_TRUE(fu->createDirectory(base + "one/two/three"));
    EXPECT_TRUE(fu->isDirectoryExist(base + "one/two/three"));
    EXPECT_TRUE(fu->createDirectory(base + "one/two/three/"));  // already there

    EXPECT_TRUE(fu->isDirectoryExist("deep/er"));  // relative folders resolve through the search paths
    EXPECT_FALSE(fu->isDirectoryExist("a.txt"));
    EXPECT_FALSE(fu->isDirectoryExist("nope"));

    ASSERT_TRUE(fu->writeStringToFile("12345", base + "one/f.txt"));
    EXPECT_EQ(fu->getFileSize(base + "one/f.txt"), 5);
    // A relative name is resolved first; the size is 11 characters of "content of " plus 8 of the
    // name, 19 in all.
    EXPECT_EQ(fu->getFileSize("hd/b.txt"), long(std::string("content of hd/b.txt").size()));
    // A missing file gives -1, which keeps it apart from an empty one, whose size is 0 further
    // down.
    EXPECT_EQ(fu->getFileSize("missing"), -1);

    EXPECT_FALSE(fu->createDirectory(base + "one/f.txt/sub"));  // a file in the way
    // Entries come back as full paths, folders with a trailing slash, and only one level deep:
    // two/ is listed but not the folder three inside it.
    EXPECT_EQ(fu->listFiles(base + "one"), (std::vector<std::string>{base + "one/f.txt", base + "one/two/"}));

    // This form takes a folder and two names within it, while the one below takes two full paths.
    EXPECT_TRUE(fu->renameFile(base + "one", "f.txt", "g.txt"));
    EXPECT_FALSE(fu->isFileExist(base + "one/f.txt"));
    EXPECT_EQ(fu->getStringFromFile(base + "one/g.txt"), "12345");
    LogCapture::clear();
    EXPECT_FALSE(fu->renameFile(base + "one/f.txt", base + "one/h.txt"));
    EXPECT_FALSE(fu->removeFile(base + "one/f.txt"));
    // f.txt was renamed above, so both calls fail on a missing source and log one line each; the
    // empty pattern counts lines whatever their text.
    EXPECT_EQ(LogCapture::count("", "engine"), 2u);

    // The leading zero byte would cut the data short if it were handled as C text, and 0xFF checks
    // that bytes are not altered.
    unsigned char bytes[] = {0, 1, 2, 0xFF};
    ASSERT_TRUE(fu->writeDataToFile(Data(bytes, 4), base + "bin"));
    Data back = fu->getDataFromFile(base + "bin");
    ASSERT_EQ(back.getSize(), 4);
    EXPECT_EQ(back.getBytes()[3], 0xFF);
    EXPECT_TRUE(fu->writeDataToFile(Data(), base + "empty"));
    EXPECT_EQ(fu->getFileSize(base + "empty"), 0);

    // The folder still holds g.txt and two/three, so removal has to take the contents with it.
    EXPECT_TRUE(fu->removeDirectory(base + "one"));
    EXPECT_FALSE(fu->isDirectoryExist(base + "one"));
}

TEST_F(FileUtilsTest, WritablePathEndsInSlashAndExists) {
    EXPECT_EQ(fu->getWritablePath(), sandbox.data());
    const std::string nested = sandbox.dir().file("w/x/y");
    // Setting returns the path that was in force before. The new one is given without a trailing
    // slash, which the getter then supplies.
    std::string previous = fu->setWritablePath(nested);
    EXPECT_EQ(previous, sandbox.data());
    EXPECT_EQ(fu->getWritablePath(), nested + "/");
    EXPECT_TRUE(fu->isDirectoryExist(nested));

    // Removed while running: made again when next asked for.
    ASSERT_TRUE(fu->removeDirectory(nested));
    // The getter must be called before the check below, because asking for the path is what makes
    // the folder again.
    EXPECT_EQ(fu->getWritablePath(), nested + "/");
    EXPECT_TRUE(fu->isDirectoryExist(nested));
}

TEST_F(FileUtilsTest, MissingFileGivesEmptyDataAndOneLogLine) {
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {{"relative", "missing.png"},
                          {"absolute", asset("missing.png")},
                          {"a folder", asset("hd")},
                          {"empty name", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the count below covers just the two reads of that row.
        LogCapture::clear();
        EXPECT_TRUE(fu->getDataFromFile(c.path).isNull());
        EXPECT_EQ(fu->getStringFromFile(c.path), "");
        EXPECT_EQ(LogCapture::count("", "engine"), 2u);  // one per read
    }
    // An empty file is read as empty data, which is no failure.
    ASSERT_TRUE(sandbox.writeAsset("zero.bin", ""));
    LogCapture::clear();
    // An empty file and a failed read both give null data, so only the silent log tells them
    // apart.
    EXPECT_TRUE(fu->getDataFromFile("zero.bin").isNull());
    EXPECT_EQ(LogCapture::count("", "engine"), 0u);
}

TEST_F(FileUtilsTest, DelegateSeesDataReadsOnly) {
    // Stored backwards, so it parses only when read through the reversing delegate.
    ASSERT_TRUE(sandbox.writeAsset("conf.plist",
                                   reversed("<plist><dict><key>k</key><integer>5</integer></dict></plist>")));
    fu->setSearchPaths({"hd"});
    ReversingFileUtils delegate;
    delegate.init();
    {
        DelegateInstalled installed(&delegate);
        FileUtils* now = FileUtils::getInstance();
        ASSERT_EQ(now, &delegate);
        // Search paths and roots are shared, so the swap keeps them.
        EXPECT_EQ(now->fullPathForFilename("a.txt"), asset("hd/a.txt"));

        // The bytes carry no terminating zero, so the length is passed: "content of hd/b.txt" has
        // 19 characters.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(now->getDataFromFile("b.txt").getBytes()), 19),
                  reversed("content of hd/b.txt"));
        EXPECT_EQ(delegate.reads, 1);
        // Plists are read through the data read, so they arrive "deciphered".
        EXPECT_EQ(now->getValueMapFromFile("conf.plist")["k"].asInt(), 5);
        EXPECT_EQ(delegate.reads, 2);
        // Text reads bypass the override and come back as stored.
        EXPECT_EQ(now->getStringFromFile("b.txt"), "content of hd/b.txt");
        EXPECT_EQ(delegate.reads, 2);
    }
    EXPECT_NE(FileUtils::getInstance(), &delegate);
    EXPECT_EQ(FileUtils::getInstance()->getStringFromFile("hd/a.txt"), "content of hd/a.txt");
    // With the delegate gone the backwards text reaches the parser as stored and is refused,
    // giving an empty map.
    EXPECT_TRUE(FileUtils::getInstance()->getValueMapFromFile("conf.plist").empty());
}

TEST_F(FileUtilsTest, ManyThreadsReadAndResolveAtOnce) {
    const int kFiles = 16;
    for (int i = 0; i < kFiles; ++i) {
        // These files exist only in hd, the second search path, so each uncached lookup has to
        // miss in zh-cn first.
        ASSERT_TRUE(sandbox.writeAsset("hd/f" + std::to_string(i), "file " + std::to_string(i)));
        ASSERT_TRUE(sandbox.writeAsset(
            "p" + std::to_string(i) + ".plist",
            "<plist><dict><key>n</key><integer>" + std::to_string(i) + "</integer></dict></plist>"));
    }
    fu->setSearchPaths({"zh-cn", "hd"});
    ReversingFileUtils delegate;
    delegate.init();
    DelegateInstalled installed(&delegate);

    const int kThreads = 4, kRounds = 200;
    // Workers only count mismatches; the expectation is checked on the main thread after the
    // joins.
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable t is captured by value because it changes while the threads start. The
        // rest is by reference, which holds because the threads are joined before those locals go
        // away.
        threads.emplace_back([&, t] {
            FileUtils* f = FileUtils::getInstance();
            for (int r = 0; r < kRounds; ++r) {
                // 7 and 16 share no factor, so 16 rounds in a row touch all 16 files; thread 1
                // goes 1, 8, 15, 6 and so on. Adding t puts the threads on different files in the
                // same round.
                int i = (r * 7 + t) % kFiles;
                std::string name = "f" + std::to_string(i);
                if (f->fullPathForFilename(name) != asset("hd/" + name)) ++wrong;
                Data d = f->getDataFromFile(name);
                std::string got(reinterpret_cast<char*>(d.getBytes()), size_t(d.getSize()));
                if (got != reversed("file " + std::to_string(i))) ++wrong;
                if (f->getStringFromFile(name) != "file " + std::to_string(i)) ++wrong;
                if (r % 10 == 0) {
                    // Plists are reversed by the delegate too; stored plainly, they fail to parse.
                    if (!f->getValueMapFromFile("p" + std::to_string(i) + ".plist").empty()) ++wrong;
                    if (f->isFileExist("missing")) ++wrong;
                }
            }
        });
    }
    // Meanwhile the cache is emptied over and over, and the search paths rewritten to the same list.
    std::thread churn([&] {
        while (!stop) {
            fu->purgeCachedEntries();
            // Rewriting the same list leaves the right answers unchanged, so a mismatch can only
            // come from reading state halfway through an update.
            fu->setSearchPaths({"zh-cn", "hd"});
            std::this_thread::yield();
        }
    });
    // The workers are joined before stop is set, so the churn lasts as long as they run; its own
    // join would never return without the flag.
    for (auto& th : threads) th.join();
    stop = true;
    churn.join();
    EXPECT_EQ(wrong, 0);
    // One data read per round plus one plist read in every tenth: 4 * 200 + 4 * 20 = 880. Text
    // reads and existence checks must add nothing.
    EXPECT_EQ(delegate.reads, kThreads * kRounds + kThreads * (kRounds / 10));
}

TEST_F(FileUtilsTest, ConcurrentPlistReads) {
    std::string body = "<plist><dict>";
    // Builds keys k0 to k49, each holding an array with its own number.
    for (int i = 0; i < 50; ++i)
        body += "<key>k" + std::to_string(i) + "</key><array><integer>" + std::to_string(i) +
                "</integer></array>";
    body += "</dict></plist>";
    ASSERT_TRUE(sandbox.writeAsset("big.plist", body));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < 50; ++r) {
                ValueMap m = FileUtils::getInstance()->getValueMapFromFile("big.plist");
                // The size is compared first, so an empty map from a failed parse is counted as
                // wrong without indexing into an array that is not there.
                if (m.size() != 50 || m["k49"].asValueVector().at(0).asInt() != 49) ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

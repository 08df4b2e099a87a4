// The deciphering file delegate installed as the engine's file utilities, and the encipher tool.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "kit/decipher/YKCipher.h"
#include "kit/decipher/YKDecryptFileUtils.h"

namespace fs = std::filesystem;

namespace {

// Checks that enciphered files read back plain through the engine's file utilities while the
// deciphering delegate is installed, and as stored bytes once it is off. The fixture gives each
// test its own folder, switches deciphering on before the test and off after it, and reads through
// whichever file utilities are current. When the tool's path is defined at build time, further
// tests run it as a child process on that folder and compare its output with the in-process
// cipher. The delegate is one shared object, so its switch has to be put back after each test.
const char kKey[] = "Q9w8E7r6T5y4U3i2O1p0A9s8D7f6G5h4";

using Bytes = std::vector<uint8_t>;

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
Bytes randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

// Works on its own copy, so the caller's bytes stay plain. The result is three bytes longer than
// the input because of the trailer. The key must not be empty, as the result of buildTable is not
// looked at.
Bytes enciphered(Bytes plain, const char* key = kKey) {
    uint8_t table[yk_cipher::kTableSize];
    yk_cipher::buildTable(key, std::char_traits<char>::length(key), table);
    yk_cipher::encipher(plain, table);
    return plain;
}

// Data without a buffer becomes an empty vector, so no range is built from a null pointer.
Bytes toVector(const eng::Data& d) {
    return d.getBytes() ? Bytes(d.getBytes(), d.getBytes() + d.getSize()) : Bytes();
}

// Reads the disk directly, past the engine's file utilities, to see the stored bytes. A file that
// cannot be opened gives an empty result.
Bytes readBack(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Delegate : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts with an empty log, so the search for the key in TearDown covers this test's
        // lines.
        eng::LogCapture::clear();
        // The process id and test name keep tests that run at the same time in different folders.
        dir = fs::temp_directory_path() / ("cradle_decipher_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so an old folder with the same name may still be there.
        fs::remove_all(dir);
        fs::create_directories(dir);
        decrypt = YKDecryptFileUtils::getInstance();
        ASSERT_TRUE(decrypt->setDecryptEnabled(true, kKey));
    }
    void TearDown() override {
        decrypt->setDecryptEnabled(false, nullptr);
        // The key never reaches the log, whatever the test did.
        for (const eng::LogLine& line : eng::LogCapture::lines())
            EXPECT_EQ(line.text.find(kKey), std::string::npos) << "a log line holds the key";
        fs::remove_all(dir);
    }

    // The name may contain folders, but they must exist already, since opening a stream creates
    // only the file. The stream closes on return, so the caller can read the file at once.
    std::string put(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir / name;
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

    // Asks for the current file utilities on each call, so the same path can give plain or stored
    // bytes as the delegate is switched.
    Bytes read(const std::string& path) {
        return toVector(eng::FileUtils::getInstance()->getDataFromFile(path));
    }

    fs::path dir;
    YKDecryptFileUtils* decrypt = nullptr;
};

}  // namespace

// The delegate's pointer is fetched once and compared after each switch, to show that the same
// object goes in, out and back in. The file is written once, so a change in what it reads as comes
// from the switch alone.
TEST_F(Delegate, EnableInstallsItselfAndDisableReinstatesTheDefault) {
    eng::FileUtils* self = decrypt->getFileUtilsInstance();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(eng::FileUtils::getInstance(), self);
    EXPECT_EQ(YKDecryptFileUtils::getInstance(), decrypt);  // one instance

    EXPECT_TRUE(decrypt->setDecryptEnabled(true, kKey));  // again: stays installed
    EXPECT_EQ(eng::FileUtils::getInstance(), self);

    const Bytes plain = {'{', '"', 'a', '"', ':', '1', '}'};
    const std::string path = put("layout.json", enciphered(plain));
    EXPECT_EQ(read(path), plain);

    EXPECT_TRUE(decrypt->setDecryptEnabled(false, nullptr));
    eng::FileUtils* fallback = eng::FileUtils::getInstance();
    EXPECT_NE(fallback, self);
    EXPECT_NE(dynamic_cast<eng::FileUtilsLinux*>(fallback), nullptr);
    EXPECT_EQ(read(path), enciphered(plain));  // the default reads the stored bytes
    EXPECT_FALSE(decrypt->isDecryptEnabled());

    EXPECT_TRUE(decrypt->setDecryptEnabled(true, kKey));  // the object lived on and comes back
    EXPECT_EQ(eng::FileUtils::getInstance(), self);
    EXPECT_EQ(read(path), plain);
}

// Only getDataFromFile deciphers. getStringFromFile returns the stored bytes, trailer included, so
// a caller that needs the plain text of an enciphered file must read it as data.
TEST_F(Delegate, DataReadsAreDecipheredTextReadsAreNot) {
    const std::string text = "{\"Content\":{\"Content\":{\"ObjectData\":{}}}}";
    const Bytes plain(text.begin(), text.end());
    const Bytes stored = enciphered(plain);
    const std::string path = put("scene.json", stored);

    EXPECT_EQ(read(path), plain);
    const std::string asText = eng::FileUtils::getInstance()->getStringFromFile(path);
    EXPECT_EQ(Bytes(asText.begin(), asText.end()), stored);
}

TEST_F(Delegate, FilesWithoutTheTrailerAndEdgeFilesThroughTheRead) {
    struct Case {
        const char* name;
        Bytes stored;
        Bytes expected;
    };
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The trailer counts only when all three bytes are there, so two of them stay part of the
    // content. An enciphered empty file is just the trailer, 0 + 3 bytes, and reads as empty.
    const std::vector<Case> cases = {
        {"plain.png", png, png},
        {"two_of_three.bin", {'x', 'y', 0xAF, 0x59}, {'x', 'y', 0xAF, 0x59}},
        {"trailer_only.bin", {0xAF, 0x59, 0x4B}, {}},
        {"empty.bin", {}, {}},
        {"enciphered_empty.bin", enciphered({}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(put(c.name, c.stored)), c.expected) << c.name;

    // A missing file reads as empty too, so an empty result does not tell it from an empty file.
    EXPECT_TRUE(read((dir / "missing.json").string()).empty());
}

// A refused key does not leave the earlier good key in force: deciphering goes off and the default
// file utilities return. Each round first enables with a good key to show that change.
TEST_F(Delegate, EmptyKeyIsRefusedAndDecipheringStaysOff) {
    const Bytes plain = randomBytes(300, 3);
    const std::string path = put("atlas.atlas", enciphered(plain));
    eng::FileUtils* self = decrypt->getFileUtilsInstance();

    // The cast gives both elements the type const char*, without which the list's type could not
    // be deduced.
    for (const char* key : {"", static_cast<const char*>(nullptr)}) {
        ASSERT_TRUE(decrypt->setDecryptEnabled(true, kKey));
        // Clears the lines of the earlier calls, so the count of one belongs to the refusal below.
        eng::LogCapture::clear();
        EXPECT_FALSE(decrypt->setDecryptEnabled(true, key));
        EXPECT_EQ(eng::LogCapture::count("empty asset key refused", "QDUtils"), 1u);
        EXPECT_FALSE(decrypt->isDecryptEnabled());
        EXPECT_NE(eng::FileUtils::getInstance(), self);
        EXPECT_EQ(read(path), enciphered(plain));
    }
}

TEST_F(Delegate, ConcurrentReadsFromTwoThreads) {
    // Different lengths, 49152 and 33797 bytes, so a mix-up between the two reads would show in
    // the size as well.
    const Bytes a = randomBytes(48 * 1024, 11), b = randomBytes(33 * 1024 + 5, 12);
    const std::string pa = put("a.json", enciphered(a)), pb = put("b.json", enciphered(b));
    // One counter for each thread, read only after both joins, so no lock is needed.
    int badA = 0, badB = 0;
    // Even rounds read the second file and odd rounds the first. The threads get the files in
    // opposite order, so one starts on b while the other starts on a.
    auto reader = [this](const std::string& p1, const Bytes& e1, const std::string& p2, const Bytes& e2,
                         int* bad) {
        for (int i = 0; i < 100; ++i) {
            if (read(i % 2 ? p1 : p2) != (i % 2 ? e1 : e2)) ++*bad;
        }
    };
    std::thread t1(reader, pa, a, pb, b, &badA);
    std::thread t2(reader, pb, b, pa, a, &badB);
    t1.join();
    t2.join();
    EXPECT_EQ(badA, 0);
    EXPECT_EQ(badB, 0);
}

#ifdef CRADLE_ENCIPHER_TOOL

namespace {

struct ToolRun {
    // Exit code of the tool, or -1 if it did not end by a normal exit, for example because of a
    // signal.
    int code;
    std::string err;
};

// The shell splits args at spaces, so paths are passed without quoting. Standard output is dropped
// and standard error goes to a file, which is complete when read because std::system waits for the
// child.
ToolRun runTool(const std::string& args, const fs::path& dir) {
    const fs::path errFile = dir / "stderr.txt";
    const std::string cmd =
        std::string(CRADLE_ENCIPHER_TOOL) + " " + args + " >/dev/null 2>" + errFile.string();
    const int status = std::system(cmd.c_str());
    const Bytes err = readBack(errFile);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end())};
}

}  // namespace

class Tool : public Delegate {
protected:
    void SetUp() override {
        // Has to come first, since it creates the folder that put writes into.
        Delegate::SetUp();
        // The range of 32 leaves out the string's closing zero byte.
        keyFile = put("asset.key", Bytes(kKey, kKey + 32));
        std::ofstream(keyFile, std::ios::app) << "\n";  // a trailing newline is ignored
    }
    std::string keyFile;
};

// The output is checked twice: byte for byte against the in-process cipher, and by reading it back
// through the delegate.
TEST_F(Tool, EnciphersFilesThatTheDelegateReadsBack) {
    const Bytes plain = randomBytes(5000, 21);
    const std::string in = put("in.png", plain);
    const fs::path out = dir / "out.png";
    ASSERT_EQ(runTool("--key-file " + keyFile + " " + in + " " + out.string(), dir).code, 0);
    EXPECT_EQ(readBack(out), enciphered(plain));
    EXPECT_EQ(read(out.string()), plain);
}

// A plain file that ends with the trailer would lose its last three bytes on reading, so plain
// mode enciphers it. Here 103 bytes are stored as 106, and the read cuts the added trailer and
// gives the 103 back.
TEST_F(Tool, PlainModeCopiesButEnciphersAFileEndingWithTheTrailer) {
    const Bytes ordinary = randomBytes(100, 31);
    Bytes unlucky = randomBytes(100, 32);
    unlucky.insert(unlucky.end(), {0xAF, 0x59, 0x4B});
    fs::create_directories(dir / "src/sub");
    put("src/a.mp3", ordinary);
    put("src/sub/b.plist", unlucky);

    // Not created here, so the tool has to make the output folder and the folders below it.
    const fs::path out = dir / "pack";
    ASSERT_EQ(
        runTool("--plain --key-file " + keyFile + " " + (dir / "src").string() + " " + out.string(), dir)
            .code,
        0);
    EXPECT_EQ(readBack(out / "a.mp3"), ordinary);
    EXPECT_EQ(readBack(out / "sub/b.plist"), enciphered(unlucky));
    // Both read back whole through the delegate.
    EXPECT_EQ(read((out / "a.mp3").string()), ordinary);
    EXPECT_EQ(read((out / "sub/b.plist").string()), unlucky);
}

// The output keeps each file's path relative to the source folder, also two levels down.
TEST_F(Tool, EnciphersAWholeFolder) {
    const Bytes one = randomBytes(10, 41), two = randomBytes(1000, 42);
    fs::create_directories(dir / "src/deep/er");
    put("src/one.json", one);
    put("src/deep/er/two.atlas", two);
    const fs::path out = dir / "pack";
    ASSERT_EQ(runTool("--key-file " + keyFile + " " + (dir / "src").string() + " " + out.string(), dir).code,
              0);
    EXPECT_EQ(read((out / "one.json").string()), one);
    EXPECT_EQ(read((out / "deep/er/two.atlas").string()), two);
}

// Code 2 stands for a command line that is incomplete or has an unknown option, code 1 for a
// complete one whose key or input file cannot be used.
TEST_F(Tool, RefusesBadArgumentsWithoutQuotingTheKey) {
    const std::string in = put("in.bin", randomBytes(10, 51));
    const std::string out = (dir / "out.bin").string();
    // The key plus one character that is not a letter or digit.
    const std::string badKeyFile = put("bad.key", Bytes(kKey, kKey + 32));
    std::ofstream(badKeyFile, std::ios::app) << "-";
    const std::string emptyKeyFile = put("empty.key", {});

    struct Case {
        std::string args;
        int code;
    };
    const std::vector<Case> cases = {
        {"", 2},
        {"--key-file " + keyFile + " " + in, 2},
        {in + " " + out, 2},
        {"--bogus --key-file " + keyFile + " " + in + " " + out, 2},
        {"--key-file " + badKeyFile + " " + in + " " + out, 1},
        {"--key-file " + emptyKeyFile + " " + in + " " + out, 1},
        {"--key-file " + (dir / "nokey").string() + " " + in + " " + out, 1},
        {"--key-file " + keyFile + " " + (dir / "absent.bin").string() + " " + out, 1},
    };
    for (const Case& c : cases) {
        const ToolRun r = runTool(c.args, dir);
        EXPECT_EQ(r.code, c.code) << c.args;
        // A refusal must say something on standard error, while the next check makes sure that the
        // message does not contain the key.
        EXPECT_FALSE(r.err.empty()) << c.args;
        EXPECT_EQ(r.err.find(kKey), std::string::npos) << c.args;
    }
    // Checked after all the cases, so none of the refusals may leave an output file behind.
    EXPECT_FALSE(fs::exists(out));
}

#endif  // CRADLE_ENCIPHER_TOOL

// The pack as built: every file its sources name is there, every document parses, generation is
// byte-for-byte repeatable, and the common part holds what the game reads.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AssetTestUtil.h"
#include "engine/base/Value.h"
#include "engine/platform/Plist.h"
#include "tools/assetgen/Mp3.h"
#include "tools/assetgen/Pack.h"

namespace fs = std::filesystem;
using namespace assettest;

namespace {

// The pack's files, read once for the whole program.
const std::map<std::string, std::string>& pack() {
    // Filled on the first call and kept, so the tests compare against one snapshot and a file
    // changed during the run is not noticed.
    static const std::map<std::string, std::string> files = listTree(packDir(), true);
    return files;
}

bool inPack(const std::string& rel) { return pack().count(rel) != 0; }

// Samples per channel of a whole MP3, -1 when it does not decode; silent tells whether all are 0.
long mp3Samples(const std::string& file, bool& silent) {
    static const bool ready = mpg123_init() == MPG123_OK;
    if (!ready) return -1;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET, 0);
    long rate = 0;
    int ch = 0, enc = 0;
    // The format must be read before the first decode, or the decoder's new-format notice would
    // end the loop early. Other sample rates are refused outright.
    if (mpg123_open(mh, file.c_str()) != MPG123_OK || mpg123_getformat(mh, &rate, &ch, &enc) != MPG123_OK ||
        rate != 44100) {
        mpg123_delete(mh);
        return -1;
    }
    unsigned char buf[32768];
    long bytes = 0;
    int r;
    // Set only once the format has been accepted; on an early -1 the caller's own value is left as
    // it was.
    silent = true;
    do {
        size_t done = 0;
        r = mpg123_read(mh, buf, sizeof buf, &done);
        for (size_t i = 0; i < done; ++i) silent = silent && buf[i] == 0;
        bytes += static_cast<long>(done);
    } while (r == MPG123_OK);
    mpg123_close(mh);
    mpg123_delete(mh);
    // Only a clean end of stream counts. The -1 for anything else can never equal a frame count
    // times 1152, so the callers' comparison fails by itself.
    return r == MPG123_DONE ? bytes / 2 / ch : -1;
}

// A fresh directory for one test, removed with its contents when the object goes out of scope,
// also when an ASSERT returns early. The tag keeps two directories of one process apart, the
// process id those of two processes.
class TempDir {
public:
    explicit TempDir(const std::string& tag)
        : path_(fs::temp_directory_path() / ("cradle_pack_" + tag + "_" + std::to_string(::getpid()))) {
        // An earlier run that ended abruptly may have left a directory under the same process id;
        // its files would show up as extra output.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error code form reports a failure without throwing, and an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

}  // namespace

TEST(PackCheck, EveryFileTheSourcesNameExists) {
    // The dry run has no target directory; it serves for its two lists, the files the sources make
    // and the files their documents refer to.
    assetgen::Pack dry("", /*dryRun=*/true);
    for (const auto& d : sourceDirs()) ASSERT_TRUE(dry.addSourceDir(d)) << d;
    ASSERT_TRUE(dry.generate()) << (dry.errors().empty() ? "" : dry.errors().front());
    // An empty list would let the loops below pass without checking a thing.
    ASSERT_FALSE(dry.outputs().empty());
    for (const auto& f : dry.outputs()) EXPECT_TRUE(inPack(f)) << "not generated: " << f;
    for (const auto& f : dry.references()) EXPECT_TRUE(inPack(f)) << "named but missing: " << f;
    // And nothing is left in the pack that no source makes (a removed source's files are pruned).
    std::set<std::string> made(dry.outputs().begin(), dry.outputs().end());
    // The reverse of the check on outputs() above: together they require the pack and the list of
    // outputs to hold exactly the same names.
    for (const auto& kv : pack()) EXPECT_TRUE(made.count(kv.first)) << "stale: " << kv.first;
}

TEST(PackCheck, EveryDocumentReadsBack) {
    // Counted so that a kind of document missing from the pack altogether fails at the end instead
    // of being passed over.
    int json = 0, plists = 0, pngs = 0, sounds = 0;
    for (const auto& [rel, bytes] : pack()) {
        // The extension picks the reader. Files of other kinds, such as the fonts, go through this
        // test unchecked.
        std::string ext = fs::path(rel).extension().string();
        if (ext == ".json") {
            JsonDoc doc = parseJson(bytes);
            EXPECT_TRUE(doc && doc->type == skel::Json::ObjectType) << rel << ": " << skel::Json::getError();
            ++json;
        } else if (ext == ".plist") {
            eng::Value v;
            std::string err;
            EXPECT_TRUE(eng::plist::parse(bytes.data(), bytes.size(), &v, &err)) << rel << ": " << err;
            // A plist whose root is an array would parse as well, but its readers look values up
            // by key.
            EXPECT_EQ(v.getType(), eng::Value::Type::MAP) << rel;
            ++plists;
        } else if (ext == ".png") {
            png_image pi{};
            pi.version = PNG_IMAGE_VERSION;
            // This reads the header only, enough to show a PNG with a size. The pixels are not
            // decoded, so the reading state has to be released by hand below.
            EXPECT_TRUE(png_image_begin_read_from_memory(&pi, bytes.data(), bytes.size())) << rel;
            EXPECT_GT(pi.width * pi.height, 0u) << rel;
            png_image_free(&pi);
            ++pngs;
        } else if (ext == ".mp3") {
            bool silent = false;
            // The decoder opens a file by name, so the path on disk is built here instead of
            // passing the bytes already in memory.
            long samples = mp3Samples((fs::path(packDir()) / rel).string(), silent);
            // The size gives the number of frames and each frame decodes to 1152 samples, so a
            // file of 38 frames must yield 43776. A damaged or skipped frame shows as a shortfall.
            EXPECT_EQ(samples, static_cast<long>(bytes.size() / assetgen::kMp3FrameBytes) * 1152) << rel;
            EXPECT_TRUE(silent) << rel;
            ++sounds;
        }
    }
    EXPECT_GT(json, 0);
    EXPECT_GT(plists, 0);
    EXPECT_GT(pngs, 0);
    EXPECT_GT(sounds, 0);
}

TEST(PackCheck, GeneratingTwiceGivesTheSameBytes) {
    TempDir a("a"), b("b");
    // Each run gets a Pack of its own, so nothing remembered from the first can make the second
    // agree with it.
    for (const TempDir* t : {&a, &b}) {
        assetgen::Pack p(t->str());
        for (const auto& d : sourceDirs()) ASSERT_TRUE(p.addSourceDir(d));
        ASSERT_TRUE(p.generate());
    }
    auto first = listTree(a.str(), false), second = listTree(b.str(), false);
    // Equal sizes, together with finding each name of the first run in the second, mean that both
    // runs made the same set of files.
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [rel, bytes] : first) {
        auto it = second.find(rel);
        ASSERT_NE(it, second.end()) << rel;
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not the binary
        // contents of both sides.
        EXPECT_TRUE(it->second == bytes) << "differs between runs: " << rel;
        auto built = pack().find(rel);
        // The first run is also held against the pack on disk, which catches a pack built from
        // older sources.
        ASSERT_NE(built, pack().end()) << rel;
        EXPECT_TRUE(built->second == bytes) << "the built pack is out of date: " << rel;
    }
}

TEST(PackCheck, PruningRemovesWhatNoSourceMakesAndKeepsTheBuildFiles) {
    TempDir t("prune");
    // Two levels deep, because the test wants the directories gone as well once their last file is
    // pruned.
    fs::create_directories(fs::path(t.str()) / "old/deeper");
    fs::create_directories(fs::path(t.str()) / "CMakeFiles");
    std::ofstream(fs::path(t.str()) / "old/deeper/gone.png") << "x";
    std::ofstream(fs::path(t.str()) / "CMakeFiles/stamp") << "x";
    assetgen::Pack p(t.str());
    // One inline source line is enough here: kept.png becomes the only file that a source makes.
    ASSERT_TRUE(p.addSourceText("image kept.png size=4x4", "s.assets"));
    ASSERT_TRUE(p.generate());
    // Run after generate, when kept.png and gone.png are both on disk and have to be told apart.
    // CMakeFiles is not made by a source either, and stays only because it is named here.
    ASSERT_TRUE(p.prune({"CMakeFiles"}));
    EXPECT_TRUE(fs::exists(fs::path(t.str()) / "kept.png"));
    EXPECT_TRUE(fs::exists(fs::path(t.str()) / "CMakeFiles/stamp"));
    EXPECT_FALSE(fs::exists(fs::path(t.str()) / "old"));
}

// Files the framework, the kit and the shell open by name.
TEST(CommonPart, HoldsThePicturesFontsAndPlistsTheGameOpens) {
    // Names are matched by exact case, as in "forParents" or ".TTF". The lookup is in a map, so a
    // wrong case fails even where the file system would accept it.
    const char* names[] = {
        "button/menu.png", "button/menu_opened.png", "button/home.png", "button/music_on.png",
        "button/music_off.png", "button/music_def_on.png", "button/music_def_off.png", "button/camera.png",
        "button/rate.png", "button/moregame.png", "button/forParents.png", "button/uiButton014.png",
        "button/uiButton015.png", "button/uiButton016.png", "button/snapshot/close.png",
        "button/snapshot/facebook.png", "button/snapshot/facebook_selected.png", "button/snapshot/email.png",
        "button/snapshot/email_selected.png", "button/snapshot/photos.png", "button/snapshot/photos_selected.png",
        "base/none.png", "snapshotBg.png", "snapshotEffect.png", "appIcon.png",
        "fonts/Monotype Corsiva.TTF", "game/json/baby.plist",
    };
    for (const char* n : names) EXPECT_TRUE(inPack(n)) << n;
    // The placeholder picture must not show.
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    // The check above does not stop the test, so at() is used: a missing file throws here instead
    // of giving empty bytes.
    const std::string& none = pack().at("base/none.png");
    ASSERT_TRUE(png_image_begin_read_from_memory(&pi, none.data(), none.size()));
    pi.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(pi));
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, rgba.data(), 0, nullptr));
    // Alpha is each pixel's fourth byte, hence the start at 3 and the step of 4. A picture stored
    // without alpha would expand to 255 and fail.
    for (size_t i = 3; i < rgba.size(); i += 4) EXPECT_EQ(rgba[i], 0);
    // The font is a real TrueType file.
    EXPECT_EQ(pack().at("fonts/Monotype Corsiva.TTF").substr(0, 4), std::string("\0\1\0\0", 4));
}

TEST(CommonPart, TheOutfitConfigurationNamesEachCategorysSlots) {
    const std::string& bytes = pack().at("game/json/baby.plist");
    eng::Value v;
    ASSERT_TRUE(eng::plist::parse(bytes.data(), bytes.size(), &v));
    eng::ValueMap& root = v.asValueMap();
    for (const char* cat : {"dress10", "dress03", "dress01", "dress02"}) {
        // Asserted before the value is used as a list, so a missing or mistyped category is
        // reported by name.
        ASSERT_EQ(root[cat].getType(), eng::Value::Type::VECTOR) << cat;
        const eng::ValueVector& slots = root[cat].asValueVector();
        ASSERT_FALSE(slots.empty()) << cat;
        for (const auto& s : slots) {
            // Copied because looking a key up with [] needs a map that may be changed, and the
            // slots are const.
            eng::ValueMap m = s.asValueMap();
            EXPECT_FALSE(m["slot_name"].asString().empty()) << cat;
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(m["file_path"].asString().rfind("game/skeleton/baby/", 0), 0u) << cat;
        }
    }
    // The default item resolves as the shell builds it: file_path + "%02i_%s.png".
    eng::ValueMap d03 = root["dress03"].asValueVector()[0].asValueMap();
    char name[64];
    // The folder and the start of the file name both belong to file_path:
    // "game/skeleton/baby/dress03/clothes" followed by "17_dress03.png". A file_path that stopped
    // at the folder would not give the expected name.
    std::snprintf(name, sizeof name, "%02i_%s.png", 17, d03["slot_name"].asString().c_str());
    EXPECT_EQ(d03["file_path"].asString() + name, "game/skeleton/baby/dress03/clothes17_dress03.png");
}

namespace {

// Builds numbered names with both ends included and the number padded with zeros to width:
// seq("sound/Dress_", 2, 6, 3) gives five names, "sound/Dress_002.mp3" to "sound/Dress_006.mp3".
std::vector<std::string> seq(const std::string& head, int from, int to, int width, const std::string& tail = ".mp3") {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) {
        char num[16];
        std::snprintf(num, sizeof num, "%0*d", width, i);
        out.push_back(head + num + tail);
    }
    return out;
}

// The sound table's keys and files: "sound/" + name (Common, BGM) or scope + "_" + name, but for the
// rows listed with files of their own.
std::map<std::string, std::vector<std::string>> soundTable() {
    // Rows are first filled by the naming rule and then replaced where a row has its own files, so
    // the order of the two halves matters. Keys read "scope:name".
    std::map<std::string, std::vector<std::string>> rows;
    for (const char* n : {"button", "camera", "close", "popup", "new", "drink", "click", "menu", "Open", "button03",
                          "reward", "cry", "usually", "openlid", "putlid", "closelid", "powder", "water", "feces",
                          "diaper", "curtain", "finish", "finishone", "iconmove", "play", "flyinto", "flyout",
                          "Effect_1", "Effect_2", "Propfly", "button02", "smile", "face", "cheer", "Title", "praise",
                          "laughter"})
        rows[std::string("Common:") + n] = {std::string("sound/") + n + ".mp3"};
    for (int i = 1; i <= 4; ++i) rows["BGM:" + seq("bg", i, i, 3, "")[0]] = seq("sound/bg", i, i, 3);
    struct Scope {
        const char* name;
        // Two ranges stand for a gap in the numbering: P004 has no 4013 and P006 has no 6009.
        std::vector<std::pair<int, int>> ranges;
    } scopes[] = {
        {"P000", {{1, 8}}},       {"P001", {{1001, 1013}}}, {"P002", {{2001, 2004}}},
        {"P003", {{3001, 3010}}}, {"P004", {{4001, 4012}, {4014, 4019}}}, {"P005", {{5001, 5015}}},
        {"P006", {{6001, 6008}, {6010, 6022}}}, {"P007", {{7001, 7018}}}, {"P008", {{8001, 8015}}},
    };
    for (const auto& s : scopes)
        for (auto [a, b] : s.ranges)
            for (int i = a; i <= b; ++i) {
                // Padded to four digits, so P000 starts at "0001" and its file is
                // "sound/P000_0001.mp3".
                std::string name = seq("", i, i, 4, "")[0];
                rows[std::string(s.name) + ":" + name] = {"sound/" + std::string(s.name) + "_" + name + ".mp3"};
            }
    // Replaces a row's whole file list. A mistyped key would add a row instead, which the row
    // count in the test below catches.
    auto one = [&](const std::string& key, std::vector<std::string> files) { rows[key] = std::move(files); };
    // Gives consecutive keys one file each, where one() gives a single key several: the P001 call
    // maps 1008 to Wash_001 and so on up to 1012 and Wash_005.
    auto each = [&](const std::string& scope, int firstKey, const std::vector<std::string>& files) {
        for (size_t i = 0; i < files.size(); ++i) rows[scope + ":" + seq("", firstKey + int(i), firstKey + int(i), 4, "")[0]] = {files[i]};
    };
    one("Common:click", seq("sound/click_", 1, 3, 1));
    one("Common:usually", {"sound/usually_2.mp3"});
    one("Common:curtain", seq("sound/curtain_", 1, 2, 1));
    one("Common:praise", seq("sound/common", 1, 5, 3));
    one("Common:laughter", seq("sound/common", 6, 8, 3));
    one("P000:0008", seq("sound/Main_", 1, 3, 3));
    each("P001", 1008, seq("sound/Wash_", 1, 5, 3));
    one("P002:2001", {"sound/Dress_001.mp3"});
    one("P002:2002", seq("sound/Dress_", 2, 6, 3));
    one("P003:3005", {"sound/Prepare_001.mp3"});
    one("P003:3006", seq("sound/Prepare_", 2, 4, 3));
    one("P003:3007", {"sound/Prepare_005.mp3"});
    one("P003:3008", {"sound/Prepare_006.mp3"});
    one("P003:3009", seq("sound/Prepare_", 7, 9, 3));
    one("P004:4009", {"sound/Picnic_001.mp3"});
    one("P004:4010", seq("sound/Picnic_", 2, 3, 3));
    one("P004:4011", {"sound/Picnic_004.mp3"});
    one("P004:4012", {"sound/Picnic_005.mp3"});
    one("P005:5008", {"sound/Health_001.mp3"});
    one("P005:5009", seq("sound/Health_", 2, 4, 3));
    one("P005:5010", {"sound/Health_005.mp3"});
    one("P006:6016", {"sound/Toy_001.mp3"});
    one("P006:6017", seq("sound/Toy_", 2, 3, 3));
    one("P006:6018", seq("sound/Toy_", 4, 5, 3));
    one("P006:6020", seq("sound/P006_6020_", 1, 2, 1));
    one("P006:6022", seq("sound/P006_6022_", 1, 2, 1));
    each("P007", 7008, seq("sound/Bath_", 1, 6, 3));
    one("P007:7014", seq("sound/Bath_", 7, 8, 3));
    // The file numbers do not follow the keys here: 8005 to 8007 take files 6 to 8, and 8008 to
    // 8012 take files 1 to 5.
    each("P008", 8005, seq("sound/Beadroom_", 6, 8, 3));
    each("P008", 8008, seq("sound/Beadroom_", 1, 5, 3));
    one("P008:8014", seq("sound/P008_8014_", 1, 2, 1));
    return rows;
}

}  // namespace

TEST(SoundFiles, EveryRowOfTheSoundTableHasItsFiles) {
    auto rows = soundTable();
    // 37 Common rows, 4 of BGM and 122 in the nine scopes. Overrides replace existing rows, so
    // they leave the count alone.
    ASSERT_EQ(rows.size(), 163u);
    std::set<std::string> expected;
    for (const auto& [key, files] : rows)
        for (const auto& f : files) {
            // Gathered for the check in the other direction below.
            expected.insert(f);
            EXPECT_TRUE(inPack(f)) << key << " -> " << f;
        }
    // No stray sound whose name the table does not know (a misspelt file would pass unseen).
    for (const auto& kv : pack())
        if (kv.first.rfind("sound/", 0) == 0) {
            EXPECT_TRUE(expected.count(kv.first)) << "unknown sound " << kv.first;
        }
}

// A row cut after its hold has a file at least as long, so the hold is what ends it.
TEST(SoundFiles, HeldRowsLastAtLeastTheirHold) {
    auto rows = soundTable();
    const std::pair<const char*, double> holds[] = {
        {"Common:cry", 2.5}, {"Common:face", 0.8}, {"Common:praise", 1.0}, {"P001:1002", 0.3},
        {"P001:1003", 0.7}, {"P001:1007", 0.6}, {"P001:1009", 5.5}, {"P001:1010", 5.0}, {"P001:1011", 3.0},
        {"P001:1012", 3.0}, {"P002:2002", 3.0}, {"P003:3006", 4.0}, {"P003:3008", 2.0}, {"P003:3009", 5.0},
        {"P004:4003", 0.8}, {"P004:4007", 0.6}, {"P004:4010", 6.0}, {"P004:4011", 5.0}, {"P004:4012", 2.5},
        {"P004:4016", 0.6}, {"P004:4018", 1.5}, {"P005:5004", 0.6}, {"P005:5012", 0.6}, {"P005:5014", 0.2},
        {"P006:6020", 0.5}, {"P007:7015", 0.6}, {"P007:7018", 0.8}, {"P008:8005", 29.5}, {"P008:8006", 36.5},
        {"P008:8007", 33.0},
    };
    for (const auto& [key, hold] : holds) {
        // Needed before rows[key], which would quietly add an empty row for an unknown key and
        // leave the loop with nothing to check.
        ASSERT_TRUE(rows.count(key)) << key;
        for (const auto& f : rows[key]) {
            ASSERT_TRUE(inPack(f)) << f;
            double seconds = assetgen::mp3SecondsOf(static_cast<long>(pack().at(f).size() / assetgen::kMp3FrameBytes));
            // Each file of a row must reach the hold. Lengths are rounded to the nearest frame, so
            // asking for exactly the hold can fall short: 29.5 s becomes 1129 frames, about 29.49
            // s. Such a source needs a slightly longer length.
            EXPECT_GE(seconds, hold) << key << " " << f;
        }
    }
}

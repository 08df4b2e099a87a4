// The exact contents of the sound, common, message and talk tables, and the keys the game code reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/director/Application.h"
#include "engine/platform/Settings.h"
#include "shell/config/CommonTemplate.h"
#include "shell/config/ConfigDataTemplate.h"
#include "shell/config/ConfigLanguageSetting.h"
#include "shell/config/MessageTemplate.h"
#include "shell/config/SoundTemplate.h"
#include "shell/config/Template.h"

namespace {

// The format must take exactly one int. A result longer than 63 characters is cut, because the
// buffer also holds the terminator. fmt("P%03i:1", 8) gives "P008:1".
std::string fmt(const char* f, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, n);
    return buf;
}

// Keeps empty pieces, so the result has one more piece than there are separators and is never an
// empty vector. "|a|b|" split at '|' gives "", "a", "b", "", and an empty string gives one empty
// piece.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return out;
        start = p + 1;
    }
}

// "sound/<stem>.mp3" for each stem.
std::string files(std::initializer_list<std::string> stems) {
    // The separator goes in front of a stem once the string is non-empty, so there is no leading
    // or trailing colon. files({"Bath_007", "Bath_008"}) gives
    // "sound/Bath_007.mp3:sound/Bath_008.mp3", and one stem gives a bare path.
    std::string out;
    for (const std::string& s : stems) out += (out.empty() ? "" : ":") + ("sound/" + s + ".mp3");
    return out;
}

// The sound keys, written out scope by scope as the table lists them.
std::set<std::string> expectedSoundKeys() {
    std::set<std::string> keys;
    // These 37 names must agree with the "Common" count in SoundKeysAndCountsPerScope. Letter case
    // matters, as in "Open" and "Title".
    for (const char* n :
         {"button", "camera",   "close",  "popup",    "new",      "drink",   "click",     "menu",
          "Open",   "button03", "reward", "cry",      "usually",  "openlid", "putlid",    "closelid",
          "powder", "water",    "feces",  "diaper",   "curtain",  "finish",  "finishone", "iconmove",
          "play",   "flyinto",  "flyout", "Effect_1", "Effect_2", "Propfly", "button02",  "smile",
          "face",   "cheer",    "Title",  "praise",   "laughter"})
        keys.insert(std::string("Common:") + n);
    for (int i = 1; i <= 4; ++i) keys.insert(fmt("BGM:bg%03d", i));
    // An inclusive run of numbers within one scope. A scope with a gap in its numbers takes two
    // runs.
    struct Range {
        const char* scope;
        int from, to;
    };
    // P004 has no 4013 and P006 no 6009, hence their two runs each. The runs add up to 122 keys,
    // which with 37 common and 4 music keys makes the 163 rows the tests expect.
    const Range ranges[] = {{"P000", 1, 8},       {"P001", 1001, 1013}, {"P002", 2001, 2004},
                            {"P003", 3001, 3010}, {"P004", 4001, 4012}, {"P004", 4014, 4019},
                            {"P005", 5001, 5015}, {"P006", 6001, 6008}, {"P006", 6010, 6022},
                            {"P007", 7001, 7018}, {"P008", 8001, 8015}};
    // The number is padded to four digits, which matters for P000 alone: 1 becomes "P000:0001",
    // while 1001 stays "P001:1001".
    for (const Range& r : ranges)
        for (int i = r.from; i <= r.to; ++i) keys.insert(std::string(r.scope) + fmt(":%04d", i));
    return keys;
}

// Files of a key by the general rule.
std::string ruleFiles(const std::string& key) {
    // The key must have the form scope:name. Common and BGM files carry no scope in their name, so
    // "BGM:bg001" gives "sound/bg001.mp3", while "P004:4017" gives "sound/P004_4017.mp3".
    const size_t colon = key.find(':');
    const std::string scope = key.substr(0, colon), name = key.substr(colon + 1);
    if (scope == "Common" || scope == "BGM") return "sound/" + name + ".mp3";
    return "sound/" + scope + "_" + name + ".mp3";
}

// The rows whose files differ from the rule.
std::map<std::string, std::string> fileExceptions() {
    // The order of the stems counts, because the test compares the joined text and not a set of
    // files. A row that follows the general rule needs no entry here.
    std::map<std::string, std::string> m = {
        {"Common:click", files({"click_1", "click_2", "click_3"})},
        {"Common:usually", files({"usually_2"})},
        {"Common:curtain", files({"curtain_1", "curtain_2"})},
        {"Common:praise", files({"common001", "common002", "common003", "common004", "common005"})},
        {"Common:laughter", files({"common006", "common007", "common008"})},
        {"P000:0008", files({"Main_001", "Main_002", "Main_003"})},
        {"P002:2001", files({"Dress_001"})},
        {"P002:2002", files({"Dress_002", "Dress_003", "Dress_004", "Dress_005", "Dress_006"})},
        {"P003:3005", files({"Prepare_001"})},
        {"P003:3006", files({"Prepare_002", "Prepare_003", "Prepare_004"})},
        {"P003:3007", files({"Prepare_005"})},
        {"P003:3008", files({"Prepare_006"})},
        {"P003:3009", files({"Prepare_007", "Prepare_008", "Prepare_009"})},
        {"P004:4009", files({"Picnic_001"})},
        {"P004:4010", files({"Picnic_002", "Picnic_003"})},
        {"P004:4011", files({"Picnic_004"})},
        {"P004:4012", files({"Picnic_005"})},
        {"P005:5008", files({"Health_001"})},
        {"P005:5009", files({"Health_002", "Health_003", "Health_004"})},
        {"P005:5010", files({"Health_005"})},
        {"P006:6016", files({"Toy_001"})},
        {"P006:6017", files({"Toy_002", "Toy_003"})},
        {"P006:6018", files({"Toy_004", "Toy_005"})},
        {"P006:6020", files({"P006_6020_1", "P006_6020_2"})},
        {"P006:6022", files({"P006_6022_1", "P006_6022_2"})},
        {"P007:7014", files({"Bath_007", "Bath_008"})},
        {"P008:8005", files({"Beadroom_006"})},
        {"P008:8006", files({"Beadroom_007"})},
        {"P008:8007", files({"Beadroom_008"})},
        {"P008:8014", files({"P008_8014_1", "P008_8014_2"})},
    };
    // These runs pair consecutive keys with consecutive files: P001:1008 to 1012 take Wash_001 to
    // Wash_005, P007:7008 to 7013 take Bath_001 to Bath_006, and P008:8008 to 8012 take
    // Beadroom_001 to Beadroom_005. They add 16 entries to the 30 written out above. Bath
    // continues at P007:7014, and Beadroom_006 to 008 belong to the lower keys P008:8005 to 8007.
    for (int i = 0; i < 5; ++i) m[fmt("P001:%d", 1008 + i)] = files({fmt("Wash_%03d", i + 1)});
    for (int i = 0; i < 6; ++i) m[fmt("P007:%d", 7008 + i)] = files({fmt("Bath_%03d", i + 1)});
    for (int i = 0; i < 5; ++i) m[fmt("P008:%d", 8008 + i)] = files({fmt("Beadroom_%03d", i + 1)});
    return m;
}

// The expected playback values of one sound row. The exclusion is a comma-separated list of full
// sound keys, and an empty string means the row has none.
struct Playback {
    float hold;
    float delay;
    bool loop;
    const char* exclusion;
};

// Rows with a hold, a delay, a loop or an exclusion list; all others have none.
std::map<std::string, Playback> playbackExceptions() {
    // Lists shared word for word by several rows. The text is compared as it stands, so the order
    // of the keys counts: P001:1009 and P001:1010 name the same five keys as this list but in
    // another order, and are therefore written out in full below.
    const char* wash = "P001:1011,P001:1009,P001:1010,P001:1012,Common:praise";
    const char* prepare = "P003:3006,P003:3008,P003:3009,Common:praise";
    const char* picnic = "P004:4010,P004:4011,P004:4012,Common:praise";
    // An exclusion list often names its own row, as with "Common:cry", but need not: P004:4018 and
    // P008:8005 to 8007 have a hold and no list.
    std::map<std::string, Playback> m = {
        {"Common:drink", {0, 0, true, ""}},
        {"Common:cry", {2.5f, 0, false, "Common:cry"}},
        {"Common:button02", {0, 0, false, "Common:button02"}},
        {"Common:face", {0.8f, 0, false, "Common:face"}},
        {"Common:praise", {1.0f, 0, false, "Common:praise"}},
        {"P001:1002", {0.3f, 0, false, "P001:1002"}},
        {"P001:1003", {0.7f, 0, false, "P001:1003"}},
        {"P001:1007", {0.6f, 0, false, "P001:1007"}},
        {"P001:1009", {5.5f, 0, false, "P001:1009,P001:1010,P001:1011,P001:1012,Common:praise"}},
        {"P001:1010", {5.0f, 0, false, "P001:1010,P001:1009,P001:1011,P001:1012,Common:praise"}},
        {"P001:1011", {3.0f, 0, false, wash}},
        {"P001:1012", {3.0f, 0, false, wash}},
        {"P002:2002", {3.0f, 0, false, "P002:2002,Common:praise"}},
        {"P003:3006", {4.0f, 0, false, prepare}},
        {"P003:3008", {2.0f, 0, false, prepare}},
        {"P003:3009", {5.0f, 0, false, prepare}},
        {"P004:4003", {0.8f, 0, false, "P004:4003"}},
        {"P004:4007", {0.6f, 0, false, "P004:4007"}},
        {"P004:4010", {6.0f, 0, false, picnic}},
        {"P004:4011", {5.0f, 0, false, picnic}},
        {"P004:4012", {2.5f, 0, false, picnic}},
        {"P004:4016", {0.6f, 0, false, "P004:4016"}},
        {"P004:4018", {1.5f, 0, false, ""}},
        {"P004:4019", {0, 0.4f, false, ""}},
        {"P005:5004", {0.6f, 0, false, "P005:5004"}},
        {"P005:5012", {0.6f, 0, false, "P005:5012"}},
        {"P005:5014", {0.2f, 0, false, "P005:5014"}},
        {"P006:6019", {0, 0, true, ""}},
        {"P006:6020", {0.5f, 0, false, "P006:6020"}},
        {"P007:7015", {0.6f, 0, false, "P007:7015"}},
        {"P007:7018", {0.8f, 0, false, "P007:7018"}},
        {"P008:8005", {29.5f, 0, false, ""}},
        {"P008:8006", {36.5f, 0, false, ""}},
        {"P008:8007", {33.0f, 0, false, ""}},
    };
    // Ten more rows that loop and have nothing else set. With the 34 above they make the 44 that
    // SoundPlaybackSettings asserts. Assigning through the index would silently replace an entry
    // already written above, and the total would then come out short.
    for (const char* k : {"P000:0004", "P000:0005", "P000:0006", "P000:0007", "P003:3001", "P003:3002",
                          "P003:3003", "P007:7001", "P007:7002", "P007:7004"})
        m[k] = {0, 0, true, ""};
    return m;
}

const char* const kPlatforms[] = {"iOS", "Amazon", "Google"};
// Each platform is expected to have each of these names, so the common table holds 3 x 7 = 21 keys
// such as "iOS:EMAIL_SHARE". A new name here raises that total by three.
const char* const kCommonNames[] = {"THIS_APP_ID",   "THIS_APP_STORE_URL",         "THIS_APP_STORE_URL_LONG",
                                    "GOOGLE_ADS_ID", "GOOGLE_ADS_ID_INTERSTITIAL", "EMAIL_FEEDBACK",
                                    "EMAIL_SHARE"};

// Stored settings are wiped before each test and the language singleton is released after it, so
// that a language picked by one test does not carry over into the next. Tests that depend on a
// language choose it with useLanguage before they load a table.
class Contents : public ::testing::Test {
protected:
    void SetUp() override { eng::Settings::getInstance()->resetAll(); }
    void TearDown() override { ConfigLanguageSetting::release(); }
    // The language is stored, so no system language (and no application) is needed.
    static void useLanguage(int language) { ConfigLanguageSetting::instance()->setCurLanguage(language); }
};

}  // namespace

TEST_F(Contents, SoundKeysAndCountsPerScope) {
    // The reference is bound to the static map itself, so it shows the rows that InitData loads on
    // the next line.
    const auto& map = ConfigDataTemplate<SoundTemplate>::mapdata;
    SoundTemplate::InitData();
    ASSERT_EQ(map.size(), 163u);
    std::set<std::string> keys;
    for (auto& e : map) keys.insert(e.first);
    // Comparing whole sets catches a missing key as well as an extra one, which the count alone
    // would not if one key had been swapped for another.
    EXPECT_EQ(keys, expectedSoundKeys());

    const std::map<std::string, size_t> perScope = {{"Common", 37}, {"BGM", 4},   {"P000", 8},  {"P001", 13},
                                                    {"P002", 4},    {"P003", 10}, {"P004", 18}, {"P005", 15},
                                                    {"P006", 21},   {"P007", 18}, {"P008", 15}};
    // Lis is asked for the rows of one scope at a time. If each count matches and they add up to
    // the size of the map, no row is left under a scope that this list does not name.
    size_t total = 0;
    for (auto& s : perScope) {
        EXPECT_EQ(ConfigDataTemplate<SoundTemplate>::Lis(s.first).size(), s.second) << s.first;
        total += s.second;
    }
    EXPECT_EQ(total, 163u);
    // A row repeats its key in a field of its own, which must agree with the key it is filed
    // under.
    for (auto& e : map) EXPECT_EQ(e.second->key, e.first);
}

TEST_F(Contents, SoundFilesByRuleAndExceptions) {
    const auto exceptions = fileExceptions();
    // 30 entries written out and 16 generated. A key entered twice would collapse in the map and
    // show up here as a smaller number.
    ASSERT_EQ(exceptions.size(), 46u);
    for (auto& e : ConfigDataTemplate<SoundTemplate>::mapdata) {
        // A row either has an entry in the exceptions, which must match exactly, or must follow
        // the rule. A new row with irregular files therefore fails until it is entered in
        // fileExceptions.
        auto it = exceptions.find(e.first);
        EXPECT_EQ(e.second->files, it != exceptions.end() ? it->second : ruleFiles(e.first)) << e.first;
    }
    // Two rows checked against plain literals, so that a mistake in ruleFiles cannot pass by being
    // made on both sides. One has a scope without prefix, the other a scope with one.
    EXPECT_EQ(SoundTemplate::Tem("Common:button")->files, "sound/button.mp3");
    EXPECT_EQ(SoundTemplate::Tem("P004:4017")->files, "sound/P004_4017.mp3");
}

TEST_F(Contents, SoundPlaybackSettings) {
    const auto exceptions = playbackExceptions();
    // 34 entries written out and 10 plain loops. The count guards the list against keys that
    // overwrite each other.
    ASSERT_EQ(exceptions.size(), 44u);
    for (auto& e : ConfigDataTemplate<SoundTemplate>::mapdata) {
        // The checks below do not print the key themselves, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(e.first);
        const SoundTemplate& row = *e.second;
        auto it = exceptions.find(e.first);
        // A row without an entry must have no hold, no delay, no loop and an empty exclusion, so a
        // setting added to the table has to be added to playbackExceptions too.
        const Playback want = it != exceptions.end() ? it->second : Playback{0, 0, false, ""};
        EXPECT_FLOAT_EQ(row.hold, want.hold);
        EXPECT_FLOAT_EQ(row.delay, want.delay);
        EXPECT_EQ(row.loop, want.loop);
        EXPECT_EQ(row.exclusion, want.exclusion);
        // Mode and volume are the same for the whole table and so have no place in Playback.
        EXPECT_EQ(row.mode, "NoRepetitionRandom");
        EXPECT_FLOAT_EQ(row.volume, 1.0f);
        // Every key an exclusion list names is a row.
        if (!row.exclusion.empty()) {
            // The emptiness check around this loop is needed because split returns one empty piece
            // for an empty string, and that piece would then be looked up as a key.
            for (const std::string& k : split(row.exclusion, ','))
                EXPECT_NE(SoundTemplate::Tem(k), nullptr) << k;
        }
    }
}

TEST_F(Contents, SoundTableIsTheSameInEveryLanguage) {
    useLanguage(0);
    // The file strings are copied out, since the same static map is loaded again for the second
    // language.
    std::map<std::string, std::string> english;
    SoundTemplate::InitData();
    for (auto& e : ConfigDataTemplate<SoundTemplate>::mapdata) english[e.first] = e.second->files;
    useLanguage(1);
    SoundTemplate::InitData();
    // Proves that the second load really took place in the other language. Without it the
    // comparison could be between one load and itself and would always hold.
    ASSERT_EQ(ConfigDataTemplate<SoundTemplate>::lastLoadLanguage, "Chinese");
    std::map<std::string, std::string> chinese;
    for (auto& e : ConfigDataTemplate<SoundTemplate>::mapdata) chinese[e.first] = e.second->files;
    EXPECT_EQ(english, chinese);
}

TEST_F(Contents, CommonTableKeysAndValueForms) {
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        CommonTemplate::InitData();
        std::set<std::string> want;
        // Builds the full cross product of platforms and names, so a name that is present for one
        // platform and absent for another is reported.
        for (const char* p : kPlatforms)
            for (const char* n : kCommonNames) want.insert(std::string(p) + ":" + n);
        std::set<std::string> have;
        for (auto& e : ConfigDataTemplate<CommonTemplate>::mapdata) have.insert(e.first);
        EXPECT_EQ(have, want);
        ASSERT_EQ(have.size(), 21u);

        for (const char* p : kPlatforms) {
            SCOPED_TRACE(p);
            // Reads one value of the current platform and returns it as a copy; "THIS_APP_ID"
            // becomes "iOS:THIS_APP_ID" on the first round.
            auto value = [p](const char* name) {
                return ConfigDataTemplate<CommonTemplate>::TemOrEmpty(std::string(p) + ":" + name).value;
            };
            EXPECT_FALSE(value("THIS_APP_ID").empty());
            EXPECT_NE(value("THIS_APP_ID"), "debug_appid");
            // The short address may use any scheme, but the long one must begin with https. rfind
            // with position 0 can match at the very start and nowhere else, so the result is 0 or
            // npos.
            EXPECT_NE(value("THIS_APP_STORE_URL").find("://"), std::string::npos);
            EXPECT_EQ(value("THIS_APP_STORE_URL_LONG").rfind("https://", 0), 0u);
            for (const char* ad : {"GOOGLE_ADS_ID", "GOOGLE_ADS_ID_INTERSTITIAL"}) {
                // Exactly one slash, with text before it and digits after it. The separate check
                // that the second part is not empty is needed because all_of is true for an empty
                // range.
                const auto parts = split(value(ad), '/');
                ASSERT_EQ(parts.size(), 2u) << ad;
                EXPECT_FALSE(parts[0].empty());
                EXPECT_FALSE(parts[1].empty());
                EXPECT_TRUE(std::all_of(parts[1].begin(), parts[1].end(), ::isdigit)) << ad;
            }
            // Recipient and subject; the subject ends in "V" for the version the reader appends.
            const auto feedback = split(value("EMAIL_FEEDBACK"), '|');
            ASSERT_EQ(feedback.size(), 2u);
            EXPECT_NE(feedback[0].find('@'), std::string::npos);
            // This has to stop the test and not just record a failure, because back() on an empty
            // string is undefined.
            ASSERT_FALSE(feedback[1].empty());
            EXPECT_EQ(feedback[1].back(), 'V');
            // "|subject|body|" with a single "%s" (the store link) and no other conversion.
            const std::string share = value("EMAIL_SHARE");
            const auto pieces = split(share, '|');
            // Three bars make four pieces, and the outer bars make the first and the last of them
            // empty. A bar inside the subject or body would shift the pieces and fail here.
            ASSERT_EQ(pieces.size(), 4u);
            EXPECT_TRUE(pieces[0].empty());
            EXPECT_FALSE(pieces[1].empty());
            EXPECT_TRUE(pieces[3].empty());
            // Counted over the whole string, so together with the next check the one percent sign
            // must be the "%s" in the body. Even a literal percent, such as a width of 50%, would
            // fail.
            EXPECT_EQ(std::count(share.begin(), share.end(), '%'), 1);
            EXPECT_NE(pieces[2].find("%s"), std::string::npos);
            // The iOS body must contain an image tag, and the bodies for Amazon and Google must
            // not.
            const bool html = pieces[2].find("<img") != std::string::npos;
            EXPECT_EQ(html, std::string(p) == "iOS");
        }
    }
}

TEST_F(Contents, MessageTableBothVariants) {
    struct Row {
        const char* key;
        const char* english;
        const char* chinese;
    };
    // The three chinaAudit rows have the same Chinese text in both variants; the p005 units are
    // what differs between the languages.
    const Row rows[] = {
        {"chinaAudit:title", "健康游戏忠告", "健康游戏忠告"},
        {"chinaAudit:message001", "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防上当受骗。",
         "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防上当受骗。"},
        {"chinaAudit:message002", "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。",
         "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。"},
        {"p005:f", "F", "度"},
        {"p005:cm", "cm", "厘米"},
        {"p005:kg", "kg", "公斤"},
    };
    for (int language : {0, 1}) {
        useLanguage(language);
        MessageTemplate::InitData();
        // Six rows in the table and six distinct keys found below mean there is no further row.
        EXPECT_EQ(ConfigDataTemplate<MessageTemplate>::mapdata.size(), 6u);
        for (const Row& r : rows) {
            const MessageTemplate* m = MessageTemplate::Tem(r.key);
            // The row is dereferenced right after this, so a missing one must end the test.
            ASSERT_NE(m, nullptr) << r.key;
            EXPECT_EQ(m->key, r.key);
            EXPECT_EQ(m->text, language == 1 ? r.chinese : r.english) << r.key;
        }
    }
}

TEST_F(Contents, TalkTableBothVariants) {
    struct Row {
        const char* key;
        const char* soundKey;
        float duration;
        const char* english;
        const char* chinese;
    };
    // Each row names the voice that goes with its text, for instance P001:1008, whose file is
    // Wash_001. The English text of P004:1 ends in a space, which belongs to the expected value.
    const Row rows[] = {
        {"P001:1", "P001:1008", 3.0f, "Little princess is awake. Let's clean her up.",
         "小公主已经醒了，帮她梳理下吧。"},
        {"P002:1", "P002:2001", 3.0f, "Help baby princess choose a perfect outfit for the day.",
         "帮公主宝宝挑选一件靓丽的衣裳吧。"},
        {"P003:1", "P003:3005", 2.0f, "Please decorate the stroller for the trip.",
         "请为旅行装饰下婴儿车吧。"},
        {"P004:1", "P004:4009", 2.0f, "She's getting kind of excited. Come on! ",
         "她开始有点兴奋了，加油哟！"},
        {"P005:1", "P005:5008", 3.0f, "Give her a regular check-up to ensure she's in good health.",
         "为她做一次常规体检吧，确保她一身健康。"},
        {"P006:1", "P006:6016", 3.0f, "Hope my sweetie will love the toy room!",
         "希望我的小甜心能喜欢这个玩具房。"},
        {"P007:1", "P007:7008", 3.0f, "It will be nice to have a warm bubble bath after a long day.",
         "累了一天，洗个泡泡浴真是舒服啊。"},
        {"P008:1", "P008:8008", 2.0f, "The night falls. Time to go to bed!",
         "夜幕降临，是时候上床睡觉觉了。"},
    };
    for (int language : {0, 1}) {
        useLanguage(language);
        Template::InitData();
        // One opening line for each of the scopes P001 to P008.
        EXPECT_EQ(ConfigDataTemplate<Template>::mapdata.size(), 8u);
        for (const Row& r : rows) {
            SCOPED_TRACE(r.key);
            const Template* t = Template::Tem(r.key);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->soundKey, r.soundKey);
            EXPECT_FLOAT_EQ(t->duration, r.duration);
            EXPECT_EQ(t->text, language == 1 ? r.chinese : r.english);
            EXPECT_NE(SoundTemplate::Tem(t->soundKey), nullptr);  // the voice is a sound row
        }
    }
}

// Every key the game code reads must have a row. Readers add their keys here as they come.
TEST_F(Contents, EveryKeyTheCodeReadsHasARow) {
    // Says which template looks the key up in the switch below. A further table needs both an
    // enumerator here and a case there.
    enum Table { Common, Message, Sound, Talk };
    struct Use {
        Table table;
        std::string key;
    };
    std::vector<Use> uses = {
        {Common, "Google:THIS_APP_ID"},
        {Common, "Google:THIS_APP_STORE_URL"},
        {Common, "Google:THIS_APP_STORE_URL_LONG"},
        {Common, "Google:GOOGLE_ADS_ID"},
        {Common, "Google:EMAIL_FEEDBACK"},
        {Common, "Google:EMAIL_SHARE"},
        {Message, "chinaAudit:title"},
        {Message, "chinaAudit:message001"},
        {Message, "chinaAudit:message002"},
        {Message, "p005:f"},
        {Message, "p005:cm"},
        {Message, "p005:kg"},
    };
    // The talk dialog's "P%03i:1" for every activity.
    for (int n = 1; n <= 8; ++n) uses.push_back({Talk, fmt("P%03i:1", n)});
    // Both variants are checked, because a row could be present in one language and absent in the
    // other; the failure message names the language.
    for (int language : {0, 1}) {
        useLanguage(language);
        for (const Use& u : uses) {
            // Kept outside the switch so that one check after it reports the key and language for
            // whichever table was asked.
            bool present = false;
            switch (u.table) {
                case Common:
                    present = CommonTemplate::Tem(u.key) != nullptr;
                    break;
                case Message:
                    present = MessageTemplate::Tem(u.key) != nullptr;
                    break;
                case Sound:
                    present = SoundTemplate::Tem(u.key) != nullptr;
                    break;
                case Talk:
                    present = Template::Tem(u.key) != nullptr;
                    break;
            }
            EXPECT_TRUE(present) << u.key << " (language " << language << ")";
        }
    }
}

TEST_F(Contents, EverySoundFileIsInTheAssetPack) {
#ifdef CRADLE_ASSET_DIR
    const std::filesystem::path pack = CRADLE_ASSET_DIR;
    // GTEST_SKIP returns from the test, so a machine without the generated folder reports it as
    // skipped, neither passed nor failed.
    if (!std::filesystem::is_directory(pack)) GTEST_SKIP() << "no generated asset pack at " << pack;
    SoundTemplate::InitData();
    // A row can name several files joined by colons. The Common:curtain row, for example, leads to
    // two checks, sound/curtain_1.mp3 and sound/curtain_2.mp3, both relative to the pack folder.
    for (auto& e : ConfigDataTemplate<SoundTemplate>::mapdata)
        for (const std::string& f : split(e.second->files, ':'))
            EXPECT_TRUE(std::filesystem::is_regular_file(pack / f)) << e.first << ": " << f;
#else
    GTEST_SKIP() << "the build exposes no asset pack folder (CRADLE_ASSET_DIR)";
#endif
}

// The configuration tables (access, fill rule, contents) and the language setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/director/Application.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "shell/config/CommonTemplate.h"
#include "shell/config/ConfigDataTemplate.h"
#include "shell/config/ConfigLanguageSetting.h"
#include "shell/config/MessageTemplate.h"
#include "shell/config/SoundTemplate.h"
#include "shell/config/Template.h"

namespace fs = std::filesystem;

namespace {

// The values are the numbers stored under "LanguageType" and must agree with the name table
// checked in LanguageNamesByValue.
enum Lang { English = 0, Chinese = 1, French = 2, Korean = 8 };

// Puts the table of one row type back to its state before the first access. The name has to go as
// well as the rows, because a table whose last language equals the current one is not filled
// again.
template <class T>
void forgetTable() {
    ConfigDataTemplate<T>::clear();
    ConfigDataTemplate<T>::isInstance = false;
    ConfigDataTemplate<T>::lastLoadLanguage = "None";
}

// One application delegate (the source of the system language) and a private writable folder.
class ConfigEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // settings file.
        dir = fs::temp_directory_path() / ("cradle_config_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        eng::FileUtils::getInstance()->setWritablePath(dir.string());
        // Made once for the whole program, before the first case runs, since the language setting
        // takes the system language from it.
        app = new eng::Application();
    }
    void TearDown() override {
        delete app;
        fs::remove_all(dir);
    }
    fs::path dir;
    eng::Application* app = nullptr;
};

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new ConfigEnvironment);

class Config : public ::testing::Test {
protected:
    void SetUp() override { reset("en_US.UTF-8"); }
    void TearDown() override { reset(""); }

    // A fresh launch: nothing stored, the given system language, no language instance, empty tables.
    static void reset(const std::string& systemLanguage) {
        eng::Settings::getInstance()->resetAll();
        eng::Application::setLanguageSetting(systemLanguage);
        // Without this the old instance would keep the language of the previous case; the next
        // instance() call then reads the store and the system language afresh.
        ConfigLanguageSetting::release();
        forgetTable<CommonTemplate>();
        forgetTable<MessageTemplate>();
        forgetTable<SoundTemplate>();
        forgetTable<Template>();
    }
    // Goes through the real setter, so each call also stores the value and flushes it. The tables
    // are not touched here; they notice the change at their next access.
    static void useLanguage(int language) { ConfigLanguageSetting::instance()->setCurLanguage(language); }

    template <class T>
    static std::vector<std::string> keysOf() {
        T::InitData();
        std::vector<std::string> keys;
        for (auto& e : ConfigDataTemplate<T>::mapdata) keys.push_back(e.first);
        return keys;
    }
};

}  // namespace

// ---- language setting ----

TEST_F(Config, LanguageNamesByValue) {
    // Besides the named languages, 6 itself, the values after 12 and negative ones all give
    // "Default", so any stored integer has a usable name.
    const std::map<int, const char*> names = {
        {0, "English"},    {1, "Chinese"},     {2, "French"},  {3, "Italian"},  {4, "German"},
        {5, "Spanish"},    {6, "Default"},     {7, "Russian"}, {8, "Korean"},   {9, "Japanese"},
        {10, "Hungarian"}, {11, "Portuguese"}, {12, "Arabic"}, {13, "Default"}, {-1, "Default"},
        {-7, "Default"},   {1000, "Default"},
    };
    for (const auto& n : names)
        EXPECT_EQ(ConfigLanguageSetting::calcLanguageName(n.first), n.second) << n.first;
}

TEST_F(Config, SystemLanguageIsUsedWhenNothingIsStored) {
    struct Case {
        const char* system;
        int language;
        const char* name;
        const char* kgUnit;  // which variant the tables use
    };
    // Dutch has no entry of its own and falls to 6, "Default", whose tables hold the English
    // variants.
    const Case cases[] = {
        {"fr_FR.UTF-8", French, "French", "kg"},
        {"zh_CN.UTF-8", Chinese, "Chinese", "公斤"},
        {"en", English, "English", "kg"},
        {"nl_NL", 6, "Default", "kg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        reset(c.system);
        ConfigLanguageSetting* s = ConfigLanguageSetting::instance();
        EXPECT_EQ(s->getCurLanguage(), c.language);
        EXPECT_EQ(s->getCurLanguageName(), c.name);
        EXPECT_EQ(ConfigDataTemplate<MessageTemplate>::TemOrEmpty("p005:kg").text, c.kgUnit);
        // The table remembers the language by name, and this name decides whether the next access
        // fills it again.
        EXPECT_EQ(ConfigDataTemplate<MessageTemplate>::lastLoadLanguage, c.name);
        EXPECT_EQ(eng::Settings::getInstance()->getFlushCount(), 0);  // querying writes nothing
    }
}

TEST_F(Config, StoredLanguageWinsAndAnUnknownOneIsDefault) {
    reset("fr_FR");
    // Stored before the first instance() call. The system language is French here, so "Korean" can
    // only have come from the store.
    eng::Settings::getInstance()->setIntegerForKey("LanguageType", Korean);
    EXPECT_EQ(ConfigLanguageSetting::instance()->getCurLanguageName(), "Korean");

    reset("zh_CN");
    eng::Settings::getInstance()->setIntegerForKey("LanguageType", 42);
    // The unknown number is handed back as stored; only the name derived from it falls back to
    // "Default".
    EXPECT_EQ(ConfigLanguageSetting::instance()->getCurLanguage(), 42);
    EXPECT_EQ(ConfigLanguageSetting::instance()->getCurLanguageName(), "Default");
    // "Default" selects the English variants.
    EXPECT_EQ(ConfigDataTemplate<MessageTemplate>::TemOrEmpty("p005:cm").text, "cm");
    EXPECT_EQ(ConfigDataTemplate<Template>::TemOrEmpty("P008:1").text, "The night falls. Time to go to bed!");
}

TEST_F(Config, SetCurLanguageStoresFlushesAndSurvivesALaunch) {
    eng::Settings* settings = eng::Settings::getInstance();
    const int flushes = settings->getFlushCount();
    ConfigLanguageSetting::instance()->setCurLanguage(eng::LanguageType::CHINESE);
    EXPECT_EQ(settings->getFlushCount(), flushes + 1);
    // The fallback of -1 is no language of the table, so a value that was never stored could not
    // pass as Chinese.
    EXPECT_EQ(settings->getIntegerForKey("LanguageType", -1), Chinese);
    EXPECT_EQ(ConfigLanguageSetting::instance()->getCurLanguageName(), "Chinese");

    // Both steps are needed for a second launch: the release drops the language held in memory,
    // and the reload drops settings that never reached the file.
    ConfigLanguageSetting::release();
    settings->reload();  // a second launch reads the flushed file
    EXPECT_EQ(ConfigLanguageSetting::instance()->getCurLanguage(), Chinese);
    EXPECT_EQ(ConfigLanguageSetting::instance()->queryUsedLanguage(), Chinese);
}

// ---- access and fill rule ----

TEST_F(Config, LanguageChangeRefillsWithNewRowObjects) {
    useLanguage(English);
    // The first access fills the table, so no case has to call InitData() before Tem().
    Template* first = Template::Tem("P001:1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, "Little princess is awake. Let's clean her up.");
    first->text = "marked";  // an old row object keeps the mark; a new one cannot have it

    EXPECT_EQ(Template::Tem("P001:1")->text, "marked");  // same language: no refill
    // Setting the language that is already in use must not refill the table either; the marked row
    // would be lost if it did.
    useLanguage(English);
    EXPECT_EQ(Template::Tem("P001:1")->text, "marked");

    // From here on the pointer taken above is left alone, because the refill replaces the row
    // objects. Code that keeps a row across a language change has to look it up again.
    useLanguage(Chinese);
    EXPECT_EQ(Template::Tem("P001:1")->text, "小公主已经醒了，帮她梳理下吧。");

    // French selects the same English variant, but the name changed: the rows are made again.
    useLanguage(English);
    SoundTemplate* sound = SoundTemplate::Tem("Common:button");
    ASSERT_NE(sound, nullptr);
    sound->files = "marked";
    useLanguage(French);
    EXPECT_EQ(SoundTemplate::Tem("Common:button")->files, "sound/button.mp3");
    EXPECT_EQ(ConfigDataTemplate<SoundTemplate>::lastLoadLanguage, "French");
    // The same number of rows as after a first fill: a refill replaces the old rows and does not
    // add to them.
    EXPECT_EQ(ConfigDataTemplate<SoundTemplate>::mapdata.size(), 163u);
}

TEST_F(Config, MissingKeyGivesNullOrAnEmptyRowAndAddsNothing) {
    EXPECT_EQ(ConfigDataTemplate<SoundTemplate>::Tem("Common:nothing"), nullptr);
    EXPECT_EQ(ConfigDataTemplate<SoundTemplate>::Tem(""), nullptr);
    // A scope alone is not a key, even if rows with that scope exist.
    EXPECT_EQ(ConfigDataTemplate<CommonTemplate>::Tem("Google:"), nullptr);
    EXPECT_EQ(ConfigDataTemplate<MessageTemplate>::Tem("P005:kg"), nullptr);  // keys are case-sensitive
    // The failed lookups above must not have grown the table, as a lookup by operator[] on a map
    // would.
    EXPECT_EQ(ConfigDataTemplate<SoundTemplate>::mapdata.size(), 163u);
    EXPECT_EQ(ConfigDataTemplate<SoundTemplate>::Lis("Common").size(), 37u);

    eng::LogCapture::clear();
    const SoundTemplate& s = ConfigDataTemplate<SoundTemplate>::TemOrEmpty("P009:1");
    // A miss through TemOrEmpty() is logged once with its key, so a mistyped key can be found
    // although the caller simply gets an empty row.
    EXPECT_EQ(eng::LogCapture::count("no row for key \"P009:1\"", "QDUtils"), 1u);
    EXPECT_EQ(s.key, "");
    EXPECT_EQ(s.files, "");
    EXPECT_EQ(s.hold, 0.0f);
    EXPECT_FALSE(s.loop);
    const Template& t = ConfigDataTemplate<Template>::TemOrEmpty("P009:1");
    EXPECT_EQ(t.soundKey, "");
    EXPECT_EQ(t.duration, 0.0f);
    EXPECT_EQ(ConfigDataTemplate<CommonTemplate>::TemOrEmpty("Google:NOPE").value, "");
    EXPECT_EQ(ConfigDataTemplate<Template>::mapdata.size(), 8u);

    // Present keys give the real row, silently.
    eng::LogCapture::clear();
    // Compares addresses: for a present key the reference is to the stored row itself and not to a
    // copy.
    EXPECT_EQ(&ConfigDataTemplate<SoundTemplate>::TemOrEmpty("BGM:bg001"), SoundTemplate::Tem("BGM:bg001"));
    EXPECT_TRUE(eng::LogCapture::lines().empty());
}

TEST_F(Config, SecondRowWithAPresentKeyIsNotStored) {
    // Filled first on purpose, so that the real "p005:kg" row is there before the second one
    // arrives.
    MessageTemplate::InitData();
    ConfigDataTemplate<MessageTemplate>::insert(new MessageTemplate{"p005:kg", "pounds"});
    // The first row wins. The table keeps "kg" and its six rows, and "pounds" is not stored.
    EXPECT_EQ(MessageTemplate::Tem("p005:kg")->text, "kg");
    EXPECT_EQ(ConfigDataTemplate<MessageTemplate>::mapdata.size(), 6u);
}

TEST_F(Config, LisByScope) {
    struct Case {
        const char* prefix;
        size_t count;
        const char* first;
        const char* last;
    };
    // The scope is matched up to its colon, and the colon is added if the caller left it out:
    // "P001" and "P001:" give the same rows, while "P00" looks for "P00:" and finds none. The
    // numbers have gaps, so P004 runs from 4001 to 4019 with only 18 rows.
    const Case cases[] = {
        {"P001", 13, "P001:1001", "P001:1013"},
        {"P001:", 13, "P001:1001", "P001:1013"},
        {"P00", 0, nullptr, nullptr},
        {"P004", 18, "P004:4001", "P004:4019"},
        {"Common", 37, "Common:Effect_1", "Common:water"},  // byte order: capitals first
        {"BGM", 4, "BGM:bg001", "BGM:bg004"},
        {"P006", 21, "P006:6001", "P006:6022"},
        {"P009", 0, nullptr, nullptr},
        {"", 0, nullptr, nullptr},
        {":", 0, nullptr, nullptr},
        // A whole key followed by ":" begins with it plus a colon: that one row.
        {"Common:button", 1, "Common:button", "Common:button"},
        {"Common:butto", 0, nullptr, nullptr},
        {"common", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const std::vector<SoundTemplate*>& rows = ConfigDataTemplate<SoundTemplate>::Lis(c.prefix);
        ASSERT_EQ(rows.size(), c.count);
        // Calling front() or back() on an empty vector is undefined, so empty scopes stop here.
        if (c.count == 0) continue;
        EXPECT_EQ(rows.front()->key, c.first);
        EXPECT_EQ(rows.back()->key, c.last);
        // Strictly rising keys show both the byte order and that no row comes twice.
        for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1]->key, rows[i]->key);
    }
}

TEST_F(Config, LisResultIsOneSharedVector) {
    std::vector<SoundTemplate*>& first = ConfigDataTemplate<SoundTemplate>::Lis("BGM");
    ASSERT_EQ(first.size(), 4u);
    std::vector<SoundTemplate*>& second = ConfigDataTemplate<SoundTemplate>::Lis("P002");
    // Each call fills the same vector again, so a result is good only until the next Lis() for
    // this row type. Copy the pointers before asking for another scope, also when looping over the
    // rows.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&first, &ConfigDataTemplate<SoundTemplate>::arr);
    // Both scopes have four rows, so the size alone would not reveal the change; the key checked
    // next does.
    ASSERT_EQ(first.size(), 4u);
    // The reference taken for "BGM" now shows the rows of "P002".
    EXPECT_EQ(first[0]->key, "P002:2001");
}

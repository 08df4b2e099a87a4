// Player survey: the gender and age dialogs by real touches, their analytics events through the real JVM,
// the answered settings and the bad layouts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/audio/AudioEngine.h"
#include "engine/director/Director.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "framework/layout/QDLayerJson.h"
#include "framework/platform/QDUtils.h"
#include "kit/widgets/YKModalDialog.h"
#include "kit/widgets/YKPlayerSurvey.h"
#include "tests/kit/widgets/KitFixture.h"

using eng::Vec2;

namespace kittest {
namespace {

// Reads straight from the asset folder and not through FileUtils, so it works whatever the search
// paths are. Binary mode keeps images and sounds intact, and a file that cannot be opened gives an
// empty string.
std::string packBytes(const std::string& name) {
    std::ifstream in(std::string(CRADLE_ASSET_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class SurveyTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Gives the name "close" a sound, so the OK test can see it being played.
        QDUtils::addEffect("close", "sound/close.mp3");
        // The hint's text lives on the Java side under this key; the empty OK test looks for it in
        // the request that follows.
        cradle::jvm::setSetting("localized.age_survey_hint", "How old are you?");
        startScene();
    }
    // Opens the survey for type 1 to 3, waits until its dialog is shown and drops the requests
    // recorded on the way, so tests see just what their taps cause. The result is null when the
    // survey refuses to open, so callers check it first.
    YKPlayerSurvey* open(int type) {
        YKPlayerSurvey* s = nullptr;
        auto done = [this] { log.push_back("done"); };
        if (type == 1) s = YKPlayerSurvey::showGenderDialog(done, nullptr, 3);
        if (type == 2) s = YKPlayerSurvey::showAgeDialogGirls(done, nullptr, 3);
        if (type == 3) s = YKPlayerSurvey::showAgeDialogKids(done, nullptr, 3);
        pump(0.6);  // shown
        clearRequests();
        return s;
    }
    // A tap on the node of the survey's layout.
    static void tapKey(YKPlayerSurvey* s, const char* key) {
        eng::Node* n = s->getLayerJson()->getSubNode(key);
        // A fatal check in a helper ends the helper alone; the test goes on after a missing key.
        ASSERT_TRUE(n) << key;
        // The centre is taken in the node's own coordinates and converted, because the node sits
        // inside a layout with its own positions and scales.
        input::tap(
            n->convertToWorldSpace(Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2)));
        pump(0.3);
    }
    static std::string label(YKPlayerSurvey* s) {
        return s->getLayerJson()->getSubLabel("age_input_label")->getString();
    }
    static bool deleteShown(YKPlayerSurvey* s) {
        return s->getLayerJson()->getSubNode("delete_button")->isVisible();
    }
};

TEST_F(SurveyTest, DigitEntry) {
    struct Row {
        const char* name;
        // Keys are tapped in order. In the last row, 5 is deleted, so the 0 meets an empty label
        // and is ignored, and the 9 becomes the first digit.
        std::vector<const char*> keys;
        std::string label;
        bool deleteShown;
    } rows[] = {
        {"nothing yet", {}, "", false},
        {"a first zero is ignored", {"number_0"}, "", false},
        {"one then zero", {"number_1", "number_0"}, "10", true},
        {"a third digit is ignored", {"number_1", "number_0", "number_7"}, "10", true},
        {"delete empties and hides", {"number_4", "delete_button"}, "", false},
        {"zero after a digit", {"number_5", "delete_button", "number_0", "number_9"}, "9", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With this flag set, the age dialog would not open and open would return null.
        eng::Settings::getInstance()->setBoolForKey("playerSurveyAge", false);
        YKPlayerSurvey* s = open(3);
        ASSERT_TRUE(s);
        EXPECT_FLOAT_EQ(s->getLayerJson()->getSubLabel("age_input_label")->getSystemFontSize(), 40);
        for (const char* k : row.keys) tapKey(s, k);
        EXPECT_EQ(label(s), row.label);
        EXPECT_EQ(deleteShown(s), row.deleteShown);
        // Entering digits sends no event; that waits for OK.
        EXPECT_TRUE(requests().empty());
        s->removeFromParent();
    }
}

TEST_F(SurveyTest, OkOnAnEmptyLabelShowsTheHintAndStays) {
    YKPlayerSurvey* s = open(2);
    ASSERT_TRUE(s);
    tapKey(s, "ok_button");
    auto all = requests();
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(all.size(), 2u);
    // The first request asks for the text by its key and the second carries the text found, so
    // their order matters.
    EXPECT_EQ(all[0].action, 114);
    EXPECT_EQ(all[0].text, "age_survey_hint");
    EXPECT_EQ(all[1].action, 7);
    EXPECT_NE(all[1].text.find("How old are you?"), std::string::npos) << all[1].text;
    EXPECT_TRUE(s->getDialog()->isShowing());
    EXPECT_TRUE(log.empty());
    // The answer is not marked as given, so the survey can be shown again.
    EXPECT_FALSE(eng::Settings::getInstance()->getBoolForKey("playerSurveyAge", false));
}

TEST_F(SurveyTest, OkOnTenSendsTheEventSavesPlaysCloseAndIsDoneOnce) {
    YKPlayerSurvey* s = open(3);
    ASSERT_TRUE(s);
    tapKey(s, "number_1");
    tapKey(s, "number_0");
    // Earlier taps may have left sounds playing; stopping them gives a clean count to compare with
    // after OK.
    eng::AudioEngine::stopAll();
    size_t soundsBefore = eng::AudioEngine::getIds().size();
    tapKey(s, "ok_button");
    EXPECT_EQ(requestTexts(43), std::vector<std::string>{"ageCN,10"});
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(log, std::vector<std::string>{"done"});
    EXPECT_GT(eng::AudioEngine::getIds().size(), soundsBefore);
    // A second OK while it closes does nothing.
    tapKey(s, "ok_button");
    EXPECT_EQ(log, std::vector<std::string>{"done"});
    // Reads the settings back from the store, so the check covers a saved flag and not one held in
    // memory.
    eng::Settings::getInstance()->reload();
    EXPECT_TRUE(eng::Settings::getInstance()->getBoolForKey("playerSurveyAge", false));
    // The dialog goes 0.7 s after the close; the survey layer stays.
    pump(0.5);
    EXPECT_EQ(s->getChildren().size(), 0u);
    EXPECT_EQ(s->getParent(), scene);
}

TEST_F(SurveyTest, GenderButtonsSendTheCrossedAnswer) {
    struct Row {
        const char* key;
        std::string text;
    } rows[] = {{"boy_button", "genderCN,girl"}, {"girl_button", "genderCN,boy"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // The first row's answer sets this flag, so without the reset the second row would get no
        // dialog.
        eng::Settings::getInstance()->setBoolForKey("playerSurveyGender", false);
        log.clear();
        YKPlayerSurvey* s = open(1);
        ASSERT_TRUE(s);
        tapKey(s, row.key);
        EXPECT_EQ(requestTexts(43), std::vector<std::string>{row.text});
        EXPECT_EQ(log, std::vector<std::string>{"done"});
        EXPECT_TRUE(eng::Settings::getInstance()->getBoolForKey("playerSurveyGender", false));
        s->removeFromParent();
    }
}

TEST_F(SurveyTest, AnsweredSurveyCallsDoneAtOnceAndAddsNothing) {
    // One flag covers both age dialogs, so answering in either stops the other as well.
    eng::Settings::getInstance()->setBoolForKey("playerSurveyAge", true);
    EXPECT_EQ(YKPlayerSurvey::showAgeDialogKids([this] { log.push_back("done"); }, nullptr, 0), nullptr);
    EXPECT_EQ(YKPlayerSurvey::showAgeDialogGirls([this] { log.push_back("done"); }, nullptr, 0), nullptr);
    // Done is called even though nothing is shown, so a caller that goes on from the callback is
    // not left waiting.
    EXPECT_EQ(log, (std::vector<std::string>{"done", "done"}));
    EXPECT_TRUE(scene->getChildren().empty());
    EXPECT_TRUE(requests().empty());
}

TEST_F(SurveyTest, MissingLayoutAddsNothingWithOneLogLine) {
    // Leaves just the sandbox's assets in the search paths, so the layout in the pack is not
    // found.
    eng::FileUtils::getInstance()->setSearchPaths({sandbox.assets()});
    eng::LogCapture::clear();
    EXPECT_EQ(YKPlayerSurvey::showGenderDialog([this] { log.push_back("done"); }, nullptr, 0), nullptr);
    EXPECT_TRUE(scene->getChildren().empty());
    // Null alone does not tell the caller what happened: an answered survey calls done, a failed
    // layout does not.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(eng::LogCapture::count("survey/GenderSurvey.json"), 1u);
    // An unknown type.
    eng::LogCapture::clear();
    EXPECT_EQ(YKPlayerSurvey::showDialog(9, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(eng::LogCapture::lines().size(), 1u);
}

TEST_F(SurveyTest, LayoutLackingKeysOpensAndTheMissingKeysDoNothing) {
    // The kids' age dialog with the gender layout: no label, no keys.
    ASSERT_TRUE(sandbox.writeAsset("survey/AgeSurveyKids.json", packBytes("survey/GenderSurvey.json")));
    // The layout's pictures and sound are copied too, since the pack leaves the search paths
    // below.
    for (const char* f : {"survey/panel.png", "survey/boy.png", "survey/girl.png", "sound/close.mp3"})
        ASSERT_TRUE(sandbox.writeAsset(f, packBytes(f)));
    // With the pack's path still in place, its own AgeSurveyKids.json could be found in place of
    // this one.
    eng::FileUtils::getInstance()->setSearchPaths({});
    YKPlayerSurvey* s = open(3);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->getDialog()->isShowing());
    // The button exists in this layout, but an age survey gives it no action, so the tap sends
    // nothing and done is not called.
    tapKey(s, "boy_button");
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace kittest

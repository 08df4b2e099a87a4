// Device services through the real JVM: exact action codes and texts, ad pacing, queries and their caches.
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/platform/Clock.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "framework/platform/QDUtils.h"
#include "tests/framework/platform/QDTestSupport.h"

using qdtest::QDUtilsTest;

namespace {

// Starts QDUtils for every test, because ad calls before start end the engine, and then drops the
// requests made so far so that a test counts only its own.
class Device : public QDUtilsTest {
protected:
    void SetUp() override {
        QDUtilsTest::SetUp();
        QDUtils::start();
        clearRequests();
    }
    // Requests of one action, in order.
    std::vector<cradle::jvm::Request> of(int action) const {
        // Filtering by action lets a test count one kind of request without minding others sent
        // alongside it.
        std::vector<cradle::jvm::Request> out;
        for (auto& r : requests())
            if (r.action == action) out.push_back(r);
        return out;
    }
};

// These are the fullwidth forms U+FF5C and U+FF0C in UTF-8. They look like a bar and a comma but
// do not match the ASCII separators, so text holding them stays in one field.
const char* const kFullBar = "\xEF\xBD\x9C";
const char* const kFullComma = "\xEF\xBC\x8C";

// ---------------------------------------------------------------- what each sender sends

struct SendCase {
    // Printed with each check, since all rows fail at the same source lines.
    const char* name;
    // Held back as a function so that the loop can clear the request list before it runs.
    std::function<void()> send;
    int action;
    // Which of the bridge calls is used: "callback" for senders that take a callback, "void" for
    // the others in the table.
    const char* call;
    std::string text;
};

// To add a sender, add a row: the loop runs it alone and compares action, call kind and the whole
// text. The order of fields in the text can differ from the order of the arguments, as in the
// photo upload, which puts the app name first.
TEST_F(Device, EachSenderSendsItsActionAndText) {
    auto none = [](int, const char*) {};
    // Used by the video row, where a rectangle becomes x, y, width and height joined by commas:
    // "10,20,30,40".
    eng::Rect r1(10, 20, 30, 40), r2(0, 0, 1, 1);
    // The expected texts fix the formats too: booleans are written as 1 or 0, floats with six
    // decimals such as "0.500000", and a null third button adds no field and no bar, giving
    // "T|X|1|2".
    const SendCase cases[] = {
        {"hideAds", [] { QDUtils::hideAds(); }, 13, "void", ""},
        {"openURL", [] { QDUtils::openURL("http://x/y?a=1"); }, 1, "void", "http://x/y?a=1"},
        {"openPlumtale", [] { QDUtils::setPlumtaleURL("http://album"); QDUtils::openPlumtale(); }, 1, "void", "http://album"},
        {"sendEMail", [] { QDUtils::sendEMail("a@b", "Hi", "Body", "/tmp/s.jpg"); }, 2, "void", "a@b|Hi|Body|/tmp/s.jpg"},
        {"facebook", [] { QDUtils::facebookUploadPhoto("/p.png", "cap", "app"); }, 8, "void", "app|/p.png|cap"},
        {"richShare", [] { QDUtils::richSharePhoto("/p.png", "cap"); }, 8, "void", "|/p.png|cap"},
        {"moreGameButton", [] { QDUtils::showMoreGameButton(-1, -1, 74, 74, "id", "link", QDAlignmentOnce, '1'); }, 19, "void", "-1,-1,74,74,1,id,link"},
        {"hideMoreGame", [] { QDUtils::hideMoreGameButton(); }, 20, "void", ""},
        {"moreGameData", [] { QDUtils::updateMoreGameData("d", true, "app"); }, 21, "void", "d,1,app"},
        {"rating", [] { QDUtils::checkRatingOnStartup("T", "X", "u", true); }, 22, "void", "T,X,u,1"},
        {"firstRating", [] { QDUtils::firstTimeRating("T", "X", "u"); }, 22, "void", "T,X,u,0"},
        {"folder", [] { QDUtils::setMoreGameFolder("f"); }, 24, "void", "f"},
        {"moreDialog", [] { QDUtils::showMoreGameDialog("a", "b"); }, 25, "void", "a,b"},
        {"message3", [&] { QDUtils::showMessage3Button("T", "X", "1", "2", nullptr, 4, none); }, 27, "callback", "T|X|1|2"},
        {"message3short", [&] { QDUtils::showMessage3Button("raw|text", 4, none); }, 27, "callback", "raw|text"},
        {"award", [] { QDUtils::showAwardDialog("a", "b"); }, 29, "void", "a|b"},
        {"arCamera", [&] { QDUtils::showARCamera(2, "t", true, false, true, false, none, true, "x"); }, 30, "callback", "t|1|0|1|0|1|x"},
        {"album", [&] { QDUtils::selectPhotoFromDeviceAlbum(1, none, true); }, 30, "callback", "|0|0|0|0|0|OPEN_ALBUM,1"},
        {"camera", [&] { QDUtils::selectPhotoFromDeviceCamera(1, none, false); }, 30, "callback", "|0|0|0|0|0|OPEN_CAMERA,0"},
        {"chartboost", [] { QDUtils::showChartboost(QDChartboostLocationResume); }, 31, "void", "2"},
        {"prepareFull", [] { QDUtils::prepareAdsFullScreen("full"); }, 41, "void", "full"},
        {"showFull", [] { QDUtils::showAdsFullScreen(); }, 42, "void", ""},
        {"umeng", [] { QDUtils::umengEvent("ev", {"a", "b"}); }, 43, "void", "ev,a,b"},
        {"umeng1", [] { QDUtils::umengEvent1("ev", "a"); }, 43, "void", "ev,a"},
        {"record", [&] { QDUtils::talkingStartRecord(1, 2, 3, true, 4, 0, none); }, 45, "callback", "1.000000,2.000000,3.000000,1,4.000000"},
        {"stopRecord", [] { QDUtils::talkingStopRecord(); }, 46, "void", ""},
        {"playLast", [&] { QDUtils::talkingStartPlayLast(0.5f, 0, none); }, 47, "callback", "0.500000"},
        {"stopPlaying", [] { QDUtils::talkingStopPlaying(true); }, 48, "void", "1"},
        {"clearNotes", [] { QDUtils::clearAllLocalNotifications(); }, 49, "void", ""},
        {"note", [] { QDUtils::addLocalNotification("Come back", 5, false, "x"); }, 50, "void", "Come back|5.000000|0|x"},
        {"forParent", [] { QDUtils::showForParentDialog("a", "b"); }, 63, "void", "a|b"},
        {"dialogCb", [] { QDUtils::setMoreGameDialogClickCallbackEnabled(true); }, 83, "void", "1"},
        {"rateCb", [] { QDUtils::setRateClickCallbackEnabled(false); }, 86, "void", "0"},
        {"eventCb", [] { QDUtils::setMoreGameEventCallbackEnabled(); }, 89, "void", ""},
        {"video", [&] { QDUtils::playVideo("v.mp4", none, "e", r1, r2); }, 90, "callback", "v.mp4|e|10,20,30,40|0,0,1,1"},
        {"parentControl", [] { QDUtils::setChartboostParentControlEnabled(); }, 97, "void", ""},
        {"vibrate", [] { QDUtils::playVibrateEffect(); }, 117, "void", ""},
    };
    for (const auto& c : cases) {
        clearRequests();
        c.send();
        auto all = requests();
        // Exactly one request is required, so a sender that also sends something else fails here,
        // before all[0] is read from an empty list.
        ASSERT_EQ(all.size(), 1u) << c.name;
        EXPECT_EQ(all[0].action, c.action) << c.name;
        EXPECT_EQ(all[0].call, c.call) << c.name;
        EXPECT_EQ(all[0].text, c.text) << c.name;
    }
}

// Kept out of the table above because one call makes two requests: the rating prompt first, then
// the analytics event.
TEST_F(Device, PromptForRatingAlsoSendsItsAnalyticsEvent) {
    QDUtils::promptForRating("T", "X", "u", false);
    auto r = requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].action, 23);
    EXPECT_EQ(r[0].text, "T,X,u,0");
    EXPECT_EQ(r[1].action, 43);
    EXPECT_EQ(r[1].text, "initiativeRate");
}

TEST_F(Device, MoreGameDataWithoutAnAppIdWarnsFirst) {
    // The app id "debug_appid" counts as not set. The warning goes out as a message with action 7,
    // and the data is still sent after it.
    QDUtils::updateMoreGameData("d", false, "debug_appid");
    auto r = requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].action, 7);
    EXPECT_EQ(r[0].text, "ERROR|please set APPID");
    EXPECT_EQ(r[1].action, 21);
}

// ---------------------------------------------------------------- separators in outside text

TEST_F(Device, SeparatorsInsidePiecesCannotShiftTheJavaSidesFields) {
    // The bar in the subject and the one in the body are replaced, leaving three real bars between
    // four fields. The last bar ends the text because the path is empty.
    QDUtils::sendEMail("a@b", "x|y", "device: A|B", "");
    EXPECT_EQ(lastRequest().text, std::string("a@b|x") + kFullBar + "y|device: A" + kFullBar + "B|");
    // Here the fields are joined by commas, so it is the commas inside the title and the message
    // that are replaced.
    QDUtils::checkRatingOnStartup("Hi, you", "Rate, please", "u", false);
    EXPECT_EQ(lastRequest().text, std::string("Hi") + kFullComma + " you,Rate" + kFullComma + " please,u,0");
    QDUtils::umengEvent("ev", {"a,b"});
    EXPECT_EQ(lastRequest().text, std::string("ev,a") + kFullComma + "b");
    // Commas are text, not separators, where the fields are joined by bars.
    QDUtils::showMessage("One, two");
    EXPECT_EQ(lastRequest().text, "One, two");

    // Changing a character in a path would name another file, so a path with a bar is not
    // repaired: the call sends nothing and logs the reason.
    clearRequests();
    QDUtils::sendEMail("a@b", "s", "b", "/tmp/a|b.jpg");
    QDUtils::facebookUploadPhoto("/x|y.png", "c", "app");
    QDUtils::playVideo("v|.mp4", nullptr, "", eng::Rect(), eng::Rect());
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(eng::LogCapture::contains("separator in path", "QDUtils"));
}

// ---------------------------------------------------------------- banner ads

TEST_F(Device, BannerConvertsOnlyPositivePositionsAndSizes) {
    // An x of -1 and sizes of 0 pass through unchanged, while the y of 100 is converted to screen
    // pixels.
    QDUtils::showAds("unit", 'B', -1, 100, 0, 0, QDAlignmentOnce, eng::Vec2());
    eng::View* v = eng::Director::getInstance()->getOpenGLView();
    // Design units are scaled first, then shifted by the viewport origin, and the result is cut to
    // a whole number. The order matters: the origin is already in pixels.
    int y = int(100 * v->getScaleY() + v->getViewPortRect().origin.y);
    EXPECT_EQ(lastRequest().action, 12);
    EXPECT_EQ(lastRequest().text, "B,-1," + std::to_string(y) + ",0,0,unit,0,0");
    // The remembered position is the caller's 100 in design units, not the converted pixel value.
    EXPECT_EQ(QDUtils::getAdsLastPosY(), 100);

    // A y of -2 is kept as well, and the comma in the unit name is replaced because this text is
    // joined by commas.
    QDUtils::showAds("u,nit", 'T', 10, -2, 50, 20, QDAlignmentOnce, eng::Vec2(3, 4));
    EXPECT_EQ(lastRequest().text, std::string("T,10,-2,50,20,u") + kFullComma + "nit,3,4");

    clearRequests();
    // With ads disabled, banner, full screen and interstitial calls send nothing, and even the
    // readiness query does not ask Java. The banner position is still remembered, so it reads 300
    // afterwards.
    QDUtils::setAdsDisabled(true);
    QDUtils::showAds("unit", 'B', 0, 300, 0, 0, QDAlignmentOnce, eng::Vec2());
    QDUtils::prepareAdsFullScreen("x");
    QDUtils::showAdsFullScreen();
    QDUtils::showChartboost(QDChartboostLocationStartup);
    EXPECT_FALSE(QDUtils::isInterstitialReady(QDChartboostLocationStartup));
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(QDUtils::getAdsLastPosY(), 300);
    EXPECT_TRUE(QDUtils::isAdsRemoved());
}

class WideDevice : public Device {
protected:
    void SetUp() override {
        // Has to be set before the inherited set-up runs, since that already starts QDUtils.
        frameSize = eng::Size(2160, 1080);
        Device::SetUp();
    }
};

TEST_F(WideDevice, AdsSizeComesBackInDesignUnits) {
    // The Java side answers in pixels as "{width,height}", and getAdsSize divides both by the
    // view's scale.
    cradle::jvm::setSetting("adsize", "{317,159}");
    eng::Size s = QDUtils::getAdsSize('B');
    EXPECT_EQ(lastRequest().action, 102);
    EXPECT_EQ(lastRequest().text, "B");
    float scale = eng::Director::getInstance()->getOpenGLView()->getScaleX();
    EXPECT_FLOAT_EQ(s.width, 317 / scale);
    // The height is checked against a fixed number, so a wrong view scale cannot cancel out as it
    // could for the width: 159 / 100.3 means a scale of about 1.585.
    EXPECT_NEAR(s.height, 100.3f, 0.1f);
    // An empty answer has to give a width of zero and not the size from the previous answer.
    cradle::jvm::setSetting("adsize", "");
    EXPECT_EQ(QDUtils::getAdsSize('B').width, 0);
}

// ---------------------------------------------------------------- interstitial pacing

TEST_F(Device, PacingShowsEveryNthCallAndNowOrForceAtOnce) {
    // With a pace of 2, five calls show on the second and the fourth, so 2 are shown. The now and
    // force flags skip the counting: at paces 3 and 5 every call shows.
    struct { int every; bool now, force; int calls; int shown; } cases[] = {
        {1, false, false, 4, 4}, {2, false, false, 5, 2}, {3, true, false, 2, 2}, {5, false, true, 3, 3}};
    for (const auto& c : cases) {
        // The counter outlives a row, so without the reset the calls left over from one pace would
        // shift the next. The reset also undoes start, which is why it follows again.
        QDUtils::resetForTests();
        QDUtils::start();
        clearRequests();
        for (int i = 0; i < c.calls; ++i) QDUtils::showChartboost(c.every, c.now, c.force, QDChartboostLocationResume);
        EXPECT_EQ(int(of(31).size()), c.shown) << "every " << c.every;
    }
}

TEST_F(Device, PacingPastTheCountStillShows) {
    // Three calls at a pace of 5 show nothing and leave the count at 3.
    for (int i = 0; i < 3; ++i) QDUtils::showChartboost(5, false, false, QDChartboostLocationStartup);
    EXPECT_TRUE(of(31).empty());
    // The pace drops below the count already reached: the next call shows instead of never again.
    QDUtils::showChartboost(2, false, false, QDChartboostLocationStartup);
    EXPECT_EQ(of(31).size(), 1u);
    EXPECT_EQ(QDUtils::getChartboostCounter(), 0);
}

// Once ads are removed, the now flag no longer helps and the call is not counted. The force flag
// still gets through.
TEST_F(Device, RemovedAdsNeitherShowNorCountUnlessForced) {
    QDUtils::setAdsRemovedByPlatform(true);
    QDUtils::showChartboost(3, true, false, QDChartboostLocationStartup);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(QDUtils::getChartboostCounter(), 0);
    QDUtils::showChartboost(3, false, true, QDChartboostLocationStartup);
    EXPECT_EQ(of(31).size(), 1u);
}

TEST_F(Device, PlayButtonSkipsTheFirstPlayAndIsThrottled) {
    // The first press only uses up the "isFirstPlay" setting, which is stored as false from then
    // on.
    QDUtils::showChartboostOnPlayButton(true, false, false, 1);
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(eng::Settings::getInstance()->getBoolForKey("isFirstPlay", true));
    eng::Clock::advance(2.0);
    QDUtils::showChartboostOnPlayButton(true, false, false, 1);
    EXPECT_TRUE(requests().empty());
    // The press at 2.0 seconds is still too early, but 1.1 seconds later one shows. A refused
    // press therefore does not restart the wait.
    eng::Clock::advance(1.1);
    QDUtils::showChartboostOnPlayButton(true, false, false, 1);
    ASSERT_EQ(of(31).size(), 1u);
    EXPECT_EQ(of(31)[0].text, "1");
}

TEST_F(Device, StartupInterstitialWaitsForTheSecondRun) {
    QDUtils::showChartboostOnAppStartup(false, true, false, 1);
    EXPECT_TRUE(requests().empty());  // the first run after installation
    // Reset and start together act as a second launch, because the stored settings stay in place.
    QDUtils::resetForTests();
    QDUtils::start();
    // With the first argument true the startup interstitial stays away even on the second run.
    // With false, the same call shows it.
    QDUtils::showChartboostOnAppStartup(true, true, false, 1);
    EXPECT_TRUE(requests().empty());
    QDUtils::showChartboostOnAppStartup(false, true, false, 1);
    EXPECT_EQ(of(31).size(), 1u);
    QDUtils::showChartboostOnAppResume(true, false, 1);
    // The location number is the text of the request, and 2 is what QDChartboostLocationResume
    // sends in the sender table.
    EXPECT_EQ(of(31).back().text, "2");
}

// ---------------------------------------------------------------- queries

TEST_F(Device, QueriesReadTheJavaAnswers) {
    // This first block reads the answers given when the test has set nothing.
    EXPECT_EQ(QDUtils::getDeviceType(), "AndroidTablet");
    EXPECT_EQ(QDUtils::getPlatformStoreName(), "GOOGLE_PLAY");
    EXPECT_TRUE(QDUtils::isNetworkAvailable());
    EXPECT_TRUE(QDUtils::isWifiNetworkAvailable());
    EXPECT_FALSE(QDUtils::isAdsVisible());
    EXPECT_FALSE(QDUtils::isAdsReallyVisible());
    EXPECT_TRUE(QDUtils::isMoreGameEnabled());
    EXPECT_FALSE(QDUtils::backPressed());
    EXPECT_EQ(QDUtils::getSystemUptime(), 0);
    EXPECT_EQ(QDUtils::getDeviceOSFullname(), "Android 13");
    EXPECT_EQ(QDUtils::getTillerboxStyleDeviceType(), "android_tablet");
    // The key comes back as its own text when there is no translation.
    EXPECT_EQ(QDUtils::getLocalizedString("hello"), "hello");
    EXPECT_EQ(QDUtils::getSystemLanguage(), "CN");
    std::string temp = QDUtils::getTemporaryFolderPath();
    EXPECT_EQ(temp, sandbox.data() + "tmp/");
    // Asking for the path also has to leave the folder in place on disk, so callers can write
    // there at once.
    EXPECT_TRUE(sandbox.dir().exists("data/tmp"));

    // Each row names the action number to answer, the answer, and a check that is true if the
    // query read it correctly. Action 80 appears twice: "1234" is read as a number, and an empty
    // answer as 0.
    struct { const char* key; const char* answer; std::function<bool()> check; } answers[] = {
        {"36", "Y", [] { return QDUtils::isAdsVisible(); }},
        {"57", "Y", [] { return QDUtils::isAdsReallyVisible(); }},
        {"79", "0", [] { return !QDUtils::isMoreGameEnabled(); }},
        {"32", "1yes", [] { return QDUtils::backPressed(); }},
        {"80", "1234", [] { return QDUtils::getSystemUptime() == 1234; }},
        {"80", "", [] { return QDUtils::getSystemUptime() == 0; }},
        {"64", "N", [] { return !QDUtils::isNetworkAvailable(); }},
        {"118", "1", [] { return QDUtils::isInterstitialReady(QDChartboostLocationStartup); }},
        {"114", "你好", [] { return QDUtils::getLocalizedString("hello") == "你好"; }},
    };
    for (const auto& a : answers) {
        cradle::jvm::setSetting(a.key, a.answer);
        EXPECT_TRUE(a.check()) << a.key << "=" << a.answer;
        // Emptied after each row, so the answer does not stay behind for later queries.
        cradle::jvm::setSetting(a.key, std::string());
    }
}

// An empty answer is not cached, so the type is asked again until a real one comes. That makes two
// requests for action 33 over three queries; the later change to "Android" goes unnoticed.
TEST_F(Device, DeviceTypeAndStoreAreAskedOnceWhileNotEmpty) {
    cradle::jvm::setSetting("device", "");
    EXPECT_EQ(QDUtils::getDeviceType(), "");
    cradle::jvm::setSetting("device", "iPhone5");
    EXPECT_EQ(QDUtils::getDeviceType(), "iPhone5");
    EXPECT_TRUE(QDUtils::isIPhone5());
    EXPECT_TRUE(QDUtils::isSmallScreen());
    EXPECT_FALSE(QDUtils::isLowPerformanceDevice());
    cradle::jvm::setSetting("device", "Android");
    EXPECT_EQ(QDUtils::getDeviceType(), "iPhone5");  // cached
    EXPECT_EQ(of(33).size(), 2u);

    cradle::jvm::setSetting("78", "AMAZON");
    EXPECT_EQ(QDUtils::getPlatformStoreName(), "AMAZON");
    cradle::jvm::setSetting("78", "OTHER");
    EXPECT_EQ(QDUtils::getPlatformStoreName(), "AMAZON");
    // The first store answer was not empty, so one request is enough for both queries.
    EXPECT_EQ(of(78).size(), 1u);
}

// The three iOS checks widen step by step: the first covers iPhone and iPad1, the next adds iPad2,
// and the last adds iPadMini1. The general check is separate: it includes AndroidPhone but not
// iPad1.
TEST_F(Device, DeviceClassesFollowTheType) {
    struct { const char* type; bool low, iosLow, ipad2, mini1; } cases[] = {
        {"iPhone", true, true, true, true},     {"iPad1", false, true, true, true},
        {"iPad2", false, false, true, true},    {"iPadMini1", false, false, false, true},
        {"AndroidPhone", true, false, false, false}, {"Desktop", false, false, false, false}};
    for (const auto& c : cases) {
        // Drops the cached device type; without this the first row's "iPhone" would answer for the
        // whole table.
        QDUtils::resetForTests();
        cradle::jvm::setSetting("device", c.type);
        EXPECT_EQ(QDUtils::isLowPerformanceDevice(), c.low) << c.type;
        EXPECT_EQ(QDUtils::isIosLowPerformanceDevice(), c.iosLow) << c.type;
        EXPECT_EQ(QDUtils::isIosLowPerformanceDeviceIPad2(), c.ipad2) << c.type;
        EXPECT_EQ(QDUtils::isIosLowPerformanceDeviceIPad2Mini1(), c.mini1) << c.type;
    }
    EXPECT_EQ(QDUtils::getDeviceOSVersion(), 0);
    EXPECT_EQ(QDUtils::getDeviceOrientation(), "0");
    EXPECT_TRUE(QDUtils::isIosRetina());
    EXPECT_EQ(QDUtils::getIOSDisplayScaleTimes(), 1);
}

// A plain TEST without the fixture: it needs only the parser and the settings, not a started
// QDUtils.
TEST(JvmSettings, KeyValueArgumentsParse) {
    std::pair<std::string, std::string> kv;
    EXPECT_TRUE(cradle::jvm::parseSetting("store=AMAZON", kv));
    EXPECT_EQ(kv.first, "store");
    EXPECT_EQ(kv.second, "AMAZON");
    // The split is at the first equals sign, so the key is "102" and the value keeps the later
    // one: "{1,2}=x".
    EXPECT_TRUE(cradle::jvm::parseSetting("102={1,2}=x", kv));
    EXPECT_EQ(kv.second, "{1,2}=x");
    // Text without an equals sign and text with an empty key are both refused.
    EXPECT_FALSE(cradle::jvm::parseSetting("novalue", kv));
    EXPECT_FALSE(cradle::jvm::parseSetting("=x", kv));
    EXPECT_TRUE(cradle::jvm::start(cradle::jvm::defaultClassPath(), {{"language", "EN"}}));
    EXPECT_EQ(cradle::jvm::getSetting("language"), "EN");
    // Settings are shared within the test program, so the language goes back to its default "CN",
    // which the query test above relies on.
    cradle::jvm::resetSettings();
    EXPECT_EQ(cradle::jvm::getSetting("language"), "CN");
}

}  // namespace

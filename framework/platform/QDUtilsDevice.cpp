// QDUtils: device services over the bridge: ads and their pacing, dialogs, sharing, queries of the device.
#include <cstdio>
#include <cstdlib>

#include "engine/director/Director.h"
#include "engine/platform/Settings.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/platform/QDUtilsBridgeState.h"

// The stronger of the two ad switches: it stops banners, full-screen ads and interstitials, and
// even force does not get past it, because showChartboost(location) tests it again.
bool QDUtils::s_adsDisabled = false;
int QDUtils::s_adsLastPosY = -1;
std::string QDUtils::s_deviceType;
// -2 means not worked out yet; afterwards it holds 0 or 1. s_isIPhone5 uses the same mark,
// s_isIosLowPerformance uses -1.
int QDUtils::s_isLowPerformanceDevice = -2;
int QDUtils::s_isIPhone5 = -2;

namespace {
// One counter for startup, resume and play button together, so interstitials are paced across all
// three.
int s_chartboostCounter = 0;
std::string s_storeName;
int s_isIosLowPerformance = -1;
// Holds back the paced interstitials unless force is set; banners and full-screen ads do not look
// at it.
bool s_adsRemovedByPlatform = false;
std::string s_plumtaleURL = "https://www.example.com/album";

// std::string and %s cannot take a null pointer, so null text becomes an empty field.
const char* nz(const char* s) { return s ? s : ""; }
const char* flag(bool b) { return b ? "1" : "0"; }

// A piece of display text inside a joined request: the separators become their full-width forms, so the
// Java side's fields cannot shift and the text still reads the same.
std::string field(const char* s, char sep) {
    // Works byte by byte, which is sound in UTF-8 because an ASCII separator cannot occur inside a
    // multi-byte character. With '|', "a|b" becomes a, the three bytes of U+FF5C, b; commas stay
    // as they are.
    std::string out;
    for (const char* p = nz(s); *p; ++p) {
        if (*p != sep) out += *p;
        else out += sep == '|' ? "\xEF\xBD\x9C" : "\xEF\xBC\x8C";  // U+FF5C, U+FF0C
    }
    return out;
}
std::string bar(const char* s) { return field(s, '|'); }
std::string comma(const char* s) { return field(s, ','); }

// A path inside a joined request cannot be rewritten: one that holds a separator refuses the request.
bool pathOk(const char* path, const char* what) {
    // A null path counts as empty and passes; the log shows the refused one.
    std::string p = nz(path);
    if (p.find('|') == std::string::npos) return true;
    QD_LOG("%s: %s %s", what, "separator in path, not sent:", p.c_str());
    return false;
}

bool refusedBeforeStart(const char* name) {
    // True tells the caller to return at once. Before start() the call is not merely skipped: the
    // director is ended, so the mistake shows immediately.
    if (QDUtils::isStarted()) return false;
    QD_LOG("%s: %s", name, "please call ::start");
    eng::Director::getInstance()->end();
    return true;
}

bool isYes(const std::string& s) { return s == "Y"; }
}  // namespace

// ---------------------------------------------------------------- banner ads

void QDUtils::showAds(const char* adId, char type, int x, int y, int w, int h, QDAlignment align,
                      const eng::Vec2& offset) {
    if (refusedBeforeStart("showAds")) return;
    // Recorded in design units before the disabled test, so getAdsLastPosY gives the last
    // requested position even when no banner was sent.
    s_adsLastPosY = y;
    if (s_adsDisabled) return;
    // Negative positions and sizes of zero or less go to Java unchanged; scaling applies to the
    // real coordinates alone, so such special values keep their meaning.
    int dx = x >= 0 ? int(design2RuntimeX(x, align)) : x;
    int dy = y >= 0 ? int(design2RuntimeY(y, align)) : y;
    int dw = w > 0 ? int(design2RuntimeW(w)) : w;
    int dh = h > 0 ? int(design2RuntimeH(h)) : h;
    // The offset loses its fraction before scaling as well as after: 2.9 at scale 1.5 becomes 2,
    // then 3.
    int ox = int(design2RuntimeW(int(offset.x)));
    int oy = int(design2RuntimeH(int(offset.y)));
    char buf[256];
    // The order of the fields is the agreement with Java. The id passes through comma() so that a
    // comma in it cannot push the two offsets out of place.
    std::snprintf(buf, sizeof buf, "%c,%d,%d,%d,%d,%s,%d,%d", type, dx, dy, dw, dh, comma(adId).c_str(), ox, oy);
    callaction_void(12, buf);
}

// Sent even while ads are disabled, so a banner shown before the switch can still be taken down.
void QDUtils::hideAds() { callaction_void(13, ""); }

int QDUtils::getAdsLastPosY() { return s_adsLastPosY; }

void QDUtils::setAdsDisabled(bool disabled) { s_adsDisabled = disabled; }

bool QDUtils::isAdsDisabled() { return s_adsDisabled; }

void QDUtils::setAdsRemovedByPlatform(bool removed) { s_adsRemovedByPlatform = removed; }

bool QDUtils::isAdsRemoved() { return s_adsDisabled || s_adsRemovedByPlatform; }

bool QDUtils::isAdsVisible() { return isYes(callaction_retstr(36, "")); }

bool QDUtils::isAdsReallyVisible() { return isYes(callaction_retstr(57, "")); }

eng::Size QDUtils::getAdsSize(char type) {
    // The single letter needs a terminator to travel as a C string.
    char t[2] = {type, 0};
    std::string answer = callaction_retstr(102, t);
    if (answer.empty()) return eng::Size(0, 0);
    float w = 0, h = 0;
    // The parser drops the framing first and last characters: "{640,100}" gives 640 and 100, and
    // at a view scale of 2 the result is 320 by 50 design units. An answer without a comma leaves
    // both at 0.
    parsePositionCString(answer.c_str(), w, h);
    return eng::Size(runtime2DesignW(int(w)), runtime2DesignH(int(h)));
}

void QDUtils::prepareAdsFullScreen(const char* id) {
    if (!s_adsDisabled) callaction_void(41, nz(id));
}

void QDUtils::showAdsFullScreen() {
    if (!s_adsDisabled) callaction_void(42, "");
}

// ---------------------------------------------------------------- interstitials

void QDUtils::showChartboost(QDChartboostLocation location) {
    if (!s_adsDisabled) callaction_void(31, std::to_string(int(location)).c_str());
}

// The location is ignored; Java is asked one question for all of them. A failed call gives an
// empty string and so reads as not ready.
bool QDUtils::isInterstitialReady(QDChartboostLocation) {
    if (s_adsDisabled) return false;
    return callaction_retstr(118, "") == "1";
}

void QDUtils::showChartboost(int every, bool now, bool force, QDChartboostLocation location) {
    // force gets past a removal by the platform here, but not past s_adsDisabled, which the call
    // below checks again.
    if (isAdsRemoved() && !force) return;
    // Counted before the test: with every = 3 the first two calls return and the third shows, then
    // counting restarts at 0. now and force show at once and restart the count too.
    ++s_chartboostCounter;
    // ">=": a counter that got past the pace (the pace lowered meanwhile) still shows.
    if (s_chartboostCounter < every && !now && !force) return;
    showChartboost(location);
    s_chartboostCounter = 0;
}

void QDUtils::showChartboostOnAppStartup(bool skip, bool now, bool force, int every) {
    // Returns before the counter moves, so a first run or a skipped startup does not bring the
    // next interstitial nearer.
    if (isFirstRunAfterInstall() || skip) return;
    showChartboost(every, now, force, QDChartboostLocationStartup);
}

void QDUtils::showChartboostOnAppResume(bool now, bool force, int every) {
    showChartboost(every, now, force, QDChartboostLocationResume);
}

void QDUtils::showChartboostOnPlayButton(bool, bool now, bool force, int every) {
    // A press within three seconds of the last accepted one is dropped whole: it neither counts
    // towards the pace nor uses up the first play.
    if (!canClick("playClick", 3000)) return;
    eng::Settings* settings = eng::Settings::getInstance();
    // The first accepted press shows nothing and just stores the mark; later ones go through the
    // pacing.
    if (!settings->getBoolForKey("isFirstPlay", true)) {
        showChartboost(every, now, force, QDChartboostLocationStartup);
        return;
    }
    settings->setBoolForKey("isFirstPlay", false);
    settings->flush();
}

int QDUtils::getChartboostCounter() { return s_chartboostCounter; }

// ---------------------------------------------------------------- more games, rating, dialogs, links

void QDUtils::showMoreGameButton(int x, int y, int w, int h, const char* appId, const char* link, QDAlignment align,
                                 char type) {
    int dx = x >= 0 ? int(design2RuntimeX(x, align)) : x;
    int dy = y >= 0 ? int(design2RuntimeY(y, align)) : y;
    // Holds four ints, their commas and one letter, so 96 bytes are ample. The two free texts are
    // joined as strings, which keeps a long link whole.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%c", dx, dy, int(design2RuntimeW(w)), int(design2RuntimeH(h)), type);
    std::string text = std::string(buf) + "," + comma(appId) + "," + comma(link);
    callaction_void(19, text.c_str());
}

void QDUtils::hideMoreGameButton() { callaction_void(20, ""); }

void QDUtils::updateMoreGameData(const char* data, bool f, const char* appId) {
    std::string id = nz(appId);
    if (id.empty() || id == "debug_appid") showMessage("ERROR", "please set APPID");
    if (refusedBeforeStart("updateMoreGameData")) return;
    std::string text = comma(data) + "," + flag(f) + "," + comma(appId);
    callaction_void(21, text.c_str());
}

void QDUtils::setMoreGameFolder(const char* folder) { callaction_void(24, nz(folder)); }

void QDUtils::showMoreGameDialog(const char* a, const char* b) {
    callaction_void(25, (comma(a) + "," + comma(b)).c_str());
}

// Anything but "0" is a yes, so a failed call leaves the feature enabled, the opposite of the "Y"
// queries, where it means no.
bool QDUtils::isMoreGameEnabled() { return callaction_retstr(79, "") != "0"; }

void QDUtils::setMoreGameDialogClickCallbackEnabled(bool enabled) { callaction_void(83, flag(enabled)); }

void QDUtils::setRateClickCallbackEnabled(bool enabled) { callaction_void(86, flag(enabled)); }

void QDUtils::setMoreGameEventCallbackEnabled() { callaction_void(89, ""); }

// Both rating requests share this layout; changing it changes what actions 22 and 23 send.
static std::string ratingText(const char* title, const char* text, const char* url, bool f) {
    return comma(title) + "," + comma(text) + "," + comma(url) + "," + flag(f);
}

void QDUtils::checkRatingOnStartup(const char* title, const char* text, const char* url, bool f) {
    callaction_void(22, ratingText(title, text, url, f).c_str());
}

void QDUtils::firstTimeRating(const char* title, const char* text, const char* url) {
    checkRatingOnStartup(title, text, url, false);
}

void QDUtils::promptForRating(const char* title, const char* text, const char* url, bool f) {
    callaction_void(23, ratingText(title, text, url, f).c_str());
    umengEvent0("initiativeRate");
}

// Passing no callback still takes over the single callback slot, so a dialog waiting for its
// answer loses its callback when a message is shown.
void QDUtils::showMessage(const char* text) { callaction_void_callback(7, -1, bar(text).c_str(), nullptr); }

void QDUtils::showMessage(const char* title, const char* text) {
    callaction_void_callback(7, -1, (bar(title) + "|" + bar(text)).c_str(), nullptr);
}

void QDUtils::showMessageYesNo(const char* text, int value, const QDActionCallback& callback) {
    callaction_void_callback(3, value, bar(text).c_str(), callback);
}

void QDUtils::showMessageYesNo(const char* title, const char* text, int value, const QDActionCallback& callback) {
    // The number of '|' fields separates the two forms, one for text alone and two for title and
    // text, which is why bars inside either piece are replaced.
    callaction_void_callback(3, value, (bar(title) + "|" + bar(text)).c_str(), callback);
}

void QDUtils::showMessage3Button(const char* text, int value, const QDActionCallback& callback) {
    callaction_void_callback(27, value, nz(text), callback);
}

void QDUtils::showMessage3Button(const char* title, const char* text, const char* first, const char* second,
                                 const char* third, int value, const QDActionCallback& callback) {
    std::string s = bar(title) + "|" + bar(text) + "|" + bar(first);
    // A missing button is left out, not sent empty. With second null and third "C" the text is
    // title|text|first|C, so "C" takes the second button's place.
    if (second) s += "|" + bar(second);
    if (third) s += "|" + bar(third);
    callaction_void_callback(27, value, s.c_str(), callback);
}

void QDUtils::showAwardDialog(const char* a, const char* b) { callaction_void(29, (bar(a) + "|" + bar(b)).c_str()); }

void QDUtils::showForParentDialog(const char* a, const char* b) {
    callaction_void(63, (bar(a) + "|" + bar(b)).c_str());
}

void QDUtils::openURL(const char* url) { callaction_void(1, nz(url)); }

// Null selects the stored address; an empty string is passed on as given.
void QDUtils::openPlumtale(const char* url) { callaction_void(1, url ? url : s_plumtaleURL.c_str()); }

void QDUtils::setPlumtaleURL(const std::string& url) { s_plumtaleURL = url; }

void QDUtils::sendEMail(const char* to, const char* subject, const char* body, const char* attachment) {
    // The attachment goes out unaltered, so it is checked before anything is joined. Without one
    // the text still ends in '|', keeping four fields.
    if (!pathOk(attachment, "sendEMail")) return;
    std::string s = bar(to) + "|" + bar(subject) + "|" + bar(body) + "|" + nz(attachment);
    callaction_void(2, s.c_str());
}

void QDUtils::facebookUploadPhoto(const char* picture, const char* caption, const char* appId) {
    if (!pathOk(picture, "facebookUploadPhoto")) return;
    // The wire order differs from the parameters: the app id leads, then the picture, then the
    // caption.
    callaction_void(8, (bar(appId) + "|" + nz(picture) + "|" + bar(caption)).c_str());
}

void QDUtils::sharePhoto(const char* picture, const char* caption, const char* appId) {
    facebookUploadPhoto(picture, caption, appId);
}

void QDUtils::richSharePhoto(const char* picture, const char* caption) { facebookUploadPhoto(picture, caption, ""); }

// ---------------------------------------------------------------- album, camera, voice, notifications, video

void QDUtils::showARCamera(int value, const char* text, bool f1, bool f2, bool f3, bool f4,
                           const QDActionCallback& callback, bool f5, const char* extra) {
    // Seven fields in fixed order: text, five flags, extra. f5 travels right after f4 although the
    // callback stands between them in the parameter list.
    std::string s = bar(text) + "|" + flag(f1) + "|" + flag(f2) + "|" + flag(f3) + "|" + flag(f4) + "|" + flag(f5) +
                    "|";
    // The extra piece is ours ("OPEN_ALBUM,1"): only the field separator is kept out.
    for (const char* p = nz(extra); *p; ++p) s += *p == '|' ? ' ' : *p;
    callaction_void_callback(30, value, s.c_str(), callback);
}

void QDUtils::selectPhotoFromDeviceAlbum(int value, const QDActionCallback& callback, bool f) {
    // Album and camera share action 30 with an empty text and every flag off; the word in the last
    // field tells Java which one to open, and its comma is kept on purpose.
    showARCamera(value, "", false, false, false, false, callback, false, (std::string("OPEN_ALBUM,") + flag(f)).c_str());
}

void QDUtils::selectPhotoFromDeviceCamera(int value, const QDActionCallback& callback, bool f) {
    showARCamera(value, "", false, false, false, false, callback, false,
                 (std::string("OPEN_CAMERA,") + flag(f)).c_str());
}

void QDUtils::talkingStartRecord(float a, float b, float c, bool f, float d, int value,
                                 const QDActionCallback& callback) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%f,%f,%f,%c,%f", a, b, c, f ? '1' : '0', d);
    callaction_void_callback(45, value, buf, callback);
}

void QDUtils::talkingStopRecord() { callaction_void(46, ""); }

void QDUtils::talkingStartPlayLast(float x, int value, const QDActionCallback& callback) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", x);
    callaction_void_callback(47, value, buf, callback);
}

void QDUtils::talkingStopPlaying(bool f) { callaction_void(48, flag(f)); }

void QDUtils::clearAllLocalNotifications() { callaction_void(49, ""); }

void QDUtils::addLocalNotification(const char* text, float seconds, bool f, const char* extra) {
    char num[64];
    std::snprintf(num, sizeof num, "%f", seconds);
    callaction_void(50, (bar(text) + "|" + num + "|" + flag(f) + "|" + bar(extra)).c_str());
}

void QDUtils::umengEvent(const char* name, const std::vector<std::string>& values) {
    std::string s = comma(name);
    // Each value is cleaned on its own, so n values make n + 1 fields whatever they contain: "a,b"
    // stays one field.
    for (const std::string& v : values) s += "," + comma(v.c_str());
    callaction_void(43, s.c_str());
}

void QDUtils::umengEvent0(const char* name) { umengEvent(name, {}); }

// A null value still sends one empty field ("name,"), unlike umengEvent0, which sends the name
// alone.
void QDUtils::umengEvent1(const char* name, const char* value) { umengEvent(name, {nz(value)}); }

static std::string rectText(const eng::Rect& r) {
    char buf[96];
    // QDAlignmentNone takes the viewport origin out again, leaving plain scaling. At scale 1.5 the
    // rect (10.9, 4, 100, 50) becomes "15,6,150,75", the 0.9 being cut before scaling.
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", int(QDUtils::design2RuntimeX(int(r.origin.x), QDAlignmentNone)),
                  int(QDUtils::design2RuntimeY(int(r.origin.y), QDAlignmentNone)),
                  int(QDUtils::design2RuntimeW(int(r.size.width))), int(QDUtils::design2RuntimeH(int(r.size.height))));
    return buf;
}

void QDUtils::playVideo(const char* file, const QDActionCallback& callback, const char* extra, const eng::Rect& rect1,
                        const eng::Rect& rect2) {
    if (!pathOk(file, "playVideo")) return;
    std::string s = std::string(nz(file)) + "|" + bar(extra) + "|" + rectText(rect1) + "|" + rectText(rect2);
    callaction_void_callback(90, 0, s.c_str(), callback);
}

void QDUtils::playVibrateEffect() { callaction_void(117, ""); }

void QDUtils::setChartboostParentControlEnabled() { callaction_void(97, ""); }

// ---------------------------------------------------------------- device, store and language queries

const std::string& QDUtils::getDeviceType() {
    // An empty string means not known yet, so a failed query is repeated at the next call; after
    // the first real answer Java is not asked again. The returned reference points at this static.
    if (s_deviceType.empty()) s_deviceType = callaction_retstr(33, "");
    return s_deviceType;
}

bool QDUtils::isIPhone5() {
    if (s_isIPhone5 == -2) s_isIPhone5 = getDeviceType() == "iPhone5" ? 1 : 0;
    return s_isIPhone5 == 1;
}

bool QDUtils::isSmallScreen() { return startWith(getDeviceType(), "iPhone"); }

bool QDUtils::isLowPerformanceDevice() {
    if (s_isLowPerformanceDevice == -2) {
        const std::string& t = getDeviceType();
        // "iPhone" must match exactly while "Android" is a prefix: "iPhone5" is not low, any type
        // starting with "Android" is.
        s_isLowPerformanceDevice = (t == "iPhone" || startWith(t, "Android")) ? 1 : 0;
    }
    return s_isLowPerformanceDevice == 1;
}

bool QDUtils::isIosLowPerformanceDevice() {
    if (s_isIosLowPerformance == -1) {
        const std::string& t = getDeviceType();
        // Exact names, so Android types come out as not low here, unlike in
        // isLowPerformanceDevice.
        s_isIosLowPerformance = (t == "iPad1" || t == "iPhone") ? 1 : 0;
    }
    return s_isIosLowPerformance == 1;
}

bool QDUtils::isIosLowPerformanceDeviceIPad2() {
    // No verdict is cached: the type itself is kept by getDeviceType, and comparing a few strings
    // is cheap.
    const std::string& t = getDeviceType();
    return t == "iPhone" || t == "iPad1" || t == "iPad2";
}

bool QDUtils::isIosLowPerformanceDeviceIPad2Mini1() {
    const std::string& t = getDeviceType();
    return t == "iPhone" || t == "iPad1" || t == "iPad2" || t == "iPadMini1";
}

int QDUtils::getDeviceOSVersion() { return 0; }

std::string QDUtils::getDeviceOSFullname() { return callaction_retstr(106, ""); }

std::string QDUtils::getDeviceOrientation() { return "0"; }

std::string QDUtils::getStatusBarOrientation() { return "0"; }

bool QDUtils::isIosRetina() { return true; }

int QDUtils::getIOSDisplayScaleTimes() { return 1; }

std::string QDUtils::getTillerboxStyleDeviceType() { return callaction_retstr(107, ""); }

std::string QDUtils::getPlatformStoreName() {
    if (s_storeName.empty()) s_storeName = callaction_retstr(78, "");
    return s_storeName;
}

int QDUtils::getSystemUptime() {
    std::string s = callaction_retstr(80, "");
    // atoi gives 0 for text that is no number, the same result as for an empty answer.
    return s.empty() ? 0 : std::atoi(s.c_str());
}

std::string QDUtils::getSystemLanguage() { return "CN"; }

std::string QDUtils::getLocalizedString(const char* key) { return callaction_retstr(114, nz(key)); }

bool QDUtils::isNetworkAvailable() { return isYes(callaction_retstr(64, "")); }

bool QDUtils::isWifiNetworkAvailable() { return isYes(callaction_retstr(104, "")); }

// Just the first character counts, so text after the "1" is tolerated.
bool QDUtils::backPressed() { return startWith(callaction_retstr(32, ""), "1"); }

// ---------------------------------------------------------------- tests

namespace qdutils_detail {
void resetDeviceState() {
    QDUtils::s_adsDisabled = false;
    // The marks must equal the initial values above; a 0 here would make the queries believe the
    // device had already been judged.
    QDUtils::s_adsLastPosY = -1;
    QDUtils::s_deviceType.clear();
    QDUtils::s_isLowPerformanceDevice = -2;
    QDUtils::s_isIPhone5 = -2;
    s_chartboostCounter = 0;
    s_storeName.clear();
    s_isIosLowPerformance = -1;
    s_adsRemovedByPlatform = false;
}
}  // namespace qdutils_detail

void QDUtils::resetForTests() {
    // The statics are private to their source files, so each file supplies its own reset and this
    // joins them.
    qdutils_detail::resetBridgeState();
    qdutils_detail::resetSoundState();
    qdutils_detail::resetDeviceState();
    qdutils_detail::resetGeneralState();
    qdutils_detail::resetScreenshotState();
}

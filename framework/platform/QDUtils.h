// QDUtils: the framework's static helpers, the Java bridge, the sound manager and the device services.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace eng {
class FiniteTimeAction;
class Image;
class Node;
class Scene;
class Particles;
class RenderTexture;
class Texture2D;
struct BezierConfig;
}  // namespace eng

// How often design2RuntimeX/Y add the viewport origin.
enum QDAlignment {
    QDAlignmentOnce = 0,
    QDAlignmentNone = 1,
    QDAlignmentTwice = 2,
};

// The interstitial location sent with action 31.
enum QDChartboostLocation {
    QDChartboostLocationStartup = 1,  // app start and the play button
    QDChartboostLocationResume = 2,
};

// An answer from the Java side: (result, text). The text is never null.
typedef std::function<void(int, const char*)> QDActionCallback;

class QDUtils {
public:
    QDUtils() = delete;

    // ================= time and random numbers =================
    // Epoch milliseconds (seconds x 1000 + microseconds x 0.001, truncated). Never goes back.
    static int64_t millisecond();
    // Reseeds srand48 from the clock's seconds; in virtual time from the engine's seed source instead.
    static void randomize();
    // Seed of a clock-seeded shuffle: millisecond(); in virtual time the engine's seed source, so a
    // scripted run draws what its seed says whatever time it has reached.
    static int64_t clockSeed();
    // Seed of a shuffle seeded from the system's random device: one value of it; in virtual time the
    // engine's seed source, as for clockSeed.
    static uint32_t randomDeviceSeed();
    // 0..n-1; 0 when n is 0.
    static int randomInt(int n);
    // True when more than ms have passed since the last accepted click of key (or on the first one).
    static bool canClick(const char* key, long ms);

    // ================= text =================
    static bool equals(const std::string& s, const char* other);
    static bool equals(const char* s, const char* other);
    static bool startWith(const std::string& s, const std::string& prefix);
    static bool startWith(const char* s, const char* prefix);
    static bool endWith(const std::string& s, const std::string& suffix);
    static bool endWith(const char* s, const char* suffix);
    // Appends the pieces of text between runs of the delimiter characters.
    static void split(const std::string& text, const std::string& delimiters, std::vector<std::string>& out);
    static void split(const char* text, const char* delimiters, std::vector<std::string>& out);
    // First occurrence only; true when one was found.
    static bool replace(std::string& text, const std::string& from, const std::string& to);
    static std::string replace(const char* s, const char* from, const char* to);
    // Replaces the first occurrence until none is left; a replacement that holds the pattern instead
    // replaces each original occurrence once (repeating would never end).
    static void replaceAll(std::string& text, const std::string& from, const std::string& to);
    static std::string replaceAll(const char* s, const char* from, const char* to);
    // n with at least digits digits, zero-padded.
    static void stringAddInt(std::string& text, int n, int digits);
    static std::string stringAddInt(const char* s, int n, int digits);
    static void parseIntString(const char* s, std::vector<int>& out);
    // "{x,y}": first and last character dropped; without a comma x and y stay as they are.
    static void parsePositionCString(const char* s, float& x, float& y);
    static eng::Vec2 parsePositionString(const std::string& s);
    // "r|g|b"; fewer than two bars gives black.
    static eng::Color3B parseColorString(const std::string& text);

    // ================= file names =================
    // count new buffers, entry i = prefix + (start + i) padded to digits + ".png"; free with deleteFileList.
    static char** createFileList(const char* prefix, int count, int start, int digits);
    static void deleteFileList(char** list, int count);
    // prefix + n padded to digits + ext (".png" when ext is null).
    static std::string createFileName(const char* prefix, int n, int digits, const char* ext = nullptr);
    static std::string createFileNameSuffix(const char* prefix, int a, int b, int digits);
    static std::string getFilePath(const std::string& file);
    static std::string getFileName(const std::string& file);
    static int getFileNameNo(const std::string& file);
    static void removeFileSuffix(std::string& file, const std::string& suffix);
    static void addFileSuffix(std::string& file, const std::string& separator, const std::string& add);
    static void addFileSuffix(std::string& file, const std::string& separator, int n);

    // ================= files and folders =================
    static bool fileExists(const char* file);
    // The writable folder, or a folder below it (made on the way); ends in "/". A name that is absolute or
    // holds ".." is refused: the writable folder itself is returned, with a log line.
    static std::string getWritableFolderPath(const char* name = nullptr);
    static std::string getCachesFolderPath(const char* name = nullptr);
    // The Java side's temporary folder (action 40).
    static std::string getTemporaryFolderPath();
    static int deleteFile(const char* path);
    // True when the whole file was copied.
    static bool copyFile(const char* from, const char* to);
    static std::string getSystemYMDHMS();
    static std::string getSystemYMD();
    // Files of folder ending in suffix, as folder + "/" + name. Private storage ("/data/data/", the writable
    // folder) is read here, anything else is asked of Java. sortMode 1 ascending, 2 reversed.
    static void getFolderFiles(const std::string& folder, std::vector<std::string>& out, const std::string& suffix,
                               int sortMode = 0);

    // ================= geometry =================
    static float radianToDegree(float r);
    static float degreeToRadian(float d);
    static float twoPointRadian(const eng::Vec2& a, const eng::Vec2& b);
    static float twoPointRadianNormal(const eng::Vec2& a, const eng::Vec2& b);
    static float twoPointDegreeNormal(const eng::Vec2& a, const eng::Vec2& b);
    static float subDegree(float a, float b);
    static void zoomRect(eng::Rect& rect, float f);
    static eng::Rect calculateAABBInWorld(eng::Node* node);
    static eng::Rect combineAABBInWorld(const eng::Rect& rect, eng::Node* node);
    // Union of the nodes' world boxes; the zero rectangle for an empty list (null entries are skipped).
    static eng::Rect combineAABBInWorld(const std::vector<eng::Node*>& nodes);
    static std::vector<eng::Vec2*>* cloneCcpArray(const std::vector<eng::Vec2*>* list);
    static void clearCcpArray(std::vector<eng::Vec2*>* list);
    static void releaseCcpArray(std::vector<eng::Vec2*>* list);

    // ================= nodes =================
    static eng::Node* findChildByTag(eng::Node* root, int tag);
    static eng::Node* findChildByNameStartWith(eng::Node* root, const std::string& prefix);
    static bool isVisibleInParent(eng::Node* node);
    static eng::Vec2 getNodeToWorldScale(eng::Node* node);
    static float getNodeToWorldRotation(eng::Node* node);
    static eng::Vec2 getNodeToWorldRotationXY(eng::Node* node);
    static void setNodeAnchorPoint(eng::Node* node, const eng::Vec2& anchor);
    static void setNodeAnchorPoint2(eng::Node* node, const eng::Vec2& anchor);
    // Null at once when the plist cannot be read or parent is null.
    static eng::Particles* playParticle(const char* file, eng::Node* parent, int z, bool autoRemove, bool centred,
                                        const eng::Vec2& pos, float scale = 1.f, float rotation = 0.f);
    // The content rectangle in node space of a framework node; the node layer fills it in (false: not one).
    typedef bool (*ContentRectInNodeHook)(eng::Node* node, eng::Rect& out);
    static void setContentRectInNodeHook(ContentRectInNodeHook hook);
    static void showScene(eng::Scene* scene, float t);
    static void showScene(eng::Scene* transition);
    static void delayExecute(float seconds, const std::function<void(float)>& fn);

    // ================= design and device coordinates =================
    static float design2RuntimeX(int v, QDAlignment a = QDAlignmentOnce);
    static float design2RuntimeY(int v, QDAlignment a = QDAlignmentOnce);
    static float design2RuntimeW(int v);
    static float design2RuntimeH(int v);
    static float runtime2DesignW(int v);
    static float runtime2DesignH(int v);

    // ================= Java bridge =================
    // Fire and forget. A null text is sent as "".
    static void callaction_void(int action, const char* text);
    // Makes callback the pending one (replacing any other), then calls.
    static void callaction_void_callback(int action, int value, const char* text, const QDActionCallback& callback);
    // The answer, "" when the method or the answer is missing.
    static std::string callaction_retstr(int action, const char* text);
    // An answer or news from the Java side (the native callback's body, on the GL thread).
    static void onJavaCallback(int result, const char* text, int action);
    static bool handleActionCallback();
    static void clearActionCallback();
    static int getLastActionCallbackType();
    // True while an answer waits for the next tick's delivery to the pending callback.
    static bool hasPendingAnswer();
    // Hands the waiting answer to the pending callback (the shared timer's tick); nothing when none waits.
    static void deliverPendingAnswer();

    static void start();
    static bool isStarted();
    // Called on every return to the foreground. Restarts the loop and the game's sound when a full-screen
    // ad stopped them (action 119) and its closing news (120) never came; the started news of that ad,
    // still waiting for the loop, is then dropped.
    static void onAppResume(bool newSession);
    static bool isFirstRunAfterInstall();
    static bool isInstallRun();
    // Action 56 posts only the news names ("ykInterstitialStartedNotif", "ykInterstitialClosedNotif",
    // "ykInterstitialFailNotif", "ykAdsClick", "ykMoreGameEvent", "_ykGetFreeStartedQDBase"), names with
    // the prefix "java_", and names the game allows here; internal names are refused with a log line. The
    // event's user data is an eng::Value* holding the text after the comma, valid during the dispatch;
    // for "ykMoreGameEvent" it is that text as a const char*, as actions 68 to 70 post it.
    static void allowCustomEventName(const std::string& name);
    static bool isCustomEventNameAllowed(const std::string& name);

    // Test hook: every static of the bridge, the sound manager and the device services back to launch.
    static void resetForTests();

    // ================= sound manager =================
    static std::string s_currentBGMusic;
    static int s_bgMusicEffectId;
    static float s_bgMusicVolume;
    static bool s_bgMusicIsPlaying;
    static std::vector<std::string> s_effectKeyVector;
    static std::vector<std::string> s_effectVector;
    static int s_bgMusicMute;
    static int s_effectMute;

    static int playBackgroundMusic(const char* path, float volume = 1.f);
    static void stopBackgroundMusic();
    static void pauseBackgroundMusic();
    static void resumeBackgroundMusic();
    static void setBackgroundMusicVolume(float v);
    static float getBackgroundMusicVolume();
    static int getBackgroundMusicId();

    static bool getIsBGMusicMute();
    static void setIsBGMusicMute(bool mute);
    static bool getIsEffectMute();
    static void setIsEffectMute(bool mute);

    static void pauseGameSound();
    static void resumeGameSound();
    // True between pauseGameSound and resumeGameSound (an ad is on screen).
    static bool isGameSoundPaused();
    static void pauseSound3x();
    static void resumeSound();

    static void addEffect(const char* key, const char* path);
    static void addEffect(const char* path);
    static void addEffectOnce(const char* path);
    static std::string getEffectKeyByFileName(const std::string& path);
    static int getEffectIndexByKey(const std::string& key);
    static std::string getEffectFileNameByKey(const std::string& key);
    static int playEffect(const char* key, bool loop = false, float volume = 1.f);
    static int playEffectForce(const char* key, bool loop = false, float volume = 1.f);
    static int playEffectByIndex(int index, bool loop = false, float volume = 1.f);
    static int playEffectForceByIndex(int index, bool loop = false, float volume = 1.f);
    static void stopEffect(int id);
    static void pauseEffect(int id);
    static void resumeEffect(int id);
    static void stopAllEffect();
    static void pauseAllEffect();
    static void resumeAllEffect();
    // Stops every sound except those ids and the music.
    static void stopAllEffectExcept(const std::vector<int>& ids);
    static bool isEffectPlaying(int id);
    static bool isEffectPaused(int id);
    static bool isEffectPlayingOrPaused(int id);
    static void releaseEffect(const char* file);
    static void releaseEffectByKey(const char* key);
    // Uncaches and removes every entry whose path is not in keep.
    static void clearAllEffectExcept(const std::vector<std::string>& keep);
    static void clearEffect();
    static void clearAllEffect();

    static std::string setEffectVolumeFadeTo(int id, float duration, float target, float delay = 0.f,
                                             bool stopAtEnd = false, const std::function<void()>& onDone = nullptr);
    static std::string stopEffectFadeOut(int id, float duration, float delay = 0.f,
                                         const std::function<void()>& onDone = nullptr);
    static void breakEffectVolumeFade(const std::string& key);

    // ================= capture state (read by clipping while a capture renders) =================
    static bool s_isCaptureScreen;
    static bool s_isCaptureScreenFrameSize;
    static eng::Vec2 s_isCaptureScreenOffset;

    // ================= screenshots =================
    // Renders node into a new image that becomes the last screenshot; its texture (cached under "_K_QD_SC"),
    // or null with a log line when no render texture can be made (the node and the flags are left as found).
    // A zero-width rect is the visible area; devicePixels renders at the view's scale.
    static eng::Texture2D* captureScreen(eng::Node* node, const eng::Rect& rect, bool devicePixels);
    static eng::Texture2D* captureScreen(eng::Node* node, bool devicePixels);
    static eng::Texture2D* captureScreenFromRender(eng::RenderTexture* render);
    static eng::Texture2D* captureScreenFromFile(const char* file);
    static eng::Texture2D* getLastScreenShotTexture();
    // Null also when the last screenshot came from a file.
    static eng::Image* getLastScreenShotImage();
    static void releaseLastScreenShot();
    // Whether the file was written. The held image is never changed: unpremultiply divides a copy once.
    static bool saveLastScreenShot(const char* path, bool toRGB, bool unpremultiply);
    // In the temporary folder (action 40) as "screenshot.jpg" or ".png"; the path, "" when nothing was written.
    static std::string saveLastScreenShot(bool jpg, bool unpremultiply);
    // In the album folder (action 5) as folder (without "/") + local time; then actions 17 and 34, only
    // after a write. The path, "" when nothing was written (also for an empty folder answer).
    static std::string saveLastScreenShotToSystemAlbum(const char* folder, bool jpg, bool unpremultiply);

    // ================= Bezier path files =================
    // Per curve, its points as (incoming handle, outgoing handle, position) in index order. A curve with an
    // index outside "points" is skipped; an unreadable file gives no curves.
    static std::vector<std::vector<eng::BezierConfig>> preReadBezierPlist(const char* file);
    static std::vector<std::vector<eng::Vec2>> readBezierPonitsFromPlist(const char* file, int spacing, int samples);
    // Points along the cubic from p0 to p3, spacing apart by the estimated length; p3 itself is not added.
    static void getPointVector(std::vector<eng::Vec2>& out, const eng::Vec2& p0, const eng::Vec2& p1,
                               const eng::Vec2& p2, const eng::Vec2& p3, int spacing, int samples);
    // Per curve, a place action and one Bezier move per further index (autoreleased; run them as a sequence).
    static std::vector<std::vector<eng::FiniteTimeAction*>> readBezierActionPlist(const char* file, float duration,
                                                                                  bool closed);

    // ================= device services =================
    static bool s_adsDisabled;
    static int s_adsLastPosY;
    static std::string s_deviceType;
    static int s_isLowPerformanceDevice;
    static int s_isIPhone5;

    // Banner ads.
    static void showAds(const char* adId, char type, int x, int y, int w, int h, QDAlignment align,
                        const eng::Vec2& offset);
    static void hideAds();
    static int getAdsLastPosY();
    static void setAdsDisabled(bool disabled);
    static bool isAdsDisabled();
    // Ads switched off for this user by the platform side.
    static void setAdsRemovedByPlatform(bool removed);
    static bool isAdsRemoved();
    static bool isAdsVisible();
    static bool isAdsReallyVisible();
    // The banner size in design units; 0 x 0 for an empty answer.
    static eng::Size getAdsSize(char type);
    static void prepareAdsFullScreen(const char* id);
    static void showAdsFullScreen();

    // Interstitials.
    static void showChartboost(QDChartboostLocation location);
    static bool isInterstitialReady(QDChartboostLocation location);
    static void showChartboost(int every, bool now, bool force, QDChartboostLocation location);
    static void showChartboostOnAppStartup(bool skip, bool now, bool force, int every);
    static void showChartboostOnAppResume(bool now, bool force, int every);
    static void showChartboostOnPlayButton(bool ignored, bool now, bool force, int every);
    static int getChartboostCounter();

    // More games, rating, dialogs and links.
    static void showMoreGameButton(int x, int y, int w, int h, const char* appId, const char* link,
                                   QDAlignment align, char type);
    static void hideMoreGameButton();
    static void updateMoreGameData(const char* data, bool flag, const char* appId);
    static void setMoreGameFolder(const char* folder);
    static void showMoreGameDialog(const char* a, const char* b);
    static bool isMoreGameEnabled();
    static void setMoreGameDialogClickCallbackEnabled(bool enabled);
    static void setRateClickCallbackEnabled(bool enabled);
    static void setMoreGameEventCallbackEnabled();
    static void checkRatingOnStartup(const char* title, const char* text, const char* url, bool flag);
    static void firstTimeRating(const char* title, const char* text, const char* url);
    static void promptForRating(const char* title, const char* text, const char* url, bool flag);
    static void showMessage(const char* text);
    static void showMessage(const char* title, const char* text);
    static void showMessageYesNo(const char* text, int value, const QDActionCallback& callback);
    static void showMessageYesNo(const char* title, const char* text, int value, const QDActionCallback& callback);
    static void showMessage3Button(const char* text, int value, const QDActionCallback& callback);
    static void showMessage3Button(const char* title, const char* text, const char* first, const char* second,
                                   const char* third, int value, const QDActionCallback& callback);
    static void showAwardDialog(const char* a, const char* b);
    static void showForParentDialog(const char* a, const char* b);
    static void openURL(const char* url);
    // The default web-album address when url is null.
    static void openPlumtale(const char* url = nullptr);
    static void setPlumtaleURL(const std::string& url);
    static void sendEMail(const char* to, const char* subject, const char* body, const char* attachment);
    static void facebookUploadPhoto(const char* picture, const char* caption, const char* appId);
    static void sharePhoto(const char* picture, const char* caption, const char* appId);
    static void richSharePhoto(const char* picture, const char* caption);

    // Album, camera, voice, notifications, analytics, video.
    static void showARCamera(int value, const char* text, bool f1, bool f2, bool f3, bool f4,
                             const QDActionCallback& callback, bool f5, const char* extra);
    static void selectPhotoFromDeviceAlbum(int value, const QDActionCallback& callback, bool flag);
    static void selectPhotoFromDeviceCamera(int value, const QDActionCallback& callback, bool flag);
    static void talkingStartRecord(float a, float b, float c, bool flag, float d, int value,
                                   const QDActionCallback& callback);
    static void talkingStopRecord();
    static void talkingStartPlayLast(float x, int value, const QDActionCallback& callback);
    static void talkingStopPlaying(bool flag);
    static void clearAllLocalNotifications();
    static void addLocalNotification(const char* text, float seconds, bool flag, const char* extra);
    // name, then "," and each value.
    static void umengEvent(const char* name, const std::vector<std::string>& values);
    static void umengEvent0(const char* name);
    static void umengEvent1(const char* name, const char* value);
    static void playVideo(const char* file, const QDActionCallback& callback, const char* extra,
                          const eng::Rect& rect1, const eng::Rect& rect2);
    static void playVibrateEffect();
    static void setChartboostParentControlEnabled();

    // Device, store and language queries.
    static const std::string& getDeviceType();
    static bool isIPhone5();
    static bool isSmallScreen();
    static bool isLowPerformanceDevice();
    static bool isIosLowPerformanceDevice();
    static bool isIosLowPerformanceDeviceIPad2();
    static bool isIosLowPerformanceDeviceIPad2Mini1();
    static int getDeviceOSVersion();
    static std::string getDeviceOSFullname();
    static std::string getDeviceOrientation();
    static std::string getStatusBarOrientation();
    static bool isIosRetina();
    static int getIOSDisplayScaleTimes();
    static std::string getTillerboxStyleDeviceType();
    static std::string getPlatformStoreName();
    static int getSystemUptime();
    static std::string getSystemLanguage();
    static std::string getLocalizedString(const char* key);
    static bool isNetworkAvailable();
    static bool isWifiNetworkAvailable();
    static bool backPressed();

    // Key to the monotonic time of its last accepted click.
    static std::map<std::string, int64_t> s_canClickLastTimeMap;
};

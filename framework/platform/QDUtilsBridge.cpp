// QDUtils: the Java bridge (three static Java calls and the native callback's path) and the one-time start.
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "engine/base/Value.h"
#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/Jni.h"
#include "engine/platform/Settings.h"
#include "engine/scheduler/Scheduler.h"
#include "engine/render/TextureCache.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/platform/QDUtilsBridgeState.h"
#include "framework/platform/QDUtilsTimer.h"

namespace {

// The three static calls look their methods up on this one class, spelled with slashes as JNI
// writes class names.
const char* const kJavaClass = "qd/utils/QDUtils";

// One slot serves the whole bridge. A new request overwrites it, even with an empty callback, and
// delivery copies it without clearing it, so further answers reach the same callback until a
// request or clearActionCallback replaces it.
QDActionCallback s_pendingCallback;
int s_lastCallbackType = 0;
int s_lastResult = 0;
int s_lastAction = 0;
std::string s_lastText;
// The answer waiting for the next tick's delivery (kept apart from the last answer, so a handled action
// arriving meanwhile does not wipe it).
bool s_answerWaiting = false;
// Meaningful while s_answerWaiting is true; together with s_waitingText it holds one answer, not a
// queue.
int s_waitingResult = 0;
std::string s_waitingText;
bool s_started = false;
// Action 119 stopped the loop and the sound; 120 (or the return to the foreground) undoes it.
bool s_fullScreenAdStopped = false;
// The jobs of action 119 that post the started news once the loop runs again.
std::vector<std::string> s_fullScreenNewsJobs;

std::set<std::string>& allowedNames() {
    static std::set<std::string> names = {"ykInterstitialStartedNotif", "ykInterstitialClosedNotif",
                                          "ykInterstitialFailNotif",    "ykAdsClick",
                                          "ykMoreGameEvent",            "_ykGetFreeStartedQDBase"};
    return names;
}

eng::EventDispatcher* dispatcher() { return eng::Director::getInstance()->getEventDispatcher(); }

// Posts name with a value object holding text, 0.1 s later on the GL thread.
void postLater(const char* name, const std::string& text) {
    // The job runs after the caller's buffers may be gone, so it captures its own strings instead
    // of the pointer.
    std::string eventName = name;
    QDUtils::delayExecute(0.1f, [eventName, text](float) {
        // The value lives on the job's stack, so a listener may read it during the dispatch but
        // must not keep the pointer.
        eng::Value value(text);
        dispatcher()->dispatchCustomEvent(eventName, &value);
    });
}

// The bare pointer is captured and read 0.1 s later, so what must outlive the delay; the callers
// pass string literals. Listeners get a C string here, not an eng::Value.
void postMoreGameLater(const char* what) {
    QDUtils::delayExecute(0.1f, [what](float) { dispatcher()->dispatchCustomEvent("ykMoreGameEvent", (void*)what); });
}

// Handles the actions that act here; false for any other.
bool handleAction(int action, const std::string& text) {
    // True means the answer is used up: onJavaCallback then neither parks it nor lets the pending
    // callback see it.
    switch (action) {
        case 16:
            eng::Director::getInstance()->end();
            return true;
        case 68: postMoreGameLater("show"); return true;
        case 69: postMoreGameLater("close"); return true;
        case 70: postMoreGameLater("selected"); return true;
        case 76:
        case 95:
            QDUtils::resumeGameSound();
            return true;
        case 94:
            QDUtils::pauseGameSound();
            return true;
        case 119: {
            QDUtils::pauseGameSound();
            // text refers to s_lastText, which onJavaCallback clears as soon as this returns, so
            // the delayed job needs a copy.
            std::string copy = text;
            // The job must know its own name to strike itself off the list, but the name exists
            // only once delayExecute has returned. The shared string is captured empty and filled
            // by the assignment.
            auto job = std::make_shared<std::string>();
            *job = QDUtilsTimer::delayExecute(0.1f, [copy, job](float) {
                s_fullScreenNewsJobs.erase(std::remove(s_fullScreenNewsJobs.begin(), s_fullScreenNewsJobs.end(), *job),
                                           s_fullScreenNewsJobs.end());
                dispatcher()->dispatchCustomEvent("_ykFullScreenStartedQDBase", nullptr);
                eng::Value value(copy);
                dispatcher()->dispatchCustomEvent("ykInterstitialStartedNotif", &value);
            });
            s_fullScreenNewsJobs.push_back(*job);
            // The job is scheduled and listed before the loop stops, so onAppResume can find and
            // cancel it.
            eng::Director::getInstance()->stopAnimation();
            s_fullScreenAdStopped = true;
            return true;
        }
        case 120:
            // Cleared first, so a later onAppResume finds nothing to undo. The started jobs stay
            // scheduled here, unlike there, because closed news follows them.
            s_fullScreenAdStopped = false;
            eng::Director::getInstance()->startAnimation();
            QDUtils::resumeGameSound();
            postLater("ykInterstitialClosedNotif", text);
            return true;
        case 121: postLater("ykInterstitialFailNotif", text); return true;
        case 122: postLater("ykAdsClick", text); return true;
        default: return false;
    }
}

// A non-null value selects the Java form with two ints, null the form with one, so signature must
// agree with it. If the method is not found the call does nothing.
void callStaticVoid(const char* method, const char* signature, int action, const int* value, const char* text) {
    eng::JniMethodInfo info;
    if (!eng::Jni::getStaticMethodInfo(info, kJavaClass, method, signature)) return;
    jstring jtext = eng::Jni::newString(info.env, text ? text : "");
    if (value)
        info.env->CallStaticVoidMethod(info.classID, info.methodID, jint(action), jint(*value), jtext);
    else
        info.env->CallStaticVoidMethod(info.classID, info.methodID, jint(action), jtext);
    eng::Jni::clearException(info.env);
    // A native thread that does not return to Java keeps its local references, so they are
    // released by hand to stop the table filling up.
    eng::Jni::deleteLocalRef(info.env, jtext);
    eng::Jni::deleteLocalRef(info.env, info.classID);
}

}  // namespace

void QDUtils::callaction_void(int action, const char* text) {
    callStaticVoid("cpp_actionvoid", "(ILjava/lang/String;)V", action, nullptr, text);
}

void QDUtils::callaction_void_callback(int action, int value, const char* text, const QDActionCallback& callback) {
    // Type and callback are stored before the Java call, so an answer arriving during that call
    // already meets the new callback.
    s_lastCallbackType = action;
    s_pendingCallback = callback;
    callStaticVoid("cpp_actionvoid_callback", "(IILjava/lang/String;)V", action, &value, text);
}

// Blocks until Java answers. A missing method and a Java exception both give an empty string, so
// callers cannot tell them from an empty answer.
std::string QDUtils::callaction_retstr(int action, const char* text) {
    eng::JniMethodInfo info;
    if (!eng::Jni::getStaticMethodInfo(info, kJavaClass, "cpp_action_retstring", "(ILjava/lang/String;)Ljava/lang/String;"))
        return std::string();
    jstring jtext = eng::Jni::newString(info.env, text ? text : "");
    auto answer = static_cast<jstring>(info.env->CallStaticObjectMethod(info.classID, info.methodID, jint(action), jtext));
    std::string result;
    if (!eng::Jni::clearException(info.env)) result = eng::Jni::toString(info.env, answer);
    eng::Jni::deleteLocalRef(info.env, answer);
    eng::Jni::deleteLocalRef(info.env, jtext);
    eng::Jni::deleteLocalRef(info.env, info.classID);
    return result;
}

void QDUtils::onJavaCallback(int result, const char* text, int action) {
    if (!text) text = "";
    // This tests the result, not the action, and comes first: such an answer leaves the
    // last-answer fields and the pending callback alone.
    if (result == 15) {
        eng::Director::getInstance()->getTextureCache()->removeUnusedTextures();
        return;
    }
    if (action == 56) {
        std::string s = text;
        size_t comma = s.find(',');
        // The text splits at its first comma: "ykAdsClick,a,b" gives the name "ykAdsClick" and the
        // payload "a,b". Without a comma, or with an empty name, it is dropped.
        if (comma == std::string::npos || comma == 0) return;
        std::string name = s.substr(0, comma);
        if (!isCustomEventNameAllowed(name)) {
            QD_LOG("%s: %s %s", "cppcallback", "refused event name from Java:", name.c_str());
            return;
        }
        std::string rest = s.substr(comma + 1);
        if (name == "ykMoreGameEvent") {
            // Its listeners read the text that actions 68 to 70 post: one user-data type per name.
            dispatcher()->dispatchCustomEvent(name, const_cast<char*>(rest.c_str()));
            return;
        }
        eng::Value value(rest);
        dispatcher()->dispatchCustomEvent(name, &value);
        return;
    }
    // These are set before handleActionCallback, which takes no arguments and reads them.
    s_lastResult = result;
    s_lastAction = action;
    s_lastText = text;
    if (handleActionCallback()) {
        s_lastText.clear();
        return;
    }
    if (!s_pendingCallback) {
        s_lastText.clear();
        return;
    }
    // A later answer before the delivery replaces the earlier one.
    s_waitingResult = result;
    s_waitingText = s_lastText;
    s_answerWaiting = true;
    s_lastText.clear();
    QDUtilsTimer::getInstance()->start();
}

bool QDUtils::handleActionCallback() { return handleAction(s_lastAction, s_lastText); }

// A waiting answer stays parked; deliverPendingAnswer then finds no callback and discards it.
void QDUtils::clearActionCallback() { s_pendingCallback = nullptr; }

int QDUtils::getLastActionCallbackType() { return s_lastCallbackType; }

bool QDUtils::hasPendingAnswer() { return s_answerWaiting; }

void QDUtils::deliverPendingAnswer() {
    if (!s_answerWaiting) return;
    // Locals first: the callback may make a new request, which replaces the pending callback and may
    // bring a new answer while this one runs.
    QDActionCallback callback = s_pendingCallback;
    std::string text = std::move(s_waitingText);
    int result = s_waitingResult;
    // A moved-from string has an unspecified value, so it is cleared explicitly.
    s_waitingText.clear();
    s_answerWaiting = false;
    if (callback) callback(result, text.c_str());
}

void QDUtils::start() {
    if (s_started) return;
    s_started = true;
    QDUtilsTimer::getInstance();
    eng::Settings* settings = eng::Settings::getInstance();
    // Two keys stretch "first run" over the whole first launch. Launch one finds the "2" key unset
    // and writes it false, leaving the other at its default true; launch two finds it false and
    // turns the other false as well. A second pass in one launch would end the first run early,
    // hence s_started.
    if (settings->getBoolForKey("isFirstRunAfterInstall2", true))
        settings->setBoolForKey("isFirstRunAfterInstall2", false);
    else
        settings->setBoolForKey("isFirstRunAfterInstall", false);
    settings->flush();
}

bool QDUtils::isStarted() { return s_started; }

void QDUtils::onAppResume(bool) {
    // Without a stop from action 119 nothing is resumed, so sound paused by action 94 stays
    // paused.
    if (!s_fullScreenAdStopped) return;
    // The ad's closing news never came: do not stay frozen and silent, and do not announce, now, an ad
    // that is gone (no closed news would follow).
    s_fullScreenAdStopped = false;
    // Cancelled before the loop restarts, while the jobs cannot have run yet.
    for (const std::string& job : s_fullScreenNewsJobs)
        eng::Director::getInstance()->getScheduler()->unschedule(job, QDUtilsTimer::getInstance());
    s_fullScreenNewsJobs.clear();
    eng::Director::getInstance()->startAnimation();
    resumeGameSound();
}

bool QDUtils::isFirstRunAfterInstall() {
    return eng::Settings::getInstance()->getBoolForKey("isFirstRunAfterInstall", true);
}

// True until start() writes the key in the first launch, so its answer changes during that launch,
// unlike isFirstRunAfterInstall.
bool QDUtils::isInstallRun() { return eng::Settings::getInstance()->getBoolForKey("isFirstRunAfterInstall2", true); }

void QDUtils::allowCustomEventName(const std::string& name) {
    if (!name.empty()) allowedNames().insert(name);
}

bool QDUtils::isCustomEventNameAllowed(const std::string& name) {
    // The bare prefix is refused: "java_x" passes, "java_" does not. compare clips to the length
    // of a shorter name, so no length check is needed before it.
    if (name.compare(0, 5, "java_") == 0 && name.size() > 5) return true;
    return allowedNames().count(name) > 0;
}

// The job's name is dropped, so such a job cannot be cancelled; action 119 calls the timer
// directly to keep the name.
void QDUtils::delayExecute(float seconds, const std::function<void(float)>& fn) {
    QDUtilsTimer::delayExecute(seconds, fn);
}

namespace qdutils_detail {
void resetBridgeState() {
    s_pendingCallback = nullptr;
    s_lastCallbackType = 0;
    s_lastResult = 0;
    s_lastAction = 0;
    s_lastText.clear();
    s_answerWaiting = false;
    s_waitingResult = 0;
    s_waitingText.clear();
    s_started = false;
    s_fullScreenAdStopped = false;
    s_fullScreenNewsJobs.clear();
    QDUtilsTimer::resetExecuteCounter();
}
}  // namespace qdutils_detail

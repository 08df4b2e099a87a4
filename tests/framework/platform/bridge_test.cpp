// The Java bridge through the real JVM: request texts, answers to the pending callback, handled news, start.
#include <jni.h>

#include <thread>

#include "engine/audio/AudioEngine.h"
#include "engine/base/Value.h"
#include "engine/director/Director.h"
#include "engine/events/Event.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/Jni.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "engine/render/GLStateCache.h"
#include "framework/platform/QDUtils.h"
#include "framework/platform/QDUtilsTimer.h"
#include "tests/framework/platform/QDTestSupport.h"
#include "tests/support/gl/GLTestSupport.h"

using qdtest::QDUtilsTest;
using testsupport::pump;
using testsupport::pumpFrames;

namespace {

// Custom events seen, in order, with their text (a Value's string, or the constant text given).
struct EventLog {
    // Entries are kept in arrival order, so comparing the whole list also catches an event posted
    // twice or out of turn.
    std::vector<std::pair<std::string, std::string>> seen;
    // The listener captures this object and is not removed here, so the log must stay at the same
    // address while the dispatcher may still call it. User data is an untyped pointer:
    // constantText has to match how the event was posted, or the cast reads a Value as characters
    // or the reverse.
    void listen(const std::string& name, bool constantText = false) {
        eng::Director::getInstance()->getEventDispatcher()->addCustomListener(name, [this, name, constantText](eng::EventCustom* e) {
            std::string text;
            // An event without user data is logged with empty text, as
            // "_ykFullScreenStartedQDBase" is in the full screen ad test.
            if (e->getUserData())
                text = constantText ? static_cast<const char*>(e->getUserData())
                                    : static_cast<eng::Value*>(e->getUserData())->asString();
            seen.emplace_back(name, text);
        });
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (auto& s : seen) n.push_back(s.first);
        return n;
    }
};

// Keeps the number of calls and the last result and text, so a test can tell no call from one call
// and from a repeat. The callback captures this object, so an Answer must not move or go away
// while a request can still call it.
struct Answer {
    int calls = 0;
    int result = 0;
    std::string text;
    QDActionCallback callback() {
        return [this](int r, const char* t) {
            ++calls;
            result = r;
            // A null pointer is recorded as "(null)", so a check for "" passes only if the bridge
            // hands over a real empty string.
            text = t ? t : "(null)";
        };
    }
};

class Bridge : public QDUtilsTest {
protected:
    EventLog events;
};

// ---------------------------------------------------------------- requests

TEST_F(Bridge, TheThreeCallsReachJavaWithTheirActionValueAndText) {
    // Requests are recorded in call order, so r[0] to r[3] below follow these calls one to one.
    // The second one passes a null text, which has to read back as an empty string.
    QDUtils::callaction_void(14, "");
    QDUtils::callaction_void(43, nullptr);
    Answer a;
    QDUtils::callaction_void_callback(30, 7, "t", a.callback());
    EXPECT_EQ(QDUtils::getLastActionCallbackType(), 30);
    // The key is the action number as text: a setting named "40" becomes the answer to action 40.
    cradle::jvm::setSetting("40", "/tmp/fixed/");
    EXPECT_EQ(QDUtils::callaction_retstr(40, nullptr), "/tmp/fixed/");
    auto r = requests();
    // ASSERT leaves the test here if a request is absent, before r[3] would index past the end.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].call, "void");
    EXPECT_EQ(r[0].action, 14);
    EXPECT_EQ(r[1].text, "");
    EXPECT_EQ(r[2].call, "callback");
    EXPECT_EQ(r[2].value, 7);
    EXPECT_EQ(r[2].text, "t");
    EXPECT_EQ(r[3].call, "retstring");
    EXPECT_EQ(r[3].action, 40);
}

// Worked through: C3 opens a two-byte sequence, but 28 is a plain "(" and cannot continue it, so
// C3 alone is replaced and the bracket stays. FF is never valid in UTF-8 and is replaced too. EF
// BF BD is the replacement character U+FFFD.
TEST_F(Bridge, BadUtf8GoingToJavaIsReplacedNotFatal) {
    QDUtils::callaction_void(43, "ok\xC3\x28\xFF");
    EXPECT_EQ(lastRequest().text, "ok\xEF\xBF\xBD(\xEF\xBF\xBD");
    // A Java exception left pending would upset the JNI calls that follow, so a correct text alone
    // is not enough.
    JNIEnv* env = eng::Jni::getEnv();
    EXPECT_FALSE(env->ExceptionCheck());
}

// ---------------------------------------------------------------- answers to the pending callback

TEST_F(Bridge, AnAnswerReachesThePendingCallbackOnTheNextTick) {
    // The answer travels in two steps: news(result, action, text) only stores it, and the next
    // frame passes it to the callback that the request left behind.
    Answer a;
    QDUtils::showMessageYesNo("Title", "Sure?", 5, a.callback());
    // Title and message go out as one text joined by a bar, and the number 5 travels separately as
    // the value.
    auto r = lastRequest();
    EXPECT_EQ(r.action, 3);
    EXPECT_EQ(r.value, 5);
    EXPECT_EQ(r.text, "Title|Sure?");

    news(1, 3, "yes");
    EXPECT_EQ(a.calls, 0);  // never inside the Java call
    EXPECT_TRUE(QDUtils::hasPendingAnswer());
    pumpFrames(1);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text, "yes");
    // Further frames make no new call, because the stored answer is used up once it is delivered.
    pumpFrames(3);
    EXPECT_EQ(a.calls, 1);

    // Delivering does not empty the pending callback.
    news(2, 3, "again");
    // The same callback gets the second answer without a new request, so the count goes from 1 to
    // 2.
    pumpFrames(1);
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(a.text, "again");
}

// One answer can wait at a time, not a queue: the second news overwrites the first, and the
// callback sees result 0 with "second".
TEST_F(Bridge, TwoAnswersInOneFrameGiveOneCallWithTheSecond) {
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    news(1, 3, "first");
    news(0, 3, "second");
    // The extra frame gives a leftover first answer the chance to show up as a second call.
    pumpFrames(2);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.text, "second");
}

TEST_F(Bridge, NullTextFromJavaArrivesAsEmptyText) {
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    JNIEnv* env = eng::Jni::getEnv();
    jclass cls = env->FindClass("qd/utils/QDUtils");
    ASSERT_NE(cls, nullptr);
    // The signature stands for two ints and a String with no return value. Calling the static
    // method directly lets the test pass a null String: result 1 for action 3, then result 0 for
    // action 56.
    jmethodID deliver = env->GetStaticMethodID(cls, "deliver", "(IILjava/lang/String;)V");
    env->CallStaticVoidMethod(cls, deliver, 1, 3, nullptr);
    env->CallStaticVoidMethod(cls, deliver, 0, 56, nullptr);  // a news action with no text: nothing
    EXPECT_FALSE(env->ExceptionCheck());
    // Local references otherwise last until control returns to Java, which a native test does not
    // do by itself.
    env->DeleteLocalRef(cls);
    pumpFrames(1);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.text, "");
}

// The nested request takes the place of the callback that is running, and its answer arrives
// before that callback returns. The first frame must run only the outer callback, and the second
// frame only the inner one.
TEST_F(Bridge, ACallbackThatMakesANewRequestKeepsRunningSafely) {
    Answer second;
    int firstCalls = 0;
    std::string seenAfterRequest;
    // The running callback replaces itself; its own captures and its text must stay alive.
    std::string big(500, 'q');
    // The long string is captured by copy, so it lives inside the stored callback and would go
    // with it if replacement destroyed the running one. The other variables are captured by
    // reference and belong to the test.
    QDUtils::showMessageYesNo("one", 0, [&, big](int, const char* text) {
        ++firstCalls;
        QDUtils::showMessageYesNo("two", 0, second.callback());
        news(9, 3, "answer to two");  // Java answers at once, while this one still runs
        // Both the text and the captured copy are read after the replacement and after the new
        // answer, which is when a released buffer would show.
        seenAfterRequest = std::string(text) + "/" + big.substr(0, 2);
    });
    news(1, 3, "answer to one");
    pumpFrames(1);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(seenAfterRequest, "answer to one/qq");
    // An answer that comes in during delivery waits for the following frame and is not run in the
    // same one.
    EXPECT_EQ(second.calls, 0);
    pumpFrames(1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.text, "answer to two");
    EXPECT_EQ(firstCalls, 1);
}

// A plain message has no callback, yet it still counts as the latest request: the type becomes 7
// and the question's callback is gone.
TEST_F(Bridge, ShowMessageReplacesTheCallbackSoALateAnswerReachesNothing) {
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    QDUtils::showMessage("Note", "Saved");
    auto r = lastRequest();
    EXPECT_EQ(r.action, 7);
    EXPECT_EQ(r.value, -1);
    EXPECT_EQ(r.text, "Note|Saved");
    EXPECT_EQ(QDUtils::getLastActionCallbackType(), 7);
    // The answer to action 3 finds nothing waiting for it and is not even stored, so no later
    // frame can deliver it.
    news(1, 3, "late");
    pumpFrames(2);
    EXPECT_EQ(a.calls, 0);
    EXPECT_FALSE(QDUtils::hasPendingAnswer());
}

// Two cases end the same way: an answer before any request was made, and one after the pending
// callback was cleared.
TEST_F(Bridge, AnswersWithoutAPendingCallbackAreDropped) {
    news(1, 3, "nobody");
    EXPECT_FALSE(QDUtils::hasPendingAnswer());
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    QDUtils::clearActionCallback();
    news(1, 3, "cleared");
    pumpFrames(2);
    EXPECT_EQ(a.calls, 0);
}

// News such as 94 and 121 takes its own path and leaves the slot of the waiting answer alone, so
// "kept" still arrives on the next frame.
TEST_F(Bridge, AHandledActionDoesNotReachNorWipeTheWaitingAnswer) {
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    news(1, 3, "kept");
    news(0, 94, "");  // handled at once
    news(0, 121, "x");
    pumpFrames(1);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.text, "kept");
}

TEST_F(Bridge, JavaCanAnswerInsideTheRequestCall) {
    // The setting makes the Java side reply to action 3 during the request, with result 1 and text
    // "YES". The callback must therefore be registered before Java is called, or this reply would
    // be dropped.
    cradle::jvm::setSetting("reply.3", "1,YES");
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    // Even a reply from inside the request waits for a frame, so the caller never sees its
    // callback run before the request returns.
    EXPECT_EQ(a.calls, 0);
    pumpFrames(1);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.text, "YES");
}

TEST_F(Bridge, NewsFromAnotherThreadIsRefused) {
    // The thread check needs a current GL context to compare against, so without a display the
    // test is skipped and does not fail.
    if (!testgl::sharedContext()) GTEST_SKIP() << "no EGL display";
    ASSERT_TRUE(eng::gl::isGLThread());
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    bool delivered = false;
    std::thread t([&] { delivered = cradle::jvm::deliverNews(1, 3, "from a worker"); });
    // The worker writes to a local captured by reference, so it is joined before that value is
    // read.
    t.join();
    EXPECT_TRUE(delivered);  // the Java call itself went through
    EXPECT_TRUE(eng::LogCapture::contains("not on the GL thread", "QDUtils"));
    EXPECT_FALSE(QDUtils::hasPendingAnswer());
    pumpFrames(1);
    EXPECT_EQ(a.calls, 0);
}

// ---------------------------------------------------------------- news handled at once

TEST_F(Bridge, Action56PostsAllowedNamesAtOnceAndRefusesInternalOnes) {
    // "score" is allowed by this call, while "java_level" and "ykAdsClick" get through without
    // one. The bare prefix "java_" is refused below.
    QDUtils::allowCustomEventName("score");
    for (const char* n : {"score", "java_level", "ykAdsClick", "AsyncPreloadStartNotification",
                          "AsyncPreloadCompleteNotification", "_ykFullScreenStartedQDBase", "java_"})
        events.listen(n);
    // The text is split at its first comma only: "java_level,a,b" gives the name "java_level" and
    // the text "a,b".
    news(0, 56, "score,10");
    news(0, 56, "java_level,a,b");
    news(0, 56, "ykAdsClick,1");
    // No frame has been pumped yet, so these events were posted inside the news calls themselves.
    EXPECT_EQ(events.seen, (std::vector<std::pair<std::string, std::string>>{
                               {"score", "10"}, {"java_level", "a,b"}, {"ykAdsClick", "1"}}));
    events.seen.clear();
    // Nothing is posted for an empty name or for a text without a comma, even if the name is
    // allowed.
    news(0, 56, ",10");
    news(0, 56, "score");
    for (const char* internal : {"AsyncPreloadStartNotification,1", "AsyncPreloadCompleteNotification,1",
                                 "_ykFullScreenStartedQDBase,", "java_,1"}) {
        // The log is cleared in each round so that a message left by the previous name cannot
        // satisfy the check.
        eng::LogCapture::clear();
        news(0, 56, internal);
        EXPECT_TRUE(eng::LogCapture::contains("refused event name", "QDUtils")) << internal;
    }
    pumpFrames(2);
    EXPECT_TRUE(events.seen.empty());
}

// "_ykGetFreeStartedQDBase" is news from the Java side; "ykMoreGameEvent" carries its text as a const char*
// whichever path posts it, so one listener reads both.
TEST_F(Bridge, Action56NewsNamesAndTheirUserData) {
    events.listen("_ykGetFreeStartedQDBase");
    events.listen("ykMoreGameEvent", true);
    news(0, 56, "_ykGetFreeStartedQDBase,1");
    news(0, 56, "ykMoreGameEvent,show");
    // This path posts about 0.1 seconds later, unlike the two above, so the pump of 0.15 seconds
    // is needed and "close" comes last.
    news(0, 69, "");
    pump(0.15);
    EXPECT_EQ(events.seen, (std::vector<std::pair<std::string, std::string>>{
                               {"_ykGetFreeStartedQDBase", "1"}, {"ykMoreGameEvent", "show"}, {"ykMoreGameEvent", "close"}}));
}

// Result 15 is looked at before the action: neither an allowed event name nor a pending callback
// gets anything from such news.
TEST_F(Bridge, Result15PurgesAndLooksAtNothingElse) {
    QDUtils::allowCustomEventName("score");
    events.listen("score");
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    news(15, 56, "score,10");
    news(15, 3, "x");
    pumpFrames(2);
    EXPECT_TRUE(events.seen.empty());
    EXPECT_EQ(a.calls, 0);
}

TEST_F(Bridge, Action16EndsTheEngine) {
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    // The engine ends with a question still open, and its callback is not called on the way out.
    news(0, 16, "");
    pumpFrames(1);
    EXPECT_TRUE(eng::Director::getInstance()->isEnded());
    EXPECT_EQ(a.calls, 0);
}

// Action 94 mutes by setting the master volume to 0. Actions 76 and 95 each lift the pause, so the
// sound is paused again before the second of them is tried.
TEST_F(Bridge, SoundActionsActAtOnce) {
    news(0, 94, "");
    EXPECT_TRUE(QDUtils::isGameSoundPaused());
    EXPECT_FLOAT_EQ(eng::AudioEngine::getMasterVolume(), 0.f);
    news(0, 76, "");
    EXPECT_FALSE(QDUtils::isGameSoundPaused());
    EXPECT_FLOAT_EQ(eng::AudioEngine::getMasterVolume(), 1.f);
    news(0, 94, "");
    news(0, 95, "");
    EXPECT_FALSE(QDUtils::isGameSoundPaused());
}

TEST_F(Bridge, NewsEventsCome0Point1SecondLater) {
    events.listen("ykInterstitialFailNotif");
    events.listen("ykAdsClick");
    events.listen("ykMoreGameEvent", true);
    Answer a;
    QDUtils::showMessageYesNo("Sure?", 0, a.callback());
    news(0, 121, "fail");
    news(0, 122, "click");
    // These three actions share one event name and differ only in its text: 68 gives "show", 69
    // "close" and 70 "selected".
    news(0, 68, "");
    news(0, 69, "");
    news(0, 70, "");
    // Nothing may arrive after 0.08 seconds; by 0.13 seconds in total all five have arrived, in
    // the order of the news.
    pump(0.08);
    EXPECT_TRUE(events.seen.empty());
    pump(0.05);
    EXPECT_EQ(events.seen, (std::vector<std::pair<std::string, std::string>>{{"ykInterstitialFailNotif", "fail"},
                                                                              {"ykAdsClick", "click"},
                                                                              {"ykMoreGameEvent", "show"},
                                                                              {"ykMoreGameEvent", "close"},
                                                                              {"ykMoreGameEvent", "selected"}}));
    EXPECT_EQ(a.calls, 0);
}

TEST_F(Bridge, FullScreenAdStopsTheLoopAndItsEventsWaitForTheClose) {
    events.listen("_ykFullScreenStartedQDBase");
    events.listen("ykInterstitialStartedNotif");
    events.listen("ykInterstitialClosedNotif");
    eng::Director* d = eng::Director::getInstance();
    pumpFrames(1);
    news(0, 119, "on");
    EXPECT_TRUE(QDUtils::isGameSoundPaused());
    EXPECT_FALSE(d->isAnimating());
    // A full second is ten times the delay, yet nothing is posted, because the delay does not run
    // while the loop is stopped.
    pump(1.0);
    EXPECT_TRUE(events.seen.empty());
    news(0, 120, "off");
    EXPECT_TRUE(d->isAnimating());
    EXPECT_FALSE(QDUtils::isGameSoundPaused());
    // The wait starts over once the loop runs again: nothing after 0.05 seconds, everything after
    // 0.15, with the started events ahead of the closed one.
    pump(0.05);
    EXPECT_TRUE(events.seen.empty());
    pump(0.1);
    EXPECT_EQ(events.seen, (std::vector<std::pair<std::string, std::string>>{{"_ykFullScreenStartedQDBase", ""},
                                                                              {"ykInterstitialStartedNotif", "on"},
                                                                              {"ykInterstitialClosedNotif", "off"}}));
}

TEST_F(Bridge, ReturningToTheForegroundRestartsWhatAnUnclosedAdStopped) {
    for (const char* n : {"_ykFullScreenStartedQDBase", "ykInterstitialStartedNotif", "ykInterstitialClosedNotif"})
        events.listen(n);
    eng::Director* d = eng::Director::getInstance();
    news(0, 119, "");
    ASSERT_FALSE(d->isAnimating());
    // Without the closed news, coming back to the foreground has to undo both the stopped loop and
    // the muted sound.
    QDUtils::onAppResume(false);
    EXPECT_TRUE(d->isAnimating());
    EXPECT_FALSE(QDUtils::isGameSoundPaused());
    EXPECT_FLOAT_EQ(eng::AudioEngine::getMasterVolume(), 1.f);
    // The ad is gone and no closed news will come: its started news is not posted late either.
    pump(0.5);
    EXPECT_TRUE(events.seen.empty());

    // Without an ad in the way, coming back changes nothing.
    d->stopAnimation();
    // The loop was stopped by the test and not by an ad, so resuming must leave it stopped.
    QDUtils::onAppResume(true);
    EXPECT_FALSE(d->isAnimating());
    d->startAnimation();
}

// ---------------------------------------------------------------- start

TEST_F(Bridge, StartRunsOnceAndMovesTheFirstRunKeys) {
    eng::Settings* s = eng::Settings::getInstance();
    EXPECT_TRUE(QDUtils::isInstallRun());
    EXPECT_TRUE(QDUtils::isFirstRunAfterInstall());
    // The count is read before start, so the checks measure only what start adds: one flush for
    // the first call and none for the second.
    int flushes = s->getFlushCount();
    QDUtils::start();
    EXPECT_TRUE(QDUtils::isStarted());
    EXPECT_TRUE(QDUtilsTimer::hasInstance());
    EXPECT_FALSE(QDUtils::isInstallRun());
    EXPECT_TRUE(QDUtils::isFirstRunAfterInstall());  // the whole first run
    EXPECT_EQ(s->getFlushCount(), flushes + 1);
    QDUtils::start();
    EXPECT_EQ(s->getFlushCount(), flushes + 1);

    // This clears the QDUtils state but leaves the stored settings, so the next start sees a later
    // launch and the first-run answers turn false.
    QDUtils::resetForTests();  // a second launch
    QDUtils::start();
    EXPECT_FALSE(QDUtils::isInstallRun());
    EXPECT_FALSE(QDUtils::isFirstRunAfterInstall());
}

TEST_F(Bridge, AdsAndMoreGameDataBeforeStartLogAndEndTheEngine) {
    QDUtils::showAds("unit", 'B', 0, 0, 0, 0, QDAlignmentOnce, eng::Vec2());
    EXPECT_TRUE(eng::LogCapture::contains("showAds: please call ::start", "QDUtils"));
    pumpFrames(1);
    EXPECT_TRUE(eng::Director::getInstance()->isEnded());
    EXPECT_TRUE(requests().empty());

    // The Director is reset so that the second isEnded check can be true only because of
    // updateMoreGameData.
    eng::Director::getInstance()->reset();
    QDUtils::updateMoreGameData("data", true, "app");
    EXPECT_TRUE(eng::LogCapture::contains("updateMoreGameData: please call ::start", "QDUtils"));
    pumpFrames(1);
    EXPECT_TRUE(eng::Director::getInstance()->isEnded());
    EXPECT_TRUE(requests().empty());
}

}  // namespace

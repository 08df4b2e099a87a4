// The sound manager: music, the effect table, persistent mutes, pauses around ads and volume fades.
#include "engine/audio/AudioEngine.h"
#include "engine/director/Director.h"
#include "engine/platform/Log.h"
#include "engine/platform/Settings.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/platform/QDUtils.h"
#include "framework/platform/QDUtilsTimer.h"
#include "tests/framework/platform/QDTestSupport.h"

using eng::AudioEngine;
using qdtest::QDUtilsTest;
using testsupport::pump;
using testsupport::pumpFrames;

namespace {

// Drives the static sound functions of QDUtils and reads the outcome back from AudioEngine, so a
// test compares what was requested with what would be heard. A request passes through the effect
// table or the current-music slot, becomes a playing id, and that id then answers questions about
// volume, pause and stop. Mutes, the pause for an ad and fades all act on the volume of such ids,
// and the tests mix them to pin down which one wins. Music is exempt from the master factor that
// silences effects, so it needs its own mute and its own checks. Fades advance only while frames
// are pumped.
class Sound : public QDUtilsTest {
protected:
    // The base setup runs before anything is written to the sandbox. The four files must exist by
    // the time a test body starts, since addEffect refuses a path it cannot find.
    void SetUp() override {
        QDUtilsTest::SetUp();
        // A failed write is a fatal failure inside SetUp, so gtest skips the test body instead of
        // letting it fail later with misleading -1 ids.
        for (const char* f : {"sound/ui/tap.wav", "sound/ui/pop.wav", "sound/bgm/bg001.wav", "sound/bgm/bg002.wav"})
            ASSERT_TRUE(sandbox.writeAsset(f, qdtest::silentWav(2.0)));
    }
    // The volume after mutes and pauses, as opposed to AudioEngine::getVolume, which the fade
    // tests read for the volume set on the sound itself. A muted effect played at 0.8 gives 0 here
    // until it is unmuted.
    static float applied(int id) { return AudioEngine::getAppliedVolume(id); }
};

TEST_F(Sound, EffectTableRegistersByKeyAndRefusesMissingFiles) {
    QDUtils::addEffect("sound/ui/tap.wav");
    // addEffect appends even when the file is already registered, giving "tap" at indexes 0 and 1.
    // addEffectOnce then adds nothing, which puts "other" at index 2.
    QDUtils::addEffect("sound/ui/tap.wav");
    QDUtils::addEffectOnce("sound/ui/tap.wav");
    QDUtils::addEffect("other", "sound/ui/pop.wav");
    EXPECT_EQ(QDUtils::s_effectKeyVector, (std::vector<std::string>{"tap", "tap", "other"}));
    EXPECT_EQ(QDUtils::getEffectIndexByKey("other"), 2);
    EXPECT_EQ(QDUtils::getEffectFileNameByKey("tap"), "sound/ui/tap.wav");
    EXPECT_EQ(QDUtils::getEffectFileNameByKey("none"), "");

    // A refused file leaves a log line and no entry, so the indexes of the existing effects do not
    // shift.
    QDUtils::addEffect("sound/ui/missing.wav");
    EXPECT_TRUE(eng::LogCapture::contains("WARNING addEffect: Not found sound file: sound/ui/missing.wav", "QDUtils"));
    EXPECT_EQ(QDUtils::s_effectVector.size(), 3u);
    EXPECT_EQ(QDUtils::playEffect("missing"), -1);
    // Both ends of the range are tried: with three entries, -1 and 3 are just outside and 2 is the
    // last valid index. Failure is -1, while a started sound has an id of at least 1.
    EXPECT_EQ(QDUtils::playEffectByIndex(-1), -1);
    EXPECT_EQ(QDUtils::playEffectByIndex(3), -1);
    EXPECT_GE(QDUtils::playEffectByIndex(2), 1);
}

TEST(SoundKeys, KeyIsTheNameWithoutItsExtension) {
    // The folder part goes first, then the text from the last dot on. "sound.v2/tap" shows why the
    // order matters: cutting at the dot first would leave "sound". "c.d.mp3" loses just its final
    // extension.
    struct { const char* path; const char* key; } cases[] = {
        {"sound/ui/tap.mp3", "tap"}, {"tap.mp3", "tap"}, {"sound/tap", "tap"},
        {"sound.v2/tap", "tap"}, {"a.b/c.d.mp3", "c.d"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(QDUtils::getEffectKeyByFileName(c.path), c.key) << c.path;
}

TEST_F(Sound, ClearAllEffectExceptKeepsExactlyThoseEntries) {
    QDUtils::addEffect("sound/ui/tap.wav");
    QDUtils::addEffect("sound/ui/pop.wav");
    QDUtils::addEffect("again", "sound/ui/tap.wav");
    int popId = QDUtils::playEffect("pop");
    // The list holds file names, not keys, so both "tap" and "again" survive because they share
    // one file, and they keep their order.
    QDUtils::clearAllEffectExcept({"sound/ui/tap.wav"});
    EXPECT_EQ(QDUtils::s_effectKeyVector, (std::vector<std::string>{"tap", "again"}));
    EXPECT_FALSE(QDUtils::isEffectPlayingOrPaused(popId));  // uncaching stopped it
    QDUtils::clearAllEffect();
    EXPECT_TRUE(QDUtils::s_effectVector.empty());
}

TEST_F(Sound, MutedEffectsPlaySilentlyAndUnmutingMakesThemAudible) {
    QDUtils::addEffect("sound/ui/tap.wav");
    QDUtils::setIsEffectMute(true);
    EXPECT_EQ(eng::Settings::getInstance()->getIntegerForKey("isEffectMute", -1), 1);
    // Playing while muted still starts the sound and returns a real id. The requested 0.8 is
    // remembered, which is what lets the unmute below restore it without a replay.
    int id = QDUtils::playEffect("tap", true, 0.8f);
    ASSERT_GE(id, 1);
    EXPECT_FLOAT_EQ(applied(id), 0.f);
    QDUtils::setIsEffectMute(false);
    EXPECT_FLOAT_EQ(applied(id), 0.8f);
    EXPECT_TRUE(QDUtils::isEffectPlaying(id));
    QDUtils::pauseEffect(id);
    EXPECT_TRUE(QDUtils::isEffectPaused(id));
    EXPECT_FALSE(QDUtils::isEffectPlaying(id));
    QDUtils::stopEffect(id);
    EXPECT_FALSE(QDUtils::isEffectPlayingOrPaused(id));
}

TEST_F(Sound, MutesAreReadOnceAndPersistedWithAFlush) {
    eng::Settings* s = eng::Settings::getInstance();
    s->setIntegerForKey("isBGMusicMute", 1);
    EXPECT_TRUE(QDUtils::getIsBGMusicMute());
    // Changing the stored value behind the getter's back has no effect, because the first read
    // above already fixed the answer.
    s->setIntegerForKey("isBGMusicMute", 0);
    EXPECT_TRUE(QDUtils::getIsBGMusicMute());  // cached
    int flushes = s->getFlushCount();
    // The comparison is with the cached true, not with the 0 now in the settings, so this call
    // counts as no change and does not flush.
    QDUtils::setIsBGMusicMute(true);  // unchanged: nothing written
    EXPECT_EQ(s->getFlushCount(), flushes);
    QDUtils::setIsBGMusicMute(false);
    EXPECT_EQ(s->getFlushCount(), flushes + 1);
    EXPECT_EQ(s->getIntegerForKey("isBGMusicMute", -1), 0);
}

TEST_F(Sound, MusicRestartsOnlyForANewPathAndFollowsItsMute) {
    int id = QDUtils::playBackgroundMusic("sound/bgm/bg001.wav", 0.6f);
    ASSERT_GE(id, 1);
    EXPECT_TRUE(AudioEngine::isExempt(id));
    EXPECT_TRUE(AudioEngine::isLoop(id));
    // The same path returns the running id and ignores the new volume: 0.6 stays, 0.2 is dropped.
    EXPECT_EQ(QDUtils::playBackgroundMusic("sound/bgm/bg001.wav", 0.2f), id);
    EXPECT_FLOAT_EQ(QDUtils::getBackgroundMusicVolume(), 0.6f);
    EXPECT_FLOAT_EQ(applied(id), 0.6f);

    QDUtils::setIsBGMusicMute(true);
    EXPECT_FLOAT_EQ(applied(id), 0.f);
    // A volume set during the mute is stored but not heard. Unmuting then applies the latest
    // value, 0.9, not the 0.6 in force when the mute began.
    QDUtils::setBackgroundMusicVolume(0.9f);
    EXPECT_FLOAT_EQ(applied(id), 0.f);
    QDUtils::setIsBGMusicMute(false);
    EXPECT_FLOAT_EQ(applied(id), 0.9f);

    int other = QDUtils::playBackgroundMusic("sound/bgm/bg002.wav", 1.f);
    EXPECT_NE(other, id);
    EXPECT_FALSE(QDUtils::isEffectPlayingOrPaused(id));
    QDUtils::stopBackgroundMusic();
    // The id and the path are both cleared. A path left behind would make the next request for
    // that file look like music already playing.
    EXPECT_EQ(QDUtils::getBackgroundMusicId(), -1);
    EXPECT_EQ(QDUtils::s_currentBGMusic, "");
}

TEST_F(Sound, AllEffectOperationsSpareTheMusic) {
    QDUtils::addEffect("sound/ui/tap.wav");
    QDUtils::addEffect("sound/ui/pop.wav");
    int music = QDUtils::playBackgroundMusic("sound/bgm/bg001.wav");
    int a = QDUtils::playEffect("tap", true);
    int b = QDUtils::playEffect("pop", true);
    // A second loop of the same effect gets its own id, so stopping all except b has to end both a
    // and c.
    int c = QDUtils::playEffect("tap", true);
    QDUtils::pauseAllEffect();
    EXPECT_TRUE(QDUtils::isEffectPaused(a));
    EXPECT_TRUE(QDUtils::isEffectPlaying(music));
    QDUtils::resumeAllEffect();
    EXPECT_TRUE(QDUtils::isEffectPlaying(a));
    QDUtils::stopAllEffectExcept({b});
    EXPECT_FALSE(QDUtils::isEffectPlayingOrPaused(a));
    EXPECT_TRUE(QDUtils::isEffectPlaying(b));
    EXPECT_FALSE(QDUtils::isEffectPlayingOrPaused(c));
    EXPECT_TRUE(QDUtils::isEffectPlaying(music));
    QDUtils::stopAllEffect();
    EXPECT_FALSE(QDUtils::isEffectPlayingOrPaused(b));
    EXPECT_TRUE(QDUtils::isEffectPlaying(music));
}

TEST_F(Sound, NothingBecomesAudibleWhileTheGameSoundIsPausedForAnAd) {
    QDUtils::addEffect("sound/ui/tap.wav");
    int music = QDUtils::playBackgroundMusic("sound/bgm/bg001.wav", 0.7f);
    int fx = QDUtils::playEffect("tap", true);
    // The effect mute is set before the pause and lifted during it, so that lifting it could
    // wrongly bring the sound back while the ad is showing.
    QDUtils::setIsEffectMute(true);
    QDUtils::pauseGameSound();
    EXPECT_FLOAT_EQ(applied(music), 0.f);  // exempt from the factor, silenced all the same
    EXPECT_FLOAT_EQ(applied(fx), 0.f);

    QDUtils::setIsEffectMute(false);
    EXPECT_FLOAT_EQ(applied(fx), 0.f);
    QDUtils::setBackgroundMusicVolume(0.5f);
    EXPECT_FLOAT_EQ(applied(music), 0.f);
    int newMusic = QDUtils::playBackgroundMusic("sound/bgm/bg002.wav", 0.4f);
    EXPECT_FLOAT_EQ(applied(newMusic), 0.f);
    int newFx = QDUtils::playEffect("tap", true);
    EXPECT_FLOAT_EQ(applied(newFx), 0.f);

    // Resuming applies the state as it is now, not as it was at the pause: the new track plays at
    // its own 0.4, and the effects return to 1 because their mute was lifted meanwhile.
    QDUtils::resumeGameSound();
    EXPECT_FLOAT_EQ(applied(newMusic), 0.4f);
    EXPECT_FLOAT_EQ(applied(fx), 1.f);
    EXPECT_FLOAT_EQ(applied(newFx), 1.f);
}

TEST_F(Sound, ResumeAfterAnAdKeepsMutedMusicSilent) {
    QDUtils::addEffect("sound/ui/tap.wav");
    int music = QDUtils::playBackgroundMusic("sound/bgm/bg001.wav");
    int fx = QDUtils::playEffect("tap", true);
    QDUtils::setIsBGMusicMute(true);
    QDUtils::pauseGameSound();
    // Ending the pause must not undo the music's own mute, while the unmuted effect comes back.
    QDUtils::resumeGameSound();
    EXPECT_FLOAT_EQ(applied(music), 0.f);
    EXPECT_FLOAT_EQ(applied(fx), 1.f);
}

TEST_F(Sound, BackgroundPauseAndResumeTouchEverySound) {
    QDUtils::addEffect("sound/ui/tap.wav");
    int music = QDUtils::playBackgroundMusic("sound/bgm/bg001.wav");
    int fx = QDUtils::playEffect("tap", true);
    // Unlike pauseAllEffect, this pair includes the music.
    QDUtils::pauseSound3x();
    EXPECT_TRUE(QDUtils::isEffectPaused(music));
    EXPECT_TRUE(QDUtils::isEffectPaused(fx));
    QDUtils::resumeSound();
    EXPECT_TRUE(QDUtils::isEffectPlaying(music));
    EXPECT_TRUE(QDUtils::isEffectPlaying(fx));
}

TEST_F(Sound, FadeMovesLinearlyThenStopsAndReportsOnce) {
    QDUtils::addEffect("sound/ui/tap.wav");
    int fx = QDUtils::playEffect("tap", true, 1.f);
    int done = 0;
    std::string key = QDUtils::setEffectVolumeFadeTo(fx, 1.f, 0.f, 0.f, true, [&] { ++done; });
    // The number in the key counts fades, so the literal 1 depends on the count starting afresh
    // for this test.
    EXPECT_EQ(key, "_effectTimer1");
    // Halfway through a one-second fade from 1 to 0 the volume is about 0.5; the tolerance absorbs
    // the size of a frame step.
    pump(0.5);
    EXPECT_NEAR(AudioEngine::getVolume(fx), 0.5f, 0.05f);
    EXPECT_EQ(done, 0);
    pump(0.6);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(QDUtils::isEffectPlayingOrPaused(fx));
    EXPECT_FALSE(eng::Director::getInstance()->getScheduler()->isScheduled(key, QDUtilsTimer::getInstance()));
    // Extra frames after the end show that the callback does not fire again.
    pump(0.5);
    EXPECT_EQ(done, 1);
}

TEST_F(Sound, FadeWithDelayZeroDurationAndBreak) {
    QDUtils::addEffect("sound/ui/tap.wav");
    int fx = QDUtils::playEffect("tap", true, 1.f);
    int done = 0;
    // With zero duration the volume jumps to 0.3 once the 0.5 delay is over: it is still 1 at 0.4
    // and done at 0.6. The false keeps the sound playing afterwards.
    QDUtils::setEffectVolumeFadeTo(fx, 0.f, 0.3f, 0.5f, false, [&] { ++done; });
    pump(0.4);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(fx), 1.f);
    pump(0.2);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(fx), 0.3f);
    EXPECT_TRUE(QDUtils::isEffectPlaying(fx));

    std::string key = QDUtils::setEffectVolumeFadeTo(fx, 1.f, 1.f, 0.f, false, [&] { ++done; });
    EXPECT_EQ(key, "_effectTimer2");
    pump(0.5);
    // Breaking a fade freezes the volume where it stands, without jumping to the target or running
    // the callback, so done stays at 1 from the first fade.
    QDUtils::breakEffectVolumeFade(key);
    float held = AudioEngine::getVolume(fx);
    pump(1.0);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(fx), held);
    EXPECT_EQ(done, 1);
}

TEST_F(Sound, MusicFadeKeepsExemptionAndMuteAndStopsTheMusicForGood) {
    int music = QDUtils::playBackgroundMusic("sound/bgm/bg001.wav", 0.8f);
    QDUtils::setIsEffectMute(true);  // master 0: a fade that dropped the exemption would silence it
    QDUtils::setEffectVolumeFadeTo(music, 1.f, 0.4f);
    pump(0.5);
    EXPECT_TRUE(AudioEngine::isExempt(music));
    EXPECT_NEAR(applied(music), 0.6f, 0.05f);
    pump(0.6);
    // The end value of a fade is also written back as the music volume; halfway from 0.8 to 0.4 it
    // was near 0.6.
    EXPECT_FLOAT_EQ(QDUtils::getBackgroundMusicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(applied(music), 0.4f);

    QDUtils::setIsBGMusicMute(true);
    QDUtils::setEffectVolumeFadeTo(music, 0.5f, 1.f);
    pump(0.3);
    EXPECT_FLOAT_EQ(applied(music), 0.f);  // a muted music stays silent through a fade
    pump(0.3);
    QDUtils::setIsBGMusicMute(false);
    EXPECT_FLOAT_EQ(applied(music), 1.f);

    int done = 0;
    // Fading the music out must also clear its id and path, or playing bg001 again would return
    // the dead id instead of starting a new sound.
    QDUtils::stopEffectFadeOut(music, 0.2f, 0.f, [&] { ++done; });
    pump(0.3);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(QDUtils::getBackgroundMusicId(), -1);
    EXPECT_EQ(QDUtils::s_currentBGMusic, "");
    int again = QDUtils::playBackgroundMusic("sound/bgm/bg001.wav");
    EXPECT_NE(again, music);
    EXPECT_TRUE(QDUtils::isEffectPlaying(again));
}

}  // namespace

// QDUtils: the sound manager: background music, registered effects, persistent mutes, ad pauses and fades.
#include <algorithm>
#include <memory>

#include "engine/audio/AudioEngine.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/platform/QDLog.h"
#include "framework/platform/QDUtils.h"
#include "framework/platform/QDUtilsBridgeState.h"
#include "framework/platform/QDUtilsTimer.h"

using eng::AudioEngine;

// Plays one looping music track and any number of registered effects through AudioEngine, and
// keeps the wanted settings apart from what is audible. The music is silenced through its own
// volume, the effects through the engine's master factor, so mutes and the ad pause handle the two
// separately. Effects are looked up by key, then played by their index in two parallel lists.
// Fades run as scheduler jobs that write volumes on each tick, and a music fade also moves the
// stored music volume. All this state is static and has no locking.
std::string QDUtils::s_currentBGMusic;
// -1 means there is no music track; most engine calls on the music check for it first.
int QDUtils::s_bgMusicEffectId = -1;
// The wanted volume, not the audible one: it is kept while a mute or an ad holds the track at 0,
// so the level can be restored.
float QDUtils::s_bgMusicVolume = 1.f;
// Set on play and cleared on stop; pausing the track leaves it true.
bool QDUtils::s_bgMusicIsPlaying = false;
// Parallel to s_effectVector: entry i is the key of path i, so both lists must grow, shrink and be
// reordered together.
std::vector<std::string> QDUtils::s_effectKeyVector;
std::vector<std::string> QDUtils::s_effectVector;
// -1 means not read from Settings yet; the getter turns it into 0 or 1. s_effectMute works the
// same way.
int QDUtils::s_bgMusicMute = -1;
int QDUtils::s_effectMute = -1;

namespace {
int s_fadeCounter = 0;
// Between pauseGameSound and resumeGameSound nothing may become audible (an ad is on screen).
bool s_gameSoundPaused = false;

// Without the -1 test, an effect id of -1 would count as the music whenever no track is set.
bool isMusicId(int id) { return id != -1 && id == QDUtils::s_bgMusicEffectId; }

// The music's audible volume: its own volume unless muted or paused for an ad.
float musicApplied(float volume) {
    return (QDUtils::getIsBGMusicMute() || s_gameSoundPaused) ? 0.f : volume;
}
}  // namespace

// ---------------------------------------------------------------- music

int QDUtils::playBackgroundMusic(const char* path, float volume) {
    std::string p = path ? path : "";
    // The same path while the engine still knows the track returns the running id: the track does
    // not restart and the new volume is ignored. A paused track also matches and stays paused.
    if (!p.empty() && p == s_currentBGMusic && AudioEngine::getState(s_bgMusicEffectId) != AudioEngine::UNKNOWN)
        return s_bgMusicEffectId;
    s_currentBGMusic = p;
    s_bgMusicVolume = volume;
    s_bgMusicIsPlaying = true;
    AudioEngine::stop(s_bgMusicEffectId);
    // A muted track is started too, at volume 0, so unmuting only has to raise the volume. The
    // last argument exempts the music from the master factor.
    s_bgMusicEffectId = AudioEngine::play(p, true, musicApplied(volume), true);
    return s_bgMusicEffectId;
}

void QDUtils::stopBackgroundMusic() {
    AudioEngine::stop(s_bgMusicEffectId);
    s_bgMusicEffectId = -1;
    s_bgMusicIsPlaying = false;
    // With the path forgotten, the next request for the same file starts it afresh.
    s_currentBGMusic.clear();
}

void QDUtils::pauseBackgroundMusic() {
    if (s_bgMusicEffectId != -1) AudioEngine::pause(s_bgMusicEffectId);
}

void QDUtils::resumeBackgroundMusic() {
    if (s_bgMusicEffectId != -1) AudioEngine::resume(s_bgMusicEffectId);
}

void QDUtils::setBackgroundMusicVolume(float v) {
    s_bgMusicVolume = v;
    // While muted or under an ad the value is only stored; unmuting or resumeGameSound applies it
    // later.
    if (!getIsBGMusicMute() && !s_gameSoundPaused && s_bgMusicEffectId != -1)
        AudioEngine::setVolume(s_bgMusicEffectId, v, true);
}

// Gives the wanted volume even while the track is silent; during a music fade this is the moving
// value.
float QDUtils::getBackgroundMusicVolume() { return s_bgMusicVolume; }

int QDUtils::getBackgroundMusicId() { return s_bgMusicEffectId; }

// ---------------------------------------------------------------- mutes

bool QDUtils::getIsBGMusicMute() {
    // The comparison yields 0 or 1, so a stored value other than 1 counts as not muted, and
    // Settings is not read again while the cached value stands.
    if (s_bgMusicMute == -1) s_bgMusicMute = eng::Settings::getInstance()->getIntegerForKey("isBGMusicMute", 0) == 1;
    return s_bgMusicMute == 1;
}

void QDUtils::setIsBGMusicMute(bool mute) {
    // An unchanged value skips the write and the flush. The getter also makes sure the stored
    // setting is loaded before it is compared.
    if (mute == getIsBGMusicMute()) return;
    s_bgMusicMute = mute ? 1 : 0;
    eng::Settings::getInstance()->setIntegerForKey("isBGMusicMute", s_bgMusicMute);
    eng::Settings::getInstance()->flush();
    // Going through musicApplied keeps an unmute during an ad silent. With a stored volume of 0.6,
    // unmuting gives 0.6 normally and 0 under an ad.
    if (s_bgMusicIsPlaying && s_bgMusicEffectId != -1)
        AudioEngine::setVolume(s_bgMusicEffectId, musicApplied(s_bgMusicVolume), true);
}

bool QDUtils::getIsEffectMute() {
    if (s_effectMute == -1) s_effectMute = eng::Settings::getInstance()->getIntegerForKey("isEffectMute", 0) == 1;
    return s_effectMute == 1;
}

void QDUtils::setIsEffectMute(bool mute) {
    if (mute == getIsEffectMute()) return;
    s_effectMute = mute ? 1 : 0;
    eng::Settings::getInstance()->setIntegerForKey("isEffectMute", s_effectMute);
    eng::Settings::getInstance()->flush();
    // Under an ad the factor stays 0; resumeGameSound applies the new setting.
    if (!s_gameSoundPaused) AudioEngine::setMasterVolume(mute ? 0.f : 1.f, s_bgMusicEffectId);
}

// ---------------------------------------------------------------- game sound around ads and the background

void QDUtils::pauseGameSound() {
    s_gameSoundPaused = true;
    // Nothing is paused here, only turned down, so sounds keep their position while the ad runs.
    AudioEngine::setMasterVolume(0.f, -1);
    // The music is exempt from the master factor, so it is silenced by its own volume.
    if (s_bgMusicEffectId != -1) AudioEngine::setVolume(s_bgMusicEffectId, 0.f, true);
}

void QDUtils::resumeGameSound() {
    // The flag alone does not restore sound; the two steps below do, each only when its own mute
    // is off. Volume changes made during the ad were stored and take effect here.
    s_gameSoundPaused = false;
    if (!getIsBGMusicMute() && s_bgMusicEffectId != -1)
        AudioEngine::setVolume(s_bgMusicEffectId, s_bgMusicVolume, true);
    if (!getIsEffectMute()) AudioEngine::setMasterVolume(1.f, s_bgMusicEffectId);
}

bool QDUtils::isGameSoundPaused() { return s_gameSoundPaused; }

// Acts on the whole engine, music included, and leaves the ad flag untouched.
void QDUtils::pauseSound3x() { AudioEngine::pauseAll(); }

void QDUtils::resumeSound() { AudioEngine::resumeAll(); }

// ---------------------------------------------------------------- effects

void QDUtils::addEffect(const char* key, const char* path) {
    // A rejected file is not registered, so playing its key later returns -1.
    if (!path || !*path || !eng::FileUtils::getInstance()->isFileExist(path)) {
        QD_LOG("WARNING addEffect: Not found sound file: %s", path ? path : "");
        return;
    }
    // Both lists are extended together to keep the indexes matched. A repeated key adds another
    // entry, but lookup finds the first one.
    s_effectKeyVector.push_back(key ? key : "");
    s_effectVector.push_back(path);
    AudioEngine::preload(path);
}

void QDUtils::addEffect(const char* path) { addEffect(getEffectKeyByFileName(path ? path : "").c_str(), path); }

void QDUtils::addEffectOnce(const char* path) {
    std::string key = getEffectKeyByFileName(path ? path : "");
    // Only the key is compared: after "a/hit.mp3", the file "b/hit.mp3" is skipped because both
    // give "hit".
    if (getEffectIndexByKey(key) == -1) addEffect(key.c_str(), path);
}

std::string QDUtils::getEffectKeyByFileName(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot in a folder name is not the extension's.
    if (dot == std::string::npos || dot < start) return path.substr(start);
    // For "sound/click.mp3" start is 6 and dot is 11, so 5 characters, "click", are taken. The
    // last dot counts: "a.b.ogg" gives "a.b".
    return path.substr(start, dot - start);
}

// A linear search for the first match. The index holds only until clearAllEffectExcept compacts
// the lists.
int QDUtils::getEffectIndexByKey(const std::string& key) {
    auto it = std::find(s_effectKeyVector.begin(), s_effectKeyVector.end(), key);
    return it == s_effectKeyVector.end() ? -1 : int(it - s_effectKeyVector.begin());
}

std::string QDUtils::getEffectFileNameByKey(const std::string& key) {
    int i = getEffectIndexByKey(key);
    return i < 0 ? std::string() : s_effectVector[size_t(i)];
}

int QDUtils::playEffect(const char* key, bool loop, float volume) {
    // A mute loaded from Settings has not been passed to the engine by the getter, so the factor
    // is set to 0 before playing. The effect is still started and its id returned.
    if (getIsEffectMute()) AudioEngine::setMasterVolumeNoApply(0.f);
    return playEffectForce(key, loop, volume);
}

// Skips the mute step of playEffect but does not raise the master factor, so a factor already at 0
// still applies.
int QDUtils::playEffectForce(const char* key, bool loop, float volume) {
    return playEffectForceByIndex(getEffectIndexByKey(key ? key : ""), loop, volume);
}

int QDUtils::playEffectByIndex(int index, bool loop, float volume) {
    if (getIsEffectMute()) AudioEngine::setMasterVolumeNoApply(0.f);
    return playEffectForceByIndex(index, loop, volume);
}

int QDUtils::playEffectForceByIndex(int index, bool loop, float volume) {
    // Catches the -1 of a failed key lookup; testing for negatives first keeps the cast to size_t
    // from wrapping.
    if (index < 0 || size_t(index) >= s_effectVector.size()) return -1;
    return AudioEngine::play(s_effectVector[size_t(index)], loop, volume, false);
}

void QDUtils::stopEffect(int id) { AudioEngine::stop(id); }

void QDUtils::pauseEffect(int id) { AudioEngine::pause(id); }

void QDUtils::resumeEffect(int id) { AudioEngine::resume(id); }

// The music id is passed as the exception, so the background track plays on; the pause and resume
// variants do the same.
void QDUtils::stopAllEffect() { AudioEngine::stopAllExcept(s_bgMusicEffectId); }

void QDUtils::pauseAllEffect() { AudioEngine::pauseAllExcept(s_bgMusicEffectId); }

void QDUtils::resumeAllEffect() { AudioEngine::resumeAllExcept(s_bgMusicEffectId); }

void QDUtils::stopAllEffectExcept(const std::vector<int>& ids) {
    // The caller's list is const, so the music id is added to a copy.
    std::vector<int> keep = ids;
    if (s_bgMusicEffectId != -1) keep.push_back(s_bgMusicEffectId);
    AudioEngine::stopAllExcept(keep);
}

bool QDUtils::isEffectPlaying(int id) {
    int s = AudioEngine::getState(id);
    // An effect still being initialised counts as playing, so a query right after the start is not
    // mistaken for a finished sound.
    return s == AudioEngine::INITIALISING || s == AudioEngine::PLAYING;
}

bool QDUtils::isEffectPaused(int id) { return AudioEngine::getState(id) == AudioEngine::PAUSED; }

bool QDUtils::isEffectPlayingOrPaused(int id) { return AudioEngine::getState(id) != AudioEngine::UNKNOWN; }

// Takes a path, not a key, and drops only the engine's cached data; the effect stays registered.
void QDUtils::releaseEffect(const char* file) {
    if (file && *file) AudioEngine::uncache(file);
}

void QDUtils::releaseEffectByKey(const char* key) {
    std::string file = getEffectFileNameByKey(key ? key : "");
    if (!file.empty()) AudioEngine::uncache(file);
}

// The keep list holds full paths, not keys. Kept pairs retain their order but move up: with A, B,
// C registered and only C kept, its index goes from 2 to 0.
void QDUtils::clearAllEffectExcept(const std::vector<std::string>& keep) {
    std::vector<std::string> keys, paths;
    for (size_t i = 0; i < s_effectVector.size(); ++i) {
        if (std::find(keep.begin(), keep.end(), s_effectVector[i]) != keep.end()) {
            keys.push_back(s_effectKeyVector[i]);
            paths.push_back(s_effectVector[i]);
        } else {
            AudioEngine::uncache(s_effectVector[i]);
        }
    }
    s_effectKeyVector.swap(keys);
    s_effectVector.swap(paths);
}

void QDUtils::clearEffect() { clearAllEffectExcept({}); }

void QDUtils::clearAllEffect() { clearAllEffectExcept({}); }

// ---------------------------------------------------------------- fades

namespace {
// One running fade, shared with its scheduler job through a shared_ptr; start and elapsed are
// filled in by the ticks.
struct Fade {
    int id;
    float duration, target;
    bool stopAtEnd;
    std::function<void()> onDone;
    std::string key;
    bool started = false;
    float start = 0, elapsed = 0;
};

void applyFadeVolume(int id, float v) {
    // The music keeps its exemption, and its mute and the ad pause keep it silent.
    if (isMusicId(id)) AudioEngine::setVolume(id, musicApplied(v), true);
    else AudioEngine::setVolume(id, v, false);
}

void fadeTick(const std::shared_ptr<Fade>& f, float dt) {
    // The first tick only samples the start volume, so a delayed fade begins from the level at
    // that moment, and this tick's dt is not counted.
    if (!f->started) {
        f->started = true;
        // The music uses its stored volume because the engine's value may be 0 from a mute or an
        // ad.
        f->start = isMusicId(f->id) ? QDUtils::s_bgMusicVolume : AudioEngine::getVolume(f->id);
        if (f->start < 0) f->start = 0;
    } else {
        f->elapsed += dt;
    }
    // A duration of 0 or less fails this test on the first tick and goes straight to the end, so
    // the division below cannot meet a zero.
    if (f->elapsed < f->duration) {
        // Linear: from 1.0 to 0 over 2 seconds, 0.5 seconds in gives 0.75.
        float v = f->start + (f->target - f->start) * f->elapsed / f->duration;
        // Storing each step lets an unmute or the end of an ad pick up the fade at its current
        // level.
        if (isMusicId(f->id)) QDUtils::s_bgMusicVolume = v;
        applyFadeVolume(f->id, v);
        return;
    }
    std::shared_ptr<Fade> keep = f;  // the job's callable goes with the unschedule
    eng::Director::getInstance()->getScheduler()->unschedule(keep->key, QDUtilsTimer::getInstance());
    // Sets the exact target, since the last interpolated step normally falls short of it.
    applyFadeVolume(keep->id, keep->target);
    // Decided before the stop, which resets the music id and would make the comparison fail.
    bool music = isMusicId(keep->id);
    if (music) QDUtils::s_bgMusicVolume = keep->target;
    if (keep->stopAtEnd) {
        // The music needs its own stop so that the id, path and playing flag are cleared too.
        if (music) QDUtils::stopBackgroundMusic();
        else AudioEngine::stop(keep->id);
    }
    // Runs last, after the stop, so a callback that starts new music does not have it stopped by
    // this fade.
    if (keep->onDone) keep->onDone();
}
}  // namespace

// Returns the key that breakEffectVolumeFade needs. An earlier fade on the same id is not
// cancelled; both jobs would go on setting the volume.
std::string QDUtils::setEffectVolumeFadeTo(int id, float duration, float target, float delay, bool stopAtEnd,
                                           const std::function<void()>& onDone) {
    auto f = std::make_shared<Fade>();
    f->id = id;
    f->duration = duration;
    f->target = target;
    f->stopAtEnd = stopAtEnd;
    f->onDone = onDone;
    f->key = "_effectTimer" + std::to_string(++s_fadeCounter);
    // Interval 0 with endless repeats runs on every scheduler tick; fadeTick removes the job
    // itself at the end.
    eng::Director::getInstance()->getScheduler()->schedule([f](float dt) { fadeTick(f, dt); },
                                                           QDUtilsTimer::getInstance(), 0.f, eng::REPEAT_FOREVER,
                                                           delay, false, f->key);
    return f->key;
}

std::string QDUtils::stopEffectFadeOut(int id, float duration, float delay, const std::function<void()>& onDone) {
    return setEffectVolumeFadeTo(id, duration, 0.f, delay, true, onDone);
}

// The volume stays where the last tick left it; there is no stop and onDone is not called.
void QDUtils::breakEffectVolumeFade(const std::string& key) {
    eng::Director::getInstance()->getScheduler()->unschedule(key, QDUtilsTimer::getInstance());
}

namespace qdutils_detail {
// Resets only this state: no engine sound is stopped and Settings is untouched, so the mutes are
// read again on next use.
void resetSoundState() {
    QDUtils::s_currentBGMusic.clear();
    QDUtils::s_bgMusicEffectId = -1;
    QDUtils::s_bgMusicVolume = 1.f;
    QDUtils::s_bgMusicIsPlaying = false;
    QDUtils::s_effectKeyVector.clear();
    QDUtils::s_effectVector.clear();
    QDUtils::s_bgMusicMute = -1;
    QDUtils::s_effectMute = -1;
    s_fadeCounter = 0;
    s_gameSoundPaused = false;
}
}  // namespace qdutils_detail

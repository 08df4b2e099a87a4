// eng::AudioEngine: sound ids with states, volumes under a master factor, and real file lengths.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace eng {

// All static; meant for the frame thread, though a lock makes every call safe from others too.
// Music is an ordinary looping id played exempt from the master volume.
class AudioEngine {
public:
    enum State { UNKNOWN = -1, INITIALISING = 0, PLAYING = 1, PAUSED = 2 };

    // An id >= 1 (never 0, never repeated within a run), or -1 with a log line when the file is
    // missing, unreadable or holds no playable sound. volume is clamped to 0..1.
    static int play(const std::string& path, bool loop = false, float volume = 1.0f, bool exempt = false);
    // -1 and unknown ids are ignored.
    static void stop(int id);
    static void pause(int id);
    static void resume(int id);

    // UNKNOWN for stopped, finished and never issued ids.
    static int getState(int id);
    // Own volume, -1 when unknown.
    static float getVolume(int id);
    // Sets the own volume (clamped to 0..1); the flag replaces the id's exemption.
    static void setVolume(int id, float volume, bool exempt = false);
    // What the output uses: own x master, or own when exempt; -1 when unknown. Between a
    // setMasterVolumeNoApply and the id's next change it is the value applied before.
    static float getAppliedVolume(int id);
    static bool isExempt(int id);

    // Seconds; -1 when unknown.
    static double getDuration(int id);
    static double getCurrentTime(int id);
    // False when unknown.
    static bool isLoop(int id);
    // The path given to play, "" when unknown.
    static std::string getFilePath(int id);
    // Known ids (initialising, playing or paused) in the order they were issued.
    static std::vector<int> getIds();

    // Reads the file's length into the cache; false with a log line when play would fail.
    static bool preload(const std::string& path);
    // Forgets the file's length and stops its ids.
    static void uncache(const std::string& path);
    static void uncacheAll();
    // The cached length of a file, -1 when it is not cached.
    static double getCachedDuration(const std::string& path);

    static void pauseAll();
    static void resumeAll();
    static void stopAll();
    static void pauseAllExcept(int id);
    static void resumeAllExcept(int id);
    static void stopAllExcept(int id);
    static void stopAllExcept(const std::vector<int>& ids);

    // Clamped to 0..1 and applied at once to every non-exempt id except exceptId (-1: none).
    static void setMasterVolume(float volume, int exceptId = -1);
    // Stored for later plays and changes; known ids keep their applied volume until then.
    static void setMasterVolumeNoApply(float volume);
    static float getMasterVolume();

    // Once at each frame start: ids that played their whole length become unknown.
    static void update();

    // Replaces the output (null puts the null backend back); every id is stopped first.
    static void setBackend(std::unique_ptr<AudioBackend> backend);
    // Test hook: stops every id, empties the cache, master back to 1, null backend. Ids keep
    // counting, so they still never repeat within the run.
    static void end();
};

}  // namespace eng

// The output seam of the audio engine: a backend voices the ids the engine keeps the books for.
#pragma once

#include <memory>
#include <string>

namespace eng {

// Every call comes from the audio engine with its lock held, so a backend needs no lock of its own
// for these calls. Ids are the engine's, each started once and stopped at most once.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // A voice begins at once. durationSeconds is the file's real length (> 0). False when the
    // output cannot take it; the engine then gives the caller -1.
    virtual bool start(int id, const std::string& fullPath, double durationSeconds, bool loop,
                       float appliedVolume) = 0;
    virtual void stop(int id) = 0;
    virtual void pause(int id) = 0;
    virtual void resume(int id) = 0;
    virtual void setVolume(int id, float appliedVolume) = 0;

    // False while the voice is still being prepared (the engine reports it as initialising).
    virtual bool isReady(int id) { return id > 0; }
    // Seconds of the file played so far, paused time not counted; inside [0, duration) for loops.
    virtual double position(int id) = 0;
    // True once a non-looping voice has played its whole length; loops never end.
    virtual bool hasEnded(int id) = 0;

    // Hooks of an output that decodes: a file found playable may be prepared ahead, and its prepared
    // sound dropped. Each may only queue work; the null backend ignores them.
    virtual void preload(const std::string& fullPath, double durationSeconds) {
        (void)fullPath;
        (void)durationSeconds;
    }
    virtual void uncache(const std::string& fullPath) { (void)fullPath; }
    virtual void uncacheAll() {}
    // Once at each frame start, before the ends are read.
    virtual void update() {}
};

// The deterministic backend of tests and headless runs: no output, time from eng::Clock.
std::unique_ptr<AudioBackend> createNullAudioBackend();

}  // namespace eng

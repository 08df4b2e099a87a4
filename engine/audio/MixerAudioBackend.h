// The backend that sounds: a decoder thread, a bounded cache of short files, streams for long ones, and
// the mixer an audio device pulls. Times, states and ends are the clock's, as with the null backend.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/ClockVoices.h"

namespace eng {

struct MixerOptions {
    size_t cacheBytes = size_t(48) << 20;  // decoded short files kept at most
    double streamAboveSeconds = 12;        // longer files are streamed
    std::function<void()> decoderHook;     // tests: run by the decoder thread before each step
};

// No device of its own: a device thread calls mixer().render. Frame-thread calls only queue; none of
// them waits on the device or the decoder.
class MixerAudioBackend : public AudioBackend {
public:
    explicit MixerAudioBackend(MixerOptions options = MixerOptions());
    // Joins the decoder. The device must be closed before (a subclass closes its own).
    ~MixerAudioBackend() override;

    bool start(int id, const std::string& fullPath, double durationSeconds, bool loop,
               float appliedVolume) override;
    void stop(int id) override;
    void pause(int id) override;
    void resume(int id) override;
    void setVolume(int id, float appliedVolume) override;
    double position(int id) override { return _clock.position(id); }
    bool hasEnded(int id) override { return _clock.hasEnded(id); }
    void preload(const std::string& fullPath, double durationSeconds) override;
    void uncache(const std::string& fullPath) override;
    void uncacheAll() override;
    void update() override;

    AudioMixer& mixer() { return _mixer; }

    // Test and benchmark aids, from the frame thread: short-file decodes queued or running, the
    // decoded bytes cached, whether a file is cached and decoded whole.
    int pendingDecodes() const { return _pendingDecodes.load(); }
    size_t cachedBytes() const { return _cachedBytes; }
    bool isCached(const std::string& fullPath) const;
    bool isDecoded(const std::string& fullPath) const;
    // Voices made and not freed yet (stopped ones wait for the mixer to let them go).
    size_t voicesHeld() const { return _owned.size(); }

private:
    struct Job {
        std::shared_ptr<PcmBuffer> buffer;
        std::shared_ptr<PcmStream> stream;
    };
    struct Cached {
        std::shared_ptr<PcmBuffer> buffer;
        uint64_t lastUse = 0;
    };
    std::shared_ptr<PcmBuffer> cachedBuffer(const std::string& fullPath, int64_t frames);
    void queue(Job job);
    void reclaim();
    void decoderMain();

    MixerOptions _options;
    ClockVoices _clock;
    AudioMixer _mixer;
    // Frame thread (under the engine's lock).
    std::unordered_map<int, MixVoice*> _voices;  // live ids with a voice
    std::unordered_set<MixVoice*> _owned;        // every voice not freed yet
    std::map<std::string, Cached> _cache;
    size_t _cachedBytes = 0;
    uint64_t _useCounter = 0;
    bool _overLimitLogged = false;
    // Frame thread to decoder.
    std::mutex _jobMutex;
    std::condition_variable _jobCv;
    std::deque<Job> _jobs;
    bool _quit = false;
    std::atomic<int> _pendingDecodes{0};
    std::thread _decoder;
};

}  // namespace eng

// The mixer pulled by an audio device: voices over decoded sound, a command queue from the frame thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace eng {

// A short file decoded whole (stereo, 16-bit, mixing rate). The decoder fills it in order and publishes
// how far it got; readers take only frames below `decoded`.
struct PcmBuffer {
    PcmBuffer(std::string path, int64_t frameCount);
    ~PcmBuffer();
    PcmBuffer(const PcmBuffer&) = delete;
    PcmBuffer& operator=(const PcmBuffer&) = delete;
    size_t bytes() const { return size_t(frames) * 4; }

    const std::string fullPath;
    const int64_t frames;
    int16_t* const samples;  // frames x 2, zeroed
    std::atomic<int64_t> decoded{0};
    std::atomic<bool> wanted{true};  // false once nothing will play it: the decoder may skip it
};

// A window of a long file decoded a little ahead of its voice, in a ring addressed by absolute frame
// (a loop's frames keep counting; the file frame is the absolute one modulo the length). The decoder
// writes [base, write); the voice reads from `read` on. To move, the voice asks for a seek and reads
// nothing until the decoder answers it.
struct PcmStream {
    static constexpr int64_t kCapacity = 32768;  // frames: 0.74 s
    PcmStream(std::string path, int64_t frameCount, bool looping);
    ~PcmStream();
    PcmStream(const PcmStream&) = delete;
    PcmStream& operator=(const PcmStream&) = delete;

    const std::string fullPath;
    const int64_t frames;
    const bool loop;
    int16_t* const ring;  // kCapacity x 2
    std::atomic<int64_t> base{0};
    std::atomic<int64_t> write{0};
    std::atomic<int64_t> read{0};
    std::atomic<int64_t> seekTarget{0};
    std::atomic<uint32_t> seekAsked{0};
    std::atomic<uint32_t> seekDone{0};
    std::atomic<bool> silent{false};    // the file cannot be decoded: the voice plays nothing
    std::atomic<bool> finished{false};  // the voice is gone: the decoder drops the stream
};

// One voice as the mixer sees it. Made on the frame thread, handed over by an "add" command, given
// back through the retired queue and freed on the frame thread.
struct MixVoice {
    std::shared_ptr<PcmBuffer> buffer;  // one of the two, or neither (a voice that plays silent)
    std::shared_ptr<PcmStream> stream;
    int64_t frames = 0;  // length at the mixing rate
    bool loop = false;
    float volume = 1;  // at the add

    // Where the clock has the voice, handed over one at a time: the frame thread writes when `syncFull`
    // is clear and sets it, the mixer reads and clears it.
    std::atomic<bool> syncFull{false};
    int64_t syncFrame = 0;
    int64_t syncStampNanos = 0;  // Clock::nowNanos() at the reading: the mixer reckons on the engine's one clock

    // Mixer thread only.
    int64_t pos = 0;  // buffer: file frame; stream: absolute frame
    float gain = 0, target = 0;
    bool pausing = false, paused = false, stopping = false, starved = false;
};

struct MixerStats {
    uint64_t blocks = 0;
    uint64_t frames = 0;     // rendered since the start
    uint64_t underruns = 0;  // voice blocks heard silent because their samples were not decoded yet
    uint64_t resyncs = 0;    // voices moved to the clock's position
};

// Pulled by one device thread (render); fed by one frame thread (push, reclaim). render never allocates,
// frees, decodes, logs or takes a lock.
class AudioMixer {
public:
    static constexpr int kMaxVoices = 64;
    static constexpr int kRampFrames = 256;             // 5.8 ms: stops and volume changes without clicks
    static constexpr int64_t kDriftFrames = 2205;       // 50 ms off the clock: moved to it
    static constexpr int64_t kStreamLeadFrames = 2048;  // a moved stream joins this far ahead

    AudioMixer();
    ~AudioMixer();

    enum class Op : uint8_t { Add, Stop, Pause, Resume, Volume };
    // Frame thread. Never waits: a full queue keeps the rest on this side until the next push.
    void push(Op op, MixVoice* voice, float value = 0);
    // Frame thread: voices the mixer let go of, to be freed by the caller.
    MixVoice* takeRetired();
    // Frame thread: the clock's position of a playing voice, in frames at the mixing rate.
    static void publishClock(MixVoice* voice, int64_t frame);

    // Device thread: `frames` interleaved stereo frames.
    void render(int16_t* out, int frames);
    // A test hook run at the start of each render.
    void setRenderHook(void (*hook)(void*), void* user);

    MixerStats stats() const;

private:
    struct Command {
        Op op;
        MixVoice* voice;
        float value;
    };
    static constexpr size_t kQueue = 1024;
    bool tryPush(const Command& c);
    void apply(const Command& c);
    void follow(MixVoice* v);
    void mixVoice(MixVoice* v, float* acc, int frames);
    bool retire(MixVoice* v);

    // Frame thread to mixer.
    Command _queue[kQueue];
    std::atomic<size_t> _head{0}, _tail{0};
    std::deque<Command> _waiting;  // frame thread only
    // Mixer to frame thread.
    MixVoice* _retired[kMaxVoices * 2];
    std::atomic<size_t> _retHead{0}, _retTail{0};
    // Mixer thread only.
    MixVoice* _active[kMaxVoices];
    int _activeCount = 0;
    float _acc[2 * 1024];
    std::atomic<void (*)(void*)> _hook{nullptr};
    std::atomic<void*> _hookUser{nullptr};

    std::atomic<uint64_t> _blocks{0}, _frames{0}, _underruns{0}, _resyncs{0};
};

}  // namespace eng

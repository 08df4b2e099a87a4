// The mixer: voices summed at their applied volumes, ramped, clamped; kept on the clock's position.
#include "engine/audio/AudioMixer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/audio/PcmDecoder.h"
#include "engine/platform/Clock.h"

namespace eng {

namespace {

// Gives null for no frames, and also when calloc fails; mixVoice then treats a buffer as having
// nothing to play.
int16_t* zeroedSamples(int64_t frames) {
    return frames > 0 ? static_cast<int16_t*>(std::calloc(size_t(frames) * 2, sizeof(int16_t))) : nullptr;
}

}  // namespace

PcmBuffer::PcmBuffer(std::string path, int64_t frameCount)
    : fullPath(std::move(path)), frames(frameCount), samples(zeroedSamples(frameCount)) {}

PcmBuffer::~PcmBuffer() {
    std::free(samples);
}

PcmStream::PcmStream(std::string path, int64_t frameCount, bool looping)
    : fullPath(std::move(path)), frames(frameCount), loop(looping), ring(zeroedSamples(kCapacity)) {}

PcmStream::~PcmStream() {
    std::free(ring);
}

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

// Head and tail only count up, so their difference is the fill and the slot is the count modulo
// the size: head 1030 with tail 10 means 1020 queued, and the next command goes to slot 6. Only
// the frame thread may call this.
bool AudioMixer::tryPush(const Command& c) {
    size_t head = _head.load(std::memory_order_relaxed);
    if (head - _tail.load(std::memory_order_acquire) >= kQueue) return false;
    _queue[head % kQueue] = c;
    _head.store(head + 1, std::memory_order_release);
    return true;
}

void AudioMixer::push(Op op, MixVoice* voice, float value) {
    while (!_waiting.empty() && tryPush(_waiting.front())) _waiting.pop_front();
    Command c{op, voice, value};
    // Behind a waiting command a new one must wait too, or a Stop could overtake the Add of its
    // voice.
    if (!_waiting.empty() || !tryPush(c)) _waiting.push_back(c);
}

// Also moves waiting commands on, so they reach the mixer even when nothing new is pushed. Each
// retired voice comes out once; null means none is ready.
MixVoice* AudioMixer::takeRetired() {
    while (!_waiting.empty() && tryPush(_waiting.front())) _waiting.pop_front();
    size_t tail = _retTail.load(std::memory_order_relaxed);
    if (tail == _retHead.load(std::memory_order_acquire)) return nullptr;
    MixVoice* v = _retired[tail % (kMaxVoices * 2)];
    _retTail.store(tail + 1, std::memory_order_release);
    return v;
}

void AudioMixer::publishClock(MixVoice* v, int64_t frame) {
    if (v->syncFull.load(std::memory_order_acquire)) return;  // the last one is not read yet
    v->syncFrame = frame;
    v->syncStampNanos = Clock::nowNanos();
    // Set last: it hands the two plain fields to the mixer, and this side leaves them alone until
    // follow clears it.
    v->syncFull.store(true, std::memory_order_release);
}

// False when all 128 slots are taken; render then keeps the voice and tries again at its next
// call.
bool AudioMixer::retire(MixVoice* v) {
    size_t head = _retHead.load(std::memory_order_relaxed);
    if (head - _retTail.load(std::memory_order_acquire) >= size_t(kMaxVoices * 2)) return false;
    _retired[head % (kMaxVoices * 2)] = v;
    _retHead.store(head + 1, std::memory_order_release);
    return true;
}

void AudioMixer::setRenderHook(void (*hook)(void*), void* user) {
    _hookUser.store(user);
    _hook.store(hook);
}

void AudioMixer::apply(const Command& c) {
    MixVoice* v = c.voice;
    switch (c.op) {
        case Op::Add:
            if (_activeCount == kMaxVoices) {
                retire(v);  // the frame thread keeps below the limit; never seen
                return;
            }
            v->gain = v->target = v->volume;
            _active[_activeCount++] = v;
            break;
        case Op::Stop:
            // From here on the target stays 0: the other commands test this flag, so a late Resume
            // or Volume cannot bring the voice back.
            v->stopping = true;
            v->target = 0;
            break;
        case Op::Pause:
            v->pausing = true;
            if (!v->stopping) v->target = 0;
            break;
        case Op::Resume:
            v->pausing = v->paused = false;
            if (!v->stopping) v->target = v->volume;
            break;
        case Op::Volume:
            v->volume = c.value;
            if (!v->stopping && !v->pausing) v->target = c.value;
            break;
    }
}

void AudioMixer::follow(MixVoice* v) {
    if (!v->syncFull.load(std::memory_order_acquire)) return;
    int64_t frame = v->syncFrame;
    int64_t stamp = v->syncStampNanos;
    v->syncFull.store(false, std::memory_order_release);
    if (v->paused || v->pausing || v->stopping || v->frames <= 0) return;
    int64_t since = Clock::nowNanos() - stamp;
    // The reading has aged since it was published: 10 ms at a rate of 44100 adds 441 frames. A
    // clock that reads earlier than the stamp adds nothing.
    int64_t expected = frame + (since > 0 ? since * kMixRate / 1000000000 : 0);
    if (v->loop)
        expected %= v->frames;
    else if (expected > v->frames)
        expected = v->frames;
    int64_t heard = v->loop ? v->pos % v->frames : v->pos;
    int64_t off = heard > expected ? heard - expected : expected - heard;
    // In a loop the shorter way round counts: with 100000 frames, heard 99900 and expected 100 are
    // 200 apart, not 99800, so the voice stays put.
    if (v->loop && v->frames - off < off) off = v->frames - off;
    if (off <= kDriftFrames) return;
    _resyncs.fetch_add(1, std::memory_order_relaxed);
    v->pos = expected;
    if (PcmStream* s = v->stream.get()) {
        // Decoding takes time, so the stream restarts ahead and the voice is silent until it gets
        // there: expected 50000 asks for 52048. The target goes first; the release on the counter
        // publishes it.
        s->seekTarget.store(expected + kStreamLeadFrames, std::memory_order_relaxed);
        s->seekAsked.fetch_add(1, std::memory_order_release);
    }
}

void AudioMixer::mixVoice(MixVoice* v, float* acc, int frames) {
    if (v->paused) return;
    const float step = 1.0f / kRampFrames;
    PcmBuffer* buf = v->buffer.get();
    PcmStream* st = v->stream.get();
    const int16_t* data = nullptr;
    int64_t lo = 0, hi = 0;  // frames [lo, hi) can be read
    bool nothing = false;    // nothing to play, and nothing missing
    if (buf) {
        data = buf->samples;
        hi = buf->decoded.load(std::memory_order_acquire);
        nothing = !data;
    } else if (st) {
        nothing = st->silent.load(std::memory_order_acquire);
        // While the counts differ a seek is unanswered and base and write may still describe the
        // old window, so data stays null.
        if (!nothing &&
            st->seekAsked.load(std::memory_order_relaxed) == st->seekDone.load(std::memory_order_acquire)) {
            data = st->ring;
            lo = st->base.load(std::memory_order_relaxed);
            hi = st->write.load(std::memory_order_acquire);
        }
    } else {
        nothing = true;
    }
    bool starved = false;
    for (int i = 0; i < frames; ++i) {
        if (v->gain != v->target) {
            float d = v->target - v->gain;
            // Lands exactly on the target at the last step, so the equality tests here and in
            // render hold. From 1 to 0 takes 256 frames.
            v->gain = std::fabs(d) <= step ? v->target : v->gain + (d > 0 ? step : -step);
        }
        int64_t p = v->pos;
        if ((!v->loop && p >= v->frames) || nothing) {
            // Played out (silent until the clock ends the id), or a sound that cannot be decoded.
        } else if (!data || p < lo || p >= hi) {
            starved = true;
        } else {
            const int16_t* s = buf ? data + p * 2 : data + (p % PcmStream::kCapacity) * 2;
            acc[2 * i] += float(s[0]) * v->gain;
            acc[2 * i + 1] += float(s[1]) * v->gain;
        }
        // Counts silent and starved frames too, so the voice keeps time and joins in at the right
        // place once samples arrive.
        ++v->pos;
        if (buf && v->loop && v->pos >= v->frames) v->pos = 0;
        if (v->gain == 0 && v->target == 0) {
            if (v->stopping) break;
            if (v->pausing) {
                v->paused = true;
                break;
            }
        }
    }
    if (st) {
        st->read.store(v->pos, std::memory_order_release);
        // Data is null while a seek is open, so this asks only when none is pending. With hi at
        // 40000 the voice must be past 42048.
        if (data && !nothing && v->pos > hi + kStreamLeadFrames && (v->loop || v->pos < v->frames)) {
            // The decoder is far behind: let it start again a little ahead of the voice.
            st->seekTarget.store(v->pos + kStreamLeadFrames, std::memory_order_relaxed);
            st->seekAsked.fetch_add(1, std::memory_order_release);
        }
    }
    if (starved && !v->stopping) _underruns.fetch_add(1, std::memory_order_relaxed);
}

void AudioMixer::render(int16_t* out, int frames) {
    if (auto hook = _hook.load(std::memory_order_acquire)) hook(_hookUser.load());
    size_t tail = _tail.load(std::memory_order_relaxed);
    size_t head = _head.load(std::memory_order_acquire);
    for (; tail != head; ++tail) apply(_queue[tail % kQueue]);
    // Moved only after the commands are applied, since tryPush may reuse the slots from then on.
    _tail.store(tail, std::memory_order_release);

    for (int i = 0; i < _activeCount; ++i) follow(_active[i]);
    // Frames per pass, 1024: a request for 2500 is mixed as 1024, 1024 and 452.
    const int chunk = int(sizeof(_acc) / sizeof(_acc[0]) / 2);
    for (int done = 0; done < frames;) {
        int n = frames - done < chunk ? frames - done : chunk;
        std::memset(_acc, 0, sizeof(float) * size_t(n) * 2);
        for (int i = 0; i < _activeCount; ++i) mixVoice(_active[i], _acc, n);
        int16_t* o = out + size_t(done) * 2;
        for (int k = 0; k < 2 * n; ++k) {
            float s = _acc[k];
            o[k] = s >= 32767.0f ? int16_t(32767) : s <= -32768.0f ? int16_t(-32768) : int16_t(std::lrint(s));
        }
        done += n;
    }
    // Stopped voices that have faded out go back to the frame thread.
    int kept = 0;
    for (int i = 0; i < _activeCount; ++i) {
        MixVoice* v = _active[i];
        // Once retire succeeds the frame thread may delete the voice, so it is not touched again.
        // If the queue is full it stays active for the next call.
        if (v->stopping && v->gain == 0 && retire(v)) continue;
        _active[kept++] = v;
    }
    _activeCount = kept;
    _blocks.fetch_add(1, std::memory_order_relaxed);
    _frames.fetch_add(uint64_t(frames), std::memory_order_relaxed);
}

MixerStats AudioMixer::stats() const {
    MixerStats s;
    s.blocks = _blocks.load(std::memory_order_relaxed);
    s.frames = _frames.load(std::memory_order_relaxed);
    s.underruns = _underruns.load(std::memory_order_relaxed);
    s.resyncs = _resyncs.load(std::memory_order_relaxed);
    return s;
}

}  // namespace eng

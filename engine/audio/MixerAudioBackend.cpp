// The sounding backend: clock books shared with the null backend, voices handed to the mixer, and one
// decoder thread that fills the short-file cache and keeps the streams ahead of their voices.
#include "engine/audio/MixerAudioBackend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/audio/PcmDecoder.h"
#include "engine/base/Data.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Log.h"

namespace eng {

namespace {

// Opens the file's bytes (read through the file utilities, so a deciphering delegate sees them); false
// with the reason.
bool openDecoder(const std::string& fullPath, Data& bytes, PcmDecoder& decoder, std::string& why) {
    bytes = FileUtils::getInstance()->getDataFromFile(fullPath);
    if (bytes.isNull()) {
        why = "empty or unreadable file";
        return false;
    }
    return decoder.open(bytes.getBytes(), size_t(bytes.getSize()), &why);
}

void logShort(const std::string& fullPath, const PcmDecoder& d, int64_t got, int64_t frames) {
    if (d.failed())
        ENG_LOG("AudioEngine: %s: decoding stopped after %.3f s (%s); the rest plays silent",
                fullPath.c_str(), double(got) / kMixRate, d.error().c_str());
    else
        ENG_LOG("AudioEngine: %s: decoded %lld of %lld frames; the rest plays silent", fullPath.c_str(),
                (long long)got, (long long)frames);
}

// A file being decoded on the decoder thread: its bytes and the decoder over them.
struct FileWork {
    Data bytes;
    PcmDecoder decoder;
    bool opened = false;
};

struct BufferWork : FileWork {
    std::shared_ptr<PcmBuffer> buffer;
    int64_t at = 0;
};

struct StreamWork : FileWork {
    std::shared_ptr<PcmStream> stream;
    uint32_t seekSeen = 0;
    bool dead = false;
    bool logged = false;
};

// One piece of a short file; true when the buffer is complete.
bool stepBuffer(BufferWork& w) {
    PcmBuffer& b = *w.buffer;
    // Marks the whole buffer as readable, so voices play zeros past the last decoded frame instead
    // of counting underruns, and the job ends.
    auto finish = [&b] {
        b.decoded.store(b.frames, std::memory_order_release);  // what was not decoded stays zero
        return true;
    };
    if (!b.wanted.load(std::memory_order_relaxed) || !b.samples) return finish();
    if (!w.opened) {
        w.opened = true;
        std::string why;
        if (!openDecoder(b.fullPath, w.bytes, w.decoder, why)) {
            ENG_LOG("AudioEngine: %s: %s; it plays silent", b.fullPath.c_str(), why.c_str());
            return finish();
        }
    }
    // At most half a second of sound per call, so decoderMain can serve the streams between pieces
    // of a file.
    int64_t chunk = std::min<int64_t>(kMixRate / 2, b.frames - w.at);
    int64_t n = w.decoder.read(b.samples + w.at * 2, chunk);
    w.at += n;
    b.decoded.store(w.at, std::memory_order_release);
    // A short read ends the work, because the rest of the buffer is left as silence. A failure
    // exactly at the last frame is logged as well.
    if (n < chunk || (w.at == b.frames && w.decoder.failed())) {
        if (w.at < b.frames || w.decoder.failed()) logShort(b.fullPath, w.decoder, w.at, b.frames);
        return finish();
    }
    return w.at >= b.frames;
}

// Keeps a stream ahead of its voice; true when something was written.
bool stepStream(StreamWork& w, std::vector<int16_t>& scratch) {
    PcmStream& s = *w.stream;
    if (s.finished.load(std::memory_order_relaxed) || w.dead) return false;
    if (!w.opened) {
        w.opened = true;
        std::string why;
        if (!openDecoder(s.fullPath, w.bytes, w.decoder, why)) {
            ENG_LOG("AudioEngine: %s: %s; it plays silent", s.fullPath.c_str(), why.c_str());
            w.dead = true;
            s.silent.store(true, std::memory_order_release);
            return false;
        }
    }
    // Acquire pairs with the mixer's release, so the target read below is at least as new as this
    // count. If a newer request slips in, its count differs from asked and the next call answers
    // it.
    uint32_t asked = s.seekAsked.load(std::memory_order_acquire);
    if (asked != w.seekSeen) {
        int64_t target = s.seekTarget.load(std::memory_order_relaxed);
        // The target is an absolute frame: 250000 in a loop of 100000 frames is file frame 50000.
        // Without a loop it stops at the end of the file.
        int64_t fileFrame = s.loop ? target % s.frames : std::min(target, s.frames);
        if (!w.decoder.seek(fileFrame) && !w.logged) {
            w.logged = true;
            ENG_LOG("AudioEngine: %s: cannot seek to %.3f s", s.fullPath.c_str(),
                    double(fileFrame) / kMixRate);
        }
        // An empty window at the target. Both ends are set before seekDone, as mixVoice reads them
        // once it sees the counts agree.
        s.base.store(target, std::memory_order_relaxed);
        s.write.store(target, std::memory_order_relaxed);
        w.seekSeen = asked;
        s.seekDone.store(asked, std::memory_order_release);
    }
    bool wrote = false;
    const int64_t cap = PcmStream::kCapacity;
    // With the 4096-frame scratch a call writes at most 16384 frames, half the ring, before the
    // other streams and buffers get their turn.
    for (int round = 0; round < 4; ++round) {
        int64_t at = s.write.load(std::memory_order_relaxed);
        int64_t readAt = s.read.load(std::memory_order_acquire);
        // Room is what the voice has freed: read at 1000 and write at 30000 leave 3768 frames of
        // 32768, less than the scratch holds. A full ring gives 0 and ends the loop.
        int64_t n = std::min<int64_t>(int64_t(scratch.size() / 2), readAt + cap - at);
        int64_t fileFrame = s.loop ? at % s.frames : at;
        if (!s.loop && at >= s.frames) break;
        // Never crosses the end of the file: in a loop of 10000 frames, at 8192 gives at most
        // 1808, and the seek to 0 below starts the next lap.
        n = std::min(n, s.frames - fileFrame);
        if (n <= 0) break;
        int64_t got = w.decoder.read(scratch.data(), n);
        if (got < n) {
            // What the decoder did not give becomes silence, and write still moves by n, so the
            // voice keeps its timing.
            std::memset(scratch.data() + got * 2, 0, size_t(n - got) * 2 * sizeof(int16_t));
            if (!w.logged) {
                w.logged = true;
                logShort(s.fullPath, w.decoder, fileFrame + got, s.frames);
            }
        }
        for (int64_t i = 0; i < n; ++i) {
            // Slots follow the absolute frame, the same sum mixVoice uses; a block can wrap from
            // slot 32767 to 0, hence the copy frame by frame.
            int64_t slot = (at + i) % cap;
            s.ring[slot * 2] = scratch[size_t(i) * 2];
            s.ring[slot * 2 + 1] = scratch[size_t(i) * 2 + 1];
        }
        s.write.store(at + n, std::memory_order_release);
        wrote = true;
        if (s.loop && fileFrame + n == s.frames) w.decoder.seek(0);
    }
    return wrote;
}

}  // namespace

MixerAudioBackend::MixerAudioBackend(MixerOptions options) : _options(std::move(options)) {
    _decoder = std::thread([this] { decoderMain(); });
}

MixerAudioBackend::~MixerAudioBackend() {
    {
        std::lock_guard<std::mutex> lock(_jobMutex);
        _quit = true;
    }
    _jobCv.notify_all();
    // The thread is joined before anything it uses goes. The mixer keeps plain pointers to these
    // voices, so no render may run once they are deleted.
    _decoder.join();
    for (MixVoice* v : _owned) delete v;
}

void MixerAudioBackend::queue(Job job) {
    // Counted before the job can be seen, so decoderMain cannot take the count down first.
    if (job.buffer) ++_pendingDecodes;
    {
        std::lock_guard<std::mutex> lock(_jobMutex);
        _jobs.push_back(std::move(job));
    }
    _jobCv.notify_one();
}

std::shared_ptr<PcmBuffer> MixerAudioBackend::cachedBuffer(const std::string& fullPath, int64_t frames) {
    auto it = _cache.find(fullPath);
    if (it != _cache.end() && it->second.buffer->frames == frames) {
        it->second.lastUse = ++_useCounter;
        return it->second.buffer;
    }
    // The same path with another length needs a buffer of its own size; voices on the old one keep
    // it through their shared_ptr.
    if (it != _cache.end()) {
        _cachedBytes -= it->second.buffer->bytes();
        _cache.erase(it);
    }
    // Four bytes a frame. A file bigger than the whole cache ends with null too, after the idle
    // files have been dropped.
    size_t bytes = size_t(frames) * 4;
    // Room by dropping the least recently used files no voice holds (the cache's own reference only).
    while (_cachedBytes + bytes > _options.cacheBytes) {
        // The lowest lastUse is the longest unused. A buffer held by a voice or by the decoder has
        // more than one reference and stays.
        auto oldest = _cache.end();
        for (auto c = _cache.begin(); c != _cache.end(); ++c)
            if (c->second.buffer.use_count() == 1 &&
                (oldest == _cache.end() || c->second.lastUse < oldest->second.lastUse))
                oldest = c;
        if (oldest == _cache.end()) return nullptr;  // full of sounding files: this one streams
        oldest->second.buffer->wanted.store(false, std::memory_order_relaxed);
        _cachedBytes -= oldest->second.buffer->bytes();
        _cache.erase(oldest);
    }
    auto buffer = std::make_shared<PcmBuffer>(fullPath, frames);
    _cache[fullPath] = Cached{buffer, ++_useCounter};
    _cachedBytes += bytes;
    queue(Job{buffer, nullptr});
    return buffer;
}

bool MixerAudioBackend::start(int id, const std::string& fullPath, double durationSeconds, bool loop,
                              float appliedVolume) {
    // Refuses a length of no time; once it succeeds the id exists for the game whether or not it
    // is heard.
    if (!_clock.start(id, durationSeconds, loop)) return false;
    // Frees faded voices first, so they do not count against the limit.
    reclaim();
    // Past the mixer's voices the id still lives, by the clock, in silence.
    if (_owned.size() >= size_t(AudioMixer::kMaxVoices)) {
        if (!_overLimitLogged)
            ENG_LOG("AudioEngine: more than %d sounds at once; id %d plays silent", AudioMixer::kMaxVoices,
                    id);
        _overLimitLogged = true;
        return true;
    }
    _overLimitLogged = false;
    auto* v = new MixVoice;
    v->frames = mixFramesFor(durationSeconds);
    v->loop = loop;
    v->volume = appliedVolume;
    // A null from a full cache falls through to a stream, like a long file.
    if (durationSeconds <= _options.streamAboveSeconds) v->buffer = cachedBuffer(fullPath, v->frames);
    if (!v->buffer) {
        v->stream = std::make_shared<PcmStream>(fullPath, v->frames, loop);
        queue(Job{nullptr, v->stream});
    }
    // Owned until the mixer gives it back, well past the stop; _owned therefore counts fading
    // voices too and keeps the mixer's own count within its limit.
    _owned.insert(v);
    _voices[id] = v;
    // Pushed when the voice is complete, because the mixer may use it at once.
    _mixer.push(AudioMixer::Op::Add, v);
    return true;
}

void MixerAudioBackend::stop(int id) {
    _clock.stop(id);
    auto it = _voices.find(id);
    if (it == _voices.end()) return;
    MixVoice* v = it->second;
    _voices.erase(it);
    // The decoder lets the stream go now; the voice's own reference keeps the ring for the fade.
    if (v->stream) v->stream->finished.store(true, std::memory_order_relaxed);
    _mixer.push(AudioMixer::Op::Stop, v);
}

void MixerAudioBackend::pause(int id) {
    _clock.pause(id);
    auto it = _voices.find(id);
    if (it != _voices.end()) _mixer.push(AudioMixer::Op::Pause, it->second);
}

void MixerAudioBackend::resume(int id) {
    _clock.resume(id);
    auto it = _voices.find(id);
    if (it != _voices.end()) _mixer.push(AudioMixer::Op::Resume, it->second);
}

void MixerAudioBackend::setVolume(int id, float appliedVolume) {
    auto it = _voices.find(id);
    if (it != _voices.end()) _mixer.push(AudioMixer::Op::Volume, it->second, appliedVolume);
}

void MixerAudioBackend::preload(const std::string& fullPath, double durationSeconds) {
    if (durationSeconds <= _options.streamAboveSeconds) cachedBuffer(fullPath, mixFramesFor(durationSeconds));
}

void MixerAudioBackend::uncache(const std::string& fullPath) {
    auto it = _cache.find(fullPath);
    if (it == _cache.end()) return;
    if (it->second.buffer.use_count() == 1) it->second.buffer->wanted.store(false, std::memory_order_relaxed);
    _cachedBytes -= it->second.buffer->bytes();
    // fullPath may be the key of this entry, as from uncacheAll, so nothing may read it after the
    // erase. A voice still playing keeps the buffer.
    _cache.erase(it);
}

void MixerAudioBackend::uncacheAll() {
    while (!_cache.empty()) uncache(_cache.begin()->first);
}

bool MixerAudioBackend::isCached(const std::string& fullPath) const {
    return _cache.count(fullPath) != 0;
}

// Also true when decoding failed or stopped early, since stepBuffer then raises decoded to the
// full length.
bool MixerAudioBackend::isDecoded(const std::string& fullPath) const {
    auto it = _cache.find(fullPath);
    return it != _cache.end() &&
           it->second.buffer->decoded.load(std::memory_order_acquire) == it->second.buffer->frames;
}

void MixerAudioBackend::reclaim() {
    while (MixVoice* v = _mixer.takeRetired()) {
        _owned.erase(v);
        delete v;
    }
}

void MixerAudioBackend::update() {
    reclaim();
    for (auto& [id, v] : _voices) {
        if (_clock.paused(id)) continue;
        int64_t nanos = _clock.positionNanos(id);
        // A position of 1.5 s at a rate of 44100 is frame 66150.
        if (nanos >= 0) AudioMixer::publishClock(v, nanos * kMixRate / 1000000000);
    }
}

// One short file at a time is decoded, a piece per pass, while every stream is served in each
// pass, so a long queue of short files does not starve the streams.
void MixerAudioBackend::decoderMain() {
    std::deque<std::shared_ptr<PcmBuffer>> buffers;
    std::unique_ptr<BufferWork> current;
    std::vector<std::unique_ptr<StreamWork>> streams;
    std::vector<int16_t> scratch(4096 * 2);
    for (;;) {
        if (_options.decoderHook) _options.decoderHook();
        {
            std::lock_guard<std::mutex> lock(_jobMutex);
            if (_quit) break;
            for (Job& job : _jobs) {
                if (job.buffer) buffers.push_back(std::move(job.buffer));
                if (job.stream) {
                    streams.push_back(std::make_unique<StreamWork>());
                    streams.back()->stream = std::move(job.stream);
                }
            }
            _jobs.clear();
        }
        bool busy = false;
        if (!current && !buffers.empty()) {
            current = std::make_unique<BufferWork>();
            current->buffer = std::move(buffers.front());
            buffers.pop_front();
        }
        if (current) {
            busy = true;
            if (stepBuffer(*current)) {
                current.reset();
                --_pendingDecodes;
            }
        }
        // The call stands before busy: the other way round a busy pass would skip the streams.
        for (auto& w : streams) busy = stepStream(*w, scratch) || busy;
        streams.erase(std::remove_if(streams.begin(), streams.end(),
                                     [](const std::unique_ptr<StreamWork>& w) {
                                         return w->stream->finished.load(std::memory_order_relaxed);
                                     }),
                      streams.end());
        if (!busy) {
            // Streams are looked at again within a few ms (their voices read on); with none, only a job
            // wakes the thread.
            std::unique_lock<std::mutex> lock(_jobMutex);
            // Checked under the lock, so a job queued just before the wait is not missed.
            auto ready = [this] { return _quit || !_jobs.empty(); };
            if (streams.empty())
                _jobCv.wait(lock, ready);
            else
                _jobCv.wait_for(lock, std::chrono::milliseconds(5), ready);
        }
    }
}

}  // namespace eng

// The audio controller: plays sound-table keys with file choice, delay, hold and exclusion, on a 0.1 s tick.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/scheduler/Scheduler.h"
#include "framework/platform/QDUtils.h"
#include "shell/config/ConfigDataTemplate.h"

// The playback record of one key.
struct ConParam {
    int effectId = -1;              // sound manager id of the last play
    float hold = 0.0f;              // seconds left before the sound is cut
    float delay = 0.0f;             // seconds left before the sound starts
    std::string effectKey = "none"; // sound manager key of the chosen file
    bool paused = false;            // skipped by the tick; never set true by the controller itself
    bool loop = true;
    int state = 0;                  // 0 new, 1 waiting for its delay, 2 playing and holding, 3 done
    float volume = 1.0f;
};

template <class T>
class YKAudioControllerT : public eng::Ref {
public:
    YKAudioControllerT() = default;
    YKAudioControllerT(const YKAudioControllerT&) = delete;
    YKAudioControllerT& operator=(const YKAudioControllerT&) = delete;

    ~YKAudioControllerT() override {
        if (_isScheduled) eng::Director::getInstance()->getScheduler()->unschedule(kTickKey, this);
        clearRecords();
    }

    // Plays the key with its own row's values; -1 when the key is not a row of the table.
    int play(const std::string& key) {
        if (!hasRow(key)) return -1;
        T* row = ConfigDataTemplate<T>::Tem(key);
        return play(key, row->hold, row->delay, row->loop, row, row->volume);
    }

    // The record's effect id after the call; -1 when refused (or delayed on a new record).
    int play(const std::string& key, float hold, float delay, bool loop, T* row, float volume) {
        ensureTick();
        if (!row) {
            if (!hasRow(key)) return -1;
            row = ConfigDataTemplate<T>::Tem(key);
        }
        if (!row->exclusion.empty()) {
            std::vector<std::string> blockers;
            split(row->exclusion, ",", blockers);
            for (const std::string& other : blockers) {
                auto it = _records.find(other);
                if (it == _records.end()) continue;
                const ConParam* p = it->second;
                if (p->state == 2 || QDUtils::isEffectPlayingOrPaused(p->effectId)) return -1;
            }
        }
        preloadOne(key);
        std::string path = getSoundFilePath(key, row);
        ConParam* rec = getFreeConParam(key);

        // A held or looping sound still running would be out of reach of its cut and of stop(key) once the
        // id is overwritten: stop it now.
        if ((rec->state == 2 || rec->loop) && rec->effectId != -1) QDUtils::stopEffect(rec->effectId);

        int state = delay > 0 ? 1 : (hold > 0 ? 2 : 0);
        rec->effectKey = effectKeyOf(path);
        rec->hold = hold;
        rec->delay = delay;
        rec->loop = loop;
        rec->volume = volume;
        rec->paused = false;
        rec->state = state;
        if (state == 0 || state == 2) {
            rec->effectId = QDUtils::playEffect(rec->effectKey.c_str(), loop, volume);
            if (state == 0) rec->state = 3;
        }
        return rec->effectId;
    }

    // Cancels a pending delay or cuts the sound; a key never played is ignored.
    void stop(const std::string& key) {
        auto it = _records.find(key);
        if (it == _records.end()) return;
        ConParam* p = it->second;
        p->paused = false;
        p->state = 3;
        QDUtils::stopEffect(p->effectId);
    }

    // Every record done, every sound but the background music stopped.
    void stopAll() {
        for (auto& entry : _records) {
            entry.second->paused = false;
            entry.second->state = 3;
        }
        QDUtils::stopAllEffect();
    }

    bool isPlaying(const std::string& key) {
        auto it = _records.find(key);
        if (it == _records.end()) return false;
        const ConParam* p = it->second;
        if (p->state == 2) return !p->paused;
        return QDUtils::isEffectPlaying(p->effectId);
    }

    // Makes the key's record and registers its files with the sound manager, once per key.
    void preloadOne(const std::string& key) {
        if (_records.count(key)) return;
        getFreeConParam(key);
        T* row = ConfigDataTemplate<T>::Tem(key);
        if (!row) return;
        std::vector<std::string> files;
        split(row->files, ":", files);
        for (const std::string& file : files) {
            auto it = _fileCounts.find(file);
            if (it == _fileCounts.end()) {
                QDUtils::addEffect(file.c_str());
                it = _fileCounts.emplace(file, 0).first;
            }
            ++it->second;
        }
    }

    ConParam* getFreeConParam(const std::string& key) {
        auto it = _records.find(key);
        if (it != _records.end()) return it->second;
        ConParam* p = new ConParam();
        _records.emplace(key, p);
        return p;
    }

    // Picks one of the row's files by its mode ("Order", "NoRepetitionRandom", else plain random).
    std::string getSoundFilePath(const std::string& key, T* row) {
        if (!row) row = ConfigDataTemplate<T>::Tem(key);
        if (!row) return std::string();
        std::vector<std::string> files;
        split(row->files, ":", files);
        const long n = long(files.size());
        if (n == 0) return std::string();
        const long r = lrand48() % n;
        long choice = r;
        auto last = _lastChoice.find(key);
        if (row->mode == "Order") {
            choice = (last == _lastChoice.end()) ? 0 : (last->second + 1 >= n ? 0 : last->second + 1);
            _lastChoice[key] = int(choice);
        } else if (row->mode == "NoRepetitionRandom") {
            if (last == _lastChoice.end()) {
                choice = r;
            } else if (n >= 2) {
                std::vector<long> candidates;
                for (long i = 0; i < n; ++i)
                    if (i != last->second) candidates.push_back(i);
                choice = candidates[size_t(lrand48() % (n - 1))];
            } else {
                choice = 0;
            }
            _lastChoice[key] = int(choice);
        }
        return files[size_t(choice)];
    }

    // Appends the pieces between single-character separators, empty pieces and the last piece included.
    static void split(const std::string& text, const std::string& separator, std::vector<std::string>& out) {
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (separator.find(text[i]) != std::string::npos) {
                out.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        }
        out.push_back(text.substr(start));
    }

    // Advances delays and holds of the records in key order.
    void tick(float dt) {
        for (auto& entry : _records) {
            ConParam* p = entry.second;
            if (p->paused) continue;
            if (p->state == 1) {
                p->delay -= dt;
                if (p->delay <= 0) {
                    p->effectId = QDUtils::playEffect(p->effectKey.c_str(), p->loop, p->volume);
                    p->state = p->hold <= 0 ? 3 : 2;
                }
            } else if (p->state == 2) {
                p->hold -= dt;
                if (p->hold < 0) {
                    QDUtils::stopEffect(p->effectId);
                    p->state = 3;
                }
            }
        }
    }

    // Deletes the records, file counts and last choices (the scene change does this after stopAll).
    void clearRecords() {
        for (auto& entry : _records) delete entry.second;
        _records.clear();
        _fileCounts.clear();
        _lastChoice.clear();
    }

    const std::map<std::string, ConParam*>& records() const { return _records; }
    const std::map<std::string, int>& fileCounts() const { return _fileCounts; }
    bool isTickScheduled() const { return _isScheduled; }

    static constexpr const char* kTickKey = "YKAudioControllerT::tick";

private:
    static bool hasRow(const std::string& key) { return ConfigDataTemplate<T>::Tem(key) != nullptr; }

    // The part of the path after its last "/" up to its last ".".
    static std::string effectKeyOf(const std::string& path) {
        size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        size_t dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(0, dot);
    }

    // Seeds and schedules on the first play; schedules again when the scheduler lost the job (a
    // director reset), so the tick really runs for the life of the process.
    void ensureTick() {
        eng::Scheduler* s = eng::Director::getInstance()->getScheduler();
        if (!_seeded) {
            QDUtils::randomize();
            _seeded = true;
        }
        if (_isScheduled && s->isScheduled(kTickKey, this)) return;
        s->schedule([this](float dt) { tick(dt); }, this, 0.1f, false, kTickKey);
        _isScheduled = true;
    }

    std::map<std::string, ConParam*> _records;
    std::map<std::string, int> _fileCounts;
    std::map<std::string, int> _lastChoice;
    bool _isScheduled = false;
    bool _seeded = false;
};

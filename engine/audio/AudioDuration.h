// Exact play lengths read from sound file bytes: MPEG audio, RIFF WAV and Ogg Vorbis.
#pragma once

#include <cstddef>
#include <string>

namespace eng {

enum class AudioFormat { Unknown, Mpeg, Wav, OggVorbis };

// Told from the first bytes: "RIFF....WAVE", "OggS", else MPEG (with or without an ID3v2 tag).
AudioFormat detectAudioFormat(const unsigned char* bytes, size_t size);

// Seconds, or -1 when the bytes hold no playable sound of that kind (then *why, when given, says
// what was wrong). A sound of no samples counts as unplayable.
double wavDuration(const unsigned char* bytes, size_t size, std::string* why = nullptr);
double oggVorbisDuration(const unsigned char* bytes, size_t size, std::string* why = nullptr);
// Scans every frame through libmpg123, so the length is exact even without a length header.
double mpegDuration(const unsigned char* bytes, size_t size, std::string* why = nullptr);

// Picks the reader by detectAudioFormat.
double audioDuration(const unsigned char* bytes, size_t size, std::string* why = nullptr);

}  // namespace eng

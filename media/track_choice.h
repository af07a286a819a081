#pragma once
// The per-file choice of tracks and subtitles: kept by each queue row, edited by the per-file
// settings window, copied into the conversion engine for each job. Plain data; any thread.

#include <cstdint>
#include <string>

// Subtitle choices besides a stream index.
constexpr int32_t kSubtitleNone = -2;
constexpr int32_t kSubtitleExternalFile = -1;
// The audio choice that maps no stream and lets the converter pick.
constexpr int32_t kAudioStreamAutomatic = -1;

struct TrackChoice {
    int32_t videoStream = 0;                      // source stream mapped as video
    int32_t audioStream = kAudioStreamAutomatic;  // source stream mapped as audio, or automatic
    int32_t subtitle = kSubtitleNone;             // none, the external file, or a stream index
    std::string subtitlePath;                     // UTF-8 path of the external subtitle file
    std::string language;                         // ISO 639-2 code (up to 3 letters), or empty

    void Reset() { *this = TrackChoice(); }
};

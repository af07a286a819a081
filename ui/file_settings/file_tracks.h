#pragma once
// What the per-file settings window makes of a probed file: the items of its audio and subtitle
// lists, which stream each item stands for, which controls the user may touch, and the texts
// that describe a track. Pure functions; any thread. Widths are measured by the caller's font
// (the render thread's), handed in as a function.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/media_stream_table.h"

inline constexpr const char *kTrackItemAuto = "Auto";
inline constexpr const char *kTrackItemNone = "None";
inline constexpr const char *kTrackItemLoadFile = "Load subtitle file";
inline constexpr const char *kStatusLoading = "Loading...";
inline constexpr const char *kStatusLoadError = "Error Loading video!";
inline constexpr const char *kStatusNoDescription = "Sorry, no track description found.";
inline constexpr const char *kStatusNoTitle = "No track title - ";

// List positions: the audio list starts with "Auto" (or "None" for a file without sound), the
// subtitle list with "None" and "Load subtitle file"; the file's tracks follow.
inline constexpr int kAudioItemAuto = 0;
inline constexpr int kFirstAudioTrackItem = 1;
inline constexpr int kSubtitleItemNone = 0;
inline constexpr int kSubtitleItemFile = 1;
inline constexpr int kFirstSubtitleTrackItem = 2;

// One listed track: where it is in the stream table and the container's stream index the
// converter maps.
struct ListedTrack {
    int tablePosition = 0;
    int streamIndex = 0;
};

struct TrackListing {
    // The item texts of the file's tracks, in stream order ("Track 0 - eng", "Track 1", ...).
    std::vector<std::string> audioItems, subtitleItems;
    std::vector<ListedTrack> audioTracks, subtitleTracks;
    int videoStream = -1;  // the first video stream's index; -1 without one
    bool audioEnabled = true;
    bool subtitlesEnabled = true;  // the language list goes with it
    bool playEnabled = true;
    // Set when the picture cannot be decoded: shown in both status lines, every control off.
    std::string codecMessage;
};

// The lists for a file that opened. `decodesVideo`: the reader could decode its picture.
TrackListing ListFileTracks(const MediaStreamTable &table, int deviceId, bool decodesVideo);
// The subtitle tracks of MP4-family, Matroska and AVI files can be taken out of them; other
// containers list none.
bool ContainerListsSubtitles(const std::string &containerName);
// Devices whose output cannot carry a subtitle track.
bool DeviceTakesSubtitles(int deviceId);
// What the window says about a video stream it has no decoder for, by its FourCC.
std::string UnsupportedVideoMessage(uint32_t codecTag);
// "Track <number>", with " - <language>" when the track has one.
std::string TrackItemText(int number, const std::string &language);

// A track's description in two parts: the title (shortened when the whole is too wide) and the
// language part (always shown whole).
struct TrackDescription {
    std::string title;
    std::string languagePart;
};
TrackDescription DescribeTrack(const MediaStreamEntry &entry);

using TextWidth = std::function<int(const std::wstring &)>;
// Title and language part within maxWidth: the title's last four characters make way for "..."
// until the whole fits or too little of the title is left to shorten.
std::wstring FitTrackDescription(const std::wstring &title, const std::wstring &languagePart,
                                 int maxWidth, const TextWidth &width);
// A file name within maxWidth, its end kept: the first four characters make way for "..." until
// it fits or too little is left to shorten.
std::wstring ShortenFromLeft(const std::wstring &name, int maxWidth, const TextWidth &width);

// A language tag may go into the subtitle track only as two or three ASCII letters: anything
// else read from a file or a list (four letters, "a:b", "None") clears the tag instead.
bool AcceptLanguageTag(const std::string &tag);

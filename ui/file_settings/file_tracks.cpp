/*
 * Turns a probed stream table into what the per-file settings window shows: the audio and subtitle
 * list items with the stream each stands for, which controls stay enabled, and the texts that
 * describe a track. ListFileTracks walks the table once and builds the lists through ListTrack and
 * TrackItemText. The first video stream decides whether anything may be touched at all. The
 * shortening helpers take the caller's width function and never measure text themselves.
 */
#include "ui/file_settings/file_tracks.h"

#include <algorithm>
#include <iterator>

#include "convert/subtitles.h"
#include "ui/queue/queue_row_model.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

// DeviceTakesSubtitles answers false only for an id in this table; any other id, unknown ones
// included, takes subtitles.
constexpr int kDevicesWithoutSubtitles[] = {5, 6, 27, 28, 29, 41, 51, 52, 53, 54};
// Matched as substrings of the container name, so a comma-joined name such as "mov,mp4,m4a" counts
// as listing subtitles.
constexpr const char *kSubtitleContainers[] = {"mp4", "matroska", "avi"};

// Four characters give way to the three of kEllipsis, so each pass of ShortenFromLeft makes the
// text one character shorter.
constexpr size_t kEllipsisGives = 4;
constexpr wchar_t kEllipsis[] = L"...";

// Unused tag slots stay null, and UnsupportedVideoMessage skips them.
struct CodecMessage {
    const char *tags[3];
    const char *text;
};
constexpr CodecMessage kCodecMessages[] = {
    {{"MSS1", "MSS2"}, "Sorry, codecs MSS1/MSS2 not supported"},
    {{"G2M2", "G2M3", "G2M4"}, "Sorry, codecs G2M2/G2M3/G2M4 not supported"},
    {{"icod"}, "Sorry, no settings for Apple Intermediate codec"},
    {{"drmi", "drms"}, "Error loading video, protected content!"},
};
constexpr const char *kUnsupportedVideo = "Error, video codec not supported";

// The FourCC as its four characters, first character in the lowest byte.
std::string FourCc(uint32_t tag) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return text;
}

// The item number is the track's place in its own list, not its stream index. Audio at streams 1
// and 3 becomes "Track 0" and "Track 1", and ListedTrack keeps both positions.
void ListTrack(const MediaStreamEntry &entry, int position, std::vector<std::string> *items,
               std::vector<ListedTrack> *tracks) {
    items->push_back(TrackItemText(static_cast<int>(tracks->size()), entry.language));
    tracks->push_back({position, entry.streamIndex});
}

}  // namespace

bool ContainerListsSubtitles(const std::string &containerName) {
    return std::any_of(
        std::begin(kSubtitleContainers), std::end(kSubtitleContainers),
        [&](const char *name) { return containerName.find(name) != std::string::npos; });
}

bool DeviceTakesSubtitles(int deviceId) {
    return std::find(std::begin(kDevicesWithoutSubtitles), std::end(kDevicesWithoutSubtitles),
                     deviceId) == std::end(kDevicesWithoutSubtitles);
}

std::string UnsupportedVideoMessage(uint32_t codecTag) {
    const std::string tag = FourCc(codecTag);
    for (const CodecMessage &message : kCodecMessages) {
        for (const char *known : message.tags)
            if (known && tag == known) return message.text;
    }
    return kUnsupportedVideo;
}

std::string TrackItemText(int number, const std::string &language) {
    std::string text = "Track " + std::to_string(number);
    if (!language.empty()) text += " - " + language;
    return text;
}

TrackListing ListFileTracks(const MediaStreamTable &table, int deviceId, bool decodesVideo) {
    TrackListing out;
    out.playEnabled = decodesVideo;
    const bool listSubtitles = ContainerListsSubtitles(table.containerName);
    out.subtitlesEnabled = DeviceTakesSubtitles(deviceId);
    // The clamp keeps a count that is negative or past the table's size from reading outside the
    // entries.
    const int count = std::clamp(table.count, 0, kMediaStreamTableSize);
    for (int i = 0; i < count; ++i) {
        const MediaStreamEntry &entry = table.entries[i];
        if (entry.codecType == AVMEDIA_TYPE_AUDIO) {
            ListTrack(entry, i, &out.audioItems, &out.audioTracks);
        } else if (entry.codecType == AVMEDIA_TYPE_SUBTITLE && listSubtitles) {
            ListTrack(entry, i, &out.subtitleItems, &out.subtitleTracks);
        } else if (entry.codecType == AVMEDIA_TYPE_VIDEO && out.videoStream < 0) {
            out.videoStream = entry.streamIndex;
            if (entry.decoderAvailable) continue;
            out.audioEnabled = out.subtitlesEnabled = out.playEnabled = false;
            out.codecMessage = UnsupportedVideoMessage(entry.codecTag);
        }
    }
    return out;
}

TrackDescription DescribeTrack(const MediaStreamEntry &entry) {
    TrackDescription out;
    out.title = entry.title;
    // With an empty title and language "eng", this gives "No track title - " plus "Language: eng".
    // With neither, the title is "Sorry, no track description found." and the language part stays
    // empty.
    if (!entry.language.empty())
        out.languagePart = (out.title.empty() ? "Language: " : " - Language: ") + entry.language;
    if (out.title.empty())
        out.title = out.languagePart.empty() ? kStatusNoDescription : kStatusNoTitle;
    return out;
}

std::wstring FitTrackDescription(const std::wstring &title, const std::wstring &languagePart,
                                 int maxWidth, const TextWidth &width) {
    // The width is measured with the language part appended, so the shortened title leaves room
    // for it to be shown whole.
    const std::wstring fitted = ShortenToWidth(
        title, maxWidth, [&](const std::wstring &head) { return width(head + languagePart); });
    return fitted + languagePart;
}

std::wstring ShortenFromLeft(const std::wstring &name, int maxWidth, const TextWidth &width) {
    std::wstring shown = name;
    // Each pass gives up at least one character, so the loop ends within name.size() passes
    // whatever the font measures.
    for (size_t pass = 0; pass < name.size() && width(shown) > maxWidth; ++pass) {
        // Once fewer than four characters are left, for example "...", nothing more can give way
        // and the text is returned even if still too wide.
        if (shown.size() < kEllipsisGives) break;
        shown.replace(0, kEllipsisGives, kEllipsis);
    }
    return shown;
}

bool AcceptLanguageTag(const std::string &tag) {
    return IsValidLanguageCode(tag);
}

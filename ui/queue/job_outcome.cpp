/*
 * Turns a conversion's outcome into what the queue shows. It maps a result code to a row end
 * state, tests tab numbers against a fixed list, and writes a failure report. The report walks the
 * source's stream table and keeps only the first video, audio and data stream. From the first
 * video stream's codec tag it chooses a cause sentence, then adds the container name, the source
 * figures and any encoder message between rule lines.
 */
#include "ui/queue/job_outcome.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/small_helpers.h"

namespace {

// The queue row's end states.
constexpr float kStateError = -100000.0f;
constexpr float kStateLowSpace = -200000.0f;
constexpr float kStateProtected = -300000.0f;
constexpr float kStateSubtitleEmbedFailed = -400000.0f;
constexpr float kStateSubtitleExtractFailed = -500000.0f;
constexpr float kStateSubtitleNoSpace = -600000.0f;

constexpr int kITunesTabs[] = {0, 1, 2, 3, 8};

constexpr int kTagBytes = 4;
constexpr char kFirstPrintable = 0x20;
constexpr char kLastPrintable = 0x7E;

const char *const kCauseScreenCodec =
    "\nSorry, this file uses Windows Media Video 9 Screen codec for the video stream, this is a "
    "Microsoft proprietary codec that is not currently supported by this software.";
const char *const kCauseMeetingCodec =
    "\nSorry, this file uses GoToMeeting codec for the video stream, this is a Microsoft "
    "proprietary codec that is not currently supported by this software.";
const char *const kCauseProtected =
    "\nSorry, this is a protected video file and can not be converted.";
const char *const kCauseDecodeError = "\nSorry, an error occurred trying to decode audio / video.";
const char *const kCauseRemuxHint = "\nYou can disable remux option in preferences and try again.";
const char *const kRule = "---------------------------------------------\n";
const char *const kEncoderMessagePrefix = "- Encoder msg -\n";

struct TagCause {
    const char *tag;
    const char *cause;
};

// Tags are matched as exact, case-sensitive four-character strings against CodecTagText's output.
const TagCause kTagCauses[] = {
    {"MSS1", kCauseScreenCodec},  {"MSS2", kCauseScreenCodec},  {"MSS3", kCauseScreenCodec},
    {"G2M2", kCauseMeetingCodec}, {"G2M3", kCauseMeetingCodec}, {"G2M4", kCauseMeetingCodec},
    {"drmi", kCauseProtected},    {"drms", kCauseProtected},
};

std::string VideoCause(const std::string &tag, bool remux) {
    for (const TagCause &known : kTagCauses)
        if (tag == known.tag) return known.cause;
    // An empty tag, from a zero codec tag, matches nothing and falls through to the generic decode
    // message. The remux hint is added only when remux was on.
    return remux ? std::string(kCauseDecodeError) + kCauseRemuxHint : kCauseDecodeError;
}

// Whole numbers only, cut toward zero (an aspect of 1.78 reads "1"); a figure no int can hold
// reads 0 rather than something undefined.
std::string Whole(float value) {
    if (!std::isfinite(value) ||
        std::fabs(value) >= static_cast<float>(std::numeric_limits<int>::max()))
        return "0";
    return IntToString(static_cast<int>(value));
}

std::string StreamLines(const char *kind, const MediaStreamEntry &entry) {
    const std::string name = entry.codecName.empty() ? "unknown" : entry.codecName;
    return std::string(kind) + " codec: " + name + "\n" + kind +
           " codec tag: " + CodecTagText(entry.codecTag) + "\n";
}

std::string Figures(const SourceMediaInfo &info) {
    return "width: " + IntToString(info.width) + "\nheight: " + IntToString(info.height) +
           "\naspect: " + Whole(info.aspect) + "\npixel aspect: " + Whole(info.pixelAspect) +
           "\nfps: " + Whole(info.fps) + "\ninterlaced: " + IntToString(info.interlaced) +
           "\nvideo bitrate: " + IntToString(info.videoKbps) +
           "\naudio channels: " + IntToString(info.audioChannels) +
           "\naudio frequency: " + Whole(info.audioFrequency) +
           "\naudio bitrate: " + IntToString(info.audioKbps) + "\n";
}

}  // namespace

// The listed result codes are checked before the sign test, so they get their own state whatever
// their value. Any other positive result has no end state, and zero or any negative result becomes
// the general error state.
std::optional<float> RowStateForResult(int result) {
    switch (result) {
        case kConvertSubtitleEmbedFailed:
            return kStateSubtitleEmbedFailed;
        case kConvertSubtitleExtractFailed:
            return kStateSubtitleExtractFailed;
        case kConvertSubtitleNoSpace:
            return kStateSubtitleNoSpace;
        case kConvertDiskFull:
            return kStateLowSpace;
        case kConvertProtectedSource:
            return kStateProtected;
        default:
            break;
    }
    if (result > 0) return std::nullopt;
    return kStateError;
}

bool IsITunesCategory(int tab) {
    return std::find(std::begin(kITunesTabs), std::end(kITunesTabs), tab) != std::end(kITunesTabs);
}

std::string CodecTagText(uint32_t tag) {
    if (tag == 0) return {};
    std::string text;
    for (int i = 0; i < kTagBytes; ++i) {
        // Byte i is taken from the low end first. For example, 0x00000041 gives 'A' and then three
        // dots.
        const char c = static_cast<char>(tag >> (8 * i));
        // A byte above 0x7E fails the range test whether char is signed (it becomes negative) or
        // unsigned, so it shows as '.'.
        text.push_back(c >= kFirstPrintable && c <= kLastPrintable ? c : '.');
    }
    return text;
}

std::string BuildFailureReport(const SourceMediaInfo &info, const MediaStreamTable &table,
                               bool remux, const std::string &encoderMessage) {
    std::string cause, video, audio, data;
    // The count is clamped so that a negative or oversized count never reads past the entries
    // array.
    const int count = std::clamp(table.count, 0, kMediaStreamTableSize);
    for (int i = 0; i < count; ++i) {
        const MediaStreamEntry &entry = table.entries[i];
        if (entry.codecType == AVMEDIA_TYPE_VIDEO && video.empty()) {
            video = StreamLines("Video", entry);
            // The cause comes only from the first video stream. With no video stream the report
            // starts with no cause sentence.
            cause = VideoCause(CodecTagText(entry.codecTag), remux);
        } else if (entry.codecType == AVMEDIA_TYPE_AUDIO && audio.empty()) {
            audio = StreamLines("Audio", entry);
        } else if (entry.codecType == AVMEDIA_TYPE_DATA && data.empty()) {
            data = StreamLines("Data", entry);
        }
    }
    const std::string encoder =
        encoderMessage.empty() ? std::string() : kEncoderMessagePrefix + encoderMessage;
    return cause + "\n\nInput file info\n" + kRule + "Container format: " + table.containerName +
           "\n" + video + audio + data + Figures(info) + kRule + encoder + "\n";
}

#pragma once
// The list of streams of one media file, as the reader found it. Plain data, copied whole by
// its users (the conversion engine, the per-file settings window). Any thread.

#include <cstdint>
#include <string>

// Longest tag value kept (title, language); longer values are cut on a UTF-8 boundary.
constexpr size_t kMediaTagMaxBytes = 255;
// Longest codec name kept.
constexpr size_t kMediaCodecNameMaxBytes = 31;
// Streams past this index are chosen and played but not listed.
constexpr int kMediaStreamTableSize = 16;

struct MediaStreamEntry {
    // FFmpeg media type (AVMEDIA_TYPE_VIDEO, _AUDIO, _DATA, _SUBTITLE, _ATTACHMENT); -1 in an
    // entry that no stream filled.
    int32_t codecType = -1;
    // FFmpeg's AVCodecID of the stream (the values of the FFmpeg we are built against).
    int32_t codecId = 0;
    uint32_t codecTag = 0;  // FourCC, first character in the lowest byte
    int32_t profile = 0;
    int32_t decoderAvailable = 0;  // 1 when FFmpeg has a decoder for codecId
    uint32_t codecTagCopy = 0;     // the codec tag again; older readers of the table look here
    std::string codecName;         // the decoder's name ("h264", "mp3float"), empty without one
    int32_t streamIndex = 0;       // index in the container, equal to the entry's position
    std::string title;             // the stream's "title" tag
    std::string language;          // the stream's "language" tag
};

struct MediaStreamTable {
    // FFmpeg's name of the input format in lower case ("avi", "matroska,webm",
    // "mov,mp4,m4a,3gp,3g2,mj2").
    std::string containerName;
    int32_t count = 0;  // entries filled, at most kMediaStreamTableSize
    MediaStreamEntry entries[kMediaStreamTableSize];

    // Back to the state of a table that no file filled.
    void Clear() { *this = MediaStreamTable(); }
};

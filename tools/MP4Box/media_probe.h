#pragma once
// What libavformat finds in a file: its demuxer, length, brand and streams.

#include <cstdint>
#include <string>
#include <vector>

namespace mp4box {

struct ProbedStream {
    bool isSubtitle = false;
    bool isText = false;  // a subtitle made of text (not pictures)
    bool isMovText = false;
};

struct MediaProbe {
    std::string formatName;  // the demuxer's short name, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    int64_t durationUs = 0;  // 0 when unknown
    std::string majorBrand;  // the ISO file's brand ("isom", "M4V ", "MSNV"), when it has one
    std::vector<ProbedStream> streams;
};

// Opens `path` as a local file only (no other protocol) and reads its header and stream table.
// False when it cannot be read as media.
bool ProbeMedia(const std::string &path, MediaProbe &probe);

// True for the demuxer of the ISO family (mp4, mov, m4v, m4a, 3gp).
bool IsIsoFamily(const MediaProbe &probe);

}  // namespace mp4box

#pragma once
// The two command forms the program uses, and nothing else:
//   MP4Box [-tmp FOLDER] -add SRT:hdlr=sbtl[:lang=xx]:group=N -name N=NAME [-ipod] FILE -out TEMP
//   MP4Box -srt N SOURCE -out PATH
// Any other argument, a missing value or a repeated option is refused.

#include <string>
#include <vector>

namespace mp4box {

struct Request {
    enum class Mode { None, Embed, Extract };
    Mode mode = Mode::None;

    // Embedding: the subtitle file, the track's language ("" = none, else two or three lower-case
    // letters), its name, and the file it goes into.
    std::string subtitlePath;
    std::string language;
    std::string trackName;
    std::string input;
    bool ipod = false;
    // Extraction: the track number (stream index + 1) and the file it comes from (`input`).
    int track = 0;
    // Where the result goes: the temporary output of an embedding, the name an extraction's file
    // is derived from.
    std::string out;
};

// Fills `request` from argv[1..]; false with a reason in `error` when the arguments are not one of
// the two forms. The reason never quotes an argument.
bool ParseArguments(const std::vector<std::string> &args, Request &request, std::string &error);

// The file an extraction writes: the -out path without its last four characters, "_", the track
// number and "_text.srt". Empty when the path is too short to cut.
std::string ExtractedFileName(const std::string &out, int track);

}  // namespace mp4box

#pragma once
// The converter's command line as an argument vector, and the numbers that name its codecs and
// containers. Pure functions; any thread.

#include <string>
#include <vector>

// Video codec numbers handed to RunConverter.
enum ConverterVideoCodec {
    kVideoNone = 0,
    kVideoCopy = 1,
    kVideoX264 = 2,
    kVideoMpeg4 = 3,
    kVideoXvid = 4,
    kVideoWmv2 = 5,
    kVideoH263 = 6,
    kVideoMjpeg = 7,
};

// Audio codec numbers handed to RunConverter. kAudioAac is the preset's "libfaac"; the converter we
// ship has only its own AAC encoder, so the word written is "aac".
enum ConverterAudioCodec {
    kAudioNone = 0,
    kAudioCopy = 1,
    kAudioPcm = 2,
    kAudioMp3 = 3,
    kAudioAc3 = 4,
    kAudioAac = 5,
    kAudioWma = 6,
};

enum ConverterContainer {
    kContainerMp4 = 1,
    kContainerAvi = 2,
    kContainerMov = 3,
    kContainerAsfOld = 4,
    kContainerAsf = 5,
    kContainer3gp = 6,
    kContainerMjpeg = 7,
    kContainerPsp = 8,
    kContainerMp3 = 9,
};

// Everything one converter run needs. The extra option texts are our own preset texts, words
// separated by blanks; they never hold a path.
struct ConverterRun {
    std::string source;
    std::string output;
    int width = 0;
    int height = 0;
    double aspect = 0;
    double fps = 0;
    int videoCodec = kVideoNone;
    int videoKbps = 0;
    int audioCodec = kAudioNone;
    int audioKbps = 0;
    int channels = 0;
    int container = 0;
    std::string extraVideo;
    std::string extraAudio;
    // From the job's track choice: audioStream -1 means "let the converter choose" (no -map).
    int videoStream = 0;
    int audioStream = -1;
    int threads = 1;
};

// Whether the values can form a command at all: paths, numbers, codec and container numbers.
// Xvid's need of a picture size and aspect is not among these checks; BuildConverterArgs adds it.
bool HasValidRunValues(const ConverterRun &run);

// The argument vector after the program path, or an empty vector when the values cannot form a
// valid command (negative or non-finite numbers, bit rates below 1, more than 8 channels, a codec
// or container number we do not know, Xvid without a size or aspect, an empty path).
std::vector<std::string> BuildConverterArgs(const ConverterRun &run);

// Fixed-point text with the given decimals, never localised ("29.97", "1.7778").
std::string FormatFixed(double value, int decimals);

// Splits at blanks, dropping empty words.
std::vector<std::string> SplitWords(const std::string &text);

// The command line as one line for logs and reports only: every word that needs it is quoted.
std::string JoinCommandLineForLog(const std::string &program, const std::vector<std::string> &args);

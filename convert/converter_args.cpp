/*
 * Turns one ConverterRun record into the converter's argument list, and renders such a list as one
 * line for logs. BuildConverterArgs first checks the record with HasValidRunValues and
 * XvidHasPicture, returning an empty list on failure. It then assembles the option words from the
 * codec, bit-rate, size and container tables and passes them through AdaptToConverter. Finally it
 * wraps them with the input, the optional stream maps and the overwrite-and-output words. The
 * codec and container lookups return null for unknown ids, which is how validation rejects them
 * before any word is built.
 */
#include "convert/converter_args.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kMaxChannels = 8;

// A 32-byte buffer always fits, since a long long takes at most 20 characters including the sign.
std::string IntText(long long value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, res.ptr);
}

// The converter reads a relative name that starts with "-" as an option; an absolute path never
// can be one.
std::string AbsolutePath(const std::string &path) {
    // An empty path passes through unchanged; BuildConverterArgs never sees one, because
    // validation rejects empty paths first.
    if (path.empty() || path[0] == '/') return path;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    // The "./" prefix still keeps a name such as "-x.mp4" from reading as an option when the
    // absolute form cannot be built.
    if (ec) return "./" + path;
    return abs.string();
}

// Returns null for an unknown id, and HasValidRunValues relies on that null to reject the record,
// so the builder never appends a null word.
const char *VideoCodecWord(int codec) {
    switch (codec) {
        case kVideoCopy:
            return "copy";
        case kVideoX264:
            return "libx264";
        case kVideoMpeg4:
            return "mpeg4";
        case kVideoXvid:
            return "libxvid";
        case kVideoWmv2:
            return "wmv2";
        case kVideoH263:
            return "h263";
        case kVideoMjpeg:
            return "mjpeg";
        default:
            return nullptr;
    }
}

const char *AudioCodecWord(int codec) {
    switch (codec) {
        case kAudioCopy:
            return "copy";
        case kAudioPcm:
            return "pcm_s16le";
        case kAudioMp3:
            return "libmp3lame";
        case kAudioAc3:
            return "ac3";
        case kAudioAac:
            return "libfaac";
        case kAudioWma:
            return "wmav2";
        default:
            return nullptr;
    }
}

const char *ContainerWord(int container) {
    switch (container) {
        case kContainerMp4:
            return "mp4";
        case kContainerAvi:
            return "avi";
        case kContainerMov:
            return "mov";
        case kContainerAsfOld:
        case kContainerAsf:
            return "asf";
        case kContainer3gp:
            return "3gp";
        case kContainerMjpeg:
            return "mjpeg";
        case kContainerPsp:
            return "psp";
        case kContainerMp3:
            return "mp3";
        default:
            return nullptr;
    }
}

void Append(std::vector<std::string> &words, const std::vector<std::string> &more) {
    words.insert(words.end(), more.begin(), more.end());
}

// Only Xvid runs need all three of width, height and aspect to be nonzero; every other codec
// passes.
bool XvidHasPicture(const ConverterRun &r) {
    return r.videoCodec != kVideoXvid || (r.width != 0 && r.height != 0 && r.aspect != 0);
}

// Our presets were written for an older converter. The one we ship (FFmpeg 5.1) has no libfaac,
// no -deinterlace option, and keeps only the last of several -vf options, so the preset words are
// brought up to date here, in one place.
void AdaptToConverter(std::vector<std::string> &words) {
    // Works in one pass. chainAt is the position in the output of the first -vf or -deinterlace,
    // so the merged filter lands where the first one stood. For example, "-deinterlace -vf crop=a
    // -vf pad=b" becomes "-vf yadif,crop=a,pad=b".
    std::vector<std::string> out;
    std::vector<std::string> chain;  // every -vf filter, in order, merged into one option
    size_t chainAt = std::string::npos;
    bool deinterlace = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &w = words[i];
        // Only a libfaac that follows -codec:a is renamed, so the same word elsewhere is left as
        // it is.
        if (w == "-codec:a" && i + 1 < words.size() && words[i + 1] == "libfaac") {
            out.push_back(w);
            out.push_back("aac");
            ++i;
            continue;
        }
        // This drops the scale filter that BuildConverterArgs adds after libxvid; validation
        // guarantees the "-s" size was emitted for that run.
        if (w == "libxvid" && i + 2 < words.size() && words[i + 1] == "-vf" &&
            words[i + 2].rfind("scale=", 0) == 0) {
            // "-s" already scales; a second -vf would replace the preset's own chain.
            out.push_back(w);
            i += 2;
            continue;
        }
        if (w == "-deinterlace") {
            deinterlace = true;
            if (chainAt == std::string::npos) chainAt = out.size();
            continue;
        }
        if (w == "-vf" && i + 1 < words.size()) {
            chain.push_back(words[i + 1]);
            if (chainAt == std::string::npos) chainAt = out.size();
            ++i;
            continue;
        }
        out.push_back(w);
    }
    if (deinterlace) chain.insert(chain.begin(), "yadif");
    if (!chain.empty()) {
        std::string joined;
        for (const std::string &f : chain) {
            if (!joined.empty()) joined += ",";
            joined += f;
        }
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(chainAt), {"-vf", joined});
    }
    words.swap(out);
}

}  // namespace

// Rounds to a fixed number of decimals: FormatFixed(1.7777778, 4) gives "1.7778". It gives "0"
// when the text would not fit in 64 characters.
std::string FormatFixed(double value, int decimals) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

// Runs of spaces and tabs count as one separator, leading and trailing ones give no empty words,
// and empty text gives an empty list. Quotes have no meaning here.
std::vector<std::string> SplitWords(const std::string &text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool HasValidRunValues(const ConverterRun &r) {
    if (r.source.empty() || r.output.empty()) return false;
    if (!std::isfinite(r.aspect) || !std::isfinite(r.fps)) return false;
    if (r.width < 0 || r.height < 0 || r.aspect < 0 || r.fps < 0) return false;
    // Both bit rates must be at least 1 even when a stream is copied or absent.
    if (r.videoKbps < 1 || r.audioKbps < 1) return false;
    if (r.channels < 0 || r.channels > kMaxChannels) return false;
    if (r.videoCodec != kVideoNone && !VideoCodecWord(r.videoCodec)) return false;
    if (r.audioCodec != kAudioNone && !AudioCodecWord(r.audioCodec)) return false;
    return ContainerWord(r.container) != nullptr;
}

std::vector<std::string> BuildConverterArgs(const ConverterRun &r) {
    // Xvid is told its picture size in its scale filter; without one there is no command.
    if (!HasValidRunValues(r) || !XvidHasPicture(r)) return {};
    const bool hasVideo = r.videoCodec != kVideoNone;
    // A copied picture gets no size, aspect, rate or video bit rate, since each of these needs an
    // encoder.
    const bool encodesVideo = hasVideo && r.videoCodec != kVideoCopy;
    const bool copiesAudio = r.audioCodec == kAudioCopy;

    std::vector<std::string> opts;
    if (r.width != 0 && r.height != 0 && encodesVideo)
        Append(opts, {"-s", IntText(r.width) + "x" + IntText(r.height)});
    if (r.aspect != 0 && encodesVideo) Append(opts, {"-aspect", FormatFixed(r.aspect, 4)});
    if (!hasVideo) {
        opts.push_back("-vn");
    } else if (r.fps != 0 && r.videoCodec != kVideoCopy) {
        Append(opts, {"-r", FormatFixed(r.fps, 2)});
    }
    if (hasVideo) {
        Append(opts, {"-codec:v", VideoCodecWord(r.videoCodec)});
        if (r.videoCodec == kVideoXvid)
            Append(opts, {"-vf", "scale=" + IntText(r.width) + ":" + IntText(r.height)});
    }
    if (encodesVideo) Append(opts, {"-b:v", IntText(r.videoKbps) + "k"});
    Append(opts, SplitWords(r.extraVideo));
    if (r.audioCodec != kAudioNone) Append(opts, {"-codec:a", AudioCodecWord(r.audioCodec)});
    if (!copiesAudio) Append(opts, {"-b:a", IntText(r.audioKbps) + "k"});
    if (r.channels != 0 && !copiesAudio) Append(opts, {"-ac", IntText(r.channels)});
    Append(opts, SplitWords(r.extraAudio));
    Append(opts, {"-sn", "-f", ContainerWord(r.container)});
    // MJPEG and WMV2 runs get no -threads option.
    if (r.videoCodec != kVideoMjpeg && r.videoCodec != kVideoWmv2)
        Append(opts, {"-threads", IntText(r.threads)});
    // Runs before the input, map and output words are added, so those paths are never rewritten.
    AdaptToConverter(opts);

    std::vector<std::string> args = {"-i", AbsolutePath(r.source)};
    // Streams are mapped only when an audio stream is chosen; the video stream is then mapped as
    // well, from r.videoStream.
    if (r.audioStream >= 0) {
        if (hasVideo) Append(args, {"-map", "0:" + IntText(r.videoStream)});
        Append(args, {"-map", "0:" + IntText(r.audioStream)});
    }
    Append(args, opts);
    Append(args, {"-y", AbsolutePath(r.output)});
    return args;
}

std::string JoinCommandLineForLog(const std::string &program,
                                  const std::vector<std::string> &args) {
    auto quote = [](const std::string &w) {
        // A word stays bare only when it is non-empty and has none of these characters. Otherwise
        // it is double-quoted with the characters that are special inside double quotes (", \, $
        // and `) backslash-escaped. For example, "a b" becomes "\"a b\"" and an empty word becomes
        // "\"\"".
        if (!w.empty() && w.find_first_of(" \t\"'\\$`\n") == std::string::npos) return w;
        std::string q = "\"";
        for (char c : w) {
            if (c == '"' || c == '\\' || c == '$' || c == '`') q += '\\';
            q += c;
        }
        return q + "\"";
    };
    std::string line = quote(program);
    for (const std::string &a : args) line += " " + quote(a);
    return line;
}

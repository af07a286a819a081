/*
 * Turns a device preset id and a job's measured source values into a ConverterRun plan.
 * PlanDeviceRun clears the plan, then looks the id up in kPresets and hands a matching row to
 * PlanTableRow; ids without a row go to the dedicated planners listed in IsSpecialDevice. Every
 * planner works on the JobValues it is given, in place: FitToDevice scales the picture into a box,
 * aligns its sides, caps frame rate and bit rate, and FillRun then copies the fitted values into
 * the run. So the caller's values differ after the call, and fitting must come before FillRun.
 * Streams are copied instead of encoded only when remuxing is on, no re-encode is forced, and the
 * source meets the row's copy limits.
 */
#include "convert/device_presets.h"

#include <algorithm>
#include <cmath>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// AudioKbps counts a source at or below this rate as low and picks 128 kb/s; LowAudioResample adds
// "-ar 16000" only strictly below it, so a 16000 Hz source gets the low bit rate but no resample.
constexpr double kLowAudioHz = 16000;  // below this the converter resamples to 16 kHz
// FitKbps adds this to the bit rate before capping it: 1000 with a cap of 2000 becomes 1050, and
// 1980 becomes 2030 and is then capped to 2000.
constexpr int kKbpsStep = 50;

// Picks the option text builder: H264 uses H264Text, Gop uses GopText without " -async 1", and
// GopAsync uses GopText with it.
enum class VideoText { H264, Gop, GopAsync };
// The "-vprofile" word H264Text writes; None writes no profile option at all.
enum class Profile { None, Baseline, Main };
// How AudioKbps picks the audio bit rate; only Fixed uses the row's audioKbps column.
enum class AudioRate { Fixed, Low128High256, A6Rates, Low128High192 };
// How Channels turns the source channel count into the output count.
enum class ChannelRule { Two, TwoToSix, AtMostTwo };
// The source video codec a row may copy as is; None means the video is always encoded.
enum class CopyCodec { None, H264, Wmv };
enum class ChannelTest { ExactlyTwo, FewerThanSeven };
enum class AudioCodecTest { Aac, WmaOrAtrac };

// Limits a source audio stream must meet before AudioCopyFits lets it be copied. Both frequency
// bounds are inclusive, and when trackTest is set, any explicit audio track choice by the user
// rules out the copy.
struct AudioCopyRule {
    bool trackTest;
    int minHz;
    int maxHz;
    ChannelTest channels;
    int maxKbps;
    AudioCodecTest codec;
};

// The copy rules differ only in upper frequency, channel test, bit rate cap, codec and whether a
// chosen track forbids copying; kA1 refuses a 48000 Hz source because its upper bound is 44100.
constexpr AudioCopyRule kA1 = {
    true, 16000, 44100, ChannelTest::ExactlyTwo, 160, AudioCodecTest::Aac};
constexpr AudioCopyRule kA2 = {
    true, 16000, 48000, ChannelTest::ExactlyTwo, 320, AudioCodecTest::Aac};
constexpr AudioCopyRule kA2NoTrack = {
    false, 16000, 48000, ChannelTest::ExactlyTwo, 320, AudioCodecTest::Aac};
constexpr AudioCopyRule kA3 = {
    true, 16000, 48000, ChannelTest::ExactlyTwo, 128, AudioCodecTest::Aac};
constexpr AudioCopyRule kA6 = {
    true, 16000, 48000, ChannelTest::FewerThanSeven, 960, AudioCodecTest::Aac};
constexpr AudioCopyRule kA6NoTrack = {
    false, 16000, 48000, ChannelTest::FewerThanSeven, 960, AudioCodecTest::Aac};
constexpr AudioCopyRule kA6Max768 = {
    true, 16000, 48000, ChannelTest::FewerThanSeven, 768, AudioCodecTest::Aac};
constexpr AudioCopyRule kA7 = {
    true, 16000, 48000, ChannelTest::ExactlyTwo, 960, AudioCodecTest::Aac};
constexpr AudioCopyRule kW = {
    false, 16000, 48000, ChannelTest::ExactlyTwo, 160, AudioCodecTest::WmaOrAtrac};

// One device's limits and encoding choices. FindRow returns the first row with a given id, so ids
// must be unique.
struct PresetRow {
    int id;
    // FitToDevice rounds both picture sides to a multiple of this; the rows use 2 or 16.
    int align;
    int boxW, boxH;
    // Upper bound on the output frame rate; PlanTableRow replaces it for row 19 according to the
    // source size.
    double maxFps;
    int maxKbps;
    int videoCodec;
    VideoText text;
    Profile profile;
    // Written as the "-level" number by H264Text (30, 31 or 40); rows whose text is not H264
    // ignore it.
    int level;
    int audioCodec;
    AudioRate rate;
    // Used only when rate is AudioRate::Fixed, and as the fallback when AudioKbps meets an unknown
    // rate value.
    int audioKbps;
    ChannelRule channels;
    int container;
    bool asyncWhenSync;  // " -async 1" added when audio sync is on
    CopyCodec copyCodec;
    // The largest stored size and video bit rate a source may have for VideoCopyFits to allow
    // copying; they are zero on rows that never copy video.
    int copyW, copyH, copyKbps;
    // nullptr means the audio is always encoded for this device.
    const AudioCopyRule *audioCopy;
    bool lowAudioResample;  // "-ar 16000" below 16 kHz
};

// Short names so the table's columns stay narrow.
constexpr auto kX264 = kVideoX264;
constexpr auto kMp4 = kContainerMp4;
using VT = VideoText;
using PR = Profile;
using AR = AudioRate;
using CR = ChannelRule;
using CC = CopyCodec;

// clang-format off
const PresetRow kPresets[] = {
    // id align  box       fps  kbps   video  text      profile       lvl audio      rate       akbps channels        container      async  copy codec  copy box     limit  audio copy  -ar
    {9,  2,  480,  320,  30, 2000,  kX264, VT::H264, PR::None,     30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::None, 0,    0,    0,     nullptr,    true},
    {10, 2,  480,  320,  30, 2000,  kX264, VT::H264, PR::None,     30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::None, 0,    0,    0,     nullptr,    true},
    {11, 2,  960,  640,  30, 8000,  kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 960,  640,  8000,  &kA1,       true},
    {12, 2,  1280, 720,  30, 12000, kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 1280, 720,  12000, &kA1,       true},
    {13, 2,  320,  240,  30, 512,   kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::None, 0,    0,    0,     nullptr,    true},
    {14, 2,  320,  240,  30, 512,   kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::None, 0,    0,    0,     nullptr,    true},
    {15, 2,  376,  240,  30, 1250,  kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::None, 0,    0,    0,     nullptr,    true},
    {16, 2,  1024, 768,  30, 6000,  kX264, VT::H264, PR::Main,     31, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 1024, 768,  10000, &kA2,       true},
    {17, 2,  1280, 720,  30, 12000, kX264, VT::H264, PR::Main,     31, kAudioAac, AR::Low128High256, 128, CR::Two, kMp4,        true,  CC::H264, 1280, 720,  12000, &kA2,       true},
    {18, 2,  640,  480,  30, 2500,  kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Low128High256, 128, CR::Two, kMp4,        true,  CC::None, 0,    0,    0,     nullptr,    true},
    {19, 2,  1280, 720,  30, 5000,  kX264, VT::H264, PR::Baseline, 31, kAudioAac, AR::A6Rates, 128, CR::TwoToSix, kMp4,         true,  CC::None, 0,    0,    0,     &kA6Max768, true},
    {20, 2,  640,  480,  30, 2500,  kX264, VT::H264, PR::Main,     30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 640,  480,  8000,  &kA2NoTrack, true},
    {21, 2,  1280, 720,  30, 12000, kX264, VT::H264, PR::Main,     31, kAudioAac, AR::A6Rates, 128, CR::TwoToSix, kMp4,         true,  CC::H264, 1280, 720,  16000, &kA6NoTrack, true},
    {22, 2,  1920, 1080, 30, 16000, kX264, VT::H264, PR::Main,     40, kAudioAac, AR::A6Rates, 128, CR::TwoToSix, kMp4,         true,  CC::H264, 1920, 1080, 16000, &kA6NoTrack, true},
    {24, 16, 480,  272,  30, 1500,  kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 480,  272,  1500,  &kA3,       true},
    {26, 16, 640,  480,  30, 2500,  kVideoMpeg4, VT::Gop, PR::None, 0, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::None, 0,    0,    0,     nullptr,    true},
    {27, 2,  800,  480,  30, 3000,  kVideoWmv2, VT::GopAsync, PR::None, 0, kAudioWma, AR::Fixed, 128, CR::AtMostTwo, kContainerAsf, false, CC::Wmv, 640, 480,  8000,  &kW,        false},
    {28, 2,  640,  480,  30, 2500,  kVideoWmv2, VT::GopAsync, PR::None, 0, kAudioWma, AR::Fixed, 128, CR::AtMostTwo, kContainerAsf, false, CC::Wmv, 640, 480,  8000,  &kW,        false},
    {29, 2,  1280, 720,  30, 8000,  kVideoWmv2, VT::GopAsync, PR::None, 0, kAudioWma, AR::Fixed, 128, CR::AtMostTwo, kContainerAsf, false, CC::Wmv, 1280, 720, 16000, &kW,        false},
    {30, 2,  1920, 1080, 30, 12000, kX264, VT::H264, PR::Main,     40, kAudioAac, AR::Low128High192, 128, CR::Two, kMp4,        true,  CC::H264, 1920, 1080, 12000, &kA2,       true},
    {32, 16, 320,  240,  30, 768,   kVideoMpeg4, VT::GopAsync, PR::None, 0, kAudioAac, AR::Fixed, 96,  CR::Two, kContainer3gp, false, CC::None, 0,  0,    0,     nullptr,    true},
    {33, 16, 480,  320,  30, 1500,  kVideoMpeg4, VT::GopAsync, PR::None, 0, kAudioAac, AR::Fixed, 128, CR::Two, kContainer3gp, false, CC::None, 0,  0,    0,     nullptr,    true},
    {34, 16, 640,  480,  30, 2500,  kVideoMpeg4, VT::GopAsync, PR::None, 0, kAudioAac, AR::Fixed, 128, CR::Two, kContainer3gp, false, CC::None, 0,  0,    0,     nullptr,    true},
    {35, 16, 640,  360,  30, 2500,  kVideoMpeg4, VT::GopAsync, PR::None, 0, kAudioAac, AR::Fixed, 128, CR::Two, kContainer3gp, false, CC::None, 0,  0,    0,     nullptr,    true},
    {36, 16, 480,  360,  30, 1500,  kVideoMpeg4, VT::GopAsync, PR::None, 0, kAudioAac, AR::Fixed, 128, CR::Two, kContainer3gp, false, CC::None, 0,  0,    0,     nullptr,    true},
    {38, 2,  480,  320,  30, 2000,  kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::None, 0,    0,    0,     nullptr,    true},
    {39, 2,  960,  640,  30, 8000,  kX264, VT::H264, PR::Main,     31, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 960,  640,  8000,  &kA2,       true},
    {40, 2,  1280, 720,  30, 12000, kX264, VT::H264, PR::Main,     31, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 1280, 720,  12000, &kA2,       true},
    {42, 16, 640,  480,  30, 3000,  kVideoMpeg4, VT::Gop, PR::None, 0, kAudioAac, AR::Fixed, 128, CR::Two, kContainerMov,       true,  CC::None, 0,    0,    0,     nullptr,    true},
    {43, 2,  1280, 720,  30, 12000, kX264, VT::H264, PR::Main,     31, kAudioAac, AR::A6Rates, 128, CR::TwoToSix, kContainerMov, true, CC::H264, 1280, 720,  12000, &kA6,       true},
    {44, 2,  1920, 1080, 30, 25000, kX264, VT::H264, PR::Main,     40, kAudioAac, AR::A6Rates, 128, CR::TwoToSix, kContainerMov, true, CC::H264, 1920, 1080, 25000, &kA6,       true},
    {45, 2,  1280, 720,  30, 12000, kX264, VT::H264, PR::Main,     31, kAudioAac, AR::A6Rates, 128, CR::TwoToSix, kMp4,         true,  CC::H264, 1280, 720,  13000, &kA6,       true},
    {46, 2,  1920, 1080, 30, 18000, kX264, VT::H264, PR::Main,     40, kAudioAac, AR::A6Rates, 128, CR::TwoToSix, kMp4,         true,  CC::H264, 1920, 1080, 18000, &kA6,       true},
    {47, 2,  1920, 1080, 30, 18000, kX264, VT::H264, PR::Main,     40, kAudioAac, AR::Low128High256, 128, CR::Two, kMp4,        true,  CC::H264, 1920, 1080, 25000, &kA2,       true},
    {48, 16, 960,  544,  30, 5000,  kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 960,  544,  5000,  &kA3,       true},
    {49, 2,  1136, 640,  30, 12000, kX264, VT::H264, PR::Main,     31, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 1136, 640,  13000, &kA7,       true},
    {50, 2,  1920, 1080, 30, 18000, kX264, VT::H264, PR::Main,     40, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 1920, 1080, 18000, &kA7,       true},
    {55, 2,  1136, 640,  30, 12000, kX264, VT::H264, PR::Main,     31, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::H264, 1136, 640,  13000, &kA7,       true},
    {56, 2,  432,  240,  30, 2000,  kX264, VT::H264, PR::Baseline, 30, kAudioAac, AR::Fixed, 128, CR::Two,       kMp4,          true,  CC::None, 0,    0,    0,     nullptr,    true},
};

// A label suffix for a device id. The list also has ids without a table row (5, 6, 23, 31, 41)
// that dedicated planners serve; ids 37 and 51 to 54 have no label.
struct ModelText {
    int id;
    const char *text;
};

const ModelText kModelTexts[] = {
    {5, " (XVid PAL)"}, {6, " (XVid NTSC)"}, {9, " (iPod 2 gen.)"}, {10, " (iPod 3 gen.)"},
    {11, " (iPod 4 gen.)"}, {12, " (iPod 4 gen. 720p)"}, {13, " (iPod Classic)"},
    {14, " (iPod Nano)"}, {15, " (iPod Nano 5 gen.)"}, {16, " (iPad 1 - iPad 2)"},
    {17, " (iPad 1 - iPad 2 720p)"}, {18, " (Apple TV 480p)"}, {19, " (Apple TV 1 gen. 720p)"},
    {20, " (PlayStation 3 480p)"}, {21, " (PlayStation 3 720p)"}, {22, " (PlayStation 3 1080p)"},
    {23, " (PlayStation portable)"}, {24, " (PlayStation portable - full res. AVC)"},
    {26, " (generical Android device)"}, {27, " (Windows Phone 7)"},
    {28, " (Xbox 360 480p)"}, {29, " (Xbox 360 720p)"}, {30, " (Xbox 360 1080p AVC)"},
    {31, " (WII)"}, {32, " (generical mobile - 3GP 320x240)"},
    {33, " (generical mobile - 3GP 480x320)"}, {34, " (generical mobile - 3GP 640x480)"},
    {35, " (generical mobile - 3GP 640x360)"}, {36, " (Blackberry)"},
    {38, " (iPhone 2G - iPhone 3G)"}, {39, " (iPhone 4)"}, {40, " (iPhone 720p)"},
    {41, " (XVid 480p)"}, {42, " (QuickTime 480p)"}, {43, " (QuickTime 720p)"},
    {44, " (QuickTime 1080p)"}, {45, " (Apple TV 2 gen. 720p)"}, {46, " (Apple TV 3 gen. 1080p)"},
    {47, " (iPad 3 gen. 1080p)"}, {48, " (PlayStation Vita - full res. AVC)"},
    {49, " (iPhone 5)"}, {50, " (iPhone 1080p)"},
};
// clang-format on

std::string Num(long long v) {
    // Digits in the "C" form std::to_string uses, with no grouping, so they can go straight into
    // converter options.
    return std::to_string(v);
}

// Truncation toward zero that never converts a non-finite or out-of-range value.
int ToInt(double v) {
    if (!std::isfinite(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483647.0) return -2147483647;
    return static_cast<int>(v);
}

// A zero or negative denominator gives 0 rather than a division, so a picture of height 0 yields
// aspect 0 and a Scaled side of 0.
double Ratio(double num, double den) {
    return den > 0 ? num / den : 0;
}

// side * other / base, multiplied first: with integer sides the product is exact, so a result
// that is mathematically whole never truncates one below (368 * 720 / 1280 is 207, not 206).
int Scaled(int side, int other, int base) {
    return ToInt(Ratio(static_cast<double>(side) * other, base));
}

// Next multiple of a at or above v: 370 with 16 gives 384, while 368 stays 368.
int RoundUp(int v, int a) {
    return (v + a - 1) / a * a;
}
// Multiple of a at or below v: 370 with 16 gives 368.
int RoundDown(int v, int a) {
    return v / a * a;
}

// Linear scan; nullptr when the id has no row, as for the ids that dedicated planners handle.
const PresetRow *FindRow(int id) {
    for (const PresetRow &row : kPresets)
        if (row.id == id) return &row;
    return nullptr;
}

// Must name exactly the ids the switch in PlanDeviceRun handles, since HasDevicePreset reports
// through it which ids can be planned.
bool IsSpecialDevice(int id) {
    return id == 5 || id == 6 || id == 23 || id == 31 || id == 37 || id == 41 ||
           (id >= 51 && id <= 54);
}

// A bit rate of 0 or less stands for "unknown" and takes the cap. Otherwise the step is added and
// the sum capped: 0 with cap 2000 gives 2000, 500 gives 550.
void FitKbps(int &kbps, int maxKbps) {
    if (kbps <= 0) kbps = maxKbps;
    kbps += kKbpsStep;
    if (kbps > maxKbps) kbps = maxKbps;
}

// x264 options: kbps becomes "-maxrate", the keyframe interval is ten times g and the minimum
// interval is g, so g = 30 gives "-g 300 -keyint_min 30".
std::string H264Text(Profile profile, int level, int kbps, int g) {
    std::string t;
    if (profile == Profile::Baseline) t = "-vprofile baseline ";
    if (profile == Profile::Main) t = "-vprofile main ";
    t += "-flags +loop -maxrate " + Num(kbps) +
         "k -bufsize 4M -bt 256k -refs 1 -coder 0 -subq 3 "
         "-partitions +parti4x4+parti8x8+partp8x8 -g " +
         Num(g * 10LL) + " -keyint_min " + Num(g) + " -level " + Num(level) +
         " -qmin 10 -qmax 51 -qcomp 0.6 -trellis 2 -sc_threshold 40 -i_qfactor 0.71 "
         "-pix_fmt yuv420p";
    return t;
}

// With g = 25 and async this yields "-g 250 -async 1 -pix_fmt yuv420p".
std::string GopText(bool async, int g) {
    return "-g " + Num(g * 10LL) + (async ? " -async 1" : "") + " -pix_fmt yuv420p";
}

// Xvid always gets two B-frames and "-async 1", whatever the audio-sync setting.
std::string XvidText(int g) {
    return "-g " + Num(g * 10LL) + " -bf 2 -async 1 -pix_fmt yuv420p";
}

// Called after FitToDevice, so the H.264 "-maxrate" is the fitted bit rate and the interval comes
// from the job's wholeFps.
std::string OptionText(const PresetRow &row, const JobValues &v) {
    switch (row.text) {
        case VideoText::H264:
            return H264Text(row.profile, row.level, v.videoKbps, v.wholeFps);
        case VideoText::Gop:
            return GopText(false, v.wholeFps);
        case VideoText::GopAsync:
            return GopText(true, v.wholeFps);
    }
    return {};
}

// Judged on the unfitted source values, because PlanTableRow calls it before FitToDevice changes
// them. Only the stored width must be even; the frame rate must not pass 30, the source must not
// be interlaced, and its codec must match the row's copy codec, where any of the three WMV ids
// counts for Wmv.
bool VideoCopyFits(const PresetRow &row, const JobValues &v) {
    if (row.copyCodec == CopyCodec::None) return false;
    if (v.storedWidth % 2 != 0 || v.storedWidth > row.copyW || v.storedHeight > row.copyH)
        return false;
    if (v.fps > 30 || v.videoKbps > row.copyKbps || v.interlaced) return false;
    if (row.copyCodec == CopyCodec::H264) return v.videoCodecId == AV_CODEC_ID_H264;
    return v.videoCodecId == AV_CODEC_ID_WMV1 || v.videoCodecId == AV_CODEC_ID_WMV2 ||
           v.videoCodecId == AV_CODEC_ID_WMV3;
}

// Both frequency bounds are inclusive. ExactlyTwo refuses mono and surround sources, and
// FewerThanSeven lets 1 to 6 channels through.
bool AudioCopyFits(const AudioCopyRule *rule, const JobValues &v, const JobOptions &o) {
    if (!rule) return false;
    if (rule->trackTest && o.audioTrackChosen) return false;
    if (v.audioFreq < rule->minHz || v.audioFreq > rule->maxHz) return false;
    if (rule->channels == ChannelTest::ExactlyTwo && v.audioChannels != 2) return false;
    if (rule->channels == ChannelTest::FewerThanSeven && v.audioChannels >= 7) return false;
    if (v.audioKbps > rule->maxKbps) return false;
    if (rule->codec == AudioCodecTest::Aac) return v.audioCodecId == AV_CODEC_ID_AAC;
    return v.audioCodecId == AV_CODEC_ID_WMAV2 || v.audioCodecId == AV_CODEC_ID_ATRAC3P;
}

// A6Rates with a 48000 Hz source gives 768 for 6 channels and 256 for stereo; any source at or
// below 16000 Hz gives 128.
int AudioKbps(const PresetRow &row, const JobValues &v) {
    const bool low = v.audioFreq <= kLowAudioHz;
    switch (row.rate) {
        case AudioRate::Fixed:
            return row.audioKbps;
        case AudioRate::Low128High256:
            return low ? 128 : 256;
        case AudioRate::Low128High192:
            return low ? 128 : 192;
        case AudioRate::A6Rates:
            return low ? 128 : (v.audioChannels > 2 ? 768 : 256);
    }
    return row.audioKbps;
}

// TwoToSix turns 1 channel into 2 and 8 into 6; AtMostTwo keeps 1 as 1 and turns 6 into 2.
int Channels(ChannelRule rule, int channels) {
    switch (rule) {
        case ChannelRule::Two:
            return 2;
        case ChannelRule::TwoToSix:
            return std::clamp(channels, 2, 6);
        case ChannelRule::AtMostTwo:
            return std::min(channels, 2);
    }
    return 2;
}

// Has no leading blank, since it becomes the whole extraAudio text; it is empty at 16000 Hz and
// above.
std::string LowAudioResample(const JobValues &v) {
    return v.audioFreq < kLowAudioHz ? "-ar 16000" : "";
}

// Starts with a blank, because callers append it to existing option text.
std::string Deinterlace(const JobValues &v) {
    return v.interlaced ? " -deinterlace" : "";
}

// Callers call this only after fitting, so the run gets the fitted size, aspect, frame rate and
// bit rate.
void FillRun(ConverterRun &r, const JobValues &v) {
    r.width = v.width;
    r.height = v.height;
    r.aspect = v.aspect;
    r.fps = v.fps;
    r.videoKbps = v.videoKbps;
}

// Order matters here: the copy checks read the source values before FitToDevice changes them. When
// the video is copied, v is not fitted, so the run carries the source's own size and bit rate.
void PlanTableRow(const PresetRow &row, JobValues &v, const JobOptions &o, bool reencode,
                  DevicePlan *plan) {
    ConverterRun &r = plan->run;
    double maxFps = row.maxFps;
    // Row 19 drops to 24 fps for larger pictures: a 1280x720 source gets 24, a 960x540 one gets
    // 30.
    if (row.id == 19) maxFps = (v.width > 960 || v.storedHeight > 540) ? 24 : 30;

    std::string extraVideo;
    r.videoCodec = row.videoCodec;
    plan->copiesVideo = !reencode && o.remux && VideoCopyFits(row, v);
    if (plan->copiesVideo) {
        r.videoCodec = kVideoCopy;
    } else {
        FitToDevice(v.height, row.align, v.width, v.aspect, v.fps, v.videoKbps, row.boxW, row.boxH,
                    maxFps, row.maxKbps);
        extraVideo = OptionText(row, v) + Deinterlace(v);
    }

    plan->copiesAudio = !reencode && o.remux && AudioCopyFits(row.audioCopy, v, o);
    // Set even when the audio is copied.
    r.audioKbps = AudioKbps(row, v);
    if (plan->copiesAudio) {
        r.audioCodec = kAudioCopy;
        // A copied stream keeps the source channel count, bypassing the row's channel rule.
        r.channels = v.audioChannels;
    } else {
        r.audioCodec = row.audioCodec;
        r.channels = Channels(row.channels, v.audioChannels);
        // The resample option is added only when encoding; a copied stream keeps its own rate.
        if (row.lowAudioResample) r.extraAudio = LowAudioResample(v);
    }
    // Added even when the video is copied, in which case extraVideo holds just " -async 1"; a
    // forced re-encode never gets it from this step.
    if (!reencode && o.audioSync && row.asyncWhenSync) extraVideo += " -async 1";

    FillRun(r, v);
    r.container = row.container;
    r.extraVideo = extraVideo;
    // Row 19 never sets this, even when it copies a stream.
    plan->mayRerun = (plan->copiesVideo || plan->copiesAudio) && row.id != 19;
}

// Wii: Motion JPEG with 16-bit PCM in AVI. AVI keeps no start time per stream, so a sound that
// starts after the pictures would be pulled to the file's start and run ahead of them; "-async 1"
// fills the gap with silence, whatever the audio-sync setting, as the Xvid presets do.
void PlanWii(JobValues &v, DevicePlan *plan) {
    // Fixed box 640x480 aligned to 16, at most 30 fps and 2500 kb/s.
    FitToDevice(v.height, 16, v.width, v.aspect, v.fps, v.videoKbps, 640, 480, 30, 2500);
    // After fitting: a source at 1000 kb/s becomes 1050 in FitKbps and is then raised here to
    // 2500.
    if (v.videoKbps < 1500) v.videoKbps = 2500;
    ConverterRun &r = plan->run;
    FillRun(r, v);
    r.extraVideo =
        "-g " + Num(v.wholeFps * 10LL) + " -pix_fmt yuv420p" + Deinterlace(v) + " -async 1";
    // Mono 16-bit PCM resampled to 32000 Hz; audioKbps is still filled in for the run.
    r.extraAudio = "-ar 32000";
    r.videoCodec = kVideoMjpeg;
    r.audioCodec = kAudioPcm;
    r.audioKbps = 160;
    r.channels = 1;
    r.container = kContainerAvi;
}

// Starts from the display aspect; FitToDevice overwrites it only when it has to round a side to
// 16.
void PlanXvid480(JobValues &v, DevicePlan *plan) {
    v.aspect = v.displayAspect;
    FitToDevice(v.height, 16, v.width, v.aspect, v.fps, v.videoKbps, 640, 480, 30, 6000);
    ConverterRun &r = plan->run;
    FillRun(r, v);
    r.extraVideo = XvidText(v.wholeFps) + Deinterlace(v);
    r.extraAudio = LowAudioResample(v);
    r.videoCodec = kVideoXvid;
    r.audioCodec = kAudioMp3;
    r.audioKbps = 128;
    // Mono stays mono; anything with more channels becomes stereo.
    r.channels = std::min(v.audioChannels, 2);
    r.container = kContainerAvi;
}

// No FitToDevice: the run has no video and its aspect is cleared. Ids 51 and 52 give MP3 in an MP3
// container, 53 and 54 AAC in MP4, with 128 kb/s for 51 and 53 and 256 for the others.
void PlanSoundOnly(int id, JobValues &v, DevicePlan *plan) {
    ConverterRun &r = plan->run;
    FillRun(r, v);
    r.aspect = 0;
    r.videoCodec = kVideoNone;
    r.channels = 2;
    r.extraAudio = LowAudioResample(v);
    const bool mp3 = id == 51 || id == 52;
    r.audioCodec = mp3 ? kAudioMp3 : kAudioAac;
    r.audioKbps = (id == 51 || id == 53) ? 128 : 256;
    r.container = mp3 ? kContainerMp3 : kContainerMp4;
}

// Xvid for DVD players: black bars bring the picture to 16:9 or 4:3, then it is scaled to the
// PAL or NTSC frame.
void PlanXvidDvd(int id, JobValues &v, DevicePlan *plan) {
    // The bit rate is only capped; the picture size comes from the fixed frame below.
    FitKbps(v.videoKbps, 8000);
    const double a = v.displayAspect;
    const int sw = v.storedWidth;
    const int sh = v.storedHeight;
    int padW, padH;
    // Example for a wide source: sw = 1280, pixel aspect 1 gives 1280 * 9/16 = 720 rows, and the
    // larger of that and sh is taken, so the bars go above and below.
    if (a >= 1.7) {
        v.aspect = 16.0 / 9.0;
        padW = sw;
        padH = std::max(ToInt(sw * 9 * 0.0625 * v.pixelAspect), sh);
    } else if (a > 4.0 / 3.0) {
        v.aspect = 16.0 / 9.0;
        padW = std::max(ToInt(sh * 16.0 / 9.0), sw);
        padH = sh + sh % 2;
    } else {
        // Narrower sources get side bars to 4:3: sh = 480 gives 640, or the source width if that
        // is larger.
        v.aspect = 4.0 / 3.0;
        padW = std::max(ToInt(sh * 4.0 / 3.0), sw);
        padH = sh;
    }
    // ffmpeg pads a 4:2:0 picture to even sides only, trimming an odd side by one, so a picture
    // with an odd side would no longer fit a frame of its own size. Such a picture gets a frame
    // with even sides. A picture with even sides keeps the frame it always had: a side that comes
    // out odd there is larger than the picture, and the trimmed side still holds it.
    if (sw % 2 != 0 || sh % 2 != 0) {
        // Example: a 719x480 source in the 4:3 branch pads to 719 wide, which becomes 720.
        padW += padW % 2;
        padH += padH % 2;
    }
    // The offsets centre the picture: padW 853 around a 720-wide source gives x = 66.
    const std::string pad = "-vf pad=" + Num(padW) + ":" + Num(padH) + ":" + Num((padW - sw) / 2) +
                            ":" + Num((padH - sh) / 2) + ",setdar=16/9";
    ConverterRun &r = plan->run;
    // Id 5 gets a 720x576 frame at 25 fps, id 6 a 720x480 frame at 30 fps.
    r.width = 720;
    r.height = id == 5 ? 576 : 480;
    r.fps = id == 5 ? 25 : 30;
    r.aspect = v.aspect;
    r.videoKbps = v.videoKbps;
    r.extraVideo = pad + " " + XvidText(v.wholeFps) + Deinterlace(v);
    r.extraAudio = LowAudioResample(v);
    r.videoCodec = kVideoXvid;
    r.audioCodec = kAudioMp3;
    r.audioKbps = 128;
    r.channels = std::min(v.audioChannels, 2);
    r.container = kContainerAvi;
}

// PSP: the picture must be 320x240 or 368x208 (or 368x160); anything else is scaled into one of
// those frames and padded with black bars. The scale is written before the pad, since the
// converter applies "-s" after the filter chain.
void PlanPsp(JobValues &v, const JobOptions &o, DevicePlan *plan) {
    // Box 368x240 aligned to 16, at most 30 fps and 1000 kb/s.
    FitToDevice(v.height, 16, v.width, v.aspect, v.fps, v.videoKbps, 368, 240, 30, 1000);
    const int w = v.width, h = v.height;
    const double a = v.displayAspect;
    // Any fitted picture that is neither 240 high nor 368 wide counts as fitting and is left as it
    // is, such as 320x176.
    const bool fits = (w == 320 && h == 240) || (w == 368 && h == 208) || (w == 368 && h == 160) ||
                      (h != 240 && w != 368);
    std::string extra;
    // Without a known display aspect nothing is scaled or padded. The run's aspect is cleared
    // because the pad sets the frame.
    if (!fits && a > 0) {
        v.aspect = 0;
        // Example: 368x240 at aspect 1.5 is wide; 1.5 * 208 = 312 columns, padded by 28 on each
        // side.
        bool wide = w == 368 && a > 4.0 / 3.0 && a < 16.0 / 9.0;
        // A picture 240 high and wider than 320 cannot be padded to 320x240; it goes into the
        // 368x208 frame like any other picture between 4:3 and 16:9.
        if (w != 368 && ToInt(a * 240) > 320) wide = true;
        if (wide) {
            int nw = std::min(ToInt(a * 208), 368);
            extra = "-vf scale=" + Num(nw) + ":208,pad=368:208:" + Num((368 - nw) / 2) + ":0";
            v.width = 368;
            v.height = 208;
        } else if (w == 368) {
            // Example: 368 wide at 16:9 is not counted as wide above; 368 / 1.7778 gives 207 rows
            // and a pad offset of 0.
            int nh = std::min(ToInt(368 / a), 208);
            extra = "-vf scale=368:" + Num(nh) + ",pad=368:208:0:" + Num((208 - nh) / 2);
            v.width = 368;
            v.height = 208;
        } else {
            // Example: aspect 1.2 gives 288 columns and 16 on each side; 4:3 gives exactly 320 and
            // no bars.
            int nw = ToInt(a * 240);
            extra = "-vf scale=" + Num(nw) + ":240,pad=320:240:" + Num((320 - nw) / 2) + ":0";
            v.width = 320;
            v.height = 240;
        }
        extra += " -pix_fmt yuv420p";
    }
    extra += Deinterlace(v);
    if (o.audioSync) extra += " -async 1";
    ConverterRun &r = plan->run;
    FillRun(r, v);
    r.extraVideo = extra;
    // The audio is always encoded here: stereo at 24000 Hz and 64 kb/s.
    r.extraAudio = "-ar 24000";
    r.videoCodec = kVideoMpeg4;
    r.audioCodec = kAudioAac;
    r.audioKbps = 64;
    r.channels = 2;
    r.container = kContainerPsp;
}

}  // namespace

// Returns an empty label, never nullptr, for an id without a label.
const char *GetDeviceModelText(int deviceId) {
    for (const ModelText &m : kModelTexts)
        if (m.id == deviceId) return m.text;
    return "";
}

// True exactly for the ids PlanDeviceRun can plan: a table row, or one of the dedicated planners'
// ids.
bool HasDevicePreset(int deviceId) {
    return FindRow(deviceId) || IsSpecialDevice(deviceId);
}

// Fits width, height, frame rate and bit rate in place. Example: 1440x1080 into 480x320 first
// gives 480x360, too high, so it is refitted by height from the original size to 426x320. With
// alignment 16 this becomes 432x320 and the aspect becomes 426/320.
void FitToDevice(int &height, int alignment, int &width, double &aspect, double &fps, int &kbps,
                 int boxWidth, int boxHeight, double maxFps, int maxKbps) {
    int &w = width;
    int &h = height;
    // Negative sizes count as 0, which Ratio then turns into 0 sides rather than a division by
    // zero.
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    const int w0 = w, h0 = h;
    if (w > boxWidth || h > boxHeight) {
        // Landscape pictures are fitted to the box width first, portrait and square ones to the
        // box height; each falls back to the other bound, always scaling from the original w0 and
        // h0.
        if (w > h) {
            h = Scaled(boxWidth, h, w);
            w = boxWidth;
            if (h > boxHeight) {
                w = Scaled(boxHeight, w0, h0);
                h = boxHeight;
            }
        } else {
            w = Scaled(boxHeight, w, h);
            h = boxHeight;
            if (w > boxWidth) {
                h = Scaled(boxWidth, h0, w0);
                w = boxWidth;
            }
        }
    }
    if (alignment > 1 && (w % alignment != 0 || h % alignment != 0)) {
        // The aspect of the unrounded size is kept so the picture's shape survives the rounding;
        // this is the only place that changes it.
        aspect = Ratio(w, h);
        w = RoundUp(w, alignment);
        h = RoundUp(h, alignment);
        // If rounding up pushed a side past the box, that side becomes the box edge and the other
        // is refitted from the original size and rounded down, so the result stays inside the box.
        if (h > boxHeight) {
            w = RoundDown(Scaled(boxHeight, w0, h0), alignment);
            h = boxHeight;
        }
        if (w > boxWidth) {
            h = RoundDown(Scaled(boxWidth, h0, w0), alignment);
            w = boxWidth;
        }
    }
    if (!std::isfinite(fps) || fps < 0) fps = 0;
    fps = std::min(fps, maxFps);
    // Rounds to two decimals: 29.97003 gives 29.97 and 23.976 gives 23.98; a negative or
    // non-finite rate becomes 0 first.
    fps = ToInt((fps + 0.005) * 100) * 0.01;
    FitKbps(kbps, maxKbps);
}

// Returns false, with a default plan, for a null plan or an unknown id; on success v holds the
// fitted values the run was built from.
bool PlanDeviceRun(int deviceId, JobValues &v, const JobOptions &o, bool reencode,
                   DevicePlan *plan) {
    if (!plan) return false;
    *plan = DevicePlan{};
    if (const PresetRow *row = FindRow(deviceId)) {
        PlanTableRow(*row, v, o, reencode, plan);
        return true;
    }
    // These cases must match IsSpecialDevice, or HasDevicePreset and this function would disagree.
    switch (deviceId) {
        case 5:
        case 6:
            PlanXvidDvd(deviceId, v, plan);
            return true;
        case 23:
            PlanPsp(v, o, plan);
            return true;
        case 31:
        case 37:
            PlanWii(v, plan);
            return true;
        case 41:
            PlanXvid480(v, plan);
            return true;
        case 51:
        case 52:
        case 53:
        case 54:
            PlanSoundOnly(deviceId, v, plan);
            return true;
        default:
            return false;
    }
}

#include "convert/convert_for_device.h"

#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "convert/converter_output.h"
#include "convert/device_presets.h"
#include "convert/mo_conv_proc.h"
#include "media/media_reader.h"
#include "platform/string_helpers.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

namespace {

constexpr double kDefaultFps = 24;
constexpr int kMeasurePictureSide = 16;
constexpr int kProbeBufferSize = 32768;
constexpr int kProbeReads = 8001;
constexpr int kProbeStopWaitMs = 4000;
constexpr int kUnknownBitrateKbps = 100;  // at or below this the reader's figure is no figure
constexpr int kDefaultVideoKbps = 4000;
constexpr int kMkvLowKbps = 2000;
constexpr int kMkvWidth = 640;
constexpr int kMkvWideWidth = 1280;
constexpr int kMkvKbps = 6000;
constexpr int kMkvWideKbps = 16000;
// Far beyond any picture, well inside an int: a width past it is a broken header.
constexpr float kLargestDisplayWidth = 1e9f;
constexpr int kMaxAspectTerm = 65535;  // sample aspects are ratios of small numbers

std::atomic<DeviceIdAccessor> g_deviceId{nullptr};
std::atomic<SourceMeasurer> g_measurer{nullptr};

int FirstStreamOfType(const MediaStreamTable &table, int type) {
    for (int i = 0; i < table.count && i < kMediaStreamTableSize; ++i)
        if (table.entries[i].codecType == type) return i;
    return -1;
}

void FillInfo(const ProbedSource &p, SourceMediaInfo *info) {
    if (!info) return;
    info->width = p.width;
    info->height = p.height;
    info->aspect = static_cast<float>(p.aspect);
    info->pixelAspect = static_cast<float>(p.pixelAspect);
    info->fps = static_cast<float>(p.fps);
    info->audioFrequency = static_cast<float>(p.audioFrequency);
    info->audioChannels = p.audioChannels;
    info->videoKbps = p.videoKbps;
    info->audioKbps = p.audioKbps;
    info->interlaced = p.interlaced ? 1 : 0;
}

bool IsQuarterTurn(int rotation) {
    return rotation % 180 != 0;
}

// The reader gives sample aspects as floats, and the inverse of the float nearest 4:3 lies a hair
// below 3/4: a display width computed from it would come out a pixel short. So the ratio is
// recovered first.
double InverseAspect(double aspect) {
    if (!(aspect > 0) || !std::isfinite(aspect)) return aspect;
    const AVRational ratio = av_d2q(aspect, kMaxAspectTerm);
    if (ratio.num <= 0 || ratio.den <= 0) return 1 / aspect;
    return static_cast<double>(ratio.den) / ratio.num;
}

// The converter turns a rotated picture upright before it scales or pads it, so every rule of the
// job must see the picture as shown: a quarter turn swaps its sides and the shape of its pixels.
void TurnUpright(ProbedSource *p) {
    if (!IsQuarterTurn(p->rotation)) return;
    std::swap(p->width, p->height);
    p->aspect = InverseAspect(p->aspect);
    p->pixelAspect = InverseAspect(p->pixelAspect);
}

bool Measure(const char *path, ProbedSource *out) {
    SourceMeasurer measurer = g_measurer.load();
    bool opened = measurer ? measurer(path, out) : MeasureSource(path, out);
    if (!(out->fps > 0) || !std::isfinite(out->fps)) out->fps = kDefaultFps;
    TurnUpright(out);
    return opened;
}

int BitrateRules(const std::string &source, int storedWidth, int kbps) {
    // Matroska files rarely state a bit rate, and the converter's overall figure is far too low
    // for HD pictures; these guesses keep the picture from falling apart.
    if (ToLower(GetFileExtension(source)) == "mkv" && storedWidth > kMkvWidth && kbps < kMkvLowKbps)
        return storedWidth < kMkvWideWidth ? kMkvKbps : kMkvWideKbps;
    if (kbps <= kUnknownBitrateKbps) return kDefaultVideoKbps;
    return kbps;
}

}  // namespace

bool MeasureSource(const char *path, ProbedSource *out) {
    *out = ProbedSource();
    MediaReader reader;
    // The job needs the figures and one decoded picture (for the interlacing), not a playback
    // buffer: keep the rings at their smallest and the stored pictures tiny.
    reader.bufferSeconds = 0;
    reader.outputWidth.store(kMeasurePictureSide);
    reader.outputHeight.store(kMeasurePictureSide);
    const bool opened = path && reader.Open(path);
    out->opened = opened;
    out->width = reader.sourceWidth;
    out->height = reader.sourceHeight;
    out->aspect = reader.streamPixelAspect;
    out->pixelAspect = reader.codecPixelAspect;
    out->rotation = reader.GetDisplayRotation();
    out->fps = reader.frameRate;
    out->audioFrequency = reader.sampleRate;
    out->audioChannels = reader.channels;
    out->interlaced = reader.interlaced.load();
    out->videoKbps = reader.videoBitRate / 1000;
    out->audioKbps = reader.audioBitRate / 1000;
    out->table = reader.GetStreamTable();
    return opened;
}

void SetDeviceIdAccessor(DeviceIdAccessor accessor) {
    g_deviceId.store(accessor);
}

int GetSelectedDeviceId() {
    DeviceIdAccessor accessor = g_deviceId.load();
    return accessor ? accessor() : -1;
}

void SetSourceMeasurer(SourceMeasurer measurer) {
    g_measurer.store(measurer);
}

bool ProbeMediaInfo(const char *path, SourceMediaInfo *info, MediaStreamTable *table) {
    ProbedSource p;
    const bool opened = Measure(path, &p);
    if (!opened) return false;
    FillInfo(p, info);
    if (table) *table = p.table;
    return true;
}

int ProbeBitrateWithConverter(const std::string &source) {
    const std::string converter = GetConverterPath();
    if (converter.empty()) return -1;
    MoConvProc &proc = GetConverterProcess();
    if (proc.Start({"-i", source}, ZChildProcess::kInputMergedOutput, converter) <= 0) return -1;
    std::string text;
    std::vector<char> buf(kProbeBufferSize);
    // The converter prints its figures and ends at once; read while it runs, then to the end.
    for (int reads = 0; reads < kProbeReads && !IsStopRequested(); ++reads) {
        int room = kProbeBufferSize - static_cast<int>(text.size());
        if (room <= 1) break;
        const bool ended = proc.WaitExit(1) != 0;
        int n;
        while ((n = proc.ReadOutput(buf.data(), room)) > 0) {
            text.append(buf.data(), static_cast<size_t>(n));
            room = kProbeBufferSize - static_cast<int>(text.size());
            if (room <= 1) break;
        }
        if (ended) break;
    }
    if (proc.WaitExit(kProbeStopWaitMs) == 0) proc.Stop();
    return ParseProbeBitrate(text);
}

int DisplayWidth(int storedWidth, float aspect, float pixelAspect) {
    if (aspect == 1 && pixelAspect > 1) aspect = pixelAspect;
    const float width = static_cast<float>(storedWidth) * aspect;
    if (!std::isfinite(width) || width < 0 || width >= kLargestDisplayWidth) return 0;
    return static_cast<int>(width);
}

int ConvertForDevice(SourceMediaInfo *info, const char *source, const char *output, bool audioSync,
                     bool remux, MediaStreamTable *table, TrackChoice *choice) {
    BeginConversionJob();
    SetEngineTrackChoice(choice);
    const int deviceId = GetSelectedDeviceId();
    const std::string src = source ? source : "";

    ProbedSource p;
    const bool opened = Measure(source, &p);
    FillInfo(p, info);
    SetEngineStreamTable(p.table);
    if (table) *table = p.table;

    int audioIndex = -1;
    if (choice && choice->audioStream >= 0 && choice->audioStream < p.table.count)
        audioIndex = choice->audioStream;
    else
        audioIndex = FirstStreamOfType(p.table, AVMEDIA_TYPE_AUDIO);
    const int videoIndex = FirstStreamOfType(p.table, AVMEDIA_TYPE_VIDEO);

    if (!opened && (p.width <= 0 || p.height <= 0)) return kConvertFailed;
    if (deviceId == 23 && p.audioChannels == 0) return kConvertPspWithoutAudio;

    int videoKbps = p.videoKbps;
    if (videoKbps <= kUnknownBitrateKbps) {
        int probed = ProbeBitrateWithConverter(src);
        if (probed >= 0) videoKbps = probed;
    }
    // The guess follows the amount of picture, which turning it does not change.
    const int storedWidth = IsQuarterTurn(p.rotation) ? p.height : p.width;
    videoKbps = BitrateRules(src, storedWidth, videoKbps);
    if (info) info->videoKbps = videoKbps;

    JobValues v;
    v.storedWidth = p.width;
    v.storedHeight = p.height;
    v.width =
        DisplayWidth(p.width, static_cast<float>(p.aspect), static_cast<float>(p.pixelAspect));
    v.height = p.height;
    // A sound file has no picture, hence no shape.
    v.displayAspect = v.height > 0 ? static_cast<double>(v.width) / v.height : 0;
    v.aspect = 0;
    v.fps = p.fps;
    v.wholeFps = static_cast<int>(std::ceil(p.fps));
    v.videoKbps = videoKbps;
    v.audioFreq = p.audioFrequency;
    v.audioChannels = p.audioChannels;
    v.audioKbps = p.audioKbps;
    v.interlaced = p.interlaced;
    v.pixelAspect = p.pixelAspect;
    v.videoCodecId = videoIndex >= 0 ? p.table.entries[videoIndex].codecId : 0;
    v.audioCodecId = audioIndex >= 0 ? p.table.entries[audioIndex].codecId : 0;

    JobOptions options;
    options.remux = remux;
    options.audioSync = audioSync;
    options.audioTrackChosen = choice && choice->audioStream >= 0;

    DevicePlan plan;
    if (!PlanDeviceRun(deviceId, v, options, false, &plan)) return kConvertFailed;
    plan.run.source = src;
    plan.run.output = output ? output : "";
    int result = RunConverterJob(plan.run);
    // A copy run that failed gets one encoding run. Not after a protected source or a full
    // disk: encoding cannot help there.
    if (result != kConvertFailed || !remux || !plan.mayRerun || IsConversionCancelled())
        return result;
    ReportConversionProgress(0.0f);
    DevicePlan again;
    PlanDeviceRun(deviceId, v, options, true, &again);
    again.run.source = plan.run.source;
    again.run.output = plan.run.output;
    return RunConverterJob(again.run);
}

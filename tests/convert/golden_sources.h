#pragma once
// The canonical sources of the golden command-line table. To review a changed preset, print
// GoldenArgs for every id and variant and compare it with the table line by line.

#include <cmath>
#include <string>
#include <vector>

#include "convert/convert_for_device.h"
#include "convert/device_presets.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

// Variant 0: 1280x720 H.264 at 25 fps, 5000 kbit/s, AAC stereo 48 kHz 128 kbit/s; plain options.
// Variant 1: 720x480 MPEG-2 at 29.97 fps, interlaced, 3000 kbit/s, AC-3 5.1 at 44.1 kHz 384 kbit/s.
// Variant 2: variant 0 at 44.1 kHz with remux and audio sync on.
// Variant 3: variant 0 stored 720x576 with 9:10 pixels, shown 648 wide as the job works it out.
inline std::vector<std::string> GoldenArgs(int deviceId, int variant) {
    JobValues v;
    JobOptions o;
    const bool small = variant == 1;
    const bool narrowPixels = variant == 3;
    v.storedWidth = v.width = small || narrowPixels ? 720 : 1280;
    v.storedHeight = v.height = small ? 480 : narrowPixels ? 576 : 720;
    if (narrowPixels) v.width = DisplayWidth(v.storedWidth, 9.0f / 10, 9.0f / 10);
    v.displayAspect = static_cast<double>(v.width) / v.height;
    v.fps = small ? 29.97 : 25;
    v.wholeFps = static_cast<int>(std::ceil(v.fps));
    v.videoKbps = small ? 3000 : 5000;
    v.videoCodecId = small ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_H264;
    v.interlaced = small;
    v.audioFreq = variant == 1 || variant == 2 ? 44100 : 48000;
    v.audioChannels = small ? 6 : 2;
    v.audioKbps = small ? 384 : 128;
    v.audioCodecId = small ? AV_CODEC_ID_AC3 : AV_CODEC_ID_AAC;
    v.pixelAspect = narrowPixels ? 9.0f / 10 : 1;
    o.remux = o.audioSync = variant == 2;
    DevicePlan plan;
    if (!PlanDeviceRun(deviceId, v, o, false, &plan)) return {};
    plan.run.source = "/in/src.mkv";
    plan.run.output = "/out/dst";
    plan.run.threads = 2;
    return BuildConverterArgs(plan.run);
}

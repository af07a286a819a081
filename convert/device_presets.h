#pragma once
// Device presets: the model texts, the preset table, fitting a picture into a device's box and
// turning a measured source into the values of one converter run. Pure functions; any thread.

#include <string>

#include "convert/converter_args.h"

// The figures of one job, measured from the source and then changed by the preset. Codec ids are
// FFmpeg's AVCodecID values as the media reader reports them.
struct JobValues {
    int width = 0;  // display width
    int height = 0;
    double displayAspect = 0;
    double aspect = 0;  // for the converter; 0 = give none
    double fps = 0;
    int videoKbps = 0;
    double audioFreq = 0;
    int audioChannels = 0;
    int audioKbps = 0;
    bool interlaced = false;
    int wholeFps = 0;  // ceiling of the source's frames per second
    int videoCodecId = 0;
    int audioCodecId = 0;
    int storedWidth = 0;
    int storedHeight = 0;
    double pixelAspect = 0;  // the decoder's sample aspect
};

struct JobOptions {
    bool remux = false;
    bool audioSync = false;
    // An audio stream was chosen in the row's track choice (audio stream 0 or more).
    bool audioTrackChosen = false;
};

// One planned converter run. `run` carries the numbers and option texts; the caller adds paths,
// track choice and thread count.
struct DevicePlan {
    ConverterRun run;
    bool copiesVideo = false;
    bool copiesAudio = false;
    // A failed copy run of this preset may be followed by one encoding run.
    bool mayRerun = false;
};

// The model text shown after the device id in the error report, "" when the id has none.
const char *GetDeviceModelText(int deviceId);

bool HasDevicePreset(int deviceId);

// Fits the picture into the box, aligns its sides, limits the frame rate and the bit rate.
// `aspect` is set when alignment changes the picture's shape.
void FitToDevice(int &height, int alignment, int &width, double &aspect, double &fps, int &kbps,
                 int boxWidth, int boxHeight, double maxFps, int maxKbps);

// Plans the run for a device. `reencode` plans the encoding run that follows a failed copy run:
// no stream is copied and the audio-sync addition is left out. `values` takes the preset's
// changes (fitting), as a second plan on the same values expects. False when the id has no preset.
bool PlanDeviceRun(int deviceId, JobValues &values, const JobOptions &options, bool reencode,
                   DevicePlan *plan);

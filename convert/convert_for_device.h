#pragma once
// One conversion job: measure the source, fit the chosen device's preset to it and run the
// converter (again with encoding when a copy run fails). Queue worker thread; reports through the
// engine's hooks.

#include <cstdint>
#include <string>

#include "convert/conversion_engine.h"

// What the measuring of a source gives the job. MeasureSource fills in the picture as stored;
// the job then turns it upright (see `rotation`).
struct ProbedSource {
    bool opened = false;
    int32_t width = 0;  // picture size
    int32_t height = 0;
    double aspect = 1;       // the stream's sample aspect
    double pixelAspect = 1;  // the decoder's sample aspect
    int32_t rotation = 0;    // degrees clockwise that show the stored picture upright
    double fps = 0;
    double audioFrequency = 0;
    int32_t audioChannels = 0;
    bool interlaced = false;
    int32_t videoKbps = 0;
    int32_t audioKbps = 0;
    MediaStreamTable table;
};

// Measures a file in-process with the media reader; false when it does not open (the figures it
// found are filled in any case).
bool MeasureSource(const char *path, ProbedSource *out);

// The device chosen in the settings. The settings module installs the accessor; without one no
// device is chosen (-1) and a job fails with 0.
using DeviceIdAccessor = int (*)();
void SetDeviceIdAccessor(DeviceIdAccessor accessor);
int GetSelectedDeviceId();

// Test seam: how a job measures its source (nullptr = MeasureSource).
using SourceMeasurer = bool (*)(const char *path, ProbedSource *out);
void SetSourceMeasurer(SourceMeasurer measurer);

// The width a source is shown at: its stored width times the stream's sample aspect (the
// decoder's, when the stream says square and the decoder wider), truncated; 0 when that is no
// usable width. The aspect is a single-precision figure, as the reader gives it, and is
// multiplied in single precision: 720 x 9/10 is 648, where the same float in double precision
// gives 647.99998 and loses a pixel. Any thread.
int DisplayWidth(int storedWidth, float aspect, float pixelAspect);

// The job. `info`, `table` and `choice` may be null. Returns a run result code, -3 for a PSP
// job on a source without sound, 0 for an unreadable source or a device without a preset.
int ConvertForDevice(SourceMediaInfo *info, const char *source, const char *output, bool audioSync,
                     bool remux, MediaStreamTable *table, TrackChoice *choice);

// Fills both records as a job's measuring does; false when the file does not open.
bool ProbeMediaInfo(const char *path, SourceMediaInfo *info, MediaStreamTable *table);

// The overall bit rate in kbit/s that the converter reports for a source, or -1.
int ProbeBitrateWithConverter(const std::string &source);

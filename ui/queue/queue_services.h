#pragma once
// Everything the queue reaches outside the program's own windows: the conversion engine, the
// questions and notices it shows, the hand-over helper, the power state, the file system and its
// pace. The defaults are the real ones; tests install fakes (a scripted engine, answered
// questions, a recording spawner, short polls) so that every path of the queue runs quickly and
// without a converter.
//
// Threads: install before the queue runs (start-up, or a test with no worker alive). The
// functions themselves are called on the threads the queue uses them from: the engine's job,
// thumbnail and queries on the worker, stop, pause and resume on the UI thread; questions on the
// UI thread; notices on the worker (the real ones go to the UI thread and give up when the worker
// is stopped).

#include <cstdint>
#include <string>

#include "convert/conversion_engine.h"
#include "ui/queue/output_naming.h"

struct QueueServices {
    // --- the engine ---
    // Clears the engine's stop and cancel flags, which the last job may have left set, before
    // anything of a new job runs (BeginConversionJob).
    void (*beginJob)() = nullptr;
    // One job (ConvertForDevice).
    int (*convert)(SourceMediaInfo *info, const char *source, const char *output, bool audioSync,
                   bool remux, MediaStreamTable *table, TrackChoice *choice) = nullptr;
    // The PlayStation Portable's thumbnail (MakeThumbnail).
    int (*makeThumbnail)(const std::string &source, const std::string &picture) = nullptr;
    void (*stop)() = nullptr;    // StopConversion
    bool (*pause)() = nullptr;   // PauseConversion
    void (*resume)() = nullptr;  // ResumeConversion
    bool (*isPaused)() = nullptr;
    bool (*isRunning)() = nullptr;    // a converter runs now
    bool (*isCancelled)() = nullptr;  // the job was stopped or cancelled
    std::string (*lastError)() = nullptr;

    // --- questions (UI thread) and notices (worker thread) ---
    bool (*confirmCancel)() = nullptr;  // "Cancel Operation"; true for OK
    bool (*confirmDelete)() = nullptr;  // "Delete Operation"; true for OK
    bool (*confirmQuit)() = nullptr;    // "Quit"; true for OK
    void (*notice)(const std::string &text, const std::string &caption) = nullptr;

    // --- the system ---
    bool (*sendToITunes)(const std::string &output) = nullptr;
    bool (*allowSystemSleep)(bool allow) = nullptr;
    OutputFiles files;
    // A number for the PlayStation Portable's file name.
    int (*pspNumber)() = nullptr;

    // --- pace, in milliseconds ---
    int pollMs = 250;           // the worker looks for work this often
    int reportDelayMs = 250;    // a failed job rests this long before its report is built
    int closeWaitMs = 5000;     // the most a row close waits for the render thread
    int startWaitTries = 24;    // Start waits for a per-file window to close this many times...
    int startWaitStepMs = 250;  // ...this long each

    // Tests: called by the worker, with no lock held, each time it finds the queue waiting for
    // Start, before it looks at what the window shows.
    void (*waitingForStart)() = nullptr;
};

// The real engine, boxes, helper, power state and file system.
QueueServices DefaultQueueServices();

// Replaces the services. Only while no worker runs (start-up, tests).
void SetQueueServices(const QueueServices &services);
// The services in use. Any thread.
const QueueServices &GetQueueServices();

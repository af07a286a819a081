#pragma once
// ALDevice: the sound output device and the OpenAL context of the process.
//
// The program opens one device with its context in the start-up sequence (InitALDevice) and
// closes it at exit (ExitALDevice). Without a sound device nothing fails loudly: the pointers
// stay null, every OpenAL call afterwards reports an error, and sound stays silent while the
// rest of the program works. The context is current on every thread.
//
// ALDevice objects are built and destroyed on the start-up thread; the device pointer is one
// for the whole class and may be read from any thread.

#include <AL/alc.h>

#include <string>

class ALDevice {
public:
    struct DeviceOnly {};

    // Opens the default device when none is open, then a context of its own, made current.
    ALDevice();
    // Opens the default device when none is open; no context.
    explicit ALDevice(DeviceOnly);
    // Closes the device (and the context first) when this object opened it.
    ~ALDevice();
    ALDevice(const ALDevice &) = delete;
    ALDevice &operator=(const ALDevice &) = delete;

    // A new context on the open device, replacing this object's earlier one. False without a
    // device or when the context cannot be made.
    bool CreateContext();
    // Makes this object's context current (when there is a device and a context).
    void MakeCurrent();
    // No context current afterwards.
    void ClearCurrent();
    void Suspend();
    void Process();

    static ALCdevice *GetDevice();
    ALCcontext *GetContext() const { return context_; }
    bool OwnsDevice() const { return ownsDevice_; }
    // Why there is no sound, or "" when the device and context are up.
    const std::string &GetFailureReason() const { return failureReason_; }

private:
    void OpenDevice();
    void DestroyContext();

    bool ownsDevice_ = false;
    ALCcontext *context_ = nullptr;
    std::string failureReason_;
};

// The start-up sequence's sound step: builds the process-wide ALDevice. True when sound can
// be played; false (quietly) without a usable device. Start-up thread only.
bool InitALDevice();
// Destroys the process-wide ALDevice, closing the device. Start-up thread only, after every
// OpenAL user has stopped.
void ExitALDevice();
// The process-wide ALDevice, or null outside InitALDevice .. ExitALDevice.
ALDevice *GetALDevice();

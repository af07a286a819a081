/*
 * Keeps one OpenAL device for every ALDevice object in an atomic pointer, plus one process-wide
 * object that InitALDevice builds and ExitALDevice destroys. The object whose OpenDevice call
 * actually opened the device is the only one that closes it, destroying its own context first.
 * Objects built while the device is open share it without owning it.
 */
#include "media/al_device.h"

#include <AL/al.h>

#include <atomic>
#include <memory>

namespace {

// One device for the whole class: a second object finds it open and does not open another.
std::atomic<ALCdevice *> g_device{nullptr};
std::unique_ptr<ALDevice> g_processDevice;

}  // namespace

ALCdevice *ALDevice::GetDevice() {
    return g_device.load();
}

void ALDevice::OpenDevice() {
    if (g_device.load()) return;
    ALCdevice *device = alcOpenDevice(nullptr);
    if (!device) {
        failureReason_ = "no sound output device could be opened";
        return;
    }
    g_device.store(device);
    // Ownership is set only here, so an object that found the device already open never closes it.
    ownsDevice_ = true;
}

ALDevice::ALDevice() {
    OpenDevice();
    if (!CreateContext()) {
        // A failed OpenDevice has already given the more precise reason; keep it.
        if (failureReason_.empty()) failureReason_ = "the sound device refused a context";
        return;
    }
    MakeCurrent();
}

ALDevice::ALDevice(DeviceOnly) {
    OpenDevice();
}

ALDevice::~ALDevice() {
    if (!ownsDevice_) return;
    ALCdevice *device = g_device.load();
    if (!device) return;
    DestroyContext();
    alcCloseDevice(device);
    g_device.store(nullptr);
}

void ALDevice::DestroyContext() {
    if (!context_) return;
    // Unset it first when it is current, so no destroyed context is left current.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    context_ = nullptr;
}

bool ALDevice::CreateContext() {
    ALCdevice *device = g_device.load();
    if (!device) return false;
    DestroyContext();
    // Clears a pending device error so the check below judges only alcCreateContext.
    alcGetError(device);
    context_ = alcCreateContext(device, nullptr);
    // ALC errors are the device's: alGetError would only report that no context is current yet.
    return alcGetError(device) == ALC_NO_ERROR && context_ != nullptr;
}

void ALDevice::MakeCurrent() {
    if (g_device.load() && context_) alcMakeContextCurrent(context_);
}

void ALDevice::ClearCurrent() {
    alcMakeContextCurrent(nullptr);
}

void ALDevice::Suspend() {
    if (context_) alcSuspendContext(context_);
}

void ALDevice::Process() {
    if (context_) alcProcessContext(context_);
}

bool InitALDevice() {
    if (!g_processDevice) g_processDevice = std::make_unique<ALDevice>();
    // A second call reuses the first object and reports whatever that object got.
    return g_processDevice->GetContext() != nullptr && alcGetCurrentContext() != nullptr;
}

void ExitALDevice() {
    g_processDevice.reset();
}

ALDevice *GetALDevice() {
    return g_processDevice.get();
}

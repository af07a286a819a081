#include "platform/app_launch.h"

#include <gio/gio.h>

#include <atomic>
#include <mutex>

#include "platform/app_folders.h"
#include "platform/child_process.h"
#include "platform/string_helpers.h"

namespace {

constexpr char kHandOverHelper[] = "brellix";

std::atomic<UriOpener> uriOpener{nullptr};

std::mutex &StoreMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string &StoreAddress() {
    static std::string address;
    return address;
}

bool OpenWithGio(const std::string &uri) {
    GError *error = nullptr;
    bool opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return opened;
}

// A setting can hold anything; only a web page may be handed to the default program.
bool IsWebAddress(const std::string &address) {
    std::string lower = ToLower(address.substr(0, 8));
    return lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0;
}

}  // namespace

bool SendToITunes(const std::string &outputPath) {
    if (outputPath.empty()) return false;
    // The object goes at once: the helper runs on by itself and the reaper collects it.
    ZChildProcess helper;
    return helper.Start({outputPath}, ZChildProcess::kNoPipes, DataFolder() + kHandOverHelper) > 0;
}

void SetUriOpener(UriOpener opener) {
    uriOpener = opener;
}

void SetStorePageAddress(const std::string &address) {
    std::lock_guard<std::mutex> guard(StoreMutex());
    StoreAddress() = address;
}

bool OpenStorePage() {
    std::string address;
    {
        std::lock_guard<std::mutex> guard(StoreMutex());
        address = StoreAddress();
    }
    if (!IsWebAddress(address)) return false;
    UriOpener opener = uriOpener.load();
    return opener ? opener(address) : OpenWithGio(address);
}

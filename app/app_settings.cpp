/*
 * Keeps the shell's addresses in file-local strings that the getters return by reference and the
 * setters overwrite; the store address also lives in the launch module, copied there at start-up
 * and on each change.
 */
#include "app/app_settings.h"

#include "platform/app_launch.h"

namespace {

std::string g_productServer = "https://www.zelmora.com";
std::string g_reportMailAddress = "report@zelmora.com";
std::string g_storeAddress = "https://www.zelmora.com/store.php";

}  // namespace

const std::string &GetProductServer() {
    return g_productServer;
}

void SetProductServer(const std::string &server) {
    g_productServer = server;
}

// Built on each call, so a later SetProductServer changes it too.
std::string GetUserGuideAddress() {
    return g_productServer + "/user_guide.php";
}

const std::string &GetReportMailAddress() {
    return g_reportMailAddress;
}

void SetReportMailAddress(const std::string &address) {
    g_reportMailAddress = address;
}

const std::string &GetStoreAddress() {
    return g_storeAddress;
}

void SetStoreAddress(const std::string &address) {
    g_storeAddress = address;
    SetStorePageAddress(address);
}

void InstallAppSettings() {
    SetStorePageAddress(g_storeAddress);
}

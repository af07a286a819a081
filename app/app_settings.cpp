#include "app/app_settings.h"

namespace {

std::string g_productServer = "https://www.zelmora.com";
std::string g_reportMailAddress = "report@zelmora.com";

}  // namespace

const std::string &GetProductServer() {
    return g_productServer;
}

void SetProductServer(const std::string &server) {
    g_productServer = server;
}

std::string GetUserGuideAddress() {
    return g_productServer + "/user_guide.php";
}

const std::string &GetReportMailAddress() {
    return g_reportMailAddress;
}

void SetReportMailAddress(const std::string &address) {
    g_reportMailAddress = address;
}

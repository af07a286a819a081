// The addresses of the installation and where they reach.

#include "app/app_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app_launch.h"

namespace {

std::vector<std::string> g_opened;
bool RecordUri(const std::string &uri) {
    g_opened.push_back(uri);
    return true;
}

TEST(AppSettingsTest, TheStorePageOpensFromTheSettingOnceInstalled) {
    // RecordUri replaces the system opener here, so each opened address lands in g_opened and no
    // browser opens.
    SetUriOpener(RecordUri);
    const std::string builtIn = GetStoreAddress();
    InstallAppSettings();
    EXPECT_TRUE(OpenStorePage());
    SetStoreAddress("https://store.example/rate?app=morvane");
    EXPECT_TRUE(OpenStorePage());
    EXPECT_EQ(g_opened,
              (std::vector<std::string>{builtIn, "https://store.example/rate?app=morvane"}));
    // The address built into the program must be an https one.
    EXPECT_EQ(builtIn.rfind("https://", 0), 0u);

    // This puts back the built-in address and the default opener for the tests that follow.
    SetStoreAddress(builtIn);
    SetUriOpener(nullptr);
}

}  // namespace

#pragma once
// Addresses the shell uses, kept in one place. They are settings of the installation: the
// defaults below are the product's own, and a test or a later settings file may replace them.
// UI thread.

#include <string>

// The product's web server, without a trailing slash.
const std::string &GetProductServer();
void SetProductServer(const std::string &server);
// The user guide: the server + "/user_guide.php".
std::string GetUserGuideAddress();

// Where error reports are mailed.
const std::string &GetReportMailAddress();
void SetReportMailAddress(const std::string &address);

// The product's store page, offered when the user agrees to rate the product. Setting it also
// hands it to OpenStorePage (platform/app_launch.h), which keeps the copy it opens.
const std::string &GetStoreAddress();
void SetStoreAddress(const std::string &address);

// Hands the settings that other modules keep copies of to those modules. Once at start-up.
void InstallAppSettings();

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

#pragma once
// The modal "Morvane - Info" dialog: banner, the about text with the version filled in (links
// open with the user's programs), "On-line help" and "Ok". UI thread.

#include <string>

// The Info hook of the main window's Info button.
void ShowInfoDialog();
// Shows the dialog and returns when it has closed.
void RunInfoDialog();
// Drops the built about text (at exit).
void FreeInfoText();

// The about text: every "###" of the markup template replaced by the version, escaped for
// markup. Any thread.
std::string BuildInfoText(const std::string &markupTemplate, const std::string &version);
// The about text of this run, built on first use and then kept.
const std::string &GetInfoText();

// Tests: the template loader (default: the built-in resource); null restores it.
using InfoTemplateLoader = std::string (*)();
void SetInfoTemplateLoaderForTest(InfoTemplateLoader loader);

// Dialog response ids.
constexpr int kInfoHelpButton = 1004;
constexpr int kInfoOkButton = 2;

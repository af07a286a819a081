#pragma once
// The queue on the real main window (main_window_screen.h), built for a device of the "Player"
// category with its outputs going to a folder of the test's own. The engine and everything else
// outside is the scripted fake.

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/main_window/main_window_screen.h"
#include "ui/user_files/usage_counters.h"

namespace test {

class QueueScreen : public MainWindowScreen {
protected:
    static constexpr int kDevice = 10;  // an iPod: "_ipod.m4v"
    static constexpr int kDeviceTab = 3;
    // The standard PSP: "M4V" and five digits inside a folder with its thumbnail.
    static constexpr int kPspDevice = 23;
    static constexpr int kPspTab = 4;

    void SetUp() override {
        MainWindowScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AppSettings &settings = GetAppSettings();
        settings.selected = kDevice;
        settings.last_page = kDeviceTab;
        settings.dest = kDestChosenFolder;
        settings.SetDestPath(out_.Path() + "/");
        GetUsageCounters().ConversionCount = 0;
    }

    // Builds the window; advanced mode shows Start.
    void BuildWindow(bool advanced = false) {
        GetAppSettings().advanced = advanced ? 1 : 0;
        Build();
        const MainWindowParts parts = GetMainWindowParts();
        panel_ = parts.queuePanel;
        start_ = parts.startButton;
        pause_ = parts.pauseButton;
        tabs_ = parts.categoryTabs;
        combo_ = parts.destinationCombo;
        ASSERT_TRUE(Until([&] {
            GLWindowManager::Guard hold;
            return start_->WasSetUp() && pause_->WasSetUp();
        }));
    }

    // A small file that stands for a clip (the fake engine never reads it).
    std::string Source(const std::string &name) {
        const std::string path = in_.File(name);
        WriteFile(path, "source");
        return path;
    }
    std::string Output(const std::string &name) const { return out_.File(name); }

    static std::string StateOf(MoConvElement *row) { return row->GetModel().StateText(); }
    bool RowShows(size_t index, const std::string &state) {
        return Until([&] {
            const std::vector<MoConvElement *> rows = GetQueueRows();
            return rows.size() > index && StateOf(rows[index]) == state;
        });
    }
    // The row's close button, clicked through the window manager as the pointer would.
    void CloseRow(MoConvElement *row) {
        ASSERT_TRUE(Until([&] {
            GLWindowManager::Guard hold;
            return row->GetCloseButton() && row->GetCloseButton()->WasSetUp();
        }));
        Click(row->GetCloseButton());
    }
    bool WindowAlive(GLWindow *window) {
        GLWindowManager::Guard hold;
        return GLWindowManager::IsAlive(window);
    }
    // Runs what is waiting for the UI thread now, nothing more.
    static void PumpPending() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    // The controls the queue takes while it works are free again.
    bool ControlsFree() {
        return Until([&] { return combo_->IsEnabled() && tabs_->GetTab(0)->IsEnabled(); });
    }

    TempFolder in_, out_;
    ZScrollPanel *panel_ = nullptr;
    ZGfxButton *start_ = nullptr;
    ZGfxButton *pause_ = nullptr;
    ZTabPanel *tabs_ = nullptr;
    ZComboBox *combo_ = nullptr;
};

}  // namespace test

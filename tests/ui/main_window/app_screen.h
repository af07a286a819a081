#pragma once
// The screen of the application window tests: the widget skin, the application skin and the
// device list of the project loaded on the harness's window, the program's settings at their
// first-start values, and a stand-in queue controller that counts how often the queue was
// emptied and checks that it never was under the window-manager lock, nor while drops were
// taken. Every test ends with no window, no skin and no hook left.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/widgets/widget_test_support.h"
#include "ui/main_window/app_skin.h"
#include "ui/main_window/device_icons.h"
#include "ui/main_window/device_strip.h"
#include "ui/main_window/main_controls.h"
#include "ui/main_window/popups.h"
#include "ui/main_window/queue_controller_hooks.h"
#include "ui/user_files/settings.h"

namespace test {

// What the queue controller would answer; the hooks read it.
struct FakeQueue {
    static FakeQueue &Get() {
        static FakeQueue queue;
        return queue;
    }
    void Reset() {
        clears = 0;
        clearsUnderLock = 0;
        clearsTakingDrops = 0;
        startPressed = false;
        shuttingDown = false;
        readsBeforeRunEnds = 0;
    }
    static void Clear() {
        ++Get().clears;
        if (GLWindowManager::HoldsLock()) ++Get().clearsUnderLock;
        if (AreMainControlsEnabled()) ++Get().clearsTakingDrops;
    }
    static bool StartPressed() {
        const bool pressed = Get().startPressed;
        CountRead();
        return pressed;
    }
    static bool ShuttingDown() {
        const bool down = Get().shuttingDown;
        CountRead();
        return down;
    }
    // The run after Start ends right after the chosen read, as the worker would end it: whoever
    // read holds an answer that may no longer be true.
    static void CountRead() {
        FakeQueue &queue = Get();
        if (queue.readsBeforeRunEnds.load() <= 0 || --queue.readsBeforeRunEnds != 0) return;
        queue.startPressed = false;
        SetMainControlsBusy(false);
    }

    std::atomic<int> clears{0};
    std::atomic<int> clearsUnderLock{0};
    std::atomic<int> clearsTakingDrops{0};  // a file dropped just before would be lost
    std::atomic<bool> startPressed{false};
    std::atomic<bool> shuttingDown{false};
    std::atomic<int> readsBeforeRunEnds{0};
};

inline std::string DataFile(const std::string &name) {
    return std::string(MORVANE_TEST_DATA_DIR) + "/" + name;
}

// Runs what was handed to the UI thread (the test thread plays both threads).
inline void PumpUi() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

class AppScreen : public SkinnedScreen {
protected:
    void SetUp() override {
        SkinnedScreen::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        ASSERT_TRUE(LoadApplicationSkin(DataFile(kAppSkinFileName), &why)) << why;
        GetAppSettings().Reset();
        LoadSettings(GetAppSettings(), "");  // a first start: no file
        FakeQueue::Get().Reset();
        InstallQueueControllerHooks(
            {&FakeQueue::Clear, &FakeQueue::StartPressed, &FakeQueue::ShuttingDown});
    }
    void TearDown() override {
        GLWindowManager::DestroyAll();
        PumpUi();
        ForgetMainControls();
        ResetDeviceStripForTests();
        ResetPopupsForTests();
        InstallQueueControllerHooks({});
        ResetDeviceIconsForTests();
        ResetAppSkinForTests();
        GetAppSettings().Reset();
        SkinnedScreen::TearDown();
    }
};

}  // namespace test

// What the update dialog does without its window: its texts, and the whole download from the
// button to the installer handed to the main window (or the error box, once per run), against
// the local update server.

#include "update/update_dialog_core.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/message_box.h"
#include "platform/desktop/message_loop.h"
#include "platform/files.h"
#include "tests/update/update_test_support.h"
#include "update/installer_signature.h"
#include "update/update_workers.h"

namespace {

TEST(UpdateDialogTexts, FitTheirRoomOrStayEmpty) {
    const std::string prefix = kUpdateLabelPrefix;
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    auto repeat = [](const std::string &text, size_t times) {
        std::string all;
        for (size_t i = 0; i < times; ++i) all += text;
        return all;
    };
    struct Case {
        const char *name;
        std::string version, notes;
        std::string label, shownNotes;
    } cases[] = {
        {"plain", "2.2", "New:\r\n- faster", prefix + "2.2", "New:\n- faster"},
        {"longest label", repeat("9", 127 - prefix.size()), "",
         prefix + repeat("9", 127 - prefix.size()), ""},
        {"label too long", repeat("9", 128 - prefix.size()), "", "", ""},
        {"notes of 4095 units", "", repeat("n", 4095), "", repeat("n", 4095)},
        {"notes of 4096 units", "", repeat("n", 4096), "", ""},
        {"4096 units in 2048 characters", "", repeat(emoji, 2048), "", ""},
        {"4094 units in 2047 characters", "", repeat(emoji, 2047), "", repeat(emoji, 2047)},
        {"single-byte text", "2.2 b\xE8ta", "caf\xE9", prefix + "2.2 b\xC3\xA8ta", "caf\xC3\xA9"},
    };
    for (const Case &c : cases) {
        const UpdateDialogTexts texts =
            BuildUpdateDialogTexts(c.version.c_str(), c.notes.c_str(), "https://x/s.msi", "/u/");
        EXPECT_EQ(texts.label, c.label) << c.name;
        EXPECT_EQ(texts.notes, c.shownNotes) << c.name;
        EXPECT_EQ(texts.target, "/u/update.msi") << c.name;
    }
    EXPECT_TRUE(BuildUpdateDialogTexts("2.2", "notes", "", "/u/").url.empty());
    EXPECT_TRUE(BuildUpdateDialogTexts("2.2", "notes", nullptr, "/u/").url.empty());
}

// The window side, recorded.
class RecordingView : public UpdateDialogView {
public:
    void SetTexts(const std::string &label, const std::string &notes) override {
        events.push_back("texts " + label + "|" + notes);
    }
    void ShowDownloading() override { events.push_back("downloading"); }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void End(int result) override { events.push_back("end " + std::to_string(result)); }

    std::vector<std::string> events;
    std::vector<int> progress;
};

std::vector<std::string> g_boxes;
int AnswerBox(const std::string &, const std::string &caption, UINT) {
    g_boxes.push_back(caption);
    return IDOK;
}
std::vector<std::string> g_readyPaths;
LRESULT RecordReady(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_UPDATE_READY) g_readyPaths.push_back(reinterpret_cast<const char *>(wParam));
    return 0;
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(install_.Create(&error)) << error;
        g_boxes.clear();
        g_readyPaths.clear();
        ResetDownloadErrorShownForTest();
        SetMessageBoxAnswerHook(AnswerBox);
        SetWindowProc(RecordReady);
    }
    void TearDown() override {
        SetMessageBoxAnswerHook(nullptr);
        SetWindowProc(nullptr);
    }
    // Runs the main loop until the dialog has ended and the worker is gone.
    static bool PumpUntilEnded(UpdateDialogCore &dialog) {
        return test::WaitFor([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return dialog.GetState() == UpdateDialogCore::State::kEnded &&
                   CountUpdateWorkers() == 0;
        });
    }

    test::UpdateInstallation install_;
};

TEST_F(UpdateDownloadTest, OnlyAVerifiedInstallerReachesTheMainWindow) {
    struct Case {
        const char *name;
        std::string path;
        bool withClientCertificate;
        bool ready;
        bool shortStall = false;  // curl gives up after 1 s instead of 60
    } cases[] = {
        {"an HTTP error", "missing.msi", true, false},
        {"signed by the maker", "setup.msi", true, true},
        {"a stalled transfer", "stall/1000000", true, false, true},
        {"unsigned", "unsigned.msi", true, false},
        {"tampered", "tampered.msi", true, false},
        {"another CA's signer", "foreign.msi", true, false},
        {"no client certificate", "setup.msi", false, false},
    };
    const UpdateSettings settings = GetUpdateSettings();
    const std::string certificate = DataFolder() + settings.clientCertificate;
    for (const Case &c : cases) {
        UpdateSettings stall = settings;
        stall.lowSpeedSeconds = 1;
        SetUpdateSettings(c.shortStall ? stall : settings);
        if (!c.withClientCertificate) {
            ASSERT_TRUE(RemoveFile(certificate));
        }
        g_readyPaths.clear();
        RecordingView view;
        UpdateDialogCore dialog(
            view, BuildUpdateDialogTexts("2.2", nullptr, install_.server.Url(c.path).c_str(),
                                         UserFolder()));
        UpdateDlgProc(&dialog, WM_INITDIALOG, 0, 0);
        UpdateDlgProc(&dialog, WM_COMMAND, kUpdateDownloadId, 0);
        ASSERT_TRUE(PumpUntilEnded(dialog)) << c.name;

        const std::string target = install_.Target();
        EXPECT_EQ(view.events.front(), "texts " + std::string(kUpdateLabelPrefix) + "2.2|");
        EXPECT_EQ(view.events.back(), "end 1") << c.name;
        for (size_t i = 0; i + 1 < view.progress.size(); ++i) {
            EXPECT_LT(view.progress[i], 100) << c.name << ": 100 before the final report";
        }
        if (c.ready) {
            EXPECT_EQ(g_readyPaths, std::vector<std::string>{target}) << c.name;
            ASSERT_FALSE(view.progress.empty());
            EXPECT_EQ(view.progress.back(), 100);
            EXPECT_TRUE(VerifyInstallerSignature(target));
            ASSERT_TRUE(RemoveFile(target));
        } else {
            EXPECT_TRUE(g_readyPaths.empty()) << c.name;
            EXPECT_FALSE(PathExists(target)) << c.name << ": the failed download stayed";
        }
    }
    // Six failures, one box: the first.
    EXPECT_EQ(g_boxes, std::vector<std::string>{kDownloadErrorCaption});
}

TEST_F(UpdateDownloadTest, CancelDeletesThePartialInstallerAndReportsNothing) {
    RecordingView view;
    UpdateDialogCore dialog(
        view, BuildUpdateDialogTexts("2.2", nullptr, install_.server.Url("stall/1000000").c_str(),
                                     UserFolder()));
    UpdateDlgProc(&dialog, WM_COMMAND, kUpdateDownloadId, 0);
    const std::string target = install_.Target();
    // curl opens the file with the first bytes of the body.
    ASSERT_TRUE(test::WaitFor([&] { return PathExists(target); }));
    UpdateDlgProc(&dialog, WM_COMMAND, kUpdateCancelId, 0);
    ASSERT_TRUE(PumpUntilEnded(dialog));
    EXPECT_FALSE(PathExists(target));
    EXPECT_EQ(view.events, (std::vector<std::string>{"downloading", "end 2"}));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(g_readyPaths.empty());
    // A late report after the end changes nothing.
    UpdateDlgProc(&dialog, WM_UPDATE_PROGRESS, static_cast<WPARAM>(-1), 0);
    EXPECT_TRUE(g_boxes.empty());
}

}  // namespace

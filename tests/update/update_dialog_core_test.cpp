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

// Three limits are checked here: a label of at most 127 UTF-16 units, notes of at most 4095 units
// with CRLF turned into LF, and single-byte input turned into UTF-8. For the emoji case, prefix +
// "22" + k emoji + ellipsis must fit in 127 units, so 2k ≤ 124 − prefix.size(). An odd leftover
// unit stays unused rather than splitting a surrogate pair.
TEST(UpdateDialogTexts, FitTheirRoomOrStayEmpty) {
    const std::string prefix = kUpdateLabelPrefix;
    const std::string noVersion = kUpdateLabelWithoutVersion;
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    // One UTF-16 unit. A label of 128 units is cut to 126 units plus this character, giving 127
    // again.
    const std::string ellipsis = "\xE2\x80\xA6";
    auto repeat = [](const std::string &text, size_t times) {
        std::string all;
        for (size_t i = 0; i < times; ++i) all += text;
        return all;
    };
    // version and notes are the inputs. label and shownNotes are the expected outputs, where an
    // empty shownNotes means the notes box stays empty.
    struct Case {
        const char *name;
        std::string version, notes;
        std::string label, shownNotes;
    } cases[] = {
        {"plain", "2.2", "New:\r\n- faster", prefix + "2.2", "New:\n- faster"},
        {"longest label", repeat("9", 127 - prefix.size()), "",
         prefix + repeat("9", 127 - prefix.size()), ""},
        // A version cut short is still the server's; the template's "2.3.0" would be wrong.
        {"label too long", repeat("9", 128 - prefix.size()), "",
         prefix + repeat("9", 126 - prefix.size()) + ellipsis, ""},
        {"label too long, cut before a character that would not fit whole",
         "22" + repeat(emoji, 64), "",
         prefix + "22" + repeat(emoji, (124 - prefix.size()) / 2) + ellipsis, ""},
        {"notes of 4095 units", "", repeat("n", 4095), noVersion, repeat("n", 4095)},
        {"notes of 4096 units", "", repeat("n", 4096), noVersion, ""},
        {"4096 units in 2048 characters", "", repeat(emoji, 2048), noVersion, ""},
        {"4094 units in 2047 characters", "", repeat(emoji, 2047), noVersion, repeat(emoji, 2047)},
        {"single-byte text", "2.2 b\xE8ta", "caf\xE9", prefix + "2.2 b\xC3\xA8ta", "caf\xC3\xA9"},
    };
    for (const Case &c : cases) {
        const UpdateDialogTexts texts =
            BuildUpdateDialogTexts(c.version.c_str(), c.notes.c_str(), "https://x/s.msi", "/u/");
        EXPECT_EQ(texts.label, c.label) << c.name;
        EXPECT_EQ(texts.notes, c.shownNotes) << c.name;
        // The target is always the user folder plus "update.msi", whatever file name the URL ends
        // with.
        EXPECT_EQ(texts.target, "/u/update.msi") << c.name;
    }
    // An empty or null URL leaves url empty, which the window side treats as no dialog at all.
    EXPECT_TRUE(BuildUpdateDialogTexts("2.2", "notes", "", "/u/").url.empty());
    EXPECT_TRUE(BuildUpdateDialogTexts("2.2", "notes", nullptr, "/u/").url.empty());
}

// The window side, recorded.
class RecordingView : public UpdateDialogView {
public:
    // Each call is recorded in call order. Progress goes to its own list, so events holds only the
    // phase changes.
    void SetTexts(const std::string &label, const std::string &notes) override {
        events.push_back("texts " + label + "|" + notes);
    }
    void ShowDownloading() override { events.push_back("downloading"); }
    void SetProgress(int percent) override { progress.push_back(percent); }
    // The tests expect 1 after any finished download, good or failed, and 2 after a cancel.
    void End(int result) override { events.push_back("end " + std::to_string(result)); }

    std::vector<std::string> events;
    std::vector<int> progress;
};

// Captions of every message box shown. The hook answers IDOK at once, so no test waits on a modal
// box.
std::vector<std::string> g_boxes;
int AnswerBox(const std::string &, const std::string &caption, UINT) {
    g_boxes.push_back(caption);
    return IDOK;
}
std::vector<std::string> g_readyPaths;
// Stands in for the main window. WM_UPDATE_READY carries the installer path as a C string in
// wParam, and each one is turned into a std::string as it arrives.
LRESULT RecordReady(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_UPDATE_READY) g_readyPaths.push_back(reinterpret_cast<const char *>(wParam));
    return 0;
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    // The recorders and the once-per-run error flag are globals, so they are reset for every test.
    // Otherwise an earlier test's box would hide this test's first failure.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(install_.Create(&error)) << error;
        g_boxes.clear();
        g_readyPaths.clear();
        ResetDownloadErrorShownForTest();
        SetMessageBoxAnswerHook(AnswerBox);
        SetWindowProc(RecordReady);
    }
    // Unhooks the recorders so later tests do not report into these globals.
    void TearDown() override {
        SetMessageBoxAnswerHook(nullptr);
        SetWindowProc(nullptr);
    }
    // Runs the main loop until the dialog has ended and the worker is gone.
    static bool PumpUntilEnded(UpdateDialogCore &dialog) {
        // Drains every pending main-context event without blocking, then checks. It needs both
        // conditions, so the next case cannot start while a worker from this one is still counted.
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
        const char *refusal;      // what the line on standard error says; null: no line
        // With lowSpeedSeconds at 1, the stalled server path fails within seconds.
        bool shortStall = false;  // curl gives up after 1 s instead of 60
    } cases[] = {
        {"an HTTP error", "missing.msi", true, false, nullptr},
        {"signed by the maker", "setup.msi", true, true, nullptr},
        {"a stalled transfer", "stall/1000000", true, false, nullptr, true},
        {"unsigned", "unsigned.msi", true, false, "does not verify"},
        {"tampered", "tampered.msi", true, false, "does not verify"},
        {"another CA's signer", "foreign.msi", true, false, "does not verify"},
        {"signed by the CA's certificate without a usage", "no-usage.msi", true, false,
         "no extended key usage"},
        {"signed with the installation's client certificate", "client.msi", true, false,
         "own client certificate"},
        {"no client certificate", "setup.msi", false, false, "client certificate cannot be used"},
    };
    // Each case starts again from these settings. The stall copy differs only in lowSpeedSeconds.
    const UpdateSettings settings = GetUpdateSettings();
    const std::string certificate = DataFolder() + settings.clientCertificate;
    for (const Case &c : cases) {
        UpdateSettings stall = settings;
        stall.lowSpeedSeconds = 1;
        SetUpdateSettings(c.shortStall ? stall : settings);
        // The certificate is deleted and never restored, so this case has to stay last in the
        // table.
        if (!c.withClientCertificate) {
            ASSERT_TRUE(RemoveFile(certificate));
        }
        // Ready paths are cleared per case. g_boxes is not, so it can prove that only the first
        // failure of the run shows a box.
        g_readyPaths.clear();
        RecordingView view;
        UpdateDialogCore dialog(
            view, BuildUpdateDialogTexts("2.2", nullptr, install_.server.Url(c.path).c_str(),
                                         UserFolder()));
        // WM_INITDIALOG hands the texts to the view. With null notes, the first event ends in
        // "2.2|" and nothing follows the bar.
        UpdateDlgProc(&dialog, WM_INITDIALOG, 0, 0);
        testing::internal::CaptureStderr();
        UpdateDlgProc(&dialog, WM_COMMAND, kUpdateDownloadId, 0);
        // The stopping condition is taken before any ASSERT, because an early return would leave
        // standard error still captured.
        const bool ended = PumpUntilEnded(dialog);
        const std::vector<std::string> lines =
            test::UpdateLines(testing::internal::GetCapturedStderr());
        ASSERT_TRUE(ended) << c.name;
        // A refusal writes exactly one line. HTTP errors, stalls and a good download write none.
        ASSERT_EQ(lines.size(), c.refusal ? 1u : 0u) << c.name;
        if (c.refusal) {
            EXPECT_NE(lines[0].find(c.refusal), std::string::npos) << lines[0];
        }

        const std::string target = install_.Target();
        EXPECT_EQ(view.events.front(), "texts " + std::string(kUpdateLabelPrefix) + "2.2|");
        // Every outcome, success or failure, ends the dialog with 1.
        EXPECT_EQ(view.events.back(), "end 1") << c.name;
        // All reports but the last must stay below 100. Only a finished, verified download reports
        // 100.
        for (size_t i = 0; i + 1 < view.progress.size(); ++i) {
            EXPECT_LT(view.progress[i], 100) << c.name << ": 100 before the final report";
        }
        // A good download sends exactly one ready message with the target path, and the file still
        // verifies. It is then deleted so the next case starts with no target.
        if (c.ready) {
            EXPECT_EQ(g_readyPaths, std::vector<std::string>{target}) << c.name;
            ASSERT_FALSE(view.progress.empty());
            EXPECT_EQ(view.progress.back(), 100);
            EXPECT_TRUE(VerifyInstallerSignature(target));
            ASSERT_TRUE(RemoveFile(target));
        } else {
            // A failed download sends no message, and its file is gone.
            EXPECT_TRUE(g_readyPaths.empty()) << c.name;
            EXPECT_FALSE(PathExists(target)) << c.name << ": the failed download stayed";
        }
    }
    // Eight failures, one box: the first.
    EXPECT_EQ(g_boxes, std::vector<std::string>{kDownloadErrorCaption});
}

// An address the download refuses ends the dialog with the error box at once, rather than
// leaving it "Downloading..." with nothing running.
TEST_F(UpdateDownloadTest, ARefusedAddressEndsTheDialogWithTheErrorBoxAtOnce) {
    // No WM_INITDIALOG is sent here, so the view records no texts event.
    RecordingView view;
    UpdateDialogCore dialog(
        view, BuildUpdateDialogTexts("2.2", nullptr, "http://127.0.0.1/s.msi", UserFolder()));
    UpdateDlgProc(&dialog, WM_COMMAND, kUpdateDownloadId, 0);
    // These are checked without pumping the loop: the refusal happens inside the WM_COMMAND call
    // and starts no worker.
    EXPECT_EQ(dialog.GetState(), UpdateDialogCore::State::kEnded);
    EXPECT_EQ(dialog.DownloadWorker(), nullptr);
    EXPECT_EQ(view.events, (std::vector<std::string>{"downloading", "end 1"}));
    EXPECT_EQ(g_boxes, std::vector<std::string>{kDownloadErrorCaption});
    EXPECT_TRUE(g_readyPaths.empty());
}

// The stall path keeps the transfer open, so the cancel always lands mid-download.
TEST_F(UpdateDownloadTest, CancelDeletesThePartialInstallerAndReportsNothing) {
    RecordingView view;
    UpdateDialogCore dialog(
        view, BuildUpdateDialogTexts("2.2", nullptr, install_.server.Url("stall/1000000").c_str(),
                                     UserFolder()));
    UpdateDlgProc(&dialog, WM_COMMAND, kUpdateDownloadId, 0);
    const std::string target = install_.Target();
    // curl opens the file with the first bytes of the body.
    ASSERT_TRUE(test::WaitFor([&] { return PathExists(target); }));
    // The cancel comes only after the file exists, so it is a real partial file that has to be
    // deleted.
    UpdateDlgProc(&dialog, WM_COMMAND, kUpdateCancelId, 0);
    ASSERT_TRUE(PumpUntilEnded(dialog));
    EXPECT_FALSE(PathExists(target));
    // A cancel ends with 2 and shows no error box.
    EXPECT_EQ(view.events, (std::vector<std::string>{"downloading", "end 2"}));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(g_readyPaths.empty());
    // A late report after the end changes nothing.
    UpdateDlgProc(&dialog, WM_UPDATE_PROGRESS, static_cast<WPARAM>(-1), 0);
    // No box appears even for this report arriving after the end.
    EXPECT_TRUE(g_boxes.empty());
}

}  // namespace

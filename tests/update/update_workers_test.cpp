// The update workers: the check against a local update server, the announcement to the main
// window, and stopping a download that hangs.

#include "update/update_workers.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/app_version.h"
#include "platform/desktop/message_loop.h"
#include "platform/files.h"
#include "tests/platform/process_test_helpers.h"
#include "tests/update/update_test_support.h"

namespace {

// The arguments of one announcement. The optionals keep a null text apart from an empty one, and
// the defaulted == lets EXPECT_EQ compare whole vectors of them.
struct Announcement {
    std::optional<std::string> ver, notes;
    std::string url;
    bool operator==(const Announcement &) const = default;
};

// Shared by the check's worker thread, which appends from the callback, and the test thread, which
// reads after the check. The mutex guards calls.
struct CheckRecord {
    std::mutex mutex;
    std::vector<Announcement> calls;
};

// Turns a null C string into nullopt, so a field the reply lacked is recorded differently from an
// empty field.
std::optional<std::string> Maybe(const char *text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// Has the callback signature StartUpdateCheck takes and runs on the worker thread. `user` is the
// CheckRecord passed at the start, and a null url is stored as the text "(null)".
void RecordUpdate(const char *ver, const char *notes, const char *url, void *user) {
    auto *record = static_cast<CheckRecord *>(user);
    std::lock_guard<std::mutex> guard(record->mutex);
    record->calls.push_back({Maybe(ver), Maybe(notes), url ? url : "(null)"});
}

// Runs one check to its end and returns what it announced.
std::vector<Announcement> RunCheck() {
    // The record lives in this frame, so the wait below must see every worker gone before the
    // record is read and the frame ends.
    CheckRecord record;
    EXPECT_NE(StartUpdateCheck(RecordUpdate, &record), nullptr);
    // A worker count of zero means the check has ended and no callback can still touch the record.
    EXPECT_TRUE(test::WaitFor([] { return CountUpdateWorkers() == 0; }));
    std::lock_guard<std::mutex> guard(record.mutex);
    return record.calls;
}

// Each test gets a fresh installation: its own temporary folders, certificates, signed installers
// and a running local server. The installation's destructor stops the server and resets the update
// settings and the curl path.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // On failure the test stops here, and the tool's output or the reason is printed.
        ASSERT_TRUE(install_.Create(&error)) << error;
    }
    test::UpdateInstallation install_;
};

// An address we would not download from is no update at all: nothing is shown to the user, and
// one line on standard error says why.
TEST_F(UpdateCheckTest, PostsTheVersionAndAnnouncesOnlyADownloadableAddress) {
    // An https address on the local server. The first three cases show how much of the reply may
    // be missing and still announce it.
    const std::string url = install_.server.Url("setup.msi");
    struct Case {
        std::string reply;
        std::vector<Announcement> expected;
        const char *refusal = nullptr;
    } cases[] = {
        {"<url>" + url + "</url><ver>2.2</ver><descr>Faster &amp; <b>better</b></descr>",
         {{"2.2", "Faster &amp; <b>better</b>", url}}},
        {"<url>" + url + "</url>\r\n<ver>2.2</ver>", {{"2.2", std::nullopt, url}}},
        {"<url>" + url + "</url>", {{std::nullopt, std::nullopt, url}}},
        {"<ver>2.2</ver><descr>no address</descr>", {}},
        {"<url></url><ver>2.2</ver>", {}},
        {"<url>http://127.0.0.1/setup.msi</url><ver>2.2</ver>", {}, "not an https address"},
        {"<url>https://127.0.0.1/set up.msi</url><ver>2.2</ver>", {}, "a blank or a control"},
        {"<url>https://127.0.0.1/\x1b[2Jsetup.msi</url>", {}, "a blank or a control"},
        {"<url>-https://127.0.0.1/setup.msi</url><ver>2.2</ver>", {}, "not an https address"},
        {"<url>" + url + "?" + std::string(1024, 'a') + "</url>", {}, "longer than 1023 bytes"},
    };
    // Each case replaces the reply file the local server returns for the check, then captures
    // standard error around exactly one check.
    for (const Case &c : cases) {
        ASSERT_TRUE(install_.SetCheckReply(c.reply));
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunCheck(), c.expected) << c.reply;
        const std::vector<std::string> lines =
            test::UpdateLines(testing::internal::GetCapturedStderr());
        if (!c.refusal) {
            EXPECT_TRUE(lines.empty()) << c.reply;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.reply;
        EXPECT_NE(lines[0].find("installer address"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.refusal), std::string::npos) << lines[0];
        // The reply's escape byte must not be copied into the refusal line.
        EXPECT_EQ(lines[0].find('\x1b'), std::string::npos) << "the line stays one plain line";
    }
    // The version up to its first blank, as one form field.
    const std::string version = UpdateCheckVersion();
    // UpdateCheckVersion is VersionText up to its first blank, for example "2.1" of "2.1 beta".
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(version.find(' '), std::string::npos);
    EXPECT_EQ(VersionText().rfind(version + " ", 0), 0u) << VersionText();
    // The check is posted as multipart form data, so the field appears as its name header, a blank
    // line, then the value followed by CRLF.
    EXPECT_NE(install_.PostedCheck().find("name=\"ver\"\r\n\r\n" + version + "\r\n"),
              std::string::npos)
        << install_.PostedCheck();
}

// Each failure means no update; one of TLS (a server of another CA, our own certificate missing)
// also leaves one line on standard error.
TEST_F(UpdateCheckTest, NoServerNoClientCertificateOrAForeignServerMeansNoUpdate) {
    ASSERT_TRUE(install_.SetCheckReply(install_.Offer("setup.msi", "2.2")));
    // A copy of the defaults the installation set. caFile and clientCertificate are names relative
    // to DataFolder.
    const UpdateSettings settings = GetUpdateSettings();
    auto checkLines = [] {
        testing::internal::CaptureStderr();
        const size_t announced = RunCheck().size();
        const std::vector<std::string> lines =
            test::UpdateLines(testing::internal::GetCapturedStderr());
        return std::make_pair(announced, lines);
    };
    // The baseline with everything in place: one announcement and no line on standard error.
    auto [announced, lines] = checkLines();
    EXPECT_EQ(announced, 1u);
    EXPECT_TRUE(lines.empty());

    const std::string ca = DataFolder() + settings.caFile;
    // With only the foreign CA trusted, the local server's certificate from our CA no longer
    // verifies. The line names the server's origin.
    ASSERT_TRUE(test::WriteFile(ca, test::ReadFile(install_.pki.foreignCaCert)));
    std::tie(announced, lines) = checkLines();
    EXPECT_EQ(announced, 0u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(settings.server), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("not issued by our CA"), std::string::npos) << lines[0];
    // Put back so the next step fails only on the missing client certificate.
    ASSERT_TRUE(test::WriteFile(ca, test::ReadFile(install_.pki.caCert)));

    ASSERT_TRUE(RemoveFile(DataFolder() + settings.clientCertificate));
    std::tie(announced, lines) = checkLines();
    EXPECT_EQ(announced, 0u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("client certificate"), std::string::npos) << lines[0];

    // A stopped server refuses the connection, which fails before any TLS is attempted.
    install_.server.Stop();
    std::tie(announced, lines) = checkLines();
    EXPECT_EQ(announced, 0u);
    EXPECT_TRUE(lines.empty()) << "no server is no TLS failure";
}

// The window procedure is a plain function with no user pointer, so it records into this global.
// It is filled only while the test thread iterates the GLib loop.
std::vector<UINT> g_messages;
LRESULT RecordMessage(HWND, UINT message, WPARAM, LPARAM) {
    g_messages.push_back(message);
    return 0;
}

// OnUpdateAvailable copies the texts into the slots and posts WM_UPDATE_AVAILABLE. One iteration
// of the default GLib context delivers the message to the procedure set here.
TEST(UpdateAnnouncementTest, CopiesTheTextsAndPostsToTheMainWindow) {
    char *version = nullptr;
    char *notes = nullptr;
    char *url = nullptr;
    PendingUpdateSlots slots{&version, &notes, &url};
    g_messages.clear();
    SetWindowProc(RecordMessage);
    std::string worker = "2.2";
    OnUpdateAvailable(worker.c_str(), nullptr, "https://x/setup.msi", &slots);
    worker = "overwritten";  // the copies are the UI thread's own
    EXPECT_TRUE(test::WaitFor([] {
        g_main_context_iteration(nullptr, FALSE);
        return !g_messages.empty();
    }));
    // Unset before the checks, so no later message reaches g_messages.
    SetWindowProc(nullptr);
    EXPECT_EQ(g_messages, std::vector<UINT>{WM_UPDATE_AVAILABLE});
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "2.2");
    // A null notes stays null in its slot instead of becoming an empty copy.
    EXPECT_EQ(notes, nullptr);
    EXPECT_STREQ(url, "https://x/setup.msi");
    // The copies belong to the test once posted and are released with std::free.
    std::free(version);
    std::free(url);
}

struct ProgressRecord {
    std::mutex mutex;
    std::vector<float> values;
};
// Called on the download worker thread, hence the lock.
void RecordProgress(const char *, float percent, void *user) {
    auto *record = static_cast<ProgressRecord *>(user);
    std::lock_guard<std::mutex> guard(record->mutex);
    record->values.push_back(percent);
}

TEST(UpdateDownloadWorkerTest, StopEndsAHangingDownloadSoonAndLeavesNothing) {
    test::TempFolder temp;
    const std::string pidFile = temp.File("pid");
    const std::string target = temp.File("update.msi");
    // The target exists with content beforehand, so the final check shows that stopping removes
    // the file and not just a file never made.
    ASSERT_TRUE(test::WriteFile(target, "partial"));
    SetCurlPath(test::FakeToolPath());
    // The fake tool stands in for curl. It writes its pid, then sleeps far longer than the test
    // runs.
    test::ScopedEnv script("FAKE_TOOL_SCRIPT", "pid " + pidFile + "\nsleep 600000");
    ProgressRecord record;
    ZThread *worker =
        StartDownload("https://example.com/setup.msi", target, RecordProgress, &record);
    ASSERT_NE(worker, nullptr);
    // Waits for the newline, so atoi never reads a pid that is only partly written.
    ASSERT_TRUE(
        test::WaitFor([&] { return test::ReadFile(pidFile).find('\n') != std::string::npos; }));
    const int pid = std::atoi(test::ReadFile(pidFile).c_str());

    const auto start = std::chrono::steady_clock::now();
    StopWorker(worker);
    // Bounded by its 1000 ms wait; only a hang could take this long.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(test::WaitFor([] { return CountUpdateWorkers() == 0; }));
    // Stopping the worker also ends the child it started.
    EXPECT_FALSE(test::ProcessExists(pid));
    EXPECT_FALSE(PathExists(target));
    {
        std::lock_guard<std::mutex> guard(record.mutex);
        EXPECT_TRUE(record.values.empty()) << "a cancelled download reports nothing";
    }
    StopWorker(worker);  // ended and freed: left alone
    StopWorker(nullptr);
    // Reset, so later tests do not run the fake tool as curl.
    SetCurlPath("");
}

// Whatever curl prints, the dialog gets 1..99 while the download runs and 100 only from the
// worker at its end; a bar that is no plain percentage never makes a download complete.
TEST(UpdateDownloadWorkerTest, ProgressStaysInRangeAndHostileBarsNeverComplete) {
    test::TempFolder temp;
    SetCurlPath(test::FakeToolPath());
    struct Case {
        const char *bar;
        std::vector<float> reported;
    } cases[] = {
        {"# 1.5%", {1.0f, -1.0f}},
        {"# 250%", {-1.0f}},
        {"# inf%", {-1.0f}},
        {"# nan%", {-1.0f}},
        {"# 1e20%", {-1.0f}},
        {"# 0x64%", {-1.0f}},
        {"# +99.5%", {-1.0f}},
        {"########## 100.0%", {99.0f, 100.0f}},
        {"########## 98.0%\\ncurl: (18) 12% of the body is missing", {97.0f, 99.0f, 100.0f}},
    };
    // The trailing value is 100 only where the bar reached a plain 98.0 or 100.0; every other case
    // ends with -1 and shows no running value above 1.
    for (const Case &c : cases) {
        // The fake tool writes the bar on its error output, where curl draws its progress bar.
        test::ScopedEnv script("FAKE_TOOL_SCRIPT", std::string("err ") + c.bar + "\n");
        ProgressRecord record;
        ASSERT_NE(StartDownload("https://example.com/setup.msi", temp.File("update.msi"),
                                RecordProgress, &record),
                  nullptr);
        // Once no worker is left, every progress report has been made.
        ASSERT_TRUE(test::WaitFor([] { return CountUpdateWorkers() == 0; }));
        std::lock_guard<std::mutex> guard(record.mutex);
        EXPECT_EQ(record.values, c.reported) << c.bar;
    }
    SetCurlPath("");
}

TEST(UpdateDownloadWorkerTest, RefusesAddressesItWouldNotDownloadFrom) {
    // Each address is refused before any download starts, so this path is never written.
    const std::string target = "/tmp/never-written.msi";
    for (const std::string &url :
         {std::string("http://example.com/setup.msi"), std::string("https://"),
          std::string("https://example.com/set up.msi"), std::string("https://example.com/\x01"),
          std::string("--output=/etc/x https://example.com/"), std::string("ftp://example.com/"),
          "https://example.com/" + std::string(1024, 'a')}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(StartDownload(url, target, RecordProgress, nullptr), nullptr) << url;
        const std::vector<std::string> lines =
            test::UpdateLines(testing::internal::GetCapturedStderr());
        // Every refusal leaves exactly one line, whatever the reason.
        ASSERT_EQ(lines.size(), 1u) << url;
        EXPECT_NE(lines[0].find("installer address is refused"), std::string::npos) << lines[0];
    }
    EXPECT_EQ(StartDownload("https://example.com/setup.msi", "", RecordProgress, nullptr), nullptr);
    // None of the refused starts left a worker behind, including the one with an empty target.
    EXPECT_EQ(CountUpdateWorkers(), 0);
}

}  // namespace

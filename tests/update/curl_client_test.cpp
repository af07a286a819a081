// The command-line HTTP client: curl's argument vector, the progress rule, the reply loop,
// cancel, the credentials, and real transfers against a local HTTPS server.

#include "update/curl_client.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "tests/platform/process_test_helpers.h"
#include "tests/update/update_test_support.h"

namespace {

using Args = std::vector<std::string>;

// Sets the curl program for one test and puts the old one back.
class ScopedCurlPath {
public:
    // Saves the current curl path before replacing it. The destructor puts it back even when an
    // ASSERT leaves the test early.
    explicit ScopedCurlPath(const std::string &path) : old_(GetCurlPath()) { SetCurlPath(path); }
    ~ScopedCurlPath() { SetCurlPath(old_); }

private:
    std::string old_;
};

// Joins argument lists in order, so the expected vectors can be built from a shared head and tail.
Args Concat(std::initializer_list<Args> parts) {
    Args all;
    for (const Args &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// "-q" counts only as the very first argument; the connection has the low-speed time too.
TEST(CurlArguments, FollowTheDocumentedOrderWithNoOutsideConfigAndNoGlobbing) {
    ScopedCurlPath curl("/opt/tools/curl");
    // A file name with a space stays one argument, since the arguments go to curl as a vector.
    const Args download = {"-o", "/out/my file.msi", "--url", "https://example.com/a"};
    // The default head: "-q" first keeps the user's curlrc out, "-#" asks for the progress bar,
    // "-Y 1024 -y 60" is the low-speed limit, and the connect time-out takes the same 60 seconds.
    const Args head = {"/opt/tools/curl",   "-q", "-#", "-Y", "1024", "-y", "60",
                       "--connect-timeout", "60"};
    // "-f" makes curl fail on HTTP errors and "-g" turns URL globbing off. Both come right before
    // the caller's own arguments.
    const Args tail = Concat({{"-f", "-g"}, download});
    struct Case {
        const char *name;
        std::function<void(CurlRequest &)> setup;
        Args expected;
    } cases[] = {
        {"defaults", [](CurlRequest &) {}, Concat({head, tail})},
        {"certificates, a ':' and a '\\' of the path escaped for -E",
         [](CurlRequest &r) { r.SetCertificates("/data/My:Apps\\x/cert.pem", "/data/ca.crt"); },
         Concat({head, {"-E", "/data/My\\:Apps\\\\x/cert.pem", "--cacert", "/data/ca.crt"}, tail})},
        {"key and certificate type",
         [](CurlRequest &r) {
             r.certFile = "/c.pem";
             r.keyFile = "/k.pem";
             r.certType = "PEM";
         },
         Concat({head,
                 {"-E", "/c.pem", "--key", "/k.pem", "--cert-type", "PEM", "--key-type", "PEM"},
                 tail})},
        {"no peer check, low speed",
         [](CurlRequest &r) {
             r.SetVerifyPeer(false);
             r.SetLowSpeed(5, 100);
             r.SetLowSpeed(0, 7);  // ignored
         },
         Concat({{"/opt/tools/curl", "-q", "-#", "-Y", "100", "-y", "5", "--connect-timeout", "5",
                  "-k"},
                 tail})},
        {"proxy without a port",
         [](CurlRequest &r) { r.SetProxy("proxy.lan", 0, "", "", kCurlProxyHttp, 0); },
         Concat({head, {"-x", "proxy.lan"}, tail})},
        {"proxy port 8080",
         [](CurlRequest &r) { r.SetProxy("proxy.lan", 8080, "", "", kCurlProxySocks5, 0); },
         Concat({head, {"--socks5", "proxy.lan:8080"}, tail})},
        {"proxy port 65535 left out",
         [](CurlRequest &r) { r.SetProxy("proxy.lan", 65535, "", "", kCurlProxyHttp10, 0); },
         Concat({head, {"--proxy1.0", "proxy.lan"}, tail})},
        {"unknown proxy type", [](CurlRequest &r) { r.SetProxy("proxy.lan", 3128, "", "", 9, 0); },
         Concat({head, {"-x", "proxy.lan:3128"}, tail})},
        {"credentials without a proxy are not passed",
         [](CurlRequest &r) { r.SetProxy("", 0, "me", "secret", kCurlProxyHttp, 1); },
         Concat({head, tail})},
        {"credentials go into the config file, never onto the command line",
         [](CurlRequest &r) { r.SetProxy("proxy.lan", 3128, "me", "secret", kCurlProxyHttp, 1); },
         Concat({head, {"-K", "/run/creds", "-x", "proxy.lan:3128"}, tail})},
        {"protocols", [](CurlRequest &r) { r.protocols = "=https"; },
         Concat({head, {"-f", "-g", "--proto", "=https", "--proto-redir", "=https"}, download})},
    };
    // Each case starts from a fresh CurlRequest, so one case's setup never carries into the next.
    for (const Case &c : cases) {
        CurlRequest request;
        c.setup(request);
        // The second argument turns on "-#", and the third is the credentials file path that "-K"
        // receives.
        const Args args = BuildCurlArguments(request, true, "/run/creds", download);
        EXPECT_EQ(args, c.expected) << c.name;
        // The limits the request reports are the ones curl is given.
        int32_t seconds = 0, bytesPerSecond = 0;
        request.GetLowSpeed(&seconds, &bytesPerSecond);
        // Returns the argument that follows an option, or an empty string when the option is
        // absent or comes last.
        const auto after = [&args](const char *option) {
            const auto at = std::find(args.begin(), args.end(), option);
            return at != args.end() && at + 1 != args.end() ? *(at + 1) : std::string();
        };
        // After SetLowSpeed(5, 100) followed by the ignored (0, 7), the request reports 5 seconds
        // and 100 bytes per second, matching "-y 5 -Y 100".
        EXPECT_EQ(after("-y"), std::to_string(seconds)) << c.name;
        EXPECT_EQ(after("-Y"), std::to_string(bytesPerSecond)) << c.name;
    }

    CurlRequest request;
    SetCurlUserAgent("Morvane/1.0 (Linux)");
    // With the progress flag off, "-#" is left out, and the user agent goes in as "-A" right after
    // the connect time-out.
    const Args withAgent = BuildCurlArguments(request, false, "", {"--url", "https://x/"});
    // Clears the agent so later tests build arguments without "-A".
    SetCurlUserAgent("");
    EXPECT_EQ(withAgent,
              (Args{"/opt/tools/curl", "-q", "-Y", "1024", "-y", "60", "--connect-timeout", "60",
                    "-A", "Morvane/1.0 (Linux)", "-f", "-g", "--url", "https://x/"}));
}

// Values are written in double quotes, with '"', '\' and newline escaped. A proxyAuth of 1 writes
// proxy-user and 0 writes user. An empty password leaves only the name, without a colon. For
// example, me with the second password gives user = "me:p\"a\\ss: word\n".
TEST(CurlArguments, CredentialsConfigQuotesEveryValue) {
    struct Case {
        const char *user;
        const char *password;
        uint32_t proxyAuth;
        const char *expected;
    } cases[] = {
        {"me", "", 1, "proxy-user = \"me\"\n"},
        {"me", "p\"a\\ss: word\n", 0, "user = \"me:p\\\"a\\\\ss: word\\n\"\n"},
    };
    for (const Case &c : cases) {
        CurlRequest request;
        request.SetProxy("proxy.lan", 0, c.user, c.password, kCurlProxyHttp, c.proxyAuth);
        EXPECT_EQ(CurlCredentialsConfig(request), c.expected) << c.password;
    }
}

// A candidate needs a blank before it, a plain decimal from 0 to 100 with digits on both sides of
// any point, and a '%' after it. Of the three bars 10.0, 50.5 and 98.1, the highest, 98.1, is
// taken. Signs, exponents, hex, inf, nan and an overlong digit run all read as 0.
TEST(CurlParsePercent, ReadsTheHighestPlainPercentage) {
    const struct {
        const char *text;
        float percent;
    } cases[] = {
        {"######                                                      45.6%", 45.6f},
        {"\r###   10.0%\r#######   50.5%\r##########   98.1%", 98.1f},
        {"#####45.6%", 0.0f},     // no blank before the number
        {"######   45.6", 0.0f},  // no "%"
        {"", 0.0f},
        {"curl: (22) The requested URL returned error: 404", 0.0f},
        {"### 100.0%\r\n", 100.0f},
        {"# 1.5%", 1.5f},
        {"# 7%", 7.0f},
        // A later "%" in curl's message does not hide the bar.
        {"##########  98.0%\ncurl: (18) 12% of the body is missing", 98.0f},
        // No plain decimal from 0 to 100.
        {"# 250%", 0.0f},
        {"# 100.1%", 0.0f},
        {"# inf%", 0.0f},
        {"# nan%", 0.0f},
        {"# 1e20%", 0.0f},
        {"# 0x64%", 0.0f},
        {"# +99.5%", 0.0f},
        {"# -5%", 0.0f},
        {"# 99.%", 0.0f},
        {"# .5%", 0.0f},
        {"# 1.2.3%", 0.0f},
        {"# 0000000000100%", 0.0f},
        {"## 40.0% ## nan% ## 1e9%", 40.0f},
    };
    // EXPECT_FLOAT_EQ allows for the float rounding of values such as 45.6.
    for (const auto &c : cases) EXPECT_FLOAT_EQ(CurlParsePercent(c.text), c.percent) << c.text;
}

// The fake curl: the steps it runs, one a line.
struct FakeRun {
    // Every percentage the progress callback received, in order.
    std::vector<float> progress;
    // Curl's output as passed to the output callback, which is where the cancel callback looks for
    // "ready".
    std::string output;
};

void RecordProgress(CurlRequest *, float percent, void *user) {
    static_cast<FakeRun *>(user)->progress.push_back(percent);
}
// Appends exactly length bytes, since the text need not end in a NUL.
void RecordOutput(CurlRequest *, const char *text, int length, void *user) {
    static_cast<FakeRun *>(user)->output.append(text, static_cast<size_t>(length));
}

// A download succeeds only when curl exits with code 0 and its bar passed 97 percent. A bar that
// reaches only 96, an exit code of 22, a crash, or no bar at all each fail. Without a progress
// callback, a clean exit with a complete bar still succeeds.
TEST(CurlDownload, SucceedsOnlyWithExitCodeZeroAndABarPast97) {
    ScopedCurlPath curl(test::FakeToolPath());
    test::TempFolder temp;
    // Bars come with a pause between them, as curl draws them; a loaded machine may still read
    // two in one chunk, so only what the rule guarantees is checked.
    struct Case {
        const char *name;
        const char *script;
        bool withProgress;
        bool result;
        // A dip from 50 to 40 is never reported, and a success ends with 100 after the last bar,
        // so the reports run 98 then 100.
        std::vector<float> lastReports;  // how a successful download's reports end
    } cases[] = {
        {"rising with a dip",
         "err ##  10.0%\nsleep 30\nerr ####  50.0%\nsleep 30\nerr ###  40.0%\n"
         "sleep 30\nerr #########  98.0%\n",
         true,
         true,
         {98.0f, 100.0f}},
        {"a bar split between two reads",
         "err \\r###### \nsleep 50\nerr 100.0%",
         true,
         true,
         {100.0f}},
        {"stops at 96", "err ##  10.0%\nsleep 30\nerr ######  96.0%\n", true, false, {}},
        {"a complete bar but an HTTP error", "err ##### 100.0%\nexit 22", true, false, {}},
        {"killed after a complete bar", "err ##### 100.0%\ncrash", true, false, {}},
        {"no bar (no Content-Length)", "err #=#=#\n", true, false, {}},
        {"complete without a progress callback", "err ##### 100.0%\n", false, true, {}},
    };
    for (const Case &c : cases) {
        // The fake tool reads the steps it runs from this variable, which is set for this case
        // only.
        test::ScopedEnv script("FAKE_TOOL_SCRIPT", c.script);
        FakeRun run;
        CurlRequest request;
        if (c.withProgress) request.SetProgressCallback(RecordProgress, &run);
        EXPECT_EQ(CurlDownloadToFile(temp.File("out.msi"), request, "https://example.com/a"),
                  c.result)
            << c.name;
        // The failure text is empty exactly when the download succeeded.
        EXPECT_EQ(request.failure.empty(), c.result) << c.name << ": " << request.failure;
        // Each report must be strictly above the one before it. A repeated or lower percentage is
        // not passed on.
        for (size_t i = 1; i < run.progress.size(); ++i) {
            EXPECT_LT(run.progress[i - 1], run.progress[i]) << c.name << ": only ever rising";
        }
        // Only the tail is compared, because a loaded machine may merge bars into one read and so
        // drop earlier reports.
        if (c.result && c.withProgress) {
            ASSERT_GE(run.progress.size(), c.lastReports.size()) << c.name;
            EXPECT_EQ(
                std::vector<float>(run.progress.end() - c.lastReports.size(), run.progress.end()),
                c.lastReports)
                << c.name;
        }
    }
}

// A nonzero result lets the transfer go on. The result is 0, which cancels, once "ready" has
// appeared in curl's output.
int CancelWhenReady(CurlRequest *, void *user) {
    return static_cast<FakeRun *>(user)->output.find("ready") == std::string::npos ? 1 : 0;
}

// A transfer cut off is no download, also when its bar had passed 97 percent: the file is not
// whole.
TEST(CurlDownload, CancelKillsCurlAndFailsEvenPast97) {
    ScopedCurlPath curl(test::FakeToolPath());
    test::TempFolder temp;
    // Runs once without a bar and once with a 98 percent bar, to show that cancelling wins over a
    // bar past 97.
    for (const char *bar : {"", "err ########## 98.0%\n"}) {
        const std::string pidFile = temp.File("pid");
        // The script writes its pid, prints ready, then sleeps far longer than any test, so only
        // the cancel can end it.
        test::ScopedEnv script("FAKE_TOOL_SCRIPT",
                               std::string(bar) + "pid " + pidFile + "\nout ready\nsleep 600000");
        FakeRun run;
        CurlRequest request;
        request.SetOutputCallback(RecordOutput, &run);
        request.SetProgressCallback(RecordProgress, &run);
        request.SetCancelCallback(CancelWhenReady, &run);
        EXPECT_FALSE(CurlDownloadToFile(temp.File("out.msi"), request, "https://example.com/a"))
            << bar;
        EXPECT_EQ(request.failure, "cancelled") << bar;
        // The 98 is reported, but no final 100 follows, because the transfer did not succeed.
        EXPECT_EQ(run.progress, *bar ? std::vector<float>{98.0f} : std::vector<float>{}) << bar;
        const int pid = std::atoi(test::ReadFile(pidFile).c_str());
        ASSERT_GT(pid, 0);
        // The pid read from the file must no longer exist when the call has returned.
        EXPECT_FALSE(test::ProcessExists(pid)) << "curl is killed and collected before the return";
    }
}

// CurlGetToMemory gives a reply only when curl exits with code 0 and the reply fits within
// maxReplyBytes. An empty reply from a clean exit is still a reply.
TEST(CurlReply, ComesWholeOnlyFromACleanExitAndWithinItsCap) {
    test::TempFolder temp;
    std::string expected;
    // 200 * 1024 = 204800 bytes of a to z repeated, matching the script's "bytes 204800".
    for (int i = 0; i < 200 * 1024; ++i) expected += static_cast<char>('a' + i % 26);
    struct Case {
        const char *name;
        std::string curlPath;
        const char *script;
        // std::nullopt means no reply is expected.
        std::optional<std::string> reply;
    } cases[] = {
        // Written in one go just before the end: more than a pipe holds is still in it then.
        {"200 KB", test::FakeToolPath(), "bytes 204800", expected},
        {"empty", test::FakeToolPath(), "", std::string()},
        {"over the cap", test::FakeToolPath(), "bytes 300000", std::nullopt},
        {"an HTTP error page", test::FakeToolPath(), "out <html>404</html>\nexit 22", std::nullopt},
        {"curl missing", temp.File("no-curl"), "", std::nullopt},
    };
    for (const Case &c : cases) {
        // Set for each case, because the last case points at a path where no curl exists.
        ScopedCurlPath curl(c.curlPath);
        test::ScopedEnv script("FAKE_TOOL_SCRIPT", c.script);
        CurlRequest request;
        // 250 * 1024 = 256000 bytes: 204800 fits, and 300000 exceeds the cap.
        request.maxReplyBytes = 250 * 1024;
        const std::optional<std::string> reply = CurlGetToMemory(request, "https://example.com/");
        EXPECT_EQ(reply.has_value(), c.reply.has_value()) << c.name << ": " << request.failure;
        if (reply && c.reply) {
            // A boolean comparison, so a mismatch prints only the size, not 200 KB of text.
            EXPECT_TRUE(*reply == *c.reply) << c.name << " " << reply->size();
        }
    }
}

// With an empty curl path, a request fails with a failure text. The ScopedCurlPath destructor also
// puts back the path set directly below.
TEST(CurlReply, NothingRunsWithoutACurlPathOrAnAddress) {
    ScopedCurlPath curl("");
    CurlRequest request;
    EXPECT_FALSE(CurlGetToMemory(request, "https://example.com/"));
    EXPECT_FALSE(request.failure.empty());
    SetCurlPath(test::FakeToolPath());
    // An empty address, a form field without '=', and an empty list of files all fail.
    EXPECT_FALSE(CurlGetToMemory(request, ""));
    EXPECT_FALSE(CurlPostForm(request, "https://example.com/", {"no-equals-sign"}));
    EXPECT_FALSE(CurlDownloadFiles(request, {}));
}

// The proxy credentials go to curl in a "-K" file. The password appears in no argument, and the
// file is gone once the call returns.
TEST(CurlCredentials, TravelInAPrivateFileThatIsRemovedAfterwards) {
    ScopedCurlPath curl(test::FakeToolPath());
    test::TempFolder temp;
    const std::string argvFile = temp.File("argv");
    test::ScopedEnv record("FAKE_TOOL_ARGV_FILE", argvFile);
    test::ScopedEnv script("FAKE_TOOL_SCRIPT", "out ok");
    CurlRequest request;
    request.SetProxy("127.0.0.1", 3128, "me", "hunter2", kCurlProxyHttp, 1);
    EXPECT_EQ(CurlGetToMemory(request, "http://example.com/"), std::string("ok"));
    const Args argv = test::ReadArgvFile(argvFile);
    std::string config;
    // Takes the value that follows "-K" as the credentials file's path.
    for (size_t i = 0; i + 1 < argv.size(); ++i) {
        if (argv[i] == "-K") config = argv[i + 1];
    }
    for (const std::string &arg : argv) EXPECT_EQ(arg.find("hunter2"), std::string::npos) << arg;
    ASSERT_FALSE(config.empty());
    EXPECT_FALSE(PathExists(config));
}

// Real curl against a local HTTPS server that wants a client certificate.
class CurlHttpsTest : public ::testing::Test {
protected:
    // Builds a private PKI and a web root with one file, then starts a local HTTPS server that
    // asks for a client certificate, and points the curl path at the real curl.
    void SetUp() override {
        std::string error;
        ASSERT_EQ(mkdir(temp_.File("pki").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(temp_.File("www").c_str(), 0700), 0);
        ASSERT_TRUE(pki_.Create(temp_.File("pki"), &error)) << error;
        ASSERT_TRUE(test::WriteFile(temp_.File("www/file.bin"), test::MinimalPeFile("body")));
        ASSERT_TRUE(server_.Start(temp_.File("www"), &pki_));
        SetCurlPath(test::kRealCurl);
    }
    // Passing false leaves out the client certificate while keeping the CA, so the server's
    // request for a certificate goes unanswered. "=https" limits the transfer and its redirects to
    // HTTPS.
    CurlRequest Request(bool withClientCertificate = true) {
        CurlRequest request;
        request.SetCertificates(withClientCertificate ? pki_.clientPem : "", pki_.caCert);
        request.protocols = "=https";
        return request;
    }

    test::TempFolder temp_;
    test::TestPki pki_;
    test::LocalWebServer server_;
};

TEST_F(CurlHttpsTest, DownloadSavesTheFileAndAnHttpErrorSavesNothing) {
    FakeRun run;
    CurlRequest request = Request();
    request.SetProgressCallback(RecordProgress, &run);
    const std::string saved = temp_.File("saved.bin");
    // The saved bytes must equal the served file, and the last progress report is 100.
    ASSERT_TRUE(CurlDownloadToFile(saved, request, server_.Url("file.bin"))) << request.failure;
    EXPECT_EQ(test::ReadFile(saved), test::ReadFile(temp_.File("www/file.bin")));
    ASSERT_FALSE(run.progress.empty());
    EXPECT_FLOAT_EQ(run.progress.back(), 100.0f);

    const std::string missing = temp_.File("missing.bin");
    // A 404 makes curl exit with 22 under "-f". The failure text names that code, and nothing is
    // written at the path.
    EXPECT_FALSE(CurlDownloadToFile(missing, request, server_.Url("missing.bin")));
    EXPECT_NE(request.failure.find("22"), std::string::npos) << request.failure;
    EXPECT_FALSE(PathExists(missing)) << "the 404 page was saved as the file";

    // Without a client certificate, neither a download nor a fetch into memory gets the file.
    CurlRequest anonymous = Request(false);
    EXPECT_FALSE(CurlDownloadToFile(missing, anonymous, server_.Url("file.bin")));
    EXPECT_FALSE(CurlGetToMemory(anonymous, server_.Url("file.bin")));
}

// For curl's -F, a value starting with '@' or '<' names a local file. These values must reach the
// server as text, and the file's contents must not.
TEST_F(CurlHttpsTest, FormValuesAreSentLiterallyNeverAsLocalFiles) {
    const std::string secret = temp_.File("secret.txt");
    ASSERT_TRUE(test::WriteFile(secret, "SECRET-CONTENT"));
    // The local server answers echo.php with this reply file and records the posted body in
    // echo.php.posted.
    ASSERT_TRUE(test::WriteFile(temp_.File("www/echo.php.reply"), "<url></url>"));
    CurlRequest request = Request();
    const std::optional<std::string> reply = CurlPostForm(
        request, server_.Url("echo.php"), {"ver=2.1.3", "a=@" + secret, "b=<" + secret});
    ASSERT_TRUE(reply) << request.failure;
    EXPECT_EQ(*reply, "<url></url>");
    const std::string posted = test::ReadFile(temp_.File("www/echo.php.posted"));
    EXPECT_NE(posted.find("name=\"ver\"\r\n\r\n2.1.3\r\n"), std::string::npos) << posted;
    EXPECT_NE(posted.find("@" + secret), std::string::npos) << posted;
    EXPECT_NE(posted.find("<" + secret), std::string::npos) << posted;
    EXPECT_EQ(posted.find("SECRET-CONTENT"), std::string::npos) << "a local file was uploaded";

    // No reply page: an HTTP error, so no reply at all.
    EXPECT_FALSE(CurlPostForm(request, server_.Url("other.php"), {"ver=1"}));
}

// The download forms with more than one address, or with a form posted first: every file is saved
// whole, the server sees each request once and in order, and one missing file fails the run.
TEST_F(CurlHttpsTest, SeveralFilesAndAPostedFormsReplyAreSavedLikeADownload) {
    // The PE bodies differ by their text, so each saved file can be matched to its source.
    const std::string second = test::MinimalPeFile("second body");
    ASSERT_TRUE(test::WriteFile(temp_.File("www/second.bin"), second));
    ASSERT_TRUE(test::WriteFile(temp_.File("www/form.php.reply"), test::MinimalPeFile("reply")));
    const std::string a = temp_.File("a.bin"), b = temp_.File("b.bin");
    struct Case {
        const char *what;
        std::function<bool(CurlRequest &)> transfer;
        bool ok;
        std::string requests;                                    // the server's log
        // A file paired with "" must not exist after the transfer.
        std::vector<std::pair<std::string, std::string>> saved;  // file, contents ("" = none)
    };
    const Case cases[] = {
        {"two files",
         [&](CurlRequest &r) {
             return CurlDownloadFiles(
                 r, {{server_.Url("file.bin"), a}, {server_.Url("second.bin"), b}});
         },
         true,
         "/file.bin\n/second.bin\n",
         {{a, test::ReadFile(temp_.File("www/file.bin"))}, {b, second}}},
        {"the second one missing",
         [&](CurlRequest &r) {
             return CurlDownloadFiles(
                 r, {{server_.Url("file.bin"), a}, {server_.Url("missing.bin"), b}});
         },
         false,
         "/file.bin\n/missing.bin\n",
         {{b, ""}}},
        // curl's own exit status is the last transfer's: a later file that arrives must not hide
        // an earlier one that did not, and nothing is fetched after the first failure.
        {"the first one missing",
         [&](CurlRequest &r) {
             return CurlDownloadFiles(
                 r, {{server_.Url("missing.bin"), a}, {server_.Url("second.bin"), b}});
         },
         false,
         "/missing.bin\n",
         {{a, ""}, {b, ""}}},
        {"a file name missing",
         [&](CurlRequest &r) {
             return CurlDownloadFiles(r, {{server_.Url("file.bin"), a}, {server_.Url("x"), ""}});
         },
         false,
         "",
         {{a, ""}}},
        {"a posted form's reply",
         [&](CurlRequest &r) {
             return CurlPostFormToFile(r, a, server_.Url("form.php"), {"ver=2.1.3", "os=linux"});
         },
         true,
         "/form.php\n",
         {{a, test::MinimalPeFile("reply")}}},
        {"a form posted where no reply is",
         [&](CurlRequest &r) { return CurlPostFormToFile(r, a, server_.Url("none.php"), {"v=1"}); },
         false,
         "/none.php\n",
         {{a, ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the outputs and the server log before each case, so each case is checked on its
        // own requests and files.
        RemoveFile(a);
        RemoveFile(b);
        RemoveFile(temp_.File("www/requests.log"));
        FakeRun run;
        CurlRequest request = Request();
        request.SetProgressCallback(RecordProgress, &run);
        // The result and the empty failure text must agree with the expected outcome.
        EXPECT_EQ(c.transfer(request), c.ok) << request.failure;
        EXPECT_EQ(request.failure.empty(), c.ok) << request.failure;
        EXPECT_EQ(test::ReadFile(temp_.File("www/requests.log")), c.requests);
        for (const auto &[file, contents] : c.saved) {
            // A file exists exactly when non-empty contents are expected for it.
            EXPECT_EQ(PathExists(file), !contents.empty()) << file;
            EXPECT_TRUE(test::ReadFile(file) == contents) << file;
        }
        if (c.ok) {
            ASSERT_FALSE(run.progress.empty());
            EXPECT_FLOAT_EQ(run.progress.back(), 100.0f);
        }
    }
    // The posted-form case sent both fields, each as its own form part.
    const std::string posted = test::ReadFile(temp_.File("www/form.php.posted"));
    EXPECT_NE(posted.find("name=\"ver\"\r\n\r\n2.1.3\r\n"), std::string::npos) << posted;
    EXPECT_NE(posted.find("name=\"os\"\r\n\r\nlinux\r\n"), std::string::npos) << posted;
}

// The user's own curl configuration must not turn the peer check off.
TEST_F(CurlHttpsTest, AForeignServerIsRefusedWhateverTheUsersCurlConfigSays) {
    // The third argument starts a server that the test CA does not vouch for.
    test::LocalWebServer foreign;
    ASSERT_TRUE(foreign.Start(temp_.File("www"), &pki_, true));
    ASSERT_EQ(mkdir(temp_.File("curl-home").c_str(), 0700), 0);
    // An empty curlrc and one that says "insecure" must both leave the peer check in force, since
    // "-q" keeps the file out.
    for (const char *config : {"", "insecure\n"}) {
        ASSERT_TRUE(test::WriteFile(temp_.File("curl-home/.curlrc"), config));
        // CURL_HOME makes curl look for its curlrc in this folder.
        test::ScopedEnv home("CURL_HOME", temp_.File("curl-home"));
        CurlRequest request = Request();
        EXPECT_FALSE(CurlGetToMemory(request, foreign.Url("file.bin"))) << config;
        // 60 is curl's exit code for a peer certificate it cannot verify, and IsCurlTlsFailure
        // must count it as a TLS failure.
        EXPECT_EQ(request.exitCode, 60) << config << request.failure;
        EXPECT_TRUE(IsCurlTlsFailure(request.exitCode));
        EXPECT_FALSE(CurlDownloadToFile(temp_.File("saved.bin"), request, foreign.Url("file.bin")))
            << config;
        // The refused download leaves no file behind.
        EXPECT_FALSE(PathExists(temp_.File("saved.bin")));
        // Our own server still answers with the same configuration.
        CurlRequest ours = Request();
        EXPECT_TRUE(CurlGetToMemory(ours, server_.Url("file.bin"))) << ours.failure;
    }
}

// "{a,b}" or "[1-9]" in an address from outside is part of the name, never a list of requests.
TEST_F(CurlHttpsTest, AnAddressIsTakenLiterally) {
    // Names with braces and brackets would be globbing patterns without "-g". Here each name must
    // be fetched once, under its literal path.
    for (const std::string name : {"{a,b}.bin", "[1-2].bin"}) {
        ASSERT_TRUE(test::WriteFile(temp_.File("www/" + name), test::MinimalPeFile(name)));
        RemoveFile(temp_.File("www/requests.log"));  // only this name's requests count
        CurlRequest request = Request();
        const std::string saved = temp_.File("saved.bin");
        ASSERT_TRUE(CurlDownloadToFile(saved, request, server_.Url(name))) << request.failure;
        EXPECT_EQ(test::ReadFile(saved), test::MinimalPeFile(name));
        // The log must hold exactly one request, for the literal name.
        EXPECT_EQ(test::ReadFile(temp_.File("www/requests.log")), "/" + name + "\n");
    }
}

// A server that takes the connection and never answers the TLS handshake: the low-speed limit
// does not cover the connection, so only the connect limit ends it.
TEST(CurlConnectTest, ASilentServerEndsAtTheConnectLimit) {
    // Binding to the loopback address with port 0 lets the kernel choose a free port, which
    // getsockname then reports.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);  // the kernel completes the connection; nobody answers
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    ScopedCurlPath curl(test::kRealCurl);
    // Far beyond the limit of 1 s, far below curl's own limit of 300 s.
    using Clock = std::chrono::steady_clock;
    // The cancel callback returns nonzero until this deadline passes, so a hang ends with a cancel
    // and not with curl's own limit.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    CurlRequest request;
    // One second of low speed also sets the connect time-out to one second, as the argument test
    // shows.
    request.SetLowSpeed(1, 1024);
    request.SetCancelCallback(
        [](CurlRequest *, void *user) -> int {
            return Clock::now() < *static_cast<Clock::time_point *>(user);
        },
        &deadline);
    EXPECT_FALSE(CurlGetToMemory(request, url));
    EXPECT_EQ(request.exitCode, 28) << request.failure;  // curl's own time-out, not our cancel
    // The listener was never accepted from, so closing it ends the pending connection.
    close(listener);
}

TEST(CurlProxyTest, CredentialsReachTheProxy) {
    test::TempFolder temp;
    test::LocalWebServer proxy;
    // Without a PKI, the local server speaks plain HTTP and serves here as the proxy, logging
    // every request to proxy.log.
    ASSERT_TRUE(proxy.Start(temp.Path(), nullptr));
    ScopedCurlPath curl(test::kRealCurl);
    const std::string password = "p\"a\\ss: word";
    CurlRequest request;
    // The .invalid name never resolves, so a reply can only come through the proxy.
    request.SetProxy("127.0.0.1", proxy.Port(), "me", password, kCurlProxyHttp, 1);
    EXPECT_EQ(CurlGetToMemory(request, "http://update.invalid/page"), std::string("proxied"))
        << request.failure;
    const std::string credentials = "me:" + password;
    // The expected header is "me:" plus the password, Base64-encoded with GLib. The string GLib
    // allocates is released with g_free.
    gchar *encoded =
        g_base64_encode(reinterpret_cast<const guchar *>(credentials.data()), credentials.size());
    const std::string expected = std::string("Proxy-Authorization: Basic ") + encoded;
    g_free(encoded);
    const std::string log = test::ReadFile(temp.File("proxy.log"));
    EXPECT_NE(log.find("GET http://update.invalid/page"), std::string::npos) << log;
    // The password's quote, backslash and colon must reach the proxy exactly as given.
    EXPECT_NE(log.find(expected), std::string::npos) << log;
}

}  // namespace

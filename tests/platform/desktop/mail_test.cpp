// Opening addresses and composing mail: what reaches the launcher, without a display.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/uri_launch.h"

namespace {

// Every URI the fake launcher receives, in call order; SetUp clears it so each test sees only its
// own launches.
std::vector<std::string> g_launched;
// What the fake launcher reports and what the probe answers; SetUp resets both to true, so a test
// flips only the one it checks.
bool g_launchResult = true;
bool g_haveHandler = true;

// Installed by SetUp in place of the real launcher: records the URI, then reports g_launchResult.
bool FakeLauncher(const std::string &uri) {
    g_launched.push_back(uri);
    return g_launchResult;
}
bool FakeProbe() {
    return g_haveHandler;
}

// The value of `name` in a mailto query, decoded.
std::string QueryValue(const std::string &uri, const std::string &name) {
    // Works only because '=' and '&' inside values arrive percent-encoded. For
    // "?subject=a%20b&body=c" and "subject": from is just past '=', end is the '&', raw is
    // "a%20b", decoded "a b".
    const size_t start = uri.find(name + "=");
    if (start == std::string::npos) return "<missing>";
    const size_t from = start + name.size() + 1;
    const size_t end = uri.find('&', from);
    // With no '&' after the value, npos as the length takes the rest of the URI.
    const std::string raw = uri.substr(from, end == std::string::npos ? end : end - from);
    gchar *decoded = g_uri_unescape_string(raw.c_str(), nullptr);
    // Markers that no expected value equals, so a failed check shows which step went wrong.
    std::string value = decoded ? decoded : "<undecodable>";
    g_free(decoded);
    return value;
}

class MailTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_launched.clear();
        g_launchResult = true;
        g_haveHandler = true;
        SetUriLauncherForTest(FakeLauncher);
        SetMailHandlerProbeForTest(FakeProbe);
    }
    // Passing nullptr puts the real launcher and probe back for later tests.
    void TearDown() override {
        SetUriLauncherForTest(nullptr);
        SetMailHandlerProbeForTest(nullptr);
    }
};

TEST_F(MailTest, HostileBodyRoundTripsExactlyAndStaysInsideItsField) {
    const std::string body = "\"; $(touch /tmp/pwn) \n \xC3\xBC % &subject=x #frag ?q";
    ASSERT_TRUE(ComposeMail("report@zelmora.com", "Morvane error report", body));
    ASSERT_EQ(g_launched.size(), 1u);
    const std::string &uri = g_launched[0];
    EXPECT_EQ(uri.rfind("mailto:report%40zelmora.com?subject=", 0), 0u) << uri;
    // Only the two separators we wrote are live; everything from the text is encoded.
    EXPECT_EQ(uri.find_first_of(" \"$()#\n"), std::string::npos) << uri;
    // The body's "&subject=x" must be encoded, leaving just the one separator between subject and
    // body.
    EXPECT_EQ(std::count(uri.begin(), uri.end(), '&'), 1) << uri;
    EXPECT_EQ(QueryValue(uri, "subject"), "Morvane error report");
    // Mail wants CR LF line ends; the rest comes back byte for byte.
    EXPECT_EQ(QueryValue(uri, "body"), "\"; $(touch /tmp/pwn) \r\n \xC3\xBC % &subject=x #frag ?q");
    // The shell text in the body must not have run: the file it names must not exist.
    EXPECT_FALSE(g_file_test("/tmp/pwn", G_FILE_TEST_EXISTS));
}

TEST_F(MailTest, NoHandlerMeansNoLaunchAndAFailedLaunchIsReported) {
    g_haveHandler = false;
    // Without a mail handler the compose fails before anything reaches the launcher.
    EXPECT_FALSE(ComposeMail("a@b.c", "s", "text"));
    EXPECT_TRUE(g_launched.empty());

    g_haveHandler = true;
    g_launchResult = false;
    // The launch is still attempted once, and its failure is returned.
    EXPECT_FALSE(ComposeMail("a@b.c", "s", "text"));
    EXPECT_EQ(g_launched.size(), 1u);
}

TEST_F(MailTest, FilesOpenAsFileUris) {
    EXPECT_TRUE(OpenWithDefaultApp("/tmp/dir with blank/setup \xE9.run"));
    ASSERT_EQ(g_launched.size(), 1u);
    // Decoding through GLib shows that the space and the non-UTF-8 byte survived the file URI
    // exactly.
    gchar *path = g_filename_from_uri(g_launched[0].c_str(), nullptr, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "/tmp/dir with blank/setup \xE9.run");
    g_free(path);
}

TEST(PercentEncodeTest, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(PercentEncode("aZ09-._~"), "aZ09-._~");
    // Space, '/', '&', '=', '%' and the raw 0xFF byte each become %XX with uppercase hex.
    EXPECT_EQ(PercentEncode("a b/&=%\xFF"), "a%20b%2F%26%3D%25%FF");
}

}  // namespace

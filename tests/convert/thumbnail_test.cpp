// The PSP thumbnail: a 160x120 JPEG from the real converter; a short source, a hung converter and
// a stop never keep the job's thread waiting.

#include "convert/thumbnail.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <string>

#include "convert/mo_conv_proc.h"
#include "tests/convert/engine_test_support.h"
#include "tests/convert/subtitle_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using namespace subtitle_test;

// The same fake binary as in the subtitle tests, used where the converter must hang or wait for a
// stop.
const std::string kFakeTool = std::string(MORVANE_TEST_BIN_DIR) + "/fake-tool";
// Bound on every wait: a run still blocked after it fails the test instead of hanging the suite.
constexpr auto kNoHang = std::chrono::seconds(60);

class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Most tests run the real converter from the test data; the hang and stop tests swap in
        // the fake tool.
        enginetest::ResetEngine(&reports_, DataTool("ffmpeg"), folder_.Path());
    }
    void TearDown() override {
        unsetenv("FAKE_TOOL_SCRIPT");
        // Clears the limit the hang and stop tests set.
        SetThumbnailTimeLimit(0);
    }

    std::future<int> Start(const std::string &source, const std::string &picture) {
        // The strings are captured by value because the thread may outlive the caller's arguments.
        return std::async(std::launch::async,
                          [source, picture] { return MakeThumbnail(source, picture); });
    }

    enginetest::Reports reports_;
    test::TempFolder folder_;
};

TEST_F(ThumbnailTest, WritesA160x120JpegOverAnOldOne) {
    const std::string picture = folder_.File("M4V00001.THM");
    ASSERT_TRUE(test::WriteFile(picture, "an old picture"));
    auto run = Start(Clip("clip-4s.mp4", "mp4", 4), picture);
    ASSERT_EQ(run.wait_for(kNoHang), std::future_status::ready);
    // MakeThumbnail returns 1 for each run these tests start, even the hung and stopped ones
    // below; only an empty source gives 0.
    EXPECT_EQ(run.get(), 1);
    // The first three bytes are the JPEG start marker, so the old text was overwritten.
    EXPECT_EQ(test::ReadFile(picture).substr(0, 3), "\xFF\xD8\xFF");
    auto streams = ProbeStreams(picture);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_name"], "mjpeg");
    EXPECT_EQ(streams[0]["width"], "160");
    EXPECT_EQ(streams[0]["height"], "120");
    EXPECT_TRUE(reports_.Progress().empty()) << "no hook is called";
}

TEST_F(ThumbnailTest, ShortSourceEndsWithoutHanging) {
    auto run = Start(Clip("clip.mp4", "mp4"), folder_.File("short.THM"));
    ASSERT_EQ(run.wait_for(kNoHang), std::future_status::ready);
    EXPECT_EQ(run.get(), 1);
    EXPECT_EQ(MakeThumbnail("", folder_.File("x.THM")), 0);
}

TEST_F(ThumbnailTest, HungConverterIsStoppedAtTheTimeLimit) {
    SetToolPaths(kFakeTool, "");
    SetStopCheckBudget(50);
    SetThumbnailTimeLimit(300);
    setenv("FAKE_TOOL_SCRIPT", "sleep 120000\n", 1);  // ignores "q" as well
    auto run = Start(folder_.File("any.mp4"), folder_.File("hung.THM"));
    ASSERT_EQ(run.wait_for(kNoHang), std::future_status::ready);
    EXPECT_EQ(run.get(), 1);
    // Afterwards the hung converter process is also ended and reaped, not left running.
    EXPECT_TRUE(test::WaitFor([] { return GetConverterProcess().WaitExit(10) == 1; }));
}

TEST_F(ThumbnailTest, StopEndsTheRun) {
    SetToolPaths(kFakeTool, "");
    // This script quits when it reads "q", so a plain stop is enough to end it.
    setenv("FAKE_TOOL_SCRIPT", "quit-on-q 0\nout started\\n\nsleep 120000\n", 1);
    auto run = Start(folder_.File("any.mp4"), folder_.File("stopped.THM"));
    // Stop only once the converter process exists, so the stop reaches a running tool.
    ASSERT_TRUE(test::WaitFor([] { return GetConverterProcess().GetPid() > 0; }));
    StopConversion();
    ASSERT_EQ(run.wait_for(kNoHang), std::future_status::ready);
    EXPECT_EQ(run.get(), 1);

    // A job that was stopped already: a converter that ignores "q" is ended at once rather than
    // after the (here very long) time limit.
    SetStopCheckBudget(50);
    SetThumbnailTimeLimit(600000);
    setenv("FAKE_TOOL_SCRIPT", "sleep 120000\n", 1);
    run = Start(folder_.File("any.mp4"), folder_.File("late.THM"));
    ASSERT_EQ(run.wait_for(kNoHang), std::future_status::ready);
    EXPECT_EQ(run.get(), 1);
}

}  // namespace

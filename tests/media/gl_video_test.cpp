// GLVideo: pictures uploaded into the texture by the clock, the sound fed in step, pause,
// seek (also in clips whose sound and pictures cover different times), the end of the media,
// stopping under a drawing render thread, the upright picture of a turned clip, the options and
// drawing forms, and a machine without a sound device.

#include "media/gl_video.h"

#include <GL/glew.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "gl/builtin_shaders.h"
#include "gl/gl_state.h"
#include "gl/texture_size.h"
#include "media/al_device.h"
#include "platform/micro_clock.h"
#include "tests/gl/gl_harness.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/sound_support.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

using namespace media_test;

namespace {

const bool kNullDriverByDefault = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

constexpr int64_t kFrameUs = 40000;  // the 25 fps fixtures

// 64x48 pictures whose colour tells their number (as in CountedClip), every fifth a key
// picture, with a 440 Hz tone in 5.1 AAC.
std::string CodedClip(const std::string &seconds, bool sound = true) {
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "color=c=black:s=64x48:r=25:d=" + seconds +
            ",format=rgb24,geq=r=20+mod(N\\,10)*23:g=20+trunc(N/10)*23:b=128"};
    if (sound) args = Join({args, Sine(seconds), {"-ac", "6", "-c:a", "aac"}});
    args = Join({args,
                 {"-c:v", "libx264", "-crf", "0", "-preset", "ultrafast", "-g", "5", "-bf", "0",
                  "-pix_fmt", "yuv420p", "-shortest"}});
    return MakeFixture(std::string("coded_") + (sound ? "av_" : "v_") + seconds + ".mp4", args);
}

std::string RedClip() {
    return MakeFixture("red_322x240.mp4", {"-f", "lavfi", "-i", "color=c=red:s=322x240:r=25:d=2",
                                           "-c:v", "mpeg4", "-q:v", "2"});
}

std::string SoundOnly() {
    return MakeFixture("sine_1s.m4a", Join({Sine("1"), {"-c:a", "aac"}}));
}

// The texels of the video's current texture, RGB, rows from t = 0 (the picture's top).
std::vector<uint8_t> Texels(const GLVideo &video) {
    std::vector<uint8_t> out(static_cast<size_t>(video.GetTextureWidth()) *
                             video.GetTextureHeight() * 3);
    if (!video.GetTextureId() || out.empty()) return {};
    glBindTexture(GL_TEXTURE_2D, video.GetTextureId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    GLStateReset();
    return out;
}

// The number of the picture in the texture, -1 without one.
int ShownFrame(const GLVideo &video) {
    const std::vector<uint8_t> t = Texels(video);
    return t.empty() ? -1 : CountedFrame(t[0], t[1], t[2]);
}

// The whole window, the picture's top row at the top.
void SetPictureQuad(GLVideo &video) {
    const float a = 800.0f / 485.0f, s = video.GetUScale(), t = video.GetVScale();
    const float q[] = {0, t, -a, -1, 0, s, t, a, -1, 0, 0, 0, -a, 1, 0, s, 0, a, 1, 0};
    ASSERT_TRUE(video.SetVertexData(q, 4, GL_TRIANGLE_STRIP, GL_T2F_V3F));
}

// Draws about every 10 ms until `done` is true or the time is up; the last value of `done`.
bool DrawUntil(GLVideo &video, const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        video.Draw();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void DrawFor(GLVideo &video, std::chrono::milliseconds time) {
    DrawUntil(
        video, [] { return false; }, time);
}

// What the render thread drew while a seek ran on a thread of its own, as the preview does.
struct SeekSeen {
    // Pictures drawn before the sound was primed at the target again.
    std::vector<int> beforeSound;
    // The first picture shown near the target, -1 when none came.
    int first = -1;
};

SeekSeen SeekWhileDrawing(GLVideo &video, int64_t targetUs) {
    const int target = static_cast<int>(targetUs / kFrameUs);
    const FeederState &feed = video.GetFeederState();
    SeekSeen seen;
    std::atomic<bool> done{false};
    std::thread seeker([&] {
        video.Seek(targetUs);
        done.store(true);
    });
    DrawUntil(video, [&] {
        const int shown = ShownFrame(video);
        // Read after the Draw: while it is false the sound is still being primed.
        if (!feed.audioStarted.load()) seen.beforeSound.push_back(shown);
        if (seen.first < 0 && std::abs(shown - target) <= 6) seen.first = shown;
        return seen.first >= 0 && done.load();
    });
    seeker.join();
    return seen;
}

// The picture held while the sound is primed again is one and the same, and none from the
// target: pictures from there would run ahead of a silence.
void ExpectPictureHeld(const SeekSeen &seen, int64_t targetUs) {
    const int target = static_cast<int>(targetUs / kFrameUs);
    int changes = 0, fromTarget = 0;
    for (size_t i = 0; i < seen.beforeSound.size(); ++i) {
        if (i > 0 && seen.beforeSound[i] != seen.beforeSound[i - 1]) ++changes;
        if (std::abs(seen.beforeSound[i] - target) <= 6) ++fromTarget;
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(fromTarget, 0);
}

class VideoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitALDevice());
        ASSERT_TRUE(gl.Ok());
        gl.Env().SetDepthTest(false);
        gl.Env().DefaultCamera().Apply();
    }
    test::GLHarness gl;
};

class GLVideoUploadGl : public VideoFixture {};
class GLVideoOnScreen : public VideoFixture {};

}  // namespace

TEST_F(GLVideoUploadGl, PicturesArePaddedIntoTheTexture) {
    GLVideo video;
    ASSERT_EQ(video.OpenMedia(RedClip(), "", -1, -1), MediaReader::kOpenVideo);
    EXPECT_FALSE(video.HasAudio());
    EXPECT_FALSE(video.GetFeederState().audioRunning.load());
    // 322 pixels wide: the reader widens the pictures to 324.
    const bool npot = NonPowerOfTwoAllowed();
    EXPECT_EQ(video.GetTextureWidth(), npot ? 324u : 512u);
    EXPECT_EQ(video.GetTextureHeight(), npot ? 240u : 256u);
    EXPECT_FLOAT_EQ(video.GetUScale(), 324.0f / video.GetTextureWidth());
    EXPECT_FLOAT_EQ(video.GetVScale(), 240.0f / video.GetTextureHeight());

    video.Draw();
    EXPECT_EQ(video.GetTextureId(), 0u);  // nothing is due before Play
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(DrawUntil(video, [&] { return video.GetTextureId() != 0; }));
    const std::vector<uint8_t> t = Texels(video);
    const size_t width = video.GetTextureWidth();
    auto at = [&](size_t x, size_t y) { return &t[(y * width + x) * 3]; };
    for (size_t y : {0, 1, 120, 239}) {
        for (size_t x : {0, 1, 161, 322, 323}) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_GT(at(x, y)[0], 230);
            EXPECT_LT(at(x, y)[1], 25);
            EXPECT_LT(at(x, y)[2], 25);
        }
    }
    if (!npot) {
        for (size_t y : {0, 239, 240, 255})
            for (size_t x : {324, 400, 511}) EXPECT_EQ(at(x, y)[0], 0) << x << "," << y;
        for (size_t x : {0, 323}) EXPECT_EQ(at(x, 240)[0], 0);
    }
    // And it draws: the middle of the window is red.
    SetPictureQuad(video);
    gl.Clear(0, 0, 0);
    video.Draw();
    EXPECT_TRUE(test::Near(gl.ReadCenter(), test::Rgba{255, 0, 0, 255}, 30));

    // Stopped, the last picture is gone.
    ASSERT_TRUE(video.Stop());
    gl.Clear(0, 0, 0);
    video.Draw();
    EXPECT_TRUE(test::Near(gl.ReadCenter(), test::Rgba{0, 0, 0, 255}, 5));
}

TEST_F(GLVideoUploadGl, AllocatedTexturesAreKeptAndFilled) {
    GLVideo video;
    ASSERT_TRUE(video.AllocateFrameTextures(324, 240, GLVideoPixelFormat{}, true));
    ASSERT_EQ(video.GetTextureCount(), GLVideo::kFrameTextureSlots);
    const GLuint id = video.GetTexture(0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(video.GetTexture(GLVideo::kFrameTextureSlots), 0u);

    ASSERT_EQ(video.OpenMedia(RedClip(), "", -1, -1), MediaReader::kOpenVideo);
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(DrawUntil(video, [&] {
        const std::vector<uint8_t> t = Texels(video);
        return !t.empty() && t[0] > 230;
    }));
    EXPECT_EQ(video.GetTextureId(), id);  // the kept texture took the pictures

    video.Release();
    EXPECT_EQ(video.GetTexture(0), id);
    EXPECT_TRUE(glIsTexture(id));
    video.ResetFrameTextures();
    EXPECT_EQ(video.GetTexture(0), 0u);
    EXPECT_FALSE(glIsTexture(id));
}

TEST_F(GLVideoOnScreen, OpenResults) {
    struct Case {
        const char *name;
        std::string path;
        int result;
        bool texture;
    };
    const test::TempFolder dir;
    test::WriteFile(dir.File("junk.mp4"), std::string(4000, 'j'));
    const Case cases[] = {
        {"sound only", SoundOnly(), MediaReader::kOpenAudio, false},
        {"pictures only, no wait for sound", RedClip(), MediaReader::kOpenVideo, true},
        {"pictures and sound", CodedClip("2"), MediaReader::kOpenVideoAndAudio, true},
        {"not media", dir.File("junk.mp4"), MediaReader::kOpenFailed, false},
        {"missing", dir.File("missing.mp4"), MediaReader::kOpenFailed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GLVideo video;
        ASSERT_EQ(video.OpenMedia(c.path, "", -1, -1), c.result);
        // Open returns with the sound primed and started, or without sound at all.
        EXPECT_EQ(video.GetFeederState().audioStarted.load(),
                  (c.result & MediaReader::kOpenAudio) != 0);
        EXPECT_EQ(video.Play(), c.result != MediaReader::kOpenFailed);
        // Pictures come within seconds; a file without them gets no texture in a while either.
        const std::chrono::milliseconds wait(c.texture ? 10000 : 300);
        EXPECT_EQ(DrawUntil(
                      video, [&] { return video.GetTextureId() != 0; }, wait),
                  c.texture);
        EXPECT_TRUE(video.Stop());
        EXPECT_EQ(video.GetSourceWidth(), 0);
        EXPECT_FALSE(video.IsVisible());
    }

    // The forms that answer yes or no open as the full form does.
    const std::string media = CodedClip("2"), missing = dir.File("missing.mp4");
    using Form = std::function<bool(GLVideo &, const std::string &)>;
    const Form forms[] = {
        [](GLVideo &v, const std::string &path) { return v.Open(path); },
        [](GLVideo &v, const std::string &path) { return v.Open(path, std::string()); },
        [](GLVideo &v, const std::string &path) { return v.Open(path, std::string(), -1, -1); },
        [](GLVideo &v, const std::string &path) { return v.Open(path.c_str(), nullptr, -1, -1); },
    };
    for (const Form &open : forms) {
        GLVideo v;
        EXPECT_FALSE(open(v, missing));
        ASSERT_TRUE(open(v, media));
        EXPECT_TRUE(v.HasVideo());
        EXPECT_TRUE(v.GetFeederState().audioStarted.load());
    }

    // A second file of another size on the same object waits for its own sound and gets
    // textures of its own size.
    GLVideo video;
    ASSERT_EQ(video.OpenMedia(CodedClip("2"), "", -1, -1), MediaReader::kOpenVideoAndAudio);
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(DrawUntil(video, [&] { return video.GetTextureId() != 0; }));
    ASSERT_EQ(video.OpenMedia(MarkedClip(0), "", -1, -1), MediaReader::kOpenVideoAndAudio);
    EXPECT_TRUE(video.GetFeederState().audioStarted.load());
    EXPECT_EQ(video.GetTextureWidth(), RoundTextureSize(320));
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(DrawUntil(video, [&] { return video.GetTextureId() != 0; }));
    EXPECT_EQ(Texels(video).size(), size_t{RoundTextureSize(320)} * RoundTextureSize(180) * 3);
}

TEST_F(GLVideoOnScreen, PicturesFollowTheClockThroughPauseAndSeek) {
    GLVideo video;
    ASSERT_EQ(video.OpenMedia(CodedClip("4"), "", -1, -1), MediaReader::kOpenVideoAndAudio);
    EXPECT_NEAR(static_cast<double>(video.GetDuration()), 4e6, 1e5);
    EXPECT_EQ(video.GetFrameRate(), 25);
    EXPECT_EQ(video.GetAudioRate(), 44100);
    const FeederState &feed = video.GetFeederState();
    EXPECT_TRUE(feed.audioStarted.load());
    EXPECT_GT(feed.primedBuffers.load(), 0);

    ASSERT_TRUE(video.Play());
    // The position runs with the wall clock. Each reading is bracketed by the clock, so a busy
    // host that stalls this thread next to a reading widens the bounds instead of failing.
    const auto now = [] { return static_cast<int64_t>(GetMicroClock()); };
    const int64_t before1 = now(), p1 = video.GetPosition(), after1 = now();
    DrawFor(video, std::chrono::milliseconds(300));
    const int64_t before2 = now(), p2 = video.GetPosition(), after2 = now();
    EXPECT_GE(p2 - p1, before2 - after1 - 100000);
    EXPECT_LE(p2 - p1, after2 - before1 + 100000);

    // The picture shown is the one due, within one picture, and never one ahead.
    for (int64_t when : {500000, 1000000}) {
        SCOPED_TRACE(when);
        bool ahead = false;
        EXPECT_TRUE(DrawUntil(video, [&] {
            const int shown = ShownFrame(video);
            const int64_t due = video.GetPosition() / kFrameUs;
            if (shown > due) ahead = true;
            return video.GetPosition() >= when && std::abs(shown - due) <= 1;
        }));
        EXPECT_FALSE(ahead);
    }

    // Paused, the picture and the position hold.
    ASSERT_TRUE(video.Pause());
    video.Draw();
    const int64_t pausedAt = video.GetPosition();
    const int pausedFrame = ShownFrame(video);
    DrawFor(video, std::chrono::milliseconds(300));
    EXPECT_EQ(video.GetPosition(), pausedAt);
    EXPECT_EQ(ShownFrame(video), pausedFrame);
    video.Seek(10000000);  // beyond the end: nothing happens
    EXPECT_EQ(video.GetPosition(), pausedAt);
    // A seek while paused: the picture and the position stay the pause's until Play, while
    // the sound is primed at the target and waits there.
    video.Seek(2000000);
    EXPECT_EQ(video.GetPosition(), pausedAt);
    DrawFor(video, std::chrono::milliseconds(200));
    EXPECT_EQ(ShownFrame(video), pausedFrame);
    EXPECT_TRUE(feed.audioStarted.load());
    EXPECT_NEAR(static_cast<double>(feed.primedFromUs.load()), 2e6, 2.0e5);
    const int64_t playFrom = now();
    ASSERT_TRUE(video.Play());
    const int64_t resumed = video.GetPosition();
    EXPECT_GE(resumed, 2000000 - 200000);
    EXPECT_LE(resumed, 2000000 + (now() - playFrom) + 100000);

    // Seeking while playing shows a picture at or just before the target (the key picture
    // before it), and the sound is primed again; so after a second seek.
    for (int64_t target : {3000000, 500000}) {
        SCOPED_TRACE(target);
        const int64_t seekFrom = now();
        const SeekSeen seen = SeekWhileDrawing(video, target);
        ExpectPictureHeld(seen, target);
        EXPECT_GE(seen.first, 0);
        EXPECT_LE(seen.first, target / kFrameUs + 1);
        EXPECT_TRUE(feed.audioStarted.load());
        EXPECT_TRUE(feed.audioRunning.load());
        EXPECT_TRUE(
            test::WaitFor([&] { return video.GetBuffersQueued() == feed.primedBuffers.load(); }));
        // The clock starts again near the target and runs on from there for as long as the
        // seek and the priming took.
        const int64_t position = video.GetPosition();
        EXPECT_GE(position, target - 500000);
        EXPECT_LE(position, target + (now() - seekFrom) + 100000);
    }

    ASSERT_TRUE(video.Stop());
    EXPECT_FALSE(feed.audioRunning.load());
    EXPECT_EQ(video.GetBuffersQueued(), 0);
    EXPECT_EQ(video.GetPosition(), 0);
}

TEST_F(GLVideoOnScreen, ASeekBeforePlayReturnsAtOnceAndPlayStartsAtTheTarget) {
    GLVideo video;
    ASSERT_EQ(video.OpenMedia(CodedClip("4"), "", -1, -1), MediaReader::kOpenVideoAndAudio);
    const FeederState &feed = video.GetFeederState();
    // The sound waits for Play; the seek must not wait for it to play.
    const auto seekFrom = std::chrono::steady_clock::now();
    video.Seek(3000000);
    EXPECT_LT(std::chrono::steady_clock::now() - seekFrom, std::chrono::seconds(2));
    // The sound is primed at the key picture at or before the target.
    EXPECT_TRUE(feed.audioStarted.load());
    EXPECT_NEAR(static_cast<double>(feed.primedFromUs.load()), 3e6, 2.0e5);
    EXPECT_EQ(video.GetPosition(), 0);
    video.Draw();
    EXPECT_EQ(video.GetTextureId(), 0u);  // nothing is due before Play

    // Play starts the clock and the pictures there.
    const auto now = [] { return static_cast<int64_t>(GetMicroClock()); };
    const int64_t playFrom = now();
    ASSERT_TRUE(video.Play());
    int first = -1;
    ASSERT_TRUE(DrawUntil(video, [&] { return (first = ShownFrame(video)) >= 0; }));
    const int64_t since = now() - playFrom;
    EXPECT_GE(first, 70);
    EXPECT_LE(first, 76 + since / kFrameUs);
    const int64_t position = video.GetPosition();
    EXPECT_GE(position, 3000000 - 200000);
    EXPECT_LE(position, 3000000 + (now() - playFrom) + 100000);
}

// ---- Clips whose sound and pictures cover different times ----

namespace {

struct ApartSeek {
    int64_t targetUs;
    int64_t landingUs;  // the key picture at or before the target (the last one past the end)
    bool sound;         // sound plays from the landing
};

struct ApartClip {
    const char *name;
    std::string (*make)();
    std::vector<ApartSeek> seeks;  // in turn, while playing
    int64_t endUs;                 // where both have played out
    int lastPicture;
};

void PrintTo(const ApartClip &clip, std::ostream *out) {
    *out << clip.name;
}

std::string SoundEndsFirst() {
    return CountedClip("10", "4");
}
std::string PicturesEndFirst() {
    return CountedClip("2", "4");
}
std::string SoundStartsLate() {
    return CountedClip("4", "2", "2");
}

const ApartClip kApartClips[] = {
    {"SoundEndsFirst",
     &SoundEndsFirst,
     {{7000000, 7000000, false}, {1000000, 1000000, true}, {9000000, 9000000, false}},
     10000000,
     249},
    {"PicturesEndFirst",
     &PicturesEndFirst,
     {{1000000, 1000000, true}, {3000000, 1000000, true}},
     4000000,
     49},
    {"SoundStartsLate",
     &SoundStartsLate,
     {{500000, 0, false}, {2500000, 2000000, true}},
     4000000,
     99},
};

// What the render thread drew while a seek ran on a thread of its own.
struct SeekDrawn {
    int64_t callUs = 0;       // how long Seek took
    int64_t positionUs = -1;  // the position once it had returned
    int64_t readUs = 0;       // when that was read, from the call
    int first = -1;           // the first new picture drawn after it returned
    int64_t firstUs = 0;      // when, from the call
};

SeekDrawn SeekAndDraw(GLVideo &video, int64_t targetUs) {
    const auto now = [] { return static_cast<int64_t>(GetMicroClock()); };
    const int held = ShownFrame(video);
    SeekDrawn seen;
    std::atomic<int64_t> returned{0};
    const int64_t called = now();
    std::thread seeker([&] {
        video.Seek(targetUs);
        returned.store(now());
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        const bool after = returned.load() != 0;
        if (after && seen.positionUs < 0) {
            seen.positionUs = video.GetPosition();
            seen.readUs = now() - called;
        }
        video.Draw();
        const int shown = ShownFrame(video);
        if (after && shown != held) {
            seen.first = shown;
            seen.firstUs = now() - called;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    seeker.join();
    seen.callUs = returned.load() - called;
    return seen;
}

// A clip, and whether its pictures are timed by their timestamps or counted.
using ApartCase = std::tuple<ApartClip, bool>;
class GLVideoApart : public VideoFixture, public ::testing::WithParamInterface<ApartCase> {};

}  // namespace

// A seek lands on the key picture, also where the sound has ended or not yet begun: the pictures
// then go on from there alone at once, and a seek into the sound brings it back. The end comes
// when both the pictures and the sound have played out, never during a seek.
TEST_P(GLVideoApart, SeeksLandOnThePicturesAndTheEndWaitsForBoth) {
    const auto &[c, timestamps] = GetParam();
    GLVideo video;
    video.SetUseTimestamps(timestamps);
    ASSERT_EQ(video.OpenMedia(c.make(), "", -1, -1), MediaReader::kOpenVideoAndAudio);
    const FeederState &feed = video.GetFeederState();
    ASSERT_TRUE(video.Play());
    for (const ApartSeek &s : c.seeks) {
        SCOPED_TRACE(s.targetUs);
        const SeekDrawn seen = SeekAndDraw(video, s.targetUs);
        SCOPED_TRACE(testing::Message()
                     << "seek took " << seen.callUs << " us; position " << seen.positionUs << " at "
                     << seen.readUs << " us; first picture " << seen.first << " at " << seen.firstUs
                     << " us");
        EXPECT_FALSE(video.TakeMediaEnded());
        ASSERT_TRUE(video.IsVisible());
        // The clock starts again at the landing and runs from there.
        EXPECT_GE(seen.positionUs, s.landingUs - 100000);
        EXPECT_LE(seen.positionUs, s.landingUs + seen.readUs + 100000);
        // The first picture after the seek is the landing's, or one just after it.
        const int landing = static_cast<int>(s.landingUs / kFrameUs);
        EXPECT_GE(seen.first, landing);
        EXPECT_LE(seen.first,
                  std::min<int64_t>(c.lastPicture, landing + 1 + seen.firstUs / kFrameUs));
        // The sound is never given up for the file: there is sound where there is any.
        EXPECT_TRUE(feed.audioRunning.load());
        if (s.sound) {
            EXPECT_GT(feed.primedBuffers.load(), 0);
            EXPECT_TRUE(test::WaitFor([&] { return video.GetBuffersQueued() > 0; }));
        } else {
            EXPECT_EQ(feed.primedBuffers.load(), 0);
            EXPECT_EQ(video.GetBuffersQueued(), 0);
            // The priming gave up at once rather than waiting its tries out for sound that
            // cannot come.
            EXPECT_LT(feed.primingTries.load(), 2000);
            EXPECT_LT(seen.callUs, 2000000);
        }
        ASSERT_TRUE(DrawUntil(video, [&] { return video.GetPosition() >= s.landingUs + 300000; }));
    }

    // The end came after the furthest position seen, by at most the time since it was seen.
    const auto now = [] { return static_cast<int64_t>(GetMicroClock()); };
    int64_t furthest = 0, seenAt = now();
    ASSERT_TRUE(DrawUntil(
        video,
        [&] {
            const int64_t position = video.GetPosition();
            if (position > furthest) {
                furthest = position;
                seenAt = now();
            }
            return video.TakeMediaEnded();
        },
        std::chrono::seconds(30)));
    EXPECT_GE(furthest + (now() - seenAt), c.endUs - 300000) << "ended by " << furthest;
    // The pictures played out: the last ones were shown (a busy host may skip a few).
    EXPECT_GE(ShownFrame(video), c.lastPicture - 10);
    EXPECT_LE(ShownFrame(video), c.lastPicture);
}

INSTANTIATE_TEST_SUITE_P(Clips, GLVideoApart,
                         ::testing::Combine(::testing::ValuesIn(kApartClips), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ApartCase> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Stamped" : "Counted");
                         });

TEST_F(GLVideoOnScreen, TheEndIsReportedOnceAndAStopFromThereIsSafe) {
    struct Counter {
        std::atomic<int> calls{0};
        static void Hook(GLVideo *video, void *user) {
            static_cast<Counter *>(user)->calls.fetch_add(1);
            video->Stop();  // on the render thread, inside Draw
        }
    } counter;
    GLVideo video;
    video.SetEndHook(&Counter::Hook, &counter);
    ASSERT_EQ(video.OpenMedia(CodedClip("1"), "", -1, -1), MediaReader::kOpenVideoAndAudio);
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(DrawUntil(video, [&] { return counter.calls.load() > 0; }));
    DrawFor(video, std::chrono::milliseconds(300));
    EXPECT_EQ(counter.calls.load(), 1);
    EXPECT_FALSE(video.IsVisible());
    EXPECT_EQ(video.GetStatus(), GLVideo::kStatusNone);

    // Without a hook the owner takes the report itself, once.
    video.SetEndHook(nullptr, nullptr);
    ASSERT_EQ(video.OpenMedia(CodedClip("1"), "", -1, -1), MediaReader::kOpenVideoAndAudio);
    ASSERT_TRUE(video.Play());
    ASSERT_TRUE(DrawUntil(video, [&] { return video.GetStatus() == GLVideo::kStatusEnded; }));
    EXPECT_TRUE(video.TakeMediaEnded());
    EXPECT_FALSE(video.TakeMediaEnded());
}

TEST_F(GLVideoOnScreen, StopFromAnotherThreadWhileTheRenderThreadDraws) {
    GLVideo video;
    const std::string clips[] = {RedClip(), CodedClip("2")};
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread controller([&] {
        for (int round = 0; round < 50; ++round) {
            if (video.OpenMedia(clips[round % 2], "", -1, -1) != MediaReader::kOpenFailed)
                opened.fetch_add(1);
            video.Play();
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 7 * 5));
            video.Stop();
        }
        done.store(true);
    });
    // The render thread at 100 frames per second.
    while (!done.load()) {
        video.Draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    controller.join();
    EXPECT_EQ(opened.load(), 50);
}

TEST_F(GLVideoOnScreen, TurnedClipsAreShownUpright) {
    std::vector<int> turns;
    for (int word : {0, 90, 180, 270}) {
        SCOPED_TRACE(word);
        GLVideo video;
        ASSERT_EQ(video.OpenMedia(MarkedClip(word), "", -1, -1), MediaReader::kOpenVideoAndAudio);
        SetPictureQuad(video);
        ASSERT_TRUE(video.Play());
        ASSERT_TRUE(DrawUntil(video, [&] { return video.GetTextureId() != 0; }));
        gl.Clear(0, 0, 0);
        video.Draw();
        // Where the red marker of the stored top-left corner landed, 10% in from each corner.
        const std::pair<test::Corner, std::pair<int, int>> corners[] = {
            {test::Corner::TopLeft, {80, 48}},
            {test::Corner::TopRight, {719, 48}},
            {test::Corner::BottomRight, {719, 436}},
            {test::Corner::BottomLeft, {80, 436}},
        };
        test::Corner red = test::Corner::None;
        int redCount = 0;
        for (const auto &[corner, xy] : corners) {
            const test::Rgba px = gl.ReadPixel(xy.first, xy.second);
            if (px.r > 180 && px.g < 80) {
                red = corner;
                ++redCount;
            }
        }
        ASSERT_EQ(redCount, 1);
        EXPECT_EQ(test::TurnToCorner(red), video.GetDisplayRotation());
        turns.push_back(video.GetDisplayRotation());
    }
    std::sort(turns.begin(), turns.end());
    EXPECT_EQ(turns, (std::vector<int>{0, 90, 180, 270}));
}

// ---- Options and drawing forms the preview does not use ----

namespace {

// A stream of junk that trickles into a named pipe a byte at a time, for an Open that waits.
class TricklingPipe {
public:
    explicit TricklingPipe(const std::string &path) : path_(path) {
        // A reader that gives up closes its end under the writer.
        std::signal(SIGPIPE, SIG_IGN);
        made_ = ::mkfifo(path.c_str(), 0600) == 0;
        if (made_) writer_ = std::thread([this] { Write(); });
    }
    ~TricklingPipe() {
        stop_.store(true);
        if (writer_.joinable()) writer_.join();
        ::unlink(path_.c_str());
    }
    bool Made() const { return made_; }

private:
    void Write() {
        int fd = -1;
        while (!stop_.load() && fd < 0) {
            fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        while (!stop_.load() && fd >= 0 && ::write(fd, "j", 1) != -1)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fd >= 0) ::close(fd);
    }
    std::string path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// The picture number at the centre of the window.
int CentreFrame(test::GLHarness &gl) {
    const test::Rgba px = gl.ReadCenter();
    return CountedFrame(px.r, px.g, px.b);
}

struct StreamInfo {
    int calls = 0;
    int width = 0, height = 0, codedWidth = 0, codedHeight = 0, pixelFormat = -1;
    static void Hook(int width, int height, int codedWidth, int codedHeight, int pixelFormat,
                     void *user) {
        auto *info = static_cast<StreamInfo *>(user);
        ++info->calls;
        info->width = width;
        info->height = height;
        info->codedWidth = codedWidth;
        info->codedHeight = codedHeight;
        info->pixelFormat = pixelFormat;
    }
};

// MPEG-TS whose sound begins 1.5 s after its pictures: the stream analysis meets it late.
std::string LateSoundTs() {
    return MakeFixture("late_sound.ts", Join({TestSrc("64x48", "25", "3"),
                                              {"-itsoffset", "1.5"},
                                              Sine("1.5"),
                                              {"-c:v", "mpeg2video", "-c:a", "aac"}}));
}

// One option or drawing form on its main path: set before Open, checked after it.
struct OptionCase {
    const char *name;
    std::function<void(GLVideo &)> set;
    std::function<std::string()> clip;
    int opened;
    std::function<void(GLVideo &)> check;
};

// The threads the process runs now, as the kernel lists them.
int ThreadsOfThisProcess() {
    int count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *task = readdir(tasks))
            if (task->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

void RunOptionCases(const std::vector<OptionCase> &cases) {
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        GLVideo video;
        if (c.set) c.set(video);
        EXPECT_EQ(video.OpenMedia(c.clip(), "", -1, -1), c.opened);
        // Also after a wrong result: a check may end what its setting started.
        if (c.check) c.check(video);
    }
}

}  // namespace

// The picture's layout and the drawing forms, seen in the texture and on the screen.
TEST_F(GLVideoUploadGl, LayoutOptionsAndDrawingFormsTakeEffect) {
    RunOptionCases({
        {"an output size scales the pictures", [](GLVideo &v) { v.SetOutputSize(32, 24); },
         [] { return CodedClip("2"); }, MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             int w = 0, h = 0;
             v.GetOutputSize(&w, &h);
             EXPECT_EQ(w, 32);
             EXPECT_EQ(h, 24);
             EXPECT_EQ(v.GetTextureWidth(), RoundTextureSize(32));
             EXPECT_EQ(v.GetTextureHeight(), RoundTextureSize(24));
             ASSERT_TRUE(v.Play());
             ASSERT_TRUE(DrawUntil(v, [&] { return ShownFrame(v) >= 0; }));
             EXPECT_EQ(Texels(v).size(), size_t{RoundTextureSize(32)} * RoundTextureSize(24) * 3);
         }},
        {"a pixel format of four bytes fills an RGBA texture",
         [](GLVideo &v) {
             v.SetPixelFormat({GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, AV_PIX_FMT_RGBA});
         },
         [] { return CodedClip("2"); }, MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             EXPECT_EQ(v.GetPixelFormat().ffmpegFormat, AV_PIX_FMT_RGBA);
             ASSERT_TRUE(v.Play());
             ASSERT_TRUE(DrawUntil(v, [&] { return ShownFrame(v) >= 0; }));
             GLint format = 0;
             glBindTexture(GL_TEXTURE_2D, v.GetTextureId());
             glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
             glBindTexture(GL_TEXTURE_2D, 0);
             GLStateReset();
             EXPECT_EQ(format, GL_RGBA);
         }},
        {"a prepared picture is the one the next Draw shows", nullptr,
         [] { return CodedClip("2"); }, MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             // Before Play nothing is due; forced, the next Draw still skips its upload.
             EXPECT_FALSE(v.PrepareFrame(false));
             EXPECT_TRUE(v.PrepareFrame(true));
             ASSERT_TRUE(v.Play());
             ASSERT_TRUE(test::WaitFor([&] { return v.GetPosition() >= 2 * kFrameUs; }));
             v.Draw();
             EXPECT_EQ(v.GetTextureId(), 0u);
             ASSERT_TRUE(test::WaitFor([&] { return v.PrepareFrame(false); }));
             const int prepared = ShownFrame(v);
             ASSERT_GE(prepared, 0);
             ASSERT_TRUE(
                 test::WaitFor([&] { return v.GetPosition() >= (prepared + 3) * kFrameUs; }));
             v.Draw();
             EXPECT_EQ(ShownFrame(v), prepared);
             v.Draw();
             EXPECT_GT(ShownFrame(v), prepared);
         }},
        {"DrawBound uploads and draws with the caller's texturing", nullptr,
         [] { return CodedClip("2"); }, MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             SetPictureQuad(v);
             ASSERT_TRUE(v.Play());
             EnableTexture2D();
             GLSetShaderTint(1.0f, 1.0f, 1.0f, 1.0f);
             glColor4ub(255, 255, 255, 255);
             int onScreen = -1;
             ASSERT_TRUE(test::WaitFor([&] {
                 gl.Clear(0, 0, 0);
                 v.DrawBound();
                 onScreen = CentreFrame(gl);
                 return onScreen > 2;
             }));
             EXPECT_EQ(onScreen, ShownFrame(v));
         }},
        {"kept textures outlast a stop and take the next file's pictures", nullptr,
         [] { return CodedClip("2"); }, MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             ASSERT_TRUE(v.Play());
             ASSERT_TRUE(DrawUntil(v, [&] { return ShownFrame(v) >= 0; }));
             const GLuint id = v.GetTextureId();
             v.SetKeepTextures(true);
             EXPECT_FALSE(v.IsVisible());  // the media closed
             EXPECT_EQ(v.GetTexture(0), id);
             EXPECT_TRUE(glIsTexture(id));
             ASSERT_EQ(v.OpenMedia(CodedClip("2"), "", -1, -1), MediaReader::kOpenVideoAndAudio);
             ASSERT_TRUE(v.Play());
             ASSERT_TRUE(DrawUntil(v, [&] { return v.GetTextureId() != 0; }));
             EXPECT_EQ(v.GetTextureId(), id);
             EXPECT_TRUE(DrawUntil(v, [&] { return ShownFrame(v) > 2; }));
             v.SetKeepTextures(false);
             EXPECT_EQ(v.GetTexture(0), 0u);
             EXPECT_FALSE(glIsTexture(id));
         }},
    });
}

// The options of opening, seen in what opens, the sound queued and the figures handed out.
TEST_F(GLVideoOnScreen, OpenOptionsTakeEffect) {
    const auto now = [] { return static_cast<int64_t>(GetMicroClock()); };
    const test::TempFolder dir;
    const TricklingPipe pipe(dir.File("pipe.mp4"));
    ASSERT_TRUE(pipe.Made());
    StreamInfo info;
    std::atomic<bool> opening{false};
    std::thread aborter;
    int64_t abortFrom = 0;
    int64_t lateSoundFromUs = 0;
    RunOptionCases({
        {"an open waiting on a slow file gives up when aborted",
         [&](GLVideo &v) {
             v.SetOpenTimeout(120000);  // far beyond the wait below
             abortFrom = now();
             opening.store(true);
             aborter = std::thread([&] {
                 while (opening.load()) {
                     v.AbortOpen();
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                 }
             });
         },
         [&] { return dir.File("pipe.mp4"); }, MediaReader::kOpenFailed,
         [&](GLVideo &) {
             opening.store(false);
             aborter.join();
             EXPECT_LT(now() - abortFrom, 30000000);
         }},
        {"without pictures only the sound plays", [](GLVideo &v) { v.SetVideoEnabled(false); },
         [] { return CodedClip("2"); }, MediaReader::kOpenAudio,
         [&](GLVideo &v) {
             EXPECT_FALSE(v.HasVideo());
             ASSERT_TRUE(v.Play());
             EXPECT_TRUE(test::WaitFor([&] { return v.GetBuffersQueued() > 0; }));
             DrawFor(v, std::chrono::milliseconds(200));
             EXPECT_EQ(v.GetTextureId(), 0u);
         }},
        {"without sound only the pictures play", [](GLVideo &v) { v.SetAudioEnabled(false); },
         [] { return CodedClip("2"); }, MediaReader::kOpenVideo,
         [&](GLVideo &v) {
             EXPECT_FALSE(v.GetFeederState().audioRunning.load());
             ASSERT_TRUE(v.Play());
             EXPECT_TRUE(DrawUntil(v, [&] { return ShownFrame(v) > 2; }));
             EXPECT_EQ(v.GetBuffersQueued(), 0);
         }},
        {"no buffer length takes the reader's quarter second", nullptr,
         [] { return CodedClip("2"); }, MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             EXPECT_FLOAT_EQ(v.GetBufferSeconds(), 0.25f);
             // A quarter second of pictures, at least ten chunks of sound, queued ahead.
             EXPECT_EQ(v.GetFeederState().primedBuffers.load(), 10);
             EXPECT_EQ(v.GetBuffersQueued(), 10);
         }},
        {"longer buffers queue more sound ahead", [](GLVideo &v) { v.SetBufferSeconds(0.6f); },
         [] { return CodedClip("4"); }, MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             // 0.6 s of pictures at 25 a second, as many chunks of sound.
             EXPECT_EQ(v.GetFeederState().primedBuffers.load(), 15);
             EXPECT_EQ(v.GetBuffersQueued(), 15);
         }},
        {"the whole stream analysis finds sound that begins late", nullptr, &LateSoundTs,
         MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) { lateSoundFromUs = v.GetFeederState().primedFromUs.load(); }},
        // The sound's decoder tells its layout with its first frame, and the sound plays; where
        // it begins, only the analysis could have told.
        {"a short stream analysis does not reach it",
         [](GLVideo &v) { v.SetMaxAnalyzeDuration(100000); }, &LateSoundTs,
         MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             EXPECT_EQ(v.GetMaxAnalyzeDuration(), 100000);
             EXPECT_EQ(v.GetAudioRate(), 44100);
             EXPECT_GT(v.GetBuffersQueued(), 0);
             EXPECT_LT(v.GetFeederState().primedFromUs.load(), lateSoundFromUs);
         }},
        {"the stream information hook has the picture decoder's figures",
         [&](GLVideo &v) { v.SetStreamInfoHook(&StreamInfo::Hook, &info); },
         [] { return CodedClip("2"); }, MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &) {
             EXPECT_EQ(info.calls, 1);
             EXPECT_EQ(info.width, 64);
             EXPECT_EQ(info.height, 48);
             EXPECT_GE(info.codedWidth, 64);
             EXPECT_GE(info.codedHeight, 48);
             EXPECT_EQ(info.pixelFormat, AV_PIX_FMT_YUV420P);
         }},
        {"the picture decoder takes the threads asked for",
         [](GLVideo &v) {
             v.SetVideoDecoderThreads(1);
             v.SetDecoderThreads(4);
             v.SetDecoderThreads(0);  // ignored, as every count below one
         },
         [] { return CodedClip("2"); }, MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             // Four frame threads of the decoder beside what an open with the defaults runs.
             const int threaded = ThreadsOfThisProcess();
             v.Stop();
             GLVideo plain;
             ASSERT_EQ(plain.OpenMedia(CodedClip("2"), "", -1, -1),
                       MediaReader::kOpenVideoAndAudio);
             EXPECT_GE(threaded - ThreadsOfThisProcess(), 3);
         }},
        {"the sound side's offset seeks the media", nullptr, [] { return CodedClip("4"); },
         MediaReader::kOpenVideoAndAudio,
         [&](GLVideo &v) {
             ALObj &sound = v;
             ASSERT_TRUE(v.Play());
             const int64_t from = now();
             sound.SetSecOffset(2.0f);
             EXPECT_EQ(sound.GetSecOffset(), 0.0f);
             // A sample offset means nothing to a whole file: it neither seeks nor reads back.
             sound.SetSampleOffset(44100);
             EXPECT_EQ(sound.GetSampleOffset(), 0);
             const int64_t position = v.GetPosition();
             EXPECT_GE(position, 2000000 - 100000);
             EXPECT_LE(position, 2000000 + (now() - from) + 100000);
             int shown = -1;
             ASSERT_TRUE(DrawUntil(v, [&] { return (shown = ShownFrame(v)) >= 50; }));
             EXPECT_LE(shown, 51 + (now() - from) / kFrameUs);
             EXPECT_TRUE(test::WaitFor([&] { return v.GetBuffersQueued() > 0; }));
         }},
    });
}

// Rendered by OpenAL Soft's wave writer: the sound plays, comes back after a seek, and stops
// with the media.
TEST(GLVideoSound, SoundPlaysAndResumesAfterASeek) {
    const std::string clip = CodedClip("4");
    if (!sound_test::InChild()) {
        test::TempFolder dir;
        const std::string out = dir.File("out.wav"), times = dir.File("times");
        std::vector<std::string> env = sound_test::WaveWriterEnv(dir, out);
        env.push_back("SOUND_TEST_TIMES=" + times);
        ASSERT_EQ(sound_test::RunInChild(env), 0);
        // Microseconds from just before the device opened: Play, the seek, the stop at the end.
        std::vector<double> at;
        for (const std::string &word :
             {std::string("play"), std::string("seek"), std::string("stop")}) {
            const std::string all = test::ReadFile(times);
            const size_t p = all.find(word + "=");
            ASSERT_NE(p, std::string::npos) << word;
            at.push_back(std::stod(all.substr(p + word.size() + 1)) * 44100.0 / 1e6);
        }
        const std::vector<int16_t> left = sound_test::LeftChannelOf(out);
        auto loud = [&](double from, double to) {
            for (size_t i = static_cast<size_t>(std::max(0.0, from));
                 i < left.size() && i < static_cast<size_t>(to); ++i)
                if (std::abs(left[i]) > 300) return true;
            return false;
        };
        const double second = 44100.0;
        EXPECT_TRUE(loud(at[0] + 0.2 * second, at[0] + 0.8 * second)) << "no sound after Play";
        EXPECT_TRUE(loud(at[1] + 0.3 * second, at[1] + 0.8 * second)) << "no sound after the seek";
        EXPECT_FALSE(loud(at[2] + 0.2 * second, static_cast<double>(left.size())))
            << "sound after the stop";
        const auto spans = sound_test::SoundSpans(left, 300, 2205);
        ASSERT_FALSE(spans.empty());
        EXPECT_NEAR(sound_test::ToneFrequency(left, spans.front(), 44100), 440.0, 2.0);
        return;
    }
    // The wave writer counts its samples from when its thread starts, somewhere inside
    // InitALDevice. Timing from before the call puts every mark at or after its true place in
    // the file, however long a busy host stalls us in there: the silence after the stop is
    // never looked for while the sound before it still plays.
    const uint64_t opened = GetMicroClock();
    ASSERT_TRUE(InitALDevice());
    std::string times;
    auto mark = [&](const char *word) {
        times += std::string(word) + "=" + std::to_string(GetMicroClock() - opened) + "\n";
    };
    {
        test::GLHarness gl;
        ASSERT_TRUE(gl.Ok());
        GLVideo video;
        ASSERT_EQ(video.OpenMedia(clip, "", -1, -1), MediaReader::kOpenVideoAndAudio);
        mark("play");
        ASSERT_TRUE(video.Play());
        ASSERT_TRUE(DrawUntil(video, [&] { return video.GetPosition() >= 1000000; }));
        mark("seek");
        const SeekSeen seen = SeekWhileDrawing(video, 3000000);
        ExpectPictureHeld(seen, 3000000);
        EXPECT_GE(seen.first, 70);
        EXPECT_LE(seen.first, 76);  // at or just before the target
        ASSERT_TRUE(DrawUntil(video, [&] { return video.TakeMediaEnded(); }));
        video.Stop();
        mark("stop");
        DrawFor(video, std::chrono::milliseconds(600));
    }
    ExitALDevice();
    test::WriteFile(std::getenv("SOUND_TEST_TIMES"), times);
}

// A machine without a sound device still plays the pictures; a file of sound alone fails.
TEST(GLVideoNoDevice, PicturesPlayWithoutASoundDevice) {
    const std::string clip = CodedClip("2");
    const std::string sound = SoundOnly();
    if (!sound_test::InChild()) {
        test::TempFolder dir;
        const std::string done = dir.File("done");
        ASSERT_EQ(sound_test::RunInChild({"ALSOFT_DRIVERS=nonexistent", "SOUND_TEST_DONE=" + done}),
                  0);
        EXPECT_EQ(test::ReadFile(done), "ok") << "the child did not run the test";
        return;
    }
    EXPECT_FALSE(InitALDevice());
    {
        test::GLHarness gl;
        ASSERT_TRUE(gl.Ok());
        GLVideo video;
        EXPECT_EQ(video.OpenMedia(sound, "", -1, -1), MediaReader::kOpenFailed);
        ASSERT_EQ(video.OpenMedia(clip, "", -1, -1), MediaReader::kOpenVideo);
        EXPECT_FALSE(video.HasAudio());
        ASSERT_TRUE(video.Play());
        int first = -1;
        ASSERT_TRUE(DrawUntil(video, [&] { return (first = ShownFrame(video)) >= 0; }));
        EXPECT_TRUE(DrawUntil(video, [&] { return ShownFrame(video) > first + 5; }));
        EXPECT_TRUE(video.Stop());
    }
    ExitALDevice();
    if (!::testing::Test::HasFailure()) test::WriteFile(std::getenv("SOUND_TEST_DONE"), "ok");
}

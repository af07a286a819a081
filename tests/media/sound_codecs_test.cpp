// Sound in the containers and codecs people bring: the reader decodes it in the layout its own
// decoder gives (not the one the stream analysis guessed), and GLVideo plays it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "media/al_device.h"
#include "media/gl_video.h"
#include "media/media_reader.h"
#include "tests/gl/gl_harness.h"
#include "tests/media/decoded_sound.h"
#include "tests/media/media_fixtures.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

using namespace media_test;

namespace {

const bool kNullDriverByDefault = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// A second of small pictures with a stereo tone in `soundCodec`, in `container`.
std::string SoundClip(const std::string &container, const std::string &videoCodec,
                      const std::string &soundCodec) {
    return MakeFixture("sound_" + soundCodec + "." + container,
                       Join({TestSrc("64x48", "25", "1"),
                             Sine("1", 48000),
                             {"-c:v", videoCodec, "-c:a", soundCodec, "-ac", "2", "-shortest"}}));
}

std::string FormatName(int format) {
    const char *name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return name ? name : "none";
}

// Plays an opened video, drawing, until its end is reported: the pictures reach the end of the
// media, and the end comes once.
void PlayToTheEnd(GLVideo &video) {
    struct Ends {
        std::atomic<int> count{0};
        static void Hook(GLVideo *, void *user) { static_cast<Ends *>(user)->count.fetch_add(1); }
    } ends;
    video.SetEndHook(&Ends::Hook, &ends);
    const int64_t duration = video.GetDuration();
    ASSERT_TRUE(video.Play());
    int64_t lastPicture = -1;
    ASSERT_TRUE(test::WaitFor([&] {
        if (video.PrepareFrame(false)) lastPicture = video.GetPosition();
        video.Draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ends.count.load() > 0;
    }));
    // The position when the last picture was taken; a busy host may have skipped the last few.
    EXPECT_GE(lastPicture, duration - 500000);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) video.Draw();
    EXPECT_EQ(ends.count.load(), 1);
    video.SetEndHook(nullptr, nullptr);
}

class SoundCodecs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitALDevice());
        ASSERT_TRUE(gl.Ok());
    }
    test::GLHarness gl;
};

}  // namespace

TEST_F(SoundCodecs, EachContainerAndCodecPlaysTheLayoutItsDecoderGives) {
    struct Case {
        const char *name;
        std::string path;
    };
    const Case cases[] = {
        // FFmpeg's analysis reports this sound as floats, as the MP3 decoder gives it; the MP2
        // decoder that plays it gives 16-bit samples.
        {"MP2 in MPEG-TS", TsMp2Recording()},
        {"MP2 in MPEG-PS", SoundClip("mpg", "mpeg2video", "mp2")},
        {"AC-3 in MPEG-TS", SoundClip("ts", "mpeg2video", "ac3")},
        {"AAC in MPEG-TS", SoundClip("ts", "mpeg2video", "aac")},
        {"MP3 in AVI", SoundClip("avi", "mpeg4", "libmp3lame")},
        {"PCM in MOV", SoundClip("mov", "mpeg4", "pcm_s16le")},
        {"Opus in MKV", SoundClip("mkv", "mpeg4", "libopus")},
        {"Vorbis in MKV", SoundClip("mkv", "mpeg4", "libvorbis")},
        {"AAC in MP4", SoundClip("mp4", "mpeg4", "aac")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MediaReader reader;
        ASSERT_EQ(reader.Open(c.path.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
        EXPECT_GT(reader.audioChunksDecoded.load(), 0);
        const DecodedSound decoded = DecodeSound(c.path, reader.GetAudioStreamIndex());
        ASSERT_GT(decoded.frames, 0);
        EXPECT_EQ(FormatName(reader.sampleFormat.load()), FormatName(decoded.format));
        EXPECT_EQ(reader.channels.load(), decoded.channels);
        EXPECT_EQ(reader.sampleRate.load(), decoded.rate);

        GLVideo video;
        ASSERT_EQ(video.OpenMedia(c.path, "", -1, -1), MediaReader::kOpenVideoAndAudio);
        EXPECT_TRUE(video.HasAudio());
        EXPECT_GT(video.GetBuffersQueued(), 0);
        EXPECT_EQ(video.GetAudioRate(), decoded.rate);
    }
}

// A recording as a DVB tuner makes it, timed as the preview times an .ts file (by counting its
// pictures, from where the stream starts): it opens with its sound queued, its pictures play to
// their end at 8 s with the sound, and the end comes once.
TEST_F(SoundCodecs, AnMpegTsRecordingPlaysWithItsSoundToItsEnd) {
    GLVideo video;
    video.SetUseTimestamps(false);
    ASSERT_EQ(video.OpenMedia(TsMp2Recording(), "", -1, -1), MediaReader::kOpenVideoAndAudio);
    EXPECT_GT(video.GetBuffersQueued(), 0);
    EXPECT_NEAR(static_cast<double>(video.GetDuration()), 8e6, 1e5);
    PlayToTheEnd(video);
    EXPECT_TRUE(video.GetFeederState().audioRunning.load());
    EXPECT_EQ(video.GetStatus(), GLVideo::kStatusEnded);
}

// Sound whose every frame fails to decode is given up, and the pictures play on alone to their
// end, timed as the preview times them.
TEST_F(SoundCodecs, SoundThatCannotBeDecodedLeavesThePicturesToPlayToTheEnd) {
    GLVideo video;
    video.SetUseTimestamps(false);
    ASSERT_EQ(video.OpenMedia(TsUndecodableSound(), "", -1, -1), MediaReader::kOpenVideo);
    EXPECT_FALSE(video.HasAudio());
    EXPECT_EQ(video.GetStatus(), GLVideo::kStatusAudioFailed);
    PlayToTheEnd(video);
    EXPECT_EQ(video.GetStatus(), GLVideo::kStatusEndedAudioFailed);
}

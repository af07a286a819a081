// The sound feeder on its own: the format chain, priming that finds nothing, and a source that
// runs dry. The media is a stand-in; OpenAL is the null back end.

#include "media/sound_feeder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

#include "media/al_device.h"
#include "media/al_format.h"
#include "platform/micro_clock.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

const bool kNullDriverByDefault = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// Media whose chunks are handed out by a rule the test picks.
class FakeSource : public FeederSource {
public:
    int sampleFormat = AV_SAMPLE_FMT_S16;
    int channels = 2;
    int64_t chunksDecoded = 10;
    // Chunks the priming and the first refills may take; -1 = none ever. The test raises it
    // while the feeder pulls.
    std::atomic<int> chunksAvailable{-1};
    int chunkBytes = 8820;  // 50 ms of 16-bit stereo at 44100 Hz

    // Chunks the media has for where it landed, all told; more may come while fewer were
    // handed out.
    std::atomic<int> soundThere{INT_MAX};

    std::atomic<int> pulls{0};
    std::atomic<int> handedOut{0};
    std::atomic<bool> gaveUp{false};
    std::atomic<int64_t> clockBase{1};

    int SampleFormat() override { return sampleFormat; }
    int Channels() override { return channels; }
    float SampleRate() override { return 44100.0f; }
    int64_t ChunksDecoded() override { return chunksDecoded; }
    int64_t PrimingStartUs() override { return 0; }
    int64_t LandingUs() override { return 0; }
    bool SoundMayCome() override { return handedOut.load() < soundThere.load(); }
    uint8_t *Pull(int64_t, MediaRingEntry **entry, int32_t *size) override {
        pulls.fetch_add(1);
        if (handedOut.load() >= chunksAvailable.load()) return nullptr;
        handedOut.fetch_add(1);
        data_.assign(chunkBytes, 0x10);
        *entry = &entry_;
        *size = chunkBytes;
        return data_.data();
    }
    void Release(MediaRingEntry *) override {}
    bool IsPlaying() override { return true; }
    int64_t ClockBase() override { return clockBase.load(); }
    void SetClockBase(int64_t base) override { clockBase.store(base); }
    void GiveUpSound() override { gaveUp.store(true); }

private:
    std::vector<uint8_t> data_;
    MediaRingEntry entry_;
};

struct FeederRun {
    ALObj al;
    FakeSource source;
    FeederState state;
    ZThread thread;
    FeederRun() {
        thread.SetCallback(
            [](ZThread *t, void *self) {
                auto *run = static_cast<FeederRun *>(self);
                RunSoundFeeder(t, run->al, run->source, run->state);
            },
            this);
    }
    bool Start() {
        state.audioRunning.store(true);
        return thread.Start();
    }
};

class SoundFeederTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitALDevice()); }
};

}  // namespace

TEST_F(SoundFeederTest, FormatChainTable) {
    const ALenum stereoFloat = ALFormatByName("AL_FORMAT_STEREO_FLOAT32");
    struct Case {
        const char *name;
        int sampleFormat, channels;
        ALenum format;
        bool convert, to16, interleave;
    };
    const Case cases[] = {
        {"16-bit stereo as it is", AV_SAMPLE_FMT_S16, 2, AL_FORMAT_STEREO16, false, false, false},
        {"16-bit mono as it is", AV_SAMPLE_FMT_S16, 1, AL_FORMAT_MONO16, false, false, false},
        {"planar 16-bit 5.1 plays all six, interleaved", AV_SAMPLE_FMT_S16P, 6,
         ALFormatByName("AL_FORMAT_51CHN16"), false, false, true},
        {"planar float 5.1 mixed to float stereo", AV_SAMPLE_FMT_FLTP, 6, stereoFloat, true, false,
         false},
        {"planar float stereo interleaved only", AV_SAMPLE_FMT_FLTP, 2, stereoFloat, false, false,
         true},
        {"double stereo to 16 bits", AV_SAMPLE_FMT_DBL, 2, AL_FORMAT_STEREO16, true, true, false},
        {"32-bit 5.1 to 16-bit stereo, never a float format", AV_SAMPLE_FMT_S32, 6,
         AL_FORMAT_STEREO16, true, true, false},
        {"planar 32-bit mono to 16-bit mono", AV_SAMPLE_FMT_S32P, 1, AL_FORMAT_MONO16, true, true,
         false},
        {"double mono to 16-bit mono", AV_SAMPLE_FMT_DBL, 1, AL_FORMAT_MONO16, true, true, false},
        {"64-bit integers are given up", AV_SAMPLE_FMT_S64, 2, 0, false, false, false},
        {"an unknown format is given up", -1, 2, 0, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FeederFormat f = ChooseFeederFormat(c.sampleFormat, c.channels);
        EXPECT_EQ(f.format, c.format);
        if (!c.format) continue;
        EXPECT_EQ(f.convert, c.convert);
        EXPECT_EQ(f.to16, c.to16);
        EXPECT_EQ(f.interleave, c.interleave);
    }
}

TEST_F(SoundFeederTest, PrimingThatFindsNothingGivesTheSoundUp) {
    FeederRun run;
    run.source.chunksDecoded = 10;
    ASSERT_TRUE(run.Start());
    // Ten buffers, 256 tries each, one millisecond apart: about 2.6 s.
    ASSERT_TRUE(
        test::WaitFor([&] { return !run.state.audioRunning.load(); }, std::chrono::seconds(60)));
    run.thread.Stop();
    EXPECT_EQ(run.state.primingTries.load(), 10 * 256);
    EXPECT_EQ(run.source.pulls.load(), 10 * 256);
    EXPECT_TRUE(run.source.gaveUp.load());
    EXPECT_FALSE(run.state.audioStarted.load());
    EXPECT_EQ(run.al.GetBuffersQueued(), 0);
}

// Where the media landed with little sound or none (a seek past the sound's end, or before a
// late start), priming does not wait for sound that cannot come: what there is plays at once,
// or the pictures go on alone from the landing. The sound stays, for a seek back into it.
TEST_F(SoundFeederTest, PrimingTakesWhatSoundThereIsWithoutWaiting) {
    struct Case {
        const char *name;
        int chunks;
    };
    const Case cases[] = {
        {"no sound where the media landed", 0},
        {"the sound ends soon after the landing", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeederRun run;
        run.source.chunksAvailable.store(c.chunks);
        run.source.soundThere.store(c.chunks);
        const int64_t started = static_cast<int64_t>(GetMicroClock());
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(test::WaitFor([&] { return run.state.audioStarted.load(); }));
        EXPECT_EQ(run.state.primedBuffers.load(), c.chunks);
        EXPECT_LT(run.state.primingTries.load(), 256);  // not even one buffer's tries
        EXPECT_TRUE(run.state.audioRunning.load());
        EXPECT_FALSE(run.source.gaveUp.load());
        if (c.chunks == 0) {
            EXPECT_EQ(run.al.GetBuffersQueued(), 0);
            // The clock starts at the landing (0 here) as the pictures go on.
            EXPECT_GE(run.source.clockBase.load(), started);
        }

        // A seek back into the sound: it is primed and plays again.
        run.state.audioStarted.store(false);
        run.source.soundThere.store(INT_MAX);
        run.source.chunksAvailable.store(1000);
        run.state.reprime.store(true);
        ASSERT_TRUE(test::WaitFor([&] { return run.state.audioStarted.load(); }));
        EXPECT_EQ(run.state.primedBuffers.load(), 10);
        EXPECT_TRUE(test::WaitFor([&] { return run.al.IsPlaying(); }));
        run.thread.Stop();
    }
}

TEST_F(SoundFeederTest, SoundThatCannotPlayIsGivenUpAtOnce) {
    struct Case {
        const char *name;
        int sampleFormat;
        int64_t chunksDecoded;
    };
    const Case cases[] = {
        {"a layout no format takes", AV_SAMPLE_FMT_S64, 10},
        // The media is paused until Play: priming would wait seconds for nothing.
        {"nothing decoded by the time the feeder starts", AV_SAMPLE_FMT_S16, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeederRun run;
        run.source.sampleFormat = c.sampleFormat;
        run.source.chunksDecoded = c.chunksDecoded;
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(test::WaitFor([&] { return !run.state.audioRunning.load(); }));
        run.thread.Stop();
        EXPECT_TRUE(run.source.gaveUp.load());
        EXPECT_EQ(run.source.pulls.load(), 0);
        EXPECT_FALSE(run.state.audioStarted.load());
    }
}

TEST_F(SoundFeederTest, ASourceThatRunsDryIsNotPlayedAgain) {
    // Four chunks prime the queue, then the media has nothing more: the quarter second of
    // sound plays once and the queue empties, instead of the old buffers starting over.
    FeederRun run;
    run.source.chunksDecoded = 4;
    run.source.chunksAvailable.store(4);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(test::WaitFor([&] { return run.state.audioStarted.load(); }));
    EXPECT_EQ(run.state.primedBuffers.load(), 4);
    ASSERT_TRUE(
        test::WaitFor([&] { return run.al.GetBuffersQueued() == 0; }, std::chrono::seconds(10)));
    // A while later it is still quiet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run.al.GetBuffersQueued(), 0);
    EXPECT_FALSE(run.al.IsPlaying());
    EXPECT_TRUE(run.state.audioRunning.load());

    // New sound restarts it once the queue is full again.
    run.source.chunksAvailable.store(1000);
    EXPECT_TRUE(test::WaitFor([&] { return run.al.IsPlaying(); }, std::chrono::seconds(10)));
    run.thread.Stop();
    EXPECT_FALSE(run.state.audioRunning.load());
    EXPECT_EQ(run.al.GetBuffersQueued(), 0);
}

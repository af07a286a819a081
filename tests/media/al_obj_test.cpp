// The OpenAL device and source wrapper: format names, the life of buffers, source parameters,
// the device's own operations on its context, and a machine without a sound device.

#include "media/al_obj.h"

#include <AL/alext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "media/al_device.h"
#include "media/al_format.h"
#include "media/al_sound.h"
#include "media/al_stream.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/sound_support.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

// Tests run on OpenAL Soft's null back end unless a child asks for another.
const bool kNullDriverByDefault = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

class ALTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitALDevice()); }
};

std::string SineWav(const std::string &seconds, const std::string &codec = "pcm_s16le") {
    using namespace media_test;
    return MakeFixture("sine_" + codec + "_" + seconds + ".wav",
                       Join({Sine(seconds), {"-ac", "2", "-c:a", codec}}));
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

TEST_F(ALTest, FormatNamesFollowTheSampleLayout) {
    struct Case {
        int sampleFormat, channels;
        ALenum expected;
    };
    const Case cases[] = {
        {AV_SAMPLE_FMT_S16, 2, AL_FORMAT_STEREO16},
        {AV_SAMPLE_FMT_S16P, 1, AL_FORMAT_MONO16},
        {AV_SAMPLE_FMT_U8, 1, AL_FORMAT_MONO8},
        {AV_SAMPLE_FMT_U8P, 2, AL_FORMAT_STEREO8},
        {AV_SAMPLE_FMT_FLTP, 2, ALFormatByName("AL_FORMAT_STEREO_FLOAT32")},
        {AV_SAMPLE_FMT_S16, 6, ALFormatByName("AL_FORMAT_51CHN16")},
        // OpenAL Soft has no float 5.1: the feeder mixes such sound down.
        {AV_SAMPLE_FMT_FLT, 6, 0},
        // Integer 32-bit sound must never reach the "…32" names, which are float formats.
        {AV_SAMPLE_FMT_S32, 6, 0},
        {AV_SAMPLE_FMT_S32P, 8, 0},
        {AV_SAMPLE_FMT_S32, 2, 0},
        {AV_SAMPLE_FMT_DBL, 2, 0},
        {AV_SAMPLE_FMT_DBLP, 1, 0},
        {AV_SAMPLE_FMT_S64, 2, 0},
        {AV_SAMPLE_FMT_S16, 3, 0},
        {AV_SAMPLE_FMT_S16, 0, 0},
        {-1, 2, 0},
        {AV_SAMPLE_FMT_NB, 2, 0},
    };
    EXPECT_NE(ALFormatByName("AL_FORMAT_STEREO_FLOAT32"), 0);
    EXPECT_NE(ALFormatByName("AL_FORMAT_51CHN16"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.sampleFormat << ", " << c.channels);
        EXPECT_EQ(ALFormatFor(c.sampleFormat, c.channels), c.expected);
    }
}

TEST_F(ALTest, BuffersAreDeletedNotLeaked) {
    // A loaded and playing sound lets go of its buffer at once on Release.
    ALSound sound;
    ASSERT_TRUE(sound.Load(SineWav("1")));
    ASSERT_EQ(sound.GetBufferCount(), 1);
    const ALuint loaded = sound.GetBuffer(0);
    ASSERT_TRUE(sound.Play());
    ASSERT_TRUE(sound.IsPlaying());
    // Loading again replaces the buffer attached to the source. (OpenAL reuses the ids of
    // deleted buffers, so only an id that did not come back must be gone.)
    ASSERT_TRUE(sound.Load(SineWav("1")));
    const ALuint reloaded = sound.GetBuffer(0);
    if (reloaded != loaded) {
        EXPECT_FALSE(alIsBuffer(loaded));
    }
    ASSERT_TRUE(sound.Play());
    const auto start = std::chrono::steady_clock::now();
    sound.Release();
    // Half a second of retries would mean the buffer was still attached.
    EXPECT_LT(MsSince(start), 400.0);
    EXPECT_FALSE(alIsBuffer(reloaded));
    EXPECT_EQ(sound.GetBufferCount(), 0);
    EXPECT_EQ(sound.GetSource(), 0u);

    // GenBuffers on an object that holds buffers deletes the earlier ones.
    ALObj obj;
    ASSERT_TRUE(obj.GenBuffers(3));
    const std::vector<ALuint> first(obj.GetBuffers(), obj.GetBuffers() + 3);
    ASSERT_TRUE(obj.GenBuffers(2));
    EXPECT_EQ(obj.GetBufferCount(), 2);
    for (ALuint id : first) {
        if (id != obj.GetBuffer(0) && id != obj.GetBuffer(1)) {
            EXPECT_FALSE(alIsBuffer(id)) << id;
        }
    }
    EXPECT_EQ(obj.GetBuffer(2), 0u);
    EXPECT_EQ(obj.GetBuffer(-1), 0u);

    // Asking to unqueue more than the object holds is refused.
    ALuint ids[3] = {};
    EXPECT_FALSE(obj.UnqueueBuffers(ids, 3));
    EXPECT_FALSE(obj.UnqueueBuffers(nullptr, 1));
    EXPECT_FALSE(obj.QueueBuffers(ids, 0));
}

TEST_F(ALTest, DeleteBuffersRetriesWhileASourcePlaysThem) {
    ALObj obj;
    ASSERT_TRUE(obj.GenBuffers(2));
    const std::vector<int16_t> silence(44100 * 2);  // a second of stereo
    const ALuint ids[2] = {obj.GetBuffer(0), obj.GetBuffer(1)};
    for (ALuint id : ids) {
        ASSERT_TRUE(obj.BufferDataFormat(id, AL_FORMAT_STEREO16, 44100, silence.data(),
                                         static_cast<int>(silence.size() * 2)));
    }
    ASSERT_TRUE(obj.QueueBuffers(ids, 2));
    EXPECT_EQ(obj.GetBuffersQueued(), 2);
    ASSERT_TRUE(obj.Play());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(obj.DeleteBuffers());
    EXPECT_GE(MsSince(start), (ALObj::kDeleteTries - 1) * ALObj::kDeleteRetryMs * 0.9);
    EXPECT_EQ(obj.GetBufferCount(), 0);
    EXPECT_EQ(obj.GetBuffers(), nullptr);
    // Still OpenAL's until the source lets them go.
    EXPECT_TRUE(alIsBuffer(ids[0]));
    alSourceStop(obj.GetSource());
    alSourcei(obj.GetSource(), AL_BUFFER, 0);
    alDeleteBuffers(2, ids);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(ALTest, SourceParametersRoundTrip) {
    ALObj obj;
    ASSERT_NE(obj.GetSource(), 0u);
    obj.SetGain(0.5f);
    EXPECT_FLOAT_EQ(obj.GetGain(), 0.5f);
    obj.SetSourcePosition(1, 2, 3);
    float x = 0, y = 0, z = 0;
    obj.GetSourcePosition(&x, &y, &z);
    EXPECT_FLOAT_EQ(y, 2.0f);
    obj.SetConeInnerAngle(90);
    EXPECT_EQ(obj.GetConeInnerAngle(), 90);
    obj.SetLooping(true);
    EXPECT_TRUE(obj.GetLooping());
    EXPECT_EQ(obj.GetLastError(), AL_NO_ERROR);
    obj.SetGain(-1.0f);  // refused by OpenAL: recorded, value kept
    EXPECT_EQ(obj.GetLastError(), AL_INVALID_VALUE);
    EXPECT_FLOAT_EQ(obj.GetGain(), 0.5f);
    for (float pitch : {0.0f, -1.0f}) {
        obj.SetPitch(pitch);
        EXPECT_FLOAT_EQ(obj.GetPitch(), 1.0f);
    }
    obj.SetPitch(2.0f);
    EXPECT_FLOAT_EQ(obj.GetPitch(), 2.0f);

    // Without the process-wide switch a new object has no source until asked.
    ALObj::SetGenerateSources(false);
    ALObj bare;
    ALObj::SetGenerateSources(true);
    EXPECT_EQ(bare.GetSource(), 0u);
    bare.ShareSource(&obj);
    EXPECT_EQ(bare.GetSource(), obj.GetSource());
    EXPECT_FALSE(bare.OwnsSource());
    bare.Release();  // a shared source is not deleted
    EXPECT_TRUE(alIsSource(obj.GetSource()));
    EXPECT_TRUE(bare.CreateSource());
    EXPECT_TRUE(bare.OwnsSource());
}

// ---- Every source parameter, read back from the OpenAL source itself ----

// Each setter must reach its own OpenAL parameter and each getter must read it from the source:
// a setter wired to the wrong name, or a getter that answers from anywhere but OpenAL, fails
// here. A value OpenAL refuses is recorded and leaves the parameter as it was.
TEST_F(ALTest, EverySourceParameterReachesTheSource) {
    ALObj obj;
    const ALuint source = obj.GetSource();
    ASSERT_NE(source, 0u);
    // The play position exists only on a source with sound that is playing or paused; paused,
    // it stays where it is put.
    ASSERT_TRUE(obj.GenBuffers(1));
    const std::vector<int16_t> silence(44100 * 2);  // a second of stereo
    ASSERT_TRUE(obj.BufferDataFormat(obj.GetBuffer(0), AL_FORMAT_STEREO16, 44100, silence.data(),
                                     static_cast<int>(silence.size() * 2)));
    obj.AttachBuffer(obj.GetBuffer(0));
    ASSERT_TRUE(obj.Play());
    ASSERT_TRUE(obj.Pause());
    ASSERT_TRUE(obj.IsPaused());

    struct FloatCase {
        const char *name;
        ALenum param;
        void (ALObj::*set)(float);
        float (ALObj::*get)();
        float value, fromOpenAL, refused;
    };
    const FloatCase floats[] = {
        {"sec offset", AL_SEC_OFFSET, &ALObj::SetSecOffset, &ALObj::GetSecOffset, 0.5f, 0.25f,
         -1.0f},
        {"gain", AL_GAIN, &ALObj::SetGain, &ALObj::GetGain, 0.5f, 0.75f, -1.0f},
        {"max gain", AL_MAX_GAIN, &ALObj::SetMaxGain, &ALObj::GetMaxGain, 0.75f, 0.5f, -1.0f},
        {"min gain", AL_MIN_GAIN, &ALObj::SetMinGain, &ALObj::GetMinGain, 0.25f, 0.125f, -1.0f},
        {"cone outer gain", AL_CONE_OUTER_GAIN, &ALObj::SetConeOuterGain, &ALObj::GetConeOuterGain,
         0.5f, 0.25f, 2.0f},
        {"reference distance", AL_REFERENCE_DISTANCE, &ALObj::SetReferenceDistance,
         &ALObj::GetReferenceDistance, 2.5f, 4.0f, -1.0f},
        {"max distance", AL_MAX_DISTANCE, &ALObj::SetMaxDistance, &ALObj::GetMaxDistance, 100.0f,
         50.0f, -1.0f},
        {"rolloff factor", AL_ROLLOFF_FACTOR, &ALObj::SetRolloffFactor, &ALObj::GetRolloffFactor,
         0.5f, 2.0f, -1.0f},
    };
    for (const FloatCase &c : floats) {
        SCOPED_TRACE(c.name);
        (obj.*c.set)(c.value);
        EXPECT_EQ(obj.GetLastError(), AL_NO_ERROR);
        ALfloat seen = -100.0f;
        alGetSourcef(source, c.param, &seen);
        EXPECT_FLOAT_EQ(seen, c.value);
        alSourcef(source, c.param, c.fromOpenAL);
        EXPECT_FLOAT_EQ((obj.*c.get)(), c.fromOpenAL);
        (obj.*c.set)(c.refused);
        EXPECT_EQ(obj.GetLastError(), AL_INVALID_VALUE);
        alGetSourcef(source, c.param, &seen);
        EXPECT_FLOAT_EQ(seen, c.fromOpenAL);
    }

    struct IntCase {
        const char *name;
        ALenum param;
        void (ALObj::*set)(int);
        int (ALObj::*get)();
        int value, fromOpenAL, refused;
    };
    const IntCase ints[] = {
        {"sample offset", AL_SAMPLE_OFFSET, &ALObj::SetSampleOffset, &ALObj::GetSampleOffset, 11025,
         4410, -1},
        {"cone inner angle", AL_CONE_INNER_ANGLE, &ALObj::SetConeInnerAngle,
         &ALObj::GetConeInnerAngle, 90, 45, 361},
        {"cone outer angle", AL_CONE_OUTER_ANGLE, &ALObj::SetConeOuterAngle,
         &ALObj::GetConeOuterAngle, 270, 180, 361},
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.name);
        (obj.*c.set)(c.value);
        EXPECT_EQ(obj.GetLastError(), AL_NO_ERROR);
        ALint seen = -100;
        alGetSourcei(source, c.param, &seen);
        EXPECT_EQ(seen, c.value);
        alSourcei(source, c.param, c.fromOpenAL);
        EXPECT_EQ((obj.*c.get)(), c.fromOpenAL);
        (obj.*c.set)(c.refused);
        EXPECT_EQ(obj.GetLastError(), AL_INVALID_VALUE);
        alGetSourcei(source, c.param, &seen);
        EXPECT_EQ(seen, c.fromOpenAL);
    }

    struct BoolCase {
        const char *name;
        ALenum param;
        void (ALObj::*set)(bool);
        bool (ALObj::*get)();
    };
    const BoolCase bools[] = {
        {"source relative", AL_SOURCE_RELATIVE, &ALObj::SetSourceRelative,
         &ALObj::GetSourceRelative},
        {"looping", AL_LOOPING, &ALObj::SetLooping, &ALObj::GetLooping},
    };
    for (const BoolCase &c : bools) {
        SCOPED_TRACE(c.name);
        for (const bool on : {true, false}) {
            (obj.*c.set)(on);
            EXPECT_EQ(obj.GetLastError(), AL_NO_ERROR);
            ALint seen = -100;
            alGetSourcei(source, c.param, &seen);
            EXPECT_EQ(seen, on ? AL_TRUE : AL_FALSE);
            alSourcei(source, c.param, on ? AL_FALSE : AL_TRUE);
            EXPECT_EQ((obj.*c.get)(), !on);
        }
    }

    struct VectorCase {
        const char *name;
        ALenum param;
        void (ALObj::*set)(float, float, float);
        void (ALObj::*get)(float *, float *, float *);
        float value[3], fromOpenAL[3];
    };
    const VectorCase vectors[] = {
        {"position",
         AL_POSITION,
         &ALObj::SetSourcePosition,
         &ALObj::GetSourcePosition,
         {1, 2, 3},
         {-4, 5, -6}},
        {"direction",
         AL_DIRECTION,
         &ALObj::SetDirection,
         &ALObj::GetDirection,
         {0, 0, -1},
         {1, 0.5f, 0}},
        {"velocity", AL_VELOCITY, &ALObj::SetVelocity, &ALObj::GetVelocity, {3, 0, -2}, {0, -1, 7}},
    };
    for (const VectorCase &c : vectors) {
        SCOPED_TRACE(c.name);
        (obj.*c.set)(c.value[0], c.value[1], c.value[2]);
        EXPECT_EQ(obj.GetLastError(), AL_NO_ERROR);
        ALfloat seen[3] = {-100, -100, -100};
        alGetSource3f(source, c.param, &seen[0], &seen[1], &seen[2]);
        alSource3f(source, c.param, c.fromOpenAL[0], c.fromOpenAL[1], c.fromOpenAL[2]);
        float got[3] = {-100, -100, -100};
        (obj.*c.get)(&got[0], &got[1], &got[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(seen[i], c.value[i]) << i;
            EXPECT_FLOAT_EQ(got[i], c.fromOpenAL[i]) << i;
        }
    }
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// The device object's own operations, on a device opened by the form that opens only the
// device: which context is current, and whether source updates are held back.
TEST_F(ALTest, DeviceOperationsActOnTheirContext) {
    // With the program's device open, the device-only form finds it and owns nothing.
    {
        const ALDevice second{ALDevice::DeviceOnly{}};
        EXPECT_FALSE(second.OwnsDevice());
        EXPECT_EQ(second.GetContext(), nullptr);
    }
    EXPECT_NE(ALDevice::GetDevice(), nullptr);
    EXPECT_NE(alcGetCurrentContext(), nullptr);

    ExitALDevice();
    ASSERT_EQ(ALDevice::GetDevice(), nullptr);
    {
        ALDevice device{ALDevice::DeviceOnly{}};
        ASSERT_NE(ALDevice::GetDevice(), nullptr);
        EXPECT_TRUE(device.OwnsDevice());
        EXPECT_EQ(device.GetContext(), nullptr);
        device.MakeCurrent();  // no context yet: nothing to make current
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
        ASSERT_TRUE(device.CreateContext());
        struct Step {
            const char *name;
            void (ALDevice::*op)();
            bool current;   // the device's context is current afterwards
            bool deferred;  // source updates are held back (while current)
        };
        const Step steps[] = {
            {"made current", &ALDevice::MakeCurrent, true, false},
            {"suspended", &ALDevice::Suspend, true, true},
            {"processed", &ALDevice::Process, true, false},
            {"cleared", &ALDevice::ClearCurrent, false, false},
            {"made current again", &ALDevice::MakeCurrent, true, false},
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            (device.*step.op)();
            EXPECT_EQ(alcGetCurrentContext(), step.current ? device.GetContext() : nullptr);
            if (step.current) {
                EXPECT_EQ(alGetBoolean(AL_DEFERRED_UPDATES_SOFT) == AL_TRUE, step.deferred);
            }
        }
        // Its context plays sound.
        ALObj obj;
        ASSERT_TRUE(obj.GenBuffers(1));
        const std::vector<int16_t> silence(4410 * 2);
        ASSERT_TRUE(obj.BufferDataFormat(obj.GetBuffer(0), AL_FORMAT_STEREO16, 44100,
                                         silence.data(), static_cast<int>(silence.size() * 2)));
        ASSERT_TRUE(obj.QueueBuffers(obj.GetBuffers(), 1));
        EXPECT_TRUE(obj.Play());
        obj.Release();
    }
    // Closed with its owner.
    EXPECT_EQ(ALDevice::GetDevice(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    ASSERT_TRUE(InitALDevice());
}

// With no sound device, everything reports failure quietly and nothing crashes.
TEST(ALNoDevice, EveryOperationFailsQuietly) {
    if (!sound_test::InChild()) {
        test::TempFolder dir;
        const std::string done = dir.File("done");
        ASSERT_EQ(sound_test::RunInChild({"ALSOFT_DRIVERS=nonexistent", "SOUND_TEST_DONE=" + done}),
                  0);
        EXPECT_TRUE(test::ReadFile(done) == "ok") << "the child did not run the test";
        return;
    }
    EXPECT_FALSE(InitALDevice());
    ASSERT_NE(GetALDevice(), nullptr);
    EXPECT_FALSE(GetALDevice()->GetFailureReason().empty());
    EXPECT_EQ(ALFormatFor(AV_SAMPLE_FMT_S16, 2), 0);

    ALObj obj;
    EXPECT_EQ(obj.GetSource(), 0u);
    EXPECT_FALSE(obj.CreateSource());
    EXPECT_FALSE(obj.GenBuffers(4));
    EXPECT_EQ(obj.GetBufferCount(), 0);
    EXPECT_FALSE(obj.Play());
    EXPECT_FALSE(obj.Pause());
    EXPECT_FALSE(obj.Stop());
    EXPECT_FALSE(obj.IsPlaying());
    EXPECT_FALSE(obj.IsPaused());
    obj.SetGain(0.5f);
    EXPECT_EQ(obj.GetGain(), 0.0f);
    EXPECT_EQ(obj.GetBuffersQueued(), 0);
    EXPECT_EQ(obj.GetBuffersProcessed(), 0);
    EXPECT_EQ(obj.GetSecOffset(), 0.0f);
    EXPECT_EQ(obj.GetAttachedBuffer(), 0u);
    int16_t pcm[4] = {};
    EXPECT_FALSE(obj.BufferData(1, 2, AV_SAMPLE_FMT_S16, 44100, pcm, sizeof pcm));
    EXPECT_TRUE(obj.DeleteBuffers());  // nothing to delete
    obj.Release();

    ALSound sound;
    EXPECT_FALSE(sound.Load(SineWav("0.5")));
    EXPECT_FALSE(sound.Play());
    ALStream stream;
    EXPECT_FALSE(stream.Open(SineWav("0.5")));
    EXPECT_FALSE(stream.Play());
    EXPECT_TRUE(stream.Stop());
    ExitALDevice();
    EXPECT_EQ(GetALDevice(), nullptr);
    if (!HasFailure()) test::WriteFile(std::getenv("SOUND_TEST_DONE"), "ok");
}

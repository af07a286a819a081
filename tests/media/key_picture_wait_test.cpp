// The wait for the first key picture of a media: the pictures before it are never decoded, the
// sound is not held up, and a stream that marks no key picture soon enough loses nothing.

#include "media/key_picture_wait.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kPictures = 0;
constexpr int kSound = 1;

// A packet of the given stream, time (milliseconds; negative = none) and flags; its position in
// the reading goes into its `pos` so that what passes on can be told apart.
PacketPtr MakePacket(int stream, int64_t ms, bool key, int64_t position, int size = 100) {
    PacketPtr packet(av_packet_alloc());
    packet->stream_index = stream;
    packet->pts = packet->dts = ms >= 0 ? ms : AV_NOPTS_VALUE;
    packet->flags = key ? AV_PKT_FLAG_KEY : 0;
    packet->pos = position;
    packet->size = size;  // only counted, never read
    return packet;
}

// Feeds a reading written as words: "v40" a picture at 40 ms, "k80" a key picture, "a20" sound,
// "v" a picture without a time, "B" a picture as large as the most held, "E" the end of the
// input, "C" a seek's cancel. Returns the positions (of the words) of what passed on, in order.
std::string Feed(KeyPictureWait &wait, const std::string &reading) {
    std::istringstream words(reading);
    std::string word, passedOn;
    std::vector<PacketPtr> out;
    for (int64_t position = 0; words >> word; ++position) {
        const int64_t ms = word.size() > 1 ? std::stoll(word.substr(1)) : -1;
        switch (word[0]) {
            case 'v':
            case 'k':
                wait.Take(MakePacket(kPictures, ms, word[0] == 'k', position), &out);
                break;
            case 'a':
                wait.Take(MakePacket(kSound, ms, true, position), &out);
                break;
            case 'B':
                wait.Take(MakePacket(kPictures, -1, false, position,
                                     static_cast<int>(KeyPictureWait::kMaxHeldBytes)),
                          &out);
                break;
            case 'E':
                wait.End(&out);
                break;
            case 'C':
                wait.Cancel();
                break;
        }
    }
    for (const PacketPtr &packet : out)
        passedOn += (passedOn.empty() ? "" : " ") + std::to_string(packet->pos);
    return passedOn;
}

struct WaitCase {
    const char *name;
    const char *reading;
    const char *passedOn;  // positions in the reading
    bool waiting;          // still waiting at the end
};

const WaitCase kCases[] = {
    {"StartsOnAKeyPicture", "k0 v40 a0 v80", "0 1 2 3", false},
    {"PicturesBeforeTheKeyAreDroppedSoundIsNot", "v0 a0 v40 a20 k80 v120 v40", "1 3 4 5 6", false},
    {"OnlyTheChosenPicturesWait", "a0 a20 a40", "0 1 2", true},
    {"HeldUpToFiveSecondsOfPictures", "v40 v0 a0 v5000", "2", true},
    {"PastFiveSecondsAllHeldPassOnInOrder", "v40 v0 a0 v5041 v5080", "2 0 1 3 4", false},
    {"TheEndOfTheInputPassesTheHeldOn", "v0 a0 v40 E v80", "1 0 2 4", false},
    {"PicturesWithoutTimesWaitForTheKey", "v v v k0", "3", false},
    {"TooManyBytesHeld", "v0 B v80", "0 1 2", false},
    {"ASeekDropsWhatIsHeld", "v0 v40 C E v80 k120", "4 5", false},
};

void PrintTo(const WaitCase &c, std::ostream *out) {
    *out << c.reading;
}

class KeyPictureWaitTest : public ::testing::TestWithParam<WaitCase> {};

}  // namespace

TEST_P(KeyPictureWaitTest, PassesOnWhatTheDecoderShouldHave) {
    const WaitCase &c = GetParam();
    KeyPictureWait wait;
    wait.Begin(kPictures, 1, 1000);
    EXPECT_EQ(Feed(wait, c.reading), c.passedOn);
    EXPECT_EQ(wait.Waiting(), c.waiting);
}

INSTANTIATE_TEST_SUITE_P(Readings, KeyPictureWaitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WaitCase> &info) {
                             return std::string(info.param.name);
                         });

// A stream with no time to go by: the wait gives up after a few thousand packets read, of any
// stream, and passes on every picture it held.
TEST(KeyPictureWait, GivesUpAfterSoManyPacketsRead) {
    KeyPictureWait wait;
    wait.Begin(kPictures, 1, 1000);
    std::vector<PacketPtr> out;
    wait.Take(MakePacket(kPictures, -1, false, 0), &out);
    for (int i = 1; i + 1 < KeyPictureWait::kMaxReads; ++i)
        wait.Take(MakePacket(kSound, -1, false, i), &out);
    EXPECT_TRUE(wait.Waiting());
    EXPECT_EQ(out.size(), static_cast<size_t>(KeyPictureWait::kMaxReads - 2));
    wait.Take(MakePacket(kPictures, -1, false, KeyPictureWait::kMaxReads - 1), &out);
    EXPECT_FALSE(wait.Waiting());
    ASSERT_EQ(out.size(), static_cast<size_t>(KeyPictureWait::kMaxReads));
    EXPECT_EQ(out[out.size() - 2]->pos, 0);
    EXPECT_EQ(out.back()->pos, KeyPictureWait::kMaxReads - 1);
}

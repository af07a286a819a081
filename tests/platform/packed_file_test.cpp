#include "platform/packed_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "platform/files.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/test_support.h"

namespace {

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Owned = std::unique_ptr<void, FreeDeleter>;

std::string RandomText(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// The block for `data` as a string (its stored size field and stream), or "" on failure.
std::string Pack(const std::string &data) {
    uint64_t size = data.size();
    Owned block(PackBuffer(data.data(), size));
    return block ? std::string(static_cast<const char *>(block.get()), size) : std::string();
}

// The unpacked bytes; `ok` tells whether the block unpacked at all.
std::string Unpack(const std::string &block, bool &ok) {
    uint64_t size = block.size();
    Owned out(UnpackBuffer(block.data(), size));
    ok = out != nullptr;
    return ok ? std::string(static_cast<const char *>(out.get()), size) : std::string();
}

std::string Le64(uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

TEST(PackedFile, BuffersAndFilesComeBackByteForByte) {
    test::TempFolder temp;
    struct Case {
        const char *name;
        std::string data;
    };
    const Case cases[] = {
        {"one byte", "x"},
        {"64 KiB random", RandomText(64 * 1024, 7)},
        {"1 MiB zeros", std::string(1 << 20, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The block: the size little-endian, then a zlib stream at the default level.
        const std::string block = Pack(c.data);
        ASSERT_GT(block.size(), kPackHeaderBytes);
        EXPECT_EQ(block.substr(0, 8), Le64(c.data.size()));
        EXPECT_EQ(static_cast<unsigned char>(block[8]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(block[9]), 0x9C);
        bool ok = false;
        EXPECT_EQ(Unpack(block, ok), c.data);
        EXPECT_TRUE(ok);

        // The second names give the same block and the same bytes back.
        uint64_t size = c.data.size();
        Owned again(PackMemory(c.data.data(), size));
        ASSERT_TRUE(again);
        EXPECT_EQ(std::string(static_cast<const char *>(again.get()), size), block);
        Owned unpacked(UnpackMemory(again.get(), size));
        ASSERT_TRUE(unpacked);
        EXPECT_EQ(std::string(static_cast<const char *>(unpacked.get()), size), c.data);

        // The file: the magic in front of the same block.
        const std::string source = temp.File("source"), packed = temp.File("packed.zscf"),
                          target = temp.File("target");
        ASSERT_TRUE(test::WriteFile(source, c.data));
        ASSERT_EQ(PackFile(source.c_str(), packed.c_str()), kPackDone);
        EXPECT_EQ(test::ReadFile(packed), "ZSCF" + block);
        ASSERT_EQ(UnpackFile(packed.c_str(), target.c_str()), kPackDone);
        EXPECT_EQ(test::ReadFile(target), c.data);
    }
}

TEST(PackedFile, ResultCodesOfTheFileOperations) {
    test::TempFolder temp;
    const std::string good = "ZSCF" + Pack(RandomText(1000, 3));
    std::string smallSize = good;  // claims 10 bytes for 1000
    smallSize.replace(4, 8, Le64(10));
    std::string corrupt = good;
    corrupt[good.size() / 2] ^= 0x55;
    std::string badMagic = good;
    badMagic[3] = 'G';

    struct Case {
        const char *name;
        std::string contents;
        int expected;
    };
    const Case cases[] = {
        {"11 bytes", good.substr(0, 11), kPackSourceFailed},
        {"magic and size only", good.substr(0, 12), kPackFailed},
        {"other magic", badMagic, kPackSourceFailed},
        {"size field too small", smallSize, kPackFailed},
        {"corrupted stream", corrupt, kPackFailed},
        {"truncated stream", good.substr(0, good.size() - 20), kPackFailed},
        {"size beyond 4 GiB", "ZSCF" + Le64(1ull << 32) + good.substr(12), kPackFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = temp.File("in"), target = temp.File("out");
        ASSERT_TRUE(test::WriteFile(source, c.contents));
        EXPECT_EQ(UnpackFile(source.c_str(), target.c_str()), c.expected);
        // A failed unpack never leaves a target behind.
        EXPECT_FALSE(PathExists(target));
    }

    const std::string empty = temp.File("empty"), plain = temp.File("plain"),
                      out = temp.File("out");
    ASSERT_TRUE(test::WriteFile(empty, ""));
    ASSERT_TRUE(test::WriteFile(plain, "some bytes"));
    ASSERT_TRUE(test::WriteFile(temp.File("good"), good));
    const std::string missing = temp.File("missing"), noFolder = temp.File("no/such/out");
    // An empty source is refused by the packer itself.
    EXPECT_EQ(PackFile(empty.c_str(), out.c_str()), kPackFailed);
    EXPECT_FALSE(PathExists(out));
    for (auto op : {PackFile, UnpackFile}) {
        const std::string source = op == PackFile ? plain : temp.File("good");
        EXPECT_EQ(op(nullptr, out.c_str()), kPackBadPath);
        EXPECT_EQ(op(source.c_str(), nullptr), kPackBadPath);
        EXPECT_EQ(op("", out.c_str()), kPackBadPath);
        EXPECT_EQ(op(source.c_str(), ""), kPackBadPath);
        EXPECT_EQ(op(missing.c_str(), out.c_str()), kPackSourceFailed);
        EXPECT_EQ(op(temp.Path().c_str(), out.c_str()), kPackSourceFailed);
        EXPECT_EQ(op(source.c_str(), noFolder.c_str()), kPackFailed);
        // A full disk shows at the latest when the buffered bytes are flushed by the close.
        EXPECT_EQ(op(source.c_str(), "/dev/full"), kPackShortWrite);
    }
}

TEST(PackedFile, ForgedSizesAreRefusedBeforeAnythingIsAllocated) {
    // 4 GiB claimed for a 20-byte stream: refused at once, without the allocation.
    const test::MemoryPeak before = test::PeakMemory();
    const std::string forged = Le64(0xFFFFFFFFu) + Pack("abc").substr(8) + std::string(9, 'x');
    ASSERT_EQ(forged.size(), 8u + 20u);
    bool ok = true;
    Unpack(forged, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(test::GrewLittleSince(before));

    // The limit is deflate's largest ratio: 1 MiB of zeros packs to about 1 KiB and may claim
    // up to 1032 times its stream plus 64 bytes, not a byte more.
    const std::string zeros(1 << 20, '\0');
    std::string block = Pack(zeros);
    const uint64_t limit = (block.size() - 8) * 1032 + 64;
    ASSERT_GE(limit, zeros.size());
    block.replace(0, 8, Le64(limit));
    EXPECT_EQ(Unpack(block, ok), zeros);
    EXPECT_TRUE(ok);
    block.replace(0, 8, Le64(limit + 1));
    Unpack(block, ok);
    EXPECT_FALSE(ok);

    // A buffer of 4 GiB or more is refused before a byte of it is read (the 16 bytes here would
    // be overrun at once), so nothing is ever packed truncated.
    const char small[16] = {};
    for (uint64_t claimed : {1ull << 32, (1ull << 32) + 5, ~0ull}) {
        uint64_t size = claimed;
        EXPECT_EQ(PackBuffer(small, size), nullptr);
        EXPECT_EQ(size, claimed);
    }
    uint64_t size = 0;
    EXPECT_EQ(PackBuffer(small, size), nullptr);
    size = 8;
    EXPECT_EQ(UnpackBuffer(small, size), nullptr);
    size = 16;
    EXPECT_EQ(UnpackBuffer(nullptr, size), nullptr);
    EXPECT_EQ(PackBuffer(nullptr, size), nullptr);
}

// Damaged blocks and files either unpack to something no larger than the limit or fail
// cleanly; the sanitizer build turns any overrun into a failure.
TEST(PackedFileFuzz, DamagedBlocksAndFilesFailCleanly) {
    const std::vector<std::string> blocks = {Pack("x"), Pack(RandomText(300, 1)),
                                             Pack(std::string(5000, 'a') + RandomText(50, 2))};
    const std::vector<std::string> tokens = {"ZSCF", "\x78\x9c", std::string(8, '\0')};
    test::InputMutator mutator(0x5eed01);
    test::FuzzBudget budget(10000, std::chrono::seconds(3));
    while (budget.Next()) {
        std::string input = mutator.Mutate(mutator.Pick(blocks), tokens);
        // The size field leads the block.
        if (mutator.OneIn(2)) mutator.OverwriteAlignedField(input, 8);
        uint64_t size = input.size();
        Owned out(UnpackBuffer(input.data(), size));
        if (out) {
            ASSERT_GE(input.size(), 9u);
            EXPECT_LE(size, (input.size() - 8) * 1032 + 64);
        }
    }
    EXPECT_GT(budget.Done(), 0u);

    test::TempFolder temp;
    const std::string source = temp.File("in"), target = temp.File("out");
    test::FuzzBudget files(2000, std::chrono::seconds(2));
    while (files.Next()) {
        std::string input = mutator.Mutate("ZSCF" + mutator.Pick(blocks), tokens);
        // The size field follows the magic, at offset 4: two 4-byte halves.
        if (mutator.OneIn(2)) mutator.OverwriteAlignedField(input, 4);
        // A new file each time: truncating one makes ext4 flush it to disk at the close.
        std::remove(source.c_str());
        ASSERT_TRUE(test::WriteFile(source, input));
        const int result = UnpackFile(source.c_str(), target.c_str());
        EXPECT_TRUE(result == kPackDone || result == kPackSourceFailed || result == kPackFailed)
            << result;
        EXPECT_EQ(PathExists(target), result == kPackDone);
        std::remove(target.c_str());
    }
    EXPECT_GT(files.Done(), 0u);
}

}  // namespace

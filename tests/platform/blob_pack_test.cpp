#include "platform/blob_pack.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/test_support.h"

namespace {

std::string RandomText(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

std::string Le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// An image as the layout gives it: tag, count, sizes, blobs.
std::string Image(const std::string &tag, const std::vector<std::string> &blobs) {
    std::string out = tag;
    out += Le32(static_cast<uint32_t>(blobs.size()));
    for (const std::string &b : blobs) out += Le32(static_cast<uint32_t>(b.size()));
    for (const std::string &b : blobs) out += b;
    return out;
}

std::vector<std::string> Blobs(const IfmPack &pack) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < pack.GetCount(); ++i)
        out.emplace_back(reinterpret_cast<const char *>(pack.GetBlob(i)), pack.GetBlobSize(i));
    return out;
}

std::string ToMemory(const IfmPack &pack) {
    std::unique_ptr<uint8_t[]> image(pack.ToMemory());
    return image ? std::string(reinterpret_cast<const char *>(image.get()), pack.GetPackedSize())
                 : std::string();
}

TEST(BlobPack, FileAndMemoryRoundTripsKeepBlobsAndTag) {
    test::TempFolder temp;
    const std::string fromFile = RandomText(5000, 11);
    ASSERT_TRUE(test::WriteFile(temp.File("blob.bin"), fromFile));

    IfmPack pack;
    EXPECT_EQ(pack.GetTag(), "IFMNULL0");
    ASSERT_TRUE(pack.AddBlob("alpha", 5));
    ASSERT_TRUE(pack.AddFile(temp.File("blob.bin")));
    // An empty blob is a blob like any other: it is saved and read back.
    ASSERT_TRUE(pack.AddBlob(nullptr, 0));
    pack.SetTag("IFMTEST1");
    const std::vector<std::string> expected = {"alpha", fromFile, ""};
    EXPECT_EQ(Blobs(pack), expected);

    // The image is exactly the documented layout.
    const std::string image = Image("IFMTEST1", expected);
    EXPECT_EQ(pack.GetPackedSize(), image.size());
    EXPECT_EQ(ToMemory(pack), image);
    ASSERT_TRUE(pack.SaveFile(temp.File("pack.ifm")));
    EXPECT_EQ(test::ReadFile(temp.File("pack.ifm")), image);
    ASSERT_TRUE(pack.SaveBlob(1, temp.File("one.bin")));
    EXPECT_EQ(test::ReadFile(temp.File("one.bin")), fromFile);
    ASSERT_TRUE(pack.SaveBlob(2, temp.File("empty.bin")));
    EXPECT_EQ(test::ReadFile(temp.File("empty.bin")), "");
    EXPECT_FALSE(pack.SaveBlob(3, temp.File("none.bin")));
    EXPECT_FALSE(PathExists(temp.File("none.bin")));

    IfmPack loaded;
    ASSERT_TRUE(loaded.LoadFile(temp.File("pack.ifm")));
    EXPECT_EQ(loaded.GetTag(), "IFMTEST1");
    EXPECT_EQ(Blobs(loaded), expected);

    IfmPack copied;
    ASSERT_TRUE(copied.LoadMemory(image.data(), image.size()));
    EXPECT_TRUE(copied.OwnsBlobs());
    EXPECT_EQ(copied.GetTag(), "IFMTEST1");
    EXPECT_EQ(Blobs(copied), expected);
    EXPECT_EQ(ToMemory(copied), image);

    // A shorter tag is written with zero bytes behind it and reads back as it was.
    copied.SetTag("IFMX");
    const std::string shortTagged = ToMemory(copied);
    EXPECT_EQ(shortTagged.substr(0, 8), std::string("IFMX\0\0\0\0", 8));
    IfmPack again;
    ASSERT_TRUE(again.LoadMemory(shortTagged.data(), shortTagged.size()));
    EXPECT_EQ(again.GetTag(), "IFMX");

    // The form without a length reads the image as its header says; the blobs are copies, so
    // the image may change or go afterwards.
    std::vector<char> scratch(image.begin(), image.end());
    IfmPack unbounded;
    ASSERT_TRUE(unbounded.LoadMemory(scratch.data()));
    std::fill(scratch.begin(), scratch.end(), '\0');
    scratch.clear();
    scratch.shrink_to_fit();
    EXPECT_TRUE(unbounded.OwnsBlobs());
    EXPECT_EQ(unbounded.GetTag(), "IFMTEST1");
    EXPECT_EQ(Blobs(unbounded), expected);
    EXPECT_FALSE(unbounded.LoadMemory(nullptr));

    // Out of range: null and 0.
    EXPECT_EQ(loaded.GetBlob(3), nullptr);
    EXPECT_EQ(loaded.GetBlobSize(3), 0u);
    loaded.Clear();
    EXPECT_EQ(loaded.GetTag(), "IFMNULLO");
    EXPECT_EQ(loaded.GetCount(), 0u);
    EXPECT_EQ(loaded.GetPackedSize(), 12u);
    EXPECT_EQ(loaded.ToMemory(), nullptr);
}

TEST(BlobPack, FailedLoadsAndSavesLeaveNothingHalfDone) {
    test::TempFolder temp;
    const std::string image = Image("IFMDATA1", {"first", "second", RandomText(100, 5)});
    const std::string path = temp.File("in.ifm");
    struct Case {
        const char *name;
        std::string contents;
        bool unchanged;  // false: emptied with the cleared tag
    };
    const Case cases[] = {
        {"cut inside the third blob", image.substr(0, image.size() - 50), false},
        {"cut inside the sizes", image.substr(0, 18), false},
        {"cut inside the tag", image.substr(0, 5), false},
        {"wrong tag", "IFZ" + image.substr(3), true},
        {"count beyond the file", "IFMDATA1" + Le32(0xFFFFFFFFu) + std::string(4, '\0'), false},
        {"size beyond the file", Image("IFMDATA1", {"ab"}).replace(12, 4, Le32(0x7FFFFFFF)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::WriteFile(path, c.contents));
        IfmPack pack("IFMKEEP0");
        ASSERT_TRUE(pack.AddBlob("kept", 4));
        const test::MemoryPeak before = test::PeakMemory();
        EXPECT_FALSE(pack.LoadFile(path));
        EXPECT_TRUE(test::GrewLittleSince(before));
        if (c.unchanged) {
            EXPECT_EQ(pack.GetTag(), "IFMKEEP0");
            EXPECT_EQ(Blobs(pack), std::vector<std::string>{"kept"});
        } else {
            EXPECT_EQ(pack.GetTag(), "IFMNULLO");
            EXPECT_EQ(pack.GetCount(), 0u);
        }
    }

    IfmPack pack;
    EXPECT_FALSE(pack.LoadFile(temp.File("missing")));
    EXPECT_FALSE(pack.LoadFile(""));
    EXPECT_EQ(pack.GetTag(), "IFMNULL0");
    // Nothing to save: no file at all.
    EXPECT_FALSE(pack.SaveFile(temp.File("empty.ifm")));
    EXPECT_FALSE(PathExists(temp.File("empty.ifm")));
    EXPECT_FALSE(pack.SaveFile(temp.File("no/such/folder.ifm")));

    // A save that runs out of room (here: the file size limit) removes its partial file.
    ASSERT_TRUE(pack.AddBlob(RandomText(10000, 9).data(), 10000));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = pack.SaveFile(temp.File("partial.ifm"));
    const bool blobSaved = pack.SaveBlob(0, temp.File("partial.bin"));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(PathExists(temp.File("partial.ifm")));
    EXPECT_FALSE(blobSaved);
}

TEST(BlobPack, AttachedPacksReadTheImageInPlaceAndNeverFreeIt) {
    const std::string inner = Image("IFMINNER", {"x", "yz"});
    const std::string image = Image("IFMOUTER", {"head", inner, ""});
    // On the heap, so a wrong free of any blob pointer shows under the sanitizer.
    std::vector<char> memory(image.begin(), image.end());
    {
        IfmPack pack;
        ASSERT_TRUE(pack.AddBlob("owned", 5));  // freed by the attach
        ASSERT_TRUE(pack.AttachMemory(memory.data(), memory.size()));
        EXPECT_FALSE(pack.OwnsBlobs());
        EXPECT_EQ(pack.GetTag(), "IFMOUTER");
        EXPECT_EQ(pack.GetBlob(0), reinterpret_cast<const uint8_t *>(memory.data()) + 24);
        EXPECT_EQ(Blobs(pack), (std::vector<std::string>{"head", inner, ""}));

        EXPECT_FALSE(pack.AddBlob("more", 4));
        test::TempFolder temp;
        ASSERT_TRUE(test::WriteFile(temp.File("f"), "file"));
        ASSERT_TRUE(test::WriteFile(temp.File("p.ifm"), inner));
        EXPECT_FALSE(pack.AddFile(temp.File("f")));
        EXPECT_FALSE(pack.LoadFile(temp.File("p.ifm")));
        EXPECT_FALSE(pack.LoadMemory(inner.data(), inner.size()));
        EXPECT_EQ(pack.GetCount(), 3u);

        // The nested pack points into the outer one's blob.
        IfmPack *nested = pack.OpenPack(1);
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(nested->GetTag(), "IFMINNER");
        EXPECT_EQ(Blobs(*nested), (std::vector<std::string>{"x", "yz"}));
        EXPECT_EQ(nested->GetBlob(0), pack.GetBlob(1) + 20);
        IfmPack::DeletePack(nested);
        // "head" is no pack image; out of range is nothing.
        EXPECT_EQ(pack.OpenPack(0), nullptr);
        EXPECT_EQ(pack.OpenPack(3), nullptr);

        // A cleared attached pack stays attached for good.
        pack.Clear();
        EXPECT_FALSE(pack.OwnsBlobs());
        EXPECT_FALSE(pack.AddBlob("more", 4));
        ASSERT_TRUE(pack.AttachMemory(memory.data()));
        EXPECT_EQ(pack.GetCount(), 3u);
    }
    EXPECT_EQ(std::string(memory.begin(), memory.end()), image);

    // An image with no blobs attaches and is empty.
    const std::string none = Image("IFMEMPTY", {});
    IfmPack empty;
    ASSERT_TRUE(empty.AttachMemory(none.data(), none.size()));
    EXPECT_EQ(empty.GetCount(), 0u);
    EXPECT_EQ(empty.GetTag(), "IFMEMPTY");
}

TEST(BlobPack, DamagedImagesAndHugeFilesAreRefused) {
    const std::string good = Image("IFMGOOD0", {"abc", "defg"});
    struct Case {
        const char *name;
        std::string image;
        const char *tagAfter;
    };
    std::string oversized = good;
    oversized.replace(16, 4, Le32(5));  // the second blob claims one byte more than is there
    const Case cases[] = {
        {"not a pack", "JUNKJUNK" + good.substr(8), "IFMNULL0"},
        {"shorter than a tag", "IFM", "IFMNULL0"},
        {"tag only", "IFMGOOD0", "IFMNULLO"},
        {"count 0xFFFFFFFF", "IFMGOOD0" + Le32(0xFFFFFFFFu) + Le32(0), "IFMNULLO"},
        {"oversized blob", oversized, "IFMNULLO"},
        {"cut short", good.substr(0, good.size() - 1), "IFMNULLO"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied to the heap at its exact length: any read past it is a sanitizer report.
        std::vector<char> image(c.image.begin(), c.image.end());
        for (bool attach : {true, false}) {
            IfmPack pack;
            ASSERT_TRUE(pack.AddBlob("old", 3));
            const test::MemoryPeak before = test::PeakMemory();
            const bool ok = attach ? pack.AttachMemory(image.data(), image.size())
                                   : pack.LoadMemory(image.data(), image.size());
            EXPECT_TRUE(test::GrewLittleSince(before));
            EXPECT_FALSE(ok);
            EXPECT_EQ(pack.GetCount(), 0u);
            EXPECT_EQ(pack.GetTag(), c.tagAfter);
            // Only a successful attach hands ownership away.
            EXPECT_TRUE(pack.OwnsBlobs());
        }
    }

    // Files of 4 GiB or more do not fit a blob's size field. The sparse file costs no disk.
    test::TempFolder temp;
    const std::string huge = temp.File("huge");
    const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (1ll << 32) + 1), 0);
    close(fd);
    IfmPack pack;
    const test::MemoryPeak before = test::PeakMemory();
    EXPECT_FALSE(pack.AddFile(huge));
    EXPECT_TRUE(test::GrewLittleSince(before));
    EXPECT_EQ(pack.GetCount(), 0u);
    EXPECT_FALSE(pack.AddFile(temp.File("missing")));
    EXPECT_FALSE(pack.AddFile(""));
}

// Damaged images either load completely inside their length or fail cleanly; a loaded pack
// writes back exactly the bytes it came from.
TEST(BlobPackFuzz, DamagedImagesAndFilesFailCleanly) {
    const std::vector<std::string> seeds = {
        Image("IFMNULL0", {"a", "", RandomText(40, 1)}),
        Image("IFMSEED1", {RandomText(200, 2)}),
        Image("IFMSEED2", {Image("IFMINNER", {"x", "yy"}), "tail"}),
        Image("IFMNONE0", {}),
    };
    auto check = [](const std::string &input, const IfmPack &pack) {
        ASSERT_LE(pack.GetPackedSize(), input.size());
        const std::string back = ToMemory(pack);
        if (pack.GetCount() == 0) return;
        EXPECT_EQ(back.substr(8), input.substr(8, back.size() - 8));
        EXPECT_EQ(input.compare(0, pack.GetTag().size(), pack.GetTag()), 0);
        for (uint32_t i = 0; i < pack.GetCount(); ++i) {
            IfmPack *nested = pack.OpenPack(i);
            if (nested) {
                EXPECT_LE(nested->GetPackedSize(), pack.GetBlobSize(i));
            }
            IfmPack::DeletePack(nested);
        }
    };
    const std::vector<std::string> tokens = {"IFM", Le32(0xFFFFFFFFu), std::string(4, '\0')};
    test::InputMutator mutator(0x1f3);
    // Counts and sizes are 4-byte fields at offsets that are multiples of 4.
    auto damaged = [&] {
        std::string input = mutator.Mutate(mutator.Pick(seeds), tokens);
        if (mutator.OneIn(2)) mutator.OverwriteAlignedField(input, 4);
        return input;
    };
    test::FuzzBudget images(10000, std::chrono::seconds(3));
    while (images.Next()) {
        const std::string input = damaged();
        // On the heap at its exact length: any read past it is a sanitizer report.
        std::vector<char> exact(input.begin(), input.end());
        IfmPack attached, copied;
        if (attached.AttachMemory(exact.data(), exact.size())) check(input, attached);
        if (copied.LoadMemory(exact.data(), exact.size())) check(input, copied);
        EXPECT_EQ(Blobs(attached), Blobs(copied));
    }
    EXPECT_GT(images.Done(), 0u);

    test::TempFolder temp;
    const std::string path = temp.File("fuzz.ifm");
    test::FuzzBudget files(2000, std::chrono::seconds(2));
    while (files.Next()) {
        const std::string input = damaged();
        // A new file each time: truncating one makes ext4 flush it to disk at the close.
        std::remove(path.c_str());
        ASSERT_TRUE(test::WriteFile(path, input));
        IfmPack pack;
        if (pack.LoadFile(path)) check(input, pack);
    }
    EXPECT_GT(files.Done(), 0u);
}

}  // namespace

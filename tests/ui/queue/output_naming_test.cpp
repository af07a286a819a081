/*
 * Checks how an output path is chosen and reserved. IsRejectedExtension screens source extensions,
 * SuffixForDevice picks a device's name suffix and extension, and BuildOutputName joins source,
 * folder and suffix with the first free number. ReserveOutput creates a placeholder through the
 * OutputFiles callbacks and falls back to the Desktop when the folder refuses. The name tests use
 * an exists callback over a set. The reservation tests use FakeDisk, which can also simulate names
 * taken between the look and the create and folders that fail, and one test runs on the real file
 * system. The last test covers the paths inside a PSP output folder.
 */
#include "ui/queue/output_naming.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// kNone carries no suffix, so a device without its own suffix gets a bare number after the stem,
// as /v/movie2 shows below.
const OutputSuffix kNone;
const OutputSuffix kIpod{"_ipod.m4v", ".m4v"};

TEST(OutputNamingTest, OnlyMediaLikeExtensionsAreTaken) {
    // Matching ignores case (DOC, SHTML) and looks only at the last extension of the last path
    // component. So a.mmm does not match mm, a dot in a folder name does not count, and tar.gz is
    // judged by gz alone.
    const std::pair<const char *, bool> cases[] = {
        {"/v/report.DOC", true}, {"/v/a.docx", true},    {"/v/lib.so", true},
        {"/v/x.a", true},        {"/v/notes.mm", true},  {"/v/site.SHTML", true},
        {"/v/a.mmm", false},     {"/v/clip.avi", false}, {"/v/clip.mkv", false},
        {"/v/clip", false},      {"/v.pdf/clip", false}, {"/v/archive.tar.gz", false},
    };
    for (const auto &[path, rejected] : cases)
        EXPECT_EQ(IsRejectedExtension(path), rejected) << path;
}

TEST(OutputNamingTest, DevicesWithoutASuffixKeepThePreviousOne) {
    const OutputSuffix previous{"_prev.x", ".x"};
    const OutputSuffix comp{"_comp.avi", ".avi"};
    const OutputSuffix ipad{"_ipad.m4v", ".m4v"};
    // Devices paired with previous have no suffix of their own and return the one passed in, as do
    // -1 and 57 outside the known range. Several devices share a suffix, such as 5 and 41, or 9,
    // 15 and 56.
    const std::pair<int, OutputSuffix> cases[] = {
        {-1, previous},
        {4, previous},
        {5, comp},
        {7, previous},
        {8, previous},
        {9, kIpod},
        {15, kIpod},
        {16, ipad},
        {24, {"_psp.MP4", ".MP4"}},
        {25, previous},
        {31, {"_wii.mjpeg", ".mjpeg"}},
        {36, {"_mobile.3gp", ".3gp"}},
        {37, previous},
        {41, comp},
        {47, ipad},
        {48, {"_psvita.MP4", ".MP4"}},
        {50, {"_iphone.m4v", ".m4v"}},
        {54, {"_audio.m4a", ".m4a"}},
        {56, kIpod},
        {57, previous},
    };
    for (const auto &[device, suffix] : cases)
        EXPECT_EQ(SuffixForDevice(device, previous), suffix) << device;
}

struct NameCase {
    const char *what;
    std::string source, destFolder;
    int device;
    OutputSuffix previous;
    std::set<std::string> existing;
    std::string expected;
};

TEST(OutputNamingTest, TheSuffixReplacesTheExtensionAndNumbersGoBeforeIt) {
    // Numbers start at 2 and go before the suffix's extension, and the lowest free number wins:
    // with the plain name and 3 taken, 2 is chosen. The destination folder replaces the source
    // folder with or without its trailing slash. Only the last extension of the source is dropped,
    // so my.film stays. Device 37 keeps the previous suffix, or with none puts the number right
    // after the stem.
    const NameCase cases[] = {
        {"beside the source", "/v/movie.avi", "", 9, kNone, {}, "/v/movie_ipod.m4v"},
        {"second run", "/v/movie.avi", "", 9, kNone, {"/v/movie_ipod.m4v"}, "/v/movie_ipod2.m4v"},
        {"third run",
         "/v/movie.avi",
         "",
         9,
         kNone,
         {"/v/movie_ipod.m4v", "/v/movie_ipod2.m4v"},
         "/v/movie_ipod3.m4v"},
        {"a gap is filled",
         "/v/movie.avi",
         "",
         9,
         kNone,
         {"/v/movie_ipod.m4v", "/v/movie_ipod3.m4v"},
         "/v/movie_ipod2.m4v"},
        {"wii", "/v/clip.avi", "", 31, kNone, {"/v/clip_wii.mjpeg"}, "/v/clip_wii2.mjpeg"},
        {"no extension", "/v/clip", "", 9, kNone, {}, "/v/clip_ipod.m4v"},
        {"dot in a folder",
         "/a.b/clip",
         "",
         9,
         kNone,
         {"/a.b/clip_ipod.m4v"},
         "/a.b/clip_ipod2.m4v"},
        {"dots in the name", "/v/my.film.avi", "/out/", 16, kNone, {}, "/out/my.film_ipad.m4v"},
        {"folder without its slash", "/v/movie.avi", "/out", 9, kNone, {}, "/out/movie_ipod.m4v"},
        {"no row after an iPod job", "/v/movie.avi", "", 37, kIpod, {}, "/v/movie_ipod.m4v"},
        {"no row and nothing before", "/v/movie.avi", "", 37, kNone, {"/v/movie"}, "/v/movie2"},
        {"a folder of the name is taken",
         "/v/clip.avi",
         "",
         23,
         kNone,
         {"/v/clip_psp.MP4"},
         "/v/clip_psp2.MP4"},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The callback only looks the path up in the set, so any listed path counts as taken
        // whatever it is, including the folder in the last case.
        auto exists = [&](const std::string &path) { return c.existing.count(path) > 0; };
        EXPECT_EQ(BuildOutputName(c.source, c.destFolder, c.device, c.previous, exists),
                  c.expected);
    }
}

// A file system in memory: paths that exist, folders that cannot be written, and names that
// someone else creates between our look and our create.
struct FakeDisk {
    std::set<std::string> existing;
    std::set<std::string> createdMeanwhile;
    std::set<std::string> readOnlyFolders;
    std::string desktop = "/home/u/Desktop";
    std::vector<std::string> created;
    int desktopAsked = 0;

    // Each callback captures this, so the returned OutputFiles must not outlive the FakeDisk that
    // made it.
    OutputFiles Files() {
        OutputFiles files;
        files.exists = [this](const std::string &path) { return existing.count(path) > 0; };
        // A read-only parent fails before any name check. Then an existing name, or one in
        // createdMeanwhile, is Taken. Only a success is recorded in created and made visible to
        // exists.
        files.createPlaceholder = [this](const std::string &path) {
            // The parent is everything before the last slash, so /media/cd/x.m4v is checked
            // against /media/cd.
            if (readOnlyFolders.count(path.substr(0, path.rfind('/'))))
                return PlaceholderResult::Failed;
            if (existing.count(path) || createdMeanwhile.count(path))
                return PlaceholderResult::Taken;
            created.push_back(path);
            existing.insert(path);
            return PlaceholderResult::Created;
        };
        files.desktopFolder = [this] {
            ++desktopAsked;
            return desktop;
        };
        return files;
    }
};

TEST(OutputNamingTest, ReservingMovesOnWhenANameIsTakenMeanwhile) {
    FakeDisk disk;
    // exists reports /v/movie_ipod.m4v as free, but creating it answers Taken, so ReserveOutput
    // must go on to number 2 rather than trust its own look.
    disk.createdMeanwhile = {"/v/movie_ipod.m4v"};
    // Device 37 has no suffix of its own, so the previous kIpod suffix is used and is handed back
    // in plan.suffix.
    OutputPlan plan = ReserveOutput("/v/movie.avi", "", 37, kIpod, disk.Files());
    EXPECT_EQ(plan.path, "/v/movie_ipod2.m4v");
    EXPECT_EQ(plan.suffix, kIpod);
    EXPECT_FALSE(plan.onDesktop);
    EXPECT_EQ(disk.created, std::vector<std::string>{"/v/movie_ipod2.m4v"});
    EXPECT_EQ(disk.desktopAsked, 0);  // asking may create the Desktop folder
}

TEST(OutputNamingTest, TheDesktopFallbackIsNumberedLikeAnyOtherName) {
    FakeDisk disk;
    disk.readOnlyFolders = {"/media/cd"};
    disk.existing = {"/home/u/Desktop/movie_ipod.m4v"};
    // The destination /media/cd/ cannot be written, so the plan moves to the Desktop. There the
    // plain name exists, so number 2 is created.
    OutputPlan plan = ReserveOutput("/v/movie.avi", "/media/cd/", 9, kNone, disk.Files());
    EXPECT_TRUE(plan.onDesktop);
    EXPECT_EQ(plan.path, "/home/u/Desktop/movie_ipod2.m4v");
    EXPECT_EQ(disk.created, std::vector<std::string>{"/home/u/Desktop/movie_ipod2.m4v"});

    // Nowhere to write: no name at all, rather than one that belongs to someone; the report
    // names where it was tried.
    disk.readOnlyFolders.insert(disk.desktop);
    disk.created.clear();
    plan = ReserveOutput("/v/movie.avi", "/media/cd/", 9, kNone, disk.Files());
    EXPECT_TRUE(plan.onDesktop);
    EXPECT_EQ(plan.path, "");
    EXPECT_TRUE(disk.created.empty());
    // The folders tried are listed in order, without their trailing slash.
    EXPECT_EQ(plan.foldersTried, (std::vector<std::string>{"/media/cd", "/home/u/Desktop"}));
    EXPECT_EQ(UnwritableOutputReport(plan),
              "The converted file could not be written.\nFolders tried:\n/media/cd\n"
              "/home/u/Desktop\n");
}

TEST(OutputNamingTest, OnDiskEveryExistingPathIsTakenAndNoneIsWrittenOver) {
    test::TempFolder tmp;
    const std::string v = tmp.File("v");
    const std::string desktop = tmp.File("Desktop");
    ASSERT_EQ(mkdir(v.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(desktop.c_str(), 0700), 0);
    ASSERT_TRUE(test::WriteFile(v + "/clip_ipod.m4v", "mine"));
    // This folder, the file before it and the broken symlink after it are three kinds of existing
    // entry, and each must count as taken.
    ASSERT_EQ(mkdir((v + "/clip_psp.MP4").c_str(), 0700), 0);  // an earlier PSP output
    ASSERT_EQ(symlink("/nowhere/at/all", (v + "/clip_atv.m4v").c_str()), 0);
    ASSERT_TRUE(test::WriteFile(desktop + "/clip_ipod.m4v", "also mine"));

    // The real create and exists calls are used, with only the Desktop redirected into the
    // temporary folder.
    OutputFiles files = SystemOutputFiles();
    files.desktopFolder = [&] { return desktop; };
    struct DiskCase {
        int device;
        std::string destFolder, expected;
        bool onDesktop;
    };
    // Every expected name takes number 2 because the plain one exists. A destination folder that
    // does not exist fails the create and sends the plan to the Desktop, where clip_ipod.m4v is
    // already present.
    const DiskCase cases[] = {
        {9, "", v + "/clip_ipod2.m4v", false},
        {23, "", v + "/clip_psp2.MP4", false},
        {18, "", v + "/clip_atv2.m4v", false},
        {9, tmp.File("missing/"), desktop + "/clip_ipod2.m4v", true},
    };
    for (const DiskCase &c : cases) {
        SCOPED_TRACE(c.expected);
        OutputPlan plan = ReserveOutput(v + "/clip.avi", c.destFolder, c.device, kNone, files);
        EXPECT_EQ(plan.path, c.expected);
        EXPECT_EQ(plan.onDesktop, c.onDesktop);
        // A reserved path holds kOutputPlaceholder, which shows the file was really created.
        EXPECT_EQ(test::ReadFile(plan.path), kOutputPlaceholder);
    }
    // The existing files keep their contents, so reserving never wrote over them.
    EXPECT_EQ(test::ReadFile(v + "/clip_ipod.m4v"), "mine");
    EXPECT_EQ(test::ReadFile(desktop + "/clip_ipod.m4v"), "also mine");
    char target[64] = {};
    // readlink does not end its buffer with a NUL, hence the zeroed array and the size minus one.
    EXPECT_GT(readlink((v + "/clip_atv.m4v").c_str(), target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "/nowhere/at/all");

    // Creating never overwrites: an existing file or folder is Taken, and a missing parent folder
    // is Failed.
    EXPECT_EQ(CreateOutputPlaceholder(v + "/clip_ipod.m4v"), PlaceholderResult::Taken);
    EXPECT_EQ(CreateOutputPlaceholder(v + "/clip_psp.MP4"), PlaceholderResult::Taken);
    EXPECT_EQ(CreateOutputPlaceholder(tmp.File("missing/x.m4v")), PlaceholderResult::Failed);
}

TEST(OutputNamingTest, PspFoldersHoldTheVideoAndItsThumbnail) {
    const std::string folder = "/v/clip_psp2.MP4";
    // For device 23, the video and the thumbnail are M4V plus the number padded to five digits.
    // Device 24 reuses the folder's own name with .MP4 and .THM.
    PspPaths standard = PspFolderPaths(folder, 23, 42);
    EXPECT_EQ(standard.video, "/v/clip_psp2.MP4/M4V00042.MP4");
    EXPECT_EQ(standard.thumbnail, "/v/clip_psp2.MP4/M4V00042.THM");
    EXPECT_EQ(PspFolderPaths(folder, 23, 99999).video, "/v/clip_psp2.MP4/M4V99999.MP4");
    PspPaths full = PspFolderPaths(folder, 24, 42);
    EXPECT_EQ(full.video, "/v/clip_psp2.MP4/clip_psp2.MP4");
    EXPECT_EQ(full.thumbnail, "/v/clip_psp2.MP4/clip_psp2.THM");
    // Only 23 and 24 are PSP devices; 48 has an .MP4 suffix but is not one.
    EXPECT_TRUE(IsPspDevice(23));
    EXPECT_TRUE(IsPspDevice(24));
    EXPECT_FALSE(IsPspDevice(48));
}

}  // namespace

// Paths, partitions, file information and the basic file operations on real files.
#include "Libraries/File.h"

#include "Libraries/Program.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "platform/Xattr.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <set>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;


using FileTest = TStatusTest;

// Each row gives a path and what ExtractDirectory, ExtractName and ExcludeTrailingBackslash must
// return for it. A leading ":" marks a partition title, which has no directory part and whose name
// is the whole text. A bare "/" splits into directory "/" and an empty name, and dropping its
// delimiter gives the root title ":/" instead of an empty string.
TEST_F(FileTest, PathTextsFollowTheRootRules)
{
    // One row: the input path, then the expected directory part, name part and path without its
    // trailing delimiter.
    struct TCase
    {
        const char *Path, *Directory, *Name, *WithoutDelimiter;
    };
    // A colon inside or at the end of an ordinary name, as in "notes:", is kept as part of the
    // name. Only a text that starts with ":" is taken as a partition title.
    const TCase cases[] = {
        {":/", "", ":/", ":/"},
        {":/media/ann/USB", "", ":/media/ann/USB", ":/media/ann/USB"},
        {"/", "/", "", ":/"},
        {"/x", "/", "x", "/x"},
        {"/home/ann/notes:", "/home/ann/", "notes:", "/home/ann/notes:"},
        {"/home/ann/", "/home/ann/", "", "/home/ann"},
    };
    for (const TCase &c : cases) {
        // SCOPED_TRACE attaches the row's path to any failing expectation below, so a failure
        // names the row that caused it.
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ExtractDirectory(c.Path), c.Directory);
        EXPECT_EQ(ExtractName(c.Path), c.Name);
        EXPECT_EQ(ExcludeTrailingBackslash(c.Path), c.WithoutDelimiter);
    }
    // Only ":/" counts as a drive path here; a bare ":" and an ordinary path that merely ends in
    // ":" do not.
    EXPECT_FALSE(IsDrivePath("/home/ann/notes:"));
    EXPECT_FALSE(IsDrivePath(":"));
    EXPECT_TRUE(IsDrivePath(":/"));
    // IsPathInside compares whole components and respects case. "/a" does not contain "/ab/x"
    // although its text is a prefix, and "/A" does not contain "/a/x". A trailing slash on the
    // parent makes no difference, and "/" contains every absolute path.
    EXPECT_FALSE(IsPathInside("/a", "/ab/x"));
    EXPECT_FALSE(IsPathInside("/A", "/a/x"));
    EXPECT_TRUE(IsPathInside("/a", "/a/x"));
    EXPECT_TRUE(IsPathInside("/a/", "/a/x"));
    EXPECT_TRUE(IsPathInside("/", "/a"));
    // An empty path stays empty instead of becoming "/".
    EXPECT_EQ(IncludeTrailingBackslash(""), "");
    EXPECT_EQ(IncludeTrailingBackslash("/a"), "/a/");

    // TakeFirstComponent consumes the string from the front. The first call returns the root "/"
    // itself, each later call returns one name, and after "file" the string is left empty.
    std::string path = "/home/ann/file";
    EXPECT_EQ(TakeFirstComponent(path), "/");
    EXPECT_EQ(TakeFirstComponent(path), "home");
    EXPECT_EQ(TakeFirstComponent(path), "ann");
    EXPECT_EQ(TakeFirstComponent(path), "file");
    EXPECT_EQ(path, "");

    // A name whose only dot is its first character, like ".bashrc", has no extension.
    // ExtensionWithoutDot keeps the original case, "JPG".
    EXPECT_EQ(ExtractExtension("/a/.bashrc"), "");
    EXPECT_EQ(ExtensionWithoutDot("/a/photo.JPG"), "JPG");
    const std::vector<std::string> pictures = {".jpg", ".png"};
    // The list entries carry the dot and are lower case, so matching ".JPG" against them ignores
    // case. A null list matches nothing.
    EXPECT_TRUE(ExtensionInList("/a/photo.JPG", &pictures));
    EXPECT_FALSE(ExtensionInList("/a/photo.JPG", nullptr));
    // Characters that some systems forbid, such as < > | " * ?, are accepted in a full path. A
    // relative path is refused, and so is an embedded NUL byte; the explicit length 4 keeps that
    // byte inside the std::string.
    EXPECT_TRUE(AreValidFullPaths({"/a<b>|\"*?", "/"}));
    EXPECT_FALSE(AreValidFullPaths({"relative/path"}));
    EXPECT_FALSE(AreValidFullPaths({std::string("/a\0b", 4)}));
    // FullPath folds "." and ".." and keeps the trailing slash. A ".." at the root stays at the
    // root.
    EXPECT_EQ(FullPath("/a/./b/../c/"), "/a/c/");
    EXPECT_EQ(FullPath("/.."), "/");
    // The shortcut test matches its extension regardless of case.
    EXPECT_TRUE(IsShortcut("/a/Edit.DESKTOP"));
    // Four set flags come back as one run of letters with no separators between them.
    EXPECT_EQ(AttributesText(FileAttribute::ReadOnly | FileAttribute::Hidden | FileAttribute::ReparsePoint |
                             FileAttribute::Sparse),
              "RHRpSf");
    // A filter holds masks separated by ";", and case is ignored, so "Photo.JPG" matches "*.jpg".
    // The single "?" must match the two-byte UTF-8 character as one character, and an empty filter
    // matches every name.
    EXPECT_TRUE(MatchesFilter("Photo.JPG", "*.txt;*.jpg"));
    EXPECT_TRUE(MatchesFilter("caf\xC3\xA9.txt", "caf?.txt"));
    EXPECT_FALSE(MatchesFilter("notes.txt", "*.jpg"));
    EXPECT_TRUE(MatchesFilter("anything", ""));
}

TEST_F(FileTest, PartitionsFromTheMountTable)
{
    // The text follows the /proc/self/mountinfo layout: mount id, parent id, device, root inside
    // the file system, mount point and options, then, after "-", the type and the source. "\\040"
    // is the kernel's octal escape for a space in a mount point, so the expected point is "My
    // Stick". The selection drops the /proc, /run, /srv/shared bind of a subfolder and
    // /snap/core/1 squashfs rows, and keeps the other six.
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
        "24 22 0:22 / /run rw - tmpfs tmpfs rw\n"
        "25 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
        "26 22 8:17 / /media/ann/My\\040Stick rw - vfat /dev/sdb1 rw\n"
        "27 22 8:2 /ann/shared /srv/shared rw - ext4 /dev/sda2 rw\n"
        "28 22 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
        "29 22 0:40 / /mnt/nas rw - nfs4 server:/export rw\n"
        "30 22 0:41 / /tmp rw - tmpfs tmpfs rw\n"
        "31 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n";
    // The expected order differs from the table order: /media/cd, last in the table, comes before
    // /mnt/nas. So the selection comes back sorted by mount point.
    const std::vector<TMountEntry> partitions = SelectPartitions(ParseMountInfo(mountinfo));
    std::vector<std::string> points;
    for (const TMountEntry &mount : partitions) points.push_back(mount.MountPoint);
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/home", "/media/ann/My Stick", "/media/cd", "/mnt/nas", "/tmp"}));
    // Indices refer to the sorted list. [3] is /media/cd, mounted "ro", and [4] is the nfs4 mount,
    // whose source keeps its whole "server:/export" text.
    EXPECT_TRUE(partitions[3].ReadOnly);
    EXPECT_EQ(partitions[4].Type, "nfs4");
    EXPECT_EQ(partitions[4].Source, "server:/export");

    // The machine's own table always holds "/".
    std::vector<std::string> drives;
    int count = 0;
    // LogicalDrives reads the real machine's table and fills both the titles and their count; the
    // root partition ":/" comes first.
    LogicalDrives(drives, count);
    ASSERT_GT(count, 0);
    EXPECT_EQ(drives.front(), ":/");
    // Because the line above demands ":/" first, this requires that a path below the root that
    // does not exist still belongs to the root partition, with the same title as "/".
    EXPECT_EQ(PartitionTitleOf("/nonexistent/below/root"), drives.front() == ":/" ? PartitionTitleOf("/") : "");
    // PartitionExists accepts a title with the ":" prefix only when that title is a current mount
    // point.
    EXPECT_TRUE(PartitionExists(":/"));
    EXPECT_FALSE(PartitionExists(":/no/such/mount"));
    // GetPartitionSuffix expects a title, so the plain path "/" yields an empty suffix.
    EXPECT_EQ(GetPartitionSuffix("/"), "") << "a path, not a partition title";
    // The total size of the root must be positive. The free size may be zero on a full disk, but
    // for a real mount it is not the -1 that means unknown.
    EXPECT_GT(GetPartitionTotalSize(":/"), 0);
    EXPECT_GE(GetPartitionFreeSize("/"), 0);
    // Load reports success through the shared FunStatContext rather than a return value, and fills
    // the file system's name and its longest allowed name component.
    TPartitionInfo info;
    info.Load(":/");
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_FALSE(info.fileSystemName.empty());
    EXPECT_GT(info.maximumComponentLength, 0u);
}

TEST_F(FileTest, FileInformation)
{
    // Builds a folder with a 1536-byte read-only file, a dot file, a subfolder, a link to it and a
    // link to a missing target. Each is then read through TFileInfo and the single-purpose
    // helpers.
    TTempDir dir;
    dir.WriteFile("data.bin", std::string(1536, 'x'));
    dir.WriteFile(".hidden", "h");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "sub", dir / "link-to-sub");
    fs::create_symlink(dir / "missing", dir / "dangling");
    ::chmod((dir / "data.bin").c_str(), 0444);

    TFileInfo info;
    // With mode 0444 the only attribute reported is ReadOnly; no other flag is added for a plain
    // file.
    info.Load(dir / "data.bin");
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(info.size, 1536u);
    EXPECT_EQ(info.attributes, FileAttribute::ReadOnly);
    EXPECT_GT(info.rawModified, 116444736000000000LL) << "after 1970";
    // The leading dot in the name is what makes the file Hidden.
    info.Load(dir / ".hidden");
    EXPECT_TRUE(info.attributes & FileAttribute::Hidden);
    // For a link, Load takes the kind from the target, so a link to a folder shows Directory,
    // while ReparsePoint marks the entry as a link.
    info.Load(dir / "link-to-sub");
    EXPECT_EQ(info.attributes, FileAttribute::Directory | FileAttribute::ReparsePoint);
    // A dangling link still exists as an entry: Load and PathExists look at the link itself, not
    // at its missing target.
    info.Load(dir / "dangling");
    EXPECT_TRUE(info.exists);
    EXPECT_TRUE(PathExists(dir / "dangling"));
    // For an absent path Load clears exists and records the failure together with errno ENOENT.
    info.Load(dir / "absent");
    EXPECT_FALSE(info.exists);
    EXPECT_EQ(FunStatContext.description, "Failed to open file.");
    EXPECT_EQ(FunStatContext.systemErrorCode, ENOENT);

    // GetFileSize returns 0 both for an empty file and for a missing one. Only the fsWarning
    // status set for the missing file tells the two apart.
    EXPECT_EQ(GetFileSize(dir / "data.bin"), 1536u);
    EXPECT_EQ(GetFileSize(dir / "absent"), 0u);
    EXPECT_EQ(FunStatContext.status, fsWarning);
    EXPECT_EQ(FunStatContext.description, "Failed to access file.");
    // A second hard link raises the link count to 2. SamePath is true for the two names though
    // their texts differ, so it compares the files, not the strings.
    fs::create_hard_link(dir / "data.bin", dir / "second-name");
    EXPECT_EQ(GetHardLinkCount(dir / "data.bin"), 2u);
    EXPECT_TRUE(SamePath(dir / "data.bin", dir / "second-name"));
    EXPECT_FALSE(SamePath(dir / "data.bin", dir / ".hidden"));
    // HasDirectories is true only when a subfolder exists inside. An empty folder gives false, and
    // so does a missing one, which also records "Failed to load directory.".
    EXPECT_TRUE(HasDirectories(dir.Path()));
    EXPECT_FALSE(HasDirectories(dir / "sub"));
    EXPECT_FALSE(HasDirectories(dir / "absent"));
    EXPECT_EQ(FunStatContext.description, "Failed to load directory.");
    // IsDirectoryPath follows the link to the folder it points at.
    EXPECT_TRUE(IsDirectoryPath(dir / "link-to-sub"));
    // SameRoot accepts a destination that does not exist yet; both paths lie under the same
    // temporary folder.
    EXPECT_TRUE(SameRoot(dir / "data.bin", dir / "not/yet/made"));
}

TEST_F(FileTest, SizeTexts)
{
    // Bytes below 1024 are printed exactly, with thousands separators. From 1024 on, the value is
    // divided by 1024 per unit and shown with one decimal. TB is the largest unit, so 5 << 50
    // bytes is 5,120.0 TB.
    struct TCase
    {
        std::uint64_t Size;
        const char *Text;
    };
    // Rounding is decided before the unit is chosen. 1023386 / 1024 = 999.40 gives 999.4 KB, and
    // 1048474 / 1024 = 1023.90 stays in KB. 1048525 / 1024 = 1023.95 rounds to 1024.0 and so
    // becomes 1.0 MB instead of 1,024.0 KB. Likewise 2^30 − 32768 bytes is 1023.97 MB, giving 1.0
    // GB, while 2^30 − 131072 is 1023.875 MB, giving 1,023.9 MB.
    const TCase cases[] = {{0, "0 B"}, {1023, "1,023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
                           {1048576, "1.0 MB"}, {5ull << 40, "5.0 TB"}, {5ull << 50, "5,120.0 TB"},
                           // Around the end of a unit: 999.4, 999.5, 1000, 1023.9, 1023.95 KB.
                           {1023386, "999.4 KB"}, {1023488, "999.5 KB"}, {1024000, "1,000.0 KB"},
                           {1048474, "1,023.9 KB"}, {1048525, "1.0 MB"}, {1048575, "1.0 MB"},
                           {(1ull << 30) - (1ull << 20) / 32, "1.0 GB"},
                           {(1ull << 30) - (1ull << 20) / 8, "1,023.9 MB"}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FileSizeText(5, 1, c.Size), c.Text);
    }
    // sizesInUnits is a global setting, so it is switched back on right after the check. A failed
    // EXPECT does not return, so the reset still runs for the tests that follow.
    FileUnitLoader.sizesInUnits = false;
    EXPECT_EQ(FileSizeText(3, 0, 999600), "1e6");
    FileUnitLoader.sizesInUnits = true;
}

TEST_F(FileTest, CopyKeepsStreamsModeAndTimesAndNamesTheDestinationLast)
{
    // A copy must keep the user attributes, the permission bits and the times, report progress,
    // refuse to overwrite unless asked, clean up after a cancel and never copy a file onto itself.
    TTempDir dir;
    dir.WriteFile("source.txt", "content");
    // The ASSERT stops the test if the temporary folder's file system cannot hold user attributes,
    // since nothing about them could be checked.
    ASSERT_TRUE(Platform::WriteUserAttribute(dir / "source.txt", "Description", "my words"));
    ::chmod((dir / "source.txt").c_str(), 0640);
    // In the utimensat array, entry 0 is the access time and entry 1 the modification time. The
    // copy must carry the 1200000000-second modification time.
    const timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ::utimensat(AT_FDCWD, (dir / "source.txt").c_str(), times, 0);

    std::vector<double> fractions;
    // The callback returns true to let the copy go on. For a seven-byte file it is called just
    // once, with the fraction 1.0.
    FileUnitLoader.OnCopyProgress = [&](double fraction) {
        fractions.push_back(fraction);
        return true;
    };
    // The third argument, false, forbids overwriting an existing destination.
    MyCopyFile(dir / "source.txt", dir / "copy.txt", false);
    FileUnitLoader.OnCopyProgress = nullptr;
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_EQ(dir.ReadFile("copy.txt"), "content");
    std::string description;
    EXPECT_TRUE(Platform::ReadUserAttribute(dir / "copy.txt", "Description", description));
    EXPECT_EQ(description, "my words");
    struct stat info{};
    ::stat((dir / "copy.txt").c_str(), &info);
    // Only the permission bits, masked with 07777, are compared, so the file type bits do not
    // matter.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(fractions, std::vector<double>{1.0});

    // Without overwrite an existing destination stays; with it a read-only one is replaced.
    dir.WriteFile("target.txt", "old");
    ::chmod((dir / "target.txt").c_str(), 0444);
    // Without overwrite the copy fails with EEXIST, and the old, read-only content stays.
    MyCopyFile(dir / "source.txt", dir / "target.txt", false);
    EXPECT_EQ(FunStatContext.description, "Failed to copy file.");
    EXPECT_EQ(FunStatContext.systemErrorCode, EEXIST);
    EXPECT_EQ(dir.ReadFile("target.txt"), "old");
    ::chmod((dir / "source.txt").c_str(), 0644);
    // The source was made 0644 just before. The replaced target takes that mode, so it ends up
    // writable, as the next two checks confirm, though the file it replaced was 0444.
    MyCopyFile(dir / "source.txt", dir / "target.txt", true);
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_EQ(dir.ReadFile("target.txt"), "content");
    EXPECT_EQ(access((dir / "target.txt").c_str(), W_OK), 0);
    ::stat((dir / "target.txt").c_str(), &info);
    EXPECT_TRUE(info.st_mode & S_IWUSR) << "a writable copy";

    // A cancelled copy leaves nothing behind.
    dir.WriteFile("big.bin", std::string(40u << 20, 'b'));
    // The 40 MiB file (40 << 20 bytes) goes through the progress callback, which answers false and
    // so cancels at its first call.
    FileUnitLoader.OnCopyProgress = [](double) { return false; };
    MyCopyFile(dir / "big.bin", dir / "big-copy.bin", false);
    FileUnitLoader.OnCopyProgress = nullptr;
    // A cancel is reported as ECANCELED. Neither the destination nor any entry whose name starts
    // with ".velmordian" may remain in the folder.
    EXPECT_EQ(FunStatContext.systemErrorCode, ECANCELED);
    EXPECT_FALSE(fs::exists(dir / "big-copy.bin"));
    for (const auto &entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".velmordian", 0), std::string::npos) << entry.path();

    // Copying a file onto its own name is refused even with overwrite, and its content survives.
    MyCopyFile(dir / "source.txt", dir / "source.txt", true);
    EXPECT_EQ(FunStatContext.description, "Failed to copy file.") << "never onto itself";
    EXPECT_EQ(dir.ReadFile("source.txt"), "content");
}

TEST_F(FileTest, AFullDiskNeverLeavesAPartialDestination)
{
    TTempDir dir;
    // TSmallDisk mounts a 256 KiB tmpfs. That needs root, so the test skips when the mount fails.
    TSmallDisk small(dir / "small", "256k");
    if (!small.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.WriteFile("large.bin", std::string(1u << 20, 'z'));
    // A 1 MiB file cannot fit, so the copy fails with ENOSPC. The destination folder must then be
    // empty, which rules out both a partial file and a temporary.
    MyCopyFile(dir / "large.bin", dir / "small/large.bin", false);
    EXPECT_EQ(FunStatContext.description, "Failed to copy file.");
    EXPECT_EQ(FunStatContext.systemErrorCode, ENOSPC);
    EXPECT_TRUE(fs::is_empty(dir / "small"));

    // Across mounts a move is a copy, then the source goes.
    dir.WriteFile("small-one.txt", "moved");
    // A successful move across mounts leaves no source and the full content at the destination.
    MyMoveFile(dir / "small-one.txt", dir / "small/small-one.txt", false);
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_FALSE(fs::exists(dir / "small-one.txt"));
    EXPECT_EQ(dir.ReadFile("small/small-one.txt"), "moved");
    // A move that cannot complete keeps its source.
    MyMoveFile(dir / "large.bin", dir / "small/large.bin", false);
    // The failed move reports with the move's own words rather than the copy's, and the source is
    // still there.
    EXPECT_EQ(FunStatContext.description, "Failed to move file.");
    EXPECT_TRUE(fs::exists(dir / "large.bin"));
}

TEST_F(FileTest, RenameAndMoveNeverReplaceUnlessAsked)
{
    // Names are case sensitive here, so "a.txt" and "A.txt" are two files. Renaming one onto the
    // other without overwrite fails with EEXIST, and with overwrite it replaces the other's
    // content.
    TTempDir dir;
    dir.WriteFile("a.txt", "a");
    dir.WriteFile("A.txt", "A");
    MyRenameFile(dir / "a.txt", dir / "A.txt", false);
    EXPECT_EQ(FunStatContext.description, "Failed to rename.");
    EXPECT_EQ(FunStatContext.systemErrorCode, EEXIST);
    EXPECT_EQ(dir.ReadFile("A.txt"), "A");
    MyRenameFile(dir / "a.txt", dir / "A.txt", true);
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_EQ(dir.ReadFile("A.txt"), "a");
    MyMoveFile(dir / "A.txt", dir / "b.txt", false);
    EXPECT_EQ(dir.ReadFile("b.txt"), "a");
    // Deleting a file that is already gone fails and records its path in parameter1.
    MyDeleteFile(dir / "b.txt");
    EXPECT_FALSE(fs::exists(dir / "b.txt"));
    MyDeleteFile(dir / "b.txt");
    EXPECT_EQ(FunStatContext.description, "Failed to delete file.");
    EXPECT_EQ(FunStatContext.parameter1, dir / "b.txt");
    // The 5000-character name is over the length limit. The rename reports ENAMETOOLONG even
    // though its source is missing too, so the length is reported rather than the missing source.
    const std::string tooLong = dir / std::string(5000, 'n');
    MyRenameFile(dir / "missing", tooLong, false);
    EXPECT_EQ(FunStatContext.systemErrorCode, ENAMETOOLONG);
}

TEST_F(FileTest, RecycleIntoTheHomeTrash)
{
    TTempDir home;
    // XDG_DATA_HOME points the home trash into the temporary folder, so items go to
    // data/Trash/files and their records to data/Trash/info.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    // The names hold a space and a newline, a leading dash, and a byte that is not valid UTF-8.
    // Each must arrive in the trash under its own unchanged name.
    for (const char *name : {"notes.txt", "with space\nand newline", "-dash", "bad\xFF"}) {
        SCOPED_TRACE(name);
        home.WriteFile(name, "x");
        RecycleFile(home / name);
        EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
        EXPECT_FALSE(fs::exists(home / name));
        EXPECT_TRUE(fs::exists(home / ("data/Trash/files/" + std::string(name))));
    }
    // In the .trashinfo record the Path value is percent-encoded, a space becoming %20 and a
    // newline %0A. The line still ends in a real newline.
    const std::string info = home.ReadFile("data/Trash/info/with space\nand newline.trashinfo");
    EXPECT_NE(info.find("Path=" + (home.Path() + "/with%20space%0Aand%20newline") + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);
    // The same name again gets a number.
    home.WriteFile("notes.txt", "second");
    // The second notes.txt finds its name taken in the trash, so it is stored as notes.2.txt, with
    // the number placed before the extension.
    RecycleFile(home / "notes.txt");
    EXPECT_EQ(home.ReadFile("data/Trash/files/notes.2.txt"), "second");
    // Recycling a file that does not exist fails with the recycle's own description.
    RecycleFile(home / "absent.txt");
    EXPECT_EQ(FunStatContext.description, "Failed to recycle.");
    // The variable is removed again so later tests see the normal home trash.
    unsetenv("XDG_DATA_HOME");
}

TEST_F(FileTest, RecycleOnAnotherMountUsesItsOwnTrash)
{
    // For a file on another mount the trash lies on that mount, in .Trash-<uid> at its top. The
    // record's Path is then relative to that top, "file.txt".
    TTempDir home;
    TSmallDisk other(home / "other", "1m");
    if (!other.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    home.WriteFile("other/file.txt", "x");
    RecycleFile(home / "other/file.txt");
    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
    const std::string trash = "other/.Trash-" + std::to_string(getuid());
    EXPECT_TRUE(fs::exists(home / (trash + "/files/file.txt")));
    EXPECT_NE(home.ReadFile(trash + "/info/file.txt.trashinfo").find("Path=file.txt\n"), std::string::npos);
    unsetenv("XDG_DATA_HOME");
}

namespace {

// The desktop's own trash tools as the user nobody, with his home and data folder.
std::string AsNobody(const passwd &nobody, const std::string &home, const std::string &command)
{
    // setpriv changes the real and effective user and group and drops supplementary groups. env -i
    // starts the command with only PATH, HOME and XDG_DATA_HOME, so the tool sees nobody's home
    // and nothing inherited. Paths pass through ShellQuoted because the whole string is run by a
    // shell.
    return "setpriv --reuid=" + std::to_string(nobody.pw_uid) + " --regid=" + std::to_string(nobody.pw_gid) +
           " --clear-groups env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(home) + " XDG_DATA_HOME=" +
           ShellQuoted(home + "/data") + " " + command;
}

// The layout of trash folders on a shared disk: who made what, with which mode.
struct TTrashLayout
{
    // The label shown by SCOPED_TRACE for the row.
    const char *Name;
    int SharedMode;        // "$topdir/.Trash": 0 none, -1 a link to a sticky folder, else its mode
    int UidOwner;          // ".Trash/$uid": 0 none, 1 the user, 2 another user
    // Permission bits for ".Trash/$uid"; ignored when UidOwner is 0.
    int UidMode;
    int OwnOwner;          // ".Trash-$uid": 0 none, 1 the user, 2 another user, 3 a link to another's folder
    // Permission bits for ".Trash-$uid"; ignored when OwnOwner is 0 or 3.
    int OwnMode;
    const char *Used;      // below the top; empty when the item must stay where it is
    bool GioAgrees;        // the desktop's own tool chooses alike (it does not insist on 0700)
};

// Runs as root and builds the layout under top. The shared .Trash comes before its uid folder
// because that folder lies inside it. Both links are relative, so the same layout works on the
// tmpfs and on the ext4 image.
void MakeTrashLayout(const std::string &top, const TTrashLayout &layout, uid_t user, uid_t other)
{
    const std::string uid = std::to_string(user);
    // Each folder is created, then given its owner and mode. chown sets the group to the same
    // number as the owner. An ASSERT failing inside this lambda returns from the lambda only, not
    // from the test.
    const auto owned = [](const std::string &path, uid_t owner, int mode) {
        fs::create_directory(path);
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
    };
    if (layout.SharedMode == -1) {
        // For -1 the real folder "elsewhere" is root's and sticky, 01777. .Trash is only a link to
        // it, so being a link is the one difference from a valid shared trash.
        owned(top + "/elsewhere", 0, 01777);
        fs::create_directory_symlink("elsewhere", top + "/.Trash");
    } else if (layout.SharedMode != 0) {
        owned(top + "/.Trash", 0, layout.SharedMode);
    }
    if (layout.UidOwner != 0) owned(top + "/.Trash/" + uid, layout.UidOwner == 1 ? user : other, layout.UidMode);
    // For 3, "theirs" belongs to the other user and is open to all (0777), and .Trash-$uid is a
    // link to it.
    if (layout.OwnOwner == 3) {
        owned(top + "/theirs", other, 0777);
        fs::create_directory_symlink("theirs", top + "/.Trash-" + uid);
    } else if (layout.OwnOwner != 0) {
        owned(top + "/.Trash-" + uid, layout.OwnOwner == 1 ? user : other, layout.OwnMode);
    }
}

// Every trash folder on the disk that holds the item (in files/ or info/).
std::vector<std::string> FoldersHolding(const std::string &top, const std::string &name)
{
    std::vector<std::string> holding;
    // Walks the whole disk, checking for the item and for its .trashinfo record.
    for (const auto &entry : fs::recursive_directory_iterator(top)) {
        const bool held = entry.path().filename() == name || entry.path().filename() == name + ".trashinfo";
        // A match directly in top is the item itself and is skipped. For a match in files/ or
        // info/, the grandparent's path relative to top is recorded, such as "/.Trash-<uid>". A
        // trashed item therefore yields the same folder twice.
        if (held && entry.path().parent_path() != top)
            holding.push_back(entry.path().parent_path().parent_path().string().substr(top.size()));
    }
    return holding;
}

} // namespace

TEST_F(FileTest, ATrashFolderAnotherUserMadeOrOneOpenToOthersIsNeverUsed)
{
    // Root is needed to build layouts owned by two users, and the item is then recycled as nobody.
    // 4242 needs no account because chown takes a bare number.
    const passwd *nobody = ::getpwnam("nobody");
    if (::getuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody to act as two users";
    const uid_t user = nobody->pw_uid, other = 4242; // the second user needs no name
    const std::string uid = std::to_string(user);
    // The two candidate folders, relative to the disk top. Their c_str pointers go into the table,
    // so both strings must outlive it.
    const std::string shared = "/.Trash/" + uid, own = "/.Trash-" + uid;
    // The shared .Trash is used only when it is a real folder with the sticky bit and holds no uid
    // folder or one that is the user's with mode 0700; otherwise .Trash-$uid is used. An existing
    // .Trash-$uid that is another user's, open to others or a link makes the recycle refuse, and
    // so does another's uid folder when the own trash is refused too.
    const TTrashLayout layouts[] = {
        {"nothing yet", 0, 0, 0, 0, 0, own.c_str(), true},
        {"a shared trash", 01777, 0, 0, 0, 0, shared.c_str(), true},
        {"the user's folder in the shared trash", 01777, 1, 0700, 0, 0, shared.c_str(), true},
        {"a shared trash without the sticky bit", 0777, 0, 0, 0, 0, own.c_str(), true},
        {"a shared trash that is a link", -1, 0, 0, 0, 0, own.c_str(), true},
        {"another's folder in the shared trash", 01777, 2, 0700, 0, 0, own.c_str(), true},
        {"the user's folder open to others", 01777, 1, 0755, 0, 0, own.c_str(), false},
        {"the user's own trash", 0, 0, 0, 1, 0700, own.c_str(), true},
        {"an own trash another user made", 0, 0, 0, 2, 0777, "", true},
        {"an own trash open to others", 0, 0, 0, 1, 0777, "", false},
        {"an own trash that is a link to another's folder", 0, 0, 0, 3, 0, "", true},
        {"both refused", 01777, 2, 0700, 2, 0700, "", true},
    };
    for (const TTrashLayout &layout : layouts) {
        SCOPED_TRACE(layout.Name);
        // Each row gets a fresh root and disk, so no layout carries over into the next. Root is
        // 0755 so that nobody can reach the home inside it.
        TTempDir root;
        ::chmod(root.Path().c_str(), 0755);
        const std::string home = root / "home";
        fs::create_directories(home);
        // The home belongs to nobody so that the recycle could make a home trash there.
        ASSERT_EQ(::chown(home.c_str(), user, nobody->pw_gid), 0);
        TSmallDisk disk(root / "disk", "1m");
        if (!disk.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
        ::chmod(disk.Path.c_str(), 01777);
        MakeTrashLayout(disk.Path, layout, user, other);
        const std::string item = disk.Path + "/item.txt";
        std::ofstream(item) << "mine";
        ASSERT_EQ(::chown(item.c_str(), user, nobody->pw_gid), 0);
        // A negative result means the switch to nobody failed. 10 means trashed and gone, and 11
        // means success was reported but the item stayed. 20 means refused with EPERM and
        // parameter2 starting with the disk's "/.Trash", a prefix that covers both folder forms.
        // 21 means any other failure.
        const int code = RunAsNobody([&] {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
            FunStatContext.Reset(fsPerfect);
            RecycleFile(item);
            if (FunStatContext.status == fsPerfect) return fs::exists(item) ? 11 : 10;
            const bool refusedWords = FunStatContext.description == "Failed to recycle." &&
                                      FunStatContext.systemErrorCode == EPERM &&
                                      FunStatContext.parameter2.rfind(disk.Path + "/.Trash", 0) == 0;
            return refusedWords ? 20 : 21;
        });
        ASSERT_GE(code, 0) << "cannot act as nobody";
        // A used folder holds both files/ and info/ entries, so it appears twice in the expected
        // list, while a refused row expects no folder at all.
        const std::vector<std::string> expected =
            *layout.Used == '\0' ? std::vector<std::string>{} : std::vector<std::string>{layout.Used, layout.Used};
        // The desktop's own tool, on the same layout of an ext4 disk, chooses alike.
        // An ext4 image: the desktop's own trash tool declines tmpfs.
        TLoopDisk ext4(root / "ext4", "ext4", "8M");
        if (ext4.Mounted) fs::remove_all(ext4.Path + "/lost+found");
        // Rows where gio is known to choose differently are skipped. The comparison also needs the
        // image mounted and both gio and setpriv installed; otherwise only the library's choice is
        // checked.
        if (layout.GioAgrees && ext4.Mounted && HaveCommand("gio") && HaveCommand("setpriv")) {
            ::chmod(ext4.Path.c_str(), 01777);
            MakeTrashLayout(ext4.Path, layout, user, other);
            std::ofstream(ext4.Path + "/item.txt") << "mine";
            ASSERT_EQ(::chown((ext4.Path + "/item.txt").c_str(), user, nobody->pw_gid), 0);
            // gio's exit status is ignored; the result is judged only by where the item landed.
            std::system(AsNobody(*nobody, home, "gio trash " + ShellQuoted(ext4.Path + "/item.txt") + " 2>/dev/null").c_str());
            EXPECT_EQ(FoldersHolding(ext4.Path, "item.txt"), expected) << "gio chose otherwise";
        }
        // A refused row must give code 20, leave the item in place and write nothing into any
        // trash folder.
        if (*layout.Used == '\0') {
            EXPECT_EQ(code, 20) << "refused with its words and the folder named";
            EXPECT_TRUE(fs::exists(item));
            EXPECT_TRUE(FoldersHolding(disk.Path, "item.txt").empty()) << "nothing written into a refused folder";
            continue;
        }
        // Whether the chosen folder already existed or the recycle made it, it must belong to the
        // user with mode 0700.
        EXPECT_EQ(code, 10);
        EXPECT_EQ(FoldersHolding(disk.Path, "item.txt"), expected);
        struct stat info{};
        ASSERT_EQ(::stat((disk.Path + layout.Used).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, user);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        // The desktop's own tool finds the item where it went.
        if (HaveCommand("trash-list") && HaveCommand("setpriv")) {
            // trash-list prints each item's original path after a space and ends the line there,
            // which is what the search text matches.
            const std::string listed = CommandOutput(AsNobody(*nobody, home, "trash-list 2>/dev/null"));
            EXPECT_NE(listed.find(" " + item + "\n"), std::string::npos) << listed;
        }
    }
}

TEST_F(FileTest, ASymbolicLinkIsTrashedItselfWhereItLiesNotWhereItPoints)
{
    // The links point at a file and a folder on a disk that nobody may read but not write, and at
    // a missing path. Each must reach the home trash as a link with its target text unchanged. The
    // targets must stay untouched, and no .Trash-<uid> may appear on their disk.
    const passwd *nobody = ::getpwnam("nobody");
    if (::getuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
    TTempDir root;
    ::chmod(root.Path().c_str(), 0755);
    const std::string home = root / "home";
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The targets lie on a disk the user may read but not write.
    TSmallDisk disk(root / "disk", "1m");
    if (!disk.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
    ::chmod(disk.Path.c_str(), 0755);
    std::ofstream(disk.Path + "/target.txt") << "theirs";
    fs::create_directory(disk.Path + "/folder");
    const struct
    {
        const char *Name;
        std::string Target;
    } links[] = {{"to a file", disk.Path + "/target.txt"},
                 {"to a folder", disk.Path + "/folder"},
                 {"dangling", root / "missing"}};
    for (const auto &link : links) {
        // lchown changes the link itself, not its target, so nobody owns the links while the
        // targets stay root's.
        fs::create_symlink(link.Target, home + "/" + link.Name);
        ::lchown((home + "/" + link.Name).c_str(), nobody->pw_uid, nobody->pw_gid);
    }
    const int code = RunAsNobody([&] {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        // Failures are counted and printed rather than returned at once, so one failing link does
        // not hide the others.
        int failures = 0;
        for (const auto &link : links) {
            FunStatContext.Reset(fsPerfect);
            RecycleFile(home + "/" + link.Name);
            if (FunStatContext.status != fsPerfect) {
                std::fprintf(stderr, "%s: %s %s\n", link.Name, FunStatContext.description.c_str(),
                             std::strerror(FunStatContext.systemErrorCode));
                ++failures;
            }
        }
        return failures;
    });
    ASSERT_GE(code, 0) << "cannot act as nobody";
    EXPECT_EQ(code, 0) << "every link trashed";
    for (const auto &link : links) {
        SCOPED_TRACE(link.Name);
        const std::string trashed = home + "/data/Trash/files/" + link.Name;
        // ASSERT here because read_symlink on the next line would throw if the entry were not a
        // link.
        ASSERT_TRUE(fs::is_symlink(trashed));
        EXPECT_EQ(fs::read_symlink(trashed), link.Target);
        // symlink_status does not follow the link, so this also shows that the dangling link
        // itself is gone from the home.
        EXPECT_FALSE(fs::exists(fs::symlink_status(home + "/" + link.Name)));
    }
    EXPECT_EQ(root.ReadFile("disk/target.txt"), "theirs");
    EXPECT_TRUE(fs::is_directory(disk.Path + "/folder"));
    EXPECT_FALSE(fs::exists(disk.Path + "/.Trash-" + std::to_string(nobody->pw_uid)));
    if (HaveCommand("trash-list") && HaveCommand("setpriv")) {
        const std::string listed = CommandOutput(AsNobody(*nobody, home, "trash-list 2>/dev/null"));
        EXPECT_NE(listed.find(" " + home + "/to a file\n"), std::string::npos) << listed;
    }
}

TEST_F(FileTest, NamesOf246BytesAndMoreAreTrashedUnderAShortenedUniqueName)
{
    // Names of 246 bytes or more must be stored under a name of at most 245 bytes, while the
    // record keeps the full original path. trash-list and trash-restore are then checked against
    // that, when installed.
    TTempDir root;
    const std::string data = root / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string folder = root / "long";
    fs::create_directories(folder);
    std::string accents;
    // 127 two-byte characters plus "x" give a 255-byte name made mostly of multibyte characters.
    for (int i = 0; i < 127; ++i) accents += "\xC3\xA9";
    // The names are exactly 246 bytes, the 255 limit, 254 bytes ending in ".txt", the multibyte
    // 255, and the 255-byte "b" name again. That repeat needs a second distinct trash name.
    const std::string names[] = {std::string(246, 'a'), std::string(255, 'b'), std::string(250, 'c') + ".txt",
                                 accents + "x", std::string(255, 'b')};
    for (const std::string &name : names) {
        SCOPED_TRACE(name.substr(0, 12));
        // The content is the name's length as decimal text, so the restore check below expects
        // "246".
        std::ofstream(folder + "/" + name) << name.size();
        RecycleFile(folder + "/" + name);
        EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
        EXPECT_FALSE(fs::exists(folder + "/" + name));
    }
    unsetenv("XDG_DATA_HOME");
    std::vector<Platform::TTrashEntry> entries;
    ASSERT_TRUE(Platform::ListTrash({data + "/Trash", {}}, entries));
    // Each of the five recycles must leave its own entry, the repeated name included.
    ASSERT_EQ(entries.size(), std::size(names));
    // multisets, because the repeated name gives two equal original paths.
    std::multiset<std::string> originals, expected;
    for (const Platform::TTrashEntry &entry : entries) {
        originals.insert(entry.OriginalPath);
        EXPECT_LE(entry.Name.size(), 245u);
    }
    for (const std::string &name : names) expected.insert(folder + "/" + name);
    EXPECT_EQ(originals, expected) << "the full original path of each";
    if (!HaveCommand("trash-list") || !HaveCommand("trash-restore")) return;
    const std::string environment = "env HOME=" + ShellQuoted(root.Path()) + " XDG_DATA_HOME=" + ShellQuoted(data) + " ";
    const std::string listed = CommandOutput(environment + "trash-list");
    for (const std::string &name : names) EXPECT_NE(listed.find(" " + folder + "/" + name + "\n"), std::string::npos);
    // Restored by the desktop's own tool under its whole name.
    const std::string offered = CommandOutput("cd " + ShellQuoted(folder) + " && " + environment + "trash-restore </dev/null");
    const auto line = offered.find(folder + "/" + names[0] + "\n");
    ASSERT_NE(line, std::string::npos) << offered;
    // The line holding the path starts after the preceding newline. Its first five characters hold
    // the index, which atoi reads past leading spaces up to the first non-digit.
    const std::string index = offered.substr(offered.rfind('\n', line) + 1, 5);
    // The index is piped in as the answer to the prompt of a second trash-restore run.
    CommandOutput("cd " + ShellQuoted(folder) + " && echo " + std::to_string(std::atoi(index.c_str())) + " | " + environment +
                  "trash-restore");
    EXPECT_EQ(root.ReadFile("long/" + names[0]), "246");
}

TEST_F(FileTest, WholeFilesAndHashes)
{
    // LoadFileToBuffer returns the number of bytes read, or 0 on failure, with a separate
    // description for empty, missing and oversized files.
    TTempDir dir;
    dir.WriteFile("empty", "");
    dir.WriteFile("abc", "abc");
    char buffer[8] = {};
    EXPECT_EQ(LoadFileToBuffer(dir / "empty", buffer, 8, false), 0);
    EXPECT_EQ(FunStatContext.description, "Failed to load, or empty file.");
    EXPECT_EQ(LoadFileToBuffer(dir / "missing", buffer, 8, false), 0);
    EXPECT_EQ(FunStatContext.description, "Failed to load.");
    // The 3-byte "abc" does not fit a 2-byte buffer. Without the last flag this fails; with true,
    // the first 2 bytes are returned and a warning is set.
    EXPECT_EQ(LoadFileToBuffer(dir / "abc", buffer, 2, false), 0);
    EXPECT_EQ(FunStatContext.description, "File size too big.");
    EXPECT_EQ(LoadFileToBuffer(dir / "abc", buffer, 2, true), 2);
    EXPECT_EQ(FunStatContext.status, fsWarning);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(LoadFileToBuffer(dir / "abc", buffer, 8, false), 3);

    // SaveBufferToFile writes exactly the given length. A missing parent folder is not created;
    // the save fails instead.
    SaveBufferToFile(dir / "saved", "12345", 5);
    EXPECT_EQ(dir.ReadFile("saved"), "12345");
    SaveBufferToFile(dir / "no/such/dir/saved", "1", 1);
    EXPECT_EQ(FunStatContext.description, "Failed to save.");

    // HashFile returns the digest as 40 upper-case hex digits; these are the fixed values for an
    // empty file and for "abc". A missing file gives an empty text.
    EXPECT_EQ(HashFile(dir / "empty", nullptr, nullptr), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(HashFile(dir / "abc", nullptr, nullptr), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(HashFile(dir / "missing", nullptr, nullptr), "");
    EXPECT_EQ(FunStatContext.description, "Failed to open file.");
    dir.WriteFile("big", std::string(2500000, 'a'));
    std::vector<std::uint64_t> steps;
    // The callback gets the bytes hashed so far and returns true to abort. For 2500000 bytes it is
    // called after every 1000000 bytes and once at the end: 1000000, 2000000, 2500000.
    const auto record = [](void *data, std::uint64_t done) {
        static_cast<std::vector<std::uint64_t> *>(data)->push_back(done);
        return false;
    };
    EXPECT_EQ(HashFile(dir / "big", record, &steps).size(), 40u);
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{1000000, 2000000, 2500000}));
    // An abort returns an empty text with a warning and "User abort.".
    EXPECT_EQ(HashFile(dir / "big", [](void *, std::uint64_t) { return true; }, nullptr), "");
    EXPECT_EQ(FunStatContext.status, fsWarning);
    EXPECT_EQ(FunStatContext.description, "User abort.");
}

TEST_F(FileTest, PermissionFailuresAsAnUnprivilegedUser)
{
    // As nobody: deleting a readable file fails with EACCES because the folder is not writable to
    // others. A folder with no permissions cannot be listed, and a copy into the unwritable folder
    // fails with EACCES.
    TTempDir dir;
    // Others may look in, not write.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    dir.WriteFile("file.txt", "x");
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::none);
    ::chmod((dir / "file.txt").c_str(), 0644);
    const int code = RunAsNobody([&] {
        MyDeleteFile(dir / "file.txt");
        if (FunStatContext.systemErrorCode != EACCES) return 1;
        HasDirectories(dir / "locked");
        if (FunStatContext.description != "Failed to load directory.") return 2;
        MyCopyFile(dir / "file.txt", dir / "copy.txt", false);
        if (FunStatContext.systemErrorCode != EACCES) return 3;
        return 0;
    });
    // A negative code means the switch to nobody was impossible, so the test is skipped instead of
    // failed.
    if (code < 0) GTEST_SKIP() << "cannot switch to the user nobody on this machine";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::exists(dir / "file.txt"));
}

TEST_F(FileTest, RunningAnEmptyNameSaysSo)
{
    // An empty name is reported to the user in a message box, which Boxes.Shown records. A missing
    // program or an unknown verb sets the status instead, with the verb kept in parameter2.
    RunFile("", "", "", false, false);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "The name of the file is empty.");
    RunFile("/nonexistent/program", "", "", false, false);
    EXPECT_EQ(FunStatContext.description, "Failed to run file.");
    RunVerb("/nonexistent", "explode", "");
    EXPECT_EQ(FunStatContext.description, "Failed to run verb.");
    EXPECT_EQ(FunStatContext.parameter2, "explode");
}

TEST_F(FileTest, WellKnownFolders)
{
    // HOME is redirected and XDG_CONFIG_HOME removed, so user-dirs.dirs is read from
    // $HOME/.config. Its "$HOME" is expanded and a trailing slash is added.
    TTempDir home;
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.Path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    home.WriteFile(".placeholder", "");
    fs::create_directories(home / ".config");
    home.WriteFile(".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Sounds\"\n");
    EXPECT_EQ(GetSystemDirectoryPath(sfMusic), home / "Sounds/");
    // A folder named in user-dirs.dirs but missing is created on the spot. Documents, not listed
    // in the file, falls back to $HOME/Documents/.
    EXPECT_TRUE(fs::is_directory(home / "Sounds")) << "a missing per-user folder is made";
    EXPECT_EQ(GetSystemDirectoryPath(sfDocuments), home / "Documents/");
    // A folder kind with no counterpart here gives an empty text.
    EXPECT_EQ(GetSystemDirectoryPath(sfCookies), "");
    EXPECT_EQ(GetSystemDirectoryPath(sfCommonStartMenuPrograms), "/usr/share/applications/");
    EXPECT_EQ(SystemDrive(), ":/");
    EXPECT_EQ(HostsFilePath(), "/etc/hosts");
    setenv("HOME", savedHome.c_str(), 1);
}

namespace {


bool NoTemporaryLeft(const std::string &directory)
{
    // Looks only at the folder's direct entries. One whose name starts with ".velmordian" counts
    // as a leftover.
    for (const auto &entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(".velmordian", 0) == 0) return false;
    return true;
}

std::string AttributeOf(const std::string &path, const std::string &name)
{
    std::string value;
    // "<missing>" replaces an unreadable attribute, so a failing comparison shows a readable text
    // instead of an empty one.
    return Platform::ReadUserAttribute(path, name, value) ? value : "<missing>";
}

} // namespace

TEST_F(FileTest, RenamingALinkOntoItsTargetIsAnOverwrite)
{
    // A link and its target are two entries. Renaming the link onto its target without overwrite
    // fails with EEXIST, and both stay as they were.
    TTempDir dir;
    dir.WriteFile("target.txt", "content");
    fs::create_symlink("target.txt", dir / "link");
    MyRenameFile(dir / "link", dir / "target.txt", false);
    EXPECT_EQ(FunStatContext.description, "Failed to rename.");
    EXPECT_EQ(FunStatContext.systemErrorCode, EEXIST) << "the caller asks before overwriting";
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_FALSE(fs::is_symlink(dir / "target.txt"));
    EXPECT_EQ(dir.ReadFile("target.txt"), "content");

    // Two names of one file stay the same file: the rename takes the other name.
    fs::create_hard_link(dir / "target.txt", dir / "second.txt");
    // This succeeds without the overwrite flag although target.txt exists, because both names
    // belong to one file.
    MyRenameFile(dir / "second.txt", dir / "target.txt", false);
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_EQ(dir.ReadFile("target.txt"), "content");

    // Asked and answered: the link replaces the file it pointed to.
    MyRenameFile(dir / "link", dir / "target.txt", true);
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_TRUE(fs::is_symlink(dir / "target.txt"));
    // symlink_status does not follow the link, so the old link name is checked as an entry of its
    // own.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
}

TEST_F(FileTest, StreamsTheDestinationRefusesFailTheCopyUnlessDropped)
{
    // The test runs only where ramfs refuses user attributes, which the probe write shows. Copying
    // or moving a file that has one must then fail with ENOTSUP and both paths, leave nothing
    // behind and leave the source whole.
    TTempDir dir;
    TRamDisk ram(dir / "ram");
    if (!ram.Mounted) GTEST_SKIP() << "cannot mount a ramfs here (needs root)";
    dir.WriteFile("ram/probe", "");
    if (Platform::WriteUserAttribute(dir / "ram/probe", "Probe", "1"))
        GTEST_SKIP() << "ramfs keeps user attributes on this kernel";
    dir.WriteFile("source.txt", "content");
    ASSERT_TRUE(Platform::WriteUserAttribute(dir / "source.txt", "Description", "words"));
    dir.WriteFile("plain.txt", "plain");
    fs::create_directory(dir / "folder");
    ASSERT_TRUE(Platform::WriteUserAttribute(dir / "folder", "Description", "folder words"));
    fs::create_directory(dir / "ram/folder");

    struct TCase
    {
        const char *Label;
        std::function<void()> Call;
        std::string Destination;
    };
    const TCase refused[] = {
        {"copy", [&] { MyCopyFile(dir / "source.txt", dir / "ram/copy.txt", false); }, dir / "ram/copy.txt"},
        {"move", [&] { MyMoveFile(dir / "source.txt", dir / "ram/moved.txt", false); }, dir / "ram/moved.txt"},
    };
    for (const TCase &c : refused) {
        SCOPED_TRACE(c.Label);
        FunStatContext.Reset(fsPerfect);
        c.Call();
        EXPECT_EQ(FunStatContext.description, "Failed to write data.");
        EXPECT_EQ(FunStatContext.systemErrorCode, ENOTSUP);
        EXPECT_EQ(FunStatContext.parameter1, dir / "source.txt");
        EXPECT_EQ(FunStatContext.parameter2, c.Destination);
        EXPECT_FALSE(fs::exists(c.Destination));
        EXPECT_TRUE(NoTemporaryLeft(dir / "ram"));
        // For the move this also shows that the source is not deleted when the destination refuses
        // its attributes.
        EXPECT_EQ(AttributeOf(dir / "source.txt", "Description"), "words") << "the source stays whole";
    }
    // CopyDirectoryAttributes returns false and leaves ENOTSUP in errno; the call with true at the
    // end succeeds because it may drop them.
    EXPECT_FALSE(Platform::CopyDirectoryAttributes(dir / "folder", dir / "ram/folder"));
    EXPECT_EQ(errno, ENOTSUP);

    // A file without streams needs no question; after one, the content goes alone.
    MyCopyFile(dir / "plain.txt", dir / "ram/plain.txt", false);
    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
    // The trailing true lets the content go without the attributes. plain.txt needed no such
    // argument because it has none.
    MyCopyFile(dir / "source.txt", dir / "ram/copy.txt", false, false, true);
    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
    EXPECT_EQ(dir.ReadFile("ram/copy.txt"), "content");
    MyMoveFile(dir / "source.txt", dir / "ram/moved.txt", false, true);
    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
    EXPECT_EQ(dir.ReadFile("ram/moved.txt"), "content");
    EXPECT_FALSE(fs::exists(dir / "source.txt"));
    EXPECT_TRUE(Platform::CopyDirectoryAttributes(dir / "folder", dir / "ram/folder", true));
}

TEST_F(FileTest, ReadOnlyFilesWithStreamsCopyAndMoveAsAnUnprivilegedUser)
{
    // A read-only file with an attribute and set times, owned by root in folders open to all.
    // Nobody copies it, then moves the copy to another mount, which is itself a copy. The final
    // file must keep content, attribute, mode 0444 and modification time.
    TTempDir dir;
    TSmallDisk other(dir / "other", "1m");
    if (!other.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    ::chmod(dir.Path().c_str(), 0777);
    ::chmod(other.Path.c_str(), 0777);
    dir.WriteFile("locked.txt", "content");
    ASSERT_TRUE(Platform::WriteUserAttribute(dir / "locked.txt", "Description", "words"));
    const timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ::utimensat(AT_FDCWD, (dir / "locked.txt").c_str(), times, 0);
    ::chmod((dir / "locked.txt").c_str(), 0444);
    const int code = RunAsNobody([&] {
        // 100 means the lambda still runs as root, which is treated like a failed switch.
        if (getuid() == 0) return 100;
        MyCopyFile(dir / "locked.txt", dir / "copy.txt", false);
        if (FunStatContext.status != fsPerfect) return 1;
        MyMoveFile(dir / "copy.txt", dir / "other/moved.txt", false);
        if (FunStatContext.status != fsPerfect) return 2;
        return 0;
    });
    if (code < 0 || code == 100) GTEST_SKIP() << "cannot switch to the user nobody on this machine";
    ASSERT_EQ(code, 0) << "step " << code << " failed";
    EXPECT_FALSE(fs::exists(dir / "copy.txt"));
    const std::string moved = dir / "other/moved.txt";
    EXPECT_EQ(dir.ReadFile("other/moved.txt"), "content");
    EXPECT_EQ(AttributeOf(moved, "Description"), "words");
    struct stat info{};
    ASSERT_EQ(::stat(moved.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1200000000) << "the times are set last";
}

TEST_F(FileTest, AFailedOverwriteKeepsTheOldFileWhole)
{
    // The tmpfs holds 256 KiB, about 262144 bytes. The 100000-byte old file plus 200000 new bytes
    // cannot both fit, so the overwrite fails with ENOSPC, yet the old content and attribute
    // survive. The new data therefore never went into the old file.
    TTempDir dir;
    TSmallDisk small(dir / "small", "256k");
    if (!small.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    dir.WriteFile("small/old.bin", std::string(100000, 'o'));
    ASSERT_TRUE(Platform::WriteUserAttribute(dir / "small/old.bin", "Description", "old"));
    dir.WriteFile("large.bin", std::string(200000, 'n'));
    MyCopyFile(dir / "large.bin", dir / "small/old.bin", true);
    EXPECT_EQ(FunStatContext.description, "Failed to copy file.");
    EXPECT_EQ(FunStatContext.systemErrorCode, ENOSPC);
    EXPECT_EQ(dir.ReadFile("small/old.bin"), std::string(100000, 'o'));
    EXPECT_EQ(AttributeOf(dir / "small/old.bin", "Description"), "old");
    EXPECT_TRUE(NoTemporaryLeft(dir / "small"));
    // With room the overwrite goes through.
    dir.WriteFile("fits.bin", std::string(50000, 'f'));
    // 100000 old plus 50000 new bytes fit, so this overwrite goes through and replaces the
    // content.
    MyCopyFile(dir / "fits.bin", dir / "small/old.bin", true);
    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
    EXPECT_EQ(dir.ReadFile("small/old.bin"), std::string(50000, 'f'));
}

TEST_F(FileTest, RenameWithoutTheNoReplaceFlagReservesTheName)
{
    TTempDir dir;
    // ForceRenameReservation is a global switch for the rename path used without the no-replace
    // flag; it is turned off again after the cases.
    Platform::ForceRenameReservation(true);
    dir.WriteFile("a.txt", "a");
    dir.WriteFile("taken.txt", "taken");
    fs::create_directories(dir / "folder/sub");
    fs::create_directory(dir / "taken-folder");
    dir.WriteFile("source.txt", "source");
    fs::create_symlink("source.txt", dir / "link");
    struct TCase
    {
        const char *Label;
        std::function<void()> Call;
        int Code; // 0: succeeds
    };
    // The cases run in order and depend on each other. The first makes b.txt, the fourth makes
    // "renamed", the eighth makes copy.txt and the last moves it.
    const TCase cases[] = {
        {"file onto a free name", [&] { MyRenameFile(dir / "a.txt", dir / "b.txt", false); }, 0},
        {"file onto a file", [&] { MyRenameFile(dir / "b.txt", dir / "taken.txt", false); }, EEXIST},
        {"file onto a folder", [&] { MyRenameFile(dir / "b.txt", dir / "taken-folder", false); }, EEXIST},
        {"folder onto a free name", [&] { MyRenameFile(dir / "folder", dir / "renamed", false); }, 0},
        {"folder onto a folder", [&] { MyRenameFile(dir / "renamed", dir / "taken-folder", false); }, EEXIST},
        {"folder onto a file", [&] { MyRenameFile(dir / "renamed", dir / "taken.txt", false); }, EEXIST},
        {"folder into itself", [&] { MyRenameFile(dir / "renamed", dir / "renamed/sub/in", false); }, EINVAL},
        {"copy onto a free name", [&] { MyCopyFile(dir / "source.txt", dir / "copy.txt", false); }, 0},
        {"copy onto a file", [&] { MyCopyFile(dir / "source.txt", dir / "taken.txt", false); }, EEXIST},
        {"link copy", [&] { CopyLinkItself(dir / "link", dir / "link-copy", false); }, 0},
        {"move", [&] { MyMoveFile(dir / "copy.txt", dir / "moved.txt", false); }, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        FunStatContext.Reset(fsPerfect);
        c.Call();
        // Expected failures are checked only by their errno and successes only by their status.
        if (c.Code == 0) EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
        else EXPECT_EQ(FunStatContext.systemErrorCode, c.Code) << FunStatContext.description;
    }
    Platform::ForceRenameReservation(false);
    // After all cases, nothing a failed case aimed at has changed, and no placeholder or temporary
    // remains.
    EXPECT_EQ(dir.ReadFile("b.txt"), "a");
    EXPECT_EQ(dir.ReadFile("taken.txt"), "taken");
    EXPECT_TRUE(fs::is_empty(dir / "taken-folder"));
    EXPECT_TRUE(fs::is_directory(dir / "renamed/sub"));
    EXPECT_FALSE(fs::exists(dir / "renamed/sub/in")) << "a failed rename leaves no placeholder";
    EXPECT_EQ(dir.ReadFile("moved.txt"), "source");
    EXPECT_EQ(fs::read_symlink(dir / "link-copy"), "source.txt");
    EXPECT_TRUE(NoTemporaryLeft(dir.Path()));
}

TEST_F(FileTest, AFileSystemWithoutASizeHasAnUnknownSpace)
{
    // ramfs reports no size, so free and total space are -1 with "Failed to get size." rather than
    // 0. The 1m tmpfs reports exactly 1 << 20 = 1048576 bytes in total.
    TTempDir dir;
    TRamDisk ram(dir / "ram");
    if (!ram.Mounted) GTEST_SKIP() << "cannot mount a ramfs here (needs root)";
    TSmallDisk small(dir / "small", "1m");
    EXPECT_EQ(GetPartitionFreeSize(dir / "ram"), -1) << "unknown, never 0 bytes free";
    EXPECT_EQ(FunStatContext.description, "Failed to get size.");
    EXPECT_EQ(GetPartitionTotalSize(dir / "ram"), -1);
    EXPECT_EQ(FunStatContext.description, "Failed to get size.");
    FunStatContext.Reset(fsPerfect);
    EXPECT_GT(GetPartitionFreeSize(dir / "small"), 0);
    EXPECT_EQ(GetPartitionTotalSize(dir / "small"), 1 << 20);
    EXPECT_EQ(FunStatContext.status, fsPerfect);
}

TEST_F(FileTest, APartitionIsGoneOnceItsMountIs)
{
    // When the inner block ends, TSmallDisk goes out of scope and the mount goes with it.
    TTempDir dir;
    {
        TSmallDisk stick(dir / "stick", "1m");
        if (!stick.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        fs::create_directory(dir / "stick/photos");
        EXPECT_TRUE(PartitionExists(dir / "stick/photos"));
        // The mount point given as a title, with the ":" prefix.
        EXPECT_TRUE(PartitionExists(":" + (dir / "stick")));
    }
    // The folder that held the mount is there again, on the partition of the folder above.
    fs::create_directories(dir / "stick/photos");
    // stick/photos was last recorded under the ":…/stick" partition, which is gone, so it is
    // reported missing even though it exists again on dir's partition. stickers, only sharing the
    // text prefix, was never under that mount and belongs to the live partition.
    EXPECT_FALSE(PartitionExists(dir / "stick/photos"));
    EXPECT_FALSE(PartitionExists(dir / "stick"));
    EXPECT_FALSE(PartitionExists(":" + (dir / "stick")));
    EXPECT_EQ(RecordedPartitionTitleOf(dir / "stick/photos"), ":" + (dir / "stick"));
    EXPECT_TRUE(PartitionExists(dir.Path()));
    EXPECT_TRUE(PartitionExists(dir / "stickers"));
    EXPECT_TRUE(PartitionExists("/"));
}

// ---- The directory monitor ----------------------------------------------------------------

TEST_F(FileTest, TheDirectoryMonitorReportsEachChangeOnceAndNotThoseOfSubdirectories)
{
    // Ini arms the monitor on one folder. Next returns true once for each batch of changes and
    // false after that. Changes inside subfolders and plain reads do not count, and no error may
    // be shown.
    TTempDir dir;
    fs::create_directories(dir / "sub");
    dir.WriteFile("a.txt", "a");
    TDirectoryMonitor monitor;
    monitor.Ini(dir.Path());
    ASSERT_TRUE(monitor.Armed());
    // Right after Ini nothing has changed, so Next is false.
    EXPECT_FALSE(monitor.Next());

    struct TCase
    {
        const char *Label;
        std::function<void()> Change;
        bool Reported;
    };
    const std::vector<TCase> cases = {
        {"create", [&] { dir.WriteFile("b.txt", "b"); }, true},
        {"rename", [&] { fs::rename(dir / "b.txt", dir / "c.txt"); }, true},
        {"size", [&] { dir.WriteFile("c.txt", "longer"); }, true},
        {"attributes", [&] { fs::permissions(dir / "c.txt", fs::perms::owner_read); }, true},
        {"delete", [&] { fs::remove(dir / "c.txt"); }, true},
        {"new directory", [&] { fs::create_directories(dir / "d"); }, true},
        {"inside a subdirectory", [&] { dir.WriteFile("sub/inner.txt", "i"); }, false},
        {"reading a file", [&] { dir.ReadFile("a.txt"); }, false},
    };
    for (const TCase &c : cases) {
        c.Change();
        // Each change must be reported at the first Next and not again, so the several kernel
        // events one change can cause are merged into one report.
        EXPECT_EQ(monitor.Next(), c.Reported) << c.Label;
        EXPECT_FALSE(monitor.Next()) << c.Label << ", a second time";
    }
    EXPECT_TRUE(ShownErrors().empty());
}

// The inotify watches this process holds, as the kernel lists them.
static int KernelWatchCount()
{
    int count = 0;
    // An inotify descriptor shows in /proc/self/fd as a link to "anon_inode:inotify", and its
    // fdinfo has one "inotify wd:" line per watch. The error_code overload keeps an entry that
    // cannot be read, such as the iterator's own descriptor, from throwing.
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() != "anon_inode:inotify") continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.rfind("inotify wd:", 0) == 0) ++count;
    }
    return count;
}

TEST_F(FileTest, AWatchedFolderMovedAwayLeavesNoWatchBehind)
{
    TTempDir dir;
    TDirectoryMonitor monitor;
    const int before = KernelWatchCount();
    // Fifty rounds each make, watch and rename away a folder. Next must report each loss, and
    // after Stop the count equals the starting one, so moved folders leave no watch behind. The
    // status is reset after each loss so the next round starts from fsPerfect.
    for (int cycle = 0; cycle < 50; ++cycle) {
        fs::create_directories(dir / "watched");
        dir.WriteFile("watched/a.txt", "a");
        monitor.Set(dir / "watched");
        ASSERT_TRUE(monitor.Armed()) << cycle;
        fs::rename(dir / "watched", dir / ("moved " + std::to_string(cycle)));
        EXPECT_TRUE(monitor.Next()) << cycle;
        FunStatContext.Reset(fsPerfect);
    }
    monitor.Stop();
    EXPECT_EQ(KernelWatchCount(), before);
    // A deleted folder's watch goes with it as well.
    fs::create_directories(dir / "deleted");
    monitor.Set(dir / "deleted");
    fs::remove(dir / "deleted");
    EXPECT_TRUE(monitor.Next());
    FunStatContext.Reset(fsPerfect);
    monitor.Stop();
    EXPECT_EQ(KernelWatchCount(), before);
}

TEST_F(FileTest, ArmingTheSameDirectoryAgainKeepsAPendingChange)
{
    TTempDir dir;
    TDirectoryMonitor first, second;
    // Both monitors watch one folder. A change made before first.Set is kept as ChangePending and
    // reported by the next call.
    first.Ini(dir.Path());
    second.Ini(dir.Path());
    dir.WriteFile("x", "x");
    first.Set(dir.Path());
    EXPECT_TRUE(first.ChangePending);
    EXPECT_TRUE(first.Next());
    // Two monitors of one directory share a kernel watch: closing one leaves the other.
    first.Stop();
    dir.WriteFile("y", "y");
    EXPECT_TRUE(second.Next());
    EXPECT_FALSE(second.Next());
    // Ini forgets: the caller has just read the directory.
    dir.WriteFile("z", "z");
    // The file z was written before this Ini, so Next afterwards reports nothing.
    second.Ini(dir.Path());
    EXPECT_FALSE(second.Next());
    // The partitions list watches nothing.
    TDirectoryMonitor partitions;
    // An empty path stands for the partitions list, which arms no watch.
    partitions.Ini("");
    EXPECT_FALSE(partitions.Armed());
    EXPECT_FALSE(partitions.Next());
}

TEST_F(FileTest, AWatchedDirectoryRemovedAndMadeAgainIsFollowed)
{
    // Removing the watched folder is reported. A later Next follows a folder made again under the
    // same name; its result is not checked. After that the monitor is armed, shows no stale change
    // and reports the new file.
    TTempDir dir;
    fs::create_directories(dir / "w");
    TDirectoryMonitor monitor;
    monitor.Ini(dir / "w");
    fs::remove_all(dir / "w");
    EXPECT_TRUE(monitor.Next());
    FunStatContext.Reset(fsPerfect);
    fs::create_directories(dir / "w");
    monitor.Next();
    FunStatContext.Reset(fsPerfect);
    EXPECT_TRUE(monitor.Armed());
    EXPECT_FALSE(monitor.Next());
    dir.WriteFile("w/new.txt", "n");
    EXPECT_TRUE(monitor.Next());
}

TEST_F(FileTest, AnUnmountedPartitionStaysChangedUntilTheColumnMovesOn)
{
    // The watched folder is a mount point that is detached with MNT_DETACH. Next must keep
    // returning true on every call, three times here, until Ini moves the monitor to another
    // folder.
    TTempDir dir;
    fs::create_directories(dir / "mnt");
    TSmallDisk disk(dir / "mnt", "64k");
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a small tmpfs";
    TDirectoryMonitor monitor;
    monitor.Ini(dir / "mnt");
    ASSERT_TRUE(monitor.Armed());
    ASSERT_EQ(umount2((dir / "mnt").c_str(), MNT_DETACH), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(monitor.Next()) << i;
    FunStatContext.Reset(fsPerfect);
    monitor.Ini(dir.Path());
    EXPECT_FALSE(monitor.Next());
}

TEST_F(FileTest, AStormOfChangesAndAFullKernelQueueAreOneChange)
{
    // 20000 files are created, each causing several events, so the kernel's event queue is meant
    // to fill. The whole burst must still come out as one true followed by false.
    TTempDir dir;
    TDirectoryMonitor monitor;
    monitor.Ini(dir.Path());
    for (int i = 0; i < 20000; ++i) close(open((dir / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0600));
    EXPECT_TRUE(monitor.Next());
    EXPECT_FALSE(monitor.Next());
}

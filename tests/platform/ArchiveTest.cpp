// Archives made by bsdtar, Python and 7z: listed, read, extracted (hostile ones refused) and
// packed, then read back by bsdtar.
#include "platform/Archive.h"

#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

int Shell(const std::string &command)
{
    return std::system(command.c_str());
}

std::set<std::string> Paths(const Platform::TArchiveListing &listing)
{
    std::set<std::string> paths;
    for (const auto &member : listing.Members)
        paths.insert(member.Path);
    return paths;
}

// Every entry below the folder, "./" cut off, links not followed.
std::set<std::string> Tree(const std::string &folder)
{
    std::set<std::string> names;
    const std::string text = CommandOutput("cd " + ShellQuoted(folder) + " && find . -mindepth 1 -print0");
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        names.insert(text.substr(at + 2, end - at - 2));
        at = end + 1;
    }
    return names;
}

class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveCommand("bsdtar")) GTEST_SKIP() << "bsdtar (libarchive-tools) is not installed";
        Source = Dir / "source";
        Shell("mkdir -p " + ShellQuoted(Source + "/top/inner/deep") + " " + ShellQuoted(Source + "/top/empty"));
        Dir.WriteFile("source/top/a file.txt", "alpha\n");
        Dir.WriteFile("source/top/inner/b.txt", std::string(200000, 'b'));
        Dir.WriteFile("source/top/inner/deep/c.bin", std::string("\0\1\2\3", 4));
        Dir.WriteFile("source/top/caf\xc3\xa9.txt", "UTF-8 name\n");
        Dir.WriteFile("source/top/raw\xff.bin", "a name that is not UTF-8\n");
        ::chmod((Source + "/top/inner/b.txt").c_str(), 0640);
        ::symlink("inner/b.txt", (Source + "/top/link").c_str());
        Shell("touch -h -d '2001-02-03 04:05:06' " + ShellQuoted(Source + "/top/a file.txt") + " " +
            ShellQuoted(Source + "/top/inner/b.txt"));
    }
    TTempDir Dir;
    std::string Source;
};

// Each format the program meets: made by the desktop's own tools, listed in one pass.
TEST_F(ArchiveTest, ArchivesOfEveryFormatListTheirNestedMembers)
{
    // Zip, ISO 9660 and 7z tools cannot store a name that is not UTF-8; tar and cpio keep it.
    struct TCase
    {
        const char *Name;
        std::string Make;
        bool KeepsRawNames;
    };
    std::vector<TCase> cases = {
        {"t.zip", "bsdtar --format zip --exclude 'top/raw*' -cf OUT -C SRC top", false},
        {"t.tar.gz", "bsdtar -czf OUT -C SRC top", true},
        {"t.tar.bz2", "bsdtar -cjf OUT -C SRC top", true},
        {"t.tar.xz", "bsdtar -cJf OUT -C SRC top", true},
        {"t.tar.zst", "bsdtar --zstd -cf OUT -C SRC top", true},
        {"t.cpio", "bsdtar --format cpio -cf OUT -C SRC top", true},
        {"t.iso", "bsdtar --format iso9660 --exclude 'top/raw*' -cf OUT -C SRC top", false},
    };
    if (HaveCommand("7zz")) cases.push_back({"t.7z", "cd SRC && 7zz a -snl -x'!top/raw*' OUT top >/dev/null", false});
    for (TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string archive = Dir / c.Name;
        std::string make = c.Make;
        make.replace(make.find("OUT"), 3, ShellQuoted(archive));
        make.replace(make.find("SRC"), 3, ShellQuoted(Source));
        ASSERT_EQ(Shell(make), 0);
        Platform::TArchiveListing listing;
        std::string error;
        ASSERT_TRUE(Platform::ListArchive(archive, listing, error)) << error;
        EXPECT_TRUE(listing.Complete) << listing.Error;
        EXPECT_TRUE(Platform::LooksLikeArchive(archive));
        const std::set<std::string> paths = Paths(listing);
        EXPECT_TRUE(paths.count("top/inner/deep/c.bin"));
        EXPECT_TRUE(paths.count("top/a file.txt"));
        EXPECT_TRUE(paths.count("top/caf\xc3\xa9.txt"));
        if (c.KeepsRawNames) {
            EXPECT_TRUE(paths.count("top/raw\xff.bin"));
        }
        for (const auto &member : listing.Members)
            if (member.Path == "top/inner/b.txt") {
                EXPECT_EQ(member.Size, 200000u);
            }
        std::string data;
        ASSERT_TRUE(Platform::ReadArchiveMember(archive, "./top/inner/b.txt", 1000, data, error)) << error;
        EXPECT_EQ(data, std::string(1000, 'b'));
    }
}

TEST_F(ArchiveTest, ZipNamesKeepTheirBytesWithAndWithoutTheUtf8Flag)
{
    if (!HaveCommand("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    // "caf\u00e9" has the UTF-8 flag; "naXve" becomes "na\xefve" without it, patched into the
    // file's bytes, as older tools write Latin-1 names.
    ASSERT_EQ(RunPythonScript("import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                     "    z.writestr('d/caf\\u00e9.txt', 'utf')\n"
                     "    z.writestr('d/naXve.txt', 'latin')\n"
                     "    z.writestr('d/with space/x.txt', 'x')\n"
                     "data = open(sys.argv[1], 'rb').read().replace(b'naXve', b'na\\xefve')\n"
                     "open(sys.argv[1], 'wb').write(data)\n",
                     ShellQuoted(Dir / "names.zip")),
              0);
    Platform::TArchiveListing listing;
    std::string error;
    ASSERT_TRUE(Platform::ListArchive(Dir / "names.zip", listing, error)) << error;
    const std::set<std::string> paths = Paths(listing);
    EXPECT_TRUE(paths.count("d/caf\xc3\xa9.txt"));
    EXPECT_TRUE(paths.count("d/with space/x.txt"));
    // Without the flag the bytes stay as stored, whatever the locale says of them.
    EXPECT_TRUE(paths.count("d/na\xefve.txt"));
    Shell("mkdir -p " + ShellQuoted(Dir / "out"));
    Platform::TExtractRequest request;
    request.Archive = Dir / "names.zip";
    request.Destination = Dir / "out";
    Platform::TExtractTotals totals;
    ASSERT_TRUE(Platform::ExtractArchive(request, {}, totals, error)) << error;
    EXPECT_EQ(totals.Files, 3u);
    EXPECT_EQ(Dir.ReadFile("out/d/caf\xc3\xa9.txt"), "utf");
    EXPECT_EQ(Dir.ReadFile("out/d/na\xefve.txt"), "latin");
}

// An extracted tree is the packed one: contents by cmp, modes and times by stat, the link as a
// link.
TEST_F(ArchiveTest, AnExtractedTreeMatchesTheOriginal)
{
    const std::string description = "A description\xc2\xa0with a no-break space";
    const bool streams = ::setxattr((Source + "/top/a file.txt").c_str(), "user.Description", description.data(),
                                    description.size(), 0) == 0;
    ASSERT_EQ(Shell("bsdtar --zstd -cf " + ShellQuoted(Dir / "t.tar.zst") + " -C " + ShellQuoted(Source) + " top"), 0);
    Shell("mkdir -p " + ShellQuoted(Dir / "out"));
    Platform::TExtractRequest request;
    request.Archive = Dir / "t.tar.zst";
    request.Destination = Dir / "out";
    Platform::TExtractTotals totals;
    std::string error;
    std::vector<std::string> failures;
    Platform::TExtractCallbacks callbacks;
    callbacks.Failed = [&](const Platform::TArchiveMember &m, const std::string &message, int) {
        failures.push_back(m.Path + ": " + message);
    };
    ASSERT_TRUE(Platform::ExtractArchive(request, callbacks, totals, error)) << error;
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(Tree(Dir / "out/top"), Tree(Source + "/top"));
    EXPECT_EQ(Shell("diff -r --no-dereference " + ShellQuoted(Source + "/top") + " " + ShellQuoted(Dir / "out/top")), 0);
    const auto stat = [&](const std::string &path) {
        return CommandOutput("stat -c '%a %Y %F' " + ShellQuoted(path));
    };
    for (const char *name : {"a file.txt", "inner/b.txt", "inner", "link", "inner/deep"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(stat(Dir / "out/top/" + name), stat(Source + "/top/" + name));
    }
    EXPECT_EQ(CommandOutput("readlink " + ShellQuoted(Dir / "out/top/link")), "inner/b.txt\n");
    if (streams) {
        char value[100] = {};
        const ssize_t got = ::getxattr((Dir / "out/top/a file.txt").c_str(), "user.Description", value, sizeof value);
        EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), description);
    }
    // Nothing half-made stays: no temporary names.
    for (const std::string &name : Tree(Dir / "out"))
        EXPECT_EQ(name.find(".velmordian-"), std::string::npos) << name;
}

TEST_F(ArchiveTest, OnlyTheChosenMembersOfTheShownFolderAreExtractedAndExistingOnesAreAsked)
{
    ASSERT_EQ(Shell("bsdtar -czf " + ShellQuoted(Dir / "t.tgz") + " -C " + ShellQuoted(Source) + " top"), 0);
    Shell("mkdir -p " + ShellQuoted(Dir / "out"));
    Dir.WriteFile("out/a file.txt", "old");
    Platform::TExtractRequest request;
    request.Archive = Dir / "t.tgz";
    request.InnerFolder = "top";
    request.Chosen = {"inner", "a file.txt"};
    request.Destination = Dir / "out";
    std::vector<std::string> asked;
    Platform::TExtractCallbacks callbacks;
    callbacks.Decide = [&](const Platform::TArchiveMember &, const std::string &relative, bool exists) {
        if (exists) asked.push_back(relative);
        return exists ? Platform::TExtractDecision::Skip : Platform::TExtractDecision::Write;
    };
    Platform::TExtractTotals totals;
    std::string error;
    ASSERT_TRUE(Platform::ExtractArchive(request, callbacks, totals, error)) << error;
    EXPECT_EQ(asked, std::vector<std::string>{"a file.txt"});
    EXPECT_EQ(Dir.ReadFile("out/a file.txt"), "old");
    EXPECT_EQ(Tree(Dir / "out"), (std::set<std::string>{"a file.txt", "inner", "inner/b.txt", "inner/deep",
                                                         "inner/deep/c.bin"}));
    // Replace writes over it in one step.
    callbacks.Decide = [](const Platform::TArchiveMember &, const std::string &, bool exists) {
        return exists ? Platform::TExtractDecision::Replace : Platform::TExtractDecision::Write;
    };
    request.Chosen = {"a file.txt"};
    ASSERT_TRUE(Platform::ExtractArchive(request, callbacks, totals, error)) << error;
    EXPECT_EQ(Dir.ReadFile("out/a file.txt"), "alpha\n");

    // One chosen folder under a new name brings everything below it there; a new name that is
    // not one plain name is refused before anything is written.
    request.Chosen = {"inner"};
    request.TopName = "renamed";
    ASSERT_TRUE(Platform::ExtractArchive(request, callbacks, totals, error)) << error;
    EXPECT_EQ(Dir.ReadFile("out/renamed/b.txt"), std::string(200000, 'b'));
    EXPECT_TRUE(std::filesystem::exists(Dir / "out/renamed/deep/c.bin"));
    for (const char *name : {"..", ".", "../escape", "a/b"}) {
        SCOPED_TRACE(name);
        request.TopName = name;
        EXPECT_FALSE(Platform::ExtractArchive(request, callbacks, totals, error));
    }
    EXPECT_FALSE(std::filesystem::exists(Dir / "escape"));
    EXPECT_EQ(Tree(Dir / "out").size(), 9u);
}

// Hostile archives: nothing lands outside the destination, each refusal is named, and the
// harmless members still come out.
TEST_F(ArchiveTest, HostileMembersAreRefusedOneByOneAndNothingIsWrittenOutside)
{
    if (!HaveCommand("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    Shell("mkdir -p " + ShellQuoted(Dir / "zone/out"));
    ASSERT_EQ(RunPythonScript("import sys, tarfile, io\n"
                     "def add(t, name, data=b'x', kind=tarfile.REGTYPE, link=''):\n"
                     "    i = tarfile.TarInfo(name); i.type = kind; i.linkname = link\n"
                     "    i.size = len(data) if kind == tarfile.REGTYPE else 0\n"
                     "    t.addfile(i, io.BytesIO(data) if kind == tarfile.REGTYPE else None)\n"
                     "with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT) as t:\n"
                     "    add(t, 'good.txt', b'fine')\n"
                     "    add(t, '../escaped.txt')\n"
                     "    add(t, 'sub/../../escaped2.txt')\n"
                     "    add(t, '/tmp/absolute-velmordian-test.txt')\n"
                     "    add(t, 'up', kind=tarfile.SYMTYPE, link='..')\n"
                     "    add(t, 'up/escaped3.txt')\n"
                     "    add(t, 'abs', kind=tarfile.SYMTYPE, link='/etc')\n"
                     "    add(t, 'here', kind=tarfile.SYMTYPE, link='.')\n"
                     "    add(t, 'sneaky', kind=tarfile.SYMTYPE, link='here/here/../..')\n"
                     "    add(t, 'hard', kind=tarfile.LNKTYPE, link='../escaped.txt')\n"
                     "    add(t, 'hard2', kind=tarfile.LNKTYPE, link='/etc/passwd')\n"
                     "    add(t, 'hard3', kind=tarfile.LNKTYPE, link='good.txt')\n"
                     "    add(t, 'fifo', kind=tarfile.FIFOTYPE)\n"
                     "    add(t, 'ok/deep.txt', b'deep')\n",
                     ShellQuoted(Dir / "evil.tar")),
              0);
    Platform::TExtractRequest request;
    request.Archive = Dir / "evil.tar";
    request.Destination = Dir / "zone/out";
    std::vector<std::string> refused;
    Platform::TExtractCallbacks callbacks;
    callbacks.Failed = [&](const Platform::TArchiveMember &m, const std::string &, int) { refused.push_back(m.Path); };
    Platform::TExtractTotals totals;
    std::string error;
    ASSERT_TRUE(Platform::ExtractArchive(request, callbacks, totals, error)) << error;
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, (std::vector<std::string>{"../escaped.txt", "/tmp/absolute-velmordian-test.txt", "abs", "fifo",
                                                 "hard", "hard2", "sneaky", "sub/../../escaped2.txt", "up"}));
    // With its link refused, "up" is an ordinary folder of the destination.
    EXPECT_EQ(Tree(Dir / "zone"), (std::set<std::string>{"out", "out/good.txt", "out/here", "out/hard3", "out/ok",
                                                          "out/ok/deep.txt", "out/up", "out/up/escaped3.txt"}));
    EXPECT_NE(::access("/tmp/absolute-velmordian-test.txt", F_OK), 0);
}

// A member that expands far beyond its compressed size stops without filling the disk, on a
// roomy disk by its ratio and on a small one by the free space; nothing half-made stays.
TEST_F(ArchiveTest, DecompressionBombsStopWithAClearMessage)
{
    if (!HaveCommand("/usr/bin/python3") || !HaveCommand("zstd")) GTEST_SKIP() << "needs /usr/bin/python3 and zstd";
    // A tar.zst whose member "big" holds 10 GiB of zeros: the frames of a zstd stream may follow
    // one another, so 80 frames of 128 MiB of zeros make it in an instant.
    ASSERT_EQ(RunPythonScript("import sys, tarfile, io, subprocess\n"
                     "def z(data): return subprocess.run(['zstd', '-q', '-c', '-19'], input=data, stdout=subprocess.PIPE, check=True).stdout\n"
                     "i = tarfile.TarInfo('big'); i.size = 10 << 30\n"
                     "head = i.tobuf(format=tarfile.PAX_FORMAT)\n"
                     "small = tarfile.TarInfo('small.txt'); small.size = 5\n"
                     "first = small.tobuf(format=tarfile.PAX_FORMAT) + b'hello' + bytes(507)\n"
                     "zeros = z(bytes(128 << 20))\n"
                     "with open(sys.argv[1], 'wb') as out:\n"
                     "    out.write(z(first + head))\n"
                     "    for _ in range(80): out.write(zeros)\n"
                     "    out.write(z(bytes(1024)))\n",
                     ShellQuoted(Dir / "bomb.tar.zst")),
              0);
    struct TCase
    {
        const char *Name;
        bool Small;
        int Code;
    };
    for (const TCase &c : {TCase{"ratio", false, EFBIG}, TCase{"free space", true, ENOSPC}}) {
        SCOPED_TRACE(c.Name);
        const std::string out = Dir / (std::string("out-") + (c.Small ? "small" : "roomy"));
        Shell("mkdir -p " + ShellQuoted(out));
        std::unique_ptr<TSmallDisk> disk;
        if (c.Small) {
            disk = std::make_unique<TSmallDisk>(out, "32m");
            if (!disk->Mounted) GTEST_SKIP() << "this machine cannot mount a small tmpfs";
        }
        Platform::TExtractRequest request;
        request.Archive = Dir / "bomb.tar.zst";
        request.Destination = out;
        std::vector<std::pair<std::string, int>> failures;
        Platform::TExtractCallbacks callbacks;
        callbacks.Failed = [&](const Platform::TArchiveMember &m, const std::string &, int code) {
            failures.emplace_back(m.Path, code);
        };
        Platform::TExtractTotals totals;
        std::string error;
        Platform::ExtractArchive(request, callbacks, totals, error);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], std::make_pair(std::string("big"), c.Code));
        EXPECT_EQ(Tree(out), std::set<std::string>{"small.txt"});
        EXPECT_LT(totals.Bytes, 64u << 20);
    }
}

// A truncated archive lists what it can and says what it could not read; a zip whose central
// directory names a member "../" is refused by that name.
TEST_F(ArchiveTest, DamagedArchivesListWhatTheyCanAndNeverEscape)
{
    ASSERT_EQ(Shell("bsdtar -cf " + ShellQuoted(Dir / "t.tar") + " -C " + ShellQuoted(Source) + " top"), 0);
    const std::string whole = Dir.ReadFile("t.tar");
    Dir.WriteFile("cut.tar", whole.substr(0, whole.size() / 2));
    Platform::TArchiveListing listing;
    std::string error;
    ASSERT_TRUE(Platform::ListArchive(Dir / "cut.tar", listing, error)) << error;
    EXPECT_FALSE(listing.Complete);
    EXPECT_FALSE(listing.Error.empty());
    EXPECT_FALSE(listing.Members.empty());
    Dir.WriteFile("not-an-archive.txt", "just text\n");
    EXPECT_FALSE(Platform::ListArchive(Dir / "not-an-archive.txt", listing, error));
    EXPECT_FALSE(Platform::LooksLikeArchive(Dir / "not-an-archive.txt"));
    Dir.WriteFile("empty", "");
    EXPECT_FALSE(Platform::LooksLikeArchive(Dir / "empty"));

    // The local header says "aa/x.txt", the central directory "../x.txt".
    ASSERT_EQ(Shell("cd " + ShellQuoted(Source) + " && mkdir -p aa && printf data > aa/x.txt && bsdtar --format zip -cf " +
                  ShellQuoted(Dir / "lie.zip") + " aa/x.txt"),
              0);
    std::string zip = Dir.ReadFile("lie.zip");
    const std::size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    const std::size_t name = zip.find("aa/x.txt", central);
    ASSERT_NE(name, std::string::npos);
    zip.replace(name, 3, "../");
    Dir.WriteFile("lie.zip", zip);
    Shell("mkdir -p " + ShellQuoted(Dir / "zone/out"));
    Platform::TExtractRequest request;
    request.Archive = Dir / "lie.zip";
    request.Destination = Dir / "zone/out";
    Platform::TExtractTotals totals;
    Platform::ExtractArchive(request, {}, totals, error);
    // libarchive takes the local header's name; either way nothing lands beside "out".
    for (const std::string &entry : Tree(Dir / "zone"))
        EXPECT_EQ(entry.compare(0, 3, "out"), 0) << entry;
    EXPECT_NE(::access((Dir / "x.txt").c_str(), F_OK), 0);
}

TEST_F(ArchiveTest, AnEncryptedZipMemberAsksForItsPasswordAndAWrongOneFailsThatMember)
{
    if (!HaveCommand("7zz")) GTEST_SKIP() << "7zz (package 7zip) is not installed";
    ASSERT_EQ(Shell("cd " + ShellQuoted(Source + "/top") + " && 7zz a -tzip -psecret " + ShellQuoted(Dir / "locked.zip") +
                  " 'a file.txt' >/dev/null && 7zz a -tzip " + ShellQuoted(Dir / "locked.zip") + " inner/deep/c.bin >/dev/null"),
              0);
    struct TCase
    {
        const char *Password;
        std::uint64_t Files;
        std::size_t Failures;
    };
    for (const TCase &c : {TCase{"secret", 2, 0}, TCase{"wrong", 1, 1}}) {
        SCOPED_TRACE(c.Password);
        const std::string out = Dir / (std::string("out-") + c.Password);
        Shell("mkdir -p " + ShellQuoted(out));
        Platform::TExtractRequest request;
        request.Archive = Dir / "locked.zip";
        request.Destination = out;
        int asked = 0;
        std::vector<std::string> failures;
        Platform::TExtractCallbacks callbacks;
        callbacks.AskPassword = [&](const Platform::TArchiveMember &m) {
            ++asked;
            EXPECT_EQ(m.Path, "a file.txt");
            return std::string(c.Password);
        };
        callbacks.Failed = [&](const Platform::TArchiveMember &m, const std::string &message, int) {
            failures.push_back(m.Path + ": " + message);
        };
        Platform::TExtractTotals totals;
        std::string error;
        Platform::ExtractArchive(request, callbacks, totals, error);
        EXPECT_GE(asked, 1);
        EXPECT_EQ(totals.Files, c.Files);
        EXPECT_EQ(failures.size(), c.Failures);
        if (c.Failures == 0) EXPECT_EQ(CommandOutput("cat " + ShellQuoted(out + "/a file.txt")), "alpha\n");
        else EXPECT_NE(::access((out + "/a file.txt").c_str(), F_OK), 0);
    }
}

// Packed in each format, read back by bsdtar; an existing archive is never replaced and a
// cancel leaves nothing.
TEST_F(ArchiveTest, PackedArchivesReadBackWithBsdtar)
{
    ::link((Source + "/top/inner/b.txt").c_str(), (Source + "/top/hard.txt").c_str());
    for (const char *name : {"p.zip", "p.tar.zst", "p.tar.xz", "p.7z"}) {
        SCOPED_TRACE(name);
        Platform::TPackRequest request;
        request.Archive = Dir / name;
        request.Format = Platform::ArchiveFormatOfName(name);
        request.Sources = {Source + "/top", Source + "/top/a file.txt"};
        std::uint64_t entries = 0;
        std::string error;
        std::uint64_t lastDone = 0, total = 0;
        Platform::TPackCallbacks callbacks;
        callbacks.Progress = [&](std::uint64_t done, std::uint64_t all) {
            lastDone = done;
            total = all;
            return true;
        };
        std::vector<std::string> failed;
        callbacks.Failed = [&](const std::string &path, const std::string &, int) { failed.push_back(path); };
        ASSERT_TRUE(Platform::PackArchive(request, callbacks, entries, error)) << error;
        EXPECT_EQ(lastDone, total);
        // A name that is not UTF-8 stays as it is, but 7z stores names in UTF-16 only.
        const bool sevenZip = request.Format == Platform::TArchiveFormat::SevenZip;
        EXPECT_EQ(failed, sevenZip ? std::vector<std::string>{Source + "/top/raw\xff.bin"} : std::vector<std::string>{});
        Platform::TArchiveListing listing;
        ASSERT_TRUE(Platform::ListArchive(Dir / name, listing, error)) << error;
        EXPECT_EQ(Paths(listing).count("top/raw\xff.bin"), sevenZip ? 0u : 1u);
        const std::string listed = CommandOutput("LC_ALL=C.UTF-8 bsdtar -tf " + ShellQuoted(Dir / name));
        for (const char *member : {"top/inner/deep/c.bin", "top/caf\xc3\xa9.txt", "top/link", "a file.txt", "top/hard.txt"})
            EXPECT_NE(listed.find(member), std::string::npos) << member << " in\n" << listed;
        const std::string out = Dir / (std::string("x-") + name);
        Shell("mkdir -p " + ShellQuoted(out) + " && LC_ALL=C.UTF-8 bsdtar -xf " + ShellQuoted(Dir / name) + " -C " + ShellQuoted(out));
        EXPECT_EQ(Shell("cmp " + ShellQuoted(Source + "/top/inner/b.txt") + " " + ShellQuoted(out + "/top/hard.txt")), 0);
        EXPECT_EQ(CommandOutput("readlink " + ShellQuoted(out + "/top/link")), "inner/b.txt\n");
        EXPECT_FALSE(Platform::PackArchive(request, {}, entries, error));
        EXPECT_NE(error.find("exists already"), std::string::npos);
    }
    Platform::TPackRequest request;
    request.Archive = Dir / "cancelled.zip";
    request.Format = Platform::TArchiveFormat::Zip;
    request.Sources = {Source + "/top"};
    Platform::TPackCallbacks cancel;
    cancel.Progress = [](std::uint64_t, std::uint64_t) { return false; };
    std::uint64_t entries = 0;
    std::string error;
    EXPECT_FALSE(Platform::PackArchive(request, cancel, entries, error));
    for (const std::string &entry : Tree(Dir.Path()))
        EXPECT_TRUE(entry.find("cancelled") == std::string::npos && entry.find(".velmordian-") == std::string::npos)
            << entry;
}

TEST(ArchiveFormatTest, TheTypedExtensionChoosesTheFormat)
{
    EXPECT_EQ(Platform::ArchiveFormatOfName("a.ZIP"), Platform::TArchiveFormat::Zip);
    EXPECT_EQ(Platform::ArchiveFormatOfName("a.tar.zst"), Platform::TArchiveFormat::TarZstd);
    EXPECT_EQ(Platform::ArchiveFormatOfName("a.tzst"), Platform::TArchiveFormat::TarZstd);
    EXPECT_EQ(Platform::ArchiveFormatOfName("a.tar.xz"), Platform::TArchiveFormat::TarXz);
    EXPECT_EQ(Platform::ArchiveFormatOfName("a.7z"), Platform::TArchiveFormat::SevenZip);
    EXPECT_EQ(Platform::ArchiveFormatOfName("a.tar.gz"), Platform::TArchiveFormat::Unknown);
    EXPECT_EQ(Platform::ArchiveFormatOfName(".zip"), Platform::TArchiveFormat::Unknown);
}

} // namespace

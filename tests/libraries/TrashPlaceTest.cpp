// The trash as a place: items trashed by the desktop's tools and by the program, listed and
// restored alike, against trash-list and trash-restore; bad information files; the folder
// sizes the trash keeps.
#include "Libraries/TrashPlace.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Linear search by original path. The returned pointer points into listing.Items, so it is only
// valid while that listing lives; this is why a later check copies the item out of a temporary
// listing.
const Platform::TTrashItem *ItemFrom(const TTrashListing &listing, const std::string &original)
{
    for (const Platform::TTrashItem &item : listing.Items)
        if (item.OriginalPath == original) return &item;
    return nullptr;
}

} // namespace

// Points HOME and XDG_DATA_HOME at a temporary root so the home trash is
// Root/home/.local/share/Trash. The user's own trash is never touched, and the previous values
// come back afterwards.
class TrashPlaceTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        // An unset variable is saved as nullopt, so TearDown can unset it again rather than set it
        // to an empty text.
        for (const char *name : {"HOME", "XDG_DATA_HOME"}) {
            const char *value = std::getenv(name);
            Saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // The data folder exists before XDG_DATA_HOME names it.
        fs::create_directories(Root / "home/.local/share");
        setenv("HOME", (Root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (Root / "home/.local/share").c_str(), 1);
    }
    void TearDown() override
    {
        // Restores the environment before the base fixture's TearDown runs.
        for (const auto &[name, value] : Saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        TStatusTest::TearDown();
    }
    std::string Trash() const { return Root / "home/.local/share/Trash"; }
    // Builds a fresh listing on each call, so each check sees the trash as it is at that moment.
    TTrashListing List() const
    {
        TTrashListing listing;
        ListUserTrash(listing);
        return listing;
    }
    TTempDir Root;
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

TEST_F(TrashPlaceTest, ItemsOfTheDesktopsToolsAndOfTheProgramListAndRestoreAsTrashRestoreDoes)
{
    // gio is required to trash items the way the desktop does. trash-list and trash-restore are
    // optional; without them, the output comparison and the restores by trash-restore are left
    // out.
    if (!HaveCommand("gio")) GTEST_SKIP() << "gio is missing (package libglib2.0-bin)";
    const bool trashCli = HaveCommand("trash-list") && HaveCommand("trash-restore");
    // An 8M ext4 loop disk gives a second file system. Mode 01777 (world-writable with the sticky
    // bit) lets the test user create a place on it.
    TLoopDisk ext4(Root / "ext4", "ext4", "8M");
    if (ext4.Mounted) ::chmod(ext4.Path.c_str(), 01777);
    struct TCase
    {
        std::string Name;
        bool Gio;     // gio leaves an empty information file for names of about 239 bytes and more
        bool Printed; // trash-list prints it on one line as it is
    };
    // The cases cover a space, a percent sign, a newline and invalid UTF-8 bytes (the last two are
    // not printed verbatim by trash-list), a 255-byte name that gio is not used for, and a
    // directory.
    const TCase cases[] = {
        {"with space.txt", true, true},      {"100%.txt", true, true},      {"new\nline", true, false},
        {"bad\xFF\xFE", true, false},        {std::string(255, 'n'), false, true}, {"tree", true, true},
    };
    // Each case runs in the home place and, when mounted, on the ext4 disk, trashed once by gio
    // and once by the program.
    std::vector<std::string> places = {Root / "home/place"};
    if (ext4.Mounted) places.push_back(ext4.Path + "/place");
    for (const std::string &place : places)
        for (const bool byGio : {true, false})
            for (const TCase &c : cases) {
                if (byGio && !c.Gio) continue;
                // Only the first 20 characters of the name go into the trace, which keeps the
                // 255-byte case readable.
                SCOPED_TRACE(place + (byGio ? " gio " : " program ") + c.Name.substr(0, 20));
                // Separate "g" and "p" subfolders keep the two tools' items from sharing a path.
                const std::string path = place + (byGio ? "/g/" : "/p/") + c.Name;
                fs::create_directories(ExtractDirectory(path));
                if (c.Name == "tree") {
                    fs::create_directories(path + "/sub");
                    std::ofstream(path + "/sub/file") << "leaf";
                } else {
                    std::ofstream(path) << c.Name;
                }
                if (byGio) {
                    ASSERT_EQ(std::system(("gio trash " + ShellQuoted(path)).c_str()), 0);
                } else {
                    RecycleFile(path);
                    ASSERT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
                }
                // symlink_status makes even a dangling link count as still present.
                ASSERT_FALSE(fs::exists(fs::symlink_status(path)));
                // The same original path and date as trash-list prints.
                TTrashListing listing = List();
                const Platform::TTrashItem *item = ItemFrom(listing, path);
                ASSERT_NE(item, nullptr);
                // The listing's date separates date and time with 'T', while trash-list prints a
                // space, so the 'T' is replaced before searching for the line "date path\n".
                std::string date = item->DeletionDate;
                std::replace(date.begin(), date.end(), 'T', ' ');
                if (trashCli && c.Printed) {
                    EXPECT_NE(CommandOutput("trash-list").find(date + " " + path + "\n"), std::string::npos);
                }
                // The program's items go back with trash-restore, the tool's with the program.
                if (!byGio && trashCli && c.Printed) {
                    // "0" answers trash-restore's prompt, choosing the first matching entry. This
                    // shows that the program's information files are readable by that tool.
                    std::system(("echo 0 | trash-restore " + ShellQuoted(path) + " >/dev/null").c_str());
                } else {
                    RestoreFromTrash(*item, false);
                    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.ReportText();
                }
                EXPECT_TRUE(fs::exists(c.Name == "tree" ? path + "/sub/file" : path));
                // After a restore, the item must no longer be listed.
                EXPECT_EQ(ItemFrom(List(), path), nullptr);
                // Removes the case's "g" or "p" folder so the next case starts from an empty
                // place.
                fs::remove_all(ExtractDirectory(path));
            }
    // Skipping only at the end keeps the home-trash results while reporting that the second file
    // system was not covered.
    if (!ext4.Mounted) GTEST_SKIP() << "the trash of a second file system was not tried: no loop-mounted ext4 here";
}

TEST_F(TrashPlaceTest, BadInformationFilesAreOfUnknownOriginAndNeverRestoredOutsideTheirTrash)
{
    // A 1m disk whose top-level trash is set up by hand.
    TSmallDisk disk(Root / "disk", "1m");
    const std::string uid = std::to_string(::getuid());
    struct TCase
    {
        bool OnDisk;      // in the disk's trash, else the home trash
        const char *Info; // null: no information file
        bool File;        // the entry in "files/" exists
        bool Listed;
        bool Known;       // its origin is known
    };
    // The home cases cover a missing Path, a relative Path, Paths with ".." plain or
    // percent-encoded, and a missing information file; all are listed with an unknown origin. An
    // information file without its entry in files/ is not listed, and an absolute clean Path is
    // known. On the disk, Paths are relative to its top, so "../outside" and an absolute path are
    // unknown while "inside/x" is known.
    const TCase cases[] = {
        {false, "[Trash Info]\nDeletionDate=2024-01-02T03:04:05\n", true, true, false},
        {false, "[Trash Info]\nPath=relative/x\nDeletionDate=2024-01-02T03:04:05\n", true, true, false},
        {false, "[Trash Info]\nPath=/a/../../etc/x\n", true, true, false},
        {false, "[Trash Info]\nPath=/a/%2E%2E/x\n", true, true, false},
        {false, nullptr, true, true, false},
        {false, "[Trash Info]\nPath=/nowhere/x\n", false, false, false},
        {false, "[Trash Info]\nPath=/fine/x\n", true, true, true},
        {true, "[Trash Info]\nPath=../outside\n", true, true, false},
        {true, "[Trash Info]\nPath=/etc/elsewhere\n", true, true, false},
        {true, "[Trash Info]\nPath=inside/x\n", true, true, true},
    };
    // Skips before anything is written, since the disk cases need the mount.
    if (!disk.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // The disk's trash is ".Trash-<uid>" at its top, and both trash folders get mode 0700.
    const std::string homeTrash = Trash(), diskTrash = disk.Path + "/.Trash-" + uid;
    for (const std::string &trash : {homeTrash, diskTrash}) {
        fs::create_directories(trash + "/files");
        fs::create_directories(trash + "/info");
        ::chmod(trash.c_str(), 0700);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The name "item<i>" ties each written entry to its case index for the checks below.
        const std::string trash = cases[i].OnDisk ? diskTrash : homeTrash, name = "item" + std::to_string(i);
        if (cases[i].Info) std::ofstream(trash + "/info/" + name + ".trashinfo") << cases[i].Info;
        if (cases[i].File) std::ofstream(trash + "/files/" + name) << name;
    }
    // A trash folder of another user beside the top is never read.
    const std::string theirs = disk.Path + "/.Trash-" + std::to_string(::getuid() + 1);
    fs::create_directories(theirs + "/files");
    fs::create_directories(theirs + "/info");
    std::ofstream(theirs + "/files/theirs") << "x";
    // One listing, taken after all entries exist, serves every case.
    const TTrashListing listing = List();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TCase &c = cases[i];
        SCOPED_TRACE(i);
        const std::string trash = c.OnDisk ? diskTrash : homeTrash, name = "item" + std::to_string(i);
        const auto found = std::find_if(listing.Items.begin(), listing.Items.end(), [&](const auto &item) {
            return item.Folder.Path == trash && item.Name == name;
        });
        ASSERT_EQ(found != listing.Items.end(), c.Listed);
        if (!c.Listed) continue;
        // An unknown origin shows as an empty OriginalPath.
        EXPECT_EQ(!found->OriginalPath.empty(), c.Known) << found->OriginalPath;
        if (c.Known) continue;
        // Restoring an item of unknown origin must fail with EINVAL and leave its file in files/.
        RestoreFromTrash(*found, false);
        EXPECT_EQ(FunStatContext.description, "Failed to restore.");
        EXPECT_EQ(FunStatContext.systemErrorCode, EINVAL);
        EXPECT_TRUE(fs::exists(trash + "/files/" + name));
    }
    // The relative "inside/x" resolves against the disk's top. Its information file has no
    // DeletionDate, so the date is empty.
    EXPECT_EQ(ItemFrom(listing, disk.Path + "/inside/x")->DeletionDate, "");
    for (const Platform::TTrashItem &item : listing.Items) EXPECT_NE(item.Folder.Path, theirs);
    EXPECT_FALSE(fs::exists(Root / "etc"));
}

TEST_F(TrashPlaceTest, TheTrashKeepsTheSizesOfItsFoldersAndEmptiesEveryFolder)
{
    fs::create_directories(Root / "home/deep/tree/sub");
    Root.WriteFile("home/deep/tree/sub/file", std::string(10000, 'x'));
    Root.WriteFile("home/loose.txt", "loose");
    RecycleFile(Root / "home/deep/tree");
    RecycleFile(Root / "home/loose.txt");
    const std::string sizes = Root.ReadFile("home/.local/share/Trash/directorysizes");
    // du -B1 -s gives the bytes the trashed tree uses, and cut keeps the number with its newline.
    // This is why "\n" is added to the first field of directorysizes before comparing.
    const std::string usage = CommandOutput("du -B1 -s " + ShellQuoted(Trash() + "/files/tree") + " | cut -f1");
    EXPECT_EQ(sizes.substr(0, sizes.find(' ')) + "\n", usage);
    // The sizes line ends with the trashed name; loose.txt is a plain file and gets no line.
    EXPECT_NE(sizes.find(" tree\n"), std::string::npos) << sizes;
    TTrashListing listing = List();
    const Platform::TTrashItem *tree = ItemFrom(listing, Root / "home/deep/tree");
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->SizeKnown);
    // Restoring into a folder that went, which is made again; the size line goes with it.
    fs::remove_all(Root / "home/deep");
    RestoreFromTrash(*tree, false);
    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.ReportText();
    EXPECT_EQ(Root.ReadFile("home/deep/tree/sub/file").size(), 10000u);
    EXPECT_FALSE(fs::exists(Trash() + "/directorysizes"));
    // A taken name is refused unless replaced.
    Root.WriteFile("home/loose.txt", "new");
    // Copied because the listing returned by List() is a temporary.
    const Platform::TTrashItem loose = *ItemFrom(List(), Root / "home/loose.txt");
    RestoreFromTrash(loose, false);
    // A taken name fails with EEXIST when replace is false. With true, the trashed "loose"
    // overwrites "new".
    EXPECT_EQ(FunStatContext.systemErrorCode, EEXIST);
    RestoreFromTrash(loose, true);
    EXPECT_EQ(Root.ReadFile("home/loose.txt"), "loose");
    // Deleting and emptying.
    RecycleFile(Root / "home/deep/tree");
    RecycleFile(Root / "home/loose.txt");
    // Deleting the tree also drops its sizes line, so the file disappears again.
    DeleteFromTrash(*ItemFrom(List(), Root / "home/deep/tree"));
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_FALSE(fs::exists(Trash() + "/directorysizes"));
    // Only the home trash is emptied here: other tests may keep items in the trash of their own
    // mounts meanwhile.
    const auto atHome = [&] {
        const TTrashListing now = List();
        return std::count_if(now.Items.begin(), now.Items.end(), [&](const auto &item) { return item.Folder.Path == Trash(); });
    };
    // After the tree is deleted, only loose.txt is left in the home trash.
    EXPECT_EQ(atHome(), 1);
    // EmptyTrash is given only the home trash folder.
    EmptyTrash({{Trash(), {}}});
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    EXPECT_EQ(atHome(), 0);
    // The info folder itself stays and is emptied.
    EXPECT_TRUE(fs::is_empty(Trash() + "/info"));
}

// An item of the home trash whose place is now on another file system is copied back there
// with its times and links, as trash-restore does, and leaves the trash.
TEST_F(TrashPlaceTest, AnItemWhoseOriginIsOnAnotherFileSystemIsCopiedBack)
{
    TSmallDisk disk(Root / "disk", "1m");
    if (!disk.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // The trashed tree is built by hand: a file, a relative link to it, and an information file
    // whose origin lies under a missing folder on the tmpfs disk.
    fs::create_directories(Trash() + "/files/tree/inner");
    fs::create_directories(Trash() + "/info");
    Root.WriteFile("home/.local/share/Trash/files/tree/inner/a.txt", "alpha");
    fs::create_symlink("inner/a.txt", Trash() + "/files/tree/link");
    // Access and modification times are both set to one value, so the later stat can tell whether
    // the copy kept st_mtime.
    const timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (Trash() + "/files/tree/inner/a.txt").c_str(), times, 0), 0);
    const std::string original = Root / "disk/gone/tree";
    Root.WriteFile("home/.local/share/Trash/info/tree.trashinfo",
                   "[Trash Info]\nPath=" + original + "\nDeletionDate=2024-01-02T03:04:05\n");
    const TTrashListing listing = List();
    const Platform::TTrashItem *item = ItemFrom(listing, original);
    ASSERT_NE(item, nullptr);
    RestoreFromTrash(*item, false);
    EXPECT_EQ(FunStatContext.status, fsPerfect) << FunStatContext.description;
    EXPECT_EQ(Root.ReadFile("disk/gone/tree/inner/a.txt"), "alpha");
    struct stat status {};
    ASSERT_EQ(::stat((original + "/inner/a.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1500000000);
    // read_symlink compares the link's text, so a copy that turned it into an absolute path would
    // fail.
    EXPECT_EQ(fs::read_symlink(original + "/link"), "inner/a.txt");
    // Both the entry in files/ and its information file must leave the trash after the copy.
    EXPECT_FALSE(fs::exists(Trash() + "/files/tree"));
    EXPECT_FALSE(fs::exists(Trash() + "/info/tree.trashinfo"));
}

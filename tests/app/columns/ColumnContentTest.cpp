// Column content on real directories: groups, the seven orders, focus across reloads, the climb.
#include "app/columns/Column.h"

#include "Libraries/File.h"
#include "Libraries/History.h"
#include "Libraries/Program.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The form is never started. Setting BusyCount to 0 and Initialised directly, then Reset, lets
// LoadDirectory run on column 0. The default extension lists decide which files count as programs
// or documents.
class ColumnContentTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        Saved = ProgramOptions;
        SetDefaultExtensionLists();
        Form = std::make_unique<TMainForm>();
        Form->resize(800, 600);
        Form->BusyCount = 0;
        Form->Initialised = true;
        Form->Reset(false);
    }
    void TearDown() override
    {
        Form.reset();
        ProgramOptions = Saved;
        TStatusTest::TearDown();
    }
    TColumn &Column() { return *Form->Columns[0]; }
    // Creates a file of size bytes and sets both its access and modification times, so orders by
    // time do not depend on when the test runs.
    void Touch(const std::string &name, std::size_t size = 0, std::time_t modified = 1600000000)
    {
        Dir.WriteFile(name, std::string(size, 'x'));
        const timeval times[2] = {{modified, 0}, {modified, 0}};
        ::utimes((Dir / name).c_str(), times);
    }
    // An empty listing is reported by FileList->Empty, so no item is read then.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        if (Column().FileList->Empty) return names;
        for (int i = 0; i < Column().FileList->Count(); ++i) names.push_back(ExtractName(Column().Item(i)->Title));
        return names;
    }
    // The title chooses both the directory and the focus: a file's path focuses that file, and a
    // path ending in "/" focuses the first item.
    void Load(const std::string &title, const std::string &mode = "Name")
    {
        Column().SortMode = mode;
        Column().LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
    }
    TTempDir Dir;
    TProgramOptions Saved;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ColumnContentTest, OrdersAndGroups)
{
    Touch("b.txt", 3, 1600000300);
    Touch("A.txt", 1, 1600000200);
    Touch("c.TXT", 2, 1600000100);
    // Name order ignores letter case, so A.txt comes before b.txt and c.TXT.
    Load(Dir / "b.txt");
    EXPECT_EQ(Names(), (std::vector<std::string>{"A.txt", "b.txt", "c.TXT"}));
    EXPECT_EQ(Column().ActiveTitle, Dir / "b.txt");

    struct TCase
    {
        const char *Mode;
        std::vector<std::string> Order;
    };
    // Sizes are b 3, c 2, A 1 bytes, and times are b newest, then A, then c; each order follows
    // from these.
    const TCase cases[] = {
        {"Modified, new-old", {"b.txt", "A.txt", "c.TXT"}},
        {"Modified, old-new", {"c.TXT", "A.txt", "b.txt"}},
        {"Size, big-small", {"b.txt", "c.TXT", "A.txt"}},
        {"Size, small-big", {"A.txt", "c.TXT", "b.txt"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Mode);
        Load(Dir / "b.txt", c.Mode);
        EXPECT_EQ(Names(), c.Order);
        EXPECT_EQ(Column().ActiveTitle, Dir / "b.txt") << "the focus follows the file";
    }
    // Equal times: titles byte by byte, upper case first.
    Touch("a.txt", 0, 1600000000);
    Touch("B.txt", 0, 1600000000);
    fs::remove(Dir / "A.txt");
    fs::remove(Dir / "b.txt");
    fs::remove(Dir / "c.TXT");
    Load(Dir / "a.txt", "Modified, new-old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"B.txt", "a.txt"}));
}

TEST_F(ColumnContentTest, KindsAndSeparatingOptions)
{
    fs::create_directory(Dir / "zdir");
    Touch("photo.jpg", 10);
    Touch("notes.bin", 5);
    Touch("tool", 7);
    ::chmod((Dir / "tool").c_str(), 0755);
    Touch("setup.sh", 1);
    fs::create_symlink(Dir / "notes.bin", Dir / "alias");
    Touch("launcher.desktop", 1);
    Load(Dir / "");
    // Groups come in order: directory, then links (the symlink and the .desktop file), programs
    // (setup.sh and tool), the document photo.jpg, and the generic notes.bin. The counts confirm
    // two of each of the first two kinds.
    EXPECT_EQ(Names(), (std::vector<std::string>{"zdir", "alias", "launcher.desktop", "setup.sh", "tool", "photo.jpg",
                                                 "notes.bin"}));
    EXPECT_EQ(Column().DirectoryCount, 1);
    EXPECT_EQ(Column().LinkCount, 2);
    EXPECT_EQ(Column().ProgramCount, 2);
    EXPECT_EQ(Column().DocumentCount, 1);
    EXPECT_EQ(Column().GenericCount, 1);
    EXPECT_EQ(Column().FileList->FocusIndex, 0) << "a title ending with / focuses the first item";

    ProgramOptions.SeparateDirs = false;
    Load(Dir / "", "Size, big-small");
    EXPECT_EQ(Names().back(), "zdir") << "directories mixed in, size 0 last";

    ProgramOptions.SeparateDirs = true;
    ProgramOptions.DirsAtEnd = true;
    Load(Dir / "");
    EXPECT_EQ(Names().back(), "zdir");

    // With the files group hidden, only notes.bin is left. It is still counted in GenericCount and
    // TotalSize (5 bytes), but not listed.
    ProgramOptions.ShowFilesGroup = false;
    fs::remove_all(Dir / "zdir");
    for (const char *name : {"photo.jpg", "tool", "setup.sh", "alias", "launcher.desktop"}) fs::remove(Dir / name);
    Load(Dir / "");
    EXPECT_TRUE(Column().FileList->Empty) << "generic files counted, not listed";
    EXPECT_EQ(Column().GenericCount, 1);
    EXPECT_EQ(Column().TotalSize, 5);
}

TEST_F(ColumnContentTest, SparseFileOfFourGibibytesAndOne)
{
    Dir.WriteFile("huge.bin", "");
    // 4294967297 is 2^32 + 1, made sparse so it takes no disk space. A size cut to 32 bits would
    // read 1.
    fs::resize_file(Dir / "huge.bin", 4294967297ull);
    Load(Dir / "huge.bin");
    ASSERT_EQ(Names(), std::vector<std::string>{"huge.bin"});
    EXPECT_EQ(Column().Item(0)->Size, 4294967297);
}

TEST_F(ColumnContentTest, FocusSurvivesReloadsAtTheSameRow)
{
    // Zero-padded names f00 to f59 make name order equal number order.
    for (int i = 0; i < 60; ++i) Touch("f" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    Load(Dir / "f30");
    TColumn &column = Column();
    // f30 is placed on row 5 of the view. SetInactiveFocus records that row in FocusRow, which a
    // reload uses to keep the focus at the same height.
    column.FileList->FocusAt(30, 5, true);
    column.SetInactiveFocus();
    EXPECT_EQ(column.FocusRow, 5);
    fs::remove(Dir / "f30");
    column.LoadDirectory(true);
    // With f30 gone, f31 takes its index and is focused on the same row 5.
    EXPECT_EQ(column.ActiveTitle, Dir / "f31") << "the item that took its place";
    EXPECT_EQ(column.FileList->FocusIndex - column.FileList->TopIndex, 5);

    // a.txt and A.txt are two files: a reload focuses exactly the one that was focused.
    Touch("a.txt");
    Touch("A.txt");
    Load(Dir / "a.txt");
    EXPECT_EQ(column.ActiveTitle, Dir / "a.txt");
    const int index = column.FileList->FocusIndex;
    // Names equal but for case are ordered by bytes, so A.txt stands just before a.txt.
    EXPECT_EQ(ExtractName(column.Item(index - 1)->Title), "A.txt");
    column.LoadDirectory(true);
    EXPECT_EQ(column.ActiveTitle, Dir / "a.txt");

    // "/dir" shows the parent with dir focused.
    fs::create_directory(Dir / "sub");
    Load(Dir / "sub");
    EXPECT_EQ(column.HeaderCaption(), Dir.Path());
    EXPECT_EQ(column.ActiveTitle, Dir / "sub");
}

// Removing gone makes the title's folders unreadable. Loading climbs parent by parent to the first
// readable one, and focuses the entry that follows where gone would stand in name order.
TEST_F(ColumnContentTest, TheClimbOutOfUnreadableDirectories)
{
    fs::create_directories(Dir / "gone/deeper");
    Touch("kept.txt");
    const std::string title = Dir / "gone/deeper/file.txt";
    fs::remove_all(Dir / "gone");
    PathsHistory.Clear();
    Load(title);
    EXPECT_EQ(Column().HeaderCaption(), Dir.Path()) << "stopped at the readable parent";
    EXPECT_EQ(Column().ActiveTitle, Dir / "kept.txt") << "where gone would stand";
    EXPECT_EQ(FunStatContext.description, "Failed to first find file.");

    // A missing top-level directory climbs all the way to "/".
    Load("/no-such-top-level-directory/file");
    EXPECT_EQ(Column().HeaderCaption(), "/");
    // ":/" loads a list with an empty header caption whose first item is ":/" itself.
    Load(":/");
    EXPECT_EQ(Column().HeaderCaption(), "");
    EXPECT_FALSE(Column().FileList->Empty);
    EXPECT_EQ(Column().Item(0)->Title, ":/");
}

TEST_F(ColumnContentTest, ATitleOnAnUnmountedPartitionFallsBackToThePartitionsList)
{
    // TSmallDisk mounts a small tmpfs, so the test is skipped where mounting is not allowed.
    // Mounted partitions appear in the list as ":" followed by their path.
    TSmallDisk disk(Dir / "stick");
    if (!disk.Mounted) GTEST_SKIP() << "this machine cannot mount a small tmpfs";
    fs::create_directories(disk.Path + "/photos");
    std::ofstream(disk.Path + "/photos/one.jpg") << "picture";
    Load(disk.Path + "/photos/one.jpg");
    ASSERT_EQ(Column().HeaderCaption(), disk.Path + "/photos");
    std::vector<std::string> partitions;
    int count = 0;
    LogicalDrives(partitions, count);
    ASSERT_NE(std::find(partitions.begin(), partitions.end(), ":" + disk.Path), partitions.end());

    // MNT_DETACH unmounts at once even if the path is still in use.
    ASSERT_EQ(::umount2(disk.Path.c_str(), MNT_DETACH), 0);
    disk.Mounted = false;
    Column().LoadDirectory(false);
    EXPECT_EQ(Column().HeaderCaption(), "") << "the partitions list, not the empty mount point";
    ASSERT_FALSE(Column().FileList->Empty);
    EXPECT_TRUE(IsDrivePath(Column().ActiveTitle));
    EXPECT_NE(Column().ActiveTitle, ":" + disk.Path) << "that partition is no longer listed";
    // The focus stands where the partition would be in the list's order of names.
    const auto upper = [](std::string text) {
        for (char &c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    };
    const std::string gone = ":" + disk.Path;
    std::string expected;
    for (int i = 0; i < Column().FileList->Count(); ++i)
        if (upper(gone) <= upper(Column().Item(i)->Title)) {
            expected = Column().Item(i)->Title;
            break;
        }
    // When every title is smaller, the focus falls on the last item.
    if (expected.empty()) expected = Column().Item(Column().FileList->Count() - 1)->Title;
    EXPECT_EQ(Column().ActiveTitle, expected);
}

TEST_F(ColumnContentTest, AListingLargeEnoughToBeSharedOutKeepsTheNameOrder)
{
    // Enough entries for the status calls and sorts to be shared between two threads; names that
    // share long starts, differ in letter case before and after eight more bytes, and differ
    // only in case.
    std::vector<std::string> names;
    // i % 97 makes long shared starts, i % 3 picks _Tail or _tail, and every fifth name gets a
    // capital S. b.dat and B.dat differ only in case.
    for (int i = 0; i < 12000; ++i) {
        std::string name = "shared_start_" + std::to_string(i % 97) + (i % 3 ? "_Tail" : "_tail") +
                           std::to_string(i);
        if (i % 5 == 0) name[0] = 'S';
        names.push_back(name + ".dat");
    }
    names.push_back("b.dat");
    names.push_back("B.dat");
    for (const std::string &name : names) Dir.WriteFile(name, "");
    ProgramOptions.ShowFilesGroup = true;
    Load(Dir / "b.dat");
    std::vector<std::string> expected = names;
    // Bytes are compared upper-cased, and a shorter name whose bytes all match comes first.
    std::sort(expected.begin(), expected.end(), [](const std::string &a, const std::string &b) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const int x = std::toupper(static_cast<unsigned char>(a[i]));
            const int y = std::toupper(static_cast<unsigned char>(b[i]));
            if (x != y) return x < y;
        }
        // Names equal without regard to case fall back to byte order, so B.dat stands before
        // b.dat.
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    EXPECT_EQ(Names(), expected);
}

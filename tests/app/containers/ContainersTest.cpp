// Containers: their files and titles, and what columns do with them, on real files and an
// off-screen main window.
#include "app/containers/Containers.h"

#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "app/operations/FileDialog.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Each case feeds raw file text to ParseContainerText and expects the titles back in file order;
// the case label is streamed into the failure message so a failing row can be told apart.
TEST(ContainerFileTest, LinesAndNames)
{
    struct TCase
    {
        const char *Label;
        std::string Text;
        std::vector<std::string> Titles;
    };
    // One absolute line of 1,048,576 'x' characters after the slash, 1,048,577 bytes in all; its
    // case expects it to be dropped while the short "/ok" after it survives.
    const std::string big = "/" + std::string(1u << 20, 'x');
    const std::vector<TCase> cases = {
        {"CR LF, LF and CR", "/a\r\n/b\n/c\r/d", {"/a", "/b", "/c", "/d"}},
        {"empty lines and partitions skipped", "/a\r\n\r\n:/media/usb\r\n/b\r\n", {"/a", "/b"}},
        {"a title ending with a colon stays", "/tmp/notes:\r\n", {"/tmp/notes:"}},
        {"relative and oversized lines skipped", "notes.txt\r\n" + big + "\r\n/ok\r\n", {"/ok"}},
        {"escapes", "/a\\nb\r\n/c\\\\d\r\n/e\\x\r\n", {"/a\nb", "/c\\d", "/e\\x"}},
        {"bytes that are not UTF-8 kept as they are", "/caf\xE9\r\n/\xC3\xA9t\xC3\xA9\r\n", {"/caf\xE9", "/\xC3\xA9t\xC3\xA9"}},
        {"duplicates kept", "/a\r\n/a\r\n/A\r\n", {"/a", "/a", "/A"}},
    };
    for (const TCase &c : cases) EXPECT_EQ(ParseContainerText(c.Text), c.Titles) << c.Label;
    const std::vector<std::string> names = {"/x/line\nbreak", "/x/back\\slash", "/x/plain"};
    // Writing escapes a line feed as backslash-n and a backslash as two backslashes, and ends each
    // line, the last one included, with CR LF.
    EXPECT_EQ(ContainerFileText(names), "/x/line\\nbreak\r\n/x/back\\\\slash\r\n/x/plain\r\n");
    // Parsing the written text must undo the escaping exactly, so a title holding a line break or
    // a backslash survives a save and a load.
    EXPECT_EQ(ParseContainerText(ContainerFileText(names)), names);
}

TEST(ContainerFileTest, NamesCaptionsAndItems)
{
    // File names are the one-based index padded to two digits: index 0 gives 01.txt, index 9 gives
    // 10.txt and index 19 gives 20.txt.
    TContainerDialog dialog;
    EXPECT_EQ(dialog[0].FileName(), "01.txt");
    EXPECT_EQ(dialog[9].FileName(), "10.txt");
    EXPECT_EQ(dialog[19].FileName(), "20.txt");
    EXPECT_EQ(dialog[0].title, "Found");
    // Caption also counts from one, so index 4 shows as 5 with its item count in parentheses.
    EXPECT_EQ(dialog.Caption(4), "5 (0 items)");
    // 1234 items must show with a thousands separator, as "1,234".
    for (int i = 0; i < 1234; ++i) dialog[4].AddItem("/f" + std::to_string(i), 0);
    EXPECT_EQ(dialog.Caption(4), "5 (1,234 items)");
    dialog[0].title = "other";
    dialog[7].title = "FOUND";
    // With container 0 renamed, the search settles on 7, whose title "FOUND" is in capitals, so
    // the search accepts a title that differs from "Found" in letter case.
    EXPECT_EQ(dialog.FindFoundContainer(), 7);

    TContainer &c = dialog[3];
    // An empty title and one starting with a colon both give -1, and neither is added, as the
    // Titles check below shows.
    EXPECT_EQ(c.AddItem("", 0), -1);
    EXPECT_EQ(c.AddItem(":/media/usb", 0), -1);
    c.AddItem("/b", 0);
    // Positions out of range are clamped: -5 puts the item first and 99 puts it last, giving /a,
    // /b, /c.
    c.InsertItem(-5, "/a");
    c.InsertItem(99, "/c");
    EXPECT_EQ(c.Titles(), (std::vector<std::string>{"/a", "/b", "/c"}));
    c.AddItem("/B", 0);
    EXPECT_FALSE(c.IsDuplicate("/b")) << "another letter case is another file";
    c.AddItem("/b", 0);
    // A second exact "/b" makes IsDuplicate true, so it asks whether the same title occurs more
    // than once, and "/B" did not count.
    EXPECT_TRUE(c.IsDuplicate("/b"));
}

// Adds nothing to TStatusTest; the tests read FunStatContext, ShownErrors and Window from it.
class ContainerRenameTest : public TStatusTest
{
};

TEST_F(ContainerRenameTest, RenameItemRefusesWhatCannotBeAFileAndAStaleExpectation)
{
    TContainer c(2);
    // Rank 5 is given so the last check can show that a rename keeps the item's data.
    c.AddItem("/d/old.txt", 5);
    // A relative new title is refused with a description and no other change.
    c.RenameItem(0, "relative.txt", "");
    EXPECT_EQ(FunStatContext.description, "Invalid file title.");
    FunStatContext.Reset(fsPerfect);
    // The third argument is the title the caller expects the item to have; "/d/other.txt" is not
    // "/d/old.txt", so the call panics and the title stays as it was.
    c.RenameItem(0, "/d/new.txt", "/d/other.txt");
    EXPECT_EQ(FunStatContext.status, fsPanic);
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"PANIC: This item's name is not the same as the original name."});
    // The status is reset between steps so each expectation sees only the next call's result.
    FunStatContext.Reset(fsPerfect);
    EXPECT_EQ(c.ItemTitle(0), "/d/old.txt");
    // Characters such as ? and * are accepted in a new title, and the rank of 5 is carried over.
    c.RenameItem(0, "/d/what?*.txt", "/d/old.txt");
    EXPECT_FALSE(FunStatContext.IsError());
    EXPECT_EQ(c.ItemTitle(0), "/d/what?*.txt");
    EXPECT_EQ(c.items[0].Data.rank, 5);
}

TEST_F(ContainerRenameTest, FilesKeepOrderAndDuplicatesAndAnUnreadableOneTouchesNoOther)
{
    TTempDir dir;
    TContainerDialog dialog;
    for (const char *title : {"/z/last", "/a/first", "/z/last"}) dialog[3].AddItem(title, 7);
    dialog[5].AddItem("/five", 0);
    dialog.SaveAll(dir.Path());
    EXPECT_EQ(dir.ReadFile("04.txt"), "/z/last\r\n/a/first\r\n/z/last\r\n");
    // An empty container still yields a file, with no bytes in it.
    EXPECT_EQ(dir.ReadFile("01.txt"), "");
    // 07.txt cannot be read: it is a directory.
    fs::remove(dir / "07.txt");
    // 07.txt belongs to container 6; a directory in its place makes that one load fail.
    fs::create_directory(dir / "07.txt");
    TContainerDialog again;
    // Loading goes on past the failure: containers 3 and 5 still load, container 6 stays empty,
    // and exactly one error is shown.
    again.LoadAll(dir.Path());
    EXPECT_EQ(again[3].Titles(), (std::vector<std::string>{"/z/last", "/a/first", "/z/last"}));
    // The rank is not stored, so a loaded item starts at 0 rather than the 7 it had before saving.
    EXPECT_EQ(again[3].items[0].Data.rank, 0);
    EXPECT_EQ(again[5].Titles(), std::vector<std::string>{"/five"});
    EXPECT_EQ(again[6].ItemCount(), 0);
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to load container."});
    // Thousands of duplicate lines load as they are.
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "/same\r\n";
    dir.WriteFile("09.txt", many);
    TContainer nine(8);
    // Container 8 reads 09.txt; all 5000 identical lines become items, none merged.
    nine.Load(dir.Path());
    EXPECT_EQ(nine.ItemCount(), 5000);
}

TEST_F(ContainerRenameTest, ANameThatIsNotUtf8StillNamesItsFileAfterAReload)
{
    TTempDir dir;
    fs::create_directory(dir / "data");
    // Latin-1 "café.txt", "naïve" and a name with a line feed, made on disk as they are.
    const std::vector<std::string> names = {"caf\xE9.txt", "na\xEFve", "two\nlines", "caf\xC3\xA9.txt"};
    std::vector<std::string> titles;
    for (const std::string &name : names) {
        // Real files are made so that each reloaded title can be checked to name one on disk.
        dir.WriteFile("data/" + name, name);
        titles.push_back(dir / ("data/" + name));
    }
    TContainerDialog dialog;
    for (const std::string &title : titles) dialog[2].AddItem(title, 0);
    // The Containers folder is not made beforehand, so SaveAll has to create it for the reload to
    // find anything.
    dialog.SaveAll(dir / "Containers");
    TContainerDialog again;
    again.LoadAll(dir / "Containers");
    EXPECT_EQ(again[2].Titles(), titles);
    // fs::exists on each reloaded title shows the escaped line feed and the bytes that are not
    // UTF-8 came back exactly.
    for (const std::string &title : again[2].Titles()) EXPECT_TRUE(fs::exists(title)) << title;
    // No memo means neither the save nor the load reported anything.
    EXPECT_TRUE(Window.Memos.empty());
}

TEST_F(ContainerRenameTest, AFileThatDidNotLoadIsNeverSavedOver)
{
    TTempDir dir;
    const std::string folder = dir / "Containers";
    fs::create_directory(folder);
    const std::string titles = "/home/ann/a.txt\r\n/home/ann/b.txt\r\n";
    // 03.txt is too big to load; 04.txt is a directory in place of the file.
    dir.WriteFile("Containers/03.txt", titles);
    // The file is stretched to 268,435,457 bytes, one byte over 256 MiB; resize_file pads with
    // zero bytes, so the two title lines stay at its start.
    fs::resize_file(folder + "/03.txt", (256u << 20) + 1);
    fs::create_directory(folder + "/04.txt");
    // A file inside the directory lets the test see that the save neither removed nor replaced it.
    dir.WriteFile("Containers/04.txt/inside", "x");
    dir.WriteFile("Containers/05.txt", "/home/ann/c.txt\r\n");
    TContainerDialog dialog;
    dialog.LoadAll(folder);
    // 03.txt and 04.txt each fail once; 05.txt loads normally.
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to load container.", "Failed to load container."}))
        << "each failure is shown once, at the load";
    EXPECT_TRUE(dialog[2].LoadFailed());
    EXPECT_TRUE(dialog[3].LoadFailed());
    EXPECT_FALSE(dialog[4].LoadFailed());
    dialog[4].AddItem("/home/ann/d.txt", 0);
    dialog.SaveAll(folder);
    // Saving twice shows a failed container stays protected on a later save, not just the first.
    dialog.SaveAll(folder);
    EXPECT_EQ(Window.Memos.size(), 2u) << "the saves show nothing";
    // 03.txt keeps both its size and its first bytes, so the save left it untouched while 05.txt
    // got the new item.
    EXPECT_EQ(fs::file_size(folder + "/03.txt"), (256u << 20) + 1);
    std::string head(titles.size(), '\0');
    std::ifstream(folder + "/03.txt", std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, titles);
    EXPECT_TRUE(fs::is_directory(folder + "/04.txt"));
    EXPECT_EQ(dir.ReadFile("Containers/04.txt/inside"), "x");
    EXPECT_EQ(dir.ReadFile("Containers/05.txt"), "/home/ann/c.txt\r\n/home/ann/d.txt\r\n");
    // No .bad copy is made while the failed container holds nothing new.
    EXPECT_FALSE(fs::exists(folder + "/03.txt.bad"));

    // Items the user gives such a container are the user's: the unread file is kept first.
    dir.WriteFile("Containers/03.txt.bad", "older");
    dialog[2].AddItem("/home/ann/new.txt", 0);
    dialog.SaveAll(folder);
    // Once it has an item, the container is written with only that item; the unread file moves to
    // 03.txt.bad over "older", and the load-failed mark clears.
    EXPECT_EQ(dir.ReadFile("Containers/03.txt"), "/home/ann/new.txt\r\n");
    EXPECT_EQ(fs::file_size(folder + "/03.txt.bad"), (256u << 20) + 1);
    EXPECT_FALSE(dialog[2].LoadFailed());
    dialog[2].Clear();
    dialog.SaveAll(folder);
    // With the mark cleared, an emptied container is written as an empty file.
    EXPECT_EQ(dir.ReadFile("Containers/03.txt"), "") << "from now on an empty container is saved";
    // Still two memos: none of the saves, including the one that set the old file aside, showed
    // anything.
    EXPECT_EQ(Window.Memos.size(), 2u);
}

TEST_F(ContainerRenameTest, AnUnreadableFileIsNotSavedOverByItsUser)
{
    TTempDir dir;
    const std::string folder = dir / "Containers";
    fs::create_directory(folder);
    // The folders are opened so another user can enter them, while 06.txt gets mode 0 so that user
    // cannot read it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string titles = "/home/ann/a.txt\r\n";
    dir.WriteFile("Containers/06.txt", titles);
    ASSERT_EQ(::chmod((folder + "/06.txt").c_str(), 0), 0);
    const int result = RunAsNobody([&] {
        // A process still running as root could read the mode-0 file anyway, so 100 reports that
        // the checks would prove nothing.
        if (::geteuid() == 0) return 100;
        TContainerDialog dialog;
        dialog.LoadAll(folder);
        // Each failed check returns its own number, which the message below names.
        if (!dialog[5].LoadFailed() || dialog[5].ItemCount() != 0) return 1;
        if (ShownErrors() != std::vector<std::string>{"Failed to load container."}) return 2;
        // Container 5 failed to load, so this save, made by the same user, must leave 06.txt alone
        // and add no memo.
        dialog.SaveAll(folder);
        if (Window.Memos.size() != 1) return 3;
        return 0;
    });
    // A result of -1 or 100 skips rather than fails.
    if (result == -1 || result == 100) GTEST_SKIP() << "this machine cannot run a check as nobody";
    EXPECT_EQ(result, 0) << "check " << result << " failed";
    EXPECT_EQ(dir.ReadFile("Containers/06.txt"), titles);
    // Both the contents and the mode 0 of 06.txt must be unchanged after the other user's save.
    EXPECT_EQ((fs::status(folder + "/06.txt").permissions() & fs::perms::all), fs::perms::none);
}

// ---- Containers in columns ------------------------------------------------------------------

class ContainerColumnTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        // Options are saved before any change so TearDown can restore them.
        SavedOptions = ProgramOptions;
        ProgramOptions.FirstRun = false;
        SetDefaultExtensionLists();
        UsePortableProgramFolder(Home.Path());
        OverwriteForm = &Overwrite;
        FileForm = &FileDialog;
        fs::create_directories(Dir / "one");
        fs::create_directories(Dir / "two");
        fs::create_directories(Dir / "out");
        for (const char *name : {"one/a.txt", "one/b.txt", "one/c.txt", "two/x.txt", "two/y.txt"})
            Dir.WriteFile(name, name);
        // Each message box answers Yes, so the confirmations asked during copy, move and
        // relocation go ahead.
        Boxes.Answer = MessageBoxAnswer::Yes;
        // The window starts last, after its files, options and forms are in place.
        Start();
    }
    void TearDown() override
    {
        // Main is destroyed first, while the form pointers and options it was built with are still
        // set.
        Main.reset();
        FileForm = nullptr;
        OverwriteForm = nullptr;
        SetProgramDirectoryOverride("");
        ProgramOptions = SavedOptions;
        TStatusTest::TearDown();
    }
    void Start()
    {
        Main = std::make_unique<TMainForm>();
        Main->resize(900, 600);
        Main->StartMainForm();
        // The window is set idle and initialised before any step runs.
        Main->BusyCount = 0;
        Main->Initialised = true;
    }
    TColumn &Col(int i) { return *Main->Columns[i]; }
    void Load(int column, const std::string &title)
    {
        Col(column).LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, title);
    }
    void Activate(int column)
    {
        Main->ActiveColumnIndex = column;
        Main->FocusColumn(column, true);
    }
    std::vector<std::string> ColumnTitles(int column)
    {
        std::vector<std::string> titles;
        // Empty is checked before Count, so an empty column gives no titles.
        if (Col(column).FileList->Empty) return titles;
        for (int i = 0; i < Col(column).FileList->Count(); ++i) titles.push_back(Col(column).Item(i)->Title);
        return titles;
    }
    // Fills container k with the titles and shows it in the column.
    void Show(int column, int k, const std::vector<std::string> &titles)
    {
        // The container is cleared first so items from an earlier step do not mix in;
        // LoadDirectory with k then shows the container instead of a directory.
        Main->Containers[k].Clear();
        for (const std::string &title : titles) Main->Containers[k].AddItem(title, 0);
        Col(column).LoadDirectory(true, k);
    }

    TTempDir Dir;
    TTempDir Home;
    TProgramOptions SavedOptions;
    TOverwriteForm Overwrite;
    TFileForm FileDialog;
    std::unique_ptr<TMainForm> Main;
};

TEST_F(ContainerColumnTest, AContainerBuiltFromTwoDirectoriesComesBackAfterARestart)
{
    Load(0, Dir / "one/a.txt");
    Activate(0);
    Col(0).SelectItem(Col(0).IndexOfName("a.txt"), true);
    Col(0).SelectItem(Col(0).IndexOfName("c.txt"), true);
    // The selected a.txt and c.txt go to container 3, and the selection is cleared.
    Main->CopyToContainerMenuClick(3);
    EXPECT_EQ(Col(0).SelectedCount, 0);
    Load(0, Dir / "two/y.txt");
    // With nothing selected in the new directory the focused y.txt is copied; the second click
    // adds it again.
    Main->CopyToContainerMenuClick(3);
    Main->CopyToContainerMenuClick(3); // a duplicate
    Col(1).ShowContainer(3);
    // The header counts containers from one, so index 3 shows as "4".
    EXPECT_EQ(Col(1).HeaderCaption(), "Container \"4\"");
    EXPECT_EQ(ColumnTitles(1), (std::vector<std::string>{Dir / "one/a.txt", Dir / "one/c.txt", Dir / "two/y.txt",
                                                         Dir / "two/y.txt"}));
    // Reorder: the last item goes before the first.
    Col(1).FocusIndex(3);
    // The dragged item is item 3 of column 1, the second y.txt, and focusing item 0 makes it the
    // drop point.
    Main->DragSourcePosition = 1;
    Main->DragSourceItem = 3;
    Col(1).FocusIndex(0);
    TColumn::RelocateContainerItem(Col(1), Col(1), 0);
    // Relocation turns a, c, y, y into y, a, c, y; removing duplicates keeps the first y, giving
    // y, a, c.
    Col(1).RemoveDuplicateContainerItems();
    const std::vector<std::string> expected = {Dir / "two/y.txt", Dir / "one/a.txt", Dir / "one/c.txt"};
    EXPECT_EQ(ColumnTitles(1), expected);
    // Closing the window saves the containers, and the reset lets the file be read back.
    Main->FormCloseQuery();
    Main.reset();

    EXPECT_EQ(Home.ReadFile("Options/Containers/04.txt"),
              Dir / "two/y.txt" + "\r\n" + Dir / "one/a.txt" + "\r\n" + Dir / "one/c.txt" + "\r\n");
    // A new window loads the saved containers: container 3 has the reordered titles and container
    // 0 keeps its title "Found".
    Start();
    EXPECT_EQ(Main->Containers[3].Titles(), expected);
    EXPECT_EQ(Main->Containers[0].title, "Found");
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(ContainerColumnTest, AMissingFileIsStruckOutAndCopyCountsItAsAnError)
{
    // The middle item names a file that was never made.
    Show(0, 2, {Dir / "one/a.txt", Dir / "gone.txt", Dir / "two/x.txt"});
    ASSERT_EQ(ColumnTitles(0).size(), 3u);
    EXPECT_FALSE(Col(0).Item(1)->Exists);
    // ItemLook strikes the missing item out; its other arguments are fixed.
    EXPECT_TRUE(ItemLook(*Col(0).Item(1), false, 10, false, false).StrikeOut);
    EXPECT_TRUE(Col(0).Item(0)->Exists);
    for (int i = 0; i < 3; ++i) Col(0).SelectItem(i, true);
    Load(1, Dir / "out/");
    // The source is column 0 with its three selected items; the target is column 1, which shows
    // the out folder.
    Main->DragSourcePosition = 0;
    Main->DragSourceItem = 0;
    Activate(1);
    // The copy opens FileForm modally; this zero-delay timer fires inside its event loop and
    // presses OkayNoErrorsButton so OnCopyMove can return.
    QTimer::singleShot(0, [] {
        if (QApplication::activeModalWidget() == FileForm) FileForm->OkayNoErrorsButton->click();
    });
    Main->OnCopyMove("Copy", false);
    EXPECT_TRUE(fs::exists(Dir / "out/a.txt"));
    EXPECT_TRUE(fs::exists(Dir / "out/x.txt"));
    // The two existing files are copied and the missing one is counted as one error.
    EXPECT_EQ(FileDialog.errors, 1);
}

TEST_F(ContainerColumnTest, TwoColumnsOfOneContainerStayInStep)
{
    Show(0, 5, {Dir / "one/a.txt", Dir / "one/b.txt"});
    // Column 1 shows the same container 5 as column 0.
    Col(1).LoadDirectory(true, 5);
    Load(2, Dir / "two/x.txt");
    // Insert from a directory column before the second item of column 0.
    Main->DragSourcePosition = 2;
    Main->DragSourceItem = Col(2).IndexOfName("x.txt");
    Col(2).FocusIndex(Main->DragSourceItem);
    Col(0).FocusIndex(1);
    // With -1 the item goes in at the target's focused item 1, giving a, x, b.
    TColumn::InsertContainerItem(Col(0), Col(2), -1);
    const std::vector<std::string> inserted = {Dir / "one/a.txt", Dir / "two/x.txt", Dir / "one/b.txt"};
    EXPECT_EQ(ColumnTitles(0), inserted);
    // Column 1 follows as well, though only column 0 was the target.
    EXPECT_EQ(ColumnTitles(1), inserted);
    // Remove from the other column: the first follows.
    Col(1).FocusIndex(0);
    // Removing the focused first item through column 1 leaves x, b, and column 0 follows.
    Col(1).RecycleFromContainer(true, false);
    EXPECT_EQ(ColumnTitles(1), (std::vector<std::string>{Dir / "two/x.txt", Dir / "one/b.txt"}));
    EXPECT_EQ(ColumnTitles(0), ColumnTitles(1));
    // A column left behind by a change elsewhere refuses positional work.
    Main->Containers[5].AddItem(Dir / "two/y.txt", 0);
    TColumn::InsertContainerItem(Col(0), Col(2), 0);
    const auto shown = ShownErrors();
    // Other messages may be shown too, so the test only looks for the panic among them.
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "PANIC: Column and container items are not synchronized. You must reload the column."),
              shown.end());
    EXPECT_EQ(Main->Containers[5].ItemCount(), 3);
}

TEST_F(ContainerColumnTest, InsertAndRelocateKeepTheOrderOfTheSelection)
{
    std::vector<std::string> six;
    for (int i = 0; i < 6; ++i) {
        // Six empty files named 0 to 5, so each item exists.
        Dir.WriteFile("one/" + std::to_string(i), "");
        six.push_back(Dir / ("one/" + std::to_string(i)));
    }
    Show(0, 6, six);
    Col(0).SelectItem(1, true);
    Col(0).SelectItem(3, true);
    Main->DragSourcePosition = 0;
    Main->DragSourceItem = 1;
    Col(0).FocusIndex(5);
    // Items 1 and 3 move before the focused item 5, keeping their order: 0, 1, 2, 3, 4, 5 becomes
    // 0, 2, 4, 1, 3, 5.
    TColumn::RelocateContainerItem(Col(0), Col(0), -1);
    EXPECT_EQ(ColumnTitles(0), (std::vector<std::string>{six[0], six[2], six[4], six[1], six[3], six[5]}));

    // Three selected files inserted at item 5 stand at 5, 6 and 7.
    Show(0, 6, six);
    Load(1, Dir / "two/x.txt");
    Dir.WriteFile("two/z.txt", "");
    // Reloading makes the new z.txt show, so column 1 has three items to select.
    Load(1, Dir / "two/x.txt");
    for (int i = 0; i < 3; ++i) Col(1).SelectItem(i, true);
    const std::vector<std::string> three = {Col(1).Item(0)->Title, Col(1).Item(1)->Title, Col(1).Item(2)->Title};
    Col(0).FocusIndex(5);
    TColumn::InsertContainerItem(Col(0), Col(1), -1);
    const auto titles = ColumnTitles(0);
    ASSERT_EQ(titles.size(), 9u);
    // The three land at 5, 6 and 7 in selection order, and the old item 5 moves to 8, out of 6 + 3
    // = 9 items.
    EXPECT_EQ((std::vector<std::string>{titles[5], titles[6], titles[7]}), three);
    EXPECT_EQ(titles[8], six[5]);

    // An active item with a duplicate only warns.
    Show(0, 7, {six[0], six[1], six[0]});
    Col(0).FocusIndex(0);
    Main->DragSourceItem = 1;
    Boxes.Shown.clear();
    TColumn::RelocateContainerItem(Col(0), Col(0), -1);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text.rfind("The active item has duplicates.", 0), 0u);
    EXPECT_EQ(ColumnTitles(0), (std::vector<std::string>{six[0], six[1], six[0]}));
}

TEST_F(ContainerColumnTest, ClipboardTitlesGoToFileAndAMovedFileIsFollowed)
{
    Show(0, 4, {});
    Activate(0);
    // Neither line is an absolute title, so nothing is added and a box explains why.
    QApplication::clipboard()->setText(QStringLiteral("notes.txt\nother"));
    Col(0).AddClipboardToContainer();
    EXPECT_EQ(Boxes.Shown.back().Text, "The clipboard doesn't contain valid file titles.");
    EXPECT_EQ(Main->Containers[4].ItemCount(), 0);
    // Both absolute lines are added although the second file does not exist.
    QApplication::clipboard()->setText(QString::fromStdString(Dir / "one/a.txt" + "\n" + Dir / "gone/z.txt"));
    Col(0).AddClipboardToContainer();
    EXPECT_EQ(ColumnTitles(0), (std::vector<std::string>{Dir / "one/a.txt", Dir / "gone/z.txt"}));

    // "Go to file" on an item whose directory went away stays in the container.
    Col(0).FocusIndex(1);
    // The missing directory is reported, and the column keeps showing container 4.
    Col(0).GoToContainerItemTarget();
    EXPECT_EQ(Boxes.Shown.back().Text, "The parent directory of the file doesn't exist.");
    EXPECT_EQ(Col(0).ContainerIndex, 4);

    // Moving a file out of the container column points its item at the new place.
    Load(1, Dir / "out/");
    // Item 0 of the container column is moved to column 1, which shows the out folder; this time
    // the timer presses OkayButton.
    Col(0).FocusIndex(0);
    Main->DragSourcePosition = 0;
    Main->DragSourceItem = 0;
    Activate(1);
    QTimer::singleShot(0, [] {
        if (QApplication::activeModalWidget() == FileForm) FileForm->OkayButton->click();
    });
    Main->OnCopyMove("Move", false);
    EXPECT_TRUE(fs::exists(Dir / "out/a.txt"));
    // After the move both the container item and the column item hold the new path.
    EXPECT_EQ(Main->Containers[4].ItemTitle(0), Dir / "out/a.txt");
    EXPECT_EQ(Col(0).Item(0)->Title, Dir / "out/a.txt");

    // "Go to file" on an existing item shows its directory with the file focused.
    Col(0).FocusIndex(0);
    // For an existing item the column leaves container mode, shown by ContainerIndex -1, and
    // focuses the file.
    Col(0).GoToContainerItemTarget();
    EXPECT_EQ(Col(0).ContainerIndex, -1);
    EXPECT_EQ(Col(0).ActiveTitle, Dir / "out/a.txt");
}

TEST_F(ContainerColumnTest, DragsAndKeysBetweenDirectoriesAndContainers)
{
    // Shift+digit adds the focused file to that container.
    Load(0, Dir / "one/b.txt");
    Activate(0);
    Col(0).FocusIndex(Col(0).IndexOfName("b.txt"));
    // The event carries Qt::Key_At and the text "@" with Qt::Key_2 as its native virtual key;
    // container index 1 being filled shows the digit 2 is taken one-based.
    QKeyEvent shiftTwo(QEvent::KeyPress, Qt::Key_At, Qt::ShiftModifier, 11, Qt::Key_2, 0, QStringLiteral("@"));
    QApplication::sendEvent(Col(0).FileList, &shiftTwo);
    EXPECT_EQ(Main->Containers[1].Titles(), std::vector<std::string>{Dir / "one/b.txt"});

    // "Copy" onto a container column adds titles, never files.
    Show(1, 8, {});
    Main->DragSourcePosition = 0;
    Main->DragSourceItem = Col(0).IndexOfName("a.txt");
    Col(0).FocusIndex(Main->DragSourceItem);
    Activate(1);
    Main->OnCopyMove("Copy", false);
    // Only the title is added, and the box says the file itself is not copied.
    EXPECT_EQ(ColumnTitles(1), std::vector<std::string>{Dir / "one/a.txt"});
    EXPECT_EQ(Boxes.Shown.back().Text,
              "Copy the focused file to the container?\n\nThe file itself is NOT copied, but only the container item.");

    // "Move" from one container column to another moves the item.
    Show(0, 9, {Dir / "two/x.txt", Dir / "two/y.txt"});
    Main->DragSourcePosition = 0;
    Main->DragSourceItem = 1;
    Col(0).FocusIndex(1);
    Activate(1);
    Main->OnCopyMove("Move", false);
    EXPECT_EQ(ColumnTitles(1), (std::vector<std::string>{Dir / "one/a.txt", Dir / "two/y.txt"}));
    EXPECT_EQ(ColumnTitles(0), std::vector<std::string>{Dir / "two/x.txt"});
    EXPECT_TRUE(fs::exists(Dir / "two/y.txt"));
}

TEST(ContainerMenuTest, TitlesWithAnAmpersandShowWhole)
{
    TContainerDialog dialog;
    dialog[2].title = "R&D";
    QMenu menu;
    // An "&" in a Qt menu text marks a mnemonic, so the action text must hold "&&" for "R&D" to
    // show as typed.
    dialog.SetupContainerMode(&menu, -1);
    bool found = false;
    for (const QAction *action : menu.actions())
        found |= action->text().startsWith(QStringLiteral("R&&D"));
    EXPECT_TRUE(found) << "the ampersand is shown, not taken as a mnemonic";
}

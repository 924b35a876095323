// The File-drag menu on an off-screen main window over real directories: drags that open it,
// its items' work, its enabling rules, and the inter-board source column.
#include "app/main/MainDialog.h"

#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "app/operations/CopyAsDialog.h"
#include "app/operations/FileDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/operations/OverwriteDialog.h"
#include "app/appearance/SkinDialog.h"
#include "app/streams/StegDialog.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace {

// Clicks "&Okay" of the file operation dialog as soon as it shows.
void OkayLater()
{
    // The zero-delay timer fires from the event loop that the modal dialog runs. Checking
    // activeModalWidget makes sure only the file operation dialog gets clicked. If some other
    // dialog, or none, is modal when the timer fires, nothing is clicked.
    QTimer::singleShot(0, [] {
        if (FileForm && QApplication::activeModalWidget() == FileForm) FileForm->OkayButton->click();
    });
}

// Reads the "user.Description" extended attribute. Anything getxattr rejects gives an empty
// string: a missing attribute, a missing file, or a value longer than the 64-byte buffer.
std::string XattrOf(const std::string &path)
{
    char value[64] = {};
    const ssize_t got = getxattr(path.c_str(), "user.Description", value, sizeof value);
    return got < 0 ? std::string() : std::string(value, static_cast<std::size_t>(got));
}

} // namespace

// Fixture for every test in this file. SetUp builds src with a.txt, b.txt, c.txt and the directory
// inner, and dst with d.txt and the directory sub. It gives a.txt a description attribute, shows
// the main window, and loads src into column 0 and dst into column 1. Drag sends a real press and
// release. Item and Enabled read the menu's actions by object name.
class FileDragMenuTest : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        ProgramOptions.RMBNameOperation = "None";
        ProgramOptions.RMBTypeOperation = "None";
        // Each column lists a directory as well as files. The enabling test drags "inner", and the
        // right-drag test drops onto "sub".
        fs::create_directories(Dir / "src/inner");
        fs::create_directories(Dir / "dst/sub");
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) Dir.WriteFile(std::string("src/") + name, name);
        Dir.WriteFile("dst/d.txt", "d");
        // The length 7 is the text without a terminator, so XattrOf reads back exactly "about a".
        // The copy test checks that this attribute reaches the copy.
        setxattr((Dir / "src/a.txt").c_str(), "user.Description", "about a", 7, 0);
        ShowMainWindow();
        // Loading a file's path lists its directory in that column. Later tests find the file's
        // siblings there with IndexOf.
        Load(0, Dir / "src/a.txt");
        Load(1, Dir / "dst/d.txt");
    }
    QPoint NamePoint(int column, int index)
    {
        // An index past the end is clamped to the last row, so a drop beyond the list still lands
        // on an item.
        const MyTPanel *list = Col(column).FileList;
        const QRect item = list->ItemRect(std::min(index, list->Count() - 1));
        // The x offset skips the type field plus 8 pixels, so the press hits the name rather than
        // the type. The y offset of 2 keeps the point inside the row.
        return QPoint(item.left() + Col(column).GetTypeFieldWidth(true) + 8, item.top() + 2);
    }
    // Presses on an item's name in one column and releases over an item of another.
    void Drag(int column, int index, int toColumn, int toIndex, Qt::MouseButton button)
    {
        MyTPanel *list = Col(column).FileList;
        const QPoint down = NamePoint(column, index);
        // The target point is kept in global coordinates because both events go to the source
        // list, as under a mouse grab.
        const QPoint up = Col(toColumn).FileList->mapToGlobal(NamePoint(toColumn, toIndex));
        QMouseEvent press(QEvent::MouseButtonPress, down, list->mapToGlobal(down), button, button, Qt::NoModifier);
        QApplication::sendEvent(list, &press);
        // The release is given in the source list's coordinates, so over the other column it lies
        // outside the list. The handler has to find the target from the global point. The button
        // state is NoButton because the button has just been let go.
        QMouseEvent release(QEvent::MouseButtonRelease, list->mapFromGlobal(up), up, button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(list, &release);
    }
    // at() throws for an unknown name, so a misspelt action fails the test instead of returning a
    // null pointer.
    QAction *Item(const char *name) { return Main->FileDragItems.at(name); }
    bool Enabled(const char *name) { return Item(name)->isEnabled(); }
};

TEST_F(FileDragMenuTest, ALeftDragOpensTheMenuAndCopyCopiesAndFocusesTheFile)
{
    Drag(0, IndexOf(0, "a.txt"), 1, IndexOf(1, "d.txt"), Qt::LeftButton);
    EXPECT_EQ(Main->LastMouseOperation, "File-drag menu");
    EXPECT_TRUE(Main->FileDragMenu->isVisible());
    // The menu is hidden so the item can be triggered directly. OkayLater is armed first because
    // Copy shows the file operation dialog modally.
    Main->FileDragMenu->hide();
    ASSERT_TRUE(Enabled("FileDragMenu_Copy"));
    OkayLater();
    Item("FileDragMenu_Copy")->trigger();
    EXPECT_EQ(Dir.ReadFile("dst/a.txt"), "a.txt");
    // Only the source carries this attribute, so finding it on the copy shows that extended
    // attributes travel with the data.
    EXPECT_EQ(XattrOf(Dir / "dst/a.txt"), "about a");
    // After the copy, the new file is focused in the destination column and that column becomes
    // active.
    EXPECT_EQ(Col(1).ActiveTitle, Dir / "dst/a.txt");
    EXPECT_EQ(Main->ActiveColumnIndex, 1);
}

TEST_F(FileDragMenuTest, MoveTakesTheSelectionAndTheSourceColumnNoLongerListsIt)
{
    // With all three files selected, dragging a.txt moves the whole selection, not just the
    // dragged item.
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) Col(0).SelectItem(IndexOf(0, name), true);
    PrepareDrag(0, IndexOf(0, "a.txt"), 1);
    ASSERT_TRUE(Enabled("FileDragMenu_Move"));
    OkayLater();
    Item("FileDragMenu_Move")->trigger();
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_TRUE(fs::exists(Dir / (std::string("dst/") + name))) << name;
        EXPECT_FALSE(fs::exists(Dir / (std::string("src/") + name))) << name;
        // A negative IndexOf means the name is not listed, so column 0 was refreshed after the
        // move.
        EXPECT_LT(IndexOf(0, name), 0) << name;
        EXPECT_GE(IndexOf(1, name), 0) << name;
    }
}

TEST_F(FileDragMenuTest, ARightDragOntoADirectoryItemDropCopiesIntoIt)
{
    // With this option, a right drag runs "Drop-copy" at once instead of opening the menu. That is
    // why OkayLater is armed before the drag itself.
    ProgramOptions.RMBDragNameOperation = "Drop-copy";
    OkayLater();
    // The target is the directory item "sub". The checks below expect the copy inside it, not in
    // dst.
    Drag(0, IndexOf(0, "b.txt"), 1, IndexOf(1, "sub"), Qt::RightButton);
    EXPECT_EQ(Main->LastMouseOperation, "Drop-copy");
    EXPECT_EQ(Dir.ReadFile("dst/sub/b.txt"), "b.txt");
    EXPECT_FALSE(fs::exists(Dir / "dst/b.txt"));
}

TEST_F(FileDragMenuTest, EnablingRulesForSourceAndDestination)
{
    // Column 0 is reloaded so its listing includes the new symlink "link".
    fs::create_symlink(Dir / "src/a.txt", Dir / "src/link");
    Load(0, Dir / "src/a.txt");
    struct TCase
    {
        const char *Label;
        const char *SourceName; // in column 0
        // A destination of 0 makes source and destination the same directory.
        int Destination;        // column 1, or 0 for the same column
        bool Select;
        const char *Item;
        bool Enabled;
    };
    const std::vector<TCase> cases = {
        {"a file onto another directory", "a.txt", 1, false, "FileDragMenu_Copy", true},
        {"same directory", "a.txt", 0, false, "FileDragMenu_Copy", false},
        {"same directory", "a.txt", 0, false, "FileDragMenu_Compare", false},
        {"same directory, copy as stays", "a.txt", 0, false, "FileDragMenu_CopyAs", true},
        {"a directory cannot be numbered", "inner", 1, false, "FileDragMenu_CopyAsLastNumbered", false},
        {"a directory has no hard link", "inner", 1, false, "FileDragMenu_CopyAsHardLink", false},
        {"a single link", "link", 1, false, "FileDragMenu_CopyAsLink", false},
        {"a link with a selection", "link", 1, true, "FileDragMenu_CopyAsLink", true},
        {"copy as with a selection", "a.txt", 1, true, "FileDragMenu_CopyAs", false},
        {"enter a directory", "inner", 1, false, "FileDragMenu_EnterThisDir", true},
        {"enter a file", "a.txt", 1, false, "FileDragMenu_EnterThisDir", false},
        {"set with source column", "a.txt", 1, false, "FileDragMenu_SetWithSourceColumn", true},
        {"set with itself", "a.txt", 0, false, "FileDragMenu_SetWithSourceColumn", false},
        {"drop onto a file", "a.txt", 1, false, "FileDragMenu_DropCopy", false},
        {"no container yet", "a.txt", 1, false, "FileDragMenu_InsertItem", false},
    };
    for (const TCase &c : cases) {
        // Clears the selection left by the previous case. Only cases with Select set then mark
        // b.txt.
        Col(0).SelectAllItems(0, false);
        if (c.Select) Col(0).SelectItem(IndexOf(0, "b.txt"), true);
        // Column 1 is reloaded each round so every case starts from the plain dst listing.
        Load(1, Dir / "dst/d.txt");
        PrepareDrag(0, IndexOf(0, c.SourceName), c.Destination);
        // The label and item name are printed so a failing case can be told apart from others that
        // share a label.
        EXPECT_EQ(Enabled(c.Item), c.Enabled) << c.Label << ": " << c.Item;
    }
    // A container as destination takes copies but no moves from a directory; two columns of
    // the same container count as the same directory.
    Col(1).ContainerIndex = 3;
    // Column 1 now counts as container 3 while still listing d.txt. Copies from column 0's plain
    // directory are taken, but Move, Copy as and Compare are not.
    Col(1).SetWithList({Dir / "dst/d.txt"}, false);
    PrepareDrag(0, IndexOf(0, "a.txt"), 1);
    EXPECT_TRUE(Enabled("FileDragMenu_Copy"));
    EXPECT_FALSE(Enabled("FileDragMenu_Move"));
    EXPECT_FALSE(Enabled("FileDragMenu_CopyAs"));
    EXPECT_FALSE(Enabled("FileDragMenu_Compare"));
    Col(0).ContainerIndex = 3;
    // Both columns now show container 3, which makes them the same directory, so Copy is disabled.
    Col(0).SetWithList({Dir / "src/a.txt"}, false);
    PrepareDrag(0, 0, 1);
    EXPECT_FALSE(Enabled("FileDragMenu_Copy"));
    // A different container number on the source makes the two sides distinct again, and Move is
    // enabled.
    Col(0).ContainerIndex = 4;
    PrepareDrag(0, 0, 1);
    EXPECT_TRUE(Enabled("FileDragMenu_Move"));
    // Both container numbers go back to -1, so the remaining checks use plain directories.
    Col(0).ContainerIndex = Col(1).ContainerIndex = -1;
    // "Attach stream" needs a destination file that has streams.
    Load(1, Dir / "dst/d.txt");
    PrepareDrag(0, IndexOf(0, "a.txt"), 1);
    EXPECT_FALSE(Enabled("FileDragMenu_AttachStream"));
    // A user attribute on d.txt gives it a stream, so the same drag now enables Attach stream. The
    // drag must be prepared again to see the change.
    setxattr((Dir / "dst/d.txt").c_str(), "user.Notes", "n", 1, 0);
    PrepareDrag(0, IndexOf(0, "a.txt"), 1);
    EXPECT_TRUE(Enabled("FileDragMenu_AttachStream"));
    // A partition title as source: nothing that needs a file, but entering it.
    Col(0).LoadWithPartitions();
    PrepareDrag(0, 0, 1);
    for (const char *name : {"FileDragMenu_Copy", "FileDragMenu_Move", "FileDragMenu_CopyAs", "FileDragMenu_Compare",
                             "FileDragMenu_CopyAsLink", "FileDragMenu_DropCopy"})
        EXPECT_FALSE(Enabled(name)) << name;
    // An empty source list enables only what needs no source item.
    Load(0, Dir / "src/inner/");
    PrepareDrag(0, -1, 1);
    EXPECT_FALSE(Enabled("FileDragMenu_Copy"));
    EXPECT_TRUE(Enabled("FileDragMenu_SwitchColumns"));
}

TEST_F(FileDragMenuTest, LastNumberedProposesTheNameAfterTheSeries)
{
    // The focused name's series is "Grand Canyon" with three-digit numbers. "Other 099" has
    // another prefix and does not raise the result above 024.
    for (const char *name : {"Grand Canyon 005.bmp", "Grand Canyon 012.bmp", "Grand Canyon 023.bmp", "Other 099.bmp"})
        Dir.WriteFile(std::string("dst/") + name, "x");
    Load(1, Dir / "dst/Grand Canyon 005.bmp");
    // The highest number in the series is 023, so the next name is 024, keeping the zero padding.
    EXPECT_EQ(Main->LastNumberedName(Col(1)), "Grand Canyon 024.bmp");
    // Unpadded numbers: the name sort puts a10 before a2, the series still ends at 10.
    for (const char *name : {"a1.txt", "a2.txt", "a10.txt"}) Dir.WriteFile(std::string("dst/") + name, "x");
    Load(1, Dir / "dst/a1.txt");
    // The a series ends at 10 even though name order lists a10 before a2. The next name is a11,
    // with no padding.
    EXPECT_EQ(Main->LastNumberedName(Col(1)), "a11.txt");
    PrepareDrag(0, IndexOf(0, "a.txt"), 1);
    EXPECT_TRUE(Enabled("FileDragMenu_CopyAsLastNumbered"));
    // Sorted by size the series has no order by name, and Copy as last numbered is disabled.
    Col(1).SetSortMode("Size");
    PrepareDrag(0, IndexOf(0, "a.txt"), 1);
    EXPECT_FALSE(Enabled("FileDragMenu_CopyAsLastNumbered"));
}

TEST_F(FileDragMenuTest, SwitchColumnsExchangesTheirContent)
{
    PrepareDrag(0, IndexOf(0, "a.txt"), 1);
    Item("FileDragMenu_SwitchColumns")->trigger();
    // ExtractDirectory keeps the trailing delimiter, so the expected directories are built with
    // one too.
    EXPECT_EQ(ExtractDirectory(Col(0).ActiveTitle), IncludeTrailingBackslash(Dir / "dst"));
    EXPECT_EQ(ExtractDirectory(Col(1).ActiveTitle), IncludeTrailingBackslash(Dir / "src"));
    EXPECT_GE(IndexOf(0, "d.txt"), 0);
    EXPECT_GE(IndexOf(1, "a.txt"), 0);
}

TEST_F(FileDragMenuTest, ASourceDeletedBeforeTheDropIsReportedAndNothingElseIsTouched)
{
    PrepareDrag(0, IndexOf(0, "a.txt"), 1);
    // The source vanishes after the menu was set up but before its command runs.
    fs::remove(Dir / "src/a.txt");
    Item("FileDragMenu_Copy")->trigger();
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_EQ(ShownErrors().front(), "Failed to Copy.");
    // dst still holds only d.txt and sub, so the failed copy left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "dst"), fs::directory_iterator()), 2);
}

TEST_F(FileDragMenuTest, DroppingAColumnOntoItselfCopiesNothing)
{
    // Source and target are both in column 0, so the drop targets the directory it came from.
    Drag(0, IndexOf(0, "a.txt"), 0, IndexOf(0, "b.txt"), Qt::LeftButton);
    Main->FileDragMenu->hide();
    EXPECT_FALSE(Enabled("FileDragMenu_Copy"));
    EXPECT_FALSE(Enabled("FileDragMenu_Move"));
    Item("FileDragMenu_Copy")->trigger(); // a disabled item's command is never reached by a drag
    // ClickFileDragItem reports false for a disabled item. The plain trigger above must not copy
    // anything either.
    EXPECT_FALSE(Main->ClickFileDragItem("FileDragMenu_Copy"));
}

TEST_F(FileDragMenuTest, TheInterBoardSourceOfBoardOneFeedsACopyOnBoardTwo)
{
    Main->FocusColumn(0, true);
    // Marks c.txt as the inter-board source, not the a.txt that SetUp focused.
    Col(0).FocusIndex(IndexOf(0, "c.txt"));
    // ClickFromKey is raised only around the mark, as for a command given from a key, and lowered
    // again straight after.
    Main->ClickFromKey = true;
    Main->MarkInterBoardSource(true);
    Main->ClickFromKey = false;
    // The title names the source's directory.
    EXPECT_EQ(Main->InterBoardTitle(), "Directory \"src\"");
    // Another board shows other directories in its columns.
    Main->Boards.SetActiveBoard(1);
    Main->ShowBoard();
    // On board 1, column 0 shows dst, so the inter-board copy goes from src into dst.
    Load(0, Dir / "dst/d.txt");
    Main->FocusColumn(0, true);
    ASSERT_TRUE(Main->InterBoardRulesOf().Copy);
    OkayLater();
    Main->Com_InterBoardCopy();
    EXPECT_EQ(Dir.ReadFile("dst/c.txt"), "c.txt");
    // Copying keeps the source in place.
    EXPECT_TRUE(fs::exists(Dir / "src/c.txt"));
}

TEST_F(FileDragMenuTest, CopyAsADirectoryCopiesItUnderTheNewName)
{
    Dir.WriteFile("src/inner/deep.txt", "deep");
    PrepareDrag(0, IndexOf(0, "inner"), 1);
    ASSERT_TRUE(Enabled("FileDragMenu_CopyAs"));
    // The outer timer fills the Copy as dialog's name and clicks Copy. Before that click it queues
    // OkayLater, so the file operation dialog opened by Copy gets its Okay from inside that
    // dialog's own event loop.
    QTimer::singleShot(0, [] {
        CopyAsForm->NameComboBox->setEditText(QStringLiteral("renamed"));
        QTimer::singleShot(0, [] { OkayLater(); });
        CopyAsForm->CopyButton->click();
    });
    Item("FileDragMenu_CopyAs")->trigger();
    EXPECT_EQ(Dir.ReadFile("dst/renamed/deep.txt"), "deep");
    // The directory arrives only under the new name, with its content, and the source stays.
    EXPECT_FALSE(fs::exists(Dir / "dst/inner"));
    EXPECT_TRUE(fs::exists(Dir / "src/inner/deep.txt"));
}

TEST_F(FileDragMenuTest, AttachStreamCopiesTheSourceIntoTheChosenStream)
{
    // d.txt gets a three-byte stream "Notes", so Attach stream is enabled and overwriting it has
    // to be confirmed.
    setxattr((Dir / "dst/d.txt").c_str(), "user.Notes", "old", 3, 0);
    Load(1, Dir / "dst/d.txt");
    PrepareDrag(0, IndexOf(0, "b.txt"), 1);
    QMenu *streams = Item("FileDragMenu_AttachStream")->menu();
    ASSERT_TRUE(Enabled("FileDragMenu_AttachStream"));
    QAction *notes = nullptr;
    for (QAction *action : streams->actions())
        if (action->text() == QStringLiteral("Notes")) notes = action;
    ASSERT_NE(notes, nullptr);
    // The submenu's first entry is the heading "Destination streams", followed by one entry per
    // stream.
    EXPECT_EQ(streams->actions().front()->text(), QStringLiteral("Destination streams"));
    // Answering No keeps the old value: getxattr still returns the length 3 of "old".
    Boxes.Answer = MessageBoxAnswer::No;
    notes->trigger();
    char value[16] = {};
    EXPECT_EQ(getxattr((Dir / "dst/d.txt").c_str(), "user.Notes", value, sizeof value), 3);
    EXPECT_EQ(Boxes.Shown.back().Text, "The selected destination stream is not empty.\nDo you want to overwrite it?");
    Boxes.Answer = MessageBoxAnswer::Yes;
    notes->trigger();
    const ssize_t got = getxattr((Dir / "dst/d.txt").c_str(), "user.Notes", value, sizeof value);
    // The check on got stops a failed getxattr (-1) from becoming a huge size.
    EXPECT_EQ(std::string(value, got > 0 ? static_cast<std::size_t>(got) : 0), "b.txt");
    // The file's own data stays "d". Only the stream takes the source's content.
    EXPECT_EQ(Dir.ReadFile("dst/d.txt"), "d");
}

TEST_F(FileDragMenuTest, SendStartsTheSendDragProgramWithTheSourceAndTheDestination)
{
    // A program that records its parameters, behind a desktop entry of the "SendDrag" folder.
    const std::string record = Dir / "record.txt";
    // The script writes its arguments, each followed by "|", to a .part file and then renames it.
    // The record therefore appears only once it is complete, and the wait loop below never reads
    // half a file.
    Dir.WriteFile("rec.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record + ".part' && mv '" + record + ".part' '" +
                                record + "'\n");
    // owner_all includes the execute permission, so the desktop entry can run the script.
    fs::permissions(Dir / "rec.sh", fs::perms::owner_all);
    fs::create_directories(OptionsDirectory() + "SendDrag");
    // A desktop entry in the options' SendDrag folder shows up as the "Record" item of the Send
    // submenu.
    std::ofstream(OptionsDirectory() + "SendDrag/Record.desktop")
        << "[Desktop Entry]\nType=Application\nName=Record\nExec=" << Dir / "rec.sh" << "\n";
    Col(0).FocusIndex(IndexOf(0, "a.txt"));
    // The press on the source item records its title.
    Main->DragActiveTitle = Dir / "src/a.txt";
    PrepareDrag(0, IndexOf(0, "a.txt"), 1);
    QMenu *send = Item("FileDragMenu_Send")->menu();
    QAction *recordItem = nullptr;
    for (QAction *action : send->actions())
        if (action->text() == QStringLiteral("Record")) recordItem = action;
    ASSERT_NE(recordItem, nullptr);
    recordItem->trigger();
    // Waits up to 100 times 50 ms for the program, which runs on its own, to finish writing.
    for (int i = 0; i < 100 && !fs::exists(record); ++i) QTest::qWait(50);
    // The program gets the source title and then the destination title, in that order.
    EXPECT_EQ(Dir.ReadFile("record.txt"), Dir / "src/a.txt" + "|" + Dir / "dst/d.txt" + "|");
    EXPECT_TRUE(ShownErrors().empty());
}

// A picture of random colours, where every pixel can carry a hidden bit.
static void SaveNoisyPicture(const std::string &path, int width, int height)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    // A fixed seed gives the same picture on every run. PNG is lossless, so hidden bits survive
    // saving.
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state become the colour, and the alpha byte is forced opaque.
            picture.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    picture.save(QString::fromStdString(path), "PNG");
}

TEST_F(FileDragMenuTest, AFileDraggedOntoAPictureIsHiddenThereAndDraggedBackOut)
{
    TStegForm steg;
    // The global form points at this local dialog and is reset to nullptr at the end.
    StegForm = &steg;
    const std::string secret = "a file hidden by dragging\n";
    Dir.WriteFile("src/secret.txt", secret);
    SaveNoisyPicture(Dir / "dst/photo.png", 200, 120);
    // UTIME_OMIT leaves the access time alone while the modification time is set to a fixed value.
    // The check after steg-in compares against that value.
    struct timespec old[2] = {{0, UTIME_OMIT}, {1300000000, 0}};
    utimensat(AT_FDCWD, (Dir / "dst/photo.png").c_str(), old, 0);
    Load(0, Dir / "src/secret.txt");
    Load(1, Dir / "dst/photo.png");
    // Schedules typing the same password twice and pressing Okay once the steg dialog is modal. It
    // must be armed again before each steg command.
    const auto typePassword = [&] {
        QTimer::singleShot(0, [&] {
            steg.PasswordEdit->setText(QStringLiteral("drag"));
            steg.ConfirmPasswordEdit->setText(QStringLiteral("drag"));
            steg.OkayButton->click();
        });
    };
    Drag(0, IndexOf(0, "secret.txt"), 1, IndexOf(1, "photo.png"), Qt::LeftButton);
    Main->FileDragMenu->hide();
    ASSERT_TRUE(Enabled("FileDragMenu_StegIn"));
    EXPECT_FALSE(Enabled("FileDragMenu_StegOut")); // the source is no picture
    Boxes.Answer = MessageBoxAnswer::Yes;
    typePassword();
    Item("FileDragMenu_StegIn")->trigger();
    EXPECT_TRUE(ShownErrors().empty());
    // rfind with start 0 tests whether the message begins with this text.
    EXPECT_EQ(Boxes.Shown.back().Text.rfind("Source file has been stegged-in the carrier file.", 0), 0u);
    // The carrier's modification time is unchanged after the file is hidden in it.
    EXPECT_EQ(fs::last_write_time(Dir / "dst/photo.png").time_since_epoch(),
              std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1300000000)))
                  .time_since_epoch());
    fs::create_directories(Dir / "out");
    Dir.WriteFile("out/x.txt", "x");
    Load(0, Dir / "out/x.txt");
    // The drag goes back from the picture in column 1 to the empty-but-for-x.txt out directory in
    // column 0.
    PrepareDrag(1, IndexOf(1, "photo.png"), 0);
    ASSERT_TRUE(Enabled("FileDragMenu_StegOut"));
    typePassword();
    Item("FileDragMenu_StegOut")->trigger();
    EXPECT_TRUE(ShownErrors().empty());
    // The hidden file comes out under its own name, and column 0 is refreshed to list it.
    EXPECT_EQ(Dir.ReadFile("out/secret.txt"), secret);
    EXPECT_GE(IndexOf(0, "secret.txt"), 0);
    StegForm = nullptr;
}

TEST_F(FileDragMenuTest, StegInTakesFilesUpToOneMillionBytesAndOnlyPictures)
{
    // One file exactly at the limit and one a byte over it.
    Dir.WriteFile("src/limit.bin", std::string(1000000, 'l'));
    Dir.WriteFile("src/over.bin", std::string(1000001, 'o'));
    SaveNoisyPicture(Dir / "dst/photo.png", 10, 10);
    // Reloading column 0 lists the two new files.
    Load(0, Dir / "src/a.txt");
    Load(1, Dir / "dst/photo.png");
    PrepareDrag(0, IndexOf(0, "limit.bin"), 1);
    EXPECT_TRUE(Enabled("FileDragMenu_StegIn"));
    PrepareDrag(0, IndexOf(0, "over.bin"), 1);
    EXPECT_FALSE(Enabled("FileDragMenu_StegIn"));
    // A destination that is no picture disables Steg-in even for a small enough source.
    Load(1, Dir / "dst/d.txt");
    PrepareDrag(0, IndexOf(0, "limit.bin"), 1);
    EXPECT_FALSE(Enabled("FileDragMenu_StegIn"));
}

// ---- Files dropped by other programs --------------------------------------------------------

// What another program's drag carries: the addresses of its files.
static std::unique_ptr<QMimeData> DroppedUrls(const std::vector<std::string> &addresses)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    // fromEncoded takes the address as already percent-encoded, so an escape such as %FF reaches
    // the program as one raw byte.
    for (const std::string &address : addresses) urls.push_back(QUrl::fromEncoded(QByteArray::fromStdString(address)));
    data->setUrls(urls);
    return data;
}

TEST_F(FileDragMenuTest, ThreeDroppedFilesOpenTheFileDropMenuWithThemSelectedInTheSpareColumn)
{
    fs::create_directories(Dir / "outside");
    Dir.WriteFile("outside/one.txt", "1");
    Dir.WriteFile("outside/two.txt", "2");
    Dir.WriteFile("outside/three.txt", "3");
    const auto data = DroppedUrls({"file://" + Dir / "outside/one.txt", "file://" + Dir / "outside/two.txt",
                                   "file://localhost" + Dir / "outside/three.txt"});
    // Real drag events on the second column's list: it takes them, then the drop.
    MyTPanel *list = Col(1).FileList;
    // Enter, move and drop are sent in order, as a real drag delivers them. Each must be accepted
    // for the next to matter.
    QDragEnterEvent enter(QPoint(20, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(20, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(20, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &drop);
    ASSERT_NE(Main->ExternalFileDragMenu, nullptr);
    EXPECT_TRUE(Main->ExternalFileDragMenu->isVisible());
    Main->ExternalFileDragMenu->hide();
    const auto item = [&](const char *name) { return Main->ExternalFileDragItems.at(name); };
    // The title counts the dropped items.
    EXPECT_EQ(item("ExternalFileDragMenu_Title")->text().toStdString(), "File-drop (3 items)");
    // Go to file is disabled with three dropped items, unlike the single-file drop on the
    // partitions list.
    EXPECT_FALSE(item("ExternalFileDragMenu_GoToFile")->isEnabled());
    EXPECT_TRUE(item("ExternalFileDragMenu_Copy")->isEnabled());
    EXPECT_FALSE(item("ExternalFileDragMenu_CopyAs")->isEnabled());
    EXPECT_FALSE(item("ExternalFileDragMenu_CopyToThisContainer")->isEnabled());
    EXPECT_EQ(Main->ActiveColumnIndex, 1);
    EXPECT_EQ(Main->DragSourcePosition, 10);
    // The dropped files are listed and selected in the spare column, not in the column they were
    // dropped on.
    EXPECT_EQ(Main->SpareColumn().SelectedCount, 3);
    // Copy puts the three into the directory of the column they were dropped on.
    OkayLater();
    item("ExternalFileDragMenu_Copy")->trigger();
    for (const char *name : {"one.txt", "two.txt", "three.txt"})
        EXPECT_TRUE(fs::exists(Dir / (std::string("dst/") + name))) << name;
    // The dropped list is emptied once the copy is done.
    EXPECT_TRUE(Main->DroppedFiles.empty());
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(FileDragMenuTest, AFolderDroppedWithATrailingDelimiterIsMovedAsAFolder)
{
    fs::create_directories(Dir / "outside/album/disc");
    Dir.WriteFile("outside/album/track.ogg", "t");
    Dir.WriteFile("outside/album/disc/inner.ogg", "i");
    for (const char *address : {"album/", "album"}) {
        SCOPED_TRACE(address);
        // The second round first moves album back from dst, so both rounds start from the same
        // place.
        if (!fs::exists(Dir / "outside/album"))
            fs::rename(Dir / "dst/album", Dir / "outside/album");
        Load(1, Dir / "dst/d.txt");
        const auto data = DroppedUrls({"file://" + Dir / "outside/" + address});
        Main->ProcessDroppedFiles(data.get(), &Col(1));
        Main->ExternalFileDragMenu->hide();
        // With or without the trailing delimiter, the dropped title ends without one.
        EXPECT_EQ(Main->DroppedFiles, std::vector<std::string>{Dir / "outside/album"});
        OkayLater();
        Main->ExternalFileDragItems.at("ExternalFileDragMenu_Move")->trigger();
        EXPECT_TRUE(fs::is_directory(Dir / "dst/album"));
        EXPECT_TRUE(fs::exists(Dir / "dst/album/track.ogg"));
        EXPECT_TRUE(fs::exists(Dir / "dst/album/disc/inner.ogg"));
        // The folder is moved whole, not spread out as its content into dst.
        EXPECT_FALSE(fs::exists(Dir / "dst/track.ogg"));
        EXPECT_FALSE(fs::exists(Dir / "outside/album"));
        EXPECT_TRUE(ShownErrors().empty());
    }
}

TEST_F(FileDragMenuTest, AnotherProgramsDragIsAnsweredWithCopyEvenWhenItProposesMove)
{
    fs::create_directories(Dir / "outside");
    Dir.WriteFile("outside/kept.txt", "k");
    const auto data = DroppedUrls({"file://" + Dir / "outside/kept.txt"});
    MyTPanel *list = Col(1).FileList;
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    // Shift held: the dragging program proposes Move.
    QDragEnterEvent enter(QPoint(20, 5), offered, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(20, 5), offered, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    // Holding Shift makes the event propose Move. The assert shows the drag really offers it.
    ASSERT_EQ(move.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(list, &move);
    EXPECT_TRUE(move.isAccepted());
    // The list overrides the proposal with Copy, so the other program never deletes its file.
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(20, 5), offered, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(list, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    Main->ExternalFileDragMenu->hide();
    // A drag that can only be moved is refused: the program would not move it.
    QDragEnterEvent enterMoveOnly(
        QPoint(20, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enterMoveOnly);
    QDragMoveEvent moveOnly(
        QPoint(20, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    // The window itself answers the same way (the start-up lets it take drops).
    Main->setAcceptDrops(true);
    QDragEnterEvent enterWindow(
        QPoint(5, 5), offered, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(Main.get(), &enterWindow);
    EXPECT_TRUE(enterWindow.isAccepted());
    EXPECT_EQ(enterWindow.dropAction(), Qt::CopyAction);
    QDragMoveEvent overWindow(QPoint(5, 5), offered, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(Main.get(), &overWindow);
    EXPECT_EQ(overWindow.dropAction(), Qt::CopyAction);
    // Answering Copy left the other program's file in place.
    EXPECT_TRUE(fs::exists(Dir / "outside/kept.txt"));
}

TEST_F(FileDragMenuTest, ADroppedFileRemovedBeforeTheChoiceIsReportedAndNothingIsCopied)
{
    fs::create_directories(Dir / "outside");
    Dir.WriteFile("outside/brief.txt", "b");
    const auto data = DroppedUrls({"file://" + Dir / "outside/brief.txt"});
    Main->ProcessDroppedFiles(data.get(), &Col(1));
    Main->ExternalFileDragMenu->hide();
    // The file disappears between the drop and the choice of item.
    fs::remove(Dir / "outside/brief.txt");
    OkayLater();
    Main->ExternalFileDragItems.at("ExternalFileDragMenu_Copy")->trigger();
    EXPECT_FALSE(fs::exists(Dir / "dst/brief.txt"));
    ASSERT_FALSE(ShownErrors().empty());
    // Another drop still works.
    Dir.WriteFile("outside/later.txt", "l");
    const auto again = DroppedUrls({"file://" + Dir / "outside/later.txt"});
    // A second drop opens the menu again, so the failed copy left no state that blocks it.
    Main->ProcessDroppedFiles(again.get(), &Col(1));
    EXPECT_TRUE(Main->ExternalFileDragMenu->isVisible());
    Main->ExternalFileDragMenu->hide();
}

TEST_F(FileDragMenuTest, APictureDroppedOnThePartitionsListCanOnlyBecomeTheBackground)
{
    SaveNoisyPicture(Dir / "photo.png", 8, 8);
    // ":/" loads the partitions list into column 1.
    Load(1, ":/");
    ASSERT_TRUE(IsDrivePath(Col(1).ActiveTitle));
    const auto data = DroppedUrls({"file://" + Dir / "photo.png"});
    Main->ProcessDroppedFiles(data.get(), &Col(1));
    Main->ExternalFileDragMenu->hide();
    std::vector<std::string> enabled;
    // Every item of the menu is checked, and exactly these four are enabled.
    for (const auto &[name, action] : Main->ExternalFileDragItems)
        if (action->isEnabled()) enabled.push_back(name);
    EXPECT_EQ(enabled, (std::vector<std::string>{"ExternalFileDragMenu_CopyToContainer", "ExternalFileDragMenu_GoToFile",
                                                 "ExternalFileDragMenu_SetAsBackgroundPicture",
                                                 "ExternalFileDragMenu_Title"}));
    EXPECT_EQ(Main->ExternalFileDragItems.at("ExternalFileDragMenu_Title")->text().toStdString(),
              "File-drop (1 items)");
}

TEST_F(FileDragMenuTest, DroppedAddressesThatAreNoLocalFilesAreLeftOutWithAMessage)
{
    // A name that is not UTF-8 comes through byte for byte.
    fs::create_directories(Dir / "outside");
    // The name is not valid UTF-8. Its file address escapes the same bytes as %FF%FE.
    const std::string odd = Dir / "outside/\xFF\xFE.txt";
    Dir.WriteFile("outside/\xFF\xFE.txt", "odd");
    // Only the first address is a local file. The other host and the https address are the two
    // left out.
    const auto mixed = DroppedUrls({"file://" + Dir / "outside/%FF%FE.txt", "file://otherhost/etc/passwd",
                                    "https://example.org/x.txt"});
    Main->ProcessDroppedFiles(mixed.get(), &Col(1));
    Main->ExternalFileDragMenu->hide();
    EXPECT_EQ(Main->DroppedFiles, std::vector<std::string>{odd});
    EXPECT_EQ(Boxes.Shown.back().Text, "2 of the dropped items are not files of this computer and are left out.");
    EXPECT_EQ(Main->SpareColumn().ActiveTitle, odd);

    const auto none = DroppedUrls({"file://otherhost/etc/passwd"});
    Main->ProcessDroppedFiles(none.get(), &Col(1));
    // When no dropped address is local, the menu is not set up and an error is shown.
    EXPECT_EQ(ShownErrors().back(), "Failed to setup the \"File-drop\" menu.");

    // A hundred thousand titles still give the menu.
    std::vector<std::string> many;
    // None of these files exist. The menu is still set up and counts all of them.
    for (int i = 0; i < 100000; ++i) many.push_back("file://" + Dir / ("gone/f" + std::to_string(i)));
    const auto lots = DroppedUrls(many);
    Main->ProcessDroppedFiles(lots.get(), &Col(1));
    EXPECT_TRUE(Main->ExternalFileDragMenu->isVisible());
    Main->ExternalFileDragMenu->hide();
    EXPECT_EQ(Main->ExternalFileDragItems.at("ExternalFileDragMenu_Title")->text().toStdString(),
              "File-drop (100000 items)");
}

TEST(ExternalDrag, TheKeysChooseTheEffectAndTheDataNamesEveryTitleByteForByte)
{
    // No modifier and Control give Copy, Shift gives Move, and Alt or Control with Shift give
    // Link.
    EXPECT_EQ(ExternalDragAction(Qt::NoModifier), Qt::CopyAction);
    EXPECT_EQ(ExternalDragAction(Qt::ShiftModifier), Qt::MoveAction);
    EXPECT_EQ(ExternalDragAction(Qt::AltModifier), Qt::LinkAction);
    EXPECT_EQ(ExternalDragAction(Qt::ControlModifier | Qt::ShiftModifier), Qt::LinkAction);
    EXPECT_EQ(ExternalDragAction(Qt::ControlModifier), Qt::CopyAction);
    const std::unique_ptr<QMimeData> data(
        ExternalDragData({"/home/ann/a b.txt", "/home/ann/\xFF.bin"}, Qt::MoveAction));
    ASSERT_EQ(data->urls().size(), 2);
    // The space becomes %20 and the raw byte %FF, so every title survives byte for byte.
    EXPECT_EQ(data->urls()[0].toEncoded().toStdString(), "file:///home/ann/a%20b.txt");
    EXPECT_EQ(data->urls()[1].toEncoded().toStdString(), "file:///home/ann/%FF.bin");
    // The GNOME format has "cut" on the first line, then one address per line, with no trailing
    // newline.
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")).toStdString(),
              "cut\nfile:///home/ann/a%20b.txt\nfile:///home/ann/%FF.bin");
}

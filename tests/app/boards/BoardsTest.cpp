// Tests of the boards: presets, records, rearranging, buttons, menu and properties.
#include "app/boards/Boards.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MemoryStorage.h"
#include "Libraries/Program.h"
#include "app/boards/BoardPropertiesDialog.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using BoardsTest = TStatusTest;

// Items hold the preset boards in index order. Shortcut digits 1 to 9 then 0 belong to indexes 0
// to 9, so '0' finds index 9. Board 19 has no name and displays its one-based number "20".
TEST_F(BoardsTest, PresetsNamesShortcutsAndDisplayNames)
{
    TBoards boards;
    EXPECT_EQ(boards.Items[0].Name, "Main");
    EXPECT_EQ(boards.Items[0].ShortcutKey(), '1');
    EXPECT_EQ(boards.Items[9].ShortcutKey(), '0');
    EXPECT_EQ(boards.Items[14].ColumnCount, 1);
    EXPECT_TRUE(boards.Items[14].ShowTreeNavigator);
    EXPECT_TRUE(boards.Items[7].ShowPlayList);
    EXPECT_EQ(boards.Items[19].DisplayName(), "20");
    EXPECT_EQ(boards.FindBoardByShortcut('0'), 9);
    EXPECT_EQ(boards.FindBoardByShortcut('x'), -1);
    EXPECT_EQ(boards.FindSearchBoard(), 3);
    // The name "5" given to board 5 is stored empty, and the board then displays its one-based
    // number 6.
    boards.SetName(5, "5");
    EXPECT_EQ(boards.Items[5].Name, "");
    EXPECT_EQ(boards.Items[5].DisplayName(), "6");
    // "None" clears the key to '\0', and the hint then shows no bracketed shortcut at all.
    boards.SetShortcut(2, "None");
    EXPECT_EQ(boards.Items[2].ShortcutKey(), '\0');
    EXPECT_EQ(BoardButtonHint(boards.Items[2]).find("[None]"), std::string::npos);
    EXPECT_NE(BoardButtonHint(boards.Items[0]).find(" [1] = show this board."), std::string::npos);
}

// The limit counts characters, not bytes, and a cut never splits a multi-byte UTF-8 character.
TEST_F(BoardsTest, NamesAreCutAt31CharactersNeverInsideOne)
{
    struct TCase
    {
        const char *Label;
        std::string Name, Expected;
    };
    // 30 ASCII characters plus "bc" make 32 characters; the cut keeps 31 and drops the "c".
    const std::string ascii30(30, 'a');
    std::string accented31, emoji31;
    // 31 two-byte characters take 62 bytes and 31 four-byte characters take 124 bytes. Both are
    // kept whole, which shows the limit is not a byte count.
    for (int i = 0; i < 31; ++i) {
        accented31 += "\xC3\xA9";
        emoji31 += "\xF0\x9F\x98\x80";
    }
    const TCase cases[] = {
        {"ASCII 32", ascii30 + "bc", ascii30 + "b"},
        {"accented 31 kept", accented31, accented31},
        {"accented 32", accented31 + "\xC3\xA9", accented31},
        {"two-byte character at the cut", ascii30 + "\xC3\xA9\xC3\xA8", ascii30 + "\xC3\xA9"},
        {"four-byte characters", emoji31 + "\xF0\x9F\x98\x81", emoji31},
        {"euro at the cut", ascii30 + "\xE2\x82\xAC!", ascii30 + "\xE2\x82\xAC"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        TBoards boards;
        boards.SetName(4, c.Name);
        EXPECT_EQ(boards.Items[4].Name, c.Expected);
        // The cut name is also written to a record and read back, so the stored form must keep
        // every character whole and the reader must not fail.
        TStreamStorage storage;
        boards.Items[4].Write(storage);
        TBoardData read;
        TFunScope Fun("BoardsTest", "NamesAreCut");
        TStorageReader reader(storage, Fun);
        read.Read(reader, 4);
        EXPECT_FALSE(reader.Failed);
        EXPECT_EQ(read.Name, c.Expected);
    }
}

TEST_F(BoardsTest, ButtonPlacesFillRowsAndTheLastButtonTakesTheRest)
{
    struct TCase
    {
        int Visible, Rows, Width, PerRow, LastRowButtons;
    };
    // Each case gives the visible buttons, rows, bar width, the expected buttons per full row and
    // the expected buttons on the last row. For the first case, 30 buttons in 4 rows gives 8 per
    // row and 30 − 24 = 6 on the last row. Each button is 803 / 8 = 100 wide, yet the eighth ends
    // at 803, so the last button takes the rest of the row.
    const TCase cases[] = {
        {30, 4, 803, 8, 6}, {7, 3, 100, 3, 1}, {10, 1, 105, 10, 10}, {10, 3, 90, 4, 2}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Visible) + " in " + std::to_string(c.Rows));
        const auto places = BoardButtonPlaces(c.Visible, c.Rows, c.Width, 20);
        int shown = 0, lastRow = 0;
        for (const auto &place : places) {
            shown += place.Visible;
            // Buttons are 20 high, so the last row's top is 20 × (Rows − 1).
            if (place.Visible && place.Y == 20 * (c.Rows - 1)) ++lastRow;
        }
        EXPECT_EQ(shown, c.Visible);
        EXPECT_EQ(lastRow, c.LastRowButtons);
        const auto &lastOfRow = places[static_cast<std::size_t>(c.PerRow - 1)];
        EXPECT_EQ(lastOfRow.X + lastOfRow.Width, c.Width);
        EXPECT_EQ(places[0].Width, c.Width / c.PerRow);
    }
}

TEST_F(BoardsTest, ModifiersChooseTheAction)
{
    // A click shows with no modifier, copies with Ctrl, switches with Shift and moves with Alt.
    // Alt with Shift does nothing.
    EXPECT_EQ(ButtonAction(Qt::NoModifier), baShow);
    EXPECT_EQ(ButtonAction(Qt::ControlModifier), baCopy);
    EXPECT_EQ(ButtonAction(Qt::ShiftModifier), baSwitch);
    EXPECT_EQ(ButtonAction(Qt::AltModifier), baMove);
    EXPECT_EQ(ButtonAction(Qt::AltModifier | Qt::ShiftModifier), baNone);
    // The menu maps modifiers differently from the buttons: Ctrl with Shift moves and Alt alone
    // shows.
    EXPECT_EQ(MenuAction(Qt::ControlModifier | Qt::ShiftModifier), baMove);
    EXPECT_EQ(MenuAction(Qt::AltModifier), baShow);
}

// Every name is set to "x" before reading, so a read name proves that record was overwritten. Item
// 0 comes back as "Main", not "x".
TEST_F(BoardsTest, RecordsRoundTripAndOldVersionsSkipTheirMissingFields)
{
    TBoards boards;
    boards.Items[4].Name = "Four";
    boards.Items[4].ShowContainerPaths[2] = true;
    // The value exceeds 32 bits, so it checks that the field keeps all 64 bits through the record.
    boards.Items[4].FocusKey[9] = 123456789012345;
    TStreamStorage storage;
    boards.WriteBoards(storage);
    TBoards read;
    for (TBoardData &board : read.Items)
        board.Name = "x";
    TFunScope Fun("BoardsTest", "Read");
    TStorageReader reader(storage, Fun);
    read.ReadBoards(reader, 4);
    EXPECT_FALSE(reader.Failed);
    EXPECT_EQ(read.Items[4].Name, "Four");
    EXPECT_TRUE(read.Items[4].ShowContainerPaths[2]);
    EXPECT_EQ(read.Items[4].FocusKey[9], 123456789012345);
    EXPECT_EQ(read.Items[0].Name, "Main");
    // The reader stopped exactly at the end, so reading consumed no more and no less than writing
    // produced.
    EXPECT_EQ(storage.Position(), storage.Size());
}

TEST_F(BoardsTest, CopySwitchAndMoveRearrangeTheRecords)
{
    TBoards boards;
    boards.Items[0].Subcolumns[0] = 5;
    // Copy takes the active board 0's layout to board 20 and makes board 20 active, but leaves its
    // name empty.
    boards.CopyBoard(20);
    EXPECT_EQ(boards.ActiveBoard, 20);
    EXPECT_EQ(boards.Items[20].Subcolumns[0], 5);
    EXPECT_EQ(boards.Items[20].Name, "");
    EXPECT_EQ(boards.Items[0].Name, "Main");

    boards.SetActiveBoard(0);
    // Switch exchanges the two records whole: Main with its layout goes to index 1, and the board
    // that stood at 1 comes to index 0.
    boards.SwitchBoard(1);
    EXPECT_EQ(boards.ActiveBoard, 1);
    EXPECT_EQ(boards.Items[1].Name, "Main");
    EXPECT_EQ(boards.Items[1].Subcolumns[0], 5);
    EXPECT_EQ(boards.Items[0].Name, "Temp");

    // Move takes the active board from index 1 to 4. Boards 2 to 4 each shift down one place, and
    // BoardIndex is renumbered to the new position.
    boards.MoveBoard(4);
    EXPECT_EQ(boards.ActiveBoard, 4);
    EXPECT_EQ(boards.Items[4].Name, "Main");
    EXPECT_EQ(boards.Items[1].Name, "CD");
    EXPECT_EQ(boards.Items[3].Name, "Containers");
    EXPECT_EQ(boards.Items[3].BoardIndex, 3);
    // Moving a board to the index it already holds changes nothing.
    boards.MoveBoard(4);
    EXPECT_EQ(boards.Items[4].Name, "Main");
}

// Setting board 3's shortcut to None frees digit 4. The offer is then None, the active board 0's
// own digit 1, and the free 4.
TEST_F(BoardsTest, PropertiesOfferNoneTheOwnShortcutAndTheFreeDigits)
{
    TBoards boards;
    boards.SetShortcut(3, "None");
    boards.SetActiveBoard(0);
    EXPECT_EQ(boards.AvailableShortcuts(), (std::vector<std::string>{"None", "1", "4"}));
    TBoardPropertiesForm dialog;
    std::string name = "Main", shortcut = "1";
    // The zero timer runs inside the modal dialog's event loop, so it can fill the form and click
    // OK while Dialog is still blocking.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dialog.ShortcutComboBox->currentText(), QStringLiteral("1"));
        dialog.NameComboBox->setEditText(QStringLiteral("Home"));
        // Index 2 of the offered list is "4".
        dialog.ShortcutComboBox->setCurrentIndex(2);
        dialog.OkayButton->click();
    });
    ASSERT_TRUE(dialog.Dialog(name, shortcut, boards.AvailableShortcuts()));
    EXPECT_EQ(name, "Home");
    EXPECT_EQ(shortcut, "4");
}

class BoardsWindowTest : public TStatusTest
{
protected:
    // SetupBoards must come before StartMainForm, which loads the active board into the columns.
    // The portable folder points the program's saved files into the temporary home.
    void SetUp() override
    {
        TStatusTest::SetUp();
        Saved = ProgramOptions;
        UsePortableProgramFolder(Home.Path());
        Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        Form->SetupBoards();
        Form->StartMainForm();
    }
    void TearDown() override
    {
        // The form is destroyed before the options and the directory override are put back, so
        // anything it writes while closing still goes to the temporary home.
        Form.reset();
        ProgramOptions = Saved;
        SetProgramDirectoryOverride("");
        TStatusTest::TearDown();
    }
    TTempDir Home;
    std::unique_ptr<TMainForm> Form;
    TProgramOptions Saved;
};

// Shortcut '3' shows board 2. Before loading board 2's three columns, it stores the live column
// title into board 0's record.
TEST_F(BoardsWindowTest, ShowingABoardStoresTheLiveColumnsAndLoadsTheOther)
{
    Form->Columns[0]->ActiveTitle = Home.Path() + "/";
    EXPECT_TRUE(Form->ShowBoardByShortcut('3'));
    EXPECT_EQ(Form->Boards.ActiveBoard, 2);
    EXPECT_EQ(Form->VisibleColumnCount, 3);
    EXPECT_EQ(Form->Boards.Items[0].ActiveTitle[0], Home.Path() + "/");
    EXPECT_EQ(Form->windowTitle().toStdString(), "Velmordian - \"CD\"");
    EXPECT_FALSE(Form->ShowBoardByShortcut('x'));
    // Showing the board that is already active leaves it active.
    Form->Boards.ShowBoard(2);
    EXPECT_EQ(Form->Boards.ActiveBoard, 2);
    // A plain click shows board 0 again, and only that board's button is drawn pressed.
    Form->Boards.BoardButtonClick(0, Qt::NoModifier);
    EXPECT_EQ(Form->Boards.ActiveBoard, 0);
    EXPECT_EQ(Form->VisibleColumnCount, 2);
    EXPECT_TRUE(Form->Boards.Buttons[0]->Down);
    EXPECT_FALSE(Form->Boards.Buttons[2]->Down);
    EXPECT_TRUE(ShownErrors().empty());
}

// An exception from OnColumnsLoaded is caught and shown as an error, and the busy state it entered
// is ended, not left counting.
TEST_F(BoardsWindowTest, AFailureWhileShowingABoardEndsTheBusyState)
{
    ASSERT_FALSE(Form->IsBusy());
    Form->Boards.OnColumnsLoaded = [] { throw std::runtime_error("The columns broke."); };
    Form->Boards.ShowBoard(2);
    EXPECT_FALSE(Form->IsBusy());
    ASSERT_EQ(ShownErrors().size(), 1u);
    EXPECT_EQ(ShownErrors()[0], "Failed to show board.");
    EXPECT_NE(Window.Memos[0].find("Unhandled exception: The columns broke."), std::string::npos);

    // The same at start-up, where the window is busy from its creation on.
    Form.reset();
    Form = std::make_unique<TMainForm>();
    Form->resize(1000, 700);
    Form->SetupBoards();
    Form->Boards.OnColumnsLoaded = [] { throw std::runtime_error("The columns broke."); };
    Form->StartMainForm();
    EXPECT_FALSE(Form->IsBusy());
    // The options data file that the first window saved fails to load the same way.
    EXPECT_EQ(ShownErrors().back(), "Failed to start the program.");
}

// Shift opens the menu to switch boards. Board k's action stands at index k + 2, after the title
// and one more entry. The active board 0 is checked and disabled, board 1 carries shortcut "2",
// and board 29 has none.
TEST_F(BoardsWindowTest, TheBoardsMenuHasATitleAndThirtyBoards)
{
    Form->Boards.ShowMenu(nullptr, Qt::ShiftModifier);
    QMenu *menu = Form->Boards.BoardsMenu;
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 32);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Switch board"));
    EXPECT_EQ(menu->defaultAction(), actions[0]);
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(actions[3]->shortcut(), QKeySequence(QStringLiteral("2")));
    EXPECT_TRUE(actions[31]->shortcut().isEmpty());
    // Triggering board 1's entry in switch mode exchanges it with the active board, so Main moves
    // to index 1.
    actions[3]->trigger();
    EXPECT_EQ(Form->Boards.ActiveBoard, 1);
    EXPECT_EQ(Form->Boards.Items[1].Name, "Main");
}

TEST_F(BoardsWindowTest, BoardNamesWithAnAmpersandShowWhole)
{
    Form->Boards.Items[4].Name = "R&D";
    Form->Boards.ShowMenu(nullptr, Qt::NoModifier);
    ASSERT_NE(Form->Boards.BoardsMenu, nullptr);
    const auto actions = Form->Boards.BoardsMenu->actions();
    ASSERT_EQ(actions.size(), 32);
    // Qt menus read a single & as a mnemonic marker; the doubled & makes "R&D" show whole. Board
    // 4's action is at index 6.
    EXPECT_EQ(actions[6]->text(), QStringLiteral("R&&D"));
}

// For both answers to the error window, a throw from OnMenuBuilt must leave BoardsMenu null and
// delete the half-built menu.
TEST_F(BoardsWindowTest, AMenuThatFailsHalfWayIsFreedWhateverTheAnswer)
{
    for (const TErrorWindowResult answer : {TErrorWindowResult::Okay, TErrorWindowResult::Cancel}) {
        SCOPED_TRACE(answer == TErrorWindowResult::Okay ? "Okay" : "Cancel");
        Window.Result = answer;
        QPointer<QMenu> built;
        Form->Boards.OnMenuBuilt = [&](QMenu &menu) {
            built = &menu;
            throw std::runtime_error("The menu broke.");
        };
        QTest::mousePress(Form->BoardsButton, Qt::LeftButton);
        QTest::mouseRelease(Form->BoardsButton, Qt::LeftButton);
        EXPECT_EQ(Form->Boards.BoardsMenu, nullptr);
        // A QPointer turns null once its object is deleted, which is how the deletion is seen.
        EXPECT_TRUE(built.isNull()) << "the half-built menu is freed";
    }
    const std::string failed = "Failed to show boards menu.";
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{failed, failed}));
    Form->Boards.OnMenuBuilt = nullptr;
    QTest::mousePress(Form->BoardsButton, Qt::LeftButton);
    QTest::mouseRelease(Form->BoardsButton, Qt::LeftButton);
    // Closing the kept menu here keeps it from lingering open after the test.
    ASSERT_NE(Form->Boards.BoardsMenu, nullptr) << "a menu that was built stays until the next one";
    Form->Boards.BoardsMenu->close();
}

// LayoutButtons is called directly with the options' count and rows.
TEST_F(BoardsWindowTest, TheButtonsBarShowsTheVisibleBoardsInRows)
{
    ProgramOptions.ShowBoardsBar = true;
    ProgramOptions.VisibleBoards = 15;
    ProgramOptions.BoardsBarRows = 2;
    Form->Reset(false);
    Form->Boards.LayoutButtons(15, 2, -1, -1);
    EXPECT_TRUE(Form->BoardButtonsBar->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->Boards.Buttons[14]->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->Boards.Buttons[15]->isVisibleTo(Form.get()));
    // 15 buttons in 2 rows give 8 per row, so button 7 shares the first row and button 8 begins
    // the second. Button 15 is beyond the visible count and hidden.
    EXPECT_EQ(Form->Boards.Buttons[0]->y(), Form->Boards.Buttons[7]->y());
    EXPECT_GT(Form->Boards.Buttons[8]->y(), Form->Boards.Buttons[0]->y());
    EXPECT_EQ(Form->Boards.Buttons[0]->Caption(), "Main");
}

// Board 17's first two columns show /etc/ and /usr/bin/, and their defaults come from
// GetOperatorPath and GetSystemPath. Only column 1 is fixed.
TEST_F(BoardsTest, TheOsBoardShowsTheOperatingSystemAndSystemFolders)
{
    TBoards boards;
    const TBoardData &os = boards.Items[17];
    EXPECT_EQ(os.Name, "OS");
    EXPECT_EQ(os.ActiveTitle[0], "/etc/");
    EXPECT_EQ(os.DefaultTitle[0], GetOperatorPath());
    EXPECT_EQ(os.ActiveTitle[1], "/usr/bin/");
    EXPECT_EQ(os.DefaultTitle[1], GetSystemPath());
    EXPECT_TRUE(os.Fixed[1]);
    EXPECT_FALSE(os.Fixed[2]);
}

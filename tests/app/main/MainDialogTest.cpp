// The main window: caption, areas, bars, keys, menus, the installer test and the exception hook.
#include "app/main/MainDialog.h"

#include "Libraries/File.h"
#include "app/columns/Column.h"
#include "Libraries/History.h"
#include "Libraries/HistoryDialog.h"
#include "Libraries/Install.h"
#include "Libraries/PictureCache.h"
#include "Libraries/ShiftStateUi.h"
#include "Libraries/Program.h"
#include "app/options/OptionsDialog.h"
#include "app/main/WizardDialog.h"
#include "platform/SettingsStore.h"
#include "platform/System.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

class MainDialogTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        Saved = ProgramOptions;
        // Points the program folder at the temporary home, so the folders made at start and the
        // options path the tests check both land there.
        UsePortableProgramFolder(Home.Path());
        Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        // Started after the resize, so the first layout already uses the 1000 x 700 size that the
        // width checks rely on.
        Form->StartMainForm();
    }
    void TearDown() override
    {
        // The window is destroyed first, then the options and the folder override are put back, so
        // the next test starts from the saved global state.
        Form.reset();
        ProgramOptions = Saved;
        SetProgramDirectoryOverride("");
        TStatusTest::TearDown();
    }
    bool Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Builds the key press by hand and hands it straight to FormKeyDown, skipping focus and
        // event routing; the result tells whether the window took the key.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return Form->FormKeyDown(&event);
    }
    TTempDir Home;
    std::unique_ptr<TMainForm> Form;
    TProgramOptions Saved;
};

TEST_F(MainDialogTest, StartsWithTheBoardCaptionToolbarTwoColumnsAndBars)
{
    EXPECT_EQ(Form->windowTitle().toStdString(), "Velmordian - \"Main\"");
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_TRUE(Form->Initialised);
    EXPECT_FALSE(Form->IsBusy());
    EXPECT_EQ(Form->VisibleColumnCount, 2);
    EXPECT_EQ(Form->WorkButton->Caption(), "Work");
    EXPECT_EQ(Form->HelpButton->Caption(), "Help");
    EXPECT_TRUE(Form->Columns[0]->ColumnPanel->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->Columns[1]->ColumnPanel->isVisibleTo(Form.get()));
    EXPECT_FALSE(Form->Columns[2]->ColumnPanel->isVisibleTo(Form.get()));
    // The two visible columns fill the columns area between them with no gap, so their widths add
    // up to its width.
    EXPECT_EQ(Form->Columns[0]->ColumnPanel->width() + Form->Columns[1]->ColumnPanel->width(),
              Form->ColumnsArea->width());
    EXPECT_TRUE(Form->HintBar->isVisibleTo(Form.get()));
    EXPECT_EQ(Form->minimumSize(), QSize(300, 200));
    // Toolbar buttons: 45, 55, 50 and 45 times the text scale of 1.4 for oval buttons.
    EXPECT_EQ(Form->WorkButton->width(), 63);
    // 55 x 1.4 gives 77; the boards button sits right after the work button, whose 63 pixels are
    // its offset.
    EXPECT_EQ(Form->BoardsButton->width(), 77);
    EXPECT_EQ(Form->BoardsButton->x(), Form->WorkButton->x() + 63);
}

TEST_F(MainDialogTest, InformationBarsAndTheirFields)
{
    EXPECT_FALSE(Form->InfoBarsArea->isVisibleTo(Form.get()));
    // Shift+F8 turns the column information bars on, and a second press turns them off again.
    Press(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_TRUE(ProgramOptions.ShowColumnInfo);
    EXPECT_TRUE(Form->InfoBarsArea->isVisibleTo(Form.get()));
    EXPECT_EQ(Form->InfoFields[0].size(), 7u);
    // The widths are percentages of the total: 10% of 1000 is 100, and so on up to 18% giving 180.
    // The six add up to 860, and a seventh field takes the remaining 140. With no percentages, one
    // field gets the whole width of 77.
    EXPECT_EQ(InfoBarFieldWidths({10, 13, 13, 16, 16, 18}, 1000),
              (std::vector<int>{100, 130, 130, 160, 160, 180, 140}));
    EXPECT_EQ(InfoBarFieldWidths({}, 77), std::vector<int>{77});
    Press(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_FALSE(Form->InfoBarsArea->isVisibleTo(Form.get()));
    Press(Qt::Key_F8);
    EXPECT_FALSE(ProgramOptions.ShowHintBar);
    EXPECT_FALSE(Form->HintBar->isVisibleTo(Form.get()));
}

TEST_F(MainDialogTest, SidePanelsStayWithinTheirShareOfANarrowWindow)
{
    // With both side panels on in a window of the minimum 300 x 200, the tree navigator gets 135
    // (45%), the play list 105 (35%) and the centre area the last 60.
    Form->Boards.Active().ShowTreeNavigator = true;
    Form->Boards.Active().ShowPlayList = true;
    Form->resize(300, 200);
    Form->Reset(false);
    EXPECT_EQ(Form->TreeNavigatorPanel->width(), 135);
    EXPECT_EQ(Form->PlayListPanel->width(), 105);
    EXPECT_EQ(Form->CentreArea->width(), 60);
}

TEST_F(MainDialogTest, VisibleColumnsAndTheInvalidCount)
{
    Form->Com_SetVisibleColumns(5);
    EXPECT_EQ(Form->VisibleColumnCount, 5);
    EXPECT_TRUE(Form->Columns[4]->ColumnPanel->isVisibleTo(Form.get()));
    // Eleven columns is refused, and the count ends at 2 rather than staying at 5.
    Form->Com_SetVisibleColumns(11);
    EXPECT_EQ(Form->VisibleColumnCount, 2);

    const int width = Form->Columns[0]->ColumnPanel->width();
    // A count of 0 set directly bypasses Com_SetVisibleColumns. Reset reports it with an error and
    // leaves the first column at its old width.
    Form->VisibleColumnCount = 0;
    Form->Reset(false);
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Invalid number of columns."});
    EXPECT_EQ(Form->Columns[0]->ColumnPanel->width(), width);
}

TEST_F(MainDialogTest, KeysClickTheirMenuItems)
{
    // A lone Shift press is still reported as taken.
    EXPECT_TRUE(Press(Qt::Key_Shift));
    EXPECT_TRUE(Press(Qt::Key_F8, Qt::AltModifier));
    EXPECT_TRUE(ProgramOptions.ShowBoardsBar);
    EXPECT_TRUE(Form->BoardButtonsBar->isVisibleTo(Form.get()));
    // An item whose service is missing (no remote locations here) is present but disabled.
    ASSERT_NE(Form->MenuItem("Connect partition"), nullptr);
    EXPECT_FALSE(Form->MenuItem("Connect partition")->isEnabled());
    // ClickMenuItem answers false for an item that is present but disabled.
    EXPECT_FALSE(Form->ClickMenuItem("Connect partition"));
    EXPECT_TRUE(Form->MenuItem("Options")->isEnabled());
    // F7 toggles the active board's play list. The value is compared with what it was before, not
    // with a fixed value.
    const bool playList = Form->Boards.Active().ShowPlayList;
    Press(Qt::Key_F7);
    EXPECT_NE(Form->Boards.Active().ShowPlayList, playList);
    Press(Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(ShownErrors().empty());
    // Q has no entry, so FormKeyDown returns false and the key is left to the controls.
    EXPECT_FALSE(Press(Qt::Key_Q));
}

TEST_F(MainDialogTest, StatisticsText)
{
    // The global histories are emptied first, so the counts of 3 and 1 come from this test's
    // entries alone.
    PathsHistory.Clear();
    FilesHistory.Clear();
    for (const char *title : {"/d1/f", "/d2/f", "/d3/f"})
        PathsHistory.AddPath(title, 0, true, true, 0, 0);
    FilesHistory.AddFile(Home.Path() + "/notes.txt", true);
    // Thumbnails of 100 x 50 and 50 x 25 pixels in the program's cache.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // A 200 x 100 picture fitted into squares of 100 and 50 gives the 2:1 thumbnails of 100 x 50
    // and 50 x 25, which makes two cache entries.
    ASSERT_TRUE(picture.save(QString::fromStdString(Home / "wide.png")));
    QImage canvas(300, 300, QImage::Format_RGB32);
    {
        QPainter painter(&canvas);
        int height = 0, width = 0, scale = 0;
        // Each call uses a different square rectangle over the same file, so each adds a picture
        // of another size. The canvas only serves as the painter's target.
        for (const int side : {100, 50})
            PictureCache.Load(nullptr,
                              painter,
                              {},
                              {},
                              false,
                              false,
                              0,
                              false,
                              height,
                              width,
                              scale,
                              false,
                              -1,
                              false,
                              1,
                              1,
                              Home / "wide.png",
                              2,
                              QRect(0, 0, side, side),
                              true,
                              -1,
                              false,
                              NoColorRef,
                              0,
                              0xFFFFFF);
    }
    // The message text is fixed when the item is clicked, so the shared histories and the cache
    // are emptied before the assertions. An ASSERT that returns early still leaves them empty for
    // the tests that follow.
    Form->ClickMenuItem("Statistics");
    PathsHistory.Clear();
    FilesHistory.Clear();
    PictureCache.Clear();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Caption, "Message");
    EXPECT_EQ(Boxes.Shown[0].Text,
              "Thumbnail picture cache:\n    * Pictures: 2\n    * Size: 24.4 KB\n\nNavigation "
              "history:\n    * Visited directories: 3\n    * Launched files: 1");
}

namespace {

// A main window that the window system refuses to show again once Refuse is set.
class TRefusingMainForm : public TMainForm
{
public:
    // Set only when the test wants the next show of the window to fail.
    bool Refuse = false;
    void setVisible(bool visible) override
    {
        // Only showing fails; hiding still goes through while Refuse is set.
        if (Refuse && visible) throw std::runtime_error("The window system refused the window.");
        TMainForm::setVisible(visible);
    }
};

// Shows the page of the options dialog that holds the box, then clicks the box's indicator.
void ClickOptionsCheckBox(TOptionsForm &dialog, const std::string &section, const std::string &key)
{
    QCheckBox *box = dialog.CheckBoxOf(section, key);
    ASSERT_NE(box, nullptr);
    QTabBar *tabs = dialog.Pages->tabBar();
    // Clicks the tab of the page that holds the box first, since a box on a hidden page cannot
    // receive a mouse click.
    for (int page = 0; page < dialog.Pages->count(); ++page)
        if (dialog.Pages->widget(page)->isAncestorOf(box))
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
    // The point, half the box's height from its left and top, lies in the indicator square at the
    // box's left end rather than at the widget's centre.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

} // namespace

TEST_F(MainDialogTest, AFailureInTheOptionsDialogIsShownAndItsAnswerIsFalseWhateverTheUserSays)
{
    // The fixture's own window is dropped, so the refusing window is the only main window.
    Form.reset();
    auto form = std::make_unique<TRefusingMainForm>();
    form->resize(1000, 700);
    form->StartMainForm();
    // Not a first run: the wizard stays closed when the window is activated.
    ProgramOptions.FirstRun = false;
    form->show();
    ProgramOptions.StayOnTop = false;
    // The error window's answer is run both ways. The dialog must return false either time, and
    // each round adds one error, two in all.
    for (const TErrorWindowResult answer : {TErrorWindowResult::Okay, TErrorWindowResult::Cancel}) {
        SCOPED_TRACE(answer == TErrorWindowResult::Okay ? "Okay" : "Cancel");
        Window.Result = answer;
        // Each round starts the same way: the window is shown with refusing off and the
        // stay-on-top flag cleared, so ticking the box turns staying on top on.
        form->Refuse = false;
        form->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        form->show();
        TOptionsForm dialog(form.get());
        bool toggled = false;
        // Dialog runs its own modal loop, so the zero-delay timer fires these clicks inside that
        // loop, once the dialog is up.
        QTimer::singleShot(0, &dialog, [&] {
            ClickOptionsCheckBox(dialog, "Main", "StayOnTop");
            toggled = dialog.CheckBoxOf("Main", "StayOnTop")->isChecked();
            // Applying "Stay on top" shows the window again, which now fails.
            form->Refuse = true;
            // Okay applies the ticked option, which needs the window shown again, and the refusing
            // window throws at that point.
            QTest::mouseClick(dialog.OkayButton, Qt::LeftButton);
        });
        bool showTreeNavigator = false;
        EXPECT_FALSE(dialog.Dialog(showTreeNavigator));
        EXPECT_TRUE(toggled);
        // Refusing is switched off after the dialog, so the next round's show and the teardown can
        // show or hide the window.
        form->Refuse = false;
        ProgramOptions.StayOnTop = false;
    }
    ASSERT_EQ(ShownErrors().size(), 2u);
    EXPECT_EQ(ShownErrors()[0], "Failed to show options.");
    // The error window's memo carries the text of the thrown exception.
    EXPECT_NE(Window.Memos[0].find("The window system refused the window."), std::string::npos);
}

TEST(CaptionMemoryTest, AmountsAreSizeTextsAroundTheEndOfAUnit)
{
    struct TCase
    {
        std::uint64_t Bytes;
        const char *Text;
    };
    const std::uint64_t mb = 1ull << 20;
    // 999.4, 999.5, 1000, 1023.9 and 1023.97 KB, MB and GB.
    const TCase cases[] = {
        {1023386, "999.4 KB"},
        {1023488, "999.5 KB"},
        {1024000, "1,000.0 KB"},
        {1048474, "1,023.9 KB"},
        {1048545, "1.0 MB"},
        {999 * mb + mb / 2, "999.5 MB"},
        {1000 * mb, "1,000.0 MB"},
        {1024 * mb - mb / 32, "1.0 GB"},
        {(1024 * mb - mb / 32) * 1024, "1.0 TB"},
        {8 * 1024 * mb - 300 * mb, "7.7 GB"},
    };
    // The global sizesInUnits switch is turned on for the cases and put back afterwards.
    const bool saved = FileUnitLoader.sizesInUnits;
    FileUnitLoader.sizesInUnits = true;
    // 1048545 bytes is 1023.97 KB, which rounds to 1024.0 and is therefore written as 1.0 MB,
    // while 1048474 bytes is 1023.90 KB and stays in KB. Likewise 1024 MB less 1/32 MB is 1023.97
    // MB and reads 1.0 GB. 8 GB less 300 MB is 7892 MB, which reads 7.7 GB.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(MemoryText(c.Bytes), c.Text);
    }
    FileUnitLoader.sizesInUnits = saved;
}

TEST_F(MainDialogTest, CaptionWithSystemInformation)
{
    ProgramOptions.ShowSystemInfo = true;
    const std::string caption = Form->CaptionText();
    // rfind with position 0 returns 0 only when the caption starts with the prefix.
    EXPECT_EQ(caption.rfind("Velmordian - \"Main\" | ", 0), 0u);
    EXPECT_NE(caption.find(" | RAM "), std::string::npos);
    // The total is the size text with three significant digits; the available amount changes.
    std::uint64_t available = 0, total = 0;
    ASSERT_TRUE(Platform::PhysicalMemory(available, total));
    // Only the ending with the total is compared, since the available amount can change between
    // the two calls.
    const std::string totalText = " (" + FileSizeText(3, 0, total) + ")";
    ASSERT_GE(caption.size(), totalText.size());
    EXPECT_EQ(caption.substr(caption.size() - totalText.size()), totalText) << caption;
    // Board index 25 appears in the caption as 26. With system information off, the caption ends
    // after the board part.
    Form->Boards.ActiveBoard = 25;
    ProgramOptions.ShowSystemInfo = false;
    EXPECT_EQ(Form->CaptionText(), "Velmordian - \"26\"");
}

TEST(InstallerModeTest, ProgramNameOrUninstallParameter)
{
    struct TCase
    {
        const char *Program, *Parameter;
        bool Installer;
    };
    // A program file named Install in any letter case means installer mode, but Installer does
    // not. An uninstall parameter after a slash or two dashes, in any case, also means installer
    // mode. A path whose last part is Uninstall does not.
    const TCase cases[] = {{"/opt/kit/Install", "", true},
                           {"INSTALL", "", true},
                           {"/usr/bin/velmordian", "", false},
                           {"/usr/bin/Installer", "", false},
                           {"/usr/bin/velmordian", "/Uninstall", true},
                           {"velmordian", "--UNINSTALL", true},
                           {"velmordian", "/home/ann/Uninstall", false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Program) + " " + c.Parameter);
        EXPECT_EQ(IsInstallerMode(c.Program, c.Parameter), c.Installer);
    }
    // The constructor flag picks the caption's verb: true gives "Uninstall" and false "Install",
    // each followed by the product name given to Setup.
    TInstallForm uninstall(true);
    uninstall.Setup("Velmordian", "File manager", "Version 8.0.7, released on 19.03.2008");
    EXPECT_EQ(uninstall.windowTitle().toStdString(), "Uninstall Velmordian");
    TInstallForm install(false);
    install.Setup("Velmordian", "File manager", "Version 8.0.7, released on 19.03.2008");
    EXPECT_EQ(install.windowTitle().toStdString(), "Install Velmordian");
}

namespace {
// An object whose event handler fails the way a careless handler would.
class TThrowingObject : public QObject
{
public:
    bool event(QEvent *event) override
    {
        // Only User events throw; every other event goes to QObject's own handling.
        if (event->type() == QEvent::User) throw std::runtime_error("handler failed");
        return QObject::event(event);
    }
};
} // namespace

TEST_F(MainDialogTest, ExceptionInAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    TThrowingObject object;
    // The event is posted and then processed, so the throw happens inside event processing rather
    // than in the test's own call.
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Unhandled error."});
    EXPECT_NE(Window.Memos.at(0).find("handler failed"), std::string::npos);
    // After the report, the status is fsPerfect and the window still acts on F8.
    EXPECT_EQ(FunStatContext.status, fsPerfect);
    Press(Qt::Key_F8);
    EXPECT_FALSE(ProgramOptions.ShowHintBar);
}

TEST_F(MainDialogTest, StartCreatesTheProgramFoldersAndReportsOnesItCannot)
{
    // The fixture's start created all nine folders under the temporary home.
    for (const char *folder : {"Plugins", "Options", "Options/Containers", "Options/Locations",
                               "Options/Send", "Options/SendDrag", "Options/Tools", "Options/Skins",
                               "Options/BackPictures"})
        EXPECT_TRUE(std::filesystem::is_directory(Home / folder)) << folder;
    EXPECT_EQ(Form->OptionsFilesDirectory, Home / "Options/");

    // A file where a folder should be: reported, and the start goes on.
    std::filesystem::remove_all(Home / "Options/Skins");
    // Skins is replaced by a plain file, so the next start cannot create it as a folder.
    Home.WriteFile("Options/Skins", "not a folder");
    // The old window is destroyed before the new one starts.
    Form.reset();
    Form = std::make_unique<TMainForm>();
    Form->StartMainForm();
    // Exactly one error is shown, yet the start goes on: the window is initialised and
    // BackPictures is a folder.
    EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Failed to create a folder of the program."});
    EXPECT_TRUE(Form->Initialised);
    EXPECT_TRUE(std::filesystem::is_directory(Home / "Options/BackPictures"));
}

TEST_F(MainDialogTest, WizardChoicesEachApplyOneChange)
{
    TWizardForm &wizard = *Form->WizardForm;
    TProgramOptions options;
    TBoardData board;
    int columns = 2;
    // With no box ticked, ApplyChoices returns false, and the options keep their defaults with two
    // columns.
    EXPECT_FALSE(wizard.ApplyChoices(options, board, columns));
    EXPECT_TRUE(options.ShowHintBar);
    EXPECT_TRUE(options.FileHoverActive);
    EXPECT_EQ(columns, 2);

    for (QCheckBox *box : {wizard.HideHintBarCheckBox, wizard.ShowThreeColumnsCheckBox,
                           wizard.DeactivateFileHoverCheckBox, wizard.ShowTreeNavigatorCheckBox,
                           wizard.ActivateHotTrackCheckBox})
        box->setChecked(true);
    // The five ticked boxes turn the hint bar and file hover off, turn hot tracking and the
    // board's tree navigator on, and set three columns; the boards bar ends up off as well.
    EXPECT_TRUE(wizard.ApplyChoices(options, board, columns));
    EXPECT_FALSE(options.ShowHintBar);
    EXPECT_FALSE(options.FileHoverActive);
    EXPECT_TRUE(options.HotTrackColumnItems);
    EXPECT_TRUE(board.ShowTreeNavigator);
    EXPECT_FALSE(options.ShowBoardsBar);
    EXPECT_EQ(columns, 3);
    // Applying the same choices to values that already hold them changes nothing, so the answer is
    // false.
    EXPECT_FALSE(wizard.ApplyChoices(options, board, columns)) << "3 columns already";
}

TEST_F(MainDialogTest, OptionsPathFromTheSettingsStoreWithItsFallback)
{
    TTempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    std::filesystem::create_directory(config / "marked");
    // The stored path names a folder that does not exist, so at the close the window keeps the
    // Home/Options/ path.
    ASSERT_TRUE(Platform::SettingsStoreWrite("Software\\Velmordian\\", "OptionsPath", config / "gone/"));
    Form->FormCloseQuery();
    EXPECT_EQ(Form->OptionsFilesDirectory, Home / "Options/");
    // Marked while the program runs: taken at the close.
    ASSERT_TRUE(Platform::SettingsStoreWrite("Software\\Velmordian\\", "OptionsPath", config / "marked/"));
    Form->FormCloseQuery();
    EXPECT_EQ(Form->OptionsFilesDirectory, config / "marked/");
    unsetenv("XDG_CONFIG_HOME");
}

TEST(ShiftStateTest, QtModifiersAndButtons)
{
    // The last argument adds ssDouble to the Ctrl and Shift modifiers.
    const TShiftState state = ShiftStateOf(Qt::ControlModifier | Qt::ShiftModifier, Qt::LeftButton, true);
    EXPECT_TRUE(ShiftHas(state, ssDouble));
    EXPECT_FALSE(ShiftIsOnlyPair(state, ssCtrl, ssShift)) << "the double click is part of it";
    EXPECT_TRUE(ShiftIsOnlyPair(ShiftStateOf(Qt::ControlModifier | Qt::ShiftModifier, Qt::LeftButton), ssCtrl, ssShift));
    // A right button with no modifier gives an empty state.
    EXPECT_TRUE(ShiftIsEmpty(ShiftStateOf(Qt::NoModifier, Qt::RightButton)));
}

TEST_F(MainDialogTest, HistoryMenuListsTheTwentyNewestDirectoriesNewestFirst)
{
    PathsHistory.Clear();
    // Twenty-five paths, /d0/f to /d24/f, are added in that order, so /d24/f is the newest.
    for (int i = 0; i < 25; ++i) PathsHistory.AddPath("/d" + std::to_string(i) + "/f", 0, true, true, 0, 0);
    THistoryDialog dialog(PathsHistory);
    std::string chosen;
    dialog.OnSelect = [&](const std::string &title, std::int32_t, std::int64_t, std::int32_t) { chosen = title; };
    QMenu menu;
    dialog.Setup(&menu);
    // Only the twenty newest are listed, from /d24/ down to /d5/; /d0/ to /d4/ are left out.
    ASSERT_EQ(menu.actions().size(), 20);
    // The menu text is the directory with a trailing slash, while OnSelect receives the full
    // stored title.
    EXPECT_EQ(menu.actions().front()->text().toStdString(), "/d24/");
    EXPECT_EQ(menu.actions().back()->text().toStdString(), "/d5/");
    menu.actions().front()->trigger();
    EXPECT_EQ(chosen, "/d24/f");
    PathsHistory.Clear();
}

TEST_F(MainDialogTest, TheHintBarBreaksALongHintIntoItsLines)
{
    ProgramOptions.ShowHintBar = true;
    ProgramOptions.HintLines = 3;
    // The bar is shown so that grab paints real pixels.
    Form->show();
    Form->Reset(false);
    MyTPanel *bar = Form->HintBar;
    ASSERT_TRUE(bar->isVisible());
    // Sets the hint and grabs the bar. The grab for an empty hint is the baseline the text is
    // compared against.
    const auto shot = [&](const std::string &hint) {
        MyTPanel::OnHint(hint);
        return bar->grab().toImage();
    };
    const QImage blank = shot("");
    std::string hint;
    const QFontMetrics metrics(bar->PanelFont());
    // Whole phrases are added until the hint is at least twice the bar's width. It cannot fit on
    // one line, so with three lines set it has to go on into the second.
    while (metrics.horizontalAdvance(QString::fromStdString(hint)) < 2 * bar->width())
        hint += "Hint words wrap between them. ";
    const QImage written = shot(hint);
    ASSERT_EQ(blank.size(), written.size());
    // Rows of pixels the text changed, by text line.
    const int line = bar->TextHeight();
    bool inked[3] = {};
    // Scans rows from the border down through three text lines. A changed pixel marks the band (y
    // - BorderWidth) / line; say a line of 16 and a border of 2 put row 20 in band 1. Since y
    // stays below BorderWidth + 3 * line, the index stays within 0 to 2.
    for (int y = bar->BorderWidth; y < bar->BorderWidth + 3 * line && y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            if (blank.pixel(x, y) != written.pixel(x, y)) inked[(y - bar->BorderWidth) / line] = true;
    EXPECT_TRUE(inked[0]);
    EXPECT_TRUE(inked[1]) << "the hint goes on in the second line";
    // The caption keeps the whole unbroken text; the lines exist only in the painting.
    EXPECT_EQ(bar->Caption(), hint);
}

// The window's key table driven by real key events.
#include <QDesktopServices>
#include <QTextBrowser>
#include <QtTest/QTest>

namespace {
// Records the keys that reach the object it watches.
class TKeyRecorder : public QObject
{
public:
    std::vector<int> Keys;
    // Returns false so each key goes on to the list as usual; the recorder only notes it.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            Keys.push_back(static_cast<QKeyEvent *>(event)->key());
        return false;
    }
};
} // namespace

TEST_F(MainDialogTest, TheFolderOrFileGivenByTheDesktopIsShownInTheActiveColumn)
{
    TTempDir dir;
    std::filesystem::create_directories(dir / "sub dir");
    dir.WriteFile("sub dir/b.txt", "b");
    // a.txt is written after b.txt, yet naming the folder selects a.txt, the first by name.
    dir.WriteFile("sub dir/a.txt", "a");
    TColumn &active = Form->ActiveColumn();
    struct TCase
    {
        std::string Parameter;
        std::string Title;
    };
    const TCase cases[] = {
        {dir / "sub dir/b.txt", dir / "sub dir/b.txt"},
        {dir / "sub dir", dir / "sub dir/a.txt"},
        {"file://" + dir.Path() + "/sub%20dir/b.txt", dir / "sub dir/b.txt"},
        {"file://localhost" + dir.Path() + "/sub%20dir/", dir / "sub dir/a.txt"},
    };
    // A plain file path selects that file, and a folder selects its first file. File URLs are
    // percent-decoded, so "%20" becomes a space, and a localhost host is accepted with or without
    // a trailing slash.
    for (const TCase &c : cases) {
        Form->ShowCommandLinePath(c.Parameter);
        EXPECT_EQ(active.ActiveTitle, c.Title) << c.Parameter;
    }
    EXPECT_TRUE(ShownErrors().empty());
    // What is not a file of this computer, or not there, is told and changes nothing.
    for (const std::string &bad : {dir / "gone.txt", std::string("file://otherhost/etc/passwd")}) {
        Form->ShowCommandLinePath(bad);
        EXPECT_EQ(active.ActiveTitle, dir / "sub dir/a.txt") << bad;
    }
    EXPECT_EQ(ShownErrors(), (std::vector<std::string>{"Failed to load path.", "Failed to load path."}));
}

TEST_F(MainDialogTest, WindowKeysActOrGoOnToTheControls)
{
    // With FirstRun off, the wizard does not open when the window is activated.
    ProgramOptions.FirstRun = false;
    Form->show();
    Form->activateWindow();
    Form->FocusColumn(0, true);
    QCoreApplication::processEvents();
    // Skipped where the platform never activates a window, since the key clicks would then not
    // reach the list.
    if (!Form->isActiveWindow()) GTEST_SKIP() << "the platform activates no window";
    MyTPanel *list = Form->ActiveColumn().FileList;
    TKeyRecorder recorder;
    list->installEventFilter(&recorder);
    std::filesystem::create_directories(Home / "Help");
    Home.WriteFile("Help/help.html", "<html><body><a name=\"ctx100\">Main</a></body></html>");
    QTextBrowser opened;
    // File URLs opened through the desktop services go to the browser's setSource, so the help
    // page the window opens can be read back afterwards.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");

    struct TCase
    {
        const char *Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        bool Taken;
    };
    const TCase cases[] = {
        // The media keys are the media player's.
        {"-", Qt::Key_Minus, Qt::NoModifier, true},
        {"=", Qt::Key_Equal, Qt::NoModifier, true},
        {"[", Qt::Key_BracketLeft, Qt::NoModifier, true},
        {"]", Qt::Key_BracketRight, Qt::NoModifier, true},
        // Keys whose items exist act and are taken.
        {"Alt+F1", Qt::Key_F1, Qt::AltModifier, true},
        {"F8", Qt::Key_F8, Qt::NoModifier, true},
        {"Ctrl+B", Qt::Key_B, Qt::ControlModifier, true},
        {"H", Qt::Key_H, Qt::NoModifier, true},
        {"R", Qt::Key_R, Qt::NoModifier, true},
        {"Shift+Esc", Qt::Key_Escape, Qt::ShiftModifier, true},
        {"Ctrl+F7", Qt::Key_F7, Qt::ControlModifier, true},
        {"F9", Qt::Key_F9, Qt::NoModifier, true},
        {"Space", Qt::Key_Space, Qt::NoModifier, true},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, true},
    };
    // Each key is clicked on the list. A key the window takes never reaches the list's filter, so
    // a taken key expects an empty record and any other key expects itself.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        recorder.Keys.clear();
        QTest::keyClick(list, static_cast<Qt::Key>(c.Key), c.Modifiers);
        EXPECT_EQ(recorder.Keys, c.Taken ? std::vector<int>{} : std::vector<int>{c.Key});
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    list->removeEventFilter(&recorder);

    // Alt+F1 opened the main window's help page; F8 hid the hint bar; Ctrl+B marked the column.
    EXPECT_EQ(opened.source().fileName().toStdString(), "help.html");
    // The fragment is the context anchor that the help page written above defines.
    EXPECT_EQ(opened.source().fragment().toStdString(), "ctx100");
    EXPECT_FALSE(ProgramOptions.ShowHintBar);
    EXPECT_TRUE(Form->InterBoard.Marked);
    EXPECT_TRUE(ShownErrors().empty());
}

// ---- Changes made by other programs --------------------------------------------------------

class DirectoryChangeTest : public MainDialogTest
{
protected:
    // Both columns of a shown, laid-out window show the temporary folder with a.txt selected. The
    // sub folder is there for the case of a change inside a subdirectory.
    void SetUp() override
    {
        MainDialogTest::SetUp();
        ProgramOptions.FirstRun = false;
        std::filesystem::create_directories(Dir / "sub");
        Dir.WriteFile("a.txt", "a");
        Form->BusyCount = 0;
        Form->Initialised = true;
        Form->show();
        Form->Reset(false);
        Show(0);
        Show(1);
    }
    void TearDown() override
    {
        TDirectoryMonitor::PartitionTypeOf = SavedType;
        MainDialogTest::TearDown();
    }
    TColumn &Col(int i) { return *Form->Columns[i]; }
    void Show(int i) { Col(i).LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "a.txt"); }
    // The periodic check, with the active list holding the focus as when the user works in it.
    void Check()
    {
        // The window is made active with column 0's list focused, and pending events are handled
        // so the focus is in place before CheckDirMonitor runs. The ASSERT only returns from this
        // helper.
        Form->ActiveColumnIndex = 0;
        QApplication::setActiveWindow(Form.get());
        Col(0).FileList->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(Col(0).FileList->hasFocus());
        Form->CheckDirMonitor(false);
    }
    // Another program's change.
    void Outside(const std::string &command) { ASSERT_EQ(std::system(command.c_str()), 0); }
    // IndexOfName is non-negative only when the name is in the column's list.
    bool Lists(int i, const char *name) { return Col(i).IndexOfName(name) >= 0; }
    TTempDir Dir;
    // Captured when the fixture is built, before any test replaces the hook; TearDown puts it
    // back.
    std::function<int(const std::string &)> SavedType = TDirectoryMonitor::PartitionTypeOf;
};

TEST_F(DirectoryChangeTest, AChangeMarksEveryColumnOfTheDirectoryAndTheActivationReadsItOnce)
{
    // The first check is the window's first activation, which reads everything once.
    Check();
    EXPECT_FALSE(Col(0).HeaderButton->StrikeOut);
    Outside("touch '" + Dir / "new.txt" + "'");
    Check();
    // Both columns show the same folder, so one change marks both headers.
    EXPECT_TRUE(Col(0).HeaderButton->StrikeOut);
    EXPECT_TRUE(Col(1).HeaderButton->StrikeOut);
    EXPECT_FALSE(Lists(0, "new.txt")) << "marked only, not read";
    // Coming back to the program reads the first column and gives its list to the second.
    Form->ReloadOnNextCheck = true;
    // ReloadOnNextCheck stands for coming back to the program. A single check then leaves new.txt
    // listed in both columns and clears both marks.
    Check();
    EXPECT_TRUE(Lists(0, "new.txt"));
    EXPECT_TRUE(Lists(1, "new.txt"));
    EXPECT_FALSE(Col(0).HeaderButton->StrikeOut);
    EXPECT_FALSE(Col(1).HeaderButton->StrikeOut);
    // A change inside a subdirectory is not the directory's.
    Outside("touch '" + Dir / "sub/inner.txt" + "'");
    // A file touched inside sub leaves the header of the folder that holds sub unmarked.
    Check();
    EXPECT_FALSE(Col(0).HeaderButton->StrikeOut);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(DirectoryChangeTest, ARemovablePartitionIsLookedAtOnlyOnActivation)
{
    // A small disk of its own, taken for a removable one.
    std::filesystem::create_directories(Dir / "stick");
    TSmallDisk stick(Dir / "stick");
    if (!stick.Mounted) GTEST_SKIP() << "this machine cannot mount a small tmpfs";
    Dir.WriteFile("stick/photo.jpg", "p");
    const std::string root = Dir / "stick";
    // The hook reports paths under the stick as removable and every other path as fixed.
    TDirectoryMonitor::PartitionTypeOf = [root](const std::string &path) {
        return static_cast<int>(path.rfind(root, 0) == 0 ? ptRemovable : ptFixed);
    };
    // Each column's monitor is stopped before the column loads the stick.
    for (int i = 0; i < 2; ++i) {
        Col(i).DirMonitor.Stop();
        Col(i).LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "stick/photo.jpg");
    }
    Check();
    Outside("touch '" + Dir / "stick/late.txt" + "'");
    // On a removable partition, the outside change neither marks the header nor is listed.
    Check();
    EXPECT_FALSE(Col(0).HeaderButton->StrikeOut);
    EXPECT_FALSE(Lists(0, "late.txt"));
    Form->ReloadOnNextCheck = true;
    Check();
    EXPECT_TRUE(Lists(0, "late.txt"));
    EXPECT_TRUE(Lists(1, "late.txt"));
    // The monitors are stopped again before the stick goes out of scope.
    for (int i = 0; i < 2; ++i) Col(i).DirMonitor.Stop();
}

TEST_F(DirectoryChangeTest, ANetworkPartitionSaysInTheColumnInformationThatItSeesOnlyLocalChanges)
{
    // The seventh field of the first information bar, read anew on each call.
    const auto attributes = [&] { return Form->InfoFields[0][6]; };
    Col(0).SetActiveFocus();
    EXPECT_EQ(attributes()->Hint.find("network partition"), std::string::npos);
    // From here on every path is reported as a network partition.
    TDirectoryMonitor::PartitionTypeOf = [](const std::string &) { return static_cast<int>(ptRemote); };
    Col(0).DirMonitor.Stop();
    Show(0);
    Col(0).SetActiveFocus();
    EXPECT_NE(attributes()->CaptionUp.find("(network)"), std::string::npos) << attributes()->CaptionUp;
    EXPECT_NE(attributes()->Hint.find("only of the changes made on this computer"), std::string::npos);
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(DirectoryChangeTest, ARemovedDirectoryGivesWayToItsParentAtActivation)
{
    std::filesystem::create_directories(Dir / "sub/deep");
    Dir.WriteFile("sub/deep/f.txt", "f");
    Col(0).LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "sub/deep/f.txt");
    // The shown folder is remembered to compare against after the removal.
    const std::string shown = ExtractDirectory(Col(0).ActiveTitle);
    Check(); // the window's first activation reads everything once
    // rm -r removes sub together with deep inside it, so both the shown folder and its parent are
    // gone.
    Outside("rm -r '" + Dir / "sub" + "'");
    Check();
    EXPECT_TRUE(Col(0).HeaderButton->StrikeOut);
    Form->ReloadOnNextCheck = true;
    Check();
    // After the activation the column shows another folder, which still lies under the temporary
    // folder.
    EXPECT_NE(ExtractDirectory(Col(0).ActiveTitle), shown);
    EXPECT_EQ(ExtractDirectory(Col(0).ActiveTitle).rfind(Dir.Path(), 0), 0u);
    EXPECT_TRUE(ShownErrors().empty());
}

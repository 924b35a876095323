// The mouse menu: where its cells lie, when it opens, how it looks, and right drags on real
// columns that end on a cell or outside the menu.
#include "app/menus/MouseMenuDialog.h"

#include "Libraries/File.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

// Builds settings with 80 by 20 pixel cells. With the twelve operations, the tests below expect
// two columns of six rows, so the window is 2*80+1 = 161 by 6*20+1 = 121 pixels; the extra pixel
// holds the closing grid line.
TMouseMenuSettings Settings(int translucency = 0)
{
    TMouseMenuSettings settings;
    settings.Translucency = translucency;
    settings.Sensitivity = 5;
    settings.ItemWidth = 80;
    settings.ItemExtraHeight = 6;
    settings.ItemHeight = 20;
    settings.FontName = "DejaVu Sans";
    settings.FontSize = 9;
    settings.BackColor = 0x00FF0000; // blue
    settings.TextColor = 0x0000FFFF; // yellow
    // Operation i+1 sits at index i, so cell 1 runs "Operation 2", as the release test checks.
    for (int i = 0; i < 12; ++i)
        settings.Operations[i] = "Operation " + std::to_string(i + 1);
    return settings;
}

// Every frame test arms here. The window's top left corner is 500-80 = 420, 300-3*20 = 240, which
// puts this point on the middle line, three rows down.
const QPoint Start(500, 300);

class MouseMenuFrameTest : public TStatusTest
{
protected:
    // Arms the shared Frame as switched on at Start. The callback records each operation run and
    // the point passed with it. Calling Arm again re-arms the same Frame, so a test can arm again
    // after a drop or a hide and get a new window.
    void Arm(int translucency = 0)
    {
        Frame.Arm(
            nullptr,
            true,
            Start,
            [this](const std::string &operation, QPoint start) {
                Ran.push_back(operation);
                RanAt = start;
            },
            Settings(translucency));
    }
    TMouseMenuFrame Frame;
    std::vector<std::string> Ran;
    QPoint RanAt;
};

} // namespace

TEST_F(MouseMenuFrameTest, OpensOnlyPastTheSensitivity)
{
    Arm();
    struct TCase
    {
        QPoint Offset;
        bool Opens;
    } cases[] = {{{4, 0}, false}, {{-4, 4}, false}, {{0, -4}, false}, {{5, 0}, true}};
    for (const TCase &c : cases) {
        // Packs the offset into one number for the trace, e.g. (-4,4) gives -400+4 = -396.
        SCOPED_TRACE(c.Offset.x() * 100 + c.Offset.y());
        Frame.Track(Start + c.Offset);
        EXPECT_EQ(Frame.Opened(), c.Opens);
    }
    ASSERT_NE(Frame.Window(), nullptr);
    // The window is centred on the arm point, not on the point that opened it: 420 = 500-80, 240 =
    // 300-3*20, and 161 by 121 covers two columns and six rows plus the closing lines.
    EXPECT_EQ(Frame.Window()->geometry(), QRect(420, 240, 161, 121));
    // Together, these three checks keep the menu from taking focus away from the widget that got
    // the press.
    EXPECT_TRUE(Frame.Window()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(Frame.Window()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(Frame.Window()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Frame.Window()->windowTitle().toStdString(), "Mouse menu");
    // Hiding also disarms, and the window pointer goes back to null.
    Frame.Hide();
    EXPECT_FALSE(Frame.Armed());
    EXPECT_EQ(Frame.Window(), nullptr);
    // Switched off, a press arms nothing.
    Frame.Arm(nullptr, false, Start, nullptr, Settings());
    // With the second argument of Arm false, even a 50 pixel move leaves the menu closed.
    Frame.Track(Start + QPoint(50, 50));
    EXPECT_FALSE(Frame.Opened());
}

TEST_F(MouseMenuFrameTest, CellsUnderThePoint)
{
    Arm();
    // The menu is opened first because CellAt is measured against the open window; after Hide
    // every point gives -1.
    Frame.Track(Start + QPoint(10, 0));
    struct TCase
    {
        QPoint At;
        int Cell;
    } cases[] = {
        {{500, 300}, 6}, // the start point: on the middle line, which belongs to the left cell
        {{501, 300}, 7},
        {{420, 240}, 0},
        {{580, 240}, 1},  // the closing border belongs to the last column
        {{420, 360}, 10}, // and the last row
        {{580, 360}, 11},
        {{500, 259}, 0},
        {{500, 260}, 2},
        {{419, 240}, -1},
        {{581, 240}, -1},
        {{420, 361}, -1},
        {{420, 239}, -1},
    };
    // The cell is row*2 + column, where row = (y-240)/20 and column 0 runs up to and including x =
    // 500. So (500,260) is row 1, column 0, cell 2, while (500,259) is still row 0. Points at x
    // 419 or 581, or y 239 or 361, lie outside.
    for (const TCase &c : cases) {
        // The trace packs x and y into one number, e.g. (419,240) gives 419240.
        SCOPED_TRACE(c.At.x() * 1000 + c.At.y());
        EXPECT_EQ(Frame.CellAt(c.At), c.Cell);
    }
    Frame.Hide();
    EXPECT_EQ(Frame.CellAt(QPoint(500, 300)), -1);
}

TEST_F(MouseMenuFrameTest, Translucency)
{
    // The three values fit 255*(100-t)/100 with truncation: 50 gives 127.5, kept as 127. Zero
    // means opaque and 100 fully transparent.
    EXPECT_EQ(TMouseMenuFrame::Alpha(0), 255);
    EXPECT_EQ(TMouseMenuFrame::Alpha(50), 127);
    EXPECT_EQ(TMouseMenuFrame::Alpha(100), 0);
    Arm(0);
    Frame.Track(Start + QPoint(10, 0));
    ASSERT_NE(Frame.Window(), nullptr);
    EXPECT_DOUBLE_EQ(Frame.Window()->windowOpacity(), 1.0);
    // Arming again replaces the window, so its opacity comes from the new settings.
    Arm(50);
    Frame.Track(Start + QPoint(10, 0));
    ASSERT_NE(Frame.Window(), nullptr);
    // The opacity is the alpha scaled to 0..1: 127/255 is about 0.498.
    EXPECT_NEAR(Frame.Window()->windowOpacity(), 127 / 255.0, 0.01);
}

TEST_F(MouseMenuFrameTest, ReleaseOnACellRunsItsOperation)
{
    Arm();
    Frame.Track(Start + QPoint(10, 0));
    // (501,245) lies right of the middle line in row 0, so it is cell 1, and Operations[1] is
    // "Operation 2". Drop returns true, and the window closes.
    EXPECT_TRUE(Frame.Drop(QPoint(501, 245)));
    EXPECT_EQ(Ran, std::vector<std::string>{"Operation 2"});
    // The callback gets the arm point, not the drop point.
    EXPECT_EQ(RanAt, Start);
    EXPECT_EQ(Frame.Window(), nullptr);
    // Released outside: nothing runs.
    Arm();
    Frame.Track(Start + QPoint(10, 0));
    // x = 700 lies past the window's right edge at 580, so Drop returns false and runs nothing,
    // but it still closes the window.
    EXPECT_FALSE(Frame.Drop(QPoint(700, 300)));
    EXPECT_EQ(Ran.size(), 1u);
    EXPECT_EQ(Frame.Window(), nullptr);
}

TEST_F(MouseMenuFrameTest, PaintingAndHighlighting)
{
    Arm();
    Frame.Track(Start + QPoint(10, 0));
    ASSERT_NE(Frame.Window(), nullptr);
    // Grabbed pixels are in window coordinates. The lines at x=0, x=80 and y=20 are drawn in the
    // text color, and cell backgrounds in the back color.
    QImage picture = Frame.Window()->grab().toImage();
    const QColor blue(0, 0, 255), yellow(255, 255, 0);
    EXPECT_EQ(picture.pixelColor(0, 0), yellow);   // grid line
    EXPECT_EQ(picture.pixelColor(80, 10), yellow); // middle line
    EXPECT_EQ(picture.pixelColor(40, 20), yellow); // a row line
    EXPECT_EQ(picture.pixelColor(3, 18), blue);    // inside a cell, below its text
    // The cell under the mouse is drawn inverted once the window was painted.
    Frame.Track(QPoint(430, 240 + 3 * 20 + 18));
    EXPECT_EQ(Frame.HighlightedCell(), 6);
    picture = Frame.Window()->grab().toImage();
    // Inverted drawing swaps the colors, so cell 6's background turns yellow. The same spot in
    // cell 7, at x=83, stays blue.
    EXPECT_EQ(picture.pixelColor(3, 3 * 20 + 18), yellow);
    EXPECT_EQ(picture.pixelColor(83, 3 * 20 + 18), blue);
    // Moving outside clears the highlight, and the next grab shows cell 6 in its normal colors.
    Frame.Track(QPoint(700, 300));
    EXPECT_EQ(Frame.HighlightedCell(), -1);
    picture = Frame.Window()->grab().toImage();
    EXPECT_EQ(picture.pixelColor(3, 3 * 20 + 18), blue);
}

namespace {

// Right drags on real columns of an offscreen main window.
class MouseMenuColumnTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        // Saves the options so TearDown can restore them. The name and type zone operations are
        // set to "None", so a right drag that opens no menu records "None". Menu operation 2
        // toggles the selection; the release test aims at that cell.
        TStatusTest::SetUp();
        SavedOptions = ProgramOptions;
        ProgramOptions.FirstRun = false;
        ProgramOptions.RMBNameOperation = "None";
        ProgramOptions.RMBTypeOperation = "None";
        ProgramOptions.MouseMenuOperation[2] = "Toggle selection";
        SetDefaultExtensionLists();
        Main = std::make_unique<TMainForm>();
        Main->resize(800, 600);
        Main->BusyCount = 0;
        Main->Initialised = true;
        Main->show();
        Main->Reset(false);
        Dir.WriteFile("a.txt", "12345");
        Dir.WriteFile("b.txt", "1234567");
        // Both columns load the temporary folder with a.txt as their title.
        for (int i : {0, 1})
            Main->Columns[i]->LoadDirectory(
                true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "a.txt");
    }
    void TearDown() override
    {
        // The form is destroyed before the options are put back, the reverse of SetUp.
        Main.reset();
        ProgramOptions = SavedOptions;
        TStatusTest::TearDown();
    }
    void Send(QWidget *to, QEvent::Type type, QPoint global, Qt::MouseButton button)
    {
        // On release, no button is reported as still held; press and move events report the right
        // button as held. Positions are mapped from global to the target widget's coordinates.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        QMouseEvent event(type, to->mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    // A right drag from a.txt in column 0: moves by the offsets, releases at the last point.
    void RightDrag(const std::vector<QPoint> &offsets)
    {
        // The press lands in a.txt's name zone: 8 pixels past the type field and 2 below the
        // item's top. The release happens at the last offset, so offsets must not be empty.
        MyTPanel *list = Main->Columns[0]->FileList;
        const int index = Main->Columns[0]->IndexOfName("a.txt");
        const QRect item = list->ItemRect(index);
        Down = list->mapToGlobal(
            QPoint(item.left() + Main->Columns[0]->GetTypeFieldWidth(true) + 8, item.top() + 2));
        Send(list, QEvent::MouseButtonPress, Down, Qt::RightButton);
        for (const QPoint &offset : offsets)
            Send(list, QEvent::MouseMove, Down + offset, Qt::RightButton);
        Send(list, QEvent::MouseButtonRelease, Down + offsets.back(), Qt::RightButton);
    }
    bool Selected(const char *name)
    {
        TColumn &column = *Main->Columns[0];
        // Reads the Selected flag of the named item in column 0.
        return column.Item(column.IndexOfName(name))->Selected;
    }

    TTempDir Dir;
    TProgramOptions SavedOptions;
    std::unique_ptr<TMainForm> Main;
    // The global press point of the last drag.
    QPoint Down;
};

} // namespace

TEST_F(MouseMenuColumnTest, AShortDragIsAnOrdinaryRightDrag)
{
    // Neither move goes more than 4 pixels on an axis, so no menu opens, and the drag ends with
    // the name zone's own operation, "None".
    RightDrag({{4, 0}, {4, 4}});
    EXPECT_FALSE(Main->MouseMenu.Opened());
    EXPECT_EQ(Main->LastMouseOperation, "None");
    EXPECT_FALSE(Selected("a.txt"));
}

TEST_F(MouseMenuColumnTest, ReleaseOnACellRunsItOnTheColumn)
{
    // The settings come from the current options, so the offsets below follow whatever cell size
    // those options hold.
    const TMouseMenuSettings settings = MouseMenuSettings(ProgramOptions, SkinOptions);
    // Cell 2 is the left cell of the second row.
    const QPoint cell(-settings.ItemWidth / 2, -3 * settings.ItemHeight + settings.ItemHeight + 3);
    MyTPanel *list = Main->Columns[0]->FileList;
    const int index = Main->Columns[0]->IndexOfName("a.txt");
    const QRect item = list->ItemRect(index);
    const QPoint down = list->mapToGlobal(
        QPoint(item.left() + Main->Columns[0]->GetTypeFieldWidth(true) + 8, item.top() + 2));
    Send(list, QEvent::MouseButtonPress, down, Qt::RightButton);
    // The window origin is down - (ItemWidth, 3*ItemHeight), so down + cell lands at window point
    // (ItemWidth/2, ItemHeight+3). That is the left column of the second row, cell 2; with 80 by
    // 20 cells the offset is (-40,-37). The 6 pixel move down opens the menu.
    Send(list, QEvent::MouseMove, down + QPoint(0, 6), Qt::RightButton);
    ASSERT_TRUE(Main->MouseMenu.Opened());
    // The origin is computed from the press point, not from the point where the move opened the
    // menu.
    EXPECT_EQ(Main->MouseMenu.WindowOrigin(),
              down - QPoint(settings.ItemWidth, 3 * settings.ItemHeight));
    EXPECT_EQ(QApplication::focusWidget() == Main->MouseMenu.Window(), false);
    // A menu operation leaves this field untouched, unlike a drag's own drop in the outside test.
    Main->LastMouseOperation = "untouched";
    Send(list, QEvent::MouseMove, down + cell, Qt::RightButton);
    Send(list, QEvent::MouseButtonRelease, down + cell, Qt::RightButton);
    EXPECT_EQ(Main->MouseMenu.Window(), nullptr);
    // Cell 2's "Toggle selection" ran on a.txt.
    EXPECT_TRUE(Selected("a.txt"));
    EXPECT_EQ(Main->LastMouseOperation, "untouched");
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(MouseMenuColumnTest, ReleaseOutsideRunsNoMenuOperation)
{
    Main->LastMouseOperation = "untouched";
    // The first move opens the menu; the release 250 pixels below lies outside it. The menu
    // closes, nothing is selected, and the right drag's own drop runs instead.
    RightDrag({{0, 6}, {0, 250}});
    EXPECT_FALSE(Main->MouseMenu.Opened());
    EXPECT_EQ(Main->MouseMenu.Window(), nullptr);
    EXPECT_FALSE(Selected("a.txt"));
    // The drop is the right drag's own.
    EXPECT_NE(Main->LastMouseOperation, "untouched");
}

TEST_F(MouseMenuColumnTest, SwitchedOffNothingOpens)
{
    // Switched off only for this test; TearDown restores the options.
    ProgramOptions.MouseMenuActive = false;
    // When the menu is active, a 20 pixel move down would open it.
    RightDrag({{0, 20}, {0, 21}});
    EXPECT_FALSE(Main->MouseMenu.Opened());
    EXPECT_EQ(Main->MouseMenu.Window(), nullptr);
}

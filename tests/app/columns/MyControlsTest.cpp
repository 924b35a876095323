// The custom-painted panel: list model, keys, wheel, mouse, painting, and the picture services.
#include "app/columns/MyControls.h"

#include "Libraries/MyGDIPlus.h"
#include "Libraries/MyRandom.h"
#include "app/options/OptionsDialog.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Border width and item height in pixels for every list MakeList builds: a list with room for 5
// rows is 2*5 + 5*15 = 85 pixels high.
constexpr int Border = 5;
constexpr int Row = 15;

// Where a reviewer finds the pictures a test grabbed.
std::string PicturePath(const std::string &role)
{
    return TestOutputPath("MyControls-" + role + ".png");
}

QColor PixelOf(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// True when the two colours differ by at most tolerance in every channel.
bool Near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// QColor::name gives "#rrggbb", which the failure messages print.
std::string Text(const QColor &color)
{
    return color.name().toStdString();
}

} // namespace

// Saves the global skin and program options before each test and restores them afterwards, because
// tests change scrollbar sensitivity, translucency and colours. Every panel is a child of Window,
// so Qt deletes the panels when Window is reset, and panels made with plain new need no delete.
class MyControlsTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        SavedSkin = SkinOptions;
        SavedOptions = ProgramOptions;
        Window = std::make_unique<QWidget>();
        Window->setGeometry(40, 40, 640, 420);
    }
    void TearDown() override
    {
        // The window and its panels are destroyed before the options are restored. BackPicture is
        // cleared because one test points it at a local image.
        Window.reset();
        SkinOptions = SavedSkin;
        ProgramOptions = SavedOptions;
        GMyPanelOptions.BackPicture = nullptr;
        GMyPanelOptions.MainWindow = nullptr;
        TStatusTest::TearDown();
    }
    // A list of count text items "Item i", with room for rows rows (plus extra pixels).
    MyTPanel *MakeList(int count, int subcolumns, int rows, int extra = 0, int width = 200)
    {
        auto *list = new MyTPanel(Window.get(), MyTPanel::RoleList);
        list->FaceStyle = 1;
        list->SetBorderWidth(Border);
        list->SetItemHeight(Row);
        list->SetSubcolumns(subcolumns);
        list->resize(width, 2 * Border + rows * Row + extra);
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i)
            texts.push_back("Item " + std::to_string(i));
        list->LoadTextItems(texts);
        return list;
    }
    void Press(QWidget *target, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
    {
        // sendEvent delivers the event synchronously, so the caller can check the result on its
        // next line.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(target, &event);
    }
    void Wheel(QWidget *target, int delta)
    {
        // The wheel turns at the target's centre. In Qt's convention, 120 in angleDelta is one
        // notch, and a negative delta scrolls toward later items, as the wheel test shows.
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at,
                          target->mapToGlobal(at),
                          QPoint(),
                          QPoint(0, delta),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(target, &event);
    }
    void Mouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button)
    {
        // A release reports no held buttons; a press or a move reports the given button as held.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(
            type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    TSkinOptions SavedSkin;
    TProgramOptions SavedOptions;
    std::unique_ptr<QWidget> Window;
};

// ---- The list model ---------------------------------------------------------------------------

TEST_F(MyControlsTest, TopIndexFollowsRowsOfSubcolumns)
{
    // 25 items in 2 subcolumns fill 13 rows, the last one half full. The top snaps to the start of
    // its row (7 gives 6, 15 gives 14) and is clamped to 0..16, since 13 - 5 visible rows = 8 rows
    // = 16 items. The last visible index is top + 5*2 - 1, cut to the last item: top 16 gives 25,
    // which becomes 24.
    MyTPanel *list = MakeList(25, 2, 5);
    ASSERT_EQ(list->VisibleRows(), 5);
    EXPECT_EQ(list->Rows(), 13);
    struct TCase
    {
        int Wanted, Top, Last;
    };
    const TCase cases[] = {{-3, 0, 9},
                           {0, 0, 9},
                           {1, 0, 9},
                           {7, 6, 15},
                           {15, 14, 23},
                           {16, 16, 24},
                           {17, 16, 24},
                           {40, 16, 24}};
    for (const TCase &c : cases) {
        SCOPED_TRACE("top " + std::to_string(c.Wanted));
        list->SetTopIndex(c.Wanted);
        EXPECT_EQ(list->TopIndex, c.Top);
        EXPECT_EQ(list->LastVisibleIndex(), c.Last);
    }
}

TEST_F(MyControlsTest, EmptyListHoldsOnePlaceholder)
{
    // With no items, the list keeps one empty placeholder item and sets Empty. Adding an empty
    // text is refused with -1, and the first real text takes the placeholder's slot, so Count
    // stays 1. Clearing brings the placeholder back and resets the top and the focus to 0.
    MyTPanel *list = MakeList(0, 1, 5);
    EXPECT_TRUE(list->Empty);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->TextOf(0), "");
    EXPECT_EQ(list->AddTextItem(""), -1);
    EXPECT_EQ(list->AddTextItem("first"), 0) << "the placeholder gives way";
    list->ItemsChanged();
    EXPECT_FALSE(list->Empty);
    EXPECT_EQ(list->Count(), 1);
    list->ClearItems();
    EXPECT_TRUE(list->Empty);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->TopIndex, 0);
    EXPECT_EQ(list->FocusIndex, 0);
}

TEST_F(MyControlsTest, ItemAtCoversFullRowsAndExistingItemsOnly)
{
    // Room for 5 rows and 10 pixels of a sixth.
    MyTPanel *list = MakeList(25, 2, 5, 10);
    list->SetTopIndex(16);
    const int half = list->InsideWidth() / 2;
    struct TCase
    {
        const char *Name;
        int X, Y, Index;
    };
    // Top 16 with 2 subcolumns shows the rows 16-17, 18-19, 20-21, 22-23 and 24 with an empty slot
    // beside it. Y 74 is the last pixel of the fifth row, and y 75..84 is the partial sixth row,
    // which is drawn but holds no hittable items.
    const TCase cases[] = {
        {"first item", 0, 0, 16},
        {"second column", half, 0, 17},
        {"last full row", 0, 4 * Row + Row - 1, 24},
        {"slot after the last item", half, 4 * Row, -1},
        {"partial row", 0, 5 * Row, -1},
        {"partial row bottom", 0, 5 * Row + 9, -1},
        {"left of the inside", -1, 0, -1},
        {"right of the columns", 2 * half, 0, -1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(list->ItemAt(c.X, c.Y), c.Index);
    }
    // ItemRect is in panel coordinates, offset by the border of 5, while ItemRectInside is
    // relative to the inside area. A slot with no item gets a rectangle whose left is -1.
    EXPECT_EQ(list->ItemRect(17), QRect(Border + half, Border, half, Row));
    EXPECT_EQ(list->ItemRectInside(17), QRect(half, 0, half, Row));
    EXPECT_EQ(list->ItemRect(25).left(), -1);
}

TEST_F(MyControlsTest, FocusBeyondTheItemsFocusesTheLastAndAlwaysCallsBack)
{
    MyTPanel *list = MakeList(25, 1, 5);
    std::vector<int> calls;
    list->OnFocusChanged = [&](int old) { calls.push_back(old); };
    // 99 is clamped to the last item, 24, and the top moves to 24 - 5 + 1 = 20, so the focus sits
    // on the bottom row. The callback receives the old focus on every call, even when the focus
    // does not change: first 0, then 24.
    list->SetFocusIndex(99);
    EXPECT_EQ(list->FocusIndex, 24);
    EXPECT_EQ(list->TopIndex, 20) << "the focus is scrolled into view";
    list->SetFocusIndex(99);
    EXPECT_EQ(list->FocusIndex, 24);
    EXPECT_EQ(calls, (std::vector<int>{0, 24}));
    list->SetFocusIndex(-4);
    EXPECT_EQ(list->FocusIndex, 0);
    EXPECT_EQ(list->TopIndex, 0);
}

TEST_F(MyControlsTest, FocusAtPutsTheItemBackAtItsRow)
{
    MyTPanel *list = MakeList(40, 1, 5);
    // FocusAt puts item 20 on screen row 3, so the top becomes 20 - 3 = 17.
    list->FocusAt(20, 3, true);
    EXPECT_EQ(list->FocusIndex, 20);
    EXPECT_EQ(list->TopIndex, 17);
    list->FocusAt(18, 3, false);
    EXPECT_EQ(list->TopIndex, 17) << "a visible item without scroll keeps the top";
    EXPECT_EQ(list->FocusIndex, 18);
    // Row 9 is past the 5 visible rows. The top ends at 35, which is the largest top for 40 items
    // (40 - 5) and puts item 39 on the bottom row.
    list->FocusAt(39, 9, true);
    EXPECT_EQ(list->TopIndex, 35) << "an offset past the page keeps the item in view";
    EXPECT_EQ(list->FocusIndex, 39);
}

TEST_F(MyControlsTest, ThumbShrinksBySensitivityPerHiddenRowDownToOneTextLine)
{
    struct TCase
    {
        int Sensitivity, Hidden;
    };
    // Each hidden row takes sensitivity pixels off the thumb, capped so the thumb keeps one text
    // line. Sensitivity 10 with 3 hidden rows leaves 150 - 30 = 120 pixels, while 200 hidden rows
    // would take 2000 and are capped at the track height less TextHeight.
    const TCase cases[] = {{10, 1}, {10, 3}, {5, 3}, {10, 200}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Sensitivity) + " / " + std::to_string(c.Hidden));
        ProgramOptions.ScrollbarSensitivity = c.Sensitivity;
        MyTPanel *list = MakeList(10 + c.Hidden, 1, 10);
        ASSERT_TRUE(list->ScrollBarShown());
        MyTPanel *bar = list->ScrollBar;
        // The bar stands inside the right border, LineHeight wide and as tall as the 10 rows, and
        // the inside width loses the same LineHeight.
        EXPECT_EQ(
            bar->geometry(),
            QRect(
                list->width() - Border - list->LineHeight(), Border, list->LineHeight(), 10 * Row));
        EXPECT_EQ(list->InsideWidth(), list->width() - 2 * Border - list->LineHeight());
        const int track = bar->TrackHeight();
        ASSERT_EQ(track, 10 * Row);
        const int room = track - list->TextHeight();
        const int shrink = std::min(c.Sensitivity * c.Hidden, room);
        EXPECT_EQ(track - bar->ThumbHeight(), shrink);
        list->SetTopIndex(c.Hidden);
        EXPECT_EQ(bar->ThumbOffset(), track - bar->ThumbHeight()) << "the thumb reaches the bottom";
    }
    // 10 items in 10 rows hide nothing, which means no bar, a zero thumb and the full inside
    // width.
    MyTPanel *full = MakeList(10, 1, 10);
    EXPECT_FALSE(full->ScrollBarShown());
    EXPECT_EQ(full->ScrollBar->ThumbHeight(), 0);
    EXPECT_EQ(full->InsideWidth(), full->width() - 2 * Border);
}

TEST_F(MyControlsTest, TextItemsLoadFindCopyAndShuffle)
{
    TTempDir dir;
    // Both CRLF and LF end a line, and the blank line gives no item, so the file yields three
    // items.
    dir.WriteFile("list.txt", "one\r\n\r\nTwo\nthree");
    MyTPanel *list = MakeList(0, 1, 5);
    list->LoadTextItemsFromFile(dir / "list.txt");
    ASSERT_EQ(list->Count(), 3);
    EXPECT_FALSE(list->Empty);
    EXPECT_EQ(list->TextOf(1), "Two");
    EXPECT_EQ(list->FindTextItem("TWO"), 1);
    EXPECT_EQ(list->FindTextItem("four"), -1);

    MyTPanel *other = MakeList(2, 1, 5);
    // AppendItems adds list's 3 items after the 2 already there; CopyItemsFrom then replaces all
    // of them.
    other->AppendItems(*list);
    EXPECT_EQ(other->Count(), 5);
    EXPECT_EQ(other->TextOf(4), "three");
    other->CopyItemsFrom(*list);
    EXPECT_EQ(other->Count(), 3);
    other->ShuffleItems(3);
    std::vector<std::string> texts;
    for (int i = 0; i < other->Count(); ++i)
        texts.push_back(other->TextOf(i));
    // Sorting makes the check independent of the shuffled order. std::string puts "Two" first
    // because uppercase letters sort before lowercase ones.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Two", "one", "three"}));

    // A missing file empties the list back to its placeholder and leaves the status perfect.
    list->LoadTextItemsFromFile(dir / "missing.txt");
    EXPECT_TRUE(list->Empty);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(FunStatContext.status, fsPerfect);
}

// ---- Keys, wheel and mouse through Qt events ----------------------------------------------------

TEST_F(MyControlsTest, KeysMoveTheFocusAndTheTop)
{
    struct TCase
    {
        const char *Name;
        int Subcolumns, Top, Focus, Key;
        Qt::KeyboardModifiers Modifiers;
        const char *Text;
        int ExpectedTop, ExpectedFocus;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    // Each case builds a fresh list of 25 items with 5 visible rows, sets the top and the focus,
    // presses one key and checks the new top and focus. Page keys move both by a page. Ctrl+Page
    // and Ctrl+Home/End move only the focus within the page. Ctrl+Up/Down scroll one row and keep
    // the focus on its screen row. Keypad digits in 3 subcolumns stop at the ends of a row and in
    // the first row. From 22 there is no item below, so the focus stays where it is and the top
    // moves to row 3 (item 9), which leaves 22 on the bottom row.
    const TCase cases[] = {
        {"Page Down", 1, 0, 2, Qt::Key_PageDown, none, "", 5, 7},
        {"Page Down at the end", 1, 20, 22, Qt::Key_PageDown, none, "", 20, 24},
        {"Page Up", 1, 10, 12, Qt::Key_PageUp, none, "", 5, 7},
        {"Ctrl+Page Down", 1, 10, 11, Qt::Key_PageDown, ctrl, "", 10, 14},
        {"Home", 1, 10, 12, Qt::Key_Home, none, "", 0, 0},
        {"End", 1, 0, 2, Qt::Key_End, none, "", 20, 24},
        {"Ctrl+Home", 1, 10, 13, Qt::Key_Home, ctrl, "", 10, 10},
        {"Ctrl+End", 1, 10, 11, Qt::Key_End, ctrl, "", 10, 14},
        {"Down", 1, 0, 4, Qt::Key_Down, none, "", 1, 5},
        {"Ctrl+Up keeps the focus row", 1, 10, 12, Qt::Key_Up, ctrl, "", 9, 11},
        {"Ctrl+Up at the top", 1, 0, 3, Qt::Key_Up, ctrl, "", 0, 3},
        {"Ctrl+Down keeps the focus row", 1, 10, 12, Qt::Key_Down, ctrl, "", 11, 13},
        {"keypad 4", 3, 0, 4, Qt::Key_4, pad, "4", 0, 3},
        {"keypad 4 at the row start", 3, 0, 3, Qt::Key_4, pad, "4", 0, 3},
        {"keypad 6", 3, 0, 4, Qt::Key_6, pad, "6", 0, 5},
        {"keypad 6 at the row end", 3, 0, 5, Qt::Key_6, pad, "6", 0, 5},
        {"keypad 6 at the last item", 3, 9, 24, Qt::Key_6, pad, "6", 9, 24},
        {"keypad 8", 3, 0, 4, Qt::Key_8, pad, "8", 0, 1},
        {"keypad 8 in the first row", 3, 0, 1, Qt::Key_8, pad, "8", 0, 1},
        {"keypad 2 past the last item scrolls", 3, 6, 22, Qt::Key_2, pad, "2", 9, 22},
        {"keypad arrow without NumLock", 1, 0, 4, Qt::Key_Up, pad, "", 0, 3},
        {"digit row 4 is a character", 3, 0, 4, Qt::Key_4, none, "4", 0, 4},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        MyTPanel *list = MakeList(25, c.Subcolumns, 5);
        list->SetTopIndex(c.Top);
        list->FocusIndex = c.Focus;
        int keysSeen = 0;
        list->OnKeyDown = [&](QKeyEvent *) { ++keysSeen; };
        // Without NumLock, the keypad Up key arrives as Key_Up with no text and moves like Up. A 4
        // from the digit row, without the keypad modifier, moves nothing.
        Press(list, c.Key, c.Modifiers, QString::fromUtf8(c.Text));
        EXPECT_EQ(list->TopIndex, c.ExpectedTop);
        EXPECT_EQ(list->FocusIndex, c.ExpectedFocus);
        EXPECT_EQ(keysSeen, 1) << "every key reaches the key callback";
        delete list;
    }
}

TEST_F(MyControlsTest, WheelScrollsTheListUnderTheMouse)
{
    // Both lists have 30 items and 5 rows. The second list, moved to x 300, has 2 subcolumns, so
    // one notch scrolls it by two items.
    MyTPanel *first = MakeList(30, 1, 5);
    MyTPanel *second = MakeList(30, 2, 5);
    second->move(300, 0);
    Window->show();
    first->setFocus();
    ASSERT_TRUE(first->ScrollBar->isVisibleTo(Window.get()));

    // -120 is one notch down, sent to the bar rather than to the list itself.
    Wheel(first->ScrollBar, -120);
    EXPECT_EQ(first->TopIndex, 1) << "a notch over the scroll bar scrolls its list";
    EXPECT_EQ(first->FocusIndex, 1) << "the focus stays in view";

    Wheel(second, -120);
    EXPECT_EQ(second->TopIndex, 2) << "one row of two subcolumns";
    EXPECT_EQ(Window->focusWidget(), second) << "the other list takes the keyboard focus";
    EXPECT_EQ(first->TopIndex, 1);

    // Two half notches of -60 add up to one notch: the first leaves the top at 2, and the second
    // moves it to 4. Then +240, two notches up, brings it back to 0.
    Wheel(second, -60);
    EXPECT_EQ(second->TopIndex, 2) << "half a notch waits for the other half";
    Wheel(second, -60);
    EXPECT_EQ(second->TopIndex, 4);
    Wheel(second, 240);
    EXPECT_EQ(second->TopIndex, 0);
}

TEST_F(MyControlsTest, DraggingTheThumbScrollsAndReportsTheNewTop)
{
    MyTPanel *list = MakeList(30, 1, 10);
    Window->show();
    std::vector<std::string> calls;
    list->OnTopChanged = [&](int top) { calls.push_back("top " + std::to_string(top)); };
    list->OnScrollEnd = [&] { calls.push_back("end"); };
    MyTPanel *bar = list->ScrollBar;
    // range is how far the thumb can travel. Dragging it down by range/2 sets the top to 20 *
    // (range/2) / range in integer arithmetic, 20 being the largest top for 30 items in 10 rows.
    const int range = bar->TrackHeight() - bar->ThumbHeight();
    Mouse(bar, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
    Mouse(bar, QEvent::MouseMove, QPoint(2, 2 + range / 2), Qt::LeftButton);
    EXPECT_TRUE(bar->Scrolling);
    const int halfway = 20 * (range / 2) / range;
    EXPECT_EQ(list->TopIndex, halfway);
    Wheel(list, -120);
    EXPECT_EQ(list->TopIndex, halfway) << "no wheel while the thumb is held";
    // Releasing far below the track clamps the top to 20.
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(2, 2 + range * 3), Qt::LeftButton);
    EXPECT_FALSE(bar->Scrolling);
    EXPECT_EQ(list->TopIndex, 20);
    EXPECT_EQ(list->FocusIndex, 20) << "the focus is kept in view";
    // The drag to halfway reported nothing. OnTopChanged fires once, with the final top, and then
    // OnScrollEnd fires.
    EXPECT_EQ(calls, (std::vector<std::string>{"top 20", "end"}));
}

TEST_F(MyControlsTest, PressHotTrackAndTheTimer)
{
    auto *button = new MyTPanel(Window.get());
    button->FaceStyle = 0;
    button->HotTrack = true;
    button->setGeometry(10, 10, 80, 24);
    Window->show();
    // The generator's last position is set off screen, so the check below sees the move overwrite
    // it with the cursor's global x.
    Random.lastX = -100;
    Random.lastY = -100;
    Mouse(button, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton);
    EXPECT_EQ(GMyPanelGlobal.HotControl, button);
    EXPECT_EQ(Random.lastX, button->mapToGlobal(QPoint(5, 5)).x()) << "moves feed the generator";
    Mouse(button, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    EXPECT_TRUE(button->Pressed);
    EXPECT_EQ(GMyPanelGlobal.PressedControl, button);
    // The press starts the shared timer. The ticks below clear the hot control once the cursor is
    // away, end the press once it is old enough, and then stop the timer.
    ASSERT_TRUE(GMyPanelGlobal.Timer);
    EXPECT_TRUE(GMyPanelGlobal.Timer->isActive());

    // Moving the cursor far away makes the next tick see it outside the button.
    QCursor::setPos(5000, 5000);
    // The press is younger than the pressed look's minimum: it stays.
    GMyPanelGlobal.PressCrono.start = SecondsNow() + 10;
    MyTPanel::TimerTick();
    EXPECT_TRUE(button->Pressed);
    EXPECT_EQ(GMyPanelGlobal.HotControl, nullptr) << "the mouse left the hot control";
    GMyPanelGlobal.PressCrono.start = SecondsNow() - 1;
    MyTPanel::TimerTick();
    EXPECT_FALSE(button->Pressed);
    EXPECT_EQ(GMyPanelGlobal.PressedControl, nullptr);
    EXPECT_FALSE(GMyPanelGlobal.Timer->isActive());
}

TEST_F(MyControlsTest, SplitterAppliesTheValidatedShiftAtTheRelease)
{
    auto *splitter = new MyTPanel(Window.get(), MyTPanel::RoleSplitter);
    // The splitter is 6 pixels wide and 200 high, so only movement in x counts.
    splitter->setGeometry(100, 0, 6, 200);
    Window->show();
    std::vector<int> applied;
    splitter->OnSplitterValidate = [](int &shift) { shift = std::min(shift, 20); };
    splitter->OnSplitterMoved = [&](int delta) { applied.push_back(delta); };
    Mouse(splitter, QEvent::MouseButtonPress, QPoint(3, 50), Qt::LeftButton);
    Mouse(splitter, QEvent::MouseMove, QPoint(13, 60), Qt::LeftButton);
    EXPECT_TRUE(applied.empty()) << "nothing applies before the release";
    // The release at x 43 is a 40-pixel shift. The validator caps it at 20, and only the capped
    // value reaches OnSplitterMoved.
    Mouse(splitter, QEvent::MouseButtonRelease, QPoint(43, 60), Qt::LeftButton);
    EXPECT_EQ(applied, (std::vector<int>{20}));
    Mouse(splitter, QEvent::MouseButtonPress, QPoint(3, 50), Qt::LeftButton);
    Mouse(splitter, QEvent::MouseButtonRelease, QPoint(3, 80), Qt::LeftButton);
    EXPECT_EQ(applied.size(), 1u) << "a vertical splitter ignores y; no shift, no call";
}

TEST_F(MyControlsTest, LevelBarPressSetsTheLevel)
{
    auto *bar = new MyTPanel(Window.get(), MyTPanel::RoleLevelBar);
    bar->SetBorderWidth(2);
    bar->setGeometry(0, 0, 20, 105);
    std::vector<double> levels;
    bar->OnLevelSet = [&](double level) { levels.push_back(level); };
    // With a border of 2 in 105 pixels, y runs from 2 to 102 inside, and the level is (y - 2) /
    // 100: 2 gives 0, 52 gives 0.5 and 102 gives 1. The presses at 103 and 1 fall on the border
    // and set nothing.
    for (const int y : {2, 52, 102, 103, 1})
        Mouse(bar, QEvent::MouseButtonPress, QPoint(5, y), Qt::LeftButton);
    EXPECT_EQ(levels, (std::vector<double>{0.0, 0.5, 1.0}));
}

TEST_F(MyControlsTest, AnExceptionInACallbackIsReportedUnderDispatch)
{
    MyTPanel *list = MakeList(5, 1, 5);
    list->OnKeyDown = [](QKeyEvent *) { throw std::runtime_error("boom"); };
    // The key still moves the focus from 0 to 1. The thrown exception is caught and recorded in
    // the status context with its message.
    Press(list, Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(list->FocusIndex, 1);
    EXPECT_EQ(FunStatContext.function, "MyTPanel::Dispatch");
    EXPECT_EQ(FunStatContext.description, "Unhandled exception: boom");
}

// ---- Painting ---------------------------------------------------------------------------------

TEST_F(MyControlsTest, FocusMoveRepaintsOnlyTheOldAndTheNewItem)
{
    MyTPanel *list = MakeList(30, 1, 10);
    int painted = 0;
    // Counts OnDrawItem calls; processEvents runs the pending paints.
    list->OnDrawItem = [&](QPainter &, int, const QRect &) { ++painted; };
    Window->show();
    QCoreApplication::processEvents();
    ASSERT_GT(painted, 0) << "the list painted once shown";
    painted = 0;
    // Moving from 0 to 6 stays within the 10 visible rows, so only those two items repaint.
    list->SetFocusIndex(6);
    QCoreApplication::processEvents();
    EXPECT_EQ(painted, 2);
    painted = 0;
    list->SetFocusIndex(25);
    QCoreApplication::processEvents();
    EXPECT_EQ(painted, 10) << "a scrolled list repaints every shown item";
}

TEST_F(MyControlsTest, RolesAndButtonShapesPaintOverTheBackgroundPicture)
{
    // A red picture behind the window lets the checks tell what a panel paints apart from what
    // shows through. Translucency 50 gives white at alpha 128, and 65 gives alpha 89 on the scroll
    // bar.
    QImage red(Window->size(), QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    GMyPanelOptions.BackPicture = &red;
    SkinOptions.WindowBackTranslucency = 50;
    SkinOptions.ScrollbarBackTranslucency = 65;

    auto *windowPanel = new MyTPanel(Window.get());
    windowPanel->FaceStyle = 1;
    windowPanel->Transparent = true;
    windowPanel->setGeometry(10, 10, 200, 80);
    auto *opaquePanel = new MyTPanel(Window.get());
    opaquePanel->FaceStyle = 1;
    opaquePanel->setGeometry(220, 10, 200, 80);

    struct TShape
    {
        const char *Name, *Caption;
        int Shape;
    };
    const TShape shapes[] = {{"button-rectangle", "Work", 0},
                             {"button-single-oval", "Boards", 1},
                             {"button-double-oval", "Skins", 2}};
    std::vector<MyTPanel *> buttons;
    for (const TShape &shape : shapes) {
        auto *button = new MyTPanel(Window.get());
        button->FaceStyle = 0;
        button->ButtonFace = true;
        button->Transparent = true;
        button->ButtonShape = shape.Shape;
        button->SetBorderWidth(3);
        button->CenterH = true;
        button->setGeometry(10 + static_cast<int>(buttons.size()) * 130, 100, 120, 36);
        buttons.push_back(button);
    }
    auto *header = new MyTPanel(Window.get());
    header->FaceStyle = 0;
    header->SetBorderWidth(3);
    header->StrikeOut = true;
    header->PathEllipsis = true;
    header->SetCaptions("/home/ann/a/very/long/directory/name/that/does/not/fit", "");
    header->setGeometry(400, 100, 200, 24);

    MyTPanel *list = MakeList(30, 2, 8, 0, 260);
    list->move(10, 150);
    list->SetFocusIndex(3);
    list->OnDrawItem = [list](QPainter &painter, int index, const QRect &rect) {
        if (index == list->FocusIndex)
            painter.fillRect(rect, ColorOf(SkinOptions.ActiveFocusBackColor));
        painter.setPen(ColorOf(SkinOptions.WindowTextColor));
        painter.setFont(list->PanelFont());
        painter.drawText(rect.adjusted(2, 0, -2, 0),
                         Qt::AlignVCenter,
                         QString::fromStdString(list->TextOf(index)));
    };
    auto *splitter = new MyTPanel(Window.get(), MyTPanel::RoleSplitter);
    splitter->FaceStyle = 0;
    splitter->Framed = false;
    splitter->SetBorderWidth(2);
    splitter->setGeometry(290, 150, 8, 130);
    auto *level = new MyTPanel(Window.get(), MyTPanel::RoleLevelBar);
    level->SetBorderWidth(2);
    level->setGeometry(310, 150, 24, 130);
    level->OnLevelGet = [] { return 0.5; };
    Window->show();
    QCoreApplication::processEvents();

    const QImage all = Window->grab().toImage();
    all.save(QString::fromStdString(PicturePath("window")));
    const QImage window = windowPanel->grab().toImage();
    window.save(QString::fromStdString(PicturePath("window-panel")));
    // White at alpha 128 over red keeps red at 255 and raises green and blue to about 128.
    const QColor blended = PixelOf(window, 100, 40);
    EXPECT_TRUE(Near(blended, QColor(255, 128, 128))) << "50% white over red: " << Text(blended);
    EXPECT_TRUE(Near(PixelOf(window, 1, 40), ColorOf(SkinOptions.WindowBriskMarginColor), 1))
        << "the frame: " << Text(PixelOf(window, 1, 40));
    EXPECT_TRUE(Near(PixelOf(window, 0, 0), QColor(255, 0, 0), 0)) << "a transparent corner";
    // The opaque panel blends over its own filling colour instead of the picture, so no red shows
    // through.
    const QColor opaque = opaquePanel->grab().toImage().pixelColor(100, 40);
    EXPECT_TRUE(Near(opaque, QColor(250, 250, 240)))
        << "50% white over the filling colour: " << Text(opaque);

    // The faces are checked without captions, then saved with them.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(shapes[i].Name);
        EXPECT_TRUE(Near(PixelOf(buttons[i]->grab().toImage(), 0, 0), QColor(255, 0, 0), 0))
            << "the corner shows the picture";
    }
    const QImage rectangle = buttons[0]->grab().toImage();
    // The rectangle is tinted at its centre but still rounds its corners, which leaves (2,2) red.
    EXPECT_TRUE(Near(PixelOf(rectangle, 60, 18), ColorOf(SkinOptions.ButtonTintColor), 3))
        << "the rectangle's centre is the tint: " << Text(PixelOf(rectangle, 60, 18));
    EXPECT_TRUE(Near(PixelOf(rectangle, 2, 2), QColor(255, 0, 0), 0)) << "a rounded corner";
    const QImage single = buttons[1]->grab().toImage();
    EXPECT_TRUE(Near(PixelOf(single, 60, 18), ColorOf(SkinOptions.ButtonBackColor), 3))
        << "the single oval's centre is the back colour: " << Text(PixelOf(single, 60, 18));
    const QImage twin = buttons[2]->grab().toImage();
    EXPECT_TRUE(Near(PixelOf(twin, 60, 18), ColorOf(SkinOptions.ButtonTintColor), 3))
        << "the double oval's centre is the tint: " << Text(PixelOf(twin, 60, 18));
    // The double oval's left edge at x 1 is its outline, matched within 40 per channel.
    EXPECT_TRUE(Near(PixelOf(twin, 1, 18), ColorOf(SkinOptions.ButtonMarginColor), 40))
        << "the double oval's outline: " << Text(PixelOf(twin, 1, 18));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->SetCaptions(shapes[i].Caption, shapes[i].Caption);
        buttons[i]->grab().toImage().save(QString::fromStdString(PicturePath(shapes[i].Name)));
    }

    header->grab().toImage().save(QString::fromStdString(PicturePath("caption")));
    // Item 3 is the right subcolumn of the second row. Its right edge, away from the text, must
    // show the focus fill exactly.
    const QImage listImage = list->grab().toImage();
    listImage.save(QString::fromStdString(PicturePath("list")));
    ASSERT_TRUE(list->ScrollBar->isVisibleTo(Window.get()));
    const QRect focus = list->ItemRect(3);
    EXPECT_TRUE(Near(PixelOf(listImage, focus.right() - 1, focus.center().y()),
                     ColorOf(SkinOptions.ActiveFocusBackColor),
                     0));
    // A point just above the bar's bottom, in the middle of its width, is compared with a point 20
    // pixels to its left inside the list, and the two must differ.
    const QPoint track =
        list->ScrollBar->geometry().bottomLeft() + QPoint(list->ScrollBar->width() / 2, -2);
    EXPECT_FALSE(Near(
        PixelOf(listImage, track.x(), track.y()), PixelOf(listImage, track.x() - 20, track.y()), 2))
        << "the track is painted over the list";
    splitter->grab().toImage().save(QString::fromStdString(PicturePath("splitter")));
    const QImage levelImage = level->grab().toImage();
    levelImage.save(QString::fromStdString(PicturePath("level-bar")));
    // OnLevelGet returns 0.5. Y 20 lies in the upper part, which is filled with the pushed colour,
    // while y 110 in the lower part is not.
    EXPECT_TRUE(Near(PixelOf(levelImage, 12, 20), ColorOf(SkinOptions.PushedBackColor), 0));
    EXPECT_FALSE(Near(PixelOf(levelImage, 12, 110), ColorOf(SkinOptions.PushedBackColor), 0));
    EXPECT_EQ(FunStatContext.status, fsPerfect);
}

TEST_F(MyControlsTest, PressedAndDownButtonsRepaintWithoutANewLayout)
{
    auto *button = new MyTPanel(Window.get());
    button->FaceStyle = 0;
    button->ButtonFace = true;
    button->ButtonShape = MyTPanel::ShapeSingleOval;
    button->setGeometry(10, 10, 120, 36);
    Window->show();
    QCoreApplication::processEvents();
    const QColor rest = button->grab().toImage().pixelColor(60, 18);
    // Setting Down and grabbing again repaints the centre in the pushed colour, with no pass of
    // the event loop in between.
    button->Down = true;
    const QColor down = button->grab().toImage().pixelColor(60, 18);
    EXPECT_TRUE(Near(down, ColorOf(SkinOptions.PushedBackColor))) << Text(down);
    EXPECT_FALSE(Near(rest, down, 0));
    SkinOptions.PushedBackColor = 0x00FF00;
    const QColor skin = button->grab().toImage().pixelColor(60, 18);
    EXPECT_TRUE(Near(skin, QColor(0, 255, 0)))
        << "a skin change is seen at the next paint: " << Text(skin);
}

// ---- Picture services -------------------------------------------------------------------------

TEST(MyGDIPlusTest, TranslucencyBecomesAlphaRoundedHalfUp)
{
    struct TCase
    {
        int Translucency, Alpha;
    };
    // Negative translucency counts as 0 and anything above 100 counts as 100. Alpha is 255 * (100
    // - t) / 100 rounded half up: 1 gives 252.45 -> 252, 50 gives 127.5 -> 128, 65 gives 89.25 ->
    // 89 and 99 gives 2.55 -> 3.
    const TCase cases[] = {
        {-5, 255}, {0, 255}, {1, 252}, {50, 128}, {65, 89}, {99, 3}, {100, 0}, {150, 0}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Translucency);
        EXPECT_EQ(TranslucencyToAlpha(c.Translucency), c.Alpha);
    }
    // Halfway between 0 and 0xFF is 127.5, which rounds up to 0x80.
    EXPECT_EQ(BlendColors(0x000000, 0x0000FF, 0.5), 0x000080u);
}

TEST(MyGDIPlusTest, TranslucentRectAndFrameLimits)
{
    struct TCase
    {
        int Translucency;
        bool Rect, Frame;
    };
    // The rectangle covers 2..5 on both axes, and the frame is the outline of 10..14. At
    // translucency 0 the rectangle leaves the image black while the frame is still drawn; at 100
    // neither changes any pixel.
    const TCase cases[] = {
        {0, false, true}, {50, true, true}, {99, true, true}, {100, false, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Translucency);
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            PaintTranslucentRect(painter, 2, 2, c.Translucency, 0xFFFFFF, 4, 4);
            PaintTranslucentFrame(painter, 10, 10, c.Translucency, 0xFFFFFF, 5, 5);
        }
        EXPECT_EQ(image.pixelColor(3, 3) != QColor(Qt::black), c.Rect);
        EXPECT_EQ(image.pixelColor(6, 6), QColor(Qt::black)) << "the rectangle ends at width";
        EXPECT_EQ(image.pixelColor(14, 12) != QColor(Qt::black), c.Frame);
        EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::black)) << "the frame is an outline";
        EXPECT_EQ(image.pixelColor(15, 12), QColor(Qt::black));
    }
}

TEST(MyGDIPlusTest, RoundFrameCutsItsCornersAndBlendsItsRings)
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        // A 20 by 20 frame whose outline is 0x0000FF, which the cases expect as QColor(255, 0, 0),
        // so the low byte is red. The corners are cut: (0,0) to (0,3) and (19,16) stay black,
        // while (0,4), (1,2), (2,1) and (19,15) lie on the outline. Going inward along y 10, the
        // white rings fade over the black as 128, 77, 26 and then nothing.
        FrameRoundRect(
            painter, 0, 0, false, true, true, 0, 0, 0x000000, 0xFFFFFF, 0x0000FF, 20, 20);
    }
    struct TCase
    {
        int X, Y;
        QColor Color;
    };
    const TCase cases[] = {
        {0, 0, Qt::black},
        {0, 3, Qt::black},
        {0, 4, QColor(255, 0, 0)},
        {1, 2, QColor(255, 0, 0)},
        {2, 1, QColor(255, 0, 0)},
        {19, 15, QColor(255, 0, 0)},
        {19, 16, Qt::black},
        {1, 10, QColor(128, 128, 128)},
        {2, 10, QColor(77, 77, 77)},
        {3, 10, QColor(26, 26, 26)},
        {10, 10, Qt::black},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
        EXPECT_EQ(image.pixelColor(c.X, c.Y), c.Color);
    }
}

TEST(MyGDIPlusTest, ButtonFaceRunsFromTheOutlineToTheCentreColour)
{
    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        // The face spans 41 by 21 pixels from the origin, since (40,20) is still outline and
        // (41,21) is black. The outline takes the back colour 0x0000FF, which shows as red, and
        // the centre is white. Two pixels in from the edge, the red channel stays 255 while green
        // lies somewhere between the two colours.
        PaintButtonFX(painter,
                      0,
                      0,
                      false,
                      false,
                      "No edge",
                      0,
                      0,
                      0,
                      0xFFFFFF,
                      0x0000FF,
                      0x00FF00,
                      0x00FF00,
                      20,
                      40);
    }
    EXPECT_EQ(image.pixelColor(20, 10), QColor(255, 255, 255)) << "the focus area";
    EXPECT_EQ(image.pixelColor(0, 10), QColor(255, 0, 0)) << "the outline in the back colour";
    EXPECT_EQ(image.pixelColor(40, 20), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(41, 21), QColor(Qt::black));
    const QColor between = image.pixelColor(2, 10);
    EXPECT_EQ(between.red(), 255);
    EXPECT_GT(between.green(), 0);
    EXPECT_LT(between.green(), 255);
}

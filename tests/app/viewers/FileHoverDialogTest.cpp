// The hover window: its geometry and placement, the rules that open and close it, its lines,
// and the viewer commands of the main window.
#include "app/viewers/FileHoverDialog.h"

#include "Libraries/File.h"
#include "Libraries/MyMath.h"
#include "Libraries/PictureCache.h"
#include "Libraries/Program.h"
#include "app/viewers/FileViewer.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

namespace {

constexpr int LineHeight = 20;

THoverGeometry
Geometry(bool thumbnail, bool video, bool audio, bool directory, int anchorX, int anchorY)
{
    // Generic width 200, movie 250 x 8 lines, picture 260 x 6 lines.
    return HoverGeometry(
        thumbnail, video, audio, directory, LineHeight, 14, anchorX, anchorY, 200, 8, 250, 6, 260);
}

} // namespace

TEST(FileHoverGeometryTest, SizesAndPlacement)
{
    struct TCase
    {
        const char *Name;
        bool Thumbnail, Video, Audio, Directory;
        int AnchorX, AnchorY;
        int Left, Top, Width, Height;
    };
    // Expected values follow one rule. Height is header lines × 20 + 2, plus 20 for an information
    // line and 20 per row. For example, the picture is 100 + 2 + 20 + 6 × 20 = 242 high, with top
    // 400 − 242 = 158 and left 500 − 260 = 240. Left is anchor minus width; where that falls off
    // the screen, it is anchor plus 100 instead, as in 150 + 100 = 250. Top is anchor minus
    // height, held at 0 when negative (60 − 102).
    const std::vector<TCase> cases = {
        // Five lines of 20 and 2: a generic file, left of the item, ending at its first line.
        {"file", false, false, false, false, 500, 400, 300, 298, 200, 102},
        // A directory has no size line: one line height shorter.
        {"directory", false, false, false, true, 500, 400, 300, 318, 200, 82},
        // A thumbnail: the information line and 6 rows over the header.
        {"picture", true, false, false, false, 500, 400, 240, 158, 260, 242},
        {"video", false, true, false, false, 500, 400, 250, 118, 250, 282},
        // Audio: an information line, no rows.
        {"audio", false, false, true, false, 500, 400, 300, 278, 200, 122},
        // Near the left edge: to the right of the item, five line heights from its left.
        {"left edge", false, false, false, false, 150, 400, 250, 298, 200, 102},
        // Near the top edge: at the top of the screen.
        {"top edge", false, false, false, false, 500, 60, 300, 0, 200, 102},
        {"corner", true, false, false, false, 10, 10, 110, 0, 260, 242},
        // Exactly the width and the height still fit.
        {"exact", false, false, false, false, 200, 102, 0, 0, 200, 102},
    };
    for (const TCase &c : cases) {
        // The loop shares one set of EXPECTs, so SCOPED_TRACE puts the case name into every
        // failure message.
        SCOPED_TRACE(c.Name);
        const THoverGeometry g =
            Geometry(c.Thumbnail, c.Video, c.Audio, c.Directory, c.AnchorX, c.AnchorY);
        EXPECT_EQ(g.Left, c.Left);
        EXPECT_EQ(g.Top, c.Top);
        EXPECT_EQ(g.Width, c.Width);
        EXPECT_EQ(g.Height, c.Height);
    }
    // In this 260-wide window both rects span x 5 to 255 inclusive, and DisplayRect is 140 − 21 +
    // 1 = 120 high: the six rows of 20.
    const THoverGeometry picture = Geometry(true, false, false, false, 500, 400);
    // d = (20 - 14) / 2 = 3.
    EXPECT_EQ(picture.InfoRect, QRect(QPoint(5, 4), QPoint(255, 18)));
    EXPECT_EQ(picture.DisplayRect, QRect(QPoint(5, 21), QPoint(255, 140)));
}

TEST(FileHoverOpeningTest, EveryConditionInItsOrder)
{
    struct TCase
    {
        const char *Name;
        // Each flag feeds one THoverFacts member; Opens is the expected answer and DelayAsked
        // records whether the delay lambda ran.
        bool Differs, Shown, Button, Delay, Active, OverType;
        bool Opens;
        bool DelayAsked;
    };
    // Only the first row passes every condition, and each other row breaks exactly one. Where the
    // delay is asked, the order shows: differs, shown and button are checked before the delay, and
    // active window and type zone after it.
    const std::vector<TCase> cases = {
        {"all hold", true, false, false, true, true, true, true, true},
        {"same item as last time", false, false, false, true, true, true, false, false},
        {"already shown", true, true, false, true, true, true, false, false},
        {"a mouse button held", true, false, true, true, true, true, false, false},
        {"delay not over", true, false, false, false, true, true, false, true},
        {"another window active", true, false, false, true, false, true, false, true},
        {"mouse on the name part", true, false, false, true, true, false, false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        bool delayAsked = false;
        THoverFacts facts;
        facts.HoverDiffersFromHot = c.Differs;
        facts.WindowShown = c.Shown;
        facts.MouseButtonHeld = c.Button;
        // These are lambdas rather than bools so the test can see whether HoverOpens evaluated
        // them at all.
        facts.DelayPassed = [&] {
            delayAsked = true;
            return c.Delay;
        };
        facts.MainWindowActive = c.Active;
        facts.MouseOverHotType = [&] { return c.OverType; };
        EXPECT_EQ(HoverOpens(facts), c.Opens);
        // The delay restarts its watch, so it is asked only after the earlier conditions.
        EXPECT_EQ(delayAsked, c.DelayAsked);
    }
}

TEST(FileHoverOpeningTest, MovingAwayBySensitivity)
{
    const QPoint start(100, 100);
    // Movement is compared per axis, not as a distance. (110,90) is 10 off on each axis, about 14
    // diagonally, yet it still counts as staying. An offset of 11 on either axis, in either
    // direction, counts as moved away.
    EXPECT_FALSE(HoverMovedAway(start, QPoint(110, 90), 10));
    EXPECT_TRUE(HoverMovedAway(start, QPoint(111, 100), 10));
    EXPECT_TRUE(HoverMovedAway(start, QPoint(100, 89), 10));
    EXPECT_TRUE(HoverMovedAway(start, QPoint(89, 100), 10));
    // Ten straight down is again exactly the limit, so it stays.
    EXPECT_FALSE(HoverMovedAway(start, QPoint(100, 110), 10));
}

class FileHoverDialogTest : public TStatusTest
{
protected:
    // Saves each global this fixture changes before changing it. XDG_CACHE_HOME is remembered only
    // when it was set, and it is pointed into the temporary home so cache writes stay there.
    void SetUp() override
    {
        TStatusTest::SetUp();
        SetDefaultExtensionLists();
        Saved = ProgramOptions;
        UsePortableProgramFolder(Home.Path());
        if (const char *cache = std::getenv("XDG_CACHE_HOME")) SavedCache = cache;
        ::setenv("XDG_CACHE_HOME", (Home / "cache").c_str(), 1);
        // Set before the form is created and started, so StartMainForm reads it.
        ProgramOptions.FirstRun = false;
        Form = std::make_unique<TMainForm>();
        Form->resize(1000, 700);
        Form->StartMainForm();
        Form->CreateViewers();
        // Cleared after the form starts so each test begins with no cached pictures; TearDown
        // clears it again once the form is gone.
        PictureCache.Clear();
    }
    void TearDown() override
    {
        // The form is destroyed first, while the options and environment it ran with are still in
        // place; only then are they restored.
        Form.reset();
        PictureCache.Clear();
        ProgramOptions = Saved;
        SetProgramDirectoryOverride("");
        if (SavedCache.empty())
            ::unsetenv("XDG_CACHE_HOME");
        else
            ::setenv("XDG_CACHE_HOME", SavedCache.c_str(), 1);
        TStatusTest::TearDown();
    }
    // Display takes the anchor's y before its x, hence anchorY then anchorX. Only the item's kind,
    // dates, size and title come from the item, and 18 is the line height the directory check
    // relies on below.
    void Show(const TFileListData &item, int anchorX = 600, int anchorY = 400)
    {
        FileHoverForm->Display(true,
                               false,
                               item.Kind == ikDirectory,
                               item.Created,
                               item.Modified,
                               item.Size,
                               item.Title,
                               anchorY,
                               anchorX,
                               SkinOptions.GridColor,
                               SkinOptions.MouseMenuTextColor,
                               SkinOptions.MouseMenuBackColor,
                               18,
                               9,
                               "DejaVu Sans",
                               300,
                               8,
                               250,
                               8,
                               260);
    }
    // Linear search on the name part of each title. Null items are skipped, and nullptr means no
    // match, which the caller turns into a failed assertion.
    const TFileListData *ItemNamed(TColumn &column, const std::string &name)
    {
        for (int i = 0; i < column.FileList->Count(); ++i)
            if (column.Item(i) && ExtractName(column.Item(i)->Title) == name) return column.Item(i);
        return nullptr;
    }

    TTempDir Home, Dir;
    TProgramOptions Saved;
    std::string SavedCache;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(FileHoverDialogTest, LinesOfAFileAndADirectory)
{
    // A real PNG with content, so the item counts as a picture and the window opens in thumbnail
    // mode.
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(qRgb(30, 90, 160));
    {
        QPainter painter(&picture);
        painter.setBrush(QColor(240, 200, 40));
        painter.drawEllipse(200, 40, 80, 80);
    }
    picture.save(QString::fromStdString(Dir / "sunset.png"), "PNG");
    std::filesystem::create_directories(Dir / "sub");
    TColumn &column = *Form->Columns[0];
    // Loads the folder with the picture focused; the last argument names the item to focus.
    column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "sunset.png");
    const TFileListData *file = ItemNamed(column, "sunset.png");
    const TFileListData *directory = ItemNamed(column, "sub");
    // The streamed values only explain a failure: the item count, the focused title and the first
    // title.
    ASSERT_TRUE(file && directory) << column.FileList->Count() << " " << column.ActiveTitle << " "
                                   << (column.Item(0) ? column.Item(0)->Title : std::string());

    Show(*file);
    TFileHoverForm &hover = *FileHoverForm;
    EXPECT_TRUE(hover.Shown);
    EXPECT_TRUE(hover.ThumbnailMode);
    const std::vector<std::string> lines = hover.HeaderLines();
    // A file has five lines: name, path, size, created and modified.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Name \"sunset.png\"");
    EXPECT_EQ(lines[1], "Path \"" + Dir.Path() + "\"");
    EXPECT_EQ(lines[2],
              "Size " + FileSizeText(6, 0, file->Size) + " (" + GroupedIntText(file->Size) +
                  " bytes)");
    EXPECT_TRUE(lines[3].starts_with("Created "));
    EXPECT_TRUE(lines[4].starts_with("Modified "));
    // Kept so it can be compared at the end with the generic and directory heights, after other
    // items have been shown.
    const int fileHeight = hover.height();
    // The popup never takes the focus.
    EXPECT_TRUE(hover.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(hover.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(hover.isActiveWindow());

    // The hover window over its item in the main window, written for review: anchored at the
    // bottom-left corner of the item's first line, as the hover logic places it.
    Form->show();
    const MyTPanel *list = column.FileList;
    int index = 0;
    // Finds the item's row, whose rectangle gives the anchor.
    while (column.Item(index) != file)
        ++index;
    const QRect rect = list->ItemRectInside(index);
    const QPoint origin = list->mapToGlobal(QPoint(list->BorderWidth, list->BorderWidth));
    // The anchor is computed from the list origin inside its border, plus the item rect, plus one
    // LineHeight down, all in global coordinates.
    Show(*file, origin.x() + rect.left(), origin.y() + rect.top() + list->LineHeight());
    // The hover is a separate top-level window, so the form's grab lacks it. It is painted onto
    // that image at its own position mapped into form coordinates.
    QImage shot = Form->grab().toImage();
    {
        QPainter painter(&shot);
        const QPoint at = Form->mapFromGlobal(hover.pos());
        painter.drawPixmap(at, hover.grab());
    }
    EXPECT_TRUE(shot.save(QString::fromStdString(
        TestOutputPath("FileHover-picture-item.png"))));

    // A click on the window hides it.
    QMouseEvent press(QEvent::MouseButtonPress,
                      QPointF(5, 5),
                      QPointF(5, 5),
                      Qt::LeftButton,
                      Qt::LeftButton,
                      Qt::NoModifier);
    // The press is sent straight to the window, so no real pointer is needed.
    QApplication::sendEvent(&hover, &press);
    EXPECT_FALSE(hover.Shown);

    // The same kind of window for a directory: four lines, one line shorter.
    const std::int64_t savedKind = directory->Kind;
    EXPECT_EQ(savedKind, ikDirectory);
    // The item shown is a fresh TFileListData that copies only the title and kind, so its dates
    // and size keep their defaults.
    TFileListData fake;
    fake.Title = directory->Title;
    fake.Kind = ikDirectory;
    Show(fake);
    EXPECT_EQ(hover.HeaderLines().size(), 4u);
    EXPECT_FALSE(hover.ThumbnailMode);
    // A generic item in the same folder, giving a height to compare with the directory's.
    TFileListData plain;
    plain.Title = Dir / "sub/keep.bin";
    plain.Kind = ikGeneric;
    Show(plain);
    const int genericHeight = hover.height();
    Show(fake);
    // Show passes 18 as the line height, so the directory window is exactly one line shorter. The
    // file's thumbnail rows made it taller than the generic window.
    EXPECT_EQ(hover.height(), genericHeight - 18);
    EXPECT_GT(fileHeight, genericHeight);
}

TEST_F(FileHoverDialogTest, MediaWithoutAPlayerSaysSo)
{
    TFileListData song;
    // The song is never written to disk; only its name matters here.
    song.Title = Dir / "song.mp3";
    Show(song);
    // With no error and arguments (0,0) the information text is "D ". Once ErrorText is set, the
    // quoted message replaces it.
    EXPECT_EQ(FileHoverForm->InformationText(0, 0), "D ");
    FileHoverForm->ErrorText = NoMediaPlayerText;
    EXPECT_EQ(FileHoverForm->InformationText(0, 0),
              std::string("Error \"") + NoMediaPlayerText + "\"");
    TFileListData movie;
    movie.Title = Dir / "movie.avi";
    Show(movie);
    // The player of a program without a media backend says so, and why.
    EXPECT_EQ(FileHoverForm->ErrorText.rfind(NoMediaPlayerText, 0), 0u);
}

TEST_F(FileHoverDialogTest, CloseFileHoverKeepsItClosedForTheSameItem)
{
    TFileListData item;
    item.Title = Dir / "a.txt";
    // Hot and hover item are equal, as when the mouse rests on the item the window was opened for.
    Form->HotItem = {0, 3};
    Form->HoverItem = {0, 3};
    Show(item);
    Form->CloseFileHover();
    EXPECT_FALSE(FileHoverForm->Shown);
    // Closing copies the hot item into HoverItem. Equal items count as the same item as last time,
    // so the opening rules refuse it until the hot item changes.
    EXPECT_EQ(Form->HoverItem, Form->HotItem);
    // Another item, or none: the window closes and may open again.
    Show(item);
    Form->HoverItem = {0, 3};
    // Item 5 differs from the hover item's 3, so the move closes the window and clears HoverItem
    // to an empty TColumnItem.
    Form->CheckHoverMove(0, 5, 10, 10);
    EXPECT_FALSE(FileHoverForm->Shown);
    EXPECT_EQ(Form->HoverItem, TColumnItem{});
}

TEST_F(FileHoverDialogTest, ViewCommandsFollowTheFocus)
{
    // Two texts give next and previous somewhere to go.
    Dir.WriteFile("a.txt", "first");
    Dir.WriteFile("b.txt", "second");
    TColumn &column = *Form->Columns[0];
    Form->ActiveColumnIndex = 0;
    column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "a.txt");
    ASSERT_EQ(column.ActiveTitle, Dir / "a.txt");
    ASSERT_NE(FileViewer, nullptr);
    // Going through the menu covers the command's wiring as well as the viewer.
    EXPECT_TRUE(Form->ClickMenuItem("View"));
    EXPECT_TRUE(Form->ViewerVisible);
    EXPECT_EQ(FileViewer->TextBox->toPlainText().toStdString(), "first");
    EXPECT_TRUE(Form->ClickMenuItem("View next"));
    EXPECT_EQ(column.ActiveTitle, Dir / "b.txt");
    EXPECT_EQ(FileViewer->TextBox->toPlainText().toStdString(), "second");
    // Not beyond the last item.
    Form->Com_ViewNext();
    EXPECT_EQ(column.ActiveTitle, Dir / "b.txt");
    EXPECT_TRUE(Form->ClickMenuItem("View previous"));
    EXPECT_EQ(column.ActiveTitle, Dir / "a.txt");
    // Hiding the viewer hides its text box too.
    Form->Com_HideViewer();
    EXPECT_FALSE(Form->ViewerVisible);
    EXPECT_TRUE(FileViewer->TextBox->isHidden());
    // No error reached the shown errors during the whole sequence.
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(FileHoverDialogTest, ViewerPanelShowsPicturesAndTexts)
{
    // A photograph-like JPEG larger than the viewer client, so it must be scaled down.
    QImage photo(1200, 800, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 500);
        sky.setColorAt(0, QColor(70, 130, 200));
        sky.setColorAt(1, QColor(200, 220, 240));
        painter.fillRect(0, 0, 1200, 500, sky);
        painter.fillRect(0, 500, 1200, 300, QColor(60, 120, 50));
        painter.setBrush(QColor(250, 220, 80));
        painter.drawEllipse(900, 80, 140, 140);
    }
    photo.save(QString::fromStdString(Dir / "a-photo.jpg"), "JPEG");
    // An ARGB picture on a transparent background, to take the picture path with alpha.
    QImage transparent(300, 300, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    {
        QPainter painter(&transparent);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(220, 40, 40, 200));
        painter.drawEllipse(20, 20, 260, 260);
    }
    transparent.save(QString::fromStdString(Dir / "b-transparent.png"), "PNG");
    // A text file takes the text-box branch below rather than the picture branch.
    Dir.WriteFile("c-notes.txt",
                  "Notes\n\nThe viewer shows text files in a read-only text box under the "
                  "columns. Long lines wrap when word-wrap is on, and a large file shows its "
                  "first screen at once.\n");
    TColumn &column = *Form->Columns[0];
    Form->ActiveColumnIndex = 0;
    column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "a-photo.jpg");
    Form->show();
    // Each view is written for review beside the test binary.
    const std::string folder = TestOutputPath("");
    struct TCase
    {
        const char *File, *Shot;
    };
    for (const TCase c : {TCase{"a-photo.jpg", "FileViewer-photograph.png"},
                          TCase{"b-transparent.png", "FileViewer-transparent-png.png"},
                          TCase{"c-notes.txt", "FileViewer-text.png"}}) {
        SCOPED_TRACE(c.File);
        // Each file is focused by reloading the folder with its name, then viewed through the
        // menu.
        column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / c.File);
        ASSERT_EQ(column.ActiveTitle, Dir / c.File);
        EXPECT_TRUE(Form->ClickMenuItem("View"));
        ASSERT_TRUE(Form->ViewerVisible);
        const TPictureViewer &picture = FileViewer->PictureViewer;
        // A picture sets Image; a text leaves it null and shows the text box instead.
        if (picture.Image) {
            // Fitted into the client inside its border.
            EXPECT_LE(picture.RenderedHeight,
                      Form->ViewerClient->height() - 2 * Form->ViewerClient->BorderWidth);
            EXPECT_LE(picture.RenderedWidth,
                      Form->ViewerClient->width() - 2 * Form->ViewerClient->BorderWidth);
            EXPECT_GT(picture.RenderedHeight, 0);
        } else {
            EXPECT_FALSE(FileViewer->TextBox->isHidden());
            // The text box takes the client's full size, border included.
            EXPECT_EQ(FileViewer->TextBox->size(), Form->ViewerClient->size());
        }
        // Writes the grab to the test output folder; a failed save fails the test.
        EXPECT_TRUE(Form->ViewerPanel->grab().save(QString::fromStdString(folder + c.Shot)));
    }
    EXPECT_TRUE(ShownErrors().empty());
}

TEST_F(FileHoverDialogTest, CheckItemHotTrackOpensOnlyOverTheTypeZone)
{
    Dir.WriteFile("a.txt", "first");
    Dir.WriteFile("b.txt", "second");
    TColumn &column = *Form->Columns[0];
    Form->ActiveColumnIndex = 0;
    column.LoadDirectory(true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / "a.txt");
    Form->show();
    // The hover opens only while the main window is active, so the test activates it and skips
    // where the platform refuses.
    Form->activateWindow();
    QApplication::setActiveWindow(Form.get());
    if (!Form->isActiveWindow()) GTEST_SKIP() << "the platform activates no window";
    ProgramOptions.FileHoverActive = true;
    ProgramOptions.SimulateFileType = true;
    MyTPanel *list = column.FileList;
    const QPoint origin = list->mapToGlobal(QPoint(list->BorderWidth, list->BorderWidth));
    const QRect first = list->ItemRectInside(0);
    // Two points in the first item's row. One is 2 px inside its left edge, within the type field;
    // the other is 20 px past the type field width, in the name.
    const QPoint typeZone = origin + first.topLeft() + QPoint(2, 2);
    const QPoint namePart =
        origin + first.topLeft() + QPoint(column.GetTypeFieldWidth(true) + 20, 2);
    // The delay is over: the watch started long ago.
    const auto rest = [&](QPoint at) {
        // Moves the cursor and makes the item under it hot. It then pushes the watch's start back
        // by 60 so that, when CheckItemHotTrack asks, the delay counts as passed.
        QCursor::setPos(at);
        Form->SetHotItem(0, list->ItemUnderMouse());
        Form->ItemHoverWatch.start -= 60;
        Form->CheckItemHotTrack();
    };
    QCursor::setPos(namePart);
    // setPos has no effect on some platforms, and without a moved cursor none of the hover checks
    // can hold.
    if (QCursor::pos() != namePart) GTEST_SKIP() << "the platform cannot move the cursor";

    // On the name part nothing opens.
    rest(namePart);
    EXPECT_FALSE(FileHoverForm->Shown);
    // On the type zone it opens for that item, anchored at the item's first line.
    rest(typeZone);
    ASSERT_TRUE(FileHoverForm->Shown);
    EXPECT_EQ(FileHoverForm->FileName, column.Item(0)->Title);
    // Opening records the item as HoverItem: column 0, item 0.
    EXPECT_EQ(Form->HoverItem, (TColumnItem{0, 0}));
    // Moving more than "Sensitivity" within the item closes it, and it stays closed there.
    const QPoint moved =
        typeZone + QPoint(0, 0) + QPoint(ProgramOptions.FileHoverSensitivity + 1, 0);
    // CheckHoverMove gets coordinates relative to the list's global origin, without the border
    // offset used for the anchor. moved is Sensitivity + 1 px to the right, one more than
    // HoverMovedAway allows.
    Form->CheckHoverMove(0,
                         0,
                         moved.x() - list->mapToGlobal(QPoint(0, 0)).x(),
                         moved.y() - list->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_FALSE(FileHoverForm->Shown);
    // Back in the same item's type zone, HoverItem still equals the hot item, so the window stays
    // closed.
    rest(typeZone);
    EXPECT_FALSE(FileHoverForm->Shown);
    // Another item: it opens again.
    const QRect second = list->ItemRectInside(1);
    // The second item's type zone is a different hot item, so the window opens again with that
    // item's title.
    rest(origin + second.topLeft() + QPoint(2, 2));
    EXPECT_TRUE(FileHoverForm->Shown);
    EXPECT_EQ(FileHoverForm->FileName, column.Item(1)->Title);
    Form->CloseFileHover();
    // Without "ShowFileType" and "SimulateFileType" it does not open.
    ProgramOptions.ShowFileType = false;
    ProgramOptions.SimulateFileType = false;
    // Clearing HoverItem stops the earlier item from blocking a reopen; after that, only the
    // missing type zone can keep the window closed.
    Form->HoverItem = {};
    rest(origin + first.topLeft() + QPoint(2, 2));
    EXPECT_FALSE(FileHoverForm->Shown);
    EXPECT_TRUE(ShownErrors().empty());
}

// Column item drawing and the information bars, on real files, attributes, links and widgets.
#include "app/columns/Column.h"

#include "Libraries/File.h"
#include "Libraries/MyTime.h"
#include "Libraries/Program.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "platform/Xattr.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each fixture file gets this as both its access and modification time, so the expected "Mod"
// texts come from the same value and not from the clock.
constexpr std::time_t FixtureTime = 1600000000;
// Put before a directory's name in the expected name texts, or shown alone as a directory's type
// text when the type field holds extensions.
const std::string Mark = "\xC2\xBB "; // the directory mark

// Where a reviewer finds the pictures a test grabbed.
std::string PicturePath(const std::string &name)
{
    // Every picture name gets one shared stem, so all pictures from these tests sit together under
    // the test output path.
    return TestOutputPath("ColumnDrawing-" + name + ".png");
}

// The thumbnail painter calls a test sees.
struct TThumbnailCall
{
    // The title and the two rectangles are kept so that a test can compare the rectangles with
    // values worked out from the line height.
    std::string Title;
    QRect Picture, Caption;
};
// RecordThumbnail fills this while PaintThumbnail points at it. TearDown clears both, so no test
// sees another test's calls.
std::vector<TThumbnailCall> ThumbnailCalls;

// Has the painter's signature so it can be stored in PaintThumbnail. The panel, the painter and
// the two integer arguments are ignored.
void RecordThumbnail(const std::string &title,
                     MyTPanel &,
                     const QRect &picture,
                     const QRect &caption,
                     QPainter &,
                     std::int64_t,
                     std::int64_t)
{
    ThumbnailCalls.push_back({title, picture, caption});
}

// Situation letters: T a type field of 28 pixels, X the extension in it, P a container column
// with paths, E a list showing none, S selected, M missing, H hot, U hot items underlined.
// Style letters: B bold, I italic, U underlined, K struck out.
bool Has(const char *letters, char letter)
{
    // Every letters string passed is a literal, possibly empty. An empty one gives false for every
    // letter.
    return std::string(letters).find(letter) != std::string::npos;
}

} // namespace

// Each test gets a new main window over its own temporary directory. Program and skin options are
// saved before any change and restored in TearDown, so no test's settings leak into the next.
class ColumnDrawingTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        // Saved before SetDefaultExtensionLists and the other changes below, so TearDown brings
        // back the options exactly as they were before the test.
        Saved = ProgramOptions;
        SavedSkin = SkinOptions;
        SetDefaultExtensionLists();
        // A first run opens the wizard, modally, when the window is first activated.
        ProgramOptions.FirstRun = false;
        MainWindow = std::make_unique<TMainForm>();
        MainWindow->resize(1000, 700);
        MainWindow->BusyCount = 0;
        MainWindow->Initialised = true;
        // Reset comes last, after the busy count and the initialised flag are set. The tests then
        // reach the columns it builds through Column().
        MainWindow->Reset(false);
    }
    void TearDown() override
    {
        // The window is destroyed before the options are restored and before PaintThumbnail is
        // cleared, so it is torn down under the settings it ran with.
        MainWindow.reset();
        ProgramOptions = Saved;
        SkinOptions = SavedSkin;
        PaintThumbnail = nullptr;
        ThumbnailCalls.clear();
        TStatusTest::TearDown();
    }
    // No bounds check. The tests use column 0, and column 1 only for the screenshots.
    TColumn &Column(int i = 0) { return *MainWindow->Columns[i]; }
    // The content is written first and the timestamps are set after. In the other order, the write
    // would change the modification time again.
    void Touch(const std::string &name, std::size_t size = 0) const
    {
        Dir.WriteFile(name, std::string(size, 'x'));
        const timeval times[2] = {{FixtureTime, 0}, {FixtureTime, 0}};
        ::utimes((Dir / name).c_str(), times);
    }
    // Each call lists Dir from disk again, so files made after an earlier Load appear. The entry
    // to focus is given by its full path.
    void Load(const std::string &focused, int column = 0)
    {
        Column(column).LoadDirectory(
            true, -1, -1, std::numeric_limits<int>::min(), -1, Dir / focused);
    }
    // Searches the first column only. The later ASSERT_GE checks rely on a negative result for a
    // name that is not listed.
    int IndexOf(const std::string &name) { return Column().IndexOfName(name); }
    // Bar 0 holds the column totals, bar 1 the active file, bar 2 its description and bar 3 the
    // link target, as the cases below use them.
    std::string Field(int bar, int field) const
    {
        return MainWindow->InfoFields[bar][static_cast<std::size_t>(field)]->CaptionUp;
    }
    // The tooltip of the same field. Tests compare it with longer strings built from other fields'
    // captions.
    std::string Hint(int bar, int field) const
    {
        return MainWindow->InfoFields[bar][static_cast<std::size_t>(field)]->Hint;
    }
    // The list painted item by item into a picture of its size, as its paint event does.
    QImage PaintList(QRgb under = qRgb(255, 0, 255), bool nameLineOnly = false)
    {
        MyTPanel &list = *Column().FileList;
        // The image has the list's size, so rectangles from ItemRect serve directly as pixel
        // coordinates.
        QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
        // Any pixel still equal to this colour after painting was left untouched by the item
        // drawing.
        image.fill(under);
        QPainter painter(&image);
        // Only rows from TopIndex to LastVisibleIndex are drawn, as in a paint event. Rows
        // scrolled out of view keep the fill colour.
        for (int i = list.TopIndex; i <= list.LastVisibleIndex(); ++i)
            Column().DrawAnItem(&painter, i, nameLineOnly, false);
        return image;
    }
    // The height of one name line, font text height plus the extra item height. Pixel checks
    // sample at half of it to land mid-line.
    int LineHeight() { return Column().FileList->TextHeight() + ProgramOptions.ItemsExtraHeight; }
    void SetTypeField(bool shown, bool withExtension)
    {
        ProgramOptions.ShowFileType = shown;
        ProgramOptions.ShowExtInType = withExtension;
    }

    // Declared before MainWindow, so by the language's reverse order the window would be destroyed
    // before the directory even without TearDown.
    TTempDir Dir;
    TProgramOptions Saved;
    TSkinOptions SavedSkin;
    std::unique_ptr<TMainForm> MainWindow;
};

TEST_F(ColumnDrawingTest, TypeFieldWidths)
{
    struct TCase
    {
        bool ShowFileType, ShowExtInType;
        int FileTypeWidth;
        bool Simulate;
        int SimulateWidth;
        bool ForHitTest;
        int Expected; // for a name line of 18 pixels: (18 + 1) x percent / 100, truncated
    };
    // Worked through: with extensions and 150 percent, 19 × 150 / 100 = 28.5, truncated to 28.
    // Without extensions the percentage is capped at 100, giving 19, and 99 gives 18.81, so 18.
    // The simulated 120 percent gives 22.8, so 22, but only for hit tests.
    const TCase cases[] = {
        {true, true, 150, true, 120, false, 28},
        {true, true, 150, true, 120, true, 28},
        {true, false, 150, true, 120, false, 19}, // capped at 100 percent
        {true, false, 101, true, 120, false, 19},
        {true, false, 100, true, 120, false, 19},
        {true, false, 99, true, 120, false, 18},
        {true, true, 99, true, 120, false, 18},
        {false, false, 150, true, 120, true, 22}, // the simulated zone, for the mouse only
        {false, false, 150, true, 120, false, 0},
        {false, true, 150, false, 120, true, 0},
        {false, false, 150, true, 0, true, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Expected) + (c.ForHitTest ? " hit test" : ""));
        SetTypeField(c.ShowFileType, c.ShowExtInType);
        ProgramOptions.FileTypeWidth = c.FileTypeWidth;
        ProgramOptions.SimulateFileType = c.Simulate;
        ProgramOptions.SimulateFileTypeWidth = c.SimulateWidth;
        EXPECT_EQ(TypeFieldWidth(18, c.ForHitTest), c.Expected);
        // The fixed 18 checks the arithmetic. This line checks that the column's own method agrees
        // at the real, font-dependent line height.
        EXPECT_EQ(Column().GetTypeFieldWidth(c.ForHitTest),
                  TypeFieldWidth(LineHeight(), c.ForHitTest));
    }
}

TEST_F(ColumnDrawingTest, NameTextsAndStyles)
{
    const std::string root = ":/";
    // The root's expected name needs this suffix, which depends on the machine, so it is worked
    // out at run time.
    const std::string suffix = GetPartitionSuffix(root);
    struct TCase
    {
        std::string Title;
        int Kind;
        int Rank;
        const char *Situation;
        std::string TypeText, Name;
        const char *Style;
    };
    // Report.TXT in a 28-pixel field with extensions shows ".txt" as its type text and the name
    // without it; without extensions the type text is empty. A rank above 1 puts "rank - " before
    // the name, and rank 1 adds nothing.
    const TCase cases[] = {
        {"/d/Report.TXT", ikDocument, 0, "TX", ".txt", "Report", ""},
        {"/d/Report.TXT", ikDocument, 0, "T", "", "Report.TXT", ""}, // an ellipse
        {"/d/README", ikGeneric, 0, "TX", "", "README", ""},
        {"/d/Photos", ikDirectory, 0, "", "", Mark + "Photos", ""},
        {"/d/Photos.old", ikDirectory, 0, "TX", Mark, "Photos.old", ""},
        {"/d/notes.txt", ikDocument, 3, "", "", "3 - notes.txt", ""},
        {"/d/notes.txt", ikDocument, 2, "", "", "2 - notes.txt", ""},
        {"/d/notes.txt", ikDocument, 1, "", "", "notes.txt", ""},
        {"/d/e/Report.TXT", ikDocument, 0, "TXP", ".txt", "/d/e/Report", ""},
        {"/gone/a.bin", ikGeneric, 0, "PM", "", "/gone/a.bin", "K"},
        {root, ikDirectory, 0, "TX", Mark, "/" + suffix, ""},
        {root, ikDirectory, 0, "", "", Mark + "/" + suffix, ""},
        {"/d/a.bin", ikGeneric, 0, "S", "", "a.bin", "BI"},
        {"/d/a.bin", ikGeneric, 0, "SH", "", "a.bin", "BI"},
        {"/d/a.bin", ikGeneric, 0, "SHU", "", "a.bin", "BIU"},
        {"/d/a.bin", ikGeneric, 0, "H", "", "a.bin", "B"},
        {"/d/a.bin", ikGeneric, 0, "HU", "", "a.bin", "U"},
        {"", ikGeneric, 0, "TXE", "", "", ""},
    };
    // Hot-tracking stays on for the whole loop. On a hot item, U chooses underline instead of
    // bold, while a selected item stays bold and italic either way.
    ProgramOptions.HotTrackColumnItems = true;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title + " " + c.Situation);
        SetTypeField(Has(c.Situation, 'T'), Has(c.Situation, 'X'));
        ProgramOptions.UnderlineHotTrackItems = Has(c.Situation, 'U');
        TFileListData item;
        item.Title = c.Title;
        item.Kind = c.Kind;
        item.Rank = c.Rank;
        item.Selected = Has(c.Situation, 'S');
        item.Exists = !Has(c.Situation, 'M');
        // The arguments after the item are, in order: the list-shows-none flag, the type field
        // width (28 or 0), the container-with-paths flag and whether the item is hot.
        const TItemLook look = ItemLook(item,
                                        Has(c.Situation, 'E'),
                                        Has(c.Situation, 'T') ? 28 : 0,
                                        Has(c.Situation, 'P'),
                                        Has(c.Situation, 'H'));
        EXPECT_EQ(look.TypeText, c.TypeText);
        EXPECT_EQ(look.NameText, c.Name);
        EXPECT_EQ(look.Bold, Has(c.Style, 'B'));
        EXPECT_EQ(look.Italic, Has(c.Style, 'I'));
        EXPECT_EQ(look.Underline, Has(c.Style, 'U'));
        EXPECT_EQ(look.StrikeOut, Has(c.Style, 'K'));
    }
    // Without hot-tracking a hot item keeps its style.
    ProgramOptions.HotTrackColumnItems = false;
    TFileListData item;
    item.Title = "/d/a.bin";
    EXPECT_FALSE(ItemLook(item, false, 0, false, true).Bold);
}

TEST_F(ColumnDrawingTest, TypeFieldIsPaintedInTheKindColour)
{
    fs::create_directory(Dir / "Photos");
    Touch("Report.TXT", 10);
    Touch("data.bin", 20);
    Load("data.bin");
    // The three kind colours all differ, so one sampled pixel shows which kind's colour the
    // drawing used.
    SkinOptions.DirsBackColor = 0x0000C000;  // green
    SkinOptions.DocsBackColor = 0x00C00000;  // blue
    SkinOptions.FilesBackColor = 0x000000C0; // red
    const int h = LineHeight();
    struct TCase
    {
        bool WithExtension;
        const char *Name;
        TColor Colour;
    };
    const TCase cases[] = {{false, "Photos", 0x0000C000},
                           {false, "Report.TXT", 0x00C00000},
                           {false, "data.bin", 0x000000C0},
                           {true, "Photos", 0x0000C000},
                           {true, "Report.TXT", 0x00C00000}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.WithExtension ? " with extension" : ""));
        SetTypeField(true, c.WithExtension);
        // Read again on each pass, because the width changes with the extension setting just made.
        const int typeWidth = Column().GetTypeFieldWidth(false);
        const QImage image = PaintList();
        const QRect item = Column().FileList->ItemRect(IndexOf(c.Name));
        // Inside the ellipse's centre, or at the rounded box's left edge (left of its text).
        const int x = c.WithExtension ? 2 : (1 + typeWidth) / 2;
        // For example, with a 19-pixel field and no extensions, x is (1 + 19) / 2 = 10, the middle
        // of the ellipse.
        EXPECT_EQ(image.pixel(item.left() + x, item.top() + h / 2), ColorOf(c.Colour).rgb());
    }
    SetTypeField(false, false);
    const QImage image = PaintList();
    const QRect item = Column().FileList->ItemRect(IndexOf("Photos"));
    // With no type field, the directory's row at x = 2 has the window background and no kind
    // colour.
    EXPECT_EQ(image.pixel(item.left() + 2, item.top() + h / 2),
              ColorOf(SkinOptions.WindowBackColor).rgb());
}

TEST_F(ColumnDrawingTest, NameLineOnlyLeavesTheThumbnailAreaAlone)
{
    Touch("a.png", 10);
    Touch("b.png", 20);
    Load("a.png");
    Column().Thumb = true;
    // After thumbnail mode is switched on, UpdateItemHeight must run so that ItemRect returns the
    // taller rows the checks below depend on.
    Column().UpdateItemHeight();
    PaintThumbnail = &RecordThumbnail;
    const int h = LineHeight();
    const QRect item = Column().FileList->ItemRect(1);
    // The row must be taller than three name lines with their separators, or the thumbnail sample
    // point could fall inside the text lines.
    ASSERT_GT(item.height(), 3 * (h + 1));

    // In name-line-only mode no painter is called and the thumbnail area keeps the fill colour,
    // while the name line is still drawn.
    QImage image = PaintList(qRgb(255, 0, 255), true);
    EXPECT_TRUE(ThumbnailCalls.empty());
    const QPoint inThumbnail(item.left() + item.width() / 2, item.top() + item.height() - 3);
    const QPoint inNameLine(item.left() + item.width() - 3, item.top() + h / 2);
    EXPECT_EQ(image.pixel(inThumbnail), qRgb(255, 0, 255));
    EXPECT_NE(image.pixel(inNameLine), qRgb(255, 0, 255));

    image = PaintList();
    ASSERT_EQ(ThumbnailCalls.size(), 2u);
    EXPECT_EQ(ThumbnailCalls[1].Title, Dir / "b.png");
    // The expected rectangles leave out item.top(), so the painter gets them relative to the item.
    // For example, with h = 16 and a 200 by 120 item, this is QRect(1, 34, 198, 85).
    EXPECT_EQ(ThumbnailCalls[1].Picture,
              QRect(1, 2 * (h + 1), item.width() - 2, item.height() - 1 - 2 * (h + 1)));
    const int margin = ProgramOptions.ItemsExtraHeight / 2;
    // Inset 5 pixels on each side on the second line, shrunk by half the extra height above and
    // below. For example, with an extra height of 4 and h = 16, it is QRect(5, 19, 190, 13).
    EXPECT_EQ(ThumbnailCalls[1].Caption,
              QRect(5, h + 1 + margin, item.width() - 10, h + 1 - 2 * margin));
    EXPECT_NE(image.pixel(inThumbnail), qRgb(255, 0, 255));

    // A column of directories only has no total size: no thumbnails are asked for.
    ThumbnailCalls.clear();
    // Only TotalSize is changed, with the files still listed, and that alone stops the thumbnail
    // calls.
    Column().TotalSize = 0;
    PaintList();
    EXPECT_TRUE(ThumbnailCalls.empty());
}

TEST_F(ColumnDrawingTest, ShowInfoOnRealFiles)
{
    fs::create_directory(Dir / "sub");
    Touch("a.txt", 10);
    // The newline in the description later shows as a space in "Desc". The three bytes of the
    // value match the "(3 B)" in the size field.
    ASSERT_TRUE(Platform::WriteUserAttribute(Dir / "a.txt", "Description", "a\nb"));
    ::link((Dir / "a.txt").c_str(), (Dir / "twin.txt").c_str());
    Touch("b.bin", 20);
    ::chmod((Dir / "b.bin").c_str(), 0444);
    ProgramOptions.ShowReferenceInfo = true;
    Load("a.txt");
    ASSERT_EQ(IndexOf("a.txt"), 1); // sub, a.txt, twin.txt, b.bin
    Column().SetActiveFocus();

    // Built through the same conversions the code uses, so the expectation follows the local time
    // zone and date format.
    const std::string modified = DateTimeText("; ", ConvertFileTime(RawFileTime(FixtureTime, 0)));
    struct TCase
    {
        int Bar, Field;
        std::string Text;
    };
    // TotalSz 40 B is 10 + 10 + 20, since the hard-linked twin counts again and the directory adds
    // nothing. Index is counted from 1, so a.txt at position 1 shows 2.
    const TCase cases[] = {
        {0, 0, "Files 4"},
        {0, 1, "Encrypted 0"},
        {0, 2, "SelNum 0"},
        {0, 3, "SelSz 0 B"},
        {0, 4, "TotalSz 40 B"},
        {1, 0, "Index 2"},
        {1, 1, "Sz 10 B (3 B)"},
        {1, 2, "Attr none"},
        {1, 3, "HL 2"},
        {1, 4, "SC 1"},
        {1, 5, "Title \"" + (Dir / "a.txt") + "\""},
        {1, 6, "Mod " + modified},
        {2, 0, "Desc \"a b\""},
        {3, 3, "Not a link"},
        {3, 0, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Field(c.Bar, c.Field), c.Text);
    }
    // The partition's size and attributes depend on the machine, so only the prefixes are checked.
    EXPECT_EQ(Field(0, 5).rfind("PartSz ", 0), 0u);
    EXPECT_EQ(Field(0, 6).rfind("PartAttr ", 0), 0u);
    EXPECT_EQ(Hint(1, 1),
              "Active file (information is extracted every time the active file is set). Size of "
              "main stream (size of all secondary streams); sometimes you might see a directory "
              "with a no null size, on CDs: Sz 10 B (3 B)");
    const std::string files = Hint(0, 0);
    // Documents 2 matches a.txt and twin.txt, and Generic 1 matches b.bin.
    EXPECT_EQ(files.substr(files.find("Files 4")),
              "Files 4 (Directories 1; Links 0; Programs 0; Documents 2; Generic 1)");
    // While the file has a description, the title hint has the description field's hint appended
    // after the separators. The b.bin case below, with no description, leaves it out.
    EXPECT_EQ(Hint(1, 5),
              "Active file (information is extracted every time the active file is set). "
              "Title: " +
                  Field(1, 5) + " \x7F  \x7F " + Hint(2, 0));
    EXPECT_EQ(ProgramWorkingPath(), Dir.Path() + "/");
    EXPECT_EQ(FunStatContext.status, fsPerfect);

    Column().FocusIndex(IndexOf("b.bin"));
    Column().ShowInfo();
    EXPECT_EQ(Field(1, 2), "Attr R");
    // SC counts differ between the two files, so both values are checked.
    EXPECT_EQ(Field(1, 4), "SC 0");
    EXPECT_EQ(Field(2, 0), "Desc \"\"");
    EXPECT_EQ(Hint(1, 5),
              "Active file (information is extracted every time the active file is set). "
              "Title: " +
                  Field(1, 5));

    // A file gone since the listing: "?" where its facts would be.
    fs::remove(Dir / "twin.txt");
    Column().FocusIndex(IndexOf("twin.txt"));
    Column().ShowInfo();
    EXPECT_EQ(Field(1, 1), "Sz ?");
    EXPECT_EQ(Field(1, 2), "Attr ?");
    EXPECT_EQ(Field(3, 3), "Not a link");
    EXPECT_EQ(FunStatContext.status, fsPerfect);
}

TEST_F(ColumnDrawingTest, ReferenceBar)
{
    Touch("a.txt", 10);
    // The value is 12 bytes long, which is the "(12 B)" the symlink case expects. Its line break
    // shows as a space.
    ASSERT_TRUE(Platform::WriteUserAttribute(Dir / "a.txt", "Description", "target\r\ntext"));
    Touch("build.sh", 5);
    ::chmod((Dir / "build.sh").c_str(), 0755);
    fs::create_symlink(Dir / "a.txt", Dir / "latest");
    // The arguments after the program in Exec become "Param --fast", and Path becomes "Work".
    Dir.WriteFile("tool.desktop",
                  "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + (Dir / "build.sh") +
                      " --fast\nPath=" + Dir.Path() + "\n");
    // Content that cannot be read as a link fills the title with an error and leaves every other
    // reference field empty.
    Dir.WriteFile("broken.desktop", "garbage");
    ProgramOptions.ShowReferenceInfo = true;
    Load("a.txt");
    const std::string modified = DateTimeText("; ", ConvertFileTime(RawFileTime(FixtureTime, 0)));
    struct TCase
    {
        const char *Name;
        std::string Type, Size, Attributes, Title, Modified, Parameters, Work;
    };
    // For the desktop entry, the size and title are those of build.sh, the program named in Exec,
    // and not of the entry file itself.
    const TCase cases[] = {
        {"latest",
         "Type T",
         "Sz 10 B (12 B)",
         "Attr none",
         "Title \"" + (Dir / "a.txt") + "\"",
         "Mod " + modified,
         "Param none",
         "Work none"},
        {"tool.desktop",
         "Type P",
         "Sz 5 B (0 B)",
         "Attr none",
         "Title \"" + (Dir / "build.sh") + "\"",
         "Mod " + modified,
         "Param --fast",
         "Work " + Dir.Path()},
        {"broken.desktop", "", "", "", "Error loading link information", "", "", ""},
        {"a.txt", "", "", "", "Not a link", "", "", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Column().FocusIndex(IndexOf(c.Name));
        Column().ShowInfo();
        EXPECT_EQ(Field(3, 0), c.Type);
        EXPECT_EQ(Field(3, 1), c.Size);
        EXPECT_EQ(Field(3, 2), c.Attributes);
        EXPECT_EQ(Field(3, 3), c.Title);
        EXPECT_EQ(Field(3, 4), c.Modified);
        EXPECT_EQ(Field(3, 5), c.Parameters);
        EXPECT_EQ(Field(3, 6), c.Work);
        EXPECT_EQ(FunStatContext.status, fsPerfect);
    }
    // The desktop entry has no description of its own: its target's is shown, marked as such.
    Column().FocusIndex(IndexOf("tool.desktop"));
    Column().ShowInfo();
    EXPECT_EQ(Field(2, 0), "Desc \"\"");
    ASSERT_TRUE(Platform::WriteUserAttribute(Dir / "build.sh", "Description", "builds"));
    // ShowInfo runs again without refocusing and still reads the attribute just written, so the
    // description is read from disk on each call.
    Column().ShowInfo();
    EXPECT_EQ(Field(2, 0), "Desc \"builds\"");
    // The hint marks the description as the link target's with this separator text.
    EXPECT_NE(Hint(1, 5).find(" \x7F LINK TARGET \x7F "), std::string::npos);
}

TEST_F(ColumnDrawingTest, ActiveFocusPaintRefreshesTheBars)
{
    Touch("a.txt", 10);
    Touch("b.txt", 20);
    Load("b.txt");
    MainWindow->show();
    MainWindow->activateWindow();
    MainWindow->FocusColumn(0, true);
    QCoreApplication::processEvents();
    // Keyboard focus is required because the bars are refreshed only when the list holding focus
    // is painted.
    if (!Column().FileList->hasFocus()) GTEST_SKIP() << "the platform gives no keyboard focus";
    Column().FocusIndex(IndexOf("a.txt"));
    // ActiveTitle is set back by hand, so only the paint can return it to a.txt and refresh the
    // bars.
    Column().ActiveTitle = Dir / "b.txt";
    PaintList();
    EXPECT_EQ(Column().ActiveTitle, Dir / "a.txt");
    EXPECT_EQ(Field(1, 5), "Title \"" + (Dir / "a.txt") + "\"");
    // a.txt is the first entry, so its index counted from 1 is 1.
    EXPECT_EQ(Field(1, 0), "Index 1");
}

TEST_F(ColumnDrawingTest, HotItemIsRecordedWhenPaintedUnderTheMouse)
{
    Touch("a.txt", 10);
    Touch("b.txt", 20);
    Load("a.txt");
    MainWindow->show();
    QCoreApplication::processEvents();
    MyTPanel &list = *Column().FileList;
    const QRect item = list.ItemRect(1);
    QCursor::setPos(list.mapToGlobal(item.center()));
    // Some platforms ignore setPos. Without the cursor really over item 1 the marks below cannot
    // be checked.
    if (list.ItemUnderMouse() != 1) GTEST_SKIP() << "the platform does not move the mouse";
    ProgramOptions.HotTrackColumnItems = true;
    ProgramOptions.FileHoverActive = true;
    PaintList();
    // Both pairs name the first column and the row placed under the cursor.
    EXPECT_EQ(MainWindow->HotItem, (TColumnItem{0, 1}));
    EXPECT_EQ(MainWindow->HoverItem, (TColumnItem{0, 1}));
    EXPECT_TRUE(MainWindow->HotItemPainted);

    // The mouse left it: the mark is cleared and the hover window closed.
    int closed = 0;
    // Counts the close requests, to check that leaving the item closes the hover window exactly
    // once.
    MainWindow->OnCloseFileHover = [&] { ++closed; };
    QCursor::setPos(list.mapToGlobal(QPoint(-50, -50)));
    PaintList();
    EXPECT_FALSE(MainWindow->HotItemPainted);
    EXPECT_EQ(closed, 1);
}

TEST_F(ColumnDrawingTest, NameThatIsNotUtf8)
{
    // The bytes are kept raw in the name, so the title and the drawing both have to handle text
    // that is not valid UTF-8.
    const std::string name = "bad\xFF\xFE name.txt";
    Touch(name, 4);
    Touch("good.txt", 4);
    SetTypeField(true, true);
    Load(name);
    const int index = IndexOf(name);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Column().Item(index)->Title, Dir / name);
    const TItemLook look = ItemLook(*Column().Item(index), false, 28, false, false);
    // The extension is stripped and the raw bytes are kept. Only the Qt conversion on the next
    // line replaces them with U+FFFD.
    EXPECT_EQ(look.NameText, "bad\xFF\xFE name");
    EXPECT_TRUE(QString::fromStdString(look.NameText).contains(QChar(0xFFFD)));
    const QImage image = PaintList();
    EXPECT_FALSE(image.isNull());
    Column().SetActiveFocus();
    EXPECT_EQ(Field(1, 5), "Title \"" + (Dir / name) + "\"");
    // Focusing and filling the bars leaves the stored title byte for byte unchanged.
    EXPECT_EQ(Column().Item(index)->Title, Dir / name);
}

TEST_F(ColumnDrawingTest, WindowScreenshot)
{
    fs::create_directory(Dir / "Photos");
    fs::create_directory(Dir / "Projects");
    Touch("Report.TXT", 2400);
    Touch("notes.pdf", 182000);
    Touch("build.sh", 300);
    ::chmod((Dir / "build.sh").c_str(), 0755);
    Touch("data.bin", 5000000);
    Touch("archive.xyz", 77);
    Touch("README", 1200);
    fs::create_symlink(Dir / "Projects", Dir / "latest");
    Dir.WriteFile("tool.desktop",
                  "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + (Dir / "build.sh") +
                      " --fast\n");
    ASSERT_TRUE(
        Platform::WriteUserAttribute(Dir / "Report.TXT", "Description", "Quarterly\nfigures"));
    ProgramOptions.ShowColumnInfo = true;
    ProgramOptions.ShowFileInfo = true;
    ProgramOptions.ShowFileDesc = true;
    ProgramOptions.ShowReferenceInfo = true;
    // Run again so that the four bar options set above apply before the window is shown.
    MainWindow->Reset(false);
    MainWindow->show();

    struct TShot
    {
        const char *Name;
        bool TypeField, WithExtension, Grid;
    };
    const TShot shots[] = {{"window", false, false, false},
                           {"window-types", true, true, true},
                           {"window-ellipses", true, false, false}};
    for (const TShot &shot : shots) {
        SCOPED_TRACE(shot.Name);
        SetTypeField(shot.TypeField, shot.WithExtension);
        ProgramOptions.ShowGrid = shot.Grid;
        // Each shot reloads both columns so the type-field and grid settings take effect in the
        // drawing.
        Load("Report.TXT", 0);
        Load("data.bin", 1);
        const int selected = Column(0).IndexOfName("notes.pdf");
        ASSERT_GE(selected, 0);
        // The selection flag and the column's count and size are set together by hand, so the
        // totals agree with what is drawn.
        Column(0).Item(selected)->Selected = true;
        Column(0).SelectedCount = 1;
        Column(0).SelectedSize = Column(0).Item(selected)->Size;
        MainWindow->activateWindow();
        MainWindow->FocusColumn(0, true);
        QCoreApplication::processEvents();
        // The whole window is grabbed after the events are processed, so the picture includes
        // focus and bar contents.
        const QImage picture = MainWindow->grab().toImage();
        ASSERT_TRUE(picture.save(QString::fromStdString(PicturePath(shot.Name)), "PNG"));
        EXPECT_EQ(Field(1, 5), "Title \"" + (Dir / "Report.TXT") + "\"");
        // The description's line break shows as a space in the bar.
        EXPECT_EQ(Field(2, 0), "Desc \"Quarterly figures\"");
    }
}

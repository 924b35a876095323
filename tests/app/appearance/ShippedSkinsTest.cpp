// The skins that come with the program: each file is what the program's own skin saving writes
// for its definition, and the high-contrast skin keeps every text readable.
#include "app/appearance/SkinDialog.h"

#include "Libraries/ColorDialog.h"
#include "app/columns/Column.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace {

// Packs the channels as 0x00BBGGRR, red lowest: Rgb(0x12, 0x34, 0x56) gives 0x563412.
constexpr TColor Rgb(int red, int green, int blue)
{
    return static_cast<TColor>(red) | static_cast<TColor>(green) << 8 |
           static_cast<TColor>(blue) << 16;
}

// Reads the whole file in binary so the bytes compare exactly. A missing file yields an empty
// string, which then fails any comparison with a real file.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The light skin is the default options left untouched, so its file records the defaults.
TSkinOptions LightSkin()
{
    return TSkinOptions();
}

TSkinOptions DarkSkin()
{
    TSkinOptions s;
    s.FillingBackPictureColor = Rgb(0x1E, 0x1E, 0x1E);
    s.FillingColor = Rgb(0x2B, 0x2B, 0x2B);
    s.ButtonBriskMarginColor = s.ButtonMarginColor = Rgb(0x5A, 0x5A, 0x5A);
    s.ButtonBackColor = Rgb(0x3A, 0x3A, 0x3A);
    s.ButtonTextColor = Rgb(0xEE, 0xEE, 0xEE);
    s.ButtonTintColor = Rgb(0x4A, 0x4A, 0x4A);
    s.ButtonHotTrackTintColor = Rgb(0x5A, 0x5A, 0x5A);
    s.PushedBriskMarginColor = s.PushedMarginColor = Rgb(0x5A, 0x5A, 0x5A);
    s.PushedBackColor = Rgb(0x2F, 0x4F, 0x6F);
    s.PushedTextColor = Rgb(0xFF, 0xFF, 0xFF);
    s.PushedTintColor = Rgb(0x3F, 0x5F, 0x7F);
    s.PushedHotTrackTintColor = Rgb(0x4F, 0x6F, 0x8F);
    s.WindowBriskMarginColor = s.WindowMarginColor = Rgb(0x50, 0x50, 0x50);
    s.WindowBackColor = Rgb(0x1E, 0x1E, 0x1E);
    s.WindowTextColor = Rgb(0xE0, 0xE0, 0xE0);
    s.WindowTintColor = Rgb(0x1E, 0x1E, 0x1E);
    s.MouseMenuBackColor = Rgb(0x3A, 0x3A, 0x3A);
    s.MouseMenuTextColor = Rgb(0xF0, 0xF0, 0xF0);
    s.ActiveFocusBriskMarginColor = s.ActiveFocusMarginColor = Rgb(0x3C, 0x7F, 0xC0);
    s.ActiveFocusBackColor = Rgb(0x26, 0x4F, 0x78);
    s.ActiveFocusTextColor = Rgb(0xFF, 0xFF, 0xFF);
    s.ActiveFocusTintColor = Rgb(0x2F, 0x5F, 0x8F);
    s.InactiveFocusBriskMarginColor = s.InactiveFocusMarginColor = Rgb(0x5A, 0x5A, 0x5A);
    s.InactiveFocusBackColor = Rgb(0x3A, 0x3D, 0x41);
    s.InactiveFocusTextColor = Rgb(0xE0, 0xE0, 0xE0);
    s.InactiveFocusTintColor = Rgb(0x45, 0x48, 0x4D);
    s.SelectionBriskMarginColor = s.SelectionMarginColor = Rgb(0x33, 0x36, 0x38);
    s.SelectionBackColor = Rgb(0x2A, 0x2D, 0x2E);
    s.SelectionTextColor = Rgb(0xFF, 0xB4, 0x54);
    s.SelectionTintColor = Rgb(0x33, 0x36, 0x38);
    s.GridColor = Rgb(0x4A, 0x4A, 0x4A);
    s.ThumbTextColor = Rgb(0xA8, 0xA8, 0xA8);
    s.DirsBackColor = Rgb(0x5A, 0x4A, 0x2A);
    s.DirsTextColor = Rgb(0xF5, 0xE6, 0xC8);
    s.LinksBackColor = Rgb(0x1E, 0x5E, 0x2E);
    s.LinksTextColor = Rgb(0xE0, 0xFF, 0xE0);
    s.ProgsBackColor = Rgb(0x6E, 0x5A, 0x1E);
    s.ProgsTextColor = Rgb(0xFF, 0xF0, 0xC0);
    s.DocsBackColor = Rgb(0x1E, 0x2E, 0x6E);
    s.DocsTextColor = Rgb(0xE0, 0xE8, 0xFF);
    s.FilesBackColor = Rgb(0x3A, 0x3A, 0x3A);
    s.FilesTextColor = Rgb(0xE0, 0xE0, 0xE0);
    return s;
}

// Besides colours, this skin sets the toolbar button style and zero scrollbar translucency. The
// round-trip test compares those two separately. Its text colours are checked against their
// backgrounds in HighContrastTextsReachAA.
TSkinOptions HighContrastSkin()
{
    TSkinOptions s;
    const TColor black = 0, white = Rgb(0xFF, 0xFF, 0xFF), yellow = Rgb(0xFF, 0xFF, 0);
    s.ToolbarButtonsStyle = "Round corners";
    s.ScrollbarBackTranslucency = 0;
    s.FillingBackPictureColor = s.FillingColor = black;
    s.ButtonBriskMarginColor = s.ButtonMarginColor = white;
    s.ButtonBackColor = s.ButtonTintColor = black;
    s.ButtonHotTrackTintColor = Rgb(0x20, 0x20, 0x20);
    s.ButtonTextColor = white;
    s.PushedBriskMarginColor = s.PushedMarginColor = yellow;
    s.PushedBackColor = s.PushedTintColor = Rgb(0, 0, 0x80);
    s.PushedHotTrackTintColor = Rgb(0, 0, 0xA0);
    s.PushedTextColor = white;
    s.WindowBriskMarginColor = s.WindowMarginColor = white;
    s.WindowBackColor = s.WindowTintColor = black;
    s.WindowTextColor = white;
    s.MouseMenuBackColor = black;
    s.MouseMenuTextColor = yellow;
    s.ActiveFocusBriskMarginColor = s.ActiveFocusMarginColor = white;
    s.ActiveFocusBackColor = s.ActiveFocusTintColor = yellow;
    s.ActiveFocusTextColor = black;
    s.InactiveFocusBriskMarginColor = s.InactiveFocusMarginColor = yellow;
    s.InactiveFocusBackColor = s.InactiveFocusTintColor = Rgb(0x30, 0x30, 0x30);
    s.InactiveFocusTextColor = yellow;
    s.SelectionBriskMarginColor = s.SelectionMarginColor = Rgb(0, 0xFF, 0xFF);
    s.SelectionBackColor = s.SelectionTintColor = black;
    s.SelectionTextColor = Rgb(0, 0xFF, 0xFF);
    s.GridColor = white;
    s.ThumbTextColor = yellow;
    s.DirsBackColor = yellow;
    s.DirsTextColor = black;
    s.LinksBackColor = Rgb(0, 0xFF, 0);
    s.LinksTextColor = black;
    s.ProgsBackColor = Rgb(0, 0xFF, 0xFF);
    s.ProgsTextColor = black;
    s.DocsBackColor = Rgb(0xFF, 0x80, 0xFF);
    s.DocsTextColor = black;
    s.FilesBackColor = white;
    s.FilesTextColor = black;
    return s;
}

// Pairs a shipped file name with the function that builds its definition. Every test walks
// ShippedSkins, so a new shipped skin needs an entry in the table.
struct TShippedSkin
{
    const char *FileName;
    TSkinOptions (*Definition)();
};
const TShippedSkin ShippedSkins[] = {
    {"Light.vds", &LightSkin},
    {"Dark.vds", &DarkSkin},
    {"High contrast.vds", &HighContrastSkin},
};

// The trailing slash lets file names be appended directly.
std::string SourceSkinsFolder()
{
    return std::string(VELMORDIAN_SOURCE_DIR) + "/skins/";
}

// The relative luminance of a colour (0x00BBGGRR).
double Luminance(TColor color)
{
    // Uses the WCAG linearisation: channel values at or below 0.03928 are scaled linearly, higher
    // ones by the 2.4 power curve. Red comes from the low byte, blue from the high byte. White
    // gives 1.0 and black 0.
    const auto channel = [](TColor value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color & 0xFF) + 0.7152 * channel((color >> 8) & 0xFF) +
           0.0722 * channel((color >> 16) & 0xFF);
}

// Orders the two luminances so argument order does not matter; the result runs from 1 to 21.
// Yellow on black: yellow's luminance is 0.2126 + 0.7152 = 0.9278, so the ratio is 0.9778 / 0.05 ≈
// 19.6.
double ContrastRatio(TColor a, TColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class ShippedSkinsTest : public TStatusTest
{
protected:
    // Colour names are registered and the portable program folder is pointed at the temporary Home
    // before the skin form is built.
    void SetUp() override
    {
        TStatusTest::SetUp();
        RegisterColorNames();
        UsePortableProgramFolder(Home.Path());
        Form = std::make_unique<TSkinForm>(nullptr);
    }
    // Tears down in reverse order. The form goes first, then the global SkinOptions are reset so
    // the next test inherits no loaded skin, and last the portable folder is cleared.
    void TearDown() override
    {
        Form.reset();
        SkinOptions.Reset(true);
        UsePortableProgramFolder("");
        TStatusTest::TearDown();
    }
    TTempDir Home;
    std::unique_ptr<TSkinForm> Form;
};

} // namespace

// Round trip for each skin. The definition, saved by the form, must match the shipped file byte
// for byte. The shipped file, loaded fully, must then give back every colour row, the toolbar
// style and the scrollbar translucency.
TEST_F(ShippedSkinsTest, EachFileIsWhatTheProgramWrites)
{
    // VELMORDIAN_WRITE_SKINS names a folder to write the files into (to make them anew).
    const char *writeTo = std::getenv("VELMORDIAN_WRITE_SKINS");
    for (const TShippedSkin &skin : ShippedSkins) {
        SCOPED_TRACE(skin.FileName);
        SkinOptions = skin.Definition();
        const std::string written = Home / skin.FileName;
        Form->SaveSkinTo(written);
        ASSERT_TRUE(fs::exists(written));
        // The copy happens before the comparison, so the new files are written even when the
        // comparison fails.
        if (writeTo)
            fs::copy_file(written,
                          std::string(writeTo) + "/" + skin.FileName,
                          fs::copy_options::overwrite_existing);
        EXPECT_EQ(ReadAll(SourceSkinsFolder() + skin.FileName), ReadAll(written));
        // Loaded fully, the file gives the definition back.
        SkinOptions.Reset(true);
        Form->FullLoad = true;
        Form->LoadSkin(SourceSkinsFolder() + skin.FileName);
        const TSkinOptions expected = skin.Definition();
        // Each row holds a member pointer into TSkinOptions, so one loop covers every colour.
        // row.Key names the row that fails.
        for (const TSkinColorRow &row : SkinColorRows())
            EXPECT_EQ(SkinOptions.*row.Field, expected.*row.Field) << row.Key;
        EXPECT_EQ(SkinOptions.ToolbarButtonsStyle, expected.ToolbarButtonsStyle);
        EXPECT_EQ(SkinOptions.ScrollbarBackTranslucency, expected.ScrollbarBackTranslucency);
    }
}

// Each copy in the built program's Skins folder must equal the source file. A missing copy reads
// as empty and fails.
TEST_F(ShippedSkinsTest, TheProgramCopiesThemBesideItself)
{
    for (const TShippedSkin &skin : ShippedSkins)
        EXPECT_EQ(ReadAll(std::string(VELMORDIAN_PROGRAM_DIR) + "/Skins/" + skin.FileName),
                  ReadAll(SourceSkinsFolder() + skin.FileName))
            << skin.FileName;
}

// The shipped file is loaded, not the definition, so the check covers what users actually get.
TEST_F(ShippedSkinsTest, HighContrastTextsReachAA)
{
    Form->FullLoad = true;
    Form->LoadSkin(SourceSkinsFolder() + "High contrast.vds");
    const TSkinOptions &s = SkinOptions;
    // Every text colour against each colour it is drawn on: faces run from their background to
    // their tint, and the hot-tracked buttons to the hot-track tint.
    struct TPair
    {
        const char *What;
        TColor Text, Back;
    } pairs[] = {
        {"window text on window", s.WindowTextColor, s.WindowBackColor},
        {"window text on window tint", s.WindowTextColor, s.WindowTintColor},
        {"window text on filling", s.WindowTextColor, s.FillingColor},
        {"button text on button", s.ButtonTextColor, s.ButtonBackColor},
        {"button text on tint", s.ButtonTextColor, s.ButtonTintColor},
        {"button text on hot tint", s.ButtonTextColor, s.ButtonHotTrackTintColor},
        {"pushed text on pushed", s.PushedTextColor, s.PushedBackColor},
        {"pushed text on tint", s.PushedTextColor, s.PushedTintColor},
        {"pushed text on hot tint", s.PushedTextColor, s.PushedHotTrackTintColor},
        {"active focus", s.ActiveFocusTextColor, s.ActiveFocusBackColor},
        {"active focus tint", s.ActiveFocusTextColor, s.ActiveFocusTintColor},
        {"inactive focus", s.InactiveFocusTextColor, s.InactiveFocusBackColor},
        {"inactive focus tint", s.InactiveFocusTextColor, s.InactiveFocusTintColor},
        {"selection", s.SelectionTextColor, s.SelectionBackColor},
        {"selection tint", s.SelectionTextColor, s.SelectionTintColor},
        {"mouse menu", s.MouseMenuTextColor, s.MouseMenuBackColor},
        {"thumbnail lines", s.ThumbTextColor, s.WindowBackColor},
        {"directories", s.DirsTextColor, s.DirsBackColor},
        {"links", s.LinksTextColor, s.LinksBackColor},
        {"programs", s.ProgsTextColor, s.ProgsBackColor},
        {"documents", s.DocsTextColor, s.DocsBackColor},
        {"files", s.FilesTextColor, s.FilesBackColor},
    };
    // 4.5 is the WCAG AA minimum for normal text. A failure prints the pair's name and its ratio.
    for (const TPair &pair : pairs) {
        const double ratio = ContrastRatio(pair.Text, pair.Back);
        EXPECT_GE(ratio, 4.5) << pair.What << ": " << ratio;
    }
    // The faces are opaque, so the ratios are what the eye sees.
    EXPECT_FALSE(s.UseBackPicture);
    for (std::int32_t value : {s.ControlBackTranslucency,
                               s.WindowBackTranslucency,
                               s.WindowActiveFocusBackTranslucency,
                               s.WindowInactiveFocusBackTranslucency,
                               s.WindowSelectionBackTranslucency})
        EXPECT_EQ(value, 0);
    // Checks the formula at its known limit: black against white gives 1.05 / 0.05 = 21.
    EXPECT_NEAR(ContrastRatio(0, 0xFFFFFF), 21.0, 1e-9);
}

// Builds a temporary folder with directories, a link and files of several kinds, so each list
// colour appears. For each skin it saves a screenshot and checks that an empty list area takes
// WindowBackColor as soon as the skin loads.
TEST_F(ShippedSkinsTest, TheMainWindowTakesEachSkinAtOnce)
{
    // ProgramOptions is global, so it is saved here and restored at the end.
    const TProgramOptions savedOptions = ProgramOptions;
    ProgramOptions.FirstRun = false;
    SetDefaultExtensionLists();
    fs::create_directory(Home / "Photos");
    fs::create_directory(Home / "Projects");
    // Each file is its name's length times 300 bytes, so sizes differ: "README" is 1800 bytes and
    // "Report.txt" 3000.
    for (const char *name : {"Report.txt", "notes.pdf", "build.sh", "data.bin", "README"})
        Home.WriteFile(name, std::string(std::strlen(name) * 300, 'x'));
    // The symbolic link gives the list a link entry to draw.
    fs::create_symlink(Home / "Projects", Home / "latest");
    auto main = std::make_unique<TMainForm>();
    main->resize(900, 560);
    main->BusyCount = 0;
    main->Initialised = true;
    main->show();
    main->Reset(false);
    for (int i : {0, 1})
        main->Columns[i]->LoadDirectory(true,
                                        -1,
                                        -1,
                                        std::numeric_limits<int>::min(),
                                        -1,
                                        Home / (i == 0 ? "Report.txt" : "data.bin"));
    TColumn &first = *main->Columns[0];
    // A selected item makes the selection colours show in the screenshots.
    first.Item(first.IndexOfName("notes.pdf"))->Selected = true;
    const std::string folder = TestOutputPath("screenshots");
    fs::create_directories(folder);
    for (const TShippedSkin &skin : ShippedSkins) {
        SCOPED_TRACE(skin.FileName);
        Form->FullLoad = true;
        Form->LoadSkin(SourceSkinsFolder() + skin.FileName);
        main->FocusColumn(0, true);
        // Pending events are processed so the repaint for the new skin lands before the grab.
        QCoreApplication::processEvents();
        const QImage picture = main->grab().toImage();
        // "High contrast.vds" becomes "High-contrast", which is saved as skin-High-contrast.png.
        std::string name = fs::path(skin.FileName).stem().string();
        for (char &c : name)
            if (c == ' ') c = '-';
        ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/skin-" + name + ".png"), "PNG"));
        // An empty part of a list shows the skin's window background, without a restart.
        const MyTPanel *list = main->Columns[1]->FileList;
        // Takes a point a third of the way across and 12 pixels above the bottom of the second
        // column's list. It is mapped into main window coordinates because the grab covers the
        // whole window.
        const QPoint empty =
            list->mapTo(main.get(), QPoint(list->width() / 3, list->height() - 12));
        const QColor seen = picture.pixelColor(empty);
        const TColor back = SkinOptions.WindowBackColor;
        // Unpacks 0x00BBGGRR into red, green and blue for QColor.
        EXPECT_EQ(seen, QColor(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF))
            << seen.name().toStdString();
    }
    main.reset();
    // The options are restored only after the main window has been destroyed.
    ProgramOptions = savedOptions;
}

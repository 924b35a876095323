// Skins: reading and writing them in skin files and in the options, what bad files give, the
// skins menu, the background picture choice and the dialog's controls.
#include "app/appearance/SkinDialog.h"

#include "Libraries/ColorDialog.h"
#include "Libraries/Program.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolButton>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode so that CR LF endings reach the comparisons unchanged; a path that
// cannot be opened gives an empty string.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, so a skin in a subfolder such as "Dark/Blue.vds" can be
// written directly; binary mode keeps the "\r\n" the tests put in the text.
void WriteAll(const std::string &path, const std::string &content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Each test gets a fresh dialog, skin options reset with Reset(true) and a portable program folder
// inside its own temporary Home, and TearDown undoes these steps in reverse order.
class SkinDialogTest : public TStatusTest
{
protected:
    void SetUp() override
    {
        TStatusTest::SetUp();
        RegisterColorNames();
        // Points the program folder at the temporary Home, so OptionsDirectory(), and the Skins
        // folder under it, are made anew for each test.
        UsePortableProgramFolder(Home.Path());
        SkinOptions.Reset(true);
        fs::create_directories(SkinsFolder());
        // The dialog is made only after the Skins folder exists.
        Form = std::make_unique<TSkinForm>(nullptr);
    }
    void TearDown() override
    {
        // The dialog goes first, before the options it works on are reset and the program folder
        // is put back.
        Form.reset();
        SkinOptions.Reset(true);
        UsePortableProgramFolder("");
        TStatusTest::TearDown();
    }
    // Ends in a slash so skin names can be appended directly.
    std::string SkinsFolder() const { return OptionsDirectory() + "Skins/"; }
    // A skin file of the lines given, CR LF ended.
    std::string SkinFile(const std::string &name, const std::vector<std::string> &lines)
    {
        std::string text;
        for (const std::string &line : lines)
            text += line + "\r\n";
        // Returns the full path so a test can pass it straight to LoadSkin.
        const std::string path = SkinsFolder() + name;
        WriteAll(path, text);
        return path;
    }

    // Temporary folder that holds the program folder for one test.
    TTempDir Home;
    // The dialog under test; TearDown destroys it before the shared SkinOptions are reset.
    std::unique_ptr<TSkinForm> Form;
};

} // namespace

TEST_F(SkinDialogTest, OnlyColoursChangesTheColoursAndNothingElse)
{
    const std::string file = SkinFile("Blue.vds",
                                      {"[Skin_Main]",
                                       "UseBackPicture=TRUE",
                                       "FadeBackPicture=20",
                                       "WindowBackTranslucency=50",
                                       "ToolbarButtonsStyle=Single oval",
                                       "[Skin_Colors]",
                                       "WindowBackColor=255",
                                       "GridColor=Light Gray"});
    // These main-section values differ from what the file holds, so the checks show whether a
    // colours-only load touched them.
    SkinOptions.FadeBackPicture = 45;
    SkinOptions.WindowMarginTranslucency = 35;
    SkinOptions.HintPanelAsWindow = true;
    SkinOptions.FilesTextColor = 77; // absent from the file: back to its default
    Form->FullLoad = false;
    Form->LoadSkin(file);
    // With FullLoad false the [Skin_Main] lines are ignored: UseBackPicture,
    // WindowBackTranslucency and the button style keep their reset values, and the fade 45, margin
    // 35 and hint flag set above survive.
    EXPECT_FALSE(SkinOptions.UseBackPicture);
    EXPECT_EQ(SkinOptions.FadeBackPicture, 45);
    EXPECT_EQ(SkinOptions.WindowMarginTranslucency, 35);
    EXPECT_EQ(SkinOptions.WindowBackTranslucency, 0);
    EXPECT_TRUE(SkinOptions.HintPanelAsWindow);
    EXPECT_EQ(SkinOptions.ToolbarButtonsStyle, "Double oval");
    // Both colour lines are read, one as a number and one as a colour name.
    EXPECT_EQ(SkinOptions.WindowBackColor, 255u);
    EXPECT_EQ(SkinOptions.GridColor, 0xA0A0A0u);
    EXPECT_EQ(SkinOptions.FilesTextColor, TSkinOptions().FilesTextColor);
    // The last skin name is the file's name without its folder or ".vds".
    EXPECT_EQ(Form->LastSkinName, "Blue");

    // A full load of the same file takes every [Skin_Main] key, and keys the file lacks go back to
    // defaults: margin 35 becomes 0 and the hint flag turns false.
    Form->FullLoad = true;
    Form->LoadSkin(SkinsFolder() + "Blue"); // the extension is added
    EXPECT_TRUE(SkinOptions.UseBackPicture);
    EXPECT_EQ(SkinOptions.FadeBackPicture, 20);
    EXPECT_EQ(SkinOptions.WindowMarginTranslucency, 0);
    EXPECT_EQ(SkinOptions.WindowBackTranslucency, 50);
    EXPECT_FALSE(SkinOptions.HintPanelAsWindow);
    EXPECT_EQ(SkinOptions.ToolbarButtonsStyle, "Single oval");
}

TEST_F(SkinDialogTest, ValuesOutsideTheListsTakeTheFirstItem)
{
    // Each case is one line of a one-key skin, the field it sets, reached through a member
    // pointer, and the value expected after loading.
    struct TCase
    {
        const char *Line;
        std::int32_t TSkinOptions::*Field;
        std::int32_t Expected;
    } cases[] = {
        {"FadeBackPicture=33", &TSkinOptions::FadeBackPicture, 0},
        {"FadeBackPicture=35", &TSkinOptions::FadeBackPicture, 35},
        {"FadeBackPicture=", &TSkinOptions::FadeBackPicture, 70},
        {"GammaBackPicture=75", &TSkinOptions::GammaBackPicture, 1},
        {"GammaBackPicture=250", &TSkinOptions::GammaBackPicture, 250},
        {"GammaBackPicture=1000", &TSkinOptions::GammaBackPicture, 1000},
        {"RotateRGBackPicture=7", &TSkinOptions::RotateRGBackPicture, -180},
        {"RotateGBBackPicture=-175", &TSkinOptions::RotateGBBackPicture, -175},
        {"ScrollbarBackTranslucency=101", &TSkinOptions::ScrollbarBackTranslucency, 0},
        {"ScrollbarBackTranslucency=abc", &TSkinOptions::ScrollbarBackTranslucency, 0},
        {"ControlBackTranslucency=100", &TSkinOptions::ControlBackTranslucency, 100},
    };
    // A value that is not an item of its control's list becomes the list's first item: 33 gives 0
    // while 35 is kept, 7 gives -180, 101 and "abc" give 0; an empty value gives the default 70
    // instead.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Line);
        // Each case rewrites the same file; FullLoad stays as SetUp left it, and under that
        // setting [Skin_Main] is read.
        Form->LoadSkin(SkinFile("Case.vds", {"[Skin_Main]", c.Line}));
        EXPECT_EQ(SkinOptions.*c.Field, c.Expected);
    }
    // The same rule holds for text lists: "Square" is no toolbar button style and takes "Round
    // corners", while "Top edge" is kept.
    Form->LoadSkin(SkinFile(
        "Case.vds", {"[Skin_Main]", "ToolbarButtonsStyle=Square", "NonOvalButtonsStyle=Top edge"}));
    EXPECT_EQ(SkinOptions.ToolbarButtonsStyle, "Round corners");
    EXPECT_EQ(SkinOptions.NonOvalButtonsStyle, "Top edge");
}

TEST_F(SkinDialogTest, OlderKeys)
{
    // Each case is a skin's lines and the three window translucencies expected after loading it.
    struct TCase
    {
        std::vector<std::string> Lines;
        std::int32_t WindowBack, WindowMargin, SelectionBack;
    } cases[] = {
        {{"[Skin_Main]", "TransparentWindows=TRUE"}, 100, 0, 0},
        {{"[Skin_Main]", "TransparentWindows=FALSE"}, 0, 0, 0},
        {{"[Skin_Main]", "TransparentWindows=TRUE", "WindowBackTranslucency=20"}, 20, 0, 0},
        {{"[Skin_Main]",
          "ColumnMarginTranslucency=15",
          "ColumnBackTranslucency=25",
          "ColumnSelectionBackTranslucency=45"},
         25,
         15,
         45},
        {{"[Skin_Main]", "ColumnBackTranslucency=25", "WindowBackTranslucency=30"}, 30, 0, 0},
    };
    // TransparentWindows=TRUE stands for a window back translucency of 100 and FALSE for 0, and
    // the Column* keys fill the matching Window* fields; in both, a WindowBackTranslucency key in
    // the same file wins (20 over 100, 30 over 25).
    for (const TCase &c : cases) {
        // The last line of each case labels it in failure output.
        SCOPED_TRACE(c.Lines.back());
        Form->LoadSkin(SkinFile("Old.vds", c.Lines));
        EXPECT_EQ(SkinOptions.WindowBackTranslucency, c.WindowBack);
        EXPECT_EQ(SkinOptions.WindowMarginTranslucency, c.WindowMargin);
        EXPECT_EQ(SkinOptions.WindowSelectionBackTranslucency, c.SelectionBack);
    }
    // Only a full load reads them.
    SkinOptions.WindowBackTranslucency = 5;
    // A colours-only load of the same old key leaves the 5 set just before.
    Form->FullLoad = false;
    Form->LoadSkin(SkinFile("Old.vds", {"[Skin_Main]", "TransparentWindows=TRUE"}));
    EXPECT_EQ(SkinOptions.WindowBackTranslucency, 5);
}

TEST_F(SkinDialogTest, SavedFilesAreExchangeable)
{
    SkinOptions.WindowBackColor = 0x00332211; // red 0x11, green 0x22, blue 0x33
    SkinOptions.FadeBackPicture = 40;
    // Saving to a name without extension writes "Mine.vds" and records both the file and the skin
    // name.
    Form->SaveSkinTo(SkinsFolder() + "Mine");
    ASSERT_FALSE(Form->SkinFiles.FileName().empty());
    const std::string text = ReadAll(SkinsFolder() + "Mine.vds");
    EXPECT_EQ(Form->LastSkinName, "Mine");
    // rfind from position 0 can only match at the start, so this checks that the file begins with
    // [Skin_Main] and these keys in this order.
    EXPECT_EQ(text.rfind("[Skin_Main]\r\nUseBackPicture=FALSE\r\nBackPictureFileTitle=\r\n"
                         "StretchBackPicture=TRUE\r\nFitBeforeTileBackPicture=TRUE\r\n"
                         "FadeBackPicture=40\r\nRotateRGBackPicture=0\r\n",
                         0),
              0u)
        << text;
    // Colours are written as decimal numbers: 0x33 * 65536 + 0x22 * 256 + 0x11 = 3342336 + 8704 +
    // 17 = 3351057.
    EXPECT_NE(text.find("\r\nWindowBackColor=3351057\r\n"), std::string::npos);
    // The main section ends with ScrollbarThumbBackTranslucency and a blank line, and
    // [Skin_Colors] starts with FillingBackPictureColor, white as 16777215.
    EXPECT_NE(text.find("\r\nScrollbarThumbBackTranslucency=0\r\n\r\n[Skin_Colors]\r\n"
                        "FillingBackPictureColor=16777215\r\n"),
              std::string::npos);
    // A skin file gets neither the global settings section nor the older TransparentWindows key.
    EXPECT_EQ(text.find("Skin_Global"), std::string::npos);
    EXPECT_EQ(text.find("TransparentWindows"), std::string::npos);
    // The first '\n' after FilesTextColor sits right after the first '\r' after it, so that line
    // also ends in CR LF.
    EXPECT_EQ(text.find('\n', text.find("FilesTextColor")) - 1,
              text.find('\r', text.find("FilesTextColor")));
    // Read back fully, every field is as it was.
    const TSkinOptions saved = SkinOptions;
    // Reset and reload in full; every colour row of SkinColorRows() must come back equal, with its
    // key in any failure message.
    SkinOptions.Reset(true);
    Form->LoadSkin(SkinsFolder() + "Mine.vds");
    EXPECT_EQ(SkinOptions.WindowBackColor, saved.WindowBackColor);
    EXPECT_EQ(SkinOptions.FadeBackPicture, 40);
    for (const TSkinColorRow &row : SkinColorRows())
        EXPECT_EQ(SkinOptions.*row.Field, saved.*row.Field) << row.Key;
}

TEST_F(SkinDialogTest, APictureOfTheBackPicturesFolderIsKeptByItsName)
{
    // The contents don't matter here; the file only has to exist in the BackPictures folder.
    const std::string picture = OptionsDirectory() + "BackPictures/Sky.png";
    WriteAll(picture, "not really a picture");
    SkinOptions.UseBackPicture = true;
    SkinOptions.BackPictureFileTitle = picture;
    // A picture inside the BackPictures folder is written by its file name alone.
    Form->SaveSkinTo(SkinsFolder() + "Sky.vds");
    EXPECT_NE(ReadAll(SkinsFolder() + "Sky.vds").find("\r\nBackPictureFileTitle=Sky.png\r\n"),
              std::string::npos);
    SkinOptions.Reset(true);
    Form->LoadSkin(SkinsFolder() + "Sky.vds");
    // Reading puts the folder back in front, giving the full path, and an existing file leaves the
    // picture state empty.
    EXPECT_EQ(SkinOptions.BackPictureFileTitle, picture);
    EXPECT_EQ(BackPictureState(SkinOptions), "");
    // A picture elsewhere keeps its full path.
    const std::string elsewhere = Home / "Pictures/Sea.png";
    SkinOptions.BackPictureFileTitle = elsewhere;
    // Sea.png is never created, yet the save still writes its full path.
    Form->SaveSkinTo(SkinsFolder() + "Sea.vds");
    EXPECT_NE(
        ReadAll(SkinsFolder() + "Sea.vds").find("\r\nBackPictureFileTitle=" + elsewhere + "\r\n"),
        std::string::npos);
}

TEST_F(SkinDialogTest, AMissingPictureStillLoadsTheSkin)
{
    // The skin names a picture that is not in the BackPictures folder.
    Form->LoadSkin(SkinFile("Gone.vds",
                            {"[Skin_Main]",
                             "UseBackPicture=TRUE",
                             "BackPictureFileTitle=Gone.jpg",
                             "[Skin_Colors]",
                             "WindowBackColor=0"}));
    // A missing picture shows no error and doesn't stop the colours from loading; the picture
    // state names the full path that was looked for.
    EXPECT_TRUE(ShownErrors().empty());
    EXPECT_EQ(SkinOptions.WindowBackColor, 0u);
    EXPECT_EQ(BackPictureState(SkinOptions),
              "The background picture is missing: " + OptionsDirectory() + "BackPictures/Gone.jpg");
    // The dialog's label shows the same state text.
    Form->SetControlsFromSkin();
    EXPECT_EQ(Form->BackPictureLabel->text().toStdString(), BackPictureState(SkinOptions));
}

TEST_F(SkinDialogTest, ProposedNames)
{
    // ProposedSkinName keeps a given name; with none it gives "White" for the default back colour
    // and "*" for a colour it has no name for.
    EXPECT_EQ(ProposedSkinName("", TSkinOptions().WindowBackColor), "White");
    EXPECT_EQ(ProposedSkinName("Night", 0xFFFFFF), "Night");
    EXPECT_EQ(ProposedSkinName("", 0x123456), "*");
    std::string start;
    // The hook stands in for the file dialog: it records the start path and cancels by returning
    // an empty name.
    Form->AskSaveFileName = [&](const std::string &s) {
        start = s;
        return std::string();
    };
    // A cancelled save writes nothing; the start path was the Skins folder plus the proposed name.
    Form->SaveAs();
    EXPECT_EQ(start, SkinsFolder() + "White");
    EXPECT_FALSE(fs::exists(SkinsFolder() + "White.vds"));
    SkinOptions.WindowBackColor = 0x123456;
    Form->AskSaveFileName = [&](const std::string &s) {
        start = s;
        return SkinsFolder() + "Chosen";
    };
    // With "*" proposed, the start path is just the Skins folder; a chosen name without extension
    // is saved as "Chosen.vds" and becomes the last skin name.
    Form->SaveAs();
    EXPECT_EQ(start, SkinsFolder());
    EXPECT_TRUE(fs::exists(SkinsFolder() + "Chosen.vds"));
    EXPECT_EQ(Form->LastSkinName, "Chosen");
}

TEST_F(SkinDialogTest, SaveAsNeverReplacesASkinFileWithoutAQuestionAboutIt)
{
    // The dialog's own question comes for the name with its suffix.
    const std::unique_ptr<QFileDialog> dialog(
        NewSkinSaveDialog(Form.get(), SkinsFolder() + "White"));
    // The dialog adds "vds" itself and keeps its overwrite confirmation on, so its own question is
    // about "White.vds".
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("vds"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));

    // A dialog that gives back the name without it (as a desktop's own dialog may) asked about
    // another file: the program asks about the one it writes.
    SkinFile("White.vds", {"[Skin_Colors]", "WindowBackColor=255"});
    // The file holds WindowBackColor=255, while the reset skin's back colour is white, so a
    // replacement changes the bytes.
    const std::string before = ReadAll(SkinsFolder() + "White.vds");
    // The hook returns the name without its suffix.
    Form->AskSaveFileName = [&](const std::string &) { return SkinsFolder() + "White"; };
    struct TCase
    {
        int Answer;
        bool Replaced;
    };
    // Answering No must leave the file as it was and Yes must replace it; each run shows exactly
    // one box naming the file with its suffix.
    for (const TCase &c :
         {TCase{MessageBoxAnswer::No, false}, TCase{MessageBoxAnswer::Yes, true}}) {
        SCOPED_TRACE(c.Answer);
        Boxes.Shown.clear();
        Boxes.Answer = c.Answer;
        Form->SaveAs();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].Text,
                  "The skin file \"White.vds\" already exists.\nDo you want to replace it?");
        EXPECT_EQ(ReadAll(SkinsFolder() + "White.vds") == before, !c.Replaced);
    }
    // A new name, or one the dialog gave with its suffix, is not asked about again.
    Boxes.Shown.clear();
    // A name given with the suffix was already confirmed by the dialog, so it is written without a
    // box; a new name has nothing to replace.
    Form->AskSaveFileName = [&](const std::string &) { return SkinsFolder() + "White.vds"; };
    Form->SaveAs();
    Form->AskSaveFileName = [&](const std::string &) { return SkinsFolder() + "Fresh"; };
    Form->SaveAs();
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_TRUE(fs::exists(SkinsFolder() + "Fresh.vds"));
}

namespace {

// Finds the submenu with the given caption, ignoring '&' accelerator marks; nullptr if there is
// none.
QMenu *SubMenu(QMenu *menu, const QString &caption)
{
    for (QAction *item : menu->actions())
        if (item->menu() && item->text().remove(QLatin1Char('&')) == caption) return item->menu();
    return nullptr;
}

// Like SubMenu but for plain items only, so a folder and a skin of the same caption are told
// apart.
QAction *Item(QMenu *menu, const QString &caption)
{
    for (QAction *item : menu->actions())
        if (!item->menu() && item->text().remove(QLatin1Char('&')) == caption) return item;
    return nullptr;
}

} // namespace

TEST_F(SkinDialogTest, TheMenuOfTheSkinsFolder)
{
    // A skin in a subfolder, one with an upper-case extension and a file that is no skin.
    SkinFile("Dark/Blue.vds", {"[Skin_Colors]", "WindowBackColor=4194304"});
    SkinFile("Light.VDS", {"[Skin_Colors]", "WindowBackColor=16777215"});
    SkinFile("Notes.txt", {"nothing"});
    QMenu menu;
    Form->FullLoad = true;
    Form->BuildMenu(&menu);
    const QList<QAction *> items = menu.actions();
    ASSERT_GE(items.size(), 5);
    // The menu starts with a bold title naming the load mode, then Edit, Save as and Default, a
    // separator, and then the skins.
    EXPECT_EQ(items[0]->text().toStdString(), "Skins (full load)");
    EXPECT_TRUE(items[0]->font().bold());
    EXPECT_EQ(items[1]->text().toStdString(), "Edit");
    EXPECT_EQ(items[2]->text().toStdString(), "Save as");
    EXPECT_EQ(items[3]->text().toStdString(), "Default");
    EXPECT_TRUE(items[4]->isSeparator());
    // Light.VDS is listed despite its upper-case extension; Notes.txt is not.
    EXPECT_NE(Item(&menu, QStringLiteral("Light")), nullptr);
    EXPECT_EQ(Item(&menu, QStringLiteral("Notes")), nullptr);
    QMenu *dark = SubMenu(&menu, QStringLiteral("Dark"));
    ASSERT_NE(dark, nullptr);
    QAction *blue = Item(dark, QStringLiteral("Blue"));
    ASSERT_NE(blue, nullptr);
    // Triggering a skin item loads it, setting the file name, the last skin name and its colour.
    blue->trigger();
    EXPECT_EQ(Form->SkinFiles.FileName(), SkinsFolder() + "Dark/Blue.vds");
    EXPECT_EQ(Form->LastSkinName, "Blue");
    EXPECT_EQ(SkinOptions.WindowBackColor, 4194304u);
    Form->FullLoad = false;
    // Rebuilt with FullLoad false, the title names the colours-only mode.
    Form->BuildMenu(&menu);
    EXPECT_EQ(menu.actions()[0]->text().toStdString(), "Skins (only colors)");
    // "Default" is always a full reset.
    SkinOptions.FadeBackPicture = 10;
    // Default resets the whole skin even in colours-only mode: FadeBackPicture goes back to 70 and
    // the back colour to white.
    Item(&menu, QStringLiteral("Default"))->trigger();
    EXPECT_EQ(SkinOptions.FadeBackPicture, 70);
    EXPECT_EQ(SkinOptions.WindowBackColor, 16777215u);
}

TEST_F(SkinDialogTest, AThousandFilesAndALinkLoop)
{
    // A thousand empty skins in one folder, a link from inside it back to the Skins folder, and a
    // link to a folder named like a skin file.
    fs::create_directories(SkinsFolder() + "Many");
    for (int i = 0; i < 1000; ++i)
        WriteAll(SkinsFolder() + "Many/Skin" + std::to_string(i) + ".vds", "");
    fs::create_directory_symlink(SkinsFolder(), SkinsFolder() + "Many/Loop");
    fs::create_directory_symlink(SkinsFolder() + "Many", SkinsFolder() + "Back.vds");
    QMenu menu;
    Form->BuildMenu(&menu);
    QMenu *many = SubMenu(&menu, QStringLiteral("Many"));
    ASSERT_NE(many, nullptr);
    // The crowded folder's submenu holds at most 30 actions, and the looping link gets no submenu.
    EXPECT_LE(many->actions().size(), 30);
    EXPECT_EQ(SubMenu(many, QStringLiteral("Loop")), nullptr);
    // A linked folder named like a skin is an item that fails to load, never a hang.
    QAction *back = Item(&menu, QStringLiteral("Back"));
    // The linked folder need not be listed; if it is, triggering it leaves the default back
    // colour.
    if (back) {
        back->trigger();
        EXPECT_EQ(SkinOptions.WindowBackColor, TSkinOptions().WindowBackColor);
    }
}

TEST_F(SkinDialogTest, BadFilesLoadTheDefaultsForWhatIsWrong)
{
    // A 1 MiB run of digits, for lines far longer than any real value.
    const std::string longLine(1 << 20, '7');
    struct TCase
    {
        const char *Name;
        std::string Content;
    } cases[] = {
        {"binary",
         [] {
             const char bytes[] =
                 "[Skin_Colors]\r\nGridColor=255\r\n\x01\x02\xff\xfe\0\x7f=\x80\r\n"
                 "WindowBackColor=\x01\xff\r\nWindowTextColor=\0\r\n";
             // The size minus one keeps the embedded zero bytes and drops only the terminator; the
             // const char* constructor would stop at the first zero.
             return std::string(bytes, sizeof bytes - 1);
         }()},
        {"outside",
         "[Skin_Colors]\r\nGridColor=255\r\nWindowBackColor=16777216\r\nWindowTextColor=-1\r\n"},
        {"not numbers",
         "[Skin_Colors]\r\nGridColor=255\r\nWindowBackColor=white-ish\r\nWindowTextColor=12x\r\n"},
        {"long line",
         "[Skin_Colors]\r\nGridColor=255\r\nWindowBackColor=" + longLine + "\r\nWindowTextColor=" +
             longLine + "\r\n[Skin_Main]\r\nBackPictureFileTitle=" + longLine + "\r\n"},
    };
    // In each case GridColor=255 is valid and must load, while the bad WindowBackColor and
    // WindowTextColor lines (binary bytes, 16777216 past 0xFFFFFF, -1, text, or a huge number)
    // give their defaults, as do the fade and picture.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Non-default values beforehand show that the defaults come from the load itself.
        SkinOptions.WindowBackColor = 1;
        SkinOptions.WindowTextColor = 2;
        WriteAll(SkinsFolder() + "Bad.vds", c.Content);
        Form->LoadSkin(SkinsFolder() + "Bad.vds");
        EXPECT_EQ(SkinOptions.GridColor, 255u);
        EXPECT_EQ(SkinOptions.WindowBackColor, TSkinOptions().WindowBackColor);
        EXPECT_EQ(SkinOptions.WindowTextColor, TSkinOptions().WindowTextColor);
        EXPECT_EQ(SkinOptions.FadeBackPicture, 70);
        EXPECT_EQ(SkinOptions.BackPictureFileTitle, "");
    }
    // An unreadable skin file leaves the skin as reading reset it.
    SkinOptions.WindowBackColor = 1;
    // A folder named like a skin file cannot be read as one; the load still resets the skin to
    // defaults.
    fs::create_directories(SkinsFolder() + "Folder.vds");
    Form->LoadSkin(SkinsFolder() + "Folder.vds");
    EXPECT_EQ(SkinOptions.WindowBackColor, TSkinOptions().WindowBackColor);
}

TEST_F(SkinDialogTest, TheOptionsHoldTheSkinAndTheGlobalSettings)
{
    TStoredTextList options;
    // The global settings: the last skin name, the minimum stretch size from its combo box and the
    // autochange check box.
    Form->LastSkinName = "Night";
    Form->BackPictureMinStretchSizeComboBox->setCurrentText(QStringLiteral("450"));
    Form->AcceptBackPictureAutochangeCheckBox->setChecked(true);
    SkinOptions.GridColor = 12;
    // With false, the options rather than a skin file, the [Skin_Global] section is written;
    // StretchBackPictureMaxSkew is not set here and is written from its current value, 120.
    Form->WriteSkin(options, false);
    const std::string text = options.Text();
    EXPECT_NE(text.find("[Skin_Global]\r\nLastSkinName=Night\r\nBackPictureMinStretchSize=450\r\n"
                        "StretchBackPictureMaxSkew=120\r\nAcceptBackPictureAutochange=TRUE\r\n"),
              std::string::npos)
        << text;
    Form->LastSkinName.clear();
    Form->AcceptBackPictureAutochangeCheckBox->setChecked(false);
    SkinOptions.Reset(true);
    // Reading the options back restores the name, the check box, the global stretch rule and the
    // skin's colours.
    Form->ReadSkin(options, false);
    EXPECT_EQ(Form->LastSkinName, "Night");
    EXPECT_TRUE(Form->AcceptBackPictureAutochangeCheckBox->isChecked());
    EXPECT_EQ(BackPictureStretchRule.MinStretchSize, 450);
    EXPECT_EQ(SkinOptions.GridColor, 12u);
    // A skin file never holds them.
    TStoredTextList file;
    // With true, a skin file, no [Skin_Global] section is written.
    Form->WriteSkin(file, true);
    EXPECT_FALSE(file.SectionExists("Skin_Global"));
    // ReadSkin changed the global stretch rule, so it is put back for later tests.
    BackPictureStretchRule = TBackPictureStretchRule();
}

TEST_F(SkinDialogTest, ANewPictureShowsThroughTheWindows)
{
    struct TCase
    {
        // Window back translucency before and after choosing a picture.
        std::int32_t Before, After;
    } cases[] = {{0, 100}, {-5, 100}, {40, 40}};
    // Choosing a picture turns the back picture and its button on; a translucency of 0 or below
    // becomes 100, while 40 is kept.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Before);
        SkinOptions.WindowBackTranslucency = c.Before;
        SkinOptions.UseBackPicture = false;
        std::string start;
        Form->AskPictureFileName = [&](const std::string &s) {
            start = s;
            return Home / "Pictures/Sea.png";
        };
        Form->LoadPicture(false);
        EXPECT_EQ(SkinOptions.WindowBackTranslucency, c.After);
        EXPECT_TRUE(SkinOptions.UseBackPicture);
        EXPECT_TRUE(Form->UseBackPictureButton->isChecked());
        EXPECT_EQ(SkinOptions.BackPictureFileTitle, Home / "Pictures/Sea.png");
    }
    std::string start;
    Form->AskPictureFileName = [&](const std::string &s) {
        start = s;
        return std::string();
    };
    // With the choice cancelled, true starts it in the BackPictures folder and false at the
    // current picture's path.
    Form->LoadPicture(true);
    EXPECT_EQ(start, OptionsDirectory() + "BackPictures/");
    Form->LoadPicture(false);
    EXPECT_EQ(start, Home / "Pictures/Sea.png");
}

TEST_F(SkinDialogTest, ControlsShowAndTakeTheSkin)
{
    SkinOptions.FadeBackPicture = 33; // not an item: the default's item shows
    SkinOptions.GammaBackPicture = 150;
    SkinOptions.ScrollbarBackTranslucency = 7;
    SkinOptions.SelectionTextColor = 0x00FF00;
    // 33 is not a fade item, so the default's "70" shows, while gamma 150 is an item and shows as
    // is.
    Form->SetControlsFromSkin();
    EXPECT_EQ(Form->FadeComboBox->currentText().toStdString(), "70");
    EXPECT_EQ(Form->GammaComboBox->currentText().toStdString(), "150");
    EXPECT_EQ(Form->TranslucencyComboBoxes[10]->currentText().toStdString(), "65");
    // One colour panel per row of SkinColorRows(), in the same order, so a row index picks its
    // panel.
    ASSERT_EQ(Form->ColorPanels.size(), 48u);
    ASSERT_EQ(SkinColorRows().size(), 48u);
    // A change reacts at once.
    Form->TranslucencyComboBoxes[3]->setCurrentText(QStringLiteral("55"));
    // Setting index 3 writes the controls back at once: WindowBackTranslucency takes 55,
    // FadeBackPicture the 70 its combo shows, and the colour set before is kept.
    EXPECT_EQ(SkinOptions.WindowBackTranslucency, 55);
    EXPECT_EQ(SkinOptions.FadeBackPicture, 70);
    EXPECT_EQ(SkinOptions.SelectionTextColor, 0x00FF00u);
    // A middle click on a panel gives its key's default.
    for (std::size_t i = 0; i < SkinColorRows().size(); ++i)
        if (SkinColorRows()[i].Field == &TSkinOptions::SelectionTextColor) {
            // ColorPanelClick returns true for the middle click; the skin takes the panel's new
            // colour only through GetSkinFromControls.
            EXPECT_TRUE(ColorPanelClick(Form->ColorPanels[i], Qt::MiddleButton, nullptr));
            Form->GetSkinFromControls();
        }
    // 210 is SelectionTextColor's default.
    EXPECT_EQ(SkinOptions.SelectionTextColor, 210u);
    EXPECT_EQ(Form->windowTitle().toStdString(), "Skin options");
    EXPECT_EQ(Form->Pages->count(), 5);
}

TEST_F(SkinDialogTest, AColourDraggedFromOnePanelToAnother)
{
    // Shown, with page 3 chosen so the grid panel is visible and can take a drop.
    Form->show();
    Form->Pages->setCurrentIndex(3);
    QCoreApplication::processEvents();
    TColorPanel *from = nullptr, *to = nullptr;
    for (std::size_t i = 0; i < SkinColorRows().size(); ++i) {
        if (SkinColorRows()[i].Field == &TSkinOptions::DocsBackColor) from = Form->ColorPanels[i];
        if (SkinColorRows()[i].Field == &TSkinOptions::GridColor) to = Form->ColorPanels[i];
    }
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(to->isVisible());
    // Press at the centre of the source panel and release over the centre of the target; both
    // events go to the source panel, the release position mapped into its coordinates.
    const QPoint down = from->rect().center();
    const QPoint drop = to->mapToGlobal(to->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress,
                      down,
                      from->mapToGlobal(down),
                      Qt::LeftButton,
                      Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(from, &press);
    QMouseEvent release(QEvent::MouseButtonRelease,
                        from->mapFromGlobal(drop),
                        drop,
                        Qt::LeftButton,
                        Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(from, &release);
    // The target takes the source's colour, the default DocsBackColor, and the skin follows at
    // once.
    EXPECT_EQ(to->Color(), TSkinOptions().DocsBackColor);
    EXPECT_EQ(SkinOptions.GridColor, TSkinOptions().DocsBackColor);
    // A release on the panel itself changes nothing.
    QMouseEvent again(QEvent::MouseButtonPress,
                      down,
                      from->mapToGlobal(down),
                      Qt::LeftButton,
                      Qt::LeftButton,
                      Qt::NoModifier);
    // Press and release at the same point of the source change no colour.
    QApplication::sendEvent(from, &again);
    QMouseEvent still(QEvent::MouseButtonRelease,
                      down,
                      from->mapToGlobal(down),
                      Qt::LeftButton,
                      Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(from, &still);
    EXPECT_EQ(SkinOptions.DocsBackColor, TSkinOptions().DocsBackColor);
    Form->hide();
}

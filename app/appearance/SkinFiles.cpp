// Skins in files and in the options: the item lists, reading and writing, loading and saving
// skin files, the skins menu and applying a skin to the main window.
#include "app/appearance/SkinDialog.h"

#include "Libraries/ColorDialog.h"
#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/Program.h"
#include "Libraries/StoredTextListUi.h"
#include "Libraries/UtilitiesUi.h"
#include "app/main/MainDialog.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>

namespace {

// Keeps the skin options in step with stored text lists, skin files and the main window. ReadSkin
// and WriteSkin walk the same tables of keys and member pointers (TranslucencyRows, PictureRows,
// SkinColorRows), so a key that is read is also the key that is written. FullLoad decides whether
// a whole skin or only its colours is read. LoadSkin, SaveAs and SetDefaultSkin change SkinOptions
// and then call ApplySkin, which pushes the options into MainForm and repaints it. BuildMenu lists
// skin files from the options folder and the program folder and puts Edit, Save as and Default
// above them; ShowMenu sets FullLoad before building it.
constexpr const char *ThisUnit = "SkinDialog";
// WithSkinExtension adds this and IsSkinFileName matches it; the save dialog's filter and default
// suffix spell the same extension.
constexpr const char *SkinExtension = ".vds";
// WriteSkin erases all three sections before it writes, and a skin file gets only the main and
// colour sections.
constexpr const char *MainSection = "Skin_Main";
constexpr const char *ColorsSection = "Skin_Colors";
constexpr const char *GlobalSection = "Skin_Global";
// Paths and names are limited as paths are on this platform.
constexpr std::int32_t MaxPathLength = 4095;

// Returns the numbers from first to last inclusive as text, stepping by step; for example Range(0,
// 100, 5) gives the 21 items "0", "5", ... "100". The loop ends only for a positive step, which
// every caller passes.
std::vector<std::string> Range(int first, int last, int step)
{
    std::vector<std::string> items;
    for (int value = first; value <= last; value += step)
        items.push_back(std::to_string(value));
    return items;
}

void Append(std::vector<std::string> &items, const std::vector<std::string> &more)
{
    items.insert(items.end(), more.begin(), more.end());
}

// A number field of "Skin_Main" with the items its dialog list holds.
struct TSkinNumberRow
{
    const char *Key;
    // The TSkinOptions member this row fills, used as s.*Field both when reading and when writing.
    std::int32_t TSkinOptions::*Field;
    // The list the value is read against by ReadComboNumber; WriteInteger writes the number
    // without it.
    const std::vector<std::string> &(*Items)();
};

// The thirteen translucencies in the order of the fields.
const TSkinNumberRow TranslucencyRows[] = {
    {"ControlMarginTranslucency", &TSkinOptions::ControlMarginTranslucency, &TranslucencyItems},
    {"ControlBackTranslucency", &TSkinOptions::ControlBackTranslucency, &TranslucencyItems},
    {"WindowMarginTranslucency", &TSkinOptions::WindowMarginTranslucency, &TranslucencyItems},
    {"WindowBackTranslucency", &TSkinOptions::WindowBackTranslucency, &TranslucencyItems},
    {"WindowActiveFocusMarginTranslucency",
     &TSkinOptions::WindowActiveFocusMarginTranslucency,
     &TranslucencyItems},
    {"WindowActiveFocusBackTranslucency",
     &TSkinOptions::WindowActiveFocusBackTranslucency,
     &TranslucencyItems},
    {"WindowInactiveFocusMarginTranslucency",
     &TSkinOptions::WindowInactiveFocusMarginTranslucency,
     &TranslucencyItems},
    {"WindowInactiveFocusBackTranslucency",
     &TSkinOptions::WindowInactiveFocusBackTranslucency,
     &TranslucencyItems},
    {"WindowSelectionMarginTranslucency",
     &TSkinOptions::WindowSelectionMarginTranslucency,
     &TranslucencyItems},
    {"WindowSelectionBackTranslucency",
     &TSkinOptions::WindowSelectionBackTranslucency,
     &TranslucencyItems},
    {"ScrollbarBackTranslucency", &TSkinOptions::ScrollbarBackTranslucency, &TranslucencyItems},
    {"ScrollbarThumbMarginTranslucency",
     &TSkinOptions::ScrollbarThumbMarginTranslucency,
     &TranslucencyItems},
    {"ScrollbarThumbBackTranslucency",
     &TSkinOptions::ScrollbarThumbBackTranslucency,
     &TranslucencyItems},
};

// The picture numbers in the order they are written.
const TSkinNumberRow PictureRows[] = {
    {"FadeBackPicture", &TSkinOptions::FadeBackPicture, &TranslucencyItems},
    {"RotateRGBackPicture", &TSkinOptions::RotateRGBackPicture, &RotationItems},
    {"RotateGBBackPicture", &TSkinOptions::RotateGBBackPicture, &RotationItems},
    {"RotateBRBackPicture", &TSkinOptions::RotateBRBackPicture, &RotationItems},
    {"GammaBackPicture", &TSkinOptions::GammaBackPicture, &GammaItems},
};

// Older skin files name the eight window translucencies after the columns.
const char *const OlderWindowKeys[] = {"ColumnMarginTranslucency",
                                       "ColumnBackTranslucency",
                                       "ColumnActiveFocusMarginTranslucency",
                                       "ColumnActiveFocusBackTranslucency",
                                       "ColumnInactiveFocusMarginTranslucency",
                                       "ColumnInactiveFocusBackTranslucency",
                                       "ColumnSelectionMarginTranslucency",
                                       "ColumnSelectionBackTranslucency"};

// A colour from its text in the list; anything that is not a colour of 0..0xFFFFFF keeps the
// target (the default set before reading).
void ReadSkinColor(const TStoredTextList &list, const char *key, TColor &target)
{
    // The text is read with a limit of 64; an empty text leaves the target as it is.
    std::string text;
    list.ReadString(ColorsSection, key, text, false, 64);
    if (text.empty()) return;
    TColorRef color = 0;
    // Text that does not parse, or a value above 0xFFFFFF such as 0x1000000, is ignored the same
    // way.
    if (!TextToColor(text, color) || color > 0xFFFFFFu) return;
    target = color;
}

bool IsSkinFileName(const std::string &path)
{
    return HasExtension(path, SkinExtension);
}

// Cuts the extension off by its length: when ExtractExtension gives ".vds" for "Skins/Blue.vds",
// the name "Blue.vds" loses four characters and becomes "Blue".
std::string NameWithoutExtension(const std::string &file)
{
    const std::string name = ExtractName(file);
    const std::string extension = ExtractExtension(name);
    return name.substr(0, name.size() - extension.size());
}

std::string WithSkinExtension(const std::string &file)
{
    // Adds ".vds" only when the name part has no extension, so dots in the folders do not count:
    // "Night" becomes "Night.vds", while "Night.old" stays as it is.
    return ExtractExtension(ExtractName(file)).empty() ? file + SkinExtension : file;
}

std::string SkinsDirectory()
{
    // Both skin folders end in a slash, so names are appended directly and BuildMenu can compare
    // the two folders as strings.
    return OptionsDirectory() + "Skins/";
}

// The skins that come with the program, beside it.
std::string ShippedSkinsDirectory()
{
    return ProgramDirectory() + "Skins/";
}

} // namespace

// Created with new under parent, so Qt's parent ownership deletes it. setDefaultSuffix makes the
// dialog add "vds" to a typed name that has no suffix.
QFileDialog *NewSkinSaveDialog(QWidget *parent, const std::string &start)
{
    auto *dialog = new QFileDialog(parent,
                                   QStringLiteral("Save as"),
                                   QString::fromStdString(start),
                                   QStringLiteral("Skins (*.vds)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("vds"));
    return dialog;
}

// Shows only the file's name, not its folder; SaveAs asks this when the name with the added
// extension is taken.
std::string ReplaceSkinQuestion(const std::string &path)
{
    return "The skin file \"" + ExtractName(path) +
           "\" already exists.\nDo you want to replace it?";
}

const std::vector<std::string> &TranslucencyItems()
{
    // Built once on the first call and then shared by every list and read.
    static const std::vector<std::string> items = Range(0, 100, 5);
    return items;
}

const std::vector<std::string> &RotationItems()
{
    // 73 items, from -180 to 180 in steps of 5.
    static const std::vector<std::string> items = Range(-180, 180, 5);
    return items;
}

const std::vector<std::string> &GammaItems()
{
    // 35 items, finer where the values are small: "1", then 5 to 30 by 5 (6 items), 40 to 200 by
    // 10 (17), 250 to 500 by 50 (6) and 600 to 1000 by 100 (5).
    static const std::vector<std::string> items = [] {
        std::vector<std::string> list{"1"};
        Append(list, Range(5, 30, 5));
        Append(list, Range(40, 200, 10));
        Append(list, Range(250, 500, 50));
        Append(list, Range(600, 1000, 100));
        return list;
    }();
    return items;
}

const std::vector<std::string> &ToolbarButtonsStyleItems()
{
    // ReadSkinMain reads ToolbarButtonsStyle against these items, and WriteSkin stores the style
    // as text.
    static const std::vector<std::string> items{"Round corners", "Single oval", "Double oval"};
    return items;
}

const std::vector<std::string> &NonOvalButtonsStyleItems()
{
    static const std::vector<std::string> items{"No edge", "Top edge", "Bottom edge"};
    return items;
}

const std::vector<std::string> &MinStretchSizeItems()
{
    static const std::vector<std::string> items = [] {
        // 15 items: "-1", then 100 to 500 by 50 and 600 to 1000 by 100; the default "300" in
        // ReadSkinGlobal is one of them.
        std::vector<std::string> list{"-1"};
        Append(list, Range(100, 500, 50));
        Append(list, Range(600, 1000, 100));
        return list;
    }();
    return items;
}

const std::vector<std::string> &MaxSkewItems()
{
    static const std::vector<std::string> items = [] {
        // 14 items: "-1", 105 to 150 by 5, then 160, 170 and 180; the default "120" in
        // ReadSkinGlobal is among them.
        std::vector<std::string> list{"-1"};
        Append(list, Range(105, 150, 5));
        Append(list, {"160", "170", "180"});
        return list;
    }();
    return items;
}

const std::vector<TSkinColorRow> &SkinColorRows()
{
    using S = TSkinOptions;
    // One row for each key of "Skin_Colors": the key, the member it fills and a caption. ReadSkin
    // and WriteSkin both walk this vector, so a row added here is read and written along with the
    // others.
    static const std::vector<TSkinColorRow> rows{
        {"FillingBackPictureColor", &S::FillingBackPictureColor, "Filling"},
        {"FillingColor", &S::FillingColor, "Filling"},
        {"ButtonBriskMarginColor", &S::ButtonBriskMarginColor, "Button brisk margin"},
        {"ButtonMarginColor", &S::ButtonMarginColor, "Button margin"},
        {"ButtonBackColor", &S::ButtonBackColor, "Button background"},
        {"ButtonTextColor", &S::ButtonTextColor, "Button text"},
        {"ButtonTintColor", &S::ButtonTintColor, "Button tint"},
        {"ButtonHotTrackTintColor", &S::ButtonHotTrackTintColor, "Button hot-track tint"},
        {"PushedBriskMarginColor", &S::PushedBriskMarginColor, "Pushed brisk margin"},
        {"PushedMarginColor", &S::PushedMarginColor, "Pushed margin"},
        {"PushedBackColor", &S::PushedBackColor, "Pushed background"},
        {"PushedTextColor", &S::PushedTextColor, "Pushed text"},
        {"PushedTintColor", &S::PushedTintColor, "Pushed tint"},
        {"PushedHotTrackTintColor", &S::PushedHotTrackTintColor, "Pushed hot-track tint"},
        {"WindowBriskMarginColor", &S::WindowBriskMarginColor, "Window brisk margin"},
        {"WindowMarginColor", &S::WindowMarginColor, "Window margin"},
        {"WindowBackColor", &S::WindowBackColor, "Window background"},
        {"WindowTextColor", &S::WindowTextColor, "Window text"},
        {"WindowTintColor", &S::WindowTintColor, "Window tint"},
        {"MouseMenuBackColor", &S::MouseMenuBackColor, "Mouse menu background"},
        {"MouseMenuTextColor", &S::MouseMenuTextColor, "Mouse menu text"},
        {"ActiveFocusBriskMarginColor",
         &S::ActiveFocusBriskMarginColor,
         "Active focus brisk margin"},
        {"ActiveFocusMarginColor", &S::ActiveFocusMarginColor, "Active focus margin"},
        {"ActiveFocusBackColor", &S::ActiveFocusBackColor, "Active focus background"},
        {"ActiveFocusTextColor", &S::ActiveFocusTextColor, "Active focus text"},
        {"ActiveFocusTintColor", &S::ActiveFocusTintColor, "Active focus tint"},
        {"InactiveFocusBriskMarginColor",
         &S::InactiveFocusBriskMarginColor,
         "Inactive focus brisk margin"},
        {"InactiveFocusMarginColor", &S::InactiveFocusMarginColor, "Inactive focus margin"},
        {"InactiveFocusBackColor", &S::InactiveFocusBackColor, "Inactive focus background"},
        {"InactiveFocusTextColor", &S::InactiveFocusTextColor, "Inactive focus text"},
        {"InactiveFocusTintColor", &S::InactiveFocusTintColor, "Inactive focus tint"},
        {"SelectionBriskMarginColor", &S::SelectionBriskMarginColor, "Selection brisk margin"},
        {"SelectionMarginColor", &S::SelectionMarginColor, "Selection margin"},
        {"SelectionBackColor", &S::SelectionBackColor, "Selection background"},
        {"SelectionTextColor", &S::SelectionTextColor, "Selection text"},
        {"SelectionTintColor", &S::SelectionTintColor, "Selection tint"},
        {"GridColor", &S::GridColor, "Grid"},
        {"ThumbTextColor", &S::ThumbTextColor, "Thumbnail text"},
        {"DirsBackColor", &S::DirsBackColor, "Directories background"},
        {"DirsTextColor", &S::DirsTextColor, "Directories text"},
        {"LinksBackColor", &S::LinksBackColor, "Links background"},
        {"LinksTextColor", &S::LinksTextColor, "Links text"},
        {"ProgsBackColor", &S::ProgsBackColor, "Programs background"},
        {"ProgsTextColor", &S::ProgsTextColor, "Programs text"},
        {"DocsBackColor", &S::DocsBackColor, "Documents background"},
        {"DocsTextColor", &S::DocsTextColor, "Documents text"},
        {"FilesBackColor", &S::FilesBackColor, "Files background"},
        {"FilesTextColor", &S::FilesTextColor, "Files text"},
    };
    return rows;
}

std::string ProposedSkinName(const std::string &lastSkinName, TColor windowBackColor)
{
    // A remembered name wins. Otherwise the name of the window background colour is used, or "*"
    // when ColorName gives nothing, and SaveAs takes "*" as no name.
    if (!lastSkinName.empty()) return lastSkinName;
    const std::string name = ColorName(windowBackColor);
    return name.empty() ? "*" : name;
}

std::string BackPictureState(const TSkinOptions &skin)
{
    // An empty result means there is nothing to report: either no picture is used or the chosen
    // file exists. ApplySkin puts this text into BackPictureLabel.
    if (!skin.UseBackPicture) return {};
    const std::string file = BackPictureFullPath(skin.BackPictureFileTitle);
    if (file.empty()) return "No background picture is chosen.";
    if (!Platform::FileExists(file)) return "The background picture is missing: " + file;
    return {};
}

// ---- Reading and writing ----------------------------------------------------------------------

void TSkinForm::ReadOlderKeys(TStoredTextList &list)
{
    // Runs before ReadSkinMain, which reads the newer keys into the same fields afterwards. Older
    // key i goes to row i + 2: "ColumnMarginTranslucency" (0) fills WindowMarginTranslucency (row
    // 2), and "ColumnSelectionBackTranslucency" (7) fills WindowSelectionBackTranslucency (row 9).
    TSkinOptions &s = SkinOptions;
    bool transparentWindows = false;
    list.ReadBool(MainSection, "TransparentWindows", transparentWindows);
    // In older files "TransparentWindows" stood for the window back translucency; true becomes
    // full translucency 100, and false keeps the value the reset gave.
    if (transparentWindows) s.WindowBackTranslucency = 100;
    // The window rows follow the two control rows in the same order as the older keys.
    for (std::size_t i = 0; i < std::size(OlderWindowKeys); ++i)
        list.ReadComboNumber(
            MainSection, OlderWindowKeys[i], s.*TranslucencyRows[i + 2].Field, TranslucencyItems());
}

void TSkinForm::ReadSkinGlobal(TStoredTextList &list)
{
    // ReadSkin calls this only for the options list, so loading a skin file does not change
    // LastSkinName's stored copy, the stretch boxes or the autochange box.
    list.ReadString(GlobalSection, "LastSkinName", LastSkinName, false, MaxPathLength);
    ReadComboBox(
        list, GlobalSection, "BackPictureMinStretchSize", "300", BackPictureMinStretchSizeComboBox);
    ReadComboBox(
        list, GlobalSection, "StretchBackPictureMaxSkew", "120", StretchBackPictureMaxSkewComboBox);
    ReadCheckBox(
        list, GlobalSection, "AcceptBackPictureAutochange", AcceptBackPictureAutochangeCheckBox);
    // The stretch rule takes the numbers the boxes show after reading, so the rule and the boxes
    // agree; std::stoi reads the "-1" item as -1.
    BackPictureStretchRule.MinStretchSize =
        std::stoi(BackPictureMinStretchSizeComboBox->currentText().toStdString());
    BackPictureStretchRule.MaxSkewPercent =
        std::stoi(StretchBackPictureMaxSkewComboBox->currentText().toStdString());
}

void TSkinForm::ReadSkinMain(TStoredTextList &list)
{
    TSkinOptions &s = SkinOptions;
    list.ReadBool(MainSection, "UseBackPicture", s.UseBackPicture);
    list.ReadString(
        MainSection, "BackPictureFileTitle", s.BackPictureFileTitle, true, MaxPathLength);
    // WriteSkin may have stored only the name of a picture from the options' BackPictures folder;
    // the title is passed through BackPictureFullPath, the same call BackPictureState uses.
    s.BackPictureFileTitle = BackPictureFullPath(s.BackPictureFileTitle);
    list.ReadBool(MainSection, "StretchBackPicture", s.StretchBackPicture);
    list.ReadBool(MainSection, "FitBeforeTileBackPicture", s.FitBeforeTileBackPicture);
    // Read in the order of PictureRows, each number against its own list, for example
    // RotateRGBackPicture against RotationItems.
    for (const TSkinNumberRow &row : PictureRows)
        list.ReadComboNumber(MainSection, row.Key, s.*row.Field, row.Items());
    list.ReadComboItem(
        MainSection, "ToolbarButtonsStyle", s.ToolbarButtonsStyle, ToolbarButtonsStyleItems());
    list.ReadComboItem(
        MainSection, "NonOvalButtonsStyle", s.NonOvalButtonsStyle, NonOvalButtonsStyleItems());
    list.ReadBool(MainSection, "HintPanelAsWindow", s.HintPanelAsWindow);
    // All thirteen translucencies by their current keys, after any older keys that ReadOlderKeys
    // has read.
    for (const TSkinNumberRow &row : TranslucencyRows)
        list.ReadComboNumber(MainSection, row.Key, s.*row.Field, row.Items());
}

void TSkinForm::ReadSkin(TStoredTextList &list, bool fromSkinFile)
{
    TFunScope Fun(ThisUnit, "TSkinForm::ReadSkin");
    Fun.Run([&] {
        // The reset comes first, so a value the list lacks keeps its default. With FullLoad false,
        // neither the older keys nor the main section is read, and the list changes only the
        // colours (and the global section when reading the options).
        SkinOptions.Reset(FullLoad);
        if (FullLoad) ReadOlderKeys(list);
        if (!fromSkinFile) ReadSkinGlobal(list);
        if (FullLoad) ReadSkinMain(list);
        for (const TSkinColorRow &row : SkinColorRows())
            ReadSkinColor(list, row.Key, SkinOptions.*row.Field);
        // Done last, so the dialog's controls show what was just read.
        SetControlsFromSkin();
    });
}

void TSkinForm::WriteSkin(TStoredTextList &list, bool toSkinFile)
{
    TFunScope Fun(ThisUnit, "TSkinForm::WriteSkin");
    Fun.Run([&] {
        TSkinOptions &s = SkinOptions;
        // A picture of the options' own folder is kept by its name, so that skins move with
        // the options folder.
        if (!s.BackPictureFileTitle.empty() &&
            ExtractDirectory(s.BackPictureFileTitle) == OptionsDirectory() + "BackPictures/")
            s.BackPictureFileTitle = ExtractName(s.BackPictureFileTitle);
        // Erasing first drops keys that are no longer written, such as older Column keys still in
        // the main section, so each section keeps only what follows.
        list.EraseSection(GlobalSection);
        list.EraseSection(MainSection);
        list.EraseSection(ColorsSection);
        // Only the options list gets the global section; a skin file carries no LastSkinName or
        // stretch settings.
        if (!toSkinFile) {
            list.WriteString(GlobalSection, "LastSkinName", LastSkinName);
            WriteComboBox(list,
                          GlobalSection,
                          "BackPictureMinStretchSize",
                          BackPictureMinStretchSizeComboBox);
            WriteComboBox(list,
                          GlobalSection,
                          "StretchBackPictureMaxSkew",
                          StretchBackPictureMaxSkewComboBox);
            WriteCheckBox(list,
                          GlobalSection,
                          "AcceptBackPictureAutochange",
                          AcceptBackPictureAutochangeCheckBox);
        }
        // Every field is written whatever FullLoad is, so after a colours-only load the whole
        // current skin is still saved.
        list.WriteBool(MainSection, "UseBackPicture", s.UseBackPicture);
        list.WriteString(MainSection, "BackPictureFileTitle", s.BackPictureFileTitle);
        list.WriteBool(MainSection, "StretchBackPicture", s.StretchBackPicture);
        list.WriteBool(MainSection, "FitBeforeTileBackPicture", s.FitBeforeTileBackPicture);
        for (const TSkinNumberRow &row : PictureRows)
            list.WriteInteger(MainSection, row.Key, s.*row.Field);
        // The two styles are stored as text, the form that ReadSkinMain reads back with
        // ReadComboItem.
        list.WriteString(MainSection, "ToolbarButtonsStyle", s.ToolbarButtonsStyle);
        list.WriteString(MainSection, "NonOvalButtonsStyle", s.NonOvalButtonsStyle);
        list.WriteBool(MainSection, "HintPanelAsWindow", s.HintPanelAsWindow);
        for (const TSkinNumberRow &row : TranslucencyRows)
            list.WriteInteger(MainSection, row.Key, s.*row.Field);
        for (const TSkinColorRow &row : SkinColorRows())
            list.WriteColor(ColorsSection, row.Key, s.*row.Field);
    });
}

// ---- Skin files ---------------------------------------------------------------------------------

void TSkinForm::LoadSkin(const std::string &file)
{
    TFunScope Fun(ThisUnit, "TSkinForm::LoadSkin");
    Fun.Run([&] {
        // For "Night", path becomes "Night.vds" and LastSkinName becomes "Night". It is set before
        // loading and is kept even when the load fails.
        const std::string path = WithSkinExtension(file);
        LastSkinName = NameWithoutExtension(path);
        // The list shows its own failure; the skin is then left as reading resets it.
        if (!SkinFiles.LoadFrom(path, true)) {
            SkinOptions.Reset(FullLoad);
            SetControlsFromSkin();
        }
        FunStatContext.Reset(0);
        // The picture is reloaded because the loaded skin may name a different one; OnSkinLoaded
        // runs only when applying did not fail.
        ApplySkin(true);
        if (Fun.CalleeFailed()) return;
        if (OnSkinLoaded) OnSkinLoaded();
    });
}

void TSkinForm::SaveSkinTo(const std::string &file)
{
    TFunScope Fun(ThisUnit, "TSkinForm::SaveAs");
    Fun.Run([&] {
        const std::string path = WithSkinExtension(file);
        LastSkinName = NameWithoutExtension(path);
        // Written through SkinFiles, the same list LoadSkin loads from, so a saved file holds what
        // WriteSkin puts in it for a skin file.
        SkinFiles.SaveAs(path, false, true);
        Fun.CalleeFailed();
    });
}

void TSkinForm::SaveAs()
{
    TFunScope Fun(ThisUnit, "TSkinForm::SaveAs");
    Fun.Run([&] {
        const std::string name = ProposedSkinName(LastSkinName, SkinOptions.WindowBackColor);
        // The Skins folder is made before the dialog so that the dialog can start inside it.
        Platform::MakeDirectory(SkinsDirectory());
        // A start name "*" is no file name here: the dialog then starts in the folder.
        const std::string start = SkinsDirectory() + (name == "*" ? std::string() : name);
        // With LastSkinName "Night", the dialog starts at Skins/Night; an empty result ends here
        // and nothing is saved.
        const std::string chosen = AskSaveFileName(start);
        if (chosen.empty()) return;
        // The dialog asked about the name it gave back; a file that only the added ".vds"
        // names was not asked about.
        const std::string path = WithSkinExtension(chosen);
        // For a chosen "Skins/Night", path is "Skins/Night.vds"; when that name is taken the user
        // is asked, and No stops here. A chosen name that already has an extension is saved as it
        // is, without this question.
        if (path != chosen && Platform::PathTaken(path) && !AskYesNo(ReplaceSkinQuestion(path)))
            return;
        // SaveSkinTo adds the extension itself and sets LastSkinName from the final name.
        SaveSkinTo(chosen);
        Fun.CalleeFailed();
    });
}

void TSkinForm::SetDefaultSkin()
{
    TFunScope Fun(ThisUnit, "TSkinForm::SetDefaultSkin");
    Fun.Run([&] {
        // Reset gets true here, where ReadSkin passes FullLoad, so Default does not depend on
        // which button opened the menu.
        SkinOptions.Reset(true);
        SetControlsFromSkin();
        ApplySkin(true);
        if (Fun.CalleeFailed()) return;
        if (OnSkinLoaded) OnSkinLoaded();
    });
}

void TSkinForm::ApplySkin(bool reloadPicture)
{
    TFunScope Fun(ThisUnit, "TSkinForm::ApplySkin");
    Fun.Run([&] {
        // The label is refreshed only while the dialog is shown; without MainForm nothing more is
        // done.
        if (isVisible())
            BackPictureLabel->setText(QString::fromStdString(BackPictureState(SkinOptions)));
        if (!MainForm) return;
        // From here on, each step that fails stops the rest, so after a failed picture setup the
        // window is not reset or repainted.
        if (reloadPicture) {
            MainForm->SetupBackPicture(SkinOptions.BackPictureFileTitle);
            if (Fun.CalleeFailed()) return;
        }
        MainForm->Reset(false);
        if (Fun.CalleeFailed()) return;
        MainForm->SetFileStreamsEditorOptions();
        if (Fun.CalleeFailed()) return;
        MainForm->FocusColumn(-1, false);
        // Every painted area reads the skin when it paints.
        MainForm->update();
        for (QWidget *child : MainForm->findChildren<QWidget *>())
            child->update();
    });
}

// ---- The skins menu -----------------------------------------------------------------------------

void TSkinForm::BuildMenu(QMenu *menu)
{
    // The menu starts empty; the skins are added first and the commands are then inserted above
    // them.
    menu->clear();
    // Only ".vds" paths are loaded, whatever else the menu passes to this callback.
    const auto load = [this](const std::string &path) {
        if (IsSkinFileName(path)) LoadSkin(path);
    };
    LoadMenuWithFiles(menu, SkinsDirectory(), "*.vds", load, "Apply this skin", true, false, false);
    // A folder that cannot be listed leaves its items out; the rest of the menu still works.
    FunStatContext.Reset(0);
    // The skins that come with the program show as "Predefined" unless the options folder
    // holds its own copies.
    const std::string shipped = ShippedSkinsDirectory();
    // The Predefined submenu appears only when the program's Skins folder is not the options one,
    // exists, and the options' Skins folder has no Predefined folder of its own; otherwise those
    // skins would be listed twice.
    if (shipped != SkinsDirectory() && Platform::DirectoryExists(shipped) &&
        !Platform::DirectoryExists(SkinsDirectory() + "Predefined/")) {
        QMenu *predefined = menu->addMenu(QStringLiteral("Predefined"));
        LoadMenuWithFiles(
            predefined, shipped, "*.vds", load, "Apply this skin", true, false, false);
        FunStatContext.Reset(0);
        // A submenu that got no skins is taken out again.
        if (predefined->isEmpty()) menu->removeAction(predefined->menuAction());
    }

    // The commands go above the skins.
    QAction *firstSkin = menu->actions().value(0, nullptr);
    // Each call inserts before the same first skin, so the items keep the order they are inserted
    // in: title, Edit, Save as, Default, separator. The hint is used both as the status tip and as
    // the tooltip that ShowMenu makes visible.
    const auto insert = [&](const char *caption, const char *hint) {
        QAction *item = new QAction(QString::fromUtf8(caption), menu);
        item->setStatusTip(QString::fromUtf8(hint));
        item->setToolTip(QString::fromUtf8(hint));
        menu->insertAction(firstSkin, item);
        return item;
    };
    // The caption tells which kind of load the skins below will do, because LoadSkin reads
    // FullLoad.
    QAction *title = insert(
        FullLoad ? "Skins (full load)" : "Skins (only colors)",
        "Skins are \"faces\" for the main window of the program. A skin stores various options "
        "for the user interface, like: colors, background picture, buttons style, special "
        "effects. The skins are not automatically saved; however, the options of the current "
        "skin are saved in the program's options. Basically, the \"current skin\" is a copy of "
        "the skin that you load, not the actual loaded skin. This allows you to load a skin, "
        "edit it, close the program (to save the changes you made to the current skin), but "
        "preserve the skin itself unchanged (because only the copy of the skin itself is "
        "changed).");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The bold title is also the menu's default action, marking it as the heading.
    menu->setDefaultAction(title);
    QObject::connect(insert("Edit",
                            "Edit the options of the current skin. If you want to be able to "
                            "change the current skin, but also load the edited skin at a later "
                            "time, you have to save it manually (use the \"Save as\" menu) "
                            "before you load another skin."),
                     &QAction::triggered,
                     this,
                     [this] {
                         // Dialog runs first; FocusColumn is called afterwards only when there is
                         // a main window.
                         Dialog();
                         if (MainForm) MainForm->FocusColumn(-1, false);
                     });
    QObject::connect(
        insert("Save as",
               "Save the current skin with the specified name. Skins are saved only manually. "
               "However, the current skin is automatically loaded from and saved into the "
               "program's internal options. You can save skins in subdirectories so that the "
               "\"Skins\" menu would display them in submenus. It is recommended that you don't "
               "save your skins in the \"Predefined\" directory because if you install the "
               "program again, the predefined skins will overwrite your saved skins."),
        &QAction::triggered,
        this,
        [this] {
            // SaveAs keeps its own scope; this one adds the message box below when the save
            // failed.
            TFunScope Fun(ThisUnit, "TSkinForm::SaveAs");
            Fun.Run([&] {
                SaveAs();
                Fun.CalleeFailed();
            });
            Fun.ShowIfFailed("Failed to save skin.");
        });
    QObject::connect(insert("Default", "Set the default skin"), &QAction::triggered, this, [this] {
        // Default applies at once, without asking.
        SetDefaultSkin();
    });
    // The separator is inserted last, so it falls between the commands and the first skin.
    QAction *separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertAction(firstSkin, separator);
}

void TSkinForm::ShowMenu(QWidget *button, bool fullLoad)
{
    TFunScope Fun(ThisUnit, "TSkinForm::ShowMenu");
    Fun.Run([&] {
        // Set before building, because the title and every skin load read FullLoad.
        FullLoad = fullLoad;
        // The menu lives on the stack: exec blocks until it closes, and the inserted actions and
        // submenus are its children and go with it.
        QMenu menu(button);
        menu.setToolTipsVisible(true);
        BuildMenu(&menu);
        // Opens at the button's lower left corner, just below it.
        menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    });
    Fun.ShowIfFailed("Failed to setup the \"Skins\" menu.");
}

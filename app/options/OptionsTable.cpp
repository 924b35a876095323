// The program options: their table with its reader and writer, the extension lists, the
// plug-in information and the start-up entry.
#include "app/options/OptionsDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/Program.h"
#include "Libraries/QtText.h"
#include "Libraries/StoredTextList.h"
#include "Libraries/UtilitiesUi.h"
#include "app/main/MainDialog.h"
#include "app/viewers/ViewerPlugins.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <algorithm>

TProgramOptions ProgramOptions;
TViewerOptions ViewerOptions;
TOptionsForm *OptionsForm = nullptr;
// NoSelection and the twelve menu-item rows set this pointer as a row's Fallback. Ranged leaves
// Fallback as nullptr, and Item and Operation set it to a default item text.
const char *const SelectNothing = "";
// Each extension list keeps Keys (lowercased, sorted) and Items (the spelling first added) side by
// side, one index for both.
TExtensionList ProgramFileExtensions;
TExtensionList DocumentFileExtensions;
TExtensionList AudioFileExtensions;
TExtensionList VideoFileExtensions;
TExtensionList TextFileExtensions;
TExtensionList PictureFileExtensions;

namespace {

// The unit name handed to TFunScope in PluginInformation.
constexpr const char *ThisUnit = "OptionsDialog";

// Lowers only ASCII A to Z and leaves every other byte as it is, so extension lookups ignore ASCII
// case alone.
std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

// Finds the place of the lowercased key by binary search and inserts the extension there in both
// vectors, so Keys stays sorted and Items stays aligned. A duplicate in any case keeps the first
// spelling. For example, after Add(".AppImage"), a later Add(".APPIMAGE") finds ".appimage" and
// returns, and Items still holds ".AppImage". An empty extension is ignored.
void TExtensionList::Add(const std::string &extension)
{
    if (extension.empty()) return;
    const std::string key = Lower(extension);
    // The lower bound is both the match test and the insertion point that keeps Keys sorted.
    const auto at = std::lower_bound(Keys.begin(), Keys.end(), key);
    if (at != Keys.end() && *at == key) return;
    // Items is changed first because its index is taken from `at`, an iterator into Keys that
    // inserting into Keys would invalidate.
    Items.insert(Items.begin() + (at - Keys.begin()), extension);
    Keys.insert(at, key);
}

// Removes case-insensitively; an extension not in the list leaves both vectors untouched.
void TExtensionList::Remove(const std::string &extension)
{
    const std::string key = Lower(extension);
    const auto at = std::lower_bound(Keys.begin(), Keys.end(), key);
    if (at == Keys.end() || *at != key) return;
    // As in Add, the index into Items is taken from `at` before Keys.erase invalidates it.
    Items.erase(Items.begin() + (at - Keys.begin()));
    Keys.erase(at);
}

// Binary search on the lowercased key, so ".JPG" is found when ".jpg" was added; an empty
// extension is never stored and is reported absent.
bool TExtensionList::Has(const std::string &extension) const
{
    if (extension.empty()) return false;
    return std::binary_search(Keys.begin(), Keys.end(), Lower(extension));
}

// Replaces the whole list. Through Add, the result comes out sorted by key whatever the input
// order, with empty entries dropped and case-only duplicates collapsed to their first spelling.
void TExtensionList::Assign(const std::vector<std::string> &extensions)
{
    Clear();
    for (const std::string &extension : extensions)
        Add(extension);
}

// Only lists that are still empty get their defaults, so lists read from the options file keep
// what they hold. A list stored empty is refilled here on the next read.
void SetDefaultExtensionLists()
{
    // Pictures are what the decoders read; the list is not stored.
    if (PictureFileExtensions.Empty()) {
        // Asks the picture decoders for the extensions they read.
        std::vector<std::string> pictures;
        GetPictureExtensions(pictures);
        PictureFileExtensions.Assign(pictures);
    }
    // The defaults are written in no particular order; Assign sorts them by key. ".AppImage" keeps
    // its capitals in Items and still matches any case.
    if (ProgramFileExtensions.Empty())
        ProgramFileExtensions.Assign({".bat",
                                      ".com",
                                      ".cpl",
                                      ".exe",
                                      ".js",
                                      ".msc",
                                      ".msi",
                                      ".scf",
                                      ".vbs",
                                      ".wsf",
                                      ".wsh",
                                      ".sh",
                                      ".AppImage",
                                      ".run"});
    // Each list is independent: an extension such as ".mp3" appears both here and in the audio
    // list.
    if (DocumentFileExtensions.Empty())
        DocumentFileExtensions.Assign(
            {".ace", ".ani",   ".arj", ".art", ".asc",   ".asf",  ".avi",  ".bkf", ".bmp",
             ".bpr", ".c",     ".cab", ".cal", ".cda",   ".cpp",  ".crd",  ".cs",  ".csv",
             ".cur", ".dhtml", ".dib", ".doc", ".dpr",   ".dwg",  ".dxf",  ".emf", ".eml",
             ".gif", ".gpg",   ".gz",  ".h",   ".hlp",   ".hpj",  ".hpp",  ".htm", ".html",
             ".htt", ".ico",   ".img", ".imp", ".iwz",   ".jfif", ".jpg",  ".jpe", ".jpeg",
             ".lha", ".lzh",   ".mak", ".mid", ".midi",  ".mov",  ".mp3",  ".mpa", ".mpeg",
             ".mpg", ".mpl",   ".odg", ".ogg", ".pas",   ".pcx",  ".pdf",  ".pfx", ".pgp",
             ".plt", ".png",   ".ppt", ".qt",  ".rar",   ".reg",  ".rle",  ".rmi", ".rtf",
             ".sda", ".sdw",   ".sgi", ".shb", ".shtml", ".sig",  ".snd",  ".stc", ".sxi",
             ".sxd", ".sxw",   ".tar", ".tga", ".theme", ".tif",  ".tiff", ".txt", ".url",
             ".vqf", ".wav",   ".wma", ".wmf", ".wmv",   ".wp",   ".wpd",  ".wpg", ".wri",
             ".xab", ".xls",   ".xml", ".z",   ".zip"});
    // Audio, video and text lists are separate sets that the viewer sections store on their own.
    if (AudioFileExtensions.Empty())
        AudioFileExtensions.Assign({".mid", ".midi", ".mp3", ".rmi", ".vqf", ".wav", ".wma"});
    if (VideoFileExtensions.Empty())
        VideoFileExtensions.Assign(
            {".ani", ".asf", ".avi", ".mov", ".mpa", ".mpeg", ".mpg", ".wmv"});
    if (TextFileExtensions.Empty())
        TextFileExtensions.Assign({".bat", ".c",   ".cpp", ".dfm",  ".dsk",   ".eml",
                                   ".vds", ".h",   ".hpp", ".htm",  ".html",  ".ini",
                                   ".js",  ".log", ".pas", ".scf",  ".theme", ".txt",
                                   ".url", ".vbs", ".xml", ".xhtm", ".xhtml"});
}

namespace {

// The numbers from first to last by step, as texts.
std::vector<std::string> Numbers(std::int32_t first, std::int32_t last, std::int32_t step = 1)
{
    // Inclusive of last when the steps land on it. For example, Numbers(100, 500, 50) gives 100,
    // 150 and so on up to 500, nine texts. The step must be positive for the loop to end.
    std::vector<std::string> items;
    for (std::int32_t value = first; value <= last; value += step)
        items.push_back(std::to_string(value));
    return items;
}

// Concatenates the parts in the order given, with no sorting and no removal of repeats.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> items;
    for (const auto &part : parts)
        items.insert(items.end(), part.begin(), part.end());
    return items;
}

// The row keeps a pointer to the field, so reading and writing go straight into the options
// object, which must outlive the row. Every other row member keeps its TOptionRow default.
TOptionRow
Check(const char *section, const char *key, bool &field, const char *caption, const char *page)
{
    TOptionRow row;
    row.Section = section;
    row.Key = key;
    row.Bool = &field;
    row.Caption = caption;
    row.Page = page;
    return row;
}

// An integer kept in a range, shown in a list that may select nothing for another value.
TOptionRow Ranged(const char *section,
                  const char *key,
                  std::int32_t &field,
                  std::int32_t minimum,
                  std::int32_t maximum,
                  std::vector<std::string> items,
                  const char *caption,
                  const char *page)
{
    // Minimum and Maximum are the range ReadRow passes to ReadInteger when the row has no item
    // rule; the items are only what the list offers.
    TOptionRow row;
    row.Section = section;
    row.Key = key;
    row.Int = &field;
    row.Minimum = minimum;
    row.Maximum = maximum;
    row.Items = std::move(items);
    row.Control = ocList;
    row.Caption = caption;
    row.Page = page;
    row.Fallback = nullptr;
    return row;
}

// An integer that must be one of the items of its list.
TOptionRow Item(const char *section,
                const char *key,
                std::int32_t &field,
                std::vector<std::string> items,
                const char *caption,
                const char *page,
                const char *fallback = nullptr)
{
    // The range is opened to the whole int32 span because the item rule, through ReadComboNumber,
    // is what limits the value.
    TOptionRow row =
        Ranged(section, key, field, INT32_MIN, INT32_MAX, std::move(items), caption, page);
    row.ItemRule = true;
    row.Fallback = fallback;
    return row;
}

// Dialog limits of an integer box.
TOptionRow
Limits(TOptionRow row, std::int32_t minimum, std::int32_t maximum, std::int32_t byDefault)
{
    // These limits belong to the dialog's box and are separate from the reading range in Minimum
    // and Maximum. The VisibleBoards row sets both to 10 to 30, with 10 as the dialog default.
    row.DialogMinimum = minimum;
    row.DialogMaximum = maximum;
    row.DialogDefault = byDefault;
    return row;
}

TOptionRow NoSelection(TOptionRow row)
{
    // Marks that the row's list may select no item, for a value not among its items.
    row.Fallback = SelectNothing;
    return row;
}

// Maximum doubles as the text length limit that ReadRow passes to ReadString. The key is a
// std::string so built keys such as "MouseMenuOperation1" can be passed.
TOptionRow Text(const char *section,
                const std::string &key,
                std::string &field,
                std::int32_t maximumLength,
                TOptionControl control,
                const char *caption,
                const char *page)
{
    TOptionRow row;
    row.Section = section;
    row.Key = key;
    row.Text = &field;
    row.Maximum = maximumLength;
    row.Control = control;
    row.Caption = caption;
    row.Page = page;
    return row;
}

// A mouse operation: one of its vocabulary, the default shown for another value.
TOptionRow Operation(const char *key,
                     std::string &field,
                     const std::vector<std::string> &items,
                     const char *byDefault,
                     const char *caption)
{
    // Every mouse operation lives in section "MouseOperations" with a 31-character limit.
    TOptionRow row = Text("MouseOperations", key, field, 31, ocList, caption, "Mouse operations");
    row.Items = items;
    // With the item rule, ReadRow reads the text through ReadComboItem against this vocabulary.
    row.ItemRule = true;
    row.Fallback = byDefault;
    return row;
}

// "-1", then 100 to 500 by 50, then 600 to 1000 by 100: fifteen texts.
const std::vector<std::string> ThumbSideItems =
    Join({{"-1"}, Numbers(100, 500, 50), Numbers(600, 1000, 100)});
// 100 to 200 by 10 (eleven texts), then 225 to 400 by 25 (eight texts).
const std::vector<std::string> TypeWidthItems =
    Join({Numbers(100, 200, 10), Numbers(225, 400, 25)});
// 8 to 30 one by one, then four larger sizes: twenty-seven texts.
const std::vector<std::string> FontSizeItems = Join({Numbers(8, 30), {"32", "35", "38", "40"}});
const std::vector<std::string> NormalizeItems = {
    "50",  "60",  "75",   "80",   "90",   "100",  "120",  "150",  "200",
    "240", "250", "300",  "320",  "350",  "400",  "450",  "500",  "600",
    "768", "800", "1000", "1024", "2000", "2048", "4096", "5000", "10000"};
// 50 to 150 by 10, then 180 and 200, then 250 to 400 by 50, then 500: eighteen texts.
const std::vector<std::string> HoverWidthItems =
    Join({Numbers(50, 150, 10), {"180", "200"}, Numbers(250, 400, 50), {"500"}});
const std::vector<std::string> HoverHeightItems = Join({Numbers(1, 10), {"12", "15", "18", "20"}});
// 3 to 10, then 15 and 20. Used by both the mouse menu and the file hover sensitivity rows.
const std::vector<std::string> SensitivityItems = Join({Numbers(3, 10), {"15", "20"}});

} // namespace

// Built once on first call and returned by reference. The six click operation rows and the twelve
// menu-item rows all copy their items from it.
const std::vector<std::string> &ClickOperations()
{
    static const std::vector<std::string> items = {"Delete",
                                                   "Edit",
                                                   "Edit streams",
                                                   "Edit streams (autoload)",
                                                   "File menu",
                                                   "Inter-board file-drag menu",
                                                   "None",
                                                   "Properties",
                                                   "Recycle file",
                                                   "Recycle item",
                                                   "Rename file",
                                                   "Rename item",
                                                   "Run",
                                                   "Run maximized",
                                                   "Set as background",
                                                   "Set as wallpaper",
                                                   "System menu",
                                                   "Toggle down selection",
                                                   "Toggle selection",
                                                   "Toggle up selection",
                                                   "View"};
    return items;
}

// The vocabulary of the four drag operation rows, in alphabetical order.
const std::vector<std::string> &DragOperations()
{
    static const std::vector<std::string> items = {"Convert picture",
                                                   "Copy",
                                                   "Copy as",
                                                   "Copy as last numbered",
                                                   "Copy as link",
                                                   "Drop-convert picture",
                                                   "Drop-copy",
                                                   "Drop-move",
                                                   "Enter this directory",
                                                   "File-drag menu",
                                                   "Insert item",
                                                   "Move",
                                                   "Move as",
                                                   "Move as last numbered",
                                                   "None",
                                                   "Search duplicates",
                                                   "Set with source path",
                                                   "Switch columns",
                                                   "System-drag menu"};
    return items;
}

// The vocabulary of the three column header rows.
const std::vector<std::string> &HeaderOperations()
{
    static const std::vector<std::string> items = {"Directory tree navigator dialog",
                                                   "Enter parent directory",
                                                   "Parent System menu",
                                                   "Toggle fixed attribute",
                                                   "Toggle thumbnails attribute"};
    return items;
}

// Builds a new table on every call. Each row points into o and v, so the rows are good only while
// those objects live. The order of the rows is the order in which ReadProgramOptions reads and
// WriteProgramOptions writes; the one exception is ShowHintBar, which WriteProgramOptions moves.
std::vector<TOptionRow> ProgramOptionRows(TProgramOptions &o, TViewerOptions &v)
{
    const char *general = "General";
    const char *columns = "Columns";
    const char *viewer = "Viewer";
    const char *menu = "Mouse menu";
    const char *hover = "File hover";
    const char *plugins = "Plugins";
    // FirstRun is stored like any other option but gets no control in the dialog.
    TOptionRow firstRun = Check("Main", "FirstRun", o.FirstRun, "", general);
    firstRun.Control = ocNone;
    // Pages are chosen per row, so rows of one page may sit apart in the table. ShowSystemInfo,
    // for example, lies among Columns rows yet goes to General.
    std::vector<TOptionRow> rows = {
        firstRun,
        Check("Main", "Autorun", o.Autorun, "Autorun", general),
        Check("Main", "StayOnTop", o.StayOnTop, "Stay-on-top", general),
        Check("Main",
              "SecureDoubleExtension",
              o.SecureDoubleExtension,
              "Secure double extension",
              general),
        Check("Main",
              "ShowUniversalFileTime",
              o.ShowUniversalFileTime,
              "Show universal file time",
              general),
        Check("Main", "ClassicFileSize", o.ClassicFileSize, "Classic file size", general),
        Check("Main", "ShowColumnInfo", o.ShowColumnInfo, "Show column info bar", columns),
        Check("Main", "ShowFileInfo", o.ShowFileInfo, "Show file info bar", columns),
        Check("Main", "ShowSystemInfo", o.ShowSystemInfo, "Show system info", general),
        Check("Main", "HotTrackColumnItems", o.HotTrackColumnItems, "Hot-track items", columns),
        Check("Main", "UnderlineHotTrackItems", o.UnderlineHotTrackItems, "Underline", columns),
        Check("Main",
              "InstantScrollbarThumbPaint",
              o.InstantScrollbarThumbPaint,
              "Instant scrollbar thumb paint",
              columns),
        Item("Main",
             "ScrollbarSensitivity",
             o.ScrollbarSensitivity,
             Numbers(3, 20),
             "Scrollbar sensitivity",
             columns,
             "10"),
        Check("Main", "ShowBoardsBar", o.ShowBoardsBar, "Show boards bar", general),
        Check("Main", "SynchronizeColumn", o.SynchronizeColumn, "Synchronize column", general),
        Limits(NoSelection(Ranged("Main",
                                  "VisibleBoards",
                                  o.VisibleBoards,
                                  10,
                                  30,
                                  {"10", "12", "15", "16", "20", "24", "25", "30"},
                                  "Buttons",
                                  general)),
               10,
               30,
               10),
        Limits(
            NoSelection(Ranged(
                "Main", "BoardsBarRows", o.BoardsBarRows, 1, 5, {"1", "2", "3"}, "Rows", general)),
            1,
            5,
            1),
        Check("Main", "ShowHintBar", o.ShowHintBar, "Show hint bar", general),
        Limits(NoSelection(
                   Ranged("Main", "HintLines", o.HintLines, 1, 5, Numbers(1, 5), "Lines", general)),
               1,
               5,
               3),
        Check("Main", "ShowUserLogo", o.ShowUserLogo, "Show user logo", general),
        Limits(NoSelection(Ranged("Main",
                                  "UserLogoWidth",
                                  o.UserLogoWidth,
                                  50,
                                  500,
                                  Join({Numbers(50, 200, 10), Numbers(250, 500, 50)}),
                                  "Logo width",
                                  general)),
               50,
               500,
               100),
        Check("Main",
              "ShowTopLeftUserLogo",
              o.ShowTopLeftUserLogo,
              "Show in top-left corner",
              general),
        Check("Main",
              "CenterToolbarButtons",
              o.CenterToolbarButtons,
              "Center toolbar buttons",
              general),
        Check("Main", "ShowFileDesc", o.ShowFileDesc, "Show file description bar", columns),
        Check("Main", "ShowReferenceInfo", o.ShowReferenceInfo, "Show reference info bar", columns),
        Operation(
            "LMBTypeOperation", o.LMBTypeOperation, ClickOperations(), "Run", "[LMB] on file type"),
        Operation("LMBNameOperation",
                  o.LMBNameOperation,
                  ClickOperations(),
                  "Run",
                  "[Double LMB] on file name"),
        Operation("RMBTypeOperation",
                  o.RMBTypeOperation,
                  ClickOperations(),
                  "System menu",
                  "[RMB] on file type"),
        Operation("RMBNameOperation",
                  o.RMBNameOperation,
                  ClickOperations(),
                  "File menu",
                  "[RMB] on file name"),
        Operation("MMBTypeOperation",
                  o.MMBTypeOperation,
                  ClickOperations(),
                  "Inter-board file-drag menu",
                  "[MMB] on file type"),
        Operation("MMBNameOperation",
                  o.MMBNameOperation,
                  ClickOperations(),
                  "Toggle selection",
                  "[MMB] on file name"),
        Operation("LMBDragTypeOperation",
                  o.LMBDragTypeOperation,
                  DragOperations(),
                  "Copy",
                  "[LMB + Drag] on file type"),
        Operation("LMBDragNameOperation",
                  o.LMBDragNameOperation,
                  DragOperations(),
                  "File-drag menu",
                  "[LMB + Drag] on file name"),
        Operation("RMBDragTypeOperation",
                  o.RMBDragTypeOperation,
                  DragOperations(),
                  "Move",
                  "[RMB + Drag] on file type"),
        Operation("RMBDragNameOperation",
                  o.RMBDragNameOperation,
                  DragOperations(),
                  "Enter this directory",
                  "[RMB + Drag] on file name"),
        Operation("LMBColumnHeaderOperation",
                  o.LMBColumnHeaderOperation,
                  HeaderOperations(),
                  "Enter parent directory",
                  "[LMB] on column header"),
        Operation("RMBColumnHeaderOperation",
                  o.RMBColumnHeaderOperation,
                  HeaderOperations(),
                  "Toggle fixed attribute",
                  "[RMB] on column header"),
        Operation("MMBColumnHeaderOperation",
                  o.MMBColumnHeaderOperation,
                  HeaderOperations(),
                  "Directory tree navigator dialog",
                  "[MMB] on column header"),
        Check("MouseMenu2", "MouseMenuActive", o.MouseMenuActive, "Active", menu),
        Ranged("MouseMenu2",
               "MouseMenuTranslucency",
               o.MouseMenuTranslucency,
               0,
               100,
               Join({Numbers(0, 50, 5), Numbers(60, 90, 10)}),
               "Translucency",
               menu),
        Ranged("MouseMenu2",
               "MouseMenuSensitivity",
               o.MouseMenuSensitivity,
               3,
               20,
               SensitivityItems,
               "Sensitivity",
               menu),
        Ranged("MouseMenu2",
               "MouseMenuItemWidth",
               o.MouseMenuItemWidth,
               50,
               400,
               Join({Numbers(50, 150, 10), {"180", "200", "250", "300"}}),
               "Item width",
               menu),
        Ranged("MouseMenu2",
               "MouseMenuItemExtraHeight",
               o.MouseMenuItemExtraHeight,
               2,
               20,
               Numbers(2, 20, 2),
               "Item extra-height",
               menu),
    };
    // Menu item keys count from 1 ("MouseMenuOperation1" to "MouseMenuOperation12") while the
    // array is indexed from 0.
    for (int i = 0; i < 12; ++i) {
        TOptionRow row = Text("MouseMenu2",
                              "MouseMenuOperation" + std::to_string(i + 1),
                              o.MouseMenuOperation[i],
                              31,
                              ocList,
                              "",
                              menu);
        // The caption is set after Text because Text takes a const char*, and the numbered caption
        // exists only as a temporary std::string.
        row.Caption = "Menu item " + std::to_string(i + 1);
        // These rows get the click vocabulary but no item rule, so ReadRow reads them with
        // ReadString up to 31 characters, and any text is kept.
        row.Items = ClickOperations();
        row.Fallback = SelectNothing;
        rows.push_back(row);
    }
    // Kept in a second list so these rows come after the twelve menu items in read and write
    // order.
    const std::vector<TOptionRow> more = {
        Check("FileHover", "Active", o.FileHoverActive, "Active", hover),
        Item("FileHover",
             "Delay",
             o.FileHoverDelay,
             Join({Numbers(2, 10), {"12", "15"}}),
             "Delay",
             hover),
        Check("FileHover", "PlayMedia", o.FileHoverPlayMedia, "Play media", hover),
        Item("FileHover",
             "MediaStartShift",
             o.FileHoverMediaStartShift,
             Join({Numbers(0, 5), Numbers(10, 30, 5), Numbers(40, 90, 10), {"95"}}),
             "Media start shift",
             hover),
        Check("FileHover",
              "FileHoverDontPlayAlready",
              o.FileHoverDontPlayAlready,
              "Don't start if playing from main player",
              hover),
        Check("FileHover",
              "ShowVideoThumbnail",
              o.FileHoverShowVideoThumbnail,
              "Show thumbnail for movie files",
              hover),
        Item("FileHover",
             "Sensitivity",
             o.FileHoverSensitivity,
             SensitivityItems,
             "Sensitivity",
             hover),
        Item("FileHover",
             "PictureWidth",
             o.FileHoverPictureWidth,
             HoverWidthItems,
             "Picture width",
             hover),
        Item("FileHover",
             "PictureHeight",
             o.FileHoverPictureHeight,
             HoverHeightItems,
             "Picture height",
             hover),
        Item("FileHover",
             "MovieWidth",
             o.FileHoverMovieWidth,
             HoverWidthItems,
             "Movie width",
             hover),
        Item("FileHover",
             "MovieHeight",
             o.FileHoverMovieHeight,
             HoverHeightItems,
             "Movie height",
             hover),
        Item("FileHover",
             "GenericWidth",
             o.FileHoverGenericWidth,
             HoverWidthItems,
             "Generic width",
             hover),
        Check("Viewer",
              "FitSmallImages",
              v.FitSmallImages,
              "Fit small images to viewer panel",
              viewer),
        Check("Viewer", "TextWordWrap", v.TextWordWrap, "Text word-wrap", viewer),
        Limits(NoSelection(Ranged("Viewer",
                                  "MaxTextSize",
                                  v.MaxTextSize,
                                  -1,
                                  1000000,
                                  Join({{"-1"}, Numbers(100000, 500000, 100000), {"1000000"}}),
                                  "Maximum text size",
                                  viewer)),
               -1,
               1000000,
               100000),
        Text("Viewer", "FontName", v.FontName, 31, ocEditList, "Font name", viewer),
        NoSelection(
            Ranged("Viewer", "FontSize", v.FontSize, 8, 40, FontSizeItems, "Font size", viewer)),
        Check("Viewer", "FontBold", v.FontBold, "Bold font", viewer),
        Check("FileList", "ShowGrid", o.ShowGrid, "Show grid", columns),
        Check("FileList", "ShowFilesGroup", o.ShowFilesGroup, "Show generic files group", columns),
        Check("FileList", "DirsAtEnd", o.DirsAtEnd, "Directories at end", columns),
        Check("FileList", "SeparateDirs", o.SeparateDirs, "Separate directories", columns),
        Check("FileList", "SeparateLinks", o.SeparateLinks, "Separate links", columns),
        Check("FileList", "SeparateProgs", o.SeparateProgs, "Separate programs", columns),
        Check("FileList", "SeparateDocs", o.SeparateDocs, "Separate documents", columns),
        Check("FileList", "BrowseArchives", o.BrowseArchives, "Enter browses archives", columns),
        Check("FileList", "ShowFileType", o.ShowFileType, "Show file type", columns),
        Check("FileList",
              "ShowExtInType",
              o.ShowExtInType,
              "Show file extension in type field",
              columns),
        Limits(NoSelection(Ranged("FileList",
                                  "FileTypeWidth",
                                  o.FileTypeWidth,
                                  100,
                                  400,
                                  TypeWidthItems,
                                  "Type width",
                                  columns)),
               100,
               400,
               150),
        Check("FileList", "SimulateFileType", o.SimulateFileType, "Simulate file type", columns),
        Item("FileList",
             "SimulateFileTypeWidth",
             o.SimulateFileTypeWidth,
             TypeWidthItems,
             "Width",
             columns,
             "120"),
        Item("Main",
             "MaxPictureCacheSize",
             o.MaxPictureCacheSize,
             Numbers(10000000, 100000000, 10000000),
             "Maximum thumbnails cache size",
             viewer,
             "30000000"),
        Limits(NoSelection(Ranged("FileList",
                                  "MaxThumbFileSize",
                                  o.MaxThumbFileSize,
                                  -1,
                                  2000000,
                                  Join({{"-1"}, Numbers(100000, 1000000, 100000), {"2000000"}}),
                                  "Maximum thumb file size",
                                  viewer)),
               -1,
               2000000,
               1000000),
        Check("FileList", "HighQualityThumb", o.HighQualityThumb, "High quality thumb", viewer),
        Item("FileList",
             "SmartQualitySize",
             o.SmartQualitySize,
             ThumbSideItems,
             "Smart quality size",
             viewer),
        Check(
            "FileList", "ShowWhileScrolling", o.ShowWhileScrolling, "Show while scrolling", viewer),
        Check("FileList",
              "NormalizeThumbWidth",
              o.NormalizeThumbWidth,
              "Normalize thumb width to",
              viewer),
        Limits(Ranged("FileList",
                      "NormalizeThumbWidthTo",
                      o.NormalizeThumbWidthTo,
                      50,
                      10000,
                      NormalizeItems,
                      "Width in pixels",
                      viewer),
               50,
               10000,
               100),
        Check("FileList",
              "NormalizeThumbHeight",
              o.NormalizeThumbHeight,
              "Normalize thumb height to",
              viewer),
        Limits(Ranged("FileList",
                      "NormalizeThumbHeightTo",
                      o.NormalizeThumbHeightTo,
                      50,
                      10000,
                      NormalizeItems,
                      "Height in pixels",
                      viewer),
               50,
               10000,
               100),
        Check("Main",
              "TranslucentThumbnailSelection",
              o.TranslucentThumbnailSelection,
              "Translucent thumbnail selection",
              columns),
        Check("Main",
              "FitSmallThumbs",
              o.FitSmallThumbs,
              "Fit small images to thumbnail area",
              viewer),
        Item("Main",
             "FitSmallThumbsSize",
             o.FitSmallThumbsSize,
             ThumbSideItems,
             "Fit size",
             viewer,
             "100"),
        Text("Main",
             "CaptionFontName",
             o.CaptionFontName,
             31,
             ocEditList,
             "Information font name",
             columns),
        NoSelection(Item("Main",
                         "CaptionFontSize",
                         o.CaptionFontSize,
                         FontSizeItems,
                         "Information font size",
                         columns)),
        Text("FileList",
             "ItemsFontName",
             o.ItemsFontName,
             31,
             ocEditList,
             "Column font name",
             columns),
        NoSelection(Item("FileList",
                         "ItemsFontSize",
                         o.ItemsFontSize,
                         FontSizeItems,
                         "Column font size",
                         columns)),
        NoSelection(Item("FileList",
                         "ItemsExtraHeight",
                         o.ItemsExtraHeight,
                         Join({Numbers(0, 30, 2), {"36", "40", "46", "50"}}),
                         "File item extra-height",
                         columns)),
        Check("Main", "ActivatePlugins", o.ActivatePlugins, "Activate plugins", plugins),
    };
    // Final order: the first list, the menu items, this list, then the plugin slots.
    rows.insert(rows.end(), more.begin(), more.end());
    // Three plugin slots, keyed from 0 ("Activate0", "Name0"), unlike the menu items, which are
    // keyed from 1.
    for (int i = 0; i < 3; ++i) {
        const std::string slot = std::to_string(i);
        // Check takes a const char* key, so it gets an empty one and the built key is set
        // afterwards.
        TOptionRow active =
            Check("ViewerPlugins", "", o.ViewerPluginActive[i], "Activate plugin", plugins);
        active.Key = "Activate" + slot;
        rows.push_back(active);
        rows.push_back(
            Text("ViewerPlugins", "Name" + slot, o.ViewerPluginName[i], 259, ocEdit, "", plugins));
    }
    // Adjustments are made by key after the table is built, so moving or reordering rows above
    // does not undo them.
    for (TOptionRow &row : rows) {
        // ReadProgramOptions calls ApplyProgramOptions as soon as this row has been read.
        if (row.Key == "CenterToolbarButtons") row.ApplyAfter = true;
        // Number boxes that keep an edited value are editable; their items are suggestions.
        if (row.Key == "NormalizeThumbWidthTo" || row.Key == "NormalizeThumbHeightTo")
            row.Control = ocEditList;
    }
    return rows;
}

// Changes the window flag only when it differs from the option, since setWindowFlag on a shown
// widget hides it; show() puts the window back only if it was visible before. Without MainForm,
// only the loader settings are applied.
void ApplyProgramOptions()
{
    if (MainForm) {
        const bool onTop = MainForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (onTop != ProgramOptions.StayOnTop) {
            const bool shown = MainForm->isVisible();
            MainForm->setWindowFlag(Qt::WindowStaysOnTopHint, ProgramOptions.StayOnTop);
            if (shown) MainForm->show();
        }
    }
    // The loader converts file times to local time unless the universal time option is on.
    FileUnitLoader.convertTimesToLocal = !ProgramOptions.ShowUniversalFileTime;
    FileUnitLoader.sizesInUnits = ProgramOptions.ClassicFileSize;
}

namespace {

// Takes the first field pointer set, in the order Bool, Int, Text. The item rule picks the combo
// readers (value must be among Items); otherwise integers are kept within Minimum to Maximum and
// texts within Maximum characters.
void ReadRow(const TStoredTextList &list, const TOptionRow &row)
{
    if (row.Bool) {
        list.ReadBool(row.Section, row.Key, *row.Bool);
    } else if (row.Int) {
        if (row.ItemRule)
            list.ReadComboNumber(row.Section, row.Key, *row.Int, row.Items);
        else
            list.ReadInteger(row.Section, row.Key, *row.Int, row.Minimum, row.Maximum);
    } else if (row.Text) {
        if (row.ItemRule)
            list.ReadComboItem(row.Section, row.Key, *row.Text, row.Items);
        else
            list.ReadString(row.Section, row.Key, *row.Text, false, row.Maximum);
    }
}

// Writes the field as it is, with no range or item check; the table sets only one pointer per row.
void WriteRow(TStoredTextList &list, const TOptionRow &row)
{
    if (row.Bool) list.WriteBool(row.Section, row.Key, *row.Bool);
    if (row.Int) list.WriteInteger(row.Section, row.Key, *row.Int);
    if (row.Text) list.WriteString(row.Section, row.Key, *row.Text);
}

} // namespace

// Applying happens mid-read, at the CenterToolbarButtons row. StayOnTop, ShowUniversalFileTime and
// ClassicFileSize come earlier in the table, so ApplyProgramOptions already sees their read
// values.
void ReadProgramOptions(const TStoredTextList &list)
{
    for (const TOptionRow &row : ProgramOptionRows(ProgramOptions, ViewerOptions)) {
        ReadRow(list, row);
        if (row.ApplyAfter) ApplyProgramOptions();
    }
}

// The program file name, with the extension ExtractExtension reports cut off, plus ".desktop", in
// the start-up folder as GetSystemDirectoryPathIfPresent gives it.
std::string AutorunEntryPath()
{
    const std::string name = ExtractName(ProgramFilePath());
    return GetSystemDirectoryPathIfPresent(sfStartUp) +
           name.substr(0, name.size() - ExtractExtension(name).size()) + ".desktop";
}

void WriteProgramOptions(TStoredTextList &list, bool applyAutorun)
{
    // Cleared before writing so the stored FirstRun is false after any save.
    ProgramOptions.FirstRun = false;
    const std::vector<TOptionRow> rows = ProgramOptionRows(ProgramOptions, ViewerOptions);
    // The table always holds a ShowHintBar row, so the iterator is valid when dereferenced below.
    const auto hintBar = std::find_if(
        rows.begin(), rows.end(), [](const TOptionRow &row) { return row.Key == "ShowHintBar"; });
    for (const TOptionRow &row : rows) {
        // ShowHintBar is skipped in its own place and written right after ShowFileInfo, so in the
        // file the two rows sit together.
        if (row.Key == "ShowHintBar") continue;
        WriteRow(list, row);
        if (row.Key == "ShowFileInfo") WriteRow(list, *hintBar);
        // The start-up entry follows the Autorun value just written, and only when the caller
        // asks, so other writes leave the entry alone.
        if (row.Key == "Autorun" && applyAutorun) {
            // The entry's failure is shown by MakeLinkByStatus and does not stop the writing.
            // The start-up folder is made only for an entry to go in it.
            MakeLinkByStatus(ProgramOptions.Autorun ? GetSystemDirectoryPath(sfStartUp)
                                                    : GetSystemDirectoryPathIfPresent(sfStartUp),
                             ProgramFilePath(),
                             "",
                             ProgramOptions.Autorun,
                             true,
                             "Velmordian",
                             "velmordian");
            FunStatContext.Reset(0);
        }
    }
}

namespace {

// Pairs a section of the options text with the global list stored under it.
struct TStoredExtensions
{
    const char *Section;
    TExtensionList *List;
};

// Reading and writing walk these entries in the same order.
const TStoredExtensions StoredExtensions[] = {
    {"ProgramExtensions", &ProgramFileExtensions},
    {"DocumentExtensions", &DocumentFileExtensions},
    {"Viewer_AudioExtensions", &AudioFileExtensions},
    {"Viewer_VideoExtensions", &VideoFileExtensions},
    {"Viewer_TextExtensions", &TextFileExtensions},
};

} // namespace

// Each stored list replaces the current one; Assign sorts it and drops case-only repeats.
// SetDefaultExtensionLists then fills the lists left empty, and also the picture list, which is
// not stored.
void ReadExtensionLists(const TStoredTextList &list)
{
    for (const TStoredExtensions &stored : StoredExtensions) {
        std::vector<std::string> items;
        // Each list is read whole from its own section.
        list.ReadList(stored.Section, items, false, 0);
        stored.List->Assign(items);
    }
    SetDefaultExtensionLists();
}

// The items are written as the list holds them, in lowercased key order with each item's first
// spelling.
void WriteExtensionLists(TStoredTextList &list)
{
    for (const TStoredExtensions &stored : StoredExtensions) {
        // An emptied list must not leave its old items behind.
        list.EraseSection(stored.Section);
        list.WriteList(stored.Section, stored.List->List());
    }
}

// Plain concatenation: no separator is added between the plugins directory and the name.
std::string PluginPath(const std::string &name)
{
    return PluginsDirectory() + name;
}

// Loads the library only to ask it about itself. RTLD_NOW makes a library with unresolved symbols
// fail at dlopen and be reported as invalid; RTLD_LOCAL keeps its symbols out of later lookups.
// informative becomes true only when GetPluginInfo exists.
std::string PluginInformation(const std::string &path, bool &informative)
{
    std::string text;
    informative = false;
    TFunScope Fun(ThisUnit, "TOptionsForm::PictureViewerPluginInfoButtonClick");
    Fun.Run([&] {
        void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            text = "Invalid plugin file.";
            return;
        }
        // Both entry points are looked up by name, and either may be absent.
        auto info = reinterpret_cast<TGetPluginInfoFunction>(::dlsym(module, "GetPluginInfo"));
        auto extensions =
            reinterpret_cast<TLoadFileExtensionsFunction>(::dlsym(module, "LoadFileExtensions"));
        if (!info) {
            text = "This plugin contains no information.";
        } else {
            const char *about = info();
            // LoadFileExtensions is optional; a missing function or a null result shows an empty
            // extension list between the quotes.
            const char *list = extensions ? extensions() : nullptr;
            // Both returned strings are copied into text here, before dlclose below unloads the
            // library their pointers may point into.
            text = "Plugin information:\n\n" + std::string(about ? about : "") +
                   "\n\nProcessed file extensions: \"" + std::string(list ? list : "") + "\"";
            informative = true;
        }
        ::dlclose(module);
    });
    return text;
}

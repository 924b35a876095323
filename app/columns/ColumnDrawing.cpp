// Column item drawing (type field, name line, frames, grid, thumbnail area) and the filling of
// the main window's information bars for the active column, file and reference.
#include "app/columns/Column.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/FileStream.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/MyTime.h"
#include "Libraries/Places.h"
#include "Libraries/Program.h"
#include "Libraries/Text.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "platform/FileHandle.h"
#include "platform/Links.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>

// Set from outside this file; each caller checks it for null first, so with no painter set no
// thumbnail picture is drawn.
TThumbnailPainter PaintThumbnail = nullptr;
// Checked for null in PrefetchVisibleThumbnails, which then does nothing.
TThumbnailPrefetcher PrefetchThumbnail = nullptr;

namespace {

// Every TFunScope in this file passes this unit name along with the method name it reports for.
constexpr const char *ThisUnit = "Column";

// "»" and a space: the mark of a directory in the type field or before its name.
constexpr const char *DirectoryMark = "\xC2\xBB ";
// Separates the parts of a hint that the hint bar shows on lines of their own.
constexpr const char *HintLineSeparator = " \x7F ";
// The reference title field shows this when the active file's facts could not be read or its link
// record failed to load.
constexpr const char *LinkErrorText = "Error loading link information";
// Appended to the partition attributes hint, after HintLineSeparator, only when the directory
// watch is armed on a remote partition.
constexpr const char *NetworkChangesNotice =
    "On this network partition the column learns only of the changes made on this computer; "
    "changes made elsewhere show when it is reloaded.";
// Descriptions are shown up to this many characters.
constexpr std::size_t DescriptionCharacters = 1000;
// A UTF-8 character takes at most four bytes.
constexpr std::int64_t DescriptionBytes = 4 * DescriptionCharacters;

// A rectangle given by its left, top, right and bottom edges, right and bottom excluded.
QRect Edges(int left, int top, int right, int bottom)
{
    // Width and height are clamped at zero, so edges that cross give an empty rectangle instead of
    // a negative one. For example, with a line height of 20 and an item 30 pixels high,
    // ThumbnailPictureRect asks for top 42 and bottom 29 and gets height 0, which
    // PaintThumbnailArea tests with isEmpty.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// Only the bytes 'A' to 'Z' change; every byte of a multi-byte UTF-8 character is 0x80 or above,
// so it is left as it is.
std::string AsciiLowerCase(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The first count characters of a UTF-8 text (a byte that is not UTF-8 counts as one).
std::string FirstCharacters(const std::string &text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Continuation bytes (10xxxxxx) do not start a character, so a cut never falls inside a
        // multi-byte character.
        if ((byte & 0xC0) == 0x80) continue;
        // Cuts just before the lead byte of the character after the first count. For "aé b" with
        // count 2, 'a' and the two bytes of 'é' pass, and at the space characters is 2, so "aé"
        // (three bytes) is returned. A count of 0 gives an empty text.
        if (characters == count) return text.substr(0, i);
        ++characters;
    }
    // A text with no more than count characters comes back whole.
    return text;
}

// ---- Colours ----------------------------------------------------------------------------------

// The type field colours of a kind.
struct TKindColors
{
    int Kind;
    // Pointers to members, so the colour is read from the current SkinOptions at each paint and
    // skin changes need no rebuilt table.
    TColor TSkinOptions::*Back;
    TColor TSkinOptions::*Text;
};

// Only these four kinds have their own colours; KindColors gives every other kind the generic
// files colours.
const TKindColors KindColorRows[] = {
    {ikDirectory, &TSkinOptions::DirsBackColor, &TSkinOptions::DirsTextColor},
    {ikLink, &TSkinOptions::LinksBackColor, &TSkinOptions::LinksTextColor},
    {ikProgram, &TSkinOptions::ProgsBackColor, &TSkinOptions::ProgsTextColor},
    {ikDocument, &TSkinOptions::DocsBackColor, &TSkinOptions::DocsTextColor}};

// A linear search of four rows; ikGeneric and any kind missing from the table get the static
// "other" row.
const TKindColors &KindColors(int kind)
{
    static const TKindColors other{
        ikGeneric, &TSkinOptions::FilesBackColor, &TSkinOptions::FilesTextColor};
    for (const TKindColors &row : KindColorRows)
        if (row.Kind == kind) return row;
    return other;
}

// States of an item's name area; the first that applies wins.
enum TItemState
{
    // The first three values index StateColorRows. isPlain has no row, so PaintNameFrame must
    // return before indexing with it.
    isActiveFocus,
    isInactiveFocus,
    isSelected,
    isPlain
};

// The colour set and frame translucencies of a framed state.
struct TStateColors
{
    TColor TSkinOptions::*BriskMargin;
    TColor TSkinOptions::*Margin;
    TColor TSkinOptions::*Back;
    TColor TSkinOptions::*Text;
    TColor TSkinOptions::*Tint;
    // Both translucencies are passed to PaintButtonFX with the colours of the same row.
    std::int32_t TSkinOptions::*MarginTranslucency;
    std::int32_t TSkinOptions::*BackTranslucency;
};

// The rows follow isActiveFocus, isInactiveFocus and isSelected in that order.
const TStateColors StateColorRows[] = {{&TSkinOptions::ActiveFocusBriskMarginColor,
                                        &TSkinOptions::ActiveFocusMarginColor,
                                        &TSkinOptions::ActiveFocusBackColor,
                                        &TSkinOptions::ActiveFocusTextColor,
                                        &TSkinOptions::ActiveFocusTintColor,
                                        &TSkinOptions::WindowActiveFocusMarginTranslucency,
                                        &TSkinOptions::WindowActiveFocusBackTranslucency},
                                       {&TSkinOptions::InactiveFocusBriskMarginColor,
                                        &TSkinOptions::InactiveFocusMarginColor,
                                        &TSkinOptions::InactiveFocusBackColor,
                                        &TSkinOptions::InactiveFocusTextColor,
                                        &TSkinOptions::InactiveFocusTintColor,
                                        &TSkinOptions::WindowInactiveFocusMarginTranslucency,
                                        &TSkinOptions::WindowInactiveFocusBackTranslucency},
                                       {&TSkinOptions::SelectionBriskMarginColor,
                                        &TSkinOptions::SelectionMarginColor,
                                        &TSkinOptions::SelectionBackColor,
                                        &TSkinOptions::SelectionTextColor,
                                        &TSkinOptions::SelectionTintColor,
                                        &TSkinOptions::WindowSelectionMarginTranslucency,
                                        &TSkinOptions::WindowSelectionBackTranslucency}};

// ---- Information fields -----------------------------------------------------------------------

enum TInfoField
{
    // The values index InfoFieldRows and TInfoTexts::Fields, whose size is ifWorkingDirectory + 1.
    // A new field needs a row at the same position in the table, and ifWorkingDirectory must stay
    // last.
    ifFiles,
    ifEncrypted,
    ifSelectedCount,
    ifSelectedSize,
    ifTotalSize,
    ifPartitionSize,
    ifPartitionAttributes,
    ifIndex,
    ifFileSize,
    ifFileAttributes,
    ifHardLinks,
    ifStreams,
    ifFileTitle,
    ifFileModified,
    ifDescription,
    ifReferenceType,
    ifReferenceSize,
    ifReferenceAttributes,
    ifReferenceTitle,
    ifReferenceModified,
    ifParameters,
    ifWorkingDirectory
};

// Where each field sits (information bar, field of the bar) and its fixed hint; the rows follow
// TInfoField.
struct TInfoFieldRow
{
    // Index into form.InfoFields: 0 is the column bar, 1 the file bar, 2 the description bar and 3
    // the reference bar.
    int Bar;
    // Position of the panel within its bar; InfoField gives null when the bar has fewer panels.
    int Field;
    // The fixed start of the panel's hint. ShowInfo restores it, and SetInfoField appends the
    // field's text to it.
    const char *Hint;
};

const TInfoFieldRow InfoFieldRows[] = {
    {0, 0, "Active column. Files count (total number of files): "},
    {0, 1, "Active column. Encrypted files count: "},
    {0, 2, "Active column. Selected files count: "},
    {0, 3, "Active column. Selected files size (only the size of the main stream is used): "},
    {0, 4, "Active column. Total file size (only the size of the main stream is used): "},
    {0,
     5,
     "Active column (information is extracted every time the active file is set). Partition "
     "size (free, total): "},
    {0,
     6,
     "Active column (information is extracted every time the active file is set). Partition "
     "supports attributes (C = compression; E = encryption; Q = quotas; R = read-only; Rp = "
     "reparse point; S = streams; Sf = sparse file): "},
    {1,
     0,
     "Active file (information is extracted every time the active file is set). Index in "
     "column: "},
    {1,
     1,
     "Active file (information is extracted every time the active file is set). Size of main "
     "stream (size of all secondary streams); sometimes you might see a directory with a no "
     "null size, on CDs: "},
    {1,
     2,
     "Active file (information is extracted every time the active file is set). Attributes (A = "
     "archive; C = compressed; E = encrypted; H = hidden; O = offline; R = read-only; Rp = "
     "reparse point; S = system; Sf = sparse file; T = temporary): "},
    {1,
     3,
     "Active file (information is extracted every time the active file is set). Hard-links "
     "count: "},
    {1,
     4,
     "Active file (information is extracted every time the active file is set). Streams count "
     "(except the main stream); all information displayed by the program refers only to data "
     "streams: "},
    {1, 5, "Active file (information is extracted every time the active file is set). Title: "},
    {1,
     6,
     "Active file (information is extracted every time the active file is set). Last "
     "modification time (irrelevant for directories): "},
    {2,
     0,
     "Active file (information is extracted every time the active file is set). Description (to "
     "add a description just add a stream with the name \"Description\"; only the first 1'000 "
     "characters are displayed, line breaks are ignored): "},
    {3,
     0,
     "Active reference (information is extracted every time the active file is set). Type (D = "
     "directory; L = link; P = program; T = document; G = generic): "},
    {3,
     1,
     "Active reference (information is extracted every time the active file is set). Size of "
     "main stream (size of all secondary streams): "},
    {3,
     2,
     "Active reference (information is extracted every time the active file is set). Attributes "
     "(A = archive; C = compressed; E = encrypted; H = hidden; O = offline; R = read-only; Rp = "
     "reparse point; S = system; Sf = sparse file; T = temporary): "},
    {3,
     3,
     "Active reference (information is extracted every time the active file is set). Title: "},
    {3,
     4,
     "Active reference (information is extracted every time the active file is set). Last "
     "modification time (irrelevant for directories): "},
    {3,
     5,
     "Active reference (information is extracted every time the active file is set). Command "
     "line parameters: "},
    {3,
     6,
     "Active reference (information is extracted every time the active file is set). Working "
     "directory: "}};

// Callers skip a null panel, so a bar with fewer panels simply leaves those fields out.
MyTPanel *InfoField(TMainForm &form, TInfoField field)
{
    const TInfoFieldRow &row = InfoFieldRows[field];
    const std::vector<MyTPanel *> &fields = form.InfoFields[row.Bar];
    return row.Field < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(row.Field)]
                                                       : nullptr;
}

// Sets the field's text; its hint is the fixed hint followed by the text.
void SetInfoField(TMainForm &form, TInfoField field, const std::string &text)
{
    MyTPanel *panel = InfoField(form, field);
    if (!panel) return;
    // The same text is passed as both captions.
    panel->SetCaptions(text, text);
    // This replaces any earlier hint addition, so an addition must be appended after this call, as
    // ShowColumnCountsInfo and ShowFileSystemInfo do.
    panel->Hint = InfoFieldRows[field].Hint + text;
}

// Runs one group of information fields; its failure is dropped so that the others still fill.
template <class TBody> void InfoGroup(TBody &&body)
{
    {
        // Failures inside the group are reported as those of TColumn::ShowInfo.
        TFunScope Fun(ThisUnit, "TColumn::ShowInfo");
        Fun.Run(body);
    }
    // Resetting after the scope has closed keeps one group's error from making the next group's
    // reads look failed.
    FunStatContext.Reset(fsPerfect);
}

// The text of a read that may fail: "?" after a failure, which is dropped.
template <class TRead> std::string TextOrUnknown(TRead &&read)
{
    // Cleared first, so an earlier error is not taken for a failure of this read.
    FunStatContext.Reset(fsPerfect);
    std::string text = read();
    const bool failed = FunStatContext.IsError();
    // Cleared again, so the failure ends here instead of reaching the caller's scope.
    FunStatContext.Reset(fsPerfect);
    return failed ? "?" : text;
}

std::string FileSizeTextOf(std::uint64_t size)
{
    // Counts, stream sizes and the bar's totals all share this one format; partition sizes call
    // FileSizeText with other arguments.
    return FileSizeText(6, 0, size);
}

// Main stream size and, in parentheses, the size of all named streams.
std::string StreamSizesText(const std::string &title, std::uint64_t mainSize)
{
    // The named-streams read may fail on its own; then only the parenthesis holds "?" and the main
    // size is still shown.
    return FileSizeTextOf(mainSize) + " (" +
           TextOrUnknown([&] { return FileSizeTextOf(GetFileStreamsSize(title)); }) + ")";
}

std::string LettersOrNone(const std::string &letters)
{
    return letters.empty() ? "none" : letters;
}

std::string TextOrNone(const std::string &text)
{
    return text.empty() ? "none" : text;
}

// The title as the user reads it: a partition title without its leading ":".
std::string ShownTitle(const std::string &title)
{
    // The same test as FileOfTitle, so the title field and the file facts agree on which titles
    // are partitions.
    return IsDrivePath(title) ? title.substr(1) : title;
}

// The file a title's file facts are read from: a partition stands for its mount point.
std::string FileOfTitle(const std::string &title)
{
    // A partition title drops its first character and gains a trailing backslash, so its facts are
    // read from the partition's root.
    return IsDrivePath(title) ? IncludeTrailingBackslash(title.substr(1)) : title;
}

bool IsSymbolicLink(const std::string &path)
{
    Platform::TLinkEntryFacts facts;
    // When the entry facts cannot be read, the path does not count as a symbolic link.
    return Platform::LinkEntryFacts(path, false, facts) && facts.IsSymbolicLink;
}

// The kind letter of a link target: D, L, P, T or G, in the order of the column's kinds.
std::string TargetKindLetter(const TLinkFile &record)
{
    const std::string &target = record.reference;
    // A directory target is checked first, whatever its extension.
    if (ReferenceIsDirectory(record)) return "D";
    const std::string extension = ExtractExtension(target);
    // The document list is tried before the program list, so an extension found in both gives "T".
    if (DocumentFileExtensions.Has(extension)) return "T";
    if (ProgramFileExtensions.Has(extension)) return "P";
    // A link is reported only for a target whose extension is in neither list.
    if (IsSymbolicLink(target) || IsShortcut(target)) return "L";
    // The executable test comes last, so only targets not matched above are examined as programs;
    // anything else is "G".
    if (IsExecutableFile(target)) return "P";
    return "G";
}

std::string DescriptionOf(const std::string &title)
{
    // At most DescriptionBytes are read, enough for DescriptionCharacters even if every character
    // takes four bytes.
    const std::string text = GetFileDescription(title, DescriptionBytes);
    FunStatContext.Reset(fsPerfect); // most files have none
    // The bytes read are cut to whole characters, so a character split by the byte limit is
    // dropped.
    return FirstCharacters(text, DescriptionCharacters);
}

// ---- Painting ---------------------------------------------------------------------------------

// The item's part of the main window's prepared background when the window shows a back
// picture through its lists, else the window colour.
void PaintItemBackground(QPainter &painter, const MyTPanel &list, const QRect &item)
{
    // The window colour goes down first, so any part the shared picture does not cover, or the
    // whole item when no picture applies, shows it.
    painter.fillRect(QRect(QPoint(0, 0), item.size()), ColorOf(SkinOptions.WindowBackColor));
    const QImage *picture = GMyPanelOptions.BackPicture;
    // No picture, a null picture or a translucency of zero or less leaves only the window colour.
    if (!picture || picture->isNull() || SkinOptions.WindowBackTranslucency <= 0) return;
    const QWidget *window = list.window();
    // Only the first prepared background of the list's own top-level window is used; the loop
    // returns after it.
    for (const TSharedBackground &background : GMyPanelOptions.SharedBackgrounds) {
        if (background.Window != window || background.Image.isNull()) continue;
        // The item's top-left in list coordinates is mapped into the window, because the bitmap's
        // (0,0) stands for that point.
        const QPoint at = list.mapTo(window, item.topLeft());
        const QRect available = QRect(at, item.size()).intersected(background.Image.rect());
        if (!available.isEmpty())
            painter.drawImage(available.topLeft() - at, background.Image, available);
        return;
    }
}

// The type field from x = 1 to typeWidth: a rounded box with the type text, or an ellipse.
void PaintTypeField(
    QPainter &painter, const TItemLook &look, int kind, int typeWidth, int lineHeight)
{
    const TKindColors &colors = KindColors(kind);
    const QColor back = ColorOf(SkinOptions.*colors.Back);
    const QRect field = Edges(1, 0, typeWidth, lineHeight);
    // save and restore keep the antialiasing, pen and brush from leaking into the name frame and
    // text painted afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(back);
    painter.setBrush(back);
    if (look.TypeTextShown) {
        // The half-pixel inset puts the antialiased one-pixel outline on pixel centres; the corner
        // radius is 5.
        painter.drawRoundedRect(QRectF(field).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        // Half the extra height is kept above and below, so the text is centred in the font's own
        // height; 4 pixels are kept on each side.
        const int margin = ProgramOptions.ItemsExtraHeight / 2;
        const QRect inner = Edges(1 + 4, margin, typeWidth - 4, lineHeight - margin);
        painter.setPen(ColorOf(SkinOptions.*colors.Text));
        painter.drawText(inner,
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::fromStdString(look.TypeText));
    } else {
        // With no type text, the field is a filled ellipse inset by 2 pixels (3 on the left, since
        // the field starts at x = 1), drawn in the kind's back colour with a pen of the same
        // colour.
        painter.drawEllipse(
            QRectF(Edges(3, 2, typeWidth - 2, lineHeight - 2)).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
}

// Hot-tracking bookkeeping: an item painted under the mouse that the mouse did not reach through
// the main window becomes its hot item, and no hover window opens for it until the mouse moves
// to another item.
void RecordHotItem(TMainForm &form, const TColumnItem &self, bool hot)
{
    const bool hover = ProgramOptions.FileHoverActive;
    if (hot) {
        // Once a hot paint has been recorded, later hot paints change nothing, for this item or
        // any other, until an unhot paint of the recorded hot item clears the flag.
        if (form.HotItemPainted) return;
        // Only a new item restarts the hover watch and, with hovering on, becomes the hover item;
        // repainting the same one keeps the watch running.
        if (form.HotItem != self) {
            form.HotItem = self;
            if (hover) form.HoverItem = self;
            form.ItemHoverWatch.Start();
        }
        form.HotItemPainted = true;
        return;
    }
    // An unhot paint counts only for the recorded hot item; unhot paints of other items are
    // ignored.
    if (form.HotItem != self) return;
    form.HotItemPainted = false;
    if (!hover) return;
    // With hovering on, the main window's close handler runs when it has one; otherwise the hover
    // item is set to the item the mouse just left.
    if (form.OnCloseFileHover)
        form.OnCloseFileHover();
    else
        form.HoverItem = form.HotItem;
}

// The face of a framed state over the name area, inset by 4 pixels; returns the text colour.
TColor PaintNameFrame(QPainter &painter, TItemState state, const QRect &nameArea)
{
    const TSkinOptions &s = SkinOptions;
    // A plain item gets no frame and uses the window text colour.
    if (state == isPlain) return s.WindowTextColor;
    const TStateColors &colors = StateColorRows[state];
    const QRect face = nameArea.adjusted(4, 4, -4, -4);
    // The face is inset by 4 pixels on each side, and its size goes in last, as height then width,
    // each less one.
    PaintButtonFX(painter,
                  face.left(),
                  face.top(),
                  false,
                  false,
                  s.NonOvalButtonsStyle,
                  MyTPanel::ShapeRectangle,
                  s.*colors.BackTranslucency,
                  s.*colors.MarginTranslucency,
                  s.*colors.Tint,
                  s.*colors.Back,
                  s.*colors.Margin,
                  s.*colors.BriskMargin,
                  face.height() - 1,
                  face.width() - 1);
    return s.*colors.Text;
}

// The name text on one line, clipped, in the look's style; a container's long paths lose their
// middle. The painter's font is left without style.
void PaintNameText(QPainter &painter,
                   QFont font,
                   const TItemLook &look,
                   TColor color,
                   const QRect &nameArea,
                   bool container)
{
    // The font arrives as a copy, so the caller's font keeps its styles; the text is inset by 4
    // pixels horizontally and by half the extra height vertically.
    const int margin = ProgramOptions.ItemsExtraHeight / 2;
    const QRect rect = nameArea.adjusted(4, margin, -4, -margin);
    font.setBold(look.Bold);
    font.setItalic(look.Italic);
    font.setUnderline(look.Underline);
    font.setStrikeOut(look.StrikeOut);
    painter.setFont(font);
    painter.setPen(ColorOf(color));
    QString name = QString::fromStdString(look.NameText);
    // Only containers lose the middle of a long name; other names are clipped at the right edge of
    // the rectangle.
    if (container) name = painter.fontMetrics().elidedText(name, Qt::ElideMiddle, rect.width());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    painter.setFont(font);
}

// Under the name line of an item of the size: the thumbnail area, its picture and caption.
QRect ThumbnailAreaRect(const QSize &item, int lineHeight)
{
    // Starts one pixel below the name line and keeps a one-pixel border on the other three sides.
    return Edges(1, lineHeight + 1, item.width() - 1, item.height() - 1);
}

QRect ThumbnailPictureRect(const QSize &item, int lineHeight)
{
    // The picture starts below a second line kept for the caption. With a line height of 20, the
    // area starts at y = 21, the caption lies between 21 and 42 less the margins, and the picture
    // starts at 42.
    return Edges(1, 2 * (lineHeight + 1), item.width() - 1, item.height() - 1);
}

QRect ThumbnailCaptionRect(const QSize &item, int lineHeight)
{
    const int margin = ProgramOptions.ItemsExtraHeight / 2;
    // The caption gets the same 4-pixel side padding and half-extra-height margins as the name
    // text.
    return Edges(
        1 + 4, lineHeight + 1 + margin, item.width() - 1 - 4, 2 * (lineHeight + 1) - margin);
}

// The selection behind a selected item's thumbnail, and the thumbnail text colour.
void PaintThumbnailArea(QPainter &painter, const QSize &item, int lineHeight, bool selected)
{
    const TSkinOptions &s = SkinOptions;
    const QRect area = ThumbnailAreaRect(item, lineHeight);
    // An item too short to show a picture gets no thumbnail selection, even when it is selected.
    if (selected && !ThumbnailPictureRect(item, lineHeight).isEmpty()) {
        // PaintTranslucentRect takes the height before the width, as PaintButtonFX does.
        if (ProgramOptions.TranslucentThumbnailSelection)
            PaintTranslucentRect(painter,
                                 area.left(),
                                 area.top(),
                                 s.WindowSelectionBackTranslucency,
                                 s.SelectionBackColor,
                                 area.height(),
                                 area.width());
        else
            painter.fillRect(area, ColorOf(s.SelectionBackColor));
    }
    // The pen is left on the thumbnail text colour for whatever PaintThumbnail draws next on this
    // painter.
    painter.setPen(ColorOf(s.ThumbTextColor));
}

} // namespace

// ---- Item looks ---------------------------------------------------------------------------------

int TypeFieldWidth(int lineHeight, bool forHitTest)
{
    const TProgramOptions &o = ProgramOptions;
    if (o.ShowFileType) {
        // When the extension is not shown in the type field, the width is capped at 100 percent,
        // so the field is at most square; with the extension shown it may be wider.
        const int percent = !o.ShowExtInType ? std::min(o.FileTypeWidth, 100) : o.FileTypeWidth;
        // For example, a line height of 19 at 150 percent gives 20 × 150 / 100 = 30 pixels.
        return (lineHeight + 1) * percent / 100;
    }
    // With the type field hidden, only hit tests get the simulated width; painting asks with
    // forHitTest false and gets 0.
    if (forHitTest && o.SimulateFileType) return (lineHeight + 1) * o.SimulateFileTypeWidth / 100;
    return 0;
}

TItemLook
ItemLook(const TFileListData &item, bool empty, int typeFieldWidth, bool fullTitle, bool hot)
{
    TItemLook look;
    // In an empty list the item is painted as generic, whatever its stored kind.
    const int kind = empty ? static_cast<int>(ikGeneric) : item.Kind;
    const std::string extension = ExtractExtension(item.Title);
    // Type text needs both a type field of some width and the option to show extensions in it.
    look.TypeTextShown = typeFieldWidth > 0 && ProgramOptions.ShowExtInType;
    if (look.TypeTextShown && !empty)
        look.TypeText = kind == ikDirectory ? DirectoryMark : AsciiLowerCase(extension);

    std::string name = fullTitle ? item.Title : ExtractName(item.Title);
    // Partition titles are shown by PartitionShownName instead of their raw form.
    if (IsDrivePath(name)) name = PartitionShownName(name);
    // The extension is shown in the type field instead.
    if (!look.TypeText.empty() && kind != ikDirectory && name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        name.resize(name.size() - extension.size());
    // A rank above 1 is put in front, so rank 3 of "a.txt" reads "3 - a.txt".
    if (item.Rank > 1) name = std::to_string(item.Rank) + " - " + name;
    name += GetPartitionSuffix(item.Title);
    // Without a type field a directory carries the directory mark in front of its name instead.
    if (typeFieldWidth < 1 && kind == ikDirectory) name = DirectoryMark + name;
    look.NameText = std::move(name);

    // Selected items are both bold and italic; files that no longer exist are struck out.
    look.Bold = look.Italic = item.Selected;
    look.StrikeOut = !item.Exists;
    // Hot tracking underlines the name or, when underlining is off, makes it bold, which a
    // selected item already is.
    if (hot && ProgramOptions.HotTrackColumnItems) {
        if (ProgramOptions.UnderlineHotTrackItems)
            look.Underline = true;
        else
            look.Bold = true;
    }
    return look;
}

int TColumn::GetTypeFieldWidth(bool forHitTest) const
{
    // Uses the same line height as DrawAnItem and PaintItemBitmap, so hit tests match what is
    // painted.
    return TypeFieldWidth(FileList->TextHeight() + ProgramOptions.ItemsExtraHeight, forHitTest);
}

// ---- Drawing ----------------------------------------------------------------------------------

void TColumn::DrawAnItem(QPainter *canvas, int index, bool nameLineOnly, bool nameLineOnlyIfHot)
{
    const QRect item = FileList->ItemRect(index);
    // Items outside the visible range, or with an empty rectangle, are neither painted nor
    // invalidated.
    if (index < FileList->TopIndex || index > FileList->LastVisibleIndex() || item.isEmpty())
        return;
    // An item counts as hot only while hot tracking or file hovering is on.
    const bool hot = (ProgramOptions.HotTrackColumnItems || ProgramOptions.FileHoverActive) &&
                     index == FileList->ItemUnderMouse();
    // A partial draw covers only the name line; the thumbnail area below keeps what it shows.
    const bool partial = (hot && nameLineOnlyIfHot) || nameLineOnly;
    const int lineHeight = FileList->TextHeight() + ProgramOptions.ItemsExtraHeight;
    // The name line is clipped to the item's height for items shorter than one line.
    const QRect nameLine(0, 0, item.width(), std::min(lineHeight, item.height()));
    if (!canvas) {
        // Only a paint event reaches the list's surface; it is clipped to what is invalidated.
        FileList->update(partial ? nameLine.translated(item.topLeft()) : item);
        return;
    }
    TFunScope Fun(ThisUnit, "TColumn::DrawAnItem");
    // The item is painted in its own coordinates on an offscreen bitmap the size of the item, then
    // copied to the canvas in one step.
    QImage bitmap(item.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&bitmap);
        // Fun.Run catches a failure of the painting so that the copy below still happens.
        Fun.Run([&] { PaintItemBitmap(painter, index, hot, partial, lineHeight); });
    }
    // Whatever was painted before a failure is shown all the same.
    canvas->drawImage(item.topLeft(), bitmap, partial ? nameLine : bitmap.rect());
}

void TColumn::PrefetchVisibleThumbnails(QPainter &painter, int lineHeight)
{
    if (!PrefetchThumbnail) return;
    // Capped at the last item, since the last visible index can lie past the end of the list.
    const int last = std::min(FileList->LastVisibleIndex(), FileList->Count() - 1);
    for (int i = FileList->TopIndex; i <= last; ++i) {
        const TFileListData *data = Item(i);
        // Items without data or with a size of zero or less are not asked for.
        if (!data || data->Size <= 0) continue;
        PrefetchThumbnail(data->Title,
                          *FileList,
                          ThumbnailPictureRect(FileList->ItemRect(i).size(), lineHeight),
                          painter,
                          data->Size,
                          data->Modified);
    }
}

void TColumn::PaintItemBitmap(QPainter &painter, int index, bool hot, bool partial, int lineHeight)
{
    const TFileListData *data = Item(index);
    // Without data for the index nothing is painted on the bitmap.
    if (!data) return;
    const QRect item = FileList->ItemRect(index);
    const int width = item.width();
    const int height = item.height();
    const int h = lineHeight;
    const bool empty = FileList->Empty;
    const bool focus = index == FileList->FocusIndex;
    const QColor grid = ColorOf(SkinOptions.GridColor);

    PaintItemBackground(painter, *FileList, item);
    QFont font = FileList->PanelFont();
    // Strike-out is cleared from the list's font, since only a missing file, through its look, may
    // strike its name out.
    font.setStrikeOut(false);
    painter.setFont(font);
    const int kind = empty ? static_cast<int>(ikGeneric) : data->Kind;
    // false: a simulated type field takes no room when painting.
    const int typeWidth = GetTypeFieldWidth(false);
    TItemLook look =
        ItemLook(*data, empty, typeWidth, ContainerIndex >= 0 && ShowContainerPaths, hot);
    // An empty list waiting for its listing (or left by a failed one) says so.
    if (empty && !ListNote.empty()) look.NameText = ListNote;
    // In the trash view, TrashItemText replaces the name of every item of a non-empty list.
    if (TrashShown && !empty) look.NameText = TrashItemText(*data);
    if (typeWidth > 0) PaintTypeField(painter, look, kind, typeWidth, h);

    // The first state that applies wins: focus with the list focused, focus alone, then selection,
    // which an empty list never shows.
    const TItemState state = focus && FileList->hasFocus() ? isActiveFocus
                             : focus                       ? isInactiveFocus
                             : data->Selected && !empty    ? isSelected
                                                           : isPlain;
    // Every paint of the actively focused item refreshes the information bars; ShowFileSystemInfo
    // keeps those repeated calls from piling up reads.
    if (state == isActiveFocus) SetActiveFocus();
    // Called for every painted item, hot or not, so that an unhot repaint can clear the hot item.
    RecordHotItem(Form, TColumnItem{Index, index}, hot);
    // The frame goes under the text, and the state decides the text colour; the name area runs
    // from just right of the type field to one pixel short of the right edge.
    const TColor text = PaintNameFrame(painter, state, Edges(typeWidth + 1, 0, width - 1, h));
    // Any container elides long names, whether or not ShowContainerPaths puts full titles in them.
    PaintNameText(
        painter, font, look, text, Edges(typeWidth + 1, 0, width - 1, h), ContainerIndex >= 0);

    if (ProgramOptions.ShowGrid) {
        painter.fillRect(QRect(0, height - 1, width, 1), grid);
        // The vertical separator sits at x = typeWidth and spans the name line plus one pixel, but
        // never beyond the item.
        if (Subcolumns > 1 || typeWidth > 0)
            painter.fillRect(QRect(typeWidth, 0, 1, std::min(h + 1, height)), grid);
    }
    // A partial paint leaves the thumbnail area alone.
    if (!partial) {
        const bool selected = data->Selected && !empty;
        PaintThumbnailArea(painter, item.size(), h, selected);
        // Thumbnails are drawn only in thumbnail mode and only when the column's files have some
        // total size.
        if (Thumb && TotalSize > 0) {
            // The first visible item asks for every visible thumbnail, so that the workers make
            // them side by side while the items are painted one by one.
            if (!empty && index == FileList->TopIndex) PrefetchVisibleThumbnails(painter, h);
            if (!empty && PaintThumbnail)
                PaintThumbnail(data->Title,
                               *FileList,
                               ThumbnailPictureRect(item.size(), h),
                               ThumbnailCaptionRect(item.size(), h),
                               painter,
                               data->Size,
                               data->Modified);
            // The bottom grid line is drawn here after the thumbnail, whether ShowGrid is set or
            // not.
            painter.fillRect(QRect(0, height - 1, width, 1), grid);
        }
    }
    // With more than one subcolumn, each item also gets left and right grid borders.
    if (Subcolumns > 1) {
        painter.fillRect(QRect(0, 0, 1, height), grid);
        painter.fillRect(QRect(width - 1, 0, 1, height), grid);
    }
}

// ---- Information bars -------------------------------------------------------------------------

namespace {

// The fields of the active file, partition and reference, read on an I/O worker: a text and an
// addition to the hint per field, what the description field shows, and whether the title's
// directory exists (for the program's working path).
struct TInfoTexts
{
    struct TField
    {
        // Only fields the worker reached are set; ShowInfo has already blanked the others.
        bool Set = false;
        std::string Text;
        // Appended to the field's hint after SetInfoField has rebuilt it from the fixed hint and
        // the text.
        std::string HintAddition;
    };
    // One slot per TInfoField, which is why ifWorkingDirectory must stay last.
    TField Fields[ifWorkingDirectory + 1];
    bool HasDescription = false;
    std::string Description;
    // True when the description came from the link target because the file itself had none.
    bool DescriptionOfTarget = false;
    // Becomes the working path's directory-exists flag when the texts are applied.
    bool DirectoryExists = false;
};

// What the worker needs of the column, copied when asked for.
struct TInfoRequest
{
    std::string ActiveTitle;
    // The focused item's index, shown one-based in the index field.
    int FocusIndex = 0;
    // True when either the reference information or the file description is enabled.
    bool ShowReference = false;
    bool MonitorOnRemote = false;
};

void SetText(TInfoTexts &texts, TInfoField field, const std::string &text)
{
    // Setting a field again clears its hint addition, so an addition has to be set after the last
    // SetText, as GatherPartitionInfo does.
    texts.Fields[field].Set = true;
    texts.Fields[field].Text = text;
    texts.Fields[field].HintAddition.clear();
}

void SetDescription(TInfoTexts &texts, const std::string &text, bool ofTarget)
{
    // A later call overwrites the description, which GatherReferenceInfo uses to put a link
    // target's description in place of the file's empty one.
    texts.HasDescription = true;
    texts.Description = text;
    texts.DescriptionOfTarget = ofTarget;
}

void GatherPartitionInfo(const TInfoRequest &request, TInfoTexts &texts)
{
    const std::string &title = request.ActiveTitle;
    const std::int64_t free = GetPartitionFreeSize(title);
    // A failed free-size read ends the group, so neither partition field is set.
    if (FunStatContext.IsError()) return;
    const std::int64_t total = GetPartitionTotalSize(title);
    // A failed total-size read does the same.
    if (FunStatContext.IsError()) return;
    SetText(texts,
            ifPartitionSize,
            "PartSz " + FileSizeText(3, 0, static_cast<std::uint64_t>(free)) + " (" +
                FileSizeText(3, 0, static_cast<std::uint64_t>(total)) + ")");
    const std::string letters = FileSystemFlagsText(title);
    SetText(texts, ifPartitionAttributes, "PartAttr " + LettersOrNone(letters));
    // A network file system tells the watch only what this computer changed.
    if (request.MonitorOnRemote) {
        // The attributes text is set again with a network mark, and only then is the notice added,
        // because SetText clears hint additions.
        SetText(texts, ifPartitionAttributes, "PartAttr " + LettersOrNone(letters) + " (network)");
        texts.Fields[ifPartitionAttributes].HintAddition = HintLineSeparator + std::string(NetworkChangesNotice);
    }
}

void GatherFileInfo(const TInfoRequest &request,
                    TInfoTexts &texts,
                    const std::string &title,
                    const TFileInfo &info,
                    bool fileError)
{
    // Shown one-based: the first item reads "Index 1".
    SetText(texts, ifIndex, "Index " + std::to_string(request.FocusIndex + 1));
    // When the file facts failed, size, attributes and time show "?", while hard links and streams
    // are still tried one by one.
    SetText(texts, ifFileSize, "Sz " + (fileError ? "?" : StreamSizesText(title, info.size)));
    SetText(texts,
            ifFileAttributes,
            "Attr " + (fileError ? "?" : LettersOrNone(AttributesText(info.attributes))));
    SetText(texts, ifHardLinks, "HL " + TextOrUnknown([&] { return std::to_string(GetHardLinkCount(title)); }));
    SetText(texts, ifStreams, "SC " + TextOrUnknown([&] { return std::to_string(GetFileStreamsCount(title)); }));
    SetText(texts, ifFileModified, "Mod " + (fileError ? "?" : DateTimeText("; ", info.modified)));
}

void GatherReferenceInfo(TInfoTexts &texts, const std::string &title, bool fileError, bool withoutDescription)
{
    // A file that is neither a symbolic link nor a shortcut sets only the reference title field;
    // the other reference fields stay blank.
    if (!IsSymbolicLink(title) && !IsShortcut(title)) {
        SetText(texts, ifReferenceTitle, "Not a link");
        return;
    }
    TLinkFile record;
    // The link record is loaded only when the file facts could be read.
    if (!fileError) record.Load(title, false);
    if (fileError || FunStatContext.IsError()) {
        // The load failure is dropped here, so the group reports no error of its own.
        FunStatContext.Reset(fsPerfect);
        SetText(texts, ifReferenceTitle, LinkErrorText);
        return;
    }
    // Each of these stays "?" when the target is not found; the title, parameters and working
    // directory are still filled.
    std::string type = "?", attributes = "?", modified = "?", size = "?";
    if (record.referenceFound) {
        type = TargetKindLetter(record);
        attributes = LettersOrNone(AttributesText(record.referenceAttributes));
        modified = DateTimeText("; ", record.referenceModified);
        size = StreamSizesText(record.reference, record.referenceSize);
        // The target's description is used only when the file has none, and it then replaces the
        // file's empty one.
        if (withoutDescription) SetDescription(texts, DescriptionOf(record.reference), true);
    }
    SetText(texts, ifReferenceType, "Type " + type);
    SetText(texts, ifReferenceSize, "Sz " + size);
    SetText(texts, ifReferenceAttributes, "Attr " + attributes);
    SetText(texts, ifReferenceTitle, "Title \"" + record.reference + "\"");
    SetText(texts, ifReferenceModified, "Mod " + modified);
    // Empty arguments or an empty working directory read "none".
    SetText(texts, ifParameters, "Param " + TextOrNone(record.arguments));
    SetText(texts, ifWorkingDirectory, "Work " + TextOrNone(record.workingDirectory));
}

// Runs one group of fields of the worker; its failure is dropped so that the others still fill.
template <class TBody> void GatherGroup(TBody &&body)
{
    {
        TFunScope Fun(ThisUnit, "TColumn::ShowInfo");
        Fun.Run(body);
    }
    // Cleared on the worker, so one group's failure does not stop the next.
    FunStatContext.Reset(fsPerfect);
}

// Reads every field of the active file on an I/O worker: the outcome record there is the
// worker's own, and nothing of the program is touched.
void GatherInfo(const TInfoRequest &request, TInfoTexts &texts)
{
    // A partition title is read as its root, as in ShowInfo.
    const std::string title = FileOfTitle(request.ActiveTitle);
    const auto slash = title.rfind('/');
    // The directory is the text up to and including the last '/'; a title without one counts as a
    // directory that does not exist. For example, "/home/a/b.txt" gives "/home/a/".
    texts.DirectoryExists = slash != std::string::npos && Platform::DirectoryExists(title.substr(0, slash + 1));
    TFileInfo info;
    info.Load(title);
    // A file that does not exist counts as a failed read, so its facts show "?".
    const bool fileError = FunStatContext.IsError() || !info.exists;
    FunStatContext.Reset(fsPerfect);
    // The partition group runs first, and its failure does not stop the file group.
    GatherGroup([&] { GatherPartitionInfo(request, texts); });
    std::string description;
    GatherGroup([&] {
        GatherFileInfo(request, texts, title, info, fileError);
        // The file's own description is stored even when empty, so the description field is always
        // refilled when this group finishes.
        description = DescriptionOf(title);
        SetDescription(texts, description, false);
    });
    if (request.ShowReference)
        GatherGroup([&] { GatherReferenceInfo(texts, title, fileError, description.empty()); });
}

} // namespace

void TColumn::SetActiveFocus()
{
    // Painting the active focus first sets the inactive focus and then refreshes the bars with the
    // working path.
    SetInactiveFocus();
    ShowInfo(true);
}

void TColumn::ShowInfo(bool setWorkingPath)
{
    TFunScope Fun(ThisUnit, "TColumn::ShowInfo");
    Fun.Run([&] {
        // Every field starts blank with only its fixed hint, so a field the reads never reach
        // stays empty instead of showing the last file's text.
        for (std::size_t field = 0; field < std::size(InfoFieldRows); ++field) {
            MyTPanel *panel = InfoField(Form, static_cast<TInfoField>(field));
            if (!panel) continue;
            panel->SetCaptions({}, {});
            panel->Hint = InfoFieldRows[field].Hint;
        }
        // The column counts come from the column's own tallies and are shown in every case.
        InfoGroup([&] { ShowColumnCountsInfo(); });

        // Removable and network drives given as bare partition titles are never touched.
        if (IsDrivePath(ActiveTitle)) {
            const int type = GetPartitionType(ActiveTitle);
            // A failed type read is dropped and its result is not fixed, CD or RAM, so that
            // partition is skipped too.
            FunStatContext.Reset(fsPerfect);
            if (type != ptFixed && type != ptCD && type != ptRAM) {
                if (setWorkingPath) SetProgramWorkingPath(FileOfTitle(ActiveTitle));
                return;
            }
        }
        if (!PartitionExists(ActiveTitle)) {
            // A missing partition still sets the working path, with false as the directory-exists
            // flag.
            if (setWorkingPath) SetProgramWorkingPath(FileOfTitle(ActiveTitle), false);
            return;
        }
        ShowFileSystemInfo(setWorkingPath);
    });
}

void TColumn::ShowFileSystemInfo(bool setWorkingPath)
{
    auto request = std::make_shared<TInfoRequest>();
    // The request carries its own copy of what the worker needs, so the worker never reads the
    // column.
    request->ActiveTitle = ActiveTitle;
    request->FocusIndex = FileList->FocusIndex;
    request->ShowReference = ProgramOptions.ShowReferenceInfo || ProgramOptions.ShowFileDesc;
    // The network mark is asked for only while the directory watch is armed on a remote partition.
    request->MonitorOnRemote = DirMonitor.Armed() && DirMonitor.PartitionType == ptRemote;
    // The same facts still on their way (a file system that does not answer) are waited for,
    // not asked for again at every paint.
    const std::string key = ActiveTitle + '\n' + std::to_string(request->FocusIndex);
    // A different title or focus index starts a new read even while an old one is still pending.
    if (InfoRequests.Pending() && InfoKey == key) return;
    InfoKey = key;
    auto texts = std::make_shared<TInfoTexts>();
    // texts is shared with the worker, and title is captured by value, so the working path set is
    // that of the title asked for even if the column has moved on.
    const auto apply = [this, texts, setWorkingPath, title = ActiveTitle] {
        if (setWorkingPath) SetProgramWorkingPath(FileOfTitle(title), texts->DirectoryExists);
        // Clears any error left by setting the working path, so it does not count against the
        // fields.
        FunStatContext.Reset(fsPerfect);
        for (std::size_t field = 0; field < std::size(texts->Fields); ++field) {
            const TInfoTexts::TField &text = texts->Fields[field];
            if (!text.Set) continue;
            SetInfoField(Form, static_cast<TInfoField>(field), text.Text);
            // The addition goes after SetInfoField, which has just rebuilt the hint from the fixed
            // part and the text.
            if (MyTPanel *panel = InfoField(Form, static_cast<TInfoField>(field)))
                panel->Hint += text.HintAddition;
        }
        // The description is applied after the file title field, whose hint it extends.
        if (texts->HasDescription) SetDescriptionInfo(texts->Description, texts->DescriptionOfTarget);
        FunStatContext.Reset(fsPerfect);
    };
    const std::string title = ActiveTitle;
    // The work runs GatherInfo on the shared texts. Of the two follow-ups, the first notes the
    // answer and applies the texts, and the second only notes the answer.
    const auto job = InfoRequests.Start(
        [request, texts] { GatherInfo(*request, *texts); },
        [apply, title] {
            NoteIoAnswered(title);
            apply();
        },
        [title] { NoteIoAnswered(title); });
    // When the wait runs out, the fields stay blank and the title is noted as overdue.
    if (!job->Wait(IoPatienceFor(title))) {
        NoteIoOverdue(title);
        return;
    }
    // Once the job has answered in time, it is dropped and the texts are applied here at once.
    job->Drop();
    apply();
}

void TColumn::ShowColumnCountsInfo()
{
    // The total is the sum of the five kind counts; the hint then gives each count on its own.
    const int files = DirectoryCount + LinkCount + ProgramCount + DocumentCount + GenericCount;
    SetInfoField(Form, ifFiles, "Files " + std::to_string(files));
    if (MyTPanel *panel = InfoField(Form, ifFiles))
        panel->Hint += " (Directories " + std::to_string(DirectoryCount) + "; Links " +
                       std::to_string(LinkCount) + "; Programs " + std::to_string(ProgramCount) +
                       "; Documents " + std::to_string(DocumentCount) +
                       (ProgramOptions.ShowFilesGroup ? "; Generic " : "; Invisible ") +
                       std::to_string(GenericCount) + ")";
    SetInfoField(Form, ifEncrypted, "Encrypted " + std::to_string(EncryptedCount));
    SetInfoField(Form, ifSelectedCount, "SelNum " + std::to_string(SelectedCount));
    SetInfoField(
        Form, ifSelectedSize, "SelSz " + FileSizeTextOf(static_cast<std::uint64_t>(SelectedSize)));
    SetInfoField(
        Form, ifTotalSize, "TotalSz " + FileSizeTextOf(static_cast<std::uint64_t>(TotalSize)));
    // The title field is filled here, not by the worker, so it shows even when the file-system
    // reads are skipped or overdue.
    SetInfoField(Form, ifFileTitle, "Title \"" + ShownTitle(ActiveTitle) + "\"");
}

void TColumn::SetDescriptionInfo(const std::string &text, bool isLinkTarget)
{
    TFunScope Fun(ThisUnit, "TColumn::SetDescriptionInfo");
    Fun.Run([&] {
        // Line breaks are flattened, so the description stays on one line in its field.
        const std::string flat = SingleLineText(text);
        SetInfoField(Form, ifDescription, "Desc \"" + flat + "\"");
        MyTPanel *titleField = InfoField(Form, ifFileTitle);
        MyTPanel *descriptionField = InfoField(Form, ifDescription);
        // An empty description adds nothing to the title hint.
        if (flat.empty() || !titleField || !descriptionField) return;
        // The title hint gains a separated "LINK TARGET" line when the description came from a
        // link target, then the description field's whole hint, fixed text included. ShowInfo
        // restores the title hint each time, so additions do not build up across files.
        titleField->Hint += std::string(HintLineSeparator) + (isLinkTarget ? "LINK TARGET" : "") +
                            HintLineSeparator + descriptionField->Hint;
    });
}

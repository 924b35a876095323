// The main window's pictures: thumbnails of column items, the user logo and the background
// picture.
#include "app/main/MainDialog.h"

#include "app/archives/ArchiveIndex.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/MyGDIPlus.h"
#include "Libraries/PictureCache.h"
#include "Libraries/Program.h"
#include "Libraries/Text.h"
#include "Libraries/Utilities.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/Column.h"
#include "app/columns/MyControls.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "app/viewers/ViewerPluginEntries.h"
#include "app/viewers/ViewerPlugins.h"
#include "app/viewers/FileHoverDialog.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

// The unit name that every TFunScope in this file is given along with its method's name.
constexpr const char *ThisUnit = "MainDialog";

// The margin of text thumbnails: the cache's own default.
constexpr int TextThumbMargin = -1;

// The extension must already be upper-cased: ".EXE" matches, ".exe" does not, so callers pass
// UpperCaseText of it.
bool IsIconSourceExtension(const std::string &upperExtension)
{
    return upperExtension == ".EXE" || upperExtension == ".CUR";
}

// A program or cursor file whose icon is its thumbnail, directly or as a link's target.
bool IsIconSource(const std::string &fileName, const std::string &upperExtension)
{
    // A plain ".EXE" or ".CUR" file is decided here, without looking at the file at all.
    if (IsIconSourceExtension(upperExtension)) return true;
    if (!IsLinkFile(fileName)) return false;
    // Only a link file reaches this point; its target's extension decides, so a link to "Tool.exe"
    // counts as an icon source.
    const std::string target = GetWhenReference(fileName);
    // An unreadable link is simply not an icon source.
    FunStatContext.Reset(fsPerfect);
    // The link's own extension plays no part here; only the target's upper-cased extension is
    // tested.
    return IsIconSourceExtension(UpperCaseText(ExtractExtension(target)));
}

// Draws a thumbnail's information line into its caption rectangle; PaintThumb reaches it only
// through its info helper, never while prefetching.
void WriteInfo(QPainter &canvas, const QRect &rect, const std::string &text)
{
    DrawTextInRect(text, canvas, true, 0, 0, 0, 0, false, nullptr, nullptr, false, false, 0, rect);
}

// "W 640± * H 480 | Z 25% |  Sz 1.2 MB": the size a conversion with "Normalize size" would
// write, the scale of the thumbnail and the file's size.
std::string PictureInfoLine(int naturalWidth, int naturalHeight, int scalePercent,
                            std::uint64_t fileSize, bool fitSmall)
{
    // The normalisation settings decide the size that is reported, not the picture's own size.
    const TProgramOptions &o = ProgramOptions;
    // ScaleToFixed writes the scaled size into width and height; they start at the natural size.
    int width = naturalWidth, height = naturalHeight;
    ScaleToFixed(naturalWidth,
                 naturalHeight,
                 o.NormalizeThumbWidthTo,
                 height,
                 width,
                 fitSmall,
                 o.NormalizeThumbHeightTo,
                 o.NormalizeThumbWidth || o.NormalizeThumbHeight,
                 o.NormalizeThumbHeight,
                 o.NormalizeThumbWidth);
    // A scaled side below 1 falls back to the natural side, so the line never shows a zero or
    // negative size.
    if (width < 1) width = naturalWidth;
    if (height < 1) height = naturalHeight;
    // A "±" follows each side that normalisation adjusts: with NormalizeThumbWidth set, a 640 wide
    // result reads "W 640±", and a scale of 25 reads "Z 25%".
    return "W " + std::to_string(width) + (o.NormalizeThumbWidth ? "\u00B1" : "") + " * H " +
           std::to_string(height) + (o.NormalizeThumbHeight ? "\u00B1" : "") + " | Z " +
           std::to_string(scalePercent) + "% |  Sz " + ThumbSizeText(fileSize);
}

// The thumbnail painter of the columns.
void PaintColumnThumbnail(const std::string &title,
                          MyTPanel &list,
                          const QRect &picture,
                          const QRect &caption,
                          QPainter &canvas,
                          std::int64_t size,
                          std::int64_t modified)
{
    // The column passes size before modified time, while PaintThumb takes the write time first, so
    // the two are swapped here; nothing is painted while there is no main form.
    if (MainForm) MainForm->PaintThumb(title, &list, picture, caption, canvas, modified, size);
}

} // namespace

// Every thumbnail size text, in the info lines and in the "too big" message, is formatted here.
std::string ThumbSizeText(std::uint64_t size)
{
    return FileSizeText(3, 0, size);
}

// The prefetch twin of the column painter, with the same swap of size and time; it has no caption
// rectangle because prefetching writes no information.
static void PrefetchColumnThumbnail(const std::string &title,
                             MyTPanel &list,
                             const QRect &picture,
                             QPainter &canvas,
                             std::int64_t size,
                             std::int64_t modified)
{
    if (MainForm) MainForm->PrefetchThumb(title, &list, picture, canvas, modified, size);
}

// Hooks the main form into the shared thumbnail code: member reads, the painter, the prefetcher
// and the repaint once the cache has rendered.
void InstallThumbnailPainter()
{
    // Thumbnails and previews of members inside an archive read them into memory.
    TPictureFile::ReadElsewhere = [](const std::string &path, std::size_t limit, std::string &bytes) {
        // The inner path and the error text are thrown away; only success and the bytes matter.
        std::string archive, inner, error;
        // A path that does not split into an archive and a member is not read, so false comes
        // back; note that the full path, not the inner part, is handed to ReadMemberOfTitle.
        return SplitArchiveLocation(path, archive, inner) && ReadMemberOfTitle(archive, path, limit, bytes, error);
    };
    PaintThumbnail = &PaintColumnThumbnail;
    PrefetchThumbnail = &PrefetchColumnThumbnail;
    // The cache calls this once a rendering is ready, so the columns and the hover window show the
    // new picture.
    PictureCache.OnRenderingReady = [] {
        if (MainForm) MainForm->RepaintThumbnails();
    };
}

// Paints or prefetches one item's thumbnail; the picture goes through PictureCache, and the
// caption gets a line about size and scale.
void TMainForm::PaintThumb(const std::string &fileName,
                           MyTPanel *control,
                           QRect thumbRect,
                           QRect infoRect,
                           QPainter &canvas,
                           std::int64_t writeTime,
                           std::int64_t fileSize,
                           bool prefetchOnly)
{
    TFunScope Fun(ThisUnit, "TMainForm::PaintThumb");
    // Cleared first so that a line left from an earlier item does not stay when this item writes
    // none.
    ThumbInfo.clear();
    // With prefetchOnly set this writes nothing, so ThumbInfo stays empty and no caption text is
    // drawn.
    const auto info = [&](const std::string &text) {
        if (prefetchOnly) return;
        ThumbInfo = text;
        WriteInfo(canvas, infoRect, text);
    };
    Fun.Run([&] {
        // Drive paths never get a picture.
        if (IsDrivePath(fileName)) {
            info("Picture not available");
            return;
        }
        const TProgramOptions &o = ProgramOptions;
        const TSkinOptions &s = SkinOptions;
        const std::string ext = UpperCaseText(ExtractExtension(fileName));
        // A negative size becomes 0 before it is made unsigned, so it cannot turn into a huge
        // value and trip the size limit.
        const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, fileSize));
        const auto time = static_cast<std::uint64_t>(writeTime);
        // The hover window passes no control, so the scrolling check is off for it.
        const bool *scrolling = control ? &control->Scrolling : nullptr;
        const bool iconSource = IsIconSource(fileName, ext);
        const bool video = VideoFileExtensions.Has(ext);
        const bool picture = PictureFileExtensions.Has(ext);
        int naturalHeight = 0, naturalWidth = 0, scale = 0;
        // Returns true only after a real load that succeeded; a prefetch always returns false, so
        // callers return at once and write no information.
        const auto load = [&](const TPluginLoadFileFunction &draw,
                              const TPluginPictureSizeFunction &measure,
                              bool usePlugin,
                              bool isVideo,
                              std::int64_t textLimit,
                              bool dependsOnTextFormat,
                              bool fitExactly,
                              int fitSmallSize,
                              bool fitSmall) {
            if (prefetchOnly) {
                // While the list scrolls, uncached thumbnails are not made unless asked for.
                if (scrolling && *scrolling && !o.ShowWhileScrolling) return false;
                PictureCache.Prefetch(canvas,
                                      usePlugin,
                                      isVideo,
                                      textLimit,
                                      dependsOnTextFormat,
                                      fitExactly,
                                      fitSmallSize,
                                      fitSmall,
                                      time,
                                      size,
                                      fileName,
                                      thumbRect,
                                      o.SmartQualitySize,
                                      o.HighQualityThumb,
                                      s.ThumbTextColor,
                                      s.WindowBackColor);
                return false;
            }
            // Fills naturalHeight, naturalWidth and scale, which the information lines use
            // afterwards.
            PictureCache.Load(scrolling,
                              canvas,
                              draw,
                              measure,
                              usePlugin,
                              isVideo,
                              textLimit,
                              dependsOnTextFormat,
                              naturalHeight,
                              naturalWidth,
                              scale,
                              fitExactly,
                              fitSmallSize,
                              fitSmall,
                              time,
                              size,
                              fileName,
                              TextThumbMargin,
                              thumbRect,
                              o.ShowWhileScrolling,
                              o.SmartQualitySize,
                              o.HighQualityThumb,
                              s.GridColor,
                              s.ThumbTextColor,
                              s.WindowBackColor);
            // A failure reported by the cache stops the caller from writing an information line.
            return !Fun.CalleeFailed();
        };

        // Pictures, programs and cursors, and videos all go to the cache without a plug-in.
        if (picture || iconSource || video) {
            // The size limit applies only to real pictures, and a negative MaxThumbFileSize turns
            // it off: with a limit of 1000000, a 2000000 byte ".JPG" gets "File size too big" and
            // no load.
            if (o.MaxThumbFileSize >= 0 && size > static_cast<std::uint64_t>(o.MaxThumbFileSize) &&
                !iconSource && !video) {
                info("File size too big: " + ThumbSizeText(size));
                return;
            }
            // Small pictures are fitted only in columns; a null control, as from the hover window,
            // never fits them.
            const bool fitSmall = o.FitSmallThumbs && control;
            if (!load({}, {}, false, video, 0, false, false, o.FitSmallThumbsSize, fitSmall)) return;
            // Without a known natural size the caption stays empty.
            if (naturalWidth > 0 && naturalHeight > 0)
                info(PictureInfoLine(naturalWidth, naturalHeight, scale, size, fitSmall));
            return;
        }
        if (TextFileExtensions.Has(ext)) {
            // How much text to render grows with the thumbnail's area: 400×300 at font size 8
            // gives 120000/8/5 = 3000, while 200×150 at size 10 gives 600, which is raised to
            // 1000. max(1, …) guards against a font size of zero.
            const std::int64_t limit =
                std::max<std::int64_t>(1000,
                                       std::int64_t{thumbRect.height()} * thumbRect.width() /
                                           std::max(1, o.ItemsFontSize) / 5);
            // Text thumbnails are fitted exactly and depend on the text format, so the cache
            // redraws them when that format changes.
            if (!load({}, {}, false, false, limit, true, true, -1, false)) return;
            info("Sz " + ThumbSizeText(size));
            return;
        }
        // Any other extension needs a viewer plug-in that claims it.
        const int slot = ViewerPlugins.FindViewerPluginSlot(ext);
        if (slot < 0) {
            info("Picture not available");
            return;
        }
        if (!ViewerPlugins.HasRenderingEntries(slot)) {
            info("Invalid rendering function");
            return;
        }
        const TPluginPictureSizeFunction measure = PictureSizeEntry(ViewerPlugins, slot);
        const TPluginLoadFileFunction draw = LoadFileEntry(ViewerPlugins, slot);
        // The plug-in says whether its rendering of this extension must be redone when the text
        // format changes.
        const bool dependsOnTextFormat = ViewerPlugins.RecacheOnTextFormatChange(slot, ext);
        if (!load(draw, measure, true, false, 0, dependsOnTextFormat, false, -1, false)) return;
        if (naturalWidth > 0 && naturalHeight > 0)
            info(PictureInfoLine(naturalWidth, naturalHeight, scale, size, false));
    });
    // A failed prefetch is reset rather than reported; it leaves no trace.
    if (prefetchOnly) {
        FunStatContext.Reset(fsPerfect);
        return;
    }
    // A picture with more pixels than a thumbnail may decode is simply not available.
    if (Fun.Failed()) info(PictureCache.TooManyPixels ? "Picture not available" : "Picture not available or error");
}

// Only visible columns that show thumbnails are repainted, plus the hover window while it is
// visible.
void TMainForm::RepaintThumbnails()
{
    for (const auto &column : Columns)
        if (column && column->Thumb && column->IsVisible()) column->FileList->update();
    if (FileHoverForm && FileHoverForm->isVisible()) FileHoverForm->update();
}

// Finds a file named "UserLogo" with any extension in the options directory, or returns empty when
// there is none.
std::string UserLogoFileName()
{
    const std::string folder = OptionsDirectory();
    std::vector<std::string> names;
    Platform::ReadDirectory(folder, [&](const Platform::TDirectoryEntry &entry) {
        // The stem is the text before the last dot, so "UserLogo.old.png" has the stem
        // "UserLogo.old" and does not match.
        const std::string stem = entry.Name.substr(0, entry.Name.rfind('.'));
        // A name without a dot is skipped even though its stem would be the whole name; the
        // comparison ignores case, so "userlogo.PNG" matches.
        if (!entry.IsDirectory && entry.Name.find('.') != std::string::npos &&
            SameTextIgnoringCase(stem, "UserLogo"))
            names.push_back(entry.Name);
        // Returning true keeps the directory reading going to its end.
        return true;
    });
    if (names.empty()) return {};
    // The directory's order is arbitrary: the first name wins, so the choice stays the same.
    return folder + *std::min_element(names.begin(), names.end());
}

// Paints the user logo through the picture cache into the given rectangle.
void TMainForm::UserLogoPaint(QPainter &canvas, const QRect &inside)
{
    TFunScope Fun(ThisUnit, "TMainForm::UserLogoPaint");
    Fun.Run([&] {
        const std::string logo = UserLogoFileName();
        // status gives the modification time and size that are passed on to the cache.
        Platform::TEntryStatus status;
        // No logo file is no error: nothing is painted.
        if (logo.empty() || !Platform::EntryStatus(logo, status, true) || !status.IsRegular)
            return;
        const TProgramOptions &o = ProgramOptions;
        int naturalHeight = 0, naturalWidth = 0, scale = 0;
        // There is no scrolling flag and no plug-in; NoColorRef is given where the column painter
        // passes the grid colour.
        PictureCache.Load(nullptr,
                          canvas,
                          {},
                          {},
                          false,
                          false,
                          0,
                          false,
                          naturalHeight,
                          naturalWidth,
                          scale,
                          false,
                          -1,
                          false,
                          static_cast<std::uint64_t>(
                              RawFileTime(status.ModifiedSeconds, status.ModifiedNanoseconds)),
                          status.Size,
                          logo,
                          -1,
                          inside,
                          true,
                          o.SmartQualitySize,
                          o.HighQualityThumb,
                          NoColorRef,
                          SkinOptions.ThumbTextColor,
                          SkinOptions.WindowBackColor);
    });
}

// Rebuilds the window's background picture from the skin options, optionally with a new file title
// first.
void TMainForm::SetupBackPicture(const std::string &path)
{
    TFunScope Fun(ThisUnit, "TMainForm::SetupBackPicture");
    Fun.Run([&] {
        // Both are cleared before anything else, so any early return leaves no picture and the
        // panels do not point at a stale image.
        BackPicture = QImage();
        GMyPanelOptions.BackPicture = nullptr;
        TSkinOptions &s = SkinOptions;
        // A non-empty path replaces the stored title; an empty one keeps the current title.
        if (!path.empty()) s.BackPictureFileTitle = BackPictureFullPath(path);
        const std::string file = BackPictureFullPath(s.BackPictureFileTitle);
        // A missing picture is no error: the filling colour shows.
        if (!s.UseBackPicture || file.empty() || !Platform::FileExists(file)) return;
        const QSize box = size();
        // A window with no area gets no picture.
        if (box.isEmpty()) return;
        const TBackPictureStretchRule &rule = BackPictureStretchRule;
        QImage picture;
        // A negative MaxSkewPercent is passed as -1.0, any other value as a fraction: 25 becomes
        // 0.25.
        LoadTilePictureToBitmap(file,
                                picture,
                                s.FillingBackPictureColor,
                                nullptr,
                                nullptr,
                                nullptr,
                                s.GammaBackPicture,
                                "",
                                0,
                                false,
                                s.FadeBackPicture,
                                true,
                                s.FitBeforeTileBackPicture,
                                s.StretchBackPicture,
                                false,
                                rule.MaxSkewPercent < 0 ? -1.0 : rule.MaxSkewPercent / 100.0,
                                rule.MinStretchSize,
                                box.height(),
                                box.width());
        if (Fun.CalleeFailed() || picture.isNull()) return;
        // The image is moved into the member first; only then do the panels get its address.
        BackPicture = std::move(picture);
        GMyPanelOptions.BackPicture = &BackPicture;
    });
    // Runs outside Run, so the window repaints even after a failure or an early return.
    update();
}

// Turns the background picture on with the given file, then lays the window out again.
void TMainForm::SetAsBackground(const std::string &path)
{
    TFunScope Fun(ThisUnit, "TMainForm::SetAsBackground");
    Fun.Run([&] {
        SkinOptions.UseBackPicture = true;
        // A translucency of zero or less is raised to 100.
        if (SkinOptions.WindowBackTranslucency <= 0) SkinOptions.WindowBackTranslucency = 100;
        SetupBackPicture(path);
        // When the picture could not be set up, the layout is left as it is and only the failure
        // message appears.
        if (Fun.CalleeFailed()) return;
        Reset(false);
        FocusColumn(-1, false);
    });
    Fun.ShowIfFailed("Failed to set background picture.");
}

// Uses the active column's focused title as the background file.
void TMainForm::Com_SetAsBackground()
{
    SetAsBackground(ActiveColumn().ActiveTitle);
}

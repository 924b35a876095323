// The thumbnail cache: finding, rendering, caching and painting renderings of files.
#include "Libraries/PictureCache.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/FileStream.h"
#include "Libraries/Text.h"
#include "Libraries/Utilities.h"
#include "platform/IoWorkers.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace {

// The unit name that every TFunScope in this file reports its failures under.
constexpr const char *ThisUnit = "PictureCache";

// The font part of the key.
struct TFontKey
{
    // The canvas font's family name, converted to std::string so it compares directly with
    // TPictureCacheEntry::FontName.
    std::string Name;
    int Size = 0;
    bool Bold = false;
};

// Reads the parts of the canvas font that a text rendering depends on; Load passes them to Find
// and stores them in new entries.
TFontKey FontKeyOf(const QPainter &canvas)
{
    const QFont font = canvas.font();
    TFontKey key;
    key.Name = font.family().toStdString();
    // A font set by pixel size reports a point size of -1, so its pixel size is used instead. For
    // example, a 10-point font gives 10 and a 13-pixel font gives 13.
    key.Size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
    key.Bold = font.bold();
    return key;
}

// A line break from the third character to the second-last one: the text is laid out by
// lines of its own.
bool BreaksItsOwnLines(const std::string &text)
{
    // Texts shorter than four characters are always word-wrapped.
    if (text.size() < 4) return false;
    // Only characters from index 2 up to, but not including, the last one are searched. "ab\ncd"
    // finds the break at index 2, while "abc\n" searches only "c" and so gets word-wrapped.
    const auto first = text.begin() + 2;
    const auto last = text.end() - 1;
    return std::find_if(first, last, [](char c) { return c == '\n' || c == '\r'; }) != last;
}

// Kept behind a function so that the FreeMemory member starts out with the machine's real value
// and can be replaced.
std::uint64_t MachineFreeMemory()
{
    return AvailablePhysicalMemory();
}

} // namespace

// A global instance, so it exists before main and is destroyed after it returns.
TPictureCache PictureCache;

TPictureCache::TPictureCache() : FreeMemory(MachineFreeMemory)
{
    // Append evicts before it pushes, so Entries never grows past MaxEntries and its push_back
    // does not reallocate.
    Entries.reserve(MaxEntries);
}

TPictureCache::~TPictureCache() = default;

// Erasing shifts every later entry down by one. Find walks downward, so the indexes it has still
// to visit are unaffected.
void TPictureCache::RemoveStale(std::size_t index)
{
    // The entries stay oldest first: eviction and the video look-up rely on that order.
    Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(index));
}

const QImage *TPictureCache::Find(const std::string &fileName,
                                  int boxWidth,
                                  int &naturalHeight,
                                  int &naturalWidth,
                                  int &scalePercent,
                                  bool video,
                                  bool dependsOnTextFormat,
                                  bool bold,
                                  int fontSize,
                                  const std::string &fontName,
                                  TColorRef textColor,
                                  TColorRef backgroundColor,
                                  bool fitExactly,
                                  int fitSmallSize,
                                  bool fitSmall,
                                  int boxHeight,
                                  std::uint64_t writeTime,
                                  std::uint64_t fileSize)
{
    // Stays null when nothing matches, and the caller's size outputs are then left untouched.
    const QImage *found = nullptr;
    // Exceptions thrown inside Run are caught by the scope and recorded as this call's failure.
    TFunScope Fun(ThisUnit, "TPictureCache::Find");
    Fun.Run([&] {
        // The walk covers the indexes first - 1 down to last.
        std::size_t first = Entries.size();
        std::size_t last = 0;
        if (video) {
            // A video frame comes from the shell at the box's size: its own size touches the
            // box on one side, and only the newest such entry is examined.
            bool touching = false;
            // Walks from the newest entry down. The i-- > 0 form stops cleanly at zero with an
            // unsigned index.
            for (std::size_t i = Entries.size(); i-- > 0;) {
                const TPictureCacheEntry &entry = Entries[i];
                if (entry.FileName != fileName) continue;
                // Example: with a 200x150 box, a 200x112 frame touches the width and a 150x150
                // frame touches the height, but a 180x140 frame touches neither.
                if ((entry.NaturalWidth == boxWidth && entry.NaturalHeight <= boxHeight) ||
                    (entry.NaturalWidth <= boxWidth && entry.NaturalHeight == boxHeight)) {
                    // Narrows the walk below to this single index, so only the newest touching
                    // frame is judged.
                    first = i + 1;
                    last = i;
                    touching = true;
                    break;
                }
            }
            // No touching frame leaves the result null and removes nothing.
            if (!touching) return;
        }
        // Without video the walk covers every entry, newest first, so the newest match wins.
        for (std::size_t i = first; i-- > last;) {
            TPictureCacheEntry &entry = Entries[i];
            if (entry.FileName != fileName) continue;
            // A video frame was matched by the side it touches; a rendering by its fitted size.
            if (!video && entry.Bitmap.size() != FittedPictureSize(entry.NaturalWidth,
                                                                   entry.NaturalHeight,
                                                                   QSize(boxWidth, boxHeight),
                                                                   fitExactly,
                                                                   fitSmallSize,
                                                                   fitSmall))
                continue;
            // A change in either the size or the write time marks the entry as made from an older
            // version of the file.
            const bool sameFile = entry.FileSize == fileSize && entry.WriteTime == writeTime;
            const bool sameFormat =
                !dependsOnTextFormat ||
                (entry.BackgroundColor == backgroundColor && entry.TextColor == textColor &&
                 entry.FontName == fontName && entry.FontSize == fontSize && entry.Bold == bold);
            // Only a full match fills the outputs, and the pointer stays valid until the cache
            // next changes.
            if (sameFile && sameFormat) {
                naturalWidth = entry.NaturalWidth;
                naturalHeight = entry.NaturalHeight;
                scalePercent = entry.ScalePercent;
                found = &entry.Bitmap;
                return;
            }
            // An older version of the file, or another text format, at this size: it will
            // never be shown again.
            RemoveStale(i);
        }
    });
    // Any exception inside the walk gives null, even after a match had been found.
    if (Fun.Failed()) found = nullptr;
    return found;
}

void TPictureCache::Append(TPictureCacheEntry &&entry)
{
    // The first EntriesAllowedWithoutMemory entries skip the memory check. Beyond them, an unset
    // FreeMemory counts as too little. Example: 6 entries with 8,000,000 bytes free is below
    // MinimumFreeMemory, so the cache evicts.
    const bool enoughMemory =
        Count() < EntriesAllowedWithoutMemory || (FreeMemory && FreeMemory() >= MinimumFreeMemory);
    // The byte size is checked before the new entry is added, so the cache can end up over
    // ByteLimit by that entry.
    if (!(Count() < MaxEntries && GetSize() <= ByteLimit && enoughMemory)) {
        // The oldest half goes, rounded down. 1000 entries become 500 and then 501 after the push,
        // while a single entry leaves nothing to erase. Any pointer handed out earlier may no
        // longer be valid after this.
        const auto half = static_cast<std::ptrdiff_t>(Entries.size() / 2);
        Entries.erase(Entries.begin(), Entries.begin() + half);
    }
    Entries.push_back(std::move(entry));
}

const QImage *TPictureCache::Load(const bool *controlScrolling,
                                  QPainter &canvas,
                                  const TPluginLoadFileFunction &pluginLoadFileToBitmap,
                                  const TPluginPictureSizeFunction &pluginGetPictureSize,
                                  bool usePlugin,
                                  bool video,
                                  std::int64_t textByteLimit,
                                  bool dependsOnTextFormat,
                                  int &naturalHeight,
                                  int &naturalWidth,
                                  int &scalePercent,
                                  bool fitExactly,
                                  int fitSmallSize,
                                  bool fitSmall,
                                  std::uint64_t writeTime,
                                  std::uint64_t fileSize,
                                  const std::string &fileName,
                                  int textMargin,
                                  QRect thumbRect,
                                  bool showWhileScrolling,
                                  int smartQualitySize,
                                  bool highQuality,
                                  TColorRef borderColor,
                                  TColorRef textColor,
                                  TColorRef backgroundColor)
{
    const QImage *result = nullptr;
    TFunScope Fun(ThisUnit, "TPictureCache::Load");
    Fun.Run([&] {
        // The key is read from the canvas before any painting, so lookup and the new entry use the
        // same font.
        const TFontKey font = FontKeyOf(canvas);
        const QImage *cached = Find(fileName,
                                    thumbRect.width(),
                                    naturalHeight,
                                    naturalWidth,
                                    scalePercent,
                                    video,
                                    dependsOnTextFormat,
                                    font.Bold,
                                    font.Size,
                                    font.Name,
                                    textColor,
                                    backgroundColor,
                                    fitExactly,
                                    fitSmallSize,
                                    fitSmall,
                                    thumbRect.height(),
                                    writeTime,
                                    fileSize);
        // A failure inside Find ends Load, and the result is null.
        if (Fun.CalleeFailed()) return;
        if (cached) {
            PaintPicture(canvas, thumbRect, borderColor, *cached);
            result = cached;
            return;
        }
        // A cached rendering is still painted while scrolling; only making a new one is skipped
        // here.
        if (controlScrolling && *controlScrolling && !showWhileScrolling) {
            canvas.drawText(
                thumbRect,
                Qt::TextWordWrap,
                QString::fromUtf8("Uncached thumbnails are not rendered during scrolling."));
            return;
        }
        // Reset on every Load that gets past the cache, so the flag describes only the latest
        // attempt.
        TooManyPixels = false;
        if (!usePlugin) {
            // Made on an I/O worker: this waits for it a moment, then paints without it.
            const std::string key = KeyOf(canvas, video, textByteLimit, dependsOnTextFormat,
                                          fitExactly, fitSmallSize, fitSmall, writeTime, fileSize,
                                          fileName, thumbRect, smartQualitySize, highQuality,
                                          textColor, backgroundColor);
            // A remembered failure is restored as this call's own failure without asking a worker
            // again, which keeps repaints from retrying it.
            if (const TRemembered *failure = RememberedFailure(key)) {
                TooManyPixels = failure->TooManyPixels;
                Fun.Local = failure->Failure;
                return;
            }
            const auto job = StartRendering(key, canvas, video, textByteLimit, dependsOnTextFormat,
                                            fitExactly, fitSmallSize, fitSmall, writeTime, fileSize,
                                            fileName, textMargin, thumbRect, smartQualitySize,
                                            highQuality, textColor, backgroundColor);
            // When the wait runs out, Load returns null without a failure, and OnRenderingReady
            // later prompts a repaint that finds the rendering.
            if (!WaitForRendering(job, fileName)) return;
            const QImage *made = TakeRendering(job);
            if (Fun.CalleeFailed() || !made) return;
            // The rendering TakeRendering just added is the newest entry, so its sizes are read
            // from the back.
            naturalWidth = Entries.back().NaturalWidth;
            naturalHeight = Entries.back().NaturalHeight;
            scalePercent = Entries.back().ScalePercent;
            PaintPicture(canvas, thumbRect, borderColor, *made);
            result = made;
            return;
        }
        // Checked only on the plug-in path; the worker path has already returned above.
        if (IsDosProgram(fileName)) {
            Fun.Raise("Not a picture file.");
            return;
        }

        // Counted before the plug-in runs, so a plug-in rendering that fails still counts.
        ++Renderings;
        QImage bitmap;
        // Both plug-in functions are needed. With either one missing the bitmap stays null, and
        // nothing is painted or cached.
        if (pluginLoadFileToBitmap && pluginGetPictureSize) {
            bitmap = RenderWithPlugin(pluginLoadFileToBitmap,
                                      pluginGetPictureSize,
                                      fileName,
                                      thumbRect,
                                      naturalHeight,
                                      naturalWidth,
                                      scalePercent,
                                      fitExactly,
                                      fitSmallSize,
                                      fitSmall,
                                      textColor,
                                      backgroundColor);
            if (Fun.CalleeFailed()) return;
        }
        if (bitmap.isNull()) return;

        // Painted before caching because Append may evict, but the local bitmap is unaffected.
        PaintPicture(canvas, thumbRect, borderColor, bitmap);
        TPictureCacheEntry entry;
        entry.FileName = fileName;
        entry.FileSize = fileSize;
        entry.WriteTime = writeTime;
        entry.Bitmap = std::move(bitmap);
        entry.FitSmall = fitSmall;
        entry.FitExactly = fitExactly;
        entry.BackgroundColor = backgroundColor;
        entry.TextColor = textColor;
        entry.FontName = font.Name;
        entry.FontSize = font.Size;
        entry.Bold = font.Bold;
        entry.NaturalWidth = naturalWidth;
        entry.NaturalHeight = naturalHeight;
        entry.ScalePercent = scalePercent;
        Append(std::move(entry));
        // Append always pushes the new entry last, after any eviction.
        result = &Entries.back().Bitmap;
    });
    if (Fun.Failed()) result = nullptr;
    return result;
}

QImage TPictureCache::RenderWithPlugin(const TPluginLoadFileFunction &pluginLoadFileToBitmap,
                                       const TPluginPictureSizeFunction &pluginGetPictureSize,
                                       const std::string &fileName,
                                       QRect rect,
                                       int &naturalHeight,
                                       int &naturalWidth,
                                       int &scalePercent,
                                       bool fitExactly,
                                       int fitSmallSize,
                                       bool fitSmall,
                                       TColorRef textColor,
                                       TColorRef backgroundColor)
{
    // The plug-in receives the extension in upper case.
    const std::string extension = UpperCaseText(ExtractExtension(fileName));
    // -1 marks the size as unknown in case the plug-in fails or leaves it unset.
    int width = -1, height = -1;
    try {
        pluginGetPictureSize(fileName, extension, rect.width(), rect.height(), width, height);
    } catch (...) {
        // A plug-in's own failure leaves the size unknown.
    }
    // An unknown or non-positive size falls back to the box. For example, a 0x0 answer in a
    // 160x120 box gives a natural size of 160x120.
    naturalWidth = width < 1 ? rect.width() : width;
    naturalHeight = height < 1 ? rect.height() : height;
    const QSize size =
        FittedPictureSize(naturalWidth, naturalHeight, rect.size(), fitExactly, fitSmallSize, fitSmall);
    // An empty fitted size gives a null image, which Load neither paints nor caches.
    if (size.width() < 1 || size.height() < 1) return QImage();
    // Computed in 64 bits. Example: a natural height of 1000 fitted to 120 gives 12.
    scalePercent = static_cast<int>(std::int64_t{size.height()} * 100 / naturalHeight);
    QImage bitmap(size, QImage::Format_RGB32);
    // Four bytes per pixel, zero-initialised, so the fourth byte of every pixel stays zero unless
    // the plug-in writes it.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width()) *
                                     static_cast<std::size_t>(size.height()) * 4);
    // Start from the background so that a plug-in drawing only part of the box leaves it.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Byte 0 takes bits 16 to 23 of the colour, byte 1 bits 8 to 15, and byte 2 bits 0 to 7.
        pixels[i] = static_cast<std::uint8_t>((backgroundColor >> 16) & 0xFF);
        pixels[i + 1] = static_cast<std::uint8_t>((backgroundColor >> 8) & 0xFF);
        pixels[i + 2] = static_cast<std::uint8_t>(backgroundColor & 0xFF);
    }
    try {
        pluginLoadFileToBitmap(fileName,
                               extension,
                               size.width(),
                               size.height(),
                               backgroundColor,
                               textColor,
                               pixels.data());
    } catch (...) {
        // An exception raised inside the plug-in is swallowed; the box keeps what was drawn.
    }
    // Converts the raw buffer into the Format_RGB32 bitmap at the fitted size.
    CopyPixelsToBitmap(pixels.data(), bitmap, size.width(), size.height());
    return bitmap;
}

namespace {

// A text file's bytes as the viewer reads them: UTF-8, else Latin-1.
QString ThumbnailText(const std::string &bytes)
{
    // With the Stateless flag the decoder keeps no state between calls.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // A single invalid sequence anywhere switches the whole text to Latin-1.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text;
}

} // namespace

QImage TPictureCache::LoadTextToBitmap(QPainter &canvas,
                                       TColorRef backgroundColor,
                                       std::int64_t byteLimit,
                                       const std::string &fileName,
                                       int margin,
                                       QRect rect,
                                       TColorRef textColor)
{
    QImage bitmap;
    TFunScope Fun(ThisUnit, "TPictureCache::LoadTextToBitmap");
    Fun.Run([&] {
        // Filled opaque, so a failed read still returns a bitmap in the background colour.
        bitmap = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(ColorWithAlpha(backgroundColor, 255));
        const std::string text = GetTextFromFileStream(fileName, "", byteLimit);
        // The text is left out and the background-only bitmap is returned.
        if (Fun.CalleeFailed()) return;
        if (margin < 0) margin = 2;
        int flags = Qt::TextExpandTabs;
        // A text that breaks its own lines is drawn as it is; any other text is wrapped to the box
        // width.
        if (!BreaksItsOwnLines(text)) flags |= Qt::TextWordWrap;
        QPainter painter(&bitmap);
        // The canvas font is used so the drawing matches the font key Load stores.
        painter.setFont(canvas.font());
        painter.setPen(ColorWithAlpha(textColor, 255));
        // The corner points are inclusive. Example: a 200x100 box with margin 2 gives a rectangle
        // from (2,2) to (197,97), which is 196x96 pixels.
        painter.drawText(QRect(QPoint(margin, margin),
                               QPoint(rect.width() - margin - 1, rect.height() - margin - 1)),
                         flags,
                         ThumbnailText(text));
    });
    // Returned even after a failure; the scope holds the error for the caller to check.
    return bitmap;
}

void TPictureCache::PaintPicture(QPainter &canvas,
                                 QRect rect,
                                 TColorRef borderColor,
                                 const QImage &bitmap)
{
    // Transparent pixels are left out by the painter's own composition.
    canvas.drawImage(rect.topLeft(), bitmap);
    // The frame follows the bitmap's own size, not the rectangle's, so a smaller bitmap gets a
    // tight border.
    DrawFrame(canvas, rect.left(), rect.top(), borderColor, bitmap.height(), bitmap.width());
}

void TPictureCache::Clear()
{
    // Invalidates every bitmap pointer handed out by Find or Load.
    Entries.clear();
}

std::int64_t TPictureCache::GetSize() const
{
    std::int64_t size = 0;
    for (const TPictureCacheEntry &entry : Entries)
        size += std::int64_t{entry.Bitmap.width()} * entry.Bitmap.height() * 4;
    return size;
}

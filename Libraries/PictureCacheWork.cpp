// Renderings of the thumbnail cache made on the I/O workers: pictures decoded, video frames
// read from the thumbnail folders, the heads of texts read; the cache itself and the painting
// stay on the window's thread.
#include "Libraries/PictureCache.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/FileStream.h"
#include "Libraries/MyGDIPlus.h"
#include "platform/FileSystem.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <atomic>

namespace {

// Given to each TFunScope below as the unit name, matching the name used for the cache's other
// scopes.
constexpr const char *ThisUnit = "PictureCache";
// Failures remembered (so that a repaint does not ask again) at most.
constexpr std::size_t RememberedFailures = 256;

} // namespace

// What a worker is asked to render, and what it gives back.
struct TPictureCache::TRenderJob
{
    // The string RenderKey builds. StartRendering matches in-flight jobs on it, and TakeRendering
    // stores it with a failure so RememberedFailure can find it.
    std::string Key;
    // The request.
    std::string FileName;
    // When both are set, RenderOnWorker handles Text first; Video is only read when Text is false.
    bool Video = false, Text = false;
    // Passed on as the byte limit of the text read. The read through ReadElsewhere clamps a
    // negative value to 0.
    std::int64_t TextByteLimit = 0;
    bool FitExactly = false, FitSmall = false;
    int FitSmallSize = 0;
    // The worker does not read these. They go into the key and the cache entry, so a changed file
    // gets a new key.
    std::uint64_t WriteTime = 0, FileSize = 0;
    // For pictures, the box the rendering is fitted into; for video frames, the size they are
    // scaled within; for text, the whole bitmap. Only its width and height enter the key.
    QRect Box;
    // A negative margin is taken as 2 by DrawText; Prefetch always passes -1.
    int TextMargin = -1;
    int SmartQualitySize = 0;
    bool HighQuality = false;
    TColorRef TextColor = 0, BackgroundColor = 0;
    bool UseDiskCache = true;
    QFont Font; // window's thread only: the text is drawn there
    // Copied into the cache entry so a later Find can match it. When the font has no point size,
    // the pixel size is used instead (Qt reports -1 for the unset one).
    std::string FontName;
    int FontSize = 0;
    bool Bold = false;
    // The answer.
    TPictureRendering Picture;
    // Written by the worker, then drawn on the window's thread in TakeRendering.
    std::string TextRead;
    // A copy of the worker's outcome record, taken when the work ends. TakeRendering hands it to
    // the window thread's record and keeps it among the remembered failures.
    TFunStatContext Failure;
    bool Failed = false;
    // The worker's handle; WaitForRendering blocks on it.
    std::shared_ptr<Platform::TIoJob> Job;
    // Set by TakeRendering, so that the completion callback skips a job whose result was already
    // taken.
    bool Taken = false;
    // The file's status came back: a rendering that takes long is work, not a file system that
    // does not answer.
    std::atomic<bool> Answered{false};
};

namespace {

// Joins the request's fields with newlines, converting bools to 0 or 1. For example, "a.png", a
// 100 x 80 box, time 5, size 9 and high quality give
// "a.png\n0\n0\n0\n0\n0\n5\n9\n100\n80\n0\n1\n0". The byte limit, text colour and font are added
// only for text. The box position, margin and disk-cache switch are never part of the key.
std::string RenderKey(const std::string &fileName,
                      bool video,
                      bool text,
                      std::int64_t textByteLimit,
                      bool fitExactly,
                      int fitSmallSize,
                      bool fitSmall,
                      std::uint64_t writeTime,
                      std::uint64_t fileSize,
                      QRect box,
                      int smartQualitySize,
                      bool highQuality,
                      TColorRef textColor,
                      TColorRef backgroundColor,
                      const QFont &font)
{
    std::string key = fileName;
    const auto add = [&](std::int64_t value) { key += '\n' + std::to_string(value); };
    add(video);
    add(text);
    add(fitExactly);
    add(fitSmallSize);
    add(fitSmall);
    add(static_cast<std::int64_t>(writeTime));
    add(static_cast<std::int64_t>(fileSize));
    add(box.width());
    add(box.height());
    add(smartQualitySize);
    add(highQuality);
    add(backgroundColor);
    if (text) {
        add(textByteLimit);
        add(textColor);
        key += '\n' + font.toString().toStdString();
    }
    return key;
}

// The work of one rendering on a worker: the outcome record is the worker's own.
void RenderOnWorker(TPictureCache::TRenderJob &job)
{
    // The worker starts from a clean record, so an outcome left over from its previous job cannot
    // be read as this one's.
    FunStatContext.Reset(fsPerfect);
    Platform::TEntryStatus status;
    // A path through a file: a member inside an archive, read by the program's reader.
    const bool elsewhere = !Platform::EntryStatus(job.FileName, status, true) && errno == ENOTDIR &&
                           TPictureFile::ReadElsewhere;
    // Set as soon as the status call returns, before any reading or decoding. This lets
    // WaitForRendering tell a slow decode from a file system that never answered.
    job.Answered = true;
    {
        TFunScope Fun(ThisUnit, "TPictureCache::Load");
        Fun.Run([&] {
            // A DOS program is refused before any of its bytes are read.
            if (IsDosProgram(job.FileName)) {
                Fun.Raise("Not a picture file.");
                return;
            }
            // Reads the head of an archive member and cuts it at the first NUL byte: "ab\0cd"
            // gives "ab". Without a NUL, find returns npos and the whole text is kept.
            if (job.Text && elsewhere) {
                std::string bytes;
                if (!TPictureFile::ReadElsewhere(job.FileName, static_cast<std::size_t>(std::max<std::int64_t>(0, job.TextByteLimit)), bytes)) {
                    Fun.Raise("Failed to read file.", job.FileName);
                    return;
                }
                job.TextRead = bytes.substr(0, bytes.find('\0'));
                return;
            }
            if (job.Text) {
                job.TextRead = GetTextFromFileStream(job.FileName, "", job.TextByteLimit);
                Fun.CalleeFailed();
                return;
            }
            // The frame comes from the system thumbnail file. If none exists or it fails to load,
            // Bitmap stays null, and TakeRendering then records a failure.
            if (job.Video) {
                const std::string thumbnail =
                    GetSysThumbnailFromFile(job.FileName, job.Box.width(), job.Box.height());
                if (Fun.CalleeFailed()) return;
                QImage frame;
                if (!thumbnail.empty() && frame.load(QString::fromStdString(thumbnail)))
                    job.Picture.Bitmap =
                        frame.scaled(job.Box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                // The frame is scaled within the box, keeping its aspect ratio. The recorded
                // natural size is that scaled size at 100%, not the video's own size.
                job.Picture.NaturalWidth = job.Picture.Bitmap.width();
                job.Picture.NaturalHeight = job.Picture.Bitmap.height();
                job.Picture.ScalePercent = 100;
                return;
            }
            // Called without a cache object, so no cache state is touched here. A thumbnail to
            // write comes back in Picture.Write and is queued later on the window's thread.
            job.Picture = TPictureCache::RenderPictureAnywhere(job.FileName,
                                                               job.BackgroundColor,
                                                               job.Box,
                                                               job.SmartQualitySize,
                                                               job.HighQuality,
                                                               job.FitExactly,
                                                               job.FitSmallSize,
                                                               job.FitSmall,
                                                               job.UseDiskCache);
            Fun.CalleeFailed();
        });
    }
    // The outcome is copied before the reset, so the worker's record is clean for its next job.
    job.Failed = FunStatContext.IsError();
    job.Failure = FunStatContext;
    FunStatContext.Reset(fsPerfect);
}

// The text of a file drawn as LoadTextToBitmap draws it.
QImage DrawText(const std::string &text, const QFont &font, QRect rect, int margin,
                TColorRef textColor, TColorRef backgroundColor)
{
    // The background is opaque, whatever the alpha of the colour passed in.
    QImage bitmap(rect.size(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(ColorWithAlpha(backgroundColor, 255));
    if (margin < 0) margin = 2;
    int flags = Qt::TextExpandTabs;
    // Text of at least 4 characters, with a line break from index 2 up to but not including the
    // last character, keeps its own lines; other text is word-wrapped. "ab\ncd" keeps its lines,
    // while "abc\n" wraps, since its only break is the last character.
    const bool ownLines = text.size() >= 4 &&
                          std::find_if(text.begin() + 2, text.end() - 1, [](char c) {
                              return c == '\n' || c == '\r';
                          }) != text.end() - 1;
    if (!ownLines) flags |= Qt::TextWordWrap;
    QPainter painter(&bitmap);
    painter.setFont(font);
    painter.setPen(ColorWithAlpha(textColor, 255));
    // The corner points are inclusive. A 100 x 80 bitmap with margin 2 gives the rectangle
    // (2,2)-(97,77), which is 96 x 76.
    painter.drawText(QRect(QPoint(margin, margin),
                           QPoint(rect.width() - margin - 1, rect.height() - margin - 1)),
                     flags,
                     QString::fromStdString(text));
    return bitmap;
}

} // namespace

// Returns the job already running for the same key instead of starting a second one. Otherwise it
// fills a new job, counts it in Renderings, adds it to Jobs and hands it to an I/O worker with
// Patience.
std::shared_ptr<TPictureCache::TRenderJob> TPictureCache::StartRendering(const std::string &key,
                                                                         QPainter &canvas,
                                                                         bool video,
                                                                         std::int64_t textByteLimit,
                                                                         bool dependsOnTextFormat,
                                                                         bool fitExactly,
                                                                         int fitSmallSize,
                                                                         bool fitSmall,
                                                                         std::uint64_t writeTime,
                                                                         std::uint64_t fileSize,
                                                                         const std::string &fileName,
                                                                         int textMargin,
                                                                         QRect thumbRect,
                                                                         int smartQualitySize,
                                                                         bool highQuality,
                                                                         TColorRef textColor,
                                                                         TColorRef backgroundColor)
{
    for (const auto &job : Jobs)
        if (job->Key == key) return job;
    auto job = std::make_shared<TRenderJob>();
    job->Key = key;
    job->FileName = fileName;
    job->Video = video;
    job->Text = dependsOnTextFormat;
    job->TextByteLimit = textByteLimit;
    job->FitExactly = fitExactly;
    job->FitSmallSize = fitSmallSize;
    job->FitSmall = fitSmall;
    job->WriteTime = writeTime;
    job->FileSize = fileSize;
    job->Box = thumbRect;
    job->TextMargin = textMargin;
    job->SmartQualitySize = smartQualitySize;
    job->HighQuality = highQuality;
    job->TextColor = textColor;
    job->BackgroundColor = backgroundColor;
    job->UseDiskCache = UseDiskCache;
    // The font is read from the canvas on the calling thread. DrawText later uses it on the
    // window's thread.
    job->Font = canvas.font();
    job->FontName = job->Font.family().toStdString();
    job->FontSize = job->Font.pointSize() > 0 ? job->Font.pointSize() : job->Font.pixelSize();
    job->Bold = job->Font.bold();
    ++Renderings;
    Jobs.push_back(job);
    std::weak_ptr<TRenderJob> weak = job;
    std::weak_ptr<int> alive = Alive;
    // The worker holds the job through a shared pointer, so the job stays alive while it runs even
    // after TakeRendering removes it from Jobs.
    job->Job = Platform::RunOnIoWorker([job] { RenderOnWorker(*job); },
                                       [this, weak, alive] {
                                           const auto arrived = weak.lock();
                                           if (alive.expired() || !arrived || arrived->Taken) return;
                                           NoteIoAnswered(arrived->FileName);
                                           TakeRendering(arrived);
                                           // TakeRendering puts a failure into FunStatContext; the
                                           // reset keeps that failure from outliving the callback.
                                           FunStatContext.Reset(fsPerfect);
                                           if (OnRenderingReady) OnRenderingReady();
                                       },
                                       Patience);
    return job;
}

// Removes the job, adds its decode count and queues its thumbnail write. It then builds the
// bitmap: text is drawn here with the job's font, while pictures are moved out. On success it
// returns a pointer to the bitmap of the last entry in Entries; on failure it returns null.
const QImage *TPictureCache::TakeRendering(const std::shared_ptr<TRenderJob> &job)
{
    job->Taken = true;
    Jobs.erase(std::remove(Jobs.begin(), Jobs.end(), job), Jobs.end());
    Decodes += job->Picture.Decodes;
    // Overwritten by the latest job, not accumulated.
    TooManyPixels = job->Picture.TooManyPixels;
    if (job->Picture.HasWrite) QueueDiskWrite(std::move(job->Picture.Write));
    QImage bitmap = job->Failed ? QImage()
                    : job->Text ? DrawText(job->TextRead, job->Font, job->Box, job->TextMargin,
                                           job->TextColor, job->BackgroundColor)
                                : std::move(job->Picture.Bitmap);
    // At most 256 failures are kept; when full, the oldest one (at the front) is dropped first.
    if (job->Failed || bitmap.isNull()) {
        // Not asked for again until the file changes (its size and time are in the key).
        if (Failures.size() >= RememberedFailures) Failures.erase(Failures.begin());
        Failures.push_back({job->Key, job->Failure, job->Picture.TooManyPixels});
        FunStatContext = job->Failure;
        return nullptr;
    }
    TPictureCacheEntry entry;
    entry.FileName = job->FileName;
    entry.FileSize = job->FileSize;
    entry.WriteTime = job->WriteTime;
    entry.Bitmap = std::move(bitmap);
    entry.FitSmall = job->FitSmall;
    entry.FitExactly = job->FitExactly;
    entry.BackgroundColor = job->BackgroundColor;
    entry.TextColor = job->TextColor;
    entry.FontName = job->FontName;
    entry.FontSize = job->FontSize;
    entry.Bold = job->Bold;
    // Text entries record the box size as their natural size, at 100%.
    entry.NaturalWidth = job->Text ? job->Box.width() : job->Picture.NaturalWidth;
    entry.NaturalHeight = job->Text ? job->Box.height() : job->Picture.NaturalHeight;
    entry.ScalePercent = job->Text ? 100 : job->Picture.ScalePercent;
    Append(std::move(entry));
    FunStatContext.Reset(fsPerfect);
    return &Entries.back().Bitmap;
}

// Waits up to the patience allowed for this file. On a timeout, the file system is noted as
// overdue only when the status call never returned.
bool TPictureCache::WaitForRendering(const std::shared_ptr<TRenderJob> &job, const std::string &fileName)
{
    if (job->Job->Wait(IoPatienceFor(fileName, Patience))) return true;
    if (!job->Answered) NoteIoOverdue(fileName);
    return false;
}

// A linear search over at most 256 remembered failures.
const TPictureCache::TRemembered *TPictureCache::RememberedFailure(const std::string &key) const
{
    for (const TRemembered &failure : Failures)
        if (failure.Key == key) return &failure;
    return nullptr;
}

// Builds the same key StartRendering gives its jobs, taking the font from the canvas.
std::string TPictureCache::KeyOf(QPainter &canvas,
                                 bool video,
                                 std::int64_t textByteLimit,
                                 bool dependsOnTextFormat,
                                 bool fitExactly,
                                 int fitSmallSize,
                                 bool fitSmall,
                                 std::uint64_t writeTime,
                                 std::uint64_t fileSize,
                                 const std::string &fileName,
                                 QRect thumbRect,
                                 int smartQualitySize,
                                 bool highQuality,
                                 TColorRef textColor,
                                 TColorRef backgroundColor)
{
    return RenderKey(fileName,
                     video,
                     dependsOnTextFormat,
                     textByteLimit,
                     fitExactly,
                     fitSmallSize,
                     fitSmall,
                     writeTime,
                     fileSize,
                     thumbRect,
                     smartQualitySize,
                     highQuality,
                     textColor,
                     backgroundColor,
                     canvas.font());
}

// Starts a rendering without waiting for it. Nothing is started when a plugin is used, when Find
// already has the entry, or when the key has a remembered failure.
void TPictureCache::Prefetch(QPainter &canvas,
                             bool usePlugin,
                             bool video,
                             std::int64_t textByteLimit,
                             bool dependsOnTextFormat,
                             bool fitExactly,
                             int fitSmallSize,
                             bool fitSmall,
                             std::uint64_t writeTime,
                             std::uint64_t fileSize,
                             const std::string &fileName,
                             QRect thumbRect,
                             int smartQualitySize,
                             bool highQuality,
                             TColorRef textColor,
                             TColorRef backgroundColor)
{
    if (usePlugin) return;
    TFunScope Fun(ThisUnit, "TPictureCache::Prefetch");
    Fun.Run([&] {
        const QFont font = canvas.font();
        int naturalHeight = 0, naturalWidth = 0, scale = 0;
        // Matches on the font's boldness, size and family, where the size is the point size or
        // else the pixel size, as StartRendering stores it.
        if (Find(fileName,
                 thumbRect.width(),
                 naturalHeight,
                 naturalWidth,
                 scale,
                 video,
                 dependsOnTextFormat,
                 font.bold(),
                 font.pointSize() > 0 ? font.pointSize() : font.pixelSize(),
                 font.family().toStdString(),
                 textColor,
                 backgroundColor,
                 fitExactly,
                 fitSmallSize,
                 fitSmall,
                 thumbRect.height(),
                 writeTime,
                 fileSize))
            return;
        const std::string key = KeyOf(canvas, video, textByteLimit, dependsOnTextFormat, fitExactly,
                                      fitSmallSize, fitSmall, writeTime, fileSize, fileName,
                                      thumbRect, smartQualitySize, highQuality, textColor,
                                      backgroundColor);
        if (RememberedFailure(key)) return;
        StartRendering(key, canvas, video, textByteLimit, dependsOnTextFormat, fitExactly,
                       fitSmallSize, fitSmall, writeTime, fileSize, fileName, -1, thumbRect,
                       smartQualitySize, highQuality, textColor, backgroundColor);
    });
    // Whatever happened, Prefetch leaves no failure in the outcome record.
    FunStatContext.Reset(fsPerfect);
}

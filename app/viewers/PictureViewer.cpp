// The picture painter of the viewer panel.
#include "app/viewers/PictureViewer.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/Text.h"
#include "Libraries/Utilities.h"
#include "app/archives/ArchiveIndex.h"
#include "app/columns/MyControls.h"
#include "platform/FileSystem.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cstdio>
#include <vector>

namespace {

constexpr const char *ThisUnit = "PictureViewer";

// TColorRef keeps red in the low byte, then green, then blue; for example 0x00FF8040 gives red
// 0x40, green 0x80 and blue 0xFF.
QColor QtColor(TColorRef color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// A number right-aligned in three characters.
std::string Pad3(int value)
{
    // Wider values are not cut, so 1234 gives "1234" while 7 gives "  7".
    char text[16];
    std::snprintf(text, sizeof text, "%3d", value);
    return text;
}

std::string Hex6(int value)
{
    // Only the low 24 bits are printed, zero-padded and in upper case; for example 255 gives
    // "0000FF".
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value & 0xFFFFFF);
    return text;
}

} // namespace

// ---- TPictureImage --------------------------------------------------------------------------

TPictureImage::TPictureImage(QWidget *parent, TPictureViewer &owner) : QWidget(parent), Owner(owner)
{
    // Mouse tracking makes mouseMoveEvent fire without a pressed button, so the hint follows the
    // cursor all the time.
    setMouseTracking(true);
    // The widget paints every pixel itself, because the Bitmap is the size PrepareImage gives the
    // geometry, so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPictureImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Bitmap);
}

void TPictureImage::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // UpdateHint rewrites Hint for this position before the tool tip shows it at the cursor's
    // screen position.
    Owner.UpdateHint(at.x(), at.y());
    QToolTip::showText(event->globalPosition().toPoint(), QString::fromStdString(Hint), this);
}

void TPictureImage::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // The right button copies the colour line and the middle button copies the coordinate line;
    // any other button does nothing.
    if (event->button() == Qt::RightButton)
        CopyTextToClipboard(
            Owner.ColorClipText(at.x(), at.y()), "Failed to copy text to clipboard.", false, true);
    else if (event->button() == Qt::MiddleButton)
        CopyTextToClipboard(Owner.CoordinatesClipText(at.x(), at.y()),
                            "Failed to copy text to clipboard.",
                            false,
                            true);
}

// ---- TPictureViewer -------------------------------------------------------------------------

TPictureViewer::TPictureViewer(QWidget *panel) : Panel(panel) {}

TPictureViewer::~TPictureViewer()
{
    // The image belongs to the panel's children as well; free it while the panel lives.
    delete Image;
}

void TPictureViewer::Clear()
{
    // A picture still being decoded is not wanted any more.
    if (CancelDecoding) CancelDecoding->store(true);
    Decodings.Cancel();
    // With every number at 0, HintText reports a zero zoom and takes no mouse part, because the
    // rendered sides are below 1.
    NaturalWidth = NaturalHeight = RenderedWidth = RenderedHeight = 0;
    ColorDepth.clear();
    Frames = 0;
    FileSize = 0;
    // Deleting a QWidget also takes it off its parent's child list, so the panel keeps no pointer
    // to it.
    delete Image;
    Image = nullptr;
}

int TPictureViewer::BorderWidth() const
{
    // Any panel that is not a MyTPanel counts as having no border.
    const auto *panel = dynamic_cast<const MyTPanel *>(Panel);
    return panel ? panel->BorderWidth : 0;
}

QSize TPictureViewer::Box() const
{
    const int border = BorderWidth();
    // Each side is clamped at 0, so a panel 6 wide with a border of 4 gives 6 - 8 = -2, which
    // becomes a width of 0.
    return QSize(std::max(0, Panel->width() - 2 * border),
                 std::max(0, Panel->height() - 2 * border));
}

void TPictureViewer::PrepareImage(bool fitSmall, TColorRef backgroundColor)
{
    // The old image goes first, so the panel has at most one picture child.
    delete Image;
    Image = nullptr;
    const QSize box = Box();
    double ratio = 1;
    int height = 0, width = 0;
    FitSize(NaturalWidth,
            NaturalHeight,
            box.width(),
            ratio,
            height,
            width,
            fitSmall,
            false,
            0,
            0,
            box.height());
    // Negative sides from FitSize are clamped to 0, so later products and divisions start from
    // sides of 0 or more.
    RenderedWidth = std::max(0, width);
    RenderedHeight = std::max(0, height);
    Image = new TPictureImage(Panel, *this);
    // The image stays hidden until the caller has drawn into Bitmap and calls show, so a
    // half-drawn picture is never seen.
    Image->hide();
    const int border = BorderWidth();
    Image->setGeometry(border, border, RenderedWidth, RenderedHeight);
    // The bitmap is at least 1 x 1 so that it is never a null QImage, even when the widget's
    // rendered geometry is empty.
    Image->Bitmap =
        QImage(std::max(1, RenderedWidth), std::max(1, RenderedHeight), QImage::Format_ARGB32);
    // The background shows through wherever the drawn picture is transparent.
    Image->Bitmap.fill(QtColor(backgroundColor));
}

// What a worker makes of a picture for the viewer.
struct TPictureViewer::TDecoding
{
    // The box is taken on the calling thread when the job starts, and the worker reads only this
    // copy.
    QSize Box;
    bool FitSmall = false;
    // This is the same flag as CancelDecoding at the start; a later LoadPaint or Clear sets it to
    // true.
    std::shared_ptr<std::atomic<bool>> Cancel;
    std::int64_t FileSize = 0;
    bool Opened = false;
    QSize Natural;
    int Frames = 0;
    QSize Rendered;
    // The picture is decoded at its shown size and released in ShowDecoded once it has been drawn
    // into the bitmap.
    QImage Picture;
    std::string ColorDepth;
    // The file's size came back: a decoding that takes long is work, not a file system that
    // does not answer.
    std::atomic<bool> Answered{false};
};

void TPictureViewer::LoadPaint(const std::string &file, bool fitSmall, TColorRef backgroundColor,
                               const std::string &archive)
{
    TFunScope Fun(ThisUnit, "TPictureViewer::LoadPaint");
    Fun.Run([&] {
        // The picture on its way before is not wanted any more.
        if (CancelDecoding) CancelDecoding->store(true);
        // Each load gets a fresh flag, so setting the old one stops only the previous decoding.
        CancelDecoding = std::make_shared<std::atomic<bool>>(false);
        // A shared_ptr keeps the result alive for the worker and the late callback after this call
        // has returned.
        auto decoding = std::make_shared<TDecoding>();
        decoding->Box = Box();
        decoding->FitSmall = fitSmall;
        decoding->Cancel = CancelDecoding;
        const auto job = Decodings.Start(
            [file, archive, decoding] {
                TDecoding &d = *decoding;
                TPictureFile picture;
                if (archive.empty()) {
                    d.FileSize = static_cast<std::int64_t>(GetFileSize(file));
                    FunStatContext.Reset(fsPerfect);
                    d.Answered = true;
                    d.Opened = picture.Open(file, d.Cancel.get());
                } else {
                    std::string bytes, error;
                    // An archive member is read whole into memory, capped at
                    // MaximumMemberPictureBytes. Answered is set whether or not the read
                    // succeeded.
                    d.Opened = ReadMemberOfTitle(archive, file, MaximumMemberPictureBytes, bytes, error);
                    d.Answered = true;
                    d.FileSize = static_cast<std::int64_t>(bytes.size());
                    // Through short-circuiting, OpenBytes runs only when the member was read.
                    d.Opened = d.Opened && picture.OpenBytes(std::move(bytes));
                }
                // Natural stays empty here, and ShowDecoded turns this case into "Failed to load
                // picture.".
                if (!d.Opened) return;
                d.Natural = picture.Size();
                // Sizes are tested as 64-bit values at 4 bytes per pixel: 30000 x 30000 x 4 =
                // 3.6e9 would overflow an int. On rejection Picture stays null, and ShowDecoded
                // raises "Invalid picture size.".
                if (!d.Natural.isValid() || d.Natural.isEmpty() ||
                    std::int64_t{d.Natural.width()} * d.Natural.height() * 4 > MaximumDecodedPictureBytes)
                    return;
                d.Frames = picture.FrameCount();
                double ratio = 1;
                int height = 0, width = 0;
                // The arguments match PrepareImage's FitSize call, so the decoded picture normally
                // has the size it is drawn at. drawImage scales it to the rendered rectangle in
                // any case.
                FitSize(d.Natural.width(), d.Natural.height(), d.Box.width(), ratio, height, width,
                        d.FitSmall, false, 0, 0, d.Box.height());
                // Decoded at the size it is shown, never whole first where the decoder scales.
                d.Picture = picture.Read(QSize(std::max(0, width), std::max(0, height)), true);
                if (!d.Picture.isNull()) d.ColorDepth = GetPicturePixelFormatName(d.Picture);
            },
            [this, file, decoding, fitSmall, backgroundColor] {
                NoteIoAnswered(file);
                TFunScope Late(ThisUnit, "TPictureViewer::LoadPaint");
                Late.Run([&] { ShowDecoded(file, *decoding, fitSmall, backgroundColor); });
                if (Late.Failed() && OnLateFailure) OnLateFailure(Late.Local.description);
                Late.Local.Reset(fsPerfect);
            },
            [file] { NoteIoAnswered(file); });
        // The wait uses the patience for the file, or for the archive when there is one. On a
        // timeout nothing is shown now. If not even the size or the member read came back, the
        // path is noted as overdue.
        if (!job->Wait(IoPatienceFor(archive.empty() ? file : archive))) {
            if (!decoding->Answered) NoteIoOverdue(archive.empty() ? file : archive);
            return;
        }
        // The job finished within the wait, so it is dropped and its result is shown here on the
        // calling thread.
        job->Drop();
        ShowDecoded(file, *decoding, fitSmall, backgroundColor);
        Fun.CalleeFailed();
    });
}

void TPictureViewer::ShowDecoded(const std::string &file, TDecoding &decoding, bool fitSmall, TColorRef backgroundColor)
{
    // The scope carries LoadPaint's name, so failures read as LoadPaint's whether the result is
    // shown on time or late.
    TFunScope Fun(ThisUnit, "TPictureViewer::LoadPaint");
    Fun.Run([&] {
        // FileSize is stored before the checks, so it is kept even when loading fails.
        FileSize = decoding.FileSize;
        if (!decoding.Opened) {
            Fun.Raise("Failed to load picture.", file);
            return;
        }
        // The worker's size test is repeated because the worker returns silently; here it becomes
        // an error. Opened is checked first, so an unopened file never reaches this test.
        const QSize natural = decoding.Natural;
        if (!natural.isValid() || natural.isEmpty() ||
            std::int64_t{natural.width()} * natural.height() * 4 > MaximumDecodedPictureBytes) {
            Fun.Raise("Invalid picture size.", file);
            return;
        }
        NaturalWidth = natural.width();
        NaturalHeight = natural.height();
        Frames = decoding.Frames;
        PrepareImage(fitSmall, backgroundColor);
        // Decoding failed after the sizes were known. The fresh blank image is discarded so that
        // no empty picture is left on the panel.
        if (decoding.Picture.isNull()) {
            delete Image;
            Image = nullptr;
            Fun.Raise("Failed to load picture.", file);
            return;
        }
        ColorDepth = decoding.ColorDepth;
        {
            // The painter lives only inside this block, so it has finished with Bitmap before the
            // image is shown.
            QPainter graphics(&Image->Bitmap);
            graphics.setRenderHint(QPainter::SmoothPixmapTransform);
            graphics.drawImage(QRect(0, 0, RenderedWidth, RenderedHeight), decoding.Picture);
        }
        decoding.Picture = QImage();
        // The arguments -1, -1 give the hint with only the picture's facts and no mouse part.
        UpdateHint(-1, -1);
        Image->show();
    });
}

void TPictureViewer::LoadPaintWithPlugin(const std::string &file,
                                         bool fitSmall,
                                         const TPluginPictureSizeFunction &getPictureSize,
                                         const TPluginLoadFileFunction &loadFileToBitmap,
                                         TColorRef textColor,
                                         TColorRef backgroundColor)
{
    TFunScope Fun(ThisUnit, "TPictureViewer::LoadPaintWithPlugin");
    Fun.Run([&] {
        // Without both entries the call returns before the current image is touched.
        if (!getPictureSize || !loadFileToBitmap) return;
        const std::string extension = UpperCaseText(ExtractExtension(file));
        const QSize box = Box();
        int width = 0, height = 0;
        // The plug-in is offered the box as the wanted size.
        getPictureSize(file, extension, box.width(), box.height(), width, height);
        // A side below 1 falls back to the box's side; a plug-in answering 0 x 0 in an 800 x 600
        // box gives a natural size of 800 x 600.
        NaturalWidth = width < 1 ? box.width() : width;
        NaturalHeight = height < 1 ? box.height() : height;
        PrepareImage(fitSmall, backgroundColor);
        // The buffer holds 4 zeroed bytes per rendered pixel, so it is empty when either rendered
        // side is 0.
        std::vector<std::uint8_t> pixels(std::size_t(RenderedWidth) * RenderedHeight * 4);
        try {
            loadFileToBitmap(file,
                             extension,
                             RenderedWidth,
                             RenderedHeight,
                             backgroundColor,
                             textColor,
                             pixels.data());
        } catch (...) {
            // The buffer holds whatever the plug-in drew before it failed.
        }
        // With an empty rendering nothing is copied, and the 1 x 1 bitmap keeps its background.
        if (RenderedWidth > 0 && RenderedHeight > 0)
            CopyPixelsToBitmap(pixels.data(), Image->Bitmap, RenderedWidth, RenderedHeight);
        // The plug-in reports neither colour depth nor frames, so fixed values stand in the hint.
        ColorDepth = "0";
        Frames = 0;
        FileSize = static_cast<std::int64_t>(GetFileSize(file));
        UpdateHint(-1, -1);
        Image->show();
    });
}

void TPictureViewer::ViewClipboardPicture(const std::string &file, bool fitSmall)
{
    TFunScope Fun(ThisUnit, "TPictureViewer::ViewClipboardPicture");
    Fun.Run([&] {
        const QImage picture = QGuiApplication::clipboard()->image();
        // Without a picture on the clipboard, the call returns and the viewer is left as it was.
        if (picture.isNull()) return;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The picture is encoded as BMP in memory first and then written to the file with
        // owner-only permissions 0600.
        if (!picture.save(&buffer, "BMP") ||
            !Platform::WriteWholeFile(file, bytes.constData(), std::size_t(bytes.size()), 0600)) {
            Fun.Raise("Failed to save clipboard picture.", file);
            return;
        }
        // The saved file is loaded like any other file, with no archive, over a black background.
        LoadPaint(file, fitSmall, 0x000000);
        Fun.CalleeFailed();
    });
}

std::string TPictureViewer::HintText(int x, int y) const
{
    // The zoom is a truncated percentage of the heights; a natural height of 1000 shown at 250
    // gives 25.
    const int zoom =
        NaturalHeight >= 1 ? int(std::int64_t{RenderedHeight} * 100 / NaturalHeight) : 0;
    std::string text =
        "File size = " + FileSizeText(6, 0, std::uint64_t(std::max<std::int64_t>(0, FileSize))) +
        ". Image width * height = " + std::to_string(NaturalWidth) + " * " +
        std::to_string(NaturalHeight) +
        "; Rendered width * height = " + std::to_string(RenderedWidth) + " * " +
        std::to_string(RenderedHeight) + ". Zoom = " + std::to_string(zoom) + "%" +
        ". Color depth = " + ColorDepth + ". Frames = " + std::to_string(Frames) +
        ". [RMB] = add color to clipboard" + ". [MMB] = add coordinates to clipboard.";
    // Without a mouse position, or with an empty rendering, only the picture's facts are returned;
    // this also keeps the divisions by the rendered sides below from seeing 0.
    if (x < 0 || y < 0 || RenderedWidth < 1 || RenderedHeight < 1) return text;
    int r = 0, g = 0, b = 0;
    // A position outside the bitmap reads as black, 0-0-0.
    if (Image && x < Image->Bitmap.width() && y < Image->Bitmap.height()) {
        const QRgb pixel = Image->Bitmap.pixel(x, y);
        r = qRed(pixel);
        g = qGreen(pixel);
        b = qBlue(pixel);
    }
    // Red is packed highest; 255-128-0 gives 16711680 + 32768 = 16744448, shown in hexadecimal as
    // FF8000.
    const int v = r * 65536 + g * 256 + b;
    // Image coordinates scale the position by natural over rendered, and the relative ones are in
    // per mille, both truncated. With x = 100, a rendered width of 250 and a natural width of
    // 1000, this gives an image x of 400 and a relative x of 400.
    text +=
        " RGB color = " + std::to_string(r) + "-" + std::to_string(g) + "-" + std::to_string(b) +
        "; Decimal color = " + std::to_string(v) + "; Hexadecimal color = 0x" + Hex6(v) +
        ". X * Y image = " + std::to_string(std::int64_t{x} * NaturalWidth / RenderedWidth) +
        " * " + std::to_string(std::int64_t{y} * NaturalHeight / RenderedHeight) +
        ". X * Y relative (\u2030) = " + std::to_string(std::int64_t{x} * 1000 / RenderedWidth) +
        " * " + std::to_string(std::int64_t{y} * 1000 / RenderedHeight) +
        ". X * Y rendered = " + std::to_string(x) + " * " + std::to_string(y) + ".";
    return text;
}

std::string TPictureViewer::ColorClipText(int x, int y) const
{
    int r = 0, g = 0, b = 0;
    // Outside the bitmap, or with no image, the colour line holds zeros.
    if (Image && x >= 0 && y >= 0 && x < Image->Bitmap.width() && y < Image->Bitmap.height()) {
        const QRgb pixel = Image->Bitmap.pixel(x, y);
        r = qRed(pixel);
        g = qGreen(pixel);
        b = qBlue(pixel);
    }
    // Each line starts with a newline, for example "\nRGB(255, 128,   0);".
    return "\nRGB(" + Pad3(r) + ", " + Pad3(g) + ", " + Pad3(b) + ");";
}

std::string TPictureViewer::CoordinatesClipText(int x, int y) const
{
    // The position is scaled to natural pixels and truncated, or is 0 when nothing is rendered; x
    // = 100 at 250 of 1000 gives "\nXY(400, ...".
    const int ix = RenderedWidth > 0 ? int(std::int64_t{x} * NaturalWidth / RenderedWidth) : 0;
    const int iy = RenderedHeight > 0 ? int(std::int64_t{y} * NaturalHeight / RenderedHeight) : 0;
    return "\nXY(" + Pad3(ix) + ", " + Pad3(iy) + ");";
}

void TPictureViewer::UpdateHint(int x, int y)
{
    // Without an image there is no tool tip to update.
    if (!Image) return;
    Image->Hint = HintText(x, y);
    Image->setToolTip(QString::fromStdString(Image->Hint));
    // The panel's own hint is emptied while the image carries its own.
    if (OnPanelHint) OnPanelHint(std::string());
}

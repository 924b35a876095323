// The hover preview.
#include "app/viewers/FileHoverDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/MyMath.h"
#include "Libraries/MyTime.h"
#include "app/viewers/FileViewer.h"
#include "app/columns/MyControls.h"
#include "app/options/OptionsDialog.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// A global pointer to the hover window; it starts out null and is set elsewhere.
TFileHoverForm *FileHoverForm = nullptr;

namespace {

// The unit name that TFunScope attaches to errors raised in this file.
constexpr const char *ThisUnit = "FileHoverDialog";

QColor QtColor(TColorRef color)
{
    // TColorRef keeps red in the lowest byte, then green, then blue, and the top byte is ignored.
    // For example, 0x0000FF gives QColor(255, 0, 0).
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// A path shortened in its middle so that it fits the width, its last component kept whole.
QString ElidedPath(const QString &text, const QFontMetrics &metrics, int width)
{
    // A path that already fits comes back as it is, so a short path never gets "...".
    if (metrics.horizontalAdvance(text) <= width) return text;
    const qsizetype last = text.lastIndexOf(QLatin1Char('/'));
    // With no slash, or only a leading one as in "/usr", there is no directory part to shorten, so
    // Qt's middle elision is used instead.
    if (last <= 0) return metrics.elidedText(text, Qt::ElideMiddle, width);
    // The tail starts with the slash. For "/home/ann/docs/a.txt" it is "/a.txt", and the head
    // loses characters from its end until the head, "..." and the tail fit together.
    const QString tail = text.mid(last);
    QString head = text.left(last);
    while (!head.isEmpty() &&
           metrics.horizontalAdvance(head + QStringLiteral("...") + tail) > width)
        head.chop(1);
    // If even "..." plus the last component is too wide, Qt's middle elision is used, and it may
    // cut into that component.
    if (head.isEmpty()) return metrics.elidedText(text, Qt::ElideMiddle, width);
    return head + QStringLiteral("...") + tail;
}

} // namespace

THoverGeometry HoverGeometry(bool thumbnailMode,
                             bool isVideo,
                             bool isAudio,
                             bool isDirectory,
                             int lineHeight,
                             int fontHeight,
                             int anchorX,
                             int anchorY,
                             int genericWidth,
                             int movieHeight,
                             int movieWidth,
                             int pictureHeight,
                             int pictureWidth)
{
    THoverGeometry g;
    // There are five header lines for a file (Name, Path, Size, Created, Modified) and four for a
    // directory, matching HeaderLines, which leaves out Size.
    g.HeaderHeight = (isDirectory ? 4 : 5) * lineHeight;
    const bool displayArea = thumbnailMode || isVideo || isAudio;
    // Only thumbnails and videos get rows of picture. Audio gets just the one top line, where the
    // information text goes. Picture and movie heights count lines, while their widths count
    // pixels.
    const int rows = thumbnailMode ? pictureHeight : isVideo ? movieHeight : 0;
    g.Width = thumbnailMode ? pictureWidth : isVideo ? movieWidth : genericWidth;
    const int top = displayArea ? lineHeight : 0;
    // The 2 covers the border. For example, with lineHeight 20, a thumbnail with pictureHeight 10,
    // and a file: 20 + 200 + 100 + 2 = 322 pixels.
    g.Height = top + rows * lineHeight + g.HeaderHeight + 2;
    // The window sits to the left of the anchor when its width fits there. Otherwise it goes
    // right: with anchorX 100, width 300 and lineHeight 20, Left is 100 + 100 = 200.
    g.Left = g.Width <= anchorX ? anchorX - g.Width : anchorX + 5 * lineHeight;
    // The window ends at the anchor line when it fits above it. Otherwise it is pinned to the top
    // of the screen.
    g.Top = g.Height <= anchorY ? anchorY - g.Height : 0;
    // This centres the text in a line. For example, lineHeight 20 and fontHeight 14 give d = 3, so
    // InfoRect runs from y 4 to y 18, inset 5 pixels at each side.
    const int d = (lineHeight - fontHeight) / 2;
    g.InfoRect = QRect(QPoint(5, d + 1), QPoint(g.Width - 5, lineHeight - d + 1));
    // The display area starts below the information line. With no rows (audio), its bottom lies
    // above its top and the rectangle is empty.
    g.DisplayRect = QRect(QPoint(5, top + 1), QPoint(g.Width - 5, top + rows * lineHeight));
    return g;
}

bool HoverOpens(const THoverFacts &facts)
{
    // The plain flags are tested first, so DelayPassed, which restarts its watch, is only asked
    // when they already allow the window.
    if (!facts.HoverDiffersFromHot || facts.WindowShown || facts.MouseButtonHeld) return false;
    // A DelayPassed that is not set counts as a delay that has not passed.
    if (!facts.DelayPassed || !facts.DelayPassed()) return false;
    if (!facts.MainWindowActive) return false;
    // A MouseOverHotType that is not set never opens the window.
    return facts.MouseOverHotType && facts.MouseOverHotType();
}

bool HoverMovedAway(QPoint start, QPoint now, int sensitivity)
{
    // The test is strict. With a start of (100, 100) and sensitivity 4, the point (104, 100) is
    // still near, and (105, 100) has moved away.
    return now.x() > start.x() + sensitivity || now.x() < start.x() - sensitivity ||
           now.y() > start.y() + sensitivity || now.y() < start.y() - sensitivity;
}

TFileHoverForm::TFileHoverForm(QWidget *parent)
    : QWidget(parent,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::WindowDoesNotAcceptFocus)
{
    // The window shows without becoming active, so the main window keeps its focus while the mouse
    // moves over items.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // This size and font are only until Display sets the real geometry and the user's font.
    resize(150, 200);
    setFont(QFont(QStringLiteral("Arial")));
}

void TFileHoverForm::HideHover()
{
    // Shown guards against hiding twice. Display relies on this when it calls HideHover before
    // every new file.
    if (!Shown) return;
    hide();
    Shown = false;
}

void TFileHoverForm::mousePressEvent(QMouseEvent *)
{
    // Any click on the popup closes it.
    HideHover();
}

void TFileHoverForm::Display(bool playMedia,
                             bool showVideoThumbnail,
                             bool isDirectory,
                             std::int64_t created,
                             std::int64_t modified,
                             std::int64_t size,
                             const std::string &title,
                             int anchorY,
                             int anchorX,
                             TColorRef borderColor,
                             TColorRef textColor,
                             TColorRef backgroundColor,
                             int lineHeight,
                             int fontSize,
                             const std::string &fontName,
                             int genericWidth,
                             int movieHeight,
                             int movieWidth,
                             int pictureHeight,
                             int pictureWidth)
{
    TFunScope Fun(ThisUnit, "TFileHoverForm::Display");
    Fun.Run([&] {
        // An earlier preview is hidden before its fields are overwritten. Shown is set again
        // before show() so that HideHover can close this one.
        HideHover();
        Shown = true;
        // Audio is started by the first paint that sees MediaStarted false.
        MediaStarted = false;
        PlayMedia = playMedia;
        WindowColor = backgroundColor;
        QFont font(QString::fromStdString(fontName));
        // Point sizes below 1 are raised to 1.
        font.setPointSize(std::max(1, fontSize));
        setFont(font);
        TextColor = textColor;
        BorderColor = borderColor;
        FileName = title;
        Size = size;
        Modified = modified;
        Created = created;
        const std::string extension = ExtractExtension(title);
        IsVideo = VideoFileExtensions.Has(extension);
        IsAudio = AudioFileExtensions.Has(extension);
        IsDirectory = isDirectory;
        // When no OnHasThumbnail callback is set, no file counts as having a thumbnail.
        const bool hasThumbnail = OnHasThumbnail ? OnHasThumbnail(title) : false;
        // Thumbnail mode applies when the file has a thumbnail, or when a video is not to be
        // played or is to be shown by thumbnail. A video with playMedia true and
        // showVideoThumbnail false is played instead (see below).
        ThumbnailMode = hasThumbnail || (IsVideo && !PlayMedia) || (IsVideo && showVideoThumbnail);
        NameText = ExtractName(title);
        PathText = ExtractDirectory(title);
        // The root keeps its "/".
        if (PathText.size() > 1 && PathText.back() == '/') PathText.pop_back();
        SizeGroupedText = GroupedIntText(size);
        // A negative size is shown as 0 so that it is not wrapped around to a huge unsigned value.
        SizeText = FileSizeText(6, 0, std::uint64_t(std::max<std::int64_t>(0, size)));
        ModifiedText = DateTimeText("; ", ConvertFileTime(modified));
        CreatedText = DateTimeText("; ", ConvertFileTime(created));
        ErrorText.clear();
        LengthText.clear();
        // The media figures of the previous file are cleared so that InformationText shows none of
        // them before PlayThumb reports.
        SourceWidth = SourceHeight = FittedWidth = FittedHeight = 0;
        LineHeight = lineHeight;
        // The font height is taken from the font just set, because HoverGeometry uses it to centre
        // the information line.
        const THoverGeometry g = HoverGeometry(ThumbnailMode,
                                               IsVideo,
                                               IsAudio,
                                               IsDirectory,
                                               lineHeight,
                                               GetFontHeight(font),
                                               anchorX,
                                               anchorY,
                                               genericWidth,
                                               movieHeight,
                                               movieWidth,
                                               pictureHeight,
                                               pictureWidth);
        HeaderHeight = g.HeaderHeight;
        InfoRect = g.InfoRect;
        DisplayRect = g.DisplayRect;
        setGeometry(g.Left, g.Top, g.Width, g.Height);
        // Video starts here, before show(). Audio waits for the first paint (FPaint).
        if (IsVideo && PlayMedia && !showVideoThumbnail) PlayThumb();
        show();
    });
}

void TFileHoverForm::PlayThumb()
{
    // Without a player, the error text is painted in the information line instead of media
    // figures.
    if (!MediaPlayer) {
        ErrorText = NoMediaPlayerText;
        return;
    }
    TMediaThumbResult result;
    // The player draws into this window's display area and fills in result, which is copied into
    // the fields InformationText and FPaint read.
    MediaPlayer->PlayThumb(FileName, this, DisplayRect, InfoRect, result);
    ErrorText = result.ErrorText;
    LengthText = result.LengthText;
    FittedHeight = result.FittedHeight;
    FittedWidth = result.FittedWidth;
    SourceHeight = result.SourceHeight;
    SourceWidth = result.SourceWidth;
}

std::vector<std::string> TFileHoverForm::HeaderLines() const
{
    std::vector<std::string> lines = {"Name \"" + NameText + "\"", "Path \"" + PathText + "\""};
    // Directories have no Size line, which is why HoverGeometry gives them one header line less.
    if (!IsDirectory) lines.push_back("Size " + SizeText + " (" + SizeGroupedText + " bytes)");
    lines.push_back("Created " + CreatedText);
    lines.push_back("Modified " + ModifiedText);
    return lines;
}

std::string TFileHoverForm::InformationText(std::int64_t position, std::int64_t length) const
{
    std::string text, percent;
    // An error replaces all media figures, and no percentage is added to it.
    if (!ErrorText.empty()) {
        text = "Error \"" + ErrorText + "\"";
    } else {
        // The percentage needs a length of at least 1, so there is never a division by zero. For
        // example, position 30 of length 120 gives " (25%)".
        if ((IsVideo || IsAudio) && length >= 1)
            percent =
                " (" + std::to_string(std::llround(double(position) * 100 / double(length))) + "%)";
        if (IsVideo) {
            // Without a source height the zoom figure is left out.
            const std::string zoom =
                SourceHeight >= 1 ? std::to_string(FittedHeight * 100 / SourceHeight) + "%" : "?";
            text = "W " + std::to_string(SourceWidth) + " * H " + std::to_string(SourceHeight) +
                   " | Z " + zoom + " | D " + LengthText;
        } else if (IsAudio) {
            text = PlayMedia ? "D " + LengthText : "Not playing";
        }
    }
    // Files that are neither video nor audio get empty text, and FPaint then draws no information
    // line.
    return text.empty() ? text : text + percent;
}

void TFileHoverForm::FPaint(bool progressOnly, std::int64_t position, std::int64_t length)
{
    TFunScope Fun(ThisUnit, "TFileHoverForm::FPaint");
    Fun.Run([&] {
        // Canvas is set only while paintEvent runs. Outside it, update() schedules a full repaint,
        // so progressOnly and the position passed here are not used.
        if (!Canvas) {
            // Outside a paint event the window is painted again in full.
            (void)progressOnly;
            (void)position;
            (void)length;
            update();
            return;
        }
        QPainter &canvas = *Canvas;
        canvas.setFont(font());
        canvas.setPen(QtColor(TextColor));
        const int width = this->width();
        if (!progressOnly) {
            canvas.fillRect(rect(), QtColor(WindowColor));
            canvas.setBrush(Qt::NoBrush);
            // The rectangle is shrunk by one so that the border's right and bottom edges fall
            // inside the window.
            canvas.drawRect(rect().adjusted(0, 0, -1, -1));
            canvas.setBrush(QtColor(WindowColor));
            // The header sits at the bottom. Given HoverGeometry's height, y starts at top + rows
            // * lineHeight + 1, just below the display area.
            int y = height() - HeaderHeight - 1;
            const std::vector<std::string> lines = HeaderLines();
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const QRect line(5, y, width - 10, LineHeight);
                std::string text = lines[i];
                if (i == 1) {
                    const QString path =
                        ElidedPath(QString::fromStdString(PathText),
                                   canvas.fontMetrics(),
                                   line.width() - canvas.fontMetrics().horizontalAdvance(
                                                      QStringLiteral("Path \"\"")));
                    text = "Path \"" + path.toStdString() + "\"";
                }
                DrawTextInRect(text,
                               canvas,
                               false,
                               0,
                               TextColor,
                               0,
                               0,
                               false,
                               nullptr,
                               nullptr,
                               true,
                               false,
                               Qt::TextSingleLine,
                               line);
                y += LineHeight;
            }
        }
        // In thumbnail mode the callback draws the picture and nothing else follows. Progress-only
        // paints do not draw it again.
        if (ThumbnailMode) {
            if (!progressOnly && OnPaintThumb)
                OnPaintThumb(FileName, DisplayRect, InfoRect, canvas, Modified, Size);
            return;
        }
        // Audio is started once. MediaStarted stays false after an error, so the next paint tries
        // PlayThumb again.
        if (IsAudio && PlayMedia && !MediaStarted) {
            PlayThumb();
            MediaStarted = ErrorText.empty();
        }
        const std::string text = InformationText(position, length);
        // The frame around the fitted video is drawn only when the player reported no error.
        if (IsVideo && ErrorText.empty())
            DrawFrame(canvas,
                      DisplayRect.left(),
                      DisplayRect.top(),
                      BorderColor,
                      FittedHeight,
                      FittedWidth);
        if (!text.empty()) {
            canvas.setBrush(QtColor(WindowColor));
            DrawTextInRect(text,
                           canvas,
                           false,
                           0,
                           TextColor,
                           0,
                           0,
                           false,
                           nullptr,
                           nullptr,
                           true,
                           false,
                           Qt::TextSingleLine,
                           InfoRect);
        }
    });
}

void TFileHoverForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Canvas points at this stack painter only for the duration of the call. It is reset
    // afterwards so that a later FPaint outside a paint event falls back to update().
    Canvas = &painter;
    // Without a player, position and length are 0, so InformationText shows no percentage.
    const std::int64_t position = MediaPlayer ? MediaPlayer->Position() : 0;
    const std::int64_t length = MediaPlayer ? MediaPlayer->Length() : 0;
    FPaint(false, position, length);
    Canvas = nullptr;
}

void TFileHoverForm::PlayInWindow()
{
    // Only an open preview of a video or audio file can switch to playing.
    if (!Shown || !(IsVideo || IsAudio)) return;
    MediaStarted = false;
    PlayMedia = true;
    // Leaving thumbnail mode makes FPaint draw the media figures. Clearing MediaStarted lets the
    // next paint start audio.
    ThumbnailMode = false;
    if (IsVideo) PlayThumb();
    // Outside a paint event, FPaint only schedules a repaint.
    FPaint(false, 0, 0);
}

// Picture services: the codec table over Qt's readers and writers, decoding pictures into
// bitmaps of a wanted size, and conversion into another format and size.
#include "Libraries/MyGDIPlus.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/Utilities.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <mutex>
#include <cctype>
#include <cerrno>
#include <cmath>

namespace {

// Unit name given to every TFunScope in this file, so failures raised here are reported under it.
constexpr const char *ThisUnit = "MyGDIPlus";

// Every format the program knows, in the order the lists show them; a row appears in a list
// only when Qt reads (or writes) its format here.
struct TCodecRow
{
    // Name shown in the encoder list; GetPictureConverterID matches it exactly.
    const char *Description;
    // Semicolon-separated wildcard patterns in upper case, cut apart by SplitPatterns.
    const char *Extensions;
    // Qt's format name, compared with the names Qt reports and handed back as the class id for
    // QImageWriter.
    const char *Format;
    // False keeps the row out of the encoder list even when Qt reports a writer for the format.
    bool Writable;
};

// The order here is the order of the decoder and encoder lists, and of the filter and extension
// lists built from them.
constexpr TCodecRow CodecRows[] = {
    {"BMP", "*.BMP;*.DIB;*.RLE", "bmp", true},
    {"JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF", "jpeg", true},
    // Qt has no GIF writer.
    {"GIF", "*.GIF", "gif", false},
    {"TIFF", "*.TIF;*.TIFF", "tiff", true},
    {"PNG", "*.PNG", "png", true},
    {"ICO", "*.ICO", "ico", false},
    {"CUR", "*.CUR", "cur", false},
    {"WEBP", "*.WEBP", "webp", true},
    {"TGA", "*.TGA", "tga", false},
    {"PNM", "*.PBM;*.PGM;*.PPM", "ppm", false},
    {"XPM", "*.XPM", "xpm", false},
    {"XBM", "*.XBM", "xbm", false},
    {"WBMP", "*.WBMP", "wbmp", false},
    {"ICNS", "*.ICNS", "icns", false},
    {"SVG", "*.SVG", "svg", false},
};

// Walks the table in its own order, so Qt's ordering of formats plays no part. A row is kept only
// when Qt reports its exact format name; with writers set, rows marked unwritable are dropped
// first, so "gif" never becomes an encoder.
std::vector<TPictureCodec> CodecsOf(const QList<QByteArray> &formats, bool writers)
{
    std::vector<TPictureCodec> codecs;
    for (const TCodecRow &row : CodecRows) {
        if (writers && !row.Writable) continue;
        if (!formats.contains(QByteArray(row.Format))) continue;
        codecs.push_back({row.Description, row.Extensions, row.Format});
    }
    return codecs;
}

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// is undefined.
std::string LowerAscii(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Same byte cast as LowerAscii, for upper case.
std::string UpperAscii(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The patterns of an extension list ("*.JPG;*.JPEG" gives "*.JPG", "*.JPEG").
std::vector<std::string> SplitPatterns(const std::string &list)
{
    std::vector<std::string> patterns;
    std::size_t start = 0;
    // Using <= gives the piece after the last ';' a turn: "*.A;*.B" ends at size and takes "*.B".
    // An empty list makes one pass with end 0, pushes nothing and stops.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        // Empty pieces, as in ";;" or a trailing ';', are skipped.
        if (end > start) patterns.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

std::string WithoutStar(const std::string &pattern)
{
    // Drops a single leading star only: "*.JPG" gives ".JPG"; text without a star is returned as
    // is.
    return !pattern.empty() && pattern.front() == '*' ? pattern.substr(1) : pattern;
}

// Qt refuses to allocate images above its own limit (128 MB by default); pictures up to our
// bound must load, larger ones are refused before decoding.
void RaiseAllocationLimit()
{
    // Once for the program: the I/O workers open pictures too.
    static std::once_flag raised;
    // call_once makes one thread set the limit, and the others wait until it is set.
    std::call_once(raised, [] {
        // Qt's limit is in megabytes; the shift rounds the byte bound down to whole megabytes.
        constexpr int limitMegabytes = static_cast<int>(MaximumDecodedPictureBytes >> 20);
        if (QImageReader::allocationLimit() != limitMegabytes)
            QImageReader::setAllocationLimit(limitMegabytes);
    });
}

// The extension is upper-cased first, so ".png" and ".PNG" both match; these kinds get a
// transparent background instead of the caller's colour.
bool IsTransparentKind(const std::string &fileName)
{
    const std::string extension = UpperAscii(ExtractExtension(fileName));
    return extension == ".CUR" || extension == ".GIF" || extension == ".ICO" || extension == ".PNG";
}

// Icons and cursors get a transparent background and always use smooth scaling.
bool IsIconKind(const std::string &fileName)
{
    const std::string extension = UpperAscii(ExtractExtension(fileName));
    return extension == ".CUR" || extension == ".ICO";
}

// Forces full alpha, so that on the premultiplied bitmap the background covers the whole area.
QColor OpaqueColor(TColorRef color)
{
    return ColorWithAlpha(color, 255);
}

} // namespace

// ---- Codecs ---------------------------------------------------------------------------------

const std::vector<TPictureCodec> &PictureDecoders()
{
    // Built on the first call and kept for the program's life; later changes to Qt's plug-ins do
    // not show in it.
    static const std::vector<TPictureCodec> decoders =
        CodecsOf(QImageReader::supportedImageFormats(), false);
    return decoders;
}

const std::vector<TPictureCodec> &PictureEncoders()
{
    static const std::vector<TPictureCodec> encoders =
        CodecsOf(QImageWriter::supportedImageFormats(), true);
    return encoders;
}

// Fills the list with encoder descriptions in table order, replacing what it held.
void LoadPictureConvertFilters(std::vector<std::string> &list)
{
    TFunScope Fun(ThisUnit, "LoadPictureConvertFilters");
    Fun.Run([&] {
        list.clear();
        for (const TPictureCodec &codec : PictureEncoders())
            list.push_back(codec.Description);
    });
}

// Takes the first encoder whose description matches. Example: "JPEG" gives extension ".jpg" and
// class id "jpeg". With no match it returns false and leaves both outputs as they were.
bool GetPictureConverterID(const std::string &description,
                           std::string &extension,
                           std::string &classId)
{
    bool found = false;
    TFunScope Fun(ThisUnit, "GetPictureConverterID");
    Fun.Run([&] {
        for (const TPictureCodec &codec : PictureEncoders()) {
            if (codec.Description != description) continue;
            const std::vector<std::string> patterns = SplitPatterns(codec.Extensions);
            const std::string first = patterns.empty() ? std::string() : patterns.front();
            // A first pattern that already starts with '.' is kept as it is; an empty one gives an
            // empty extension.
            extension =
                LowerAscii(first.empty() || first.front() == '.' ? first : WithoutStar(first));
            classId = codec.Format;
            found = true;
            // Leaves the lambda, ending the search at the first match.
            return;
        }
    });
    return found;
}

// Joins every decoder's patterns with ';' in lower case, for example "*.bmp;*.dib;*.rle;*.jpg;…".
std::string GetPictureExtensionsAsFilter()
{
    std::string filter;
    TFunScope Fun(ThisUnit, "GetPictureExtensionsAsFilter");
    Fun.Run([&] {
        for (const TPictureCodec &codec : PictureDecoders()) {
            if (!filter.empty()) filter += ';';
            filter += LowerAscii(codec.Extensions);
        }
    });
    return filter;
}

// Unlike the filter, these entries keep their upper case and lose their star: ".BMP", ".DIB", and
// so on.
void GetPictureExtensions(std::vector<std::string> &list)
{
    TFunScope Fun(ThisUnit, "GetPictureExtensions");
    Fun.Run([&] {
        list.clear();
        for (const TPictureCodec &codec : PictureDecoders())
            for (const std::string &pattern : SplitPatterns(codec.Extensions))
                list.push_back(WithoutStar(pattern));
    });
}

// ---- TPictureFile ---------------------------------------------------------------------------

namespace {

// A file whose reads fail once its cancel flag is set, so that a long decode stops early.
class TCancellableFile : public QFile
{
public:
    // Not owned; null means reads are never cancelled. It is tested again on each read, so setting
    // it stops a decode that is already running.
    const std::atomic<bool> *Cancel = nullptr;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // -1 tells QIODevice the read failed, so the reader gives up instead of waiting for more
        // data.
        if (Cancel && Cancel->load()) return -1;
        return QFile::readData(data, maxSize);
    }
};

} // namespace

// Members are destroyed in reverse order. Reader goes before the File or Buffer it reads, and
// Buffer goes before the Bytes it points at.
struct TPictureFile::TState
{
    TCancellableFile File;
    QByteArray Bytes;
    QBuffer Buffer;
    QImageReader Reader;
    // The stored size and whether the upright picture turns it by 90 degrees.
    QSize StoredSize;
    bool Turned = false;
};

// Optional hook, used only when the path check fails with ENOTDIR. It gets the name and a byte
// bound and fills the bytes; it returns false when it cannot.
std::function<bool(const std::string &, std::size_t, std::string &)> TPictureFile::ReadElsewhere;

TPictureFile::TPictureFile() = default;
TPictureFile::~TPictureFile() = default;

// Each call replaces any earlier state. cancel is kept only for the file path; bytes from
// ReadElsewhere go through OpenBytes, which starts a new state without it.
bool TPictureFile::Open(const std::string &fileName, const std::atomic<bool> *cancel)
{
    RaiseAllocationLimit();
    State = std::make_unique<TState>();
    State->File.Cancel = cancel;
    // Opening a pipe or a device would wait for a writer or never end.
    Platform::TEntryStatus status;
    if (!Platform::EntryStatus(fileName, status, true)) {
        std::string bytes;
        // errno is tested first, before ReadElsewhere or OpenBytes can change it.
        return errno == ENOTDIR && ReadElsewhere && ReadElsewhere(fileName, MaximumElsewhereBytes, bytes) &&
               OpenBytes(std::move(bytes));
    }
    // Pipes, devices and directories are refused here, before anything opens them.
    if (!status.IsRegular) return false;
    const int handle = Platform::OpenForReading(fileName);
    if (handle < 0) return false;
    // With AutoCloseHandle the QFile owns the handle once it opens. Only when it fails to open
    // must the handle be closed here.
    if (!State->File.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        Platform::CloseHandle(handle);
        return false;
    }
    return StartReading(State->File);
}

// The bytes are copied into State->Bytes, and the buffer reads from that copy, which lives as long
// as the state.
bool TPictureFile::OpenBytes(std::string bytes)
{
    RaiseAllocationLimit();
    State = std::make_unique<TState>();
    State->Bytes = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    State->Buffer.setBuffer(&State->Bytes);
    return State->Buffer.open(QIODevice::ReadOnly) && StartReading(State->Buffer);
}

bool TPictureFile::StartReading(QIODevice &device)
{
    State->Reader.setDevice(&device);
    // With auto-transform, read() returns the picture upright. size() still reports the stored
    // orientation, which is why Turned is recorded.
    State->Reader.setAutoTransform(true);
    // On failure the new state stays in place, so Format and FrameCount still answer from it.
    if (!State->Reader.canRead()) return false;
    // May be invalid when the handler cannot tell the size without decoding; Size then returns an
    // invalid QSize.
    State->StoredSize = State->Reader.size();
    State->Turned =
        State->Reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    return true;
}

QSize TPictureFile::Size() const
{
    if (!State || !State->StoredSize.isValid()) return QSize();
    // Example: a 4000x3000 picture stored with a 90-degree turn reports 3000x4000.
    return State->Turned ? State->StoredSize.transposed() : State->StoredSize;
}

bool TPictureFile::ScalesWhileDecoding() const
{
    // Other handlers that take a scaled size decode the whole picture and scale it afterwards,
    // always smoothly.
    return State && (State->Reader.format() == "jpeg" || State->Reader.format() == "webp") &&
           State->Reader.supportsOption(QImageIOHandler::ScaledSize);
}

std::string TPictureFile::Format() const
{
    return State ? State->Reader.format().toStdString() : std::string();
}

int TPictureFile::FrameCount() const
{
    // Negative counts become 0.
    return State ? std::max(0, State->Reader.imageCount()) : 0;
}

QImage TPictureFile::Read(QSize scaledSize, bool smooth)
{
    if (!State) return QImage();
    const QSize stored = State->StoredSize;
    // Refuses before decoding when 4 bytes per pixel would exceed the bound. When the stored size
    // is unknown, only Qt's allocation limit applies.
    if (stored.isValid() &&
        std::int64_t{stored.width()} * stored.height() * 4 > MaximumDecodedPictureBytes)
        return QImage();
    // scaledSize is upright, but the decoder works in stored orientation. Example: 300x400 wanted
    // from a turned picture asks the decoder for 400x300.
    const QSize storedScaled = State->Turned ? scaledSize.transposed() : scaledSize;
    // An invalid or empty size, or one equal to the stored size, means the picture is read at its
    // own size.
    const bool scale = scaledSize.isValid() && !scaledSize.isEmpty() && storedScaled != stored;
    if (scale && ScalesWhileDecoding()) {
        // The decoder's own scaling; its quality setting chooses the finishing interpolation.
        State->Reader.setQuality(smooth ? 100 : 0);
        State->Reader.setScaledSize(storedScaled);
        // The reader scales first and then applies the orientation, so the result comes out at the
        // upright scaledSize.
        return State->Reader.read();
    }
    QImage image = State->Reader.read();
    if (image.isNull() || !scale) return image;
    // read() has already turned the image upright, so scaledSize applies directly. The aspect
    // ratio is ignored because the caller chose the exact size.
    return image.scaled(scaledSize,
                        Qt::IgnoreAspectRatio,
                        smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
}

// ---- Loading into a bitmap ------------------------------------------------------------------

QSize FittedPictureSize(int naturalWidth,
                        int naturalHeight,
                        QSize box,
                        bool fitExactly,
                        int fitSmallSize,
                        bool fitSmall)
{
    // With fitExactly the box is used as it stands; otherwise FitSize gets the natural size and
    // the box and may replace width and height.
    int width = box.width();
    int height = box.height();
    if (!fitExactly) {
        double ratio = 1;
        FitSize(naturalWidth,
                naturalHeight,
                box.width(),
                ratio,
                height,
                width,
                fitSmall,
                false,
                0,
                fitSmallSize,
                box.height());
    }
    // A side still below 1 falls back to the natural one, so a 0x0 box with fitExactly gives the
    // picture's own size.
    if (width < 1) width = naturalWidth;
    if (height < 1) height = naturalHeight;
    return QSize(width, height);
}

// Only the box's size matters. The picture dimensions come back in upright orientation and stay 0
// when the file can't be opened. Any failure returns a null image.
QImage LoadPictureToBitmap(const std::string &fileName,
                           TColorRef backgroundColor,
                           QRect box,
                           int smartQualitySize,
                           bool highQuality,
                           int &pictureHeight,
                           int &pictureWidth,
                           int &scalePercent,
                           bool fitExactly,
                           int fitSmallSize,
                           bool fitSmall)
{
    QImage bitmap;
    TFunScope Fun(ThisUnit, "LoadPictureToBitmap");
    Fun.Run([&] {
        pictureHeight = pictureWidth = 0;
        TPictureFile file;
        const bool opened = file.Open(fileName);
        const QSize size = opened ? file.Size() : QSize();
        pictureWidth = std::max(0, size.width());
        pictureHeight = std::max(0, size.height());
        // An unopenable file, an unknown size or one above the decode bound is reported before any
        // pixels are decoded.
        if (pictureWidth == 0 || pictureHeight == 0 ||
            std::int64_t{pictureWidth} * pictureHeight * 4 > MaximumDecodedPictureBytes) {
            Fun.Raise("Invalid picture size.", fileName);
            return;
        }
        const QSize fitted =
            FittedPictureSize(pictureWidth, pictureHeight, box.size(), fitExactly, fitSmallSize, fitSmall);
        const int width = fitted.width();
        const int height = fitted.height();
        // The percentage comes from heights alone, in 64 bits so height*100 cannot overflow.
        // Example: fitting 1200 rows into 300 gives 25.
        scalePercent = static_cast<int>(std::int64_t{height} * 100 / pictureHeight);
        const bool icon = IsIconKind(fileName);
        // A negative smartQualitySize turns this off. Example: with 256, a fitted 300x200 forces
        // smooth scaling.
        if (smartQualitySize >= 0 && (width >= smartQualitySize || height >= smartQualitySize))
            highQuality = true;
        const QImage picture = file.Read(QSize(width, height), highQuality || icon);
        if (picture.isNull()) {
            Fun.Raise("Invalid picture size.", fileName);
            return;
        }
        bitmap = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        // Transparent kinds keep their alpha; every other kind is laid on the opaque background
        // colour.
        bitmap.fill(icon || IsTransparentKind(fileName) ? QColor(Qt::transparent)
                                                        : OpaqueColor(backgroundColor));
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, highQuality || icon);
        // The picture is stretched into the target rectangle whenever its size differs from the
        // fitted one.
        painter.drawImage(QRect(0, 0, width, height), picture);
    });
    // A failure raised inside Run returns a null image, whatever was drawn before it.
    if (Fun.Failed()) bitmap = QImage();
    return bitmap;
}

// ---- Conversion -----------------------------------------------------------------------------

QSize ConvertedPictureSize(QSize source,
                           int fitSmallSize,
                           bool fitSmall,
                           bool normalize,
                           bool normalizeHeight,
                           bool normalizeWidth,
                           int boxHeight,
                           int boxWidth)
{
    // One of three paths sets the size. Normalizing both sides into a positive box goes to FitSize
    // with small fitting. Otherwise ScaleToFixed decides, and when it reports it did not handle
    // the case, FitSize runs without small fitting.
    int width = 0;
    int height = 0;
    double ratio = 1;
    bool handled = false;
    if (normalize && normalizeWidth && normalizeHeight && boxWidth > 0 && boxHeight > 0) {
        FitSize(source.width(),
                source.height(),
                boxWidth,
                ratio,
                height,
                width,
                fitSmall,
                false,
                0,
                fitSmallSize,
                boxHeight);
        handled = true;
    } else {
        handled = ScaleToFixed(source.width(),
                               source.height(),
                               boxWidth,
                               height,
                               width,
                               fitSmall,
                               boxHeight,
                               normalize,
                               normalizeHeight,
                               normalizeWidth);
    }
    if (!handled)
        FitSize(source.width(),
                source.height(),
                boxWidth < 1 ? -1 : boxWidth,
                ratio,
                height,
                width,
                false,
                false,
                0,
                0,
                boxHeight < 1 ? -1 : boxHeight);
    // Sides left below 1 fall back to the source size.
    if (width < 1) width = source.width();
    if (height < 1) height = source.height();
    return QSize(width, height);
}

namespace {

// The plug-in's drawing of the file as an opaque 32-bit bitmap; an exception inside the plug-in
// leaves whatever the buffer holds.
QImage PluginPicture(const TPluginLoadFileFunction &load,
                     const std::string &sourceName,
                     QSize size,
                     TColorRef backgroundColor,
                     TColorRef foregroundColor)
{
    // Four bytes per pixel, zero-filled, so a plug-in that throws or writes nothing yields black.
    const std::size_t rowBytes = static_cast<std::size_t>(size.width()) * 4;
    std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(size.height()), 0);
    try {
        load(sourceName,
             UpperAscii(ExtractExtension(sourceName)),
             size.width(),
             size.height(),
             backgroundColor,
             foregroundColor,
             pixels.data());
    } catch (...) {
    }
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const std::uint8_t *row = pixels.data() + rowBytes * static_cast<std::size_t>(y);
        for (int x = 0; x < size.width(); ++x, row += 4)
            line[x] = qRgb(row[2], row[1], row[0]);
    }
    return image;
}

} // namespace

// The picture is encoded into memory and written to the destination only when encoding succeeded,
// so a failed encode does not touch the destination. Each failure is raised through Fun and ends
// the conversion.
void ConvertPicture(const std::string &sourceName,
                    const std::string &destinationName,
                    bool overwrite,
                    TColorRef foregroundColor,
                    TColorRef backgroundColor,
                    const TPluginLoadFileFunction &pluginLoadFileToBitmap,
                    const TPluginPictureSizeFunction &pluginGetPictureSize,
                    bool usePlugin,
                    int fitSmallSize,
                    bool fitSmall,
                    bool normalize,
                    bool normalizeHeight,
                    bool normalizeWidth,
                    int boxHeight,
                    int boxWidth,
                    double quality,
                    const std::string &encoderClassId,
                    const std::string &newExtension)
{
    TFunScope Fun(ThisUnit, "ConvertPicture");
    Fun.Run([&] {
        // The plug-in path needs both functions.
        if (usePlugin && (!pluginLoadFileToBitmap || !pluginGetPictureSize)) {
            Fun.Raise("Invalid plugin function.");
            return;
        }
        // quality is a fraction: 0.5 becomes 50. It is clamped to 0..100 when applied.
        const int encoderQuality = static_cast<int>(std::trunc(quality * 100));
        // The extension is replaced before the existence check, so the name checked is the one
        // that gets written.
        const std::string destination = ReplaceExtension(destinationName, newExtension);
        if (!overwrite && PathExists(destination)) {
            Fun.Raise("Contradictory overwrite choices.", destination);
            return;
        }
        TPictureFile file;
        QSize source;
        if (usePlugin) {
            int width = -1;
            int height = -1;
            // -1 is passed for the wanted size. A reported side below 1 is taken as 100, so a
            // plug-in that reports nothing still draws at 100x100.
            pluginGetPictureSize(
                sourceName, UpperAscii(ExtractExtension(sourceName)), -1, -1, width, height);
            source = QSize(width < 1 ? 100 : width, height < 1 ? 100 : height);
        } else if (file.Open(sourceName)) {
            source = file.Size();
        }
        QImage picture;
        if (usePlugin || source.isValid()) {
            const QSize target = ConvertedPictureSize(source,
                                                      fitSmallSize,
                                                      fitSmall,
                                                      normalize,
                                                      normalizeHeight,
                                                      normalizeWidth,
                                                      boxHeight,
                                                      boxWidth);
            // Without any box side the file is read at its own size, ignoring target.
            if (usePlugin)
                picture = PluginPicture(
                    pluginLoadFileToBitmap, sourceName, target, backgroundColor, foregroundColor);
            else if (boxWidth >= 1 || boxHeight >= 1)
                picture = file.Read(target, true);
            else
                picture = file.Read();
        }
        QByteArray encoded;
        bool saved = false;
        if (!picture.isNull()) {
            QBuffer buffer(&encoded);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, QByteArray::fromStdString(encoderClassId));
            // Only these formats read the value as a quality; PNG would take it as compression.
            if (!usePlugin && (encoderClassId == "jpeg" || encoderClassId == "webp"))
                writer.setQuality(std::clamp(encoderQuality, 0, 100));
            saved = writer.write(picture);
        }
        // An encode that failed and a write that failed both raise the same message.
        if (!saved || !Platform::WriteWholeFile(destination,
                                                encoded.constData(),
                                                static_cast<std::size_t>(encoded.size()))) {
            Fun.Raise("Failed to convert picture.", sourceName, destination);
            return;
        }
    });
}

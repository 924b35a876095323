// The integrated viewer of the viewer panel.
#include "app/viewers/FileViewer.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/Program.h"
#include "Libraries/Text.h"
#include "Libraries/UtilitiesUi.h"
#include "app/archives/ArchiveIndex.h"
#include "app/columns/Column.h"
#include "app/columns/MyControls.h"
#include "app/options/OptionsDialog.h"
#include "app/appearance/SkinDialog.h"
#include "app/streams/StegDialog.h"
#include "app/viewers/ViewerPluginEntries.h"
#include "app/viewers/ViewerPlugins.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTimer>

#include <cerrno>

// A global pointer to the media player. Every use in these files checks it for null and reports
// NoMediaPlayerText instead.
TMediaPlayer *MediaPlayer = nullptr;
TFileViewer *FileViewer = nullptr;
const char *const NoMediaPlayerText = "The media player is not available.";

namespace {

constexpr const char *ThisUnit = "FileViewer";

// The text put into the box at once, and each later step of a large file, in characters.
constexpr qsizetype FirstTextChunk = 256 * 1024;
// Both sizes are handed to the reads as byte counts. TakeTextChunk treats a read that returns
// fewer bytes than asked for as the end of the file.
constexpr qsizetype LaterTextChunk = 2 * 1024 * 1024;
// The bytes of a text kept for reading it again as Latin-1 should it turn out not to be UTF-8.
constexpr std::size_t TextHistoryLimit = std::size_t{64} << 20;

// True when the bytes end in the middle of a UTF-8 sequence (its lead byte and fewer
// continuation bytes than it announces).
bool EndsInsideUtf8Sequence(const std::string &bytes)
{
    // The scan walks back over at most four bytes, skipping continuation bytes (10xxxxxx), until
    // it reaches the byte that starts the last sequence.
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        // The lead byte gives the sequence length: 0xF0 and up means 4, 0xE0 means 3, 0xC0 means
        // 2, and anything else is a single byte.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        // back counts the lead plus the continuation bytes after it. For example, bytes ending in
        // E2 82 give back 2 against length 3, which is cut short. E2 82 AC gives back 3, which is
        // complete.
        return back < length;
    }
    // Empty bytes, or four continuation bytes in a row with no lead, count as not cut short.
    return false;
}

// Keeps the text box over the whole viewer client when the client changes size.
class TClientResizeFilter : public QObject
{
public:
    // The filter is a child of the text box, so it is deleted along with the box.
    TClientResizeFilter(QWidget *client, QWidget *textBox) : QObject(textBox), TextBox(textBox)
    {
        client->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            TextBox->setGeometry(0,
                                 0,
                                 static_cast<QWidget *>(watched)->width(),
                                 static_cast<QWidget *>(watched)->height());
        // Returning false lets the client still handle its own resize.
        return false;
    }

private:
    QWidget *TextBox;
};

bool IsMplFile(const std::string &file)
{
    return HasExtension(file, ".mpl");
}

} // namespace

QString DecodeTextFileBytes(const char *data, std::size_t size)
{
    // The whole buffer is decoded in one call. Any decoding error makes the entire buffer read as
    // Latin-1 instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(data, qsizetype(size)));
    if (utf8.hasError()) text = QString::fromLatin1(data, qsizetype(size));
    // NUL characters become U+2400, the symbol for null, so the text box shows a visible mark in
    // their place.
    if (text.contains(QChar(0))) text.replace(QChar(0), QChar(0x2400));
    return text;
}

TFileViewer::TFileViewer(QWidget *client) : Client(client), PictureViewer(client)
{
    // The text box is a child of the client and stays hidden until there is text to show.
    TextBox = new QPlainTextEdit(client);
    TextBox->setReadOnly(true);
    TextBox->setObjectName("ViewerTextBox");
    TextBox->hide();
    new TClientResizeFilter(client, TextBox);
    // The timer belongs to the text box. With interval 0 it fires on the next pass of the event
    // loop, and each timeout starts the read of one more chunk.
    TextTimer = new QTimer(TextBox);
    TextTimer->setInterval(0);
    QObject::connect(TextTimer, &QTimer::timeout, TextBox, [this] { AppendPendingText(); });
    // Hints from the picture viewer go to SetInfo, just like the viewer's own messages.
    PictureViewer.OnPanelHint = [this](const std::string &text) { SetInfo(text); };
    // A picture that failed after the viewer went on without it.
    PictureViewer.OnLateFailure = [this](const std::string &) { SetInfo("ERROR"); };
}

// This holds one opened platform handle. It cannot be copied, so it is shared through shared_ptr.
// The handle is closed when the last owner lets go, whether that is the viewer or a read job, so a
// read in progress keeps it open.
struct TFileViewer::TTextFile
{
    int Handle = -1;
    TTextFile() = default;
    TTextFile(const TTextFile &) = delete;
    TTextFile &operator=(const TTextFile &) = delete;
    ~TTextFile()
    {
        if (Handle >= 0) Platform::CloseHandle(Handle);
    }
};

TFileViewer::~TFileViewer()
{
    PictureViewer.Clear();
}

void TFileViewer::SetOptions(const TViewerOptions &options)
{
    FitSmallImages = options.FitSmallImages;
    TextWordWrap = options.TextWordWrap;
    MaxTextSize = options.MaxTextSize;
    // The font name is cut to 31 characters.
    FontName = options.FontName.substr(0, 31);
    FontSize = options.FontSize;
    FontBold = options.FontBold;
}

void TFileViewer::ShowViewerPanel()
{
    if (OnShowViewerPanel) OnShowViewerPanel();
}

bool TFileViewer::ViewerPanelVisible() const
{
    // When no callback is set, the panel counts as visible.
    return IsViewerPanelVisible ? IsViewerPanelVisible() : true;
}

void TFileViewer::SetInfo(const std::string &text)
{
    Info = text;
    Client->setToolTip(QString::fromStdString(text));
    // The text also becomes the panel's hint when the client is a MyTPanel.
    if (auto *panel = dynamic_cast<MyTPanel *>(Client)) panel->Hint = text;
    if (OnInfo) OnInfo(text);
}

void TFileViewer::Clear()
{
    // FinishText runs before the box is cleared, so no chunk of an earlier text can be appended
    // after the clear.
    FinishText();
    TextBox->hide();
    TextBox->clear();
    PictureViewer.Clear();
}

void TFileViewer::Reset()
{
    // Unlike Clear, Reset also forgets the file name.
    FileName.clear();
    Clear();
}

void TFileViewer::SetFile(const std::string &title)
{
    FileName = GetWhenReference(title);
}

void TFileViewer::ApplyTextOptions()
{
    TextBox->setLineWrapMode(TextWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    TextBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The horizontal scroll bar appears only without word wrap. The vertical one is always there.
    TextBox->setHorizontalScrollBarPolicy(TextWordWrap ? Qt::ScrollBarAlwaysOff
                                                       : Qt::ScrollBarAlwaysOn);
    QFont font(QString::fromStdString(FontName));
    font.setPointSize(std::max(1, FontSize));
    font.setBold(FontBold);
    TextBox->setFont(font);
    TextBox->setGeometry(0, 0, Client->width(), Client->height());
}

void TFileViewer::Do(const std::string &file)
{
    TFunScope Fun(ThisUnit, "TFileViewer::Do");
    Fun.Run([&] {
        Clear();
        // A share that stopped answering is said so, instead of holding the window.
        if (MemberArchive.empty() && !FileSystemAnswers(Fun, file)) {
            FileName = file;
            return;
        }
        SetFile(file);
        // An unreadable link views the link itself.
        FunStatContext.Reset(fsPerfect);
        ApplyTextOptions();
        View();
        // A failure raised inside View is taken over into this scope, so the error branch below
        // reports it.
        Fun.CalleeFailed();
    });
    if (Fun.Failed()) {
        Clear();
        // After a failure, anything half shown is cleared and the error description goes to the
        // info text.
        SetInfo("ERROR: " + Fun.Local.description);
    }
}

void TFileViewer::DoMember(const std::string &title, const std::string &archive)
{
    // MemberArchive is set only while Do runs. View sees it and sends the file to ViewMember
    // instead of the file system.
    MemberArchive = archive;
    Do(title);
    MemberArchive.clear();
}

void TFileViewer::ViewMember(const std::string &extension)
{
    if (PictureFileExtensions.Has(extension)) {
        ShowViewerPanel();
        // Pictures are loaded only when showing the panel actually made it visible.
        if (ViewerPanelVisible()) PictureViewer.LoadPaint(FileName, FitSmallImages, SkinOptions.WindowBackColor, MemberArchive);
    } else if (TextFileExtensions.Has(extension)) {
        ShowViewerPanel();
        LoadMemberText();
    } else {
        SetInfo("Inside an archive only pictures and texts are viewed. Copy the file out of the archive to open it.");
    }
}

void TFileViewer::LoadMemberText()
{
    struct TRead
    {
        bool Read = false;
        std::string Data, Error;
    };
    // The result is shared with the read job, so it stays alive if the job finishes after this
    // call returns.
    auto read = std::make_shared<TRead>();
    // The worker gets its own copies of the archive and title, not the viewer's fields, which a
    // later file may change.
    const std::string archive = MemberArchive, title = FileName;
    // One byte past the limit tells a text that is too big.
    const std::size_t limit = MaxTextSize >= 0 ? static_cast<std::size_t>(MaxTextSize) + 1 : std::size_t{64} << 20;
    const auto show = [this, read] {
        if (!read->Read) {
            TextBox->setPlainText(QString());
            SetInfo("ERROR: " + read->Error);
            return;
        }
        const std::size_t size = read->Data.size();
        if (size == 0)
            TextBox->setPlainText(QStringLiteral("File is empty or missing."));
        else if (MaxTextSize >= 0 && size > std::size_t(MaxTextSize))
            TextBox->setPlainText(QString::fromStdString("File size is too big (over " + std::to_string(MaxTextSize) +
                                                         " bytes)."));
        else
            TextBox->setPlainText(DecodeTextFileBytes(read->Data.data(), size));
        TextBox->show();
        SetInfo("File size = " + FileSizeText(6, 0, size));
    };
    const auto job = MemberReads.Start(
        [read, archive, title, limit] { read->Read = ReadMemberOfTitle(archive, title, limit, read->Data, read->Error); },
        show);
    // If the read does not finish within the patience for this archive, a waiting message shows.
    // MemberReads then calls show when the read completes.
    if (!job->Wait(IoPatienceFor(archive))) {
        SetInfo("Waiting for the file system\u2026");
        return;
    }
    // The read finished in time, so the job is dropped and the text is shown right here.
    job->Drop();
    show();
}

void TFileViewer::View()
{
    TFunScope Fun(ThisUnit, "TFileViewer::View");
    Fun.Run([&] {
        const std::string extension = ExtractExtension(FileName);
        // A file without an extension is not viewed at all.
        if (extension.empty()) return;
        if (!MemberArchive.empty()) {
            ViewMember(extension);
            return;
        }
        // .mpl files are handed to the media player by name.
        if (IsMplFile(FileName)) {
            if (MediaPlayer)
                MediaPlayer->PlayMPL(FileName, std::string(), 0);
            else
                SetInfo(NoMediaPlayerText);
            return;
        }
        if (StegForm) {
            std::string carrier = FileName, hiddenName, text;
            bool isText = false;
            std::uint64_t size = 0;
            // A carrier with hidden content takes precedence over viewing the file by its
            // extension. AutoStegOut may change carrier, and the picture branch views the name it
            // returns.
            const bool got = StegForm->AutoStegOut(carrier, hiddenName, isText, &text, size);
            if (Fun.CalleeFailed()) return;
            if (got) {
                ShowViewerPanel();
                if (isText) {
                    TextBox->setPlainText(DecodeTextFileBytes(text.data(), text.size()));
                    TextBox->show();
                    SetInfo("Stegged-out size = " + FileSizeText(6, 0, size));
                } else {
                    FileName = carrier;
                    PaintImage();
                    Fun.CalleeFailed();
                }
                return;
            }
        }
        // A viewer plugin for the extension is enough for a file to be painted as a picture.
        if (PictureFileExtensions.Has(extension) ||
            ViewerPlugins.FindViewerPluginSlot(extension) >= 0) {
            ShowViewerPanel();
            PaintImage();
            Fun.CalleeFailed();
        } else if (AudioFileExtensions.Has(extension)) {
            if (MediaPlayer)
                MediaPlayer->PlayFile(FileName);
            else
                SetInfo(NoMediaPlayerText);
        } else if (VideoFileExtensions.Has(extension)) {
            // Video clears any text or picture first, so nothing covers the movie.
            Clear();
            ShowViewerPanel();
            if (MediaPlayer)
                MediaPlayer->PlayFile(FileName);
            else
                SetInfo(NoMediaPlayerText);
        } else if (TextFileExtensions.Has(extension)) {
            ShowViewerPanel();
            // The file's looks and its first screen are read on a thread of their own: a share
            // that stops answering now holds only that thread, and a window with Cancel shows
            // after a moment.
            struct TFirst
            {
                bool Exists = false;
                Platform::TEntryStatus Status;
                std::uint64_t Size = 0;
                std::shared_ptr<TTextFile> File;
                int Error = 0;
                std::string Chunk;
                // Got stays -1 unless the first read was attempted, and the open fails or the size
                // rules out reading.
                std::int64_t Got = -1;
            };
            const auto first = std::make_shared<TFirst>();
            RunCallOffTheWindow(Client, QStringLiteral("Reading the file\u2026"), FileName,
                                [first, file = FileName, limit = MaxTextSize] {
                                    first->Exists = Platform::EntryStatus(file, first->Status, true);
                                    // A pipe or a device is never opened: it would block or never end.
                                    if (!first->Exists || !first->Status.IsRegular) return;
                                    first->Size = GetFileSize(file);
                                    FunStatContext.Reset(fsPerfect);
                                    // Empty and oversized files are never opened. The window side
                                    // reads the same size and shows the matching message.
                                    if (first->Size == 0 || (limit >= 0 && first->Size > std::uint64_t(limit))) return;
                                    const int handle = Platform::OpenForReading(file);
                                    // errno is taken right after the open, so LoadTextFile can
                                    // report why it failed.
                                    first->Error = errno;
                                    if (handle < 0) return;
                                    first->File = std::make_shared<TTextFile>();
                                    first->File->Handle = handle;
                                    first->Chunk.assign(std::size_t(FirstTextChunk), '\0');
                                    first->Got = Platform::ReadFully(handle, first->Chunk.data(), first->Chunk.size());
                                    first->Error = errno;
                                });
            if (Fun.CalleeFailed()) return;
            const bool exists = first->Exists;
            const Platform::TEntryStatus &status = first->Status;
            // An entry that exists but is neither a regular file nor a directory, such as a pipe
            // or a device, is reported as an error.
            if (exists && !status.IsRegular && !status.IsDirectory) {
                Fun.Raise("Not a regular file.", FileName);
                return;
            }
            // A missing file, a directory and an empty file all count as size 0 and get the same
            // message.
            const std::uint64_t size = exists && status.IsRegular ? first->Size : 0;
            if (size == 0 || !exists || status.IsDirectory)
                TextBox->setPlainText(QStringLiteral("File is empty or missing."));
            else if (MaxTextSize >= 0 && size > std::uint64_t(MaxTextSize))
                TextBox->setPlainText(QString::fromStdString(
                    "File size is too big (over " + std::to_string(MaxTextSize) + " bytes)."));
            else {
                // A null File here means the open failed. LoadTextFile then raises the error using
                // the errno saved above.
                LoadTextFile(first->File, first->Error, std::move(first->Chunk), first->Got);
                if (Fun.CalleeFailed()) return;
            }
            TextBox->show();
            SetInfo("File size = " + FileSizeText(6, 0, size));
        }
    });
    if (Fun.Failed()) SetInfo("ERROR: " + Fun.Local.description);
}

void TFileViewer::LoadTextFile(std::shared_ptr<TTextFile> file, int error, std::string firstChunk, std::int64_t got)
{
    TFunScope Fun(ThisUnit, "TFileViewer::LoadTextFile");
    Fun.Run([&] {
        // Any earlier text load is stopped before its state is replaced.
        FinishText();
        if (!file) {
            Fun.Raise("Failed to open file.", FileName, {}, error);
            return;
        }
        // Never reserved to the file's size: a file without a size limit may be larger than memory.
        TextFile = std::move(file);
        PendingBytes = std::string();
        HistoryDropped = false;
        // This decoder keeps its state between chunks, so a UTF-8 sequence split across two reads
        // still decodes.
        Utf8Decoder = std::make_unique<QStringDecoder>(QStringDecoder::Utf8);
        Latin1Text = false;
        // The first screen at once; the rest is read, decoded and appended in steps, so that a
        // large file shows without reading and laying out the whole document first.
        bool atEnd = false;
        const QString first = TakeTextChunk(std::move(firstChunk), got, error, FirstTextChunk, atEnd);
        // A failed first read makes TakeTextChunk call FinishText, which leaves TextFile null.
        if (!TextFile) {
            Fun.Raise("Failed to read file.", FileName, {}, TextReadError);
            return;
        }
        TextBox->setPlainText(first);
        // A first read shorter than the chunk size holds the whole file. For example, a 100 KB
        // file fits in the 256 K request and no timer is needed.
        if (atEnd)
            FinishText();
        else
            TextTimer->start();
    });
}

QString TFileViewer::TakeTextChunk(std::string chunk, std::int64_t got, int error, qsizetype bytes, bool &atEnd)
{
    // A failed read keeps its errno for the error message and ends the load.
    if (got < 0) {
        TextReadError = error;
        FinishText();
        atEnd = true;
        return QString();
    }
    chunk.resize(std::size_t(got));
    // A read shorter than the request ends the text. For example, a 2 MiB request that returns 500
    // KB is the last chunk. A file that is an exact multiple of the size ends with one more read
    // of 0 bytes.
    atEnd = got < bytes;
    // This records whether some text is already in the box, before this chunk is added.
    const bool earlier = !PendingBytes.empty() || HistoryDropped;
    // What was read is kept while the text may still turn out not to be UTF-8, up to a limit:
    // past it, a text that stops being UTF-8 reads as Latin-1 from there on.
    if (!Latin1Text && !HistoryDropped && PendingBytes.size() + chunk.size() <= TextHistoryLimit) {
        PendingBytes += chunk;
    } else if (!HistoryDropped) {
        HistoryDropped = true;
        PendingBytes = std::string();
    }
    QString text;
    if (!Latin1Text) {
        text = Utf8Decoder->decode(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
        // Invalid bytes, or a last chunk that stops inside a sequence, switch the rest of the text
        // to Latin-1.
        if (Utf8Decoder->hasError() || (atEnd && EndsInsideUtf8Sequence(chunk))) {
            // Not UTF-8 after all: the whole text again (as far as it was kept), as Latin-1.
            Latin1Text = true;
            if (!HistoryDropped) {
                text = QString::fromLatin1(PendingBytes.data(), qsizetype(PendingBytes.size()));
                // The text shown so far was decoded as UTF-8, so the box is emptied and the kept
                // bytes, re-read as Latin-1, replace it when appended.
                if (earlier) TextBox->clear();
            } else {
                // Without history, only this chunk is re-read as Latin-1, and the text already
                // shown stays as it was decoded.
                text = QString::fromLatin1(chunk.data(), qsizetype(chunk.size()));
            }
            PendingBytes = std::string();
        }
    } else {
        text = QString::fromLatin1(chunk.data(), qsizetype(chunk.size()));
    }
    if (text.contains(QChar(0))) text.replace(QChar(0), QChar(0x2400));
    return text;
}

void TFileViewer::FinishText()
{
    // This releases only the viewer's share of the handle. A read still running keeps the file
    // open until it ends.
    TextFile.reset();
    // Cancelling the pending read, together with the reset TextFile, keeps a late chunk out of the
    // box.
    TextReads.Cancel();
    TextTimer->stop();
    PendingBytes = std::string();
    Utf8Decoder.reset();
}

void TFileViewer::AppendPendingText()
{
    if (!TextFile) {
        FinishText();
        return;
    }
    // The next chunk is read on an I/O worker: a share that stops answering in the middle of
    // the text holds the worker, never the window. The timer waits for the chunk.
    TextTimer->stop();
    struct TRead
    {
        std::string Chunk;
        std::int64_t Got = 0;
        int Error = 0;
    };
    const auto read = std::make_shared<TRead>();
    TextReads.Start(
        [read, file = TextFile] {
            read->Chunk.resize(std::size_t(LaterTextChunk));
            read->Got = Platform::ReadFully(file->Handle, read->Chunk.data(), read->Chunk.size());
            read->Error = errno;
        },
        [this, read] {
            // A text finished in the meantime, for example by Clear for a new file, drops the
            // chunk.
            if (!TextFile) return;
            QScrollBar *bar = TextBox->verticalScrollBar();
            // The scroll position is restored after appending, so a reader's place does not jump
            // while the file loads.
            const int value = bar->value();
            bool atEnd = false;
            const QString text = TakeTextChunk(std::move(read->Chunk), read->Got, read->Error, LaterTextChunk, atEnd);
            QTextCursor cursor(TextBox->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(text);
            bar->setValue(value);
            // TakeTextChunk may have finished the text after a read error, so the timer restarts
            // only while TextFile is still set.
            if (atEnd) FinishText();
            else if (TextFile) TextTimer->start();
        });
}

bool TFileViewer::TextComplete() const
{
    return !TextFile;
}

void TFileViewer::PaintImage()
{
    TFunScope Fun(ThisUnit, "TFileViewer::PaintImage");
    Fun.Run([&] {
        if (FileName.empty()) return;
        const std::string extension = ExtractExtension(FileName);
        const int slot = ViewerPlugins.FindViewerPluginSlot(extension);
        // A hidden panel, or a file that is neither a picture nor covered by a plugin, clears the
        // picture.
        if (!ViewerPanelVisible() || (!PictureFileExtensions.Has(extension) && slot < 0)) {
            PictureViewer.Clear();
        } else if (slot < 0) {
            PictureViewer.LoadPaint(FileName, FitSmallImages, SkinOptions.WindowBackColor);
        } else {
            PictureViewer.LoadPaintWithPlugin(FileName,
                                              FitSmallImages,
                                              PictureSizeEntry(ViewerPlugins, slot),
                                              LoadFileEntry(ViewerPlugins, slot),
                                              SkinOptions.WindowTextColor,
                                              SkinOptions.WindowBackColor);
        }
        Fun.CalleeFailed();
    });
    if (Fun.Failed()) SetInfo("ERROR");
}

std::string TFileViewer::ClipboardPictureFile()
{
    const std::string directory = PrivateTemporaryDirectory();
    // Without a private temporary directory there is no name, and the caller gets an empty string.
    if (directory.empty()) return {};
    return IncludeTrailingBackslash(directory) + "-Velmordian_ClipboardPicture.bmp";
}

void TFileViewer::ViewClipboardPicture()
{
    TFunScope Fun(ThisUnit, "TFileViewer::ViewClipboardPicture");
    Fun.Run([&] {
        Clear();
        const std::string file = ClipboardPictureFile();
        if (Fun.CalleeFailed()) return;
        FileName = file;
        ShowViewerPanel();
        PictureViewer.ViewClipboardPicture(file, FitSmallImages);
        Fun.CalleeFailed();
    });
    if (Fun.Failed()) SetInfo("ERROR");
}

void TFileViewer::ViewMediaInDirectory(const std::string &caption,
                                       const MyTPanel *list,
                                       std::int64_t startPosition,
                                       const std::string &startTitle)
{
    TFunScope Fun(ThisUnit, "TFileViewer::ViewMediaInDirectory");
    Fun.Run([&] {
        if (!MediaPlayer) {
            SetInfo(NoMediaPlayerText);
            return;
        }
        // The resume point is saved before the list is replaced by the new one.
        MediaPlayer->SaveResumePoint();
        std::vector<std::string> playList;
        bool video = false;
        if (list && !list->Empty) {
            for (const auto &entry : list->Items) {
                // Only file list items count. Each is judged by the extension of its resolved
                // reference, but its title is what goes into the list.
                const auto *item = dynamic_cast<const TFileListData *>(entry.get());
                if (!item) continue;
                const std::string reference = GetWhenReference(item->Title);
                FunStatContext.Reset(fsPerfect);
                const std::string extension = ExtractExtension(reference);
                const bool isVideo = VideoFileExtensions.Has(extension);
                // A single video in the list is enough to reset the viewer and show the panel for
                // the movie.
                video = video || isVideo;
                if (isVideo || AudioFileExtensions.Has(extension)) playList.push_back(item->Title);
            }
        }
        if (!playList.empty()) {
            if (video) {
                Reset();
                ShowViewerPanel();
            }
            MediaPlayer->RegisterPlayList(caption);
        }
        // PlayTextList is called even with an empty list.
        MediaPlayer->PlayTextList(playList, startTitle, caption, startPosition);
    });
    Fun.ShowIfFailed("Failed to play media in directory.");
}

void TFileViewer::Refit()
{
    if (!ViewerPanelVisible()) return;
    ApplyTextOptions();
    // The text box shows only when its document holds text.
    TextBox->setVisible(!TextBox->document()->isEmpty());
    if (MediaPlayer) MediaPlayer->FitMovie();
    PaintImage();
}

bool TFileViewer::HasVideo(const MyTPanel *list)
{
    if (!list || list->Empty) return false;
    for (const auto &entry : list->Items) {
        const auto *item = dynamic_cast<const TFileListData *>(entry.get());
        if (!item) continue;
        const std::string reference = GetWhenReference(item->Title);
        FunStatContext.Reset(fsPerfect);
        // The scan stops at the first video found.
        if (VideoFileExtensions.Has(ExtractExtension(reference))) return true;
    }
    return false;
}

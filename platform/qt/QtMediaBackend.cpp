// The media control over QMediaPlayer: sound through the player's own audio output, video
// frames from a video sink painted into a display widget of our own.
#include "platform/qt/QtMediaBackend.h"

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <memory>

namespace {

// Paints the sink's last frame over its whole rectangle.
class TVideoDisplay : public QWidget
{
public:
    // Both attributes hold because paintEvent always covers every pixel, with black or with the
    // scaled frame, so Qt need not clear the background first. Mouse events pass through to the
    // widget underneath.
    explicit TVideoDisplay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The last frame, already turned into an image; while it is null the widget shows plain black.
    QImage Frame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (Frame.isNull()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The frame is stretched over the whole widget. The rectangle given through SetDisplayRect
        // therefore decides the aspect, not the frame.
        painter.drawImage(rect(), Frame);
    }
};

// Each opened file gets a new QMediaPlayer, while one audio output and one video sink are made
// once and handed from player to player.
class TQtMediaBackend : public TMediaBackend
{
public:
    // Nothing of Qt Multimedia is made before the first file: loading its plug-in and asking the
    // sound server would hold up the program's start.
    TQtMediaBackend() = default;
    // Only the current player is deleted here. The display belongs to its parent widget, and the
    // members that are destroyed afterwards take the sink and output.
    ~TQtMediaBackend() override { delete Player; }

    // Goes through Ready(), so even this question makes a player and thereby loads Qt Multimedia.
    bool Available() const override { return Ready()->isAvailable(); }
    std::string UnavailableText() const override
    {
        return "No media backend of Qt Multimedia can be used (the GStreamer plug-in of Qt "
               "Multimedia is missing).";
    }

    // Clears everything that belonged to the last file and hides the display until the new file's
    // first frame gives a size. Loading stays true until the new player reports LoadedMedia or
    // InvalidMedia.
    void Open(const std::string &file) override
    {
        Error.clear();
        Loading = true;
        PendingPosition = -1;
        Size = QSize();
        if (Display) {
            Display->Frame = QImage();
            Display->hide();
        }
        NewPlayer();
        Player->setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
    }
    // Keeps the player but empties its source, so Mode() then reports NotReady. Clearing Size
    // keeps the display hidden.
    void Close() override
    {
        Loading = false;
        if (!Player) return;
        Player->stop();
        Player->setSource(QUrl());
        Size = QSize();
        if (Display) Display->hide();
    }
    // Called before any Open, these make a player with no source.
    void Play() override { Ready()->play(); }
    void Pause() override { Ready()->pause(); }
    void Stop() override
    {
        Loading = false;
        PendingPosition = -1;
        if (Player) Player->stop();
    }
    // Until the player plays and has left position 0, the position is only stored. For example,
    // SetPosition(30000) while paused makes Position() report 30000; the positionChanged handler
    // seeks there on the first position above 0 while playing.
    void SetPosition(std::int64_t position) override
    {
        // A pipeline that does not play yet drops a seek: it is made once playing has begun.
        if (!Player || Player->playbackState() != QMediaPlayer::PlayingState || Player->position() <= 0) {
            PendingPosition = position;
            return;
        }
        PendingPosition = -1;
        Player->setPosition(position);
    }
    std::int64_t Position() const override
    {
        // A stored seek is reported in place of the player's position, so the shown position does
        // not jump back while the seek waits.
        return PendingPosition >= 0 ? PendingPosition : Player ? Player->position() : 0;
    }
    std::int64_t Length() const override { return Player ? Player->duration() : 0; }
    TMediaMode Mode() const override
    {
        // The checks run in order: no player, then the playing or paused state, then a load in
        // progress, then whether a source is set.
        if (!Player) return Loading ? TMediaMode::Opening : TMediaMode::NotReady;
        switch (Player->playbackState()) {
        case QMediaPlayer::PlayingState:
            return TMediaMode::Playing;
        case QMediaPlayer::PausedState:
            return TMediaMode::Paused;
        case QMediaPlayer::StoppedState:
            break;
        }
        if (Loading) return TMediaMode::Opening;
        return Player->source().isEmpty() ? TMediaMode::NotReady : TMediaMode::Stopped;
    }
    std::string ErrorText() const override { return Error; }
    bool HasVideo() const override { return Player && Player->hasVideo(); }
    bool SourceSize(int &width, int &height) const override
    {
        if (!Size.isValid() || Size.isEmpty()) return false;
        width = Size.width();
        height = Size.height();
        return true;
    }
    // The same parent keeps the existing display. Otherwise the old one is deleted, since QPointer
    // is already null if its parent deleted it, and a hidden new one is made; a null widget leaves
    // no display.
    void SetDisplay(void *widget) override
    {
        auto *parent = static_cast<QWidget *>(widget);
        if (Display && Display->parentWidget() == parent) return;
        delete Display.data();
        Display = parent ? new TVideoDisplay(parent) : nullptr;
        if (Display) Display->hide();
    }
    void SetDisplayRect(int left, int top, int width, int height) override
    {
        Rect = QRect(left, top, width, height);
        ShowDisplay();
    }
    void SetVolume(double volume) override
    {
        // Kept so that an output made later starts with this volume.
        Volume = static_cast<float>(volume);
        if (Output) Output->setVolume(Volume);
    }

private:
    // Each file gets a player of its own: messages of the last file's pipeline that are still
    // on their way go with its player and are never taken for the new file's.
    // The player, made on first need.
    QMediaPlayer *Ready() const
    {
        // The player is made lazily, even from const methods such as Available(), hence the
        // const_cast.
        if (!Player) const_cast<TQtMediaBackend *>(this)->NewPlayer();
        return Player;
    }
    void NewPlayer()
    {
        // The output and sink are made once, on the first player, and shared by every later
        // player.
        if (!Output) {
            Output = std::make_unique<QAudioOutput>();
            Output->setVolume(Volume);
            Sink = std::make_unique<QVideoSink>();
            QObject::connect(Sink.get(),
                             &QVideoSink::videoFrameChanged,
                             Sink.get(),
                             [this](const QVideoFrame &frame) { FrameChanged(frame); });
        }
        // The old player is cut off from this object's slots and from the shared output and sink
        // before it goes. deleteLater defers its deletion to the event loop, so it is not deleted
        // while it may still be emitting a signal that led here.
        if (Player) {
            Player->disconnect();
            Player->stop();
            Player->setAudioOutput(nullptr);
            Player->setVideoSink(nullptr);
            Player->deleteLater();
        }
        Player = new QMediaPlayer;
        Player->setAudioOutput(Output.get());
        Player->setVideoSink(Sink.get());
        QMediaPlayer *player = Player;
        // The player is the context object, so these connections end when it is deleted.
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [this](auto status) {
            MediaStatusChanged(status);
        });
        QObject::connect(
            player, &QMediaPlayer::errorOccurred, player, [this](auto error, const QString &text) {
                // Only the first error text of a file is kept; later ones still emit Failed.
                if (error == QMediaPlayer::NoError) return;
                // The first words say why; the pipeline often adds a general one afterwards.
                if (Error.empty())
                    Error = text.isEmpty() ? std::string("The media could not be played.")
                                           : text.toStdString();
                Emit(TMediaEvent::Failed);
            });
        QObject::connect(player, &QMediaPlayer::positionChanged, player, [this](qint64 position) {
            // Applies a seek stored by SetPosition once playback is under way, then clears it so
            // it runs once.
            if (PendingPosition < 0 || position <= 0 ||
                Player->playbackState() != QMediaPlayer::PlayingState)
                return;
            const std::int64_t target = PendingPosition;
            PendingPosition = -1;
            Player->setPosition(target);
        });
    }
    void Emit(TMediaEvent event)
    {
        if (OnEvent) OnEvent(event);
    }
    void MediaStatusChanged(QMediaPlayer::MediaStatus status)
    {
        switch (status) {
        case QMediaPlayer::LoadedMedia:
            // Loaded is emitted once per Open; LoadedMedia reported again later is ignored because
            // Loading is already false.
            if (!Loading) return;
            Loading = false;
            Emit(TMediaEvent::Loaded);
            return;
        case QMediaPlayer::InvalidMedia:
            Loading = false;
            // Falls back first to the player's own error string and then to a fixed text.
            if (Error.empty()) Error = Player->errorString().toStdString();
            if (Error.empty()) Error = "The file is not media that can be played.";
            Emit(TMediaEvent::Failed);
            return;
        case QMediaPlayer::EndOfMedia:
            Emit(TMediaEvent::Ended);
            return;
        default:
            return;
        }
    }
    void FrameChanged(const QVideoFrame &frame)
    {
        const QSize size = frame.size();
        // VideoSize fires only when the frame size changes, not on every frame.
        if (size.isValid() && size != Size) {
            Size = size;
            Emit(TMediaEvent::VideoSize);
        }
        // Without a display only the size is tracked; otherwise each frame is converted to an
        // image and painted.
        if (!Display) return;
        Display->Frame = frame.toImage();
        ShowDisplay();
        Display->update();
        Emit(TMediaEvent::Frame);
    }
    void ShowDisplay()
    {
        if (!Display) return;
        // The display is visible only with a non-empty rectangle and a known frame size; raise()
        // puts it above its sibling widgets.
        const bool shown = !Rect.isEmpty() && Size.isValid() && !Size.isEmpty();
        Display->setGeometry(Rect);
        Display->setVisible(shown);
        if (shown) Display->raise();
    }

    // The player goes before the output and sink it uses.
    std::unique_ptr<QAudioOutput> Output;
    std::unique_ptr<QVideoSink> Sink;
    QMediaPlayer *Player = nullptr;
    float Volume = 1.0f;
    // Turns null when the parent widget deletes the display.
    QPointer<TVideoDisplay> Display;
    QRect Rect;
    // The size of the last frame; invalid until the first frame of the current file.
    QSize Size;
    std::string Error;
    bool Loading = false;
    // -1 means no seek is waiting.
    std::int64_t PendingPosition = -1;
};

} // namespace

void PinQtMediaBackend()
{
    // Qt Multimedia reads this variable when it picks its backend. Any value already set in the
    // environment is overwritten.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

std::unique_ptr<TMediaBackend> CreateQtMediaBackend()
{
    // Pinned here as well, so the backend is fixed even when nothing pinned it earlier.
    PinQtMediaBackend();
    return std::make_unique<TQtMediaBackend>();
}

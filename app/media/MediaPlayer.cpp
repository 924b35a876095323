// The media player: playing a play-list over the asynchronous media control, the automatic
// continuation, the buttons, bars and keys of the play-list panel, and the resume points.
#include "app/media/MediaPlayer.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/FileLink.h"
#include "Libraries/MyRandom.h"
#include "Libraries/UtilitiesUi.h"
#include "app/columns/MyControls.h"
#include "app/options/OptionsDialog.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/MediaBackend.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

// Plays a list of media titles through an asynchronous media backend and builds the play-list
// panel's list, progress and volume bars, and a three-by-three grid of buttons from a table. Play
// opens a file and returns at once; the backend's Loaded or Failed event later arrives in
// MediaEvent, which starts or ends that attempt. A periodic TimerCheck drives PlayNext, which
// moves on to the next or repeated media once the backend has stayed stopped for a pause. The
// flags Playing, Stopped, Paused, HoverPlaying, HoverOpening and OpeningIndex are shared by all
// these paths, and Stop resets them together. The same backend also plays a hover thumbnail
// (PlayThumb) into another window, and resume points and registered play-lists go to LastPlayed.
MyTMediaPlayer *MainMediaPlayer = nullptr;
// MIME type of a drag started from the list; its payload is the dragged item's raw title text, not
// its resolved reference.
const char *const PlayListItemMimeType = "application/x-velmordian-play-list-item";
// Consulted by NewMediaBackend; if it is empty or returns null, an unavailable backend is used
// instead.
std::function<std::unique_ptr<TMediaBackend>()> MediaBackendFactory;
std::function<std::unique_ptr<TMprisService>(TMprisRequests)> MprisFactory;

namespace {

constexpr const char *ThisUnit = "MediaPlayer";
constexpr const char *ProgramTitle = "Velmordian";
// Seconds PlayNext waits after the backend was last seen beyond Stopped (EndSeen) before it
// continues with the next or repeated media.
constexpr double RepeatPause = 2.5;
constexpr const char *TitleHintStart =
    "Current media play-list (error messages are displayed here, as hint). ";
constexpr const char *ListLongHint =
    "[Enter] or double click = play the media. [RMB] = run the media with its application. "
    "[Left] / [Right] = back to the active column.";

// Monotonic seconds used as the default Clock; only differences between two readings are
// meaningful.
double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Negative inputs are clamped to zero before formatting, so -3 seconds shows as zero time.
std::string HhNnSs(double seconds)
{
    return SecondsToText(0, "/", ".", "hh:nn:ss", std::max(0.0, seconds));
}

bool IsMediaExtension(const std::string &extension)
{
    return AudioFileExtensions.Has(extension) || VideoFileExtensions.Has(extension);
}

// One button of the panel: the member that receives the created panel, its caption and hint, and
// its click handler. A null Click makes the button a toggle.
struct TButtonRow
{
    MyTPanel *MyTMediaPlayer::*Button;
    const char *Caption;
    const char *Hint;
    void (MyTMediaPlayer::*Click)();
};

// Layout places entry i at row i / 3 and column i % 3, so the order here is the visual order:
// Play, Pause and Stop on the first row; Next, Prev and Rand on the second; Clip, Repeat and Fit
// on the third. Layout reads exactly nine entries.
const TButtonRow ButtonRows[] = {
    {&MyTMediaPlayer::PlayButton, "Play", "Play the current media", &MyTMediaPlayer::PlayCurrent},
    {&MyTMediaPlayer::PauseButton,
     "Pause",
     "Pause / resume (from paused position) the current media",
     &MyTMediaPlayer::PauseResume},
    {&MyTMediaPlayer::StopButton,
     "Stop",
     "Stop playing any media",
     &MyTMediaPlayer::StopWithResume},
    {&MyTMediaPlayer::NextButton,
     "Next",
     "Play the next media (in play-list)",
     &MyTMediaPlayer::PlayNextItem},
    {&MyTMediaPlayer::PrevButton,
     "Prev",
     "Play the previous media (in play-list)",
     &MyTMediaPlayer::PlayPreviousItem},
    {&MyTMediaPlayer::RandButton,
     "Rand",
     "Randomize the order of the media in the play-list",
     &MyTMediaPlayer::MediaRandomizeButtonClick},
    {&MyTMediaPlayer::ClipButton,
     "Clip",
     "Copy the reference of the active file (not the played media) into the clipboard",
     &MyTMediaPlayer::CopyReference},
    {&MyTMediaPlayer::RepeatButton, "Repeat", "Repeat the current media (pressed = on)", nullptr},
    {&MyTMediaPlayer::FitButton,
     "Fit",
     "Fit movie: enlarge a small video to the viewer (pressed = on)",
     nullptr},
};

// Every control of the panel is created transparent.
MyTPanel *NewControl(QWidget *parent, int role)
{
    auto *panel = new MyTPanel(parent, role);
    panel->Transparent = true;
    return panel;
}

// Stands in when no real backend exists: Available is false and every command does nothing. Play
// therefore shows Reason as a hint instead of opening anything, and PlayThumb returns it as the
// error.
class TUnavailableMediaBackend : public TMediaBackend
{
public:
    explicit TUnavailableMediaBackend(std::string reason) : Reason(std::move(reason)) {}
    bool Available() const override { return false; }
    std::string UnavailableText() const override { return Reason; }
    void Open(const std::string &) override {}
    void Close() override {}
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void SetPosition(std::int64_t) override {}
    std::int64_t Position() const override { return 0; }
    std::int64_t Length() const override { return 0; }
    TMediaMode Mode() const override { return TMediaMode::NotReady; }
    std::string ErrorText() const override { return Reason; }
    bool HasVideo() const override { return false; }
    bool SourceSize(int &, int &) const override { return false; }
    void SetDisplay(void *) override {}
    void SetDisplayRect(int, int, int, int) override {}
    void SetVolume(double) override {}

private:
    std::string Reason;
};

} // namespace

std::unique_ptr<TMediaBackend> NewUnavailableMediaBackend(const std::string &reason)
{
    return std::make_unique<TUnavailableMediaBackend>(reason);
}

// Falls back to the unavailable backend both when no factory is set and when the factory returns
// null, so MediaBackend is never null afterwards.
std::unique_ptr<TMediaBackend> NewMediaBackend()
{
    if (MediaBackendFactory) {
        std::unique_ptr<TMediaBackend> backend = MediaBackendFactory();
        if (backend) return backend;
    }
    return NewUnavailableMediaBackend("No media backend was set up.");
}

// Builds the controls and wires them to this object. The buttons must exist before SetFit and
// SetProgressVolume run, because those touch FitButton and the bars.
MyTMediaPlayer::MyTMediaPlayer(std::unique_ptr<TMediaBackend> backend,
                               QWidget *panel,
                               MyTPanel *title,
                               TMediaPlayerHost host)
    : Clock(&SteadySeconds), Title(title), MediaBackend(std::move(backend)), Host(std::move(host)),
      Panel(panel)
{
    // All backend notifications arrive through MediaEvent; the destructor clears this hook again.
    MediaBackend->OnEvent = [this](TMediaEvent event) { MediaEvent(event); };
    PlayListListBox = NewControl(panel, MyTPanel::RoleList);
    PlayListListBox->FaceStyle = 1;
    PlayListListBox->BorderWidth = 3;
    PlayListListBox->Hint = ListLongHint;
    // Each list row is one text line high.
    PlayListListBox->SetItemHeight(PlayListListBox->LineHeight());
    PlayListListBox->OnDrawItem = [this](QPainter &canvas, int index, const QRect &rect) {
        PlayListListBoxDrawAnItem(canvas, index, rect);
    };
    PlayListListBox->OnMouseDown = [this](QMouseEvent *event) {
        MediaPlayListListBoxMouseDown(event);
    };
    PlayListListBox->OnMouseMove = [this](QMouseEvent *event, int x, int y) {
        // A drag starts only when the left button is held, a press over an item recorded
        // DragIndex, and the pointer moved at least the platform's drag distance (Manhattan
        // length). Clearing DragIndex first means one press yields at most one drag.
        if ((event->buttons() & Qt::LeftButton) && DragIndex >= 0 &&
            (event->position().toPoint() - DragStart).manhattanLength() >=
                QApplication::startDragDistance()) {
            const int index = DragIndex;
            DragIndex = -1;
            auto *data = new QMimeData;
            data->setData(QString::fromUtf8(PlayListItemMimeType),
                          QByteArray::fromStdString(PlayListListBox->TextOf(index)));
            PlayListListBox->StartDrag(data, Qt::CopyAction);
            return;
        }
        // Outside a drag, the hint follows the hovered item. It is pushed to OnHint only when the
        // text actually changes, so mouse moves within one row cause no repeated hint calls.
        const int index = PlayListListBox->ItemAt(x, y);
        const std::string hint =
            index >= 0 && !PlayListListBox->Empty
                ? "Current file \"" + PlayListListBox->TextOf(index) + "\". " + ListLongHint
                : std::string(ListLongHint);
        if (hint != PlayListListBox->Hint) {
            PlayListListBox->Hint = hint;
            if (MyTPanel::OnHint) MyTPanel::OnHint(hint);
        }
    };
    ProgressBar = NewControl(panel, MyTPanel::RoleLevelBar);
    ProgressBar->BorderWidth = 2;
    // The bars hold no level of their own; they read Progress and Volume through these callbacks.
    ProgressBar->OnLevelGet = [this] { return Progress; };
    // A click on the progress bar seeks only while playing. SeekTo calls the backend's Play, so
    // the pause button is set back to its Pause state.
    ProgressBar->OnLevelSet = [this](double level) {
        if (!Playing) return;
        SeekTo(level);
        SetPauseButton(false);
    };
    VolumeBar = NewControl(panel, MyTPanel::RoleLevelBar);
    VolumeBar->BorderWidth = 2;
    VolumeBar->OnLevelGet = [this] { return Volume; };
    VolumeBar->OnLevelSet = [this](double level) { SetVolume(level); };
    for (const TButtonRow &row : ButtonRows) {
        MyTPanel *button = NewControl(panel, MyTPanel::RolePanel);
        button->FaceStyle = 0;
        button->BorderWidth = 3;
        button->ButtonFace = true;
        button->HotTrack = true;
        button->CenterH = true;
        button->SetCaptions(row.Caption, row.Caption);
        button->Hint = row.Hint;
        // Stores the new panel into the member named by the table row, for example PlayButton.
        this->*row.Button = button;
        const auto click = row.Click;
        // The handler captures the row's click by value. Toggle buttons flip Down; Fit re-fits the
        // current video at once, and Repeat notifies the host of the changed state.
        button->OnMouseDown = [this, click, button](QMouseEvent *event) {
            if (event->button() != Qt::LeftButton) return;
            if (click) {
                (this->*click)();
            } else {
                button->Down = !button->Down;
                button->update();
                if (button == FitButton) FitMovie();
                if (button == RepeatButton) StateChanged();
            }
        };
    }
    SetFit(true);
    MediaBackend->SetDisplay(Host.Display);
    MediaBackend->SetVolume(Volume);
    // Clamps Volume into 0.05..1 and sets the bars' hints before any media plays.
    SetProgressVolume(Volume, 0);
    PlayListListBox->ItemsChanged();
}

MyTMediaPlayer::~MyTMediaPlayer()
{
    // Later backend events no longer reach this object, and either global pointer that still
    // points here is cleared.
    MediaBackend->OnEvent = nullptr;
    if (MainMediaPlayer == this) MainMediaPlayer = nullptr;
    if (MediaPlayer == this) MediaPlayer = nullptr;
}

bool MyTMediaPlayer::RepeatPressed() const
{
    return RepeatButton->Down;
}

bool MyTMediaPlayer::FitPressed() const
{
    return FitButton->Down;
}

// The host is notified only on a real change, so setting the same state twice causes no extra
// notification.
void MyTMediaPlayer::SetRepeat(bool pressed)
{
    const bool changed = RepeatButton->Down != pressed;
    RepeatButton->Down = pressed;
    RepeatButton->update();
    if (changed) StateChanged();
}

// Turning shuffle on reshuffles even when the list is already shuffled; the order saved by the
// first shuffle is kept. Turning it off restores that saved order.
void MyTMediaPlayer::SetShuffle(bool shuffled)
{
    if (shuffled) {
        MediaRandomizeButtonClick();
        Shuffled = true;
        StateChanged();
        return;
    }
    if (!Shuffled) return;
    Shuffled = false;
    // The order before the first shuffle comes back, the current media keeping its mark.
    if (OrderBeforeShuffle.size() == static_cast<std::size_t>(ItemCount())) {
        const std::string current = PlayListListBox->TextOf(CurrentIndex);
        const std::string focused = PlayListListBox->TextOf(PlayListListBox->FocusIndex);
        PlayListListBox->LoadTextItems(OrderBeforeShuffle);
        const auto at = [this](const std::string &title) {
            const std::vector<std::string> titles = Titles();
            const auto found = std::find(titles.begin(), titles.end(), title);
            return found == titles.end() ? 0 : static_cast<int>(found - titles.begin());
        };
        CurrentIndex = at(current);
        PlayListListBox->SetFocusIndex(at(focused));
        PlayListListBox->update();
    }
    OrderBeforeShuffle.clear();
    StateChanged();
}

void MyTMediaPlayer::SetFit(bool pressed)
{
    FitButton->Down = pressed;
    FitButton->update();
}

bool MyTMediaPlayer::BackendAvailable() const
{
    return MediaBackend->Available();
}

std::string MyTMediaPlayer::UnavailableText() const
{
    return std::string(NoMediaPlayerText) + " " + MediaBackend->UnavailableText();
}

// Example: an area 300 × 400 with a text height of 14 and a border of 3 gives 20-pixel buttons and
// a 60-pixel grid. The list is then 260 × 340, the progress bar sits at x 260 and the volume bar
// at x 280. The columns are 100 wide, and the third column takes the remainder, so a 301-pixel
// area gives it 101.
void MyTMediaPlayer::Layout(const QRect &area)
{
    const int bar = 20;
    const int buttonHeight = PlayButton->TextHeight() + 2 * PlayButton->BorderWidth;
    const int gridHeight = 3 * buttonHeight;
    const int listHeight = std::max(0, area.height() - gridHeight);
    const int listWidth = std::max(0, area.width() - 2 * bar);
    PlayListListBox->setGeometry(area.left(), area.top(), listWidth, listHeight);
    ProgressBar->setGeometry(area.left() + listWidth, area.top(), bar, listHeight);
    VolumeBar->setGeometry(area.left() + listWidth + bar, area.top(), bar, listHeight);
    const int columnWidth = area.width() / 3;
    for (int i = 0; i < 9; ++i) {
        MyTPanel *button = this->*ButtonRows[i].Button;
        const int x = area.left() + (i % 3) * columnWidth;
        const int width = i % 3 == 2 ? area.width() - 2 * columnWidth : columnWidth;
        button->setGeometry(
            x, area.top() + listHeight + (i / 3) * buttonHeight, width, buttonHeight);
    }
    PlayListListBox->ResetScrollBar();
}

// The list's Empty flag overrides Count, so an empty list yields no titles.
std::vector<std::string> MyTMediaPlayer::Titles() const
{
    std::vector<std::string> titles;
    if (PlayListListBox->Empty) return titles;
    titles.reserve(PlayListListBox->Items.size());
    for (int i = 0; i < PlayListListBox->Count(); ++i)
        titles.push_back(PlayListListBox->TextOf(i));
    return titles;
}

int MyTMediaPlayer::ItemCount() const
{
    return PlayListListBox->Empty ? 0 : PlayListListBox->Count();
}

// Out-of-range indexes give an empty reference. Otherwise the title is resolved through
// GetWhenReference, and the shared status is reset to fsPerfect so a failed resolution leaves no
// status behind.
std::string MyTMediaPlayer::ReferenceOf(int index) const
{
    if (index < 0 || index >= ItemCount()) return {};
    const std::string reference = GetWhenReference(PlayListListBox->TextOf(index));
    // An unreadable link is played as it stands, which fails with the control's words.
    FunStatContext.Reset(fsPerfect);
    return reference;
}

// An item counts as video by the extension of its resolved reference; an out-of-range index
// resolves to an empty reference.
bool MyTMediaPlayer::IsVideoItem(int index) const
{
    return VideoFileExtensions.Has(ExtractExtension(ReferenceOf(index)));
}

// Resolves every item's reference, so the cost grows with the length of the list.
bool MyTMediaPlayer::PlayListHasVideo() const
{
    for (int i = 0; i < ItemCount(); ++i)
        if (IsVideoItem(i)) return true;
    return false;
}

// A new list discards the pre-shuffle order, since that order belongs to the old items.
void MyTMediaPlayer::LoadList(const std::vector<std::string> &titles)
{
    Shuffled = false;
    OrderBeforeShuffle.clear();
    PlayListListBox->LoadTextItems(titles);
    PlayListListBox->SetTopIndex(0);
    PlayListListBox->SetFocusIndex(0);
    CurrentIndex = 0;
}

void MyTMediaPlayer::StateChanged()
{
    if (Host.OnStateChanged) Host.OnStateChanged();
}

void MyTMediaPlayer::ShowHint(const std::string &text)
{
    if (Host.OnHint) Host.OnHint(text);
}

void MyTMediaPlayer::SetTitle(const std::string &title)
{
    ApplicationTitle = title;
    if (Host.OnTitle) Host.OnTitle(title);
}

// While paused, the button reads "Resm" and its click resumes playback.
void MyTMediaPlayer::SetPauseButton(bool paused)
{
    PauseButton->SetCaptions(paused ? "Resm" : "Pause", paused ? "Resm" : "Pause");
    PauseButton->Hint = paused ? "Resume the current media" : "Pause the current media";
    PauseButton->update();
}

void MyTMediaPlayer::RepaintItem(int index)
{
    if (index >= 0 && index < ItemCount())
        PlayListListBox->update(PlayListListBox->ItemRect(index));
}

// Only normal playback of the current item is highlighted, not a hover thumbnail. The focus frame
// uses the pushed margin colour only while the list has keyboard focus. The bare name is drawn, or
// the whole title when it has no name part, elided in the middle.
void MyTMediaPlayer::PlayListListBoxDrawAnItem(QPainter &canvas, int index, const QRect &rect)
{
    if (PlayListListBox->Empty || index < 0 || index >= ItemCount()) return;
    const bool playing = Playing && index == CurrentIndex && !HoverPlaying;
    const bool focused = index == PlayListListBox->FocusIndex;
    TColor text = GMyPanelOptions.WindowTextColor;
    if (playing) {
        canvas.fillRect(rect.adjusted(1, 1, -1, -1), ColorOf(GMyPanelOptions.PushedBackColor));
        text = GMyPanelOptions.PushedTextColor;
    }
    if (focused) {
        canvas.setPen(ColorOf(PlayListListBox->hasFocus() ? GMyPanelOptions.PushedMarginColor
                                                          : GMyPanelOptions.WindowMarginColor));
        canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    canvas.setPen(ColorOf(text));
    canvas.setFont(PlayListListBox->PanelFont());
    const std::string title = PlayListListBox->TextOf(index);
    const QString name =
        QString::fromStdString(ExtractName(title).empty() ? title : ExtractName(title));
    const QRect textRect = rect.adjusted(3, 0, -3, 0);
    canvas.drawText(textRect,
                    Qt::AlignVCenter | Qt::AlignLeft,
                    canvas.fontMetrics().elidedText(name, Qt::ElideMiddle, textRect.width()));
}

// Walks forward from index, skipping items whose reference has no audio or video extension, and
// opens the first media item found. For example, with [a.txt, b.mp3] and index 0, CurrentIndex
// becomes 1 and b.mp3 opens. If the list's last item is passed without finding media, it stops.
// With an unavailable backend, the reason is shown and nothing opens.
void MyTMediaPlayer::Play(int index, std::int64_t position)
{
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::Play");
    Fun.Run([&] {
        HoverPlaying = false;
        HoverOpening = false;
        const int oldIndex = CurrentIndex;
        CurrentIndex = index;
        // Leaves the play watch stopped; MediaLoaded starts it when playback really begins.
        PlayWatch.Start();
        PlayWatch.Stop();
        std::string fileName;
        while (CurrentIndex >= 0 && CurrentIndex < ItemCount()) {
            fileName = ReferenceOf(CurrentIndex);
            if (IsMediaExtension(ExtractExtension(fileName))) {
                if (!MediaBackend->Available()) {
                    TitleHint = UnavailableText();
                    Title->Hint = TitleHint;
                    ShowHint(TitleHint);
                    break;
                }
                MediaBackend->Close();
                MediaBackend->SetDisplay(Host.Display);
                CurrentFile = fileName;
                // A non-negative OpeningIndex marks an open still awaiting its Loaded or Failed
                // event; those handlers use it to tell an open result from events during playback.
                OpeningIndex = CurrentIndex;
                OpeningPosition = position;
                // The control opens asynchronously: playing starts when it reports the media
                // loaded, and a failure then ends this attempt.
                Playing = true;
                Stopped = false;
                Paused = false;
                // Starting EndSeen now makes PlayNext wait at least RepeatPause before treating a
                // not-yet-active backend as finished.
                EndSeen = Clock();
                SetPauseButton(false);
                // Counts each media opened by Play.
                ++Track;
                MediaBackend->Open(fileName);
                break;
            }
            // The last item is not media either, so nothing in the rest of the list can play.
            if (CurrentIndex >= ItemCount() - 1) {
                Stop();
                break;
            }
            ++CurrentIndex;
        }
        SetInitialInfo(fileName, oldIndex);
        StateChanged();
    });
    Fun.ShowIfFailed("Failed to play media.");
}

// Example: CurrentIndex 2 in a list of 10 gives the title "#3 (10) song.mp3". Both the old and new
// rows are repainted so the highlight moves.
void MyTMediaPlayer::SetInitialInfo(const std::string &fileName, int oldIndex)
{
    if (Playing)
        SetTitle("#" + std::to_string(CurrentIndex + 1) + " (" + std::to_string(ItemCount()) +
                 ") " + ExtractName(fileName));
    else
        SetTitle(ProgramTitle);
    RepaintItem(oldIndex);
    RepaintItem(CurrentIndex);
}

// An Ended event only notifies the host; moving on is done by TimerCheck polling the backend's
// mode, and Frame events are ignored.
void MyTMediaPlayer::MediaEvent(TMediaEvent event)
{
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::MediaEvent");
    Fun.Run([&] {
        switch (event) {
        case TMediaEvent::Loaded:
            MediaLoaded();
            break;
        case TMediaEvent::Failed:
            MediaFailed();
            break;
        case TMediaEvent::VideoSize:
            FitMovie();
            break;
        case TMediaEvent::Ended:
            StateChanged();
            break;
        case TMediaEvent::Frame:
            break;
        }
    });
    Fun.ShowIfFailed("Failed to play media.");
}

// For a thumbnail, the media starts at LastHoverShift percent of its length. Length is in
// milliseconds, as the division by 1000 for the text shows: 200000 ms with a shift of 10 starts at
// 20000 ms.
void MyTMediaPlayer::MediaLoaded()
{
    if (HoverOpening) {
        HoverOpening = false;
        const std::int64_t length = MediaBackend->Length();
        FitMovie();
        MediaBackend->SetVolume(Volume);
        MediaBackend->SetPosition(std::llround(length * LastHoverShift / 100.0));
        MediaBackend->Play();
        if (OnThumbLoaded) OnThumbLoaded(HhNnSs(length / 1000.0));
        return;
    }
    // A Loaded event with no pending open, or after Stop, is ignored, so a late event from an
    // abandoned open doesn't start playback.
    if (OpeningIndex < 0 || Stopped) return;
    OpeningIndex = -1;
    FitMovie();
    // A positive OpeningPosition resumes from a saved point.
    if (OpeningPosition > 0) MediaBackend->SetPosition(OpeningPosition);
    if (Host.Display) Host.Display->update();
    MediaBackend->SetVolume(Volume);
    MediaBackend->Play();
    PlayWatch.Start();
    EndSeen = Clock();
    RefreshProgress();
    StateChanged();
}

// Thumbnail failures go to OnThumbFailed, using "Generic error" when the backend gives no text.
// Failures after Stop are ignored.
void MyTMediaPlayer::MediaFailed()
{
    const std::string error = MediaBackend->ErrorText();
    if (HoverOpening || HoverPlaying) {
        HoverOpening = false;
        if (OnThumbFailed) OnThumbFailed(error.empty() ? std::string("Generic error") : error);
        return;
    }
    if (Stopped) return;
    TitleHint = "Failed to play media \"" + ExtractName(CurrentFile) + "\". " + error;
    Title->Hint = TitleHint;
    ShowHint(TitleHint);
    if (OpeningIndex >= 0) {
        // An open failure ends the attempt.
        OpeningIndex = -1;
        Stop();
        return;
    }
    // A failure while playing: the control has stopped, and the continuation goes on after
    // the pause, as at the end of the media.
    EndSeen = Clock();
    StateChanged();
}

// Always stops first, and a negative index is treated as 0. The viewer panel is shown when any
// item of the list is a video.
void MyTMediaPlayer::PlayAt(int index, std::int64_t position)
{
    Stop();
    if (ItemCount() == 0) return;
    if (PlayListHasVideo() && Host.ShowViewerPanel) Host.ShowViewerPanel();
    Play(std::max(index, 0), position);
}

// Polled from TimerCheck. While the backend's mode is beyond Stopped, EndSeen keeps moving
// forward. Only after the backend has been stopped for RepeatPause seconds does it replay,
// advance, or wrap up. Example: media ending at t = 100 is followed by the next at the first tick
// at or after t = 102.5.
void MyTMediaPlayer::PlayNext()
{
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::PlayNext");
    Fun.Run([&] {
        if (Stopped || HoverPlaying) return;
        const double now = Clock();
        if (MediaBackend->Mode() > TMediaMode::Stopped) {
            EndSeen = now;
            return;
        }
        if (now - EndSeen < RepeatPause) return;
        if (RepeatPressed()) {
            Play(CurrentIndex, 0);
        } else if (CurrentIndex < ItemCount() - 1) {
            Play(CurrentIndex + 1, 0);
        } else {
            // After the last item, the mark returns to item 0 and its resume point is saved at
            // zero progress. Playing is still true here, so the save is not skipped, and with the
            // backend stopped, Progress stays 0.
            const int last = CurrentIndex;
            CurrentIndex = 0;
            PlayListListBox->FocusAt(0, 0, true);
            RepaintItem(last);
            // The list played to its end: it resumes at its start.
            Progress = 0;
            SaveResumePointIndex();
            Stop();
        }
    });
    Fun.ShowIfFailed("Failed to play the next media.");
}

// The position as a fraction of the length, or 0 when not playing or while the length is still
// unknown.
void MyTMediaPlayer::RefreshProgress()
{
    double p = 0;
    if (Playing) {
        const std::int64_t length = MediaBackend->Length();
        if (length > 0) p = MediaBackend->Position() / static_cast<double>(length);
    }
    SetProgressVolume(Volume, p);
}

// Expected to be called periodically. A thumbnail is stopped once it has opened and the backend
// falls back to Stopped; until then, each tick reports its progress.
void MyTMediaPlayer::TimerCheck()
{
    if (HoverPlaying) {
        // The hover window's media: its progress, until the control stops.
        if (!HoverOpening && MediaBackend->Mode() <= TMediaMode::Stopped)
            Stop();
        else if (OnHoverProgress)
            OnHoverProgress();
        return;
    }
    if (Playing) PlayNext();
    // The bars are refreshed only while the panel is visible.
    if (Panel->isVisible()) RefreshProgress();
}

// Resets every play flag together. Setting Stopped makes late Loaded or Failed events ignored. The
// display rectangle is zeroed so no video area remains, and OnHoverStopped fires only when a
// thumbnail was playing.
void MyTMediaPlayer::Stop()
{
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::Stop");
    Fun.Run([&] {
        const bool wasHover = HoverPlaying;
        Playing = false;
        Stopped = true;
        Paused = false;
        HoverPlaying = false;
        HoverOpening = false;
        OpeningIndex = -1;
        Progress = 0;
        PlayWatch.Start();
        PlayWatch.Stop();
        SetPauseButton(false);
        SetProgressVolume(Volume, 0);
        RepaintItem(CurrentIndex);
        MediaBackend->Stop();
        MediaBackend->SetDisplayRect(0, 0, 0, 0);
        SetTitle(ProgramTitle);
        if (wasHover && OnHoverStopped) OnHoverStopped();
        StateChanged();
    });
    Fun.ShowIfFailed("Failed to stop playing.");
}

// Returns CurrentIndex unchanged. Nothing is saved when not playing, for a list of at most one
// item, or for a thumbnail. While the backend is active, Progress is refreshed from its position.
// The resume point is the title with Length × Progress milliseconds: 300000 ms at 0.4 gives
// 120000.
int MyTMediaPlayer::SaveResumePointIndex()
{
    if (!Playing || ItemCount() <= 1 || HoverPlaying) return CurrentIndex;
    if (Progress > 0 || MediaBackend->Mode() > TMediaMode::Stopped) {
        const std::int64_t length = MediaBackend->Length();
        if (length > 0 && MediaBackend->Mode() > TMediaMode::Stopped)
            Progress = std::clamp(MediaBackend->Position() / static_cast<double>(length), 0.0, 1.0);
    }
    if (CurrentIndex >= 0 && CurrentIndex < ItemCount())
        LastPlayed.SetResume(PlayListListBox->TextOf(CurrentIndex),
                             std::llround(MediaBackend->Length() * Progress));
    else
        LastPlayed.SetResume("", 0);
    return CurrentIndex;
}

void MyTMediaPlayer::RegisterPlayList(const std::string &caption)
{
    LastPlayed.RegisterPlayList(caption);
}

std::int64_t MyTMediaPlayer::Position() const
{
    return MediaBackend->Position();
}

std::int64_t MyTMediaPlayer::Length() const
{
    return MediaBackend->Length();
}

// A start title missing from the list starts at item 0, and its position is dropped, since the
// position belongs to that title only. With any video item, the viewer's own display is stopped
// before the viewer panel is shown.
void MyTMediaPlayer::PlayListLoaded(const std::string &caption,
                                    const std::string &startTitle,
                                    std::int64_t position,
                                    bool registerIt,
                                    const std::string &file)
{
    CurrentIndex = 0;
    int start = 0;
    const std::vector<std::string> titles = Titles();
    const auto found = std::find(titles.begin(), titles.end(), startTitle);
    if (!startTitle.empty() && found != titles.end())
        start = static_cast<int>(found - titles.begin());
    else
        position = 0;
    PlayListListBox->FocusAt(start, 0, true);
    if (registerIt) LastPlayed.RegisterPlayList(file);
    if (PlayListHasVideo()) {
        if (Host.StopViewerDisplay) Host.StopViewerDisplay();
        if (Host.ShowViewerPanel) Host.ShowViewerPanel();
    }
    if (!caption.empty()) Title->SetCaptions(caption, caption);
    PlayAt(start, position);
}

// Reads a play-list file off the window thread, loads it, registers it, and plays from startTitle
// at position.
void MyTMediaPlayer::PlayMPL(const std::string &file,
                             const std::string &startTitle,
                             std::int64_t position)
{
    // A play-list asked for (over the session bus, say) while another is being read waits for
    // nothing: the one being read plays.
    if (ReadingPlayList) return;
    bool empty = false;
    int leftOut = 0;
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::PlayMPL");
    Fun.Run([&] {
        PlayListListBox->PaintingEnabled = false;
        SaveResumePointIndex();
        Stop();
        // Read on a thread of its own: a share that stops answering holds only that thread, and
        // a window with Cancel shows after a moment.
        const auto read = std::make_shared<TPlayListContent>();
        {
            // Sets ReadingPlayList for the length of the read and clears it on leaving the scope,
            // even when the call throws.
            struct TReading
            {
                bool &Flag;
                explicit TReading(bool &flag) : Flag(flag) { Flag = true; }
                ~TReading() { Flag = false; }
            } reading(ReadingPlayList);
            // The lambda shares ownership of the result buffer, so the buffer stays alive for as
            // long as the lambda does.
            RunCallOffTheWindow(Panel, QStringLiteral("Reading the play-list\u2026"), file,
                                [read, file] { *read = ReadPlayListFile(file); });
        }
        // When the read reports a failure, the old titles remain loaded but stopped.
        if (Fun.CalleeFailed()) return;
        const TPlayListContent &content = *read;
        leftOut = content.LeftOut;
        LoadList(content.Titles);
        empty = content.Titles.empty();
        if (!empty) PlayListLoaded(file, startTitle, position, true, file);
    });
    // Painting is re-enabled and the list refreshed on every path, failed or not.
    PlayListListBox->PaintingEnabled = true;
    PlayListListBox->ItemsChanged();
    const bool failed = Fun.Failed();
    Fun.ShowIfFailed("Failed to play.");
    if (failed) return;
    // Lines of the file that were left out are reported: inside the warning when nothing loaded,
    // otherwise as a hint.
    const std::string leftOutText = LeftOutLinesText(leftOut);
    if (empty)
        ShowWarningMessage(leftOutText.empty() ? "The play-list is empty."
                                               : "The play-list is empty.\n\n" + leftOutText);
    else if (!leftOutText.empty())
        ShowHint(leftOutText);
}

// Loads a list given in memory. Unlike PlayMPL it saves no resume point before stopping and
// registers nothing with LastPlayed.
void MyTMediaPlayer::PlayTextList(const std::vector<std::string> &list,
                                  const std::string &startTitle,
                                  const std::string &caption,
                                  std::int64_t position)
{
    bool empty = false;
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::PlayTextList");
    Fun.Run([&] {
        PlayListListBox->PaintingEnabled = false;
        Stop();
        LoadList(list);
        empty = list.empty();
        if (!empty)
            PlayListLoaded(ExcludeTrailingBackslash(caption), startTitle, position, false, {});
    });
    PlayListListBox->PaintingEnabled = true;
    PlayListListBox->ItemsChanged();
    const bool failed = Fun.Failed();
    Fun.ShowIfFailed("Failed to play.");
    if (failed) return;
    if (empty) ShowWarningMessage("The play-list is empty.");
}

// Plays one file as a one-item list, captioned with the file's path. With a single item,
// SaveResumePointIndex records no resume point for it later.
void MyTMediaPlayer::PlayFile(const std::string &file)
{
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::PlayFile");
    Fun.Run([&] {
        SaveResumePointIndex();
        Stop();
        LoadList({file});
        PlayListListBox->ItemsChanged();
        if (IsVideoItem(0) && Host.ShowViewerPanel) Host.ShowViewerPanel();
        Title->SetCaptions(file, file);
        PlayAt(0, 0);
    });
    Fun.ShowIfFailed("Failed to play.");
}

// With no video reported and no thumbnail, nothing is done unless the backend already knows a
// source size. Without a size, the display rectangle is cleared.
void MyTMediaPlayer::FitMovie()
{
    if (!MediaBackend->HasVideo() && !HoverPlaying && !HoverOpening) {
        int w = 0, h = 0;
        if (!MediaBackend->SourceSize(w, h)) return;
    }
    int width = 0, height = 0;
    if (!MediaBackend->SourceSize(width, height)) {
        MediaBackend->SetDisplayRect(0, 0, 0, 0);
        return;
    }
    // A thumbnail is fitted into HoverRect, and the fitted and source sizes are reported through
    // OnThumbSize.
    if (HoverPlaying || HoverOpening) {
        const QRect fitted = FitMovieRect(width, height, HoverRect, true, false);
        MediaBackend->SetDisplayRect(fitted.left(), fitted.top(), fitted.width(), fitted.height());
        if (OnThumbSize) OnThumbSize(fitted.width(), fitted.height(), width, height);
        return;
    }
    if (!Host.Display) return;
    int border = 0;
    if (const auto *panel = dynamic_cast<const MyTPanel *>(Host.Display))
        border = panel->BorderWidth;
    // The main video fills the host display inside its border. For a 640 × 480 display with a
    // border of 3, the space is at (3, 3) and 634 × 474.
    const QRect space(border,
                      border,
                      std::max(0, Host.Display->width() - 2 * border),
                      std::max(0, Host.Display->height() - 2 * border));
    // The Fit button's state is passed to FitMovieRect here, while the thumbnail path always
    // passes true.
    const QRect fitted = FitMovieRect(width, height, space, FitPressed(), true);
    MediaBackend->SetDisplayRect(fitted.left(), fitted.top(), fitted.width(), fitted.height());
    // While playing, the display's hint and the title hint show the file size and the available
    // space.
    if (!Playing) return;
    std::uint64_t size = 0;
    Platform::FileSize(CurrentFile, size);
    const std::string info = "File size = " + FileSizeText(6, 0, size) +
                             " | Space width = " + std::to_string(space.width()) +
                             " | Space height = " + std::to_string(space.height());
    if (auto *panel = dynamic_cast<MyTPanel *>(Host.Display)) panel->Hint = info;
    TitleHint = TitleHintStart + info;
    Title->Hint = TitleHint;
}

// Starts a hover thumbnail in window at displayRect. Stopping first and then setting HoverPlaying
// means the later Stop fires OnHoverStopped. result is filled at once with an error or a zero
// length; the real length arrives through OnThumbLoaded after the backend opens the file.
void MyTMediaPlayer::PlayThumb(
    const std::string &title, QWidget *window, QRect displayRect, QRect, TMediaThumbResult &result)
{
    result = TMediaThumbResult();
    Stop();
    HoverPlaying = true;
    CurrentFile = title;
    if (!IsMediaExtension(ExtractExtension(title))) {
        result.ErrorText = "Generic error";
        Stop();
        return;
    }
    if (!MediaBackend->Available()) {
        result.ErrorText = UnavailableText();
        Stop();
        return;
    }
    MediaBackend->Close();
    MediaBackend->SetDisplay(window);
    HoverRect = displayRect;
    // The start offset, as a percent of the length, used by MediaLoaded.
    LastHoverShift = ProgramOptions.FileHoverMediaStartShift;
    HoverOpening = true;
    Playing = true;
    Stopped = false;
    Paused = false;
    MediaBackend->Open(title);
    // The length follows when the control has opened the file.
    result.LengthText = HhNnSs(0);
}

void MyTMediaPlayer::PlayCurrent()
{
    if (IsVideoItem(CurrentIndex) && Host.ShowViewerPanel) Host.ShowViewerPanel();
    PlayAt(CurrentIndex, 0);
}

// Acts only while the backend reports Playing or Paused; in any other mode, such as still opening,
// a click does nothing. The play watch stops while paused and resumes with playback.
void MyTMediaPlayer::PauseResume()
{
    if (!Playing) return;
    const TMediaMode mode = MediaBackend->Mode();
    if (mode != TMediaMode::Playing && mode != TMediaMode::Paused) return;
    if (mode == TMediaMode::Paused) {
        MediaBackend->SetVolume(Volume);
        MediaBackend->Play();
        Paused = false;
        SetPauseButton(false);
        PlayWatch.Resume();
    } else {
        MediaBackend->Pause();
        Paused = true;
        SetPauseButton(true);
        PlayWatch.Stop();
    }
    StateChanged();
}

// The resume point is saved before Stop, because Stop clears Playing and Progress, which the save
// needs.
void MyTMediaPlayer::StopWithResume()
{
    const int old = CurrentIndex;
    CurrentIndex = SaveResumePointIndex();
    RepaintItem(old);
    Stop();
}

// Next and Prev don't wrap around the ends of the list.
void MyTMediaPlayer::PlayNextItem()
{
    if (CurrentIndex < ItemCount() - 1) PlayAt(CurrentIndex + 1, 0);
}

void MyTMediaPlayer::PlayPreviousItem()
{
    if (CurrentIndex > 0) PlayAt(CurrentIndex - 1, 0);
}

// The pre-shuffle order is captured only on the first shuffle, so SetShuffle(false) returns to the
// original order even after several shuffles. Lists of at most one item are left alone.
void MyTMediaPlayer::MediaRandomizeButtonClick()
{
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::MediaRandomizeButtonClick");
    Fun.Run([&] {
        if (ItemCount() <= 1) return;
        const std::string current = PlayListListBox->TextOf(CurrentIndex);
        if (!Shuffled) OrderBeforeShuffle = Titles();
        Shuffled = true;
        PlayListListBox->ShuffleItems(2);
        // The playing media keeps its mark where it went.
        const std::vector<std::string> titles = Titles();
        // The current mark follows its title to its new place; with duplicate titles, the first
        // match is taken.
        const auto found = std::find(titles.begin(), titles.end(), current);
        if (found != titles.end()) CurrentIndex = static_cast<int>(found - titles.begin());
        PlayListListBox->update();
        StateChanged();
    });
    Fun.ShowIfFailed("Failed to randomize play-list.");
}

// Copies the resolved reference of the focused item, and only when the list has at least two
// items.
void MyTMediaPlayer::CopyReference()
{
    if (ItemCount() < 2) return;
    const std::string reference = ReferenceOf(PlayListListBox->FocusIndex);
    CopyTextToClipboard(reference, "Failed to copy active title to clipboard.");
}

// The fraction is clamped: 1.2 becomes 1.0. With a length of 240000 ms, 0.25 seeks to 60000. Play
// is called after the seek, so a paused media resumes.
void MyTMediaPlayer::SeekTo(double fraction)
{
    if (!Playing) return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    SetProgressVolume(Volume, fraction);
    const std::int64_t position = std::llround(fraction * MediaBackend->Length());
    MediaBackend->SetPosition(position);
    MediaBackend->Play();
    Paused = false;
    StateChanged();
    // Every jump of the position: the bar, "[" and "]", the desktop's seeks.
    if (Host.OnSeeked && !HoverPlaying) Host.OnSeeked(position);
}

// Relative seek: at 30000 of 200000 ms, a step of 0.05 goes to 0.2, that is 40000 ms. It does
// nothing while the length is unknown.
void MyTMediaPlayer::SeekBy(double fraction)
{
    if (!Playing) return;
    const std::int64_t length = MediaBackend->Length();
    if (length <= 0) return;
    SeekTo(MediaBackend->Position() / static_cast<double>(length) + fraction);
}

// The backend receives the clamped Volume, not the raw argument, so a request of 0 sets 0.05.
void MyTMediaPlayer::SetVolume(double volume)
{
    SetProgressVolume(volume, Progress);
    MediaBackend->SetVolume(Volume);
    StateChanged();
}

void MyTMediaPlayer::ChangeVolume(double step)
{
    SetVolume(SteppedVolume(Volume, step));
}

// Hints are rebuilt and the bars repainted only when the value differs from the one last shown.
// The progress hint's total time is the length in milliseconds divided by 1000, or 0 when not
// playing.
void MyTMediaPlayer::SetProgressVolume(double volume, double progress)
{
    Progress = std::clamp(progress, 0.0, 1.0);
    Volume = std::clamp(volume, 0.05, 1.0);
    if (Progress != ShownProgress) {
        ShownProgress = Progress;
        const double length = Playing ? MediaBackend->Length() / 1000.0 : 0;
        ProgressBar->Hint =
            "Progress " + std::to_string(std::lround(Progress * 100)) + "%; time " +
            HhNnSs(PlayWatch.Elapsed()) + " (" + HhNnSs(length) +
            "). [LMB] = set new media progress (only when playing); the top is for beginning, and "
            "the bottom is for end. \"Time\" is the real played time, not the elapsed time in "
            "media. \"]\" = fast forward with 5%. \"[\" fast backward with 5%.";
        ProgressBar->update();
    }
    if (Volume != ShownVolume) {
        ShownVolume = Volume;
        VolumeBar->Hint = "Volume " + std::to_string(std::lround(Volume * 100)) +
                          "%. [LMB] = set new sound volume; the top is for low volumes, and the "
                          "bottom is for high volumes. [=] = increase the sound volume with 5%. "
                          "[-] = decrease the sound volume with 5%.";
        VolumeBar->update();
    }
}

// Enter plays the focused item, showing the viewer first for a video. Left and Right hand focus
// back to the column when the host allows it.
void MyTMediaPlayer::PlayListKeyDown(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const int index = PlayListListBox->FocusIndex;
        if (IsVideoItem(index) && Host.ShowViewerPanel) Host.ShowViewerPanel();
        PlayAt(index, 0);
    } else if ((key == Qt::Key_Left || key == Qt::Key_Right) && Host.ReturnToColumn) {
        Host.ReturnToColumn();
    }
}

// Mouse coordinates are moved inside the border before the item is looked up. A left press records
// the drag origin for the mouse-move handler, and a double click cancels that drag and plays the
// item. An unmodified right click stops playback and runs the item's reference with its
// application in the reference's directory.
void MyTMediaPlayer::MediaPlayListListBoxMouseDown(QMouseEvent *event)
{
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::MediaPlayListListBoxMouseDown");
    Fun.Run([&] {
        if (ItemCount() == 0) return;
        const QPoint at = event->position().toPoint() -
                          QPoint(PlayListListBox->BorderWidth, PlayListListBox->BorderWidth);
        const int index = PlayListListBox->ItemAt(at.x(), at.y());
        if (index < 0) return;
        if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton) {
            DragIndex = index;
            DragStart = event->position().toPoint();
        }
        if (event->type() == QEvent::MouseButtonDblClick && event->button() == Qt::LeftButton) {
            DragIndex = -1;
            if (IsVideoItem(index) && Host.ShowViewerPanel) Host.ShowViewerPanel();
            PlayAt(index, 0);
            return;
        }
        if (event->button() == Qt::RightButton && event->modifiers() == Qt::NoModifier) {
            Stop();
            const std::string reference = ReferenceOf(index);
            RunFile(reference, "", ExtractDirectory(reference), false, false);
            Fun.CalleeFailed();
        }
    });
    Fun.ShowIfFailed("Failed to play media.");
}

// Resumes an entry of the last-played menu. A path that is neither a file nor a directory is
// forgotten from LastPlayed. Play-list files go to PlayMPL; anything else is handed to
// PlayDirectory, when it is set.
void MyTMediaPlayer::LastPlayedMPLMenuClick(const std::string &file,
                                            const std::string &title,
                                            std::int64_t position)
{
    TFunScope Fun(ThisUnit, "MyTMediaPlayer::LastPlayedMPLMenuClick");
    Fun.Run([&] {
        const std::string path = ExcludeTrailingBackslash(file);
        if (!Platform::FileExists(path) && !Platform::DirectoryExists(path)) {
            LastPlayed.ForgetPlayList(file);
            ShowWarningMessage("The file / directory doesn't exists.");
            return;
        }
        if (IsPlayListFile(file)) {
            PlayMPL(file, title, position);
            return;
        }
        if (PlayDirectory) PlayDirectory(file, title, position);
    });
    Fun.ShowIfFailed("Failed to resume media play-list.");
}

// The main window's media player: made with the window, laid out in the play-list panel, fed
// by the main timer and the keys, its options, the "Media play-lists" menu and the desktop's
// media controls.
#include "app/main/MainDialog.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/UtilitiesUi.h"
#include "app/viewers/FileHoverDialog.h"
#include "app/viewers/FileViewer.h"
#include "app/media/MediaPlayer.h"
#include "app/operations/RunFile.h"
#include "platform/MediaBackend.h"
#include "platform/FileSystem.h"
#include "platform/Mpris.h"

#include <QAction>
#include <QTimer>
#include <QKeyEvent>
#include <QMenu>

namespace {

// What a media key does; MediaKeyDown finds it through MediaKeyRows and switches on it.
enum TMediaAction
{
    maVolumeDown,
    maVolumeUp,
    maNext,
    maPrevious,
    maStop,
    maPlayPause,
    maSeekBack,
    maSeekForward
};

// The media keys, with or without modifiers; "-", "=", "[" and "]" also by the character typed,
// since several layouts give them with AltGr or Shift.
struct TMediaKeyRow
{
    int Key;
    // The character that also selects the row, or null when only the key code does; a row with a
    // character acts only while a column's list, the play-list or a panel has the focus.
    const char *Text;
    TMediaAction Action;
};

// MediaKeyDown scans every row and keeps the last one that matches by key code or by character;
// several rows share an action, as the three play keys do.
const TMediaKeyRow MediaKeyRows[] = {
    {Qt::Key_VolumeDown, nullptr, maVolumeDown},
    {Qt::Key_Minus, "-", maVolumeDown},
    {Qt::Key_VolumeUp, nullptr, maVolumeUp},
    {Qt::Key_Equal, "=", maVolumeUp},
    {Qt::Key_MediaNext, nullptr, maNext},
    {Qt::Key_MediaPrevious, nullptr, maPrevious},
    {Qt::Key_MediaStop, nullptr, maStop},
    {Qt::Key_MediaPlay, nullptr, maPlayPause},
    {Qt::Key_MediaPause, nullptr, maPlayPause},
    {Qt::Key_MediaTogglePlayPause, nullptr, maPlayPause},
    {Qt::Key_BracketLeft, "[", maSeekBack},
    {Qt::Key_BracketRight, "]", maSeekForward},
};

// Plays a file handed over by the desktop: a play-list file as a play-list, another file alone.
bool OpenMediaFile(MyTMediaPlayer &player, const std::string &path, std::string &failure)
{
    Platform::TEntryStatus status;
    // A missing entry and a directory are both refused before the player is asked.
    if (!Platform::EntryStatus(path, status, true) || status.IsDirectory) {
        failure = "There is no such file: " + path;
        return false;
    }
    // A play-list is passed with an empty title and position 0.
    if (IsPlayListFile(path))
        player.PlayMPL(path, "", 0);
    else
        player.PlayFile(path);
    // The player's own report was shown to the person; the caller learns that it failed.
    if (FunStatContext.IsError()) {
        // Resetting the status keeps this failure from being seen by the next call that checks
        // FunStatContext.
        failure = FunStatContext.description;
        FunStatContext.Reset(fsPerfect);
        return false;
    }
    return true;
}

} // namespace

// Connects a new player to the window through host callbacks: the viewer panel, the caption, the
// focus, the hint bar and the desktop's media controls. Player owns it; MainMediaPlayer and
// MediaPlayer only point at it. Publishing on the session bus waits for the event loop, so Mpris
// is null until then and each callback that uses it checks.
void TMainForm::CreateMediaPlayer()
{
    TMediaPlayerHost host;
    host.Display = ViewerClient;
    // Only the change from hidden to shown runs Reset and FocusColumn; a second call returns at
    // once.
    host.ShowViewerPanel = [this] {
        if (ViewerVisible) return;
        ViewerVisible = true;
        Reset(false);
        FocusColumn(-1, false);
    };
    host.IsViewerPanelVisible = [this] { return ViewerVisible; };
    host.StopViewerDisplay = [] {
        if (FileViewer) FileViewer->Reset();
    };
    // The title passed is unused; UpdateCaption is called to rebuild the caption.
    host.OnTitle = [this](const std::string &) { UpdateCaption(); };
    host.ReturnToColumn = [this] { FocusColumn(-1, true); };
    host.OnStateChanged = [this] {
        if (Mpris) Mpris->StateChanged();
    };
    host.OnHint = [this](const std::string &text) { HintBar->SetCaptions(text, text); };
    host.OnSeeked = [this](std::int64_t position) {
        if (Mpris) Mpris->Seeked(position);
    };
    Player = std::make_unique<MyTMediaPlayer>(
        NewMediaBackend(), PlayListPanel, PlayListTitle, std::move(host));
    Player->LastPlayed.OnChoose =
        [this](const std::string &file, const std::string &title, std::int64_t position) {
            LastPlayedMPLMenuClick(file, title, position);
        };
    // A folder is played through the spare column: its listing is loaded, handed to the viewer
    // when loading set no error and a viewer exists, and cleared in every case so the spare column
    // keeps nothing.
    Player->PlayDirectory =
        [this](const std::string &directory, const std::string &title, std::int64_t position) {
            TColumn &spare = SpareColumn();
            spare.LoadWithFiles(IncludeTrailingBackslash(directory), "Name");
            if (!FunStatContext.IsError() && FileViewer)
                FileViewer->ViewMediaInDirectory(directory, spare.FileList, position, title);
            spare.ClearColumn();
        };
    // The three thumbnail callbacks do nothing while no hover window exists; otherwise they store
    // their values on it and ask it to repaint.
    Player->OnThumbLoaded = [](const std::string &length) {
        if (!FileHoverForm) return;
        FileHoverForm->LengthText = length;
        FileHoverForm->update();
    };
    Player->OnThumbFailed = [](const std::string &error) {
        if (!FileHoverForm) return;
        FileHoverForm->ErrorText = error;
        FileHoverForm->update();
    };
    Player->OnThumbSize = [](int width, int height, int sourceWidth, int sourceHeight) {
        if (!FileHoverForm) return;
        FileHoverForm->FittedWidth = width;
        FileHoverForm->FittedHeight = height;
        FileHoverForm->SourceWidth = sourceWidth;
        FileHoverForm->SourceHeight = sourceHeight;
        FileHoverForm->update();
    };
    // HoverPlaying follows the hover preview: progress sets it, and a repaint is asked only while
    // the hover window shows.
    Player->OnHoverStopped = [this] { HoverPlaying = false; };
    Player->OnHoverProgress = [this] {
        HoverPlaying = true;
        if (FileHoverForm && FileHoverForm->isVisible()) FileHoverForm->update();
    };
    // The window's event filter then receives the play-list panel's events.
    PlayListPanel->installEventFilter(this);
    MainMediaPlayer = Player.get();
    MediaPlayer = Player.get();
    // A play-list started from a column or a menu plays here, from its start.
    OnRunPlayList = [player = Player.get()](const std::string &playList) { player->PlayMPL(playList, "", 0); };
    // From the event loop, after the first paint: the session bus never delays the window.
    QTimer::singleShot(0, this, [this] { PublishMediaPlayer(); });
}

// Hands the desktop's media controls a set of requests that act on the player through its raw
// pointer, and a State reader they can poll. Without a factory nothing is published and Mpris
// stays null.
void TMainForm::PublishMediaPlayer()
{
    if (!MprisFactory) return;
    TMprisRequests requests;
    MyTMediaPlayer *player = Player.get();
    // Starts the current item when stopped and resumes when paused; while already playing it does
    // nothing.
    requests.Play = [player] {
        if (!player->Playing)
            player->PlayCurrent();
        else if (player->Paused)
            player->PauseResume();
    };
    // Acts only while playing and not paused, so a repeated Pause does not resume.
    requests.Pause = [player] {
        if (player->Playing && !player->Paused) player->PauseResume();
    };
    requests.PlayPause = [player] {
        if (player->Playing)
            player->PauseResume();
        else
            player->PlayCurrent();
    };
    requests.Stop = [player] { player->StopWithResume(); };
    requests.Next = [player] { player->PlayNextItem(); };
    requests.Previous = [player] { player->PlayPreviousItem(); };
    requests.SetVolume = [player](double volume) { player->SetVolume(volume); };
    // The position becomes a fraction of the length: 50000 of 200000 seeks to 0.25. With a length
    // of 0 or below nothing happens.
    requests.SetPosition = [player](std::int64_t position) {
        const std::int64_t length = player->Length();
        if (length > 0) player->SeekTo(static_cast<double>(position) / static_cast<double>(length));
    };
    requests.OpenFile = [player](const std::string &path, std::string &failure) {
        return OpenMediaFile(*player, path, failure);
    };
    requests.SetRepeat = [player](bool repeat) { player->SetRepeat(repeat); };
    requests.SetShuffle = [player](bool shuffled) { player->SetShuffle(shuffled); };
    // File, title, length, position and track are filled only while an item plays outside the
    // hover preview; a hover preview reports Playing with them unset.
    requests.State = [player] {
        TMprisState state;
        state.PlaybackStatus =
            !player->Playing ? "Stopped" : (player->Paused ? "Paused" : "Playing");
        if (player->Playing && !player->HoverPlaying) {
            const std::vector<std::string> titles = player->Titles();
            // CurrentIndex is -1 or past the titles when no item is current; the file is then not
            // set.
            if (player->CurrentIndex >= 0 &&
                player->CurrentIndex < static_cast<int>(titles.size())) {
                state.File = titles[static_cast<std::size_t>(player->CurrentIndex)];
                state.Title = ExtractName(state.File);
            }
            state.Length = player->Length();
            state.Position = player->Position();
            state.Track = player->Track;
            state.CanPause = true;
            state.CanSeek = state.Length > 0;
        }
        state.CanPlay = player->ItemCount() > 0 && player->BackendAvailable();
        state.RepeatTrack = player->RepeatPressed();
        state.Shuffled = player->Shuffled;
        state.Volume = player->Volume;
        // With 5 items, index 3 can go next and index 4 cannot; index 0 cannot go previous.
        state.CanGoNext = player->CurrentIndex < player->ItemCount() - 1;
        state.CanGoPrevious = player->CurrentIndex > 0;
        return state;
    };
    Mpris = MprisFactory(std::move(requests));
}

// Places the play-list 14 pixels from the left edge, below the title, down to the work area's
// bottom; with width 300, title 20 and a work area 500 high the rect is 14, 20, 286, 480. Sizes
// below zero are clamped to 0.
void TMainForm::LayoutPlayList(int width, int titleHeight)
{
    if (!Player) return;
    Player->PlayListListBox->SetItemHeight(Player->PlayListListBox->LineHeight());
    Player->Layout(QRect(
        14, titleHeight, std::max(0, width - 14), std::max(0, WorkArea->height() - titleHeight)));
}

// Returns true when the key was used. Return, Enter, Left and Right in the focused play-list go to
// the play-list first; other keys are looked up in MediaKeyRows.
bool TMainForm::MediaKeyDown(QKeyEvent *event)
{
    if (!Player) return false;
    const int key = event->key();
    if (Player->PlayListListBox->hasFocus() && (key == Qt::Key_Return || key == Qt::Key_Enter ||
                                                key == Qt::Key_Left || key == Qt::Key_Right)) {
        Player->PlayListKeyDown(event);
        return true;
    }
    const std::string text = event->text().toStdString();
    const TMediaKeyRow *row = nullptr;
    for (const TMediaKeyRow &r : MediaKeyRows)
        if (r.Key == key || (r.Text && text == r.Text)) row = &r;
    if (!row) return false;
    // Typing in a text box keeps its characters.
    if (row->Text && !ActiveColumn().FileList->hasFocus() && !Player->PlayListListBox->hasFocus() &&
        !(focusWidget() && dynamic_cast<MyTPanel *>(focusWidget())))
        return false;
    switch (row->Action) {
    case maVolumeDown:
        Player->ChangeVolume(-0.05);
        break;
    case maVolumeUp:
        Player->ChangeVolume(0.05);
        break;
    case maNext:
        Player->PlayNextItem();
        break;
    case maPrevious:
        Player->PlayPreviousItem();
        break;
    case maStop:
        Player->StopWithResume();
        break;
    case maPlayPause:
        if (Player->Playing)
            Player->PauseResume();
        else
            Player->PlayCurrent();
        break;
    case maSeekBack:
    case maSeekForward:
        // During real playback the item seeks by 0.05; otherwise "[" and "]" open the visible
        // hover preview in a window, and the key is taken either way.
        if (Player->Playing && !Player->HoverPlaying)
            Player->SeekBy(row->Action == maSeekBack ? -0.05 : 0.05);
        else if (FileHoverForm && FileHoverForm->isVisible())
            FileHoverForm->PlayInWindow();
        break;
    }
    return true;
}

// Repeat starts false before reading; FitMovie is on when the stored list has no value for it.
void TMainForm::ReadMediaPlayerOptions(TStoredTextList &list)
{
    if (!Player) return;
    Player->LastPlayed.Read(list);
    bool repeat = false, fit = true;
    list.ReadBool("MediaPlayList", "Repeat", repeat);
    if (!list.ValueExists("MediaPlayList", "FitMovie"))
        fit = true;
    else
        list.ReadBool("MediaPlayList", "FitMovie", fit);
    Player->SetRepeat(repeat);
    Player->SetFit(fit);
}

// Writes the same section and keys that ReadMediaPlayerOptions reads, from the buttons' pressed
// state.
void TMainForm::WriteMediaPlayerOptions(TStoredTextList &list)
{
    if (!Player) return;
    Player->LastPlayed.Write(list);
    list.WriteBool("MediaPlayList", "Repeat", Player->RepeatPressed());
    list.WriteBool("MediaPlayList", "FitMovie", Player->FitPressed());
}

// Finds the "Media play-lists" submenu by its caption, fills it from LastPlayed and disables it
// while LastPlayed is empty; every matching entry is set up.
void TMainForm::SetupLastPlayedMenu()
{
    if (!Player) return;
    const QString title = MenuCaptionText("Media play-lists");
    for (QAction *action : WorkPopupMenu->actions()) {
        if (!action->menu() || action->text() != title) continue;
        Player->LastPlayed.Setup(action->menu());
        action->setEnabled(Player->LastPlayed.Count > 0);
    }
}

void TMainForm::LastPlayedMPLMenuClick(const std::string &file,
                                       const std::string &title,
                                       std::int64_t position)
{
    // Without a player the click does nothing.
    if (Player) Player->LastPlayedMPLMenuClick(file, title, position);
}

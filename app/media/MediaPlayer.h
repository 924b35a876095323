// The media player: the controller over the media control, its play-list panel (list, progress
// and volume bars, nine buttons), the play-list files and the last played play-lists.
#pragma once

#include "Libraries/MyTime.h"
#include "app/viewers/FileViewer.h"

#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MyTPanel;
class QMenu;
class QPainter;
class QWidget;
class TMediaBackend;
class TStoredTextList;
enum class TMediaEvent;

// ".mpl", ".m3u" and ".m3u8" in any letter case.
bool IsPlayListFile(const std::string &file);

// The titles of a play-list file: ".mpl" one title per line (CR LF or LF), ".m3u"/".m3u8"
// without the "#" lines, relative titles resolved against the list's folder, "file://"
// addresses decoded. Lines that are not titles of this system (Windows paths, addresses of
// other schemes) and lines naming the list itself are left out and counted.
// Error: "Failed to read play-list." (file, errno)
// Play-lists are read up to this many bytes; a line cut by the limit is left out, and so is a
// line longer than a path can be.
constexpr std::size_t PlayListByteLimit = std::size_t{16} << 20;
constexpr std::size_t PlayListLineLimit = 4095;
struct TPlayListContent
{
    std::vector<std::string> Titles;
    int LeftOut = 0;
};
TPlayListContent ReadPlayListFile(const std::string &file);
// The warning for left-out lines; empty when none was left out.
std::string LeftOutLinesText(int count);

// The rectangle of a video of the source size in the space (the viewer client's inside at its
// offset): a larger video is shrunk keeping its proportions, a smaller one enlarged only with
// fit, then centred; at the space's top-left corner when not centred.
QRect FitMovieRect(int sourceWidth, int sourceHeight, const QRect &space, bool fit, bool centre);

// The volume after a step, kept within 5 % and 100 %.
double SteppedVolume(double volume, double step);

// The last played play-lists (files or directories), oldest first, with the title and position
// (milliseconds) at which each was stopped.
class TLastPlayedMPL
{
public:
    static constexpr int Capacity = 30;
    int Count = 0;
    std::array<std::string, Capacity> MPL;
    std::array<std::string, Capacity> LastTitle;
    std::array<std::int32_t, Capacity> LastPosition{};
    std::function<void(const std::string &, const std::string &, std::int64_t)> OnChoose;

    // Fills the menu, newest first.
    void Setup(QMenu *menu);
    // The entry index of the title, newest; -1 for an empty title, a partition title or the
    // newest entry again.
    int RegisterPlayList(const std::string &title);
    void ForgetPlayList(const std::string &title);
    void SetResume(const std::string &title, std::int64_t position);
    int IndexOf(const std::string &title) const;
    void Read(const TStoredTextList &list);
    void Write(TStoredTextList &list) const;
};

// The main window's parts the player works with; each may be left empty.
struct TMediaPlayerHost
{
    // The viewer client, where videos are shown.
    QWidget *Display = nullptr;
    std::function<void()> ShowViewerPanel;
    std::function<bool()> IsViewerPanelVisible;
    // Stops what the viewer itself shows, before a play-list with video plays.
    std::function<void()> StopViewerDisplay;
    // The application title ("Velmordian" when nothing plays).
    std::function<void(const std::string &)> OnTitle;
    // Left and Right in the list.
    std::function<void()> ReturnToColumn;
    // Playing, pausing, stopping, the title or the volume changed.
    std::function<void()> OnStateChanged;
    // The hint bar.
    std::function<void(const std::string &)> OnHint;
    // The position jumped to the milliseconds (a seek).
    std::function<void(std::int64_t)> OnSeeked;
};

class MyTMediaPlayer : public TMediaPlayer
{
public:
    // The controls are made in the panel; the title is the play-list's title panel.
    MyTMediaPlayer(std::unique_ptr<TMediaBackend> backend,
                   QWidget *panel,
                   MyTPanel *title,
                   TMediaPlayerHost host);
    ~MyTMediaPlayer() override;
    MyTMediaPlayer(const MyTMediaPlayer &) = delete;
    MyTMediaPlayer &operator=(const MyTMediaPlayer &) = delete;

    bool Playing = false;
    bool Stopped = true;
    bool Paused = false;
    TCrono PlayWatch;
    double Progress = 0;
    double Volume = 1;
    int CurrentIndex = 0;
    // Seconds since the media was last seen busy; by the clock below.
    double EndSeen = 0;
    bool HoverPlaying = false;
    bool RepeatPressed() const;
    bool FitPressed() const;
    void SetRepeat(bool pressed);
    void SetFit(bool pressed);
    // The number of the media started last, new at each start; 0 before the first.
    std::uint64_t Track = 0;
    // "Rand" shuffled the play-list since it was loaded; shuffling again keeps the order from
    // before the first shuffle, which switching it off brings back.
    bool Shuffled = false;
    void SetShuffle(bool shuffled);
    TLastPlayedMPL LastPlayed;
    // Seconds of a steady clock; tests replace it.
    std::function<double()> Clock;

    // Controls.
    MyTPanel *PlayListListBox;
    MyTPanel *ProgressBar;
    MyTPanel *VolumeBar;
    MyTPanel *PlayButton, *PauseButton, *StopButton, *NextButton, *PrevButton, *RandButton,
        *ClipButton, *RepeatButton, *FitButton;
    MyTPanel *Title;
    // Places the controls in the rectangle of the panel (under the title).
    void Layout(const QRect &area);

    // The play-list's titles.
    std::vector<std::string> Titles() const;
    int ItemCount() const;
    // The application title and the play-list title's hint.
    std::string ApplicationTitle = "Velmordian";
    std::string TitleHint;
    // The media control could not be used: the message said instead of playing.
    bool BackendAvailable() const;
    std::string UnavailableText() const;
    TMediaBackend &Backend() { return *MediaBackend; }

    // TMediaPlayer.
    void PlayFile(const std::string &file) override;
    void
    PlayMPL(const std::string &file, const std::string &startTitle, std::int64_t position) override;
    void PlayTextList(const std::vector<std::string> &list,
                      const std::string &startTitle,
                      const std::string &caption,
                      std::int64_t position) override;
    void SaveResumePoint() override { SaveResumePointIndex(); }
    void RegisterPlayList(const std::string &caption) override;
    void Stop() override;
    bool IsPlaying() const override { return Playing; }
    bool PlayListHasVideo() const override;
    void FitMovie() override;
    void PlayThumb(const std::string &title,
                   QWidget *window,
                   QRect displayRect,
                   QRect infoRect,
                   TMediaThumbResult &result) override;
    std::int64_t Position() const override;
    std::int64_t Length() const override;

    // Plays the play-list from index i at position p (milliseconds).
    void Play(int index, std::int64_t position);
    void PlayAt(int index, std::int64_t position);
    // The main timer's check, every 0.5 s: the next media after the end, and the progress.
    void PlayNext();
    void RefreshProgress();
    void TimerCheck();
    // Returns CurrentIndex.
    int SaveResumePointIndex();
    // Buttons and keys.
    void PlayCurrent();
    void PauseResume();
    void StopWithResume();
    void PlayNextItem();
    void PlayPreviousItem();
    void MediaRandomizeButtonClick();
    void CopyReference();
    void SeekTo(double fraction);
    // "[" and "]": 5 % of the length back or forth.
    void SeekBy(double fraction);
    void SetVolume(double volume);
    void ChangeVolume(double step);
    void SetProgressVolume(double volume, double progress);
    // Enter plays the focused item.
    void PlayListKeyDown(QKeyEvent *event);
    void MediaPlayListListBoxMouseDown(QMouseEvent *event);
    // The menu item of the last played play-lists was chosen: resumes it.
    // Shown: "Failed to resume media play-list."; warning shown: "The file / directory doesn't
    // exists."
    std::function<void(
        const std::string &directory, const std::string &title, std::int64_t position)>
        PlayDirectory;
    void LastPlayedMPLMenuClick(const std::string &file,
                                const std::string &title,
                                std::int64_t position);
    // The hover window's media: its length text once open, its failure, its fitted and source
    // sizes, and that it stopped.
    std::function<void(const std::string &lengthText)> OnThumbLoaded;
    std::function<void(const std::string &errorText)> OnThumbFailed;
    std::function<void(int width, int height, int sourceWidth, int sourceHeight)> OnThumbSize;
    std::function<void()> OnHoverStopped;
    std::function<void()> OnHoverProgress;

private:
    void MediaEvent(TMediaEvent event);
    void MediaLoaded();
    void MediaFailed();
    void SetInitialInfo(const std::string &fileName, int oldIndex);
    void SetTitle(const std::string &title);
    void SetPauseButton(bool paused);
    void RepaintItem(int index);
    void PlayListListBoxDrawAnItem(QPainter &canvas, int index, const QRect &rect);
    void LoadList(const std::vector<std::string> &titles);
    bool IsVideoItem(int index) const;
    std::string ReferenceOf(int index) const;
    void StateChanged();
    void ShowHint(const std::string &text);
    void PlayListLoaded(const std::string &caption,
                        const std::string &startTitle,
                        std::int64_t position,
                        bool registerIt,
                        const std::string &file);

    std::unique_ptr<TMediaBackend> MediaBackend;
    TMediaPlayerHost Host;
    std::vector<std::string> OrderBeforeShuffle;
    QWidget *Panel;
    // A play-list file is being read (its window with Cancel may be taking input).
    bool ReadingPlayList = false;
    // The media being opened: its index, its start position; the hover window's rectangle.
    int OpeningIndex = -1;
    std::int64_t OpeningPosition = 0;
    std::string CurrentFile;
    bool HoverOpening = false;
    QRect HoverRect;
    double ShownProgress = -1, ShownVolume = -1;
    double LastHoverShift = 0;
    // The item a left press may start dragging, and where the press was.
    int DragIndex = -1;
    QPoint DragStart;
};

// The program's media player; null while there is none.
extern MyTMediaPlayer *MainMediaPlayer;
// The data of a play-list item dragged from the list: its title.
extern const char *const PlayListItemMimeType;

// Makes the media control of the program's player; unset, the control says that there is none.
extern std::function<std::unique_ptr<TMediaBackend>()> MediaBackendFactory;
std::unique_ptr<TMediaBackend> NewMediaBackend();
// The media control when no backend can be used: it opens nothing and says why.
std::unique_ptr<TMediaBackend> NewUnavailableMediaBackend(const std::string &reason);

struct TMprisRequests;
class TMprisService;
// Publishes the player on the session bus; unset, it is not published.
extern std::function<std::unique_ptr<TMprisService>(TMprisRequests)> MprisFactory;

// The player published on the desktop's session bus, so that media keys, lock screens and
// panel widgets control it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the desktop sees of the player.
struct TMprisState
{
    // "Playing", "Paused" or "Stopped".
    std::string PlaybackStatus = "Stopped";
    std::string Title;
    std::string File;
    // Milliseconds.
    std::int64_t Length = 0;
    std::int64_t Position = 0;
    double Volume = 1;
    bool CanGoNext = false, CanGoPrevious = false;
    // Something is loaded to play, to pause, to seek in.
    bool CanPlay = false, CanPause = false, CanSeek = false;
    // The number of the current track, new at each start of a media; 0 when none.
    std::uint64_t Track = 0;
    // The same media again at its end ("Repeat"); the play-list in a shuffled order ("Rand").
    bool RepeatTrack = false;
    bool Shuffled = false;
};

// The requests of the desktop.
struct TMprisRequests
{
    std::function<void()> Play, Pause, PlayPause, Stop, Next, Previous;
    std::function<void(double)> SetVolume;
    std::function<void(std::int64_t)> SetPosition;
    // Plays a file of this computer, a play-list file as a play-list; false, with the reason,
    // when it cannot.
    std::function<bool(const std::string &path, std::string &failure)> OpenFile;
    std::function<void(bool repeatTrack)> SetRepeat;
    std::function<void(bool shuffled)> SetShuffle;
    // The current state, read when a property is asked for.
    std::function<TMprisState()> State;
};

class TMprisService
{
public:
    virtual ~TMprisService() = default;
    // The service holds its name on the bus.
    virtual bool Published() const = 0;
    // Tells the desktop that the state changed.
    virtual void StateChanged() = 0;
    // Tells the desktop that the position jumped to the milliseconds (a seek, not playing on).
    virtual void Seeked(std::int64_t position) = 0;
};

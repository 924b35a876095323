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
};

// The requests of the desktop.
struct TMprisRequests
{
    std::function<void()> Play, Pause, PlayPause, Stop, Next, Previous;
    std::function<void(double)> SetVolume;
    std::function<void(std::int64_t)> SetPosition;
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
};

// The media control the player drives: open, play, pause, stop, seek, length, mode, video size
// and a display area. It works asynchronously and reports what completed through OnEvent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The control's mode, in the order the player compares them: above Stopped means busy with
// media (opening, playing, paused).
enum class TMediaMode
{
    NotReady = 0,
    Stopped = 1,
    Opening = 2,
    Playing = 3,
    Paused = 4
};

enum class TMediaEvent
{
    // The file opened: length and video size are known.
    Loaded,
    // Opening or playing failed; ErrorText says why. It may come after the playing state.
    Failed,
    // The media played to its end.
    Ended,
    // The video's size became known or changed.
    VideoSize,
    // A new video frame is shown.
    Frame
};

class TMediaBackend
{
public:
    virtual ~TMediaBackend() = default;
    // False when no media backend can be used; UnavailableText says why.
    virtual bool Available() const = 0;
    virtual std::string UnavailableText() const = 0;
    // Starts opening the file; Loaded or Failed follows.
    virtual void Open(const std::string &file) = 0;
    virtual void Close() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // Positions and lengths are in milliseconds.
    virtual void SetPosition(std::int64_t position) = 0;
    virtual std::int64_t Position() const = 0;
    virtual std::int64_t Length() const = 0;
    virtual TMediaMode Mode() const = 0;
    // The last failure in words; empty when none.
    virtual std::string ErrorText() const = 0;
    virtual bool HasVideo() const = 0;
    // The video's own size; false while it is unknown or for audio.
    virtual bool SourceSize(int &width, int &height) const = 0;
    // The display is a widget of the user interface toolkit (null: none); the video is shown in
    // the rectangle of it, nothing when the rectangle is empty.
    virtual void SetDisplay(void *widget) = 0;
    virtual void SetDisplayRect(int left, int top, int width, int height) = 0;
    // The player's own volume, 0..1.
    virtual void SetVolume(double volume) = 0;

    std::function<void(TMediaEvent)> OnEvent;
};

// A folder's size counted off the window's thread.
#include "app/properties/FolderSizeCount.h"

#include <cerrno>

TFolderSizeCount::TFolderSizeCount(const std::string &folder)
    : Worker([this](std::stop_token stop, std::string path) { Run(stop, std::move(path)); }, folder)
{
}

TFolderSizeCount::~TFolderSizeCount()
{
    Worker.request_stop();
}

TFolderSizeCount::TSnapshot TFolderSizeCount::Snapshot() const
{
    std::lock_guard lock(Mutex);
    return State;
}

void TFolderSizeCount::Cancel()
{
    Worker.request_stop();
    std::lock_guard lock(Mutex);
    if (!State.Finished) State.Cancelled = true;
}

void TFolderSizeCount::Run(std::stop_token stop, std::string folder)
{
    Platform::TTreeCount count;
    const auto progress = [this](const Platform::TTreeCount &now) {
        std::lock_guard lock(Mutex);
        State.Count = now;
    };
    const bool opened = Platform::CountTree(folder, count, progress, [&stop] { return !stop.stop_requested(); });
    const int error = opened ? 0 : errno;
    std::lock_guard lock(Mutex);
    State.Count = count;
    State.Error = error;
    State.Cancelled = stop.stop_requested();
    State.Finished = true;
}

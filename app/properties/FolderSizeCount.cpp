// A folder's size counted off the window's thread.
#include "app/properties/FolderSizeCount.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

// Held jointly by the counter and the detached walk through shared_ptr, so it lives until
// whichever of the two ends last; the walk writes State only under Mutex and reads Stop without
// taking it.
struct TFolderSizeCount::TShared
{
    std::mutex Mutex;
    TSnapshot State;
    std::atomic<bool> Stop{false};
};

namespace {

void Walk(const std::shared_ptr<TFolderSizeCount::TShared> &shared, const std::string &folder)
{
    Platform::TTreeCount count;
    const auto progress = [&shared](const Platform::TTreeCount &now) {
        std::lock_guard lock(shared->Mutex);
        shared->State.Count = now;
    };
    const bool opened = Platform::CountTree(folder, count, progress, [&shared] { return !shared->Stop.load(); });
    // errno is taken as soon as CountTree returns, before the lock or any later call could
    // overwrite it; a walk that opened the folder reports 0.
    const int error = opened ? 0 : errno;
    std::lock_guard lock(shared->Mutex);
    shared->State.Count = count;
    shared->State.Error = error;
    // Cancelled is true when a stop was asked at any moment before the walk ended, whether by
    // Cancel or by the destructor.
    shared->State.Cancelled = shared->Stop.load();
    shared->State.Finished = true;
}

} // namespace

TFolderSizeCount::TFolderSizeCount(const std::string &folder) : Shared(std::make_shared<TShared>())
{
    std::thread([shared = Shared, folder] { Walk(shared, folder); }).detach();
}

TFolderSizeCount::~TFolderSizeCount()
{
    Shared->Stop = true;
}

TFolderSizeCount::TSnapshot TFolderSizeCount::Snapshot() const
{
    std::lock_guard lock(Shared->Mutex);
    return Shared->State;
}

void TFolderSizeCount::Cancel()
{
    Shared->Stop = true;
    std::lock_guard lock(Shared->Mutex);
    // Only an unfinished walk is marked, so a count that has already ended keeps reporting itself
    // complete rather than cancelled.
    if (!Shared->State.Finished) Shared->State.Cancelled = true;
}

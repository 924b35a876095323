// A folder's size counted off the window's thread: the walk runs on a thread of its own and
// leaves running totals that the window reads when it likes. Only plain records cross between
// the threads; the count never touches program state, widgets or the status context.
#pragma once

#include "platform/FileProperties.h"

#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

class TFolderSizeCount
{
public:
    // Starts counting what the folder holds.
    explicit TFolderSizeCount(const std::string &folder);
    // Asks the walk to stop and waits for it: it stops at the next entry.
    ~TFolderSizeCount();
    TFolderSizeCount(const TFolderSizeCount &) = delete;
    TFolderSizeCount &operator=(const TFolderSizeCount &) = delete;

    struct TSnapshot
    {
        Platform::TTreeCount Count;
        bool Finished = false;
        bool Cancelled = false;
        // The errno of a folder that could not be opened at all; 0 otherwise.
        int Error = 0;
    };
    TSnapshot Snapshot() const;
    // Stops the walk; the totals stay as they were.
    void Cancel();

private:
    void Run(std::stop_token stop, std::string folder);
    mutable std::mutex Mutex;
    TSnapshot State;
    std::jthread Worker;
};

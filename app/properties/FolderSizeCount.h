// A folder's size counted off the window's thread: the walk runs on a thread of its own and
// leaves running totals that the window reads when it likes. Only plain records cross between
// the threads; the count never touches program state, widgets or the status context. This is
// the one piece to move onto a shared pool of I/O workers.
#pragma once

#include "platform/FileProperties.h"

#include <memory>
#include <string>

class TFolderSizeCount
{
public:
    // Starts counting what the folder holds.
    explicit TFolderSizeCount(const std::string &folder);
    // Stops caring: the walk is asked to stop at its next entry and is not waited for (a walk
    // held up by a file system that stopped answering ends on its own).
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

    // What the walk and the window share.
    struct TShared;

private:
    std::shared_ptr<TShared> Shared;
};

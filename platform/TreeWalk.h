// The walk over a tree of folders that every recursive operation uses: each folder is held
// open and its children are named relative to that handle, so that a folder swapped for a
// symbolic link while the walk runs is never entered. Path texts are kept for messages only.
// The calls act like the primitives they wrap (false or -1 with errno); they touch no program
// state and may run on any thread.
#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// One entry of a listed folder ("." and ".." left out).
struct TWalkEntry
{
    std::string Name;
    // The entry itself (a symbolic link is not followed); read when the listing asked for
    // statuses. Error is the errno of a status that could not be read, else 0.
    TEntryStatus Status;
    int Error = 0;
    // The kind the folder itself reports (Unknown where the file system does not say).
    TEntryKind Kind = TEntryKind::Unknown;
};

// A walk down one tree: a stack of open folders, the top first. Entering a child opens it
// relative to the current folder without following a link; leaving returns to the parent's
// handle. Handles of folders far above the current one are closed to save descriptors and
// opened again through ".." on the way back, checked by device and inode.
class TTreeWalk
{
public:
    TTreeWalk() = default;
    ~TTreeWalk();
    TTreeWalk(const TTreeWalk &) = delete;
    TTreeWalk &operator=(const TTreeWalk &) = delete;

    // Starts at the folder of the path, following symbolic links on the way (the folder the
    // user chose); false with errno when it is no folder.
    bool Open(const std::string &path);
    // Starts at the folder `name` inside the folder `parent` (opened as Open does); a name that
    // is a symbolic link is refused (ELOOP or ENOTDIR), never followed.
    bool OpenChild(const std::string &parent, const std::string &name);
    void Close();

    // Enters the child folder `name` of the current folder. An entry that is not a folder (a
    // symbolic link put there since it was listed, say) fails with ELOOP or ENOTDIR.
    bool Enter(const std::string &name);
    // Returns to the parent folder; false (errno) when the parent can no longer be reached
    // safely: the walk is then over (Handle() is -1).
    bool Leave();

    bool IsOpen() const { return !Levels.empty() && Handle() >= 0; }
    // The current folder's handle (-1 when none).
    int Handle() const;
    // Levels entered below the top (0 at the top).
    std::size_t Depth() const { return Levels.empty() ? 0 : Levels.size() - 1; }
    // The current folder's path text, and the text of one of its entries.
    const std::string &Path() const { return CurrentPath; }
    std::string PathOf(const std::string &name) const;
    // Device and inode of the current folder.
    std::uint64_t Device() const;
    std::uint64_t Inode() const;

    // Reads the current folder from its start. With statuses each entry's own status is read
    // (relative to the handle, links not followed); without them only the kinds the folder
    // reports. False with errno when reading failed (the entries read so far are kept).
    bool List(std::vector<TWalkEntry> &entries, bool withStatus = true) const;
    // The same, one entry at a time: the status is null without statuses or when it could not
    // be read (error then holds why).
    using TOnEntry = void (*)(void *context, const char *name, std::size_t length, TEntryKind kind,
                              const TEntryStatus *status, int error);
    bool List(TOnEntry onEntry, void *context, bool withStatus) const;
    // The status of an entry of the current folder: the entry itself, or what a symbolic link
    // points to when follow is set.
    bool Status(const std::string &name, TEntryStatus &status, bool follow = false) const;
    // Removes a file (any non-folder entry, a symbolic link itself) or an empty folder.
    bool RemoveFile(const std::string &name) const;
    bool RemoveDirectory(const std::string &name) const;
    // Opens a regular file of the current folder for reading, never a link, a pipe or a device
    // (those fail with ELOOP or EINVAL without being opened for data). size gets its size.
    int OpenRegular(const std::string &name, std::uint64_t &size) const;

    // Most handles a walk keeps open at once.
    static constexpr std::size_t MaximumOpenHandles = 96;

private:
    struct TLevel
    {
        int Handle = -1;
        std::uint64_t Device = 0, Inode = 0;
        std::size_t PathLength = 0;
    };
    std::vector<TLevel> Levels;
    std::string CurrentPath;
    bool Push(int handle, std::size_t pathLength);
};

// The status of the entry `name` of an open folder: the entry itself, or what a symbolic link
// points to when follow is set.
bool EntryStatusAt(int folder, const std::string &name, TEntryStatus &status, bool follow = false);
// Removes a file (any entry but a folder; a symbolic link itself) of an open folder.
bool RemoveFileAt(int folder, const std::string &name);
// Opens a regular file of an open folder for reading; a pipe or a device is refused (EINVAL)
// without being opened, and so is a symbolic link (ELOOP) unless followLink, which opens the
// regular file it points to. size gets the file's size.
int OpenRegularAt(int folder, const std::string &name, std::uint64_t &size, bool followLink = false);

// Opens a folder relative to an open one without following a link anywhere on the way
// (openat2 with RESOLVE_NO_SYMLINKS and RESOLVE_BENEATH where the kernel has it, else openat
// with O_NOFOLLOW); -1 with errno.
int OpenChildDirectory(int directory, const std::string &name);

} // namespace Platform

// Copies, links, renames and folders named relative to open folder handles (the walk's and the
// destination's), with everything `cp -a` keeps: the data with its holes, extended attributes
// (named streams, POSIX ACLs, security and trusted ones where permitted), owner and group, mode
// and times. New files are written unnamed where the file system allows, else under a
// temporary name of this program that the sweep below removes once its writer is gone. The
// calls act like the primitives they wrap (false with errno) and touch no program state.
#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

// The handle that stands for the process's working folder (names are then paths).
constexpr int WorkingFolderHandle = -100;

// The progress of one file's copy: bytes done and the total; false cancels (ECANCELED).
using TCopyProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Copies the regular file `fromName` of folder `from` to `toName` in folder `to`: the data
// (holes kept, extents shared where the file system can), then the owner where permitted
// (else the set-user, set-group and sticky bits are dropped, as `cp -p` does), the extended
// attributes, the mode and the times last. The copy is written unnamed (or under a temporary
// name) and takes `toName` only when complete; with replace false an existing name fails with
// EEXIST. A source whose size, modification or change time differ after the copy from before
// it fails with failedStep SourceChanged and leaves nothing. A file system that refuses owner,
// mode or times (FAT, exFAT, many FUSE file systems) keeps the copy without them; a user
// extended attribute it refuses fails the copy (failedStep Attributes) unless
// DropUnsupportedAttributes; a POSIX ACL refused where the file system keeps modes fails it
// (EOPNOTSUPP). A link, pipe or device is refused without being read (ELOOP, EOPNOTSUPP).
// With a progress, a file of 1 MiB or more is copied on a thread of its own while the progress
// is called on the caller's thread every 50 ms, and once more before the copy takes its name;
// when it cancels, the copy gets half a second to stop and is then left to end on its own,
// never taking its name (ECANCELED): a file system that stops answering holds only that thread.
bool CopyFileAt(int from,
                const std::string &fromName,
                int to,
                const std::string &toName,
                bool replace,
                const TCopyProgress &progress,
                const TCopyOptions &options = {},
                TCopyStep *failedStep = nullptr);

// Makes `toName` in folder `to` a symbolic link with the target, owner (where permitted) and
// times of the link `fromName` in folder `from`, through a temporary name.
bool CopySymbolicLinkAt(int from, const std::string &fromName, int to, const std::string &toName, bool replace);

// Makes `toName` in folder `to` another name of the file at `existing` (a path this run
// made); with replace an existing name is replaced in one step.
bool LinkAt(const std::string &existing, int to, const std::string &toName, bool replace);

// Renames an entry of one open folder into another; without replace an existing destination
// fails with EEXIST (also where the file system has no no-replace rename).
bool RenameEntryAt(int from, const std::string &fromName, int to, const std::string &toName, bool replace);

// Renames a file or folder to a name that differs in letter case only, through a temporary
// name in the same folder, so that a file system that takes both spellings as one name takes
// the new one.
bool RenameLetterCase(const std::string &source, const std::string &destination);

// Creates a folder that only its owner may enter (0700), for a copy that gives it the
// source's mode once it is complete.
bool MakePrivateDirectoryAt(int to, const std::string &name);

// Gives the open folder `to` the owner (where permitted), extended attributes (the default
// ACL included), mode and times of the open folder `from`. User attributes the destination
// cannot keep (ENOTSUP) fail unless dropUnsupportedAttributes.
// times (when given) are the source's times as they were before its content was handled: a
// move takes the entries out and so changes them.
bool CopyDirectoryMetadata(int from, int to, bool dropUnsupportedAttributes, const TEntryStatus *times = nullptr);

// True for a name this program gives its temporary files (".velmordian-copy-XXXXXX", "-save-",
// "-link-").
bool IsProgramTemporaryName(const std::string &name);
// Removes from the folder the temporaries of this program that are older than this process
// and that no process holds open for writing (a writer keeps a lock on each); returns how many
// went, -1 (errno) when the folder cannot be read.
int SweepStaleTemporaries(const std::string &folder);
int SweepStaleTemporariesAt(int folder);
// When this process started, in seconds since 1970.
double ProcessStartTime();

// Test seam: new files are written under a temporary name even where the file system takes
// unnamed files.
void ForceNamedTemporaries(bool force);

// Test seam: every copy runs on the calling thread, its progress called between its chunks
// (large files are otherwise copied on a thread of their own, the progress called every 50 ms),
// and so does the walk of the file operation dialog.
void KeepCopiesOnCallingThread(bool keep);
bool CopiesStayOnCallingThread();

} // namespace Platform

// Copy, move, link and delete of one entry, named relative to open folders as the engine's
// walks name them, and the path forms of copy and move over them.
#include "Libraries/File.h"

#include "Libraries/Error.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "platform/TreeWalk.h"

#include <cerrno>

namespace {

constexpr const char *ThisUnit = "File";

// Picks the calling thread's own progress callback when one is set, otherwise the loader's, and
// passes it the fraction done, so 250 of 1000 bytes gives 0.25; its answer goes back to the copy.
// With no callback or a total of 0 it returns true without calling anything, which also avoids the
// division by zero.
bool CopyProgress(std::uint64_t done, std::uint64_t total)
{
    const std::function<bool(double)> &progress =
        ThisThreadCopyProgress ? ThisThreadCopyProgress : FileUnitLoader.OnCopyProgress;
    if (!progress || total == 0) return true;
    try {
        return progress(static_cast<double>(done) / static_cast<double>(total));
    } catch (...) {
        return true; // a failing progress display does not stop the copy
    }
}

// Counts bytes, not characters; callers refuse an over-long path with ENAMETOOLONG before any
// system call is made.
bool TooLong(const std::string &path)
{
    return path.size() > MaximumPathLength;
}

// A named stream that the destination refuses fails with the words of a stream's write; a
// source that changed under the copy says so.
void RaiseCopyFailure(TFunScope &Fun,
                      Platform::TCopyStep failed,
                      const char *words,
                      const std::string &source,
                      const std::string &destination)
{
    // A changed source is raised without an error code; a failure in the Attributes step uses the
    // words of a stream write, and every other step uses the caller's words with the last error.
    if (failed == Platform::TCopyStep::SourceChanged)
        Fun.Raise("The source file changed while it was being copied.", source, destination);
    else
        Fun.RaiseLastError(failed == Platform::TCopyStep::Attributes ? "Failed to write data." : words, source,
                           destination);
}

// The folder and name a path form names: the folder opened by its path (links on the way
// followed, as the user chose it).
struct TPathEntry
{
    // Owns the opened folder; At.Folder only borrows its handle, so At is usable only while this
    // entry lives.
    Platform::TTreeWalk Folder;
    TFileAt At;
    // Splits the path into folder and name; a bare name has no folder part and opens the current
    // folder ".". At.Path keeps the full path for error messages.
    bool Open(const std::string &path)
    {
        At.Path = path;
        At.Name = ExtractName(path);
        const std::string folder = ExtractDirectory(path);
        if (!Folder.Open(folder.empty() ? "." : folder)) return false;
        At.Folder = Folder.Handle();
        return true;
    }
};

// Across mounts: the copy (durable, with its folder) first, then the source goes.
void MoveAcrossMountsAt(TFunScope &Fun,
                        const TFileAt &source,
                        const TFileAt &destination,
                        bool overwrite,
                        bool dropUnsupportedStreams)
{
    // Read without following a final link, so a link is seen as itself and is moved as a link.
    Platform::TEntryStatus status;
    if (!Platform::EntryStatusAt(source.Folder, source.Name, status, false)) {
        Fun.RaiseLastError("Failed to move file.", source.Path, destination.Path);
        return;
    }
    // The link is recreated at the destination before the source link is removed; if the removal
    // fails, both links stay and the error is raised.
    if (status.IsSymbolicLink) {
        if (!Platform::CopySymbolicLinkAt(source.Folder, source.Name, destination.Folder, destination.Name, overwrite) ||
            !Platform::RemoveFileAt(source.Folder, source.Name))
            Fun.RaiseLastError("Failed to move file.", source.Path, destination.Path);
        return;
    }
    // Folders and other special entries are not copied across mounts; they fail with EXDEV, the
    // code the rename gave.
    if (!status.IsRegular) {
        Fun.Raise("Failed to move file.", source.Path, destination.Path, EXDEV);
        return;
    }
    // CopyFileAt overwrites this with the step that failed; Content stands when it reports nothing
    // else.
    Platform::TCopyStep failed = Platform::TCopyStep::Content;
    // The move sets the second copy option, which the plain copy leaves false.
    if (!Platform::CopyFileAt(source.Folder, source.Name, destination.Folder, destination.Name, overwrite, CopyProgress,
                              {dropUnsupportedStreams, true}, &failed)) {
        RaiseCopyFailure(Fun, failed, "Failed to move file.", source.Path, destination.Path);
        return;
    }
    // The source goes only after the whole copy succeeded; a failed removal leaves both files in
    // place.
    if (!Platform::RemoveFileAt(source.Folder, source.Name))
        Fun.RaiseLastError("Failed to move file.", source.Path, destination.Path);
}

} // namespace

// Removes by name inside the open folder; the error carries only the entry's path.
void MyDeleteFileAt(const TFileAt &file)
{
    TFunScope Fun(ThisUnit, "MyDeleteFile");
    Fun.Run([&] {
        if (!Platform::RemoveFileAt(file.Folder, file.Name)) Fun.RaiseLastError("Failed to delete file.", file.Path);
    });
}

// Both paths are checked for length first, then any copy failure is worded by RaiseCopyFailure for
// its failing step.
void MyCopyFileAt(const TFileAt &source, const TFileAt &destination, bool overwrite, bool dropUnsupportedStreams)
{
    TFunScope Fun(ThisUnit, "MyCopyFile");
    Fun.Run([&] {
        if (TooLong(source.Path) || TooLong(destination.Path)) {
            Fun.Raise("Failed to copy file.", source.Path, destination.Path, ENAMETOOLONG);
            return;
        }
        Platform::TCopyStep failed = Platform::TCopyStep::Content;
        if (!Platform::CopyFileAt(source.Folder, source.Name, destination.Folder, destination.Name, overwrite,
                                  CopyProgress, {dropUnsupportedStreams, false}, &failed))
            RaiseCopyFailure(Fun, failed, "Failed to copy file.", source.Path, destination.Path);
    });
}

// Copies the link itself, never what it points to; both path lengths are checked before the call.
void CopyLinkItselfAt(const TFileAt &source, const TFileAt &destination, bool overwrite)
{
    TFunScope Fun(ThisUnit, "CopyLinkItself");
    Fun.Run([&] {
        if (TooLong(source.Path) || TooLong(destination.Path)) {
            Fun.Raise("Failed to copy file.", source.Path, destination.Path, ENAMETOOLONG);
            return;
        }
        if (!Platform::CopySymbolicLinkAt(source.Folder, source.Name, destination.Folder, destination.Name, overwrite))
            Fun.RaiseLastError("Failed to copy file.", source.Path, destination.Path);
    });
}

// Makes a hard link to an existing file as the destination; the error names that existing path
// rather than a source entry.
void LinkToCopyAt(const std::string &existing, const TFileAt &destination, bool overwrite)
{
    TFunScope Fun(ThisUnit, "LinkToCopy");
    Fun.Run([&] {
        if (!Platform::LinkAt(existing, destination.Folder, destination.Name, overwrite))
            Fun.RaiseLastError("Failed to copy file.", existing, destination.Path);
    });
}

// A rename is tried first; only EXDEV, which a rename across mounts gives, falls back to copying
// and then removing the source. Every other rename error is raised as it is.
void MyMoveFileAt(const TFileAt &source, const TFileAt &destination, bool overwrite, bool dropUnsupportedStreams)
{
    TFunScope Fun(ThisUnit, "MyMoveFile");
    Fun.Run([&] {
        if (TooLong(source.Path) || TooLong(destination.Path)) {
            Fun.Raise("Failed to move file.", source.Path, destination.Path, ENAMETOOLONG);
            return;
        }
        if (Platform::RenameEntryAt(source.Folder, source.Name, destination.Folder, destination.Name, overwrite))
            return;
        if (Platform::LastErrorCode() != EXDEV) {
            Fun.RaiseLastError("Failed to move file.", source.Path, destination.Path);
            return;
        }
        MoveAcrossMountsAt(Fun, source, destination, overwrite, dropUnsupportedStreams);
    });
}

// The source is removed only when the link succeeded, so a failed link leaves it untouched; there
// is no length check on this path.
void MoveAsLinkToCopyAt(const TFileAt &source, const std::string &existingCopy, const TFileAt &destination,
                        bool overwrite)
{
    TFunScope Fun(ThisUnit, "MyMoveFile");
    Fun.Run([&] {
        if (!Platform::LinkAt(existingCopy, destination.Folder, destination.Name, overwrite) ||
            !Platform::RemoveFileAt(source.Folder, source.Name))
            Fun.RaiseLastError("Failed to move file.", source.Path, destination.Path);
    });
}

// ---- The path forms ----------------------------------------------------------------------------

void MyCopyFile(const std::string &source,
                const std::string &destination,
                bool overwrite,
                bool allowDecryptedDestination,
                bool dropUnsupportedStreams)
{
    (void)allowDecryptedDestination; // encrypted folders decrypt on reading anyway
    TFunScope Fun(ThisUnit, "MyCopyFile");
    Fun.Run([&] {
        if (TooLong(source) || TooLong(destination)) {
            Fun.Raise("Failed to copy file.", source, destination, ENAMETOOLONG);
            return;
        }
        // A symbolic link given by its path stands for what it points to.
        std::string real = source;
        Platform::TEntryStatus status;
        // When the status cannot be read, the path is kept as given and opening its folder reports
        // the failure; only a readable link is resolved to its real path.
        if (Platform::EntryStatus(source, status, false) && status.IsSymbolicLink && !Platform::RealPath(source, real)) {
            Fun.RaiseLastError("Failed to copy file.", source, destination);
            return;
        }
        TPathEntry from, to;
        if (!from.Open(real) || !to.Open(destination)) {
            Fun.RaiseLastError("Failed to copy file.", source, destination);
            return;
        }
        // Errors then name the path the caller gave, not the resolved one.
        from.At.Path = source;
        MyCopyFileAt(from.At, to.At, overwrite, dropUnsupportedStreams);
        Fun.CalleeFailed();
    });
}

// The folders on the way are opened following links, but the final name stays unresolved, so a
// link is copied as a link; the length check happens in CopyLinkItselfAt.
void CopyLinkItself(const std::string &source, const std::string &destination, bool overwrite)
{
    TFunScope Fun(ThisUnit, "CopyLinkItself");
    Fun.Run([&] {
        TPathEntry from, to;
        if (!from.Open(source) || !to.Open(destination)) {
            Fun.RaiseLastError("Failed to copy file.", source, destination);
            return;
        }
        CopyLinkItselfAt(from.At, to.At, overwrite);
        Fun.CalleeFailed();
    });
}

void MyMoveFile(const std::string &source,
                const std::string &destination,
                bool overwrite,
                bool dropUnsupportedStreams)
{
    TFunScope Fun(ThisUnit, "MyMoveFile");
    Fun.Run([&] {
        if (TooLong(source) || TooLong(destination)) {
            Fun.Raise("Failed to move file.", source, destination, ENAMETOOLONG);
            return;
        }
        // Only an identical path string returns early with nothing done; other spellings of the
        // same file go on to the rename.
        if (SamePath(source, destination) && source == destination) return;
        if (Platform::RenamePath(source, destination, overwrite)) return;
        if (Platform::LastErrorCode() != EXDEV) {
            Fun.RaiseLastError("Failed to move file.", source, destination);
            return;
        }
        // Reached only after EXDEV: the folders are opened by path so that the move can go on by
        // name across the mounts.
        TPathEntry from, to;
        if (!from.Open(source) || !to.Open(destination)) {
            Fun.RaiseLastError("Failed to move file.", source, destination);
            return;
        }
        MoveAcrossMountsAt(Fun, from.At, to.At, overwrite, dropUnsupportedStreams);
    });
}

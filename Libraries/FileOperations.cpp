// The basic file operations, the trash, running files, whole-file reads and writes, hashes.
#include "Libraries/File.h"

#include "Libraries/Error.h"
#include "Libraries/MyTime.h"
#include "Libraries/Program.h"
#include "Libraries/Sha1.h"
#include "platform/FileCopy.h"
#include "platform/FileHandle.h"
#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/MessageBoxes.h"
#include "platform/SafeRemove.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "platform/Trash.h"
#include "platform/TreeWalk.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {

// Unit name given to every TFunScope in this file, paired with each function's own name.
constexpr const char *ThisUnit = "File";

// True when the path has more bytes than MaximumPathLength. A path of exactly that length passes.
bool TooLong(const std::string &path)
{
    return path.size() > MaximumPathLength;
}

// ---- Trash ---------------------------------------------------------------------------------

std::string TwoDigits(int n)
{
    // Pads 0 to 9 with a leading zero, so 7 becomes "07" and 12 stays "12".
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Formats the moment of the call as year-month-dayThour:minute:second with two-digit parts. For
// example, month 3 and second 5 appear as "-03-" and ":05".
std::string DeletionDate()
{
    // Now() is read once so that the date and the time come from the same instant. Two reads could
    // straddle midnight and pair one day's date with the next day's time.
    const double now = Now();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second);
    return std::to_string(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day) + "T" + TwoDigits(hour) + ":" +
           TwoDigits(minute) + ":" + TwoDigits(second);
}

// True when the file starts with the four ELF bytes (0x7F then "ELF") or with "#!". A file that
// cannot be opened counts as neither.
bool IsElfOrScript(const std::string &path)
{
    const int handle = Platform::OpenForReading(path);
    if (handle < 0) return false;
    // Zeroed so that a short read leaves no stale bytes. The count is still checked, so a
    // three-byte file never passes the ELF test.
    char head[4] = {};
    const std::int64_t got = Platform::ReadFully(handle, head, sizeof head);
    // Closed before the comparison, so every path after a successful open releases the handle.
    Platform::CloseHandle(handle);
    return (got == 4 && head[0] == '\x7F' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (got >= 2 && head[0] == '#' && head[1] == '!');
}

} // namespace

// ---- File operations --------------------------------------------------------------------------

void MyDeleteFile(const std::string &path)
{
    TFunScope Fun(ThisUnit, "MyDeleteFile");
    Fun.Run([&] {
        // A false from RemoveFile raises with the last system error and the path.
        if (!Platform::RemoveFile(path)) Fun.RaiseLastError("Failed to delete file.", path);
    });
}

// Removes the destination beforehand only when all three hold: overwriting was asked for, the two
// paths do not name the same file, and the destination exists. The SamePath guard keeps a file
// from being deleted as its own destination. The removal's result is not checked.
void PrepareOverwrite(const std::string &source, const std::string &destination, bool overwrite)
{
    if (!overwrite || SamePath(source, destination) || !PathExists(destination)) return;
    Platform::RemoveFile(destination);
}

void MyRenameFile(const std::string &source, const std::string &destination, bool overwrite)
{
    TFunScope Fun(ThisUnit, "MyRenameFile");
    Fun.Run([&] {
        // Checked before any file system call, so a name that is too long is reported as
        // ENAMETOOLONG and nothing is touched.
        if (TooLong(destination)) {
            Fun.Raise("Failed to rename.", source, destination, ENAMETOOLONG);
            return;
        }
        // Renaming onto the same file (only the letter case or another hard link) never
        // deletes it first. The entries themselves are compared: a symbolic link and the file
        // it points to are two files, and renaming one onto the other is an overwrite.
        const bool sameFile = Platform::SameEntryByFileSystem(source, destination);
        // Where the file system takes both spellings as one name, a change of letter case
        // goes through a temporary name.
        if (sameFile && !Platform::SameEntry(source, destination) &&
            ExtractDirectory(source) == ExtractDirectory(destination) &&
            Platform::NamesDifferInCaseOnly(ExtractName(source), ExtractName(destination))) {
            // The case-only change ends here, so the ordinary rename below never runs after it.
            if (!Platform::RenameLetterCase(source, destination)) Fun.RaiseLastError("Failed to rename.", source, destination);
            return;
        }
        // The first attempt allows overwriting only when it was asked for and the entries differ.
        // Only when the two are one file does a second attempt force overwriting. For example,
        // with overwrite false and b a hard link of a, the first call can be refused because b
        // exists. The retry then replaces an entry that is only another name of the same file.
        if (!Platform::RenamePath(source, destination, overwrite && !sameFile) &&
            !(sameFile && Platform::RenamePath(source, destination, true)))
            Fun.RaiseLastError("Failed to rename.", source, destination);
    });
}

void RecycleFile(const std::string &path)
{
    TFunScope Fun(ThisUnit, "RecycleFile");
    Fun.Run([&] {
        // The full path without a trailing separator, so a folder given as "dir/" is trashed as
        // the folder itself.
        const std::string full = ExcludeTrailingBackslash(FullPath(path));
        // An empty result, a drive path or a missing entry is reported as ENOENT before any trash
        // is looked up.
        if (full.empty() || IsDrivePath(full) || !PathExists(full)) {
            Fun.Raise("Failed to recycle.", path, {}, ENOENT);
            return;
        }
        // The entry itself goes, on the file system where it lies: a symbolic link is never
        // followed to its target's.
        Platform::TTrashFolder trash;
        // Filled by TrashFolderFor when it refuses, and sent out as the second item of the error.
        std::string refused;
        if (!Platform::TrashFolderFor(full, trash, refused)) {
            Fun.RaiseLastError("Failed to recycle.", path, refused);
            return;
        }
        // The name the entry got inside the trash, which NoteTrashedFolderSize needs.
        std::string trashedName;
        // DeletionDate() is passed as the deletion time recorded with the entry.
        if (!Platform::MoveToTrash(full, trash, DeletionDate(), trashedName)) {
            Fun.RaiseLastError("Failed to recycle.", path, trash.Path);
            return;
        }
        // The trash's list of folder sizes lets a view of the trash show a folder's size at once;
        // a trash where it cannot be written only counts it again.
        Platform::NoteTrashedFolderSize(trash, trashedName);
    });
}

void DeleteDirectoryNoErrors(const std::string &path)
{
    TFunScope Fun(ThisUnit, "DeleteDirectoryNoErrors");
    Fun.Run([&] {
        // Without the trailing separator, ExtractDirectory and ExtractName split off the folder
        // itself rather than an empty last part.
        const std::string directory = ExcludeTrailingBackslash(path);
        Platform::TEntryStatus status;
        // Only an existing directory proceeds. Anything else raises "Can not find directory."
        if (!Platform::EntryStatus(directory, status, false) || !status.IsDirectory) {
            Fun.Raise("Can not find directory.", path);
            return;
        }
        // Through open folder handles below the folder's own: a folder swapped for a symbolic
        // link meanwhile is never followed, and what a link points to is never touched. What
        // cannot go stays; the rest goes.
        Platform::TTreeWalk parent;
        // The parent is opened first, and the folder is removed below that handle by its name. A
        // failure of either step raises with the last system error.
        if (!parent.Open(ExtractDirectory(directory)) ||
            !Platform::RemoveBelow(parent.Handle(), ExtractName(directory), true))
            Fun.RaiseLastError("Failed to delete directory content.", path);
    });
}

void CopyDeleteDirectory(const std::string &source, const std::string &destination, bool copy)
{
    TFunScope Fun(ThisUnit, "CopyDeleteDirectory");
    Fun.Run([&] {
        const std::string from = ExcludeTrailingBackslash(source);
        const std::string to = ExcludeTrailingBackslash(destination);
        // The empty-destination check comes before the source check, so an empty target is
        // reported even when the source is also missing.
        if (to.empty()) {
            Fun.Raise("Empty destination name.", source);
            return;
        }
        if (!Platform::DirectoryExists(from)) {
            Fun.Raise("Can not find directory.", source);
            return;
        }
        // The destination folder is created only when it is missing. An existing one is filled,
        // not replaced.
        if (!Platform::DirectoryExists(to) && !Platform::MakeDirectory(to)) {
            Fun.RaiseLastError("Failed to create directory.", destination);
            return;
        }
        // ReadDirectory calls the lambda for each entry. Returning true keeps the listing going,
        // so one entry that fails never stops the rest.
        const bool listed = Platform::ReadDirectory(from, [&](const Platform::TDirectoryEntry &entry) {
            const std::string child = from + "/" + entry.Name;
            const std::string target = to + "/" + entry.Name;
            // A link to a folder takes the link branch instead, so the walk never leaves the tree
            // through a symbolic link.
            if (entry.IsDirectory && !entry.IsSymbolicLink) {
                CopyDeleteDirectory(child, target, copy);
            } else if (entry.IsSymbolicLink) {
                std::string linkTarget;
                // The link is re-created with the same target text rather than copied through. On
                // a move, the source link is then removed.
                if (Platform::ReadSymbolicLink(child, linkTarget)) Platform::MakeSymbolicLink(linkTarget, target);
                if (!copy) Platform::RemoveFile(child);
            } else if (copy) {
                Platform::CopyRegularFile(child, target, true, nullptr);
            } else if (!Platform::RenamePath(child, target, true)) {
                if (Platform::CopyRegularFile(child, target, true, nullptr)) Platform::RemoveFile(child);
            }
            // This also clears a failure left by a recursive call for a subfolder, which has
            // already shown its own message box.
            FunStatContext.Reset(fsPerfect); // single files that fail are passed over
            return true;
        });
        if (!listed) {
            Fun.RaiseLastError("Failed to find first file.", source);
            return;
        }
        // On a move, the source folder goes last, after its entries. The result is not checked, so
        // a folder still holding entries stays where it is.
        if (!copy) Platform::RemoveDirectory(from);
    });
    // Checked after the scope has closed. Each level of recursion that fails shows its own message
    // when MessageBoxes is set.
    if (Fun.Failed() && MessageBoxes) MessageBoxes->Show("Error", "Failed to process directory.", MessageBoxStyle::Ok);
}

// ---- Running ------------------------------------------------------------------------------------

bool IsDirectlyExecutable(const std::string &path)
{
    Platform::TEntryStatus status;
    // Needs a regular file with an execute bit that also starts with ELF or "#!". In RunFile, a
    // file that has the bit but other content is passed to the default application instead.
    return Platform::EntryStatus(path, status, true) && status.IsRegular && status.AnyExecuteBit && IsElfOrScript(path);
}

void RunFile(const std::string &file,
             const std::string &parameters,
             const std::string &directory,
             bool minimized,
             bool quoteParameters)
{
    (void)minimized; // the desktop decides how new windows open
    // An empty name shows a message, and the status is reset to perfect, so callers see no failure
    // although nothing ran.
    if (file.empty()) {
        ShowErrorMessage("The name of the file is empty.");
        FunStatContext.Reset(fsPerfect);
        return;
    }
    TFunScope Fun(ThisUnit, "RunFile");
    Fun.Run([&] {
        std::vector<std::string> arguments;
        // With quoteParameters, the whole text is one argument; otherwise it is split as a command
        // line. For example, "a b" becomes ["a b"] or ["a", "b"].
        if (!parameters.empty()) arguments = quoteParameters ? std::vector<std::string>{parameters}
                                                             : Platform::SplitCommandLine(parameters);
        std::string program = file;
        // Any text containing "://" or starting with "mailto:" is treated as an address and never
        // looked up as a file.
        const bool address = file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
        // A bare name without a slash is looked up in PATH. When program comes back empty, the
        // later steps fall back to file.
        if (!address && file.find('/') == std::string::npos) program = Platform::FindInPath(file);
        const std::string workingDirectory = directory.empty() ? ProgramWorkingPath() : directory;
        bool started = false;
        std::string failure; // why the desktop did not open it
        // Three outcomes. A directly executable file starts detached. A non-address that does not
        // exist sets errno to ENOENT for the report below. Everything else, addresses included,
        // goes to the desktop's default application.
        if (!address && !program.empty() && IsDirectlyExecutable(program))
            started = Platform::StartDetached(program, arguments, workingDirectory);
        else if (!address && !PathExists(program.empty() ? file : program))
            errno = ENOENT;
        else
            started = Platform::OpenWithDefaultApplication(program.empty() ? file : program, failure);
        if (started) return;
        // With no reason from the desktop, the last system error is reported, which is errno in
        // the ENOENT case.
        if (failure.empty())
            Fun.RaiseLastError("Failed to run file.", file);
        else
            Fun.Raise("Failed to run file.", file, failure);
    });
}

void RunVerb(const std::string &file, const std::string &verb, const std::string &directory)
{
    // An empty name is quietly treated as success, unlike RunFile, which shows a message.
    if (file.empty()) {
        FunStatContext.Reset(fsPerfect);
        return;
    }
    TFunScope Fun(ThisUnit, "RunVerb");
    Fun.Run([&] {
        // An empty verb means "open". RunFile's failure is raised again under RunVerb with the
        // system error code RunFile left behind.
        if (verb == "open" || verb.empty()) {
            RunFile(file, {}, directory, false, false);
            if (Fun.CalleeFailed()) Fun.Raise("Failed to run verb.", file, verb, FunStatContext.systemErrorCode);
            return;
        }
        if (verb == "print") {
            const std::string lp = Platform::FindInPath("lp");
            // "--" ends lp's options, so a file name starting with "-" is printed rather than read
            // as an option. "/" is the working directory when none is given.
            if (lp.empty() || !Platform::StartDetached(lp, {"--", file}, directory.empty() ? "/" : directory))
                Fun.Raise("Failed to run verb.", file, verb, lp.empty() ? ENOENT : Platform::LastErrorCode());
            return;
        }
        if (verb == "properties") {
            // A set handler replaces the built-in message box. The check after it lets a failure
            // inside the handler count for this scope.
            if (OnShowProperties) {
                OnShowProperties(file);
                Fun.CalleeFailed();
                return;
            }
            // Loads the entry's size, attributes and modification time. A failed load returns
            // before anything is shown.
            TFileInfo info;
            info.Load(file);
            if (Fun.CalleeFailed()) return;
            ShowInfoMessage(file + "\n\nSize: " + FileSizeText(5, 1, info.size) + "\nAttributes: " +
                            AttributesText(info.attributes) + "\nModified: " + LongDateText(info.modified) + " " +
                            LongTimeText(info.modified));
            return;
        }
        // Any other verb is refused with ENOTSUP.
        Fun.Raise("Failed to run verb.", file, verb, ENOTSUP);
    });
}

// When set, OpenWith calls it instead of the platform's application chooser.
std::function<void(const std::string &file, const std::string &directory)> OnOpenWith;
// When set, the "properties" verb calls it instead of showing the built-in information message.
std::function<void(const std::string &file)> OnShowProperties;

void OpenWith(const std::string &file, const std::string &directory)
{
    TFunScope Fun(ThisUnit, "OpenWith");
    Fun.Run([&] {
        if (OnOpenWith) {
            OnOpenWith(file, directory);
            Fun.CalleeFailed();
            return;
        }
        if (!Platform::OpenWithChooser(file)) Fun.RaiseLastError("Failed to run file.", file);
    });
}

void OpenSite(const std::string &address, const std::string &failMessage)
{
    TFunScope Fun(ThisUnit, "OpenSite");
    Fun.Run([&] {
        std::string failure;
        if (!Platform::OpenWithDefaultApplication(address, failure)) Fun.Raise("Failed to run file.", address, failure);
    });
    // Shown after the scope closes, using the caller's message instead of the raised text.
    Fun.ShowIfFailed(failMessage);
}

// ---- Whole files ----------------------------------------------------------------------------------

std::int64_t LoadFileToBuffer(const std::string &path, void *buffer, std::int64_t capacity, bool truncate)
{
    // Stays 0 on every failure, so a return of 0 means nothing was loaded.
    std::int64_t count = 0;
    TFunScope Fun(ThisUnit, "LoadFileToBuffer");
    Fun.Run([&] {
        const int handle = Platform::OpenForReading(path);
        if (handle < 0) {
            Fun.RaiseLastError("Failed to load.", path);
            return;
        }
        // A heap copy of the handle with a closing deleter, so every return out of the lambda
        // closes the file.
        const std::unique_ptr<int, void (*)(int *)> closer(new int(handle), [](int *h) {
            Platform::CloseHandle(*h);
            delete h;
        });
        const std::int64_t size = Platform::HandleSize(handle);
        // An empty file and a size error both fail. The error code is 0 for the empty file and the
        // last error for a negative size.
        if (size <= 0) {
            Fun.Raise("Failed to load, or empty file.", path, {}, size < 0 ? Platform::LastErrorCode() : 0);
            return;
        }
        std::int64_t wanted = size;
        // For example, size 5000 with capacity 4096 reads 4096 bytes under a warning when truncate
        // is set. Without truncate it raises, and nothing is read.
        if (size > capacity) {
            if (!truncate) {
                Fun.Raise("File size too big.", std::to_string(size), std::to_string(capacity));
                return;
            }
            wanted = capacity;
            // A warning, not a failure, so the read below still happens.
            Fun.RaiseAt(fsWarning, __LINE__, "File size too big.", std::to_string(size), std::to_string(capacity));
        }
        // Only a negative result counts as an error here.
        if (Platform::ReadFully(handle, buffer, static_cast<std::size_t>(wanted)) < 0) {
            Fun.RaiseLastError("Failed to load.", path);
            return;
        }
        count = wanted;
    });
    return count;
}

void SaveBufferToFile(const std::string &path, const void *buffer, std::size_t count)
{
    TFunScope Fun(ThisUnit, "SaveBufferToFile");
    Fun.Run([&] {
        // One call writes the whole buffer. Any failure raises with the last system error.
        if (!Platform::WriteWholeFile(path, buffer, count)) Fun.RaiseLastError("Failed to save.", path);
    });
}

std::string HashFile(const std::string &path, bool (*progress)(void *userData, std::uint64_t done), void *userData)
{
    // Stays empty on any failure or user abort, so an empty result means no digest.
    std::string digest;
    TFunScope Fun(ThisUnit, "HashFile");
    Fun.Run([&] {
        const int handle = Platform::OpenForReading(path);
        if (handle < 0) {
            Fun.RaiseLastError("Failed to open file.", path);
            return;
        }
        const std::unique_ptr<int, void (*)(int *)> closer(new int(handle), [](int *h) {
            Platform::CloseHandle(*h);
            delete h;
        });
        // The size is used only to stop without a further read once the expected bytes are in.
        const std::int64_t size = Platform::HandleSize(handle);
        if (size < 0) {
            Fun.RaiseLastError("Failed to get file size.", path);
            return;
        }
        // Progress counts blocks of 1000000 bytes; the reads are smaller, so that the bytes
        // are still in the processor's cache when the digest takes them.
        constexpr std::size_t Block = 1000000;
        // 131072 bytes per read. A full block is then seven whole pieces (917504 bytes) and one of
        // 82496.
        constexpr std::size_t Piece = 128 * 1024;
        const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[Piece]());
        TSha1 hasher;
        std::uint64_t done = 0;
        for (;;) {
            std::size_t inBlock = 0;
            bool ended = false;
            // Fills at most one progress block. A read shorter than asked marks the end of the
            // file.
            while (inBlock < Block) {
                const std::size_t wanted = std::min(Piece, Block - inBlock);
                const std::int64_t got = Platform::ReadFully(handle, buffer.get(), wanted);
                if (got < 0) {
                    Fun.RaiseLastError("Failed to read data.", path);
                    return;
                }
                hasher.Update(buffer.get(), static_cast<std::size_t>(got));
                inBlock += static_cast<std::size_t>(got);
                if (static_cast<std::size_t>(got) < wanted) {
                    ended = true;
                    break;
                }
            }
            done += inBlock;
            // A progress callback that returns true aborts with a warning, and the digest stays
            // empty.
            if (progress && progress(userData, done)) {
                Fun.RaiseAt(fsWarning, __LINE__, "User abort.", path);
                return;
            }
            // Ends on a short read or once the size is reached. For example, a 2500000-byte file
            // reports 1000000, 2000000 and 2500000. A file of exactly 1000000 bytes stops after
            // one block, without an extra empty read.
            if (ended || done >= static_cast<std::uint64_t>(size)) break;
        }
        // Converts the final SHA-1 digest to hexadecimal text.
        digest = Sha1DigestHexText(hasher.Final());
    });
    return digest;
}

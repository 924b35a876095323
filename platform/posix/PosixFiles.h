// Helpers shared by the Linux file primitives: descriptor and errno guards, the status record
// of a statx answer, and the rename that never replaces.
#pragma once

#include "platform/FileSystem.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Posix {

// Keeps errno across clean-up calls.
class TKeepErrno
{
public:
    TKeepErrno() : Saved(errno) {}
    ~TKeepErrno() { errno = Saved; }
    TKeepErrno(const TKeepErrno &) = delete;
    TKeepErrno &operator=(const TKeepErrno &) = delete;

private:
    int Saved;
};

// Closes a descriptor when it goes out of scope.
class TFd
{
public:
    explicit TFd(int handle = -1) : Value(handle) {}
    ~TFd() { Close(); }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    TFd(TFd &&other) noexcept : Value(other.Release()) {}
    TFd &operator=(TFd &&other) noexcept
    {
        if (this != &other) {
            Close();
            Value = other.Release();
        }
        return *this;
    }
    int Get() const { return Value; }
    int Release()
    {
        const int handle = Value;
        Value = -1;
        return handle;
    }
    bool Close()
    {
        if (Value < 0) return true;
        const int handle = Value;
        Value = -1;
        return ::close(handle) == 0;
    }

private:
    int Value;
};

// The program's status record of a statx answer.
void FillEntryStatus(const struct statx &info, TEntryStatus &status);
// The test seam of RenamePath: rename as on a file system without a no-replace rename.
bool RenameReservationIsForced();
// Renames an entry of one folder to a name in another (both relative to open handles). Without
// replace an existing destination fails with EEXIST; where the file system has no no-replace
// rename the name is first reserved by an exclusive create.
bool RenameAt(int fromDirectory, const char *fromName, int toDirectory, const char *toName, bool replace);

// A new file written beside the name it will take: unnamed (O_TMPFILE) where the file system
// allows, else under a temporary name of this program (".velmordian-" + kind + "-XXXXXX").
// Either way it holds a write lock while it lives, which tells the sweep that its writer is
// still there. Destroyed unpublished, it leaves nothing.
class TNewFile
{
public:
    TNewFile() = default;
    ~TNewFile() { Discard(); }
    TNewFile(const TNewFile &) = delete;
    TNewFile &operator=(const TNewFile &) = delete;
    // Creates the file in the open folder, readable and writable by its owner alone.
    bool Create(int directory, const char *kind);
    int Handle() const { return File.Get(); }
    bool Unnamed() const { return TemporaryName.empty(); }
    // Gives the file its name in the folder (replacing an existing one only with replace).
    bool Publish(const std::string &name, bool replace);
    // Closes the file; a named temporary not yet published is removed.
    void Discard();
    // Closes the handle (reporting a failed close) but keeps the file as it is named.
    bool CloseHandle() { return File.Close(); }

private:
    void Lock();
    TFd File;
    int Directory = -1;
    std::string TemporaryName;
    bool Published = false;
};

// A temporary name of this program: ".velmordian-" + kind + "-" + six letters or digits.
std::string TemporaryNameOf(const char *kind);

// The source's extended attributes onto the destination: user ones (named streams; refused
// ones fail with failedStep Attributes unless dropUnsupportedUser tolerates ENOTSUP), POSIX
// ACLs (refused ones fail where the destination keeps modes), security and trusted ones where
// permitted. Other system attributes belong to the file system and are not copied.
bool CopyExtendedAttributes(int from, int to, bool dropUnsupportedUser, TCopyStep *failedStep);
// Gives the destination the source's owner and group where permitted; kept is false when they
// could not both be kept (the caller then drops the set-id bits). False only on a failure
// other than a refusal.
bool CopyOwner(int to, const struct stat &source, bool &kept);
// The mode bits to give a copy whose owner was not kept: without set-user, set-group and sticky.
inline mode_t ModeOfCopy(const struct stat &source, bool ownerKept)
{
    const mode_t mode = source.st_mode & 07777;
    return ownerKept ? mode : (mode & ~static_cast<mode_t>(S_ISUID | S_ISGID | S_ISVTX));
}
// A refusal of owner, mode or times by a file system that keeps none of them.
bool IsRefusedMetadata(int code);

} // namespace Platform::Posix

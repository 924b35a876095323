// The walk over a tree through open folder handles (openat2/openat, getdents64, statx,
// unlinkat), on Linux.
#include "platform/TreeWalk.h"

#include "platform/posix/PosixFiles.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {
namespace {

using Posix::TFd;
using Posix::TKeepErrno;

// 0 not tried yet, 1 the kernel has openat2, -1 it has not.
std::atomic<int> Openat2State{0};

// The statx fields asked for on each entry: the basic stats plus the birth time. EntryStatusAt
// also asks for the mount id.
constexpr unsigned StatusMask = STATX_BASIC_STATS | STATX_BTIME;

// True only for exactly "." and "..", so names such as ".hidden" or "..." are kept. name[1] and
// name[2] are read only after the character before them matched, so a one-character name is never
// read past its terminating NUL.
bool IsDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A trailing slash is not doubled. ("/", "etc") gives "/etc", ("a", "b") gives "a/b", and an empty
// directory gives the name alone.
std::string JoinPath(const std::string &directory, const std::string &name)
{
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Maps getdents64's d_type. A file system that does not fill in the type gives DT_UNKNOWN, and
// only a stat can then tell the kind.
TEntryKind KindOfType(unsigned char type)
{
    switch (type) {
    case DT_UNKNOWN: return TEntryKind::Unknown;
    case DT_REG: return TEntryKind::Regular;
    case DT_DIR: return TEntryKind::Directory;
    case DT_LNK: return TEntryKind::SymbolicLink;
    default: return TEntryKind::Other;
    }
}

// Maps a full statx mode, so unlike KindOfType it never yields Unknown.
TEntryKind KindOfMode(std::uint32_t mode)
{
    const auto m = static_cast<mode_t>(mode);
    if (S_ISREG(m)) return TEntryKind::Regular;
    if (S_ISDIR(m)) return TEntryKind::Directory;
    if (S_ISLNK(m)) return TEntryKind::SymbolicLink;
    return TEntryKind::Other;
}

} // namespace

// Opens name as a subfolder directly below directory, following no symlink, and returns the handle
// or -1 with errno set. Openat2State remembers across calls, and across threads through the
// atomic, whether openat2 exists, so each later call goes straight to the right path.
int OpenChildDirectory(int directory, const std::string &name)
{
    constexpr int Flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Taken while openat2 is untried (0) or known to exist (1). Once it is marked -1, every later
    // call skips it.
    if (Openat2State.load(std::memory_order_relaxed) >= 0) {
        open_how how{};
        how.flags = Flags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        for (;;) {
            const long handle = ::syscall(SYS_openat2, directory, name.c_str(), &how, sizeof how);
            if (handle >= 0) {
                Openat2State.store(1, std::memory_order_relaxed);
                return static_cast<int>(handle);
            }
            if (errno == EAGAIN || errno == EINTR) continue; // a rename raced the lookup
            break;
        }
        // Any failure other than ENOSYS is the real answer for this name. ENOSYS means the kernel
        // lacks openat2, so the fallback below is used from now on.
        if (errno != ENOSYS) return -1;
        Openat2State.store(-1, std::memory_order_relaxed);
    }
    // openat with O_NOFOLLOW checks only the last component, so a name with a slash or ".." could
    // leave the folder. Such names are refused with EXDEV, the errno openat2 itself gives when
    // RESOLVE_BENEATH would be escaped.
    if (name.find('/') != std::string::npos || name == "..") {
        errno = EXDEV;
        return -1;
    }
    return ::openat(directory, name.c_str(), Flags);
}

TTreeWalk::~TTreeWalk()
{
    Close();
}

// Closes each level's handle that is still open; levels at -1 were closed by Push already.
// Afterwards Handle() returns -1 and the path is empty.
void TTreeWalk::Close()
{
    for (const TLevel &level : Levels)
        if (level.Handle >= 0) ::close(level.Handle);
    Levels.clear();
    CurrentPath.clear();
}

// Takes ownership of handle. If fstat fails, the handle is closed and false returned, so the
// caller never owns it after the call. The device and inode recorded here let Leave check a folder
// it reopens through "..".
bool TTreeWalk::Push(int handle, std::size_t pathLength)
{
    struct stat info{};
    if (::fstat(handle, &info) != 0) {
        TKeepErrno keep;
        ::close(handle);
        return false;
    }
    Levels.push_back({handle, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      pathLength});
    // Handles far above the current folder are opened again on the way back.
    if (Levels.size() > MaximumOpenHandles) {
        // Keeps at most MaximumOpenHandles handles open, the deepest ones. With a limit of 3,
        // pushing the fourth level closes index 0 while indices 1 to 3 stay open.
        TLevel &far = Levels[Levels.size() - 1 - MaximumOpenHandles];
        if (far.Handle >= 0) {
            ::close(far.Handle);
            far.Handle = -1;
        }
    }
    return true;
}

// Starts a new walk. Unlike Enter, the path itself may pass through symlinks. One trailing slash
// is dropped but "/" is kept, so "/tmp/" becomes "/tmp" and PathOf("x") gives "/tmp/x".
bool TTreeWalk::Open(const std::string &path)
{
    Close();
    const int handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return false;
    CurrentPath = path;
    if (CurrentPath.size() > 1 && CurrentPath.back() == '/') CurrentPath.pop_back();
    return Push(handle, CurrentPath.size());
}

// The parent is opened only to reach the child, and an empty parent means the current folder. The
// child itself goes through OpenChildDirectory, so the walk's root cannot be a symlink or contain
// "..".
bool TTreeWalk::OpenChild(const std::string &parent, const std::string &name)
{
    Close();
    TFd top(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.Get() < 0) return false;
    const int handle = OpenChildDirectory(top.Get(), name);
    if (handle < 0) return false;
    CurrentPath = JoinPath(parent, name);
    return Push(handle, CurrentPath.size());
}

// Descends one level below the current folder and fails with EBADF when no walk is open. If Push
// fails, CurrentPath is cut back to base so the path still names the current level.
bool TTreeWalk::Enter(const std::string &name)
{
    const int parent = Handle();
    if (parent < 0) {
        errno = EBADF;
        return false;
    }
    const int handle = OpenChildDirectory(parent, name);
    if (handle < 0) return false;
    const std::size_t base = CurrentPath.size();
    CurrentPath = JoinPath(CurrentPath, name);
    if (Push(handle, CurrentPath.size())) return true;
    CurrentPath.resize(base);
    return false;
}

// Pops the current level and returns true even when nothing is open. When the parent's handle was
// closed by Push, it is reopened through ".." and kept only if its device and inode match what
// Push recorded. Otherwise the whole walk is closed and errno is ESTALE.
bool TTreeWalk::Leave()
{
    if (Levels.empty()) return true;
    TLevel current = Levels.back();
    Levels.pop_back();
    if (Levels.empty()) {
        if (current.Handle >= 0) ::close(current.Handle);
        CurrentPath.clear();
        return true;
    }
    TLevel &parent = Levels.back();
    bool reached = true;
    if (parent.Handle < 0) {
        // Back up through "..": it must still be the folder the walk came down from.
        const int handle = current.Handle >= 0
                               ? ::openat(current.Handle, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                               : -1;
        struct stat info{};
        if (handle >= 0 && ::fstat(handle, &info) == 0 && static_cast<std::uint64_t>(info.st_dev) == parent.Device &&
            static_cast<std::uint64_t>(info.st_ino) == parent.Inode) {
            parent.Handle = handle;
        } else {
            if (handle >= 0) ::close(handle);
            reached = false;
        }
    }
    if (current.Handle >= 0) ::close(current.Handle);
    // Cut back even on failure, though the Close that follows then clears it anyway.
    CurrentPath.resize(parent.PathLength);
    if (reached) return true;
    Close();
    errno = ESTALE;
    return false;
}

int TTreeWalk::Handle() const
{
    return Levels.empty() ? -1 : Levels.back().Handle;
}

std::string TTreeWalk::PathOf(const std::string &name) const
{
    return JoinPath(CurrentPath, name);
}

std::uint64_t TTreeWalk::Device() const
{
    return Levels.empty() ? 0 : Levels.back().Device;
}

std::uint64_t TTreeWalk::Inode() const
{
    return Levels.empty() ? 0 : Levels.back().Inode;
}

// lseek rewinds the folder, so each call lists it from the start, and getdents64 reads records
// into a 32 KiB buffer. onEntry runs once per entry except "." and "..". With withStatus, each
// entry is stat'ed without following links and the kind comes from its mode; if that stat fails,
// the d_type kind, a null status and the errno are passed on.
bool TTreeWalk::List(TOnEntry onEntry, void *context, bool withStatus) const
{
    const int directory = Handle();
    if (directory < 0) {
        errno = EBADF;
        return false;
    }
    if (::lseek(directory, 0, SEEK_SET) < 0) return false;
    // Mirrors the kernel's linux_dirent64 layout: inode, offset, record length, type, then the
    // NUL-terminated name.
    struct TRawEntry
    {
        std::uint64_t Inode;
        std::int64_t Offset;
        unsigned short Length;
        unsigned char Type;
        char Name[1];
    };
    alignas(8) char buffer[1 << 15];
    TEntryStatus status;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, directory, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        for (long at = 0; at < got;) {
            const auto *raw = reinterpret_cast<const TRawEntry *>(buffer + at);
            const char *name = buffer + at + offsetof(TRawEntry, Name);
            // Advanced before any continue, so skipping "." or ".." cannot loop on the same
            // record.
            at += raw->Length;
            if (IsDotOrDotDot(name)) continue;
            TEntryKind kind = KindOfType(raw->Type);
            if (!withStatus) {
                onEntry(context, name, std::strlen(name), kind, nullptr, 0);
                continue;
            }
            struct statx info{};
            if (::statx(directory, name, AT_SYMLINK_NOFOLLOW, StatusMask, &info) != 0) {
                onEntry(context, name, std::strlen(name), kind, nullptr, errno);
                continue;
            }
            Posix::FillEntryStatus(info, status);
            onEntry(context, name, std::strlen(name), KindOfMode(info.stx_mode), &status, 0);
        }
    }
}

// Appends to entries without clearing them first. When no status came, an entry's Status keeps its
// default value.
bool TTreeWalk::List(std::vector<TWalkEntry> &entries, bool withStatus) const
{
    const auto add = [](void *context, const char *name, std::size_t length, TEntryKind kind,
                        const TEntryStatus *status, int error) {
        TWalkEntry &entry = static_cast<std::vector<TWalkEntry> *>(context)->emplace_back();
        entry.Name.assign(name, length);
        entry.Kind = kind;
        entry.Error = error;
        if (status) entry.Status = *status;
    };
    return List(add, &entries, withStatus);
}

// follow decides whether a final symlink is resolved. The mount id is asked for here in addition
// to StatusMask.
bool EntryStatusAt(int folder, const std::string &name, TEntryStatus &status, bool follow)
{
    struct statx info{};
    if (::statx(folder, name.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW, StatusMask | STATX_MNT_ID, &info) != 0)
        return false;
    Posix::FillEntryStatus(info, status);
    return true;
}

// With flags 0, unlinkat removes only non-folders; a folder fails with EISDIR.
bool RemoveFileAt(int folder, const std::string &name)
{
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool TTreeWalk::Status(const std::string &name, TEntryStatus &status, bool follow) const
{
    return EntryStatusAt(Handle(), name, status, follow);
}

bool TTreeWalk::RemoveFile(const std::string &name) const
{
    return RemoveFileAt(Handle(), name);
}

// AT_REMOVEDIR removes only an empty folder; one with entries fails with ENOTEMPTY.
bool TTreeWalk::RemoveDirectory(const std::string &name) const
{
    return ::unlinkat(Handle(), name.c_str(), AT_REMOVEDIR) == 0;
}

int OpenRegularAt(int folder, const std::string &name, std::uint64_t &size, bool followLink)
{
    // The kind is known before anything is opened: a pipe or a device is never opened.
    struct stat before{};
    if (::fstatat(folder, name.c_str(), &before, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return -1;
    // Without followLink, a link is refused with ELOOP. Any other non-regular kind is refused with
    // EINVAL.
    if (S_ISLNK(before.st_mode) || !S_ISREG(before.st_mode)) {
        errno = S_ISLNK(before.st_mode) ? ELOOP : EINVAL;
        return -1;
    }
    // O_NONBLOCK keeps the open from blocking if the entry was swapped for a pipe after the check,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    TFd file(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (file.Get() < 0) return -1;
    struct stat info{};
    if (::fstat(file.Get(), &info) != 0) return -1;
    // A different inode or device than the first check saw means the entry was replaced between
    // the stat and the open.
    if (!S_ISREG(info.st_mode) || info.st_ino != before.st_ino || info.st_dev != before.st_dev) {
        errno = EAGAIN; // replaced in between
        return -1;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    // Files over 1 MiB (1048576 bytes) get a sequential read-ahead hint.
    if (size > (1u << 20)) ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file.Release();
}

// Never follows a final symlink.
int TTreeWalk::OpenRegular(const std::string &name, std::uint64_t &size) const
{
    return OpenRegularAt(Handle(), name, size, false);
}

} // namespace Platform

// File system primitives on Linux.
#include "platform/FileSystem.h"
#include "platform/FileCopy.h"
#include "platform/posix/PosixFiles.h"

#include "platform/FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <cstddef>
#include <unistd.h>
#include <thread>
#include <vector>

namespace Platform {
namespace {

// Keeps errno across clean-up calls.
class TErrnoKeeper
{
public:
    // Captures errno on construction and restores it on destruction; made right after a failing
    // call, it lets clean-up calls run without hiding the first error.
    TErrnoKeeper() : Saved(errno) {}
    ~TErrnoKeeper() { errno = Saved; }
    TErrnoKeeper(const TErrnoKeeper &) = delete;
    TErrnoKeeper &operator=(const TErrnoKeeper &) = delete;

private:
    int Saved;
};

// Closes a descriptor when it goes out of scope.
class THandle
{
public:
    // Owns one descriptor; -1 means none.
    explicit THandle(int handle = -1) : Value(handle) {}
    ~THandle() { Close(); }
    THandle(const THandle &) = delete;
    THandle &operator=(const THandle &) = delete;
    int Get() const { return Value; }
    // Value is reset before close, so a failing close is never retried by the destructor; an empty
    // handle closes with true.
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

// "a/b" gives "a", "/a" gives "/", "a" gives "." and "a/" gives "a".
std::string DirectoryOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies the user extended attributes of one open file to another. A source whose file system
// keeps none has none to copy; a destination that keeps none refuses them (ENOTSUP) unless
// dropUnsupported is set.
bool CopyUserAttributes(int from, int to, bool dropUnsupported)
{
    // One set of buffers for every file of a long copy.
    thread_local std::vector<char> names(4096);
    thread_local std::vector<char> value;
    ssize_t length = 0;
    for (;;) {
        // The names come back NUL-separated; on ERANGE the buffer grows fourfold (4096, 16384,
        // ...) and stays that size for the thread's later copies.
        length = ::flistxattr(from, names.data(), names.size());
        if (length >= 0) break;
        // A source file system that keeps no attributes has none to copy, which counts as success.
        if (errno == ENOTSUP) return true;
        if (errno != ERANGE) return false;
        names.resize(names.size() * 4);
    }
    for (ssize_t at = 0; at < length;) {
        const char *name = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        // Only the "user." namespace is copied; other namespaces are skipped.
        if (std::strncmp(name, "user.", 5) != 0) continue;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        // A zero-length value needs no second read.
        const ssize_t got = size == 0 ? 0 : ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0) return false;
        // With flags 0 the attribute is created or replaced; the first refusal ends the copy,
        // giving true only for ENOTSUP when dropUnsupported is set.
        if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0)
            return dropUnsupported && errno == ENOTSUP;
    }
    return true;
}

// Test seam: the path of file systems without a no-replace rename.
bool RenameReservationForced = false;

// Takes a name that must not exist yet, as a placeholder that a rename then replaces.
bool ReserveName(const std::string &path, bool directory)
{
    // A folder placeholder of mode 0700 and a file of mode 0600 are open only to the owner until
    // the rename replaces them.
    if (directory) return ::mkdir(path.c_str(), 0700) == 0;
    // O_EXCL fails with EEXIST on any existing name, a dangling symbolic link included, so two
    // callers cannot both take one name.
    THandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    return file.Get() >= 0 && file.Close();
}

// "a/b" gives "b", "a" gives "a", and "a/" gives an empty name.
std::string NameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

namespace {

// Declared ahead so EntryStatus can use it; it is defined further down in a reopened anonymous
// namespace.
void FillStatus(const struct statx &info, TEntryStatus &status);

} // namespace

bool EntryStatus(const std::string &path, TEntryStatus &status, bool followLinks)
{
    struct statx info{};
    // With followLinks the call describes a link's target, otherwise the link itself.
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID;
    if (::statx(AT_FDCWD, path.c_str(), flags, mask, &info) != 0) return false;
    FillStatus(info, status);
    return true;
}

namespace {

void FillStatus(const struct statx &info, TEntryStatus &status)
{
    // Reset so every field this call does not fill keeps its default.
    status = TEntryStatus();
    const auto mode = static_cast<mode_t>(info.stx_mode);
    status.Mode = info.stx_mode;
    status.IsSymbolicLink = S_ISLNK(mode);
    status.IsDirectory = S_ISDIR(mode);
    status.IsRegular = S_ISREG(mode);
    status.OwnerCanWrite = (mode & S_IWUSR) != 0;
    status.AnyExecuteBit = (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    status.Compressed = (info.stx_attributes & STATX_ATTR_COMPRESSED) != 0;
    status.Encrypted = (info.stx_attributes & STATX_ATTR_ENCRYPTED) != 0;
#ifdef STATX_ATTR_MOUNT_ROOT
    // Set only where the headers define the flag; elsewhere IsMountRoot keeps its default.
    status.IsMountRoot = (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    status.Size = info.stx_size;
    status.Links = info.stx_nlink;
    status.Device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    status.Inode = info.stx_ino;
    // When the kernel reports no mount id, the device number stands in, so two entries on one
    // device still compare equal here.
    status.MountId = (info.stx_mask & STATX_MNT_ID) ? info.stx_mnt_id : status.Device;
    // Well below the size in allocated blocks: a sparse file.
    status.Sparse = status.IsRegular && info.stx_size > 65536 &&
                    info.stx_blocks * 512 < info.stx_size / 2;
    status.ModifiedSeconds = info.stx_mtime.tv_sec;
    status.ModifiedNanoseconds = info.stx_mtime.tv_nsec;
    status.AccessedSeconds = info.stx_atime.tv_sec;
    status.AccessedNanoseconds = info.stx_atime.tv_nsec;
    // Without a birth time the modified time stands in, so callers always get some birth time.
    if (info.stx_mask & STATX_BTIME) {
        status.BornSeconds = info.stx_btime.tv_sec;
        status.BornNanoseconds = info.stx_btime.tv_nsec;
    } else {
        status.BornSeconds = status.ModifiedSeconds;
        status.BornNanoseconds = status.ModifiedNanoseconds;
    }
}

} // namespace

// Follows links on both sides: a link and its target are the same file here, and any stat failure
// gives false.
bool SameFile(const std::string &a, const std::string &b)
{
    struct stat first{}, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Does not follow links: a link and its target are different entries here.
bool SameEntry(const std::string &a, const std::string &b)
{
    struct stat first{}, second{};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Follows links, so a link reports the size of its target.
bool FileSize(const std::string &path, std::uint64_t &size)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// Returns true when the listing ends or onEntry answers false; false with errno set when opening
// or reading fails.
bool ReadDirectory(const std::string &path, const std::function<bool(const TDirectoryEntry &)> &onEntry)
{
    DIR *directory = ::opendir(path.c_str());
    if (!directory) return false;
    const int descriptor = ::dirfd(directory);
    for (;;) {
        errno = 0; // readdir's end and its failure differ only in errno
        const dirent *raw = ::readdir(directory);
        if (!raw) break;
        TDirectoryEntry entry;
        entry.Name = raw->d_name;
        // "." and ".." are dropped before onEntry sees them.
        if (entry.Name == "." || entry.Name == "..") continue;
        unsigned char type = raw->d_type;
        // File systems that give no type in the listing are asked through fstatat; anything that
        // is neither a folder nor a link then counts as DT_REG, and if fstatat fails both flags
        // stay false.
        if (type == DT_UNKNOWN) {
            struct stat info{};
            if (::fstatat(descriptor, raw->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(info.st_mode) ? DT_DIR : (S_ISLNK(info.st_mode) ? DT_LNK : DT_REG);
        }
        entry.IsDirectory = type == DT_DIR;
        entry.IsSymbolicLink = type == DT_LNK;
        if (!onEntry(entry)) {
            // The callback may leave errno set, so it is cleared to make an early stop count as
            // success.
            errno = 0;
            break;
        }
    }
    // Captured before closedir, which may change errno.
    const int code = errno;
    ::closedir(directory);
    errno = code;
    return code == 0;
}

bool RemoveFile(const std::string &path)
{
    return ::unlink(path.c_str()) == 0;
}

bool RemoveDirectory(const std::string &path)
{
    return ::rmdir(path.c_str()) == 0;
}

bool RenamePath(const std::string &source, const std::string &destination, bool replace)
{
    // With replace set, a plain rename silently replaces an existing destination.
    if (replace) return ::rename(source.c_str(), destination.c_str()) == 0;
    if (!RenameReservationForced) {
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // EINVAL or ENOSYS means the file system or kernel lacks the flag; any other error, EEXIST
        // among them, is final.
        if (errno != EINVAL && errno != ENOSYS) return false;
    }
    // A file system without the no-replace flag: an exclusive create of the destination fails
    // on an existing name, and whoever comes later finds the name taken. The rename then
    // replaces only the placeholder (a directory replaces an empty directory).
    struct stat info{};
    // lstat, so a link source reserves a plain file and not a folder.
    if (::lstat(source.c_str(), &info) != 0) return false;
    const bool directory = S_ISDIR(info.st_mode);
    if (!ReserveName(destination, directory)) return false;
    // The rename replaces the placeholder: a file replaces an empty file, a folder an empty
    // folder.
    if (::rename(source.c_str(), destination.c_str()) == 0) return true;
    // The caller sees the rename's error, not one from removing the placeholder.
    TErrnoKeeper keep;
    if (directory) ::rmdir(destination.c_str());
    else ::unlink(destination.c_str());
    return false;
}

// Makes RenamePath take the reservation path even where renameat2 works, so that path can be
// tested.
void ForceRenameReservation(bool force)
{
    RenameReservationForced = force;
}

namespace Posix {

bool RenameReservationIsForced()
{
    return RenameReservationForced;
}

// Lets other code in Posix fill a TEntryStatus from its own statx call exactly as this file does.
void FillEntryStatus(const struct statx &info, TEntryStatus &status)
{
    FillStatus(info, status);
}

} // namespace Posix

bool MakeHardLink(const std::string &source, const std::string &destination)
{
    return ::link(source.c_str(), destination.c_str()) == 0;
}

bool MakeSymbolicLink(const std::string &target, const std::string &linkPath)
{
    return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

// Follows links; an owner-write bit already set means no change, and the other bits, set-id ones
// included, are kept.
bool AddOwnerWrite(const std::string &path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return false;
    if (info.st_mode & S_IWUSR) return true;
    return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool SetMode(const std::string &path, std::uint32_t mode)
{
    return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0;
}

bool CopyRegularFile(const std::string &source,
                     const std::string &destination,
                     bool replace,
                     const std::function<bool(std::uint64_t done, std::uint64_t total)> &progress,
                     const TCopyOptions &options,
                     TCopyStep *failedStep)
{
    // Set first so that any failure before CopyFileAt reports the content step; CopyFileAt can set
    // it again.
    if (failedStep) *failedStep = TCopyStep::Content;
    // A symbolic link named by its path stands for the file it points to.
    std::string real = source;
    struct stat info{};
    // Only a source that is itself a link is resolved, and RealPath resolves every link in it, so
    // real names the final file.
    if (::lstat(source.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !RealPath(source, real)) return false;
    // Both folders are opened so the copy works on a folder handle plus a bare name at each end.
    THandle from(::open(DirectoryOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (from.Get() < 0) return false;
    THandle to(::open(DirectoryOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (to.Get() < 0) return false;
    return CopyFileAt(from.Get(), NameOf(real), to.Get(), NameOf(destination), replace, progress, options, failedStep);
}

// Follows links at both ends; the user attributes are copied first, and the mode only when that
// succeeds.
bool CopyDirectoryAttributes(const std::string &source,
                             const std::string &destination,
                             bool dropUnsupportedAttributes)
{
    THandle from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (from.Get() < 0) return false;
    THandle to(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (to.Get() < 0) return false;
    struct stat info{};
    if (::fstat(from.Get(), &info) != 0) return false;
    return CopyUserAttributes(from.Get(), to.Get(), dropUnsupportedAttributes) &&
           ::fchmod(to.Get(), info.st_mode & 07777) == 0;
}

// The source is read without following links and the destination set without following them; only
// access and modification times are copied.
bool CopyTimes(const std::string &source, const std::string &destination)
{
    struct stat info{};
    if (::lstat(source.c_str(), &info) != 0) return false;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    return ::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// The copy is made under a temporary name in the destination's folder and then renamed, so the
// destination name is never seen half made.
bool CopySymbolicLink(const std::string &source, const std::string &destination, bool replace)
{
    std::string target;
    if (!ReadSymbolicLink(source, target)) return false;
    struct stat existing{}, info{};
    if (::lstat(source.c_str(), &info) != 0) return false;
    if (::lstat(destination.c_str(), &existing) == 0) {
        if (!replace) {
            errno = EEXIST;
            return false;
        }
        // A destination that is the source itself (same device and inode) is refused with EINVAL.
        if (existing.st_dev == info.st_dev && existing.st_ino == info.st_ino) {
            errno = EINVAL;
            return false;
        }
    }
    for (int attempt = 0;; ++attempt) {
        char suffix[16];
        // The suffix is six hex digits from the low 24 bits of rand, e.g. 0xAB12 gives "00ab12";
        // an existing name is retried up to 100 times.
        std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(std::rand()) & 0xFFFFFFu);
        const std::string temporary = DirectoryOf(destination) + "/.velmordian-link-" + suffix;
        if (::symlink(target.c_str(), temporary.c_str()) != 0) {
            if (errno == EEXIST && attempt < 100) continue;
            return false;
        }
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::utimensat(AT_FDCWD, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
        // Without replace, RenamePath still refuses a destination created since the check above.
        if (!RenamePath(temporary, destination, replace)) {
            TErrnoKeeper keep;
            ::unlink(temporary.c_str());
            return false;
        }
        return true;
    }
}

bool MakeHardLinkReplacing(const std::string &source, const std::string &destination, bool replace)
{
    // Without replace, link itself fails with EEXIST on an existing name.
    if (!replace) return ::link(source.c_str(), destination.c_str()) == 0;
    for (int attempt = 0;; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(std::rand()) & 0xFFFFFFu);
        const std::string temporary = DirectoryOf(destination) + "/.velmordian-link-" + suffix;
        if (::link(source.c_str(), temporary.c_str()) != 0) {
            if (errno == EEXIST && attempt < 100) continue;
            return false;
        }
        // The new link is made under a temporary name and renamed over the destination, so the
        // destination name always names some file.
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            TErrnoKeeper keep;
            ::unlink(temporary.c_str());
            return false;
        }
        // Renaming onto another name of the same file leaves both names.
        ::unlink(temporary.c_str());
        return true;
    }
}

bool CreateEmptyFile(const std::string &path)
{
    // O_EXCL refuses any existing name; the 0666 mode is narrowed by the umask.
    THandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return file.Get() >= 0 && file.Close();
}

bool FileSystemSpace(const std::string &path, std::uint64_t &total, std::uint64_t &available,
                     std::uint32_t &maximumNameLength, std::uint32_t &fileSystemId)
{
    struct statvfs space{};
    if (::statvfs(path.c_str(), &space) != 0) return false;
    // f_blocks times f_frsize: 1000000 blocks of 4096 bytes give 4096000000 bytes.
    total = static_cast<std::uint64_t>(space.f_blocks) * space.f_frsize;
    // f_bavail counts the blocks left to unprivileged users, which can be fewer than all free
    // blocks.
    available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    maximumNameLength = static_cast<std::uint32_t>(space.f_namemax);
    struct statfs system{};
    // Stays 0 when statfs fails; the call still returns true, since the space values are filled.
    fileSystemId = 0;
    if (::statfs(path.c_str(), &system) == 0) {
        std::uint32_t words[2] = {};
        static_assert(sizeof system.f_fsid >= sizeof words);
        std::memcpy(words, &system.f_fsid, sizeof words);
        // Only the first 32-bit word of f_fsid is kept.
        fileSystemId = words[0];
    }
    return true;
}

int OpenForReading(const std::string &path)
{
    std::uint64_t size = 0;
    // The same checks as OpenRegularForReading; only the size is dropped.
    return OpenRegularForReading(path, size);
}

int OpenRegularForReading(const std::string &path, std::uint64_t &size)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer; O_NOCTTY keeps a terminal from
    // becoming the program's.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // The descriptor returned belongs to the caller; -1 means failure with errno set.
    if (handle < 0) return -1;
    struct stat info{};
    const bool known = ::fstat(handle, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        // A folder gives EISDIR and any other non-regular file EINVAL, so callers can tell the
        // cases apart.
        const int code = !known ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(handle);
        errno = code;
        return -1;
    }
    // Reads of a regular file then wait for the data as usual (a FUSE or network file system
    // could answer EAGAIN otherwise).
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int code = errno;
        ::close(handle);
        errno = code;
        return -1;
    }
    // The size as of the open; the file can still change afterwards.
    size = static_cast<std::uint64_t>(info.st_size);
    // Small files are read in one call: the hint would cost more than it brings.
    if (size > (1u << 20)) ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    return handle;
}

// Retries on EINTR and returns fewer bytes than asked only at end of file: a 10-byte file read
// with a size of 4096 gives 10. On an error it returns -1, and the bytes already read are not
// counted.
std::int64_t ReadFully(int handle, void *buffer, std::size_t size)
{
    auto *bytes = static_cast<char *>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(handle, bytes + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool WriteWholeFile(const std::string &path, const void *data, std::size_t size, int mode)
{
    // The new file is made in the target's own folder, so naming it is a rename inside one folder.
    THandle folder(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return false;
    // Written unnamed (or under a locked temporary name) and named only when complete.
    Posix::TNewFile file;
    if (!file.Create(folder.Get(), "save")) return false;
    const auto *bytes = static_cast<const char *>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::write(file.Handle(), bytes + done, size - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    // A replaced file keeps its permissions; a new one, or one replacing a symbolic link, gets
    // the usual ones.
    struct stat old{};
    // A mode of zero or more is used as given; otherwise an existing non-link file keeps its
    // permission bits, and failing that the mode is 0666 less the umask, e.g. 0644 with umask 022.
    const mode_t newMode = mode >= 0 ? static_cast<mode_t>(mode)
                           : ::lstat(path.c_str(), &old) == 0 && !S_ISLNK(old.st_mode)
                               ? (old.st_mode & 07777)
                               : [] {
                                     // The umask can be read only by setting it, so it is put back
                                     // at once.
                                     const mode_t mask = ::umask(0);
                                     ::umask(mask);
                                     return static_cast<mode_t>(0666 & ~mask);
                                 }();
    // The content reaches the disk before the file is named, so the name never points at a file
    // still being flushed.
    if (::fchmod(file.Handle(), newMode) != 0 || ::fsync(file.Handle()) != 0) return false;
    // Only the last path part is needed, since the folder handle already fixes where the file
    // goes.
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // A failing close also counts as failure.
    return file.Publish(name, true) && file.CloseHandle();
}

bool RealPath(const std::string &path, std::string &resolved)
{
    char buffer[PATH_MAX] = {};
    // Every link and every "." and ".." part is resolved, and the path must exist.
    if (!::realpath(path.c_str(), buffer)) return false;
    resolved = buffer;
    return true;
}

} // namespace Platform

namespace Platform {

bool SyncFile(const std::string &path)
{
    THandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Follows links; it fails if the file cannot be opened for reading.
    return file.Get() >= 0 && ::fsync(file.Get()) == 0;
}

bool SyncDirectory(const std::string &path)
{
    THandle directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Flushes the folder's own entries, such as a name just renamed into it.
    return directory.Get() >= 0 && ::fsync(directory.Get()) == 0;
}

bool ReplaceFileContent(const std::string &path, const std::function<bool(int handle)> &write)
{
    // The file itself is replaced, never a symbolic link on the way to it.
    std::string target;
    // RealPath fails on a missing path, so only existing files are replaced.
    if (!RealPath(path, target)) return false;
    // Opening for writing, without cutting, keeps the rule of a write in place: a file the
    // user may not write is refused.
    THandle old(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // O_NONBLOCK keeps the open of a FIFO from waiting for a reader; the check below then refuses
    // it as not regular.
    if (old.Get() < 0) return false;
    struct stat info{};
    if (::fstat(old.Get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EOPNOTSUPP;
        return false;
    }
    // The new file is created in the target's folder, so publishing it is a rename inside that
    // folder.
    THandle folder(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return false;
    Posix::TNewFile file;
    // The callback gets the new file's descriptor; false from it abandons the replacement and
    // leaves the old file as it was.
    if (!file.Create(folder.Get(), "save") || !write(file.Handle())) return false;
    // What the old file had besides its content, as a copy keeps it: owner and group where
    // permitted (before the attributes: a change of owner clears capabilities), every extended
    // attribute (streams, ACLs, security ones where permitted), then the mode (a change of
    // owner clears the set-id bits).
    bool ownerKept = true;
    if (!Posix::CopyOwner(file.Handle(), info, ownerKept) ||
        !Posix::CopyExtendedAttributes(old.Get(), file.Handle(), false, nullptr))
        return false;
    // Refusals that IsRefusedMetadata accepts leave the mode as created; the fsync makes the
    // content durable before the file is named.
    if ((::fchmod(file.Handle(), Posix::ModeOfCopy(info, ownerKept)) != 0 && !Posix::IsRefusedMetadata(errno)) ||
        ::fsync(file.Handle()) != 0)
        return false;
    // The old file is closed before the new one takes its name.
    old.Close();
    // target is the absolute path RealPath gave, so it always holds a slash.
    if (!file.Publish(target.substr(target.rfind('/') + 1), true) || !file.CloseHandle()) return false;
    ::fsync(folder.Get()); // the content is safe either way: the old or the new file is named
    return true;
}

namespace {

// Room for size bytes at the start of the open file, without changing what it holds.
bool MakeRoom(int handle, const struct stat &info, std::size_t size)
{
    // Nothing needs to be reserved for empty content.
    if (size == 0) return true;
    const auto wanted = static_cast<off_t>(size);
    // KEEP_SIZE reserves blocks for the first size bytes without changing the length, so the
    // writes below do not run out of space partway through.
    if (::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, wanted) == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    // No fallocate here (some network and FUSE file systems): the free space must hold what
    // the file does not have yet.
    struct statvfs space
    {
    };
    // When the free space cannot be read, the write goes ahead.
    if (::fstatvfs(handle, &space) != 0) return true;
    const auto held = static_cast<unsigned long long>(info.st_blocks) * 512u;
    const unsigned long long free = static_cast<unsigned long long>(space.f_bavail) *
                                    static_cast<unsigned long long>(space.f_frsize);
    // st_blocks counts 512-byte units: a file holding 8 blocks (4096 bytes) that gets 10000 bytes
    // needs 5904 bytes free.
    if (size <= held || size - held <= free) return true;
    errno = ENOSPC;
    return false;
}

// Writes the content over the file's own blocks: every link sees it, the owner stays.
bool OverwriteInPlace(int handle, const struct stat &info, const void *data, std::size_t size)
{
    if (!MakeRoom(handle, info, size)) return false;
    const auto *bytes = static_cast<const char *>(data);
    for (std::size_t done = 0; done < size;) {
        // pwrite at offset done writes from the start of the file without depending on the file
        // position.
        const ssize_t written =
            ::pwrite(handle, bytes + done, size - done, static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    // The truncate drops the tail left over from longer old content.
    return ::ftruncate(handle, static_cast<off_t>(size)) == 0 && ::fsync(handle) == 0;
}

} // namespace

bool WriteFileContent(const std::string &path, const void *data, std::size_t size, bool &writing)
{
    // Set to true once the content starts being written, so the caller can tell whether the file
    // may already have changed.
    writing = false;
    std::string target;
    if (!RealPath(path, target)) return false;
    THandle file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) return false;
    struct stat info
    {
    };
    if (::fstat(file.Get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EOPNOTSUPP;
        return false;
    }
    // A file with several links, or owned by someone else, is overwritten in place: a replacement
    // would give only this name the new content and would belong to the writer.
    if (info.st_nlink > 1 || info.st_uid != ::geteuid()) {
        writing = true;
        if (!OverwriteInPlace(file.Get(), info, data, size)) return false;
        return file.Close();
    }
    // Closed before the replacement, which opens the file again itself.
    file.Close();
    return ReplaceFileContent(target, [&](int handle) {
        writing = true;
        return WriteAtEnd(handle, data, size);
    });
}

// The file is created exclusively with mode 0600; if a write or the close fails, the partial file
// is removed and errno keeps that failure.
bool CreateNewFile(const std::string &path, const std::string &content)
{
    THandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.Get() < 0) return false;
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t written = ::write(file.Get(), content.data() + done, content.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            TErrnoKeeper keep;
            file.Close();
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    if (file.Close()) return true;
    TErrnoKeeper keep;
    ::unlink(path.c_str());
    return false;
}

bool PathTaken(const std::string &path)
{
    struct stat info{};
    // lstat, so a dangling link counts as taken; any lstat failure, EACCES included, counts as
    // free.
    return ::lstat(path.c_str(), &info) == 0;
}

bool ReadSymbolicLink(const std::string &path, std::string &target)
{
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    // readlink writes no terminating NUL, so the returned length sets the size of target.
    target.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

unsigned UserId()
{
    // The real user id, not the effective one used for ownership checks elsewhere in this file.
    return ::getuid();
}

bool MakePrivateDirectory(const std::string &path)
{
    // An existing path is accepted only when it is a real folder, not a link, owned by the
    // effective user.
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        errno = EPERM;
        return false;
    }
    // Any group or other bit leads to a chmod to 0700: 0755 and 0711 are both changed, 0700 is
    // left alone.
    return (info.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

bool SetModifiedTime(const std::string &path, std::int64_t seconds, std::uint32_t nanoseconds)
{
    struct timespec times[2]{};
    // UTIME_OMIT leaves the access time as it is; AT_SYMLINK_NOFOLLOW sets the time of a link
    // itself.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace Platform

namespace Platform {

namespace {

// Calls onEntry(directory handle, name, type from the directory) for every entry of an open
// directory but "." and "..", reading the kernel's records in large batches.
template <std::size_t BufferSize, class TOnEntry>
bool ForEachDirectoryEntry(const std::string &path, TOnEntry &&onEntry)
{
    THandle directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0) return false;
    // Follows the kernel's layout of a getdents64 record: inode, offset, record length, type, then
    // the NUL-terminated name.
    struct TRawEntry
    {
        std::uint64_t Inode;
        std::int64_t Offset;
        unsigned short Length;
        unsigned char Type;
        char Name[1];
    };
    // On the stack: 64 KiB for listings with status and 32 KiB for the kinds listing.
    alignas(8) char buffer[BufferSize];
    for (;;) {
        // The kernel fills the buffer with whole records and returns their total size in bytes, or
        // 0 at the end.
        const long got = ::syscall(SYS_getdents64, directory.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        for (long at = 0; at < got;) {
            const auto *raw = reinterpret_cast<const TRawEntry *>(buffer + at);
            const char *name = buffer + at + offsetof(TRawEntry, Name);
            // A record's length includes its padding, so the cursor advances before "." and ".."
            // are skipped.
            at += raw->Length;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            // The type may be DT_UNKNOWN on file systems that give none.
            onEntry(directory.Get(), name, raw->Type);
        }
    }
}

} // namespace

bool ListDirectoryWithStatus(
    const std::string &path,
    const std::function<void(const char *name, std::size_t length, const TEntryStatus &status, bool valid)> &onEntry)
{
    // One status is reused for every entry and filled again before each callback.
    TEntryStatus status;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    return ForEachDirectoryEntry<(1 << 16)>(path, [&](int directory, const char *name, unsigned char) {
        struct statx info{};
        // When statx fails, for instance because the entry vanished after the listing, valid is
        // false and the status is reset to its defaults.
        const bool valid = ::statx(directory, name, AT_SYMLINK_NOFOLLOW, mask, &info) == 0;
        if (valid) {
            FillStatus(info, status);
            // What a link points to decides whether it lists as a directory.
            if (status.IsSymbolicLink) {
                struct statx target{};
                // This statx follows the link, so a broken link, or one pointing to a file, lists
                // as not a directory.
                status.IsDirectory = ::statx(directory, name, 0, STATX_TYPE, &target) == 0 &&
                                     S_ISDIR(static_cast<mode_t>(target.stx_mode));
            }
        } else {
            status = TEntryStatus();
        }
        onEntry(name, std::strlen(name), status, valid);
    });
}

namespace {

// The status of the entry name of the open directory (what a link points to decides whether it
// lists as a directory).
bool StatusInDirectory(int directory, const char *name, TEntryStatus &status)
{
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    struct statx info{};
    // A failure leaves the status at its defaults and returns false, so the caller can pass the
    // status on marked as not valid.
    if (::statx(directory, name, AT_SYMLINK_NOFOLLOW, mask, &info) != 0) {
        status = TEntryStatus();
        return false;
    }
    FillStatus(info, status);
    if (status.IsSymbolicLink) {
        struct statx target{};
        status.IsDirectory = ::statx(directory, name, 0, STATX_TYPE, &target) == 0 &&
                             S_ISDIR(static_cast<mode_t>(target.stx_mode));
    }
    return true;
}

// Below this many entries one thread does all.
constexpr std::size_t EntriesPerExtraPart = 8192;

} // namespace

bool ListDirectoryWithStatusInParts(
    const std::string &path,
    int parts,
    const std::function<void(const char *name, std::size_t length)> &onName,
    const std::function<const char *(std::size_t index)> &nameAt,
    const std::function<void(int part, std::size_t index, const TEntryStatus &status, bool valid)> &onStatus,
    const std::function<void(int part, std::size_t first, std::size_t last)> &onPartDone)
{
    // The names first, kept by the caller, then the status calls.
    THandle directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0) return false;
    std::size_t count = 0;
    // Kept per thread and not on the stack.
    alignas(8) static thread_local char buffer[1 << 16];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, directory.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        for (long at = 0; at < got;) {
            const auto *raw = reinterpret_cast<const struct dirent64 *>(buffer + at);
            // The cursor advances by the record's length before the name is used, as in
            // ForEachDirectoryEntry.
            at += raw->d_reclen;
            const char *name = raw->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            // The caller must keep each name so that nameAt(i) can return the i-th one later.
            onName(name, std::strlen(name));
            ++count;
        }
    }
    // One part per 8192 entries, at most parts and at least one: 20000 entries with parts 8 give
    // 20000/8192 + 1 = 3 parts, and 100 entries give 1.
    const std::size_t wanted = std::max<std::size_t>(
        1, std::min<std::size_t>(static_cast<std::size_t>(std::max(parts, 1)), count / EntriesPerExtraPart + 1));
    const auto runPart = [&](std::size_t part) {
        TEntryStatus status;
        // Even shares: 20000 entries in 3 parts give 0 to 6666, 6666 to 13333 and 13333 to 20000,
        // with last excluded.
        const std::size_t first = count * part / wanted, last = count * (part + 1) / wanted;
        for (std::size_t i = first; i < last; ++i) {
            // Parts run at once on different threads, so nameAt and onStatus are called
            // concurrently for indexes of different parts.
            const bool valid = StatusInDirectory(directory.Get(), nameAt(i), status);
            onStatus(static_cast<int>(part), i, status, valid);
        }
        onPartDone(static_cast<int>(part), first, last);
    };
    std::vector<std::thread> helpers;
    // Part 0 runs on the calling thread; the join keeps the directory handle open until every
    // helper is done with it.
    for (std::size_t part = 1; part < wanted; ++part) helpers.emplace_back(runPart, part);
    runPart(0);
    for (std::thread &helper : helpers) helper.join();
    // The parts left unused still get onPartDone with the empty range count..count, so the caller
    // hears from every part up to max(parts, 1).
    for (std::size_t part = wanted; part < static_cast<std::size_t>(std::max(parts, 1)); ++part)
        onPartDone(static_cast<int>(part), count, count);
    // True even when some statuses were not valid.
    return true;
}

bool ListDirectoryKinds(const std::string &path,
                        const std::function<void(const char *name, std::size_t length, TEntryKind kind)> &onEntry)
{
    // No status calls are made: the kind comes only from the listing's type, and Unknown where the
    // file system gives none.
    return ForEachDirectoryEntry<(1 << 15)>(path, [&](int, const char *name, unsigned char type) {
        TEntryKind kind = TEntryKind::Other;
        switch (type) {
        case DT_UNKNOWN: kind = TEntryKind::Unknown; break;
        case DT_REG: kind = TEntryKind::Regular; break;
        case DT_DIR: kind = TEntryKind::Directory; break;
        case DT_LNK: kind = TEntryKind::SymbolicLink; break;
        default: break;
        }
        onEntry(name, std::strlen(name), kind);
    });
}

std::string FileSystemType(const std::string &path)
{
    struct statfs info{};
    // A failed statfs gives an empty string, and a type not in the list gives "other".
    if (::statfs(path.c_str(), &info) != 0) return {};
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext4";
    case 0x4d44: return "vfat";
    case 0x2011BAB0: return "exfat";
    case 0x7366746e: return "ntfs3";
    case 0x65735546: return "fuseblk";
    case 0xFF534D42: return "cifs";
    case 0xFE534D42: return "smb3";
    case 0x01021994: return "tmpfs";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    default: return "other";
    }
}

} // namespace Platform

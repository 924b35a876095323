// Copies, links, renames and folders relative to open folder handles on Linux: data with holes
// (SEEK_DATA/SEEK_HOLE), shared extents (FICLONE, copy_file_range), every extended attribute
// namespace cp -a keeps, owner, mode and times; unnamed new files (O_TMPFILE + linkat); the
// sweep of stale temporaries.
#include "platform/FileCopy.h"

#include "platform/CallerBridge.h"
#include "platform/posix/PosixFiles.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <random>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace Platform {
namespace {

using Posix::TFd;
using Posix::TKeepErrno;
using Posix::TNewFile;

std::atomic<bool> NamedTemporariesForced{false};
std::atomic<bool> CopiesKeptHere{false};

// The magic numbers of file systems without POSIX modes of their own.
bool KeepsNoModes(int handle)
{
    struct statfs info{};
    if (::fstatfs(handle, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case 0x2011BAB0UL: // exfat
    case 0x5346544EUL: // ntfs
    case 0x7366746EUL: // ntfs3
    case 0x65735546UL: // fuse
    case 0xFF534D42UL: // cifs
    case 0xFE534D42UL: // smb2
    case SMB_SUPER_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case 0x15013346UL: // udf
        return true;
    default:
        return false;
    }
}

bool WriteAll(int to, const char *data, std::size_t size, off_t offset)
{
    for (std::size_t written = 0; written < size;) {
        const ssize_t step = ::pwrite(to, data + written, size - written, offset + static_cast<off_t>(written));
        if (step < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// The running byte count of one file's copy, told to the progress between chunks.
struct TCopyState
{
    std::uint64_t Done = 0, Total = 0;
    const TCopyProgress *Progress = nullptr;
    bool Step(std::uint64_t bytes)
    {
        Done += bytes;
        if (*Progress && !(*Progress)(Done, Total)) {
            errno = ECANCELED;
            return false;
        }
        return true;
    }
};

// Copies length bytes at offset (the same offset on both sides): in the kernel where it can
// (sharing extents on file systems that do so), else through a buffer.
bool CopyRange(int from, int to, off_t offset, std::uint64_t length, bool &kernelCopy, TCopyState &state)
{
    constexpr std::size_t Chunk = 16u << 20;
    thread_local std::vector<char> buffer;
    off_t at = offset;
    const off_t end = offset + static_cast<off_t>(length);
    while (at < end) {
        const auto wanted = static_cast<std::size_t>(std::min<off_t>(end - at, static_cast<off_t>(Chunk)));
        ssize_t moved = 0;
        if (kernelCopy) {
            off_t in = at, out = at;
            moved = ::copy_file_range(from, &in, to, &out, wanted, 0);
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                              errno == EPERM || errno == ETXTBSY)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(1u << 20);
            moved = ::pread(from, buffer.data(), std::min(wanted, buffer.size()), at);
            if (moved > 0 && !WriteAll(to, buffer.data(), static_cast<std::size_t>(moved), at)) return false;
        }
        if (moved < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (moved == 0) break; // the source got shorter: the change check tells
        at += moved;
        if (!state.Step(static_cast<std::uint64_t>(moved))) return false;
    }
    return true;
}

// Copies the data areas of a sparse file and leaves its holes; false with EINVAL where the
// file system cannot tell them (the caller then copies everything).
bool CopySparse(int from, int to, const struct stat &info, bool &kernelCopy, TCopyState &state)
{
    off_t at = 0;
    while (at < info.st_size) {
        const off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break; // a hole up to the end
            return false;
        }
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0) hole = info.st_size;
        // The holes count as done.
        state.Done = static_cast<std::uint64_t>(data);
        if (!CopyRange(from, to, data, static_cast<std::uint64_t>(hole - data), kernelCopy, state)) return false;
        at = hole;
    }
    if (::ftruncate(to, info.st_size) != 0) return false;
    state.Done = state.Total;
    return state.Step(0);
}

// One device without shared extents, remembered so that each small file costs no failed call.
thread_local dev_t DeviceWithoutClone = static_cast<dev_t>(-1);

bool CopyData(int from, int to, const struct stat &info, const TCopyProgress &progress)
{
    TCopyState state;
    state.Total = static_cast<std::uint64_t>(info.st_size);
    state.Progress = &progress;
    if (info.st_size == 0) return true;
    // Extents are shared where the file system can (small files gain nothing from it).
    if (info.st_size >= (64 << 10) && info.st_dev != DeviceWithoutClone) {
        struct stat target{};
        if (::fstat(to, &target) != 0) return false;
        if (target.st_dev == info.st_dev) {
            if (::ioctl(to, FICLONE, from) == 0) return state.Step(state.Total);
            if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL || errno == EXDEV)
                DeviceWithoutClone = info.st_dev;
        }
    }
    // Small files go through the buffer: the kernel's copy saves nothing there, and between
    // two file systems it is refused anyway.
    bool kernelCopy = info.st_size >= (1 << 20);
    const bool sparse = info.st_blocks * 512 < info.st_size;
    if (sparse) {
        if (CopySparse(from, to, info, kernelCopy, state)) return true;
        if (errno != EINVAL && errno != EOPNOTSUPP) return false;
        state.Done = 0;
    }
    if (info.st_size >= (1 << 20)) ::posix_fadvise(from, 0, 0, POSIX_FADV_SEQUENTIAL);
    return CopyRange(from, to, 0, static_cast<std::uint64_t>(info.st_size), kernelCopy, state);
}

bool SameTimes(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The source is as it was when the copy began.
bool Unchanged(const struct stat &before, const struct stat &after)
{
    return before.st_size == after.st_size && SameTimes(before.st_mtim, after.st_mtim) &&
           SameTimes(before.st_ctim, after.st_ctim);
}

bool SetTimes(int to, const struct stat &source)
{
    const timespec times[2] = {source.st_atim, source.st_mtim};
    return ::futimens(to, times) == 0 || Posix::IsRefusedMetadata(errno);
}

bool SetMode(int to, mode_t mode)
{
    return ::fchmod(to, mode) == 0 || Posix::IsRefusedMetadata(errno);
}

std::minstd_rand &Chance()
{
    thread_local std::minstd_rand generator = [] {
        unsigned seed = 0;
        if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
            seed = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr));
        return std::minstd_rand(seed);
    }();
    return generator;
}

// Reads one attribute value into the buffer; false with errno.
bool ReadAttribute(int from, const char *name, std::vector<char> &value, std::size_t &length)
{
    for (;;) {
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0) {
            length = static_cast<std::size_t>(got);
            return true;
        }
        if (errno != ERANGE) return false;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size) + 1);
    }
}

} // namespace

namespace Posix {

bool IsRefusedMetadata(int code)
{
    return code == EPERM || code == ENOSYS || code == EOPNOTSUPP || code == EINVAL ||
           code == EACCES;
}

std::string TemporaryNameOf(const char *kind)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = std::string(".velmordian-") + kind + "-";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (int i = 0; i < 6; ++i) name += letters[pick(Chance())];
    return name;
}

bool TNewFile::Create(int directory, const char *kind)
{
    Discard();
    Directory = directory;
    Published = false;
    TemporaryName.clear();
    int handle = -1;
    if (!NamedTemporariesForced.load(std::memory_order_relaxed)) {
        handle = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (handle < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return false;
    }
    for (int attempt = 0; handle < 0; ++attempt) {
        TemporaryName = TemporaryNameOf(kind);
        handle = ::openat(directory, TemporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (handle < 0 && (errno != EEXIST || attempt >= 100)) {
            TemporaryName.clear();
            return false;
        }
    }
    File = TFd(handle);
    // The lock says "being written" to a sweep in another process; an unnamed file needs it
    // only once it takes a temporary name.
    if (!TemporaryName.empty()) Lock();
    return true;
}

void TNewFile::Lock()
{
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(File.Get(), F_OFD_SETLK, &lock);
}

bool TNewFile::Publish(const std::string &name, bool replace)
{
    if (!TemporaryName.empty()) {
        if (!RenameAt(Directory, TemporaryName.c_str(), Directory, name.c_str(), replace)) return false;
        TemporaryName.clear();
        Published = true;
        return true;
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", File.Get());
    const auto link = [&](const char *as) {
        if (::linkat(WorkingFolderHandle, self, Directory, as, AT_SYMLINK_FOLLOW) == 0) return true;
        // Without /proc only a privileged process names an open file.
        return errno == ENOENT && ::linkat(File.Get(), "", Directory, as, AT_EMPTY_PATH) == 0;
    };
    if (!replace) {
        if (!link(name.c_str())) return false;
        Published = true;
        return true;
    }
    Lock();
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = TemporaryNameOf("copy");
        if (!link(temporary.c_str())) {
            if (errno == EEXIST && attempt < 100) continue;
            return false;
        }
        if (::renameat(Directory, temporary.c_str(), Directory, name.c_str()) != 0) {
            TKeepErrno keep;
            ::unlinkat(Directory, temporary.c_str(), 0);
            return false;
        }
        Published = true;
        return true;
    }
}

void TNewFile::Discard()
{
    File.Close();
    if (!Published && !TemporaryName.empty()) {
        TKeepErrno keep;
        ::unlinkat(Directory, TemporaryName.c_str(), 0);
    }
    TemporaryName.clear();
}

bool CopyOwner(int to, const struct stat &source, bool &kept)
{
    kept = true;
    struct stat mine{};
    if (::fstat(to, &mine) != 0) return false;
    if (mine.st_uid == source.st_uid && mine.st_gid == source.st_gid) return true;
    if (::fchown(to, source.st_uid, source.st_gid) == 0) return true;
    if (!IsRefusedMetadata(errno)) return false;
    kept = false;
    // Not permitted to give the file away: at least its group where the user belongs to it.
    if (mine.st_gid != source.st_gid && ::fchown(to, static_cast<uid_t>(-1), source.st_gid) != 0 &&
        !IsRefusedMetadata(errno))
        return false;
    return true;
}

bool CopyExtendedAttributes(int from, int to, bool dropUnsupportedUser, TCopyStep *failedStep)
{
    // One set of buffers for every file of a long copy.
    thread_local std::vector<char> names(4096);
    thread_local std::vector<char> value(1 << 16);
    ssize_t length = 0;
    for (;;) {
        length = ::flistxattr(from, names.data(), names.size());
        if (length >= 0) break;
        if (errno == ENOTSUP) return true;
        if (errno != ERANGE) return false;
        names.resize(names.size() * 4);
    }
    for (ssize_t at = 0; at < length;) {
        const char *name = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        const bool user = std::strncmp(name, "user.", 5) == 0;
        const bool acl = std::strncmp(name, "system.posix_acl_", 17) == 0;
        const bool privileged = std::strncmp(name, "security.", 9) == 0 || std::strncmp(name, "trusted.", 8) == 0;
        if (!user && !acl && !privileged) continue;
        std::size_t size = 0;
        if (!ReadAttribute(from, name, value, size)) {
            if (errno == ENODATA || privileged) continue; // gone meanwhile, or not ours to read
            return false;
        }
        if (::fsetxattr(to, name, value.data(), size, 0) == 0) continue;
        const int code = errno;
        const bool unsupported = code == EOPNOTSUPP;
        if (privileged) continue; // kept where permitted, as cp -a does
        if (user) {
            if (dropUnsupportedUser && unsupported) continue;
            if (failedStep) *failedStep = TCopyStep::Attributes;
            errno = code;
            return false;
        }
        // An ACL lost where the file system keeps modes would open the file to users it
        // denies; where it keeps none, there is nothing to keep.
        if (unsupported && KeepsNoModes(to)) continue;
        errno = code;
        return false;
    }
    return true;
}

bool RenameAt(int fromDirectory, const char *fromName, int toDirectory, const char *toName, bool replace)
{
    if (replace) return ::renameat(fromDirectory, fromName, toDirectory, toName) == 0;
    if (!RenameReservationIsForced()) {
        if (::renameat2(fromDirectory, fromName, toDirectory, toName, RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL && errno != ENOSYS) return false;
    }
    // Without a no-replace rename: an exclusive create takes the name first, so that whoever
    // comes later finds it taken; the rename then replaces only the placeholder.
    struct stat info{};
    if (::fstatat(fromDirectory, fromName, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const bool directory = S_ISDIR(info.st_mode);
    if (directory) {
        if (::mkdirat(toDirectory, toName, 0700) != 0) return false;
    } else {
        TFd placeholder(::openat(toDirectory, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (placeholder.Get() < 0 || !placeholder.Close()) return false;
    }
    if (::renameat(fromDirectory, fromName, toDirectory, toName) == 0) return true;
    TKeepErrno keep;
    ::unlinkat(toDirectory, toName, directory ? AT_REMOVEDIR : 0);
    return false;
}

} // namespace Posix

void ForceNamedTemporaries(bool force)
{
    NamedTemporariesForced.store(force, std::memory_order_relaxed);
}

void KeepCopiesOnCallingThread(bool keep)
{
    CopiesKeptHere.store(keep, std::memory_order_relaxed);
}

bool CopiesStayOnCallingThread()
{
    return CopiesKeptHere.load(std::memory_order_relaxed);
}

namespace {

// The copy of one file on the calling thread; mayPublish, when given, is asked last whether the
// complete copy may take its name (false cancels it).
bool CopyFileHere(int from,
                  const std::string &fromName,
                  int to,
                  const std::string &toName,
                  bool replace,
                  const TCopyProgress &progress,
                  const TCopyOptions &options,
                  TCopyStep *failedStep,
                  const std::function<bool()> &mayPublish)
{
    if (failedStep) *failedStep = TCopyStep::Content;
    struct stat info{};
    if (::fstatat(from, fromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        // A folder is no file; links, pipes, sockets and devices have no data to copy and are
        // never opened.
        errno = S_ISDIR(info.st_mode) ? EISDIR : (S_ISLNK(info.st_mode) ? ELOOP : EOPNOTSUPP);
        return false;
    }
    TFd source(::openat(from, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (source.Get() < 0) return false;
    struct stat before{};
    if (::fstat(source.Get(), &before) != 0) return false;
    if (!S_ISREG(before.st_mode) || before.st_ino != info.st_ino || before.st_dev != info.st_dev) {
        errno = EAGAIN; // replaced between the look and the opening
        return false;
    }
    if (replace) {
        // A file is never copied onto itself.
        struct stat existing{};
        if (::fstatat(to, toName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && existing.st_dev == before.st_dev &&
            existing.st_ino == before.st_ino) {
            errno = EINVAL;
            return false;
        }
    }
    TNewFile copy;
    if (!copy.Create(to, "copy")) return false;
    const auto fail = [&](TCopyStep step) {
        TKeepErrno keep;
        if (failedStep) *failedStep = step;
        copy.Discard();
        return false;
    };
    if (!CopyData(source.Get(), copy.Handle(), before, progress)) return fail(TCopyStep::Content);
    // The owner before the attributes (a change of owner clears a file's capabilities) and
    // before the mode (it clears the set-id bits); the times last.
    bool ownerKept = true;
    if (!Posix::CopyOwner(copy.Handle(), before, ownerKept)) return fail(TCopyStep::Content);
    TCopyStep step = TCopyStep::Content;
    if (!Posix::CopyExtendedAttributes(source.Get(), copy.Handle(), options.DropUnsupportedAttributes, &step))
        return fail(step);
    if (!SetMode(copy.Handle(), Posix::ModeOfCopy(before, ownerKept)) || !SetTimes(copy.Handle(), before))
        return fail(TCopyStep::Content);
    struct stat after{};
    if (::fstat(source.Get(), &after) != 0) return fail(TCopyStep::Content);
    if (!Unchanged(before, after)) {
        errno = EAGAIN;
        return fail(TCopyStep::SourceChanged);
    }
    // A name that replaces a file must never name content that is not on the disk yet.
    if ((replace || options.Durable) && ::fsync(copy.Handle()) != 0) return fail(TCopyStep::Content);
    if (mayPublish && !mayPublish()) {
        errno = ECANCELED;
        return fail(TCopyStep::Content);
    }
    if (!copy.Publish(toName, replace)) return fail(TCopyStep::Content);
    if (!copy.CloseHandle()) return false;
    return !options.Durable || ::fsync(to) == 0 || errno == EINVAL;
}

// Files from this size on are copied on a thread of their own while the caller keeps
// answering; smaller ones cost less to copy than a thread costs to start.
constexpr off_t CopiedAwayFrom = 1 << 20;

// A handle of the folder for the copying thread, so that the caller may close its own.
TFd FolderFor(int folder)
{
    return TFd(folder == WorkingFolderHandle ? -1 : ::fcntl(folder, F_DUPFD_CLOEXEC, 0));
}

} // namespace

bool CopyFileAt(int from,
                const std::string &fromName,
                int to,
                const std::string &toName,
                bool replace,
                const TCopyProgress &progress,
                const TCopyOptions &options,
                TCopyStep *failedStep)
{
    struct stat info{};
    // Work that runs on a thread of its own already copies there: its caller keeps answering.
    if (!progress || CopiesKeptHere.load(std::memory_order_relaxed) || TCallerBridge::Current() ||
        ::fstatat(from, fromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < CopiedAwayFrom)
        return CopyFileHere(from, fromName, to, toName, replace, progress, options, failedStep, {});
    // The data's reads and writes run on a thread of their own: a file system that stops
    // answering in the middle of the file holds that thread, never the caller, whose progress
    // (and its Cancel) is called here every 50 ms.
    TFd fromFolder = FolderFor(from), toFolder = FolderFor(to);
    if ((from != WorkingFolderHandle && fromFolder.Get() < 0) || (to != WorkingFolderHandle && toFolder.Get() < 0))
        return false;
    struct TOutcome
    {
        std::atomic<std::uint64_t> Done{0}, Total{0};
        bool Result = false;
        int Error = 0;
        TCopyStep Step = TCopyStep::Content;
    };
    const auto outcome = std::make_shared<TOutcome>();
    outcome->Total = static_cast<std::uint64_t>(info.st_size);
    const auto bridge = std::make_shared<TCallerBridge>();
    const bool ended = bridge->Run(
        [bridge, outcome, &progress, fromFolder = std::make_shared<TFd>(std::move(fromFolder)),
         toFolder = std::make_shared<TFd>(std::move(toFolder)), from, to, fromName, toName, replace, options] {
            const TCopyProgress told = [&](std::uint64_t done, std::uint64_t total) {
                outcome->Done = done;
                outcome->Total = total;
                return !bridge->Cancelled.load();
            };
            // The last word before the copy takes its name is the caller's, as between chunks.
            const std::function<bool()> mayPublish = [&] {
                bool goOn = false;
                bridge->Ask([&] { goOn = progress(outcome->Total.load(), outcome->Total.load()); });
                if (!goOn) bridge->Cancelled = true;
                return goOn;
            };
            TCopyStep step = TCopyStep::Content;
            outcome->Result = CopyFileHere(fromFolder->Get() >= 0 ? fromFolder->Get() : from, fromName,
                                           toFolder->Get() >= 0 ? toFolder->Get() : to, toName, replace, told,
                                           options, &step, mayPublish);
            outcome->Error = errno;
            outcome->Step = step;
        },
        [&] { return progress(outcome->Done.load(), outcome->Total.load()); });
    if (!ended) {
        // One the kernel holds is left to end on its own, and it never takes its name.
        if (failedStep) *failedStep = TCopyStep::Content;
        errno = ECANCELED;
        return false;
    }
    if (failedStep) *failedStep = outcome->Step;
    errno = outcome->Error;
    return outcome->Result;
}

bool CopySymbolicLinkAt(int from, const std::string &fromName, int to, const std::string &toName, bool replace)
{
    struct stat info{};
    if (::fstatat(from, fromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4095) + 2);
    const ssize_t length = ::readlinkat(from, fromName.c_str(), target.data(), target.size() - 1);
    if (length < 0) return false;
    target[static_cast<std::size_t>(length)] = '\0';
    struct stat existing{};
    if (::fstatat(to, toName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!replace) {
            errno = EEXIST;
            return false;
        }
        if (existing.st_dev == info.st_dev && existing.st_ino == info.st_ino) {
            errno = EINVAL;
            return false;
        }
    }
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = Posix::TemporaryNameOf("link");
        if (::symlinkat(target.data(), to, temporary.c_str()) != 0) {
            if (errno == EEXIST && attempt < 100) continue;
            return false;
        }
        // Owner and times where the file system keeps them for links.
        ::fchownat(to, temporary.c_str(), info.st_uid, info.st_gid, AT_SYMLINK_NOFOLLOW);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::utimensat(to, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
        if (!Posix::RenameAt(to, temporary.c_str(), to, toName.c_str(), replace)) {
            TKeepErrno keep;
            ::unlinkat(to, temporary.c_str(), 0);
            return false;
        }
        return true;
    }
}

bool LinkAt(const std::string &existing, int to, const std::string &toName, bool replace)
{
    if (!replace) return ::linkat(WorkingFolderHandle, existing.c_str(), to, toName.c_str(), 0) == 0;
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = Posix::TemporaryNameOf("link");
        if (::linkat(WorkingFolderHandle, existing.c_str(), to, temporary.c_str(), 0) != 0) {
            if (errno == EEXIST && attempt < 100) continue;
            return false;
        }
        const bool renamed = ::renameat(to, temporary.c_str(), to, toName.c_str()) == 0;
        TKeepErrno keep;
        // Renaming onto another name of the same file leaves both names.
        ::unlinkat(to, temporary.c_str(), 0);
        return renamed;
    }
}

bool RenameEntryAt(int from, const std::string &fromName, int to, const std::string &toName, bool replace)
{
    return Posix::RenameAt(from, fromName.c_str(), to, toName.c_str(), replace);
}

bool RenameLetterCase(const std::string &source, const std::string &destination)
{
    const auto slash = source.rfind('/');
    const auto slashTo = destination.rfind('/');
    if (slash == std::string::npos || slashTo == std::string::npos) {
        errno = EINVAL;
        return false;
    }
    TFd folder(::open(slash == 0 ? "/" : source.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) return false;
    const std::string from = source.substr(slash + 1), to = destination.substr(slashTo + 1);
    for (int attempt = 0;; ++attempt) {
        // A name the sweep never takes: the user's own file stands under it for a moment.
        const std::string temporary = Posix::TemporaryNameOf("rename");
        if (!Posix::RenameAt(folder.Get(), from.c_str(), folder.Get(), temporary.c_str(), false)) {
            if (errno == EEXIST && attempt < 100) continue;
            return false;
        }
        if (Posix::RenameAt(folder.Get(), temporary.c_str(), folder.Get(), to.c_str(), false)) return true;
        TKeepErrno keep;
        ::renameat(folder.Get(), temporary.c_str(), folder.Get(), from.c_str());
        return false;
    }
}

bool MakePrivateDirectoryAt(int to, const std::string &name)
{
    return ::mkdirat(to, name.c_str(), 0700) == 0;
}

bool CopyDirectoryMetadata(int from, int to, bool dropUnsupportedAttributes, const TEntryStatus *times)
{
    struct stat info{};
    if (::fstat(from, &info) != 0) return false;
    if (times) {
        info.st_atim = {static_cast<time_t>(times->AccessedSeconds), static_cast<long>(times->AccessedNanoseconds)};
        info.st_mtim = {static_cast<time_t>(times->ModifiedSeconds), static_cast<long>(times->ModifiedNanoseconds)};
    }
    bool ownerKept = true;
    if (!Posix::CopyOwner(to, info, ownerKept)) return false;
    if (!Posix::CopyExtendedAttributes(from, to, dropUnsupportedAttributes, nullptr)) return false;
    // A folder keeps its set-group bit where the owner was kept: it decides the group of what
    // is made inside.
    return SetMode(to, Posix::ModeOfCopy(info, ownerKept)) && SetTimes(to, info);
}

bool IsProgramTemporaryName(const std::string &name)
{
    static const char *const kinds[] = {".velmordian-copy-", ".velmordian-save-", ".velmordian-link-"};
    for (const char *kind : kinds) {
        const std::size_t length = std::strlen(kind);
        if (name.size() != length + 6 || name.compare(0, length, kind) != 0) continue;
        for (std::size_t i = length; i < name.size(); ++i) {
            const char c = name[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
        }
        return true;
    }
    return false;
}

double ProcessStartTime()
{
    // Kept per process: a child made by fork has a start of its own.
    static std::atomic<pid_t> knownFor{0};
    static std::atomic<double> known{0};
    if (knownFor.load() == ::getpid()) return known.load();
    // Field 22 of /proc/self/stat counts clock ticks from the boot; the name in field 2 may
    // hold spaces and parentheses, so fields are counted from its last ")".
    double ticks = -1;
    if (FILE *self = std::fopen("/proc/self/stat", "re")) {
        char text[1024] = {};
        const std::size_t got = std::fread(text, 1, sizeof text - 1, self);
        std::fclose(self);
        text[got] = '\0';
        const char *at = std::strrchr(text, ')');
        for (int field = 2; at && field < 22; ++field) at = std::strchr(at + 1, ' ');
        if (at) ticks = std::strtod(at + 1, nullptr);
    }
    timespec now{}, sinceBoot{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    const auto seconds = [](const timespec &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
    };
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    double start = seconds(now);
    if (ticks >= 0 && perSecond > 0) start = seconds(now) - seconds(sinceBoot) + ticks / static_cast<double>(perSecond);
    known.store(start);
    knownFor.store(::getpid());
    return start;
}

int SweepStaleTemporariesAt(int folder)
{
    struct TRawEntry
    {
        std::uint64_t Inode;
        std::int64_t Offset;
        unsigned short Length;
        unsigned char Type;
        char Name[1];
    };
    TFd directory(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0) return -1;
    std::vector<std::string> candidates;
    alignas(8) char buffer[1 << 14];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, directory.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        for (long at = 0; at < got;) {
            const auto *raw = reinterpret_cast<const TRawEntry *>(buffer + at);
            const char *name = buffer + at + offsetof(TRawEntry, Name);
            at += raw->Length;
            if (name[0] == '.' && IsProgramTemporaryName(name)) candidates.emplace_back(name);
        }
    }
    const double start = ProcessStartTime();
    int removed = 0;
    for (const std::string &name : candidates) {
        struct stat info{};
        if (::fstatat(directory.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const double changed = static_cast<double>(info.st_ctim.tv_sec) + static_cast<double>(info.st_ctim.tv_nsec) / 1e9;
        if (changed >= start) continue; // perhaps this process's own
        if (S_ISREG(info.st_mode)) {
            // A writer holds a lock on its file as long as it lives.
            TFd file(::openat(directory.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat opened{};
            if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || opened.st_ino != info.st_ino) continue;
            struct flock lock{};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            if (::fcntl(file.Get(), F_OFD_SETLK, &lock) != 0) continue;
        } else if (!S_ISLNK(info.st_mode)) {
            continue;
        }
        if (::unlinkat(directory.Get(), name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

int SweepStaleTemporaries(const std::string &folder)
{
    TFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0) return -1;
    return SweepStaleTemporariesAt(directory.Get());
}

} // namespace Platform

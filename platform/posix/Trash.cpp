// The freedesktop trash over open directory handles: the checks of a trash folder beside a
// mount's top, the information file written before the item moves, and the listing.
#include "platform/Trash.h"

#include "platform/FileCopy.h"
#include "platform/SafeRemove.h"
#include "platform/System.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// These flags give a readable handle to a real folder, never through a link, as EntryNames and
// RemoveBelow need for listing.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A handle to check a folder and to name what is inside it: no read permission needed, so a
// folder of another user is seen for what it is instead of merely failing.
constexpr int PlaceFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr const char *InfoSuffix = ".trashinfo";
// This must equal the length of InfoSuffix, since the name filter and the stripping of the suffix
// both count on it.
constexpr std::size_t InfoSuffixLength = 10;

// An open handle closed at the end of its scope, keeping errno as the work left it.
class THandle
{
public:
    // -1 stands for no handle, and the destructor's Reset(-1) closes whatever is held.
    explicit THandle(int handle = -1) : Handle(handle) {}
    ~THandle() { Reset(-1); }
    THandle(const THandle &) = delete;
    THandle &operator=(const THandle &) = delete;
    // Taking a new handle closes the held one first, so one THandle can be reused across opens
    // without leaking.
    void Reset(int handle)
    {
        if (Handle >= 0) {
            const int saved = errno;
            ::close(Handle);
            errno = saved;
        }
        Handle = handle;
    }
    int Get() const { return Handle; }
    bool Valid() const { return Handle >= 0; }
    // Hands the handle over without closing it.
    int Release()
    {
        const int handle = Handle;
        Handle = -1;
        return handle;
    }

private:
    int Handle;
};

// What the check of one trash folder found.
enum class TCheck
{
    Passed,
    Absent,  // not there, and not to be made
    Refused, // there, but a link, another user's or open to others
    Failed   // the system refused (errno)
};

// Call sites fill the rule by brace order: Make, FollowLink, then PrivateMode, as {make, false,
// true} for a trash beside a mount's top.
struct TFolderRule
{
    bool Make;        // made (mode 0700) when missing
    bool FollowLink;  // the home trash may be a link of the user's own making
    bool PrivateMode; // mode 0700 exactly
};

// Opens name below parent as a folder of this user under the rule; -1 when it does not pass.
int OpenTrashPart(int parent, const char *name, const TFolderRule &rule, TCheck &check)
{
    // With FollowLink the open drops O_NOFOLLOW, so a home trash that is a link opens as its
    // target. Otherwise a link fails with ELOOP and is counted as Refused below.
    const int flags = rule.FollowLink ? (O_PATH | O_DIRECTORY | O_CLOEXEC) : PlaceFlags;
    int handle = ::openat(parent, name, flags);
    bool made = false;
    // Only a missing name is made. EEXIST from mkdirat means another process made it in between;
    // the second open then takes that folder, and made stays false so its mode is left alone.
    if (handle < 0 && errno == ENOENT && rule.Make) {
        made = ::mkdirat(parent, name, 0700) == 0;
        if (!made && errno != EEXIST) {
            check = TCheck::Failed;
            return -1;
        }
        handle = ::openat(parent, name, flags);
    }
    // ENOENT becomes Absent, ELOOP (a link) and ENOTDIR (not a folder) become Refused, and any
    // other error is Failed with errno kept.
    if (handle < 0) {
        check = errno == ENOENT ? TCheck::Absent
                : (errno == ELOOP || errno == ENOTDIR) ? TCheck::Refused
                                                         : TCheck::Failed;
        return -1;
    }
    // From here every early return closes the handle; only Release hands it out.
    THandle folder(handle);
    struct stat info{};
    if (::fstat(handle, &info) != 0) {
        check = TCheck::Failed;
        return -1;
    }
    // A folder made just now gets its mode whatever the umask took away (through the handle:
    // the name may already name something else).
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    // chmod on the /proc/self/fd entry acts on the object the handle holds. On success the stat
    // copy is updated in place rather than read again.
    if (info.st_uid == ::getuid() && made && ::chmod(self.c_str(), 0700) == 0) info.st_mode = S_IFDIR | 0700;
    // A folder owned by another uid is refused. PrivateMode also refuses any mode other than 0700,
    // so 0755 gives Refused with EPERM.
    if (info.st_uid != ::getuid() || (rule.PrivateMode && (info.st_mode & 07777) != 0700)) {
        check = TCheck::Refused;
        errno = EPERM;
        return -1;
    }
    check = TCheck::Passed;
    return folder.Release();
}

// Opens (and makes when allowed) "files/" and "info/" of an open trash folder.
TCheck CheckTrashContent(int trash, bool make)
{
    // Neither part may be a link or belong to another user, but neither needs mode 0700; make
    // decides whether a missing part is made.
    const TFolderRule rule = {make, false, false};
    TCheck check = TCheck::Passed;
    // The loop stops at the first part that fails. Both handles serve only as probes and close at
    // once.
    for (const char *part : {"files", "info"}) {
        THandle handle(OpenTrashPart(trash, part, rule, check));
        if (!handle.Valid()) return check;
    }
    return TCheck::Passed;
}

// A trash folder beside a mount's top: the folder itself, then its content.
TCheck CheckTopTrash(int parent, const std::string &name, bool make)
{
    TCheck check = TCheck::Passed;
    // The folder itself must be this user's with mode 0700 exactly, as {make, false, true} asks.
    THandle trash(OpenTrashPart(parent, name.c_str(), {make, false, true}, check));
    if (!trash.Valid()) return check;
    return CheckTrashContent(trash.Get(), make);
}

// "$topdir/.Trash": a real folder with the sticky bit; Absent, Refused or Passed.
TCheck CheckSharedTrash(int top, THandle &shared)
{
    // The shared .Trash is never made here, and O_NOFOLLOW makes a link fail with ELOOP, which
    // counts as Refused.
    shared.Reset(::openat(top, ".Trash", PlaceFlags));
    if (!shared.Valid())
        return errno == ENOENT ? TCheck::Absent : (errno == ELOOP || errno == ENOTDIR) ? TCheck::Refused : TCheck::Failed;
    struct stat info{};
    if (::fstat(shared.Get(), &info) != 0) return TCheck::Failed;
    // Without the sticky bit the shared folder is refused, and no per-user folder inside it is
    // looked at.
    return (info.st_mode & S_ISVTX) ? TCheck::Passed : TCheck::Refused;
}

// This avoids a double slash under the root: "/" with "x" gives "/x", and "/mnt" with "x" gives
// "/mnt/x".
std::string Joined(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The trash folders beside a mount's top, the shared one first; each is made
// when make is set. refused gets the last folder refused.
bool TopTrashFolders(const std::string &top, bool make, bool firstOnly, std::vector<TTrashFolder> &folders,
                     std::string &refused, int &failure)
{
    // The top is opened following links; only the trash folders below it are checked with links
    // refused.
    THandle topHandle(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!topHandle.Valid()) {
        failure = errno;
        return false;
    }
    // The per-user names are built from the numeric uid, as ".Trash/1000" and ".Trash-1000".
    const std::string uid = std::to_string(::getuid());
    failure = 0;
    THandle shared;
    // The shared "$top/.Trash/$uid" is tried first, then "$top/.Trash-$uid". With firstOnly, a
    // passing shared folder ends the search; otherwise both may be returned. refused and failure
    // are overwritten by a later check that sets them, so they describe the last problem seen.
    const TCheck sharedCheck = CheckSharedTrash(topHandle.Get(), shared);
    if (sharedCheck == TCheck::Refused) refused = Joined(top, ".Trash");
    if (sharedCheck == TCheck::Passed) {
        const TCheck check = CheckTopTrash(shared.Get(), uid, make);
        if (check == TCheck::Passed) folders.push_back({Joined(top, ".Trash/" + uid), top});
        if (check == TCheck::Refused) refused = Joined(top, ".Trash/" + uid);
        if (check == TCheck::Failed) failure = errno;
        if (check == TCheck::Passed && firstOnly) return true;
    }
    const TCheck check = CheckTopTrash(topHandle.Get(), ".Trash-" + uid, make);
    if (check == TCheck::Passed) folders.push_back({Joined(top, ".Trash-" + uid), top});
    if (check == TCheck::Refused) refused = Joined(top, ".Trash-" + uid);
    if (check == TCheck::Failed) failure = errno;
    // The result is true when at least one folder passed, even if the other was refused or failed.
    return !folders.empty();
}

// Decodes the octal escapes of a mountinfo field ("\040" for a space).
std::string MountInfoField(const std::string &field)
{
    // A backslash not followed by three octal digits is copied as it is.
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// The entry's mount: its mount id where the kernel tells it, else its device.
struct TMountKey
{
    bool HasMountId = false;
    std::uint64_t MountId = 0;
    unsigned Major = 0, Minor = 0;
};

// STATX_MNT_ID is set in stx_mask only when the kernel supplied a mount id. HasMountId records
// that, so SameMount can fall back to the device numbers.
bool MountKeyOf(const std::string &path, bool followLinks, TMountKey &key)
{
    struct statx info{};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0) return false;
    key.HasMountId = (info.stx_mask & STATX_MNT_ID) != 0;
    key.MountId = info.stx_mnt_id;
    key.Major = info.stx_dev_major;
    key.Minor = info.stx_dev_minor;
    return true;
}

bool SameMount(const TMountKey &a, const TMountKey &b)
{
    // Mount ids tell two bind mounts of one device apart, which device numbers cannot; when either
    // key lacks an id, the device numbers decide.
    if (a.HasMountId && b.HasMountId) return a.MountId == b.MountId;
    return a.Major == b.Major && a.Minor == b.Minor;
}

// The nearest existing folder of the path (itself included), links followed.
bool NearestExistingKey(std::string path, TMountKey &key)
{
    // The walk goes up one component at a time until something exists: a missing
    // "/home/u/.local/share/Trash" tries "/home/u/.local/share", then "/home/u/.local", and so on.
    // A failing "/" or a slash-free path ends it with false.
    while (!path.empty()) {
        if (MountKeyOf(path, true, key)) return true;
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/") return false;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return false;
}

std::string ParentOf(const std::string &path, std::string &name)
{
    // Trailing slashes go first, so "/a/b/" names "b" in "/a". A name without a slash lies in ".",
    // and "/" gives an empty name with "/" as parent.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.find_last_of('/');
    if (slash == std::string::npos) {
        name = trimmed;
        return ".";
    }
    name = trimmed.substr(slash + 1);
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

// The stored path of an item below the trash's top directory: relative to it, or absolute.
std::string StoredPath(const std::string &original, const std::string &top)
{
    // Without a top (the home trash) the absolute path is stored. With top "/", "/etc/x" becomes
    // "etc/x"; with "/mnt", "/mnt/a/b" becomes "a/b". "/mntx/a" stays absolute because a slash
    // must follow the top.
    if (top.empty()) return original;
    if (top == "/") return original.substr(1);
    if (original.compare(0, top.size(), top) == 0 && original.size() > top.size() && original[top.size()] == '/')
        return original.substr(top.size() + 1);
    return original;
}

// Opens the trash folder for a move, checking it again as it is opened; trash gets the folder.
bool OpenTrash(const TTrashFolder &folder, THandle &trash, THandle &files, THandle &info)
{
    // An empty TopDirectory marks the home trash, which may be a link and may have any mode. Any
    // other trash must belong to this user and have no group or other permission bits.
    const bool home = folder.TopDirectory.empty();
    trash.Reset(::open(folder.Path.c_str(), home ? (O_PATH | O_DIRECTORY | O_CLOEXEC) : PlaceFlags));
    if (!trash.Valid()) return false;
    struct stat status{};
    if (::fstat(trash.Get(), &status) != 0) return false;
    if (status.st_uid != ::getuid() || (!home && (status.st_mode & 077) != 0)) {
        errno = EPERM;
        return false;
    }
    TCheck check = TCheck::Passed;
    // files and info must exist already, belong to this user and not be links; nothing is made
    // here.
    files.Reset(OpenTrashPart(trash.Get(), "files", {false, false, false}, check));
    if (!files.Valid()) return false;
    info.Reset(OpenTrashPart(trash.Get(), "info", {false, false, false}, check));
    return info.Valid();
}

bool OpenTrashForMove(const TTrashFolder &folder, THandle &files, THandle &info)
{
    THandle trash;
    return OpenTrash(folder, trash, files, info);
}

// write may write less than asked or be interrupted, so the loop goes on from what was written and
// retries on EINTR. Any other error returns false with write's errno.
bool WriteAll(int handle, const std::string &content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(handle, content.data() + done, content.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Writes the information file under a new name; false with EEXIST when the name is taken.
bool WriteInfoFile(int info, const std::string &name, const std::string &content)
{
    const std::string infoName = name + InfoSuffix;
    // O_EXCL claims the name in one step, so two moves cannot share an information file, and
    // O_NOFOLLOW refuses a link at that name. fsync puts the file on disk before the item moves,
    // and a failed write or fsync removes the partial file.
    THandle file(::openat(info, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.Valid()) return false;
    if (WriteAll(file.Get(), content) && ::fsync(file.Get()) == 0) return true;
    ::unlinkat(info, infoName.c_str(), 0);
    return false;
}

// Renames the item into "files/" without replacing anything there.
bool RenameIntoTrash(int parent, const std::string &name, int files, const std::string &trashedName)
{
    // RENAME_NOREPLACE fails with EEXIST when the target exists. EINVAL or ENOSYS mean the flag is
    // not offered, which leads to the check below; any other error, EXDEV included, goes back to
    // the caller.
    if (::renameat2(parent, name.c_str(), files, trashedName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: the name was free a moment ago in a folder
    // only this user may write.
    struct stat taken{};
    if (::fstatat(files, trashedName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(parent, name.c_str(), files, trashedName.c_str()) == 0;
}

bool ReadWholeBelow(int folder, const std::string &name, std::string &content, off_t limit = 65536)
{
    // O_NONBLOCK keeps the open from waiting on a fifo, which the S_ISREG check then refuses, and
    // O_NOFOLLOW refuses a link.
    THandle file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid()) return false;
    struct stat info{};
    // A file larger than limit (64 KiB by default) is not read at all. A file that shrank after
    // fstat ends the loop early, and the content is cut to what was read.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) return false;
    content.assign(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(file.Get(), content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    content.resize(done);
    return true;
}

// The names of a folder's entries ("." and ".." left out), read through a copy of its handle.
std::vector<std::string> EntryNames(int folder)
{
    std::vector<std::string> names;
    // Reopening "." with FolderFlags gives a handle that can be listed even when folder is an
    // O_PATH handle. fdopendir takes over the copy, so closedir closes it while the caller's
    // handle stays open. A failure gives an empty list, not an error.
    const int copy = ::openat(folder, ".", FolderFlags);
    if (copy < 0) return names;
    DIR *directory = ::fdopendir(copy);
    if (!directory) {
        ::close(copy);
        return names;
    }
    while (const dirent *entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    return names;
}

// The information files among a folder's entries.
std::vector<std::string> InfoNames(int info)
{
    std::vector<std::string> names = EntryNames(info);
    // Only names ending in ".trashinfo" with at least one character before it are kept, so
    // ".trashinfo" alone is dropped.
    std::erase_if(names, [](const std::string &name) {
        return name.size() <= InfoSuffixLength ||
               name.compare(name.size() - InfoSuffixLength, InfoSuffixLength, InfoSuffix) != 0;
    });
    return names;
}

// ---- "directorysizes": one line per trashed folder, "SIZE MTIME ENCODED-NAME" ----

constexpr const char *SizesName = "directorysizes";

// Text is what gets written back, while Size, Time and Name are parsed from it, so a line that is
// not understood survives a rewrite unchanged.
struct TSizeLine
{
    std::uint64_t Size = 0;
    std::int64_t Time = 0;
    std::string Name; // decoded; empty for a line that is not understood (kept as written)
    std::string Text;
};

std::vector<TSizeLine> ReadSizeLines(int trash)
{
    std::vector<TSizeLine> lines;
    std::string content;
    // A limit of 64 MiB leaves room for many lines; a missing or larger file gives no lines.
    if (!ReadWholeBelow(trash, SizesName, content, 64 << 20)) return lines;
    std::istringstream in(content);
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty()) continue;
        TSizeLine line;
        line.Text = text;
        std::istringstream fields(text);
        std::string encoded;
        // A line parses when it holds a number, a number and a name, and the name is
        // percent-decoded: "4096 12345 my%20dir" gives Name "my dir".
        if (fields >> line.Size >> line.Time >> encoded) line.Name = TrashPathDecoded(encoded);
        lines.push_back(line);
    }
    return lines;
}

// Writes the lines under a temporary name and renames it over the file, so that a reader never
// sees half of it; no lines: the file goes.
bool WriteSizeLines(int trash, const std::vector<TSizeLine> &lines)
{
    // A file that is already gone counts as removed.
    if (lines.empty()) return ::unlinkat(trash, SizesName, 0) == 0 || errno == ENOENT;
    std::string content;
    for (const TSizeLine &line : lines) content += line.Text + "\n";
    // The pid in the temporary name keeps two processes off one temporary file. renameat within
    // the folder replaces SizesName in one step.
    const std::string temporary = std::string(SizesName) + "." + std::to_string(::getpid()) + ".tmp";
    THandle file(::openat(trash, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.Valid()) return false;
    if (!WriteAll(file.Get(), content) || ::renameat(trash, temporary.c_str(), trash, SizesName) != 0) {
        const int failure = errno;
        ::unlinkat(trash, temporary.c_str(), 0);
        errno = failure;
        return false;
    }
    return true;
}

bool RemoveSizeLine(int trash, const std::string &name)
{
    std::vector<TSizeLine> lines = ReadSizeLines(trash);
    // Every line with the name goes; if none matched, the file is not rewritten.
    const auto end = std::remove_if(lines.begin(), lines.end(), [&](const TSizeLine &line) { return line.Name == name; });
    if (end == lines.end()) return true;
    lines.erase(end, lines.end());
    return WriteSizeLines(trash, lines);
}

std::int64_t InfoFileTime(int info, const std::string &name)
{
    struct stat status{};
    // A size line must carry this time to count for a folder, so a line left from an earlier item
    // of the same name does not match. The result is -1 when the information file is missing.
    if (::fstatat(info, (name + InfoSuffix).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    return status.st_mtime;
}

// The file systems whose top never holds a trash of the user, or whose server may stop answering.
bool TrashlessType(const std::string &type)
{
    // Kernel and pseudo file systems, squashfs, network file systems and every FUSE mount are left
    // out when trashes are gathered for listing.
    static const std::set<std::string> types = {
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "debugfs", "tracefs", "securityfs", "pstore", "bpf", "mqueue",
        "hugetlbfs", "fusectl", "configfs", "autofs", "binfmt_misc", "nsfs", "devtmpfs", "efivarfs", "rpc_pipefs",
        "squashfs", "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph"};
    return types.count(type) != 0 || type.rfind("fuse.", 0) == 0 || type == "fuse";
}

// The mount points of the local file systems, from the mount table.
std::vector<std::string> LocalMountPoints()
{
    std::vector<std::string> points;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // Optional fields come before " - ", so the type is the first word after it and the mount
        // point is the fifth word of the line. Lines without the separator are skipped.
        const auto separator = line.find(" - ");
        if (separator == std::string::npos) continue;
        std::istringstream fields(line), tail(line.substr(separator + 3));
        std::string id, parent, device, root, point, type;
        if (!(fields >> id >> parent >> device >> root >> point) || !(tail >> type)) continue;
        if (!TrashlessType(type)) points.push_back(MountInfoField(point));
    }
    return points;
}

// Whether a relative or absolute path text has a component that is "." or "..".
bool HasDotComponent(const std::string &path)
{
    // Each part between slashes is checked, and empty parts never match: "a/../b" and "./x" give
    // true, while "a..b" and "/a/.b" give false.
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "." || part == "..") return true;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return false;
}

// "YYYY-MM-DDThh:mm:ss" in local time as seconds since 1970; -1 when it is no such date.
std::int64_t LocalDateSeconds(const std::string &date)
{
    std::tm parts{};
    char separator = 0;
    // %c takes the character between the date and the time, which must be 'T'. tm_isdst -1 lets
    // mktime decide whether daylight saving applied at that moment.
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &separator,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 7 || separator != 'T')
        return -1;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    return seconds == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(seconds);
}

// Makes the missing folders of a path as "mkdir -p" does.
bool MakeFolders(const std::string &path)
{
    // Starting at 1 keeps a leading "/" from being made on its own: "/a/b" makes "/a", then
    // "/a/b", and EEXIST is ignored. Mode 0777 is narrowed by the umask.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        if (::mkdir(path.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

} // namespace

std::string HomeTrashPath()
{
    // XDG_DATA_HOME counts only when it is absolute; otherwise $HOME/.local/share is used.
    // Trailing slashes are stripped, so "/data/" gives "/data/Trash".
    std::string data = Environment("XDG_DATA_HOME");
    if (data.empty() || data.front() != '/') data = Environment("HOME") + "/.local/share";
    while (data.size() > 1 && data.back() == '/') data.pop_back();
    return data + "/Trash";
}

bool MountPointOf(const std::string &path, std::string &mountPoint)
{
    // The path's own entry, not a link's target, decides the mount.
    TMountKey key;
    if (!MountKeyOf(path, false, key)) return false;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    std::string best;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::uint64_t id = 0, parent = 0;
        std::string device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) continue;
        // With mount ids, the first line carrying the id is the mount and the loop stops. Without
        // them, the "major:minor" field must match the device.
        const bool match = key.HasMountId ? id == key.MountId : (major == key.Major && minor == key.Minor);
        if (!match) continue;
        point = MountInfoField(point);
        // Without mount ids the device's deepest mount that holds the path stands for it.
        if (key.HasMountId || (path.compare(0, point.size(), point) == 0 && point.size() > best.size())) best = point;
        if (key.HasMountId) break;
    }
    if (best.empty()) {
        errno = ENOENT;
        return false;
    }
    mountPoint = best;
    return true;
}

std::vector<TTrashFolder> TrashFoldersOn(const std::string &topDirectory)
{
    std::vector<TTrashFolder> folders;
    std::string refused;
    int failure = 0;
    // Only existing folders that pass the checks are returned; nothing is made, and refusals are
    // dropped.
    TopTrashFolders(topDirectory, false, false, folders, refused, failure);
    return folders;
}

bool TrashFolderFor(const std::string &path, TTrashFolder &folder, std::string &refused)
{
    refused.clear();
    TMountKey item, home;
    if (!MountKeyOf(path, false, item)) return false;
    const std::string homeTrash = HomeTrashPath();
    // An item on the same mount as the home trash, or as its nearest existing parent, goes to the
    // home trash, so the move stays a rename within one file system.
    if (NearestExistingKey(homeTrash, home) && SameMount(item, home)) {
        std::string name;
        const std::string data = ParentOf(homeTrash, name);
        // The data folder and its parents as the desktop makes them; the trash itself private.
        for (std::size_t at = 1; at <= data.size(); ++at) {
            if (at != data.size() && data[at] != '/') continue;
            if (::mkdir(data.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
        // The data folder is reached following links. Only the Trash name is checked, with a link
        // allowed there, and it is made with mode 0700 when missing.
        THandle parent(::open(data.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.Valid()) return false;
        TCheck check = TCheck::Passed;
        THandle trash(OpenTrashPart(parent.Get(), name.c_str(), {true, true, false}, check));
        if (!trash.Valid() || CheckTrashContent(trash.Get(), true) != TCheck::Passed) {
            // refused names the home trash when its check refused it or the system answered EPERM;
            // other errors leave refused empty.
            if (check == TCheck::Refused || errno == EPERM) refused = homeTrash;
            return false;
        }
        folder = {homeTrash, {}};
        return true;
    }
    std::string top;
    if (!MountPointOf(path, top)) return false;
    std::vector<TTrashFolder> folders;
    int failure = 0;
    // With make and firstOnly, a passing shared folder wins; otherwise the per-user folder beside
    // the top is made when needed.
    if (TopTrashFolders(top, true, true, folders, refused, failure)) {
        folder = folders.front();
        return true;
    }
    // Refused folders and nothing else wrong: the user's permission is what is missing.
    errno = failure != 0 ? failure : EPERM;
    return false;
}

bool MoveToTrash(const std::string &path,
                 const TTrashFolder &folder,
                 const std::string &deletionDate,
                 std::string &trashedName)
{
    THandle files, info;
    // files and info are opened and checked again here, since the folder may have changed after it
    // was chosen.
    if (!OpenTrashForMove(folder, files, info)) return false;
    std::string name;
    const std::string parentPath = ParentOf(path, name);
    char resolved[PATH_MAX];
    // The parent is resolved so the stored path is absolute and free of links in its folders. The
    // item's own name is not resolved, so a link is trashed as the link.
    if (!::realpath(parentPath.c_str(), resolved)) return false;
    THandle parent(::open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) return false;
    const std::string original = Joined(resolved, name);
    const std::string content = TrashInfoText(StoredPath(original, folder.TopDirectory), deletionDate);
    // Names are limited to what the info folder allows, 255 at most, and TrashNameFor leaves room
    // for ".trashinfo" within that.
    const long limit = ::fpathconf(info.Get(), _PC_NAME_MAX);
    const std::size_t maximum = limit > 0 ? std::min<std::size_t>(static_cast<std::size_t>(limit), 255) : 255;
    // Each try skips a name already taken in files, claims the information name, then renames, and
    // an information file whose rename failed is removed. Only EEXIST from either step moves on to
    // the next number, so a taken "a.txt" leads to "a.2.txt". After 100000 tries, EEXIST is
    // returned.
    for (int number = 1; number <= 100000; ++number) {
        const std::string candidate = TrashNameFor(name, number, maximum);
        struct stat taken{};
        if (::fstatat(files.Get(), candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (!WriteInfoFile(info.Get(), candidate, content)) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (RenameIntoTrash(parent.Get(), name, files.Get(), candidate)) {
            trashedName = candidate;
            return true;
        }
        const int failure = errno;
        ::unlinkat(info.Get(), (candidate + InfoSuffix).c_str(), 0);
        errno = failure;
        if (failure != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

bool ListTrash(const TTrashFolder &folder, std::vector<TTrashEntry> &entries)
{
    entries.clear();
    THandle files, info;
    if (!OpenTrashForMove(folder, files, info)) return false;
    // An entry is skipped when its information file cannot be read or has no Path, or when its
    // item is no longer in files.
    for (const std::string &infoName : InfoNames(info.Get())) {
        std::string text, stored, date;
        if (!ReadWholeBelow(info.Get(), infoName, text) || !ParseTrashInfo(text, stored, date)) continue;
        const std::string name = infoName.substr(0, infoName.size() - InfoSuffixLength);
        struct stat present{};
        if (::fstatat(files.Get(), name.c_str(), &present, AT_SYMLINK_NOFOLLOW) != 0) continue;
        std::string original = TrashPathDecoded(stored);
        if (original.empty()) continue;
        // A relative stored path lies below the folder's top, taken as "/" for the home trash.
        if (original.front() != '/') original = Joined(folder.TopDirectory.empty() ? "/" : folder.TopDirectory, original);
        entries.push_back({name, original, date});
    }
    return true;
}

std::string TrashInfoText(const std::string &storedPath, const std::string &deletionDate)
{
    // The path is percent-encoded, while the date is written as given.
    return "[Trash Info]\nPath=" + TrashPathEncoded(storedPath) + "\nDeletionDate=" + deletionDate + "\n";
}

bool ParseTrashInfo(const std::string &text, std::string &storedPath, std::string &deletionDate)
{
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false, found = false;
    while (std::getline(lines, line)) {
        // The CR of a CRLF line is dropped. A header of another group ends the "[Trash Info]"
        // group, and lines outside it are ignored. The first Path line wins, while each
        // DeletionDate line overwrites the one before. False when no Path was seen, though
        // deletionDate may be set all the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup) continue;
        if (line.rfind("Path=", 0) == 0 && !found) {
            storedPath = line.substr(5);
            found = true;
        } else if (line.rfind("DeletionDate=", 0) == 0) {
            deletionDate = line.substr(13);
        }
    }
    return found;
}

std::string TrashPathEncoded(const std::string &path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits and "/-_.~" stay as they are. Every other byte, each byte of a
        // multi-byte character included, becomes "%" and two upper-case hex digits, so a space
        // gives "%20".
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            encoded += c;
            continue;
        }
        encoded += '%';
        encoded += digits[byte >> 4];
        encoded += digits[byte & 0x0Fu];
    }
    return encoded;
}

std::string TrashPathDecoded(const std::string &text)
{
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" needs two hex digits of either case after it; otherwise it is copied as it is, so
        // "100%" and "%zz" pass unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
            continue;
        }
        decoded += text[i];
    }
    return decoded;
}

std::string TrashNameFor(const std::string &name, int number, std::size_t maximumNameLength)
{
    const auto dot = name.rfind('.');
    // A dot at index 0 marks no extension, so ".bashrc" is all stem. Number 1 adds nothing, and
    // number 2 turns "report.pdf" into "report.2.pdf".
    const bool hasExtension = dot != std::string::npos && dot != 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : std::string();
    const std::string suffix = number > 1 ? "." + std::to_string(number) : std::string();
    // The info folder must hold the name plus ".trashinfo", so a limit of 255 leaves a room of
    // 245.
    const std::size_t room = maximumNameLength > InfoSuffixLength ? maximumNameLength - InfoSuffixLength : 1;
    // A long extension is no extension: it is shortened with the rest.
    if (extension.size() + suffix.size() + 1 > room / 2) {
        // With a room of 245, an extension and suffix of more than 121 bytes together join the
        // stem.
        stem += extension;
        extension.clear();
    }
    // When the name is too long, the stem is cut so that stem, suffix and extension fill the room
    // exactly. The cut steps back over UTF-8 continuation bytes so no character is split.
    if (stem.size() + suffix.size() + extension.size() > room) {
        std::size_t cut = room - suffix.size() - extension.size();
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0u) == 0x80u) --cut;
        stem.resize(cut);
    }
    return stem + suffix + extension;
}

// ---- The trash as a place to restore from ----------------------------------------------------

std::vector<TTrashFolder> UserTrashFolders()
{
    // The home trash comes first, then each passing trash beside a local mount point, with mount
    // points listed twice taken once.
    std::vector<TTrashFolder> candidates{{HomeTrashPath(), {}}};
    std::vector<std::string> points = LocalMountPoints();
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (const std::string &point : points)
        for (const TTrashFolder &folder : TrashFoldersOn(point)) candidates.push_back(folder);
    // A file system mounted twice (a bind mount) shows its trash once.
    std::vector<TTrashFolder> folders;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const TTrashFolder &folder : candidates) {
        THandle trash, files, info;
        if (!OpenTrash(folder, trash, files, info)) continue;
        struct stat status{};
        // A folder is kept only if it opens with its files and info parts. Two candidates that
        // reach the same folder, by device and inode, count once, and the first is kept.
        if (::fstat(trash.Get(), &status) != 0 || !seen.insert({status.st_dev, status.st_ino}).second) continue;
        folders.push_back(folder);
    }
    return folders;
}

std::string TrashOriginalPath(const TTrashFolder &folder, const std::string &storedPath)
{
    const std::string path = TrashPathDecoded(storedPath);
    // The decoded path is refused when it is empty, holds a NUL, or has a "." or ".." component,
    // so it cannot climb out of its top.
    if (path.empty() || path.find('\0') != std::string::npos || HasDotComponent(path)) return {};
    const std::string &top = folder.TopDirectory;
    std::string full;
    // The home trash accepts only absolute paths. With a top, a relative path is joined below it,
    // and an absolute one must lie strictly below the top; any path counts below "/".
    if (top.empty()) {
        if (path.front() != '/') return {};
        full = path;
    } else if (path.front() != '/') {
        full = Joined(top, path);
    } else {
        const bool inside = top == "/" || (path.compare(0, top.size(), top) == 0 && path.size() > top.size() &&
                                           path[top.size()] == '/');
        if (!inside) return {};
        full = path;
    }
    // Empty components ("a//b", a trailing "/") say nothing: they go.
    std::string clean;
    std::size_t start = 1;
    while (start <= full.size()) {
        const auto slash = full.find('/', start);
        const std::string part = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) clean += "/" + part;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The result must not be the top itself and must fit in 4095 bytes; "/mnt//a/" with top "/mnt"
    // gives "/mnt/a".
    if (clean.empty() || clean == top || clean.size() > 4095) return {};
    return clean;
}

std::uint64_t DiskUsageBelow(int folder, const std::string &name)
{
    struct stat status{};
    // The entry itself is measured, not a link's target, in allocated 512-byte blocks, and a
    // folder adds everything below it. An entry that vanished counts 0, and a folder that cannot
    // be opened counts only itself.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    std::uint64_t usage = static_cast<std::uint64_t>(status.st_blocks) * 512u;
    if (!S_ISDIR(status.st_mode)) return usage;
    THandle child(::openat(folder, name.c_str(), FolderFlags));
    if (!child.Valid()) return usage;
    for (const std::string &entry : EntryNames(child.Get())) usage += DiskUsageBelow(child.Get(), entry);
    return usage;
}

namespace {

// Copies the entry `name` of folder `from` to `toName` in folder `to`: a file or link as the
// file operations copy them, a folder with everything below it, its own mode and times last.
bool CopyTreeAt(int from, const std::string &name, int to, const std::string &toName)
{
    struct stat status{};
    if (::fstatat(from, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Links and regular files go to the file copy helpers; a device, fifo or socket fails with
    // EOPNOTSUPP.
    if (S_ISLNK(status.st_mode)) return CopySymbolicLinkAt(from, name, to, toName, false);
    if (S_ISREG(status.st_mode)) return CopyFileAt(from, name, to, toName, false, {});
    if (!S_ISDIR(status.st_mode)) {
        errno = EOPNOTSUPP;
        return false;
    }
    THandle source(::openat(from, name.c_str(), FolderFlags));
    // The copy's own mode and times are set only after its content, because making entries in it
    // changes its times.
    if (!source.Valid() || !MakePrivateDirectoryAt(to, toName)) return false;
    THandle made(::openat(to, toName.c_str(), FolderFlags));
    if (!made.Valid()) return false;
    // The first entry that fails stops the copy, with its errno kept.
    for (const std::string &entry : EntryNames(source.Get()))
        if (!CopyTreeAt(source.Get(), entry, made.Get(), entry)) return false;
    return CopyDirectoryMetadata(source.Get(), made.Get(), false);
}

// An item whose original place is on another file system is copied there (as trash-restore
// does), then removed from the trash; a copy that fails leaves nothing at the place.
bool RestoreAcrossFileSystems(int files, const std::string &trashedName, int parent, const std::string &name)
{
    // A readable handle to the destination's parent lets RemoveBelow clear away a partial copy.
    THandle target(::openat(parent, ".", FolderFlags));
    if (!target.Valid()) return false;
    if (!CopyTreeAt(files, trashedName, target.Get(), name)) {
        const int failure = errno;
        // A partial copy is removed with everything below it, and errno goes back to the copy's
        // error.
        RemoveBelow(target.Get(), name, true);
        errno = failure;
        return false;
    }
    THandle readable(::openat(files, ".", FolderFlags));
    // The trashed item is removed only after the whole copy succeeded.
    return readable.Valid() && RemoveBelow(readable.Get(), trashedName, true);
}

} // namespace

bool ReadTrashItems(const TTrashFolder &folder, std::vector<TTrashItem> &items)
{
    items.clear();
    THandle trash, files, info;
    if (!OpenTrash(folder, trash, files, info)) return false;
    // The size lines are read once and matched against each folder item below.
    const std::vector<TSizeLine> sizes = ReadSizeLines(trash.Get());
    for (const std::string &name : EntryNames(files.Get())) {
        TTrashItem item;
        item.Folder = folder;
        item.Name = name;
        struct stat status{};
        // Items that vanish during the listing are skipped. A file shows its st_size, while a
        // folder starts at 0 until a size line matches.
        if (::fstatat(files.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        item.IsDirectory = S_ISDIR(status.st_mode);
        item.Size = item.IsDirectory ? 0 : static_cast<std::uint64_t>(status.st_size);
        std::string text, stored;
        if (ReadWholeBelow(info.Get(), name + InfoSuffix, text) && ParseTrashInfo(text, stored, item.DeletionDate)) {
            item.HasInfo = true;
            item.OriginalPath = TrashOriginalPath(folder, stored);
        } else {
            // No path, but perhaps a date all the same.
            std::string ignored;
            // The DeletionDate of the group is set whatever the return, while the item stays
            // without HasInfo and without an original path.
            ParseTrashInfo(text + "\nPath=\n", ignored, item.DeletionDate);
        }
        // The time is -1 when there is no date or it is not in the expected form.
        item.DeletionTime = LocalDateSeconds(item.DeletionDate);
        if (item.IsDirectory) {
            // A size line counts only with the same time as the information file's modification
            // time; of several matches, the last wins.
            const std::int64_t time = InfoFileTime(info.Get(), name);
            for (const TSizeLine &line : sizes)
                if (line.Name == name && line.Time == time) {
                    item.Size = line.Size;
                    item.SizeKnown = true;
                }
        }
        items.push_back(std::move(item));
    }
    return true;
}

bool RestoreTrashItem(const TTrashItem &item, const std::string &destination, bool replace)
{
    THandle trash, files, info;
    if (!OpenTrash(item.Folder, trash, files, info)) return false;
    std::string name;
    const std::string parentPath = ParentOf(destination, name);
    // The destination must end in a real name, and its missing parents are made. An empty, "." or
    // ".." name gives EINVAL; other failures keep mkdir's errno.
    if (name.empty() || name == "." || name == ".." || !MakeFolders(parentPath)) {
        if (name.empty() || name == "." || name == "..") errno = EINVAL;
        return false;
    }
    THandle parent(::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) return false;
    struct stat taken{};
    // With replace set, whatever stands at the destination is removed first, a folder with all its
    // content; without replace the result is EEXIST.
    if (::fstatat(parent.Get(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!replace) {
            errno = EEXIST;
            return false;
        }
        THandle removable(::openat(parent.Get(), ".", FolderFlags));
        if (!removable.Valid() || !RemoveBelow(removable.Get(), name, true)) return false;
    }
    // Into the parent without replacing what another program may have put there meanwhile.
    if (!RenameIntoTrash(files.Get(), item.Name, parent.Get(), name) &&
        (errno != EXDEV || !RestoreAcrossFileSystems(files.Get(), item.Name, parent.Get(), name)))
        return false;
    ::unlinkat(info.Get(), (item.Name + InfoSuffix).c_str(), 0);
    // The information file and any size line go only after the item is out, and their failure is
    // not reported.
    if (item.IsDirectory) RemoveSizeLine(trash.Get(), item.Name);
    return true;
}

bool EraseTrashItem(const TTrashItem &item)
{
    THandle trash, files, info;
    if (!OpenTrash(item.Folder, trash, files, info)) return false;
    // RemoveBelow lists folders, so a readable handle is opened through the O_PATH files handle.
    THandle readable(::openat(files.Get(), ".", FolderFlags));
    if (!readable.Valid()) return false;
    // An item already gone counts as erased, and its information file and size line are still
    // removed.
    if (!RemoveBelow(readable.Get(), item.Name, true) && errno != ENOENT) return false;
    if (::unlinkat(info.Get(), (item.Name + InfoSuffix).c_str(), 0) != 0 && errno != ENOENT) return false;
    return RemoveSizeLine(trash.Get(), item.Name);
}

bool EmptyTrashFolder(const TTrashFolder &folder)
{
    THandle trash, files, info;
    if (!OpenTrash(folder, trash, files, info)) return false;
    int failure = 0;
    // Every entry of files and of info is removed, going on past failures. The first failure ends
    // up in errno and makes the result false, and the sizes file goes last.
    for (const THandle *part : {&files, &info}) {
        THandle readable(::openat(part->Get(), ".", FolderFlags));
        if (!readable.Valid()) {
            failure = failure != 0 ? failure : errno;
            continue;
        }
        for (const std::string &name : EntryNames(readable.Get()))
            if (!RemoveBelow(readable.Get(), name, true) && errno != ENOENT && failure == 0) failure = errno;
    }
    if (::unlinkat(trash.Get(), SizesName, 0) != 0 && errno != ENOENT && failure == 0) failure = errno;
    errno = failure;
    return failure == 0;
}

bool NoteTrashedFolderSize(const TTrashFolder &folder, const std::string &name)
{
    THandle trash, files, info;
    if (!OpenTrash(folder, trash, files, info)) return false;
    struct stat status{};
    if (::fstatat(files.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Only folders get a size line, and a name that already has one keeps it.
    if (!S_ISDIR(status.st_mode)) return true;
    std::vector<TSizeLine> lines = ReadSizeLines(trash.Get());
    for (const TSizeLine &line : lines)
        if (line.Name == name) return true;
    TSizeLine line;
    // The size comes from DiskUsageBelow, and the time is the information file's modification
    // time, so ReadTrashItems can pair them. The information file must already exist, or the time
    // is -1.
    line.Text = std::to_string(DiskUsageBelow(files.Get(), name)) + " " +
                std::to_string(InfoFileTime(info.Get(), name)) + " " + TrashPathEncoded(name);
    lines.push_back(line);
    return WriteSizeLines(trash.Get(), lines);
}

} // namespace Platform

// The properties of a file or folder through statx, the account databases and the ACL
// attributes; the size count and the mode and owner changes of a tree's contents walk it through
// open folder handles (openat with O_NOFOLLOW, fstatat, fchmodat and fchownat with
// AT_SYMLINK_NOFOLLOW), as coreutils does, and never follow a symbolic link.
#include "platform/FileProperties.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace Platform {
namespace {

// The folder handle of a walk, closed with its stream.
class TFolder
{
public:
    // Takes ownership of the handle: on success the stream owns the descriptor and closes it with
    // itself. A negative handle gives a folder that is not open, which callers test with IsOpen
    // before reading.
    explicit TFolder(int handle) : Stream(handle >= 0 ? ::fdopendir(handle) : nullptr)
    {
        // When fdopendir fails, nothing else holds the descriptor, so it is closed here to keep it
        // from leaking.
        if (handle >= 0 && !Stream) ::close(handle);
    }
    // Closing the stream also closes the descriptor it was made from.
    ~TFolder()
    {
        if (Stream) ::closedir(Stream);
    }
    TFolder(const TFolder &) = delete;
    TFolder &operator=(const TFolder &) = delete;
    bool IsOpen() const { return Stream != nullptr; }
    // Valid only while IsOpen is true; the walks pass this descriptor to fstatat, openat and the
    // *at change calls so that each entry is reached relative to its open folder.
    int Handle() const { return ::dirfd(Stream); }
    // The next entry's name other than "." and ".."; null at the end.
    const char *Next()
    {
        // Skips "." and ".." so a walk never counts or descends into the folder itself or its
        // parent.
        while (dirent *entry = ::readdir(Stream)) {
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) return name;
        }
        return nullptr;
    }

private:
    // Null when the handle given was negative or fdopendir failed.
    DIR *Stream;
};

// O_NOFOLLOW makes the open fail on a symbolic link, and O_DIRECTORY on anything but a folder, so
// even an entry swapped for a link after its fstatat is never entered.
int OpenFolderAt(int parent, const char *name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Adds a slash only when the folder does not end in one: "/" and "a" give "/a", "/x" and "a" give
// "/x/a", and an empty folder gives "/a".
std::string Joined(const std::string &folder, const char *name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path + name;
}

// ---- Access control entries -----------------------------------------------------------------

// The kernel's layout of system.posix_acl_*: a 32-bit version 2, then entries of a 16-bit tag,
// 16-bit permissions and a 32-bit id, all little-endian.
constexpr std::uint32_t AclVersion = 2;
// Each tag is a single bit, matched exactly in DecodeAcl; any other value makes the whole
// attribute value count as a different layout.
enum TAclTag : std::uint16_t
{
    atUserObject = 0x01,
    atUser = 0x02,
    atGroupObject = 0x04,
    atGroup = 0x08,
    atMask = 0x10,
    atOther = 0x20
};

// Builds the value from the highest byte down, so count may be 1 to 4; the bytes 02 00 00 00 with
// count 4 give 2.
std::uint32_t LittleEndian(const unsigned char *bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Reads only the low three bits: 6 gives "rw-", 5 gives "r-x", 0 gives "---".
std::string PermissionLetters(std::uint32_t permissions)
{
    return std::string(permissions & 4 ? "r" : "-") + (permissions & 2 ? "w" : "-") + (permissions & 1 ? "x" : "-");
}

// The entries of one attribute's value; false for a value of another layout.
bool DecodeAcl(const std::string &value, const std::string &prefix, std::vector<std::string> &entries)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(value.data());
    // A value is a 4-byte header plus whole 8-byte entries: 28 bytes hold three entries, while 30
    // bytes or a header other than version 2 are refused.
    if (value.size() < 4 || (value.size() - 4) % 8 != 0 || LittleEndian(bytes, 4) != AclVersion) return false;
    for (std::size_t at = 4; at < value.size(); at += 8) {
        // Inside each entry the tag sits at offset 0, the permissions at 2 and the id at 4.
        const auto tag = static_cast<std::uint16_t>(LittleEndian(bytes + at, 2));
        const std::uint32_t permissions = LittleEndian(bytes + at + 2, 2);
        const std::uint32_t id = LittleEndian(bytes + at + 4, 4);
        std::string text;
        switch (tag) {
        case atUserObject: text = "user::"; break;
        // Only named user and group entries carry a meaningful id; UserName and GroupName fall
        // back to the decimal id when the account is unknown.
        case atUser: text = "user:" + UserName(id) + ":"; break;
        case atGroupObject: text = "group::"; break;
        case atGroup: text = "group:" + GroupName(id) + ":"; break;
        case atMask: text = "mask::"; break;
        case atOther: text = "other::"; break;
        default: return false;
        }
        // An entry reads like "user:" + name + ":rw-", or "default:mask::r-x" when the prefix is
        // "default:".
        entries.push_back(prefix + text + PermissionLetters(permissions));
    }
    return true;
}

// The value of a system attribute of the entry itself; empty (true) when it has none.
bool ReadSystemAttribute(const std::string &path, const char *name, std::string &value)
{
    // Cleared first so that an attribute the entry lacks leaves an empty value behind a true
    // result.
    value.clear();
    // A size query followed by the read; if the attribute grows between the two calls the read
    // fails with ERANGE and the pair is tried again, four times at most.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
        // ENODATA (no such attribute) and ENOTSUP (a file system without them) both mean the entry
        // has none: true with an empty value.
        if (size < 0) return errno == ENODATA || errno == ENOTSUP;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t read = ::lgetxattr(path.c_str(), name, value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<std::size_t>(read));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    // After four ERANGE results in a row the failure is still reported as ERANGE.
    errno = ERANGE;
    return false;
}

// ---- Walks -----------------------------------------------------------------------------------

struct TCountWalk
{
    // The caller's totals, added to and never reset here.
    TTreeCount &Count;
    const std::function<void(const TTreeCount &)> &Progress;
    // An empty KeepGoing means the walk never stops early.
    const std::function<bool()> &KeepGoing;
    // Device of the walk's root; a folder on another device is counted but not entered.
    dev_t Device;
    std::chrono::steady_clock::time_point LastReport;
    // Set once KeepGoing answers false, so each level of the recursion returns without reading on.
    bool Stopped = false;

    // Throttles Progress to one call per 50 ms: with entries at 20 ms and 60 ms after the last
    // report, only the one at 60 ms calls back.
    void Report()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - LastReport < std::chrono::milliseconds(50)) return;
        LastReport = now;
        if (Progress) Progress(Count);
    }

    // Owns the handle through TFolder and closes it on return; the recursion goes as deep as the
    // tree, holding one open descriptor per level.
    void Walk(int handle)
    {
        TFolder folder(handle);
        if (!folder.IsOpen()) {
            // A folder whose stream cannot be made counts as unreadable, and its contents are not
            // counted.
            ++Count.Unreadable;
            return;
        }
        while (const char *name = folder.Next()) {
            if (KeepGoing && !KeepGoing()) {
                Stopped = true;
                return;
            }
            struct stat status{};
            // An entry removed between the listing and the fstatat is skipped without being
            // counted.
            if (::fstatat(folder.Handle(), name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Links, devices and other non-folders count as files, but only regular files add
            // their size to Bytes.
            if (!S_ISDIR(status.st_mode)) {
                ++Count.Files;
                if (S_ISREG(status.st_mode)) Count.Bytes += static_cast<std::uint64_t>(status.st_size);
                Report();
                continue;
            }
            ++Count.Folders;
            Report();
            // Another file system mounted inside is counted as a folder, not walked.
            if (status.st_dev != Device) continue;
            // Opened relative to the folder's handle, so renaming a path above does not redirect
            // the walk.
            const int child = OpenFolderAt(folder.Handle(), name);
            if (child < 0) {
                ++Count.Unreadable;
                continue;
            }
            // The child walk takes ownership of the child handle and closes it.
            Walk(child);
            // Carries the stop up through every level of the recursion.
            if (Stopped) return;
        }
    }
};

// Applies one change to every entry below the root folder, never to the root itself; a failure is
// recorded with its errno and the walk goes on.
struct TChangeWalk
{
    const TContentsChange &Change;
    std::vector<TPathFailure> &Failures;
    const std::function<bool()> &KeepGoing;

    // Reads errno as it stands, so it must be called right after the failing call, before anything
    // else can change errno.
    void Fail(const std::string &path) { Failures.push_back({path, errno}); }

    // The entry named in the parent: owner first (a change of owner clears set-id bits), then
    // the mode; true when its mode allows going on.
    void ChangeEntry(int parent, const char *name, const std::string &path, const struct stat &status)
    {
        // Runs only when an owner or a group is asked for; AT_SYMLINK_NOFOLLOW makes a link change
        // its own owner rather than its target's.
        if ((Change.Owner != NoChange || Change.Group != NoChange) &&
            ::fchownat(parent, name, Change.Owner, Change.Group, AT_SYMLINK_NOFOLLOW) != 0)
            Fail(path);
        // The mode of a symbolic link is never changed, and with neither bits to set nor bits to
        // clear there is no mode to compute.
        if (S_ISLNK(status.st_mode) || (Change.Set == 0 && Change.Clear == 0)) return;
        // Taken from the fstatat before any owner change, so it may still show set-id bits the
        // fchownat has cleared.
        const auto mode = static_cast<std::uint32_t>(status.st_mode);
        const std::uint32_t changed = ChangedMode(mode, Change);
        // The mode is rewritten after an owner change even when it equals the one read earlier,
        // because the owner change may have cleared set-id bits that the earlier read still shows.
        if ((changed & 07777) == (mode & 07777) && Change.Owner == NoChange && Change.Group == NoChange) return;
        if (::fchmodat(parent, name, changed & 07777, AT_SYMLINK_NOFOLLOW) != 0) Fail(path);
    }

    // Owns the handle through TFolder; path serves only to name entries in the failure reports.
    void Walk(int handle, const std::string &path)
    {
        TFolder folder(handle);
        if (!folder.IsOpen()) {
            Fail(path);
            return;
        }
        while (const char *name = folder.Next()) {
            // A stop leaves the remaining entries unchanged; each level checks KeepGoing again
            // before its next entry.
            if (KeepGoing && !KeepGoing()) return;
            const std::string entryPath = Joined(path, name);
            struct stat status{};
            if (::fstatat(folder.Handle(), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                Fail(entryPath);
                continue;
            }
            // The entry is changed before it is opened, so a change that adds read permission to a
            // folder takes effect before the walk enters it.
            ChangeEntry(folder.Handle(), name, entryPath, status);
            if (!S_ISDIR(status.st_mode)) continue;
            // O_NOFOLLOW refuses a link put in place of the folder after its fstatat.
            const int child = OpenFolderAt(folder.Handle(), name);
            if (child < 0) {
                Fail(entryPath);
                continue;
            }
            Walk(child, entryPath);
        }
    }
};

// Sorts a copy the caller moves in, in byte order of the names; accounts listed twice are kept
// twice.
std::vector<TAccount> SortedByName(std::vector<TAccount> accounts)
{
    std::sort(accounts.begin(), accounts.end(), [](const TAccount &a, const TAccount &b) { return a.Name < b.Name; });
    return accounts;
}

} // namespace

// Describes a symbolic link itself rather than its target; the device packs the major number into
// the high 32 bits, so major 8 and minor 1 give 0x800000001.
bool ReadFileProperties(const std::string &path, TFileProperties &properties)
{
    struct statx status{};
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &status) != 0) return false;
    // Reset so fields this call does not fill, such as the birth time, are left at zero.
    properties = {};
    properties.Mode = status.stx_mode;
    properties.IsDirectory = S_ISDIR(status.stx_mode);
    properties.IsSymbolicLink = S_ISLNK(status.stx_mode);
    properties.IsRegular = S_ISREG(status.stx_mode);
    properties.Owner = status.stx_uid;
    properties.Group = status.stx_gid;
    properties.Size = status.stx_size;
    properties.Links = status.stx_nlink;
    properties.Device = (static_cast<std::uint64_t>(status.stx_dev_major) << 32) | status.stx_dev_minor;
    properties.ModifiedSeconds = status.stx_mtime.tv_sec;
    properties.ModifiedNanoseconds = status.stx_mtime.tv_nsec;
    properties.AccessedSeconds = status.stx_atime.tv_sec;
    properties.AccessedNanoseconds = status.stx_atime.tv_nsec;
    properties.ChangedSeconds = status.stx_ctime.tv_sec;
    properties.ChangedNanoseconds = status.stx_ctime.tv_nsec;
    // A file system that records no creation time leaves STATX_BTIME out of stx_mask, and then the
    // birth fields keep their zeros.
    properties.HasBirthTime = (status.stx_mask & STATX_BTIME) != 0;
    if (properties.HasBirthTime) {
        properties.BornSeconds = status.stx_btime.tv_sec;
        properties.BornNanoseconds = status.stx_btime.tv_nsec;
    }
    return true;
}

std::string UserName(std::uint32_t user)
{
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown id, or any lookup failure, gives the decimal id instead of a name: user 1234
    // gives "1234".
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(user);
}

std::string GroupName(std::uint32_t group)
{
    struct group entry{};
    struct group *found = nullptr;
    // A larger buffer than UserName uses, since group entries also hold their member lists.
    std::vector<char> buffer(65536);
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
    return std::to_string(group);
}

std::vector<TAccount> AllUsers()
{
    std::vector<TAccount> users;
    ::setpwent();
    while (const passwd *entry = ::getpwent()) users.push_back({entry->pw_uid, entry->pw_name});
    ::endpwent();
    return SortedByName(std::move(users));
}

std::vector<TAccount> AllGroups()
{
    std::vector<TAccount> groups;
    ::setgrent();
    while (const group *entry = ::getgrent()) groups.push_back({entry->gr_gid, entry->gr_name});
    ::endgrent();
    return SortedByName(std::move(groups));
}

std::vector<std::uint32_t> OwnGroups()
{
    // getgroups with 0 asks only for the count; max turns a failure of -1 into an empty list, and
    // the loop below then adds nothing.
    std::vector<gid_t> list(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    const int count = ::getgroups(static_cast<int>(list.size()), list.data());
    // The effective group comes first, then each supplementary group not already present, so no id
    // appears twice.
    std::vector<std::uint32_t> groups{::getegid()};
    for (int i = 0; i < count; ++i)
        if (std::find(groups.begin(), groups.end(), list[static_cast<std::size_t>(i)]) == groups.end())
            groups.push_back(list[static_cast<std::size_t>(i)]);
    return groups;
}

std::uint32_t EffectiveUser()
{
    return ::geteuid();
}

// Access entries first, then default ones with the "default:" prefix; an attribute value that will
// not decode gives false with errno set to EINVAL.
bool AccessControlEntries(const std::string &path, std::vector<std::string> &entries)
{
    entries.clear();
    std::string value;
    if (!ReadSystemAttribute(path, "system.posix_acl_access", value)) return false;
    std::vector<std::string> access;
    // Decoded into a separate list so an access list holding only the mode can be left out of
    // entries.
    if (!value.empty() && !DecodeAcl(value, "", access)) {
        errno = EINVAL;
        return false;
    }
    // Three entries are the mode itself.
    if (access.size() > 3) entries = access;
    // Default entries are appended after any access entries already placed in entries.
    if (!ReadSystemAttribute(path, "system.posix_acl_default", value)) return false;
    if (!value.empty() && !DecodeAcl(value, "default:", entries)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

bool ChangeMode(const std::string &path, std::uint32_t mode)
{
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the type bits, so
    // a mode read by stat can be passed as it is.
    return ::fchmodat(AT_FDCWD, path.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ChangeOwner(const std::string &path, std::uint32_t owner, std::uint32_t group)
{
    return ::fchownat(AT_FDCWD, path.c_str(), owner, group, AT_SYMLINK_NOFOLLOW) == 0;
}

bool CountTree(const std::string &folder,
               TTreeCount &count,
               const std::function<void(const TTreeCount &)> &progress,
               const std::function<bool()> &keepGoing)
{
    // O_NOFOLLOW makes a root that is a symbolic link fail; the root itself is not counted, only
    // what lies below it.
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return false;
    struct stat status{};
    if (::fstat(handle, &status) != 0) {
        // Saved across the close so the caller sees the fstat error.
        const int error = errno;
        ::close(handle);
        errno = error;
        return false;
    }
    // LastReport starts at now, so the first progress call comes 50 ms after the start at the
    // earliest.
    TCountWalk walk{count, progress, keepGoing, status.st_dev, std::chrono::steady_clock::now()};
    walk.Walk(handle);
    // One final report however little time has passed, so the caller sees the last totals, also
    // after a stop; the result stays true even when stopped.
    if (progress) progress(count);
    return true;
}

// Clear is applied before Set. A file with no execute bit never gains one and a folder never loses
// one: 0644 with Set 0111 stays 0644, a folder at 0755 with Clear 0111 stays 0755, and 0744 with
// Set 0011 becomes 0755.
std::uint32_t ChangedMode(std::uint32_t mode, const TContentsChange &change)
{
    constexpr std::uint32_t execute = 0111;
    const bool folder = S_ISDIR(mode);
    std::uint32_t set = change.Set, clear = change.Clear;
    if (!folder && (mode & execute) == 0) set &= ~execute;
    if (folder) clear &= ~execute;
    return (mode & ~clear) | set;
}

void ChangeTreeContents(const std::string &folder,
                        const TContentsChange &change,
                        std::vector<TPathFailure> &failures,
                        const std::function<bool()> &keepGoing)
{
    // The root is opened without following a link and is not changed itself; if it cannot be
    // opened, that is the only failure recorded.
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) {
        failures.push_back({folder, errno});
        return;
    }
    TChangeWalk walk{change, failures, keepGoing};
    walk.Walk(handle, folder);
}

} // namespace Platform

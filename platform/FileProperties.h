// What the properties dialog shows and changes of a file or folder: its status with owner and
// times, the accounts, its access control entries, its size counted over a tree, and mode and
// owner changes, one entry or a whole tree's contents. The walks hold an open handle on each
// folder and name its entries relative to it; they never follow a symbolic link.
// Each call acts like the primitive it wraps: a failure returns false and leaves errno.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct TFileProperties
{
    bool IsDirectory = false, IsSymbolicLink = false, IsRegular = false;
    // The type and permission bits (st_mode).
    std::uint32_t Mode = 0;
    std::uint32_t Owner = 0, Group = 0;
    std::uint64_t Size = 0;
    std::uint64_t Links = 0;
    std::uint64_t Device = 0;
    // Seconds and nanoseconds since 1970 (UTC); HasBirthTime is false where the file system
    // keeps none.
    std::int64_t ModifiedSeconds = 0, AccessedSeconds = 0, ChangedSeconds = 0, BornSeconds = 0;
    std::uint32_t ModifiedNanoseconds = 0, AccessedNanoseconds = 0, ChangedNanoseconds = 0,
                  BornNanoseconds = 0;
    bool HasBirthTime = false;
};

// The entry itself (a symbolic link is not followed).
bool ReadFileProperties(const std::string &path, TFileProperties &properties);

// A user's or a group's name; the number as text when it has none.
std::string UserName(std::uint32_t user);
std::string GroupName(std::uint32_t group);
struct TAccount
{
    std::uint32_t Id = 0;
    std::string Name;
};
// Every user and every group of the system's account databases, by name.
std::vector<TAccount> AllUsers();
std::vector<TAccount> AllGroups();
// The groups this process belongs to (its own and the supplementary ones).
std::vector<std::uint32_t> OwnGroups();
std::uint32_t EffectiveUser();

// The access control entries of the entry ("user::rw-", "user:ann:r--", "mask::rw-", and for a
// folder's default entries "default:user::rwx", ...), read from the system.posix_acl_access and
// system.posix_acl_default attributes; empty when it has none beyond its mode.
bool AccessControlEntries(const std::string &path, std::vector<std::string> &entries);

// Sets the permission bits (the entry's own, never a link's target).
bool ChangeMode(const std::string &path, std::uint32_t mode);
// Sets the owner and the group of the entry itself (a link, not its target); NoChange keeps one.
constexpr std::uint32_t NoChange = static_cast<std::uint32_t>(-1);
bool ChangeOwner(const std::string &path, std::uint32_t owner, std::uint32_t group);

// The running totals of a count.
struct TTreeCount
{
    std::uint64_t Files = 0, Folders = 0, Bytes = 0;
    // Folders that could not be read.
    std::uint64_t Unreadable = 0;
};
// Counts what the folder holds, itself not included: files (every entry that is no folder,
// links included), folders and the files' bytes, staying on the folder's file system. progress
// gets the totals now and then; keepGoing false stops the count. False when the folder itself
// cannot be opened.
bool CountTree(const std::string &folder,
               TTreeCount &count,
               const std::function<void(const TTreeCount &)> &progress,
               const std::function<bool()> &keepGoing);

// A change applied to each entry of a folder's contents: the permission bits in Set are set,
// those in Clear cleared (execute bits being set only on folders and on files that someone may
// already execute, execute bits being cleared only on files, never on folders), and the owner
// and group unless NoChange. Symbolic links get the owner and group only.
struct TContentsChange
{
    std::uint32_t Set = 0, Clear = 0;
    std::uint32_t Owner = NoChange, Group = NoChange;
};
struct TPathFailure
{
    std::string Path;
    int Error = 0;
};
// Applies the change to everything below the folder, on every file system; each entry that
// refuses is listed with its errno and the walk goes on, until keepGoing (when given) says no.
void ChangeTreeContents(const std::string &folder,
                        const TContentsChange &change,
                        std::vector<TPathFailure> &failures,
                        const std::function<bool()> &keepGoing = {});
// The mode an entry gets from the change (the rules above).
std::uint32_t ChangedMode(std::uint32_t mode, const TContentsChange &change);

} // namespace Platform

// An archive seen as folders: its members placed in a tree of inner folders (folders that have
// no member of their own included), the titles of archive locations, and a cache of listings.
#pragma once

#include "platform/Archive.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// One item of an inner folder.
struct TArchiveItem
{
    std::string Name;
    bool IsFolder = false;
    // The member behind the item; -1 for a folder that only its members' paths make.
    int Member = -1;
};

// The members of one listing by inner folder. Members whose paths are absolute or climb with
// ".." have no place in the tree: they are counted, never shown.
class TArchiveIndex
{
public:
    explicit TArchiveIndex(Platform::TArchiveListing listing);
    const Platform::TArchiveListing &Listing() const { return Members; }
    // The items of the inner folder ("" for the top, "a/b" below it); null when there is no
    // such folder.
    const std::vector<TArchiveItem> *Items(const std::string &folder) const;
    // The member at the inner path; null when none has that path.
    const Platform::TArchiveMember *Find(const std::string &path) const;
    bool IsFolder(const std::string &path) const { return Items(path) != nullptr; }
    std::uint64_t OutsideMembers() const { return Outside; }

private:
    Platform::TArchiveListing Members;
    std::unordered_map<std::string, std::vector<TArchiveItem>> Folders;
    std::unordered_map<std::string, int> ByPath;
    std::uint64_t Outside = 0;
    void Place(const std::string &path, int member, bool folder);
};

// The inner path of a member path: "" and "." parts dropped; false when it is absolute or
// climbs with "..".
bool InnerPath(const std::string &memberPath, std::string &inner);

// The title of an archive location: the archive's path with the inner path after it, as a
// folder below the archive ("/home/ann/a.zip/docs/"), so that leaving it climbs back into the
// archive's own folder with the archive focused.
std::string ArchiveLocationTitle(const std::string &archive, const std::string &inner);

// The listings of the archives shown lately, each kept while its file keeps its size and
// modification time; the oldest go beyond a few. Safe on any thread: the columns list on I/O
// workers.
class TArchiveCache
{
public:
    // The index of the archive; listed (one pass) when it is not cached or has changed since.
    // Null with error when it cannot be listed at all.
    std::shared_ptr<const TArchiveIndex> Get(const std::string &archive, std::string &error);
    void Clear();
    // How many times an archive was listed: the cache's hits are the calls beyond these.
    std::uint64_t Listings() const;

private:
    struct TEntry
    {
        std::string Path;
        std::uint64_t Size = 0;
        std::int64_t Seconds = 0;
        std::uint32_t Nanoseconds = 0;
        std::shared_ptr<const TArchiveIndex> Index;
    };
    mutable std::mutex Lock;
    std::vector<TEntry> Entries; // newest last
    std::uint64_t Reads = 0;
};

// Where a column's path lies inside an archive: the archive file (the first part of the path
// that is a file, when it reads as an archive) and the inner folder below it ("" for its top).
// False for a path without a file on its way, or whose file is no archive. Reads the file
// system: I/O workers only.
bool SplitArchiveLocation(const std::string &path, std::string &archive, std::string &inner);
// Whether a name ends like an archive's (".zip", ".tar.gz", ".7z", ...): a guess from the name
// alone, for the keys that browse archives.
bool HasArchiveExtension(const std::string &name);

// Reads at most limit bytes of the member a column title inside the archive names (the
// archive's path, "/", the inner path); false with error when it cannot. I/O workers only.
bool ReadMemberOfTitle(const std::string &archive, const std::string &title, std::size_t limit, std::string &data,
                       std::string &error);

// The program's one cache.
extern TArchiveCache ArchiveCache;

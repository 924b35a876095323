// An archive seen as folders: the tree of inner folders, location titles and the listing cache.
#include "app/archives/ArchiveIndex.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>

// The one cache the header declares; Get, Clear and Listings take its mutex, so columns listing on
// different I/O workers share it.
TArchiveCache ArchiveCache;

namespace {

// How many listings Get keeps; at this count the front entry (the one used longest ago) is dropped
// before a new one is added.
constexpr std::size_t CachedArchives = 4;

// "a/b/c" gives "a/b"; a path without a slash gives "", which is the key of the top folder in
// Folders.
std::string ParentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "a/b/c" gives "c"; a path without a slash is its own name.
std::string NameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Parts are split at each '/'; for example "./a//b/" gives "a/b", "/a" and "a/../b" give false,
// and "." or "" give false because nothing is left.
bool InnerPath(const std::string &memberPath, std::string &inner)
{
    inner.clear();
    if (!memberPath.empty() && memberPath[0] == '/') return false;
    std::size_t at = 0;
    // The loop runs while at <= size so that the part after the last slash is read too; with no
    // slash left, find gives npos, which is clamped to size, and at becomes size + 1, which ends
    // the loop.
    while (at <= memberPath.size()) {
        const std::size_t slash = std::min(memberPath.find('/', at), memberPath.size());
        const std::string part = memberPath.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        // Any ".." rejects the whole path, even one that would stay inside, such as "a/../b".
        if (part == "..") return false;
        if (!inner.empty()) inner += '/';
        inner += part;
    }
    return !inner.empty();
}

// Items and ByPath refer to members by their index in Members.Members, so the listing must stay as
// moved in.
TArchiveIndex::TArchiveIndex(Platform::TArchiveListing listing) : Members(std::move(listing))
{
    // The top folder exists even for an empty listing, so Items("") is never null.
    Folders[""];
    for (std::size_t i = 0; i < Members.Members.size(); ++i) {
        const Platform::TArchiveMember &member = Members.Members[i];
        std::string inner;
        // Absolute, climbing or empty member paths are only counted in Outside.
        if (!InnerPath(member.Path, inner)) {
            ++Outside;
            continue;
        }
        Place(inner, static_cast<int>(i), member.Kind == Platform::TArchiveMemberKind::Directory);
    }
}

// Puts the path into its folder's items (the folders on the way made when missing); a later
// member of the same path takes the item over, as extraction would write it last.
void TArchiveIndex::Place(const std::string &path, int member, bool folder)
{
    // The path is already placed: either an earlier member had the same inner path, or a deeper
    // member made this folder on its way.
    if (const auto found = ByPath.find(path); found != ByPath.end()) {
        // -1 comes only from the recursive call for parents; it must not replace a real member's
        // index.
        if (member >= 0) {
            const std::string parent = ParentOf(path);
            // The parent's items are scanned by name to update the item that the first placement
            // pushed.
            for (TArchiveItem &item : Folders[parent])
                if (item.Name == NameOf(path)) {
                    item.Member = member;
                    // The item stays a folder once it is one, since the items below it still hang
                    // there.
                    item.IsFolder = item.IsFolder || folder;
                }
            found->second = member;
        }
        if (folder) Folders[path];
        return;
    }
    const std::string parent = ParentOf(path);
    // Parents are made from the top down before this item is pushed; placing "a/b/c" first places
    // "a", then "a/b" (each with Member -1), then pushes "c" into Folders["a/b"].
    if (!parent.empty() && !ByPath.count(parent)) Place(parent, -1, true);
    Folders[parent].push_back({NameOf(path), folder, member});
    ByPath.emplace(path, member);
    if (folder) Folders[path];
}

const std::vector<TArchiveItem> *TArchiveIndex::Items(const std::string &folder) const
{
    const auto found = Folders.find(folder);
    return found == Folders.end() ? nullptr : &found->second;
}

const Platform::TArchiveMember *TArchiveIndex::Find(const std::string &path) const
{
    const auto found = ByPath.find(path);
    // A folder made only from deeper paths holds -1 and gives null here, although IsFolder is true
    // for it.
    if (found == ByPath.end() || found->second < 0) return nullptr;
    return &Members.Members[static_cast<std::size_t>(found->second)];
}

std::string ArchiveLocationTitle(const std::string &archive, const std::string &inner)
{
    // ("/x/a.zip", "") gives "/x/a.zip/"; ("/x/a.zip", "d/e") gives "/x/a.zip/d/e/".
    return archive + "/" + (inner.empty() ? std::string() : inner + "/");
}

void TArchiveCache::Clear()
{
    const std::lock_guard<std::mutex> hold(Lock);
    Entries.clear();
}

std::uint64_t TArchiveCache::Listings() const
{
    const std::lock_guard<std::mutex> hold(Lock);
    return Reads;
}

std::shared_ptr<const TArchiveIndex> TArchiveCache::Get(const std::string &archive, std::string &error)
{
    Platform::TEntryStatus status;
    // The file is checked before the lock is taken; when it is missing, the cache is left as it
    // was, a stale entry included.
    if (!Platform::EntryStatus(archive, status, true)) {
        error = "Can not find file.";
        return nullptr;
    }
    std::unique_lock<std::mutex> hold(Lock);
    // On a hit the entry moves to the back, so the front is always the one used longest ago.
    for (auto entry = Entries.begin(); entry != Entries.end(); ++entry) {
        if (entry->Path != archive) continue;
        if (entry->Size == status.Size && entry->Seconds == status.ModifiedSeconds &&
            entry->Nanoseconds == status.ModifiedNanoseconds) {
            TEntry kept = std::move(*entry);
            Entries.erase(entry);
            Entries.push_back(std::move(kept));
            return Entries.back().Index;
        }
        // A changed file's entry is dropped at once, and the archive is listed again below.
        Entries.erase(entry);
        break;
    }
    // Counted before the listing, so a listing that fails is counted too.
    ++Reads;
    // The archive is read without the lock: another column may list another archive meanwhile.
    hold.unlock();
    Platform::TArchiveListing listing;
    // On failure the lock is already released and nothing is cached for the archive.
    if (!Platform::ListArchive(archive, listing, error)) return nullptr;
    auto index = std::make_shared<const TArchiveIndex>(std::move(listing));
    hold.lock();
    // Another thread may have listed the same archive while the lock was off; its entry is
    // replaced, so each path has at most one entry.
    for (auto entry = Entries.begin(); entry != Entries.end(); ++entry)
        if (entry->Path == archive) {
            Entries.erase(entry);
            break;
        }
    // The duplicate is removed first, so the count never goes beyond CachedArchives.
    if (Entries.size() >= CachedArchives) Entries.erase(Entries.begin());
    // The size and time are those from before the listing; if the file changed while it was read,
    // the next Get sees a different status and lists it again.
    Entries.push_back({archive, status.Size, status.ModifiedSeconds, status.ModifiedNanoseconds, index});
    return index;
}

bool SplitArchiveLocation(const std::string &path, std::string &archive, std::string &inner)
{
    std::string at = path;
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    if (at.empty() || at.front() != '/') return false;
    // Each part from the top: the first one that is no folder is the archive.
    for (std::size_t end = at.find('/', 1);; end = at.find('/', end + 1)) {
        const std::string part = at.substr(0, end);
        Platform::TEntryStatus status;
        if (!Platform::EntryStatus(part, status, true)) return false;
        if (!status.IsDirectory) {
            if (!status.IsRegular || !Platform::LooksLikeArchive(part)) return false;
            archive = part;
            // The rest is given as written, not passed through InnerPath.
            inner = end == std::string::npos ? std::string() : at.substr(end + 1);
            return true;
        }
        // The whole path is a folder, so it lies in no archive.
        if (end == std::string::npos) return false;
    }
}

bool HasArchiveExtension(const std::string &name)
{
    static const char *const Extensions[] = {".zip", ".jar", ".tar", ".tgz", ".tbz2", ".txz", ".tzst",
                                             ".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tar.lz4",
                                             ".7z", ".iso", ".cpio", ".rar", ".cab", ".xar"};
    std::string lower = name;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char *extension : Extensions) {
        const std::size_t length = std::strlen(extension);
        // The name must be longer than the extension, so ".zip" alone gives false; the case is
        // folded for ASCII letters only.
        if (lower.size() > length && lower.compare(lower.size() - length, length, extension) == 0) return true;
    }
    return false;
}

bool ReadMemberOfTitle(const std::string &archive, const std::string &title, std::size_t limit, std::string &data,
                       std::string &error)
{
    const std::string prefix = archive + "/";
    // A title equal to the archive's path plus "/" is rejected, as it names no member;
    // "/x/a.zip/d/f" reads member "d/f".
    if (archive.empty() || title.size() <= prefix.size() || title.compare(0, prefix.size(), prefix) != 0) {
        error = "Not a member of the archive.";
        return false;
    }
    return Platform::ReadArchiveMember(archive, title.substr(prefix.size()), limit, data, error);
}

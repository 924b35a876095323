// Column content: loading directories, partitions and lists; grouping, sorting and the focus.
#include "app/columns/Column.h"
#include "app/columns/ColumnListing.h"

#include "Libraries/Error.h"
#include "Libraries/File.h"
#include "Libraries/History.h"
#include "Libraries/Places.h"
#include "app/archives/ArchiveIndex.h"
#include "app/containers/Containers.h"
#include "app/main/MainDialog.h"
#include "app/options/OptionsDialog.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <unordered_map>
#include <string_view>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Unit name passed to each TFunScope in this file, so failures reported here are tagged with it.
constexpr const char *ThisUnit = "Column";

// ---- Item slabs -------------------------------------------------------------------------------

// Fixed-size blocks carved from slabs, reused through a free list. Listings on the I/O workers
// make items too, hence the lock.
class TItemPool
{
public:
    // Pops the head of the free list, adding a slab first when the list is empty. The block is raw
    // storage sized and aligned for a TFileListData.
    void *Take()
    {
        std::lock_guard lock(Mutex);
        if (!Free) Grow();
        TBlock *block = Free;
        Free = block->Next;
        return block;
    }
    // Blocks go back on the free list; slab memory is released only when the pool itself is
    // destroyed.
    void Give(void *pointer)
    {
        std::lock_guard lock(Mutex);
        Push(pointer);
    }

private:
    // A free block holds the free-list link in its first bytes; a block in use holds an item
    // record.
    union TBlock
    {
        TBlock *Next;
        alignas(TFileListData) unsigned char Bytes[sizeof(TFileListData)];
    };
    void Grow()
    {
        // Blocks are made 4096 at a time, in one allocation per slab.
        constexpr std::size_t Count = 4096;
        Slabs.emplace_back(new TBlock[Count]);
        TBlock *slab = Slabs.back().get();
        // Pushing from the last block down leaves slab[0] at the head, so blocks are handed out in
        // address order.
        for (std::size_t i = Count; i-- > 0;) Push(&slab[i]);
    }
    // Push takes no lock itself; it is called only from Give and from Grow, both of which run
    // under the mutex.
    void Push(void *pointer)
    {
        auto *block = static_cast<TBlock *>(pointer);
        block->Next = Free;
        Free = block;
    }
    std::mutex Mutex;
    TBlock *Free = nullptr;
    // The slabs own all block memory; a block is never freed alone.
    std::vector<std::unique_ptr<TBlock[]>> Slabs;
};

// A column of a million entries holds a million of these.
static_assert(sizeof(TFileListData) <= 56, "an item record grew");

// A function-local static, so the pool is built on first use and that first construction is
// thread-safe.
TItemPool &Pool()
{
    static TItemPool pool;
    return pool;
}

// ---- Kinds and order --------------------------------------------------------------------------

char Upper(char c)
{
    // ASCII letters only; bytes of UTF-8 multi-byte characters pass through unchanged.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names without regard to ASCII case, then byte by byte, so "a.txt" and "A.txt" always sort
// the same way.
int CompareNames(const char *a, std::size_t aLength, const char *b, std::size_t bLength)
{
    const std::size_t common = std::min(aLength, bLength);
    // Names of one folder often share a long start: bytes that are the same are the same
    // without regard to case too, eight at a time.
    std::size_t i = 0;
    // The fast path only skips equal blocks; at the first 8-byte block that differs, the byte loop
    // below scans it again without regard to case.
    for (; i + 8 <= common; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) break;
    }
    for (; i < common; ++i) {
        const char x = Upper(a[i]), y = Upper(b[i]);
        // Characters compare as upper case. For example, "a_" against "aB" compares '_' (95) with
        // 'B' (66), so "aB" comes first.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    // When one name is a prefix of the other, ignoring case, the shorter name comes first.
    if (aLength != bLength) return aLength < bLength ? -1 : 1;
    // The tie-break for names equal without regard to case is raw bytes, so "A.txt" (0x41) sorts
    // before "a.txt" (0x61).
    const int bytes = std::memcmp(a, b, common);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

int CompareTitles(const TItemTitle &a, const TItemTitle &b, std::size_t from)
{
    // from is normally the folder path's length, so only the names are compared.
    const std::string_view x = a.After(from), y = b.After(from);
    return CompareNames(x.data(), x.size(), y.data(), y.size());
}

enum TSortKey
{
    skName,
    skModifiedDescending,
    skModifiedAscending,
    skCreatedDescending,
    skCreatedAscending,
    skSizeDescending,
    skSizeAscending
};

// Any mode not in the table, the empty string included, sorts by name.
TSortKey SortKeyOf(const std::string &mode)
{
    static const struct
    {
        const char *Mode;
        TSortKey Key;
    } modes[] = {{"Modified, new-old", skModifiedDescending}, {"Modified, old-new", skModifiedAscending},
                 {"Created, new-old", skCreatedDescending},   {"Created, old-new", skCreatedAscending},
                 {"Size, big-small", skSizeDescending},       {"Size, small-big", skSizeAscending}};
    for (const auto &row : modes)
        if (mode == row.Mode) return row.Key;
    return skName;
}

// skName yields 0 for every item, so value comparisons under it never separate items.
std::int64_t SortValue(const TFileListData &item, TSortKey key)
{
    switch (key) {
    case skModifiedDescending:
    case skModifiedAscending: return item.Modified;
    case skCreatedDescending:
    case skCreatedAscending: return item.Created;
    case skSizeDescending:
    case skSizeAscending: return item.Size;
    default: return 0;
    }
}

bool Descending(TSortKey key)
{
    return key == skModifiedDescending || key == skCreatedDescending || key == skSizeDescending;
}

using TItems = std::vector<std::unique_ptr<TFileListData>>;

// Sorts by name: a key of eight upper-cased bytes after the start the names share decides most
// comparisons without reading the names themselves; equal keys compare the names.
void SortByName(TItems::iterator begin, TItems::iterator end, std::size_t from)
{
    // Fewer than two items are already in order.
    if (end - begin < 2) return;
    const auto nameOf = [from](const TFileListData &item) { return item.Title.After(from); };
    const std::string_view first = nameOf(**begin);
    // shared shrinks to the longest start all names have in common, e.g. 6 for "report1.txt",
    // "report2.txt" and "reports".
    std::size_t shared = first.size();
    for (auto at = begin; at != end && shared > 0; ++at) {
        const std::string_view name = nameOf(**at);
        std::size_t same = 0;
        while (same < shared && same < name.size() && name[same] == first[same]) ++same;
        shared = same;
    }
    struct TKeyed
    {
        std::uint64_t Key;
        TFileListData *Item;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(static_cast<std::size_t>(end - begin));
    for (auto at = begin; at != end; ++at) {
        const std::string_view name = nameOf(**at);
        // The eight bytes are packed big-endian, so comparing keys as integers matches comparing
        // the bytes in order. Past a name's end the bytes are 0, so "ab" (key 0 after a shared
        // "ab") sorts before "abc".
        std::uint64_t key = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::size_t index = shared + i;
            const auto c = index < name.size() ? static_cast<unsigned char>(Upper(name[index])) : 0u;
            key = (key << 8) | c;
        }
        // Ownership moves to raw pointers while sorting, so the sort swaps small structs instead
        // of unique_ptrs.
        keyed.push_back({key, at->release()});
    }
    std::sort(keyed.begin(), keyed.end(), [from](const TKeyed &a, const TKeyed &b) {
        if (a.Key != b.Key) return a.Key < b.Key;
        // Equal keys mean the names agree, without regard to case, through eight bytes past the
        // shared start; the full comparison settles the rest, giving the same order as
        // CompareTitles.
        return CompareTitles(a.Item->Title, b.Item->Title, from) < 0;
    });
    // The range is owned again in sorted order.
    for (const TKeyed &entry : keyed) (begin++)->reset(entry.Item);
}

// The order of a sort mode; names compare from the given offset of the titles.
struct TItemOrder
{
    TSortKey Key;
    std::size_t From;
    bool operator()(const std::unique_ptr<TFileListData> &a, const std::unique_ptr<TFileListData> &b) const
    {
        if (Key == skName) return CompareTitles(a->Title, b->Title, From) < 0;
        const std::int64_t x = SortValue(*a, Key), y = SortValue(*b, Key);
        if (x != y) return Descending(Key) ? x > y : x < y;
        // Ties on value are broken by exact bytes, not by the case-blind name order.
        return a->Title < b->Title; // equal values: titles byte by byte
    }
};


// File systems without POSIX modes mark every file executable.
bool HasPosixModes(const std::string &type)
{
    // A file system type not named here is taken to have POSIX modes, so its execute bits count.
    return type != "vfat" && type != "exfat" && type != "ntfs3" && type != "fuseblk" && type != "cifs" &&
           type != "smb3";
}

int FileKind(const char *name,
             std::size_t length,
             const Platform::TEntryStatus &status,
             bool posixModes,
             const TExtensionList &documents = DocumentFileExtensions,
             const TExtensionList &programs = ProgramFileExtensions)
{
    const char *dot = nullptr;
    // The search stops before index 0, so a leading dot is not an extension: ".bashrc" has none.
    for (std::size_t i = length; i-- > 1;)
        if (name[i] == '.') {
            dot = name + i;
            break;
        }
    // The extension keeps its dot and follows the last dot only: "a.tar.gz" gives ".gz".
    const std::string extension = dot ? std::string(dot, static_cast<std::size_t>(name + length - dot)) : std::string();
    // Extensions decide first, so a ".txt" file with an execute bit, or a symbolic link named like
    // a document, is still a document.
    if (documents.Has(extension)) return ikDocument;
    if (programs.Has(extension)) return ikProgram;
    if (status.IsSymbolicLink || IsLinkFile(std::string(name, length))) return ikLink;
    if (posixModes && status.IsRegular && status.AnyExecuteBit) return ikProgram;
    return ikGeneric;
}

} // namespace

void *TFileListData::operator new(std::size_t size)
{
    // Sizes other than TFileListData's go to the global allocator.
    if (size != sizeof(TFileListData)) return ::operator new(size);
    return Pool().Take();
}

void TFileListData::operator delete(void *pointer) noexcept
{
    // Deleting null does nothing, as C++ requires of operator delete.
    if (pointer) Pool().Give(pointer);
}

// ---- Kind ranks -----------------------------------------------------------------------------

int TColumn::KindRank(int kind)
{
    // Ranks follow the display order RunListing builds: directories 0 (or 6 when at the end),
    // links 2, programs 3, documents 4, and 5 for anything shown in the general group. Other kinds
    // rank by their own value.
    switch (kind) {
    case ikDirectory:
        if (!ProgramOptions.SeparateDirs) return 5;
        return ProgramOptions.DirsAtEnd ? 6 : 0;
    case ikLink: return ProgramOptions.SeparateLinks ? 2 : 5;
    case ikProgram: return ProgramOptions.SeparateProgs ? 3 : 5;
    case ikDocument: return ProgramOptions.SeparateDocs ? 4 : 5;
    default: return kind;
    }
}

// ---- Listing ---------------------------------------------------------------------------------

TListingRequest ListingRequestFor(const std::string &path, const std::string &sortMode)
{
    // The options are copied into the request, so the listing works from the values at the time of
    // the call.
    const TProgramOptions &o = ProgramOptions;
    TListingRequest request;
    request.Path = path;
    request.SortMode = sortMode;
    request.SeparateDirs = o.SeparateDirs;
    request.SeparateLinks = o.SeparateLinks;
    request.SeparatePrograms = o.SeparateProgs;
    request.SeparateDocuments = o.SeparateDocs;
    request.DirsAtEnd = o.DirsAtEnd;
    request.ShowFilesGroup = o.ShowFilesGroup;
    request.Documents = DocumentFileExtensions;
    request.Programs = ProgramFileExtensions;
    return request;
}

namespace {

enum TGroup
{
    // This order is the one OrderPart partitions in, not the display order, which RunListing sets
    // when it appends the groups.
    gDirectories,
    gLinks,
    gPrograms,
    gDocuments,
    gGeneric,
    GroupCount
};

// The items one thread of a listing filled: their range of the listed items, ordered into the
// groups' ranges, and their counters.
struct TListingPart
{
    // Where each group begins and ends in the listed items; the items no group shows follow.
    std::size_t GroupFirst[GroupCount] = {}, GroupLast[GroupCount] = {};
    // Each part counts its own items; RunListing adds the parts together.
    int DirectoryCount = 0, LinkCount = 0, ProgramCount = 0, DocumentCount = 0, GenericCount = 0,
        EncryptedCount = 0;
    std::int64_t TotalSize = 0;
};

// The fields and kind of a listed entry from its status, counted in its part.
void FillListedEntry(const TListingRequest &request,
                     bool posixModes,
                     TListingPart &part,
                     TFileListData &item,
                     const Platform::TEntryStatus &status,
                     bool valid)
{
    // For an invalid status, the encryption flag and times keep their values from construction.
    if (valid) {
        item.Encrypted = status.Encrypted;
        item.Modified = RawFileTime(status.ModifiedSeconds, status.ModifiedNanoseconds);
        item.Created = RawFileTime(status.BornSeconds, status.BornNanoseconds);
    }
    if (item.Encrypted) ++part.EncryptedCount;
    // A symbolic link to a directory is not counted as a directory; it takes the file path below
    // with size 0.
    if (status.IsDirectory && !status.IsSymbolicLink) {
        item.Kind = ikDirectory;
        ++part.DirectoryCount;
        return;
    }
    item.Size = status.IsSymbolicLink ? 0 : static_cast<std::int64_t>(status.Size);
    part.TotalSize += item.Size;
    // The kind is judged on the name alone, the part of the title after the folder path.
    const std::string_view name = item.Title.After(request.Path.size());
    item.Kind = static_cast<std::int8_t>(
        FileKind(name.data(), name.size(), status, posixModes, request.Documents, request.Programs));
    switch (item.Kind) {
    case ikDocument: ++part.DocumentCount; return;
    case ikProgram: ++part.ProgramCount; return;
    case ikLink: ++part.LinkCount; return;
    // Every kind not matched above is counted as generic.
    default: ++part.GenericCount; return;
    }
}

// The group an item of the kind shows in; GroupCount: none (files while the files group is off).
int GroupOf(const TListingRequest &request, int kind)
{
    switch (kind) {
    // A kind whose own group is off joins the general group, so directories sort among files when
    // they are not separated.
    case ikDirectory: return request.SeparateDirs ? gDirectories : gGeneric;
    case ikLink: return request.SeparateLinks ? gLinks : gGeneric;
    case ikProgram: return request.SeparatePrograms ? gPrograms : gGeneric;
    case ikDocument: return request.SeparateDocuments ? gDocuments : gGeneric;
    // With the files group off, plain files get GroupCount and stay past every group's range, so
    // they are never shown.
    default: return request.ShowFilesGroup ? gGeneric : GroupCount;
    }
}

// Orders the part's range of the listed items in place: group after group, each sorted.
template <typename TOrderOf>
void OrderPart(const TListingRequest &request,
               TItems &listed,
               std::size_t first,
               std::size_t last,
               TListingPart &part,
               const TOrderOf &orderOf)
{
    // Each pass moves the items of one group to the front of what remains, then sorts them;
    // std::partition is not stable, but the sort that follows fixes the order.
    auto at = listed.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = listed.begin() + static_cast<std::ptrdiff_t>(last);
    for (int group = 0; group < GroupCount; ++group) {
        const auto groupEnd = std::partition(at, end, [&](const std::unique_ptr<TFileListData> &item) {
            return GroupOf(request, item->Kind) == group;
        });
        // The name path uses SortByName, whose order equals CompareTitles's, so the same
        // TItemOrder can later merge the parts.
        if (orderOf(group).Key == skName)
            SortByName(at, groupEnd, request.Path.size());
        else
            std::sort(at, groupEnd, orderOf(group));
        // Ranges are stored as absolute indexes into listed, for the merge in RunListing.
        part.GroupFirst[group] = static_cast<std::size_t>(at - listed.begin());
        part.GroupLast[group] = static_cast<std::size_t>(groupEnd - listed.begin());
        at = groupEnd;
    }
}

// The status an archive member's header gives, as a file's would be.
Platform::TEntryStatus StatusOfMember(const Platform::TArchiveMember &member)
{
    using Platform::TArchiveMemberKind;
    Platform::TEntryStatus status;
    // Hard links count as regular files; the mode bits give the execute and owner-write flags
    // (0111 and 0200).
    status.IsDirectory = member.Kind == TArchiveMemberKind::Directory;
    status.IsSymbolicLink = member.Kind == TArchiveMemberKind::SymbolicLink;
    status.IsRegular = member.Kind == TArchiveMemberKind::Regular || member.Kind == TArchiveMemberKind::HardLink;
    status.Mode = member.Mode;
    status.AnyExecuteBit = (member.Mode & 0111) != 0;
    status.OwnerCanWrite = (member.Mode & 0200) != 0;
    status.Encrypted = member.Encrypted;
    status.Size = member.Size;
    // The header gives one time, so it also stands for the creation and access times.
    status.ModifiedSeconds = status.BornSeconds = status.AccessedSeconds = member.ModifiedSeconds;
    status.ModifiedNanoseconds = status.BornNanoseconds = status.AccessedNanoseconds = member.ModifiedNanoseconds;
    return status;
}

// The items of the inner folder of an archive the request's path names, listed from the
// archive's headers (once while the archive is unchanged); false with errno set when the path
// names none.
bool ListArchiveFolder(const TListingRequest &request, TItems &listed, TListingPart &part, TListingResult &result)
{
    std::string archive, inner, error;
    if (!SplitArchiveLocation(request.Path, archive, inner)) {
        // ENOTDIR means the path holds no archive location.
        errno = ENOTDIR;
        return false;
    }
    const auto index = ArchiveCache.Get(archive, error);
    const std::vector<TArchiveItem> *items = index ? index->Items(inner) : nullptr;
    if (!items) {
        // ENOENT means the archive was indexed but has no such inner folder; EIO means no index
        // could be had for the archive.
        errno = index ? ENOENT : EIO;
        return false;
    }
    TTitleMaker titles(request.Path);
    for (const TArchiveItem &entry : *items) {
        auto item = std::make_unique<TFileListData>();
        item->Title = titles.Make(entry.Name.data(), entry.Name.size());
        Platform::TEntryStatus status;
        status.IsDirectory = entry.IsFolder;
        // An entry with no member index gets only the folder flag, and it is passed as invalid so
        // its times stay unset.
        if (entry.Member >= 0) status = StatusOfMember(index->Listing().Members[static_cast<std::size_t>(entry.Member)]);
        // StatusOfMember replaces the whole status, so the folder flag from the index entry is set
        // again.
        status.IsDirectory = entry.IsFolder;
        // Archive members always use their mode bits, whatever file system holds the archive.
        FillListedEntry(request, true, part, *item, status, entry.Member >= 0);
        listed.push_back(std::move(item));
    }
    result.Archive = archive;
    result.ArchiveInner = inner;
    // A damage message is passed on only when the archive's listing did not reach its end.
    if (!index->Listing().Complete) result.ArchiveDamage = index->Listing().Error;
    result.ArchiveUnreadableNames = index->Listing().UnreadableNames;
    return true;
}

} // namespace

void RunListing(const TListingRequest &request, TListingResult &result)
{
    // The directory is listed in two parts, each ordered on its own and merged below.
    constexpr int PartCount = 2;
    TListingPart parts[PartCount];
    const std::string &path = request.Path;
    // The file system type is asked once per listing, not once per entry.
    const bool posixModes = HasPosixModes(Platform::FileSystemType(path));
    const TSortKey key = SortKeyOf(request.SortMode);
    // The directories group is always in name order.
    const auto orderOf = [&](int group) {
        return TItemOrder{group == gDirectories ? skName : key, path.size()};
    };
    // The items are made with the names (the status calls take the names their titles hold),
    // take their fields in the parts, and are ordered in place, each part its own range.
    TItems listed;
    TTitleMaker titles(path);
    std::mutex ordering;
    result.Listed = Platform::ListDirectoryWithStatusInParts(
        path,
        PartCount,
        [&](const char *name, std::size_t length) {
            // Items are appended in the order names arrive; the later callbacks address them by
            // that index.
            listed.push_back(std::make_unique<TFileListData>());
            listed.back()->Title = titles.Make(name, length);
        },
        [&](std::size_t index) { return listed[index]->Title.Name().data(); },
        [&](int part, std::size_t index, const Platform::TEntryStatus &status, bool valid) {
            FillListedEntry(request, posixModes, parts[part], *listed[index], status, valid);
        },
        [&](int part, std::size_t first, std::size_t last) {
            // One part at a time: a sort's keys are the largest thing a listing holds for a while.
            const std::lock_guard lock(ordering);
            OrderPart(request, listed, first, last, parts[part], orderOf);
        });
    // errno is read right after the failed listing, before any other call can change it.
    if (!result.Listed) {
        result.Error = errno;
        // A path through a file: the inner folder of an archive.
        if (result.Error != ENOTDIR) return;
        // Whatever the failed listing made is discarded, and both parts' counters and ranges are
        // reset.
        listed.clear();
        parts[0] = parts[1] = TListingPart();
        if (!ListArchiveFolder(request, listed, parts[0], result)) return;
        // The archive folder fills only part 0; part 1 keeps empty ranges, so each merge below
        // simply moves part 0's items.
        OrderPart(request, listed, 0, listed.size(), parts[0], orderOf);
        result.Listed = true;
        result.Error = 0;
    }
    std::size_t total = 0;
    for (const TListingPart &part : parts) {
        result.DirectoryCount += part.DirectoryCount;
        result.LinkCount += part.LinkCount;
        result.ProgramCount += part.ProgramCount;
        result.DocumentCount += part.DocumentCount;
        result.GenericCount += part.GenericCount;
        result.EncryptedCount += part.EncryptedCount;
        result.TotalSize += part.TotalSize;
        // Only grouped items are counted; items with no group are left out of the result.
        for (int group = 0; group < GroupCount; ++group) total += part.GroupLast[group] - part.GroupFirst[group];
    }
    auto &items = result.Items;
    items.reserve(total);
    const auto append = [&](int group) {
        const auto at = [&](std::size_t index) {
            return std::make_move_iterator(listed.begin() + static_cast<std::ptrdiff_t>(index));
        };
        // Both ranges were sorted with orderOf(group), so std::merge gives one sorted group,
        // moving the unique_ptrs out of listed.
        std::merge(at(parts[0].GroupFirst[group]), at(parts[0].GroupLast[group]), at(parts[1].GroupFirst[group]),
                   at(parts[1].GroupLast[group]), std::back_inserter(items), orderOf(group));
    };
    // The display order is directories first or last, then links, programs, documents and the
    // general group.
    const bool dirsFirst = request.SeparateDirs && !request.DirsAtEnd;
    const bool dirsLast = request.SeparateDirs && request.DirsAtEnd;
    if (dirsFirst) append(gDirectories);
    if (request.SeparateLinks) append(gLinks);
    if (request.SeparatePrograms) append(gPrograms);
    if (request.SeparateDocuments) append(gDocuments);
    // The general group is always appended, since directories or other kinds may have been folded
    // into it.
    append(gGeneric);
    if (dirsLast) append(gDirectories);
    // The swap frees listed's storage, and with it any ungrouped items that were left in it.
    TItems().swap(listed);
    // Monitor facts are gathered only for real directories, never for a folder inside an archive.
    if (request.GatherMonitorFacts && result.Archive.empty()) result.Monitor = TDirectoryMonitor::GatherFacts(path);
}

// ---- Loading ---------------------------------------------------------------------------------

void TColumn::LoadWithFiles(const std::string &title, const std::string &sortMode)
{
    ClearColumn();
    const std::string path = ExtractDirectory(title);
    // An empty title or one with no directory shows the partitions list instead.
    if (title.empty() || path.empty()) {
        LoadWithPartitions();
        return;
    }
    TListingResult result;
    RunListing(ListingRequestFor(path, sortMode), result);
    TakeListing(result, path);
}

void TColumn::TakeListing(TListingResult &result, const std::string &path)
{
    // The archive shown before is captured before ClearColumn, so the warnings below appear only
    // when an archive is newly entered.
    const std::string shownArchive = Archive;
    ClearColumn();
    TFunScope Fun(ThisUnit, "TColumn::LoadWithFiles");
    Fun.Run([&] {
        if (!result.Listed) {
            // The error carries the path with "*" appended and the errno the listing saved.
            Fun.Raise("Failed to first find file.", path + "*", {}, result.Error);
            return;
        }
        DirectoryCount = result.DirectoryCount;
        LinkCount = result.LinkCount;
        ProgramCount = result.ProgramCount;
        DocumentCount = result.DocumentCount;
        GenericCount = result.GenericCount;
        EncryptedCount = result.EncryptedCount;
        TotalSize = result.TotalSize;
        FileList->Items = std::move(result.Items);
        Archive = result.Archive;
        ArchiveInner = result.ArchiveInner;
        // A damaged archive shows what could be read of it, and says so once as it is entered.
        if (!result.ArchiveDamage.empty() && shownArchive != Archive)
            ShowWarningMessage("The archive could not be read to its end; only the members before the damage "
                               "are shown.\n" + Archive + "\n" + result.ArchiveDamage);
        // Names an archive marks as UTF-8 without being so cannot be read back by the archive
        // library: their members are not shown, and the user is told how many.
        if (result.ArchiveUnreadableNames > 0 && shownArchive != Archive)
            ShowWarningMessage(std::to_string(result.ArchiveUnreadableNames) +
                               " member name(s) of the archive are marked as UTF-8 but are not; those "
                               "members cannot be read and are not shown.\n" + Archive);
    });
    if (Fun.Failed()) {
        // The failure status is saved and put back around ClearColumn, so the clearing does not
        // hide it.
        const TFunStatContext failure = Fun.Local;
        ClearColumn(); // after any error the list is empty
        Fun.Local = failure;
    }
    FileList->ItemsChanged();
    UpdateItemHeight();
}

void TColumn::LoadWithPartitions()
{
    ClearColumn();
    TFunScope Fun(ThisUnit, "TColumn::LoadWithPartitions");
    Fun.Run([&] {
        std::vector<std::string> titles;
        int count = 0;
        LogicalDrives(titles, count);
        AppendUnmountedVolumes(titles);
        // The trash entry always comes last, after the drives and the unmounted volumes.
        titles.push_back(TrashTitle);
        auto &items = FileList->Items;
        items.clear();
        items.reserve(titles.size());
        for (const std::string &title : titles) {
            auto item = std::make_unique<TFileListData>();
            item->Title = title;
            // Every entry is marked as a directory, so it opens as a place rather than a file.
            item->Kind = ikDirectory;
            items.push_back(std::move(item));
        }
    });
    FileList->ItemsChanged();
    UpdateItemHeight();
}

void TColumn::SetWithList(const std::vector<std::string> &titles, bool selectAll)
{
    std::vector<TContainerTitle> items;
    items.reserve(titles.size());
    // Plain lists become container entries with rank 0.
    for (const std::string &title : titles) items.push_back({title, 0});
    SetWithContainer(items);
    if (!selectAll) return;
    // Selecting adds to SelectedCount and SelectedSize; SetWithContainer has just cleared the
    // column, so these start from zero.
    for (int i = 0; i < FileList->Count() && !FileList->Empty; ++i) {
        Item(i)->Selected = true;
        ++SelectedCount;
        SelectedSize += Item(i)->Size;
    }
    FileList->update();
}

namespace {

// What a container column shows of one item's file, looked up on an I/O worker.
struct TItemFacts
{
    // The defaults describe a missing, generic file with no times and no size.
    bool Exists = false, Directory = false, Encrypted = false;
    std::int64_t Modified = 0, Created = 0;
    std::uint64_t Size = 0;
    int Kind = ikGeneric;
};

// posixModes tells the modes of the file systems of folders already looked at.
TItemFacts LookUpItemFacts(const std::string &title, std::unordered_map<std::string, bool> &posixModes)
{
    TItemFacts facts;
    TFileInfo info;
    info.Load(title);
    facts.Exists = info.exists;
    if (info.exists) {
        facts.Modified = info.rawModified;
        facts.Created = info.rawCreated;
        facts.Encrypted = (info.attributes & FileAttribute::Encrypted) != 0;
    }
    Platform::TEntryStatus status;
    const bool valid = Platform::EntryStatus(title, status, false);
    // Directory status comes from the info attributes; a directory gets no kind lookup and no
    // size.
    facts.Directory = (info.attributes & FileAttribute::Directory) != 0;
    if (!facts.Directory) {
        const std::string name = ExtractName(title);
        const std::string folder = ExtractDirectory(title);
        // File system types are cached per folder, so a container with many items in one folder
        // asks only once.
        auto modes = posixModes.find(folder);
        if (modes == posixModes.end())
            modes = posixModes.emplace(folder, HasPosixModes(Platform::FileSystemType(folder))).first;
        // When the entry status could not be read, a default status is used, so the kind comes
        // from the extension and the link-file check alone.
        facts.Kind = FileKind(name.data(), name.size(), valid ? status : Platform::TEntryStatus(), modes->second);
        facts.Size = info.size;
    }
    FunStatContext.Reset(fsPerfect); // a missing file is listed, not an error
    return facts;
}

// The item takes the facts of its file, and the column's counters count it.
void ApplyItemFacts(TColumn &column, TFileListData &item, const TItemFacts &facts)
{
    item.Exists = facts.Exists;
    item.Modified = facts.Modified;
    item.Created = facts.Created;
    item.Encrypted = facts.Encrypted;
    if (item.Encrypted) ++column.EncryptedCount;
    if (facts.Directory) {
        item.Kind = ikDirectory;
        ++column.DirectoryCount;
        return;
    }
    item.Kind = facts.Kind;
    item.Size = static_cast<std::int64_t>(facts.Size);
    column.TotalSize += item.Size;
    // The table is indexed by the kind itself, so the counters line up only while ikLink to
    // ikGeneric are the values 2 to 5; the range check keeps other kinds out.
    int *counters[] = {nullptr, nullptr, &column.LinkCount, &column.ProgramCount, &column.DocumentCount,
                       &column.GenericCount};
    if (item.Kind >= ikLink && item.Kind <= ikGeneric) ++*counters[item.Kind];
}

} // namespace

void TColumn::SetWithContainer(const std::vector<TContainerTitle> &entries)
{
    ClearColumn();
    // The facts of the items' files are looked up on an I/O worker. When their file systems do
    // not answer in time, the items show by their titles and get their facts when they come.
    std::vector<std::string> titles;
    titles.reserve(entries.size());
    for (const TContainerTitle &entry : entries) titles.push_back(entry.Title);
    // The facts vector is shared by the worker, the completion callback and the code below, so it
    // outlives whichever of them finishes last.
    const auto facts = std::make_shared<std::vector<TItemFacts>>(titles.size());
    const std::string place = titles.empty() ? std::string() : ExtractDirectory(titles.front());
    // The request is no directory's listing: a later load of a directory never waits for it.
    ListingKey.clear();
    // A new token replaces the old one, which expires the weak pointers held by earlier jobs so
    // they stop looking up and skip applying.
    ItemFactsWanted = std::make_shared<int>(0);
    const auto job = Listing.Start(
        [facts, titles, wanted = std::weak_ptr<int>(ItemFactsWanted)] {
            std::unordered_map<std::string, bool> posixModes;
            // The worker stops between items once the column has moved on.
            for (std::size_t i = 0; i < titles.size() && !wanted.expired(); ++i)
                (*facts)[i] = LookUpItemFacts(titles[i], posixModes);
        },
        [this, facts, titles, place, wanted = std::weak_ptr<int>(ItemFactsWanted)] {
            NoteIoAnswered(place);
            // The column has shown something else since.
            if (wanted.expired()) return;
            // The items keep their titles; each that is still there takes its facts.
            std::unordered_map<std::string, std::size_t> at;
            // With duplicate titles, emplace keeps the first index, so every copy of a title takes
            // the same facts.
            for (std::size_t i = 0; i < titles.size(); ++i) at.emplace(titles[i], i);
            // The counters and SelectedSize are rebuilt from scratch, because the items first
            // showed without facts.
            DirectoryCount = LinkCount = ProgramCount = DocumentCount = GenericCount = EncryptedCount = 0;
            TotalSize = SelectedSize = 0;
            for (int i = 0; i < FileList->Count() && !FileList->Empty; ++i) {
                TFileListData &item = *Item(i);
                const auto found = at.find(item.Title);
                // Items with no looked-up title are reset to generic with size 0.
                item.Kind = ikGeneric;
                item.Size = 0;
                if (found != at.end()) ApplyItemFacts(*this, item, (*facts)[found->second]);
                if (item.Selected) SelectedSize += item.Size;
            }
            FileList->update();
        },
        [place] { NoteIoAnswered(place); }, ListingPatience);
    // The wait is bounded by the patience IoPatienceFor gives for this place.
    const bool answered = job->Wait(IoPatienceFor(place, ListingPatience));
    // When the facts came in time they are applied below and the job is dropped; otherwise the
    // place is marked overdue and the completion callback applies the facts when they arrive.
    if (answered) job->Drop();
    else NoteIoOverdue(place);
    TFunScope Fun(ThisUnit, "TColumn::SetWithContainer");
    Fun.Run([&] {
        auto &items = FileList->Items;
        items.clear();
        items.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto item = std::make_unique<TFileListData>();
            item->Title = entries[i].Title;
            item->Rank = entries[i].Rank;
            // Facts are applied only when the lookup answered in time; otherwise the items show by
            // title alone.
            if (answered) ApplyItemFacts(*this, *item, (*facts)[i]);
            items.push_back(std::move(item));
        }
    });
    FileList->ItemsChanged();
    UpdateItemHeight();
}

// ---- Focus ---------------------------------------------------------------------------------------

void TColumn::FocusByTitle(const std::string &title,
                           int focusKind,
                           bool scrollAlways,
                           bool searchNearest,
                           const std::string &sortMode,
                           std::int64_t focusKey,
                           int focusRow)
{
    TFunScope Fun(ThisUnit, "TColumn::FocusByTitle");
    Fun.Run([&] {
        const std::string name = ExtractName(title);
        // With an empty list, or a title without a name, the focus goes to the top.
        if (FileList->Empty || name.empty()) {
            FileList->SetTopIndex(0);
            FileList->FocusIndex = 0;
            return;
        }
        const int count = FileList->Count();
        int found = IndexOfName(name);
        // When the name is missing, the search finds where it would have stood: the first row with
        // a higher rank, or the same rank and not before it in sort order. The last row is the
        // default.
        if (found < 0 && searchNearest) {
            const int rank = KindRank(focusKind);
            const TSortKey key = SortKeyOf(sortMode);
            found = count - 1;
            // Name order is used when the column sorts by name, and always for a directory, since
            // the directories group is always in name order.
            if (key == skName || focusKind == ikDirectory) {
                for (int i = 0; i < count; ++i) {
                    const TFileListData &item = *Item(i);
                    const int itemRank = KindRank(item.Kind);
                    const std::string itemName = ExtractName(item.Title);
                    if (itemRank > rank ||
                        (itemRank == rank &&
                         CompareNames(name.data(), name.size(), itemName.data(), itemName.size()) <= 0)) {
                        found = i;
                        break;
                    }
                }
            } else {
                for (int i = 0; i < count; ++i) {
                    const TFileListData &item = *Item(i);
                    // Directories are skipped in the value search because they never sort by
                    // value.
                    if (item.Kind == ikDirectory) continue;
                    const int itemRank = KindRank(item.Kind);
                    const std::int64_t value = SortValue(item, key);
                    // The sign makes d <= 0 mean the row is at or past the missing item. For
                    // example, sorting by modified time, new to old, with focusKey 100 and a row
                    // of 90 gives d = -10, so that row takes the focus.
                    const std::int64_t d = Descending(key) ? value - focusKey : focusKey - value;
                    if (itemRank > rank || (itemRank == rank && d <= 0)) {
                        found = i;
                        break;
                    }
                }
            }
        } else if (found < 0) {
            // Without the nearest search, the last focused row is used, clamped to the list.
            found = std::clamp(LastFocusIndex, 0, count - 1);
        }
        FileList->FocusAt(found, focusRow, scrollAlways);
    });
    SetInactiveFocus();
}

void TColumn::SetInactiveFocus()
{
    TFunScope Fun(ThisUnit, "TColumn::SetInactiveFocus");
    Fun.Run([&] {
        if (FileList->Empty && ListingPending()) {
            // The listing has not come: the focus stays as asked for until it does.
        } else if (FileList->Empty) {
            FocusKind = ikGeneric;
            FocusRow = 0;
            FocusKey = 0;
        } else {
            // The focus is clamped into the list before its item is read.
            FileList->FocusIndex = std::clamp(FileList->FocusIndex, 0, FileList->Count() - 1);
            const TFileListData &item = *Item(FileList->FocusIndex);
            ActiveTitle = item.Title;
            FocusKind = item.Kind;
            // FocusRow is the focused row's distance from the top, so a later load can restore the
            // scroll position.
            FocusRow = FileList->FocusIndex - FileList->TopIndex;
            const TSortKey key = SortKeyOf(SortMode);
            // Under name sort the focus key keeps its previous value.
            if (key != skName) FocusKey = SortValue(item, key);
        }
        UpdateHeader();
        // Every focus change is recorded in the paths history with its kind, key and row.
        PathsHistory.AddPath(ActiveTitle, FocusKind, true, true, FocusKey, FocusRow);
    });
    // FocusByTitle falls back to this row when it cannot find the title.
    LastFocusIndex = FileList->FocusIndex;
}

void TColumn::FocusIndex(int index)
{
    FileList->SetFocusIndex(index);
    SetInactiveFocus();
}

void TColumn::SelectedTitles(std::vector<std::string> &target, bool namesOnly) const
{
    target.clear();
    // With nothing selected, the active title stands alone, even for an empty list.
    if (SelectedCount == 0 || FileList->Empty) {
        target.push_back(ActiveTitle);
        return;
    }
    for (int i = 0; i < FileList->Count(); ++i)
        if (Item(i)->Selected) target.push_back(namesOnly ? ExtractName(Item(i)->Title) : Item(i)->Title);
}

int TColumn::IndexOfName(const std::string &name) const
{
    if (FileList->Empty) return -1;
    // Which file is meant: names compare exactly.
    for (int i = 0; i < FileList->Count(); ++i) {
        const TItemTitle &title = Item(i)->Title;
        // EndsWith cheaply rules out most rows before the name is extracted; the first exact match
        // wins.
        if (title.EndsWith(name) && ExtractName(title) == name) return i;
    }
    return -1;
}

bool TColumn::ListEqualsContainer(const std::vector<std::string> &titles) const
{
    // An empty list counts as zero rows, so it matches only an empty container.
    const int count = FileList->Empty ? 0 : FileList->Count();
    if (count != static_cast<int>(titles.size())) return false;
    for (int i = 0; i < count; ++i)
        if (Item(i)->Title != titles[static_cast<std::size_t>(i)]) return false;
    return true;
}

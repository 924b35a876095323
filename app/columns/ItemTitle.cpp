// Titles of column items: a shared folder and a name packed in its store's blocks.
#include "app/columns/ItemTitle.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

// A folder and the names of titles made in it. It is one heap block with the folder's bytes
// after it (and the name of a title made alone after those); the names a maker adds go to
// blocks of their own. The titles and the maker count as its owners; the last one frees it.
class TTitleStore
{
public:
    // The store, the folder with its closing zero and, when name has non-null data, the name with
    // its zero are one allocation. A default name adds no single name, while an empty but non-null
    // one gets a one-byte slot. Owners starts at one, for the caller.
    static TTitleStore *Make(std::string_view folder, std::string_view name = {})
    {
        const std::size_t extra = name.data() ? name.size() + 1 : 0;
        void *memory = ::operator new(sizeof(TTitleStore) + folder.size() + 1 + extra);
        auto *store = new (memory) TTitleStore(folder.size());
        char *bytes = store->FolderBytes();
        std::memcpy(bytes, folder.data(), folder.size());
        bytes[folder.size()] = '\0';
        if (extra) {
            store->Single = bytes + folder.size() + 1;
            std::memcpy(store->Single, name.data(), name.size());
            store->Single[name.size()] = '\0';
        }
        return store;
    }
    void Hold() noexcept { Owners.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept
    {
        // Only the last owner frees. acq_rel makes the other owners' writes visible before the
        // free. The Add blocks go first, then the store, which carries the folder and the single
        // name.
        if (Owners.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        for (TBlock *block = Blocks; block;) {
            TBlock *next = block->Next;
            ::operator delete(block);
            block = next;
        }
        this->~TTitleStore();
        ::operator delete(this);
    }
    std::string_view Folder() const { return {FolderBytes(), FolderLength}; }
    const char *SingleName() const { return Single; }
    // A copy of the name with its closing zero; only the maker's thread adds.
    const char *Add(const char *name, std::size_t length)
    {
        // When the name and its zero do not fit, a new block of at least 64 KiB, or larger for a
        // long name, goes to the front of the list. The rest of the old block stays unused. Names
        // are never freed one by one.
        if (length + 1 > Left) {
            const std::size_t size = std::max<std::size_t>(BlockBytes, sizeof(TBlock) + length + 1);
            auto *block = static_cast<TBlock *>(::operator new(size));
            block->Next = Blocks;
            Blocks = block;
            Next = reinterpret_cast<char *>(block + 1);
            Left = size - sizeof(TBlock);
        }
        char *copy = Next;
        std::memcpy(copy, name, length);
        copy[length] = '\0';
        Next += length + 1;
        Left -= length + 1;
        return copy;
    }

private:
    struct TBlock
    {
        TBlock *Next;
    };
    static constexpr std::size_t BlockBytes = 64 * 1024;
    explicit TTitleStore(std::size_t folderLength) : FolderLength(folderLength) {}
    ~TTitleStore() = default;
    // The folder bytes start right after the object, where Make placed them.
    char *FolderBytes() const { return const_cast<char *>(reinterpret_cast<const char *>(this + 1)); }

    std::atomic<std::uint32_t> Owners{1};
    std::size_t FolderLength;
    char *Single = nullptr;
    TBlock *Blocks = nullptr;
    char *Next = nullptr;
    std::size_t Left = 0;
};

namespace {

// a1 + a2 against b1 + b2, byte by byte.
int ComparePieces(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2)
{
    for (;;) {
        // When a first piece runs out, the comparison goes on in the second piece, so each pair
        // compares as its concatenation. For example, "ab"+"c" against "a"+"bd" ends at 'c' < 'd',
        // giving -1.
        if (a1.empty() && !a2.empty()) a1 = std::exchange(a2, {});
        if (b1.empty() && !b2.empty()) b1 = std::exchange(b2, {});
        // A side that is used up ends the comparison: both used up gives 0, and the shorter one
        // sorts first.
        if (a1.empty() || b1.empty()) return a1.empty() ? (b1.empty() ? 0 : -1) : 1;
        const std::size_t common = std::min(a1.size(), b1.size());
        const int bytes = std::memcmp(a1.data(), b1.data(), common);
        if (bytes != 0) return bytes < 0 ? -1 : 1;
        a1.remove_prefix(common);
        b1.remove_prefix(common);
    }
}

} // namespace

TItemTitle::TItemTitle(std::string_view full)
{
    if (full.empty()) return;
    // The last byte is skipped in the search, so "/a/b/" splits into "/a/" and "b/". "/" and
    // "name" keep an empty folder.
    const std::size_t slash = full.size() > 1 ? full.rfind('/', full.size() - 2) : std::string_view::npos;
    const std::size_t split = slash == std::string_view::npos ? 0 : slash + 1;
    // Each title built from a full path gets a store of its own with its name stored as the single
    // name.
    Store = TTitleStore::Make(full.substr(0, split), full.substr(split));
    Name_ = Store->SingleName();
}

TItemTitle::TItemTitle(TTitleStore *store, const char *name) noexcept : Store(store), Name_(name)
{
    Store->Hold();
}

TItemTitle::TItemTitle(const TItemTitle &other) noexcept : Store(other.Store), Name_(other.Name_)
{
    if (Store) Store->Hold();
}

TItemTitle::TItemTitle(TItemTitle &&other) noexcept
    : Store(std::exchange(other.Store, nullptr)), Name_(std::exchange(other.Name_, nullptr))
{
}

TItemTitle &TItemTitle::operator=(const TItemTitle &other) noexcept
{
    // Hold comes before Release, so assigning a title to itself never frees the store it shares.
    if (other.Store) other.Store->Hold();
    if (Store) Store->Release();
    Store = other.Store;
    Name_ = other.Name_;
    return *this;
}

TItemTitle &TItemTitle::operator=(TItemTitle &&other) noexcept
{
    // Without this guard, a self-move would release the store before taking it back.
    if (this == &other) return *this;
    if (Store) Store->Release();
    Store = std::exchange(other.Store, nullptr);
    Name_ = std::exchange(other.Name_, nullptr);
    return *this;
}

TItemTitle::~TItemTitle()
{
    if (Store) Store->Release();
}

std::string_view TItemTitle::Folder() const
{
    return Store ? Store->Folder() : std::string_view("");
}

std::string_view TItemTitle::After(std::size_t from) const
{
    const std::size_t folder = Folder().size();
    const std::string_view name = Name();
    // For example, folder "/a/" and name "bc" give "c" for from 4. An offset inside the folder
    // gives an empty view, and one past the end gives an empty view too.
    return from >= folder ? name.substr(std::min(from - folder, name.size())) : std::string_view();
}

char TItemTitle::back() const
{
    const std::string_view name = Name();
    // With an empty name the last byte is the folder's, so the title must not be empty.
    return name.empty() ? Folder().back() : name.back();
}

bool TItemTitle::StartsWith(std::string_view start) const
{
    if (start.size() > size()) return false;
    const std::string_view folder = Folder();
    const std::size_t inFolder = std::min(folder.size(), start.size());
    // The part of start that overlaps the folder is checked against the folder, and the rest
    // against the start of the name.
    return folder.substr(0, inFolder) == start.substr(0, inFolder) &&
           Name().substr(0, start.size() - inFolder) == start.substr(inFolder);
}

bool TItemTitle::EndsWith(std::string_view end) const
{
    if (end.size() > size()) return false;
    const std::string_view name = Name();
    const std::size_t inName = std::min(name.size(), end.size());
    const std::string_view folder = Folder();
    // This mirrors StartsWith: the tail of end is checked against the name, and what remains
    // against the end of the folder.
    return name.substr(name.size() - inName) == end.substr(end.size() - inName) &&
           folder.substr(folder.size() - (end.size() - inName)) == end.substr(0, end.size() - inName);
}

std::string TItemTitle::Full() const
{
    const std::string_view folder = Folder(), name = Name();
    std::string full;
    full.reserve(folder.size() + name.size());
    full.append(folder).append(name);
    return full;
}

int TItemTitle::Compare(const TItemTitle &other) const
{
    // One store means one folder, so only the names need comparing.
    if (Store == other.Store) return ComparePieces(Name(), {}, other.Name(), {});
    return ComparePieces(Folder(), Name(), other.Folder(), other.Name());
}

int TItemTitle::Compare(std::string_view other) const
{
    return ComparePieces(Folder(), Name(), other, {});
}

std::string operator+(std::string_view a, const TItemTitle &b)
{
    std::string joined(a);
    joined.append(b.Folder()).append(b.Name());
    return joined;
}

// The maker holds the store's first ownership and gives it up in its destructor. The store lives
// on while any title made from it exists.
TTitleMaker::TTitleMaker(std::string_view folder) : Store(TTitleStore::Make(folder)) {}

TTitleMaker::~TTitleMaker()
{
    Store->Release();
}

TItemTitle TTitleMaker::Make(const char *name, std::size_t length)
{
    // The name is copied into the store's blocks, and the new title adds an owner.
    return TItemTitle(Store, Store->Add(name, length));
}

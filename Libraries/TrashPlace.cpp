// The trash as a place: listing every trash folder of the user, restoring, deleting and emptying.
#include "Libraries/TrashPlace.h"

#include "Libraries/Error.h"
#include "platform/FileHandle.h"
#include "platform/SafeRemove.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr const char *ThisUnit = "TrashPlace";

// The last path component: everything after the final '/', or the whole text when there is none.
// "/home/u/notes.txt" gives "notes.txt", and a path ending in '/' gives an empty name.
std::string NameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder's disk usage, counted when "directorysizes" did not give it.
void CountFolderSize(Platform::TTrashItem &item)
{
    // Only folders are measured, and only when the listing did not already carry their size; files
    // keep the size they were read with.
    if (!item.IsDirectory || item.SizeKnown) return;
    const int files = Platform::OpenFolderNoFollow(item.Folder.Path + "/files");
    // A negative handle means the "files" folder could not be opened, and the item keeps its
    // unknown size.
    if (files < 0) return;
    // The item is measured by its name inside that folder, and the handle is closed right after.
    item.Size = Platform::DiskUsageBelow(files, item.Name);
    Platform::CloseHandle(files);
}

} // namespace

void ListUserTrash(TTrashListing &listing)
{
    // Starts from an empty listing, so a reused one keeps no items, folders or flag from an
    // earlier call.
    listing = TTrashListing();
    listing.Folders = Platform::UserTrashFolders();
    for (const Platform::TTrashFolder &folder : listing.Folders) {
        std::vector<Platform::TTrashItem> items;
        // A folder whose items cannot be read adds no items but stays in Folders, so emptying the
        // trash still reaches it.
        if (!Platform::ReadTrashItems(folder, items)) continue;
        for (Platform::TTrashItem &item : items) {
            CountFolderSize(item);
            listing.Items.push_back(std::move(item));
        }
    }
    // Stable, so items with the same deletion time keep the order of their folders and of their
    // reading.
    std::stable_sort(listing.Items.begin(), listing.Items.end(), [](const auto &a, const auto &b) {
        return a.DeletionTime > b.DeletionTime;
    });
    listing.Listed = true;
}

// The first match is the newest one. Items of unknown origin never match, not even for an empty
// path.
bool FindTrashedItem(const TTrashListing &listing, const std::string &originalPath, Platform::TTrashItem &item)
{
    // The items come newest first.
    for (const Platform::TTrashItem &candidate : listing.Items)
        if (!candidate.OriginalPath.empty() && candidate.OriginalPath == originalPath) {
            item = candidate;
            return true;
        }
    return false;
}

std::string TrashedItemPath(const Platform::TTrashItem &item)
{
    // For a folder "/t" and an item "a.txt" this gives "/t/files/a.txt".
    return item.Folder.Path + "/files/" + item.Name;
}

std::string TrashItemName(const Platform::TTrashItem &item)
{
    return item.OriginalPath.empty() ? item.Name : NameOf(item.OriginalPath);
}

void RestoreFromTrash(const Platform::TTrashItem &item, bool replace)
{
    TFunScope Fun(ThisUnit, "RestoreFromTrash");
    Fun.Run([&] {
        if (item.OriginalPath.empty()) {
            Fun.Raise("Failed to restore.", TrashItemName(item), "(unknown origin)", EINVAL);
            return;
        }
        if (!Platform::RestoreTrashItem(item, item.OriginalPath, replace))
            Fun.RaiseLastError("Failed to restore.", TrashItemName(item), item.OriginalPath);
    });
}

void DeleteFromTrash(const Platform::TTrashItem &item)
{
    TFunScope Fun(ThisUnit, "DeleteFromTrash");
    Fun.Run([&] {
        if (!Platform::EraseTrashItem(item))
            Fun.RaiseLastError("Failed to delete from trash.", TrashItemName(item), item.Folder.Path);
    });
}

void EmptyTrash(const std::vector<Platform::TTrashFolder> &folders)
{
    TFunScope Fun(ThisUnit, "EmptyTrash");
    Fun.Run([&] {
        std::string failed;
        int failure = 0;
        for (const Platform::TTrashFolder &folder : folders)
            if (!Platform::EmptyTrashFolder(folder) && failed.empty()) {
                // errno is read at once, before the calls for later folders can overwrite it. Only
                // the first failure is kept, but every folder is still tried.
                failure = errno;
                failed = folder.Path;
            }
        if (!failed.empty()) Fun.Raise("Failed to empty trash.", failed, {}, failure);
    });
}

// The trash as a place: every item the user trashed, on the home's file system and on every
// mounted one, restored to where it came from, deleted for good, or all of it emptied. The
// column of the trash and the bench share these operations.
#pragma once

#include "platform/Trash.h"

#include <string>
#include <vector>

// What the trash holds: its folders and their items, the newest deletion first.
struct TTrashListing
{
    bool Listed = false;
    std::vector<Platform::TTrashFolder> Folders;
    std::vector<Platform::TTrashItem> Items;
};

// Lists every trash folder of the user; the size of a folder that "directorysizes" does not
// give is counted. Touches no program state: any thread (an I/O worker).
void ListUserTrash(TTrashListing &listing);
// The newest item trashed from the original path; false when the trash holds none.
bool FindTrashedItem(const TTrashListing &listing, const std::string &originalPath, Platform::TTrashItem &item);
// The path of the item in its trash folder's "files/".
std::string TrashedItemPath(const Platform::TTrashItem &item);
// How the trash location names an item: its original name, else (its origin unknown) its name
// in the trash.
std::string TrashItemName(const Platform::TTrashItem &item);

// Puts the item back at its original path, making missing parent folders; replace removes what
// holds the name now. Raises "Failed to restore." (name, original path): EINVAL for an item of
// unknown origin, EEXIST for a taken name, else the system's error.
void RestoreFromTrash(const Platform::TTrashItem &item, bool replace);
// Removes the item for good. Raises "Failed to delete from trash." (name, trash folder).
void DeleteFromTrash(const Platform::TTrashItem &item);
// Empties every folder. Raises "Failed to empty trash." (the first folder that failed) after
// emptying the others.
void EmptyTrash(const std::vector<Platform::TTrashFolder> &folders);

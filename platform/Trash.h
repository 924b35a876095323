// The desktop's shared trash, laid out as gio, trash-cli and the other file managers lay it
// out: which trash folder takes an item, moving an item into it with its information file,
// and reading what a trash folder holds. They act like the calls they wrap: false leaves errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// A trash folder: it holds "files/" and "info/".
struct TTrashFolder
{
    std::string Path;
    // The mount point whose items it takes; empty for the home trash, whose items are stored
    // with their absolute path.
    std::string TopDirectory;
};

// One trashed item.
struct TTrashEntry
{
    std::string Name;         // its name in "files/" (and of its information file without ".trashinfo")
    std::string OriginalPath; // absolute, decoded
    std::string DeletionDate; // as stored: "YYYY-MM-DDThh:mm:ss", local time
};

// The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash; it may not exist.
std::string HomeTrashPath();
// The mount point of the file system that holds the entry itself (a symbolic link lies where
// it is, whatever it points to); false with errno.
bool MountPointOf(const std::string &path, std::string &mountPoint);
// The trash folders of the file system mounted at topDirectory that exist and may be used:
// "$topdir/.Trash/$uid" when ".Trash" is a real folder (not a link) with the sticky bit and
// "$uid" is a real folder of the user with mode 0700, then "$topdir/.Trash-$uid" when it is a
// real folder of the user with mode 0700. The home trash is not among them.
std::vector<TTrashFolder> TrashFoldersOn(const std::string &topDirectory);
// The trash folder that takes the item, made when missing: the home trash for an item on its
// file system, else the first of the two folders above that passes (each is made when missing
// and allowed). False with errno: ENOENT for a missing item; EPERM when the trash folders of
// its file system were refused (refused then names the last one refused); the error of the
// creation otherwise.
bool TrashFolderFor(const std::string &path, TTrashFolder &folder, std::string &refused);
// Moves the item into the trash folder: its information file is written first under a name no
// other item holds, then the item is renamed to the same name in "files/"; when the rename
// fails the information file goes again. trashedName gets the name in "files/". The folder is
// checked again as it is opened (a real folder of the user; for a trash beside a mount's top
// no permissions for others).
bool MoveToTrash(const std::string &path,
                 const TTrashFolder &folder,
                 const std::string &deletionDate,
                 std::string &trashedName);
// The items of a trash folder that have both their information file and their entry in
// "files/", in the order of the "info/" listing.
bool ListTrash(const TTrashFolder &folder, std::vector<TTrashEntry> &entries);

// The content of an information file; storedPath is absolute or relative to the top directory.
std::string TrashInfoText(const std::string &storedPath, const std::string &deletionDate);
// Reads an information file's "[Trash Info]" group; false when it has no "Path" key.
bool ParseTrashInfo(const std::string &text, std::string &storedPath, std::string &deletionDate);
// A path as the information file stores it: every byte except letters, digits and "/-_.~" as
// "%XX"; and back (a bad escape stays as written).
std::string TrashPathEncoded(const std::string &path);
std::string TrashPathDecoded(const std::string &text);
// The name in "files/" for the number-th try (1, 2, ...) at an item named name: the name, then
// numbered before the extension ("a.2.txt"); shortened, never inside a UTF-8 sequence, so that
// the name with ".trashinfo" fits in maximumNameLength bytes.
std::string TrashNameFor(const std::string &name, int number, std::size_t maximumNameLength = 255);

// ---- The trash as a place to restore from ----------------------------------------------------

// One entry of a trash folder's "files/" as the trash location shows it.
struct TTrashItem
{
    TTrashFolder Folder;
    std::string Name;         // in "files/"
    std::string OriginalPath; // absolute and free of "." and ".."; empty: its origin is unknown
    std::string DeletionDate; // as stored, empty when unknown
    std::int64_t DeletionTime = -1; // the date as seconds since 1970 (a local date); -1 unknown
    bool HasInfo = false;     // its information file was read
    bool IsDirectory = false;
    std::uint64_t Size = 0;   // a file's length; a folder's disk usage ("du -B1")
    bool SizeKnown = false;   // a folder's size was found in "directorysizes"
};

// Every trash folder of the user that exists and passes the checks: the home trash, then those
// beside the top of each mounted local file system (pseudo, network and FUSE file systems are
// left out: a server that stopped answering would hold the listing); each folder once.
std::vector<TTrashFolder> UserTrashFolders();
// The items of a trash folder: every entry of "files/", with what its information file says;
// an information file without its entry is left out. A folder's size comes from
// "directorysizes" when its line is there and matches, else SizeKnown stays false.
bool ReadTrashItems(const TTrashFolder &folder, std::vector<TTrashItem> &items);
// The original path a stored "Path=" names in the folder's trash: absolute in the home trash,
// relative to the top directory (or absolute inside it) beside a mount's top. Empty when it is
// missing, relative in the home trash, outside the top directory, the top itself, or when a
// component is "." or ".." or a byte is NUL.
std::string TrashOriginalPath(const TTrashFolder &folder, const std::string &storedPath);
// The disk usage of an entry below a folder, as "du -B1" counts it, links never followed.
std::uint64_t DiskUsageBelow(int folder, const std::string &name);
// Puts the item back at destination: missing parent folders are made; a taken name fails with
// EEXIST unless replace is set, when the entry there is removed first. Then its information
// file and its line of "directorysizes" go.
bool RestoreTrashItem(const TTrashItem &item, const std::string &destination, bool replace);
// Removes the item, its information file and its line of "directorysizes" for good.
bool EraseTrashItem(const TTrashItem &item);
// Removes everything in the folder's "files/" and "info/", and its "directorysizes"; the first
// failure is the result, the rest is removed all the same.
bool EmptyTrashFolder(const TTrashFolder &folder);
// The line of "directorysizes" for a folder just moved to the trash under name: its disk usage
// and its information file's time. Nothing is written for a file, or when a line is there.
bool NoteTrashedFolderSize(const TTrashFolder &folder, const std::string &name);

} // namespace Platform

// File information, size texts and the well-known folders.
#include "Libraries/File.h"

#include "Libraries/Error.h"
#include "Libraries/MyMath.h"
#include "Libraries/MyTime.h"
#include "Libraries/Program.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

#include <cerrno>
#include <fstream>

// The loader's convertTimesToLocal and sizesInUnits fields steer ConvertFileTime and FileSizeText
// below, and ClearedReferenceTime in the link code reads the same switch, so changing them changes
// every date and size text these functions produce.
TFileUnitLoader FileUnitLoader;
thread_local std::function<bool(double fraction)> ThisThreadCopyProgress;

namespace {

constexpr const char *ThisUnit = "File";
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t EpochDifference = 11644473600LL;

// Maps an unfollowed status to attribute bits: Directory comes from the target for a symbolic
// link, ReadOnly from a missing owner write bit on anything but a link, Hidden from a leading dot
// in the name, and ReparsePoint marks both symbolic links and mount roots.
std::uint32_t AttributesOf(const std::string &path, const Platform::TEntryStatus &status)
{
    std::uint32_t attributes = 0;
    bool directory = status.IsDirectory;
    if (status.IsSymbolicLink) {
        Platform::TEntryStatus target;
        // The true argument follows the link; a dangling link or a failed lookup leaves directory
        // false, so a link to a missing folder gets no Directory bit.
        directory = Platform::EntryStatus(path, target, true) && target.IsDirectory;
    }
    if (directory) attributes |= FileAttribute::Directory;
    if (!status.OwnerCanWrite && !status.IsSymbolicLink) attributes |= FileAttribute::ReadOnly;
    const std::string name = ExtractName(path);
    // ".profile" gets Hidden and "a.txt" does not; an empty name gets no Hidden bit.
    if (!name.empty() && name.front() == '.') attributes |= FileAttribute::Hidden;
    if (status.Compressed) attributes |= FileAttribute::Compressed;
    if (status.Encrypted) attributes |= FileAttribute::Encrypted;
    if (status.IsSymbolicLink || status.IsMountRoot) attributes |= FileAttribute::ReparsePoint;
    if (status.Sparse) attributes |= FileAttribute::Sparse;
    return attributes;
}

// XDG user folders from user-dirs.dirs ("XDG_MUSIC_DIR="$HOME/Music"").
std::string UserDirectory(const char *key, const char *fallback)
{
    const std::string home = Platform::Environment("HOME");
    std::string config = Platform::Environment("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored, as the XDG base directory rules require, and
    // "$HOME/.config" is used instead.
    if (config.empty() || config.front() != '/') config = home + "/.config";
    // A missing or unreadable file leaves the stream failed, the loop never runs, and the fallback
    // below is returned.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string wanted = std::string(key) + "=";
    while (std::getline(in, line)) {
        // Only lines that start exactly with the key and "=" count; comments, other keys and a key
        // with spaces before "=" are skipped.
        if (line.compare(0, wanted.size(), wanted) != 0) continue;
        std::string value = line.substr(wanted.size());
        // Strips one pair of surrounding quotes: "\"$HOME/Music\"" becomes "$HOME/Music".
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With HOME "/home/u", "$HOME/Music" becomes "/home/u/Music"; no other variable is
        // expanded.
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        // A value still not absolute after expansion is passed over and the search goes on to
        // later lines; the first absolute value wins.
        if (!value.empty() && value.front() == '/') return IncludeTrailingBackslash(value);
    }
    // With no usable line, key XDG_MUSIC_DIR and fallback "Music" give "/home/u/Music", passed
    // through IncludeTrailingBackslash like a found value.
    return IncludeTrailingBackslash(home + "/" + fallback);
}

// Same rule for the base folders: an absolute variable value is taken, anything else becomes HOME
// plus the fallback, so an unset XDG_CACHE_HOME with HOME "/home/u" gives "/home/u/.cache".
std::string XdgBase(const char *variable, const char *fallbackBelowHome)
{
    std::string value = Platform::Environment(variable);
    if (value.empty() || value.front() != '/') value = Platform::Environment("HOME") + fallbackBelowHome;
    return IncludeTrailingBackslash(value);
}

} // namespace

// Counts 100-nanosecond ticks since 1601: Unix second 0 gives 11644473600 * 10^7 =
// 116444736000000000, and 250 nanoseconds add 2 ticks, the remainder below 100 being dropped.
TRawFileTime RawFileTime(std::int64_t unixSeconds, std::uint32_t nanoseconds)
{
    return (unixSeconds + EpochDifference) * 10000000LL + nanoseconds / 100;
}

double ConvertFileTime(TRawFileTime fileTime)
{
    double result = 0;
    TFunScope Fun(ThisUnit, "ConvertFileTime");
    Fun.Run([&] {
        // Splits the ticks into whole Unix seconds and the leftover ticks of the last second, so
        // the date part below works on seconds and the fraction keeps sub-second precision.
        std::int64_t seconds = fileTime / 10000000LL - EpochDifference;
        const std::int64_t rest = fileTime % 10000000LL;
        // 5000000 leftover ticks are half a second, which adds 0.5 / 86400 of a day.
        const double fraction = static_cast<double>(rest) / 1e7 / 86400.0;
        if (!FileUnitLoader.convertTimesToLocal) {
            // Unix second 0 maps to 25569.0 and each 86400 seconds add one day; this branch never
            // raises.
            result = static_cast<double>(seconds) / 86400.0 + 25569.0 + fraction;
            return;
        }
        Platform::TLocalTime local;
        // When the seconds cannot be turned into local time the operation raises with EOVERFLOW
        // and result stays 0.
        if (!Platform::LocalTimeOf(seconds, local)) {
            Fun.Raise("Failed to convert time.", {}, {}, EOVERFLOW);
            return;
        }
        result = EncodeDateTime(local.year, local.month, local.day, local.hour, local.minute, local.second) + fraction;
    });
    return result;
}

void TFileInfo::Clear()
{
    *this = TFileInfo();
    // A cleared record carries the dates of raw time 0 rather than 0.0, so its times equal what
    // ConvertFileTime gives for a zero raw time under the current settings.
    created = accessed = modified = ConvertFileTime(0);
}

void TFileInfo::Load(const std::string &path)
{
    Clear();
    // An empty path is not an error: the record stays cleared and the status context is reset to
    // fsPerfect.
    if (path.empty()) {
        FunStatContext.Reset(fsPerfect);
        return;
    }
    TFunScope Fun(ThisUnit, "TFileInfo::Load");
    Fun.Run([&] {
        // For a drive path only exists is filled; attributes, size and times keep their cleared
        // values.
        if (IsDrivePath(path)) {
            exists = PartitionExists(path);
            return;
        }
        Platform::TEntryStatus status;
        // The false argument reads the entry itself, so a dangling symbolic link still loads
        // instead of failing.
        if (!Platform::EntryStatus(path, status, false)) {
            Fun.RaiseLastError("Failed to open file.", path);
            return;
        }
        // A symbolic link shows what it points to, when it points anywhere.
        Platform::TEntryStatus shown = status;
        // If following fails, shown keeps the link's own status, so a dangling link reports the
        // link's own size and times.
        if (status.IsSymbolicLink) Platform::EntryStatus(path, shown, true);
        exists = true;
        // Attributes come from the unfollowed status while size and times come from shown, so a
        // link is marked ReparsePoint yet reports its target's size.
        attributes = AttributesOf(path, status);
        // Directories report size 0, whatever the file system gives.
        size = shown.IsDirectory ? 0 : shown.Size;
        rawCreated = RawFileTime(shown.BornSeconds, shown.BornNanoseconds);
        rawAccessed = RawFileTime(shown.AccessedSeconds, shown.AccessedNanoseconds);
        rawModified = RawFileTime(shown.ModifiedSeconds, shown.ModifiedNanoseconds);
        created = ConvertFileTime(rawCreated);
        // Each conversion is checked so that the first one that fails stops the rest; the failure
        // branch after Run then clears the record.
        if (Fun.CalleeFailed()) return;
        accessed = ConvertFileTime(rawAccessed);
        if (Fun.CalleeFailed()) return;
        modified = ConvertFileTime(rawModified);
    });
    if (Fun.Failed()) {
        // The failure context is kept across Clear and put back, so the caller sees the load's
        // failure with an empty record, whatever Clear's own conversions record.
        const TFunStatContext failure = Fun.Local;
        Clear(); // the record of a path that cannot be read is cleared
        Fun.Local = failure;
    }
}

// Follows symbolic links and returns 0 both for an empty file and for any failure, which is raised
// at warning level; a directory fails with EISDIR.
std::uint64_t GetFileSize(const std::string &path)
{
    std::uint64_t size = 0;
    TFunScope Fun(ThisUnit, "GetFileSize");
    Fun.Run([&] {
        Platform::TEntryStatus status;
        if (!Platform::EntryStatus(path, status, true)) {
            Fun.RaiseAt(fsWarning, __LINE__, "Failed to access file.", path, {}, Platform::LastErrorCode());
            return;
        }
        if (status.IsDirectory) {
            Fun.RaiseAt(fsWarning, __LINE__, "Failed to get file size.", path, {}, EISDIR);
            return;
        }
        size = status.Size;
    });
    return size;
}

// Goes through TFileInfo::Load, so a directory gives 0 without error, a link gives its target's
// size, and a failed load leaves size 0 with Load's failure in place.
std::uint64_t FileSizeByInfo(const std::string &path)
{
    TFileInfo info;
    info.Load(path);
    return info.size;
}

// Counts the hard links of the followed entry; a failed lookup is raised at warning level and
// gives 0.
std::uint32_t GetHardLinkCount(const std::string &path)
{
    std::uint32_t count = 0;
    TFunScope Fun(ThisUnit, "GetHardLinkCount");
    Fun.Run([&] {
        Platform::TEntryStatus status;
        if (!Platform::EntryStatus(path, status, true)) {
            Fun.RaiseAt(fsWarning, __LINE__, "Invalid file handle.", path, {}, Platform::LastErrorCode());
            return;
        }
        count = static_cast<std::uint32_t>(status.Links);
    });
    return count;
}

bool HasDirectories(const std::string &path)
{
    bool found = false;
    TFunScope Fun(ThisUnit, "HasDirectories");
    Fun.Run([&] {
        // A drive path loses its first character before listing, and the trailing delimiter is
        // added in either case.
        const std::string directory = IncludeTrailingBackslash(IsDrivePath(path) ? path.substr(1) : path);
        const bool read = Platform::ReadDirectory(directory, [&](const Platform::TDirectoryEntry &entry) {
            if (entry.IsDirectory) found = true;
            // Returning false stops the listing at the first subdirectory, so a large folder is
            // not read to its end.
            return !found;
        });
        // A failed listing raises; found keeps whatever was seen before the failure.
        if (!read) Fun.RaiseLastError("Failed to load directory.", path);
    });
    return found;
}

std::string FileSizeText(int digits, int decimals, std::uint64_t size)
{
    // Without units the raw byte count goes out with the caller's digits and decimals, so 1536
    // stays 1536.
    if (!FileUnitLoader.sizesInUnits) return AlignRealToTextPow(digits, decimals, static_cast<double>(size));
    static const char *const units[] = {" B", " KB", " MB", " GB", " TB"};
    double value = static_cast<double>(size);
    // Plain bytes move up only at 1024, so 1023 stays in bytes; at most four divisions are made,
    // so 2^50 bytes reads 1024.0 TB.
    int unit = 0;
    // A value that its one decimal rounds up to 1024 belongs to the next unit too
    // (1023.96 KB reads 1.0 MB, not 1,024.0 KB).
    while ((value >= 1024 || (unit > 0 && value >= 1023.95)) && unit < 4) {
        value /= 1024;
        ++unit;
    }
    // Bytes are shown with no decimals and every larger unit with one, in a width of 5 fixed here
    // rather than taken from the caller's digits.
    return AlignRealToTextPow(5, unit == 0 ? 0 : 1, value) + units[unit];
}

std::string GetOperatorPath()
{
    return "/etc/";
}

std::string GetSystemPath()
{
    return "/usr/bin/";
}

std::string GetTempPathA()
{
    return TemporaryDirectory();
}

std::string SystemDrive()
{
    return ":/";
}

std::string SystemDriveRoot()
{
    return "/";
}

namespace {

// The folder's path, and whether it is the user's own.
std::string SystemDirectoryPathOf(int folder, bool &perUser)
{
    std::string path;
    perUser = true;
    // perUser starts true; each shared system folder below sets it to false so
    // GetSystemDirectoryPath never tries to create it.
    switch (folder) {
    case sfApplicationData: path = XdgBase("XDG_DATA_HOME", "/.local/share"); break;
    case sfDocuments: path = UserDirectory("XDG_DOCUMENTS_DIR", "Documents"); break;
    case sfCommonDocuments: path = UserDirectory("XDG_PUBLICSHARE_DIR", "Public"); break;
    case sfMusic: path = UserDirectory("XDG_MUSIC_DIR", "Music"); break;
    case sfVideos: path = UserDirectory("XDG_VIDEOS_DIR", "Videos"); break;
    case sfPictures: path = UserDirectory("XDG_PICTURES_DIR", "Pictures"); break;
    case sfDesktop: path = UserDirectory("XDG_DESKTOP_DIR", "Desktop"); break;
    // The application menu, fonts, data and recent documents all hang off the same data home, so
    // they move together when XDG_DATA_HOME is set.
    case sfStartMenuPrograms: path = XdgBase("XDG_DATA_HOME", "/.local/share") + "applications/"; break;
    case sfCommonStartMenuPrograms: path = "/usr/share/applications/"; perUser = false; break;
    // Unlike its neighbours, this folder is built from HOME alone and ignores the XDG variables.
    case sfProgramFiles: path = Platform::Environment("HOME") + "/.local/opt/"; break;
    case sfCommonProgramFiles: path = "/opt/"; perUser = false; break;
    case sfStartUp: path = XdgBase("XDG_CONFIG_HOME", "/.config") + "autostart/"; break;
    case sfCommonStartUp: path = "/etc/xdg/autostart/"; perUser = false; break;
    case sfRecentDocuments: path = XdgBase("XDG_DATA_HOME", "/.local/share"); break;
    case sfInternetCache: path = XdgBase("XDG_CACHE_HOME", "/.cache"); break;
    case sfFonts: path = XdgBase("XDG_DATA_HOME", "/.local/share") + "fonts/"; break;
    // Folders with no mapping return empty, which each public function below passes on unchanged.
    default: return {}; // no counterpart: common desktop, favourites, cookies
    }
    return path;
}

} // namespace

// Returns the mapped path without looking at the disk, so it can name a folder that does not
// exist; it is empty only for an unmapped folder.
std::string GetSystemDirectoryPathIfPresent(int folder)
{
    bool perUser = true;
    return SystemDirectoryPathOf(folder, perUser);
}

std::string ExistingSystemDirectoryPath(int folder)
{
    const std::string path = GetSystemDirectoryPathIfPresent(folder);
    // Adds the existence check, so an unmapped folder and a missing one both give an empty string.
    return !path.empty() && Platform::DirectoryExists(path) ? path : std::string();
}

std::string GetSystemDirectoryPath(int folder)
{
    bool perUser = true;
    std::string path = SystemDirectoryPathOf(folder, perUser);
    // Unmapped, shared and existing folders return at once; only a missing per-user folder is
    // created.
    if (path.empty() || !perUser || Platform::DirectoryExists(path)) return path;
    TFunScope Fun(ThisUnit, "GetSystemDirectoryPath");
    Fun.Run([&] {
        std::string failed;
        // On failure, failed names the folder that could not be made, it is reported, and the
        // caller gets an empty path.
        if (!Platform::MakeDirectories(path, failed)) {
            Fun.RaiseLastError("Failed to get path.", failed);
            path.clear();
        }
    });
    return path;
}

std::string HostsFilePath()
{
    return "/etc/hosts";
}

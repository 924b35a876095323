// Remote locations and the disk service's file systems as partitions, their names and marks.
#include "Libraries/Places.h"

#include <algorithm>

namespace {

constexpr const char *RemoteTypePrefix = "gvfs.";

// The schemes of locations reached over the network.
bool IsNetworkScheme(const std::string &scheme)
{
    static const char *const schemes[] = {
        "sftp", "ssh", "smb", "dav", "davs", "ftp", "ftps", "ftpis", "afp", "nfs"};
    return std::find(std::begin(schemes), std::end(schemes), scheme) != std::end(schemes);
}

std::vector<TBlockVolume> KnownVolumes()
{
    return RemovableMedia ? RemovableMedia->Volumes() : std::vector<TBlockVolume>();
}

std::vector<TRemoteMount> KnownRemoteMounts()
{
    return RemoteMounts ? RemoteMounts->Mounts() : std::vector<TRemoteMount>();
}

} // namespace

// ---- Remote locations -------------------------------------------------------------------------

std::vector<TMountEntry> RemotePartitions()
{
    std::vector<TMountEntry> partitions;
    for (const TRemoteMount &mount : KnownRemoteMounts()) {
        // Skips mounts whose local folder is not an absolute path of at least two characters, so
        // an empty path, a bare delimiter or a relative path never becomes a partition.
        if (mount.LocalPath.size() < 2 || mount.LocalPath.front() != PathDelimiter) continue;
        TMountEntry entry;
        entry.MountPoint = mount.LocalPath;
        // Trailing delimiters are dropped so "/run/x/" and "/run/x" give the same mount point; the
        // size test keeps at least one character, so "//" becomes "/".
        while (entry.MountPoint.size() > 1 && entry.MountPoint.back() == PathDelimiter)
            entry.MountPoint.pop_back();
        entry.Root = "/";
        // For example, scheme "sftp" gives the type "gvfs.sftp", which IsRemotePartitionType later
        // recognises by the prefix.
        entry.Type = RemoteTypePrefix + mount.Scheme;
        entry.Source = mount.Address;
        partitions.push_back(std::move(entry));
    }
    return partitions;
}

std::string RemoteLocationName(const TRemoteMount &mount)
{
    // The host is preferred: scheme "smb" and host "srv" give "smb: srv"; an empty host falls back
    // to the mount's name.
    return mount.Scheme + ": " + (mount.Host.empty() ? mount.Name : mount.Host);
}

bool IsRemotePartitionType(const std::string &type)
{
    // rfind starting at position 0 can only match there, so this tests whether the type begins
    // with the prefix.
    return type.rfind(RemoteTypePrefix, 0) == 0;
}

int RemotePartitionType(const std::string &type)
{
    // Expects a type that IsRemotePartitionType accepts. "gvfs.smb" leaves "smb", a listed scheme,
    // so ptRemote; "gvfs.mtp" leaves "mtp", not listed, so ptRemovable.
    return IsNetworkScheme(type.substr(std::string(RemoteTypePrefix).size())) ? ptRemote
                                                                              : ptRemovable;
}

// ---- File systems of the disk service ----------------------------------------------------------

std::vector<TBlockVolume> UnmountedVolumes(const std::vector<TBlockVolume> &volumes)
{
    std::vector<TBlockVolume> offered;
    for (const TBlockVolume &volume : volumes) {
        // Volumes the service marks to ignore and volumes without a device are never offered,
        // whatever else holds.
        if (volume.HintIgnore || volume.Device.empty()) continue;
        // An idle file system has one, has no mount point, and either reports the usage
        // "filesystem" or has a crypto backing.
        const bool idleFileSystem = volume.HasFileSystem && volume.MountPoints.empty() &&
                                    (volume.Usage == "filesystem" || !volume.CryptoBacking.empty());
        // An encrypted volume with no cleartext device counts as locked and is offered as well.
        const bool locked = volume.Encrypted && volume.Cleartext.empty();
        if (idleFileSystem || locked) offered.push_back(volume);
    }
    return offered;
}

std::string UnmountedVolumeTitle(const TBlockVolume &volume)
{
    return ":" + volume.Device;
}

void AppendUnmountedVolumes(std::vector<std::string> &titles)
{
    // The service's list is read anew on each call, so the titles match the volumes that are not
    // mounted at that moment.
    for (const TBlockVolume &volume : UnmountedVolumes(KnownVolumes()))
        titles.push_back(UnmountedVolumeTitle(volume));
}

bool FindUnmountedVolume(const std::string &title, TBlockVolume &volume)
{
    // A title that IsDrivePath rejects is answered false without reading the service's list.
    if (!IsDrivePath(title)) return false;
    // The offered list is computed again and compared by title, so a volume mounted since its
    // title was made no longer matches; the first match wins.
    for (const TBlockVolume &offered : UnmountedVolumes(KnownVolumes()))
        if (UnmountedVolumeTitle(offered) == title) {
            volume = offered;
            return true;
        }
    return false;
}

std::string UnmountedVolumeSuffix(const TBlockVolume &volume)
{
    return " (" + FileSizeText(3, 0, volume.Size) + ")" + NotMountedMark;
}

std::string PartitionShownName(const std::string &title)
{
    // Titles that IsDrivePath rejects are shown exactly as given.
    if (!IsDrivePath(title)) return title;
    if (title == TrashTitle) return TrashCaption;
    // Everything after the first character of the title is compared with each remote mount's local
    // folder; the first match gives the name.
    const std::string point = title.substr(1);
    for (const TRemoteMount &mount : KnownRemoteMounts())
        if (mount.LocalPath == point) return RemoteLocationName(mount);
    TBlockVolume volume;
    // The volume lookup uses the whole title, so ":/dev/sdb1" finds its volume, shown by its label
    // or else its device.
    if (FindUnmountedVolume(title, volume))
        return volume.Label.empty() ? volume.Device : volume.Label;
    return point;
}

bool FindMountedVolume(const std::string &mountPoint, TBlockVolume &volume)
{
    // The first known volume whose mount points hold this exact string; there is no trimming or
    // case folding.
    for (const TBlockVolume &known : KnownVolumes())
        if (std::find(known.MountPoints.begin(), known.MountPoints.end(), mountPoint) !=
            known.MountPoints.end()) {
            volume = known;
            return true;
        }
    return false;
}

bool IsRemovableVolume(const TBlockVolume &volume)
{
    if (volume.MountPoints.empty()) return false;
    // A volume mounted at the root, among any of its mount points, is never removable, whatever
    // its drive reports.
    if (std::find(volume.MountPoints.begin(), volume.MountPoints.end(), "/") !=
        volume.MountPoints.end())
        return false;
    // A volume not marked as a system volume qualifies; a system volume qualifies only when it is
    // a loop device or its drive is removable or ejectable.
    return !volume.HintSystem || volume.IsLoop || volume.DriveRemovable || volume.DriveEjectable;
}

TEjectKind EjectKindOf(const TBlockVolume &volume)
{
    // The order decides: a loop device is detached first, and a drive that can both power off and
    // eject is powered off.
    if (volume.IsLoop) return ekDeleteLoop;
    if (volume.DriveCanPowerOff) return ekPowerOff;
    if (volume.DriveEjectable) return ekEject;
    return ekNone;
}

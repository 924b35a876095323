// Places beyond the local disks as the partitions list shows them: remote locations mounted by
// the desktop's virtual file system, and file systems the disk service knows, mounted or not.
// Everything here reads the services' lists in memory and never waits for a service.
#pragma once

#include "Libraries/File.h"
#include "platform/RemoteMounts.h"
#include "platform/RemovableMedia.h"

#include <string>
#include <vector>

// The mark of a partition reached over the network in the partitions list.
constexpr const char *NetworkMark = " (network)";
// The mark of a file system that is not mounted.
constexpr const char *NotMountedMark = " (not mounted)";

// ---- Remote locations -------------------------------------------------------------------------

// The mounted remote locations that have a local folder, as partitions: mount point = the local
// folder, type = "gvfs." + the scheme, source = the root address.
std::vector<TMountEntry> RemotePartitions();
// How a remote location is named: its scheme and host ("sftp: host"), else the name the virtual
// file system gives it.
std::string RemoteLocationName(const TRemoteMount &mount);
// A partition made by RemotePartitions.
bool IsRemotePartitionType(const std::string &type);
// Its partition type: remote for the network's schemes, removable for phones and cameras.
int RemotePartitionType(const std::string &type);

// ---- File systems of the disk service ----------------------------------------------------------

// The volumes the partitions list offers to mount: file systems without a mount point and locked
// encrypted volumes, leaving out those the service says to ignore.
std::vector<TBlockVolume> UnmountedVolumes(const std::vector<TBlockVolume> &volumes);
// The partition title of a volume that is not mounted: ":" + its device (":/dev/sdb1"), which
// no mount point can be.
std::string UnmountedVolumeTitle(const TBlockVolume &volume);
// Appends the titles of the volumes not mounted now.
void AppendUnmountedVolumes(std::vector<std::string> &titles);
// The volume not mounted that the title stands for; false when it stands for none.
bool FindUnmountedVolume(const std::string &title, TBlockVolume &volume);
// The text after such a title: " (" + its size + ")" and " (not mounted)".
std::string UnmountedVolumeSuffix(const TBlockVolume &volume);

// ---- The trash ---------------------------------------------------------------------------------

// The partition title of the trash location in the partitions list and the System locations
// menu; no mount point can be it. The trash column's header reads TrashCaption.
constexpr const char *TrashTitle = ":trash:///";
constexpr const char *TrashCaption = "Trash";

// How the partitions list and menu name a partition title: a remote location by its scheme and
// host ("sftp: host"), a volume not mounted by its label (else its device), any other partition
// by its mount point.
std::string PartitionShownName(const std::string &title);

// The volume mounted at the mount point; false when the disk service knows none.
bool FindMountedVolume(const std::string &mountPoint, TBlockVolume &volume);
// A mounted file system the user may unmount and eject: not the root, and on a removable drive,
// on a loop device, or not one of the system's own.
bool IsRemovableVolume(const TBlockVolume &volume);

// What ejecting a volume ends with, after its file system is unmounted (and an encrypted
// volume locked).
enum TEjectKind
{
    ekNone,      // nothing more can be done: unmounting is all
    ekPowerOff,  // the drive is powered off (USB sticks and disks)
    ekEject,     // the medium is ejected (card readers, optical drives)
    ekDeleteLoop // the loop device is detached from its file
};
TEjectKind EjectKindOf(const TBlockVolume &volume);

// Places on the records the services report: which file systems the partitions list offers to
// mount, which mounted ones may be unmounted and how they are ejected, the names and marks of
// remote locations.
#include "Libraries/Places.h"

#include <gtest/gtest.h>

namespace {

// Builds an ext4 volume record with a file system. The object path ends with the device's last
// component, so "/dev/sdb1" gives ".../block_devices/sdb1". When the device has no '/', rfind
// gives npos, npos + 1 wraps to 0, and the whole device text is appended.
TBlockVolume FileSystem(const std::string &device, std::vector<std::string> mountPoints = {})
{
    TBlockVolume volume;
    volume.Object =
        "/org/freedesktop/UDisks2/block_devices/" + device.substr(device.rfind('/') + 1);
    volume.Device = device;
    volume.Usage = "filesystem";
    volume.Type = "ext4";
    volume.HasFileSystem = true;
    volume.MountPoints = std::move(mountPoints);
    // 1024 bytes is the size that the suffix check expects to show as "(1.0 KB)".
    volume.Size = 1024;
    return volume;
}

// Keeps only the device paths, in order, so a whole listing is checked with one vector comparison
// that also tests the order.
std::vector<std::string> Devices(const std::vector<TBlockVolume> &volumes)
{
    std::vector<std::string> devices;
    for (const TBlockVolume &volume : volumes)
        devices.push_back(volume.Device);
    return devices;
}

} // namespace

TEST(PlacesTest, ThePartitionsListOffersFileSystemsWithoutMountPointAndLockedVolumes)
{
    // Only sdb1, sde1 and dm-0 are expected, in the order they were added. Every other record
    // stands for one reason to leave a volume out: mounted, hinted to ignore, not a file system,
    // unlocked, or without a device.
    std::vector<TBlockVolume> volumes;
    volumes.push_back(FileSystem("/dev/sdb1"));        // offered
    volumes.push_back(FileSystem("/dev/sda1", {"/"})); // mounted
    TBlockVolume ignored = FileSystem("/dev/sdc1");
    ignored.HintIgnore = true; // the service says to ignore it
    volumes.push_back(ignored);
    TBlockVolume other = FileSystem("/dev/sdd1");
    other.Usage = "other"; // no file system to show
    volumes.push_back(other);
    TBlockVolume locked;
    locked.Object = "/org/freedesktop/UDisks2/block_devices/sde1";
    locked.Device = "/dev/sde1";
    locked.Usage = "crypto";
    locked.Encrypted = true; // offered: asks its passphrase
    volumes.push_back(locked);
    // The copy keeps locked's Object, so the cleartext volume's CryptoBacking below names that
    // same object. This record differs from the offered locked one only in its device and its
    // Cleartext, yet it is expected to stay out.
    TBlockVolume unlocked = locked;
    unlocked.Device = "/dev/sdf1";
    unlocked.Cleartext = "/org/freedesktop/UDisks2/block_devices/dm_2d0";
    volumes.push_back(unlocked); // its file system stands for it
    TBlockVolume cleartext = FileSystem("/dev/dm-0");
    cleartext.Usage = "filesystem";
    cleartext.CryptoBacking = unlocked.Object;
    volumes.push_back(cleartext); // offered
    TBlockVolume nameless = FileSystem("");
    volumes.push_back(nameless); // no device to name it by
    EXPECT_EQ(Devices(UnmountedVolumes(volumes)),
              (std::vector<std::string>{"/dev/sdb1", "/dev/sde1", "/dev/dm-0"}));
    // An unmounted volume's title is its device behind a ':', and IsDrivePath accepts that form.
    EXPECT_EQ(UnmountedVolumeTitle(volumes[0]), ":/dev/sdb1");
    EXPECT_TRUE(IsDrivePath(UnmountedVolumeTitle(volumes[0])));
}

TEST(PlacesTest, MountedRemovableFileSystemsAndHowTheyAreEjected)
{
    struct TCase
    {
        const char *Name;
        TBlockVolume Volume;
        bool Removable;
        TEjectKind Eject;
    };
    // Every removable case starts from this stick. The card reader differs only in
    // DriveCanPowerOff, which turns power-off into a plain eject.
    TBlockVolume stick = FileSystem("/dev/sdb1", {"/media/ann/STICK"});
    stick.HintSystem = false;
    stick.Drive = "/org/freedesktop/UDisks2/drives/stick";
    stick.DriveRemovable = true;
    stick.DriveCanPowerOff = true;
    stick.DriveEjectable = true;
    TBlockVolume card = stick;
    card.DriveCanPowerOff = false;
    // A loop device counts as removable and is ejected by deleting the loop, even though the
    // service hints that it is a system volume.
    TBlockVolume loop = FileSystem("/dev/loop0", {"/media/root/IMAGE"});
    loop.HintSystem = true;
    loop.IsLoop = true;
    TBlockVolume home = FileSystem("/dev/sda2", {"/home"});
    home.HintSystem = true;
    home.Drive = "/org/freedesktop/UDisks2/drives/disk";
    // Mounted at "/" but with no drive and no hints set, so it is not removable. The idle volume
    // has no mount points at all.
    TBlockVolume root = FileSystem("/dev/sdb2", {"/"});
    TBlockVolume idle = FileSystem("/dev/sdb3");
    const TCase cases[] = {
        {"USB stick", stick, true, ekPowerOff},
        {"card reader", card, true, ekEject},
        {"loop device", loop, true, ekDeleteLoop},
        {"system disk", home, false, ekNone},
        {"root", root, false, ekNone},
        {"not mounted", idle, false, ekNone},
    };
    for (const TCase &c : cases) {
        // SCOPED_TRACE puts the case name into any failure, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsRemovableVolume(c.Volume), c.Removable);
        EXPECT_EQ(EjectKindOf(c.Volume), c.Eject);
    }
}

TEST(PlacesTest, RemoteLocationsAreNamedBySchemeAndHostAndTypedByScheme)
{
    TRemoteMount mount;
    mount.Name = "ann on host";
    mount.Scheme = "sftp";
    mount.Host = "host.example";
    // The name is the scheme, a colon and the host. With no host, the mount's own Name takes the
    // host's place.
    EXPECT_EQ(RemoteLocationName(mount), "sftp: host.example");
    mount.Host.clear();
    EXPECT_EQ(RemoteLocationName(mount), "sftp: ann on host");

    struct TCase
    {
        const char *Type;
        bool Remote;
        int PartitionType;
    };
    // Only the gvfs types count as remote here, so fuse.sshfs does not. mtp and gphoto2 are typed
    // removable and the others remote; PartitionType is checked only where Remote is true.
    const TCase cases[] = {
        {"gvfs.sftp", true, ptRemote},
        {"gvfs.smb", true, ptRemote},
        {"gvfs.davs", true, ptRemote},
        {"gvfs.mtp", true, ptRemovable},
        {"gvfs.gphoto2", true, ptRemovable},
        {"fuse.sshfs", false, 0},
        {"ext4", false, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Type);
        EXPECT_EQ(IsRemotePartitionType(c.Type), c.Remote);
        if (c.Remote) {
            EXPECT_EQ(RemotePartitionType(c.Type), c.PartitionType);
        }
    }
}

TEST(PlacesTest, WithoutTheServicesNothingIsAddedAndTitlesKeepTheirMountPoints)
{
    // These checks expect no service to be connected. ASSERT stops the test if either pointer is
    // set, since every later expectation relies on that.
    ASSERT_EQ(RemoteMounts, nullptr);
    ASSERT_EQ(RemovableMedia, nullptr);
    EXPECT_TRUE(RemotePartitions().empty());
    // Appending without the service must keep the existing entry and add none.
    std::vector<std::string> titles{":/"};
    AppendUnmountedVolumes(titles);
    EXPECT_EQ(titles, std::vector<std::string>{":/"});
    TBlockVolume volume;
    EXPECT_FALSE(FindUnmountedVolume(":/dev/sdb1", volume));
    EXPECT_FALSE(FindMountedVolume("/media/ann/STICK", volume));
    // PartitionShownName drops the leading ':' of a drive title and leaves any other path
    // unchanged.
    EXPECT_EQ(PartitionShownName(":/media/ann/STICK"), "/media/ann/STICK");
    EXPECT_EQ(PartitionShownName(":/"), "/");
    EXPECT_EQ(PartitionShownName("/home/ann/notes.txt"), "/home/ann/notes.txt");
    // The suffix is the size in parentheses followed by " (not mounted)"; 1024 bytes shows as 1.0
    // KB.
    EXPECT_EQ(UnmountedVolumeSuffix(FileSystem("/dev/sdb1")), " (1.0 KB) (not mounted)");
}

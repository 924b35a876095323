// Block devices and their file systems as the system's disk service knows them: USB sticks,
// memory cards, a second disk's partitions and loop devices, mounted or not.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One block device that holds a file system or an encrypted volume.
struct TBlockVolume
{
    std::string Object;     // the service's name for it
    std::string Device;     // "/dev/sdb1"
    std::string Label;      // the file system label
    std::string Type;       // "ext4", "vfat", "crypto_LUKS", ...
    std::string Usage;      // "filesystem", "crypto", ...
    std::uint64_t Size = 0; // bytes
    bool HasFileSystem = false;
    std::vector<std::string> MountPoints;
    bool Encrypted = false;    // an encrypted volume
    std::string Cleartext;     // its unlocked device's object; empty while locked
    std::string CryptoBacking; // for an unlocked device: the encrypted volume's object
    bool HintIgnore = false, HintSystem = false, ReadOnly = false;
    bool IsLoop = false;
    std::string Drive; // the drive's object; empty for a loop device
    bool DriveRemovable = false, DriveEjectable = false, DriveCanPowerOff = false;
};

// How a request ended.
struct TMediaResult
{
    bool Ok = false;
    // An errno value for the reason (EBUSY for a file system in use, ECANCELED when the person
    // declined to authenticate).
    int Code = 0;
    // The service's own words.
    std::string Message;
    // Mount: the mount point; unlock: the unlocked device's object.
    std::string Path;
};

using TMediaDone = std::function<void(const TMediaResult &)>;

// The disk service. Results arrive on the window's thread, from its event loop, after the call
// has returned; nothing here waits for the service. Every call but Volumes is made on the
// window's thread.
class TRemovableMedia
{
public:
    virtual ~TRemovableMedia() = default;
    // The volumes known now; callable from any thread. Empty until the service first answered.
    virtual std::vector<TBlockVolume> Volumes() const = 0;
    virtual void Mount(const std::string &object, TMediaDone done) = 0;
    virtual void Unmount(const std::string &object, TMediaDone done) = 0;
    virtual void
    Unlock(const std::string &object, const std::string &passphrase, TMediaDone done) = 0;
    virtual void Lock(const std::string &object, TMediaDone done) = 0;
    virtual void PowerOff(const std::string &drive, TMediaDone done) = 0;
    virtual void Eject(const std::string &drive, TMediaDone done) = 0;
    // Detaches a loop device from its file.
    virtual void DeleteLoop(const std::string &object, TMediaDone done) = 0;
    // Called on the window's thread when the volumes changed.
    std::function<void()> OnChanged;
};

// The program's disk service; null where there is none.
extern TRemovableMedia *RemovableMedia;

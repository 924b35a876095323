// The directory monitor over the platform's directory watches.
#include "Libraries/File.h"

#include "Libraries/Error.h"
#include "platform/FileSystem.h"

#include <cerrno>

namespace {

// Keeps one directory watch per monitor and tells whether the watched directory changed since the
// last look. Set and IniKnown both go through ArmWith, which closes the old watch, records path,
// partition type and device, then arms a new watch by creating one or by adopting a descriptor
// that GatherFacts made. ChangePending holds a change seen while re-arming so that Next reports it
// once. Next either uses that flag or polls the handle, clears the flag and calls Set on the same
// path.
constexpr const char *ThisUnit = "File";

} // namespace

// The status is reset after the lookup, so a failed lookup is not left in the status context for
// the caller.
std::function<int(const std::string &path)> TDirectoryMonitor::PartitionTypeOf = [](const std::string &path) {
    const int type = GetPartitionType(path);
    FunStatContext.Reset(fsPerfect);
    return type;
};

bool TDirectoryMonitor::GetChange()
{
    // Starts true: a usable monitor with no armed handle returns at once and reports a change.
    bool changed = true;
    TFunScope Fun(ThisUnit, "TDirectoryMonitor::GetChange");
    Fun.Run([&] {
        if (!Usable()) {
            changed = false;
            return;
        }
        if (!Handle.Armed()) return;
        bool failed = false;
        changed = Handle.Changed(failed);
        if (failed) {
            // errno is read before Close, which may change it. Closing the handle makes the next
            // Set arm afresh.
            const int code = errno;
            Close();
            Fun.Raise("Failed get status.", Path, {}, code);
        }
    });
    return changed;
}

void TDirectoryMonitor::Set(const std::string &path)
{
    TFunScope Fun(ThisUnit, "TDirectoryMonitor::Set");
    Fun.Run([&] {
        // A new path counts as changed; on the same one a signalled change is kept.
        const bool same = Handle.Armed() && Path == path;
        bool changed = true;
        if (same) {
            // A read failure closes the handle, so the test below falls through to a full re-arm.
            // The reset keeps that failure from failing Set.
            changed = GetChange();
            FunStatContext.Reset(fsPerfect);
        }
        // Still watched: what was seen moves on, no new kernel watch is needed.
        if (same && Handle.Armed() && !Handle.Ended()) {
            Handle.Acknowledge();
            ChangePending = changed;
            return;
        }
        const bool samePath = Path == path;
        Platform::TEntryStatus status;
        const bool isDirectory = !path.empty() && Platform::EntryStatus(path, status, true) && status.IsDirectory;
        ArmWith(path, isDirectory, status.Device, changed, samePath, [&] { return Handle.Arm(path); });
        Fun.CalleeFailed();
    });
}

void TDirectoryMonitor::ArmWith(const std::string &path, bool isDirectory, std::uint64_t device,
                                bool changed, bool samePath, const std::function<bool()> &arm)
{
    TFunScope Fun(ThisUnit, "TDirectoryMonitor::Set");
    Fun.Run([&] {
        Close();
        Path = path;
        LimitReached = false;
        // For a new path the device is forgotten, so the vanished-partition test only compares
        // devices seen on the same path.
        if (!samePath) Device = 0;
        if (!Usable()) return;
        PartitionType = PartitionTypeOf(path);
        if (!isDirectory) {
            Fun.Raise("Failed set monitor.", path, {}, ENOENT);
            return;
        }
        // The partition under the path went away (what is left is the bare mount point): it
        // stays changed until the column shows something else.
        if (samePath && Device != 0 && device != Device) {
            ChangePending = true;
            return;
        }
        if (arm()) {
            Device = device;
            ChangePending = changed;
            return;
        }
        const int code = errno;
        ChangePending = true;
        // When the watch limit is reached no error is raised. The monitor stays marked changed, so
        // the caller rescans.
        if (code == ENOSPC) {
            LimitReached = true;
            return;
        }
        Fun.Raise("Failed set monitor.", path, {}, code);
    });
}

TDirectoryMonitor::TFacts TDirectoryMonitor::GatherFacts(const std::string &path)
{
    // Works without touching the monitor. errno is kept in Error because it would be gone by the
    // time IniKnown adopts the descriptor.
    TFacts facts;
    facts.Path = path;
    if (path.empty()) return facts;
    Platform::TEntryStatus status;
    facts.IsDirectory = Platform::EntryStatus(path, status, true) && status.IsDirectory;
    facts.Device = status.Device;
    if (!facts.IsDirectory) return facts;
    facts.Descriptor = Platform::AddWatchDescriptor(path);
    if (facts.Descriptor < 0) facts.Error = errno;
    return facts;
}

void TDirectoryMonitor::IniKnown(const TFacts &facts)
{
    TFunScope Fun(ThisUnit, "TDirectoryMonitor::Ini");
    Fun.Run([&] {
        const bool samePath = Path == facts.Path;
        // The worker's watch is the one kept already: closing it first would remove it.
        if (samePath && Handle.Armed() && !Handle.Ended() && Handle.KernelDescriptor() == facts.Descriptor) {
            Handle.Acknowledge();
            ChangePending = false;
            return;
        }
        ArmWith(facts.Path, facts.IsDirectory, facts.Device, true, samePath, [&] {
            if (Handle.Adopt(facts.Descriptor)) return true;
            // ArmWith reads errno after arm(): this gives the error from the gather, or EINVAL
            // when a descriptor existed but could not be adopted.
            errno = facts.Descriptor < 0 ? facts.Error : EINVAL;
            return false;
        });
        Fun.CalleeFailed();
        ChangePending = false;
    });
}

void TDirectoryMonitor::Ini(const std::string &path)
{
    TFunScope Fun(ThisUnit, "TDirectoryMonitor::Ini");
    Fun.Run([&] {
        Set(path);
        Fun.CalleeFailed();
        // An initial listing counts as fresh, so arming does not make the first Next report a
        // change.
        ChangePending = false;
    });
}

bool TDirectoryMonitor::Next()
{
    bool result = false;
    TFunScope Fun(ThisUnit, "TDirectoryMonitor::Next");
    Fun.Run([&] {
        if (!Usable()) return;
        if (Handle.Armed()) {
            // ChangePending comes first, so a change seen during an earlier Set is reported even
            // though the handle was acknowledged.
            result = ChangePending || GetChange();
            Fun.CalleeFailed();
            ChangePending = false;
            Set(Path);
        } else {
            // Without a watch, for example after the limit was reached, every Next reports a
            // change.
            Set(Path);
            result = true;
        }
        Fun.CalleeFailed();
    });
    ChangePending = false;
    return result;
}

void TDirectoryMonitor::Stop()
{
    // Unlike Close, which keeps Path for Next to re-arm, this forgets the path and device
    // entirely.
    Close();
    Path.clear();
    LimitReached = false;
    PartitionType = 0;
    Device = 0;
}

void TDirectoryMonitor::Close()
{
    Handle.Close();
    ChangePending = false;
}

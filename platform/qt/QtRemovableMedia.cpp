// UDisks2 over the system bus: the block devices with file systems or encrypted volumes, kept
// from the service's object manager, and its mount, unmount, unlock, power-off and eject
// requests, every one an asynchronous call with a time-out.
#include "platform/qt/QtRemovableMedia.h"

#include "platform/qt/QtRemovableMediaSignals.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

TRemovableMedia *RemovableMedia = nullptr;

namespace {

// The well-known bus name of UDisks2: every method call, signal match and the service watcher in
// this file are addressed to it.
const QString Service = QStringLiteral("org.freedesktop.UDisks2");
// The object manager's path: GetManagedObjects and the InterfacesAdded and InterfacesRemoved
// matches use it, while PropertiesChanged is matched on every path.
const QString ManagerPath = QStringLiteral("/org/freedesktop/UDisks2");
const QString ObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString BlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString FilesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString EncryptedInterface = QStringLiteral("org.freedesktop.UDisks2.Encrypted");
const QString LoopInterface = QStringLiteral("org.freedesktop.UDisks2.Loop");
const QString DriveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");

// Reading the list may wait for the service to start; requests may wait for the person to
// authenticate.
constexpr int ListTimeout = 10000;
// Both time-outs are in milliseconds, as QDBusConnection::asyncCall takes them: 10 s for the list
// and 2 min for a request. A call that runs out comes back as an error reply, so the caller gets a
// failed result instead of waiting forever.
constexpr int RequestTimeout = 120000;

using TInterfaces = std::map<QString, QVariantMap>;
using TObjects = std::map<QString, TInterfaces>;

// A byte-string property ("ay") without its closing zero.
std::string ByteText(const QVariant &value)
{
    // Every trailing zero is removed, not just one: "ab\0\0" gives "ab", and an all-zero array
    // gives an empty string.
    QByteArray bytes = value.toByteArray();
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes.toStdString();
}

// A list of byte strings ("aay").
std::vector<std::string> ByteTexts(const QVariant &value)
{
    std::vector<std::string> texts;
    // A property that is missing or of another type gives an empty list rather than a failure.
    if (!value.canConvert<QDBusArgument>()) return texts;
    const QDBusArgument list = value.value<QDBusArgument>();
    // The beginArray and endArray calls must pair around the reads. Each element is read as a
    // QByteArray and trimmed by ByteText, so ["/media/a\0"] gives {"/media/a"}.
    list.beginArray();
    while (!list.atEnd()) {
        QByteArray bytes;
        list >> bytes;
        texts.push_back(ByteText(bytes));
    }
    list.endArray();
    return texts;
}

// An object path property; "/" stands for none.
std::string ObjectText(const QVariant &value)
{
    // A value that is not an object path gives an empty path, so a missing property and "/" both
    // end up as an empty string.
    const QString path = value.value<QDBusObjectPath>().path();
    return path == QStringLiteral("/") ? std::string() : path.toStdString();
}

// Walks the a{oa{sa{sv}}} reply of GetManagedObjects, a map from object path to a map from
// interface name to its properties. The begin and end calls must nest exactly as that signature
// does, or the reads go out of step. The result is keyed by path, so VolumesOf visits objects in
// sorted path order, and ReadDrive can look up a drive by its path.
TObjects ManagedObjectsOf(const QDBusArgument &argument)
{
    TObjects objects;
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        TInterfaces interfaces;
        argument.beginMapEntry();
        argument >> path;
        argument.beginMap();
        while (!argument.atEnd()) {
            QString name;
            QVariantMap properties;
            argument.beginMapEntry();
            // Nested values such as MountPoints stay wrapped as QDBusArgument inside the
            // QVariantMap, which is why ByteTexts unpacks them by hand.
            argument >> name >> properties;
            argument.endMapEntry();
            interfaces[name] = properties;
        }
        argument.endMap();
        argument.endMapEntry();
        objects[path.path()] = std::move(interfaces);
    }
    argument.endMap();
    return objects;
}

// Needs volume.Drive filled in first, so VolumesOf calls it last. An empty Drive, or a drive
// without the Drive interface, finds nothing and leaves the three flags untouched.
void ReadDrive(const TObjects &objects, TBlockVolume &volume)
{
    const auto drive = objects.find(QString::fromStdString(volume.Drive));
    if (drive == objects.end()) return;
    const auto properties = drive->second.find(DriveInterface);
    if (properties == drive->second.end()) return;
    const QVariantMap &p = properties->second;
    // The drive counts as removable if either the drive itself or only its medium is removable.
    volume.DriveRemovable = p.value(QStringLiteral("Removable")).toBool() ||
                            p.value(QStringLiteral("MediaRemovable")).toBool();
    volume.DriveEjectable = p.value(QStringLiteral("Ejectable")).toBool();
    volume.DriveCanPowerOff = p.value(QStringLiteral("CanPowerOff")).toBool();
}

// The volumes among the objects: block devices that hold a file system or an encrypted volume.
std::vector<TBlockVolume> VolumesOf(const TObjects &objects)
{
    std::vector<TBlockVolume> volumes;
    // Objects without a Block interface, such as drives or the manager, are skipped. So is a block
    // device with neither a file system nor an encrypted volume, such as a disk that only carries
    // partitions.
    for (const auto &[path, interfaces] : objects) {
        const auto block = interfaces.find(BlockInterface);
        if (block == interfaces.end()) continue;
        const auto filesystem = interfaces.find(FilesystemInterface);
        const auto encrypted = interfaces.find(EncryptedInterface);
        if (filesystem == interfaces.end() && encrypted == interfaces.end()) continue;
        const QVariantMap &p = block->second;
        TBlockVolume volume;
        volume.Object = path.toStdString();
        // Falls back to Device when PreferredDevice is missing or empty, because ByteText gives an
        // empty string in both cases.
        volume.Device = ByteText(p.value(QStringLiteral("PreferredDevice")));
        if (volume.Device.empty()) volume.Device = ByteText(p.value(QStringLiteral("Device")));
        volume.Label = p.value(QStringLiteral("IdLabel")).toString().toStdString();
        volume.Type = p.value(QStringLiteral("IdType")).toString().toStdString();
        volume.Usage = p.value(QStringLiteral("IdUsage")).toString().toStdString();
        // An absent Size reads as 0.
        volume.Size = p.value(QStringLiteral("Size")).toULongLong();
        volume.HintIgnore = p.value(QStringLiteral("HintIgnore")).toBool();
        volume.HintSystem = p.value(QStringLiteral("HintSystem")).toBool();
        volume.ReadOnly = p.value(QStringLiteral("ReadOnly")).toBool();
        // "/" becomes empty here. An empty Drive therefore means no drive, and an empty
        // CryptoBacking means the volume is not the cleartext side of an unlocked device.
        volume.Drive = ObjectText(p.value(QStringLiteral("Drive")));
        volume.CryptoBacking = ObjectText(p.value(QStringLiteral("CryptoBackingDevice")));
        volume.HasFileSystem = filesystem != interfaces.end();
        if (volume.HasFileSystem)
            volume.MountPoints = ByteTexts(filesystem->second.value(QStringLiteral("MountPoints")));
        volume.Encrypted = encrypted != interfaces.end();
        if (volume.Encrypted)
            volume.Cleartext =
                ObjectText(encrypted->second.value(QStringLiteral("CleartextDevice")));
        volume.IsLoop = interfaces.count(LoopInterface) != 0;
        ReadDrive(objects, volume);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

// Maps a D-Bus error name to an errno value by exact comparison. Any name not in the table, such
// as org.freedesktop.UDisks2.Error.Failed, gives EIO. A dismissed authentication and a
// cancellation both give ECANCELED, so a caller can tell them apart from a refusal (EACCES).
int CodeOfError(const QString &name)
{
    struct TRow
    {
        const char *Name;
        int Code;
    };
    static const TRow rows[] = {
        {"org.freedesktop.UDisks2.Error.DeviceBusy", EBUSY},
        {"org.freedesktop.UDisks2.Error.Cancelled", ECANCELED},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", ECANCELED},
        {"org.freedesktop.UDisks2.Error.NotAuthorized", EACCES},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", EACCES},
        {"org.freedesktop.UDisks2.Error.AlreadyMounted", EEXIST},
        {"org.freedesktop.UDisks2.Error.NotMounted", EINVAL},
        {"org.freedesktop.UDisks2.Error.Timedout", ETIMEDOUT},
        {"org.freedesktop.DBus.Error.NoReply", ETIMEDOUT},
        {"org.freedesktop.DBus.Error.Timeout", ETIMEDOUT},
        {"org.freedesktop.DBus.Error.ServiceUnknown", ENOENT},
        {"org.freedesktop.DBus.Error.UnknownObject", ENOENT},
        {"org.freedesktop.DBus.Error.UnknownMethod", ENOENT},
        {"org.freedesktop.DBus.Error.NoServer", ENOENT},
        {"org.freedesktop.DBus.Error.Disconnected", ENOENT},
    };
    // The first matching row wins. Names are compared whole, so NotAuthorized does not match
    // NotAuthorizedDismissed.
    for (const TRow &row : rows)
        if (name == QString::fromUtf8(row.Name)) return row.Code;
    return EIO;
}

// Snapshot is the only state that callers of Volumes share, so it is the only one behind the
// mutex. Fetching, FetchAgain and the timer are touched only by the constructor and by callbacks
// whose context is Signals.
class TQtRemovableMedia final : public TRemovableMedia
{
public:
    TQtRemovableMedia(const QDBusConnection &bus, const QString &connectionName);
    ~TQtRemovableMedia() override;
    TQtRemovableMedia(const TQtRemovableMedia &) = delete;
    TQtRemovableMedia &operator=(const TQtRemovableMedia &) = delete;

    // Returns a copy made under the lock, so the caller's vector stays valid after a later fetch
    // replaces Snapshot.
    std::vector<TBlockVolume> Volumes() const override
    {
        const std::lock_guard guard(SnapshotLock);
        return Snapshot;
    }
    void Mount(const std::string &object, TMediaDone done) override;
    void Unmount(const std::string &object, TMediaDone done) override;
    void Unlock(const std::string &object, const std::string &passphrase, TMediaDone done) override;
    void Lock(const std::string &object, TMediaDone done) override;
    void PowerOff(const std::string &drive, TMediaDone done) override;
    void Eject(const std::string &drive, TMediaDone done) override;
    void DeleteLoop(const std::string &object, TMediaDone done) override;

private:
    // Reads every object of the service again (after a burst of changes, once).
    void Fetch();
    // Restarts a single-shot 50 ms timer, so a burst of signals collapses into one Fetch after the
    // last of them. For example, signals at 0, 20 and 40 ms give a single Fetch at about 90 ms.
    void FetchSoon() { Debounce.start(); }
    void Received(const QDBusMessage &reply);
    // Calls a method on an object; the reply's first argument, as text, becomes the result's
    // path. What the service then shows is known before done runs.
    void Request(const std::string &object,
                 const QString &interface,
                 const QString &method,
                 QList<QVariant> arguments,
                 std::function<void(std::vector<TBlockVolume> &, const TMediaResult &)> apply,
                 TMediaDone done);
    // Runs after each new snapshot and after each successful request. SnapshotLock is never held
    // at that point, so the callback may call Volumes without deadlocking.
    void Changed()
    {
        if (OnChanged) OnChanged();
    }

    // A handle to the connection. When ConnectionName is set, the destructor closes the private
    // connection behind it.
    QDBusConnection Bus;
    // The name of a connection of its own to a bus given by address; empty for the system bus.
    QString ConnectionName;
    // Receives the bus signals through its Changed(QDBusMessage) slot. It is also the context of
    // every timer and reply callback and the parent of every watcher, so a reply that arrives
    // after it is destroyed runs no callback into this object.
    TQtRemovableMediaSignals Signals;
    QDBusServiceWatcher Watcher;
    QTimer Debounce;
    mutable std::mutex SnapshotLock;
    std::vector<TBlockVolume> Snapshot;
    // Fetching marks a GetManagedObjects call in flight. A Fetch during that call only sets
    // FetchAgain, so at most one list call is ever pending, and the state after the last change is
    // still read.
    bool Fetching = false, FetchAgain = false;
};

TQtRemovableMedia::TQtRemovableMedia(const QDBusConnection &bus, const QString &connectionName)
    : Bus(bus), ConnectionName(connectionName),
      Watcher(Service, bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    Debounce.setSingleShot(true);
    Debounce.setInterval(50);
    QObject::connect(&Debounce, &QTimer::timeout, &Signals, [this] { Fetch(); });
    Signals.OnSignal = [this] { FetchSoon(); };
    // One slot serves all three signals. Their contents are ignored; each signal just schedules a
    // refetch.
    const char *slot = SLOT(Changed(QDBusMessage));
    Bus.connect(
        Service, ManagerPath, ObjectManager, QStringLiteral("InterfacesAdded"), &Signals, slot);
    Bus.connect(
        Service, ManagerPath, ObjectManager, QStringLiteral("InterfacesRemoved"), &Signals, slot);
    // The empty path matches PropertiesChanged from every UDisks2 object, so a change to any
    // block, file system or drive property triggers a refetch.
    Bus.connect(
        Service, QString(), Properties, QStringLiteral("PropertiesChanged"), &Signals, slot);
    // A service that starts or stops later.
    QObject::connect(
        &Watcher, &QDBusServiceWatcher::serviceOwnerChanged, &Signals, [this] { FetchSoon(); });
    // With zero delay, the first list is requested only once the event loop runs, not from inside
    // the constructor.
    QTimer::singleShot(0, &Signals, [this] { Fetch(); });
}

TQtRemovableMedia::~TQtRemovableMedia()
{
    // Only private connections opened by CreateQtRemovableMedia have a name; the shared system bus
    // is left open.
    if (!ConnectionName.isEmpty()) QDBusConnection::disconnectFromBus(ConnectionName);
}

// Example: a Fetch at t0 starts a call, and a Fetch at t1 while that call is pending sets
// FetchAgain. When the reply arrives, the snapshot is replaced and one more call reads the state
// as of t1 or later.
void TQtRemovableMedia::Fetch()
{
    if (Fetching) {
        FetchAgain = true;
        return;
    }
    Fetching = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        Service, ManagerPath, ObjectManager, QStringLiteral("GetManagedObjects"));
    auto *watcher = new QDBusPendingCallWatcher(Bus.asyncCall(call, ListTimeout), &Signals);
    QObject::connect(watcher,
                     &QDBusPendingCallWatcher::finished,
                     &Signals,
                     [this](QDBusPendingCallWatcher *finished) {
                         // Deleted later rather than at once, because this watcher is still
                         // emitting finished.
                         finished->deleteLater();
                         // Cleared before Received and before the repeated call, so that the Fetch
                         // below starts a new call instead of just setting FetchAgain again.
                         Fetching = false;
                         Received(finished->reply());
                         if (FetchAgain) {
                             FetchAgain = false;
                             Fetch();
                         }
                     });
}

void TQtRemovableMedia::Received(const QDBusMessage &reply)
{
    std::vector<TBlockVolume> volumes;
    // An error reply or an empty reply gives an empty list. When the service is missing, for
    // example, the snapshot is emptied and listeners see no volumes.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        volumes =
            VolumesOf(ManagedObjectsOf(reply.arguments().constFirst().value<QDBusArgument>()));
    {
        const std::lock_guard guard(SnapshotLock);
        Snapshot = std::move(volumes);
    }
    Changed();
}

void TQtRemovableMedia::Request(
    const std::string &object,
    const QString &interface,
    const QString &method,
    QList<QVariant> arguments,
    std::function<void(std::vector<TBlockVolume> &, const TMediaResult &)> apply,
    TMediaDone done)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, QString::fromStdString(object), interface, method);
    // Every method called here takes an a{sv} options dictionary as its last argument. Callers
    // pass only the leading arguments, so Unlock sends (passphrase, {}).
    arguments.append(QVariantMap()); // options: none
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(Bus.asyncCall(call, RequestTimeout), &Signals);
    QObject::connect(watcher,
                     &QDBusPendingCallWatcher::finished,
                     &Signals,
                     [this, apply = std::move(apply), done = std::move(done)](
                         QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         const QDBusMessage reply = finished->reply();
                         TMediaResult result;
                         // An error reply leaves Snapshot untouched; done gets the mapped errno
                         // and the service's message, and Changed does not run.
                         if (reply.type() == QDBusMessage::ErrorMessage) {
                             result.Code = CodeOfError(reply.errorName());
                             result.Message = reply.errorMessage().toStdString();
                         } else {
                             result.Ok = true;
                             if (!reply.arguments().isEmpty()) {
                                 const QVariant first = reply.arguments().constFirst();
                                 // Mount replies with the mount path as a string and Unlock with
                                 // the cleartext object path. The other methods reply with
                                 // nothing, so Path stays empty for them.
                                 result.Path =
                                     first.canConvert<QDBusObjectPath>()
                                         ? first.value<QDBusObjectPath>().path().toStdString()
                                         : first.toString().toStdString();
                             }
                             // apply patches Snapshot under the lock before done and Changed run.
                             // The refetch scheduled below then replaces the patch with the
                             // service's own view.
                             if (apply) {
                                 const std::lock_guard guard(SnapshotLock);
                                 apply(Snapshot, result);
                             }
                         }
                         if (done) done(result);
                         if (result.Ok) Changed();
                         // Runs after failures too, so a failed request also refreshes the list.
                         FetchSoon();
                     });
}

// The volume of that object in the list, or null.
TBlockVolume *VolumeIn(std::vector<TBlockVolume> &volumes, const std::string &object)
{
    // A linear search by object path that takes the first match. The pointer is used only inside
    // apply, while the lock is held and before the vector changes.
    const auto found = std::find_if(
        volumes.begin(), volumes.end(), [&](const TBlockVolume &v) { return v.Object == object; });
    return found == volumes.end() ? nullptr : &*found;
}

void TQtRemovableMedia::Mount(const std::string &object, TMediaDone done)
{
    Request(
        object,
        FilesystemInterface,
        QStringLiteral("Mount"),
        {},
        [object](std::vector<TBlockVolume> &volumes, const TMediaResult &result) {
            // Replaces the mount points with the one path just returned, for example
            // {"/media/user/USB"}. A volume no longer in Snapshot is left for the refetch.
            if (TBlockVolume *volume = VolumeIn(volumes, object))
                volume->MountPoints = {result.Path};
        },
        std::move(done));
}

void TQtRemovableMedia::Unmount(const std::string &object, TMediaDone done)
{
    Request(
        object,
        FilesystemInterface,
        QStringLiteral("Unmount"),
        {},
        [object](std::vector<TBlockVolume> &volumes, const TMediaResult &) {
            // Clears every mount point, because the unmount applies to the whole file system.
            if (TBlockVolume *volume = VolumeIn(volumes, object)) volume->MountPoints.clear();
        },
        std::move(done));
}

void TQtRemovableMedia::Unlock(const std::string &object,
                               const std::string &passphrase,
                               TMediaDone done)
{
    Request(
        object,
        EncryptedInterface,
        QStringLiteral("Unlock"),
        {QString::fromStdString(passphrase)},
        [object](std::vector<TBlockVolume> &volumes, const TMediaResult &result) {
            // Links the encrypted volume to its new cleartext object before the refetch lists that
            // cleartext volume itself.
            if (TBlockVolume *volume = VolumeIn(volumes, object)) volume->Cleartext = result.Path;
        },
        std::move(done));
}

void TQtRemovableMedia::Lock(const std::string &object, TMediaDone done)
{
    Request(
        object,
        EncryptedInterface,
        QStringLiteral("Lock"),
        {},
        [object](std::vector<TBlockVolume> &volumes, const TMediaResult &) {
            // Forgets the cleartext link; the cleartext volume's own entry goes away only with the
            // refetch.
            if (TBlockVolume *volume = VolumeIn(volumes, object)) volume->Cleartext.clear();
        },
        std::move(done));
}

void TQtRemovableMedia::PowerOff(const std::string &drive, TMediaDone done)
{
    Request(
        drive,
        DriveInterface,
        QStringLiteral("PowerOff"),
        {},
        [drive](std::vector<TBlockVolume> &volumes, const TMediaResult &) {
            // Removes every volume whose Drive is that path, so all partitions of the drive vanish
            // together. The argument is the drive object's path, not a block device's.
            std::erase_if(volumes, [&](const TBlockVolume &v) { return v.Drive == drive; });
        },
        std::move(done));
}

void TQtRemovableMedia::Eject(const std::string &drive, TMediaDone done)
{
    Request(
        drive,
        DriveInterface,
        QStringLiteral("Eject"),
        {},
        [drive](std::vector<TBlockVolume> &volumes, const TMediaResult &) {
            // Like PowerOff, this drops every volume of the drive at once.
            std::erase_if(volumes, [&](const TBlockVolume &v) { return v.Drive == drive; });
        },
        std::move(done));
}

void TQtRemovableMedia::DeleteLoop(const std::string &object, TMediaDone done)
{
    Request(
        object,
        LoopInterface,
        QStringLiteral("Delete"),
        {},
        [object](std::vector<TBlockVolume> &volumes, const TMediaResult &) {
            // Removes only the entry whose Object is the loop device. Partitions on it keep their
            // own paths and stay until the refetch.
            std::erase_if(volumes, [&](const TBlockVolume &v) { return v.Object == object; });
        },
        std::move(done));
}

} // namespace

std::unique_ptr<TRemovableMedia> CreateQtRemovableMedia(const std::string &busAddress)
{
    // An empty address means the shared system bus, with no connection name, so the destructor
    // leaves it open.
    if (busAddress.empty())
        return std::make_unique<TQtRemovableMedia>(QDBusConnection::systemBus(), QString());
    // The counter gives each private connection a new name, since connectToBus with a name already
    // in use hands back the existing connection.
    static int count = 0;
    const QString name = QStringLiteral("velmordian-disks-%1").arg(++count);
    return std::make_unique<TQtRemovableMedia>(
        QDBusConnection::connectToBus(QString::fromStdString(busAddress), name), name);
}

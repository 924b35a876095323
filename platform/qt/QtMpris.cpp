// The MPRIS2 object /org/mpris/MediaPlayer2 with its root and player interfaces, answered as a
// virtual object so that the properties and methods stay one table of our own.
#include "platform/qt/QtMpris.h"

#include <QCoreApplication>
#include "platform/qt/QtSessionBus.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The shared bus name. A second copy that is refused it asks for this name plus ".instance" and
// its process id.
const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.velmordian");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString IntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
// Used as mpris:trackid when no file is loaded.
const QString NoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// The standard errors of the bus.
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString NotSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");
const QString FileNotFound = QStringLiteral("org.freedesktop.DBus.Error.FileNotFound");
const QString PropertyReadOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
const QString UnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString UnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");

// The object path of a track: each start of a media has its own.
QString TrackPath(std::uint64_t track)
{
    // Track 0 maps to NoTrack; for example, track 7 maps to the prefix followed by "7".
    return track == 0 ? NoTrack : QStringLiteral("/org/velmordian/Velmordian/Track/") + QString::number(track);
}

// A file's address with every byte outside the unreserved characters and "/" percent-encoded,
// so that spaces, accents and names that are not UTF-8 arrive intact.
QString FileAddress(const std::string &path)
{
    return QStringLiteral("file://") + QString::fromLatin1(QByteArray::fromStdString(path).toPercentEncoding("/"));
}

// The local path of a "file://" address (of no host or "localhost"), byte for byte; empty
// for any other.
std::string LocalPathOf(const QString &uri)
{
    // StrictMode rejects a badly formed address; anything that is not the file scheme yields an
    // empty path.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("file")) return {};
    if (!url.host().isEmpty() && url.host() != QStringLiteral("localhost")) return {};
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return path.startsWith('/') ? path.toStdString() : std::string();
}

// The properties a caller may set.
const char *const WritableProperties[] = {"Volume", "LoopStatus", "Shuffle", "Rate"};

// Returned by introspect() for the object path. The names, types and access listed here match what
// Property, SetProperty and HandlePlayer answer.
const char *const IntrospectionXml = R"(
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)";

// As a virtual object it receives every message sent to the path and answers Properties, root and
// player calls itself.
class TQtMpris : public QDBusVirtualObject, public TMprisService
{
public:
    // Publishing never waits on the bus: the connection is made on a thread of its own and the
    // name asked for without waiting for the answer.
    TQtMpris(TMprisRequests requests, const std::string &address) : Requests(std::move(requests))
    {
        // The bus callback may run after this object is gone; Alive dies with the object, so an
        // expired weak pointer skips Publish.
        std::weak_ptr<int> alive = Alive;
        ConnectSessionBus(address, [this, alive](QDBusConnection bus) {
            if (!alive.expired()) Publish(bus);
        });
    }
    ~TQtMpris() override
    {
        // The object path is unregistered only if registering succeeded, and the name is released
        // only if one was taken.
        if (!Registered) return;
        Bus.unregisterObject(ObjectPath);
        if (!IsPublished) return;
        // Given back without waiting for the bus's answer.
        QDBusMessage release = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("/org/freedesktop/DBus"),
                                                              QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("ReleaseName"));
        // Whichever name this copy got: the shared one or its instance name.
        release << Name;
        Bus.send(release);
    }

    bool Published() const override { return IsPublished; }

    // Sends PropertiesChanged with the current values of ten player properties and an empty list
    // of invalidated names. Position is left out because it changes all the time; jumps go out
    // through Seeked.
    void StateChanged() override
    {
        if (!IsPublished) return;
        QVariantMap changed;
        for (const char *name : {"PlaybackStatus", "Metadata", "Volume", "CanGoNext", "CanGoPrevious",
                                 "CanPlay", "CanPause", "CanSeek", "LoopStatus", "Shuffle"})
            changed.insert(QString::fromUtf8(name), PlayerProperty(QString::fromUtf8(name)));
        QDBusMessage signal = QDBusMessage::createSignal(
            ObjectPath, PropertiesInterface, QStringLiteral("PropertiesChanged"));
        signal << PlayerInterface << changed << QStringList();
        Bus.send(signal);
    }

    void Seeked(std::int64_t position) override
    {
        if (!IsPublished) return;
        QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, PlayerInterface, QStringLiteral("Seeked"));
        // The program counts milliseconds and MPRIS microseconds: 1500 becomes 1500000.
        signal << static_cast<qlonglong>(position * 1000);
        Bus.send(signal);
    }

    QString introspect(const QString &path) const override
    {
        return path == ObjectPath ? QString::fromUtf8(IntrospectionXml) : QString();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false for other paths leaves the message to Qt.
        if (message.path() != ObjectPath) return false;
        const QString interface = message.interface();
        const QString member = message.member();
        if (interface == PropertiesInterface) return HandleProperties(message, connection);
        // Raise and Quit get an empty reply and do nothing, in line with CanRaise and CanQuit
        // being false. Without an interface, only these two names are treated as root methods.
        if (interface == RootInterface ||
            (interface.isEmpty() &&
             (member == QStringLiteral("Raise") || member == QStringLiteral("Quit")))) {
            connection.send(message.createReply());
            return true;
        }
        // A message with no interface, other than Raise or Quit, is tried as a player method.
        if (interface != PlayerInterface && !interface.isEmpty()) return false;
        return HandlePlayer(message, connection);
    }

private:
    void Publish(QDBusConnection bus)
    {
        Bus = bus;
        // If the connection is down or the path cannot be registered, nothing is published and
        // every later signal is skipped.
        if (!Bus.isConnected() || !Bus.registerVirtualObject(ObjectPath, this)) return;
        Registered = true;
        // A second copy of the program takes an instance name of its own, as players do.
        RequestName(ServiceName, [this] {
            RequestName(ServiceName + QStringLiteral(".instance") +
                            QString::number(QCoreApplication::applicationPid()),
                        [] {});
        });
    }
    // Asks for the name; taken, the service is published, else refused runs.
    void RequestName(const QString &name, const std::function<void()> &refused)
    {
        // A reply of 1 counts as taken. Any other code, or an error reply, runs refused.
        QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("/org/freedesktop/DBus"),
                                                              QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("RequestName"));
        // Not queued behind another owner: DBUS_NAME_FLAG_DO_NOT_QUEUE.
        request << name << 4u;
        // The call waits at most SessionBusTimeout. The watcher is its own context and deletes
        // itself once the answer has been handled.
        auto *watcher = new QDBusPendingCallWatcher(Bus.asyncCall(request, SessionBusTimeout));
        std::weak_ptr<int> alive = Alive;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, alive, name, refused](QDBusPendingCallWatcher *call) {
                             call->deleteLater();
                             // A late answer for a service that is gone is dropped.
                             if (alive.expired()) return;
                             const QDBusMessage reply = call->reply();
                             // 1: the primary owner now.
                             if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                                 reply.arguments()[0].toUInt() == 1) {
                                 Name = name;
                                 IsPublished = true;
                                 return;
                             }
                             refused();
                         });
    }

    // Without a state callback, a default-built state is used.
    TMprisState State() const { return Requests.State ? Requests.State() : TMprisState(); }

    // An unknown name gives an invalid QVariant, which Get and Set turn into UnknownProperty.
    QVariant RootProperty(const QString &name) const
    {
        if (name == QStringLiteral("Identity")) return QStringLiteral("Velmordian");
        if (name == QStringLiteral("DesktopEntry")) return QStringLiteral("velmordian");
        if (name == QStringLiteral("SupportedUriSchemes"))
            return QStringList{QStringLiteral("file")};
        if (name == QStringLiteral("SupportedMimeTypes")) return QStringList();
        if (name == QStringLiteral("CanQuit") || name == QStringLiteral("CanRaise") ||
            name == QStringLiteral("HasTrackList"))
            return false;
        return {};
    }

    QVariant PlayerProperty(const QString &name) const
    {
        // Fresh state is fetched on every call, so StateChanged asks for it once per property it
        // sends.
        const TMprisState s = State();
        if (name == QStringLiteral("PlaybackStatus"))
            return QString::fromStdString(s.PlaybackStatus);
        if (name == QStringLiteral("LoopStatus"))
            return s.RepeatTrack ? QStringLiteral("Track") : QStringLiteral("None");
        // The rate is fixed at 1.0, with minimum and maximum equal to it.
        if (name == QStringLiteral("Rate") || name == QStringLiteral("MinimumRate") ||
            name == QStringLiteral("MaximumRate"))
            return 1.0;
        if (name == QStringLiteral("Shuffle")) return s.Shuffled;
        if (name == QStringLiteral("Volume")) return s.Volume;
        // Milliseconds times 1000 give the microseconds MPRIS expects, as for mpris:length below.
        if (name == QStringLiteral("Position")) return static_cast<qlonglong>(s.Position * 1000);
        if (name == QStringLiteral("CanGoNext")) return s.CanGoNext;
        if (name == QStringLiteral("CanGoPrevious")) return s.CanGoPrevious;
        if (name == QStringLiteral("CanPlay")) return s.CanPlay;
        if (name == QStringLiteral("CanPause")) return s.CanPause;
        if (name == QStringLiteral("CanSeek")) return s.CanSeek;
        if (name == QStringLiteral("CanControl")) return true;
        if (name == QStringLiteral("Metadata")) {
            QVariantMap metadata;
            // With no file the track id is NoTrack whatever Track holds, and the title, address
            // and length are left out.
            metadata.insert(QStringLiteral("mpris:trackid"),
                            QVariant::fromValue(QDBusObjectPath(TrackPath(s.File.empty() ? 0 : s.Track))));
            if (!s.File.empty()) {
                metadata.insert(QStringLiteral("xesam:title"), QString::fromStdString(s.Title));
                metadata.insert(QStringLiteral("xesam:url"), FileAddress(s.File));
                metadata.insert(QStringLiteral("mpris:length"),
                                static_cast<qlonglong>(s.Length * 1000));
            }
            return metadata;
        }
        return {};
    }

    QVariant Property(const QString &interface, const QString &name) const
    {
        // Any interface other than the root one is looked up in the player table.
        return interface == RootInterface ? RootProperty(name) : PlayerProperty(name);
    }

    bool HandleProperties(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QList<QVariant> arguments = message.arguments();
        const QString member = message.member();
        // Get, GetAll and Set are answered only with their expected argument counts; any other
        // call returns false.
        if (member == QStringLiteral("Get") && arguments.size() == 2) {
            const QVariant value = Property(arguments[0].toString(), arguments[1].toString());
            if (!value.isValid()) {
                connection.send(message.createErrorReply(UnknownProperty, QStringLiteral("No such property.")));
                return true;
            }
            // Wrapped in QDBusVariant so the value goes out as a variant.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        // GetAll for an interface other than the two of this object answers UnknownInterface.
        if (member == QStringLiteral("GetAll") && arguments.size() == 1 &&
            arguments[0].toString() != RootInterface && arguments[0].toString() != PlayerInterface) {
            connection.send(message.createErrorReply(UnknownInterface, QStringLiteral("No such interface.")));
            return true;
        }
        if (member == QStringLiteral("GetAll") && arguments.size() == 1) {
            // These lists hold the same property names as the introspection data.
            static const char *const root[] = {"CanQuit",
                                               "CanRaise",
                                               "HasTrackList",
                                               "Identity",
                                               "DesktopEntry",
                                               "SupportedUriSchemes",
                                               "SupportedMimeTypes"};
            static const char *const player[] = {"PlaybackStatus",
                                                 "LoopStatus",
                                                 "Rate",
                                                 "Shuffle",
                                                 "Metadata",
                                                 "Volume",
                                                 "Position",
                                                 "MinimumRate",
                                                 "MaximumRate",
                                                 "CanGoNext",
                                                 "CanGoPrevious",
                                                 "CanPlay",
                                                 "CanPause",
                                                 "CanSeek",
                                                 "CanControl"};
            QVariantMap all;
            const QString interface = arguments[0].toString();
            if (interface == RootInterface)
                for (const char *name : root)
                    all.insert(QString::fromUtf8(name), RootProperty(QString::fromUtf8(name)));
            else if (interface == PlayerInterface)
                for (const char *name : player)
                    all.insert(QString::fromUtf8(name), PlayerProperty(QString::fromUtf8(name)));
            // The map goes out as a dictionary of string keys to variants.
            connection.send(message.createReply(all));
            return true;
        }
        if (member == QStringLiteral("Set") && arguments.size() == 3) {
            // Set's third argument arrives as a variant, and its inner value is what gets checked.
            connection.send(SetProperty(message, arguments[0].toString(), arguments[1].toString(),
                                        arguments[2].value<QDBusVariant>().variant()));
            return true;
        }
        return false;
    }

    // The player's methods; false for a member it does not have.
    bool HandlePlayer(const QDBusMessage &message, const QDBusConnection &connection)
    {
        // Play, Pause, PlayPause, Stop, Next and Previous get an empty reply even when no request
        // is set for them. Seek, SetPosition and OpenUri are checked by signature: "x" is a 64-bit
        // integer and "o" an object path.
        const QString member = message.member();
        const QString signature = message.signature();
        const QList<QVariant> arguments = message.arguments();
        const auto call = [](const std::function<void()> &f) {
            if (f) f();
        };
        if (member == QStringLiteral("Play"))
            call(Requests.Play);
        else if (member == QStringLiteral("Pause"))
            call(Requests.Pause);
        else if (member == QStringLiteral("PlayPause"))
            call(Requests.PlayPause);
        else if (member == QStringLiteral("Stop"))
            call(Requests.Stop);
        else if (member == QStringLiteral("Next"))
            call(Requests.Next);
        else if (member == QStringLiteral("Previous"))
            call(Requests.Previous);
        else if (member == QStringLiteral("Seek") && signature == QStringLiteral("x"))
            Seek(arguments[0].toLongLong());
        else if (member == QStringLiteral("SetPosition") && signature == QStringLiteral("ox"))
            SetPosition(arguments[0].value<QDBusObjectPath>().path(), arguments[1].toLongLong());
        else if (member == QStringLiteral("OpenUri") && signature == QStringLiteral("s")) {
            connection.send(OpenUri(message, arguments[0].toString()));
            return true;
        } else if (member == QStringLiteral("Seek") || member == QStringLiteral("SetPosition") ||
                   member == QStringLiteral("OpenUri")) {
            // A known method with the wrong arguments answers InvalidArgs instead of returning
            // false.
            connection.send(message.createErrorReply(InvalidArgs, QStringLiteral("Wrong arguments.")));
            return true;
        } else {
            // An unknown member returns false and is left to Qt.
            return false;
        }
        connection.send(message.createReply());
        return true;
    }

    // Microseconds forward (or back when negative); before the start seeks to the start, past
    // the end goes on to the next media.
    void Seek(qlonglong offset)
    {
        const TMprisState s = State();
        if (!s.CanSeek || !Requests.SetPosition) return;
        // The offset is in microseconds and is divided toward zero, so 999 µs moves nothing. For
        // example, at 10000 ms of 60000, +5000000 gives 15000 and -20000000 gives 0. An offset of
        // +60000000 gives 70000, which is past the end, so Next runs instead.
        const std::int64_t position = s.Position + offset / 1000;
        if (position > s.Length) {
            if (Requests.Next) Requests.Next();
            return;
        }
        Requests.SetPosition(std::max<std::int64_t>(0, position));
    }

    // Only for the current track and a position inside it; anything else is left alone.
    void SetPosition(const QString &track, qlonglong position)
    {
        const TMprisState s = State();
        // A track id that is not the current track's path is ignored, so a request meant for an
        // earlier start of the media does nothing.
        if (!s.CanSeek || s.Track == 0 || track != TrackPath(s.Track) || !Requests.SetPosition) return;
        // The position is in microseconds: 2500000 becomes 2500 ms. Negative positions or
        // positions past the length are ignored.
        if (position < 0 || position / 1000 > s.Length) return;
        Requests.SetPosition(position / 1000);
    }

    QDBusMessage OpenUri(const QDBusMessage &message, const QString &uri)
    {
        const std::string path = LocalPathOf(uri);
        if (path.empty())
            return message.createErrorReply(NotSupported, QStringLiteral("Only files of this computer can be played."));
        // The default text is the reply if OpenFile is missing or fails without writing its own
        // reason.
        std::string failure = "The player cannot open files.";
        if (!Requests.OpenFile || !Requests.OpenFile(path, failure))
            return message.createErrorReply(FileNotFound, QString::fromStdString(failure));
        return message.createReply();
    }

    QDBusMessage SetProperty(const QDBusMessage &message, const QString &interface, const QString &name,
                             const QVariant &value)
    {
        // Checks run in this order: interface, then whether the property exists, then whether it
        // is writable, then the value's type, then the value itself.
        if (interface != RootInterface && interface != PlayerInterface)
            return message.createErrorReply(UnknownInterface, QStringLiteral("No such interface."));
        if (!Property(interface, name).isValid())
            return message.createErrorReply(UnknownProperty, QStringLiteral("No such property."));
        const bool writable = interface == PlayerInterface &&
                              std::any_of(std::begin(WritableProperties), std::end(WritableProperties),
                                          [&](const char *p) { return name == QString::fromUtf8(p); });
        if (!writable)
            return message.createErrorReply(PropertyReadOnly, QStringLiteral("The property is read-only."));
        const QMetaType::Type type = static_cast<QMetaType::Type>(value.typeId());
        const auto wrongType = [&] {
            return message.createErrorReply(InvalidArgs, QStringLiteral("The value has the wrong type."));
        };
        if (name == QStringLiteral("Volume")) {
            if (type != QMetaType::Double) return wrongType();
            // Out-of-range volumes are clamped: 1.5 becomes 1.0 and -0.2 becomes 0.0.
            if (Requests.SetVolume) Requests.SetVolume(std::clamp(value.toDouble(), 0.0, 1.0));
        } else if (name == QStringLiteral("LoopStatus")) {
            if (type != QMetaType::QString) return wrongType();
            const QString loop = value.toString();
            // Playlist is a known value that this player cannot do, so it answers NotSupported;
            // unknown strings answer InvalidArgs.
            if (loop == QStringLiteral("Playlist"))
                return message.createErrorReply(NotSupported, QStringLiteral("The player repeats one track or none."));
            if (loop != QStringLiteral("None") && loop != QStringLiteral("Track"))
                return message.createErrorReply(InvalidArgs, QStringLiteral("LoopStatus is None, Track or Playlist."));
            if (Requests.SetRepeat) Requests.SetRepeat(loop == QStringLiteral("Track"));
        } else if (name == QStringLiteral("Shuffle")) {
            if (type != QMetaType::Bool) return wrongType();
            if (Requests.SetShuffle) Requests.SetShuffle(value.toBool());
        } else if (name == QStringLiteral("Rate")) {
            if (type != QMetaType::Double) return wrongType();
            // The player plays at one speed; a rate of 0 pauses.
            if (value.toDouble() == 0.0 && Requests.Pause) Requests.Pause();
            else if (value.toDouble() != 1.0)
                return message.createErrorReply(NotSupported, QStringLiteral("The player plays at the rate 1 only."));
        }
        return message.createReply();
    }

    TMprisRequests Requests;
    // A named connection that is never opened, held until Publish stores the real one.
    QDBusConnection Bus{QStringLiteral("velmordian-no-bus")};
    // True once the object path is registered on the bus.
    bool Registered = false;
    // True once a bus name is taken; every signal waits for it.
    bool IsPublished = false;
    // Answers of the bus come only while the service lives.
    std::shared_ptr<int> Alive = std::make_shared<int>(0);
    QString Name; // the bus name this copy holds
};

} // namespace

std::unique_ptr<TMprisService> CreateQtMprisService(TMprisRequests requests,
                                                    const std::string &busAddress)
{
    return std::make_unique<TQtMpris>(std::move(requests), busAddress);
}

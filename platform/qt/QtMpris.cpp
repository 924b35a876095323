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

#include <cmath>
#include <functional>
#include <memory>

namespace {

const QString ServiceName = QStringLiteral("org.mpris.MediaPlayer2.velmordian");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString IntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");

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
    <property name="LoopStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Shuffle" type="b" access="read"/>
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

class TQtMpris : public QDBusVirtualObject, public TMprisService
{
public:
    // Publishing never waits on the bus: the connection is made on a thread of its own and the
    // name asked for without waiting for the answer.
    TQtMpris(TMprisRequests requests, const std::string &address) : Requests(std::move(requests))
    {
        std::weak_ptr<int> alive = Alive;
        ConnectSessionBus(address, [this, alive](QDBusConnection bus) {
            if (!alive.expired()) Publish(bus);
        });
    }
    ~TQtMpris() override
    {
        if (!Registered) return;
        Bus.unregisterObject(ObjectPath);
        if (!IsPublished) return;
        // Given back without waiting for the bus's answer.
        QDBusMessage release = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("/org/freedesktop/DBus"),
                                                              QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("ReleaseName"));
        release << Name;
        Bus.send(release);
    }

    bool Published() const override { return IsPublished; }

    void StateChanged() override
    {
        if (!IsPublished) return;
        QVariantMap changed;
        for (const char *name :
             {"PlaybackStatus", "Metadata", "Volume", "CanGoNext", "CanGoPrevious"})
            changed.insert(QString::fromUtf8(name), PlayerProperty(QString::fromUtf8(name)));
        QDBusMessage signal = QDBusMessage::createSignal(
            ObjectPath, PropertiesInterface, QStringLiteral("PropertiesChanged"));
        signal << PlayerInterface << changed << QStringList();
        Bus.send(signal);
    }

    QString introspect(const QString &path) const override
    {
        return path == ObjectPath ? QString::fromUtf8(IntrospectionXml) : QString();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.path() != ObjectPath) return false;
        const QString interface = message.interface();
        const QString member = message.member();
        if (interface == PropertiesInterface) return HandleProperties(message, connection);
        if (interface == RootInterface ||
            (interface.isEmpty() &&
             (member == QStringLiteral("Raise") || member == QStringLiteral("Quit")))) {
            connection.send(message.createReply());
            return true;
        }
        if (interface != PlayerInterface && !interface.isEmpty()) return false;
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
        else if (member == QStringLiteral("Seek") && message.arguments().size() == 1) {
            if (Requests.SetPosition && Requests.State)
                Requests.SetPosition(Requests.State().Position +
                                     message.arguments()[0].toLongLong() / 1000);
        } else if (member == QStringLiteral("SetPosition") && message.arguments().size() == 2) {
            if (Requests.SetPosition)
                Requests.SetPosition(message.arguments()[1].toLongLong() / 1000);
        } else if (member == QStringLiteral("OpenUri")) {
        } else {
            return false;
        }
        connection.send(message.createReply());
        return true;
    }

private:
    void Publish(QDBusConnection bus)
    {
        Bus = bus;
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
        QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("/org/freedesktop/DBus"),
                                                              QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("RequestName"));
        // Not queued behind another owner: DBUS_NAME_FLAG_DO_NOT_QUEUE.
        request << name << 4u;
        auto *watcher = new QDBusPendingCallWatcher(Bus.asyncCall(request, SessionBusTimeout));
        std::weak_ptr<int> alive = Alive;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, alive, name, refused](QDBusPendingCallWatcher *call) {
                             call->deleteLater();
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

    TMprisState State() const { return Requests.State ? Requests.State() : TMprisState(); }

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
        const TMprisState s = State();
        if (name == QStringLiteral("PlaybackStatus"))
            return QString::fromStdString(s.PlaybackStatus);
        if (name == QStringLiteral("LoopStatus")) return QStringLiteral("None");
        if (name == QStringLiteral("Rate") || name == QStringLiteral("MinimumRate") ||
            name == QStringLiteral("MaximumRate"))
            return 1.0;
        if (name == QStringLiteral("Shuffle")) return false;
        if (name == QStringLiteral("Volume")) return s.Volume;
        if (name == QStringLiteral("Position")) return static_cast<qlonglong>(s.Position * 1000);
        if (name == QStringLiteral("CanGoNext")) return s.CanGoNext;
        if (name == QStringLiteral("CanGoPrevious")) return s.CanGoPrevious;
        if (name == QStringLiteral("CanPlay") || name == QStringLiteral("CanPause") ||
            name == QStringLiteral("CanSeek") || name == QStringLiteral("CanControl"))
            return true;
        if (name == QStringLiteral("Metadata")) {
            QVariantMap metadata;
            metadata.insert(
                QStringLiteral("mpris:trackid"),
                QVariant::fromValue(QDBusObjectPath(
                    s.File.empty() ? QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")
                                   : QStringLiteral("/org/velmordian/track/current"))));
            if (!s.File.empty()) {
                metadata.insert(QStringLiteral("xesam:title"), QString::fromStdString(s.Title));
                metadata.insert(QStringLiteral("xesam:url"),
                                QUrl::fromLocalFile(QString::fromStdString(s.File)).toString());
                metadata.insert(QStringLiteral("mpris:length"),
                                static_cast<qlonglong>(s.Length * 1000));
            }
            return metadata;
        }
        return {};
    }

    QVariant Property(const QString &interface, const QString &name) const
    {
        return interface == RootInterface ? RootProperty(name) : PlayerProperty(name);
    }

    bool HandleProperties(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QList<QVariant> arguments = message.arguments();
        const QString member = message.member();
        if (member == QStringLiteral("Get") && arguments.size() == 2) {
            const QVariant value = Property(arguments[0].toString(), arguments[1].toString());
            if (!value.isValid()) {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                    QStringLiteral("No such property.")));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (member == QStringLiteral("GetAll") && arguments.size() == 1) {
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
            connection.send(message.createReply(all));
            return true;
        }
        if (member == QStringLiteral("Set") && arguments.size() == 3) {
            if (arguments[0].toString() == PlayerInterface &&
                arguments[1].toString() == QStringLiteral("Volume") && Requests.SetVolume)
                Requests.SetVolume(arguments[2].value<QDBusVariant>().variant().toDouble());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    TMprisRequests Requests;
    QDBusConnection Bus{QStringLiteral("velmordian-no-bus")};
    bool Registered = false;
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

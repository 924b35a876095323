// The program's service on the session bus: the program's own name, which makes one instance
// serve the session, and the desktop's file-manager interface.
//
// The requests are answered on a thread of their own, at once, whatever the window's thread is
// doing (starting up, or busy in a long operation): a second start that hands its locations
// over ends at once, and a caller of the file-manager interface never waits. The requests then
// reach the window's thread as queued calls.
#include "platform/qt/QtFileManagerService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <vector>

#ifdef VELMORDIAN_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

const QString ProgramName = QStringLiteral("org.velmordian.Velmordian");
const QString ProgramPath = QStringLiteral("/org/velmordian/Velmordian");
const QString ProgramInterface = QStringLiteral("org.velmordian.Velmordian");
const QString FileManagerName = QStringLiteral("org.freedesktop.FileManager1");
const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString FileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");
const QString BusName = QStringLiteral("org.freedesktop.DBus");
// The most a call to the bus waits.
constexpr int TimeOutMilliseconds = 500;
// RequestName: never wait in the queue of a name; its replies.
constexpr uint DoNotQueue = 4;
// With DoNotQueue, any other reply means another connection holds the name.
constexpr uint PrimaryOwner = 1, AlreadyOwner = 4;

// Returned by introspect for FileManagerPath. Each method takes a list of URIs and a start-up id,
// the "ass" signature that handleMessage checks.
const char *const FileManagerXml = R"(
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg name="URIs" type="as" direction="in"/><arg name="StartupId" type="s" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg name="URIs" type="as" direction="in"/><arg name="StartupId" type="s" direction="in"/>
    </method>
    <method name="ShowItemProperties">
      <arg name="URIs" type="as" direction="in"/><arg name="StartupId" type="s" direction="in"/>
    </method>
  </interface>
)";

const char *const ProgramXml = R"(
  <interface name="org.velmordian.Velmordian">
    <method name="Open">
      <arg name="Locations" type="as" direction="in"/><arg name="StartupId" type="s" direction="in"/>
    </method>
  </interface>
)";

// Selects which handler of TFileManagerRequests a request reaches.
enum TRequestKind
{
    rkShowFolders,
    rkShowItems,
    rkShowItemProperties,
    rkOpen
};

// Holds the call's arguments as std::string copies, so a request outlives the bus message and can
// cross to the window's thread.
struct TRequest
{
    TRequestKind Kind;
    std::vector<std::string> Uris;
    std::string StartupId;
};

// Converts each string to UTF-8, keeping the order.
std::vector<std::string> StdStrings(const QStringList &list)
{
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(list.size()));
    for (const QString &text : list) result.push_back(text.toStdString());
    return result;
}

// Hands the requests to the window's thread: queued until the window serves.
class TRequestQueue
{
public:
    // Runs on the service thread. Before Serve, requests only accumulate. DeliveryPosted keeps at
    // most one delivery queued: three posts before it runs cause one invokeMethod, and all three
    // are then handled in order.
    void Post(TRequest request)
    {
        QMutexLocker lock(&Mutex);
        Waiting.push_back(std::move(request));
        // One delivery on the window's thread takes every request waiting by then.
        if (!Serving || DeliveryPosted) return;
        DeliveryPosted = true;
        // A queued call on the application object runs Deliver on that object's thread, the
        // window's thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { Deliver(); }, Qt::QueuedConnection);
    }
    // On the window's thread.
    void Serve(TFileManagerRequests requests)
    {
        {
            QMutexLocker lock(&Mutex);
            Requests = std::move(requests);
            Serving = true;
        }
        Deliver();
    }
    // Drops requests still waiting. A delivery already queued finds Serving false and does
    // nothing.
    void Stop()
    {
        QMutexLocker lock(&Mutex);
        Serving = false;
        Waiting.clear();
    }

private:
    // Takes the waiting requests and a copy of the handlers under the lock, then calls the
    // handlers without it. A handler can therefore post or stop without deadlock. Because
    // DeliveryPosted is cleared first, a post made meanwhile queues a fresh delivery.
    void Deliver()
    {
        std::vector<TRequest> requests;
        TFileManagerRequests handlers;
        {
            QMutexLocker lock(&Mutex);
            DeliveryPosted = false;
            if (!Serving) return;
            requests.swap(Waiting);
            handlers = Requests;
        }
        for (const TRequest &request : requests) {
            const auto &handler = request.Kind == rkShowFolders          ? handlers.ShowFolders
                                  : request.Kind == rkShowItems          ? handlers.ShowItems
                                  : request.Kind == rkShowItemProperties ? handlers.ShowItemProperties
                                                                         : handlers.Open;
            // A kind without a handler is dropped.
            if (handler) handler(request.Uris, request.StartupId);
        }
    }

    QMutex Mutex;
    std::vector<TRequest> Waiting;
    TFileManagerRequests Requests;
    bool Serving = false;
    bool DeliveryPosted = false;
};

// Answers the calls on its own thread.
class TServiceObject : public QDBusVirtualObject
{
public:
    explicit TServiceObject(TRequestQueue &queue) : Queue(queue) {}

    // Describes only the two served paths; any other path gets an empty description.
    QString introspect(const QString &path) const override
    {
        if (path == FileManagerPath) return QString::fromUtf8(FileManagerXml);
        if (path == ProgramPath) return QString::fromUtf8(ProgramXml);
        return {};
    }

    // Accepts the four methods on their own path, with the interface matching or left empty.
    // Anything else returns false, leaving the message unhandled. The empty reply goes out as soon
    // as the request is queued, before any handler runs, so a caller learns only that it was
    // accepted.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const bool fileManager = message.path() == FileManagerPath &&
                                 (message.interface().isEmpty() || message.interface() == FileManagerInterface);
        const bool program = message.path() == ProgramPath &&
                             (message.interface().isEmpty() || message.interface() == ProgramInterface);
        TRequestKind kind;
        if (fileManager && member == QStringLiteral("ShowFolders"))
            kind = rkShowFolders;
        else if (fileManager && member == QStringLiteral("ShowItems"))
            kind = rkShowItems;
        else if (fileManager && member == QStringLiteral("ShowItemProperties"))
            kind = rkShowItemProperties;
        else if (program && member == QStringLiteral("Open"))
            kind = rkOpen;
        else
            return false;
        // This check also guarantees that arguments[0] is a string list and arguments[1] a string.
        if (message.signature() != QStringLiteral("ass")) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                QStringLiteral("Expected a list of addresses and a start-up id (as, s).")));
            return true;
        }
        const QList<QVariant> arguments = message.arguments();
        Queue.Post({kind, StdStrings(arguments[0].toStringList()), arguments[1].toString().toStdString()});
        connection.send(message.createReply());
        return true;
    }

private:
    TRequestQueue &Queue;
};

class TQtFileManagerService : public TFileManagerService
{
public:
    // An empty address uses the shared session connection; any other gets a privately named
    // connection that the destructor disconnects. State becomes NoBus when registering fails or
    // RequestName gets no answer, Serving on reply 1 or 4, and Taken otherwise. FileManagerPath is
    // registered only later, in Serve.
    explicit TQtFileManagerService(const std::string &address)
        : ConnectionName(address.empty() ? QString() : UniqueConnectionName()),
          Bus(address.empty() ? QDBusConnection::sessionBus()
                              : QDBusConnection::connectToBus(QString::fromStdString(address), ConnectionName))
    {
        // Without a connection, State stays NoBus, Object stays null and the thread is never
        // started.
        if (!Bus.isConnected()) return;
        Object = std::make_unique<TServiceObject>(Queue);
        Thread.setObjectName(QStringLiteral("velmordian-service"));
        Object->moveToThread(&Thread);
        Thread.start();
        // The object answers before the name is ours, so that no call finds the name without it.
        Registered = Bus.registerVirtualObject(ProgramPath, Object.get());
        const uint reply = RequestName(ProgramName);
        if (!Registered || reply == 0) {
            State = TInstanceClaim::NoBus;
        } else {
            State = reply == PrimaryOwner || reply == AlreadyOwner ? TInstanceClaim::Serving
                                                                   : TInstanceClaim::Taken;
        }
        if (State != TInstanceClaim::Serving) StopAnswering();
    }
    // The thread is quit and joined here, before the members, Object among them, are destroyed.
    ~TQtFileManagerService() override
    {
        Withdraw();
        Thread.quit();
        Thread.wait();
        if (!ConnectionName.isEmpty()) QDBusConnection::disconnectFromBus(ConnectionName);
    }

    // Only a serving instance releases anything. OwnsName turns false at once, without waiting for
    // the bus. Since State becomes NoBus, a second call does nothing.
    void Withdraw() override
    {
        if (State != TInstanceClaim::Serving) return;
        StopAnswering();
        State = TInstanceClaim::NoBus;
        OwnsName->store(false);
        // Without waiting: the bus handles the calls in their order.
        for (const QString &name : {ProgramName, FileManagerName}) {
            QDBusMessage release = QDBusMessage::createMethodCall(
                BusName, QStringLiteral("/org/freedesktop/DBus"), BusName, QStringLiteral("ReleaseName"));
            release << name;
            Bus.send(release);
        }
    }

    TInstanceClaim Claim() const override { return State; }

    // Only when another instance owns the program's name. That instance's Open is called, blocking
    // up to 500 ms, and the result is true only for a normal reply, meaning the other instance
    // queued the locations.
    bool HandOver(const std::vector<std::string> &locations, const std::string &startupId) override
    {
        if (State != TInstanceClaim::Taken) return false;
        QStringList list;
        for (const std::string &location : locations) list << QString::fromStdString(location);
        QDBusMessage call =
            QDBusMessage::createMethodCall(ProgramName, ProgramPath, ProgramInterface, QStringLiteral("Open"));
        call << list << QString::fromStdString(startupId);
        return Bus.call(call, QDBus::Block, TimeOutMilliseconds).type() == QDBusMessage::ReplyMessage;
    }

    // Handlers reach the queue before anything else, so requests that waited during start-up are
    // delivered now. The file-manager path is served by the same object. If registering it fails,
    // the name is never requested.
    void Serve(TFileManagerRequests requests) override
    {
        if (State != TInstanceClaim::Serving) return;
        Queue.Serve(std::move(requests));
        if (!Bus.registerVirtualObject(FileManagerPath, Object.get())) return;
        QDBusMessage request = QDBusMessage::createMethodCall(
            BusName, QStringLiteral("/org/freedesktop/DBus"), BusName, QStringLiteral("RequestName"));
        request << FileManagerName << DoNotQueue;
        // Another file manager may hold the name; then it stays its own.
        auto *watcher = new QDBusPendingCallWatcher(Bus.asyncCall(request, TimeOutMilliseconds));
        // The lambda holds its own copy of the shared flag, so a reply arriving after the service
        // is gone still writes to live memory. An error reply leaves the flag false.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [owns = OwnsName](QDBusPendingCallWatcher *call) {
            const QDBusPendingReply<uint> reply = *call;
            if (!reply.isError()) owns->store(reply.value() == PrimaryOwner || reply.value() == AlreadyOwner);
            call->deleteLater();
        });
    }

    // Stays false until the asynchronous RequestName in Serve has been answered with ownership.
    bool OwnsFileManagerName() const override { return OwnsName->load(); }

private:
    // The reply of RequestName (never queued); 0 when the bus did not answer.
    uint RequestName(const QString &name)
    {
        QDBusMessage request = QDBusMessage::createMethodCall(
            BusName, QStringLiteral("/org/freedesktop/DBus"), BusName, QStringLiteral("RequestName"));
        request << name << DoNotQueue;
        const QDBusMessage reply = Bus.call(request, QDBus::Block, TimeOutMilliseconds);
        // An error, a time-out or a reply without arguments all count as no answer.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
        return reply.arguments().front().toUInt();
    }

    // The Registered flag keeps a second call from unregistering again, while the queue is stopped
    // on every call.
    void StopAnswering()
    {
        Queue.Stop();
        if (!Registered) return;
        Bus.unregisterObject(ProgramPath);
        Bus.unregisterObject(FileManagerPath);
        Registered = false;
    }

    // A connection of its own to a bus given by its address: each service its own.
    static QString UniqueConnectionName()
    {
        // Atomic, so services made on different threads still get distinct names; the first is
        // "velmordian-service-1".
        static std::atomic<int> made{0};
        return QStringLiteral("velmordian-service-") + QString::number(++made);
    }

    // Declared before Bus, so it is initialized first; Bus's constructor reads it.
    QString ConnectionName;
    QDBusConnection Bus;
    TRequestQueue Queue;
    QThread Thread;
    std::unique_ptr<TServiceObject> Object;
    bool Registered = false;
    TInstanceClaim State = TInstanceClaim::NoBus;
    // Shared with Serve's reply lambda, which may outlive the service.
    std::shared_ptr<std::atomic<bool>> OwnsName = std::make_shared<std::atomic<bool>>(false);
};

#ifdef VELMORDIAN_HAVE_XCB
// Interns name, creating the atom if absent, and returns 0 when there is no reply. The reply is
// released with free.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// The time stamp of a start-up id ("..._TIME1234567"); 0 when it has none.
uint32_t LaunchTime(const std::string &startupId)
{
    // rfind takes the last "_TIME". The digits stop at the first non-digit: "id_TIME1234567" gives
    // 1234567, and "id_TIMEx" gives 0.
    const auto at = startupId.rfind("_TIME");
    if (at == std::string::npos) return 0;
    uint32_t time = 0;
    for (std::size_t i = at + 5; i < startupId.size() && startupId[i] >= '0' && startupId[i] <= '9'; ++i)
        time = time * 10 + static_cast<uint32_t>(startupId[i] - '0');
    return time;
}

// The launch feedback's end, "remove: ID=...", sent to the root window in pieces of 20 bytes.
void EndLaunchFeedback(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, const std::string &startupId)
{
    std::string text = "remove: ID=";
    for (const char c : startupId) {
        if (c == ' ' || c == '"' || c == '\\') text += '\\';
        text += c;
    }
    text += '\0';
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    for (std::size_t offset = 0; offset < text.size(); offset += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = offset == 0 ? begin : more;
        // A last piece shorter than 20 bytes copies only what remains; the rest of data8 stays
        // zero from the value initialization.
        text.copy(reinterpret_cast<char *>(event.data.data8), 20, offset);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
    }
}

// Activation as a launch asks for it: the window carries the launch's id, the window manager
// gets the launch's time stamp with the request, and the launch feedback ends.
void ActivateOnX11(QWidget *window, const std::string &startupId)
{
    // Does nothing off X11 or before the window has a native handle.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window->windowHandle()) return;
    xcb_connection_t *connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, Atom(connection, "_NET_STARTUP_ID"),
                        Atom(connection, "UTF8_STRING"), 8, static_cast<uint32_t>(startupId.size()),
                        startupId.data());
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = Atom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1; // asked for by an application
    // 0 when the id carries no time stamp.
    event.data.data32[1] = LaunchTime(startupId);
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    EndLaunchFeedback(connection, root, id, startupId);
    // The sends above are only buffered until this flush.
    xcb_flush(connection);
}
#endif

} // namespace

// An empty address selects the session bus.
std::unique_ptr<TFileManagerService> CreateQtFileManagerService(const std::string &busAddress)
{
    return std::make_unique<TQtFileManagerService>(busAddress);
}

// DESKTOP_STARTUP_ID is checked before XDG_ACTIVATION_TOKEN. The result is empty when neither is
// set or both are empty.
std::string LaunchStartupId()
{
    for (const char *name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty()) return value.toStdString();
    }
    return {};
}

// A null window does nothing, and a minimized one is restored first. On Wayland the id is put in
// XDG_ACTIVATION_TOKEN before activateWindow, so the activation that follows can find it in the
// environment. On xcb the window-manager messages are sent as well.
void BringWindowToFront(QWidget *window, const std::string &startupId)
{
    if (!window) return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    const QString platform = QGuiApplication::platformName();
    if (!startupId.empty() && platform.startsWith(QStringLiteral("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(startupId));
    window->raise();
    window->activateWindow();
#ifdef VELMORDIAN_HAVE_XCB
    if (!startupId.empty() && platform == QStringLiteral("xcb")) ActivateOnX11(window, startupId);
#endif
}

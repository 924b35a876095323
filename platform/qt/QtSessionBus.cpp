// Connections to the session bus made on threads of their own, handed to the window's thread.
#include "platform/qt/QtSessionBus.h"

#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// One bus address: whether its connection was asked for and has come, and who waits for it.
struct TBus
{
    bool Started = false;
    std::optional<QDBusConnection> Connection;
    std::vector<std::function<void(QDBusConnection)>> Waiting; // window's thread only
};

std::mutex Mutex;
std::condition_variable Arrived;
int Connecting = 0;

// Never destroyed: a thread held by a silent bus may still come back to it at exit.
std::map<std::string, TBus> &Buses()
{
    static auto *buses = new std::map<std::string, TBus>;
    return *buses;
}

// Hands the waiters their connection on the window's thread.
void CallWaiters(const std::string &address)
{
    std::vector<std::function<void(QDBusConnection)>> waiting;
    std::optional<QDBusConnection> connection;
    {
        std::lock_guard lock(Mutex);
        TBus &bus = Buses()[address];
        waiting.swap(bus.Waiting);
        connection = bus.Connection;
    }
    for (const auto &done : waiting)
        done(*connection);
}

void StartConnecting(const std::string &address)
{
    {
        std::lock_guard lock(Mutex);
        TBus &bus = Buses()[address];
        if (bus.Started) return;
        bus.Started = true;
        ++Connecting;
    }
    std::thread([address] {
        const QDBusConnection connection =
            address.empty() ? QDBusConnection::sessionBus()
                            : QDBusConnection::connectToBus(QString::fromStdString(address),
                                                            QStringLiteral("velmordian-mpris"));
        {
            std::lock_guard lock(Mutex);
            Buses()[address].Connection = connection;
            --Connecting;
        }
        Arrived.notify_all();
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [address] { CallWaiters(address); }, Qt::QueuedConnection);
    }).detach();
}

} // namespace

void ConnectSessionBus(const std::string &address, std::function<void(QDBusConnection)> done)
{
    {
        std::lock_guard lock(Mutex);
        TBus &bus = Buses()[address];
        if (bus.Connection) {
            const QDBusConnection connection = *bus.Connection;
            // Still from the event loop, as when it comes later.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done, connection] { done(connection); }, Qt::QueuedConnection);
            return;
        }
        bus.Waiting.push_back(std::move(done));
    }
    StartConnecting(address);
}

QDBusConnection SessionBusWithin(int milliseconds)
{
    StartConnecting({});
    std::unique_lock lock(Mutex);
    Arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return Buses()[{}].Connection.has_value(); });
    const std::optional<QDBusConnection> &connection = Buses()[{}].Connection;
    return connection ? *connection : QDBusConnection(QStringLiteral("velmordian-no-bus"));
}

bool Platform::SessionBusConnecting()
{
    std::lock_guard lock(Mutex);
    return Connecting > 0;
}

// The session bus, connected off the window's thread: a bus that accepts and never answers
// holds a thread of its own, never the window.
#pragma once

#include <QDBusConnection>

#include <functional>
#include <string>

// Longest wait of the window's thread for the bus, for its connection or a call (milliseconds).
constexpr int SessionBusTimeout = 500;

// Connects to the bus at the address (empty: the session bus) on a thread of its own, once per
// address; done runs on the window's thread with the connection (not connected when the bus
// could not be had).
void ConnectSessionBus(const std::string &address, std::function<void(QDBusConnection)> done);
// The session bus when it answers within SessionBusTimeout (a first use starts connecting);
// otherwise a connection that is not connected.
QDBusConnection SessionBusWithin(int milliseconds = SessionBusTimeout);

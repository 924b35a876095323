// The remote locations service over GIO and the desktop's virtual file system.
#pragma once

#include "platform/RemoteMounts.h"

#include <memory>

// The service for this process. It must be made on the window's thread, whose event loop runs
// GLib's main context; it reads the mounted locations once that loop runs.
std::unique_ptr<TRemoteMounts> CreateGioRemoteMounts();
// Runs what is ready in GLib's main context without waiting: for an event loop that does not run
// GLib's (Qt started with QT_NO_GLIB), from a timer of the window's thread.
void DispatchGioEvents();

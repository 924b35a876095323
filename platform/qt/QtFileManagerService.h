// The program's service on the session bus through QtDBus, and bringing the window to the front
// with a launch's start-up id.
#pragma once

#include "platform/FileManagerService.h"

#include <memory>
#include <string>

class QWidget;

// Connects to the bus at the address (empty: the session bus) and asks for the program's name
// there ("org.velmordian.Velmordian", never queued: the bus gives it to exactly one of two
// instances that ask at the same moment). Each call to the bus waits at most half a second.
std::unique_ptr<TFileManagerService> CreateQtFileManagerService(const std::string &busAddress = {});

// The start-up id this process was launched with (DESKTOP_STARTUP_ID on X11,
// XDG_ACTIVATION_TOKEN on Wayland); empty when none.
std::string LaunchStartupId();

// Shows the window (restored when minimised), raises it and makes it active. A start-up id
// lets the window manager see the launch that asked for it: on X11 its time stamp goes with the
// activation and the launch feedback ends; on Wayland it is the activation token.
void BringWindowToFront(QWidget *window, const std::string &startupId);

// The session bus as both ends of the control interface reach it: a
// connection of the program's own, and the names the interface may take.
#pragma once

#include <gio/gio.h>

#include <string>

namespace desktop {

// A connection of our own rather than GLib's shared session connection: the
// shared one ends the process when the bus goes away, and looking for a bus
// without an address may start one (X11 autolaunch), which nobody could
// reach. No address means no session bus, as for a program started by a
// system service.
GDBusConnection* ConnectSessionBus(GError** error);
void CloseConnection(GDBusConnection* connection);
// Whether `busName` can name the program on the bus and its interface.
bool IsControlName(const std::string& busName);

}  // namespace desktop

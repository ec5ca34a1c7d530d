// A connection of the program's own to the session bus.
#include "desktop/SessionBus.h"

namespace desktop {

GDBusConnection* ConnectSessionBus(GError** error) {
    const gchar* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "DBUS_SESSION_BUS_ADDRESS is not set");
        return nullptr;
    }
    return g_dbus_connection_new_for_address_sync(address,
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, error);
}

void CloseConnection(GDBusConnection* connection) {
    if (!connection) return;
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

bool IsControlName(const std::string& busName) {
    // The name is also the interface's name, whose rules are the stricter.
    return g_dbus_is_name(busName.c_str()) && !g_dbus_is_unique_name(busName.c_str()) &&
           g_dbus_is_interface_name(busName.c_str());
}

}  // namespace desktop

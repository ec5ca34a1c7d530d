// A message bus of the test's own (GLib's test bus, which starts nothing on
// demand), and connections to a bus as other programs on it would make them.
#pragma once

#include <gio/gio.h>

#include <string>

namespace testbus {

class PrivateBus {
public:
    PrivateBus() : m_bus(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(m_bus); }
    ~PrivateBus() {
        Down();
        g_object_unref(m_bus);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    std::string Address() const { return g_test_dbus_get_bus_address(m_bus); }
    // The bus goes away, as when its daemon ends.
    void Down() {
        if (m_up) g_test_dbus_down(m_bus);
        m_up = false;
    }

private:
    GTestDBus* m_bus;
    bool m_up = true;
};

// A connection of its own to the bus at `address`: another program.
inline GDBusConnection* Connect(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(address.c_str(),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
}
// The same to the session bus of the test's environment.
inline GDBusConnection* ConnectSession() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* connection = address ? Connect(address) : nullptr;
    g_free(address);
    return connection;
}

// Takes `name` on the connection without queueing; true when it was given.
inline bool OwnName(GDBusConnection* connection, const char* name) {
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", name, 4u /* do not queue */),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;  // the primary owner now
}

}  // namespace testbus

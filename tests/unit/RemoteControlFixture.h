// What the tests of the control interface share: a fake target, calls
// from another connection while this thread serves the interface, and the
// interface started on a session bus of the test's own.
#pragma once

#include "common/FakeControlTarget.h"
#include "common/LogCapture.h"
#include "desktop/ControlBus.h"
#include "sites/SiteHealth.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace remotetest {

using desktop::ControlBus;
using desktop::RemoteCommand;
using desktop::RemoteSite;
using desktop::RemoteSiteHealth;
using desktop::RemoteVerb;

const std::string kName = TC_APP_ID;
const std::string kPath = desktop::RemoteObjectPath(kName);

using testcontrol::FakeTarget;
using testcontrol::TakeRemoteError;
using testcontrol::WhileServing;

inline GDBusConnection* Connect() {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_NE(connection, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    return connection;
}

struct Reply {
    std::string value;  // the reply printed, when there was one
    std::string errorName;
    std::string errorText;
};

// One call from another process's point of view: a connection of its own.
inline Reply Call(const std::string& interface, const std::string& method, GVariant* parameters,
                  const std::string& path = kPath) {
    return WhileServing([&] {
        Reply reply;
        GDBusConnection* connection = Connect();
        if (!connection) return reply;
        GError* error = nullptr;
        GVariant* value =
            g_dbus_connection_call_sync(connection, kName.c_str(), path.c_str(), interface.c_str(), method.c_str(),
                                        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (value) {
            gchar* text = g_variant_print(value, TRUE);
            reply.value = text;
            g_free(text);
            g_variant_unref(value);
        } else {
            TakeRemoteError(error, &reply.errorName, &reply.errorText);
        }
        g_object_unref(connection);
        return reply;
    });
}

// Whether a process owns the program's name on the bus now.
inline bool NameOwned() {
    GDBusConnection* connection = Connect();
    if (!connection) return false;
    GVariant* value = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", kName.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (value) g_variant_get(value, "(b)", &owned);
    if (value) g_variant_unref(value);
    g_object_unref(connection);
    return owned;
}

inline Reply GetProperty(const std::string& property) {
    return Call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kName.c_str(), property.c_str()));
}

// Collects the PropertiesChanged signals of the object, printed.
class SignalListener {
public:
    SignalListener() : m_connection(Connect()) {
        if (!m_connection) return;
        m_subscription = g_dbus_connection_signal_subscribe(
            m_connection, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kPath.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                gchar* text = g_variant_print(parameters, FALSE);
                static_cast<std::vector<std::string>*>(data)->push_back(text);
                g_free(text);
            },
            &signals, nullptr);
        // The bus has the match rule once an answer on this connection is back.
        GVariant* id = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        m_listening = id != nullptr;
        if (id) g_variant_unref(id);
    }
    ~SignalListener() {
        if (!m_connection) return;
        g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
        g_object_unref(m_connection);
    }
    SignalListener(const SignalListener&) = delete;
    SignalListener& operator=(const SignalListener&) = delete;
    // Whether it has a connection of its own and the bus has its match rule.
    bool Listening() const { return m_listening; }
    // Waits for `count` signals in all.
    void WaitFor(size_t count) {
        while (signals.size() < count) g_main_context_iteration(nullptr, TRUE);
    }
    std::vector<std::string> signals;

private:
    GDBusConnection* m_connection;
    guint m_subscription = 0;
    bool m_listening = false;
};

class RemoteControl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
        ASSERT_TRUE(control.Start(kName, target));
        EXPECT_TRUE(NameOwned());
        testlog::Take();
    }

    // A method called from outside, and the one call the target then hears.
    struct MethodCase {
        const char* method;
        GVariant* (*parameters)();
        std::string call;
    };
    // Each method answers () and reaches the target once.
    void ExpectEachReachesTheTarget(const std::vector<MethodCase>& cases) {
        for (const MethodCase& c : cases) {
            SCOPED_TRACE(c.call);
            target.calls.clear();
            const Reply reply = Call(kName, c.method, c.parameters());
            EXPECT_EQ(reply.errorText, "");
            EXPECT_EQ(reply.value, "()");
            EXPECT_EQ(target.calls, std::vector<std::string>{c.call});
        }
    }

    FakeTarget target;
    ControlBus control;
};

}  // namespace remotetest

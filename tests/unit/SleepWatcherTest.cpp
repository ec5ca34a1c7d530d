// The sleep watcher on a system bus of the test's own (a private bus daemon
// named in DBUS_SYSTEM_BUS_ADDRESS) with a fake logind that sends
// PrepareForSleep; and with no system bus at all.
#include "desktop/SleepWatcher.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

// The program's own lines; GLib's debug lines (GDBus' among them) are not ours.
GLogWriterOutput KeepLogLine(GLogLevelFlags, const GLogField* fields, gsize count, gpointer) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
        if (std::string(fields[i].key) == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
        if (std::string(fields[i].key) == "MESSAGE") message = static_cast<const char*>(fields[i].value);
    }
    if (domain == "tabcarousel") g_log.push_back(message);
    return G_LOG_WRITER_HANDLED;
}

const bool g_logKept = [] {
    g_log_set_writer_func(KeepLogLine, nullptr, nullptr);
    return true;
}();

bool WaitFor(const std::function<bool()>& done, double seconds = 10) {
    const gint64 end = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

void Turn(int milliseconds) {
    WaitFor([] { return false; }, milliseconds / 1000.0);
}


TEST(SleepWatcher, WithoutASystemBusItNeverCallsAndSaysNothing) {
    char pattern[] = "/tmp/tc-nobus-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder + "/no-socket").c_str(), TRUE);
    g_log.clear();
    std::vector<std::string> seen;
    {
        desktop::SleepWatcher watcher([&] { seen.push_back("sleep"); }, [&] { seen.push_back("resume"); });
        Turn(500);
        EXPECT_FALSE(watcher.Watching());
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(g_log, std::vector<std::string>{});
    g_rmdir(folder.c_str());
}

TEST(SleepWatcher, LogindsPrepareForSleepCallsSleepThenResume) {
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    const std::string address = g_test_dbus_get_bus_address(bus);
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);
    g_log.clear();
    std::vector<std::string> seen;
    {
        desktop::SleepWatcher watcher([&] { seen.push_back("sleep"); }, [&] { seen.push_back("resume"); });
        ASSERT_TRUE(WaitFor([&] { return watcher.Watching(); }));
        Turn(300);  // a bus without logind: quiet

        // logind comes, as a program of its own on the bus.
        GDBusConnection* logind = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(logind, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            logind, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        ASSERT_NE(owned, nullptr);
        g_variant_unref(owned);
        const auto emit = [logind](GVariant* parameters) {
            g_dbus_connection_emit_signal(logind, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                          "PrepareForSleep", parameters, nullptr);
            g_dbus_connection_flush_sync(logind, nullptr, nullptr);
        };
        emit(g_variant_new("(s)", "not a boolean"));  // ignored
        emit(g_variant_new("(b)", TRUE));
        ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; })) << "no PrepareForSleep(true) seen";
        EXPECT_EQ(seen[0], "sleep");
        emit(g_variant_new("(b)", FALSE));
        ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; })) << "no PrepareForSleep(false) seen";
        EXPECT_EQ(seen[1], "resume");
        g_dbus_connection_close_sync(logind, nullptr, nullptr);
        g_object_unref(logind);
    }
    // The bus going away ends nothing.
    g_test_dbus_down(bus);
    g_object_unref(bus);
    Turn(200);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(g_log, std::vector<std::string>{});
}

}  // namespace

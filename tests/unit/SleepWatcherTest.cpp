// The sleep watcher on a system bus of the test's own (a private bus daemon
// named in DBUS_SYSTEM_BUS_ADDRESS) with a fake logind that sends
// PrepareForSleep; and with no system bus at all.
#include "common/PrivateBus.h"
#include "common/LogCapture.h"
#include "common/MainLoop.h"
#include "desktop/SleepWatcher.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(SleepWatcher, WithoutASystemBusItNeverCallsAndSaysNothing) {
    char pattern[] = "/tmp/tc-nobus-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder + "/no-socket").c_str(), TRUE);
    testlog::Clear();
    std::vector<std::string> seen;
    {
        desktop::SleepWatcher watcher([&] { seen.push_back("sleep"); }, [&] { seen.push_back("resume"); });
        testloop::Run(500);
        EXPECT_FALSE(watcher.Watching());
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(testlog::Lines(), std::vector<std::string>{});
    g_rmdir(folder.c_str());
}

TEST(SleepWatcher, LogindsPrepareForSleepCallsSleepThenResume) {
    testbus::PrivateBus bus;
    const std::string address = bus.Address();
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), TRUE);
    testlog::Clear();
    std::vector<std::string> seen;
    {
        desktop::SleepWatcher watcher([&] { seen.push_back("sleep"); }, [&] { seen.push_back("resume"); });
        ASSERT_TRUE(testloop::WaitFor([&] { return watcher.Watching(); }));
        testloop::Run(300);  // a bus without logind: quiet

        // logind comes, as a program of its own on the bus.
        GDBusConnection* logind = testbus::Connect(address);
        ASSERT_NE(logind, nullptr);
        ASSERT_TRUE(testbus::OwnName(logind, "org.freedesktop.login1"));
        const auto emit = [logind](GVariant* parameters) {
            g_dbus_connection_emit_signal(logind, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                          "PrepareForSleep", parameters, nullptr);
            g_dbus_connection_flush_sync(logind, nullptr, nullptr);
        };
        emit(g_variant_new("(s)", "not a boolean"));  // ignored
        emit(g_variant_new("(b)", TRUE));
        ASSERT_TRUE(testloop::WaitFor([&] { return seen.size() == 1; })) << "no PrepareForSleep(true) seen";
        EXPECT_EQ(seen[0], "sleep");
        emit(g_variant_new("(b)", FALSE));
        ASSERT_TRUE(testloop::WaitFor([&] { return seen.size() == 2; })) << "no PrepareForSleep(false) seen";
        EXPECT_EQ(seen[1], "resume");
        g_dbus_connection_close_sync(logind, nullptr, nullptr);
        g_object_unref(logind);
    }
    // The bus going away ends nothing.
    bus.Down();
    testloop::Run(200);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(testlog::Lines(), std::vector<std::string>{});
}

}  // namespace

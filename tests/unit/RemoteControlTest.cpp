// The control interface on a session bus of the test's own (the test runs
// under dbus-run-session): every method and property through a real
// connection, the change signals, refused indexes, the command-line end, and
// a program without a bus.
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

using desktop::RemoteCommand;
using desktop::ControlBus;
using desktop::RemoteSite;
using desktop::RemoteSiteHealth;
using desktop::RemoteVerb;

namespace {

const std::string kName = TC_APP_ID;
const std::string kPath = desktop::RemoteObjectPath(kName);

using testcontrol::FakeTarget;
using testcontrol::WhileServing;

GDBusConnection* Connect() {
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
Reply Call(const std::string& interface, const std::string& method, GVariant* parameters,
            const std::string& path = kPath) {
    return WhileServing([&] {
        Reply reply;
        GDBusConnection* connection = Connect();
        if (!connection) return reply;
        GError* error = nullptr;
        GVariant* value = g_dbus_connection_call_sync(connection, kName.c_str(), path.c_str(), interface.c_str(),
                                                      method.c_str(), parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                      5000, nullptr, &error);
        if (value) {
            gchar* text = g_variant_print(value, TRUE);
            reply.value = text;
            g_free(text);
            g_variant_unref(value);
        } else {
            gchar* name = g_dbus_error_get_remote_error(error);
            reply.errorName = name ? name : "";
            g_free(name);
            g_dbus_error_strip_remote_error(error);
            reply.errorText = error->message;
            g_error_free(error);
        }
        g_object_unref(connection);
        return reply;
    });
}

Reply GetProperty(const std::string& property) {
    return Call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kName.c_str(), property.c_str()));
}

class RemoteControl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
        ASSERT_TRUE(control.Start(kName, target));
        EXPECT_TRUE(control.Running());
        testlog::Take();
    }

    FakeTarget target;
    ControlBus control;
};

}  // namespace

TEST_F(RemoteControl, EveryMethodReachesTheTarget) {
    struct Case {
        const char* method;
        GVariant* (*parameters)();
        std::string call;
    };
    const Case cases[] = {
        {"Next", [] { return (GVariant*)nullptr; }, "Next"},
        {"Previous", [] { return (GVariant*)nullptr; }, "Previous"},
        {"Select", [] { return g_variant_new("(i)", 2); }, "Select 2"},
        {"Select", [] { return g_variant_new("(i)", 0); }, "Select 0"},
        {"Reload", [] { return g_variant_new("(i)", 1); }, "Reload 1"},
        {"ReloadAll", [] { return (GVariant*)nullptr; }, "ReloadAll"},
        {"Pause", [] { return g_variant_new("(u)", 30u); }, "Pause 30"},
        {"Resume", [] { return (GVariant*)nullptr; }, "Resume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        target.calls.clear();
        const Reply reply = Call(kName, c.method, c.parameters());
        EXPECT_EQ(reply.errorText, "");
        EXPECT_EQ(reply.value, "()");
        EXPECT_EQ(target.calls, std::vector<std::string>{c.call});
    }
}

TEST_F(RemoteControl, PropertiesReadTheTarget) {
    // A title that is not UTF-8 (from a page in another encoding) is mended.
    EXPECT_EQ(GetProperty("Sites").value,
              "(<[('News', 'https://news.example/'), ('Caf\xef\xbf\xbd board', 'http://board.example:8080/'), "
              "('Weather', 'file:///srv/weather.html')]>,)");
    EXPECT_EQ(GetProperty("Current").value, "(<1>,)");
    EXPECT_EQ(GetProperty("Health").value,
              "(<[('loaded', int64 1700000000, uint32 0), ('waiting to retry', 0, 4), "
              "('crashed', 1700000100, 2)]>,)");
    target.current = -1;
    EXPECT_EQ(GetProperty("Current").value, "(<-1>,)");
    // GetAll gives the three together.
    const Reply all = Call("org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kName.c_str()));
    for (const char* property : {"'Sites'", "'Current'", "'Health'"})
        EXPECT_NE(all.value.find(property), std::string::npos) << property << " in " << all.value;
    EXPECT_TRUE(target.calls.empty());
}

TEST(RemoteControlStates, HealthSpellsEachStateAsTheSitesDo) {
    const std::pair<sites::SiteState, std::string> cases[] = {
        {sites::SiteState::Loaded, "loaded"},
        {sites::SiteState::Loading, "loading"},
        {sites::SiteState::WaitingToRetry, "waiting to retry"},
        {sites::SiteState::Hung, "hung"},
        {sites::SiteState::Crashed, "crashed"},
    };
    for (const auto& c : cases) EXPECT_EQ(sites::StateText(c.first).utf8_string(), c.second);
}

TEST_F(RemoteControl, NotifySendsTheNewValueInPropertiesChanged) {
    GDBusConnection* listener = Connect();
    ASSERT_NE(listener, nullptr);
    std::vector<std::string> signals;
    const guint subscription = g_dbus_connection_signal_subscribe(
        listener, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kPath.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            gchar* text = g_variant_print(parameters, FALSE);
            static_cast<std::vector<std::string>*>(data)->push_back(text);
            g_free(text);
        },
        &signals, nullptr);
    // A round trip on the listener's connection: the bus has its match rule
    // once the answer is back.
    GVariant* id = g_dbus_connection_call_sync(listener, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(id, nullptr);
    g_variant_unref(id);

    target.current = 2;
    target.sites.pop_back();
    target.health = {{"hung", 1700000200, 1}};
    struct Case {
        void (ControlBus::*notify)();
        std::string signal;
    };
    const Case cases[] = {
        {&ControlBus::NotifyCurrentChanged, "('" + kName + "', {'Current': <2>}, [])"},
        {&ControlBus::NotifySitesChanged,
         "('" + kName + "', {'Sites': <[('News', 'https://news.example/'), "
                        "('Caf\xef\xbf\xbd board', 'http://board.example:8080/')]>}, [])"},
        {&ControlBus::NotifyHealthChanged,
         "('" + kName + "', {'Health': <[('hung', int64 1700000200, uint32 1)]>}, [])"},
    };
    for (const Case& c : cases) {
        signals.clear();
        (control.*c.notify)();
        while (signals.empty()) g_main_context_iteration(nullptr, TRUE);
        EXPECT_EQ(signals, std::vector<std::string>{c.signal});
    }
    g_dbus_connection_signal_unsubscribe(listener, subscription);
    g_object_unref(listener);
}

TEST_F(RemoteControl, AnIndexOutOfRangeIsInvalidArgs) {
    struct Case {
        const char* method;
        GVariant* (*parameters)();
        std::string text;
    };
    const Case cases[] = {
        {"Select", [] { return g_variant_new("(i)", 3); },
         "There is no site with index 3: the sites are numbered 0 to 2."},
        {"Select", [] { return g_variant_new("(i)", -1); },
         "There is no site with index -1: the sites are numbered 0 to 2."},
        {"Reload", [] { return g_variant_new("(i)", 99); },
         "There is no site with index 99: the sites are numbered 0 to 2."},
        {"Pause", [] { return g_variant_new("(u)", 0u); },
         "A pause lasts 1 to 2147483647 seconds, not 0."},
        {"Pause", [] { return g_variant_new("(u)", 4000000000u); },
         "A pause lasts 1 to 2147483647 seconds, not 4000000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Reply reply = Call(kName, c.method, c.parameters());
        EXPECT_EQ(reply.errorName, "org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_EQ(reply.errorText, c.text);
    }
    EXPECT_TRUE(target.calls.empty());

    target.sites.clear();
    EXPECT_EQ(Call(kName, "Select", g_variant_new("(i)", 0)).errorText,
              "There is no site with index 0: the site list is empty.");
}

TEST_F(RemoteControl, TheExportedInterfaceIsTheInstalledDescription) {
    const Reply reply = Call("org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
    ASSERT_EQ(reply.errorText, "");
    GVariant* value = g_variant_parse(G_VARIANT_TYPE("(s)"), reply.value.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(value, nullptr);
    const gchar* xml = nullptr;
    g_variant_get(value, "(&s)", &xml);
    GDBusNodeInfo* exported = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_variant_unref(value);
    ASSERT_NE(exported, nullptr);

    gchar* text = nullptr;
    ASSERT_TRUE(g_file_get_contents(TC_DBUS_XML_FILE, &text, nullptr, nullptr)) << TC_DBUS_XML_FILE;
    GDBusNodeInfo* installed = g_dbus_node_info_new_for_xml(text, nullptr);
    g_free(text);
    ASSERT_NE(installed, nullptr);

    const auto describe = [](GDBusNodeInfo* node) {
        std::string description;
        GDBusInterfaceInfo* interface = g_dbus_node_info_lookup_interface(node, kName.c_str());
        if (!interface) return description;
        GString* out = g_string_new(nullptr);
        g_dbus_interface_info_generate_xml(interface, 0, out);
        description = out->str;
        g_string_free(out, TRUE);
        return description;
    };
    const std::string expected = describe(installed);
    EXPECT_NE(expected, "");
    EXPECT_EQ(describe(exported), expected);
    for (const char* member : {"\"Next\"", "\"Previous\"", "\"Select\"", "\"Reload\"", "\"ReloadAll\"", "\"Pause\"",
                               "\"Resume\"", "\"Sites\"", "\"Current\"", "\"Health\""})
        EXPECT_NE(expected.find(member), std::string::npos) << member;
    g_dbus_node_info_unref(exported);
    g_dbus_node_info_unref(installed);
}

TEST_F(RemoteControl, TheCommandLineEndReachesTheRunningCopy) {
    struct Case {
        RemoteCommand command;
        int code;
        std::string message;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{RemoteVerb::Next, 0}, 0, "", {"Next"}},
        {{RemoteVerb::Select, 2}, 0, "", {"Select 2"}},
        {{RemoteVerb::Reload, 0}, 0, "", {"Reload 0"}},
        {{RemoteVerb::Pause, 45}, 0, "", {"Pause 45"}},
        {{RemoteVerb::Resume, 0}, 0, "", {"Resume"}},
        // Told in the command line's numbering, from 1.
        {{RemoteVerb::Select, 9}, 1, "Tab Carousel has no site 10.", {}},
        {{RemoteVerb::Reload, 3}, 1, "Tab Carousel has no site 4.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(desktop::RemoteMethodName(c.command.verb) + std::string(" ") +
                     std::to_string(c.command.argument));
        target.calls.clear();
        std::string message = "left over";
        EXPECT_EQ(WhileServing([&] { return desktop::SendRemoteCommand(kName, c.command, message); }), c.code);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(target.calls, c.calls);
    }
}

TEST_F(RemoteControl, ASecondCopyCannotTakeTheNameAndSaysSo) {
    FakeTarget other;
    ControlBus second;
    EXPECT_FALSE(second.Start(kName, other));
    EXPECT_FALSE(second.Running());
    EXPECT_EQ(testlog::Take(), std::vector<std::string>{"Control from outside is off: another program owns the name " +
                                                  kName + " on the session bus."});
    // The first copy still answers.
    EXPECT_EQ(Call(kName, "Next", nullptr).value, "()");
    EXPECT_EQ(target.calls, std::vector<std::string>{"Next"});
    EXPECT_TRUE(other.calls.empty());
}

TEST(RemoteControlAlone, WithNoCopyRunningTheCommandLineSaysSo) {
    std::string message;
    EXPECT_EQ(desktop::SendRemoteCommand(kName + ".Absent", {RemoteVerb::Next, 0}, message), 1);
    EXPECT_EQ(message, "Tab Carousel is not running.");
}

TEST(RemoteControlAlone, ANameFreedByOneCopyIsTakenByTheNext) {
    FakeTarget target;
    {
        ControlBus first;
        ASSERT_TRUE(first.Start(kName, target));
    }
    ControlBus next;
    EXPECT_TRUE(next.Start(kName, target));
}

TEST(RemoteControlAlone, WithoutASessionBusTheProgramRunsOnWithoutOutsideControl) {
    const std::string saved = g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    struct Case {
        const char* address;  // nullptr: not set
        std::string why;
    };
    const Case cases[] = {
        {nullptr, "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)."},
        {"", "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)."},
        {"unix:path=/nonexistent/tabcarousel-test/bus", "no session bus ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address ? c.address : "unset");
        if (c.address) g_setenv("DBUS_SESSION_BUS_ADDRESS", c.address, TRUE);
        else g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
        FakeTarget target;
        ControlBus control;
        testlog::Take();
        EXPECT_FALSE(control.Start(kName, target));
        EXPECT_FALSE(control.Running());
        control.NotifyCurrentChanged();  // does nothing, harmlessly
        const std::vector<std::string> log = testlog::Take();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("Control from outside is off: " + c.why, 0), 0u) << log[0];

        std::string message;
        EXPECT_EQ(desktop::SendRemoteCommand(kName, {RemoteVerb::Next, 0}, message), 1);
        EXPECT_EQ(message, "Tab Carousel is not running.");
    }
    g_setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), TRUE);
}

TEST(RemoteControlAlone, ObjectPathsComeFromTheBusName) {
    EXPECT_EQ(desktop::RemoteObjectPath("example.quillon.tabcarousel"), "/example/quillon/tabcarousel");
    EXPECT_EQ(desktop::RemoteObjectPath("org.example.tab-carousel"), "/org/example/tab_carousel");
}

// ---------------------------------------------------------------------------
// Home, ReloadSettings, FullScreen, Paused and HealthDetails

namespace {

// Collects the PropertiesChanged signals of the object, printed.
class SignalListener {
public:
    SignalListener() : m_connection(Connect()) {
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
        if (id) g_variant_unref(id);
    }
    ~SignalListener() {
        g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
        g_object_unref(m_connection);
    }
    // Waits for `count` signals in all.
    void WaitFor(size_t count) {
        while (signals.size() < count) g_main_context_iteration(nullptr, TRUE);
    }
    std::vector<std::string> signals;

private:
    GDBusConnection* m_connection;
    guint m_subscription = 0;
};

}  // namespace

TEST_F(RemoteControl, HomeHomeAllAndReloadSettingsReachTheTarget) {
    struct Case {
        const char* method;
        GVariant* (*parameters)();
        std::string call;
    };
    const Case cases[] = {
        {"Home", [] { return g_variant_new("(i)", 2); }, "Home 2"},
        {"Home", [] { return g_variant_new("(i)", 0); }, "Home 0"},
        {"HomeAll", [] { return (GVariant*)nullptr; }, "HomeAll"},
        {"ReloadSettings", [] { return (GVariant*)nullptr; }, "ReloadSettings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        target.calls.clear();
        const Reply reply = Call(kName, c.method, c.parameters());
        EXPECT_EQ(reply.errorText, "");
        EXPECT_EQ(reply.value, "()");
        EXPECT_EQ(target.calls, std::vector<std::string>{c.call});
    }

    target.calls.clear();
    const Reply outside = Call(kName, "Home", g_variant_new("(i)", 3));
    EXPECT_EQ(outside.errorName, "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(outside.errorText, "There is no site with index 3: the sites are numbered 0 to 2.");
    EXPECT_TRUE(target.calls.empty());

    target.reloadRefusal = "The settings file cannot be read: Permission denied.";
    const Reply refused = Call(kName, "ReloadSettings", nullptr);
    EXPECT_EQ(refused.errorName, "org.freedesktop.DBus.Error.Failed");
    EXPECT_EQ(refused.errorText, "ReloadSettings failed: The settings file cannot be read: Permission denied.");
}

TEST_F(RemoteControl, FullScreenPausedAndHealthDetailsReadTheTarget) {
    struct Case {
        std::function<void()> change;
        const char* property;
        std::string value;
    };
    const Case cases[] = {
        {[] {}, "FullScreen", "(<false>,)"},
        {[this] { target.fullScreen = true; }, "FullScreen", "(<true>,)"},
        {[] {}, "Paused", "(<uint32 0>,)"},
        {[this] { target.pausedSeconds = 42; }, "Paused", "(<uint32 42>,)"},
        {[] {}, "HealthDetails",
         "(<[('loaded', int64 1700000000, uint32 0, int64 0, ''), "
         "('waiting to retry', 0, 4, 1700000300, 'unreachable: Connection refused'), "
         "('crashed', 1700000100, 2, 1700000160, 'crashed')]>,)"},
        // The words of a failure come from the engine and the page: mended when not UTF-8.
        {[this] { target.details = {{"hung", 0, 1, 0, "bad \xff byte"}}; }, "HealthDetails",
         "(<[('hung', int64 0, uint32 1, int64 0, 'bad \xef\xbf\xbd byte')]>,)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        c.change();
        EXPECT_EQ(GetProperty(c.property).value, c.value);
    }
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(RemoteControl, FullScreenIsSetFromOutsideAndEachNewValueIsToldOnce) {
    SignalListener listener;
    const auto set = [](bool on) {
        return Call("org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", kName.c_str(), "FullScreen", g_variant_new_boolean(on)));
    };
    EXPECT_EQ(set(true).errorText, "");
    listener.WaitFor(1);
    EXPECT_EQ(target.calls, std::vector<std::string>{"SetFullScreen true"});
    // The same value again, and the controller telling it too: no news.
    EXPECT_EQ(set(true).errorText, "");
    control.NotifyFullScreenChanged();
    EXPECT_EQ(set(false).errorText, "");
    listener.WaitFor(2);
    EXPECT_EQ(listener.signals, (std::vector<std::string>{"('" + kName + "', {'FullScreen': <true>}, [])",
                                                          "('" + kName + "', {'FullScreen': <false>}, [])"}));

    // The others are read only.
    const Reply paused = Call("org.freedesktop.DBus.Properties", "Set",
                               g_variant_new("(ssv)", kName.c_str(), "Paused", g_variant_new_uint32(5)));
    EXPECT_NE(paused.errorName, "");
    EXPECT_EQ(target.pausedSeconds, 0u);
}

TEST_F(RemoteControl, PausedFullScreenAndHealthDetailsAreToldOnceEachTheyChange) {
    SignalListener listener;
    // Nothing changed yet: nothing told.
    control.NotifyPausedChanged();
    control.NotifyFullScreenChanged();
    control.NotifyHealthChanged();
    target.pausedSeconds = 60;
    control.NotifyPausedChanged();
    control.NotifyPausedChanged();
    listener.WaitFor(1);
    target.fullScreen = true;
    control.NotifyFullScreenChanged();
    listener.WaitFor(2);
    // Only the details changed: Health is not told again.
    target.details[0].nextTry = 1700000400;
    target.details.resize(1);
    control.NotifyHealthChanged();
    listener.WaitFor(3);
    // Both changed: one signal with both.
    target.health = {{"loading", 0, 0}};
    target.details = {{"loading", 0, 0, 0, ""}};
    control.NotifyHealthChanged();
    listener.WaitFor(4);
    target.pausedSeconds = 0;
    control.NotifyPausedChanged();
    listener.WaitFor(5);
    EXPECT_EQ(listener.signals,
              (std::vector<std::string>{
                  "('" + kName + "', {'Paused': <uint32 60>}, [])",
                  "('" + kName + "', {'FullScreen': <true>}, [])",
                  "('" + kName + "', {'HealthDetails': <[('loaded', int64 1700000000, uint32 0, int64 1700000400, '')]>}, [])",
                  "('" + kName + "', {'Health': <[('loading', int64 0, uint32 0)]>, "
                                 "'HealthDetails': <[('loading', int64 0, uint32 0, int64 0, '')]>}, [])",
                  "('" + kName + "', {'Paused': <uint32 0>}, [])",
              }));
}

TEST_F(RemoteControl, TheCommandLineReloadsSettingsSwitchesToFullScreenAndReadsTheStatus) {
    std::string message = "left over";
    EXPECT_EQ(WhileServing([&] { return desktop::SendRemoteCommand(kName, {RemoteVerb::ReloadSettings, 0}, message); }), 0);
    EXPECT_EQ(message, "");
    EXPECT_EQ(WhileServing([&] { return desktop::SendRemoteCommand(kName, {RemoteVerb::FullScreen, 0}, message); }), 0);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"ReloadSettings", "SetFullScreen true"}));
    EXPECT_TRUE(target.fullScreen);

    target.reloadRefusal = "Reading the settings again is not available yet.";
    EXPECT_EQ(WhileServing([&] { return desktop::SendRemoteCommand(kName, {RemoteVerb::ReloadSettings, 0}, message); }), 1);
    EXPECT_EQ(message, "ReloadSettings failed: Reading the settings again is not available yet.");

    std::vector<RemoteSite> sites;
    std::vector<desktop::RemoteSiteDetails> details;
    EXPECT_EQ(WhileServing([&] { return desktop::ReadRemoteStatus(kName, sites, details, message); }), 0);
    EXPECT_EQ(message, "");
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[2].address, "file:///srv/weather.html");
    ASSERT_EQ(details.size(), 3u);
    EXPECT_EQ(details[1].state, "waiting to retry");
    EXPECT_EQ(details[1].failures, 4u);
    EXPECT_EQ(details[1].nextTry, 1700000300);
    EXPECT_EQ(details[1].lastFailure, "unreachable: Connection refused");
    EXPECT_EQ(details[2].lastGoodLoad, 1700000100);

    EXPECT_EQ(desktop::ReadRemoteStatus(kName + ".Absent", sites, details, message), 1);
    EXPECT_EQ(message, "Tab Carousel is not running.");
    EXPECT_TRUE(sites.empty());
}

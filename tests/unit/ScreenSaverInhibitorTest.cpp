// The screen saver inhibitor against fake services on a session bus of the
// test's own (the test runs under dbus-run-session): the screen saver's
// Inhibit and UnInhibit with its cookie, a release that overtakes the answer,
// the desktop portal where no screen saver is, and one log line where
// neither is.
#include "common/PrivateBus.h"
#include "common/LogCapture.h"
#include "common/MainLoop.h"
#include "desktop/ScreenSaverInhibitor.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A service on a connection of its own, as another program on the bus would
// be: it owns `name`, serves `xml` at `path` and notes every call.
class FakeService {
public:
    // One entry is written per call that reaches OnCall, in order of arrival. Keeping the
    // arguments as printed text lets a test compare a whole parameter tuple with one string.
    struct Call {
        std::string method;
        std::string arguments;  // the parameters as GVariant prints them
    };

    // The objects are registered before the name is taken, so a client that finds the name on the
    // bus also finds the methods behind it. The other order would leave a moment in which the name
    // has an owner but the path answers with an error.
    FakeService(const char* name, const char* path, const char* xml) {
        m_bus = testbus::ConnectSession();
        m_info = g_dbus_node_info_new_for_xml(xml, nullptr);
        // The interface list ends with a null pointer. `this` goes along as the callback's data,
        // so a FakeService must stay at one address while its objects are registered.
        for (GDBusInterfaceInfo** i = m_info->interfaces; *i; ++i)
            m_objects.push_back(g_dbus_connection_register_object(m_bus, path, *i, &kVTable, this, nullptr, nullptr));
        testbus::OwnName(m_bus, name);
    }
    // Closing the connection also gives up the bus name, so the next test starts without this
    // service. The objects are taken off first, while the connection is still open, and the parsed
    // descriptions they were registered from are freed last.
    ~FakeService() {
        for (guint id : m_objects) g_dbus_connection_unregister_object(m_bus, id);
        g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
        g_object_unref(m_bus);
        g_dbus_node_info_unref(m_info);
        for (GDBusNodeInfo* info : m_extra) g_dbus_node_info_unref(info);
    }
    // Serves one more object (the portal's request), with the calls noted alike.
    void Serve(const std::string& path, const char* xml) {
        // Only the first interface in `xml` is served. The parsed description is kept in m_extra
        // and freed by the destructor together with the rest.
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        m_extra.push_back(info);
        m_objects.push_back(g_dbus_connection_register_object(m_bus, path.c_str(), info->interfaces[0], &kVTable, this,
                                                              nullptr, nullptr));
    }

    // Grows only while the main loop turns, because GDBus hands the calls to OnCall from the main
    // context. A test therefore has to run the loop before it looks here.
    std::vector<Call> calls;
    // Answers each method; the default: an empty answer.
    std::function<GVariant*(const std::string& method)> answer = [](const std::string&) { return nullptr; };
    // When set, Inhibit's answer waits until the test sends it.
    bool holdAnswers = false;
    // The invocations not yet answered, each with the answer worked out when its call arrived.
    std::vector<std::pair<GDBusMethodInvocation*, GVariant*>> held;
    // Answering uses up the invocation, so the list is emptied afterwards: a second SendHeld must
    // not answer the same call twice.
    void SendHeld() {
        for (auto& [invocation, value] : held) g_dbus_method_invocation_return_value(invocation, value);
        held.clear();
    }

private:
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeService*>(data);
        // FALSE leaves out the type annotations, so a cookie prints as (4242,) and not as (uint32
        // 4242,). The comma is how GVariant prints a tuple of one.
        gchar* printed = g_variant_print(parameters, FALSE);
        self->calls.push_back({method, printed});
        g_free(printed);
        // A null value is sent as an empty tuple, which suits methods without a result, such as
        // UnInhibit and Close.
        GVariant* value = self->answer(method);
        // The flag is looked at once per call, when the call comes in. Clearing it later lets new
        // calls be answered at once but leaves those already in `held` waiting for SendHeld.
        if (self->holdAnswers) self->held.emplace_back(invocation, value);
        else g_dbus_method_invocation_return_value(invocation, value);
    }

    static constexpr GDBusInterfaceVTable kVTable{OnCall, nullptr, nullptr, {}};
    GDBusConnection* m_bus = nullptr;
    GDBusNodeInfo* m_info = nullptr;
    std::vector<GDBusNodeInfo*> m_extra;
    std::vector<guint> m_objects;
};

// GDBus checks a call against this description before OnCall sees it: a call with other argument
// types is refused with an error and is not noted in `calls`.
const char* kScreenSaverXml = "<node><interface name='org.freedesktop.ScreenSaver'>"
                              "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                              "<arg type='u' direction='out'/></method>"
                              "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
                              "</interface></node>";

// The answer is an object path, not a number: the inhibition is ended by calling Close on the
// object at that path, which kRequestXml describes.
const char* kPortalXml = "<node><interface name='org.freedesktop.portal.Inhibit'>"
                         "<method name='Inhibit'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
                         "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
                         "</interface></node>";

const char* kRequestXml =
    "<node><interface name='org.freedesktop.portal.Request'><method name='Close'/></interface></node>";

// The cookie is an arbitrary number that is easy to recognise when it comes back in UnInhibit.
// Other methods get null, an empty answer.
GVariant* ScreenSaverAnswer(const std::string& method) {
    return method == "Inhibit" ? g_variant_new("(u)", 4242u) : nullptr;
}

TEST(ScreenSaverInhibitor, TheScreenSaverReceivesInhibitThenUnInhibitWithItsCookie) {
    FakeService saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kScreenSaverXml);
    saver.answer = ScreenSaverAnswer;
    testlog::Clear();
    desktop::ScreenSaverInhibitor inhibitor("Tab Carousel");
    inhibitor.Inhibit("Full screen");
    // This comes before the loop has turned, so no answer can have arrived yet: a request still
    // under way must already hold back a second one.
    inhibitor.Inhibit("Full screen");  // asked already: no second call
    ASSERT_TRUE(
        testloop::WaitFor([&] { return inhibitor.HeldBy() == desktop::ScreenSaverInhibitor::Holder::ScreenSaver; }));
    // Time for a wrong second Inhibit to arrive. Without it the count of 1 could be checked before
    // such a call had reached the service.
    testloop::Run(100);
    ASSERT_EQ(saver.calls.size(), 1u);
    EXPECT_EQ(saver.calls[0].method, "Inhibit");
    EXPECT_EQ(saver.calls[0].arguments, "('Tab Carousel', 'Full screen')");

    inhibitor.Release();
    // The holder is None as soon as Release returns, without a turn of the loop, while the
    // UnInhibit call is seen by the service only later.
    EXPECT_EQ(inhibitor.HeldBy(), desktop::ScreenSaverInhibitor::Holder::None);
    ASSERT_TRUE(testloop::WaitFor([&] { return saver.calls.size() == 2; }));
    EXPECT_EQ(saver.calls[1].method, "UnInhibit");
    EXPECT_EQ(saver.calls[1].arguments, "(4242,)");
    inhibitor.Release();  // released already: nothing more
    testloop::Run(100);
    EXPECT_EQ(saver.calls.size(), 2u);
    EXPECT_EQ(testlog::Lines(), std::vector<std::string>{});
}

// The calls are expected in this order: 0 Inhibit, 1 UnInhibit after the early release, 2 Inhibit
// again, 3 UnInhibit when the inhibitor is destroyed.
TEST(ScreenSaverInhibitor, AReleaseBeforeTheAnswerStillUnInhibitsAndEndingReleases) {
    FakeService saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", kScreenSaverXml);
    saver.answer = ScreenSaverAnswer;
    saver.holdAnswers = true;
    {
        desktop::ScreenSaverInhibitor inhibitor;
        inhibitor.Inhibit("Full screen");
        // Waiting on `held` makes sure that the service has the call and that its answer has not
        // gone out, which is the moment the release has to fall into.
        ASSERT_TRUE(testloop::WaitFor([&] { return saver.held.size() == 1; }));
        inhibitor.Release();  // full screen left before the screen saver answered
        // Cleared before the held answer goes out, so that the UnInhibit and the second Inhibit
        // that follow are answered at once.
        saver.holdAnswers = false;
        saver.SendHeld();
        ASSERT_TRUE(testloop::WaitFor([&] { return saver.calls.size() == 2; }));
        EXPECT_EQ(saver.calls[1].method, "UnInhibit");
        EXPECT_EQ(saver.calls[1].arguments, "(4242,)");

        inhibitor.Inhibit("Full screen again");
        ASSERT_TRUE(testloop::WaitFor(
            [&] { return inhibitor.HeldBy() == desktop::ScreenSaverInhibitor::Holder::ScreenSaver; }));
    }  // the program ends while in full screen
    // The inhibitor is gone by now, so the UnInhibit must have been sent on its way by the
    // destructor. The service outlives the inner block and can still receive it.
    ASSERT_TRUE(testloop::WaitFor([&] { return saver.calls.size() == 4; }));
    EXPECT_EQ(saver.calls[3].method, "UnInhibit");
    EXPECT_EQ(saver.calls[3].arguments, "(4242,)");
}

TEST(ScreenSaverInhibitor, WithoutAScreenSaverThePortalInhibitsIdleAndItsRequestIsClosed) {
    // Declared before the portal, so the string that the answer captures by reference outlives the
    // service using it.
    const std::string request = "/org/freedesktop/portal/desktop/request/1_1/tabcarousel";
    FakeService portal("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", kPortalXml);
    portal.Serve(request, kRequestXml);
    // The path handed out is the one served above, so the later Close finds an object and is noted
    // in the same list as the portal's own calls.
    portal.answer = [&request](const std::string& method) -> GVariant* {
        return method == "Inhibit" ? g_variant_new("(o)", request.c_str()) : nullptr;
    };
    testlog::Clear();
    desktop::ScreenSaverInhibitor inhibitor;
    inhibitor.Inhibit("Full screen");
    ASSERT_TRUE(testloop::WaitFor([&] { return inhibitor.HeldBy() == desktop::ScreenSaverInhibitor::Holder::Portal; }));
    ASSERT_EQ(portal.calls.size(), 1u);
    EXPECT_EQ(portal.calls[0].method, "Inhibit");
    // The reason travels inside the options dictionary, where its value is a variant; GVariant
    // prints that in angle brackets.
    EXPECT_EQ(portal.calls[0].arguments, "('', 8, {'reason': <'Full screen'>})");
    inhibitor.Release();
    ASSERT_TRUE(testloop::WaitFor([&] { return portal.calls.size() == 2; }));
    EXPECT_EQ(portal.calls[1].method, "Close");
    EXPECT_EQ(testlog::Lines(), std::vector<std::string>{});
}

TEST(ScreenSaverInhibitor, WithNeitherTheLogSaysSoOnce) {
    testlog::Clear();
    desktop::ScreenSaverInhibitor inhibitor;
    // Each round releases at its end, so the next Inhibit is a new attempt and not a repeat of one
    // already asked. From the second round on WaitFor is satisfied at once by the first round's
    // line, and the 200 ms are what give a wrong second line time to appear.
    for (int i = 0; i < 3; ++i) {
        inhibitor.Inhibit("Full screen");
        ASSERT_TRUE(testloop::WaitFor([&] { return testlog::Lines().size() == 1; }));
        testloop::Run(200);  // the second and third try find nothing either
        inhibitor.Release();
    }
    ASSERT_EQ(testlog::Lines().size(), 1u);
    EXPECT_EQ(testlog::Lines()[0], "The screen may blank in full screen: neither org.freedesktop.ScreenSaver nor the "
                                   "desktop portal's Inhibit is on the session bus.");
    EXPECT_EQ(inhibitor.HeldBy(), desktop::ScreenSaverInhibitor::Holder::None);
}

struct Silence {
    const char* what;
    bool screenSaver;  // on the bus and silent; else not on the bus
    bool portal;
    // Stands between "The screen may blank in full screen: " and the closing full stop in the
    // expected line, so it carries neither of them itself.
    const char* why;
};

class SilentService : public ::testing::TestWithParam<Silence> {};

TEST_P(SilentService, IsSaidToNotAnswerRatherThanToBeMissing) {
    const Silence& c = GetParam();
    // Declared before the inhibitor and so destroyed after it: a silent service stays on the bus
    // for the inhibitor's whole life.
    std::unique_ptr<FakeService> saver, portal;
    if (c.screenSaver) {
        saver = std::make_unique<FakeService>("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                              kScreenSaverXml);
        saver->holdAnswers = true;  // and never sent
    }
    if (c.portal) {
        portal = std::make_unique<FakeService>("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                               kPortalXml);
        portal->holdAnswers = true;
    }
    testlog::Clear();
    // A silent service never answers here, so the line waited for below can come only from the
    // inhibitor giving up. The value 300 is passed only in this test.
    desktop::ScreenSaverInhibitor inhibitor("Tab Carousel", 300);
    inhibitor.Inhibit("Full screen");
    ASSERT_TRUE(testloop::WaitFor([&] { return !testlog::Lines().empty(); }));
    // The whole list is compared, so a second line, for instance one per silent service, would
    // fail the case as well.
    EXPECT_EQ(testlog::Lines(),
              std::vector<std::string>{std::string("The screen may blank in full screen: ") + c.why + "."});
    EXPECT_EQ(inhibitor.HeldBy(), desktop::ScreenSaverInhibitor::Holder::None);
    if (saver) {
        EXPECT_EQ(saver->held.size(), 1u);  // it was asked
    }
    if (portal) {
        EXPECT_EQ(portal->held.size(), 1u);
    }
}

// The four combinations of the two flags, so that each service is named as silent or as missing
// independently of the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentService,
    ::testing::Values(
        Silence{"a silent screen saver", true, false,
                "org.freedesktop.ScreenSaver is on the session bus but does not answer, and the desktop portal's "
                "Inhibit is not on the session bus"},
        Silence{"a silent portal", false, true,
                "org.freedesktop.ScreenSaver is not on the session bus, and the desktop portal's Inhibit is on the "
                "session bus but does not answer"},
        Silence{"both silent", true, true,
                "org.freedesktop.ScreenSaver is on the session bus but does not answer, and the desktop portal's "
                "Inhibit is on the session bus but does not answer"},
        Silence{"neither there", false, false,
                "neither org.freedesktop.ScreenSaver nor the desktop portal's Inhibit is on the session bus"}));

}  // namespace

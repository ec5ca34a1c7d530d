// The control interface on a session bus of the test's own (the test runs
// under dbus-run-session): every method and property through a real
// connection, the change signals, refused indexes, the command-line end, and
// a program without a bus.
#include "unit/RemoteControlFixture.h"

using namespace remotetest;

TEST_F(RemoteControl, EveryMethodReachesTheTarget) {
    // The arguments must have the exact C type of the format, as g_variant_new is variadic: "u"
    // needs 30u. The casts on nullptr give the lambdas the return type that the function pointer
    // in MethodCase asks for.
    ExpectEachReachesTheTarget({
        {"Next", [] { return (GVariant*)nullptr; }, "Next"},
        {"Previous", [] { return (GVariant*)nullptr; }, "Previous"},
        {"Select", [] { return g_variant_new("(i)", 2); }, "Select 2"},
        {"Select", [] { return g_variant_new("(i)", 0); }, "Select 0"},
        {"Reload", [] { return g_variant_new("(i)", 1); }, "Reload 1"},
        {"ReloadAll", [] { return (GVariant*)nullptr; }, "ReloadAll"},
        {"Pause", [] { return g_variant_new("(u)", 30u); }, "Pause 30"},
        {"Resume", [] { return (GVariant*)nullptr; }, "Resume"},
    });
}

TEST_F(RemoteControl, PropertiesReadTheTarget) {
    // A title that is not UTF-8 (from a page in another encoding) is mended.
    EXPECT_EQ(GetProperty("Sites").value,
              "(<[('News', 'https://news.example/'), ('Caf\xef\xbf\xbd board', 'http://board.example:8080/'), "
              "('Weather', 'file:///srv/weather.html')]>,)");
    // An int32 is the default number type in GVariant text, so it prints without a prefix; the
    // comma closes a tuple of one element.
    EXPECT_EQ(GetProperty("Current").value, "(<1>,)");
    EXPECT_EQ(GetProperty("Health").value, "(<[('loaded', int64 1700000000, uint32 0), ('waiting to retry', 0, 4), "
                                           "('crashed', 1700000100, 2)]>,)");
    // A negative value passes through unchanged, which is why the property is a signed integer.
    target.current = -1;
    EXPECT_EQ(GetProperty("Current").value, "(<-1>,)");
    // GetAll gives the three together.
    const Reply all = Call("org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kName.c_str()));
    // The names are searched with their quotes, so that each matches a whole key, and one by one,
    // so that the order of the dictionary does not matter.
    for (const char* property : {"'Sites'", "'Current'", "'Health'"})
        EXPECT_NE(all.value.find(property), std::string::npos) << property << " in " << all.value;
    EXPECT_TRUE(target.calls.empty());
}

// This one needs neither a bus nor the fixture. The spellings are part of what callers see, since
// the Health tuples carry the same words.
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
    SignalListener listener;
    // The loop below blocks until a signal comes, so without a working subscription the test would
    // never end.
    ASSERT_TRUE(listener.Listening());
    std::vector<std::string>& signals = listener.signals;

    // All three values change before the first Notify call. Each signal must still carry one
    // property, which shows that a Notify call tells only its own.
    target.current = 2;
    target.sites.pop_back();
    // The details are left as they were, so the Health signal has no HealthDetails in it.
    target.health = {{"hung", 1700000200, 1}};
    struct Case {
        // The pointer's type picks the NotifyHealthChanged that takes no site index.
        void (ControlBus::*notify)();
        std::string signal;
    };
    const Case cases[] = {
        {&ControlBus::NotifyCurrentChanged, "('" + kName + "', {'Current': <2>}, [])"},
        {&ControlBus::NotifySitesChanged, "('" + kName +
                                              "', {'Sites': <[('News', 'https://news.example/'), "
                                              "('Caf\xef\xbf\xbd board', 'http://board.example:8080/')]>}, [])"},
        {&ControlBus::NotifyHealthChanged,
         "('" + kName + "', {'Health': <[('hung', int64 1700000200, uint32 1)]>}, [])"},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so that the comparison below sees this row's signal alone.
        signals.clear();
        (control.*c.notify)();
        while (signals.empty()) g_main_context_iteration(nullptr, TRUE);
        EXPECT_EQ(signals, std::vector<std::string>{c.signal});
    }
}

TEST_F(RemoteControl, AnIndexOutOfRangeIsInvalidArgs) {
    struct Case {
        const char* method;
        GVariant* (*parameters)();
        std::string text;
    };
    // The indexes include the first one past the three sites and one below 0. A pause travels as
    // an unsigned 32-bit number but is limited to 2147483647, so 4000000000 fits in the message
    // and is refused all the same.
    const Case cases[] = {
        {"Select", [] { return g_variant_new("(i)", 3); },
         "There is no site with index 3: the sites are numbered 0 to 2."},
        {"Select", [] { return g_variant_new("(i)", -1); },
         "There is no site with index -1: the sites are numbered 0 to 2."},
        {"Reload", [] { return g_variant_new("(i)", 99); },
         "There is no site with index 99: the sites are numbered 0 to 2."},
        {"Pause", [] { return g_variant_new("(u)", 0u); }, "A pause lasts 1 to 2147483647 seconds, not 0."},
        {"Pause", [] { return g_variant_new("(u)", 4000000000u); },
         "A pause lasts 1 to 2147483647 seconds, not 4000000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Reply reply = Call(kName, c.method, c.parameters());
        EXPECT_EQ(reply.errorName, "org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_EQ(reply.errorText, c.text);
    }
    // The calls are not cleared between rows, so this one check covers all five.
    EXPECT_TRUE(target.calls.empty());

    // With no sites there is no range to name, as "0 to -1" would make no sense, so the refusal
    // has a text of its own.
    target.sites.clear();
    EXPECT_EQ(Call(kName, "Select", g_variant_new("(i)", 0)).errorText,
              "There is no site with index 0: the site list is empty.");
}

// The interface as introspected at run time is compared with the one in the description file. Both
// are parsed and written out again by the same generator, so spacing and XML comments make no
// difference, while a changed member or type does.
TEST_F(RemoteControl, TheExportedInterfaceIsTheInstalledDescription) {
    const Reply reply = Call("org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
    ASSERT_EQ(reply.errorText, "");
    // Call returns the answer as printed text, so it is parsed back into a value to undo the
    // quotes and escapes around the XML.
    GVariant* value = g_variant_parse(G_VARIANT_TYPE("(s)"), reply.value.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(value, nullptr);
    const gchar* xml = nullptr;
    // "&s" lends a pointer into the value instead of copying, so the XML must be parsed before the
    // value is released.
    g_variant_get(value, "(&s)", &xml);
    GDBusNodeInfo* exported = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_variant_unref(value);
    ASSERT_NE(exported, nullptr);

    gchar* text = nullptr;
    ASSERT_TRUE(g_file_get_contents(TC_DBUS_XML_FILE, &text, nullptr, nullptr)) << TC_DBUS_XML_FILE;
    GDBusNodeInfo* installed = g_dbus_node_info_new_for_xml(text, nullptr);
    g_free(text);
    ASSERT_NE(installed, nullptr);

    // An object on the bus also lists the standard interfaces, such as Properties, so only the
    // program's own is looked up. An empty result means that the node does not have it.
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
    // Without this check, two descriptions that both lack the interface would compare equal as
    // empty strings.
    EXPECT_NE(expected, "");
    EXPECT_EQ(describe(exported), expected);
    // The quotes around the names matter: without them "ReloadAll" would also satisfy the search
    // for "Reload".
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
    // The argument of a site command is an index from 0 and reaches the target unchanged, while
    // the refusal adds one: argument 3 is the fourth site, which three sites do not have. A
    // refused command leaves no call.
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
        SCOPED_TRACE(desktop::RemoteMethodName(c.command.verb) + std::string(" ") + std::to_string(c.command.argument));
        target.calls.clear();
        // Each row starts with old text, so the rows with an empty message prove that success
        // clears it.
        std::string message = "left over";
        EXPECT_EQ(WhileServing([&] { return desktop::SendRemoteCommand(kName, c.command, message); }), c.code);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(target.calls, c.calls);
    }
}

TEST_F(RemoteControl, ASecondCopyCannotTakeTheNameAndSaysSo) {
    // Declared before its bus, so it is destroyed after it; the bus keeps using the target it was
    // given in Start.
    FakeTarget other;
    ControlBus second;
    EXPECT_FALSE(second.Start(kName, other));
    EXPECT_TRUE(NameOwned());  // by the first copy, which still answers (below)
    // SetUp emptied the log after the first Start, so this line can only come from the second.
    EXPECT_EQ(testlog::Take(), std::vector<std::string>{"Control from outside is off: another program owns the name " +
                                                        kName + " on the session bus."});
    // The first copy still answers.
    EXPECT_EQ(Call(kName, "Next", nullptr).value, "()");
    EXPECT_EQ(target.calls, std::vector<std::string>{"Next"});
    EXPECT_TRUE(other.calls.empty());
}

TEST(RemoteControlAlone, WithNoCopyRunningTheCommandLineSaysSo) {
    std::string message;
    // Called directly, without WhileServing: no process has the name, so there is no answer for
    // this thread to give.
    EXPECT_EQ(desktop::SendRemoteCommand(kName + ".Absent", {RemoteVerb::Next, 0}, message), 1);
    EXPECT_EQ(message, "Tab Carousel is not running.");
}

TEST(RemoteControlAlone, ANameFreedByOneCopyIsTakenByTheNext) {
    FakeTarget target;
    {
        // The inner block ends this copy's life, and its destructor must give the name back at
        // once: no turn of the main loop comes before the next Start, which would otherwise be
        // refused.
        ControlBus first;
        ASSERT_TRUE(first.Start(kName, target));
    }
    ControlBus next;
    EXPECT_TRUE(next.Start(kName, target));
}

TEST(RemoteControlAlone, WithoutASessionBusTheProgramRunsOnWithoutOutsideControl) {
    // Copied into a string, because the pointer from g_getenv may no longer be valid once the
    // variable is changed below.
    const std::string saved = g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    struct Case {
        const char* address;  // nullptr: not set
        std::string why;
    };
    // An unset and an empty address give the same reason. The last row has an address where
    // nothing listens; its reason goes on with the error's own words, so only the part up to the
    // bracket is given.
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
        // Throws away older lines, so that the log below holds only what this Start and the Notify
        // call wrote.
        testlog::Take();
        EXPECT_FALSE(control.Start(kName, target));
        control.NotifyCurrentChanged();  // does nothing, harmlessly
        const std::vector<std::string> log = testlog::Take();
        // Exactly one line: Start gives its reason once and the Notify call adds nothing.
        ASSERT_EQ(log.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(log[0].rfind("Control from outside is off: " + c.why, 0), 0u) << log[0];

        std::string message;
        // To the command line, a missing bus looks the same as a program that is not running.
        EXPECT_EQ(desktop::SendRemoteCommand(kName, {RemoteVerb::Next, 0}, message), 1);
        EXPECT_EQ(message, "Tab Carousel is not running.");
    }
    // The environment belongs to the whole process, so the address is put back for the tests that
    // run after this one.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), TRUE);
}

TEST(RemoteControlAlone, ObjectPathsComeFromTheBusName) {
    EXPECT_EQ(desktop::RemoteObjectPath("example.quillon.tabcarousel"), "/example/quillon/tabcarousel");
    // A bus name may contain a hyphen, but an object path may only have letters, digits and
    // underscores between its slashes, so the hyphen becomes an underscore.
    EXPECT_EQ(desktop::RemoteObjectPath("org.example.tab-carousel"), "/org/example/tab_carousel");
}

// Thousands of sites change one at a time while they start: each change is
// read for its own site alone, and the changes of one turn of the main loop
// go out in one signal.
TEST_F(RemoteControl, ChangesOfSingleSitesAreReadAloneAndToldOnceATurn) {
    SignalListener listener;
    // Start may already have read the whole lists, so the count begins here.
    target.wholeReads = 0;
    target.health[2] = {"loaded", 1700000300, 2};
    target.details[2] = {"loaded", 1700000300, 2, 0, "", ""};
    // Four notices name two sites. Site 2 comes three times and is read once, and site 0 is read
    // although nothing changed there, so the reads are 2 and then 0, in the order first named.
    for (size_t site : {2, 2, 0, 2}) control.NotifyHealthChanged(site);
    listener.WaitFor(1);
    // These turns do not block; they give a surplus second signal the chance to arrive before the
    // list is compared.
    for (int turn = 0; turn < 20; ++turn) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(
        listener.signals,
        std::vector<std::string>{"('" + kName +
                                 "', {'Health': <[('loaded', int64 1700000000, uint32 0), ('waiting to retry', 0, 4), "
                                 "('loaded', 1700000300, 2)]>, "
                                 "'HealthDetails': <[('loaded', int64 1700000000, uint32 0, int64 0, ''), "
                                 "('waiting to retry', 0, 4, 1700000300, 'unreachable: Connection refused'), "
                                 "('loaded', 1700000300, 2, 0, '')]>}, [])"});
    EXPECT_EQ(target.siteReads, (std::vector<size_t>{2, 0}));
    // The signal carries the full lists although no whole read took place: the entries of the
    // other sites come from values kept earlier.
    EXPECT_EQ(target.wholeReads, 0);
    // A change that changes nothing is not told.
    control.NotifyHealthChanged(1);
    // WaitFor would block for ever when no signal is due, so a fixed number of turns is run
    // instead.
    for (int turn = 0; turn < 20; ++turn) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(listener.signals.size(), 1u);
}

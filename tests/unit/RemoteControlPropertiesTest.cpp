// The control interface on a session bus of the test's own (the test runs
// under dbus-run-session): Home, ReloadSettings, FullScreen, Paused and
// HealthDetails, each change told once, and the command line that uses them.
#include "unit/RemoteControlFixture.h"

using namespace remotetest;

// Each table row names a method, its parameters and the one line the fake target must record. The
// refusals after it are checked by hand, because the helper expects success from each row.
TEST_F(RemoteControl, HomeHomeAllAndReloadSettingsReachTheTarget) {
    ExpectEachReachesTheTarget({
        {"Home", [] { return g_variant_new("(i)", 2); }, "Home 2"},
        {"Home", [] { return g_variant_new("(i)", 0); }, "Home 0"},
        {"HomeAll", [] { return (GVariant*)nullptr; }, "HomeAll"},
        {"ReloadSettings", [] { return (GVariant*)nullptr; }, "ReloadSettings"},
    });

    // The helper leaves the last row's "ReloadSettings" in the list, so it is emptied before the
    // check that a refused Home never gets to the target.
    target.calls.clear();
    const Reply outside = Call(kName, "Home", g_variant_new("(i)", 3));
    EXPECT_EQ(outside.errorName, "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(outside.errorText, "There is no site with index 3: the sites are numbered 0 to 2.");
    EXPECT_TRUE(target.calls.empty());

    // A refusal set on the fake comes back as the general Failed error with the method's name put
    // before the text, unlike a bad index, which is InvalidArgs.
    target.reloadRefusal = "The settings file cannot be read: Permission denied.";
    const Reply refused = Call(kName, "ReloadSettings", nullptr);
    EXPECT_EQ(refused.errorName, "org.freedesktop.DBus.Error.Failed");
    EXPECT_EQ(refused.errorText, "ReloadSettings failed: The settings file cannot be read: Permission denied.");
}

TEST_F(RemoteControl, FullScreenPausedAndHealthDetailsReadTheTarget) {
    // The change runs just before the read. An empty change reads the target as it stands, so such
    // a row must come before the row that alters the same property.
    struct Case {
        std::function<void()> change;
        const char* property;
        std::string value;
    };
    // The values are in GVariant's text form with types: the angle brackets are the variant that
    // Get returns, and in an array only the first tuple carries the type prefixes.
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
        {[this] {
             // The byte 0xff cannot occur in UTF-8 and D-Bus strings must be UTF-8, so it goes out
             // as U+FFFD, the three bytes ef bf bd.
             target.details = {{"hung", 0, 1, 0, "bad \xff byte", ""}};
         },
         "HealthDetails", "(<[('hung', int64 0, uint32 1, int64 0, 'bad \xef\xbf\xbd byte')]>,)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        c.change();
        EXPECT_EQ(GetProperty(c.property).value, c.value);
    }
    // Reading a property must leave no entry in the calls, which hold only what the target was
    // asked to do.
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(RemoteControl, FullScreenIsSetFromOutsideAndEachNewValueIsToldOnce) {
    // The listener comes before the first change, since the bus does not deliver a signal sent
    // before its match rule stands.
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
    // Comparing the whole list also catches surplus signals: had the repeated true been told, it
    // would stand second, where false is expected.
    EXPECT_EQ(listener.signals, (std::vector<std::string>{"('" + kName + "', {'FullScreen': <true>}, [])",
                                                          "('" + kName + "', {'FullScreen': <false>}, [])"}));

    // The others are read only.
    const Reply paused = Call("org.freedesktop.DBus.Properties", "Set",
                              g_variant_new("(ssv)", kName.c_str(), "Paused", g_variant_new_uint32(5)));
    // Only the fact of a refusal is checked, not which error it is; the next line shows that the
    // target kept its value.
    EXPECT_NE(paused.errorName, "");
    EXPECT_EQ(target.pausedSeconds, 0u);
}

TEST_F(RemoteControl, PausedFullScreenAndHealthDetailsAreToldOnceEachTheyChange) {
    SignalListener listener;
    // Nothing changed yet: nothing told.
    control.NotifyPausedChanged();
    // A signal from any of these three early calls would take the first place in the list and fail
    // the comparison at the end.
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
    // Health keeps its three entries while the details shrink to one, so the third signal must
    // hold HealthDetails alone, with one tuple.
    target.details.resize(1);
    control.NotifyHealthChanged();
    listener.WaitFor(3);
    // Both changed: one signal with both.
    target.health = {{"loading", 0, 0}};
    // The details have six fields here but the property prints five: the last one is not sent.
    target.details = {{"loading", 0, 0, 0, "", ""}};
    control.NotifyHealthChanged();
    listener.WaitFor(4);
    target.pausedSeconds = 0;
    control.NotifyPausedChanged();
    listener.WaitFor(5);
    EXPECT_EQ(listener.signals,
              (std::vector<std::string>{
                  "('" + kName + "', {'Paused': <uint32 60>}, [])",
                  "('" + kName + "', {'FullScreen': <true>}, [])",
                  "('" + kName +
                      "', {'HealthDetails': <[('loaded', int64 1700000000, uint32 0, int64 1700000400, '')]>}, [])",
                  "('" + kName +
                      "', {'Health': <[('loading', int64 0, uint32 0)]>, "
                      "'HealthDetails': <[('loading', int64 0, uint32 0, int64 0, '')]>}, [])",
                  "('" + kName + "', {'Paused': <uint32 0>}, [])",
              }));
}

TEST_F(RemoteControl, TheCommandLineReloadsSettingsSwitchesToFullScreenAndReadsTheStatus) {
    // The old text shows that a successful command empties the message rather than leaving it
    // alone.
    std::string message = "left over";
    // The command blocks until it is answered, and the answer comes from this thread's main loop,
    // so it has to run through WhileServing.
    EXPECT_EQ(WhileServing([&] {
                  return desktop::SendRemoteCommand(kName, {RemoteVerb::ReloadSettings, 0}, message);
              }),
              0);
    EXPECT_EQ(message, "");
    // The 0 does not mean off: this verb switches full screen on, as the recorded call shows.
    EXPECT_EQ(WhileServing([&] { return desktop::SendRemoteCommand(kName, {RemoteVerb::FullScreen, 0}, message); }), 0);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"ReloadSettings", "SetFullScreen true"}));
    EXPECT_TRUE(target.fullScreen);

    target.reloadRefusal = "Reading the settings again is not available yet.";
    EXPECT_EQ(WhileServing([&] {
                  return desktop::SendRemoteCommand(kName, {RemoteVerb::ReloadSettings, 0}, message);
              }),
              1);
    EXPECT_EQ(message, "ReloadSettings failed: Reading the settings again is not available yet.");

    std::vector<RemoteSite> sites;
    std::vector<desktop::RemoteSiteDetails> details;
    EXPECT_EQ(WhileServing([&] { return desktop::ReadRemoteStatus(kName, sites, details, message); }), 0);
    EXPECT_EQ(message, "");
    // An ASSERT, because the next line indexes the third entry and must not run on a shorter list.
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[2].address, "file:///srv/weather.html");
    ASSERT_EQ(details.size(), 3u);
    EXPECT_EQ(details[1].state, "waiting to retry");
    EXPECT_EQ(details[1].failures, 4u);
    EXPECT_EQ(details[1].nextTry, 1700000300);
    EXPECT_EQ(details[1].lastFailure, "unreachable: Connection refused");
    EXPECT_EQ(details[2].lastGoodLoad, 1700000100);

    // Nobody owns this name, so no answer is needed from this thread and the call is made
    // directly. The vectors still hold the three sites read above, which shows that a failed read
    // empties the site list.
    EXPECT_EQ(desktop::ReadRemoteStatus(kName + ".Absent", sites, details, message), 1);
    EXPECT_EQ(message, "Tab Carousel is not running.");
    EXPECT_TRUE(sites.empty());
}

// The screens of a wall on the control interface, on a session bus of the
// test's own (the test runs under dbus-run-session): the methods that take a
// screen first, as the command line sends them, refused screens and sites,
// and the Screens property read with the status.
#include "common/FakeControlTarget.h"
#include "desktop/ControlBus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using desktop::RemoteCommand;
using desktop::RemoteVerb;
using desktop::ScreenAnswer;
using testcontrol::WhileServing;

namespace {

// The service and every call below must use this same name to meet on the bus.
const std::string kName = std::string(TC_APP_ID) + ".Screens";

// A wall of two screens: screen 1 shows sites 0 and 1, screen 2 site 2.
class Wall : public desktop::ControlTarget {
public:
    // What reached the wall, in order. Calls with a screen begin with its number, as in "2: Next
    // 0", and the older methods do not, as in "Select 2", so a test can tell which way a command
    // came.
    std::vector<std::string> calls;
    void Next() override { calls.push_back("Next"); }
    void Previous() override { calls.push_back("Previous"); }
    // The comma operator records the call and then returns true: this wall accepts any index here
    // and leaves the range check to OnScreen.
    bool Select(int index) override { return calls.push_back("Select " + std::to_string(index)), true; }
    bool Reload(int index) override { return calls.push_back("Reload " + std::to_string(index)), true; }
    // The overrides that record nothing would leave calls empty, so a command that strayed into
    // one fails its case.
    void ReloadAll() override {}
    void Pause(int) override {}
    void Resume() override {}
    std::vector<desktop::RemoteSite> Sites() const override { return {{"A", "a:"}, {"B", "b:"}, {"C", "c:"}}; }
    int Current() const override { return 0; }
    std::vector<desktop::RemoteSiteHealth> Health() const override { return {{}, {}, {}}; }
    bool Home(int) override { return true; }
    void HomeAll() override {}
    void ReloadSettings() override {}
    bool FullScreen() const override { return false; }
    void SetFullScreen(bool) override {}
    uint32_t PausedSeconds() const override { return 0; }
    std::vector<desktop::RemoteSiteDetails> HealthDetails() const override { return {{}, {}, {}}; }
    // Sites are indices into the whole list of Sites(), and so is the last value, the current
    // site: screen 2 holds site 2 and shows site 2. The empty name is a screen without a known
    // monitor.
    std::vector<desktop::RemoteScreen> Screens() const override { return {{"HEADLESS-1", {0, 1}, 1}, {"", {2}, 2}}; }
    // Screens count from 1, and a site's index counts within its screen: Reload 0 on screen 2
    // means site C. A refusal returns before anything is recorded.
    ScreenAnswer OnScreen(int screen, RemoteVerb verb, int argument) override {
        if (screen < 1 || screen > 2) return ScreenAnswer::NoScreen;
        // Only these two verbs carry a site index. Pause carries seconds, and its 30 would be
        // refused if it were checked as one.
        const bool named = verb == RemoteVerb::Select || verb == RemoteVerb::Reload;
        if (named && (argument < 0 || argument >= (screen == 1 ? 2 : 1))) return ScreenAnswer::NoSite;
        calls.push_back(std::to_string(screen) + ": " + desktop::RemoteMethodName(verb) + " " +
                        std::to_string(argument));
        return ScreenAnswer::Done;
    }
    // The screens' commands are what this wall is for; it has no window to picture.
    void TakeScreenshot(int, desktop::ScreenshotHandler done) override { done({"", "The wall has no window."}); }
};

}  // namespace

TEST(ScreenBus, EachCommandReachesTheScreenItNamesAndABadScreenOrSiteIsRefused) {
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    // Declared before the bus object that serves it, so it is destroyed after it.
    Wall wall;
    desktop::ControlBus control;
    ASSERT_TRUE(control.Start(kName, wall));
    struct Case {
        RemoteCommand command;
        int code;
        std::string message;
        std::string call;
    };
    // A command is verb, argument, screen, and screen 0 means none was named. FullScreen goes out
    // with argument 0 and arrives as 1. Select 1 is fine on screen 1 with its two sites and
    // refused on screen 2, which has only index 0.
    const Case cases[] = {
        {{RemoteVerb::Next, 0, 2}, 0, "", "2: Next 0"},
        {{RemoteVerb::Previous, 0, 1}, 0, "", "1: Previous 0"},
        {{RemoteVerb::Select, 1, 1}, 0, "", "1: Select 1"},
        {{RemoteVerb::Reload, 0, 2}, 0, "", "2: Reload 0"},
        {{RemoteVerb::Pause, 30, 2}, 0, "", "2: Pause 30"},
        {{RemoteVerb::Resume, 0, 2}, 0, "", "2: Resume 0"},
        {{RemoteVerb::FullScreen, 0, 2}, 0, "", "2: FullScreen 1"},
        {{RemoteVerb::Select, 1, 2}, 1, "Screen 2 has no site with index 1.", ""},
        {{RemoteVerb::Next, 0, 3}, 1, "There is no screen 3.", ""},
        // Without a screen: the methods of old.
        {{RemoteVerb::Select, 2, 0}, 0, "", "Select 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(desktop::RemoteMethodName(c.command.verb)) + " on " +
                     std::to_string(c.command.screen));
        // One wall serves all cases, so the calls of the last one are cleared first.
        wall.calls.clear();
        // Filled beforehand to show that a success empties the message too.
        std::string message = "left over";
        // The service lives in this same process, so the sending call runs inside WhileServing,
        // which hands back its exit code.
        EXPECT_EQ(WhileServing([&] { return desktop::SendRemoteCommand(kName, c.command, message); }), c.code);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(wall.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    }

    std::vector<desktop::RemoteSite> sites;
    std::vector<desktop::RemoteSiteDetails> details;
    std::vector<desktop::RemoteScreen> screens;
    std::string message;
    // The screens are read with the status in one call; the ASSERT keeps the checks below from
    // reading lists that were never filled.
    ASSERT_EQ(
        WhileServing([&] { return desktop::ReadRemoteStatus(kName, sites, details, message, nullptr, &screens); }), 0)
        << message;
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].monitor, "HEADLESS-1");
    EXPECT_EQ(screens[0].sites, (std::vector<int>{0, 1}));
    EXPECT_EQ(screens[0].current, 1);
    EXPECT_EQ(screens[1].monitor, "");
    EXPECT_EQ(screens[1].sites, std::vector<int>{2});
    ASSERT_EQ(details.size(), 3u);
    // The wall's own details are all empty, so these numbers are worked out from Screens(): site 0
    // is listed by screen 1 and site 2 by screen 2.
    EXPECT_EQ(details[0].screen, 1);
    EXPECT_EQ(details[2].screen, 2);
}

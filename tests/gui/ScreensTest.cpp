// A wall of screens in one program: each screen's window with its own sites,
// rotation and pause, every site in the one site set, and each screen on its
// own monitor or waiting for it.
#include "ApplicationFixture.h"
#include "app/RemoteHttpHost.h"
#include "common/LogCapture.h"

#include <wx/toplevel.h>

#include <set>

namespace {

using apptest::FakeBrowser;
using apptest::Sites;

// The last section is [Settings], so a test can append a key such as FullScreen=1 to it. Sites are
// numbered through both screens: 0 and 1 on the first, 2 and 3 on the second.
const std::string kTwoScreens =
    Sites(2) + "Monitor=HDMI-1\n[Screen 2]\nTitles=Third,Fourth\nUrls=http://host/2,http://host/3\nMonitor=HDMI-2\n"
               "[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=1\nPauseSeconds=5\n";

class Screens : public apptest::Application {
protected:
    // The application reads this list through the callback set below. A test that changes it later
    // must call MonitorsChanged() for the change to be noticed.
    std::vector<desktop::MonitorInfo> connected{{"HDMI-1", true}, {"HDMI-2", false}};
    Screens() {
        monitors = [this] { return connected; };
    }
    // Looked up at each call, because applying settings can add or remove the screen. It needs a
    // second screen to exist.
    app::Screen& Second() { return main->GetScreen(1); }
    // Site i's browser, on whichever screen shows it.
    FakeBrowser& Site(int i) {
        // A site's number and its tab differ from the second screen on: with two sites on each,
        // site 3 is tab 1 of screen 1. A tab without a page has no browser yet, and the throw then
        // fails the test with the site's number.
        for (size_t k = 0; k < main->ScreenCount(); ++k) {
            app::Screen& on = main->GetScreen(k);
            for (size_t tab = 0; tab < on.Sites().size(); ++tab)
                if (on.Sites()[tab] == size_t(i) && on.Window().Tabs().Page(int(tab)))
                    return *byWindow.at(on.Window().Tabs().Page(int(tab)));
        }
        throw std::runtime_error("site " + std::to_string(i) + " has no browser yet");
    }
    // One tick for each second, not one jump over them all, so that a rotation due every second
    // takes place every second.
    void Seconds(int count) {
        for (int i = 0; i < count; ++i) {
            now += 1000;
            main->Tick();
        }
    }
    static const wxWindow* TopOf(const wxWindow* window) { return wxGetTopLevelParent(const_cast<wxWindow*>(window)); }
};

}  // namespace

TEST_F(Screens, EachScreenHasItsWindowItsSitesAndItsOwnRotation) {
    Start(kTwoScreens);
    ASSERT_EQ(main->ScreenCount(), 2u);
    EXPECT_EQ(screen->Sites(), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(Second().Sites(), (std::vector<size_t>{2, 3}));
    EXPECT_NE(&Second().Window(), form);
    // Sites 0 and 1 must sit under the first window, 2 and 3 under the second.
    for (int site = 0; site < 4; ++site)
        EXPECT_EQ(TopOf(Site(site).Window()), site < 2 ? form : &Second().Window()) << site;
    EXPECT_EQ(Second().Monitor(), 1);
    std::vector<std::pair<size_t, size_t>> shown;
    for (int i = 0; i < 3; ++i) {
        // Noted before the second passes, so the first pair is the state at the start. With two
        // sites on each screen and an interval of one second, the third pair equals the first.
        shown.push_back({screen->Shown(), Second().Shown()});
        Seconds(1);
    }
    EXPECT_EQ(shown, (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 3}, {0, 2}}));
}

TEST_F(Screens, InputOnOneScreenPausesThatScreenAlone) {
    Start(kTwoScreens);
    ASSERT_EQ(main->ScreenCount(), 2u);
    // A page of the second screen.
    Site(3).onUserInput();
    EXPECT_TRUE(Second().Paused());
    EXPECT_FALSE(screen->Paused());
    EXPECT_TRUE(Second().Window().GetTitle().Contains("paused for 5 s")) << Second().Window().GetTitle();
    EXPECT_FALSE(form->GetTitle().Contains("paused")) << form->GetTitle();
    Seconds(2);
    EXPECT_EQ(screen->Shown(), 0u);   // rotated twice: 1, then 0
    EXPECT_EQ(Second().Shown(), 2u);  // held
    // The first screen's own window.
    wxMouseEvent move(wxEVT_MOTION);
    // The event's source is what ties the movement to a screen: here the tabs of the first window.
    move.SetEventObject(&form->Tabs());
    main->FilterEvent(move);
    EXPECT_TRUE(screen->Paused());
    Seconds(3);  // five seconds since the second screen's input, three since the first's
    // The second screen's input came at 0 s and the first's at 2 s. It is now 5 s, so a pause of 5
    // s is over on the second and has 2 s left on the first.
    EXPECT_FALSE(Second().Paused());
    EXPECT_TRUE(screen->Paused());
    EXPECT_EQ(screen->Shown(), 0u);
    // Moved on from site 2 once the pause ended.
    EXPECT_EQ(Second().Shown(), 3u);
}

TEST_F(Screens, TwoScreensUseNoMoreWebProcessesThanOneWithTheSameSites) {
    // The browsers that start a process of their own: the others share one.
    const auto processes = [this] {
        std::set<const web::Browser*> roots;
        for (int i = 0; i < int(Reg().sites.size()); ++i) {
            const web::Browser* root = &Site(i);
            // Follows the sharing to the browser that shares with none. Each such browser stands
            // for one process, and the set counts it once however many sites lead to it.
            while (static_cast<const apptest::FakeBrowser*>(root)->sharesProcessWith)
                root = static_cast<const apptest::FakeBrowser*>(root)->sharesProcessWith;
            roots.insert(root);
        }
        return roots.size();
    };
    const std::string shared = "[Settings]\nSitesPerWebProcess=2\n";
    Start(Sites(4) + shared);
    const size_t alone = processes();
    // The same number of sites, now two on each screen in place of four on one.
    Restart(Sites(2) + "[Screen 2]\nTitles=Third,Fourth\nUrls=http://host/2,http://host/3\n" + shared);
    ASSERT_EQ(main->ScreenCount(), 2u);
    EXPECT_EQ(processes(), alone);
    // The comparison alone would also hold if sharing had failed in both runs. Four sites at two
    // per process must give two.
    EXPECT_EQ(alone, 2u);
}

TEST_F(Screens, AScreenWaitsForItsMonitorAndComesGoesAndComesBackWithIt) {
    // Set before the start, so the second screen finds its monitor absent from the beginning.
    connected = {{"HDMI-1", true}};
    // Taken before the start, because the first lines looked for below are written from then on.
    const size_t mark = testlog::Mark();
    Start(kTwoScreens);
    main->ShowScreens();
    EXPECT_TRUE(Second().Waiting());
    EXPECT_FALSE(Second().Window().IsShown());
    EXPECT_TRUE(form->IsShown());
    // Its sites load meanwhile.
    EXPECT_EQ(Site(2).Count("Navigate http://host/2"), 1);
    connected.push_back({"HDMI-2", false});
    main->MonitorsChanged();
    EXPECT_FALSE(Second().Waiting());
    EXPECT_TRUE(Second().Window().IsShown());
    connected.pop_back();
    main->MonitorsChanged();
    EXPECT_TRUE(Second().Waiting());
    EXPECT_FALSE(Second().Window().IsShown());
    // Plugged in again, the same screen comes back on it.
    connected.push_back({"HDMI-2", false});
    main->MonitorsChanged();
    EXPECT_FALSE(Second().Waiting());
    EXPECT_TRUE(Second().Window().IsShown());
    const std::string log = testlog::TextSince(mark);
    // Checks that each line was written, not how often or in what order.
    for (const char* line :
         {"Screen 1 shows on monitor HDMI-1.\n", "Screen 2 waits for monitor HDMI-2; its sites load meanwhile.\n",
          "Screen 2 shows on monitor HDMI-2.\n",
          "Screen 2: monitor HDMI-2 is gone; the screen waits for it to come back.\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
}

TEST_F(Screens, AScreenNeverTakesAnotherScreensMonitor) {
    // Screen 2 asks for the first screen's monitor, then for a number the desktop does not have.
    Start(Sites(1) + "[Screen 2]\nTitles=Other\nUrls=http://host/other\nMonitor=HDMI-1\n");
    main->ShowScreens();
    // The first screen names no monitor and gets the one at index 0, HDMI-1. The second asks for
    // the same one and has to wait, although HDMI-2 is connected and free.
    EXPECT_EQ(screen->Monitor(), 0);
    EXPECT_TRUE(Second().Waiting());
    EXPECT_FALSE(Second().Window().IsShown());
}

TEST_F(Screens, ScreensAddedAndRemovedInTheSettingsComeAndGo) {
    Start(Sites(2));
    main->ShowScreens();
    ASSERT_EQ(main->ScreenCount(), 1u);
    // A copy, taken before the edit: the settings are changed in place, and ApplySettings needs
    // the earlier values beside the new ones.
    settings::Settings before = Reg();
    settings::Site site{"Lobby", "http://host/lobby", {}, {}, {}};
    // Screens count from 0 here, so this is the one the settings file calls [Screen 2].
    site.screen = 1;
    Reg().sites.push_back(site);
    Reg().monitors.push_back("HDMI-2");
    main->ApplySettings(before);
    ASSERT_EQ(main->ScreenCount(), 2u);
    EXPECT_EQ(Second().Sites(), std::vector<size_t>{2});
    EXPECT_EQ(TopOf(Site(2).Window()), &Second().Window());
    EXPECT_TRUE(Second().Window().IsShown());
    // Taken anew, so that the second change is compared with the state that has the Lobby site in
    // it.
    before = Reg();
    Reg().sites.pop_back();
    Reg().monitors.pop_back();
    main->ApplySettings(before);
    // The removed site was the only one on the second screen, and the screen goes with it.
    EXPECT_EQ(main->ScreenCount(), 1u);
    EXPECT_EQ(screen->Sites(), (std::vector<size_t>{0, 1}));
}

TEST_F(Screens, AWaitingScreenStaysHiddenInFullScreenAndComesFilledWithItsMonitor) {
    connected = {{"HDMI-1", true}};
    Start(kTwoScreens + "FullScreen=1\n");
    main->ShowScreens();
    EXPECT_TRUE(form->IsShown());
    // The state is already set while the window is hidden, so full screen must not be what brings
    // the window up.
    EXPECT_TRUE(Second().FullScreen());
    EXPECT_FALSE(Second().Window().IsShown());
    connected.push_back({"HDMI-2", false});
    main->MonitorsChanged();
    EXPECT_TRUE(Second().Window().IsShown());
    EXPECT_TRUE(Second().FullScreen());
}

TEST_F(Screens, TheHttpControlsScreensSpeakOfTheirOwnSites) {
    Start(kTwoScreens);
    app::RemoteHttpHost http(*main);
    ASSERT_EQ(http.ScreenCount(), 2);
    desktop::ControlTarget& second = http.Screen(1);
    const std::vector<desktop::RemoteSite> sites = second.Sites();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].address, "http://host/2");
    EXPECT_EQ(sites[1].address, "http://host/3");
    EXPECT_EQ(second.HealthDetails().size(), 2u);
    // Counted within the screen's own sites: 0 here is site 2 of the whole set.
    EXPECT_EQ(second.Current(), 0);
    // The second of its own sites: site 4 of the wall, on its screen alone.
    EXPECT_TRUE(second.Select(1));
    EXPECT_EQ(Second().Shown(), 3u);
    EXPECT_EQ(screen->Shown(), 0u);
    EXPECT_EQ(second.Current(), 1);
    // The screen has only 0 and 1 to choose from. Site 2 exists in the whole set, but that number
    // means nothing here.
    EXPECT_FALSE(second.Select(2));
    desktop::ControlTarget& first = http.Screen(0);
    ASSERT_EQ(first.Sites().size(), 2u);
    EXPECT_TRUE(first.Select(1));
    EXPECT_EQ(screen->Shown(), 1u);
    // Still where the second screen's own Select left it.
    EXPECT_EQ(Second().Shown(), 3u);
}

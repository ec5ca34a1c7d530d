// The application against fake browsers, in the real main window: outside
// control of home, full screen and the pause, and what an unattended
// display reports and how it takes a stop, a sleep or a locked screen.
#include "ApplicationFixture.h"
#include "GuiTest.h"
#include "app/RemoteControl.h"
#include "app/ServiceReporter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using apptest::Application;
using apptest::Sites;
using HealthEvent = web::Browser::HealthEvent;

// ---------------------------------------------------------------------------
// Outside control: home, full screen, the pause left, health with its plan

TEST_F(Application, OutsideControlSendsSitesHomeSwitchesFullScreenAndTellsThePauseAndTheNextTry) {
    Start(Sites(3) + "[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=5\n");
    app::RemoteControl remote(*main);
    for (int i = 0; i < 3; ++i) B(i).calls.clear();
    EXPECT_TRUE(remote.Home(1));
    EXPECT_FALSE(remote.Home(3));
    EXPECT_FALSE(remote.Home(-1));
    EXPECT_EQ(B(1).Count("Navigate http://host/1"), 1);
    EXPECT_EQ(B(0).Count("Navigate http://host/0") + B(2).Count("Navigate http://host/2"), 0);
    remote.HomeAll();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(B(i).Count(wxString::Format("Navigate http://host/%d", i)), i == 1 ? 2 : 1);

    EXPECT_FALSE(remote.FullScreen());
    remote.SetFullScreen(true);
    EXPECT_TRUE(remote.FullScreen());
    EXPECT_TRUE(form->FullScreen());
    EXPECT_TRUE(Reg().fullScreen);
    remote.SetFullScreen(true);  // already: stays
    EXPECT_TRUE(form->FullScreen());
    remote.SetFullScreen(false);
    EXPECT_FALSE(form->FullScreen());

    EXPECT_EQ(remote.PausedSeconds(), 0u);
    remote.Pause(30);
    EXPECT_EQ(remote.PausedSeconds(), 30u);
    now += 10500;
    EXPECT_EQ(remote.PausedSeconds(), 20u);
    remote.Resume();
    EXPECT_EQ(remote.PausedSeconds(), 0u);

    B(0).Health(HealthEvent::Loaded);
    B(2).loadError = "Connection refused";
    B(2).Health(web::Browser::HealthEvent::LoadFailed);
    const auto details = remote.HealthDetails();
    const auto health = remote.Health();
    ASSERT_EQ(details.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(details[i].state, health[i].state);
        EXPECT_EQ(details[i].lastGoodLoad, health[i].lastGoodLoad);
        EXPECT_EQ(details[i].failures, health[i].failures);
    }
    EXPECT_EQ(details[0].nextTry, 0);
    EXPECT_EQ(details[0].lastFailure, "");
    EXPECT_EQ(details[2].state, "waiting to retry");
    // The first try of an unreachable site is 10 s after the failure.
    EXPECT_GE(details[2].nextTry, details[0].lastGoodLoad + 10);
    EXPECT_LE(details[2].nextTry, details[0].lastGoodLoad + 11);
    EXPECT_EQ(details[2].lastFailure, "unreachable: Connection refused");

    // The file as edited on disk meanwhile applies at once: a new cycle time, a
    // site renamed; the other sites keep their browsers.
    const size_t made = this->made.size();
    std::string edited = guitest::ReadSettings();
    edited.replace(edited.find("TimerCycleInterval=5"), 20, "TimerCycleInterval=7");
    edited.replace(edited.find("Titles=Site0,"), 13, "Titles=Renamed,");
    std::ofstream(settingsPath) << edited;
    EXPECT_NO_THROW(remote.ReloadSettings());
    EXPECT_EQ(Reg().cycleInterval, 7);
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 0), "Renamed");
    EXPECT_EQ(this->made.size(), made);
}

// ---------------------------------------------------------------------------
// What an unattended display reports, and how it takes a stop or a sleep

TEST(ServiceStatus, CountsTheSitesByStateInAFixedOrder) {
    using S = sites::SiteState;
    const struct {
        std::vector<S> states;
        std::string text;
    } cases[] = {
        {{S::Loaded}, "1 site, 1 loaded"},
        {{S::Loaded, S::WaitingToRetry, S::Loaded}, "3 sites, 2 loaded, 1 unreachable"},
        {{S::Crashed, S::Hung, S::WaitingToRetry, S::Loading, S::Loaded},
         "5 sites, 1 loaded, 1 loading, 1 unreachable, 1 hung, 1 crashed"},
        {{S::Loading, S::Loading}, "2 sites, 2 loading"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::ServiceStatusText(c.states), c.text);
}

TEST_F(Application, EveryTickTellsTheServiceManagerHowTheSitesFare) {
    loadsTakeTime = true;
    Start(Sites(3));
    main->Tick();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "3 sites, 3 loading");  // two still wait for their turn
    B(0).busy = false;
    B(0).Health(HealthEvent::Loaded);
    EXPECT_TRUE(guitest::WaitFor([this] { return Made(2) && B(2).Count("Navigate http://host/2") == 1; }, 2));
    main->Tick();
    EXPECT_EQ(statuses.back(), "3 sites, 1 loaded, 2 loading");
    B(1).busy = false;
    B(1).Health(HealthEvent::Loaded);
    B(2).busy = false;
    B(2).Health(HealthEvent::LoadFailed);
    main->Tick();
    EXPECT_EQ(statuses.back(), "3 sites, 2 loaded, 1 unreachable");
}

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(Application, TheMetricsFileIsWrittenAtTheFirstTickAndEveryFifteenSeconds) {
    char pattern[] = "/tmp/tc-metrics-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/tabcarousel.prom";
    wallClock = [this] { return std::time_t(1700000000 + now / 1000); };
    Start("[Settings]\nMetricsFile=" + path + "\n" + Sites(2));
    now = 42 * 1000;
    B(0).memory = 123456789;
    B(0).Health(HealthEvent::Loaded);
    B(1).Health(HealthEvent::LoadFailed);
    main->Tick();
    const std::string text = ReadWhole(path);
    for (const char* line :
         {"tabcarousel_site_up{site=\"0\",title=\"Site0\"} 1\n", "tabcarousel_site_up{site=\"1\",title=\"Site1\"} 0\n",
          "tabcarousel_site_failures_total{site=\"0\",title=\"Site0\"} 0\n",
          "tabcarousel_site_failures_total{site=\"1\",title=\"Site1\"} 1\n",
          "tabcarousel_site_last_good_load_timestamp_seconds{site=\"0\",title=\"Site0\"} 1700000042\n",
          "tabcarousel_site_last_good_load_timestamp_seconds{site=\"1\",title=\"Site1\"} 0\n",
          "tabcarousel_site_memory_bytes{site=\"0\",title=\"Site0\"} 123456789\n", "tabcarousel_sites 2\n",
          "tabcarousel_paused 0\n", "tabcarousel_start_time_seconds 1700000000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    // Not again before fifteen ticks.
    ASSERT_EQ(unlink(path.c_str()), 0);
    for (int tick = 0; tick < 14; ++tick) {
        TickAfter(1000);
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    screen->UserInput();  // paused from now
    TickAfter(1000);
    EXPECT_NE(ReadWhole(path).find("tabcarousel_paused 1\n"), std::string::npos);
    // A settings file without the key writes no metrics and keeps no key.
    Reg().metricsFile.clear();
    ASSERT_EQ(unlink(path.c_str()), 0);
    for (int tick = 0; tick < 16; ++tick) main->Tick();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    rmdir(folder.c_str());
}

TEST_F(Application, ALateTickForgetsWhatThePagesDidNotAnswerAndAsksThemAgain) {
    tickGap = 5000;
    Start("[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=10\n" + Sites(3));
    for (int tick = 0; tick < 5; ++tick) {
        TickAfter(1000);
    }
    B(1).Health(HealthEvent::Unresponsive);  // silent since just before the stop
    const int probesBefore = B(0).probes;
    TickAfter(60 * 1000);  // stopped for a minute
    EXPECT_EQ(B(1).Count("TerminateProcess"), 0);
    EXPECT_FALSE(main->Sites().Health(1).NotAnswering());
    EXPECT_EQ(B(0).probes, probesBefore + 1);  // asked again at once
    // The minute counted as one second of the cycle: still the first site.
    EXPECT_EQ(Current(), 0);
    for (int tick = 0; tick < 3; ++tick) {
        TickAfter(1000);
    }
    EXPECT_EQ(Current(), 0);
    TickAfter(1000);
    EXPECT_EQ(Current(), 1);
    // A page that stays silent after the stop is ended thirty seconds after
    // the question asked on resuming, not before.
    B(2).hung = true;
    TickAfter(60 * 1000);  // asked at resuming; B(2) has not answered the question before
    EXPECT_TRUE(main->Sites().Health(2).NotAnswering());
    for (int tick = 0; tick < 29; ++tick) {
        TickAfter(1000);
    }
    EXPECT_EQ(B(2).Count("TerminateProcess"), 0);
    TickAfter(1000);
    EXPECT_EQ(B(2).Count("TerminateProcess"), 1);
}

TEST_F(Application, SleepStopsTheTickAndWakingForgetsTheSilenceBeforeIt) {
    Start(Sites(2));
    B(0).Health(HealthEvent::Unresponsive);
    main->Sleeping();
    EXPECT_FALSE(Timer("tick").IsRunning());
    now += 3600 * 1000;
    main->Resumed();
    EXPECT_TRUE(Timer("tick").IsRunning());
    EXPECT_FALSE(main->Sites().Health(0).NotAnswering());
    main->Tick();
    EXPECT_EQ(B(0).Count("TerminateProcess"), 0);
}

TEST_F(Application, ASiteThatHadLoadedShowsTheOfflineBannerUntilItLoadsAgain) {
    // The wall clock moves with the steady one; 1700000000 is 22:13:20 UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    wallClock = [this] { return std::time_t(1700000000 + now / 1000); };
    Start(Sites(3));
    const wxString dot = wxString::FromUTF8("\u00b7");
    // Never loaded: the engine's error page, no banner.
    B(2).Health(HealthEvent::LoadFailed);
    EXPECT_EQ(B(2).banner, "");
    B(0).Health(HealthEvent::Loaded);
    now = 130 * 1000;  // 22:15:30
    B(0).Health(HealthEvent::LoadFailed);
    EXPECT_EQ(B(0).banner, "Offline since 22:15 " + dot + " next try 22:15");  // again after 10 s
    // The retry at 22:15:40 fails too: the next one comes 20 s later, at 22:16:00.
    TickAfter(10 * 1000);
    EXPECT_EQ(B(0).Count("Navigate http://host/0"), 2);
    B(0).Health(HealthEvent::LoadFailed);
    EXPECT_EQ(B(0).banner, "Offline since 22:15 " + dot + " next try 22:16");
    EXPECT_EQ(B(0).Count("ShowBanner " + B(0).banner), 1);
    // Back: the page alone.
    B(0).Health(HealthEvent::Loaded);
    EXPECT_EQ(B(0).banner, "");
    EXPECT_EQ(B(0).calls.back(), "HideBanner");
    // A page whose process ended has no page to keep: no banner.
    B(1).Health(HealthEvent::Loaded);
    B(1).Health(HealthEvent::ProcessEnded);
    B(1).Health(HealthEvent::LoadFailed);
    for (const wxString& call : B(1).calls) EXPECT_FALSE(call.StartsWith("ShowBanner")) << call;
    unsetenv("TZ");
    tzset();
}

TEST_F(Application, ASiteNavigatedAwayGoesHomeAfterTheSecondsWithoutInput) {
    Start(Sites(2) + "[Settings]\nReturnHomeSeconds=30\nPauseSeconds=0\n");
    B(0).url = "http://elsewhere/page";  // a passer-by followed a link
    B(1).url = "http://host/1";          // at home
    for (int i = 0; i < 2; ++i) B(i).calls.clear();
    TickAfter(29 * 1000);
    EXPECT_TRUE(B(0).calls.empty());
    TickAfter(1000);
    EXPECT_EQ(B(0).calls, (std::vector<wxString>{"Navigate http://host/0"}));
    EXPECT_TRUE(B(1).calls.empty());
    // Once for each stretch without input; input starts the wait again.
    B(0).url = "http://host/0/redirected";
    TickAfter(60 * 1000);
    EXPECT_EQ(B(0).Count("Navigate http://host/0"), 1);
    screen->UserInput();
    TickAfter(29 * 1000);
    EXPECT_EQ(B(0).Count("Navigate http://host/0"), 1);
    TickAfter(1000);
    EXPECT_EQ(B(0).Count("Navigate http://host/0"), 2);
}

TEST_F(Application, ALockedScreenChangesNothingOfItsSetupAndShowsNoBox) {
    Start(Sites(2) + "[Settings]\nLocked=1\nFullScreen=1\n");
    EXPECT_TRUE(B(0).restricted);  // the pages' context menus keep back, forward and reload
    EXPECT_TRUE(B(1).restricted);
    EXPECT_TRUE(form->FullScreen());
    screen->ToggleFullScreen();  // F11 leaves a locked full screen as it is
    EXPECT_TRUE(form->FullScreen());
    const size_t made = this->made.size();
    screen->RunSiteCommand(ui::SiteCommand::AddSite);
    screen->RunSiteCommand(ui::SiteCommand::RemoveSite);
    EXPECT_EQ(int(Reg().sites.size()), 2);
    EXPECT_EQ(this->made.size(), made);
    // What a box would say goes to the log: nobody is there to press OK.
    screen->RunBrowserCommand(ui::BrowserCommand::Back, ui::Scope::ThisSite);
    EXPECT_TRUE(messages.shown.empty());
    wxMenu& menu = MainMenu();
    EXPECT_EQ(guitest::Item(menu, "E&xit\tAlt+F4"), nullptr);
    EXPECT_EQ(guitest::Item(menu, "&Setup"), nullptr);
    main->Exit();  // the menu's Exit, had it been reached, does nothing either
    EXPECT_TRUE(form->IsShown());
    // Cycling and outside control work as ever.
    app::RemoteControl remote(*main);
    remote.Next();
    EXPECT_EQ(Current(), 1);
}

TEST_F(Application, APageOverTheMemoryLimitIsEndedAtTheNextTick) {
    Start(Sites(2) + "[Settings]\nWebProcessMemoryLimit=300\n");
    B(0).memory = 300LL << 20;  // at the limit: kept
    B(1).memory = (300LL << 20) + 1;
    main->Tick();
    EXPECT_EQ(B(0).Count("EndForMemory"), 0);
    EXPECT_EQ(B(1).Count("EndForMemory"), 1);
}

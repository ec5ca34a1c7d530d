// The application, its screen and outside control against fake browsers,
// in the real main window.
#include "ApplicationFixture.h"
#include "GuiTest.h"
#include "app/Application.h"
#include "app/RemoteControl.h"
#include "app/ServiceReporter.h"
#include "common/SiteLists.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include <fstream>
#include <wx/clipbrd.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "ui/HealthWindow.h"

using guitest::FakeBrowser;

using settings::SettingsStore;
using ui::MainWindow;

using apptest::Application;
using apptest::Sites;

TEST_F(Application, StartShowsTheFirstSiteWithEverySiteLoading) {
    Start(Sites(3));
    auto& tabs = form->Tabs();
    ASSERT_EQ(tabs.TabCount(), 3);
    EXPECT_EQ(guitest::TabCaption(tabs, 2), "Site2");
    EXPECT_EQ(tabs.SelectedTab(), 0);
    EXPECT_EQ(Shown(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(B(i).calls.front(), wxString::Format("Navigate http://host/%d", i));
        EXPECT_TRUE(B(i).silent);
    }
    EXPECT_GT(Height(0), 100);
    EXPECT_LE(Height(1), 1);
    EXPECT_TRUE(B(1).Window()->IsShown());
    EXPECT_EQ(Captions(), (std::vector<wxString>{"Menu", "Back", "Forward", "Home", "Refresh", "Stop"}));
    // Nothing is timed: the ticks show no other site and reload none.
    EXPECT_TRUE(Timer("tick").IsRunning());
    for (int tick = 0; tick < 3; ++tick) {
        now += 60 * 1000;
        main->Tick();
    }
    EXPECT_EQ(Current(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(B(i).Count("Reload"), 0) << i;
    EXPECT_EQ(guitest::Item(MainMenu(), "Quillon's &Hotlist"), nullptr);
}

TEST_F(Application, ManySitesStartLoadingTheShownOneAloneThenAFewAtATime) {
    loadsTakeTime = true;
    concurrentFirstLoads = 2;
    Start(Sites(5));
    auto navigated = [this] {
        std::vector<int> sites;
        for (int i = 0; i < 5; ++i)
            if (B(i).Count(wxString::Format("Navigate http://host/%d", i)) == 1) sites.push_back(i);
        return sites;
    };
    EXPECT_EQ(navigated(), (std::vector<int>{0}));
    guitest::Pump(300);
    EXPECT_EQ(navigated(), (std::vector<int>{0}));  // the shown site loads alone
    B(0).busy = false;
    EXPECT_TRUE(guitest::WaitFor([&] { return navigated().size() == 3; }, 2));
    EXPECT_EQ(navigated(), (std::vector<int>{0, 1, 2}));
    guitest::Pump(300);
    EXPECT_EQ(navigated(), (std::vector<int>{0, 1, 2}));  // both still loading
    B(1).busy = false;
    EXPECT_TRUE(guitest::WaitFor([&] { return navigated().size() == 4; }, 2));
    EXPECT_EQ(navigated(), (std::vector<int>{0, 1, 2, 3}));
    // A load that never ends holds the others back for ten seconds only.
    now += 11 * 1000;
    EXPECT_TRUE(guitest::WaitFor([&] { return navigated().size() == 5; }, 2));
    // A rebuild with the third site shown loads that one first.
    for (int i = 0; i < 5; ++i) B(i).busy = false;
    screen->Show(3);
    screen->RunSiteCommand(ui::SiteCommand::AddSite);  // add a site: the set is built anew
    EXPECT_EQ(Shown(), 5);
    EXPECT_EQ(B(5).calls.front(), "Navigate about:blank");
    EXPECT_EQ(B(0).Count("Navigate http://host/0"), 0);
    B(5).busy = false;
    EXPECT_TRUE(guitest::WaitFor([&] { return B(1).Count("Navigate http://host/1") == 1; }, 2));
    EXPECT_EQ(B(0).Count("Navigate http://host/0"), 1);
    EXPECT_EQ(B(2).Count("Navigate http://host/2"), 0);
}

TEST_F(Application, ASlowShownSiteHoldsTheOthersBackForAFewSecondsOnly) {
    loadsTakeTime = true;
    concurrentFirstLoads = 6;
    Start(Sites(3));
    guitest::Pump(300);
    EXPECT_EQ(B(1).Count("Navigate http://host/1"), 0);
    now += 4 * 1000;  // the shown site is still loading
    EXPECT_TRUE(guitest::WaitFor([&] { return B(2).Count("Navigate http://host/2") == 1; }, 2));
    EXPECT_EQ(B(1).Count("Navigate http://host/1"), 1);
}

TEST_F(Application, ASiteWaitingForItsFirstLoadStartsWhenAPersonWantsIt) {
    loadsTakeTime = true;
    concurrentFirstLoads = 1;
    Start(Sites(6));
    auto navigations = [this](int i) {
        int n = 0;
        for (const auto& call : B(i).calls) n += call.StartsWith("Navigate");
        return n;
    };
    ASSERT_EQ(navigations(5), 0);  // the shown site loads alone, the others wait
    // Shown (a click, the cycle, a key, the bus): it loads now, out of turn.
    form->Tabs().ChooseTab(5);
    EXPECT_EQ(B(5).calls, (std::vector<wxString>{"Navigate http://host/5"}));
    // Refresh on a waiting site starts its first load, with no box; "Refresh
    // all" does so for every waiting site.
    screen->Show(0);
    screen->RunBrowserCommand(ui::BrowserCommand::Refresh, ui::Scope::AllSites);
    EXPECT_TRUE(messages.shown.empty());
    for (int i = 1; i < 5; ++i) EXPECT_EQ(B(i).calls, (std::vector<wxString>{wxString::Format("Navigate http://host/%d", i)})) << i;
    EXPECT_EQ(B(5).Count("Reload"), 1);
    // A navigation of a waiting site (a site shown never waits) is the one
    // it loads; its turn does not come back later with the home address.
    Restart(Sites(4));
    main->Sites().Navigate(3, sites::AddressToLoad("127.0.0.1:9/typed"));
    EXPECT_EQ(B(3).calls, (std::vector<wxString>{"Navigate http://127.0.0.1:9/typed"}));
    // A remote reload of a waiting site is its first load.
    app::RemoteControl remote(*main);
    EXPECT_TRUE(remote.Reload(2));
    EXPECT_EQ(B(2).calls, (std::vector<wxString>{"Navigate http://host/2"}));
    for (int i = 0; i < 4; ++i) B(i).busy = false;
    now += 20 * 1000;
    EXPECT_TRUE(guitest::WaitFor([&] { return navigations(1) == 1; }, 2));
    B(1).busy = false;
    now += 20 * 1000;
    guitest::Pump(300);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(navigations(i), 1) << i;
    EXPECT_EQ(B(3).calls, (std::vector<wxString>{"Navigate http://127.0.0.1:9/typed"}));
}

TEST_F(Application, WhatIsSetOnScreenIsWrittenAtOnce) {
    Start(Sites(2));
    screen->RunSiteCommand(ui::SiteCommand::AddSite);  // add a site
    EXPECT_NE(guitest::ReadSettings().find("Titles=Site0,Site1,New"), std::string::npos) << guitest::ReadSettings();
    screen->Show(0);
    screen->RunSiteCommand(ui::SiteCommand::RemoveSite);  // remove the shown site
    EXPECT_NE(guitest::ReadSettings().find("Titles=Site1,New"), std::string::npos) << guitest::ReadSettings();
    B(0).url = "http://host/elsewhere";
    B(0).Progress(100, 100);
    screen->RunSiteCommand(ui::SiteCommand::UpdateHome);  // take over the page's address
    EXPECT_NE(guitest::ReadSettings().find("Urls=http://host/elsewhere,about:blank"), std::string::npos)
        << guitest::ReadSettings();
}

TEST_F(Application, SitesBeyondTheProcessLimitShareTheFirstSitesProcessesInTurn) {
    Start(Sites(7) + "[Settings]\nMaxWebProcesses=3\n");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(B(i).sharesProcessWith, nullptr) << i;
    for (int i = 3; i < 7; ++i) EXPECT_EQ(B(i).sharesProcessWith, &B(i % 3)) << i;
    main->Close();
    main.reset();
    EXPECT_NE(guitest::ReadSettings().find("MaxWebProcesses=3"), std::string::npos);
    Start(Sites(70));
    EXPECT_EQ(B(63).sharesProcessWith, nullptr);
    EXPECT_EQ(B(64).sharesProcessWith, &B(0));  // 64 by default
}

TEST_F(Application, SitesShareWebProcessesInGroupsOfTheConfiguredSize) {
    Start(Sites(5) + "[Settings]\nSitesPerWebProcess=2\n");
    const web::Browser* expected[] = {nullptr, &B(0), nullptr, &B(2), nullptr};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(B(i).sharesProcessWith, expected[i]) << i;
}

TEST_F(Application, SwitchingTabsRealignsAndReloadsNothing) {
    Start(Sites(3));
    B(2).url = "http://Host/Two";
    B(2).title = "Two";
    form->Tabs().ChooseTab(2);
    EXPECT_EQ(Shown(), 2);
    EXPECT_LE(Height(0), 1);
    EXPECT_GT(Height(2), 100);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(B(i).calls.size(), 1u) << i;  // the navigation at start only
    EXPECT_EQ(guitest::Part<wxTextCtrl>(form, "edtAddress")->GetValue(), "http://Host/Two");  // as the page reports it
    screen->RunSiteCommand(ui::SiteCommand::OpenInBrowser);  // the actual page is the shown one's
    EXPECT_EQ(shell.opened, (std::vector<wxString>{"http://Host/Two"}));
    EXPECT_FALSE(guitest::Part(form, "ProgressBar")->IsShown());
    // Selecting the shown site again changes no alignment.
    screen->Show(2);
    EXPECT_GT(Height(2), 100);
    // A choice of no tab shows no other site.
    form->Tabs().ChooseTab(-1);
    EXPECT_EQ(Current(), 2);
}

TEST_F(Application, ToolButtonCommandsActOnTheCurrentSiteOrWithCtrlOnAll) {
    Start(Sites(3));
    screen->Show(1);
    Press("tbBack");
    Press("tbForward");
    EXPECT_EQ(messages.shown,
              (std::vector<wxString>{"Can't go back in browser history.", "Can't go forward in browser history."}));
    screen->RunBrowserCommand(ui::BrowserCommand::Back, ui::Scope::AllSites);  // Back ignores Ctrl
    EXPECT_EQ(B(0).Count("GoBack") + B(2).Count("GoBack"), 0);
    messages.shown.clear();

    B(0).failRefresh = B(2).failRefresh = true;
    screen->RunBrowserCommand(ui::BrowserCommand::Refresh, ui::Scope::AllSites);
    EXPECT_EQ(messages.shown, (std::vector<wxString>{"Can't refresh Site0.", "Can't refresh Site2."}));
    EXPECT_EQ(B(1).Count("Reload"), 1);

    Reg().sites[2].address = "http://stored/";
    screen->RunBrowserCommand(ui::BrowserCommand::Home, ui::Scope::AllSites);
    EXPECT_EQ(B(2).url, "http://stored/");
    EXPECT_EQ(B(0).url, "http://host/0");
    const int stops = B(0).Count("Stop");
    screen->RunBrowserCommand(ui::BrowserCommand::Stop, ui::Scope::AllSites);
    EXPECT_EQ(B(0).Count("Stop"), stops + 2);

    messages.shown.clear();
    Press("tbRefresh");
    EXPECT_EQ(messages.shown, (std::vector<wxString>{}));  // site 1 refreshes fine
    B(1).failRefresh = true;
    Press("tbRefresh");
    EXPECT_EQ(messages.shown, (std::vector<wxString>{"Can't refresh this page."}));
}

TEST_F(Application, AllSitesMenuActsOnAllAndLeavesCtrlOff) {
    Start(Sites(2));
    wxMenu& menu = MainMenu();
    form->SetModifiers(true, false);
    Choose(menu, "Reload page");
    EXPECT_EQ(B(0).Count("Reload"), 1);
    EXPECT_EQ(B(1).Count("Reload"), 1);
    Press("tbRefresh");  // Ctrl counts as let go: this site only
    EXPECT_EQ(B(0).Count("Reload"), 2);
    EXPECT_EQ(B(1).Count("Reload"), 1);
    EXPECT_EQ(guitest::Part<ui::ToolButton>(form, "tbHome")->GetLabel(), "Home all   ");  // captions wait for the next key event
    Press("tbRefresh");
    EXPECT_EQ(B(1).Count("Reload"), 1);
}

TEST_F(Application, TabMenuEditsTheSiteList) {
    Start(Sites(3));
    screen->Show(1);
    B(1).url = "http://Actual/Page";
    B(1).title = "Actual title";
    screen->Show(1);
    screen->RunSiteCommand(ui::SiteCommand::UpdateHome);
    EXPECT_EQ(testlists::Urls(Reg())[1], "http://Actual/Page");
    EXPECT_EQ(B(1).url, "http://Actual/Page");
    screen->RunSiteCommand(ui::SiteCommand::UpdateTitle);
    EXPECT_EQ(testlists::Titles(Reg())[1], "Actual title");
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 1), "Actual title");

    screen->RunSiteCommand(ui::SiteCommand::OpenInBrowser);
    EXPECT_EQ(shell.opened, (std::vector<wxString>{"http://Actual/Page"}));
    B(1).url = "file:///etc/passwd";
    screen->Show(1);
    screen->RunSiteCommand(ui::SiteCommand::OpenInBrowser);
    EXPECT_EQ(shell.opened.size(), 1u);

    const size_t builds = made.size();
    screen->RunSiteCommand(ui::SiteCommand::AddSite);
    EXPECT_GT(made.size(), builds);
    ASSERT_EQ(form->Tabs().TabCount(), 4);
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 3), "New");
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(B(3).url, "about:blank");

    screen->RunSiteCommand(ui::SiteCommand::RemoveSite);  // removing the shown last site shows the new last one
    EXPECT_EQ(int(Reg().sites.size()), 3);
    EXPECT_EQ(Current(), 2);
    screen->Show(1);
    screen->RunSiteCommand(ui::SiteCommand::RemoveSite);  // removing another site shows the one that moved into its place
    EXPECT_EQ(testlists::Titles(Reg()), (settings::StringList{"Site0", "Site2"}));
    EXPECT_EQ(Current(), 1);
    screen->RunSiteCommand(ui::SiteCommand::RemoveSite);
    screen->RunSiteCommand(ui::SiteCommand::RemoveSite);
    EXPECT_EQ(messages.shown, (std::vector<wxString>{"There must be at least one site in the list."}));
    EXPECT_EQ(int(Reg().sites.size()), 1);
}

TEST_F(Application, CopyUrlPutsTheAddressOnTheClipboard) {
    Start(Sites(1));
    B(0).url = "http://copied/";
    screen->Show(0);
    screen->RunSiteCommand(ui::SiteCommand::CopyUrl);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText(), "http://copied/");
}

TEST_F(Application, PopupOverNoTabKeepsTheShownSiteAndItsTab) {
    Start(Sites(3));
    screen->Show(2);
    screen->OnTabMouseMove(-5, -5);
    EXPECT_EQ(form->Tabs().Hint(), "");
    screen->TabMenuOpening();
    EXPECT_EQ(form->Tabs().SelectedTab(), 2);
    EXPECT_EQ(Current(), 2);
    EXPECT_GT(Height(2), 100);
    EXPECT_LE(Height(0), 1);
}

TEST_F(Application, TabHintDescribesTheTabUnderTheMouse) {
    Start(Sites(3));
    B(2).title = "Live";
    B(2).url = "http://live/";
    const wxRect tab = form->Tabs().TabRect(2);
    ASSERT_FALSE(tab.IsEmpty());
    screen->OnTabMouseMove(tab.x + tab.width / 2, tab.y + tab.height / 2);
    EXPECT_EQ(form->Tabs().Hint(),
              "\nHome title: Site2\n\nHome address: http://host/2\n\nActual title: Live\n\n"
              "Actual address: http://live/");
}

TEST_F(Application, ProgressFollowsTheCurrentBrowserOnly) {
    Start(Sites(2));
    struct Case {
        int progress, max;
        const char* hint;
        bool addressEnabled, barShown;
    } cases[] = {
        // The address box takes typing while a page loads, as in any browser.
        {1, 8, "Loading...  12%", true, true},    {3, 8, "Loading...  38%", true, true},
        {150, 100, "Loading...  100%", true, true}, {-1, 100, "Loading...  -1%", true, true},
        {0, 0, "Loading...  -1%", true, false},   {100, 100, "Loading...  100%", true, false},
    };
    for (const auto& c : cases) {
        B(0).Progress(c.progress, c.max);
        EXPECT_EQ(guitest::Part(form, "ProgressBar")->GetToolTipText(), c.hint) << c.progress << "/" << c.max;
        EXPECT_EQ(guitest::Part<wxTextCtrl>(form, "edtAddress")->IsEnabled(), c.addressEnabled) << c.progress << "/" << c.max;
        EXPECT_EQ(guitest::Part(form, "ProgressBar")->IsShown(), c.barShown) << c.progress << "/" << c.max;
    }
    B(1).Progress(1, 2);  // another site's browser changes nothing
    EXPECT_EQ(guitest::Part(form, "ProgressBar")->GetToolTipText(), "Loading...  100%");
    EXPECT_TRUE(guitest::Part<wxTextCtrl>(form, "edtAddress")->IsEnabled());

    Reg().progressBar = settings::ProgressBarPlace::Hidden;
    B(0).Progress(1, 3);
    EXPECT_FALSE(guitest::Part(form, "ProgressBar")->IsShown());
    EXPECT_EQ(guitest::Part(form, "ProgressBar")->GetToolTipText(), "Loading...  33%");
}

TEST_F(Application, ASiteCalledNewTakesItsFirstRealTitle) {
    Start("[Sites]\nTitles=New,New\nUrls=about:blank,about:blank\n");
    B(0).url = "http://page/";
    B(0).title = "about:blank";
    B(0).Progress(100, 100);
    EXPECT_EQ(testlists::Titles(Reg())[0], "New");
    B(0).title = " Dashboard ";
    B(0).Progress(100, 100);
    EXPECT_EQ(testlists::Titles(Reg())[0], " Dashboard ");
    EXPECT_EQ(testlists::Urls(Reg())[0], "http://page/");
    EXPECT_EQ(guitest::TabCaption(form->Tabs(), 0), " Dashboard ");
    // Loaded while not current: named only when its tab is chosen.
    B(1).url = "http://other/";
    B(1).title = "Other";
    B(1).Progress(100, 100);
    EXPECT_EQ(testlists::Titles(Reg())[1], "New");
    screen->Show(1);
    EXPECT_EQ(testlists::Titles(Reg())[1], "Other");
}

TEST_F(Application, AutomationTicksRefreshThenCycle) {
    Start(Sites(3) + "[Settings]\nTimerRefreshEnabled=1\nTimerRefreshInterval=3\nTimerCycleEnabled=1\n"
                     "TimerCycleInterval=1\n");
    EXPECT_TRUE(Timer("tick").IsRunning());
    B(1).failRefresh = true;
    std::vector<int> shown;
    for (int tick = 1; tick <= 6; ++tick) {
        main->Tick();
        shown.push_back(Current());
        EXPECT_TRUE(Timer("tick").IsRunning());
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2, 0}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(B(i).Count("Reload"), 2) << i;
    EXPECT_TRUE(messages.shown.empty());

    Reg().refreshEnabled = false;
    Reg().cycleEnabled = false;
    const int before = Current();
    for (int tick = 0; tick < 6; ++tick) main->Tick();
    EXPECT_EQ(Current(), before);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(B(i).Count("Reload"), 2) << i;
}

TEST_F(Application, EachSiteHasItsOwnShowTimeReloadIntervalAndZoom) {
    Start(Sites(3) + "ShowSeconds=2\nReloadSeconds=,1,0\nZoom=150,,abc\n"
                     "[Settings]\nTimerRefreshEnabled=1\nTimerRefreshInterval=3\nTimerCycleEnabled=1\n"
                     "TimerCycleInterval=1\n");
    EXPECT_EQ(B(0).zoom, 150);
    EXPECT_EQ(B(1).zoom, 100);  // empty or not a number: as designed
    EXPECT_EQ(B(2).zoom, 100);
    std::vector<int> shown;
    for (int tick = 1; tick <= 6; ++tick) {
        main->Tick();
        shown.push_back(Current());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 0, 1}));
    EXPECT_EQ(B(0).Count("Reload"), 2);  // every 3 s, the program's interval
    EXPECT_EQ(B(1).Count("Reload"), 6);  // every second, its own
    EXPECT_EQ(B(2).Count("Reload"), 0);  // never
}

TEST_F(Application, InputPausesCyclingAndTheShownSitesReloadAndTheTitleSaysSo) {
    Start(Sites(3) + "[Settings]\nTimerRefreshEnabled=1\nTimerRefreshInterval=1\nTimerCycleEnabled=1\n"
                     "TimerCycleInterval=1\nPauseSeconds=5\n");
    B(1).onUserInput();  // input in a page, even one in the background
    EXPECT_TRUE(form->GetTitle().Contains("paused for 5 s")) << form->GetTitle();
    for (int tick = 1; tick <= 3; ++tick) {
        now += 1000;
        main->Tick();
    }
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(B(0).Count("Reload"), 0);  // the shown site waits
    EXPECT_EQ(B(1).Count("Reload"), 3);  // the others do not
    EXPECT_TRUE(form->GetTitle().Contains("paused for 2 s")) << form->GetTitle();
    // Input in the window itself starts the wait again.
    wxMouseEvent move(wxEVT_MOTION);
    move.SetEventObject(&form->Tabs());
    main->FilterEvent(move);
    now += 4000;
    main->Tick();
    EXPECT_EQ(Current(), 0);
    now += 1000;
    main->Tick();  // the pause is over: the reload that waited, and a second shown
    EXPECT_EQ(B(0).Count("Reload"), 1);
    EXPECT_EQ(form->GetTitle(), "Tab Carousel");
    EXPECT_EQ(Current(), 1);

    // PauseSeconds=0: input changes nothing.
    Reg().pauseSeconds = 0;
    B(1).onUserInput();
    main->Tick();
    EXPECT_EQ(Current(), 2);
}

TEST_F(Application, CyclingPassesBySitesInTroubleUnlessAllAreOrTheSettingSaysNo) {
    Start(Sites(3) + "[Settings]\nTimerCycleEnabled=1\nTimerCycleInterval=1\n");
    B(1).Health(web::Browser::HealthEvent::LoadFailed);
    main->Tick();
    EXPECT_EQ(Current(), 2);
    Reg().cycleSkipsTroubled = false;
    main->Tick();
    main->Tick();
    EXPECT_EQ(Current(), 1);
}

TEST_F(Application, OutsideControlStepsSelectsReloadsAndReadsTheSites) {
    Start(Sites(3));
    app::RemoteControl remote(*main);
    remote.Next();
    EXPECT_EQ(remote.Current(), 1);
    remote.Previous();
    remote.Previous();
    EXPECT_EQ(remote.Current(), 2);
    EXPECT_TRUE(remote.Select(0));
    EXPECT_FALSE(remote.Select(3));
    EXPECT_EQ(form->Tabs().SelectedTab(), 0);
    EXPECT_TRUE(remote.Reload(1));
    EXPECT_EQ(B(1).Count("Reload"), 1);
    remote.ReloadAll();
    EXPECT_EQ(B(0).Count("Reload") + B(1).Count("Reload") + B(2).Count("Reload"), 4);
    ASSERT_EQ(remote.Sites().size(), 3u);
    EXPECT_EQ(remote.Sites()[2].address, "http://host/2");
    B(0).Health(web::Browser::HealthEvent::Loaded);
    B(2).Health(web::Browser::HealthEvent::LoadFailed);
    const auto health = remote.Health();
    ASSERT_EQ(health.size(), 3u);
    EXPECT_EQ(health[0].state, "loaded");
    EXPECT_GT(health[0].lastGoodLoad, 0);
    EXPECT_EQ(health[2].state, "waiting to retry");
    EXPECT_EQ(health[2].failures, 1u);
    EXPECT_EQ(health[1].lastGoodLoad, 0);
}

TEST_F(Application, TheHintOfASiteInTroubleSaysWhatWentWrongAndWhenTheNextTryIs) {
    Start(Sites(3));
    B(1).loadError = "Connection refused";
    B(1).Health(web::Browser::HealthEvent::LoadFailed);
    const wxRect tab = form->Tabs().TabRect(1);
    screen->OnTabMouseMove(tab.x + tab.width / 2, tab.y + tab.height / 2);
    EXPECT_TRUE(form->Tabs().Hint().Contains(": Connection refused. Next try at ")) << form->Tabs().Hint();
    EXPECT_TRUE(form->Tabs().Hint().StartsWith("Unreachable since ")) << form->Tabs().Hint();
}

TEST_F(Application, TheSiteHealthWindowListsEverySiteAndReloadsOne) {
    Start(Sites(2));
    B(1).memory = 50ll << 20;
    B(1).Health(web::Browser::HealthEvent::ProcessEnded);
    main->OpenSiteHealth(*screen);
    auto* window = dynamic_cast<ui::HealthWindow*>(wxWindow::FindWindowByName("frmHealth"));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->RowCount(), 2);
    EXPECT_EQ(window->Cell(1, 0), "Site1");
    EXPECT_EQ(window->Cell(1, 2), "crashed");
    EXPECT_EQ(window->Cell(1, 4), "1");
    EXPECT_EQ(window->Cell(1, 5), "crashed");
    EXPECT_EQ(window->Cell(1, 6), "50 MB");
    EXPECT_EQ(window->Cell(0, 3), "never");
    const int before = B(0).Count("Reload");
    window->SelectRow(0);
    wxCommandEvent click(wxEVT_BUTTON, guitest::Part<wxButton>(window, "btReload")->GetId());
    guitest::Part<wxButton>(window, "btReload")->ProcessWindowEvent(click);
    EXPECT_EQ(B(0).Count("Reload"), before + 1);
}

TEST_F(Application, SitesInOneWebProcessShowItsMemoryMarkedAsShared) {
    Start(Sites(3));
    for (int i = 0; i < 3; ++i) B(i).memory = (170ll + i) << 20;
    B(0).processId = B(1).processId = 4242;  // one process for both
    B(2).processId = 4343;
    main->OpenSiteHealth(*screen);
    auto* window = dynamic_cast<ui::HealthWindow*>(wxWindow::FindWindowByName("frmHealth"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Cell(0, 6), "shared: 170 MB");
    EXPECT_EQ(window->Cell(1, 6), "shared: 171 MB");
    EXPECT_EQ(window->Cell(2, 6), "172 MB");
}

TEST_F(Application, KeyEventsOfTheWindowsControlsRelabelTheToolbar) {
    Start(Sites(1));
    auto send = [&](wxEventType type, int key, bool ctrl, bool alt, bool shift) {
        wxKeyEvent event(type);
        event.m_keyCode = key;
        event.m_controlDown = ctrl;
        event.m_altDown = alt;
        event.m_shiftDown = shift;
        event.SetEventObject(guitest::Part<wxTextCtrl>(form, "edtAddress"));
        main->FilterEvent(event);
    };
    send(wxEVT_KEY_DOWN, WXK_CONTROL, false, false, false);
    EXPECT_EQ(Captions(), (std::vector<wxString>{"Menu", "Back", "Forward", "Home all   ", "Refresh all", "Stop all   "}));
    guitest::Part<ui::ToolButton>(form, "tbHome")->SetCaption("marker");
    send(wxEVT_KEY_DOWN, WXK_CONTROL, true, false, false);  // key repeat: nothing written
    EXPECT_EQ(guitest::Part<ui::ToolButton>(form, "tbHome")->GetLabel(), "marker");
    send(wxEVT_KEY_DOWN, WXK_ALT, true, false, false);
    EXPECT_EQ(Captions(),
              (std::vector<wxString>{"&Menu", "&Back", "&Forward", "&Home all   ", "&Refresh all", "&Stop all   "}));
    send(wxEVT_KEY_UP, WXK_CONTROL, true, true, false);
    send(wxEVT_KEY_UP, WXK_ALT, false, true, false);
    EXPECT_EQ(Captions(), (std::vector<wxString>{"Menu", "Back", "Forward", "Home", "Refresh", "Stop"}));
    guitest::Part<ui::ToolButton>(form, "tbHome")->SetCaption("marker");
    send(wxEVT_KEY_DOWN, WXK_SHIFT, false, false, true);
    EXPECT_EQ(guitest::Part<ui::ToolButton>(form, "tbHome")->GetLabel(), "marker");
    // Keys typed into the current page belong to the page.
    wxKeyEvent inPage(wxEVT_KEY_DOWN);
    inPage.m_keyCode = WXK_CONTROL;
    inPage.SetEventObject(B(0).Window());
    main->FilterEvent(inPage);
    EXPECT_EQ(guitest::Part<ui::ToolButton>(form, "tbHome")->GetLabel(), "marker");
}

TEST_F(Application, DisplaySettingsDockTheBarsAndStyleTheTabs) {
    Start(Sites(2) + "[Settings]\nAddressBar=2\nProgressBar=1\n");
    // At the top, outermost first: the toolbar row, the address bar, the progress bar (shown while a page
    // loads), then the tabs.
    form->ShowProgress(1, 2, true);
    EXPECT_EQ(guitest::Part(form, "pnlAddressBar")->GetPosition().y, guitest::Part(form, "toolbarRow")->GetRect().GetBottom() + 1);
    EXPECT_EQ(guitest::Part(form, "ProgressBar")->GetPosition().y, guitest::Part(form, "pnlAddressBar")->GetRect().GetBottom() + 1);
    EXPECT_GT(form->Tabs().GetPosition().y, guitest::Part(form, "ProgressBar")->GetRect().GetBottom());

    Reg().addressBar = settings::AddressBarPlace::Bottom;
    Reg().progressBar = settings::ProgressBarPlace::Bottom;
    screen->ApplyDisplaySettings();
    // At the bottom, outermost first: the address bar under the progress bar, under the tabs.
    form->ShowProgress(1, 2, true);
    EXPECT_EQ(guitest::Part(form, "ProgressBar")->GetRect().GetBottom() + 1, guitest::Part(form, "pnlAddressBar")->GetPosition().y);
    EXPECT_LT(form->Tabs().GetRect().GetBottom(), guitest::Part(form, "ProgressBar")->GetPosition().y);

    Reg().addressBar = settings::AddressBarPlace::ButtonRow;
    screen->ApplyDisplaySettings();
    EXPECT_EQ(guitest::Part(form, "pnlAddressBar")->GetParent(), guitest::Part(form, "pnlUrlInButtonBar"));
    EXPECT_TRUE(guitest::Part(form, "pnlAddressBar")->IsShown());
    for (int value : {4, -1, 0}) {
        Reg().addressBar = settings::AddressBarPlace(value);
        screen->ApplyDisplaySettings();
        EXPECT_FALSE(guitest::Part(form, "pnlAddressBar")->IsShown()) << value;
    }

    using ui::TabPosition;
    using ui::TabStyle;
    auto& tabs = form->Tabs();
    const struct {
        int mode;
        TabStyle style;
        TabPosition position;
    } modes[] = {{4, TabStyle::Tabs, TabPosition::Left},       {0, TabStyle::Buttons, TabPosition::Top},
                 {5, TabStyle::Tabs, TabPosition::Right},      {1, TabStyle::FlatButtons, TabPosition::Top},
                 {3, TabStyle::Tabs, TabPosition::Bottom},     {6, TabStyle::Tabs, TabPosition::Bottom},
                 {-1, TabStyle::Tabs, TabPosition::Bottom},    {2, TabStyle::Tabs, TabPosition::Top}};
    for (const auto& m : modes) {
        Reg().viewMode = settings::TabView(m.mode);
        EXPECT_NO_THROW(screen->ApplyDisplaySettings()) << m.mode;
        EXPECT_EQ(guitest::TabStyle(tabs), m.style) << m.mode;
        EXPECT_EQ(tabs.Position(), m.position) << m.mode;
        EXPECT_EQ(tabs.TabCount(), 2);
        EXPECT_EQ(tabs.SelectedTab(), 0);
    }
    // The tab hint shows on the strip only while the setting says so.
    tabs.SetHint("A hint");
    EXPECT_EQ(guitest::Part(&tabs, "tabs")->GetToolTipText(), "A hint");
    Reg().hintBrowserSelection = false;
    screen->ApplyDisplaySettings();
    EXPECT_EQ(guitest::Part(&tabs, "tabs")->GetToolTipText(), "");
}

TEST_F(Application, ShutdownWritesSettingsAndTheWindowGeometry) {
    hotlist = true;
    Start(Sites(2));
    EXPECT_NE(guitest::Item(MainMenu(), "Quillon's &Hotlist"), nullptr);
    form->SetSize(40, 50, 900, 500);
    guitest::Pump();
    Reg().cycleInterval = -8;
    main->Close();
    main.reset();
    const std::string text = guitest::ReadSettings();
    for (const char* line : {"TimerCycleInterval=-8", "Titles=Site0,Site1", "frmMainWidth=900", "frmMainHeight=500",
                             "frmMainLeft=40", "frmMainTop=50"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

using HealthEvent = web::Browser::HealthEvent;

TEST_F(Application, TheMemoryLimitReachesTheEngineBeforeTheBrowsers) {
    Start(Sites(1) + "[Settings]\nWebProcessMemoryLimit=300\n");
    EXPECT_EQ(memoryLimit, 300);
}

TEST_F(Application, ACrashedSiteReloadsItsPageAloneAndShowsTheWarningMeanwhile) {
    Start(Sites(3));
    auto& tabs = form->Tabs();
    for (int i = 0; i < 3; ++i) B(i).calls.clear();
    B(1).url = "http://host/1/deeper";
    B(1).Health(HealthEvent::ProcessEnded);
    EXPECT_TRUE(guitest::TabWarning(tabs, 1));
    EXPECT_EQ(guitest::TabCaption(tabs, 1), "Site1");
    ASSERT_TRUE(guitest::WaitFor([&] { return B(1).Count("Navigate http://host/1/deeper") == 1; }, 2));
    EXPECT_TRUE(B(0).calls.empty());
    EXPECT_TRUE(B(2).calls.empty());
    EXPECT_TRUE(guitest::TabWarning(tabs, 1));  // until it has loaded again
    B(1).Health(HealthEvent::Loaded);
    EXPECT_FALSE(guitest::TabWarning(tabs, 1));
    EXPECT_FALSE(main->Sites().Health(1).HasPendingWork());

    // Crashing again within a minute: the next reload waits a minute.
    now += 5000;
    B(1).Health(HealthEvent::ProcessEnded);
    guitest::Pump(50);
    EXPECT_EQ(B(1).Count("Navigate http://host/1/deeper"), 1);
    EXPECT_TRUE(main->Sites().Health(1).HasPendingWork());
    now += 60 * 1000;
    main->Tick();
    EXPECT_EQ(B(1).Count("Navigate http://host/1/deeper"), 2);
}

TEST_F(Application, AFailedLoadIsRetriedAfterItsDelayAndAPageWithoutAddressGoesHome) {
    Start(Sites(2));
    auto& tabs = form->Tabs();
    B(0).calls.clear();
    B(0).url = "";
    B(0).Health(HealthEvent::LoadFailed);
    EXPECT_TRUE(guitest::TabWarning(tabs, 0));
    EXPECT_FALSE(guitest::TabWarning(tabs, 1));
    now += 9999;
    main->Tick();
    EXPECT_TRUE(B(0).calls.empty());
    now += 1;
    main->Tick();
    EXPECT_EQ(B(0).calls, (std::vector<wxString>{"Navigate http://host/0"}));
    B(0).Health(HealthEvent::LoadFailed);
    now += 19999;
    main->Tick();
    EXPECT_EQ(B(0).calls.size(), 1u);
    now += 1;
    main->Tick();
    EXPECT_EQ(B(0).calls.size(), 2u);
    B(0).Health(HealthEvent::Loaded);
    EXPECT_FALSE(guitest::TabWarning(tabs, 0));
}

TEST_F(Application, AHungPageIsEndedAfterThirtySeconds) {
    Start(Sites(2));
    B(1).Health(HealthEvent::Unresponsive);
    EXPECT_TRUE(main->Sites().Health(1).HasPendingWork());
    now += 29999;
    main->Tick();
    EXPECT_EQ(B(1).Count("TerminateProcess"), 0);
    now += 1;
    main->Tick();
    EXPECT_EQ(B(1).Count("TerminateProcess"), 1);
    EXPECT_EQ(B(0).Count("TerminateProcess"), 0);
    // One that answers again in time is left alone.
    B(0).Health(HealthEvent::Unresponsive);
    B(0).Health(HealthEvent::Responsive);
    now += 60 * 1000;
    main->Tick();
    EXPECT_EQ(B(0).Count("TerminateProcess"), 0);
}

TEST_F(Application, APageSilentToTheRegularQuestionIsEndedThirtySecondsAfterItWasAsked) {
    Start(Sites(2));
    now += 10 * 1000;
    main->Tick();  // asked: both answer
    now += 10 * 1000;
    main->Tick();
    B(1).hung = true;  // the question just asked stays unanswered
    now += 10 * 1000;
    main->Tick();  // found silent now, asked 10 s ago
    now += 19999;
    main->Tick();
    EXPECT_EQ(B(1).Count("TerminateProcess"), 0);
    now += 1;
    main->Tick();
    EXPECT_EQ(B(1).Count("TerminateProcess"), 1);
}

TEST_F(Application, ManyPagesSlowAtOnceAreABusyMachineAndNoneIsEnded) {
    Start(Sites(20));
    for (int i = 0; i < 5; ++i) B(i).Health(HealthEvent::Unresponsive);
    now += 60 * 1000;
    main->Tick();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(B(i).Count("TerminateProcess"), 0) << i;
    // Once most answer again, the one still silent is ended.
    for (int i = 1; i < 5; ++i) B(i).Health(HealthEvent::Responsive);
    main->Tick();
    EXPECT_EQ(B(0).Count("TerminateProcess"), 1);
}

TEST_F(Application, EveryPageIsAskedNowAndThen) {
    Start(Sites(2));
    now += 9999;
    main->Tick();
    EXPECT_EQ(B(0).probes, 0);  // every ten seconds
    now += 1;
    main->Tick();
    EXPECT_EQ(B(0).probes, 1);
    EXPECT_EQ(B(1).probes, 1);
}

TEST_F(Application, ARebuildForgetsTroubleAndWarnings) {
    Start(Sites(2));
    B(1).Health(HealthEvent::LoadFailed);
    main->BuildSites();
    EXPECT_FALSE(guitest::TabWarning(form->Tabs(), 1));
    EXPECT_FALSE(main->Sites().Health(1).InTrouble());
    EXPECT_FALSE(main->Sites().Health(1).HasPendingWork());
}

TEST_F(Application, TheProgramsKeysShowReloadNavigateZoomAndFillTheScreen) {
    Start(Sites(4) + "[Settings]\nPauseSeconds=0\n");
    using app::KeyPress;
    struct Step {
        KeyPress key;
        int shown;
    } steps[] = {
        {{WXK_TAB, true}, 1},          {{WXK_TAB, true, false, true}, 0}, {{WXK_TAB, true, false, true}, 3},
        {{WXK_PAGEDOWN, true}, 0},     {{WXK_PAGEUP, true}, 3},           {{'2', true}, 1},
        {{'8', true}, 1},  // no site 8: the site stays
        {{'9', true}, 3},              {{'1', true}, 0},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(screen->ShortcutKey(step.key)) << step.key.code;
        EXPECT_EQ(Current(), step.shown) << step.key.code;
        EXPECT_EQ(Shown(), step.shown) << step.key.code;
    }
    // F5 the site shown, Ctrl+F5 and Ctrl+Shift+R every site.
    const auto reloads = [&] {
        std::vector<int> counts;
        for (int i = 0; i < 4; ++i) counts.push_back(B(i).Count("Reload"));
        return counts;
    };
    EXPECT_TRUE(screen->ShortcutKey({WXK_F5}));
    EXPECT_EQ(reloads(), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_TRUE(screen->ShortcutKey({WXK_F5, true}));
    EXPECT_TRUE(screen->ShortcutKey({'R', true, false, true}));
    EXPECT_EQ(reloads(), (std::vector<int>{3, 2, 2, 2}));
    // Back and forward without history: nothing happens, no box.
    EXPECT_TRUE(screen->ShortcutKey({WXK_LEFT, false, true}));
    EXPECT_TRUE(screen->ShortcutKey({WXK_RIGHT, false, true}));
    EXPECT_EQ(B(0).Count("GoBack"), 1);
    EXPECT_EQ(B(0).Count("GoForward"), 1);
    EXPECT_TRUE(messages.shown.empty());
    // Zoom of the site shown, kept in the settings; 100 % is an empty entry.
    struct Zoom {
        KeyPress key;
        int zoom;
        const char* kept;
    } zooms[] = {{{'+', true}, 110, "110"}, {{WXK_NUMPAD_ADD, true}, 120, "120"}, {{'-', true}, 110, "110"},
                 {{'0', true}, 100, ""}};
    for (const auto& z : zooms) {
        EXPECT_TRUE(screen->ShortcutKey(z.key));
        EXPECT_EQ(B(0).zoom, z.zoom) << z.key.code;
        EXPECT_EQ(testlists::Zoom(Reg()).at(0), z.kept) << z.key.code;
    }
    for (int i = 0; i < 30; ++i) screen->ShortcutKey({'+', true});
    EXPECT_EQ(B(0).zoom, 300);
    EXPECT_EQ(B(1).zoom, 100);
    // Ctrl+L: the focus in the address box, its text selected.
    form->SetAddressText("http://host/0");
    B(0).Window()->SetFocus();
    EXPECT_TRUE(screen->ShortcutKey({'L', true}));
    guitest::Pump();
    auto* address = guitest::Part<wxTextCtrl>(form, "edtAddress");
    EXPECT_EQ(wxWindow::FindFocus(), address);
    EXPECT_EQ(address->GetStringSelection(), "http://host/0");
    // F11 there and back.
    EXPECT_TRUE(screen->ShortcutKey({WXK_F11}));
    EXPECT_TRUE(form->FullScreen());
    EXPECT_TRUE(screen->ShortcutKey({WXK_F11}));
    EXPECT_FALSE(form->FullScreen());
    // Keys that are not the program's go on to the page or the control.
    EXPECT_FALSE(screen->ShortcutKey({'L'}));
    EXPECT_FALSE(screen->ShortcutKey({WXK_TAB}));
    EXPECT_EQ(Current(), 0);
}

TEST_F(Application, TheTabHintFollowsTheSitesHealthAndShowsNowhereInFullScreen) {
    Start(Sites(2));
    B(1).Health(web::Browser::HealthEvent::LoadFailed);
    const wxRect tab = form->Tabs().TabRect(1);
    ASSERT_FALSE(tab.IsEmpty());
    form->Tabs().WarpPointer(tab.x + tab.width / 2, tab.y + tab.height / 2);
    guitest::Pump();
    screen->OnTabMouseMove(tab.x + tab.width / 2, tab.y + tab.height / 2);
    EXPECT_TRUE(form->Tabs().Hint().StartsWith("Unreachable since ")) << form->Tabs().Hint();
    wxWindow* strip = guitest::Part(form, "tabs");
    EXPECT_EQ(strip->GetToolTipText(), form->Tabs().Hint());
    EXPECT_EQ(form->Tabs().GetToolTipText(), "");  // not over the pages
    // The site recovers: the hint no longer says it is in trouble.
    B(1).Health(HealthEvent::Loaded);
    EXPECT_TRUE(form->Tabs().Hint().StartsWith("\nHome title: Site1")) << form->Tabs().Hint();
    EXPECT_EQ(strip->GetToolTipText(), form->Tabs().Hint());
    // In full screen no hint at all; back from it, the tab's again.
    screen->ToggleFullScreen();
    EXPECT_EQ(strip->GetToolTipText(), "");
    EXPECT_EQ(form->Tabs().GetToolTipText(), "");
    screen->ToggleFullScreen();
    EXPECT_EQ(strip->GetToolTipText(), form->Tabs().Hint());
}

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
    EXPECT_TRUE(guitest::WaitFor([this] { return B(2).Count("Navigate http://host/2") == 1; }, 2));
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
    for (const char* line : {"tabcarousel_site_up{site=\"0\",title=\"Site0\"} 1\n",
                             "tabcarousel_site_up{site=\"1\",title=\"Site1\"} 0\n",
                             "tabcarousel_site_failures_total{site=\"0\",title=\"Site0\"} 0\n",
                             "tabcarousel_site_failures_total{site=\"1\",title=\"Site1\"} 1\n",
                             "tabcarousel_site_last_good_load_timestamp_seconds{site=\"0\",title=\"Site0\"} 1700000042\n",
                             "tabcarousel_site_last_good_load_timestamp_seconds{site=\"1\",title=\"Site1\"} 0\n",
                             "tabcarousel_site_memory_bytes{site=\"0\",title=\"Site0\"} 123456789\n",
                             "tabcarousel_sites 2\n", "tabcarousel_paused 0\n",
                             "tabcarousel_start_time_seconds 1700000000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    // Not again before fifteen ticks.
    ASSERT_EQ(unlink(path.c_str()), 0);
    for (int tick = 0; tick < 14; ++tick) {
        now += 1000;
        main->Tick();
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    screen->UserInput();  // paused from now
    now += 1000;
    main->Tick();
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
        now += 1000;
        main->Tick();
    }
    B(1).Health(HealthEvent::Unresponsive);  // silent since just before the stop
    const int probesBefore = B(0).probes;
    now += 60 * 1000;  // stopped for a minute
    main->Tick();
    EXPECT_EQ(B(1).Count("TerminateProcess"), 0);
    EXPECT_FALSE(main->Sites().Health(1).NotAnswering());
    EXPECT_EQ(B(0).probes, probesBefore + 1);  // asked again at once
    // The minute counted as one second of the cycle: still the first site.
    EXPECT_EQ(Current(), 0);
    for (int tick = 0; tick < 3; ++tick) {
        now += 1000;
        main->Tick();
    }
    EXPECT_EQ(Current(), 0);
    now += 1000;
    main->Tick();
    EXPECT_EQ(Current(), 1);
    // A page that stays silent after the stop is ended thirty seconds after
    // the question asked on resuming, not before.
    B(2).hung = true;
    now += 60 * 1000;
    main->Tick();  // asked at resuming; B(2) has not answered the question before
    EXPECT_TRUE(main->Sites().Health(2).NotAnswering());
    for (int tick = 0; tick < 29; ++tick) {
        now += 1000;
        main->Tick();
    }
    EXPECT_EQ(B(2).Count("TerminateProcess"), 0);
    now += 1000;
    main->Tick();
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
    now += 10 * 1000;
    main->Tick();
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
    now += 29 * 1000;
    main->Tick();
    EXPECT_TRUE(B(0).calls.empty());
    now += 1000;
    main->Tick();
    EXPECT_EQ(B(0).calls, (std::vector<wxString>{"Navigate http://host/0"}));
    EXPECT_TRUE(B(1).calls.empty());
    // Once for each stretch without input; input starts the wait again.
    B(0).url = "http://host/0/redirected";
    now += 60 * 1000;
    main->Tick();
    EXPECT_EQ(B(0).Count("Navigate http://host/0"), 1);
    screen->UserInput();
    now += 29 * 1000;
    main->Tick();
    EXPECT_EQ(B(0).Count("Navigate http://host/0"), 1);
    now += 1000;
    main->Tick();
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

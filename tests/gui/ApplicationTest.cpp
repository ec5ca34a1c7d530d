// The application and its screen against fake browsers, in the real main
// window: the start and the first loads, shared processes, the tabs, the
// commands and menus, the hints and the progress bar.
#include "ApplicationFixture.h"
#include "GuiTest.h"
#include "app/RemoteControl.h"
#include "common/SiteLists.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>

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
        TickAfter(60 * 1000);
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
            if (Made(i) && B(i).Count(wxString::Format("Navigate http://host/%d", i)) == 1) sites.push_back(i);
        return sites;
    };
    // A site's browser (and its web process) is made when its load is due.
    auto browsers = [this] {
        std::vector<int> sites;
        for (int i = 0; i < int(Reg().sites.size()); ++i)
            if (Made(i)) sites.push_back(i);
        return sites;
    };
    EXPECT_EQ(navigated(), (std::vector<int>{0}));
    guitest::Pump(300);
    EXPECT_EQ(navigated(), (std::vector<int>{0}));  // the shown site loads alone
    EXPECT_EQ(browsers(), (std::vector<int>{0}));
    EXPECT_EQ(made.size(), 1u);
    B(0).busy = false;
    EXPECT_TRUE(guitest::WaitFor([&] { return navigated().size() == 3; }, 2));
    EXPECT_EQ(navigated(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(browsers(), (std::vector<int>{0, 1, 2}));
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
    EXPECT_FALSE(Made(0));
    B(5).busy = false;
    EXPECT_TRUE(guitest::WaitFor([&] { return Made(1) && B(1).Count("Navigate http://host/1") == 1; }, 2));
    EXPECT_EQ(B(0).Count("Navigate http://host/0"), 1);
    EXPECT_FALSE(Made(2));
}

TEST_F(Application, ASlowShownSiteHoldsTheOthersBackForAFewSecondsOnly) {
    loadsTakeTime = true;
    concurrentFirstLoads = 6;
    Start(Sites(3));
    guitest::Pump(300);
    EXPECT_FALSE(Made(1));
    now += 4 * 1000;  // the shown site is still loading
    EXPECT_TRUE(guitest::WaitFor([&] { return Made(2) && B(2).Count("Navigate http://host/2") == 1; }, 2));
    EXPECT_EQ(B(1).Count("Navigate http://host/1"), 1);
}

TEST_F(Application, ASiteWaitingForItsFirstLoadStartsWhenAPersonWantsIt) {
    loadsTakeTime = true;
    concurrentFirstLoads = 1;
    Start(Sites(6));
    auto navigations = [this](int i) {
        int n = 0;
        if (!Made(i)) return n;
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
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(B(i).calls, (std::vector<wxString>{wxString::Format("Navigate http://host/%d", i)})) << i;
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
    EXPECT_FALSE(Made(1));  // still waiting for its turn
    for (int i : {0, 2, 3}) B(i).busy = false;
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
    loadsTakeTime = true;
    Start(Sites(70));
    // A site shown out of turn: the site whose process it shares gets its
    // browser first, and its own load waits for its turn.
    form->Tabs().ChooseTab(65);
    EXPECT_EQ(B(65).sharesProcessWith, &B(1));  // 64 by default
    EXPECT_TRUE(B(1).calls.empty());
    ASSERT_TRUE(guitest::WaitFor(
        [&] {
            for (int i = 0; i < 70; ++i)
                if (Made(i)) B(i).busy = false;
            return Made(69);
        },
        10));
    EXPECT_EQ(B(63).sharesProcessWith, nullptr);
    EXPECT_EQ(B(64).sharesProcessWith, &B(0));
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
    EXPECT_EQ(guitest::Part<ui::ToolButton>(form, "tbHome")->GetLabel(),
              "Home all   ");  // captions wait for the next key event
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
    screen->RunSiteCommand(
        ui::SiteCommand::RemoveSite);  // removing another site shows the one that moved into its place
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
    EXPECT_EQ(form->Tabs().Hint(), "\nHome title: Site2\n\nHome address: http://host/2\n\nActual title: Live\n\n"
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
        {1, 8, "Loading...  12%", true, true},      {3, 8, "Loading...  38%", true, true},
        {150, 100, "Loading...  100%", true, true}, {-1, 100, "Loading...  -1%", true, true},
        {0, 0, "Loading...  -1%", true, false},     {100, 100, "Loading...  100%", true, false},
    };
    for (const auto& c : cases) {
        B(0).Progress(c.progress, c.max);
        EXPECT_EQ(guitest::Part(form, "ProgressBar")->GetToolTipText(), c.hint) << c.progress << "/" << c.max;
        EXPECT_EQ(guitest::Part<wxTextCtrl>(form, "edtAddress")->IsEnabled(), c.addressEnabled)
            << c.progress << "/" << c.max;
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

// The application against fake browsers, in the real main window: sites
// that crash, fail, hang or stay silent, and how each is tried again; the
// program's keys, and the tab hint of a site in trouble.
#include "ApplicationFixture.h"
#include "GuiTest.h"
#include "common/SiteLists.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

using apptest::Application;
using apptest::Sites;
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
    TickAfter(60 * 1000);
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
    TickAfter(9999);
    EXPECT_TRUE(B(0).calls.empty());
    TickAfter(1);
    EXPECT_EQ(B(0).calls, (std::vector<wxString>{"Navigate http://host/0"}));
    B(0).Health(HealthEvent::LoadFailed);
    TickAfter(19999);
    EXPECT_EQ(B(0).calls.size(), 1u);
    TickAfter(1);
    EXPECT_EQ(B(0).calls.size(), 2u);
    B(0).Health(HealthEvent::Loaded);
    EXPECT_FALSE(guitest::TabWarning(tabs, 0));
}

TEST_F(Application, AHungPageIsEndedAfterThirtySeconds) {
    Start(Sites(2));
    B(1).Health(HealthEvent::Unresponsive);
    EXPECT_TRUE(main->Sites().Health(1).HasPendingWork());
    TickAfter(29999);
    EXPECT_EQ(B(1).Count("TerminateProcess"), 0);
    TickAfter(1);
    EXPECT_EQ(B(1).Count("TerminateProcess"), 1);
    EXPECT_EQ(B(0).Count("TerminateProcess"), 0);
    // One that answers again in time is left alone.
    B(0).Health(HealthEvent::Unresponsive);
    B(0).Health(HealthEvent::Responsive);
    TickAfter(60 * 1000);
    EXPECT_EQ(B(0).Count("TerminateProcess"), 0);
}

TEST_F(Application, APageSilentToTheRegularQuestionIsEndedThirtySecondsAfterItWasAsked) {
    Start(Sites(2));
    TickAfter(10 * 1000);  // asked: both answer
    TickAfter(10 * 1000);
    B(1).hung = true;      // the question just asked stays unanswered
    TickAfter(10 * 1000);  // found silent now, asked 10 s ago
    TickAfter(19999);
    EXPECT_EQ(B(1).Count("TerminateProcess"), 0);
    TickAfter(1);
    EXPECT_EQ(B(1).Count("TerminateProcess"), 1);
}

TEST_F(Application, ManyPagesSlowAtOnceAreABusyMachineAndNoneIsEnded) {
    Start(Sites(20));
    for (int i = 0; i < 5; ++i) B(i).Health(HealthEvent::Unresponsive);
    TickAfter(60 * 1000);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(B(i).Count("TerminateProcess"), 0) << i;
    // Once most answer again, the one still silent is ended.
    for (int i = 1; i < 5; ++i) B(i).Health(HealthEvent::Responsive);
    main->Tick();
    EXPECT_EQ(B(0).Count("TerminateProcess"), 1);
}

TEST_F(Application, EveryPageIsAskedNowAndThen) {
    Start(Sites(2));
    TickAfter(9999);
    EXPECT_EQ(B(0).probes, 0);  // every ten seconds
    TickAfter(1);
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
        {{WXK_TAB, true}, 1},
        {{WXK_TAB, true, false, true}, 0},
        {{WXK_TAB, true, false, true}, 3},
        {{WXK_PAGEDOWN, true}, 0},
        {{WXK_PAGEUP, true}, 3},
        {{'2', true}, 1},
        {{'8', true}, 1},  // no site 8: the site stays
        {{'9', true}, 3},
        {{'1', true}, 0},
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
    } zooms[] = {{{'+', true}, 110, "110"},
                 {{WXK_NUMPAD_ADD, true}, 120, "120"},
                 {{'-', true}, 110, "110"},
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

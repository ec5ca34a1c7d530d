// The application and its screen against fake browsers, in the real main
// window: reloading and cycling, input that pauses them, outside control
// over the sites, the health window, the toolbar's captions, the bars and
// the tab styles, and what is written at the end.
#include "ApplicationFixture.h"
#include "GuiTest.h"
#include "app/RemoteControl.h"
#include "ui/HealthWindow.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

using apptest::Application;
using apptest::Sites;
using HealthEvent = web::Browser::HealthEvent;

// Ticks are called directly, so no real seconds pass. With reloading every 3 and cycling every 1,
// six ticks reload each site at ticks 3 and 6, and the shown site goes 1, 2, 0 twice.
TEST_F(Application, AutomationTicksRefreshThenCycle) {
    Start(Sites(3) + "[Settings]\nTimerRefreshEnabled=1\nTimerRefreshInterval=3\nTimerCycleEnabled=1\n"
                     "TimerCycleInterval=1\n");
    EXPECT_TRUE(Timer("tick").IsRunning());
    // One site whose reload fails must not keep the others from reloading, stop the timer or bring
    // up a message.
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

    // Switched off while running, without a restart. Six more ticks would be enough for two
    // further reloads and six steps, so unchanged figures show that both have stopped.
    Reg().refreshEnabled = false;
    Reg().cycleEnabled = false;
    const int before = Current();
    for (int tick = 0; tick < 6; ++tick) main->Tick();
    EXPECT_EQ(Current(), before);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(B(i).Count("Reload"), 2) << i;
}

// The lists go by site, and a missing or empty entry falls back to the program's setting. Site 0
// shows for 2 s and the others for 1: tick 1 stays on 0, ticks 2 and 3 go to 1 and 2, tick 4
// returns to 0, tick 5 stays there and tick 6 moves to 1.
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

// A pause holds back cycling and the reload of the shown site only. After input and three ticks of
// one second, 2 of the 5 seconds are left, and the background site has reloaded three times.
TEST_F(Application, InputPausesCyclingAndTheShownSitesReloadAndTheTitleSaysSo) {
    Start(Sites(3) + "[Settings]\nTimerRefreshEnabled=1\nTimerRefreshInterval=1\nTimerCycleEnabled=1\n"
                     "TimerCycleInterval=1\nPauseSeconds=5\n");
    B(1).onUserInput();  // input in a page, even one in the background
    EXPECT_TRUE(form->GetTitle().Contains("paused for 5 s")) << form->GetTitle();
    for (int tick = 1; tick <= 3; ++tick) {
        TickAfter(1000);
    }
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(B(0).Count("Reload"), 0);  // the shown site waits
    EXPECT_EQ(B(1).Count("Reload"), 3);  // the others do not
    EXPECT_TRUE(form->GetTitle().Contains("paused for 2 s")) << form->GetTitle();
    // Input in the window itself starts the wait again.
    wxMouseEvent move(wxEVT_MOTION);
    move.SetEventObject(&form->Tabs());
    main->FilterEvent(move);
    // Counted from the first input, the pause would have ended 2 s into this step. The site
    // staying put shows that the second input started the 5 seconds afresh, leaving 1.
    TickAfter(4000);
    EXPECT_EQ(Current(), 0);
    TickAfter(1000);  // the pause is over: the reload that waited, and a second shown
    // Several reloads fell due during the pause, yet they are made up by a single one.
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
    // Site 1 comes next after 0, so its failure makes the tick go straight to 2.
    B(1).Health(web::Browser::HealthEvent::LoadFailed);
    main->Tick();
    EXPECT_EQ(Current(), 2);
    // With skipping switched off, two ticks go from 2 to 0 and then stop on 1 although it is still
    // in trouble.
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
    // Stepping wraps round: the first call goes from 1 to 0 and this one from 0 to the last site,
    // 2.
    remote.Previous();
    EXPECT_EQ(remote.Current(), 2);
    EXPECT_TRUE(remote.Select(0));
    // With three sites the valid indexes are 0 to 2. A refused index must leave the selection
    // where it was, which the next check confirms.
    EXPECT_FALSE(remote.Select(3));
    EXPECT_EQ(form->Tabs().SelectedTab(), 0);
    EXPECT_TRUE(remote.Reload(1));
    EXPECT_EQ(B(1).Count("Reload"), 1);
    remote.ReloadAll();
    // One reload from the single call before and one for each of the three sites.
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
    // Nothing was reported for this site, and 0 stands for a good load that has not happened.
    EXPECT_EQ(health[1].lastGoodLoad, 0);
}

TEST_F(Application, TheHintOfASiteInTroubleSaysWhatWentWrongAndWhenTheNextTryIs) {
    Start(Sites(3));
    // Put in place before the failure is reported, so that the reason is there when the event is
    // handled.
    B(1).loadError = "Connection refused";
    B(1).Health(web::Browser::HealthEvent::LoadFailed);
    const wxRect tab = form->Tabs().TabRect(1);
    // The hint is set by motion over a tab, so the pointer position is taken from the middle of
    // the second tab's rectangle.
    screen->OnTabMouseMove(tab.x + tab.width / 2, tab.y + tab.height / 2);
    EXPECT_TRUE(form->Tabs().Hint().Contains(": Connection refused. Next try at ")) << form->Tabs().Hint();
    EXPECT_TRUE(form->Tabs().Hint().StartsWith("Unreachable since ")) << form->Tabs().Hint();
}

TEST_F(Application, TheSiteHealthWindowListsEverySiteAndReloadsOne) {
    Start(Sites(2));
    // 50 shifted left by 20 bits is 52428800 bytes, which the memory column must show as 50 MB.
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
    // Reloads are compared with the count before the press, so any made earlier do not matter.
    const int before = B(0).Count("Reload");
    window->SelectRow(0);
    guitest::Press(window, "btReload");
    EXPECT_EQ(B(0).Count("Reload"), before + 1);
}

TEST_F(Application, SitesInOneWebProcessShowItsMemoryMarkedAsShared) {
    Start(Sites(3));
    // Browsers are made one after another, so the last must exist before the loop below sets
    // values in all three.
    ASSERT_TRUE(guitest::WaitFor([&] { return Made(2); }, 5));  // each browser comes at its turn
    // Each site gets a different figure, 170, 171 and 172 MB, so the window shows whose
    // measurement it used: the second row must read 170, not its own 171.
    for (int i = 0; i < 3; ++i) B(i).memory = (170ll + i) << 20;
    B(0).processId = B(1).processId = 4242;  // one process for both
    B(2).processId = 4343;
    main->OpenSiteHealth(*screen);
    auto* window = dynamic_cast<ui::HealthWindow*>(wxWindow::FindWindowByName("frmHealth"));
    ASSERT_NE(window, nullptr);
    // A process shared by many sites is measured once, through the first of them.
    EXPECT_EQ(window->Cell(0, 6), "shared: 170 MB");
    EXPECT_EQ(window->Cell(1, 6), "shared: 170 MB");
    EXPECT_EQ(window->Cell(2, 6), "172 MB");
}

// The modifier flags passed to send describe the state before the key, as GTK reports them:
// pressing Control comes with Control still up, and releasing it with Control still down. The
// toolbar must therefore take the key itself into account and not only the flags.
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
    EXPECT_EQ(Captions(),
              (std::vector<wxString>{"Menu", "Back", "Forward", "Home all   ", "Refresh all", "Stop all   "}));
    // A caption the program never writes serves as a marker: if it survives the next event, the
    // toolbar was not relabelled.
    guitest::Part<ui::ToolButton>(form, "tbHome")->SetCaption("marker");
    send(wxEVT_KEY_DOWN, WXK_CONTROL, true, false, false);  // key repeat: nothing written
    EXPECT_EQ(guitest::Part<ui::ToolButton>(form, "tbHome")->GetLabel(), "marker");
    // Alt is pressed with Control still held, so the access-key marks are added to the "all"
    // captions and do not replace them.
    send(wxEVT_KEY_DOWN, WXK_ALT, true, false, false);
    EXPECT_EQ(Captions(),
              (std::vector<wxString>{"&Menu", "&Back", "&Forward", "&Home all   ", "&Refresh all", "&Stop all   "}));
    // The keys are released one at a time, and only after both are up must the plain captions be
    // back.
    send(wxEVT_KEY_UP, WXK_CONTROL, true, true, false);
    send(wxEVT_KEY_UP, WXK_ALT, false, true, false);
    EXPECT_EQ(Captions(), (std::vector<wxString>{"Menu", "Back", "Forward", "Home", "Refresh", "Stop"}));
    guitest::Part<ui::ToolButton>(form, "tbHome")->SetCaption("marker");
    // Shift has no captions of its own, so the marker must survive.
    send(wxEVT_KEY_DOWN, WXK_SHIFT, false, false, true);
    EXPECT_EQ(guitest::Part<ui::ToolButton>(form, "tbHome")->GetLabel(), "marker");
    // Keys typed into the current page belong to the page.
    wxKeyEvent inPage(wxEVT_KEY_DOWN);
    inPage.m_keyCode = WXK_CONTROL;
    // The event's origin is what counts: the same key that relabels the toolbar from the address
    // box is ignored when it comes from the browser's window.
    inPage.SetEventObject(B(0).Window());
    main->FilterEvent(inPage);
    EXPECT_EQ(guitest::Part<ui::ToolButton>(form, "tbHome")->GetLabel(), "marker");
}

TEST_F(Application, DisplaySettingsDockTheBarsAndStyleTheTabs) {
    Start(Sites(2) + "[Settings]\nAddressBar=2\nProgressBar=1\n");
    // At the top, outermost first: the toolbar row, the address bar, the progress bar (shown while a page
    // loads), then the tabs.
    form->ShowProgress(1, 2, true);
    // GetBottom is the last row inside the rectangle, so the next bar starts one further: a row
    // ending at 29 is followed by a bar at 30, with no gap or overlap.
    EXPECT_EQ(guitest::Part(form, "pnlAddressBar")->GetPosition().y,
              guitest::Part(form, "toolbarRow")->GetRect().GetBottom() + 1);
    EXPECT_EQ(guitest::Part(form, "ProgressBar")->GetPosition().y,
              guitest::Part(form, "pnlAddressBar")->GetRect().GetBottom() + 1);
    EXPECT_GT(form->Tabs().GetPosition().y, guitest::Part(form, "ProgressBar")->GetRect().GetBottom());

    Reg().addressBar = settings::AddressBarPlace::Bottom;
    Reg().progressBar = settings::ProgressBarPlace::Bottom;
    screen->ApplyDisplaySettings();
    // At the bottom, outermost first: the address bar under the progress bar, under the tabs.
    form->ShowProgress(1, 2, true);
    EXPECT_EQ(guitest::Part(form, "ProgressBar")->GetRect().GetBottom() + 1,
              guitest::Part(form, "pnlAddressBar")->GetPosition().y);
    EXPECT_LT(form->Tabs().GetRect().GetBottom(), guitest::Part(form, "ProgressBar")->GetPosition().y);

    Reg().addressBar = settings::AddressBarPlace::ButtonRow;
    screen->ApplyDisplaySettings();
    // In this place the address bar is moved into a different parent window, not just to another
    // position.
    EXPECT_EQ(guitest::Part(form, "pnlAddressBar")->GetParent(), guitest::Part(form, "pnlUrlInButtonBar"));
    EXPECT_TRUE(guitest::Part(form, "pnlAddressBar")->IsShown());
    // 4 and -1 match no place and must hide the bar just as 0 does.
    for (int value : {4, -1, 0}) {
        Reg().addressBar = settings::AddressBarPlace(value);
        screen->ApplyDisplaySettings();
        EXPECT_FALSE(guitest::Part(form, "pnlAddressBar")->IsShown()) << value;
    }

    using ui::TabPosition;
    using ui::TabStyle;
    auto& tabs = form->Tabs();
    // The order puts the unknown modes 6 and -1 right after mode 3, and they must show the same
    // tabs at the bottom without an error. The last row then checks that a valid mode still takes
    // effect after them.
    const struct {
        int mode;
        TabStyle style;
        TabPosition position;
    } modes[] = {{4, TabStyle::Tabs, TabPosition::Left},    {0, TabStyle::Buttons, TabPosition::Top},
                 {5, TabStyle::Tabs, TabPosition::Right},   {1, TabStyle::FlatButtons, TabPosition::Top},
                 {3, TabStyle::Tabs, TabPosition::Bottom},  {6, TabStyle::Tabs, TabPosition::Bottom},
                 {-1, TabStyle::Tabs, TabPosition::Bottom}, {2, TabStyle::Tabs, TabPosition::Top}};
    for (const auto& m : modes) {
        Reg().viewMode = settings::TabView(m.mode);
        EXPECT_NO_THROW(screen->ApplyDisplaySettings()) << m.mode;
        EXPECT_EQ(guitest::TabStyle(tabs), m.style) << m.mode;
        EXPECT_EQ(tabs.Position(), m.position) << m.mode;
        // Changing the style or side must lose neither the tabs nor the selection.
        EXPECT_EQ(tabs.TabCount(), 2);
        EXPECT_EQ(tabs.SelectedTab(), 0);
    }
    // The tab hint shows on the strip only while the setting says so.
    tabs.SetHint("A hint");
    EXPECT_EQ(guitest::Part(&tabs, "tabs")->GetToolTipText(), "A hint");
    Reg().hintBrowserSelection = false;
    // The setting takes effect on the strip only when the display settings are applied, and this
    // must remove a tooltip that is already there.
    screen->ApplyDisplaySettings();
    EXPECT_EQ(guitest::Part(&tabs, "tabs")->GetToolTipText(), "");
}

TEST_F(Application, ShutdownWritesSettingsAndTheWindowGeometry) {
    // Set before Start, so that it is in force when the application and its menu are made.
    hotlist = true;
    Start(Sites(2));
    EXPECT_NE(guitest::Item(MainMenu(), "Quillon's &Hotlist"), nullptr);
    form->SetSize(40, 50, 900, 500);
    // Lets the events of the resize be handled before the window is closed, so that the new
    // geometry is the one written.
    guitest::Pump();
    // An odd value must be written back as it is, neither corrected nor dropped.
    Reg().cycleInterval = -8;
    main->Close();
    // The application object is gone before the file is read, so whatever it writes at its end is
    // included.
    main.reset();
    const std::string text = guitest::ReadSettings();
    for (const char* line : {"TimerCycleInterval=-8", "Titles=Site0,Site1", "frmMainWidth=900", "frmMainHeight=500",
                             "frmMainLeft=40", "frmMainTop=50"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

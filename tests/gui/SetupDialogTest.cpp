// The setup dialog, filled, edited and closed inside the application's run
// of it, with fake browsers.
#include "GuiTest.h"
#include "app/Application.h"
#include "common/SiteLists.h"
#include "ui/MainWindow.h"
#include "ui/SetupDialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

using settings::SettingsStore;
using ui::MainWindow;
using ui::SetupDialog;

namespace {

// Ends inside [Sites], so a test can append more site keys directly or open [Settings] after it.
const char* const kThreeSites = "[Sites]\nTitles=One,Two,Three\nUrls=http://1/,http://2/,http://3/\n";

// Each test starts an application from a settings text, works on the dialog through Run(), and
// then reads the stored values and the count of browsers made.
class Setup : public ::testing::Test, protected guitest::FakeDesktop {
protected:
    std::unique_ptr<app::Application> main;
    // Looked up at each call, since a test may replace the application.
    MainWindow& Window() { return main->GetScreen(0).Window(); }

    // The settings must be in place before the application is made from them.
    void Start(const std::string& ini) {
        guitest::FreshSettings(ini);
        MakeMain();
        Window().Show();
    }
    // The setup dialog on screen, if any (one being destroyed does not count).
    static SetupDialog* OpenDialog() {
        // wxWidgets deletes a closed top-level window later, from the event loop, so until then it
        // can still be in this list.
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<SetupDialog*>(window);
            if (dialog && !wxTheApp->IsScheduledForDestruction(dialog)) return dialog;
        }
        return nullptr;
    }
    // Browsers made so far: a site at a new address gets a new one.
    size_t made = 0;
    // Can be called again after the earlier application is closed and reset, with whatever
    // settings are then in place.
    void MakeMain() {
        app::Services services;
        services.browsers = [this](wxWindow* parent, web::Browser*) {
            ++made;
            return std::make_unique<guitest::FakeBrowser>(parent);
        };
        services.shell = &shell;
        services.messages = &messages;
        services.fileExists = [](const wxString&) { return false; };
        services.makeTimer = timers.Factory();
        // The count runs on over several applications. With three sites, a second application
        // waits for six browsers in all, not three.
        const size_t before = made;
        main = std::make_unique<app::Application>(services);
        // Each site's browser comes at its turn; the tests count those a
        // setup makes, so they begin once every site has its own.
        const size_t sites = before + testlists::Titles(Reg()).size();
        EXPECT_TRUE(guitest::WaitFor([&] { return made >= sites; }, 10)) << made << " of " << sites;
    }
    void TearDown() override {
        main->Close();
        main.reset();
        // Lets deletions that were put off until the event loop take place before the next test.
        guitest::Pump(10);
    }
    // Opens the dialog, lets `edit` work on it while it is shown, then closes
    // it with `result`.
    void Run(bool sitesPage, const std::function<void(SetupDialog&)>& edit, int result = wxID_OK) {
        // OpenSetup() returns only when the modal dialog has closed, so the edit has to run from
        // inside the dialog's own event loop. A timer polls for the dialog there, makes the edit
        // and ends it.
        bool ran = false;
        // Pending events run before the dialog exists (the stop command
        // processes them), so look for it until it is shown modally.
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            SetupDialog* dialog = OpenDialog();
            if (ran || !dialog || !dialog->IsModal()) return;
            // Set before the edit, because an edit that lets events run could bring the next poll
            // in here a second time.
            ran = true;
            // The application's regular tick must stand still while the dialog is open.
            EXPECT_FALSE(Timer("tick").IsRunning());
            edit(*dialog);
            dialog->EndModal(result);
        });
        poll.Start(20);
        main->OpenSetup(sitesPage);
        poll.Stop();
        // Without this, a dialog that never came up would leave the expectations inside the edit
        // unchecked and the test passing.
        ASSERT_TRUE(ran);
        EXPECT_EQ(OpenDialog(), nullptr);
    }
    // The live settings of the present application, not a copy. A reference kept from here does
    // not outlive that application.
    settings::Settings& Reg() { return main->Store().Values(); }
};

}  // namespace

TEST_F(Setup, IsFilledFromTheSettings) {
    // The first two values are out of range and get clamped: 9 becomes 5 and -4 becomes -1, which
    // shows as no choice. The refresh interval of -5 is kept as it is.
    Start(std::string(kThreeSites) + "[Settings]\nViewMode=9\nProgressBar=-4\nTimerRefreshInterval=-5\n");
    Run(true, [](SetupDialog& d) {
        EXPECT_EQ(guitest::Part<wxNotebook>(&d, "pages")->GetSelection(), 0);
        // Row 0 holds the headings, so three sites make four rows. Cells are addressed by column
        // first, then row.
        EXPECT_EQ(d.RowCount(), 4);
        EXPECT_EQ(d.Cell(0, 0), "Title");
        EXPECT_EQ(d.Cell(1, 0), "Address (url)");
        EXPECT_EQ(d.Cell(0, 3), "Three");
        EXPECT_EQ(d.Cell(1, 1), "http://1/");
        EXPECT_EQ(guitest::Part<ui::RadioGroup>(&d, "rgViewmode")->ItemIndex(), 5);
        EXPECT_EQ(guitest::Part<ui::RadioGroup>(&d, "rgProgressbar")->ItemIndex(), -1);
        EXPECT_EQ(guitest::Part<ui::RadioGroup>(&d, "rgAddressBar")->ItemIndex(), 1);
        EXPECT_TRUE(guitest::Part<wxCheckBox>(&d, "cbHintProgressbar")->GetValue());
        EXPECT_EQ(guitest::Part<ui::NumberField>(&d, "edtTimerRefresh")->Value(), -5);
        // Not in the settings text above, so this is the default.
        EXPECT_EQ(guitest::Part<ui::NumberField>(&d, "edtTimerCycle")->Value(), 10);
    });
    EXPECT_EQ(int(Reg().viewMode), 5);  // the clamped value is stored after Ok
    EXPECT_EQ(int(Reg().progressBar), -1);
    Run(
        false, [](SetupDialog& d) { EXPECT_EQ(guitest::Part<wxNotebook>(&d, "pages")->GetSelection(), 1); },
        wxID_CANCEL);
}

TEST_F(Setup, OnlyASiteAtANewAddressGetsANewPage) {
    Start(kThreeSites);
    // The cases run in turn on one application and their edits add up; the expectations after the
    // loop describe the sum of them all.
    const struct {
        const char* name;
        std::function<void(SetupDialog&)> edit;
        bool newPage;
    } cases[] = {
        {"nothing", [](SetupDialog&) {}, false},
        {"a title", [](SetupDialog& d) { d.SetCell(0, 2, "Renamed"); }, false},
        {"an address", [](SetupDialog& d) { d.SetCell(1, 1, "http://changed/"); }, true},
        {"the order",
         [](SetupDialog& d) {
             // Row 2 is the second site, so this puts it first.
             d.SetRow(2);
             guitest::Press(&d, "moveUpButton");
         },
         false},
        {"the view mode", [](SetupDialog& d) { guitest::Part<ui::RadioGroup>(&d, "rgViewmode")->SetItemIndex(0); },
         false},
        {"hints", [](SetupDialog& d) { guitest::Part<wxCheckBox>(&d, "cbHintBrowserselection")->SetValue(false); },
         false},
        {"bars",
         [](SetupDialog& d) {
             guitest::Part<ui::RadioGroup>(&d, "rgAddressBar")->SetItemIndex(2);
             guitest::Part<ui::RadioGroup>(&d, "rgProgressbar")->SetItemIndex(1);
         },
         false},
        {"timers",
         [](SetupDialog& d) {
             guitest::Part<wxCheckBox>(&d, "cbTimerCycle")->SetValue(true);
             guitest::Part<ui::NumberField>(&d, "edtTimerCycle")->SetValue(15);
         },
         false},
    };
    for (const auto& c : cases) {
        // Counted afresh for each case, so a page made in an earlier one does not count again.
        const size_t builds = made;
        Run(true, c.edit);
        EXPECT_EQ(made > builds, c.newPage) << c.name;
    }
    // Two was renamed and then moved above One. The changed address was given to One, and so
    // stands second with it.
    EXPECT_EQ(testlists::Titles(Reg()), (settings::StringList{"Renamed", "One", "Three"}));
    EXPECT_EQ(testlists::Urls(Reg()), (settings::StringList{"http://2/", "http://changed/", "http://3/"}));
    EXPECT_EQ(int(Reg().addressBar), 2);
    EXPECT_FALSE(Reg().hintBrowserSelection);
    EXPECT_TRUE(Reg().cycleEnabled);
    EXPECT_EQ(Reg().cycleInterval, 15);
    EXPECT_TRUE(Timer("tick").IsRunning());
    EXPECT_EQ(guitest::TabCaption(Window().Tabs(), 0), "Renamed");
}

TEST_F(Setup, CancelChangesNothingAndRestartsTheTimerByItsRule) {
    Start(std::string(kThreeSites) + "[Settings]\nTimerRefreshEnabled=1\n");
    // Counted after the start, so that only browsers made because of the dialog would show.
    const size_t builds = made;
    Run(
        true,
        [](SetupDialog& d) {
            d.SetCell(0, 1, "Changed");
            guitest::Part<ui::RadioGroup>(&d, "rgViewmode")->SetItemIndex(0);
            guitest::Part<wxCheckBox>(&d, "cbTimerRefresh")->SetValue(false);
        },
        wxID_CANCEL);
    EXPECT_EQ(made, builds);
    EXPECT_EQ(testlists::Titles(Reg())[0], "One");
    EXPECT_EQ(int(Reg().viewMode), 2);
    // Run() found the timer stopped while the dialog was open. It runs again because refreshing is
    // still enabled: the cleared box was cancelled.
    EXPECT_TRUE(Timer("tick").IsRunning());
    EXPECT_NE(guitest::ReadSettings().find("frmSetupTop="), std::string::npos);  // stored after Cancel too
}

TEST_F(Setup, PerSiteValuesAndTheNewOptionsTravelWithTheirSitesIntoTheSettings) {
    // The lists go by position: 5 belongs to One, and 150 to Two.
    Start(std::string(kThreeSites) + "ShowSeconds=5\nZoom=,150,\n[Settings]\nPauseSeconds=30\n");
    Run(true, [](SetupDialog& d) {
        EXPECT_EQ(d.Cell(4, 2), "150");  // Zoom of site Two
        d.SetRow(2);
        guitest::Press(&d, "moveUpButton");  // Two goes first, its zoom with it
        d.SetCell(3, 2, "abc");              // not a number: empty
        guitest::Part<wxCheckBox>(&d, "cbCycleSkipsTroubled")->SetValue(false);
        guitest::Part<ui::NumberField>(&d, "edtSitesPerWebProcess")->SetValue(3);
    });
    EXPECT_EQ(testlists::Titles(Reg()), (settings::StringList{"Two", "One", "Three"}));
    EXPECT_EQ(testlists::Zoom(Reg()), (settings::StringList{"150", "", ""}));
    // One was first and is now second, and its 5 has moved along with it.
    EXPECT_EQ(testlists::ShowSeconds(Reg()), (settings::StringList{"", "5", ""}));
    EXPECT_FALSE(Reg().cycleSkipsTroubled);
    // The test leaves this one alone; it must come through the dialog's Ok unchanged.
    EXPECT_EQ(Reg().pauseSeconds, 30);
    EXPECT_EQ(Reg().sitesPerWebProcess, 3);
}

TEST_F(Setup, GridButtonsMoveAddAndRemoveRows) {
    Start(std::string("[Sites]\nTitles=\"\",Two,Three\nUrls=http://1/,http://2/,\"\"\n"));
    Run(true, [&](SetupDialog& d) {
        EXPECT_EQ(d.Cell(0, 1), " ");  // a whole row written: empty becomes a space
        EXPECT_EQ(d.Cell(1, 3), " ");
        d.SetRow(1);
        guitest::Press(&d, "moveUpButton");  // first row: nothing
        EXPECT_EQ(d.Row(), 1);
        d.SetRow(3);
        guitest::Press(&d, "moveDownButton");  // last row: nothing
        EXPECT_EQ(d.Cell(0, 3), "Three");
        // The selection follows the moved row, from 3 to 2, so pressing again would move the same
        // site further.
        guitest::Press(&d, "moveUpButton");
        EXPECT_EQ(d.Row(), 2);
        EXPECT_EQ(d.Cell(0, 2), "Three");
        EXPECT_EQ(d.Cell(0, 3), "Two");
        guitest::Press(&d, "addButton");
        EXPECT_EQ(d.RowCount(), 5);
        // The new row is appended and selected at once.
        EXPECT_EQ(d.Row(), 4);
        EXPECT_EQ(d.Cell(0, 4), "New");
        EXPECT_EQ(d.Cell(1, 4), "about:blank");
        // Row 2 holds Three by now. Removing it brings Two up into its place.
        d.SetRow(2);
        guitest::Press(&d, "removeButton");
        EXPECT_EQ(d.RowCount(), 4);
        EXPECT_EQ(d.Cell(0, 2), "Two");
        d.SetCell(1, 2, "");  // emptied by editing: stays empty
        // Goes to the text control directly, as typing would, because the field's own SetValue()
        // is given a number. Text that is not a number is stored as 0.
        guitest::Part<ui::NumberField>(&d, "edtTimerRefresh")->Text()->SetValue("12abc");
    });
    // The space that filled the empty title is stored as a space, while the address emptied by
    // hand is stored empty.
    EXPECT_EQ(testlists::Titles(Reg()), (settings::StringList{" ", "Two", "New"}));
    EXPECT_EQ(testlists::Urls(Reg()), (settings::StringList{"http://1/", "", "about:blank"}));
    EXPECT_EQ(Reg().refreshInterval, 0);
    EXPECT_EQ(Window().Tabs().TabCount(), 3);
}

TEST_F(Setup, TheLastSiteRowCannotBeRemoved) {
    Start("[Sites]\nTitles=Only\nUrls=http://only/\n");
    Run(true, [](SetupDialog& d) {
        guitest::Press(&d, "removeButton");
        // The heading row and the one site are both still there.
        EXPECT_EQ(d.RowCount(), 2);
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              "There must be at least one site in the list.\n\rYou can edit this site by clicking the title or the "
              "address.");
}

TEST_F(Setup, HostileTextsSurviveOkARebuildARestartAndASecondOk) {
    Start(kThreeSites);
    // Commas and quotes have a meaning in the stored lists, so they must be escaped on writing and
    // restored on reading. The length guards against a cut at some fixed size.
    const wxString title = wxString("a, \"quoted\"\ttitle ") + wxString(3000, 'x');
    const wxString url = "http://h/?q=1,2&x=\"y\" z";
    Run(true, [&](SetupDialog& d) {
        d.SetCell(0, 1, title);
        d.SetCell(1, 1, url);
    });
    EXPECT_EQ(testlists::Titles(Reg())[0], title);
    // Closed completely before the file is read, so the second application knows only what was
    // stored.
    main->Close();
    main.reset();
    const std::string settings = guitest::ReadSettings();
    guitest::FreshSettings(settings);
    MakeMain();
    EXPECT_EQ(testlists::Titles(Reg())[0], title);
    EXPECT_EQ(testlists::Urls(Reg())[0], url);
    // Taken after MakeMain(), which has waited for the new application's own browsers.
    const size_t builds = made;
    Run(true, [](SetupDialog&) {});
    // A single character altered in an address would count as a new address and make a new
    // browser.
    EXPECT_EQ(made, builds);  // nothing changed on the way through
    EXPECT_EQ(testlists::Titles(Reg())[0], title);
}

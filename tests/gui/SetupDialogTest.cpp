// The setup dialog, filled, edited and closed inside the controller's run of
// it, with fake browsers.
#include "GuiTest.h"
#include "app/Controller.h"
#include "ui/MainWindow.h"
#include "ui/SetupDialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

using app::Controller;
using app::ControllerServices;
using settings::SettingsStore;
using ui::MainWindow;
using ui::SetupValues;
using ui::SetupDialog;

namespace {

const char* const kThreeSites = "[Sites]\nTitles=One,Two,Three\nUrls=http://1/,http://2/,http://3/\n";

class Setup : public ::testing::Test {
protected:
    guitest::FakeShell shell;
    guitest::FakeMessages messages;
    guitest::Timers timers;
    wxTimer& Timer(const wxString& purpose) { return timers.Get(purpose); }
    std::unique_ptr<Controller> main;

    void Start(const std::string& ini) {
        guitest::FreshSettings(ini);
        MakeMain();
        main->MainForm()->Show();
    }
    // The setup dialog on screen, if any (one being destroyed does not count).
    static SetupDialog* OpenDialog() {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<SetupDialog*>(window);
            if (dialog && !wxTheApp->IsScheduledForDestruction(dialog)) return dialog;
        }
        return nullptr;
    }
    // Browsers made so far: a rebuild of the browser set makes new ones.
    size_t made = 0;
    void MakeMain() {
        ControllerServices services;
        services.browsers = [this](wxWindow* parent, web::Browser*) {
            ++made;
            return std::make_unique<guitest::FakeBrowser>(parent);
        };
        services.shell = &shell;
        services.messages = &messages;
        services.fileExists = [](const wxString&) { return false; };
        services.makeTimer = timers.Factory();
        main = std::make_unique<Controller>(services);
    }
    void TearDown() override {
        MainWindow* form = main->MainForm();
        main->Close();
        main.reset();
        form->Destroy();
        guitest::Pump(10);
    }
    // Opens the dialog, lets `edit` work on it while it is shown, then closes
    // it with `result`.
    void Run(bool sitesPage, const std::function<void(SetupDialog&)>& edit, int result = wxID_OK) {
        bool ran = false;
        // Pending events run before the dialog exists (the stop command
        // processes them), so look for it until it is shown modally.
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            SetupDialog* dialog = OpenDialog();
            if (ran || !dialog || !dialog->IsModal()) return;
            ran = true;
            EXPECT_FALSE(Timer("automation").IsRunning());
            edit(*dialog);
            dialog->EndModal(result);
        });
        poll.Start(20);
        main->SetupMenuClick(sitesPage);
        poll.Stop();
        ASSERT_TRUE(ran);
        EXPECT_EQ(OpenDialog(), nullptr);
    }
    SettingsStore& Reg() { return main->CRegistry(); }
};

}  // namespace

TEST_F(Setup, IsFilledFromTheSettings) {
    Start(std::string(kThreeSites) + "[Settings]\nViewMode=9\nProgressBar=-4\nTimerRefreshInterval=-5\n");
    Run(true, [](SetupDialog& d) {
        EXPECT_EQ(d.PageControl1->GetSelection(), 0);
        EXPECT_EQ(d.RowCount(), 4);
        EXPECT_EQ(d.Cell(0, 0), "Title");
        EXPECT_EQ(d.Cell(1, 0), "Address (url)");
        EXPECT_EQ(d.Cell(0, 3), "Three");
        EXPECT_EQ(d.Cell(1, 1), "http://1/");
        EXPECT_EQ(d.rgViewmode->ItemIndex(), 5);
        EXPECT_EQ(d.rgProgressbar->ItemIndex(), -1);
        EXPECT_EQ(d.rgAddressBar->ItemIndex(), 1);
        EXPECT_TRUE(d.cbHintProgressbar->GetValue());
        EXPECT_EQ(d.edtTimerRefresh->Value(), -5);
        EXPECT_EQ(d.edtTimerCycle->Value(), 10);
    });
    EXPECT_EQ(int(Reg().ViewMode()), 5);  // the clamped value is stored after Ok
    EXPECT_EQ(int(Reg().ProgressBar()), -1);
    Run(false, [](SetupDialog& d) { EXPECT_EQ(d.PageControl1->GetSelection(), 1); }, wxID_CANCEL);
}

TEST_F(Setup, RebuildsOnlyWhenSitesOrTheViewModeChange) {
    Start(kThreeSites);
    const struct {
        const char* name;
        std::function<void(SetupDialog&)> edit;
        bool rebuild;
    } cases[] = {
        {"nothing", [](SetupDialog&) {}, false},
        {"a title", [](SetupDialog& d) { d.SetCell(0, 2, "Renamed"); }, true},
        {"an address", [](SetupDialog& d) { d.SetCell(1, 1, "http://changed/"); }, true},
        {"the order",
         [](SetupDialog& d) {
             d.SetRow(2);
             wxCommandEvent e;
             d.byUpClick(e);
         },
         true},
        {"the view mode", [](SetupDialog& d) { d.rgViewmode->SetItemIndex(0); }, true},
        {"hints", [](SetupDialog& d) { d.cbHintBrowserselection->SetValue(false); }, false},
        {"bars", [](SetupDialog& d) { d.rgAddressBar->SetItemIndex(2); d.rgProgressbar->SetItemIndex(1); }, false},
        {"timers",
         [](SetupDialog& d) {
             d.cbTimerCycle->SetValue(true);
             d.edtTimerCycle->SetValue(15);
         },
         false},
    };
    for (const auto& c : cases) {
        const size_t builds = made;
        Run(true, c.edit);
        EXPECT_EQ(made > builds, c.rebuild) << c.name;
    }
    EXPECT_EQ(Reg().SiteTitles(), (settings::StringList{"Renamed", "One", "Three"}));
    EXPECT_EQ(Reg().SiteUrls(), (settings::StringList{"http://2/", "http://changed/", "http://3/"}));
    EXPECT_EQ(int(Reg().AddressBar()), 2);
    EXPECT_FALSE(Reg().HintBrowserselection());
    EXPECT_TRUE(Reg().TimerCycleEnabled());
    EXPECT_EQ(Reg().TimerCycleInterval(), 15);
    EXPECT_TRUE(Timer("automation").IsRunning());
    EXPECT_EQ(main->MainForm()->Tabs().TabCaption(0), "Renamed");
}

TEST_F(Setup, CancelChangesNothingAndRestartsTheTimerByItsRule) {
    Start(std::string(kThreeSites) + "[Settings]\nTimerRefreshEnabled=1\n");
    const size_t builds = made;
    Run(true,
        [](SetupDialog& d) {
            d.SetCell(0, 1, "Changed");
            d.rgViewmode->SetItemIndex(0);
            d.cbTimerRefresh->SetValue(false);
        },
        wxID_CANCEL);
    EXPECT_EQ(made, builds);
    EXPECT_EQ(Reg().SiteTitles()[0], "One");
    EXPECT_EQ(int(Reg().ViewMode()), 2);
    EXPECT_TRUE(Timer("automation").IsRunning());
    EXPECT_NE(guitest::ReadSettings().find("frmSetupTop="), std::string::npos);  // stored after Cancel too
}

TEST_F(Setup, PerSiteValuesAndTheNewOptionsTravelWithTheirSitesIntoTheSettings) {
    Start(std::string(kThreeSites) + "ShowSeconds=5\nZoom=,150,\n[Settings]\nPauseSeconds=30\n");
    Run(true, [](SetupDialog& d) {
        EXPECT_EQ(d.Cell(4, 2), "150");  // Zoom of site Two
        wxCommandEvent e;
        d.SetRow(2);
        d.byUpClick(e);  // Two goes first, its zoom with it
        d.SetCell(3, 2, "abc");  // not a number: empty
        d.cbCycleSkipsTroubled->SetValue(false);
        d.edtSitesPerWebProcess->SetValue(3);
    });
    EXPECT_EQ(Reg().SiteTitles(), (settings::StringList{"Two", "One", "Three"}));
    EXPECT_EQ(Reg().SiteZoom(), (settings::StringList{"150", "", ""}));
    EXPECT_EQ(Reg().SiteShowSeconds(), (settings::StringList{"", "5", ""}));
    EXPECT_FALSE(Reg().CycleSkipsTroubled());
    EXPECT_EQ(Reg().PauseSeconds(), 30);
    EXPECT_EQ(Reg().SitesPerWebProcess(), 3);
}

TEST_F(Setup, GridButtonsMoveAddAndRemoveRows) {
    Start(std::string("[Sites]\nTitles=\"\",Two,Three\nUrls=http://1/,http://2/,\"\"\n"));
    Run(true, [&](SetupDialog& d) {
        wxCommandEvent e;
        EXPECT_EQ(d.Cell(0, 1), " ");  // a whole row written: empty becomes a space
        EXPECT_EQ(d.Cell(1, 3), " ");
        d.SetRow(1);
        d.byUpClick(e);  // first row: nothing
        EXPECT_EQ(d.Row(), 1);
        d.SetRow(3);
        d.btDownClick(e);  // last row: nothing
        EXPECT_EQ(d.Cell(0, 3), "Three");
        d.byUpClick(e);
        EXPECT_EQ(d.Row(), 2);
        EXPECT_EQ(d.Cell(0, 2), "Three");
        EXPECT_EQ(d.Cell(0, 3), "Two");
        d.bdAddClick(e);
        EXPECT_EQ(d.RowCount(), 5);
        EXPECT_EQ(d.Row(), 4);
        EXPECT_EQ(d.Cell(0, 4), "New");
        EXPECT_EQ(d.Cell(1, 4), "about:blank");
        d.SetRow(2);
        d.btRemoveClick(e);
        EXPECT_EQ(d.RowCount(), 4);
        EXPECT_EQ(d.Cell(0, 2), "Two");
        d.SetCell(1, 2, "");  // emptied by editing: stays empty
        d.edtTimerRefresh->Text()->SetValue("12abc");
    });
    EXPECT_EQ(Reg().SiteTitles(), (settings::StringList{" ", "Two", "New"}));
    EXPECT_EQ(Reg().SiteUrls(), (settings::StringList{"http://1/", "", "about:blank"}));
    EXPECT_EQ(Reg().TimerRefreshInterval(), 0);
    EXPECT_EQ(main->MainForm()->Tabs().TabCount(), 3);
}

TEST_F(Setup, TheLastSiteRowCannotBeRemoved) {
    Start("[Sites]\nTitles=Only\nUrls=http://only/\n");
    Run(true, [](SetupDialog& d) {
        wxCommandEvent e;
        d.btRemoveClick(e);
        EXPECT_EQ(d.RowCount(), 2);
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              "There must be at least one site in the list.\n\rYou can edit this site by clicking the title or the "
              "address.");
}

TEST_F(Setup, HostileTextsSurviveOkARebuildARestartAndASecondOk) {
    Start(kThreeSites);
    const wxString title = wxString("a, \"quoted\"\ttitle ") + wxString(3000, 'x');
    const wxString url = "http://h/?q=1,2&x=\"y\" z";
    Run(true, [&](SetupDialog& d) {
        d.SetCell(0, 1, title);
        d.SetCell(1, 1, url);
    });
    EXPECT_EQ(Reg().SiteTitles()[0], title);
    MainWindow* form = main->MainForm();
    main->Close();
    main.reset();
    form->Destroy();
    const std::string settings = guitest::ReadSettings();
    guitest::FreshSettings(settings);
    MakeMain();
    EXPECT_EQ(Reg().SiteTitles()[0], title);
    EXPECT_EQ(Reg().SiteUrls()[0], url);
    const size_t builds = made;
    Run(true, [](SetupDialog&) {});
    EXPECT_EQ(made, builds);  // nothing changed on the way through
    EXPECT_EQ(Reg().SiteTitles()[0], title);
}

namespace {

// The dialog alone, filled and read back without the controller.
class SetupValuesTest : public ::testing::Test {
protected:
    guitest::FakeMessages messages;
    SetupDialog* dialog = new SetupDialog(messages);

    void TearDown() override {
        dialog->Destroy();
        guitest::Pump(5);
    }
    std::vector<wxString> Row(int row) const { return dialog->RowCells(row); }
};

SetupValues ThreeSites() {
    SetupValues v;
    v.titles = {"One", "Two", "Three"};
    v.urls = {"http://1/", "http://2/", "http://3/"};
    v.showSeconds = {"30", "", " 5"};
    v.reloadSeconds = {"", "0", "abc"};
    v.zoom = {"150", "", "90"};
    return v;
}

}  // namespace

TEST_F(SetupValuesTest, EveryFieldRoundTrips) {
    SetupValues full = ThreeSites();
    full.viewMode = 4;
    full.progressBar = 2;
    full.addressBar = 3;
    full.hintProgressbar = full.timerCycleEnabled = full.cycleSkipsTroubled = true;
    full.timerRefreshInterval = 45;
    full.timerCycleInterval = -2;
    full.pauseSeconds = 90;
    full.sitesPerWebProcess = 7;
    SetupValues unfilled;  // a caller that fills only titles and addresses
    unfilled.titles = {"A", "B"};
    unfilled.urls = {"http://a/", "http://b/"};
    SetupValues clamped;
    clamped.titles = {"A"};
    clamped.urls = {"http://a/"};
    clamped.pauseSeconds = -3;
    clamped.sitesPerWebProcess = 500;
    SetupValues low = clamped;
    low.sitesPerWebProcess = 0;

    const struct {
        const char* name;
        SetupValues in;
        bool skips;
        int pause, perProcess;
        std::vector<wxString> showSeconds, reloadSeconds, zoom;
    } cases[] = {
        {"every field", full, true, 90, 7, full.showSeconds, full.reloadSeconds, full.zoom},
        {"per-site cells not given load empty", unfilled, false, 0, 1, {"", ""}, {"", ""}, {"", ""}},
        {"too many sites per process and a negative pause", clamped, false, 0, 100, {""}, {""}, {""}},
        {"no site per process", low, false, 0, 1, {""}, {""}, {""}},
    };
    for (const auto& c : cases) {
        dialog->Load(c.in);
        const SetupValues out = dialog->Values();
        EXPECT_EQ(out.titles, c.in.titles) << c.name;
        EXPECT_EQ(out.urls, c.in.urls) << c.name;
        EXPECT_EQ(out.showSeconds, c.showSeconds) << c.name;
        EXPECT_EQ(out.reloadSeconds, c.reloadSeconds) << c.name;
        EXPECT_EQ(out.zoom, c.zoom) << c.name;
        EXPECT_EQ(out.cycleSkipsTroubled, c.skips) << c.name;
        EXPECT_EQ(out.pauseSeconds, c.pause) << c.name;
        EXPECT_EQ(out.sitesPerWebProcess, c.perProcess) << c.name;
        EXPECT_EQ(out.viewMode, c.in.viewMode) << c.name;
        EXPECT_EQ(out.progressBar, c.in.progressBar) << c.name;
        EXPECT_EQ(out.addressBar, c.in.addressBar) << c.name;
        EXPECT_EQ(out.hintProgressbar, c.in.hintProgressbar) << c.name;
        EXPECT_EQ(out.timerCycleEnabled, c.in.timerCycleEnabled) << c.name;
        EXPECT_EQ(out.timerRefreshInterval, c.in.timerRefreshInterval) << c.name;
        EXPECT_EQ(out.timerCycleInterval, c.in.timerCycleInterval) << c.name;
    }
}

TEST_F(SetupValuesTest, TheNewFieldsAreNamedForTestsAndScreenReaders) {
    for (const char* name : {"cbCycleSkipsTroubled", "edtPauseSeconds", "edtSitesPerWebProcess", "lblPauseSeconds",
                             "lblSitesPerWebProcess", "gbWebProcesses", "lblSiteColumns"})
        EXPECT_NE(wxWindow::FindWindowByName(name, dialog), nullptr) << name;
    EXPECT_EQ(dialog->Cell(SetupDialog::colShowSeconds, 0), "Show seconds");
    EXPECT_EQ(dialog->Cell(SetupDialog::colReloadSeconds, 0), "Reload seconds");
    EXPECT_EQ(dialog->Cell(SetupDialog::colZoom, 0), "Zoom %");
    // The hint under the grid names each new column and what empty means.
    const wxString hint = dialog->lblSiteColumns->GetLabel();
    for (const char* part : {"Show seconds", "Reload seconds", "Zoom %", "empty", "0: never"})
        EXPECT_TRUE(hint.Contains(part)) << part;
}

TEST_F(SetupValuesTest, RowButtonsKeepARowsCellsTogether) {
    dialog->Load(ThreeSites());
    const std::vector<wxString> one = Row(1), two = Row(2), three = Row(3);
    EXPECT_EQ(three, (std::vector<wxString>{"Three", "http://3/", " 5", "abc", "90"}));
    EXPECT_EQ(two, (std::vector<wxString>{"Two", "http://2/", "", "0", ""}));  // empty new cells stay empty
    wxCommandEvent e;
    const struct {
        const char* name;
        int select;
        void (SetupDialog::*click)(wxCommandEvent&);
        std::vector<std::vector<wxString>> rows;
        int selected;
    } steps[] = {
        {"up", 3, &SetupDialog::byUpClick, {one, three, two}, 2},
        {"down", 1, &SetupDialog::btDownClick, {three, one, two}, 2},
        {"add", 1, &SetupDialog::bdAddClick, {three, one, two, {"New", "about:blank", "", "", ""}}, 4},
        {"remove", 2, &SetupDialog::btRemoveClick, {three, two, {"New", "about:blank", "", "", ""}}, 2},
    };
    for (const auto& s : steps) {
        dialog->SetRow(s.select);
        (dialog->*s.click)(e);
        ASSERT_EQ(dialog->RowCount(), int(s.rows.size()) + 1) << s.name;
        for (size_t i = 0; i < s.rows.size(); ++i) EXPECT_EQ(Row(int(i) + 1), s.rows[i]) << s.name << " row " << i + 1;
        EXPECT_EQ(dialog->Row(), s.selected) << s.name;
    }
    const SetupValues out = dialog->Values();
    EXPECT_EQ(out.titles, (std::vector<wxString>{"Three", "Two", "New"}));
    EXPECT_EQ(out.showSeconds, (std::vector<wxString>{" 5", "", ""}));
    EXPECT_EQ(out.reloadSeconds, (std::vector<wxString>{"abc", "0", ""}));
    EXPECT_EQ(out.zoom, (std::vector<wxString>{"90", "", ""}));
}

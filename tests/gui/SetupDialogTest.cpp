// The setup dialog, filled, edited and closed inside the application's run
// of it, with fake browsers.
#include "GuiTest.h"
#include "app/Application.h"
#include "common/SiteLists.h"
#include "ui/MainWindow.h"
#include "ui/SetupDialog.h"
#include "ui/SiteExtrasDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <optional>
#include <set>

using settings::SettingsStore;
using ui::MainWindow;
using ui::SetupDialog;

namespace {

// A button of the dialog pressed, as its click reaches the dialog.
void PressButton(wxWindow* dialog, const char* name) {
    auto* button = guitest::Part<wxButton>(dialog, name);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

const char* const kThreeSites = "[Sites]\nTitles=One,Two,Three\nUrls=http://1/,http://2/,http://3/\n";

class Setup : public ::testing::Test {
protected:
    guitest::FakeShell shell;
    guitest::FakeMessages messages;
    guitest::Timers timers;
    wxTimer& Timer(const wxString& purpose) { return timers.Get(purpose); }
    std::unique_ptr<app::Application> main;
    MainWindow& Window() { return main->GetScreen(0).Window(); }

    void Start(const std::string& ini) {
        guitest::FreshSettings(ini);
        MakeMain();
        Window().Show();
    }
    // The setup dialog on screen, if any (one being destroyed does not count).
    static SetupDialog* OpenDialog() {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<SetupDialog*>(window);
            if (dialog && !wxTheApp->IsScheduledForDestruction(dialog)) return dialog;
        }
        return nullptr;
    }
    // Browsers made so far: a site at a new address gets a new one.
    size_t made = 0;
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
            EXPECT_FALSE(Timer("tick").IsRunning());
            edit(*dialog);
            dialog->EndModal(result);
        });
        poll.Start(20);
        main->OpenSetup(sitesPage);
        poll.Stop();
        ASSERT_TRUE(ran);
        EXPECT_EQ(OpenDialog(), nullptr);
    }
    settings::Settings& Reg() { return main->Store().Values(); }
};

}  // namespace

TEST_F(Setup, IsFilledFromTheSettings) {
    Start(std::string(kThreeSites) + "[Settings]\nViewMode=9\nProgressBar=-4\nTimerRefreshInterval=-5\n");
    Run(true, [](SetupDialog& d) {
        EXPECT_EQ(guitest::Part<wxNotebook>(&d, "pages")->GetSelection(), 0);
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
             d.SetRow(2);
             PressButton(&d, "moveUpButton");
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
        const size_t builds = made;
        Run(true, c.edit);
        EXPECT_EQ(made > builds, c.newPage) << c.name;
    }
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
    EXPECT_TRUE(Timer("tick").IsRunning());
    EXPECT_NE(guitest::ReadSettings().find("frmSetupTop="), std::string::npos);  // stored after Cancel too
}

TEST_F(Setup, PerSiteValuesAndTheNewOptionsTravelWithTheirSitesIntoTheSettings) {
    Start(std::string(kThreeSites) + "ShowSeconds=5\nZoom=,150,\n[Settings]\nPauseSeconds=30\n");
    Run(true, [](SetupDialog& d) {
        EXPECT_EQ(d.Cell(4, 2), "150");  // Zoom of site Two
        d.SetRow(2);
        PressButton(&d, "moveUpButton");  // Two goes first, its zoom with it
        d.SetCell(3, 2, "abc");           // not a number: empty
        guitest::Part<wxCheckBox>(&d, "cbCycleSkipsTroubled")->SetValue(false);
        guitest::Part<ui::NumberField>(&d, "edtSitesPerWebProcess")->SetValue(3);
    });
    EXPECT_EQ(testlists::Titles(Reg()), (settings::StringList{"Two", "One", "Three"}));
    EXPECT_EQ(testlists::Zoom(Reg()), (settings::StringList{"150", "", ""}));
    EXPECT_EQ(testlists::ShowSeconds(Reg()), (settings::StringList{"", "5", ""}));
    EXPECT_FALSE(Reg().cycleSkipsTroubled);
    EXPECT_EQ(Reg().pauseSeconds, 30);
    EXPECT_EQ(Reg().sitesPerWebProcess, 3);
}

TEST_F(Setup, GridButtonsMoveAddAndRemoveRows) {
    Start(std::string("[Sites]\nTitles=\"\",Two,Three\nUrls=http://1/,http://2/,\"\"\n"));
    Run(true, [&](SetupDialog& d) {
        EXPECT_EQ(d.Cell(0, 1), " ");  // a whole row written: empty becomes a space
        EXPECT_EQ(d.Cell(1, 3), " ");
        d.SetRow(1);
        PressButton(&d, "moveUpButton");  // first row: nothing
        EXPECT_EQ(d.Row(), 1);
        d.SetRow(3);
        PressButton(&d, "moveDownButton");  // last row: nothing
        EXPECT_EQ(d.Cell(0, 3), "Three");
        PressButton(&d, "moveUpButton");
        EXPECT_EQ(d.Row(), 2);
        EXPECT_EQ(d.Cell(0, 2), "Three");
        EXPECT_EQ(d.Cell(0, 3), "Two");
        PressButton(&d, "addButton");
        EXPECT_EQ(d.RowCount(), 5);
        EXPECT_EQ(d.Row(), 4);
        EXPECT_EQ(d.Cell(0, 4), "New");
        EXPECT_EQ(d.Cell(1, 4), "about:blank");
        d.SetRow(2);
        PressButton(&d, "removeButton");
        EXPECT_EQ(d.RowCount(), 4);
        EXPECT_EQ(d.Cell(0, 2), "Two");
        d.SetCell(1, 2, "");  // emptied by editing: stays empty
        guitest::Part<ui::NumberField>(&d, "edtTimerRefresh")->Text()->SetValue("12abc");
    });
    EXPECT_EQ(testlists::Titles(Reg()), (settings::StringList{" ", "Two", "New"}));
    EXPECT_EQ(testlists::Urls(Reg()), (settings::StringList{"http://1/", "", "about:blank"}));
    EXPECT_EQ(Reg().refreshInterval, 0);
    EXPECT_EQ(Window().Tabs().TabCount(), 3);
}

TEST_F(Setup, TheLastSiteRowCannotBeRemoved) {
    Start("[Sites]\nTitles=Only\nUrls=http://only/\n");
    Run(true, [](SetupDialog& d) {
        PressButton(&d, "removeButton");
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
    EXPECT_EQ(testlists::Titles(Reg())[0], title);
    main->Close();
    main.reset();
    const std::string settings = guitest::ReadSettings();
    guitest::FreshSettings(settings);
    MakeMain();
    EXPECT_EQ(testlists::Titles(Reg())[0], title);
    EXPECT_EQ(testlists::Urls(Reg())[0], url);
    const size_t builds = made;
    Run(true, [](SetupDialog&) {});
    EXPECT_EQ(made, builds);  // nothing changed on the way through
    EXPECT_EQ(testlists::Titles(Reg())[0], title);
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

settings::Settings ThreeSites() {
    settings::Settings v;
    v.sites = {{"One", "http://1/", 30, {}, 150}, {"Two", "http://2/", {}, 0, {}}, {"Three", "http://3/", 5, {}, 90}};
    v.sites[2].style = "/s/3.css";
    v.sites[2].scroll = 120;
    v.sites[2].headers = "X-Three: 3, and more | X-Four: 4";
    v.sites[2].certificate = "/c/3.pem";
    v.sites[2].hours = "Sat 10:00-14:00";
    return v;
}

// Answers the "More" dialog without showing it: records what it was
// loaded with and hands back `given` (or cancels when `ok` is false).
class MoreDialogAnswer : public wxModalDialogHook {
public:
    ui::SiteExtrasTexts given, seen;
    bool ok = true;
    wxString title;
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override {
        auto* more = dynamic_cast<ui::SiteExtrasDialog*>(dialog);
        if (!more) return wxID_NONE;
        ++shown;
        seen = more->Values();
        title = more->GetTitle();
        more->Load(given);
        return ok ? wxID_OK : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

TEST_F(SetupValuesTest, EveryFieldRoundTrips) {
    settings::Settings full = ThreeSites();
    full.viewMode = settings::TabView::TabsLeft;
    full.progressBar = settings::ProgressBarPlace::Bottom;
    full.addressBar = settings::AddressBarPlace::Bottom;
    full.hintProgressBar = full.cycleEnabled = full.cycleSkipsTroubled = true;
    full.refreshInterval = 45;
    full.cycleInterval = -2;
    full.pauseSeconds = 90;
    full.sitesPerWebProcess = 7;
    full.webProcessMemoryLimit = 333;  // not on the dialog: travels through
    settings::Settings unfilled;       // sites with titles and addresses only
    unfilled.sites = {{"A", "http://a/", {}, {}, {}}, {"B", "http://b/", {}, {}, {}}};
    unfilled.cycleSkipsTroubled = false;
    unfilled.pauseSeconds = 0;
    settings::Settings clamped;
    clamped.sites = {{"A", "http://a/", {}, {}, {}}};
    clamped.cycleSkipsTroubled = false;
    clamped.pauseSeconds = -3;
    clamped.sitesPerWebProcess = 500;
    settings::Settings low = clamped;
    low.sitesPerWebProcess = 0;

    const struct {
        const char* name;
        settings::Settings in;
        bool skips;
        int pause, perProcess;
        std::vector<wxString> showSeconds, reloadSeconds, zoom;
    } cases[] = {
        {"every field", full, true, 90, 7, {"30", "", "5"}, {"", "0", ""}, {"150", "", "90"}},
        {"per-site cells not given load empty", unfilled, false, 0, 1, {"", ""}, {"", ""}, {"", ""}},
        {"too many sites per process and a negative pause", clamped, false, 0, 100, {""}, {""}, {""}},
        {"no site per process", low, false, 0, 1, {""}, {""}, {""}},
    };
    for (const auto& c : cases) {
        dialog->Load(c.in);
        const settings::Settings out = dialog->Values();
        EXPECT_EQ(testlists::Titles(out), testlists::Titles(c.in)) << c.name;
        EXPECT_EQ(testlists::Urls(out), testlists::Urls(c.in)) << c.name;
        EXPECT_EQ(testlists::ShowSeconds(out), c.showSeconds) << c.name;
        EXPECT_EQ(testlists::ReloadSeconds(out), c.reloadSeconds) << c.name;
        EXPECT_EQ(testlists::Zoom(out), c.zoom) << c.name;
        EXPECT_EQ(out.cycleSkipsTroubled, c.skips) << c.name;
        EXPECT_EQ(out.pauseSeconds, c.pause) << c.name;
        EXPECT_EQ(out.sitesPerWebProcess, c.perProcess) << c.name;
        EXPECT_EQ(out.viewMode, c.in.viewMode) << c.name;
        EXPECT_EQ(out.progressBar, c.in.progressBar) << c.name;
        EXPECT_EQ(out.addressBar, c.in.addressBar) << c.name;
        EXPECT_EQ(out.hintProgressBar, c.in.hintProgressBar) << c.name;
        EXPECT_EQ(out.cycleEnabled, c.in.cycleEnabled) << c.name;
        EXPECT_EQ(out.refreshInterval, c.in.refreshInterval) << c.name;
        EXPECT_EQ(out.cycleInterval, c.in.cycleInterval) << c.name;
        EXPECT_EQ(out.webProcessMemoryLimit, c.in.webProcessMemoryLimit) << c.name;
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
    const wxString hint = guitest::Part<wxStaticText>(dialog, "lblSiteColumns")->GetLabel();
    for (const char* part : {"Show seconds", "Reload seconds", "Zoom %", "empty", "0: never"})
        EXPECT_TRUE(hint.Contains(part)) << part;
}

TEST_F(SetupValuesTest, RowButtonsKeepARowsCellsTogether) {
    dialog->Load(ThreeSites());
    // A cell as a person typed it stays as typed while the dialog is open.
    dialog->SetCell(SetupDialog::colShowSeconds, 3, " 5");
    dialog->SetCell(SetupDialog::colReloadSeconds, 3, "abc");
    const std::vector<wxString> one = Row(1), two = Row(2), three = Row(3);
    EXPECT_EQ(three, (std::vector<wxString>{"Three", "http://3/", " 5", "abc", "90", "Sat 10:00-14:00", "/s/3.css",
                                            "120", "X-Three: 3, and more | X-Four: 4", "/c/3.pem"}));
    // Empty new cells stay empty.
    EXPECT_EQ(two, (std::vector<wxString>{"Two", "http://2/", "", "0", "", "", "", "", "", ""}));
    const std::vector<wxString> fresh = {"New", "about:blank", "", "", "", "", "", "", "", ""};
    const struct {
        const char* name;
        int select;
        const char* button;
        std::vector<std::vector<wxString>> rows;
        int selected;
    } steps[] = {
        {"up", 3, "moveUpButton", {one, three, two}, 2},
        {"down", 1, "moveDownButton", {three, one, two}, 2},
        {"add", 1, "addButton", {three, one, two, fresh}, 4},
        {"remove", 2, "removeButton", {three, two, fresh}, 2},
    };
    for (const auto& s : steps) {
        dialog->SetRow(s.select);
        PressButton(dialog, s.button);
        ASSERT_EQ(dialog->RowCount(), int(s.rows.size()) + 1) << s.name;
        for (size_t i = 0; i < s.rows.size(); ++i) EXPECT_EQ(Row(int(i) + 1), s.rows[i]) << s.name << " row " << i + 1;
        EXPECT_EQ(dialog->Row(), s.selected) << s.name;
    }
    // Handed back, a number with spaces around is read and one that is not a
    // whole number is not set.
    const settings::Settings out = dialog->Values();
    EXPECT_EQ(testlists::Titles(out), (std::vector<wxString>{"Three", "Two", "New"}));
    EXPECT_EQ(testlists::ShowSeconds(out), (std::vector<wxString>{"5", "", ""}));
    EXPECT_EQ(testlists::ReloadSeconds(out), (std::vector<wxString>{"", "0", ""}));
    EXPECT_EQ(testlists::Zoom(out), (std::vector<wxString>{"90", "", ""}));
    // The row's extras went where the row went.
    EXPECT_EQ(out.sites[0].headers, "X-Three: 3, and more | X-Four: 4");
    EXPECT_EQ(out.sites[0].scroll, 120);
    EXPECT_EQ(out.sites[1].style, "");
}

TEST_F(SetupValuesTest, TheMoreButtonEditsTheSelectedSitesExtras) {
    dialog->Load(ThreeSites());
    MoreDialogAnswer answer;
    answer.Register();
    const struct {
        const char* name;
        int row;
        bool ok;
        ui::SiteExtrasTexts given;
        ui::SiteExtrasTexts seen;    // what the dialog opened with
        std::vector<wxString> row2;  // row 2's cells after
        std::optional<int> scroll2;  // row 2's Scroll handed back
    } steps[] = {
        {"opens with the row's extras, cancelled",
         3,
         false,
         {"/x.css", "1", "X: 1", "/x.pem"},
         {"/s/3.css", "120", "X-Three: 3, and more | X-Four: 4", "/c/3.pem"},
         {"Two", "http://2/", "", "0", "", "", "", "", "", ""},
         std::nullopt},
        {"taken with OK",
         2,
         true,
         {" /srv/wall.css ", "200", "Authorization: Bearer abc", "/etc/b.pem"},
         {"", "", "", ""},
         {"Two", "http://2/", "", "0", "", "", "/srv/wall.css", "200", "Authorization: Bearer abc", "/etc/b.pem"},
         200},
        {"a speed that is no number is not set",
         2,
         true,
         {"", "fast", "", ""},
         {"/srv/wall.css", "200", "Authorization: Bearer abc", "/etc/b.pem"},
         {"Two", "http://2/", "", "0", "", "", "", "fast", "", ""},
         std::nullopt},
    };
    for (const auto& s : steps) {
        dialog->SetRow(s.row);
        answer.given = s.given;
        answer.ok = s.ok;
        const int before = answer.shown;
        PressButton(dialog, "moreButton");
        ASSERT_EQ(answer.shown, before + 1) << s.name;
        EXPECT_EQ(answer.seen.style, s.seen.style) << s.name;
        EXPECT_EQ(answer.seen.scroll, s.seen.scroll) << s.name;
        EXPECT_EQ(answer.seen.headers, s.seen.headers) << s.name;
        EXPECT_EQ(answer.seen.certificate, s.seen.certificate) << s.name;
        EXPECT_EQ(Row(2), s.row2) << s.name;
        EXPECT_EQ(dialog->Values().sites[1].scroll, s.scroll2) << s.name;
    }
    EXPECT_TRUE(answer.title.Contains("Two")) << answer.title;
    answer.Unregister();
}

// An Hours cell that does not read is marked, its reason the grid's hint,
// and Ok keeps the dialog open on it; once it reads, Ok goes through.
TEST_F(SetupValuesTest, HoursThatDoNotReadKeepTheDialogOpenOnTheCell) {
    dialog->Load(ThreeSites());
    EXPECT_EQ(dialog->Values().sites[2].hours, "Sat 10:00-14:00");
    auto* grid = guitest::Part<wxGrid>(dialog, "sgSites");
    const wxColour plain = grid->GetCellBackgroundColour(0, SetupDialog::colHours);
    const struct {
        const char* hours;
        const char* hint;  // empty: the cell reads
    } cases[] = {
        {"Mon-Fry 08:00-18:00", "Hours of Two: \"Fry\" is not a day"},
        {"22:00-25:00", "Hours of Two: \"25:00\" is not a time of day"},
        {" Mon-Fri 08:00-18:00 ", ""},
    };
    for (const auto& c : cases) {
        dialog->Show();
        dialog->SetRow(1);
        dialog->SetCell(SetupDialog::colHours, 2, c.hours);
        PressButton(dialog, "okButton");
        const bool bad = *c.hint != 0;
        // Shown without a modal loop, the dialog's Ok hides it.
        EXPECT_EQ(dialog->IsShown(), bad) << c.hours;
        EXPECT_EQ(grid->GetCellBackgroundColour(1, SetupDialog::colHours) != plain, bad) << c.hours;
        EXPECT_TRUE(grid->GetGridWindow()->GetToolTipText().StartsWith(c.hint))
            << grid->GetGridWindow()->GetToolTipText();
        if (bad) {
            EXPECT_EQ(dialog->Row(), 2) << c.hours;
            EXPECT_EQ(grid->GetGridCursorCol(), int(SetupDialog::colHours)) << c.hours;
        }
    }
    EXPECT_EQ(dialog->Values().sites[1].hours, "Mon-Fri 08:00-18:00");
}

TEST_F(SetupValuesTest, WhatTheAdministratorSetsIsGreyedOutAndSaysSo) {
    dialog->Load(ThreeSites());
    const std::set<wxString> enforced = {"Sites", "TimerCycleInterval", "ViewMode"};
    dialog->SetEnforced([&](const wxString& key) { return enforced.count(key) > 0; });
    const struct {
        const char* name;
        bool enabled;
    } controls[] = {
        {"sgSites", false},        {"moveUpButton", false}, {"moveDownButton", false}, {"addButton", false},
        {"removeButton", false},   {"moreButton", false},   {"edtTimerCycle", false},  {"rgViewmode", false},
        {"edtTimerRefresh", true}, {"cbTimerCycle", true},  {"rgAddressBar", true},    {"edtPauseSeconds", true},
    };
    for (const auto& c : controls) {
        wxWindow* control = guitest::Part(dialog, c.name);
        EXPECT_EQ(control->IsEnabled(), c.enabled) << c.name;
        EXPECT_EQ(control->GetToolTipText(), c.enabled ? wxString() : wxString("Set by your administrator")) << c.name;
    }
    EXPECT_TRUE(guitest::Part(dialog, "lblEnforced")->IsShown());
    // The values pass through as they were: nothing greyed out is changed.
    EXPECT_EQ(testlists::Titles(dialog->Values()), testlists::Titles(ThreeSites()));
}

TEST_F(SetupValuesTest, NothingEnforcedGreysOutNothing) {
    dialog->Load(ThreeSites());
    dialog->SetEnforced([](const wxString&) { return false; });
    EXPECT_TRUE(guitest::Part(dialog, "sgSites")->IsEnabled());
    EXPECT_FALSE(guitest::Part(dialog, "lblEnforced")->IsShown());
}

// The setup dialog alone, with no application behind it: filled from
// settings, edited through its widgets and read back.
#include "GuiTest.h"
#include "common/SiteLists.h"
#include "ui/SetupDialog.h"
#include "ui/SiteExtrasDialog.h"

#include <gtest/gtest.h>
#include <wx/grid.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>

#include <optional>
#include <set>

using ui::SetupDialog;

namespace {

// The dialog alone, filled and read back without the controller.
class SetupValuesTest : public ::testing::Test {
protected:
    // Declared before the dialog, because members are initialised in order and the dialog's
    // constructor is handed this object.
    guitest::FakeMessages messages;
    SetupDialog* dialog = new SetupDialog(messages);

    void TearDown() override {
        // A top-level wx window may be deleted only once the event loop runs, so the pump after
        // Destroy() lets that happen before the fixture and its messages go away.
        dialog->Destroy();
        guitest::Pump(5);
    }
    // Rows count from 1 here, since row 0 of the dialog's grid holds the column headings.
    std::vector<wxString> Row(int row) const { return dialog->RowCells(row); }
};

// The positional values are title, address, show seconds, reload seconds and zoom. The sites
// differ on purpose: One has no reload time, Two has an explicit reload of 0, which must stay
// distinct from unset, and Three also carries hours and every extra, so a row that loses part of
// itself shows up.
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
    // wxWidgets calls this before a modal dialog is shown. Returning wxID_NONE lets any other
    // dialog open as usual, while another id becomes the result of ShowModal() and nothing appears
    // on screen.
    int Enter(wxDialog* dialog) override {
        auto* more = dynamic_cast<ui::SiteExtrasDialog*>(dialog);
        if (!more) return wxID_NONE;
        ++shown;
        // Read before Load() below replaces the texts; the other way round, `seen` would merely
        // repeat `given`.
        seen = more->Values();
        title = more->GetTitle();
        // Loaded even when the answer is Cancel, so a cancelled step shows that changed texts in
        // the dialog do not reach the grid.
        more->Load(given);
        return ok ? wxID_OK : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

// Loads each settings value into the same dialog and reads it straight back. Fields that the
// dialog may normalise have their expected result in the table; the others are compared with the
// input itself.
TEST_F(SetupValuesTest, EveryFieldRoundTrips) {
    settings::Settings full = ThreeSites();
    full.viewMode = settings::TabView::TabsLeft;
    full.progressBar = settings::ProgressBarPlace::Bottom;
    full.addressBar = settings::AddressBarPlace::Bottom;
    full.hintProgressBar = full.cycleEnabled = full.cycleSkipsTroubled = true;
    full.refreshInterval = 45;
    // A negative cycle interval comes back unchanged, unlike the negative pause further down,
    // which is raised to 0.
    full.cycleInterval = -2;
    full.pauseSeconds = 90;
    full.sitesPerWebProcess = 7;
    full.webProcessMemoryLimit = 333;  // not on the dialog: travels through
    settings::Settings unfilled;       // sites with titles and addresses only
    unfilled.sites = {{"A", "http://a/", {}, {}, {}}, {"B", "http://b/", {}, {}, {}}};
    unfilled.cycleSkipsTroubled = false;
    unfilled.pauseSeconds = 0;
    // Values outside the accepted ranges: a pause of -3 comes back as 0, and 500 sites per process
    // comes back as 100.
    settings::Settings clamped;
    clamped.sites = {{"A", "http://a/", {}, {}, {}}};
    clamped.cycleSkipsTroubled = false;
    clamped.pauseSeconds = -3;
    clamped.sitesPerWebProcess = 500;
    // Copies the negative pause too, and tests the lower bound: 0 sites per process comes back as
    // 1.
    settings::Settings low = clamped;
    low.sitesPerWebProcess = 0;

    const struct {
        const char* name;
        settings::Settings in;
        bool skips;
        int pause, perProcess;
        // One text per site, in site order; an empty text stands for a value that is not set, so
        // "0" and "" are different results.
        std::vector<wxString> showSeconds, reloadSeconds, zoom;
    } cases[] = {
        {"every field", full, true, 90, 7, {"30", "", "5"}, {"", "0", ""}, {"150", "", "90"}},
        {"per-site cells not given load empty", unfilled, false, 0, 1, {"", ""}, {"", ""}, {"", ""}},
        {"too many sites per process and a negative pause", clamped, false, 0, 100, {""}, {""}, {""}},
        {"no site per process", low, false, 0, 1, {""}, {""}, {""}},
    };
    // The dialog is not rebuilt between cases, so each Load() must also clear what the previous
    // one left. The second case has two sites after three, and its zoom must read empty where 150
    // stood before.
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

// The search starts at the dialog, so a window of the same name elsewhere cannot satisfy it.
// Renaming one of these controls breaks the lookup by name.
TEST_F(SetupValuesTest, TheNewFieldsAreNamedForTestsAndScreenReaders) {
    for (const char* name : {"cbCycleSkipsTroubled", "edtPauseSeconds", "edtSitesPerWebProcess", "lblPauseSeconds",
                             "lblSitesPerWebProcess", "gbWebProcesses", "lblSiteColumns"})
        EXPECT_NE(wxWindow::FindWindowByName(name, dialog), nullptr) << name;
    // Row 0 is the heading row, so Cell() gives the column's caption here.
    EXPECT_EQ(dialog->Cell(SetupDialog::colShowSeconds, 0), "Show seconds");
    EXPECT_EQ(dialog->Cell(SetupDialog::colReloadSeconds, 0), "Reload seconds");
    EXPECT_EQ(dialog->Cell(SetupDialog::colZoom, 0), "Zoom %");
    // The hint under the grid names each new column and what empty means.
    const wxString hint = guitest::Part<wxStaticText>(dialog, "lblSiteColumns")->GetLabel();
    for (const char* part : {"Show seconds", "Reload seconds", "Zoom %", "empty", "0: never"})
        EXPECT_TRUE(hint.Contains(part)) << part;
}

// Types odd texts into row 3, then presses the row buttons in turn and compares whole rows, so a
// cell left behind by a move is noticed even when the titles are in the right order.
TEST_F(SetupValuesTest, RowButtonsKeepARowsCellsTogether) {
    dialog->Load(ThreeSites());
    // A cell as a person typed it stays as typed while the dialog is open.
    dialog->SetCell(SetupDialog::colShowSeconds, 3, " 5");
    dialog->SetCell(SetupDialog::colReloadSeconds, 3, "abc");
    // Taken after the typing and before the first button, so the steps below can describe each
    // expected grid as an arrangement of these rows.
    const std::vector<wxString> one = Row(1), two = Row(2), three = Row(3);
    EXPECT_EQ(three, (std::vector<wxString>{"Three", "http://3/", " 5", "abc", "90", "Sat 10:00-14:00", "/s/3.css",
                                            "120", "X-Three: 3, and more | X-Four: 4", "/c/3.pem"}));
    // Empty new cells stay empty.
    EXPECT_EQ(two, (std::vector<wxString>{"Two", "http://2/", "", "0", "", "", "", "", "", ""}));
    const std::vector<wxString> fresh = {"New", "about:blank", "", "", "", "", "", "", "", ""};
    // The steps build on one another. From One, Two, Three, moving row 3 up gives One, Three, Two;
    // moving row 1 down gives Three, One, Two; adding appends the new site as row 4; removing row
    // 2 drops One and leaves the selection on row 2, which is now Two.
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
        guitest::Press(dialog, s.button);
        // The extra 1 is the heading row. This is an ASSERT so that a wrong count stops the test
        // before rows that do not exist are read.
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
    // Two now sits at index 1 and had no style, so Three's style must not have come along.
    EXPECT_EQ(out.sites[1].style, "");
}

// Each step selects a row, presses the button and lets the hook answer in the person's place. The
// grid keeps its state between steps, so the third opens with what the second accepted.
TEST_F(SetupValuesTest, TheMoreButtonEditsTheSelectedSitesExtras) {
    dialog->Load(ThreeSites());
    MoreDialogAnswer answer;
    // Must come before the first press: without the hook the modal dialog would open and wait for
    // someone to close it.
    answer.Register();
    const struct {
        const char* name;
        int row;
        bool ok;
        ui::SiteExtrasTexts given;
        ui::SiteExtrasTexts seen;    // what the dialog opened with
        std::vector<wxString> row2;  // row 2's cells after
        // Row 2 is sites[1], because grid rows count from 1 and sites from 0.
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
    // In the second step " /srv/wall.css " reaches the cell without its outer spaces. In the
    // third, "fast" stays visible in the cell, yet Values() reports the scroll as not set.
    for (const auto& s : steps) {
        dialog->SetRow(s.row);
        answer.given = s.given;
        answer.ok = s.ok;
        // Comparing with the count before the press proves that this press opened the dialog
        // exactly once, so `seen` cannot be left over from an earlier step.
        const int before = answer.shown;
        guitest::Press(dialog, "moreButton");
        ASSERT_EQ(answer.shown, before + 1) << s.name;
        EXPECT_EQ(answer.seen.style, s.seen.style) << s.name;
        EXPECT_EQ(answer.seen.scroll, s.seen.scroll) << s.name;
        EXPECT_EQ(answer.seen.headers, s.seen.headers) << s.name;
        EXPECT_EQ(answer.seen.certificate, s.seen.certificate) << s.name;
        EXPECT_EQ(Row(2), s.row2) << s.name;
        EXPECT_EQ(dialog->Values().sites[1].scroll, s.scroll2) << s.name;
    }
    // The last step had row 2 selected, so the title must name that row's site.
    EXPECT_TRUE(answer.title.Contains("Two")) << answer.title;
    answer.Unregister();
}

// An Hours cell that does not read is marked, its reason the grid's hint,
// and Ok keeps the dialog open on it; once it reads, Ok goes through.
TEST_F(SetupValuesTest, HoursThatDoNotReadKeepTheDialogOpenOnTheCell) {
    dialog->Load(ThreeSites());
    EXPECT_EQ(dialog->Values().sites[2].hours, "Sat 10:00-14:00");
    auto* grid = guitest::Part<wxGrid>(dialog, "sgSites");
    // The unmarked colour, taken while the loaded hours still read. wxGrid counts rows from 0
    // without the headings, so the dialog's row 2 is row 1 in the grid calls below.
    const wxColour plain = grid->GetCellBackgroundColour(0, SetupDialog::colHours);
    const struct {
        const char* hours;
        const char* hint;  // empty: the cell reads
    } cases[] = {
        {"Mon-Fry 08:00-18:00", "Hours of Two: \"Fry\" is not a day"},
        {"22:00-25:00", "Hours of Two: \"25:00\" is not a time of day"},
        {" Mon-Fri 08:00-18:00 ", ""},
    };
    // Show() is repeated because an accepted Ok hides the dialog. Row 1 is selected first, so
    // finding row 2 selected afterwards proves that Ok moved there.
    for (const auto& c : cases) {
        dialog->Show();
        dialog->SetRow(1);
        dialog->SetCell(SetupDialog::colHours, 2, c.hours);
        guitest::Press(dialog, "okButton");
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
    // The last case was typed with spaces around it and is handed back without them.
    EXPECT_EQ(dialog->Values().sites[1].hours, "Mon-Fri 08:00-18:00");
}

// Keys and controls do not match one to one: "Sites" disables the grid together with its row
// buttons and the More button, while "TimerCycleInterval" disables the interval field and leaves
// the cbTimerCycle box usable.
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
        // The tooltip must be empty on enabled controls, so the explanation cannot spill over to
        // fields that can still be edited.
        EXPECT_EQ(control->GetToolTipText(), c.enabled ? wxString() : wxString("Set by your administrator")) << c.name;
    }
    EXPECT_TRUE(guitest::Part(dialog, "lblEnforced")->IsShown());
    // The values pass through as they were: nothing greyed out is changed.
    EXPECT_EQ(testlists::Titles(dialog->Values()), testlists::Titles(ThreeSites()));
}

// The counterpart of the test above: with a predicate that refuses every key, the grid stays
// usable and the notice stays hidden.
TEST_F(SetupValuesTest, NothingEnforcedGreysOutNothing) {
    dialog->Load(ThreeSites());
    dialog->SetEnforced([](const wxString&) { return false; });
    EXPECT_TRUE(guitest::Part(dialog, "sgSites")->IsEnabled());
    EXPECT_FALSE(guitest::Part(dialog, "lblEnforced")->IsShown());
}

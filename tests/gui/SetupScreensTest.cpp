// The setup dialog's screens: the chooser above the grid names each screen
// and its monitor, the grid holds the chosen screen's sites, and screens
// added and removed reach the values with their sites.
#include "GuiTest.h"
#include "ui/SetupDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>

using ui::SetupDialog;

namespace {

// Two screens: One and Two stay on the first, Three is put on index 1. `monitors` has an entry per
// screen, and an empty one means that no monitor is named for it.
settings::Settings Wall() {
    settings::Settings v;
    v.sites = {{"One", "http://1/", {}, {}, {}}, {"Two", "http://2/", {}, {}, {}}, {"Three", "http://3/", {}, {}, {}}};
    v.sites[2].screen = 1;
    v.monitors = {"", "DP-2"};
    return v;
}

// "One,Two|Three": each screen's titles.
std::string Titles(const settings::Settings& v) {
    std::string text;
    // Counts screens by `monitors`, not by sites, so a screen without sites still appears as an
    // empty stretch between bars.
    for (size_t k = 0; k < v.monitors.size(); ++k) {
        if (k) text += "|";
        std::string titles;
        for (const settings::Site& site : settings::SitesOfScreen(v, k))
            titles += (titles.empty() ? "" : ",") + site.title.utf8_string();
        text += titles;
    }
    return text;
}

class SetupScreens : public ::testing::Test {
protected:
    guitest::FakeMessages messages;
    SetupDialog* dialog = new SetupDialog(messages);
    wxChoice* Chooser() { return guitest::Part<wxChoice>(dialog, "screenChoice"); }
    // Reads the chooser afresh on each call, so the result follows screens added or removed since.
    std::vector<wxString> Names() {
        std::vector<wxString> names;
        for (unsigned i = 0; i < Chooser()->GetCount(); ++i) names.push_back(Chooser()->GetString(i));
        return names;
    }
    void TearDown() override {
        dialog->Destroy();
        guitest::Pump(5);
    }
};

}  // namespace

TEST_F(SetupScreens, TheChooserNamesEachScreenAndItsMonitorAndTheGridFollowsIt) {
    // Screen 1 names no monitor in the settings, so the chooser shows HDMI-1 from this list;
    // screen 2 shows its own DP-2. The name from the list is for display: the values read back
    // below still have an empty entry.
    dialog->SetScreenMonitors({"HDMI-1", ""});
    dialog->Load(Wall());
    EXPECT_EQ(Names(), (std::vector<wxString>{"Screen 1 (HDMI-1)", "Screen 2 (DP-2)"}));
    EXPECT_EQ(Chooser()->GetSelection(), 0);
    // The heading row plus the two sites of screen 1.
    EXPECT_EQ(dialog->RowCount(), 3);
    EXPECT_EQ(dialog->Cell(SetupDialog::colTitle, 2), "Two");
    dialog->SetCell(SetupDialog::colTitle, 2, "Two, edited");
    // Switching screens must store the edited title first, as the grid is about to be refilled
    // with the other screen's sites.
    dialog->ChooseScreen(1);
    EXPECT_EQ(dialog->RowCount(), 2);
    EXPECT_EQ(dialog->Cell(SetupDialog::colTitle, 1), "Three");
    dialog->SetCell(SetupDialog::colAddress, 1, "http://3/edited");
    // Every screen's edits come back, each site on its screen.
    const settings::Settings values = dialog->Values();
    // The title "Two, edited" contains a comma itself, so this is still two sites on screen 1.
    EXPECT_EQ(Titles(values), "One,Two, edited|Three");
    EXPECT_EQ(settings::SitesOfScreen(values, 1).at(0).address, "http://3/edited");
    EXPECT_EQ(values.monitors, (std::vector<wxString>{"", "DP-2"}));
}

// Starts with One,Two|Three and adds New as a third screen. Removing index 1 takes Three away and
// New moves to that index; the next removal takes New, which leaves the first screen alone.
TEST_F(SetupScreens, AScreenAddedHasTheNewSiteAndOneRemovedTakesItsSitesWithIt) {
    dialog->Load(Wall());
    EXPECT_TRUE(guitest::Part(dialog, "removeScreenButton")->IsEnabled());
    dialog->AddScreen();
    EXPECT_EQ(Names().back(), "Screen 3");
    EXPECT_EQ(Chooser()->GetSelection(), 2);
    EXPECT_EQ(dialog->Cell(SetupDialog::colTitle, 1), "New");
    EXPECT_EQ(Titles(dialog->Values()), "One,Two|Three|New");
    // Screen 2 removed: screen 3 takes its place.
    dialog->ChooseScreen(1);
    dialog->RemoveScreen();
    EXPECT_EQ(Names(), (std::vector<wxString>{"Screen 1", "Screen 2"}));
    EXPECT_EQ(Titles(dialog->Values()), "One,Two|New");
    dialog->RemoveScreen();
    EXPECT_EQ(Titles(dialog->Values()), "One,Two");
    // The last screen stays.
    EXPECT_FALSE(guitest::Part(dialog, "removeScreenButton")->IsEnabled());
    // Called directly, past the disabled button, to show that the method itself also refuses to
    // remove the only screen.
    dialog->RemoveScreen();
    EXPECT_EQ(Titles(dialog->Values()), "One,Two");
}

// The key counts screens from 1, as the chooser's labels do, while ChooseScreen() takes an index
// from 0: "Screen 2" is index 1. The controls must be updated on each switch, in both directions.
TEST_F(SetupScreens, AScreenTheAdministratorDecidesIsShownNotEdited) {
    dialog->Load(Wall());
    dialog->SetEnforced([](const wxString& key) { return key == "Screen 2"; });
    EXPECT_TRUE(guitest::Part(dialog, "sgSites")->IsEnabled());
    dialog->ChooseScreen(1);
    for (const char* name : {"sgSites", "addButton", "removeButton", "removeScreenButton"})
        EXPECT_FALSE(guitest::Part(dialog, name)->IsEnabled()) << name;
    dialog->ChooseScreen(0);
    EXPECT_TRUE(guitest::Part(dialog, "sgSites")->IsEnabled());
}

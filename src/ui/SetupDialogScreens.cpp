// The setup dialog's screens: the chooser above the grid, which screen's
// sites the grid shows, and screens added and removed. The sites of the
// screens not shown wait in the loaded copy of the settings.
#include "ui/SetupDialog.h"

#include "ui/Accessible.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace ui {

namespace {
constexpr int kRowGap = 8;
}  // namespace

// Builds the row and hands it back unplaced: the caller adds it to a sizer. The controls belong to
// m_sitesPage, and the choice takes the spare width.
wxBoxSizer* SetupDialog::BuildScreenRow() {
    auto* label = new wxStaticText(m_sitesPage, wxID_ANY, "&Screen:");
    m_screenChoice = new wxChoice(m_sitesPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                  wxDefaultValidator, "screenChoice");
    ui::SetAccessibleName(m_screenChoice, "Screen");
    m_addScreenButton = new wxButton(m_sitesPage, wxID_ANY, "Add screen", wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "addScreenButton");
    m_removeScreenButton = new wxButton(m_sitesPage, wxID_ANY, "Remove screen", wxDefaultPosition, wxDefaultSize, 0,
                                        wxDefaultValidator, "removeScreenButton");
    m_addScreenButton->SetToolTip("A screen of its own, with its own sites, for another monitor");
    m_removeScreenButton->SetToolTip("Removes the chosen screen and its sites");
    // Without a selection GetSelection gives -1, which as size_t is larger than any screen index,
    // so ChooseScreen turns it away.
    m_screenChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { ChooseScreen(size_t(event.GetSelection())); });
    m_addScreenButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddScreen(); });
    m_removeScreenButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveScreen(); });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(4));
    row->Add(m_screenChoice, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(m_addScreenButton, 0, wxLEFT, FromDIP(kRowGap));
    row->Add(m_removeScreenButton, 0, wxLEFT, FromDIP(kRowGap));
    return row;
}

// Kept even while the chooser is not built yet; RefreshScreenChoice then does nothing, and a later
// call picks the names up.
void SetupDialog::SetScreenMonitors(const std::vector<wxString>& monitors) {
    m_liveMonitors = monitors;
    RefreshScreenChoice();
}

// "Screen 2 (HDMI-2)": the monitor the settings name, or the one it shows on now.
void SetupDialog::RefreshScreenChoice() {
    if (!m_screenChoice) return;
    m_screenChoice->Clear();
    for (size_t k = 0; k < m_loaded.monitors.size(); ++k) {
        wxString monitor = m_loaded.monitors[k];
        // The list of live monitors may be shorter than the list of screens: a screen beyond its
        // end shows its number alone.
        if (monitor.empty() && k < m_liveMonitors.size()) monitor = m_liveMonitors[k];
        const wxString name = wxString::Format("Screen %zu", k + 1);
        m_screenChoice->Append(monitor.empty() ? name : name + " (" + monitor + ")");
    }
    // Clear dropped the selection. Setting it from code raises no wxEVT_CHOICE, so ChooseScreen is
    // not entered again.
    m_screenChoice->SetSelection(int(m_screen));
    m_removeScreenButton->Enable(m_loaded.monitors.size() > 1);
}

// The grid's rows become the chosen screen's sites in the loaded copy.
void SetupDialog::StoreRows() {
    // A cell still being edited holds its text in the editor; this puts it into the grid before
    // the rows are read.
    m_sitesGrid->SaveEditControlValue();
    std::vector<settings::Site> sites;
    for (size_t k = 0; k < m_loaded.monitors.size(); ++k) {
        // The grid speaks for m_screen alone, so m_screen must still name the screen whose rows it
        // shows. The result is gathered apart because SitesOfScreen reads the old list until the
        // loop ends.
        const std::vector<settings::Site> of = k == m_screen ? Rows() : settings::SitesOfScreen(m_loaded, k);
        sites.insert(sites.end(), of.begin(), of.end());
    }
    m_loaded.sites = sites;
}

void SetupDialog::ChooseScreen(size_t screen) {
    if (screen >= m_loaded.monitors.size()) return;
    // Before m_screen changes, or the old screen's rows would be stored as those of the new one.
    StoreRows();
    m_screen = screen;
    LoadRows(settings::SitesOfScreen(m_loaded, screen));
    RefreshScreenChoice();
    // After RefreshScreenChoice, which enables the remove button by the count alone; the enforced
    // state has the last word.
    ApplyScreenEnforced();
}

void SetupDialog::AddScreen() {
    StoreRows();
    settings::Site site = settings::NewSite();
    // Screens count from 0 here: with two screens the new site gets screen 2, shown as "Screen 3".
    site.screen = int(m_loaded.monitors.size());
    m_loaded.monitors.push_back(wxString());
    m_loaded.sites.push_back(site);
    // The monitor entry must be there by now, for ChooseScreen refuses an index past the end.
    ChooseScreen(m_loaded.monitors.size() - 1);
}

// The screens after it move up one: screen 3 becomes screen 2.
void SetupDialog::RemoveScreen() {
    // One screen stays at least, which also keeps size() - 1 below from wrapping around.
    if (m_loaded.monitors.size() < 2) return;
    StoreRows();
    const int gone = int(m_screen);
    auto& sites = m_loaded.sites;
    sites.erase(
        std::remove_if(sites.begin(), sites.end(), [gone](const settings::Site& s) { return s.screen == gone; }),
        sites.end());
    for (settings::Site& site : sites)
        if (site.screen > gone) --site.screen;
    // Sites and monitors are tied by index alone, so both lists close the same gap.
    m_loaded.monitors.erase(m_loaded.monitors.begin() + gone);
    if (m_screen < m_liveMonitors.size()) m_liveMonitors.erase(m_liveMonitors.begin() + gone);
    // Of three screens, removing index 1 keeps m_screen at 1, now the former third; removing index
    // 2 brings it down to 1.
    m_screen = std::min(m_screen, m_loaded.monitors.size() - 1);
    // Loaded directly, not through ChooseScreen: that would first store the grid, which still
    // shows the removed sites, over the screen that took this index.
    LoadRows(settings::SitesOfScreen(m_loaded, m_screen));
    RefreshScreenChoice();
    ApplyScreenEnforced();
}

// A screen whose sites the administrator or a fetched list decides is shown, not edited.
void SetupDialog::ApplyScreenEnforced() {
    // Without an m_enforced callback no screen counts as enforced.
    const bool enforced = m_enforced && m_enforced(settings::ScreenGroup(m_screen));
    for (wxWindow* control : std::initializer_list<wxWindow*>{m_sitesGrid, m_moveUpButton, m_moveDownButton,
                                                              m_addButton, m_removeButton, m_moreButton})
        control->Enable(!enforced);
    m_removeScreenButton->Enable(!enforced && m_loaded.monitors.size() > 1);
}

}  // namespace ui

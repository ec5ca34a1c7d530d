// The setup dialog: the site list in a grid on the "Sites" page, display and
// automation options on the "Display" page. It holds no settings and knows
// nothing of the controller; its own code is the grid's four buttons. Sizers
// place everything, so a larger font or scale grows the dialog instead of
// cutting its texts.
#pragma once

#include "settings/Settings.h"
#include "ui/NumberField.h"
#include "ui/RadioGroup.h"

#include <wx/dialog.h>

#include <vector>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxGrid;
class wxNotebook;
class wxPanel;
class wxStaticBox;
class wxStaticText;

namespace ui {
class Messages;
}  // namespace ui

class wxKeyEvent;

namespace ui {

class SetupDialog : public wxDialog {
public:
    explicit SetupDialog(ui::Messages& messages);

    // Fills the widgets and the grid (an empty title or address shows as a
    // single space) from a copy of the settings; Values hands the copy back
    // with what the widgets hold, the cell being edited included. A per-site
    // cell that is not a whole number is not set.
    void Load(const settings::Settings& values);
    settings::Settings Values() const;
    // Opens on the Sites page or the Display page, at the dialog's fixed width.
    void OpenOnPage(bool sitesPage);

    wxNotebook* PageControl1 = nullptr;
    wxPanel* TabSheet1 = nullptr;
    wxPanel* Panel1 = nullptr;
    wxButton* byUp = nullptr;
    wxButton* btDown = nullptr;
    wxButton* bdAdd = nullptr;
    wxButton* btRemove = nullptr;
    wxButton* btDone = nullptr;
    wxPanel* Panel2 = nullptr;
    wxGrid* sgSites = nullptr;
    wxPanel* Panel4 = nullptr;
    wxButton* Button1 = nullptr;
    wxButton* Button2 = nullptr;
    wxButton* Button3 = nullptr;
    wxButton* Button4 = nullptr;
    wxPanel* TabSheet2 = nullptr;
    ui::RadioGroup* rgViewmode = nullptr;
    ui::RadioGroup* rgProgressbar = nullptr;
    wxStaticBox* GroupBox1 = nullptr;
    wxCheckBox* cbHintProgressbar = nullptr;
    wxCheckBox* cbHintBrowserselection = nullptr;
    ui::RadioGroup* rgAddressBar = nullptr;
    wxStaticBox* gbTimers = nullptr;
    wxCheckBox* cbTimerRefresh = nullptr;
    wxCheckBox* cbTimerCycle = nullptr;
    ui::NumberField* edtTimerRefresh = nullptr;
    wxStaticText* Label2 = nullptr;
    ui::NumberField* edtTimerCycle = nullptr;
    wxStaticText* Label3 = nullptr;
    wxStaticText* Label1 = nullptr;
    wxCheckBox* cbCycleSkipsTroubled = nullptr;
    wxStaticText* lblPauseSeconds = nullptr;
    ui::NumberField* edtPauseSeconds = nullptr;
    wxStaticBox* gbWebProcesses = nullptr;
    wxStaticText* lblSitesPerWebProcess = nullptr;
    ui::NumberField* edtSitesPerWebProcess = nullptr;
    wxStaticText* lblSiteColumns = nullptr;
    wxPanel* Panel3 = nullptr;
    wxButton* btnOk = nullptr;
    wxButton* btnCancel = nullptr;

    // The grid's columns; the header is row 0, site i is row i + 1.
    enum Column { colTitle, colAddress, colShowSeconds, colReloadSeconds, colZoom, kColumns };
    int RowCount() const;
    void SetRowCount(int rows);
    wxString Cell(int col, int row) const;
    void SetCell(int col, int row, const wxString& text);
    // A whole row, one text per column. Written, an empty title or address
    // becomes a single space; the other cells keep their text, empty included.
    std::vector<wxString> RowCells(int row) const;
    void SetRowCells(int row, const std::vector<wxString>& cells);
    int Row() const;  // the selected row, never the header
    void SetRow(int row);

    void byUpClick(wxCommandEvent& event);
    void btDownClick(wxCommandEvent& event);
    void bdAddClick(wxCommandEvent& event);
    void btRemoveClick(wxCommandEvent& event);

private:
    void OnCharHook(wxKeyEvent& event);
    void BuildSitesPage();
    void BuildDisplayPage();
    wxBoxSizer* BuildTimersBox();
    // The address column takes the grid's width that the others leave.
    void FitAddressColumn();
    void SwapRows(int a, int b);
    // Makes grid row `gridRow` (0 = the first site) the one highlighted row.
    void HighlightRow(int gridRow);

    ui::Messages& m_messages;
    settings::Settings m_loaded;  // what the dialog does not show travels through
};

}  // namespace ui
